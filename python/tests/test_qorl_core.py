"""The Python module against the library: byte-exact known cases, a numpy
model of each filter over a grid of shapes, the residuals and stream sizes
that qorl-demo (the C host) reports for real images, out= arrays, stacks of
planes, strided inputs against their packed copies, the arguments it must
refuse, threads, and the largest stream size."""
import concurrent.futures
import json
import mmap
import os
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import qorl_core

PACKAGE = Path(qorl_core.__file__).resolve().parent


# --- A model of the filters in numpy -------------------------------------------

def model_encode(name, samples):
    """The residuals of `samples` ((h, w) or (h, w, c) uint8) computed
    plainly: origin + 128, the first row from the left, the first column from
    above (Left: every row's first sample + 128, the rest from the left), the
    interior from the filter's predictor; all modulo 256."""
    x = (samples if samples.ndim == 3 else samples[:, :, None]).astype(np.int16)
    res = np.empty_like(x)
    if name == "left":
        res[:, 0] = x[:, 0] + 128
        res[:, 1:] = x[:, 1:] - x[:, :-1]
    else:
        res[0, 0] = x[0, 0] + 128
        res[0, 1:] = x[0, 1:] - x[0, :-1]
        res[1:, 0] = x[1:, 0] - x[:-1, 0]
        left, up, up_left, here = x[1:, :-1], x[:-1, 1:], x[:-1, :-1], x[1:, 1:]
        if name == "up":
            prediction = up
        elif name == "gradient":
            prediction = left + up - up_left
        else:  # paeth: the neighbour closest to L + U - UL, ties to L, then U
            p = left + up - up_left
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
            prediction = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, up, up_left))
        res[1:, 1:] = here - prediction
    return (res % 256).astype(np.uint8).reshape(samples.shape)


def pack_pixels(plane):
    """Pixels as uint32 values, the first channel most significant (as
    qorl-demo packs them for the run-length coder)."""
    x = plane if plane.ndim == 3 else plane[:, :, None]
    values = np.zeros(x.shape[:2], dtype=np.uint32)
    for k in range(x.shape[2]):
        values = values << 8 | x[:, :, k]
    return values


def read_pnm(path):
    """The P5, P6 and P7 files that qorl-demo writes."""
    data = path.read_bytes()
    if data.startswith(b"P7"):
        header, _, pixels = data.partition(b"ENDHDR\n")
        fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
        width, height, depth = (int(fields[k]) for k in (b"WIDTH", b"HEIGHT", b"DEPTH"))
    else:
        magic, width, height, _, pixels = data.split(maxsplit=4)
        width, height, depth = int(width), int(height), 1 if magic == b"P5" else 3
    plane = np.frombuffer(pixels, dtype=np.uint8, count=width * height * depth)
    return plane.reshape((height, width, depth) if depth > 1 else (height, width))


def random_plane(rng, height, width, channels, smooth):
    shape = (height, width, channels) if channels else (height, width)
    if not smooth:
        return rng.integers(0, 256, size=shape, dtype=np.uint8)
    # Small steps, so that every predictor meets ties and small residuals.
    steps = rng.integers(-2, 3, size=shape)
    return (np.cumsum(np.cumsum(steps, axis=0), axis=1) % 256).astype(np.uint8)


# --- Filters -------------------------------------------------------------------

# 2 x 2 planes of one channel: rows UL, U / L, X, and their residuals.
KNOWN_RESIDUALS = [
    ("gradient", [[10, 20], [30, 45]], [[0x8A, 0x0A], [0x14, 0x05]]),
    ("gradient", [[100, 200], [200, 250]], [[0xE4, 0x64], [0x64, 0xCE]]),  # wraps, no clamp
    ("gradient", [[200, 10], [10, 0]], [[0x48, 0x42], [0x42, 0xB4]]),
    ("paeth", [[0, 250], [10, 250]], [[0x80, 0xFA], [0x0A, 0x00]]),  # p = 260 not wrapped
    ("left", [[1, 3], [7, 6]], [[0x81, 0x02], [0x87, 0xFF]]),
    ("up", [[1, 3], [7, 6]], [[0x81, 0x02], [0x06, 0x03]]),
]


@pytest.mark.parametrize("name, samples, residuals", KNOWN_RESIDUALS)
def test_known_residuals(name, samples, residuals):
    samples = np.array(samples, dtype=np.uint8)
    got = qorl_core.encode(name, samples)
    assert got.tolist() == residuals
    assert np.array_equal(qorl_core.decode(name, got), samples)


