// qorl_core._core: the library's ten functions on numpy arrays.
//
// Every function is a METH_FASTCALL function that checks its arguments with
// the numpy C API, copies a strided input once into a packed buffer, and calls
// the library with the GIL released. A plane is an array of shape (height,
// width) or (height, width, channels); an array of more dimensions is a stack
// of planes, its leading dimensions counting the planes and its last three
// giving each one's (height, width, channels), filtered in one loop of calls.
// Nothing is written into `out` until every check has passed.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
// This has to come before the numpy header, which reads it to hide the API deprecated since 1.7.
// Arrays are therefore reached through accessors such as PyArray_DIM, not through struct fields.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qorl_core.h"

namespace {

// Typed as npy_intp so that a size is compared with the limit at full width, before it is narrowed
// to the library's std::int32_t.
constexpr npy_intp int32_max = INT32_MAX;

using filter_fn = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t,
                           std::int32_t) QORL_NOEXCEPT;

struct filter_entry {
  const char* name;
  filter_fn encode;
  filter_fn decode;
};

// The order matters: filter_function picks its entry by index, and function_names and the
// QORL_FILTER_METHODS lines of the method table repeat the same order. Moving an entry here alone
// would make encode_up run another filter. The names themselves serve only find_filter.
constexpr filter_entry filters[] = {
    {"left", qorl_encode_left, qorl_decode_left},
    {"up", qorl_encode_up, qorl_decode_up},
    {"paeth", qorl_encode_paeth, qorl_decode_paeth},
    {"gradient", qorl_encode_gradient, qorl_decode_gradient},
};

// A reference that is released when it goes out of scope.
class owned {
 public:
  // Takes over the reference it is given and adds none, so a borrowed object needs a Py_INCREF
  // before it is handed to the constructor or to reset.
  explicit owned(PyObject* object = nullptr) : object_(object) {}
  // A copy would hold the same single reference and release it a second time.
  owned(const owned&) = delete;
  owned& operator=(const owned&) = delete;
  ~owned() { Py_XDECREF(object_); }
  PyObject* get() const { return object_; }
  // Passes the reference to the caller. Clearing object_ leaves the destructor nothing to release,
  // which is how a function returns its result while its error paths still clean up.
  PyObject* release() {
    PyObject* object = object_;
    object_ = nullptr;
    return object;
  }
  void reset(PyObject* object) {
    Py_XDECREF(object_);
    object_ = object;
  }

 private:
  PyObject* object_;
};

PyArrayObject* as_array(PyObject* object) { return reinterpret_cast<PyArrayObject*>(object); }
PyObject* as_object(PyArrayObject* array) { return reinterpret_cast<PyObject*>(array); }

// --- Arguments -----------------------------------------------------------------

// Fills `slots` (one per name, nullptr where not given) from a vectorcall's
// positional and keyword arguments. The first `required` names must be given.
bool parse_arguments(const char* function, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, const char* const* names, Py_ssize_t count,
                     Py_ssize_t required, PyObject** slots) {
  // Only positional arguments are counted here. A surplus keyword is caught below, as an unknown
  // name or as a second value for a filled slot.
  if (nargs > count) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %zd arguments (%zd given)", function, count,
                 nargs);
    return false;
  }
  // The slots hold borrowed references, which the caller of the function keeps alive for the
  // length of the call.
  for (Py_ssize_t i = 0; i < count; ++i) slots[i] = i < nargs ? args[i] : nullptr;
  const Py_ssize_t keywords = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    Py_ssize_t i = 0;
    while (i < count && PyUnicode_CompareWithASCIIString(key, names[i]) != 0) ++i;
    if (i == count) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
      return false;
    }
    // The slot is already filled by a positional argument, as in encode(f, a, samples=b).
    if (slots[i] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function,
                   names[i]);
      return false;
    }
    // In this calling convention the keyword values follow the positional ones in args, in the
    // order of kwnames. With nargs 1, the second keyword's value is args[2].
    slots[i] = args[nargs + k];
  }
  for (Py_ssize_t i = 0; i < required; ++i) {
    if (slots[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, names[i]);
      return false;
    }
  }
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (slots[i] == Py_None) slots[i] = nullptr;
  }
  return true;
}

// "shape (2, 3), dtype uint16", for messages.
PyObject* describe(PyArrayObject* array) {
  // The attribute gives the shape as a Python tuple, which %R prints in the usual form. On failure
  // the exception stays set and callers return without replacing it.
  owned shape(PyObject_GetAttrString(as_object(array), "shape"));
  if (shape.get() == nullptr) return nullptr;
  return PyUnicode_FromFormat("shape %R, dtype %S", shape.get(),
                              reinterpret_cast<PyObject*>(PyArray_DESCR(array)));
}

