"""numpy arrays through the qorl_core shared library, by ctypes.

The four prediction filters take a plane of 8-bit samples as a numpy array of
shape (height, width) or (height, width, channels) and dtype uint8, and
return the residual plane of the same shape (decoders: the samples). The
run-length coder takes uint32 values and returns the stream as a uint8 array.

    import numpy as np
    import qorl_core

    residuals = qorl_core.encode("paeth", image)      # image: (h, w, c) uint8
    assert np.array_equal(qorl_core.decode("paeth", residuals), image)
    stream = qorl_core.rle_encode(labels)             # labels: uint32
    assert np.array_equal(qorl_core.rle_decode(stream), labels.ravel())

Arrays must be C-contiguous: a strided view (a slice with a step, a
transpose, a crop of a wider image, negative strides) is refused with
ValueError rather than read as if its rows were packed; np.ascontiguousarray
makes a packed copy. uint32 values must also be aligned to 4 bytes (an
np.frombuffer at an odd offset is not; .copy() makes an aligned copy).
What is not an array at all (a list, a memoryview where an array is asked
for; for streams, what has no buffer) is refused with TypeError. Streams may
be any C-contiguous buffer (bytes, bytearray, memoryview, mmap), read as its
bytes. Planes with no samples (a height, width or channel count of 0) come
back empty, whatever their other sizes.

Threads: each call releases the GIL while the library runs (ctypes releases
it around every call into a shared library), so calls from several threads
run in parallel. The library keeps no state between calls and the module's
functions share nothing but the loaded library, so any number of threads may
call them at once, on one Library or on the module's default one. What a
caller must not do is let another thread write to an array while a call
reads or writes it. load() replaces the library that the module-level
functions use: call it before other threads use them.

The library is found, in this order: the path given to Library() or load(),
the environment variable QORL_CORE_LIBRARY, a library file next to this
module, then the system's search path for shared libraries.
"""

import ctypes
import ctypes.util
import operator
import os
import re
import sys
from pathlib import Path

import numpy as np

# The project version. An installed package has it in _version.py, which the
# build writes; this file run from the source tree reads it from the header.
try:
    from ._version import __version__
except ImportError:
    try:
        _header = Path(__file__).resolve().parent.parent / "include" / "qorl_core.h"
        __version__ = re.search(r'QORL_CORE_VERSION_STRING "([^"]+)"', _header.read_text()).group(1)
    except (OSError, AttributeError):
        __version__ = "unknown"

FILTERS = ("left", "up", "paeth", "gradient")

__all__ = (["FILTERS", "Library", "load", "default_library", "encode", "decode"]
           + [f"{d}_{f}" for f in FILTERS for d in ("encode", "decode")]
           + ["rle_encode", "rle_encoded_size", "rle_decode", "rle_value_count"])

# The largest size or count the library's 32-bit signed arguments hold. The
# encoder also reports it, saturated, for a stream that would be longer.
INT32_MAX = 2**31 - 1

# File names of the library, by platform: the versioned name that an install
# provides first, then the development link.
if sys.platform == "win32":
    _LIBRARY_NAMES = ("qorl_core.dll", "libqorl_core.dll")
elif sys.platform == "darwin":
    _LIBRARY_NAMES = ("libqorl_core.0.dylib", "libqorl_core.dylib")
else:
    _LIBRARY_NAMES = ("libqorl_core.so.0", "libqorl_core.so")

_FILTER_ARGS = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]


def _candidates(path):
    """Where to look for the library, in order, as (place, how it was found)."""
    if path is not None:
        return [(os.fspath(path), "the path given")]
    env = os.environ.get("QORL_CORE_LIBRARY")
    if env:
        return [(env, "QORL_CORE_LIBRARY")]
    here = Path(__file__).resolve().parent
    found = [(str(here / name), "next to the module") for name in _LIBRARY_NAMES
             if (here / name).exists()]
    system = ctypes.util.find_library("qorl_core")
    found += [(name, "the system's search path") for name in
              ([system] if system else []) + list(_LIBRARY_NAMES)]
    return found