@pytest.mark.parametrize("name", qorl_core.FILTERS)
@pytest.mark.parametrize("height, width", [(1, 1), (1, 17), (9, 1), (3, 5), (31, 33), (64, 65)])
@pytest.mark.parametrize("channels", [0, 1, 2, 3, 4, 5])
def test_filters_match_the_model_and_round_trip(name, height, width, channels):
    rng = np.random.default_rng(height * 1000 + width * 10 + channels)
    for smooth in (False, True):
        samples = random_plane(rng, height, width, channels, smooth)
        residuals = getattr(qorl_core, f"encode_{name}")(samples)
        assert residuals.shape == samples.shape and residuals.dtype == np.uint8
        assert np.array_equal(residuals, model_encode(name, samples))
        assert np.array_equal(getattr(qorl_core, f"decode_{name}")(residuals), samples)
        # In place: the residuals' own array receives the samples.
        in_place = residuals.copy()
        assert qorl_core.decode(name, in_place, out=in_place) is in_place
        assert np.array_equal(in_place, samples)


@pytest.mark.parametrize("name", qorl_core.FILTERS)
def test_width_and_height_go_in_the_library_order(name):
    # 2 rows of 3 pixels. Passed as 3 rows of 2 (the two orders swapped), the
    # round trip would still be exact, but the residuals would be those of
    # another image; only the model of the right shape matches.
    samples = np.array([[10, 50, 20], [90, 30, 70]], dtype=np.uint8)
    residuals = qorl_core.encode(name, samples)
    assert np.array_equal(residuals, model_encode(name, samples))
    swapped = model_encode(name, samples.reshape(3, 2)).reshape(2, 3)
    assert not np.array_equal(residuals, swapped)


BAD_PLANES = [
    ("a list", [[1, 2], [3, 4]], TypeError, "numpy array"),
    ("a memoryview", memoryview(bytearray(4)).cast("B", (2, 2)), TypeError, "np.asarray"),
    ("uint16", np.zeros((2, 2), dtype=np.uint16), ValueError, "dtype uint8"),
    ("int8", np.zeros((2, 2), dtype=np.int8), ValueError, "dtype uint8"),
    ("bool", np.zeros((2, 2), dtype=bool), ValueError, "dtype uint8"),
    ("float", np.zeros((2, 2)), ValueError, "dtype uint8"),
    ("one dimension", np.zeros(4, dtype=np.uint8), ValueError, "shape"),
    ("no dimension", np.zeros((), dtype=np.uint8), ValueError, "shape"),
]


@pytest.mark.parametrize("what, plane, error, message", BAD_PLANES,
                         ids=[c[0] for c in BAD_PLANES])
@pytest.mark.parametrize("direction", ["encode", "decode"])
def test_planes_the_library_cannot_read_are_refused(direction, what, plane, error, message):
    with pytest.raises(error, match=message):
        getattr(qorl_core, direction)("left", plane)
    with pytest.raises(error, match=message):
        getattr(qorl_core, f"{direction}_up")(plane)


def strided_views(rng):
    """Arrays as numpy hands them, none of them C-contiguous."""
    image = random_plane(rng, 12, 20, 3, smooth=True)
    grey = image[:, :, 0].copy()
    return [
        ("every second column", grey[:, ::2]),
        ("a crop", image[2:9, 3:17]),
        ("a transpose", grey.T),
        ("Fortran order", np.asfortranarray(image)),
        ("rows reversed", image[::-1]),
        ("columns reversed", grey[:, ::-1]),
        ("one channel of several", image[:, :, 1]),
        ("a channel-first array's transpose", np.ascontiguousarray(image.transpose(2, 0, 1))
         .transpose(1, 2, 0)),
        ("a stack of crops", np.stack([image, image[::-1]])[:, 1:-1, 2:-2]),
        ("every second plane of a stack", np.stack([image] * 4)[::2]),
    ]


@pytest.mark.parametrize("name", qorl_core.FILTERS)
def test_strided_inputs_are_read_as_their_packed_copies(name):
    for what, view in strided_views(np.random.default_rng(5)):
        assert not view.flags.c_contiguous, what
        packed = np.ascontiguousarray(view)
        before = view.copy()
        residuals = qorl_core.encode(name, view)
        assert residuals.flags.c_contiguous and residuals.shape == view.shape, what
        assert np.array_equal(residuals, qorl_core.encode(name, packed)), what
        # Decoders too, into a new array, into out=, and without touching the input.
        strided_residuals = np.swapaxes(np.swapaxes(residuals, 0, 1).copy(), 0, 1)
        assert not strided_residuals.flags.c_contiguous
        assert np.array_equal(qorl_core.decode(name, strided_residuals), packed), what
        out = np.empty_like(packed)
        assert qorl_core.decode(name, strided_residuals, out=out) is out
        assert np.array_equal(out, packed), what
        assert np.array_equal(view, before), what


def test_read_only_planes_are_read():
    samples = np.arange(12, dtype=np.uint8).reshape(3, 4)
    samples.flags.writeable = False
    residuals = qorl_core.encode("paeth", samples)
    assert np.array_equal(residuals, model_encode("paeth", samples))
    residuals.flags.writeable = False
    assert np.array_equal(qorl_core.decode("paeth", residuals), samples)


@pytest.mark.parametrize("shape", [(0, 2**31), (2**31, 0), (0, 2**31, 3), (2**31, 2**31, 0),
                                   (0, 1, 2**31)])
