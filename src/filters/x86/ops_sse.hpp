// 16-byte vector operations for the generic filter kernels (SSE2, and what
// SSSE3 adds for the prefix sums). The contracts are ops_layer and, for
// prefix_ssse3, permute_layer (filters/generic/contracts.hpp, asserted at the
// foot of this file); here: no masked tails (tails are scalar or an overlapping vector), no
// shifting in from a second register, compares built from max and equality.
//
// Include inside a target region of at least the level whose operations the
// file uses (sse2 for ops_sse2, ssse3 for prefix_ssse3, sse41 for ops_sse41
// and bands_sse41); includes only generic kernel headers.
#pragma once

#include "filters/generic/contracts.hpp"
#include "filters/generic/paeth.hpp"

namespace qorl::filters::x86 {
namespace {

struct ops_sse2 {
  using vec = __m128i;
  using mask = __m128i;  // 0xFF or 0x00 per byte
  static constexpr std::size_t width = 16;
  static constexpr bool masked_tails = false;
  static constexpr bool shifts_in = false;

  QORL_ALWAYS_INLINE static vec load(const std::uint8_t* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  QORL_ALWAYS_INLINE static void store(std::uint8_t* p, vec v) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  QORL_ALWAYS_INLINE static void stream(std::uint8_t* p, vec v) noexcept {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  }
  QORL_ALWAYS_INLINE static void fence() noexcept { _mm_sfence(); }
  QORL_ALWAYS_INLINE static vec add(vec a, vec b) noexcept { return _mm_add_epi8(a, b); }
  QORL_ALWAYS_INLINE static vec sub(vec a, vec b) noexcept { return _mm_sub_epi8(a, b); }
  QORL_ALWAYS_INLINE static vec min(vec a, vec b) noexcept { return _mm_min_epu8(a, b); }
  QORL_ALWAYS_INLINE static vec max(vec a, vec b) noexcept { return _mm_max_epu8(a, b); }
  QORL_ALWAYS_INLINE static vec subs(vec a, vec b) noexcept { return _mm_subs_epu8(a, b); }
  QORL_ALWAYS_INLINE static mask ge(vec a, vec b) noexcept {
    return _mm_cmpeq_epi8(_mm_max_epu8(a, b), a);
  }
  QORL_ALWAYS_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
  }
  QORL_ALWAYS_INLINE static vec broadcast(std::uint8_t b) noexcept {
    return _mm_set1_epi8(static_cast<char>(b));
  }
  // For paeth_by_intervals (generic/paeth.hpp): saturating add, ceil of the
  // mean, and the signed compare a > b that x86 has in one instruction.
  QORL_ALWAYS_INLINE static vec adds(vec a, vec b) noexcept { return _mm_adds_epu8(a, b); }
  QORL_ALWAYS_INLINE static vec avg(vec a, vec b) noexcept { return _mm_avg_epu8(a, b); }
  QORL_ALWAYS_INLINE static mask gt_signed(vec a, vec b) noexcept { return _mm_cmpgt_epi8(a, b); }
};

// Byte permutes with pshufb, which crosses the whole vector and yields 0 for
// index bytes with the top bit set.
struct prefix_ssse3 {
  using perm = __m128i;
  static constexpr std::size_t lane_bytes = 16;
  static constexpr std::size_t max_steps = 4;  // shifts by 1, 2, 4, 8
  static constexpr std::uint8_t zero = 0x80;
  QORL_ALWAYS_INLINE static perm shift_perm(const std::uint8_t* table) noexcept {
    return ops_sse2::load(table);
  }
  QORL_ALWAYS_INLINE static perm carry_perm(const std::uint8_t* table) noexcept {
    return ops_sse2::load(table);
  }
  QORL_ALWAYS_INLINE static __m128i apply(perm p, __m128i v) noexcept {
    return _mm_shuffle_epi8(v, p);
  }
};

// SSE4.1: the same operations with a one-instruction select.
struct ops_sse41 : ops_sse2 {
  QORL_ALWAYS_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return _mm_blendv_epi8(b, a, m);
  }
};

// The layer of the Paeth band decoder (filters/generic/paeth_bands.hpp):
// one 16-byte lane per register, the band's sixteen rows side by side.
struct bands_sse41 : ops_sse41 {
  using part = __m128i;  // one lane
  using part_ops = ops_sse41;
  static constexpr std::size_t lanes = 1;

  QORL_ALWAYS_INLINE static vec zero() noexcept { return _mm_setzero_si128(); }
  QORL_ALWAYS_INLINE static vec combine(const part* p) noexcept { return p[0]; }
  template <std::size_t lane>
  QORL_ALWAYS_INLINE static part lane_of(vec v) noexcept {
    return v;
  }
  // Bytes 0-7 (lo) or 8-15 (hi) of each lane of a and b, alternating.
  QORL_ALWAYS_INLINE static vec interleave_lo(vec a, vec b) noexcept {
    return _mm_unpacklo_epi8(a, b);
  }
  QORL_ALWAYS_INLINE static vec interleave_hi(vec a, vec b) noexcept {
    return _mm_unpackhi_epi8(a, b);
  }
  // Each lane moved up by one byte, 0 coming in at byte 0.
  QORL_ALWAYS_INLINE static vec shift_up(vec v) noexcept { return _mm_slli_si128(v, 1); }
};

}  // namespace
}  // namespace qorl::filters::x86

QORL_ASSERT_FILTER_LAYER(ops_layer, x86::ops_sse2, void)
QORL_ASSERT_FILTER_LAYER(ops_layer, x86::ops_sse41, void)
QORL_ASSERT_FILTER_LAYER(paeth_band_layer, x86::bands_sse41, void)
QORL_ASSERT_FILTER_LAYER(permute_layer, x86::prefix_ssse3, x86::ops_sse2)
