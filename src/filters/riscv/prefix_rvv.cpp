// Left and Gradient decode on RISC-V Vector at the hardware's vector length
// (vsetvl), with the vector intrinsics: a running sum along each row is a
// chain of slides by a run-time distance and one gather, which the
// fixed-width generic layer (ops_rvv.hpp) cannot express.
//
// Along a row, Left decode is d[x] = d[x - 1] + s[x] per channel, a running
// sum with a step of c bytes. Gradient decode is the same sum plus the row
// above: from d = s + L + U - UL, e = d - U satisfies e[x] = e[x - 1] + s[x]
// (filters/generic/decode_prefix.hpp derives it). Both start from a carry of
// period c: the start bias 128 on every row of Left and on the first row of
// Gradient; 0 on Gradient's later rows, where the row above is then added to
// every byte.
//
// c at most half a vector (sum_row): chunks of L bytes, L the largest
// multiple of c that fits a register group. Inside a chunk, log2(L / c)
// steps add the chunk slid up by c, 2c, 4c, ... bytes (zeros sliding in;
// each loop of them has a symbol of its own for scripts/mca);
// then the carry, the previous chunk's last pixel spread over the chunk by
// one gather (index L - c + j % c), is added. The loop-carried chain is that
// gather and one add; the slides depend on the residuals alone. The last
// chunk is just shorter (vl below L): every load and store covers exactly
// the row's bytes.
//
// Wider pixels (sum_pixels): d[i] = s[i] + d[i - c] is a vertical add of the
// pixel before, in pieces of at most c bytes, so each piece reads bytes that
// are already final.
//
// In place, each chunk's residuals are loaded before its sums are stored,
// and nothing is stored ahead of the chunk.
#include "filters/riscv/kernels.hpp"

#if QORL_RVV_KERNELS
#include <riscv_vector.h>

#include <cstddef>
#include <cstdint>