// Returns false in every case, so a checking function can set the error and fail in one statement.
bool not_an_array(PyObject* object, const char* role, const char* hint) {
  PyErr_Format(PyExc_TypeError, "%s must be a numpy array, not %s (%s makes one)", role,
               Py_TYPE(object)->tp_name, hint);
  return false;
}

// The bytes an array's elements span: [*low, *high). Strides may be negative.
void extent(PyArrayObject* array, const char** low, const char** high) {
  const char* data = PyArray_BYTES(array);
  npy_intp lo = 0;
  // The high end starts at one item because the steps below lead to the first byte of the furthest
  // element, not past its end.
  npy_intp hi = PyArray_ITEMSIZE(array);
  for (int d = 0; d < PyArray_NDIM(array); ++d) {
    const npy_intp n = PyArray_DIM(array, d);
    // An array with a zero dimension spans no bytes. Without this exit, n - 1 would be -1 and the
    // step would point the wrong way.
    if (n == 0) {
      *low = *high = data;
      return;
    }
    // The distance from the first to the last index of this dimension. A uint8 array of shape (3,
    // 4) with strides (-4, 1) gives steps of -8 and 3, so lo is -8, hi is 1 + 3 = 4, and the span
    // is its 12 bytes.
    const npy_intp step = PyArray_STRIDE(array, d) * (n - 1);
    if (step < 0) {
      lo += step;
    } else {
      hi += step;
    }
  }
  *low = data + lo;
  *high = data + hi;
}

// Compares whole spans, so two interleaved strided arrays count as overlapping even if they share
// no byte. Both callers pass C-contiguous arrays, for which the span is exactly the data.
bool overlap(PyArrayObject* a, PyArrayObject* b) {
  const char *a_low, *a_high, *b_low, *b_high;
  extent(a, &a_low, &a_high);
  extent(b, &b_low, &b_high);
  // The ends are exclusive, so neighbours do not overlap: for [0, 12) and [12, 24) the second test
  // is 12 < 12, which fails.
  return a_low < b_high && b_low < a_high;
}

