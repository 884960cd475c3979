// Advanced SIMD kernels: the four encoders, Up decode, and Left and Gradient
// decode as prefix sums. Every output byte is exactly the scalar frame's
// (frame.hpp), in place included for the decoders; loads and stores stay
// inside the plane: there are no masked stores on AArch64, so a span's last
// partial vector is a whole vector that ends at the span's end and overlaps
// the one before (see each coder for why that is right), and spans shorter
// than a vector are coded byte by byte.
//
// These are NEON's own rather than the generic kernels (filters/generic/
// encode.hpp, decode_up.hpp, decode_prefix.hpp) on the NEON ops layer,
// because on the pipeline model of Neoverse N1 (scripts/mca; ratio of cycles
// per byte to a copy loop) those cost more: the generic ones move a vector
// per step with ldr/str, where the multi-register ld1/st1 here move four in
// one instruction, and a str of a q register takes twice the micro-ops of
// an st1. Measured on the generic kernels compiled for this layer: Left and
// Up encode 2.0 (here 1.5), Up decode 2.0 (1.5), Gradient encode 3.0 (2.0),
// Paeth encode 7.5 (6.35), Left decode at one channel 4.0 (3.5).
#include "filters/arm/kernels.hpp"

#if QORL_NEON_KERNELS
#include <arm_neon.h>

#include <utility>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(neon)
#include "filters/arm/ops_neon.hpp"
#include "filters/generic/paeth.hpp"
#include "filters/generic/spans.hpp"
#include "out_of_line.hpp"

