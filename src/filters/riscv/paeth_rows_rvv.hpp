// Paeth decode in bands of up to 16 rows for pixels of 1 to 8 bytes, with
// the strided loads and stores of RISC-V Vector: vector lane j holds row
// y0 + j, and the band runs as a wavefront in which row j works one pixel
// behind row j - 1. At step t lane j decodes pixel t - j; one strided load
// (a byte stride of one row less one pixel) gathers the residuals of that
// pixel in every row, one strided store puts the samples back. So nothing
// is transposed. Per channel:
//   L  = the step before (the pixel before, same row);
//   U  = the step before moved up one lane (row j - 1 passed this pixel one
//        step ago), lane 0 taking the row above the band;
//   UL = the U of the step before.
// Lanes whose row has not started yet hold 0, so a row's first pixel sees
// L = UL = 0, for which Paeth picks U: the first-column rule. Loads and
// stores are masked to the lanes inside their rows (the wavefront's ends),
// and only in the steps where some lane is outside; the steps between take
// no masks. Each residual is loaded in the step that stores its sample, and
// every neighbour is held in a register (or saved, between blocks of steps),
// so source == destination works.
//
// Include inside the rvv target region after riscv_vector.h.
#pragma once

namespace qorl::filters::riscv {
namespace {

// Paeth from where UL lies against L and U, in unsigned bytes
// (filters/generic/paeth.hpp explains the form).
QORL_ALWAYS_INLINE vuint8m1_t paeth_rvv(vuint8m1_t l, vuint8m1_t u, vuint8m1_t ul,
                                        std::size_t vl) noexcept {
  const vuint8m1_t lo = __riscv_vminu_vv_u8m1(l, u, vl);
  const vuint8m1_t hi = __riscv_vmaxu_vv_u8m1(l, u, vl);
  const vuint8m1_t to_hi = __riscv_vssubu_vv_u8m1(hi, ul, vl);
  const vuint8m1_t to_lo = __riscv_vssubu_vv_u8m1(ul, lo, vl);
  const vuint8m1_t near = __riscv_vminu_vv_u8m1(to_hi, to_lo, vl);
  const vuint8m1_t far = __riscv_vmaxu_vv_u8m1(to_hi, to_lo, vl);
  const vuint8m1_t nearer =
      __riscv_vmerge_vvm_u8m1(hi, lo, __riscv_vmsgeu_vv_u8m1_b8(to_lo, to_hi, vl), vl);
  const vbool8_t far_enough =
      __riscv_vmsgeu_vv_u8m1_b8(far, __riscv_vadd_vv_u8m1(near, near, vl), vl);
  return __riscv_vmerge_vvm_u8m1(ul, nearer, far_enough, vl);
}

template <std::size_t C>
struct strided_band {
  const std::uint8_t* src;
  std::uint8_t* dst;
  std::size_t width, stride;

  // Steps go `block` at a time, one channel after the other: channels do not
  // depend on each other, and a channel's vectors of state (the samples and
  // the U of the last step; the intrinsics' vectors have no size, so no
  // array holds them) wait in memory while the other channels run.
  static constexpr std::size_t block = 64;

  // Lane j of a band whose lane 0 is at pixel t is at pixel t - j; it is
  // inside its row where 0 <= t - j < width. t is signed: a band that has
  // not started yet is at a negative pixel.
  QORL_ALWAYS_INLINE vbool8_t inside(std::ptrdiff_t t, vuint8m1_t lane,
                                     std::size_t vl) const noexcept {
    if (t < 0) return __riscv_vmclr_m_b8(vl);
    const auto tu = static_cast<std::size_t>(t);
    const vbool8_t started =
        __riscv_vmsleu_vx_u8m1_b8(lane, static_cast<std::uint8_t>(tu < 255 ? tu : 255), vl);
    if (tu < width) return started;
    return __riscv_vmand_mm_b8(
        started, __riscv_vmsgtu_vx_u8m1_b8(lane, static_cast<std::uint8_t>(tu - width), vl), vl);
  }