// Checks `out`: an array of `shape` (ndim dimensions) and type `type`,
// C-contiguous and writeable. `exact` asks for the shape itself; otherwise
// out must be one-dimensional and `shape` is ignored.
bool check_out(PyObject* object, int type, const char* what, int ndim, const npy_intp* shape,
               bool exact) {
  if (!PyArray_Check(object)) {
    PyErr_Format(PyExc_TypeError, "out must be %s, not %s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  PyArrayObject* out = as_array(object);
  // The ranks are compared first, because memcmp reads ndim entries from both shapes. The
  // one-dimensional form leaves the length to the caller, who treats it as the capacity.
  const bool shape_ok =
      exact ? PyArray_NDIM(out) == ndim &&
                  (ndim == 0 || std::memcmp(PyArray_DIMS(out), shape,
                                            sizeof(npy_intp) * static_cast<std::size_t>(ndim)) == 0)
            : PyArray_NDIM(out) == 1;
  // A byte-swapped array has the same type number as a native one, so the byte order needs its own
  // test. The library writes native values.
  if (PyArray_TYPE(out) != type || !PyArray_ISNOTSWAPPED(out) || !shape_ok) {
    owned description(describe(out));
    if (description.get() != nullptr) {
      PyErr_Format(PyExc_ValueError, "out must be %s, not %U", what, description.get());
    }
    return false;
  }
  // The library gets a bare pointer and no strides, so elements must lie one after another.
  // Alignment matters for uint32 output, which is written through a std::uint32_t pointer.
  if (!PyArray_IS_C_CONTIGUOUS(out) || !PyArray_ISWRITEABLE(out) || !PyArray_ISALIGNED(out)) {
    PyErr_SetString(PyExc_ValueError, "out must be C-contiguous, aligned and writeable");
    return false;
  }
  return true;
}

// A packed copy of a strided array, or the array itself (a new reference).
PyArrayObject* packed(PyArrayObject* array) {
  // Contiguity alone is not enough: a uint32 view that starts at an odd byte can be contiguous and
  // still misaligned, and is copied too. Callers tell the two outcomes apart by comparing the
  // result with the object they passed.
  if (PyArray_IS_C_CONTIGUOUS(array) && PyArray_ISALIGNED(array)) {
    Py_INCREF(array);
    return array;
  }
  return as_array(PyArray_NewCopy(array, NPY_CORDER));
}

// --- Filters -------------------------------------------------------------------

struct plane_stack {
  // Filled by plane_shape. The planes lie one after another in C order, each of height * width *
  // channels bytes.
  npy_intp planes, height, width, channels;
};

// The planes of a sample or residual array, after checking its type and shape.
bool plane_shape(PyObject* object, const char* role, plane_stack* shape) {
  if (!PyArray_Check(object)) return not_an_array(object, role, "np.asarray(...)");
  PyArrayObject* array = as_array(object);
  if (PyArray_TYPE(array) != NPY_UINT8) {
    PyErr_Format(PyExc_ValueError, "%s must have dtype uint8, not %S", role,
                 reinterpret_cast<PyObject*>(PyArray_DESCR(array)));
    return false;
  }
  const int ndim = PyArray_NDIM(array);
  if (ndim < 2) {
    owned description(describe(array));
    if (description.get() != nullptr) {
      PyErr_Format(PyExc_ValueError,
                   "%s must have shape (height, width), (height, width, channels) or, for a "
                   "stack of planes, (..., height, width, channels), not %U",
                   role, description.get());
    }
    return false;
  }
  const npy_intp* dims = PyArray_DIMS(array);
  // Two dimensions mean one plane with one channel. From three on, the last three describe a plane
  // and the rest multiply into the count: (2, 5, 4, 6, 3) is 10 planes of height 4, width 6 and 3
  // channels, while (4, 6, 3) runs the loop zero times and stays at 1 plane.
  if (ndim == 2) {
    *shape = {1, dims[0], dims[1], 1};
  } else {
    shape->planes = 1;
    for (int d = 0; d < ndim - 3; ++d) shape->planes *= dims[d];
    shape->height = dims[ndim - 3];
    shape->width = dims[ndim - 2];
    shape->channels = dims[ndim - 1];
  }
  if (PyArray_SIZE(array) == 0) return true;  // never passed to the library
  const struct {
    const char* name;
    npy_intp n;
  } sizes[] = {{"height", shape->height}, {"width", shape->width}, {"channels", shape->channels}};
  for (const auto& size : sizes) {
    // Each dimension is narrowed to 32 bits in run_filter, so it must fit by itself. The number of
    // planes is not limited here, since it only counts calls and is never passed on.
    if (size.n > int32_max) {
      PyErr_Format(PyExc_ValueError, "%s: a %s of %zd does not fit the interface's 32 bits", role,
                   size.name, static_cast<Py_ssize_t>(size.n));
      return false;
    }
  }
  return true;
}

// One encode or decode over a plane or a stack of them.
PyObject* run_filter(const filter_entry& filter, bool decode, PyObject* src_object,
                     PyObject* out_object) {
  const char* role = decode ? "residuals" : "samples";
  plane_stack shape;
  if (!plane_shape(src_object, role, &shape)) return nullptr;
  PyArrayObject* src = as_array(src_object);
  const int ndim = PyArray_NDIM(src);
  const npy_intp* dims = PyArray_DIMS(src);
  if (out_object != nullptr) {
    // The loop below writes as many bytes as the input has, so the equal shape is what guarantees
    // that they fit.
    if (!check_out(out_object, NPY_UINT8, "a uint8 array of the input's shape", ndim, dims, true)) {
      return nullptr;
    }
    // A strided input is copied before anything is written, so only a packed
    // one can meet `out` half way.
    PyArrayObject* out = as_array(out_object);
    // With equal shapes and both arrays contiguous, the same start address means exactly the same
    // bytes, which is the in-place decoding that is allowed. A shifted overlap is refused for both
    // directions, because writing one plane could change input not yet read.
    if (PyArray_IS_C_CONTIGUOUS(src) && overlap(src, out) &&
        !(decode && PyArray_BYTES(src) == PyArray_BYTES(out))) {
      PyErr_SetString(PyExc_ValueError,
                      "out overlaps the input: encoders need a distinct array, decoders the "
                      "input array itself or a distinct one");
      return nullptr;
    }
  }
  const bool empty = PyArray_SIZE(src) == 0;
  // Holds either the packed copy or an extra reference to the input, so the bytes read below stay
  // alive while the GIL is released. For an empty array it stays null, which is why the next line
  // tests both conditions.
  owned source(empty ? nullptr : as_object(packed(src)));
  if (!empty && source.get() == nullptr) return nullptr;
  owned out;
  if (out_object != nullptr) {
    // The owned object will release one reference and the caller expects one back as the result,
    // so the borrowed argument needs its own.
    Py_INCREF(out_object);
    out.reset(out_object);
  } else if (decode && source.get() != src_object && !empty) {
    // The packed copy is the caller's to keep: decode it in place.
    Py_INCREF(source.get());
    out.reset(source.get());
  } else {
    // The new array is C-contiguous and uninitialised. The filter fills it, and an empty one has
    // nothing to fill.
    out.reset(PyArray_SimpleNew(ndim, const_cast<npy_intp*>(dims), NPY_UINT8));
    if (out.get() == nullptr) return nullptr;
  }
  // By now an empty input has passed the same checks and has a result of the right shape, but the
  // library is not called with a zero dimension.
  if (empty) return out.release();
  const filter_fn fn = decode ? filter.decode : filter.encode;
  const auto* in = static_cast<const std::uint8_t*>(PyArray_DATA(as_array(source.get())));
  auto* into = static_cast<std::uint8_t*>(PyArray_DATA(as_array(out.get())));
  const auto w = static_cast<std::int32_t>(shape.width);
  const auto h = static_cast<std::int32_t>(shape.height);
  const auto c = static_cast<std::int32_t>(shape.channels);
  // The product is formed in npy_intp, not in the narrowed 32-bit values, so a plane may be larger
  // than 2 GiB.
  const auto plane = static_cast<std::size_t>(shape.height * shape.width * shape.channels);
  const auto planes = static_cast<std::size_t>(shape.planes);
  Py_BEGIN_ALLOW_THREADS;
  // Planes are filtered independently: for shape (5, 4, 3, 2) a plane is 24 bytes and the third
  // starts at offset 48. The library takes width before height, the reverse of the array's order.
  // Pointers and sizes were fetched beforehand because the Python API may not be used without the
  // GIL.
  for (std::size_t p = 0; p < planes; ++p) fn(in + p * plane, into + p * plane, w, h, c);
  Py_END_ALLOW_THREADS;
  return out.release();
}

// Returns a pointer into the static table, which the caller must not free, or nullptr with
// ValueError set. An object that is not a string gets the same error as an unknown name.
const filter_entry* find_filter(PyObject* name) {
  if (PyUnicode_Check(name)) {
    for (const auto& filter : filters) {
      if (PyUnicode_CompareWithASCIIString(name, filter.name) == 0) return &filter;
    }
  }
  // The list in this message is written out by hand and has to follow the table.
  PyErr_Format(PyExc_ValueError, "unknown filter %R; the filters are left, up, paeth, gradient",
               name);
  return nullptr;
}

// One body serves both directions. The direction is a template argument because the method table
// needs a separate plain function for each, and it also selects the keyword name that callers see.
template <bool decode>
PyObject* filter_by_name(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"filter", decode ? "residuals" : "samples", "out"};
  PyObject* slots[3];
  if (!parse_arguments(decode ? "decode" : "encode", args, nargs, kwnames, names, 3, 2, slots)) {
    return nullptr;
  }
  const filter_entry* filter = find_filter(slots[0]);
  if (filter == nullptr) return nullptr;
  return run_filter(*filter, decode, slots[1], slots[2]);
}

// The index is fixed at compile time, so these functions skip the name lookup that filter_by_name
// performs and go straight to their table entry.
template <std::size_t index, bool decode>
PyObject* filter_function(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The common call, f(array) or f(array, out=o), without the general parser.
  if (nargs == 1 && kwnames == nullptr) return run_filter(filters[index], decode, args[0], nullptr);
  static const char* const names[] = {decode ? "residuals" : "samples", "out"};
  PyObject* slots[2];
  constexpr const char* function_names[][2] = {{"encode_left", "decode_left"},
                                               {"encode_up", "decode_up"},
                                               {"encode_paeth", "decode_paeth"},
                                               {"encode_gradient", "decode_gradient"}};
  // The bool serves as the column: false is 0 for the encoder, true is 1 for the decoder, so index
  // 2 with decode true reports errors as decode_paeth.
  if (!parse_arguments(function_names[index][decode], args, nargs, kwnames, names, 2, 1, slots)) {
    return nullptr;
  }
  return run_filter(filters[index], decode, slots[0], slots[1]);
}

// --- Run-length coding -----------------------------------------------------------

// A packed, aligned copy of uint32 values, or the array itself (new reference).
PyArrayObject* values_argument(PyObject* object) {
  if (!PyArray_Check(object)) {
    not_an_array(object, "values", "np.asarray(..., dtype=np.uint32)");
    return nullptr;
  }
  PyArrayObject* values = as_array(object);
  if (PyArray_TYPE(values) != NPY_UINT32 || !PyArray_ISNOTSWAPPED(values)) {
    PyErr_Format(PyExc_ValueError,
                 "values must have dtype uint32 in native byte order, not %S (byte order '%c')",
                 reinterpret_cast<PyObject*>(PyArray_DESCR(values)),
                 PyArray_DESCR(values)->byteorder);
    return nullptr;
  }
  // The limit applies to the number of elements over all dimensions, since an array of any shape
  // is read as one flat sequence in C order.
  if (PyArray_SIZE(values) > int32_max) {
    PyErr_Format(PyExc_ValueError, "%zd values do not fit the interface's 32-bit count",
                 static_cast<Py_ssize_t>(PyArray_SIZE(values)));
    return nullptr;
  }
  return packed(values);
}

// The stream size of `count` values, as the encoder reports it for capacity 0.
std::int32_t stream_size(const std::uint32_t* values, std::int32_t count) {
  // Zero goes in as the capacity and the needed size comes out through the same variable. The
  // status is dropped because only the size is wanted. The null stream is acceptable since no room
  // is offered.
  std::int32_t size = 0;
  Py_BEGIN_ALLOW_THREADS;
  qorl_rle_encode(values, count, nullptr, &size);
  Py_END_ALLOW_THREADS;
  return size;
}

// On entry *size is the capacity of stream, and on return it is the size of the encoded stream. A
// status of 0 means that it fitted. Callers must set *size before each call.
std::int32_t encode_into(const std::uint32_t* values, std::int32_t count, std::uint8_t* stream,
                         std::int32_t* size) {
  std::int32_t status;
  Py_BEGIN_ALLOW_THREADS;
  status = qorl_rle_encode(values, count, stream, size);
  Py_END_ALLOW_THREADS;
  return status;
}

void too_long() {
  PyErr_SetString(PyExc_OverflowError,
                  "the run-length stream would be longer than 2,147,483,647 bytes, the most the "
                  "interface can report");
}

// The first `size` items of a one-dimensional array, as a view.
PyObject* first(PyObject* array, Py_ssize_t size) {
  // A full array is returned as it is, so passing an out that fits exactly gives back that same
  // object. Otherwise the slice is a view that keeps the whole buffer alive, including the unused
  // tail.
  if (PyArray_DIM(as_array(array), 0) == size) {
    Py_INCREF(array);
    return array;
  }
  return PySequence_GetSlice(array, 0, size);
}

PyObject* rle_encoded_size(PyObject*, PyObject* values_object) {
  owned values(as_object(values_argument(values_object)));
  if (values.get() == nullptr) return nullptr;
  const auto* data = static_cast<const std::uint32_t*>(PyArray_DATA(as_array(values.get())));
  const auto count = static_cast<std::int32_t>(PyArray_SIZE(as_array(values.get())));
  const std::int32_t size = stream_size(data, count);
  if (size == INT32_MAX) {
    // Either a stream of exactly that size or the saturated size of a longer
    // one: only the first fits that capacity. np.empty-like memory costs only
    // the pages the encoder writes.
    npy_intp capacity = int32_max;
    owned stream(PyArray_SimpleNew(1, &capacity, NPY_UINT8));
    if (stream.get() == nullptr) return nullptr;
    std::int32_t written = INT32_MAX;
    // This second encoding only settles whether the size is exact. Its bytes are thrown away with
    // the stream array when the function returns.
    if (encode_into(data, count, static_cast<std::uint8_t*>(PyArray_DATA(as_array(stream.get()))),
                    &written) != 0) {
      too_long();
      return nullptr;
    }
  }
  return PyLong_FromLong(size);
}

PyObject* rle_encode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"values", "out"};
  PyObject* slots[2];
  if (!parse_arguments("rle_encode", args, nargs, kwnames, names, 2, 1, slots)) return nullptr;
  owned values(as_object(values_argument(slots[0])));
  if (values.get() == nullptr) return nullptr;
  const auto* data = static_cast<const std::uint32_t*>(PyArray_DATA(as_array(values.get())));
  const auto count = static_cast<std::int32_t>(PyArray_SIZE(as_array(values.get())));
  owned stream;
  std::int32_t capacity;
  if (slots[1] != nullptr) {
    if (!check_out(slots[1], NPY_UINT8, "a one-dimensional uint8 array", 1, nullptr, false)) {
      return nullptr;
    }
    // If values_argument made a copy, writing to out cannot disturb what the encoder reads, so the
    // overlap matters only when the caller's own array is used.
    if (values.get() == slots[0] && overlap(as_array(slots[0]), as_array(slots[1]))) {
      PyErr_SetString(PyExc_ValueError, "out overlaps the values");
      return nullptr;
    }
    Py_INCREF(slots[1]);
    stream.reset(slots[1]);
    const npy_intp room = PyArray_DIM(as_array(slots[1]), 0);
    // An out longer than the interface can count is offered only up to the limit. A plain cast
    // would wrap to a wrong or negative capacity.
    capacity = static_cast<std::int32_t>(room < int32_max ? room : int32_max);
  } else {
    // Without out the encoder runs twice: once to learn the size, then to fill an array of exactly
    // that size.
    capacity = stream_size(data, count);
    npy_intp bytes = capacity;
    stream.reset(PyArray_SimpleNew(1, &bytes, NPY_UINT8));
    if (stream.get() == nullptr) return nullptr;
  }
  std::int32_t size = capacity;
  if (encode_into(data, count, static_cast<std::uint8_t*>(PyArray_DATA(as_array(stream.get()))),
                  &size) != 0) {
    // A refusal has three meanings. At the largest capacity the stream is too long for the
    // interface. With a smaller out, it does not fit: 10 bytes of room for a 13-byte stream
    // reports both numbers. Without out, the encoder has refused the size it reported itself.
    if (size == INT32_MAX && capacity == INT32_MAX) {
      too_long();
    } else if (slots[1] != nullptr) {
      PyErr_Format(PyExc_ValueError, "out holds %d bytes; the stream needs %d%s", capacity, size,
                   size == INT32_MAX ? " or more" : "");
    } else {
      PyErr_Format(PyExc_RuntimeError, "qorl_rle_encode refused the %d bytes it asked for",
                   capacity);
    }
    return nullptr;
  }
  return first(stream.get(), size);
}

