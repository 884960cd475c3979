// The filter kernels, written once over a vector type and instantiated per
// instruction set: each x86/<isa>.cpp defines QORL_TARGET_STRING, a struct
// `ops` with its vector operations (and, for the prefix-sum decoders, a struct
// `prefix_ops`), then includes this file. Everything here has internal
// linkage, so the instantiations of different files never mix.
//
// Every kernel produces exactly the bytes of the scalar frame (frame.hpp) and
// touches only the plane: loads and stores stay inside [0, size). Tails are
// either one overlapping vector (encoders only: they read the source alone, so
// writing a byte twice with the same value is harmless), a masked vector
// (QORL_MASKED_TAILS), or scalar code.
//
// ops must provide: vec, mask, width; load, store, stream (aligned,
// non-temporal); add, sub (modulo 256), subs (unsigned, saturating at 0),
// min, max (unsigned), ge (unsigned a >= b, -> mask), select(m, a, b) =
// m ? a : b; broadcast(byte); with QORL_MASKED_TAILS also load_part(p, n) and
// store_part(p, v, n) touching bytes [0, n) only.

#define QORL_TARGET __attribute__((target(QORL_TARGET_STRING)))

namespace qorl::filters::x86 {
namespace {

using vec = ops::vec;
using mask = ops::mask;
constexpr std::size_t vector_bytes = ops::width;

inline std::uint8_t add8(std::uint8_t a, std::uint8_t b) noexcept {
  return static_cast<std::uint8_t>(a + b);
}
inline std::uint8_t sub8(std::uint8_t a, std::uint8_t b) noexcept {
  return static_cast<std::uint8_t>(a - b);
}

struct full_load {
  QORL_INLINE vec operator()(const std::uint8_t* p) const noexcept { return ops::load(p); }
};
#if QORL_MASKED_TAILS
struct part_load {
  std::size_t n;
  QORL_INLINE vec operator()(const std::uint8_t* p) const noexcept { return ops::load_part(p, n); }
};
#endif

// The predictors in vector form. `p` points at the sample being predicted;
// only the neighbours a predictor uses are loaded. scalar() is the same
// prediction for one sample, used by scalar tails.
struct left_pred {
  static constexpr bool uses_up = false;
  QORL_INLINE static vec combine(vec l, vec, vec) noexcept { return l; }
  template <class Load>
  QORL_INLINE static vec predict(const std::uint8_t* p, std::size_t c, std::size_t,
                                 Load load) noexcept {
    return load(p - c);
  }
  static std::uint8_t scalar(const std::uint8_t* p, std::size_t c, std::size_t) noexcept {
    return *(p - c);
  }
};

struct up_pred {
  template <class Load>
  QORL_INLINE static vec predict(const std::uint8_t* p, std::size_t, std::size_t stride,
                                 Load load) noexcept {
    return load(p - stride);
  }
  static std::uint8_t scalar(const std::uint8_t* p, std::size_t, std::size_t stride) noexcept {
    return *(p - stride);
  }
};

struct gradient_pred {
  static constexpr bool uses_up = true;
  QORL_INLINE static vec combine(vec l, vec u, vec ul) noexcept {
    return ops::sub(ops::add(l, u), ul);
  }
  template <class Load>
  QORL_INLINE static vec predict(const std::uint8_t* p, std::size_t c, std::size_t stride,
                                 Load load) noexcept {
    return ops::sub(ops::add(load(p - c), load(p - stride)), load(p - stride - c));
  }
  static std::uint8_t scalar(const std::uint8_t* p, std::size_t c, std::size_t stride) noexcept {
    return gradient_predict(*(p - c), *(p - stride), *(p - stride - c));
  }
};

// Paeth in unsigned bytes, from where UL lies against L and U. With
// lo = min(L, U), hi = max(L, U), u = hi - UL and v = UL - lo (each clamped
// at 0): if UL <= lo the prediction is hi, if UL >= hi it is lo. Between them
// the distances of hi, lo and UL from p = L + U - UL are v, u and |u - v|, so
// UL wins when |u - v| < min(u, v), i.e. max(u, v) < 2 min(u, v), and else
// the nearer of hi and lo. Ties come out as the scalar rule has them (checked
// for all 2^24 triples), and 2 min(u, v) <= u + v = hi - lo fits a byte.
struct paeth_pred {
  static constexpr bool uses_up = true;
  QORL_INLINE static vec combine(vec l, vec u, vec ul) noexcept {
    const vec lo = ops::min(l, u);
    const vec hi = ops::max(l, u);
    const vec to_hi = ops::subs(hi, ul);  // u
    const vec to_lo = ops::subs(ul, lo);  // v
    const vec near = ops::min(to_hi, to_lo);
    const vec far = ops::max(to_hi, to_lo);
    const vec nearer = ops::select(ops::ge(to_lo, to_hi), lo, hi);
    return ops::select(ops::ge(far, ops::add(near, near)), nearer, ul);
  }
  template <class Load>
  QORL_INLINE static vec predict(const std::uint8_t* p, std::size_t c, std::size_t stride,
                                 Load load) noexcept {
    return combine(load(p - c), load(p - stride), load(p - stride - c));
  }
  static std::uint8_t scalar(const std::uint8_t* p, std::size_t c, std::size_t stride) noexcept {
    return paeth_predict(*(p - c), *(p - stride), *(p - stride - c));
  }
};

// dst[i] = src[i] + 128 for the c samples of one pixel.
inline void bias_pixel(const std::uint8_t* src, std::uint8_t* dst, std::size_t c) noexcept {
  for (std::size_t j = 0; j < c; ++j) dst[j] = add8(src[j], start_bias);
}

// Bytes from p to the next vector-aligned address (0 if p is aligned). The
// span loops align their stores: an unaligned store of a whole vector that
// crosses a cache line costs two, and for 64-byte vectors every one does.
inline std::size_t bytes_to_alignment(const std::uint8_t* p, std::size_t limit) noexcept {
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(p) % vector_bytes;
  const std::size_t n = misalignment == 0 ? 0 : vector_bytes - misalignment;
  return n < limit ? n : limit;
}

template <class P>
QORL_INLINE vec residuals_at(const std::uint8_t* src, std::size_t i, std::size_t c,
                             std::size_t stride) noexcept {
  return ops::sub(ops::load(src + i), P::predict(src + i, c, stride, full_load{}));
}

template <class P>
QORL_INLINE void encode_vector(const std::uint8_t* src, std::uint8_t* dst, std::size_t i,
                               std::size_t c, std::size_t stride) noexcept {
  ops::store(dst + i, residuals_at<P>(src, i, c, stride));
}

template <class P>
QORL_INLINE void decode_vector(const std::uint8_t* src, std::uint8_t* dst, std::size_t i,
                               std::size_t c, std::size_t stride) noexcept {
  const vec residual = ops::load(src + i);
  ops::store(dst + i, ops::add(residual, P::predict(dst + i, c, stride, full_load{})));
}

#if QORL_MASKED_TAILS
// The same on bytes [i, i + n) only, n < vector width.
template <class P>
QORL_INLINE void encode_part(const std::uint8_t* src, std::uint8_t* dst, std::size_t i,
                             std::size_t n, std::size_t c, std::size_t stride) noexcept {
  const part_load part{n};
  ops::store_part(dst + i, ops::sub(part(src + i), P::predict(src + i, c, stride, part)), n);
}

template <class P>
QORL_INLINE void decode_part(const std::uint8_t* src, std::uint8_t* dst, std::size_t i,
                             std::size_t n, std::size_t c, std::size_t stride) noexcept {
  const part_load part{n};
  const vec residual = part(src + i);
  ops::store_part(dst + i, ops::add(residual, P::predict(dst + i, c, stride, part)), n);
}
#endif

// Stores one aligned vector; Stream bypasses the caches (encoders of planes
// too large to stay in them: see encode_plane).
template <bool Stream>
QORL_INLINE void put(std::uint8_t* p, vec v) noexcept {
  if constexpr (Stream) {
    ops::stream(p, v);
  } else {
    ops::store(p, v);
  }
}

// Encodes indices [begin, end) with predictor P read from the source.
template <class P, bool Stream = false>
QORL_TARGET void encode_span(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin,
                             std::size_t end, std::size_t c, std::size_t stride) noexcept {
  std::size_t i = begin;
  const std::size_t head = bytes_to_alignment(dst + begin, end - begin);
#if QORL_MASKED_TAILS
  if (head != 0) encode_part<P>(src, dst, i, head, c, stride);
  i += head;
#else
  // One unaligned vector covers the head; the aligned ones start after it.
  if (head != 0 && end - begin >= vector_bytes) {
    encode_vector<P>(src, dst, i, c, stride);
    i += head;
  }
#endif
  // Pipelined by one vector: the loads of the next vector go before the store
  // of this one. Loaded after it, the left neighbours (c bytes back) would
  // overlap the store in their address bits below 4 KiB whenever source and
  // destination are aligned alike, and the CPU would wait for the store.
  if (i + vector_bytes <= end) {
    vec residuals = residuals_at<P>(src, i, c, stride);
    for (; i + 2 * vector_bytes <= end; i += vector_bytes) {
      const vec next = residuals_at<P>(src, i + vector_bytes, c, stride);
      put<Stream>(dst + i, residuals);
      residuals = next;
    }
    put<Stream>(dst + i, residuals);
    i += vector_bytes;
  }
  if (i == end) return;
#if QORL_MASKED_TAILS
  encode_part<P>(src, dst, i, end - i, c, stride);
#else
  if (end - begin >= vector_bytes) {
    encode_vector<P>(src, dst, end - vector_bytes, c, stride);
    return;
  }
  for (; i < end; ++i) dst[i] = sub8(src[i], P::scalar(src + i, c, stride));
#endif
}

// Decodes indices [begin, end) with predictor P read from the destination.
// Vectors are only correct when every neighbour P reads lies at least one
// vector back (the caller's guarantee): then each loaded neighbour is final.
// Nothing is written twice, so in-place decoding reads every residual before
// its byte is overwritten.
template <class P>
QORL_TARGET void decode_span(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin,
                             std::size_t end, std::size_t c, std::size_t stride) noexcept {
  std::size_t i = begin;
#if QORL_MASKED_TAILS
  const std::size_t head = bytes_to_alignment(dst + begin, end - begin);
  if (head != 0) decode_part<P>(src, dst, i, head, c, stride);
  i += head;
#endif
  for (; i + vector_bytes <= end; i += vector_bytes) decode_vector<P>(src, dst, i, c, stride);
  if (i == end) return;
#if QORL_MASKED_TAILS
  decode_part<P>(src, dst, i, end - i, c, stride);
#else
  for (; i < end; ++i) dst[i] = add8(src[i], P::scalar(dst + i, c, stride));
#endif
}

#if defined(QORL_SHIFT_IN)
// Encodes [begin, end) like encode_span, for predictors of the left
// neighbours (L, UL), c <= vector width. Unaligned loads of L and UL would
// cost as much as the rest of the work (each crosses a cache line), so they
// come from the registers instead: the vector of L is the previous and the
// current vector of samples, shifted by c bytes (shift_in), and UL likewise
// from the row above. Only the first vector loads them.
template <class P, bool Stream>
QORL_TARGET void encode_span_carried(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin,
                                     std::size_t end, std::size_t c, std::size_t stride) noexcept {
  std::size_t i = begin;
  const std::size_t head = bytes_to_alignment(dst + begin, end - begin);
  if (head != 0) encode_part<P>(src, dst, i, head, c, stride);
  i += head;
  if (i + vector_bytes <= end) {
    const vec shift = ops::shift_in_index(c);
    vec x = ops::load(src + i);
    vec u = x;
    vec ul = x;
    if constexpr (P::uses_up) {
      u = ops::load(src + i - stride);
      ul = ops::load(src + i - stride - c);
    }
    vec residuals = ops::sub(x, P::combine(ops::load(src + i - c), u, ul));
    for (; i + 2 * vector_bytes <= end; i += vector_bytes) {
      const vec next_x = ops::load(src + i + vector_bytes);
      const vec l = ops::shift_in(x, next_x, shift);
      if constexpr (P::uses_up) {
        const vec next_u = ops::load(src + i + vector_bytes - stride);
        ul = ops::shift_in(u, next_u, shift);
        u = next_u;
      }
      const vec next = ops::sub(next_x, P::combine(l, u, ul));
      put<Stream>(dst + i, residuals);  // after the loads, as in encode_span
      residuals = next;
      x = next_x;
    }
    put<Stream>(dst + i, residuals);
    i += vector_bytes;
  }
  if (i != end) encode_part<P>(src, dst, i, end - i, c, stride);
}

// The interior of an encoder's row.
template <class P, bool Stream>
QORL_TARGET void encode_interior(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin,
                                 std::size_t end, std::size_t c, std::size_t stride) noexcept {
  if (c <= vector_bytes) {
    encode_span_carried<P, Stream>(src, dst, begin, end, c, stride);
  } else {
    encode_span<P, Stream>(src, dst, begin, end, c, stride);
  }
}
#else
template <class P, bool Stream>
QORL_TARGET void encode_interior(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin,
                                 std::size_t end, std::size_t c, std::size_t stride) noexcept {
  encode_span<P, Stream>(src, dst, begin, end, c, stride);
}
#endif

// The encoders share the frame: biased origin, first row from the left, the
// first pixel of later rows from above, the rest by the filter's predictor.
struct left_filter {};
struct up_filter {};

#if QORL_MASKED_TAILS
// The first bytes of a row of Paeth or Gradient (row 2 and later), from the
// row start up to the first aligned destination address, in one masked
// vector: the first pixel as well, because with L = UL (both read as 0
// there) either predictor gives U, which is the first column's prediction.
// Returns how many bytes it coded, or 0 if the first pixel does not fit
// before the alignment point (the caller then codes the row in two spans).
template <class P>
QORL_TARGET std::size_t encode_row_start(const std::uint8_t* src, std::uint8_t* dst,
                                         std::size_t row, std::size_t c,
                                         std::size_t stride) noexcept {
  if (c >= vector_bytes) return 0;
  std::size_t n = bytes_to_alignment(dst + row, stride);
  if (n == 0) n = stride < vector_bytes ? stride : vector_bytes;
  if (n < c) return 0;
  const mask all = n == vector_bytes ? ~mask{0} : ops::first(n);
  const mask interior = all & static_cast<mask>(~ops::first(c));
  const std::uint8_t* p = src + row;
  const vec l = ops::load_masked(p - c, interior);
  const vec ul = ops::load_masked(p - stride - c, interior);
  const vec u = ops::load_masked(p - stride, all);
  ops::store_masked(dst + row, ops::sub(ops::load_masked(p, all), P::combine(l, u, ul)), all);
  return n;
}
#endif

template <class P, bool Stream>
QORL_TARGET void encode_plane_with(const std::uint8_t* src, std::uint8_t* dst,
                                   const plane_shape& shape) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  bias_pixel(src, dst, c);
  encode_interior<left_pred, Stream>(src, dst, c, stride, c, stride);
  if constexpr (std::is_same_v<P, left_filter>) {
    for (std::size_t row = stride; row < shape.size; row += stride) {
      bias_pixel(src + row, dst + row, c);
      encode_interior<left_pred, Stream>(src, dst, row + c, row + stride, c, stride);
    }
  } else if constexpr (std::is_same_v<P, up_filter>) {
    // Below the first row every sample is predicted from above: one span.
    encode_span<up_pred, Stream>(src, dst, stride, shape.size, c, stride);
  } else {
    for (std::size_t row = stride; row < shape.size; row += stride) {
      std::size_t done = 0;
#if QORL_MASKED_TAILS
      if (row != stride) done = encode_row_start<P>(src, dst, row, c, stride);
#endif
      if (done == 0) {
        encode_span<up_pred>(src, dst, row, row + c, c, stride);
        done = c;
      }
      encode_interior<P, Stream>(src, dst, row + done, row + stride, c, stride);
    }
  }
}

// Residual planes this large cannot stay in the caches, so the encoders
// write them with non-temporal stores: that saves reading each destination
// line before it is overwritten (about a third of the memory traffic).
// Smaller planes are stored normally so the caller finds them in cache.
// The encoders read only the source, never their own output.
constexpr std::size_t stream_threshold = std::size_t{16} << 20;

template <class P>
QORL_TARGET void encode_plane(const std::uint8_t* src, std::uint8_t* dst,
                              const plane_shape& shape) noexcept {
  if (shape.size >= stream_threshold) {
    encode_plane_with<P, true>(src, dst, shape);
    _mm_sfence();  // order the streaming stores before whatever follows
  } else {
    encode_plane_with<P, false>(src, dst, shape);
  }
}

// The first row of a decoder in plain scalar code (a running sum from the
// biased first pixel), for the kernels that have no prefix sum.
inline void decode_first_row_scalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t c,
                                    std::size_t stride) noexcept {
  bias_pixel(src, dst, c);
  for (std::size_t i = c; i < stride; ++i) dst[i] = add8(src[i], dst[i - c]);
}