#include "out_of_line.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(rvv)
namespace qorl::filters::riscv {
namespace {

constexpr std::uint8_t start_bias = 128;

// Register groups of two: at the least vector length (128 bits) 32 bytes.
// Chunks are capped at 256 bytes so that byte indices reach every element.
constexpr std::size_t max_chunk = 256;

// The chunk length L for c channels: the largest multiple of c in a
// register group (c at most half of one).
std::size_t chunk_for(std::size_t c) noexcept {
  std::size_t vlmax = __riscv_vsetvlmax_e8m2();
  if (vlmax > max_chunk) vlmax = max_chunk;
  return vlmax / c * c;
}

// Index j % c: spreads the pixel at byte 0 over a chunk (plus L - c: the
// chunk's last pixel).
vuint8m2_t spread_first(std::size_t c, std::size_t chunk) noexcept {
  return __riscv_vremu_vx_u8m2(__riscv_vid_v_u8m2(chunk), static_cast<std::uint8_t>(c), chunk);
}

// out[0, n) = running sum of s with step c, continued from `carry` (a vector
// of period c), plus up[0, n) when WithUp.
// spread_last: index L - c + j % c, the chunk's last pixel spread over the
// next one. Steps: the slides by c, 2c, ... below L, a constant so that
// they are straight code. A shorter last chunk takes them all too: a slide
// by vl or more brings in only zeros.
template <bool WithUp, std::size_t Steps>
QORL_OUT_OF_LINE void sum_row(std::size_t c, std::size_t chunk, vuint8m2_t spread_last,
                              const std::uint8_t* s, const std::uint8_t* up, std::uint8_t* out,
                              std::size_t n, vuint8m2_t carry) noexcept {
  const vuint8m2_t zero = __riscv_vmv_v_x_u8m2(0, chunk);
  for (std::size_t i = 0; i < n; i += chunk) {
    const std::size_t vl = n - i < chunk ? n - i : chunk;
    vuint8m2_t v = __riscv_vle8_v_u8m2(s + i, vl);
    for (std::size_t k = 0; k < Steps; ++k) {
      v = __riscv_vadd_vv_u8m2(v, __riscv_vslideup_vx_u8m2(zero, v, c << k, vl), vl);
    }
    v = __riscv_vadd_vv_u8m2(v, carry, vl);
    carry = __riscv_vrgather_vv_u8m2(v, spread_last, chunk);
    if constexpr (WithUp) v = __riscv_vadd_vv_u8m2(v, __riscv_vle8_v_u8m2(up + i, vl), vl);
    __riscv_vse8_v_u8m2(out + i, v, vl);
  }
}

// The slides a chunk of L bytes needs at c channels: log2(L / c), rounded
// up; at most 8 (L <= 256).
std::size_t steps_for(std::size_t c, std::size_t chunk) noexcept {
  std::size_t steps = 0;
  for (std::size_t reach = c; reach < chunk; reach *= 2) ++steps;
  return steps;
}

template <bool WithUp>
void sum_row_in_steps(std::size_t steps, std::size_t c, std::size_t chunk, vuint8m2_t last,
                      const std::uint8_t* s, const std::uint8_t* up, std::uint8_t* out,
                      std::size_t n, vuint8m2_t carry) noexcept {
  switch (steps) {
#define QORL_SUM_ROW_CASE(k) \
  case k:                    \
    return sum_row<WithUp, k>(c, chunk, last, s, up, out, n, carry);
    QORL_SUM_ROW_CASE(0)
    QORL_SUM_ROW_CASE(1)
    QORL_SUM_ROW_CASE(2)
    QORL_SUM_ROW_CASE(3)
    QORL_SUM_ROW_CASE(4)
    QORL_SUM_ROW_CASE(5)
    QORL_SUM_ROW_CASE(6)
    QORL_SUM_ROW_CASE(7)
    default:
      return sum_row<WithUp, 8>(c, chunk, last, s, up, out, n, carry);
#undef QORL_SUM_ROW_CASE
  }
}

// The same for c of more than half a vector: out[i] = s[i] + out[i - c]
// (+ up[i] - up[i - c] when WithUp) for i in [c, n), out[0, c) given.
template <bool WithUp>
void sum_pixels(const std::uint8_t* s, const std::uint8_t* up, std::uint8_t* out, std::size_t n,
                std::size_t c) noexcept {
  for (std::size_t i = c; i < n;) {
    const std::size_t vl = __riscv_vsetvl_e8m2(n - i < c ? n - i : c);
    vuint8m2_t v = __riscv_vadd_vv_u8m2(__riscv_vle8_v_u8m2(s + i, vl),
                                        __riscv_vle8_v_u8m2(out + i - c, vl), vl);
    if constexpr (WithUp) {
      v = __riscv_vadd_vv_u8m2(v, __riscv_vle8_v_u8m2(up + i, vl), vl);
      v = __riscv_vsub_vv_u8m2(v, __riscv_vle8_v_u8m2(up + i - c, vl), vl);
    }
    __riscv_vse8_v_u8m2(out + i, v, vl);
    i += vl;
  }
}

// The first pixel of a row: s + 128 on the first row, s + up below it.
void first_pixel(const std::uint8_t* s, const std::uint8_t* up, std::uint8_t* out,
                 std::size_t c) noexcept {
  for (std::size_t i = 0; i < c;) {
    const std::size_t vl = __riscv_vsetvl_e8m2(c - i);
    const vuint8m2_t v = __riscv_vle8_v_u8m2(s + i, vl);
    __riscv_vse8_v_u8m2(out + i,
                        up == nullptr
                            ? __riscv_vadd_vx_u8m2(v, start_bias, vl)
                            : __riscv_vadd_vv_u8m2(v, __riscv_vle8_v_u8m2(up + i, vl), vl),
                        vl);
    i += vl;
  }
}

template <bool Gradient>
void decode_plane(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  if (2 * c > __riscv_vsetvlmax_e8m2()) {
    for (std::size_t y = 0; y < shape.height; ++y) {
      const std::uint8_t* s = src + y * stride;
      std::uint8_t* d = dst + y * stride;
      if (y == 0 || !Gradient) {
        first_pixel(s, nullptr, d, c);
        sum_pixels<false>(s, nullptr, d, stride, c);
      } else {
        first_pixel(s, d - stride, d, c);
        sum_pixels<true>(s, d - stride, d, stride, c);
      }
    }
    return;
  }
  const std::size_t chunk = chunk_for(c);
  const vuint8m2_t last =
      __riscv_vadd_vx_u8m2(spread_first(c, chunk), static_cast<std::uint8_t>(chunk - c), chunk);
  const vuint8m2_t bias = __riscv_vmv_v_x_u8m2(start_bias, chunk);
  const std::size_t steps = steps_for(c, chunk);
  sum_row_in_steps<false>(steps, c, chunk, last, src, nullptr, dst, stride, bias);
  for (std::size_t y = 1; y < shape.height; ++y) {
    const std::uint8_t* s = src + y * stride;
    std::uint8_t* d = dst + y * stride;
    if constexpr (Gradient) {
      sum_row_in_steps<true>(steps, c, chunk, last, s, d - stride, d, stride,
                             __riscv_vmv_v_x_u8m2(0, chunk));
    } else {
      // Each row on its own.
      sum_row_in_steps<false>(steps, c, chunk, last, s, nullptr, d, stride, bias);
    }
  }
}

}  // namespace

void decode_left_rvv(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  decode_plane<false>(src, dst, shape);
}

void decode_gradient_rvv(const std::uint8_t* src, std::uint8_t* dst,
                         const plane_shape& shape) noexcept {
  decode_plane<true>(src, dst, shape);
}

}  // namespace qorl::filters::riscv
QORL_END_TARGET()
#endif