// The bytes of a stream: a uint8 array, or any object with a buffer, read as
// its bytes in C order (a strided buffer through a packed copy).
class stream_bytes {
 public:
  stream_bytes() = default;
  stream_bytes(const stream_bytes&) = delete;
  stream_bytes& operator=(const stream_bytes&) = delete;
  ~stream_bytes() {
    // The view is held for the object's whole life, since data_ may point into the exporter's
    // memory while the GIL is released.
    if (have_view_) PyBuffer_Release(&view_);
    PyMem_Free(copy_);
  }

  // Must succeed before data, size or in_place is used, and is meant for one call per object. On
  // failure an exception is set, and the destructor releases whatever had been acquired.
  bool take(PyObject* object) {
    if (PyArray_Check(object)) {
      PyArrayObject* array = as_array(object);
      // The buffer path would read an array of another type as its raw bytes without complaint, so
      // arrays are held to uint8 first. Other buffers are taken as bytes whatever their item
      // format.
      if (PyArray_TYPE(array) != NPY_UINT8) {
        owned description(describe(array));
        if (description.get() != nullptr) {
          PyErr_Format(PyExc_ValueError, "a stream array must be uint8, not %U", description.get());
        }
        return false;
      }
    }
    // The request accepts read-only and strided buffers. A TypeError or BufferError is replaced by
    // a message about streams, and other exceptions, such as a MemoryError, pass through
    // unchanged.
    if (PyObject_GetBuffer(object, &view_, PyBUF_FULL_RO) != 0) {
      if (PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_BufferError)) {
        PyErr_Format(PyExc_TypeError, "a stream must be bytes-like or a uint8 array, not %s",
                     Py_TYPE(object)->tp_name);
      }
      return false;
    }
    have_view_ = true;
    // The length is in bytes, not items: a buffer of three 4-byte items is a stream of 12 bytes.
    size_ = view_.len;
    if (size_ > int32_max) {
      PyErr_Format(PyExc_ValueError, "a stream of %zd bytes does not fit the interface's 32 bits",
                   size_);
      return false;
    }
    if (PyBuffer_IsContiguous(&view_, 'C')) {
      data_ = static_cast<const std::uint8_t*>(view_.buf);
      return true;
    }
    copy_ = static_cast<std::uint8_t*>(PyMem_Malloc(static_cast<std::size_t>(size_) + 1));
    if (copy_ == nullptr) {
      PyErr_NoMemory();
      return false;
    }
    if (PyBuffer_ToContiguous(copy_, &view_, size_, 'C') != 0) return false;
    data_ = copy_;
    return true;
  }

  const std::uint8_t* data() const { return data_; }
  // The cast loses nothing because take refuses a longer stream.
  std::int32_t size() const { return static_cast<std::int32_t>(size_); }
  // Where the stream's bytes are, when read in place (for overlap checks).
  const void* in_place() const { return copy_ == nullptr ? view_.buf : nullptr; }

 private:
  Py_buffer view_{};
  bool have_view_ = false;
  // Null also means that the stream is read in place, which in_place relies on.
  std::uint8_t* copy_ = nullptr;
  const std::uint8_t* data_ = nullptr;
  Py_ssize_t size_ = 0;
};