// Up decode: below the first row a vertical add of the row above. The
// whole rest of the plane is one span; a vector reaches back one stride, so
// with stride >= vector width everything it loads is final.
inline QORL_TARGET void decode_up_plane(const std::uint8_t* src, std::uint8_t* dst,
                                        const plane_shape& shape) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  decode_first_row_scalar(src, dst, c, stride);
  if (stride >= vector_bytes) {
    decode_span<up_pred>(src, dst, stride, shape.size, c, stride);
  } else {
    for (std::size_t i = stride; i < shape.size; ++i) dst[i] = add8(src[i], dst[i - stride]);
  }
}

#if defined(QORL_PREFIX_OPS)
// Left and Gradient decode as prefix sums.
//
// Along a row, Left decode is d[x] = d[x - 1] + s[x] per channel: a running
// sum with step c bytes. Inside a vector it takes log2 steps: add the vector
// shifted up by c bytes, then by 2c, 4c, ... (prefix_ops::shift, zero-filled).
// The last pixel of the previous vector is then added to every pixel of this
// one: `carry`, the previous result permuted so that byte j holds byte
// width - c + j % c. The loop-carried chain is one permute and one add.
//
// Gradient decode needs no chain of its own: from d = s + L + U - UL, the
// difference e = d - U along a row satisfies e[x] = e[x - 1] + s[x] and
// e[0] = s[0]. So a row decodes as the Left prefix sum of its residuals,
// started from 0 instead of the bias, plus the row above.
//
// For c >= vector width there is nothing to sum inside a vector: the spans
// are vertical (decode_span) with the left neighbour a whole vector back.
//
// Split lanes (prefix_ops::lane_bytes = half the vector, AVX2): the byte
// shuffle works within each 16-byte lane only, so the shifts sum each lane
// on its own, and one more step adds the low lane's last pixel to every
// pixel of the high lane (`lane`: byte 16 + t takes byte 16 - c + t % c, the
// last byte of its channel in the low lane, a multiple of c back). The carry
// into the next vector then takes the high lane's last pixel, which is a
// lane-crossing permute with a latency of three: to keep it off the
// loop-carried chain, the next carry is computed as last pixel(sum without
// carry) + last pixel(carry). The carry has period c, so its "last pixel"
// is itself rotated by width mod c bytes (`rotate`), an in-lane shuffle as
// long as c <= lane width. The chain is one shuffle and one add again.
// Channel counts from the lane width up to the vector width are left to
// prefix_ops::narrow_fallback.
constexpr std::size_t lane_bytes = prefix_ops::lane_bytes;
constexpr bool split_lanes = lane_bytes < vector_bytes;
static_assert(!split_lanes || 2 * lane_bytes == vector_bytes);

