// 16-byte vector operations for the generic filter kernels on AArch64
// (Advanced SIMD, which every AArch64 CPU has).
// The contract is ops_layer (filters/generic/contracts.hpp, asserted at the
// foot of this file); here: no masked
// tails, shifting in from a second register with a two-register table
// lookup, compares that give all-ones bytes, select with bsl. AArch64 has no
// single-vector non-temporal store, so stream() is a plain store. On top of
// the contract: absdiff (uabd) for the Paeth form with absolute differences.
//
// Include inside a neon target region (target.hpp), after <arm_neon.h> and
// filters/generic/before_target.hpp; includes only
// filters/generic/contracts.hpp.
#pragma once

#include "filters/generic/contracts.hpp"

namespace qorl::filters::arm {
namespace {

struct ops_neon {
  using vec = uint8x16_t;
  using mask = uint8x16_t;  // 0xFF or 0x00 per byte
  static constexpr std::size_t width = 16;
  static constexpr bool masked_tails = false;
  static constexpr bool shifts_in = false;

  QORL_ALWAYS_INLINE static vec load(const std::uint8_t* p) noexcept { return vld1q_u8(p); }
  QORL_ALWAYS_INLINE static void store(std::uint8_t* p, vec v) noexcept { vst1q_u8(p, v); }
  QORL_ALWAYS_INLINE static void stream(std::uint8_t* p, vec v) noexcept { vst1q_u8(p, v); }
  QORL_ALWAYS_INLINE static void fence() noexcept {}
  QORL_ALWAYS_INLINE static vec add(vec a, vec b) noexcept { return vaddq_u8(a, b); }
  QORL_ALWAYS_INLINE static vec sub(vec a, vec b) noexcept { return vsubq_u8(a, b); }
  QORL_ALWAYS_INLINE static vec subs(vec a, vec b) noexcept { return vqsubq_u8(a, b); }
  QORL_ALWAYS_INLINE static vec min(vec a, vec b) noexcept { return vminq_u8(a, b); }
  QORL_ALWAYS_INLINE static vec max(vec a, vec b) noexcept { return vmaxq_u8(a, b); }
  QORL_ALWAYS_INLINE static vec absdiff(vec a, vec b) noexcept { return vabdq_u8(a, b); }
  QORL_ALWAYS_INLINE static mask ge(vec a, vec b) noexcept { return vcgeq_u8(a, b); }
  QORL_ALWAYS_INLINE static mask lt(vec a, vec b) noexcept { return vcltq_u8(a, b); }
  QORL_ALWAYS_INLINE static vec select(mask m, vec a, vec b) noexcept { return vbslq_u8(m, a, b); }
  QORL_ALWAYS_INLINE static vec broadcast(std::uint8_t b) noexcept { return vdupq_n_u8(b); }
  // For paeth_by_intervals (generic/paeth.hpp): saturating add, floor(v / 2).
  QORL_ALWAYS_INLINE static vec adds(vec a, vec b) noexcept { return vqaddq_u8(a, b); }
  QORL_ALWAYS_INLINE static vec halve(vec v) noexcept { return vshrq_n_u8(v, 1); }

  // tbl over the 32 bytes prev, cur: byte j of the result is byte 16 - k + j
  // of that pair, i.e. the vector that starts k bytes before cur.
  QORL_ALWAYS_INLINE static vec shift_in_index(std::size_t k) noexcept {
    return vaddq_u8(vld1q_u8(iota), vdupq_n_u8(static_cast<std::uint8_t>(16 - k)));
  }
  QORL_ALWAYS_INLINE static vec shift_in(vec prev, vec cur, vec index) noexcept {
    return vqtbl2q_u8(uint8x16x2_t{{prev, cur}}, index);
  }

  // 0, 1, ..., 31: its windows are the index vectors of variable byte shifts.
  alignas(16) static constexpr std::uint8_t iota[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                        11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
};

// 64 bytes in four registers, for the loops that move whole lines: one
// ld1/st1 of four registers moves them, where four ldr/str of a q register
// take twice the micro-ops on the Neoverse N1 model (scripts/mca: a vertical
// encoder's loop 1.5 times the copy loop in quads, 2.0 in single vectors).
// Spans shorter than 64 bytes go to `narrow`, the 16-byte layer. On top of
// the contract: absdiff and lt like ops_neon, and shift_in_by<k>(prev, cur),
// the vector that starts k < 16 bytes before cur in the concatenation prev,
// cur (an ext per register).
struct ops_neon_x4 {
  using vec = uint8x16x4_t;
  using mask = uint8x16x4_t;
  using narrow = ops_neon;
  static constexpr std::size_t width = 64;
  static constexpr bool masked_tails = false;
  static constexpr bool shifts_in = false;
  static constexpr std::size_t shift_in_by_limit = 16;