// The sum of a stream's run lengths, or -1 with ValueError set for a stream
// whose first byte is not a value width.
long long value_count(const stream_bytes& stream) {
  const std::uint8_t* data = stream.data();
  const std::int32_t size = stream.size();
  // An empty stream has no width byte and counts as zero values, not as an error.
  if (size == 0) return 0;
  const int width = data[0];
  if (width != 1 && width != 2 && width != 4) {
    PyErr_Format(PyExc_ValueError,
                 "not a run-length stream: its first byte (%d) is not a value width of 1, 2 or 4",
                 width);
    return -1;
  }
  // After the width byte, a record is one value of that width followed by a two-byte run length.
  const std::int32_t record = width + 2;
  // The division drops an incomplete last record. With width 1 a record is 3 bytes, so 8 bytes
  // hold (8 - 1) / 3 = 2 records and one byte is left over.
  const std::int32_t records = (size - 1) / record;
  // Wider than 32 bits because short streams can describe long runs: each record may add up to
  // 65,535, and callers compare the total with the limit afterwards.
  long long total = 0;
  Py_BEGIN_ALLOW_THREADS;
  // Starts at the first record's length field, past the width byte and the value, and moves by
  // whole records. In the 8-byte example it visits offsets 2 and 5 and stops before 7.
  for (const std::uint8_t* run = data + 1 + width; run < data + 1 + records * record;
       run += record) {
    // The length is stored high byte first: the bytes 1 and 44 give 256 + 44 = 300.
    total += run[0] << 8 | run[1];
  }
  Py_END_ALLOW_THREADS;
  return total;
}