// Permute tables for one channel count c < lane width.
struct prefix_plan {
  std::size_t steps;                                        // shifts by c, 2c, 4c, ...
  std::uint8_t shift[prefix_ops::max_steps][vector_bytes];  // byte j takes j - k in its lane, or 0
  std::uint8_t carry[vector_bytes];                         // byte j takes width - c + j % c
  std::uint8_t lane[vector_bytes];                          // split lanes: see above
  std::uint8_t rotate[vector_bytes];                        // split lanes: see above
};

inline prefix_plan make_prefix_plan(std::size_t c) noexcept {
  prefix_plan plan{};
  for (std::size_t k = c; k < lane_bytes; k *= 2) {
    for (std::size_t j = 0; j < vector_bytes; ++j) {
      const bool in_lane = j % lane_bytes >= k;
      plan.shift[plan.steps][j] = static_cast<std::uint8_t>(in_lane ? j - k : prefix_ops::zero);
    }
    ++plan.steps;
  }
  for (std::size_t j = 0; j < vector_bytes; ++j) {
    plan.carry[j] = static_cast<std::uint8_t>(vector_bytes - c + j % c);
  }
  if constexpr (split_lanes) {
    for (std::size_t j = 0; j < vector_bytes; ++j) {
      const std::size_t t = j % lane_bytes;
      plan.lane[j] =
          static_cast<std::uint8_t>(j < lane_bytes ? prefix_ops::zero : lane_bytes - c + t % c);
      // Any byte of j's lane in the channel of byte width + j.
      const std::size_t base = j - t;
      std::size_t from = 0;
      while ((base + from) % c != (vector_bytes + j) % c) ++from;
      plan.rotate[j] = static_cast<std::uint8_t>(base + from);
    }
  }
  return plan;
}

