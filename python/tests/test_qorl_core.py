"""The Python module against the library: byte-exact known cases, a numpy
model of each filter over a grid of shapes, the residuals and stream sizes
that qorl-demo (the C host) reports for real images, the arguments it must
refuse, where it finds the library, and the largest stream size."""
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

MODULE = Path(qorl_core.__file__).resolve()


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


def test_encode_writes_into_out():
    samples = np.arange(24, dtype=np.uint8).reshape(2, 4, 3)
    out = np.zeros_like(samples)
    assert qorl_core.encode("up", samples, out=out) is out
    assert np.array_equal(out, model_encode("up", samples))


def test_empty_planes_come_back_empty():
    for shape in [(0, 5), (5, 0), (3, 4, 0), (0, 0, 3)]:
        samples = np.zeros(shape, dtype=np.uint8)
        assert qorl_core.encode("paeth", samples).shape == shape
        assert qorl_core.decode("gradient", samples).shape == shape


BAD_PLANES = [
    ("a list", [[1, 2], [3, 4]], TypeError, "numpy array"),
    ("a memoryview", memoryview(bytearray(4)).cast("B", (2, 2)), TypeError, "np.asarray"),
    ("uint16", np.zeros((2, 2), dtype=np.uint16), ValueError, "dtype uint8"),
    ("int8", np.zeros((2, 2), dtype=np.int8), ValueError, "dtype uint8"),
    ("float", np.zeros((2, 2)), ValueError, "dtype uint8"),
    ("one dimension", np.zeros(4, dtype=np.uint8), ValueError, "shape"),
    ("four dimensions", np.zeros((1, 2, 2, 2), dtype=np.uint8), ValueError, "shape"),
    ("every second column", np.zeros((4, 8), dtype=np.uint8)[:, ::2], ValueError,
     "C-contiguous"),
    ("a crop", np.zeros((4, 8, 3), dtype=np.uint8)[1:3, 2:6], ValueError, "C-contiguous"),
    ("a transpose", np.zeros((3, 5), dtype=np.uint8).T, ValueError, "C-contiguous"),
    ("Fortran order", np.asfortranarray(np.zeros((3, 5), dtype=np.uint8)), ValueError,
     "C-contiguous"),
    ("rows reversed", np.zeros((3, 5), dtype=np.uint8)[::-1], ValueError, "C-contiguous"),
    ("columns reversed", np.zeros((3, 5), dtype=np.uint8)[:, ::-1], ValueError, "C-contiguous"),
]


@pytest.mark.parametrize("what, plane, error, message", BAD_PLANES,
                         ids=[c[0] for c in BAD_PLANES])
@pytest.mark.parametrize("direction", ["encode", "decode"])
def test_planes_the_library_cannot_read_are_refused(direction, what, plane, error, message):
    with pytest.raises(error, match=message):
        getattr(qorl_core, direction)("left", plane)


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
    rng = np.random.default_rng(11)
    planes = [random_plane(rng, 64, 256, c, smooth=True) for c in (1, 3, 4)]
    jobs = [(name, plane) for name in qorl_core.FILTERS for plane in planes] * 4

    def round_trip(job):
        name, plane = job
        residuals = qorl_core.encode(name, plane)
        return (np.array_equal(residuals, model_encode(name, plane))
                and np.array_equal(qorl_core.decode(name, residuals), plane))

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        assert all(pool.map(round_trip, jobs))


def test_a_strided_view_is_refused_not_misread():
    image = np.arange(64, dtype=np.uint8).reshape(8, 8)
    view = image[:, ::2]
    with pytest.raises(ValueError, match="ascontiguousarray"):
        qorl_core.encode("up", view)
    # The packed copy it asks for gives the residuals of the view itself.
    packed = np.ascontiguousarray(view)
    assert np.array_equal(qorl_core.encode("up", packed), model_encode("up", packed))


def test_bad_outputs_are_refused():
    samples = np.zeros((4, 4), dtype=np.uint8)
    with pytest.raises(ValueError, match="out must be a uint8 array of shape"):
        qorl_core.encode("left", samples, out=np.zeros((4, 5), dtype=np.uint8))
    with pytest.raises(ValueError, match="out must be a uint8 array"):
        qorl_core.encode("left", samples, out=np.zeros((4, 4), dtype=np.int16))
    with pytest.raises(TypeError, match="out must be a uint8 array"):
        qorl_core.encode("left", samples, out=bytearray(16))
    with pytest.raises(ValueError, match="C-contiguous"):
        qorl_core.encode("left", samples, out=np.zeros((4, 8), dtype=np.uint8)[:, ::2])
    read_only = np.zeros((4, 4), dtype=np.uint8)
    read_only.flags.writeable = False
    with pytest.raises(ValueError, match="writeable"):
        qorl_core.decode("left", samples, out=read_only)
    # Encoders need distinct buffers; decoders take the same one or another.
    with pytest.raises(ValueError, match="overlaps"):
        qorl_core.encode("left", samples, out=samples)
    buffer = np.zeros(8, dtype=np.uint8)
    with pytest.raises(ValueError, match="overlaps"):
        qorl_core.decode("left", buffer[0:4].reshape(2, 2), out=buffer[2:6].reshape(2, 2))
    with pytest.raises(ValueError, match="unknown filter"):
        qorl_core.encode("median", samples)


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
    ("every second value", np.zeros(8, dtype=np.uint32)[::2], ValueError, "C-contiguous"),
    ("reversed", np.zeros(8, dtype=np.uint32)[::-1], ValueError, "C-contiguous"),
    ("unaligned", unaligned_values(4), ValueError, "aligned to 4 bytes"),
]