PyObject* rle_value_count(PyObject*, PyObject* stream_object) {
  stream_bytes stream;
  if (!stream.take(stream_object)) return nullptr;
  const long long count = value_count(stream);
  return count < 0 ? nullptr : PyLong_FromLongLong(count);
}

PyObject* rle_decode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"stream", "count", "out"};
  PyObject* slots[3];
  if (!parse_arguments("rle_decode", args, nargs, kwnames, names, 3, 1, slots)) return nullptr;
  stream_bytes stream;
  if (!stream.take(slots[0])) return nullptr;
  // Stands for a count that was not given. It cannot be confused with a caller's -1, which is
  // refused below.
  long long count = -1;
  if (slots[1] != nullptr) {
    // Python's bool is an integer type and would pass as 0 or 1, so it is turned away explicitly.
    // The index protocol still admits integer types other than int, such as numpy's.
    if (PyBool_Check(slots[1]) || !PyIndex_Check(slots[1])) {
      PyErr_Format(PyExc_TypeError, "count must be an integer, not %s", Py_TYPE(slots[1])->tp_name);
      return nullptr;
    }
    owned index(PyNumber_Index(slots[1]));
    if (index.get() == nullptr) return nullptr;
    int overflow = 0;
    count = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (count == -1 && PyErr_Occurred()) return nullptr;
    // For a number beyond long long the conversion returns -1 and sets only the overflow flag,
    // with no exception, so the flag is tested together with the range.
    if (overflow != 0 || count < 0 || count > int32_max) {
      PyErr_Format(PyExc_ValueError, "a capacity of %R values does not fit the interface's 32 bits",
                   index.get());
      return nullptr;
    }
  }
  owned values;
  if (slots[2] != nullptr) {
    if (!check_out(slots[2], NPY_UINT32, "a one-dimensional uint32 array", 1, nullptr, false)) {
      return nullptr;
    }
    PyArrayObject* out = as_array(slots[2]);
    const npy_intp room = PyArray_DIM(out, 0);
    // A count that was not given is still -1 here and passes. One smaller than the room is kept
    // and limits the decoding to the front of out.
    if (count > room) {
      PyErr_Format(PyExc_ValueError, "count (%lld) is more than out holds (%zd values)", count,
                   static_cast<Py_ssize_t>(room));
      return nullptr;
    }
    const char *low, *high;
    extent(out, &low, &high);
    // Null when the stream was copied, in which case writing to out cannot change it. The address
    // test is spelled out here because the stream need not be a numpy array.
    const auto* at = static_cast<const char*>(stream.in_place());
    if (at != nullptr && at < high && low < at + stream.size()) {
      PyErr_SetString(PyExc_ValueError, "out overlaps the stream");
      return nullptr;
    }
    if (count < 0) count = room < int32_max ? room : int32_max;
    // Refused before anything is written: more values than out holds, or
    // no run-length stream at all.
    const long long needed = value_count(stream);
    if (needed < 0) return nullptr;
    if (needed > count) {
      PyErr_Format(PyExc_ValueError, "the stream holds %lld values, more than %lld", needed, count);
      return nullptr;
    }
    Py_INCREF(slots[2]);
    values.reset(slots[2]);
  } else {
    // With a count given and no out, the run lengths are not added up beforehand. An array of that
    // capacity is made and the decoder itself rejects a stream that does not fit.
    if (count < 0) {
      count = value_count(stream);
      if (count < 0) return nullptr;
      if (count > int32_max) {
        PyErr_Format(PyExc_ValueError,
                     "the stream holds %lld values, more than the interface's 32 bits count",
                     count);
        return nullptr;
      }
    }
    npy_intp capacity = static_cast<npy_intp>(count);
    values.reset(PyArray_SimpleNew(1, &capacity, NPY_UINT32));
    if (values.get() == nullptr) return nullptr;
  }
  std::int32_t written;
  const std::uint8_t* data = stream.data();
  const std::int32_t size = stream.size();
  auto* into = static_cast<std::uint32_t*>(PyArray_DATA(as_array(values.get())));
  const auto capacity = static_cast<std::int32_t>(count);
  Py_BEGIN_ALLOW_THREADS;
  // Returns the number of values written, or a negative number when it refuses the stream. That
  // number may be below the capacity, so the result is cut to it at the end.
  written = qorl_rle_decode(data, size, into, capacity);
  Py_END_ALLOW_THREADS;
  // The negative result does not say which cause applies, so the message names both. Reading the
  // first byte is guarded because an empty stream has none.
  if (written < 0) {
    PyErr_Format(PyExc_ValueError,
                 "the stream holds more than %d values, or its first byte (%d) is not a value "
                 "width of 1, 2 or 4",
                 capacity, size > 0 ? data[0] : 0);
    return nullptr;
  }
  return first(values.get(), written);
}