// One row [begin, end) as a prefix sum with step c < vector width, starting
// from `start` in every channel. WithUp adds the row above (Gradient).
// Steps is plan.steps, a constant so that the shifts stay in registers.
// The permutations of a plan, loaded once per plane.
template <std::size_t Steps>
struct prefix_perms {
  typename prefix_ops::perm shift[Steps];
  typename prefix_ops::perm carry;
  typename prefix_ops::perm lane;    // split lanes only
  typename prefix_ops::perm rotate;  // split lanes only
};

// Ops is prefix_ops, a parameter so that the split-lane operations are
// looked up only where they are used.
template <std::size_t Steps, bool WithUp, class Ops = prefix_ops>
QORL_INLINE void prefix_row(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin,
                            std::size_t end, [[maybe_unused]] std::size_t c, std::size_t stride,
                            std::uint8_t start, const prefix_perms<Steps>& perms) noexcept {
  const auto& shift = perms.shift;
  const auto& carry_perm = perms.carry;
  vec carry = ops::broadcast(start);
  std::size_t i = begin;
  for (; i + vector_bytes <= end; i += vector_bytes) {
    vec v = ops::load(src + i);
    for (std::size_t k = 0; k < Steps; ++k) v = ops::add(v, prefix_ops::apply(shift[k], v));
    if constexpr (split_lanes) {
      v = ops::add(v, Ops::from_low_lane(perms.lane, v));
      const vec next =
          ops::add(Ops::from_high_lane(carry_perm, v), prefix_ops::apply(perms.rotate, carry));
      v = ops::add(v, carry);
      carry = next;
    } else {
      v = ops::add(v, carry);
      carry = prefix_ops::apply(carry_perm, v);
    }
    if constexpr (WithUp) v = ops::add(v, ops::load(dst + i - stride));
    ops::store(dst + i, v);
  }
  if (i == end) return;
#if QORL_MASKED_TAILS
  const std::size_t n = end - i;
  vec v = ops::load_part(src + i, n);
  for (std::size_t k = 0; k < Steps; ++k) v = ops::add(v, prefix_ops::apply(shift[k], v));
  v = ops::add(v, carry);
  if constexpr (WithUp) v = ops::add(v, ops::load_part(dst + i - stride, n));
  ops::store_part(dst + i, v, n);
#else
  for (; i < end; ++i) {
    const bool first_pixel = i - begin < c;
    if constexpr (WithUp) {
      dst[i] = add8(
          src[i], first_pixel ? dst[i - stride]
                              : gradient_predict(dst[i - c], dst[i - stride], dst[i - stride - c]));
    } else {
      dst[i] = add8(src[i], first_pixel ? start : dst[i - c]);
    }
  }
#endif
}