namespace qorl::filters::arm {
namespace {

using vec = uint8x16_t;
using quad = uint8x16x4_t;
using ops = ops_neon;
constexpr std::size_t width = 16;
constexpr std::size_t quad_width = 64;

using generic::add8;
using generic::bias_pixel;
using generic::sub8;

QORL_ALWAYS_INLINE quad load4(const std::uint8_t* p) noexcept { return vld1q_u8_x4(p); }
QORL_ALWAYS_INLINE void store4(std::uint8_t* p, quad v) noexcept { vst1q_u8_x4(p, v); }

// f applied to the four vectors of each quad.
template <class F>
QORL_ALWAYS_INLINE quad each(F f, quad a, quad b) noexcept {
  return {
      {f(a.val[0], b.val[0]), f(a.val[1], b.val[1]), f(a.val[2], b.val[2]), f(a.val[3], b.val[3])}};
}

// ------------------------------------------------------------------ encoders

// The residuals at p of one vector and of a quad, for each predictor. The
// neighbours come from loads at p - c, p - stride and p - stride - c.
struct left_residuals {
  using pred = generic::left_pred<ops>;
  QORL_ALWAYS_INLINE static vec one(const std::uint8_t* p, std::size_t c, std::size_t) noexcept {
    return vsubq_u8(vld1q_u8(p), vld1q_u8(p - c));
  }
  QORL_ALWAYS_INLINE static quad four(const std::uint8_t* p, std::size_t c, std::size_t) noexcept {
    return each([](vec x, vec l) { return vsubq_u8(x, l); }, load4(p), load4(p - c));
  }
};

struct up_residuals {
  using pred = generic::up_pred<ops>;
  QORL_ALWAYS_INLINE static vec one(const std::uint8_t* p, std::size_t,
                                    std::size_t stride) noexcept {
    return vsubq_u8(vld1q_u8(p), vld1q_u8(p - stride));
  }
  QORL_ALWAYS_INLINE static quad four(const std::uint8_t* p, std::size_t,
                                      std::size_t stride) noexcept {
    return each([](vec x, vec u) { return vsubq_u8(x, u); }, load4(p), load4(p - stride));
  }
};

// x - (L + U - UL) as (x - U) - (L - UL): the same three operations, two of
// them independent.
struct gradient_residuals {
  using pred = generic::gradient_pred<ops>;
  QORL_ALWAYS_INLINE static vec one(const std::uint8_t* p, std::size_t c,
                                    std::size_t stride) noexcept {
    return vsubq_u8(vsubq_u8(vld1q_u8(p), vld1q_u8(p - stride)),
                    vsubq_u8(vld1q_u8(p - c), vld1q_u8(p - stride - c)));
  }
  QORL_ALWAYS_INLINE static quad four(const std::uint8_t* p, std::size_t c,
                                      std::size_t stride) noexcept {
    const auto minus = [](vec a, vec b) { return vsubq_u8(a, b); };
    return each(minus, each(minus, load4(p), load4(p - stride)),
                each(minus, load4(p - c), load4(p - stride - c)));
  }
};

struct paeth_residuals {
  using pred = generic::paeth_pred<ops>;
  QORL_ALWAYS_INLINE static vec one(const std::uint8_t* p, std::size_t c,
                                    std::size_t stride) noexcept {
    return vsubq_u8(vld1q_u8(p),
                    generic::paeth_choice<ops>(vld1q_u8(p - c), vld1q_u8(p - stride),
                                                   vld1q_u8(p - stride - c)));
  }
  QORL_ALWAYS_INLINE static quad four(const std::uint8_t* p, std::size_t c,
                                      std::size_t stride) noexcept {
    const quad x = load4(p), l = load4(p - c), u = load4(p - stride), ul = load4(p - stride - c);
    quad r;
    for (int k = 0; k < 4; ++k) {
      r.val[k] = vsubq_u8(x.val[k], generic::paeth_choice<ops>(l.val[k], u.val[k], ul.val[k]));
    }
    return r;
  }
};

// Encodes [begin, end): quads, then vectors, then one vector that ends at
// `end`. That last vector rewrites some bytes already written, with the same
// values: the encoders read only the source, which they never write. Spans
// shorter than a vector go byte by byte.
// Kept out of line (one call per row), so that each predictor's loop has a
// symbol of its own, which is how scripts/mca finds it.
template <class R>
QORL_OUT_OF_LINE void encode_span(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin,
                                  std::size_t end, std::size_t c, std::size_t stride) noexcept {
  std::size_t i = begin;
  for (; i + quad_width <= end; i += quad_width) store4(dst + i, R::four(src + i, c, stride));
  for (; i + width <= end; i += width) vst1q_u8(dst + i, R::one(src + i, c, stride));
  if (i == end) return;
  if (end - begin >= width) {
    vst1q_u8(dst + end - width, R::one(src + end - width, c, stride));
    return;
  }
  for (; i < end; ++i) dst[i] = sub8(src[i], R::pred::scalar(src + i, c, stride));
}

// Gradient below 16 channels: x - (L + U - UL) = (x - U) - (L - UL), and
// L - UL is the x - U of the pixel before. So the span loads only x and U,
// and the second term is each vector's vertical differences joined to those
// of the vector before, c bytes back (one ext): three operations and two
// loads per vector instead of three and four. On the N1 model the loads
// were the limit: 10 cycles per 64 bytes with four, 8 with two (the vector
// pipes' limit now).
template <std::size_t C>
QORL_OUT_OF_LINE void encode_gradient_span(const std::uint8_t* src, std::uint8_t* dst,
                                           std::size_t begin, std::size_t end,
                                           std::size_t stride) noexcept {
  std::size_t i = begin;
  if (end - begin >= quad_width) {
    // The differences of the C bytes before `begin` (inside the row: begin
    // is past its first pixel), at the top of the vector before.
    const vec before = vsubq_u8(vld1q_u8(src + begin - C), vld1q_u8(src + begin - C - stride));
    vec prev = vextq_u8(before, before, C);
    for (; i + quad_width <= end; i += quad_width) {
      const quad x = load4(src + i);
      const quad u = load4(src + i - stride);
      quad r;
      for (int k = 0; k < 4; ++k) {
        const vec down = vsubq_u8(x.val[k], u.val[k]);
        r.val[k] = vsubq_u8(down, vextq_u8(prev, down, width - C));
        prev = down;
      }
      store4(dst + i, r);
    }
  }
  for (; i + width <= end; i += width) {
    vst1q_u8(dst + i, gradient_residuals::one(src + i, C, stride));
  }
  if (i == end) return;
  if (end - begin >= width) {
    vst1q_u8(dst + end - width, gradient_residuals::one(src + end - width, C, stride));
    return;
  }
  for (; i < end; ++i) dst[i] = sub8(src[i], gradient_residuals::pred::scalar(src + i, C, stride));
}

// The span coder of Gradient for c channels: encode_gradient_span<c> below
// 16 channels, else encode_span.
using span_fn = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, std::size_t, std::size_t,
                         std::size_t) noexcept;
template <std::size_t C>
void gradient_span(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin, std::size_t end,
                   std::size_t, std::size_t stride) noexcept {
  encode_gradient_span<C>(src, dst, begin, end, stride);
}
template <std::size_t... C>
span_fn gradient_span_for(std::size_t c, std::index_sequence<C...>) noexcept {
  constexpr span_fn spans[] = {nullptr, gradient_span<C + 1>...};
  return c < sizeof...(C) + 1 ? spans[c] : encode_span<gradient_residuals>;
}

void encode_first_row(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept {
  bias_pixel(src, dst, shape.channels);
  encode_span<left_residuals>(src, dst, shape.channels, shape.stride, shape.channels, shape.stride);
}

void encode_left_plane(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  const std::size_t c = shape.channels;
  encode_first_row(src, dst, shape);
  for (std::size_t row = shape.stride; row < shape.size; row += shape.stride) {
    bias_pixel(src + row, dst + row, c);
    encode_span<left_residuals>(src, dst, row + c, row + shape.stride, c, shape.stride);
  }
}

// Below the first row every byte is predicted from the byte above: one span.
void encode_up_plane(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  encode_first_row(src, dst, shape);
  encode_span<up_residuals>(src, dst, shape.stride, shape.size, shape.channels, shape.stride);
}

// Paeth and Gradient: the first pixel of each later row from above, the
// rest by `span`.
void encode_predicted_plane(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                            span_fn span) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  encode_first_row(src, dst, shape);
  for (std::size_t row = stride; row < shape.size; row += stride) {
    for (std::size_t i = row; i < row + c; ++i) dst[i] = sub8(src[i], src[i - stride]);
    span(src, dst, row + c, row + stride, c, stride);
  }
}

// ------------------------------------------------------------------ vertical decode

// dst[i] = src[i] + dst[i - k] on [begin, end), for a neighbour k >= 16 bytes
// back, so that every vector's neighbours are final before it is loaded. The
// last vector, which ends at `end` and overlaps the one before, has its
// residuals loaded before the span stores anything: in place they are
// overwritten by then, and with them the overlap rewrites the values it
// already holds.
QORL_OUT_OF_LINE void decode_back(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin,
                                  std::size_t end, std::size_t k) noexcept {
  if (end - begin < width) {
    for (std::size_t i = begin; i < end; ++i) dst[i] = add8(src[i], dst[i - k]);
    return;
  }
  const vec last = vld1q_u8(src + end - width);
  std::size_t i = begin;
  if (k >= quad_width) {
    // A quad's neighbours all lie before it.
    for (; i + quad_width <= end; i += quad_width) {
      store4(dst + i,
             each([](vec r, vec n) { return vaddq_u8(r, n); }, load4(src + i), load4(dst + i - k)));
    }
  }
  for (; i + width <= end; i += width) {
    vst1q_u8(dst + i, vaddq_u8(vld1q_u8(src + i), vld1q_u8(dst + i - k)));
  }
  if (i != end) vst1q_u8(dst + end - width, vaddq_u8(last, vld1q_u8(dst + end - width - k)));
}

// ------------------------------------------------------------------ prefix sums
//
// Left decode is a running sum along each row, one per channel: with step C,
// byte j of a row is the sum of bytes j, j - C, j - 2C, ... of its residuals
// plus the start value. Gradient decode is the same sum plus the row above:
// from d = s + L + U - UL it follows that d - U is the running sum of the
// row's residuals (Gradient's first pixel is U plus its residual, a sum that
// starts from 0).
//
// In a vector, the sum with step C is four shifts-and-adds (by C, 2C, 4C,
// 8C bytes, each an ext against a zero vector); the carry into the next
// vector is the last pixel repeated (a dup of a lane where C divides 16, a
// table lookup otherwise), added last so that the chain from vector to
// vector is one add and one broadcast.

// v shifted up by K bytes, zeros coming in.
template <std::size_t K>
QORL_ALWAYS_INLINE vec shift_up(vec v) noexcept {
  return vextq_u8(vdupq_n_u8(0), v, width - K);
}

template <std::size_t C>
QORL_ALWAYS_INLINE vec scan(vec v) noexcept {
  if constexpr (C < width) v = vaddq_u8(v, shift_up<C>(v));
  if constexpr (2 * C < width) v = vaddq_u8(v, shift_up<2 * C>(v));
  if constexpr (4 * C < width) v = vaddq_u8(v, shift_up<4 * C>(v));
  if constexpr (8 * C < width) v = vaddq_u8(v, shift_up<8 * C>(v));
  return v;
}

// The last pixel of a vector repeated over a whole one, each byte in the
// channel it has in the vector that follows: byte j takes byte 16 - C + j % C
// (a multiple of C before 16 + j).
template <std::size_t C>
struct last_pixel {
  vec index;
  last_pixel() noexcept {
    alignas(16) std::uint8_t t[width];
    for (std::size_t j = 0; j < width; ++j) t[j] = static_cast<std::uint8_t>(width - C + j % C);
    index = vld1q_u8(t);
  }
  QORL_ALWAYS_INLINE vec operator()(vec v) const noexcept {
    if constexpr (C == 1) {
      return vdupq_laneq_u8(v, 15);
    } else if constexpr (C == 2) {
      return vreinterpretq_u8_u16(vdupq_laneq_u16(vreinterpretq_u16_u8(v), 7));
    } else if constexpr (C == 4) {
      return vreinterpretq_u8_u32(vdupq_laneq_u32(vreinterpretq_u32_u8(v), 3));
    } else if constexpr (C == 8) {
      return vreinterpretq_u8_u64(vdupq_laneq_u64(vreinterpretq_u64_u8(v), 1));
    } else {
      return vqtbl1q_u8(v, index);
    }
  }
};

// 64 bytes de-interleaved by elements of C bytes (ld4/st4): part j holds
// elements 4i + j in lane i.
template <std::size_t C>
struct interleaved {
  static constexpr bool fits = C == 1 || C == 2 || C == 4 || C == 8;