def test_planes_without_samples_come_back_empty_whatever_their_sizes(shape):
    plane = np.zeros(shape, dtype=np.uint8)
    assert qorl_core.encode("up", plane).shape == shape
    out = np.zeros(shape, dtype=np.uint8)
    assert qorl_core.decode("left", plane, out=out) is out
    assert qorl_core.decode("gradient", out, out=out) is out


def test_every_filter_has_its_own_functions():
    for name in qorl_core.FILTERS:
        for direction in ("encode", "decode"):
            fn = getattr(qorl_core, f"{direction}_{name}")
            assert fn.__name__ == f"{direction}_{name}" and fn.__name__ in qorl_core.__all__
    assert all(hasattr(qorl_core, name) for name in qorl_core.__all__)


def test_calls_from_several_threads_at_once():
    # Planes, stacks of tiles and run-length values, each thread with its own
    # out= arrays; every result against a model computed beforehand.
    rng = np.random.default_rng(11)
    planes = [random_plane(rng, 64, 256, c, smooth=True) for c in (1, 3, 4)]
    planes.append(random_plane(rng, 64 * 16, 16, 4, smooth=True).reshape(64, 16, 16, 4))
    jobs = [(name, plane) for name in qorl_core.FILTERS for plane in planes] * 4
    values = np.repeat(rng.integers(0, 70000, 5000, dtype=np.uint32), 3)
    stream = qorl_core.rle_encode(values)

    def round_trip(job):
        name, plane = job
        planes = plane.reshape((-1,) + plane.shape[-3:]) if plane.ndim == 4 else [plane]
        expected = np.stack([model_encode(name, p) for p in planes]).reshape(plane.shape)
        residuals = np.empty_like(plane)
        qorl_core.encode(name, plane, out=residuals)
        decoded = qorl_core.decode(name, residuals)
        return (np.array_equal(residuals, expected) and np.array_equal(decoded, plane)
                and bytes(qorl_core.rle_encode(values)) == bytes(stream)
                and np.array_equal(qorl_core.rle_decode(stream), values))

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        assert all(pool.map(round_trip, jobs))


# out= for the filters: (what, make out from the input, error, message);
# error None: accepted, and the result is out itself.
def read_only(array):
    array = array.copy()
    array.flags.writeable = False
    return array


FILTER_OUTS = [
    ("right", lambda x: np.empty_like(x), None, None),
    ("wrong shape", lambda x: np.empty(x.shape[:-1] + (x.shape[-1] + 1,), np.uint8),
     ValueError, "of the input's shape"),
    ("the shape's transpose", lambda x: np.empty(x.shape[::-1], np.uint8), ValueError,
     "of the input's shape"),
    ("flattened", lambda x: np.empty(x.size, np.uint8), ValueError, "of the input's shape"),
    ("wrong dtype", lambda x: np.empty(x.shape, np.int16), ValueError, "uint8 array"),
    ("not an array", lambda x: bytearray(x.size), TypeError, "uint8 array"),
    ("read-only", lambda x: read_only(np.empty_like(x)), ValueError, "writeable"),
    ("non-contiguous", lambda x: np.empty(x.shape[:-1] + (2 * x.shape[-1],), np.uint8)[..., ::2],
     ValueError, "C-contiguous"),
    ("Fortran order", lambda x: np.asfortranarray(np.empty_like(x)), ValueError, "C-contiguous"),
    ("the input itself", lambda x: x, "decode only", "overlaps"),
    ("a view of the input", lambda x: x.view(), "decode only", "overlaps"),
    ("overlapping the input", None, ValueError, "overlaps"),  # overlapping_pair
]


def overlapping_pair(shape):
    """An input and an out= array of `shape` that share all but one byte."""
    size = int(np.prod(shape))
    buffer = np.arange(size + 1, dtype=np.uint8)
    return buffer[:size].reshape(shape), buffer[1:].reshape(shape)


@pytest.mark.parametrize("what, make, error, message", FILTER_OUTS,
                         ids=[c[0] for c in FILTER_OUTS])
@pytest.mark.parametrize("direction", ["encode", "decode"])
@pytest.mark.parametrize("shape", [(3, 5), (3, 5, 4), (2, 3, 5, 4)])
def test_out_arrays_of_the_filters(direction, what, make, error, message, shape):
    rng = np.random.default_rng(3)
    source = rng.integers(0, 256, shape, dtype=np.uint8)
    if what == "overlapping the input":
        source, out = overlapping_pair(shape)
    else:
        out = make(source)
    expected = getattr(qorl_core, direction)("paeth", source.copy())
    if error == "decode only":
        error = ValueError if direction == "encode" else None
    before = np.array(out, copy=True) if isinstance(out, np.ndarray) else bytes(out)
    fn = getattr(qorl_core, f"{direction}_paeth")
    if error is None:
        assert fn(source, out=out) is out
        assert np.array_equal(out, expected)
        return
    for call in (lambda: fn(source, out=out), lambda: fn(source, out),
                 lambda: getattr(qorl_core, direction)("paeth", source, out=out)):
        with pytest.raises(error, match=message):
            call()
        after = np.array(out, copy=True) if isinstance(out, np.ndarray) else bytes(out)
        assert np.array_equal(after, before) if isinstance(out, np.ndarray) else after == before