template <std::size_t Steps>
QORL_TARGET void prefix_plane(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                              bool gradient, const prefix_plan& plan) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  prefix_perms<Steps> perms;
  for (std::size_t k = 0; k < Steps; ++k) perms.shift[k] = prefix_ops::shift_perm(plan.shift[k]);
  perms.carry = prefix_ops::carry_perm(plan.carry);
  if constexpr (split_lanes) {
    perms.lane = prefix_ops::shift_perm(plan.lane);
    perms.rotate = prefix_ops::shift_perm(plan.rotate);
  }
  prefix_row<Steps, false>(src, dst, 0, stride, c, stride, start_bias, perms);
  if (gradient) {
    for (std::size_t row = stride; row < shape.size; row += stride) {
      prefix_row<Steps, true>(src, dst, row, row + stride, c, stride, 0, perms);
    }
  } else {
    for (std::size_t row = stride; row < shape.size; row += stride) {
      prefix_row<Steps, false>(src, dst, row, row + stride, c, stride, start_bias, perms);
    }
  }
}

// Wide pixels: the left neighbour is at least a vector back.
inline QORL_TARGET void wide_pixel_plane(const std::uint8_t* src, std::uint8_t* dst,
                                         const plane_shape& shape, bool gradient) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  bias_pixel(src, dst, c);
  decode_span<left_pred>(src, dst, c, stride, c, stride);
  for (std::size_t row = stride; row < shape.size; row += stride) {
    if (gradient) {
      decode_span<up_pred>(src, dst, row, row + c, c, stride);
      decode_span<gradient_pred>(src, dst, row + c, row + stride, c, stride);
    } else {
      bias_pixel(src + row, dst + row, c);
      decode_span<left_pred>(src, dst, row + c, row + stride, c, stride);
    }
  }
}