  // f applied to the registers of each argument in turn.
  template <class F, class... V>
  QORL_ALWAYS_INLINE static vec each(F f, V... v) noexcept {
    return {{f(v.val[0]...), f(v.val[1]...), f(v.val[2]...), f(v.val[3]...)}};
  }

  QORL_ALWAYS_INLINE static vec load(const std::uint8_t* p) noexcept { return vld1q_u8_x4(p); }
  QORL_ALWAYS_INLINE static void store(std::uint8_t* p, vec v) noexcept { vst1q_u8_x4(p, v); }
  QORL_ALWAYS_INLINE static void stream(std::uint8_t* p, vec v) noexcept { vst1q_u8_x4(p, v); }
  QORL_ALWAYS_INLINE static void fence() noexcept {}
  QORL_ALWAYS_INLINE static vec add(vec a, vec b) noexcept { return each(ops_neon::add, a, b); }
  QORL_ALWAYS_INLINE static vec sub(vec a, vec b) noexcept { return each(ops_neon::sub, a, b); }
  QORL_ALWAYS_INLINE static vec subs(vec a, vec b) noexcept { return each(ops_neon::subs, a, b); }
  QORL_ALWAYS_INLINE static vec min(vec a, vec b) noexcept { return each(ops_neon::min, a, b); }
  QORL_ALWAYS_INLINE static vec max(vec a, vec b) noexcept { return each(ops_neon::max, a, b); }
  QORL_ALWAYS_INLINE static vec absdiff(vec a, vec b) noexcept {
    return each(ops_neon::absdiff, a, b);
  }
  QORL_ALWAYS_INLINE static mask ge(vec a, vec b) noexcept { return each(ops_neon::ge, a, b); }
  QORL_ALWAYS_INLINE static mask lt(vec a, vec b) noexcept { return each(ops_neon::lt, a, b); }
  QORL_ALWAYS_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return each(ops_neon::select, m, a, b);
  }
  QORL_ALWAYS_INLINE static vec broadcast(std::uint8_t b) noexcept {
    const uint8x16_t v = vdupq_n_u8(b);
    return {{v, v, v, v}};
  }
  template <std::size_t K>
  QORL_ALWAYS_INLINE static vec shift_in_by(vec prev, vec cur) noexcept {
    static_assert(K > 0 && K < 16);
    return {{vextq_u8(prev.val[3], cur.val[0], 16 - K), vextq_u8(cur.val[0], cur.val[1], 16 - K),
             vextq_u8(cur.val[1], cur.val[2], 16 - K), vextq_u8(cur.val[2], cur.val[3], 16 - K)}};
  }
};

// The layer of the Paeth band decoder (filters/generic/paeth_bands.hpp):
// one 16-byte lane per register, the band's sixteen rows side by side. The
// transposes are zip1/zip2; the shift up is an ext against zero.
struct bands_neon : ops_neon {
  using part = uint8x16_t;  // one lane
  using part_ops = ops_neon;
  static constexpr std::size_t lanes = 1;

  QORL_ALWAYS_INLINE static vec zero() noexcept { return vdupq_n_u8(0); }
  QORL_ALWAYS_INLINE static vec combine(const part* p) noexcept { return p[0]; }
  template <std::size_t lane>
  QORL_ALWAYS_INLINE static part lane_of(vec v) noexcept {
    return v;
  }
  // Bytes 0-7 (lo) or 8-15 (hi) of a and b, alternating.
  QORL_ALWAYS_INLINE static vec interleave_lo(vec a, vec b) noexcept { return vzip1q_u8(a, b); }
  QORL_ALWAYS_INLINE static vec interleave_hi(vec a, vec b) noexcept { return vzip2q_u8(a, b); }
  // Moved up by one byte, 0 coming in at byte 0.
  QORL_ALWAYS_INLINE static vec shift_up(vec v) noexcept { return vextq_u8(vdupq_n_u8(0), v, 15); }
};

}  // namespace
}  // namespace qorl::filters::arm

QORL_ASSERT_FILTER_LAYER(ops_layer, arm::ops_neon, void)
QORL_ASSERT_FILTER_LAYER(ops_layer, arm::ops_neon_x4, void)
QORL_ASSERT_FILTER_LAYER(paeth_band_layer, arm::bands_neon, void)