class Library:
    """One loaded copy of the shared library and the ten calls over it.

    Library(path) loads the library at `path`; Library() searches as the
    module's documentation says. Raises OSError when nothing loads.
    """

    def __init__(self, path=None):
        tried = []
        for place, how in _candidates(path):
            try:
                self._dll = ctypes.CDLL(place)
            except OSError as error:
                tried.append(f"{place} ({how}: {error})")
                continue
            self.path = place
            self._functions = {}
            return
        raise OSError("cannot load the qorl_core library; tried " + "; ".join(tried))

    def _function(self, name, argtypes, restype):
        fn = self._functions.get(name)
        if fn is None:
            try:
                fn = getattr(self._dll, name)
            except AttributeError:
                raise AttributeError(f"{self.path} has no function {name}") from None
            fn.argtypes = argtypes
            fn.restype = restype
            self._functions[name] = fn
        return fn

    # --- Filters -------------------------------------------------------------

    def encode(self, filter, samples, out=None):
        """The residual plane of `samples` under `filter` (left, up, paeth,
        gradient). `out`, if given, receives it and must be a distinct array
        of the same shape and dtype uint8."""
        return self._filter("encode", filter, samples, out)

    def decode(self, filter, residuals, out=None):
        """The samples whose residual plane under `filter` is `residuals`.
        `out` may be `residuals` itself (decoding in place)."""
        return self._filter("decode", filter, residuals, out)

    def _filter(self, direction, filter, src, out):
        if filter not in FILTERS:
            raise ValueError(f"unknown filter {filter!r}; the filters are {', '.join(FILTERS)}")
        role = "samples" if direction == "encode" else "residuals"
        height, width, channels = _plane_shape(src, role)
        if out is None:
            out = np.empty_like(src, order="C")
        else:
            _check_out(out, src, in_place_allowed=direction == "decode")
        fn = self._function(f"qorl_{direction}_{filter}", _FILTER_ARGS, None)
        if src.size == 0:
            return out  # nothing to compute, whatever the other sizes are
        # The library's order is width, height, channels; numpy's shape is
        # (height, width, channels).
        fn(src.ctypes.data, out.ctypes.data, width, height, channels)
        return out

    # --- Run-length coding ---------------------------------------------------

    def _rle_encode_fn(self):
        return self._function(
            "qorl_rle_encode",
            [ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32)],
            ctypes.c_int32)

    def _rle_decode_fn(self):
        return self._function(
            "qorl_rle_decode",
            [ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32],
            ctypes.c_int32)

    def rle_encoded_size(self, values):
        """The size in bytes of the run-length stream of `values`. Raises
        OverflowError when the stream would be longer than 2,147,483,647
        bytes, the most the interface can report."""
        values = _values(values)
        size = ctypes.c_int32(0)
        # Capacity 0: the encoder reports the size and writes nothing.
        self._rle_encode_fn()(values.ctypes.data, values.size, None, ctypes.byref(size))
        if size.value == INT32_MAX:
            # Either a stream of exactly that size or the saturated size of a
            # longer one: only the first fits that capacity.
            self._encode_into(values, INT32_MAX)
        return size.value

    def rle_encode(self, values):
        """The run-length stream of `values` (uint32, C-contiguous, any shape,
        read in C order) as a uint8 array. Raises OverflowError when the
        stream would be longer than 2,147,483,647 bytes."""
        values = _values(values)
        size = ctypes.c_int32(0)
        self._rle_encode_fn()(values.ctypes.data, values.size, None, ctypes.byref(size))
        return self._encode_into(values, size.value)

    def _encode_into(self, values, capacity):
        # np.empty leaves the memory untouched, so a large capacity costs only
        # the pages the encoder writes.
        stream = np.empty(max(capacity, 0), dtype=np.uint8)
        size = ctypes.c_int32(capacity)
        status = self._rle_encode_fn()(values.ctypes.data, values.size,
                                       stream.ctypes.data, ctypes.byref(size))
        if status != 0:
            if capacity == INT32_MAX:
                raise OverflowError("the run-length stream would be longer than "
                                    "2,147,483,647 bytes, the most the interface can report")
            raise RuntimeError(f"qorl_rle_encode refused the {capacity} bytes it asked for")
        return stream[:size.value]

    def rle_decode(self, stream, count=None):
        """The values of a run-length stream (bytes-like or a uint8 array) as
        a 1-D uint32 array. `count` is the capacity in values; without it the
        run lengths of the stream are added up, so a stream of a few hundred
        kilobytes can ask for up to 2,147,483,647 values (8 GiB): pass
        `count` to bound what an untrusted stream may take. Raises ValueError if the
        stream holds more than `count` values or is not a run-length stream."""
        data = _stream(stream)
        if count is None:
            count = rle_value_count(data)
        elif isinstance(count, bool) or not hasattr(count, "__index__"):
            raise TypeError(f"count must be an integer, not {type(count).__name__}")
        count = operator.index(count)
        if not 0 <= count <= INT32_MAX:
            raise ValueError(f"a capacity of {count} values does not fit the interface's 32 bits")
        values = np.empty(count, dtype=np.uint32)
        written = self._rle_decode_fn()(data.ctypes.data, data.size, values.ctypes.data, count)
        if written < 0:
            raise ValueError(f"the stream holds more than {count} values, or its first byte "
                             f"({data[0]}) is not a value width of 1, 2 or 4")
        return values[:written]


