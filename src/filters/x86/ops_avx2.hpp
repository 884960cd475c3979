// 32-byte vector operations for the generic filter kernels (AVX2). The
// contracts are ops_layer and, for prefix_avx2, permute_layer
// (filters/generic/contracts.hpp, asserted at the foot of this file); here: no masked tails, no
// shifting in from a second register, compares built from max and equality, select with vpblendvb;
// `half` is the 16-byte layer (the prefix sums of 16 to 31 channels hold a
// pixel in two of its registers). The byte shuffle vpshufb works within each
// 16-byte lane, so the prefix sums of fewer channels run on split lanes.
//
// Include inside an avx2 target region; includes only generic kernel headers
// and ops_sse.hpp.
#pragma once

#include "filters/generic/contracts.hpp"
#include "filters/generic/paeth.hpp"
#include "filters/x86/ops_sse.hpp"

namespace qorl::filters::x86 {
namespace {

struct ops_avx2 {
  using vec = __m256i;
  using mask = __m256i;  // 0xFF or 0x00 per byte
  using half = ops_sse2;
  static constexpr std::size_t width = 32;
  static constexpr bool masked_tails = false;
  static constexpr bool shifts_in = false;

  QORL_ALWAYS_INLINE static vec load(const std::uint8_t* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  QORL_ALWAYS_INLINE static void store(std::uint8_t* p, vec v) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  QORL_ALWAYS_INLINE static void stream(std::uint8_t* p, vec v) noexcept {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
  }
  QORL_ALWAYS_INLINE static void fence() noexcept { _mm_sfence(); }
  QORL_ALWAYS_INLINE static vec add(vec a, vec b) noexcept { return _mm256_add_epi8(a, b); }
  QORL_ALWAYS_INLINE static vec sub(vec a, vec b) noexcept { return _mm256_sub_epi8(a, b); }
  QORL_ALWAYS_INLINE static vec min(vec a, vec b) noexcept { return _mm256_min_epu8(a, b); }
  QORL_ALWAYS_INLINE static vec max(vec a, vec b) noexcept { return _mm256_max_epu8(a, b); }
  QORL_ALWAYS_INLINE static vec subs(vec a, vec b) noexcept { return _mm256_subs_epu8(a, b); }
  QORL_ALWAYS_INLINE static mask ge(vec a, vec b) noexcept {
    return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a);
  }
  QORL_ALWAYS_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return _mm256_blendv_epi8(b, a, m);
  }
  QORL_ALWAYS_INLINE static vec broadcast(std::uint8_t b) noexcept {
    return _mm256_set1_epi8(static_cast<char>(b));
  }
  // For paeth_by_intervals (generic/paeth.hpp): saturating add, ceil of the
  // mean, and the signed compare a > b that x86 has in one instruction.
  QORL_ALWAYS_INLINE static vec adds(vec a, vec b) noexcept { return _mm256_adds_epu8(a, b); }
  QORL_ALWAYS_INLINE static vec avg(vec a, vec b) noexcept { return _mm256_avg_epu8(a, b); }
  QORL_ALWAYS_INLINE static mask gt_signed(vec a, vec b) noexcept {
    return _mm256_cmpgt_epi8(a, b);
  }
};

// Channel counts below 16 (a lane); more channels need no permutes.
struct prefix_avx2 {
  using perm = __m256i;
  static constexpr std::size_t lane_bytes = 16;
  static constexpr std::size_t max_steps = 4;  // shifts by 1, 2, 4, 8 in each lane
  static constexpr std::uint8_t zero = 0x80;
  QORL_ALWAYS_INLINE static perm shift_perm(const std::uint8_t* table) noexcept {
    return ops_avx2::load(table);
  }
  QORL_ALWAYS_INLINE static perm carry_perm(const std::uint8_t* table) noexcept {
    return ops_avx2::load(table);
  }
  // vpshufb takes the low four bits of each index within its own lane.
  QORL_ALWAYS_INLINE static __m256i apply(perm p, __m256i v) noexcept {
    return _mm256_shuffle_epi8(v, p);
  }
  QORL_ALWAYS_INLINE static __m256i from_low_lane(perm p, __m256i v) noexcept {
    return _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x08), p);
  }
  QORL_ALWAYS_INLINE static __m256i from_high_lane(perm p, __m256i v) noexcept {
    return _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x11), p);
  }
  QORL_ALWAYS_INLINE static __m256i low_lane_up(__m256i v) noexcept {
    return _mm256_permute2x128_si256(v, v, 0x08);
  }
  QORL_ALWAYS_INLINE static __m256i high_lane_both(__m256i v) noexcept {
    return _mm256_permute2x128_si256(v, v, 0x11);
  }
};

// The layer of the Paeth band decoder (filters/generic/paeth_bands.hpp):
// two 16-byte lanes per register, each lane a band of sixteen rows; the
// 16-byte pieces that edges need are handled with the SSE4.1 layer.
struct bands_avx2 : ops_avx2 {
  using part = __m128i;  // one lane
  using part_ops = ops_sse41;
  static constexpr std::size_t lanes = 2;

  QORL_ALWAYS_INLINE static vec zero() noexcept { return _mm256_setzero_si256(); }
  QORL_ALWAYS_INLINE static vec combine(const part* p) noexcept {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(p[0]), p[1], 1);
  }
  template <std::size_t lane>
  QORL_ALWAYS_INLINE static part lane_of(vec v) noexcept {
    if constexpr (lane == 0) {
      return _mm256_castsi256_si128(v);
    } else {
      return _mm256_extracti128_si256(v, 1);
    }
  }
  // Bytes 0-7 (lo) or 8-15 (hi) of each lane of a and b, alternating.
  QORL_ALWAYS_INLINE static vec interleave_lo(vec a, vec b) noexcept {
    return _mm256_unpacklo_epi8(a, b);
  }
  QORL_ALWAYS_INLINE static vec interleave_hi(vec a, vec b) noexcept {
    return _mm256_unpackhi_epi8(a, b);
  }
  // Each lane moved up by one byte, 0 coming in at byte 0.
  QORL_ALWAYS_INLINE static vec shift_up(vec v) noexcept { return _mm256_slli_si256(v, 1); }
};

}  // namespace
}  // namespace qorl::filters::x86

QORL_ASSERT_FILTER_LAYER(ops_layer, x86::ops_avx2, void)
QORL_ASSERT_FILTER_LAYER(paeth_band_layer, x86::bands_avx2, void)
QORL_ASSERT_FILTER_LAYER(permute_layer, x86::prefix_avx2, x86::ops_avx2)