@pytest.mark.parametrize("call, error, message", [
    (lambda: qorl_core.encode("median", np.zeros((2, 2), np.uint8)), ValueError, "unknown filter"),
    (lambda: qorl_core.encode(b"left", np.zeros((2, 2), np.uint8)), ValueError, "unknown filter"),
    (lambda: qorl_core.encode_up(), TypeError, "missing required argument 'samples'"),
    (lambda: qorl_core.encode_up(np.zeros((2, 2), np.uint8), None, None), TypeError, "at most"),
    (lambda: qorl_core.decode_up(np.zeros((2, 2), np.uint8), output=None), TypeError,
     "unexpected keyword argument 'output'"),
    (lambda: qorl_core.decode_up(np.zeros((2, 2), np.uint8), None, out=None), TypeError,
     "multiple values for argument 'out'"),
    (lambda: qorl_core.decode("up"), TypeError, "missing required argument 'residuals'"),
], ids=["unknown filter", "filter as bytes", "no argument", "too many", "unknown keyword",
        "out twice", "no plane"])
def test_calls_that_are_refused(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_arguments_by_keyword():
    samples = np.arange(24, dtype=np.uint8).reshape(2, 4, 3)
    out = np.empty_like(samples)
    assert qorl_core.encode_up(samples=samples, out=out) is out
    assert np.array_equal(qorl_core.decode(filter="up", residuals=out), samples)
    assert np.array_equal(qorl_core.encode("up", samples, None), out)


# --- Stacks of planes -----------------------------------------------------------

# Shapes of stacks: the leading dimensions count the planes, the last three
# are each plane's (height, width, channels).
STACKS = [(0, 4, 5, 3), (1, 4, 5, 3), (7, 16, 16, 4), (3, 1, 9, 1), (2, 9, 1, 2),
          (2, 3, 4, 5, 3), (2, 2, 2, 3, 1, 4), (3, 0, 5, 3), (0, 0, 0, 0)]


@pytest.mark.parametrize("name", qorl_core.FILTERS)
@pytest.mark.parametrize("shape", STACKS, ids=["x".join(map(str, s)) for s in STACKS])
def test_a_stack_is_its_planes_filtered_one_by_one(name, shape):
    rng = np.random.default_rng(len(shape) * 100 + shape[0])
    stack = random_plane(rng, int(np.prod(shape[:-2])), shape[-2], shape[-1], smooth=True)
    stack = stack.reshape(shape)
    planes = stack.reshape((int(np.prod(shape[:-3])),) + shape[-3:])
    expected = np.empty_like(planes)
    for plane, into in zip(planes, expected):
        into[...] = qorl_core.encode(name, plane)
    expected = expected.reshape(shape)
    residuals = qorl_core.encode(name, stack)
    assert residuals.shape == shape and np.array_equal(residuals, expected)
    assert all(np.array_equal(r, model_encode(name, p))
               for r, p in zip(residuals.reshape(planes.shape), planes) if p.size)
    assert np.array_equal(qorl_core.decode(name, residuals), stack)
    out = np.empty_like(stack)
    assert getattr(qorl_core, f"encode_{name}")(stack, out=out) is out
    assert np.array_equal(out, expected)
    # In place, the whole stack at once.
    assert getattr(qorl_core, f"decode_{name}")(out, out=out) is out
    assert np.array_equal(out, stack)


def test_planes_of_a_stack_are_not_each_others_neighbours():
    # Two 1-row planes: as one plane of 2 rows, the second row would be
    # predicted from the first; as a stack each starts afresh.
    stack = np.array([[[[10], [20]]], [[[30], [45]]]], dtype=np.uint8)  # (2, 1, 2, 1)
    assert qorl_core.encode("up", stack).ravel().tolist() == [138, 10, 158, 15]


def test_empty_planes_come_back_empty():
    for shape in [(0, 5), (5, 0), (3, 4, 0), (0, 0, 3), (2, 0, 4, 3), (0, 2, 2, 2)]:
        samples = np.zeros(shape, dtype=np.uint8)
        assert qorl_core.encode("paeth", samples).shape == shape
        assert qorl_core.decode("gradient", samples).shape == shape
        strided = np.zeros(shape + (2,), dtype=np.uint8)[..., 0]
        assert qorl_core.decode("left", strided).shape == shape


# --- Against the C host's results -----------------------------------------------

# The 8-bit images of tests/demo/data (PNG ones need a demo that reads PNG).
DATA_IMAGES = ["walk-64x32.pgm", "rgba-3x2.png", "palette-4x2.png", "palette-trns-3x1.png",
               "grey1-5x2.png", "grey-alpha-2x2.png", "grey-trns-3x1.png", "interlaced-3x3.png"]


def run_demo(demo, out_dir, images):
    """qorl-demo's JSON report and the planes it wrote, one folder per image."""
    done = subprocess.run([str(demo), "--format", "json", "--out", str(out_dir)] + images,
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


@pytest.fixture(scope="module")
def c_results(demo, demo_data, tmp_path_factory):
    """(name, folder, report) for the built-in image and the data images."""
    results = []
    builtin = tmp_path_factory.mktemp("builtin")
    report = run_demo(demo, builtin, [])
    results.append(("built-in image", builtin, report["images"][0]))
    version = subprocess.run([str(demo), "--version"], capture_output=True, text=True).stdout
    names = [n for n in DATA_IMAGES if n.endswith(".pgm") or "PNG: libpng" in version]
    folder = tmp_path_factory.mktemp("data")
    report = run_demo(demo, folder, [str(demo_data / n) for n in names])
    for name, image in zip(names, report["images"]):
        results.append((name, folder / Path(name).stem, image))
    return results


def test_residuals_match_the_c_host(c_results):
    for name, folder, report in c_results:
        image = read_pnm(next(folder.glob("image.p?m")))
        assert image.size == report["bytes"], name
        for filt in qorl_core.FILTERS:
            c_residuals = read_pnm(next(folder.glob(f"{filt}.p?m")))
            residuals = qorl_core.encode(filt, image)
            assert np.array_equal(residuals, c_residuals), (name, filt)
            assert np.array_equal(qorl_core.decode(filt, residuals), image), (name, filt)


def test_run_length_streams_match_the_c_host(c_results):
    for name, folder, report in c_results:
        image = read_pnm(next(folder.glob("image.p?m")))
        for plane in report["planes"]:
            data = image if plane["plane"] == "none" else qorl_core.encode(plane["plane"], image)
            values = pack_pixels(data)
            stream = qorl_core.rle_encode(values)
            assert stream.size == plane["run_length"]["stream_bytes"], (name, plane["plane"])
            assert qorl_core.rle_encoded_size(values) == stream.size
            assert np.array_equal(qorl_core.rle_decode(stream), values.ravel())


# --- Run-length coding -----------------------------------------------------------

KNOWN_STREAMS = [
    ([5], "01 05 00 01"),
    ([7, 7, 7, 300], "02 00 07 00 03 01 2C 00 01"),
    ([0x12345678] * 2, "04 12 34 56 78 00 02"),
    ([0] * 70000, "01 00 FF FF 00 11 71"),
    ([1, 70000, 1], "04 00 00 00 01 00 01 00 01 11 70 00 01 00 00 00 01 00 01"),
    ([0xFFFFFFFF], "04 FF FF FF FF 00 01"),
    ([], ""),
]


@pytest.mark.parametrize("values, stream", KNOWN_STREAMS)
def test_known_streams(values, stream):
    values = np.array(values, dtype=np.uint32)
    got = qorl_core.rle_encode(values)
    assert got.dtype == np.uint8 and bytes(got) == bytes.fromhex(stream)
    assert qorl_core.rle_encoded_size(values) == got.size
    assert qorl_core.rle_value_count(got) == values.size
    assert np.array_equal(qorl_core.rle_decode(bytes(got)), values)


def test_run_length_round_trips():
    rng = np.random.default_rng(7)
    for size in [1, 2, 3, 100, 65535, 65536, 200001]:
        for top in [2, 300, 70000, 2**32 - 1]:
            values = rng.integers(0, top, size=size, dtype=np.uint32, endpoint=True)
            values = np.repeat(values, rng.integers(1, 5, size=size))  # runs of 1 to 4
            stream = qorl_core.rle_encode(values)
            assert np.array_equal(qorl_core.rle_decode(stream), values)
            assert np.array_equal(qorl_core.rle_decode(stream, count=values.size), values)


def test_value_planes_of_any_shape_are_read_in_c_order():
    labels = np.array([[3, 3, 3], [3, 9, 9]], dtype=np.uint32)
    assert bytes(qorl_core.rle_encode(labels)) == bytes.fromhex("01 03 00 04 09 00 02")


def test_decode_capacity():
    stream = bytes.fromhex("02 00 07 00 03 01 2C 00 01")
    assert qorl_core.rle_decode(stream, count=10).tolist() == [7, 7, 7, 300]
    with pytest.raises(ValueError, match="more than 3 values"):
        qorl_core.rle_decode(stream, count=3)
    # Run lengths of 0 add nothing; bytes after the last record are ignored.
    assert qorl_core.rle_decode(bytes.fromhex("01 05 00 00 09 00 02")).tolist() == [9, 9]
    assert qorl_core.rle_decode(bytes.fromhex("01 05 00 02 FF")).tolist() == [5, 5]
    assert qorl_core.rle_value_count(np.frombuffer(bytes.fromhex("01 05 00 02 FF"),
                                                   dtype=np.uint8)) == 2


def unaligned_values(count):
    """uint32 values at an odd address, as np.frombuffer at an offset gives."""
    raw = np.zeros(4 * count + 1, dtype=np.uint8)
    return np.frombuffer(raw.data, dtype=np.uint32, count=count, offset=1)


BAD_VALUES = [
    ("a list", [1, 2], TypeError, "numpy array"),
    ("a memoryview", memoryview(np.zeros(4, dtype=np.uint32)), TypeError, "numpy array"),
    ("int32", np.zeros(4, dtype=np.int32), ValueError, "uint32"),
    ("uint64", np.zeros(4, dtype=np.uint64), ValueError, "uint32"),
    ("foreign byte order", np.zeros(4, dtype=np.dtype(np.uint32).newbyteorder()), ValueError,
     "byte order"),
]


@pytest.mark.parametrize("what, values, error, message", BAD_VALUES,
                         ids=[c[0] for c in BAD_VALUES])
def test_values_the_library_cannot_read_are_refused(what, values, error, message):
    with pytest.raises(error, match=message):
        qorl_core.rle_encode(values)
    with pytest.raises(error, match=message):
        qorl_core.rle_encoded_size(values)


def strided_values():
    values = np.repeat(np.array([3, 3, 70000, 9, 9, 9], dtype=np.uint32), 5)
    return [
        ("every second value", values[::2]),
        ("reversed", values[::-1]),
        ("a transpose", values.reshape(5, 6).T),
        ("unaligned", unaligned_values(30)),
    ]


@pytest.mark.parametrize("what, values", strided_values(), ids=[c[0] for c in strided_values()])
def test_strided_values_are_read_as_their_packed_copies(what, values):
    assert not (values.flags.c_contiguous and values.flags.aligned)
    expected = qorl_core.rle_encode(np.ascontiguousarray(values).copy())
    assert bytes(qorl_core.rle_encode(values)) == bytes(expected)
    assert qorl_core.rle_encoded_size(values) == expected.size
    out = np.zeros(expected.size + 5, np.uint8)
    assert bytes(qorl_core.rle_encode(values, out=out)) == bytes(expected)


def test_values_may_be_read_only():
    values = np.array([7, 7, 9], dtype=np.uint32)
    values.flags.writeable = False
    assert bytes(qorl_core.rle_encode(values)) == bytes.fromhex("01 07 00 02 09 00 01")


STREAM = bytes.fromhex("02 00 07 00 03 01 2C 00 01")  # 7, 7, 7, 300


def read_only_array(data):
    array = np.frombuffer(data, dtype=np.uint8).copy()
    array.flags.writeable = False
    return array


def anonymous_mmap(data):
    mapped = mmap.mmap(-1, len(data))
    mapped.write(data)
    return mapped


# Buffers a stream may come in: each holds STREAM's bytes, read as they are.
STREAM_BUFFERS = [
    ("bytes", lambda: STREAM),
    ("bytearray", lambda: bytearray(STREAM)),
    ("memoryview", lambda: memoryview(STREAM)),
    ("memoryview slice", lambda: memoryview(b"xx" + STREAM + b"yy")[2:-2]),
    ("2-D memoryview", lambda: memoryview(STREAM).cast("B", (3, 3))),
    ("memoryview of another format", lambda: memoryview(STREAM + b"\0\0\0").cast("I")),
    ("read-only array", lambda: read_only_array(STREAM)),
    ("mmap", lambda: anonymous_mmap(STREAM)),
]


@pytest.mark.parametrize("what, make", STREAM_BUFFERS, ids=[c[0] for c in STREAM_BUFFERS])
def test_streams_in_any_contiguous_buffer(what, make):
    # (Of another format: the 3 bytes added to fill its last item make no
    # whole record, and are ignored.)
    expected = [7, 7, 7, 300]
    assert qorl_core.rle_value_count(make()) == 4
    assert qorl_core.rle_decode(make()).tolist() == expected
    assert qorl_core.rle_decode(make(), count=4).tolist() == expected


def test_a_read_only_mapped_file_is_a_stream(tmp_path):
    path = tmp_path / "stream.bin"
    path.write_bytes(STREAM)
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        assert qorl_core.rle_decode(mapped).tolist() == [7, 7, 7, 300]


# Strided buffers: read as their bytes in order, through a packed copy.
STRIDED_STREAMS = [
    ("every second byte of a memoryview", memoryview(STREAM * 2)[::2]),
    ("a reversed memoryview", memoryview(STREAM)[::-1]),
    ("a memoryview of a strided array", memoryview(np.frombuffer(STREAM * 2, np.uint8)[::2])),
    ("a reversed array", np.frombuffer(STREAM, np.uint8)[::-1]),
    ("every second byte of an array", np.repeat(np.frombuffer(STREAM, np.uint8), 2)[::2]),
]


@pytest.mark.parametrize("what, stream", STRIDED_STREAMS, ids=[c[0] for c in STRIDED_STREAMS])
def test_strided_streams_are_read_as_their_bytes(what, stream):
    data = stream.tobytes() if isinstance(stream, np.ndarray) else bytes(stream)
    expected = qorl_core.rle_decode(data)
    assert qorl_core.rle_value_count(stream) == expected.size
    assert np.array_equal(qorl_core.rle_decode(stream), expected)
    out = np.zeros(expected.size + 3, np.uint32)
    assert np.array_equal(qorl_core.rle_decode(stream, out=out), expected)


def test_a_closed_mmap_is_refused():
    mapped = anonymous_mmap(STREAM)
    mapped.close()
    with pytest.raises(ValueError):
        qorl_core.rle_decode(mapped)


@pytest.mark.parametrize("count, error", [(True, TypeError), (4.0, TypeError), ("4", TypeError),
                                          (-1, ValueError), (2**31, ValueError)])
def test_capacities_that_are_no_count_are_refused(count, error):
    with pytest.raises(error, match="count must be an integer|capacity of"):
        qorl_core.rle_decode(STREAM, count=count)


def test_a_capacity_may_be_any_integer_type():
    assert qorl_core.rle_decode(STREAM, count=np.int64(4)).tolist() == [7, 7, 7, 300]
    assert qorl_core.rle_decode(STREAM, count=np.uint8(10)).tolist() == [7, 7, 7, 300]


def test_streams_that_are_not_run_length_streams_are_refused():
    with pytest.raises(ValueError, match="value width"):
        qorl_core.rle_value_count(b"\x03\x00\x00\x00\x01")
    with pytest.raises(ValueError, match="first byte"):
        qorl_core.rle_decode(b"\x03\x00\x00\x00\x01", count=5)
    with pytest.raises(ValueError, match="stream array must be uint8, not shape \\(8,\\), dtype uint16"):
        qorl_core.rle_decode(np.zeros(8, dtype=np.uint16))
    with pytest.raises(TypeError, match="bytes-like"):
        qorl_core.rle_decode("01 05 00 01")
    with pytest.raises(TypeError, match="bytes-like"):
        qorl_core.rle_value_count([1, 5, 0, 1])


# out= for the run-length coder: (what, the call given a filled out array,
# the out array, error, message). Values 7, 7, 7, 300 make the 9 bytes of
# STREAM; error None: accepted, and the result is the start of out.
def values_holding_the_stream():
    """uint32 values whose first bytes are STREAM's."""
    values = np.zeros(4, np.uint32)
    values.view(np.uint8)[:9] = np.frombuffer(STREAM, np.uint8)
    return values


VALUES = np.array([7, 7, 7, 300], dtype=np.uint32)

RLE_OUTS = [
    ("encode, exactly the stream", lambda o: qorl_core.rle_encode(VALUES, out=o),
     lambda: np.full(9, 0xEE, np.uint8), None, None),
    ("encode, room to spare", lambda o: qorl_core.rle_encode(VALUES, o),
     lambda: np.full(20, 0xEE, np.uint8), None, None),
    ("encode, a byte short", lambda o: qorl_core.rle_encode(VALUES, out=o),
     lambda: np.full(8, 0xEE, np.uint8), ValueError, "holds 8 bytes; the stream needs 9"),
    ("encode, wrong dtype", lambda o: qorl_core.rle_encode(VALUES, out=o),
     lambda: np.full(9, 1, np.int8), ValueError, "one-dimensional uint8"),
    ("encode, two dimensions", lambda o: qorl_core.rle_encode(VALUES, out=o),
     lambda: np.full((3, 3), 0xEE, np.uint8), ValueError, "one-dimensional uint8"),
    ("encode, read-only", lambda o: qorl_core.rle_encode(VALUES, out=o),
     lambda: read_only(np.full(9, 0xEE, np.uint8)), ValueError, "writeable"),
    ("encode, non-contiguous", lambda o: qorl_core.rle_encode(VALUES, out=o),
     lambda: np.full(18, 0xEE, np.uint8)[::2], ValueError, "C-contiguous"),
    ("encode, not an array", lambda o: qorl_core.rle_encode(VALUES, out=o),
     lambda: bytearray(9), TypeError, "one-dimensional uint8"),
    ("encode, over the values", lambda o: qorl_core.rle_encode(o[:16].view(np.uint32), out=o),
     lambda: np.full(32, 1, np.uint8), ValueError, "overlaps"),
    ("decode, exactly the values", lambda o: qorl_core.rle_decode(STREAM, out=o),
     lambda: np.full(4, 0xEE, np.uint32), None, None),
    ("decode, room to spare", lambda o: qorl_core.rle_decode(STREAM, None, o),
     lambda: np.full(10, 0xEE, np.uint32), None, None),
    ("decode, with a count", lambda o: qorl_core.rle_decode(STREAM, count=5, out=o),
     lambda: np.full(10, 0xEE, np.uint32), None, None),
    ("decode, a value short", lambda o: qorl_core.rle_decode(STREAM, out=o),
     lambda: np.full(3, 0xEE, np.uint32), ValueError, "holds 4 values, more than 3"),
    ("decode, a count short", lambda o: qorl_core.rle_decode(STREAM, count=3, out=o),
     lambda: np.full(10, 0xEE, np.uint32), ValueError, "holds 4 values, more than 3"),
    ("decode, a count beyond out", lambda o: qorl_core.rle_decode(STREAM, count=11, out=o),
     lambda: np.full(10, 0xEE, np.uint32), ValueError, "more than out holds"),
    ("decode, not a stream", lambda o: qorl_core.rle_decode(b"\x03\x00\x00\x00\x01", out=o),
     lambda: np.full(10, 0xEE, np.uint32), ValueError, "first byte"),
    ("decode, wrong dtype", lambda o: qorl_core.rle_decode(STREAM, out=o),
     lambda: np.full(4, 1, np.int32), ValueError, "one-dimensional uint32"),
    ("decode, foreign byte order", lambda o: qorl_core.rle_decode(STREAM, out=o),
     lambda: np.full(4, 1, np.dtype(np.uint32).newbyteorder()), ValueError,
     "one-dimensional uint32"),
    ("decode, two dimensions", lambda o: qorl_core.rle_decode(STREAM, out=o),
     lambda: np.full((2, 2), 0xEE, np.uint32), ValueError, "one-dimensional uint32"),
    ("decode, read-only", lambda o: qorl_core.rle_decode(STREAM, out=o),
     lambda: read_only(np.full(4, 0xEE, np.uint32)), ValueError, "writeable"),
    ("decode, non-contiguous", lambda o: qorl_core.rle_decode(STREAM, out=o),
     lambda: np.full(8, 0xEE, np.uint32)[::2], ValueError, "C-contiguous"),
    ("decode, unaligned", lambda o: qorl_core.rle_decode(STREAM, out=o),
     lambda: unaligned_values(4), ValueError, "aligned"),
    ("decode, over the stream", lambda o: qorl_core.rle_decode(o.view(np.uint8)[:9], out=o),
     values_holding_the_stream, ValueError, "overlaps"),
]


@pytest.mark.parametrize("what, call, make, error, message", RLE_OUTS,
                         ids=[c[0] for c in RLE_OUTS])
def test_out_arrays_of_the_run_length_coder(what, call, make, error, message):
    out = make()
    before = np.array(out, copy=True) if isinstance(out, np.ndarray) else bytes(out)
    if error is not None:
        with pytest.raises(error, match=message):
            call(out)
        after = np.array(out, copy=True) if isinstance(out, np.ndarray) else bytes(out)
        assert np.array_equal(after, before) if isinstance(out, np.ndarray) else after == before
        return
    result = call(out)
    assert result.base is out or result is out
    expected = np.frombuffer(STREAM, np.uint8) if out.dtype == np.uint8 else VALUES
    assert np.array_equal(result, expected)
    assert np.array_equal(out[result.size:], before[result.size:])  # nothing past it


# --- The largest stream size -----------------------------------------------------

def with_stand_in(library, code):
    """Runs `code` in an interpreter whose qorl_rle_encode is the stand-in
    library's (preloaded, so that it comes before the library's own): the
    module calls the library's exported function, whichever that is."""
    env = dict(os.environ)
    env["LD_PRELOAD"] = " ".join(filter(None, [env.get("LD_PRELOAD"), str(library)]))
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(PACKAGE.parent),
                                                      env.get("PYTHONPATH")]))
    done = subprocess.run([sys.executable, "-c", "import numpy as np, qorl_core\n" + code],
                          env=env, capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    return done.stdout


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="LD_PRELOAD is Linux's")
def test_a_saturated_size_is_a_stream_too_long(saturated_library):
    assert with_stand_in(saturated_library, """
values = np.zeros(3, dtype=np.uint32)
for call in (qorl_core.rle_encode, qorl_core.rle_encoded_size):
    try:
        call(values)
    except OverflowError as error:
        assert "2,147,483,647" in str(error), error
        print("overflow")
""") == "overflow\noverflow\n"


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="LD_PRELOAD is Linux's")
def test_a_stream_of_exactly_the_largest_size_fits(exact_max_library):
    assert with_stand_in(exact_max_library, """
values = np.array([1, 2, 3], dtype=np.uint32)
assert qorl_core.rle_encoded_size(values) == qorl_core.INT32_MAX
stream = qorl_core.rle_encode(values)
assert stream.size == qorl_core.INT32_MAX
assert stream[0] == 4 and np.array_equal(stream[1:13].view(np.uint32), values)
print("fits")
""") == "fits\n"


# --- The package ------------------------------------------------------------------

def test_the_package_is_the_compiled_module_and_its_version():
    assert Path(qorl_core._core.__file__).parent == PACKAGE
    assert qorl_core.encode_up is qorl_core._core.encode_up  # no Python layer between
    assert qorl_core.__version__.count(".") == 2