  QORL_ALWAYS_INLINE static quad load(const std::uint8_t* p) noexcept {
    if constexpr (C == 1) {
      return vld4q_u8(p);
    } else if constexpr (C == 2) {
      const uint16x8x4_t t = vld4q_u16(reinterpret_cast<const std::uint16_t*>(p));
      return {{vreinterpretq_u8_u16(t.val[0]), vreinterpretq_u8_u16(t.val[1]),
               vreinterpretq_u8_u16(t.val[2]), vreinterpretq_u8_u16(t.val[3])}};
    } else if constexpr (C == 4) {
      const uint32x4x4_t t = vld4q_u32(reinterpret_cast<const std::uint32_t*>(p));
      return {{vreinterpretq_u8_u32(t.val[0]), vreinterpretq_u8_u32(t.val[1]),
               vreinterpretq_u8_u32(t.val[2]), vreinterpretq_u8_u32(t.val[3])}};
    } else {
      const uint64x2x4_t t = vld4q_u64(reinterpret_cast<const std::uint64_t*>(p));
      return {{vreinterpretq_u8_u64(t.val[0]), vreinterpretq_u8_u64(t.val[1]),
               vreinterpretq_u8_u64(t.val[2]), vreinterpretq_u8_u64(t.val[3])}};
    }
  }
  // The same store of four vectors computed apart. GCC builds a tuple of
  // them for vst4 with a register move per vector (on the N1 model a sixth of
  // the loop's vector operations); each vector here is given the register
  // of its place in the list instead, four consecutive ones from v24 (Slot 0)
  // or v28 (Slot 1), so that it is computed there.
  template <int Slot>
  QORL_ALWAYS_INLINE static void store(std::uint8_t* p, vec v0, vec v1, vec v2, vec v3) noexcept {
    struct [[gnu::may_alias]] bytes64 {
      std::uint8_t b[64];
    };
    bytes64& out = *reinterpret_cast<bytes64*>(p);
#define QORL_ST4(arrangement)                           \
  asm("st4 {%1." arrangement "-%4." arrangement "}, %0" \
      : "=Q"(out)                                       \
      : "w"(r0), "w"(r1), "w"(r2), "w"(r3))
#define QORL_ST4_OF_C            \
  if constexpr (C == 1) {        \
    QORL_ST4("16b");             \
  } else if constexpr (C == 2) { \
    QORL_ST4("8h");              \
  } else if constexpr (C == 4) { \
    QORL_ST4("4s");              \
  } else {                       \
    QORL_ST4("2d");              \
  }
    if constexpr (Slot == 0) {
      register vec r0 asm("v24") = v0;
      register vec r1 asm("v25") = v1;
      register vec r2 asm("v26") = v2;
      register vec r3 asm("v27") = v3;
      QORL_ST4_OF_C
    } else {
      register vec r0 asm("v28") = v0;
      register vec r1 asm("v29") = v1;
      register vec r2 asm("v30") = v2;
      register vec r3 asm("v31") = v3;
      QORL_ST4_OF_C
    }
#undef QORL_ST4_OF_C
#undef QORL_ST4
  }
  QORL_ALWAYS_INLINE static void store(std::uint8_t* p, quad v) noexcept {
    // The tuples are built before the call: some compilers' vst4q are
    // macros, which cannot take a braced list as an argument.
    if constexpr (C == 1) {
      vst4q_u8(p, v);
    } else if constexpr (C == 2) {
      const uint16x8x4_t t = {{vreinterpretq_u16_u8(v.val[0]), vreinterpretq_u16_u8(v.val[1]),
                               vreinterpretq_u16_u8(v.val[2]), vreinterpretq_u16_u8(v.val[3])}};
      vst4q_u16(reinterpret_cast<std::uint16_t*>(p), t);
    } else if constexpr (C == 4) {
      const uint32x4x4_t t = {{vreinterpretq_u32_u8(v.val[0]), vreinterpretq_u32_u8(v.val[1]),
                               vreinterpretq_u32_u8(v.val[2]), vreinterpretq_u32_u8(v.val[3])}};
      vst4q_u32(reinterpret_cast<std::uint32_t*>(p), t);
    } else {
      const uint64x2x4_t t = {{vreinterpretq_u64_u8(v.val[0]), vreinterpretq_u64_u8(v.val[1]),
                               vreinterpretq_u64_u8(v.val[2]), vreinterpretq_u64_u8(v.val[3])}};
      vst4q_u64(reinterpret_cast<std::uint64_t*>(p), t);
    }
  }
};

// A store of one vector with st1, where vst1q_u8 compiles to str: on the N1
// model a str of a q register is two micro-ops on a vector pipe, st1 one
// (the loop of the prefix sums below at 3, 5, 6, 7 and 9 to 15 channels: 10
// vector operations per vector with str, 9 with st1).
QORL_ALWAYS_INLINE void store1(std::uint8_t* p, vec v) noexcept {
  struct [[gnu::may_alias]] bytes16 {
    std::uint8_t b[16];
  };
  asm("st1 {%1.16b}, %0" : "=Q"(*reinterpret_cast<bytes16*>(p)) : "w"(v));
}

// The totals of the groups of four pixels of a de-interleaved quad.
QORL_ALWAYS_INLINE vec group_totals(quad r) noexcept {
  return vaddq_u8(vaddq_u8(r.val[0], r.val[1]), vaddq_u8(r.val[2], r.val[3]));
}

// Stores the sums of a de-interleaved quad of residuals r, given the sums at
// the end of each group of four pixels (`after`), plus `up` (the row above,
// de-interleaved alike: Gradient) if WithUp.
template <std::size_t C, bool WithUp, int Slot>
QORL_ALWAYS_INLINE void store_groups(std::uint8_t* out, quad r, vec after, quad up) noexcept {
  quad sums;
  sums.val[3] = after;
  sums.val[2] = vsubq_u8(after, r.val[3]);
  sums.val[1] = vsubq_u8(sums.val[2], r.val[2]);
  sums.val[0] = vsubq_u8(sums.val[1], r.val[1]);
  if constexpr (WithUp) sums = each([](vec a, vec b) { return vaddq_u8(a, b); }, sums, up);
  interleaved<C>::template store<Slot>(out, sums.val[0], sums.val[1], sums.val[2], sums.val[3]);
}

// One row [begin, end) of at least 16 bytes as a prefix sum with step C < 16
// from `start`; WithUp adds the row above (Gradient).
template <std::size_t C, bool WithUp>
void prefix_row(const std::uint8_t* src, std::uint8_t* dst, std::size_t begin, std::size_t end,
                std::size_t stride, std::uint8_t start, const last_pixel<C>& last) noexcept {
  vec carry = vdupq_n_u8(start);
  vec prev = carry;  // the last 16 sums stored (without the row above)
  std::size_t i = begin;
  if constexpr (interleaved<C>::fits) {
    // Where C divides 8, 64 bytes at a time, de-interleaved by pixels with
    // ld4: part j holds pixels 4i + j. The four parts added are the totals of
    // the groups of four pixels; one scan of the totals (plus the carry) is
    // the sum at the end of each group, and the pixels inside a group follow
    // from the sum before it with three adds. So 64 bytes take one scan
    // instead of four.
    if constexpr (C == 1) {
      // One channel: 128 bytes at a time. The group totals of two quads,
      // split into even and odd groups (uzp) and added, are the totals of
      // pairs of groups, in order; one scan of those serves both quads
      // (the sums at the odd groups' ends, and less the odd groups', at the
      // even groups'), and zips put them back in group order. The scan is
      // four shifts and adds; this replaces one of two of them with five
      // operations: on the N1 model 28 cycles per 128 bytes instead of 32.
      for (; i + 2 * quad_width <= end; i += 2 * quad_width) {
        const quad a = interleaved<C>::load(src + i);
        const quad b = interleaved<C>::load(src + i + quad_width);
        // The rows above before either store (which, as far as the compiler
        // knows, may overlap them).
        quad a_up = a, b_up = b;
        if constexpr (WithUp) {
          a_up = interleaved<C>::load(dst + i - stride);
          b_up = interleaved<C>::load(dst + i + quad_width - stride);
        }
        const vec ta = group_totals(a);
        const vec tb = group_totals(b);
        const vec odd = vuzp2q_u8(ta, tb);
        const vec after_odd = vaddq_u8(scan<C>(vaddq_u8(vuzp1q_u8(ta, tb), odd)), carry);
        carry = last(after_odd);
        const vec after_even = vsubq_u8(after_odd, odd);
        store_groups<C, WithUp, 0>(dst + i, a, vzip1q_u8(after_even, after_odd), a_up);
        store_groups<C, WithUp, 1>(dst + i + quad_width, b, vzip2q_u8(after_even, after_odd), b_up);
      }
    }
    for (; i + quad_width <= end; i += quad_width) {
      const quad r = interleaved<C>::load(src + i);
      quad up = r;
      if constexpr (WithUp) up = interleaved<C>::load(dst + i - stride);
      const vec after = vaddq_u8(scan<C>(group_totals(r)), carry);
      carry = last(after);
      store_groups<C, WithUp, 0>(dst + i, r, after, up);
    }
    if (i != begin && i + width > end && i != end) {
      // The tail below joins onto the last 16 bytes stored, as sums.
      prev = vld1q_u8(dst + i - width);
      if constexpr (WithUp) prev = vsubq_u8(prev, vld1q_u8(dst + i - width - stride));
    }
  }
  for (; i + width <= end; i += width) {
    const vec v = vaddq_u8(scan<C>(vld1q_u8(src + i)), carry);
    carry = last(v);
    prev = v;
    if constexpr (WithUp) {
      store1(dst + i, vaddq_u8(v, vld1q_u8(dst + i - stride)));
    } else {
      store1(dst + i, v);
    }
  }
  if (i == end) return;
  // The last n < 16 bytes. Their residuals are moved to the bottom of a
  // vector (a table lookup of the 16 bytes that end at `end`; the bytes
  // before i, already decoded in place, drop out as zeros), summed from the
  // carry, and joined after the top 16 - n sums of the vector before (a
  // lookup in the pair): that is the vector of bytes [end - 16, end), whose
  // first 16 - n bytes are rewritten with the values they hold.
  const std::size_t n = end - i;
  const vec residuals = vqtbl1q_u8(vld1q_u8(src + end - width), vld1q_u8(ops::iota + width - n));
  const vec sums = vaddq_u8(scan<C>(residuals), carry);
  vec joined = vqtbl2q_u8(uint8x16x2_t{{prev, sums}}, vld1q_u8(ops::iota + n));
  if constexpr (WithUp) joined = vaddq_u8(joined, vld1q_u8(dst + end - width - stride));
  vst1q_u8(dst + end - width, joined);
}

// Out of line for each channel count and filter (a symbol each for
// scripts/mca).
template <std::size_t C, bool Gradient>
QORL_OUT_OF_LINE void prefix_plane(const std::uint8_t* src, std::uint8_t* dst,
                                   const plane_shape& shape) noexcept {
  const std::size_t stride = shape.stride;
  if (stride < width) {
    // Rows shorter than a vector: the scalar frame.
    if constexpr (Gradient) {
      scalar::decode_gradient(src, dst, shape);
    } else {
      scalar::decode_left(src, dst, shape);
    }
    return;
  }
  const last_pixel<C> last;
  prefix_row<C, false>(src, dst, 0, stride, stride, start_bias, last);
  for (std::size_t row = stride; row < shape.size; row += stride) {
    if constexpr (Gradient) {
      prefix_row<C, true>(src, dst, row, row + stride, stride, 0, last);
    } else {
      prefix_row<C, false>(src, dst, row, row + stride, stride, start_bias, last);
    }
  }
}

// Pixels of 16 bytes or more: every neighbour is at least a vector back, so
// each row is a vertical span (Left: from the pixel before; Gradient: L + U -
// UL, its first pixel from above).
void wide_pixel_plane(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                      bool gradient) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  bias_pixel(src, dst, c);
  decode_back(src, dst, c, stride, c);
  for (std::size_t row = stride; row < shape.size; row += stride) {
    if (!gradient) {
      bias_pixel(src + row, dst + row, c);
      decode_back(src, dst, row + c, row + stride, c);
      continue;
    }
    decode_back(src, dst, row, row + c, stride);
    const std::size_t begin = row + c;
    const std::size_t end = row + stride;
    if (end - begin < width) {
      for (std::size_t i = begin; i < end; ++i) {
        dst[i] = add8(src[i], gradient_predict(dst[i - c], dst[i - stride], dst[i - stride - c]));
      }
      continue;
    }
    // As in decode_back: the last vector's residuals first.
    const vec last = vld1q_u8(src + end - width);
    const auto predict = [&](std::size_t i) {
      return vsubq_u8(vaddq_u8(vld1q_u8(dst + i - c), vld1q_u8(dst + i - stride)),
                      vld1q_u8(dst + i - stride - c));
    };
    std::size_t i = begin;
    for (; i + width <= end; i += width) vst1q_u8(dst + i, vaddq_u8(vld1q_u8(src + i), predict(i)));
    if (i != end) vst1q_u8(dst + end - width, vaddq_u8(last, predict(end - width)));
  }
}