def _describe(array):
    return f"shape {array.shape}, dtype {array.dtype}"


def _plane_shape(array, role):
    """(height, width, channels) of a plane, after checking that the library
    can read it as it stands."""
    if not isinstance(array, np.ndarray):
        raise TypeError(f"{role} must be a numpy array, not {type(array).__name__} "
                        "(np.asarray(...) makes one)")
    if array.dtype != np.uint8:
        raise ValueError(f"{role} must have dtype uint8, not {array.dtype}")
    if array.ndim not in (2, 3):
        raise ValueError(f"{role} must have shape (height, width) or (height, width, "
                         f"channels), not {array.shape}")
    if not array.flags.c_contiguous:
        raise ValueError(f"{role} must be C-contiguous ({_describe(array)} is a strided view, "
                         "whose rows the library would read as packed); pass "
                         "np.ascontiguousarray(...)")
    height, width = array.shape[:2]
    channels = array.shape[2] if array.ndim == 3 else 1
    if array.size == 0:
        return height, width, channels  # never passed to the library
    for name, n in (("height", height), ("width", width), ("channels", channels)):
        if n > INT32_MAX:
            raise ValueError(f"{role}: a {name} of {n} does not fit the interface's 32 bits")
    return height, width, channels


def _check_out(out, src, in_place_allowed):
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out must be a uint8 array of shape {src.shape}, "
                        f"not {type(out).__name__}")
    if out.dtype != np.uint8 or out.shape != src.shape:
        raise ValueError(f"out must be a uint8 array of shape {src.shape}, not {_describe(out)}")
    if not out.flags.c_contiguous or not out.flags.writeable:
        raise ValueError("out must be C-contiguous and writeable")
    if np.may_share_memory(out, src):
        same = out.ctypes.data == src.ctypes.data
        if not (in_place_allowed and same):
            raise ValueError("out overlaps the input: encoders need a distinct array, "
                             "decoders the input array itself or a distinct one")