// --- The module ------------------------------------------------------------------

// A METH_FASTCALL function as the PyCFunction a method table holds (through
// void (*)(), the conversion that the compilers take as deliberate).
template <typename function>
PyCFunction method(function* fn) {
  // The interpreter casts the pointer back according to the entry's flags, so METH_FASTCALL |
  // METH_KEYWORDS must accompany every function stored this way. The compiler can no longer catch
  // a mismatch.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

// One method entry for a filter function, with its signature for inspect.
#define QORL_FILTER_METHOD(index, decode, direction, name, role, result)                       \
  {                                                                                            \
    direction "_" name, method(filter_function<index, decode>), METH_FASTCALL | METH_KEYWORDS, \
        direction "_" name "(" role ", out=None)\n--\n\n" direction "('" name                  \
                  "', ...): the " result " of `" role                                          \
                  "`, a uint8 array of shape (h, w), (h, w, c) or a stack "                    \
                  "(..., h, w, c). See the package's documentation."                           \
  }
// Makes the encode and decode entries of one filter. The index must be that of the same name in
// filters. The last entry has no trailing comma, since the table adds it.
#define QORL_FILTER_METHODS(index, name)                                    \
  QORL_FILTER_METHOD(index, false, "encode", name, "samples", "residuals"), \
      QORL_FILTER_METHOD(index, true, "decode", name, "residuals", "samples")

// The two METH_O functions already have the PyCFunction signature and need no conversion. The null
// entry at the end is what tells the interpreter where the table stops.
PyMethodDef methods[] = {
    {"encode", method(filter_by_name<false>), METH_FASTCALL | METH_KEYWORDS,
     "encode(filter, samples, out=None)\n--\n\n"
     "The residual plane of `samples` (uint8, shape (h, w), (h, w, c) or a stack (..., h, w, c)) "
     "under `filter` (left, up, paeth, gradient). `out`, if given, receives it: a distinct "
     "C-contiguous uint8 array of the same shape."},
    {"decode", method(filter_by_name<true>), METH_FASTCALL | METH_KEYWORDS,
     "decode(filter, residuals, out=None)\n--\n\n"
     "The samples whose residual plane under `filter` is `residuals`. `out` may be `residuals` "
     "itself (decoding in place) or a distinct C-contiguous uint8 array of the same shape."},
    QORL_FILTER_METHODS(0, "left"),
    QORL_FILTER_METHODS(1, "up"),
    QORL_FILTER_METHODS(2, "paeth"),
    QORL_FILTER_METHODS(3, "gradient"),
    {"rle_encode", method(rle_encode), METH_FASTCALL | METH_KEYWORDS,
     "rle_encode(values, out=None)\n--\n\n"
     "The run-length stream of `values` (uint32, any shape, read in C order) as a uint8 array. "
     "With `out` (a one-dimensional uint8 array) the stream is written there and out[:size] is "
     "returned; ValueError, with nothing written, if it does not fit. Raises OverflowError when "
     "the stream would be longer than 2,147,483,647 bytes."},
    {"rle_encoded_size", rle_encoded_size, METH_O,
     "rle_encoded_size(values, /)\n--\n\n"
     "The size in bytes of the run-length stream of `values`. Raises OverflowError when the "
     "stream would be longer than 2,147,483,647 bytes, the most the interface can report."},
    {"rle_decode", method(rle_decode), METH_FASTCALL | METH_KEYWORDS,
     "rle_decode(stream, count=None, out=None)\n--\n\n"
     "The values of a run-length stream (bytes-like or a uint8 array) as a one-dimensional uint32 "
     "array. `count` is the capacity in values; without it the run lengths of the stream are "
     "added up (so a small stream can ask for up to 2,147,483,647 values, 8 GiB: pass `count` to "
     "bound what an untrusted stream may take). With `out` (a one-dimensional uint32 array) the "
     "values go there and out[:n] is returned. Raises ValueError, with nothing written into "
     "`out`, if the stream holds more values than the capacity or is not a run-length stream."},
    {"rle_value_count", rle_value_count, METH_O,
     "rle_value_count(stream, /)\n--\n\n"
     "The number of values a run-length stream holds: the sum of its run lengths. Bytes after "
     "the last whole record are ignored, as the decoder ignores them."},
    {nullptr, nullptr, 0, nullptr},
};

// The module object refers to this definition and its method table, so both have static storage.
// The zero size means that the module keeps no state of its own.
PyModuleDef module = {
    PyModuleDef_HEAD_INIT,
    "qorl_core._core",
    "The library's ten functions on numpy arrays (the package qorl_core documents them).",
    0,
    methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// The interpreter looks this function up by name, so its suffix must match the last part of the
// module's name. import_array fills the table through which numpy's C functions are called, so it
// comes before anything else. If numpy cannot be loaded, the macro itself returns null with an
// exception set.
PyMODINIT_FUNC PyInit__core() {
  import_array();
  return PyModule_Create(&module);
}