// The prefix plane for the plane's channel count, as a template argument.
template <std::size_t C = 1>
void prefix_decode(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                   bool gradient) noexcept {
  if constexpr (C < width) {
    if (shape.channels != C) {
      prefix_decode<C + 1>(src, dst, shape, gradient);
      return;
    }
    if (gradient) {
      prefix_plane<C, true>(src, dst, shape);
    } else {
      prefix_plane<C, false>(src, dst, shape);
    }
  } else {
    wide_pixel_plane(src, dst, shape, gradient);
  }
}

// Up decode: the first row is Left's, the rest one vertical span.
void decode_up_plane(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  const plane_shape first_row{shape.width, 1, shape.channels, shape.stride, shape.stride};
  prefix_decode(src, dst, first_row, false);
  if (shape.stride >= width) {
    decode_back(src, dst, shape.stride, shape.size, shape.stride);
  } else {
    for (std::size_t i = shape.stride; i < shape.size; ++i) {
      dst[i] = add8(src[i], dst[i - shape.stride]);
    }
  }
}

}  // namespace

void encode_left_neon(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept {
  encode_left_plane(src, dst, shape);
}
void decode_left_neon(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept {
  prefix_decode(src, dst, shape, false);
}
void encode_up_neon(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  encode_up_plane(src, dst, shape);
}
void decode_up_neon(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  decode_up_plane(src, dst, shape);
}
void encode_paeth_neon(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  encode_predicted_plane(src, dst, shape, encode_span<paeth_residuals>);
}
void encode_gradient_neon(const std::uint8_t* src, std::uint8_t* dst,
                          const plane_shape& shape) noexcept {
  encode_predicted_plane(src, dst, shape,
                         gradient_span_for(shape.channels, std::make_index_sequence<width - 1>{}));
}
void decode_gradient_neon(const std::uint8_t* src, std::uint8_t* dst,
                          const plane_shape& shape) noexcept {
  prefix_decode(src, dst, shape, true);
}

}  // namespace qorl::filters::arm
QORL_END_TARGET()
#endif  // QORL_NEON_KERNELS