def _values(values):
    if not isinstance(values, np.ndarray):
        raise TypeError(f"values must be a numpy array, not {type(values).__name__} "
                        "(np.asarray(..., dtype=np.uint32) makes one)")
    if values.dtype != np.dtype(np.uint32):
        raise ValueError(f"values must have dtype uint32 in native byte order, "
                         f"not {values.dtype.str}")
    if not values.flags.c_contiguous:
        raise ValueError(f"values must be C-contiguous ({_describe(values)} is a strided view); "
                         "pass np.ascontiguousarray(...)")
    if not values.flags.aligned:
        # The library takes a uint32_t pointer, which C requires to be aligned.
        raise ValueError(f"values must be aligned to {values.itemsize} bytes (this array starts "
                         "at an odd address, as np.frombuffer at an offset can); pass "
                         "values.copy()")
    if values.size > INT32_MAX:
        raise ValueError(f"{values.size} values do not fit the interface's 32-bit count")
    return values


def _stream(stream):
    if isinstance(stream, np.ndarray):
        if stream.dtype != np.uint8 or not stream.flags.c_contiguous:
            raise ValueError(f"a stream array must be C-contiguous uint8, not "
                             f"{_describe(stream)}")
        data = stream.reshape(-1)
    else:
        try:
            view = memoryview(stream)
        except TypeError:
            raise TypeError(f"a stream must be bytes-like or a uint8 array, not "
                            f"{type(stream).__name__}") from None
        if not view.c_contiguous:
            raise ValueError(f"a stream buffer must be C-contiguous, not a strided "
                             f"{type(stream).__name__} of strides {view.strides}; pass "
                             "bytes(...)")
        data = np.frombuffer(view, dtype=np.uint8) if view.nbytes else np.empty(0, np.uint8)
    if data.size > INT32_MAX:
        raise ValueError(f"a stream of {data.size} bytes does not fit the interface's 32 bits")
    return data


def rle_value_count(stream):
    """The number of values a run-length stream holds: the sum of its run
    lengths. Bytes after the last whole record are ignored, as the decoder
    ignores them."""
    data = _stream(stream)
    if data.size == 0:
        return 0
    width = int(data[0])
    if width not in (1, 2, 4):
        raise ValueError(f"not a run-length stream: its first byte ({width}) is not a value "
                         "width of 1, 2 or 4")
    record = width + 2
    records = (data.size - 1) // record
    fields = data[1:1 + records * record].reshape(records, record)
    runs = fields[:, width].astype(np.int64) << 8 | fields[:, width + 1]
    return int(runs.sum())


# --- The module's own library -------------------------------------------------

_default = None


def load(path=None):
    """Loads the library (see the module's documentation for where it is
    looked for) and makes it the one the module's functions use."""
    global _default
    _default = Library(path)
    return _default


def default_library():
    """The library the module's functions use, loaded on first use."""
    return _default if _default is not None else load()


def encode(filter, samples, out=None):
    return default_library().encode(filter, samples, out)


def decode(filter, residuals, out=None):
    return default_library().decode(filter, residuals, out)


encode.__doc__ = Library.encode.__doc__
decode.__doc__ = Library.decode.__doc__


def _bind(direction, filter):
    def call(array, out=None):
        return default_library()._filter(direction, filter, array, out)
    call.__name__ = call.__qualname__ = f"{direction}_{filter}"
    call.__doc__ = f"{direction}('{filter}', ...): see {direction}."
    return call


# encode_left, decode_left, ... encode_gradient, decode_gradient.
for _filter in FILTERS:
    for _direction in ("encode", "decode"):
        globals()[f"{_direction}_{_filter}"] = _bind(_direction, _filter)
del _filter, _direction


def rle_encode(values):
    return default_library().rle_encode(values)


def rle_encoded_size(values):
    return default_library().rle_encoded_size(values)


def rle_decode(stream, count=None):
    return default_library().rle_decode(stream, count)


rle_encode.__doc__ = Library.rle_encode.__doc__
rle_encoded_size.__doc__ = Library.rle_encoded_size.__doc__
rle_decode.__doc__ = Library.rle_decode.__doc__