// Runs prefix_plane with its step count as a constant.
template <std::size_t Steps>
QORL_TARGET void prefix_plane_steps(const std::uint8_t* src, std::uint8_t* dst,
                                    const plane_shape& shape, bool gradient,
                                    const prefix_plan& plan) noexcept {
  if constexpr (Steps < prefix_ops::max_steps) {
    if (plan.steps != Steps) {
      prefix_plane_steps<Steps + 1>(src, dst, shape, gradient, plan);
      return;
    }
  }
  prefix_plane<Steps>(src, dst, shape, gradient, plan);
}

template <class Ops = prefix_ops>
QORL_TARGET void prefix_decode_plane(const std::uint8_t* src, std::uint8_t* dst,
                                     const plane_shape& shape, bool gradient) noexcept {
  if (shape.channels >= vector_bytes) {
    wide_pixel_plane(src, dst, shape, gradient);
    return;
  }
  if constexpr (split_lanes) {
    if (shape.channels >= lane_bytes) {
      Ops::narrow_fallback(src, dst, shape, gradient);
      return;
    }
  }
  const prefix_plan plan = make_prefix_plan(shape.channels);
  prefix_plane_steps<1>(src, dst, shape, gradient, plan);
}

inline QORL_TARGET void decode_left_plane(const std::uint8_t* src, std::uint8_t* dst,
                                          const plane_shape& shape) noexcept {
  prefix_decode_plane(src, dst, shape, false);
}
inline QORL_TARGET void decode_gradient_plane(const std::uint8_t* src, std::uint8_t* dst,
                                              const plane_shape& shape) noexcept {
  prefix_decode_plane(src, dst, shape, true);
}
#endif  // QORL_PREFIX_OPS

}  // namespace
}  // namespace qorl::filters::x86