@pytest.mark.parametrize("what, values, error, message", BAD_VALUES,
                         ids=[c[0] for c in BAD_VALUES])
def test_values_the_library_cannot_read_are_refused(what, values, error, message):
    with pytest.raises(error, match=message):
        qorl_core.rle_encode(values)
    with pytest.raises(error, match=message):
        qorl_core.rle_encoded_size(values)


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


# Strided buffers: refused with ValueError, as strided arrays are, rather
# than with the BufferError of the buffer protocol.
STRIDED_STREAMS = [
    ("every second byte of a memoryview", memoryview(STREAM * 2)[::2]),
    ("a reversed memoryview", memoryview(STREAM)[::-1]),
    ("a memoryview of a strided array", memoryview(np.frombuffer(STREAM * 2, np.uint8)[::2])),
    ("a reversed array", np.frombuffer(STREAM, np.uint8)[::-1]),
]


@pytest.mark.parametrize("what, stream", STRIDED_STREAMS, ids=[c[0] for c in STRIDED_STREAMS])
def test_strided_streams_are_refused(what, stream):
    with pytest.raises(ValueError, match="C-contiguous"):
        qorl_core.rle_value_count(stream)
    with pytest.raises(ValueError, match="C-contiguous"):
        qorl_core.rle_decode(stream)
    with pytest.raises(ValueError, match="C-contiguous"):
        qorl_core.rle_decode(stream, count=8)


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
    with pytest.raises(ValueError, match="C-contiguous uint8"):
        qorl_core.rle_decode(np.zeros(8, dtype=np.uint16))
    with pytest.raises(TypeError, match="bytes-like"):
        qorl_core.rle_decode("01 05 00 01")
    with pytest.raises(TypeError, match="bytes-like"):
        qorl_core.rle_value_count([1, 5, 0, 1])


# --- The largest stream size -----------------------------------------------------

def test_a_saturated_size_is_a_stream_too_long(saturated_library):
    lib = qorl_core.Library(saturated_library)
    values = np.zeros(3, dtype=np.uint32)
    with pytest.raises(OverflowError, match="2,147,483,647"):
        lib.rle_encode(values)
    with pytest.raises(OverflowError, match="2,147,483,647"):
        lib.rle_encoded_size(values)


def test_a_stream_of_exactly_the_largest_size_fits(exact_max_library):
    lib = qorl_core.Library(exact_max_library)
    values = np.array([1, 2, 3], dtype=np.uint32)
    assert lib.rle_encoded_size(values) == qorl_core.INT32_MAX
    stream = lib.rle_encode(values)
    assert stream.size == qorl_core.INT32_MAX
    assert stream[0] == 4 and np.array_equal(stream[1:13].view(np.uint32), values)


# --- Finding the library ---------------------------------------------------------

def library_path():
    path = os.environ.get("QORL_CORE_LIBRARY")
    if not path:
        pytest.skip("QORL_CORE_LIBRARY is not set")
    return Path(path)


def test_a_path_argument_comes_first(monkeypatch, saturated_library):
    monkeypatch.setenv("QORL_CORE_LIBRARY", str(saturated_library))
    lib = qorl_core.Library(library_path())
    assert lib.path == str(library_path())


def test_the_environment_variable_names_the_library(monkeypatch, tmp_path):
    monkeypatch.setenv("QORL_CORE_LIBRARY", str(library_path()))
    assert qorl_core.Library().path == str(library_path())
    monkeypatch.setenv("QORL_CORE_LIBRARY", str(tmp_path / "nothing-here.so"))
    with pytest.raises(OSError, match="nothing-here.so \\(QORL_CORE_LIBRARY"):
        qorl_core.Library()


def module_in(folder, env, *library_copies):
    """Runs a copy of the module alone in `folder` (with the given library
    copies beside it) and returns the path it loaded."""
    shutil.copy(MODULE, folder / MODULE.name)
    for name in library_copies:
        shutil.copy(library_path(), folder / name)
    env = {k: v for k, v in env.items() if k != "QORL_CORE_LIBRARY"}
    done = subprocess.run(
        [sys.executable, "-c", "import qorl_core; print(qorl_core.Library().path)"],
        cwd=folder, env=env, capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def test_a_library_next_to_the_module_is_found(tmp_path):
    name = qorl_core._LIBRARY_NAMES[0]
    assert module_in(tmp_path, os.environ, name) == str(tmp_path.resolve() / name)


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="LD_LIBRARY_PATH is Linux's")
def test_the_system_search_path_comes_last(tmp_path):
    env = dict(os.environ, LD_LIBRARY_PATH=str(library_path().parent))
    assert module_in(tmp_path, env) in qorl_core._LIBRARY_NAMES


def test_a_library_without_the_function_says_so(saturated_library):
    lib = qorl_core.Library(saturated_library)
    with pytest.raises(AttributeError, match="has no function qorl_encode_left"):
        lib.encode("left", np.zeros((2, 2), dtype=np.uint8))
