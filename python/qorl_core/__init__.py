"""qorl_core's prediction filters and run-length coder on numpy arrays.

The four prediction filters take a plane of 8-bit samples as a numpy array of
dtype uint8 and shape (height, width) or (height, width, channels), and return
the residual plane of the same shape (decoders: the samples). An array of more
dimensions is a stack of planes: shape (n, height, width, channels), or any
number of leading dimensions, is filtered plane by plane in one call (a stack
of single-channel planes has a channel dimension of 1). The run-length coder
takes uint32 values of any shape, read in C order, and returns the stream as
a uint8 array.

    import numpy as np
    import qorl_core

    residuals = qorl_core.encode("paeth", image)      # image: (h, w, c) uint8
    assert np.array_equal(qorl_core.decode("paeth", residuals), image)
    qorl_core.encode_paeth(tiles, out=buffer)         # tiles: (n, h, w, c)
    stream = qorl_core.rle_encode(labels)             # labels: uint32
    assert np.array_equal(qorl_core.rle_decode(stream), labels.ravel())

out=: every filter and run-length function writes into a caller's array when
given one, and returns it (the run-length functions: the part they filled).
For the filters it is a C-contiguous, writeable uint8 array of the input's
shape, distinct from the input; a decoder's `out` may also be its input
itself (decoding in place). For rle_encode a one-dimensional uint8 array with
room for the stream, for rle_decode a one-dimensional uint32 array with room
for the values. A wrong one raises ValueError (TypeError for what is not an
array) and nothing is written.

Inputs: a strided array (a crop, a slice with a step, a transpose, a Fortran
order array, negative strides) is copied once into a packed buffer and read
as the array it is; so are uint32 values at an unaligned address. What is not
an array (a list; a memoryview where an array is asked for) raises TypeError,
a wrong dtype or number of dimensions ValueError. Streams may be any buffer
(bytes, bytearray, memoryview, mmap, a uint8 array), read as its bytes. Planes
with no samples (a height, width or channel count of 0) come back empty,
whatever their other sizes.

Threads: each call releases the GIL while the library runs, stacks included,
so calls from several threads run in parallel. The library keeps no state
between calls, so any number of threads may call these functions at once;
a caller must not let another thread write to an array while a call reads or
writes it.

The functions are those of the compiled module qorl_core._core, which calls
the shared library installed with it.
"""

from ._core import (decode, decode_gradient, decode_left, decode_paeth, decode_up, encode,
                    encode_gradient, encode_left, encode_paeth, encode_up, rle_decode,
                    rle_encode, rle_encoded_size, rle_value_count)
from ._version import __version__

FILTERS = ("left", "up", "paeth", "gradient")

# The largest size or count the library's 32-bit signed arguments hold. The
# encoder also reports it, saturated, for a stream that would be longer.
INT32_MAX = 2**31 - 1

__all__ = (["FILTERS", "INT32_MAX", "encode", "decode"]
           + [f"{d}_{f}" for f in FILTERS for d in ("encode", "decode")]
           + ["rle_encode", "rle_encoded_size", "rle_decode", "rle_value_count"])