// The exported kernels of one instruction set, named <function>_<isa>.
#define QORL_FILTER_KERNEL(name, body)                              \
  QORL_TARGET void name(const std::uint8_t* src, std::uint8_t* dst, \
                        const plane_shape& shape) noexcept {        \
    body(src, dst, shape);                                          \
  }
#define QORL_VERTICAL_KERNELS(isa)                                       \
  QORL_FILTER_KERNEL(encode_left_##isa, encode_plane<left_filter>)       \
  QORL_FILTER_KERNEL(encode_up_##isa, encode_plane<up_filter>)           \
  QORL_FILTER_KERNEL(encode_paeth_##isa, encode_plane<paeth_pred>)       \
  QORL_FILTER_KERNEL(encode_gradient_##isa, encode_plane<gradient_pred>) \
  QORL_FILTER_KERNEL(decode_up_##isa, decode_up_plane)
#define QORL_LEFT_ENCODERS(isa)                                    \
  QORL_FILTER_KERNEL(encode_left_##isa, encode_plane<left_filter>) \
  QORL_FILTER_KERNEL(encode_paeth_##isa, encode_plane<paeth_pred>) \
  QORL_FILTER_KERNEL(encode_gradient_##isa, encode_plane<gradient_pred>)
#define QORL_PREFIX_KERNELS(isa)                           \
  QORL_FILTER_KERNEL(decode_left_##isa, decode_left_plane) \
  QORL_FILTER_KERNEL(decode_gradient_##isa, decode_gradient_plane)
