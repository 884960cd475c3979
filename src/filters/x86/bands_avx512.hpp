// The layer of the joined Paeth bands (filters/generic/paeth_joined.hpp)
// on AVX-512 BW and VL: the four 16-byte lanes of a register are one band of
// 64 rows, 16 in each lane; its 16-byte parts take masks.
//
// Include inside a target region of at least avx512, after ops_sse.hpp and
// ops_avx512.hpp.
#pragma once

namespace qorl::filters::x86 {
namespace {

struct part_ops_avx512 : ops_sse41 {
  QORL_ALWAYS_INLINE static __m128i load_masked(const std::uint8_t* p, std::uint32_t m) noexcept {
    return _mm_maskz_loadu_epi8(static_cast<__mmask16>(m), p);
  }
  QORL_ALWAYS_INLINE static void store_masked(std::uint8_t* p, __m128i v,
                                              std::uint32_t m) noexcept {
    _mm_mask_storeu_epi8(p, static_cast<__mmask16>(m), v);
  }
};

struct bands_avx512 : ops_avx512 {
  using part = __m128i;
  using part_ops = part_ops_avx512;
  static constexpr std::size_t lanes = 4;

  QORL_ALWAYS_INLINE static vec zero() noexcept { return _mm512_setzero_si512(); }
  QORL_ALWAYS_INLINE static vec combine(const part* p) noexcept {
    vec v = _mm512_castsi128_si512(p[0]);
    v = _mm512_inserti32x4(v, p[1], 1);
    v = _mm512_inserti32x4(v, p[2], 2);
    return _mm512_inserti32x4(v, p[3], 3);
  }
  template <std::size_t lane>
  QORL_ALWAYS_INLINE static part lane_of(vec v) noexcept {
    if constexpr (lane == 0) {
      return __m128i{v[0], v[1]};  // the low lane, a register's low half
    } else {
      // (here and in shift_up the masked forms with every element kept: GCC
      // 12 warns on the plain ones, and on the cast, whose unused merge
      // source it leaves uninitialised)
      return _mm512_maskz_extracti32x4_epi32(0xF, v, lane);
    }
  }
  // Bytes 0-7 (lo) or 8-15 (hi) of each lane of a and b, alternating.
  QORL_ALWAYS_INLINE static vec interleave_lo(vec a, vec b) noexcept {
    return _mm512_unpacklo_epi8(a, b);
  }
  QORL_ALWAYS_INLINE static vec interleave_hi(vec a, vec b) noexcept {
    return _mm512_unpackhi_epi8(a, b);
  }
  // The whole register up by one byte, across lanes, 0 coming in at byte 0:
  // valignq brings each lane's lower neighbour (0 below lane 0), and vpalignr
  // takes each lane's bytes 0-14 after that neighbour's byte 15.
  QORL_ALWAYS_INLINE static vec shift_up(vec v) noexcept {
    const vec below = _mm512_maskz_alignr_epi64(0xFF, v, _mm512_setzero_si512(), 6);
    return _mm512_alignr_epi8(v, below, 15);
  }
};

}  // namespace
}  // namespace qorl::filters::x86