  // One step of channel k of a band whose rows start at s and d, lane 0 at
  // pixel t; above0 is U of lane 0. Masked: only the lanes inside their
  // rows load and store, and the others become 0.
  template <bool Masked>
  QORL_ALWAYS_INLINE void step(const std::uint8_t* s, std::uint8_t* d, std::ptrdiff_t t,
                               std::size_t k, std::uint8_t above0, vuint8m1_t lane, vuint8m1_t& out,
                               vuint8m1_t& up, std::size_t vl) const noexcept {
    const std::ptrdiff_t lane_to_lane = static_cast<std::ptrdiff_t>(stride - C);
    const std::ptrdiff_t at = t * static_cast<std::ptrdiff_t>(C) + static_cast<std::ptrdiff_t>(k);
    const vuint8m1_t zero = __riscv_vmv_v_x_u8m1(0, vl);
    vuint8m1_t residual;
    vbool8_t m;
    if constexpr (Masked) {
      m = inside(t, lane, vl);
      residual = __riscv_vlse8_v_u8m1_mu(m, zero, s + at, lane_to_lane, vl);
    } else {
      residual = __riscv_vlse8_v_u8m1(s + at, lane_to_lane, vl);
    }
    const vuint8m1_t u = __riscv_vslide1up_vx_u8m1(out, above0, vl);
    vuint8m1_t sample = __riscv_vadd_vv_u8m1(residual, paeth_rvv(out, u, up, vl), vl);
    if constexpr (Masked) {
      // Rows not started stay 0 (and so do the lanes past their ends, which
      // no lane reads again).
      sample = __riscv_vmerge_vvm_u8m1(zero, sample, m, vl);
      __riscv_vsse8_v_u8m1_m(m, d + at, lane_to_lane, sample, vl);
    } else {
      __riscv_vsse8_v_u8m1(d + at, lane_to_lane, sample, vl);
    }
    out = sample;
    up = u;
  }

  // [f0, f1) of the block [b, e): the steps in which every lane is inside
  // its row, [full_begin, full_end) clamped to the block.
  static void full_part(std::size_t b, std::size_t e, std::size_t full_begin, std::size_t full_end,
                        std::size_t& f0, std::size_t& f1) noexcept {
    f0 = full_begin < b ? b : full_begin > e ? e : full_begin;
    f1 = full_end < f0 ? f0 : full_end > e ? e : full_end;
  }

  // Rows [y0, y0 + rows), rows <= 16, all rows above decoded.
  void decode(std::size_t y0, std::size_t rows) const noexcept {
    const std::size_t vl = rows;
    const std::uint8_t* s = src + y0 * stride;
    std::uint8_t* d = dst + y0 * stride;
    const std::uint8_t* above = d - stride;
    const vuint8m1_t lane = __riscv_vid_v_u8m1(vl);
    std::uint8_t saved_out[C][16] = {}, saved_up[C][16] = {};
    const std::size_t steps = width + rows - 1;
    const std::size_t full_end = width >= rows ? width : rows - 1;
    const auto run = [&](std::size_t t, std::size_t end, std::size_t k, vuint8m1_t& out,
                         vuint8m1_t& up, auto masked) noexcept {
      for (; t < end; ++t) {
        const std::uint8_t above0 = t < width ? above[t * C + k] : 0;
        step<decltype(masked)::value>(s, d, static_cast<std::ptrdiff_t>(t), k, above0, lane, out,
                                      up, vl);
      }
    };
    for (std::size_t b = 0; b < steps; b += block) {
      const std::size_t e = steps - b < block ? steps : b + block;
      std::size_t f0, f1;
      full_part(b, e, rows - 1, full_end, f0, f1);
      for (std::size_t k = 0; k < C; ++k) {
        vuint8m1_t out = __riscv_vle8_v_u8m1(saved_out[k], vl);
        vuint8m1_t up = __riscv_vle8_v_u8m1(saved_up[k], vl);
        run(b, f0, k, out, up, std::true_type{});
        run(f0, f1, k, out, up, std::false_type{});
        run(f1, e, k, out, up, std::true_type{});
        __riscv_vse8_v_u8m1(saved_out[k], out, vl);
        __riscv_vse8_v_u8m1(saved_up[k], up, vl);
      }
    }
  }

  // Rows [y0, y0 + 32) as two bands in step: band b (rows y0 + 16 .. y0 +
  // 31) runs 16 pixels behind band a and takes the U of its lane 0 from
  // a's last lane of the step before. The two chains from step to step are
  // independent, so they overlap (one band's chain is its Paeth choice,
  // about ten operations deep).
  void decode_pair(std::size_t y0) const noexcept {
    constexpr std::size_t vl = 16;
    const std::uint8_t* sa = src + y0 * stride;
    std::uint8_t* da = dst + y0 * stride;
    const std::uint8_t* sb = sa + 16 * stride;
    std::uint8_t* db = da + 16 * stride;
    const std::uint8_t* above = da - stride;
    const vuint8m1_t lane = __riscv_vid_v_u8m1(vl);
    std::uint8_t saved[4][C][16] = {};
    const std::size_t steps = width + 31;
    // Both bands are whole from step 31 (b's last lane starts) to step
    // width - 1 (a's first lane ends).
    const std::size_t full_end = width > 31 ? width : 31;
    const auto run = [&](std::size_t t, std::size_t end, std::size_t k, vuint8m1_t& out_a,
                         vuint8m1_t& up_a, vuint8m1_t& out_b, vuint8m1_t& up_b,
                         auto masked) noexcept {
      constexpr bool m = decltype(masked)::value;
      for (; t < end; ++t) {
        const std::uint8_t above_b =
            __riscv_vmv_x_s_u8m1_u8(__riscv_vslidedown_vx_u8m1(out_a, 15, vl));
        const std::uint8_t above_a = t < width ? above[t * C + k] : 0;
        const auto ts = static_cast<std::ptrdiff_t>(t);
        step<m>(sa, da, ts, k, above_a, lane, out_a, up_a, vl);
        step<m>(sb, db, ts - 16, k, above_b, lane, out_b, up_b, vl);
      }
    };
    for (std::size_t b = 0; b < steps; b += block) {
      const std::size_t e = steps - b < block ? steps : b + block;
      std::size_t f0, f1;
      full_part(b, e, 31, full_end, f0, f1);
      for (std::size_t k = 0; k < C; ++k) {
        vuint8m1_t out_a = __riscv_vle8_v_u8m1(saved[0][k], vl);
        vuint8m1_t up_a = __riscv_vle8_v_u8m1(saved[1][k], vl);
        vuint8m1_t out_b = __riscv_vle8_v_u8m1(saved[2][k], vl);
        vuint8m1_t up_b = __riscv_vle8_v_u8m1(saved[3][k], vl);
        run(b, f0, k, out_a, up_a, out_b, up_b, std::true_type{});
        run(f0, f1, k, out_a, up_a, out_b, up_b, std::false_type{});
        run(f1, e, k, out_a, up_a, out_b, up_b, std::true_type{});
        __riscv_vse8_v_u8m1(saved[0][k], out_a, vl);
        __riscv_vse8_v_u8m1(saved[1][k], up_a, vl);
        __riscv_vse8_v_u8m1(saved[2][k], out_b, vl);
        __riscv_vse8_v_u8m1(saved[3][k], up_b, vl);
      }
    }
  }
};

// Rows [1, height), row 0 decoded: pairs of bands of 16 rows, then bands of
// up to 16 for the rest.
template <std::size_t C>
QORL_OUT_OF_LINE void decode_paeth_strided(const std::uint8_t* src, std::uint8_t* dst,
                                           const plane_shape& shape) noexcept {
  const strided_band<C> band{src, dst, shape.width, shape.stride};
  std::size_t y = 1;
  for (; shape.height - y >= 32; y += 32) band.decode_pair(y);
  for (; y < shape.height; y += 16) band.decode(y, shape.height - y < 16 ? shape.height - y : 16);
}

}  // namespace
}  // namespace qorl::filters::riscv
