// The layers of the joined Paeth bands (filters/generic/paeth_joined.hpp) on
// AVX-512 BW and VL: one band across a whole register of one, two or four
// 16-byte lanes (16, 32 or 64 rows), whose 16-byte parts take masks.
//
// Include inside a target region of at least avx512.
#pragma once

#include "filters/x86/ops_avx2.hpp"
#include "filters/x86/ops_avx512.hpp"

namespace qorl::filters::x86 {
namespace {

// 16-byte parts with masked loads and stores: masked-off bytes are neither
// read nor written, and cannot fault.
struct part_ops_avx512 : ops_sse41 {
  QORL_ALWAYS_INLINE static __m128i load_masked(const std::uint8_t* p, std::uint32_t m) noexcept {
    return _mm_maskz_loadu_epi8(static_cast<__mmask16>(m), p);
  }
  QORL_ALWAYS_INLINE static void store_masked(std::uint8_t* p, __m128i v,
                                              std::uint32_t m) noexcept {
    _mm_mask_storeu_epi8(p, static_cast<__mmask16>(m), v);
  }
};

// The masks of a group's elements, E of them (16, 32 or 64), in one go: the
// bytes of element p's 16 at step j0 that lie in its row, bytes [lo, hi) with
// lo = clamp(p S - j0, 0, 16) and hi = clamp(stride - j0 + p S, 0, 16), none
// for the elements past the band's n rows. In 16-bit lanes, 32 elements a
// register: the clamps keep every value in range (p S is at most 63 * 16),
// and a shift of 0xFFFF by 16 or more is 0.
template <std::size_t E, std::size_t S>
QORL_ALWAYS_INLINE void joined_inside_masks(std::uint16_t* masks, std::ptrdiff_t j0,
                                            std::ptrdiff_t stride, std::size_t n) noexcept {
  constexpr std::ptrdiff_t far = 2048;
  const std::ptrdiff_t ahead = j0 < far ? j0 : far;
  const std::ptrdiff_t room = stride - j0 < -far ? -far : (stride - j0 > far ? far : stride - j0);
  const __m512i index = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                         16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i sixteen = _mm512_set1_epi16(16);
  const __m512i ones = _mm512_set1_epi16(-1);
  for (std::size_t i = 0; i < E; i += 32) {
    const __m512i p = _mm512_add_epi16(index, _mm512_set1_epi16(static_cast<short>(i)));
    const __m512i ps = _mm512_mullo_epi16(p, _mm512_set1_epi16(static_cast<short>(S)));
    const __m512i lo = _mm512_min_epi16(
        _mm512_max_epi16(_mm512_sub_epi16(ps, _mm512_set1_epi16(static_cast<short>(ahead))), zero),
        sixteen);
    __m512i hi = _mm512_min_epi16(
        _mm512_max_epi16(_mm512_add_epi16(ps, _mm512_set1_epi16(static_cast<short>(room))), zero),
        sixteen);
    hi = _mm512_maskz_mov_epi16(
        _mm512_cmple_epu16_mask(p, _mm512_set1_epi16(static_cast<short>(n))), hi);
    // (~ and & on the vector type: GCC 12 warns on _mm512_andnot_si512)
    const __m512i m = ~_mm512_sllv_epi16(ones, hi) & _mm512_sllv_epi16(ones, lo);
    if constexpr (E >= 32) {
      _mm512_storeu_si512(masks + i, m);
    } else {
      _mm512_mask_storeu_epi16(masks + i, (__mmask32{1} << E) - 1, m);
    }
  }
}

// One lane: a band of 16 rows in a 16-byte register, where the in-lane shift
// of bands_sse41 already moves every row to the next.
struct joined_avx512_x1 : bands_sse41 {
  using part_ops = part_ops_avx512;
  // Compares into mask registers and blends by them, as ops_avx512 has
  // them: one instruction each where SSE4.1 takes two for the compare.
  using mask = __mmask16;
  QORL_ALWAYS_INLINE static mask ge(vec a, vec b) noexcept { return _mm_cmpge_epu8_mask(a, b); }
  QORL_ALWAYS_INLINE static mask gt_signed(vec a, vec b) noexcept {
    return _mm_cmpgt_epi8_mask(a, b);
  }
  QORL_ALWAYS_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return _mm_mask_blend_epi8(m, b, a);
  }
  template <std::size_t S>
  QORL_ALWAYS_INLINE static void inside_masks(std::uint16_t* masks, std::ptrdiff_t j0,
                                              std::ptrdiff_t stride, std::size_t n) noexcept {
    joined_inside_masks<16, S>(masks, j0, stride, n);
  }
};

// Two lanes: 32 rows in a 32-byte register.
struct joined_avx512_x2 : bands_avx2 {
  using part_ops = part_ops_avx512;
  // Compares into mask registers and blends by them (see joined_avx512_x1).
  using mask = __mmask32;
  QORL_ALWAYS_INLINE static mask ge(vec a, vec b) noexcept { return _mm256_cmpge_epu8_mask(a, b); }
  QORL_ALWAYS_INLINE static mask gt_signed(vec a, vec b) noexcept {
    return _mm256_cmpgt_epi8_mask(a, b);
  }
  QORL_ALWAYS_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return _mm256_mask_blend_epi8(m, b, a);
  }
  // The whole register up by one byte, across its lanes, 0 coming in at byte
  // 0: vperm2i128 puts lane 0 under lane 1 (and 0 under lane 0), vpalignr
  // takes each lane's bytes 0-14 after byte 15 of what is under it.
  QORL_ALWAYS_INLINE static vec shift_up(vec v) noexcept {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15);
  }
  template <std::size_t S>
  QORL_ALWAYS_INLINE static void inside_masks(std::uint16_t* masks, std::ptrdiff_t j0,
                                              std::ptrdiff_t stride, std::size_t n) noexcept {
    joined_inside_masks<32, S>(masks, j0, stride, n);
  }
};

// Four lanes: 64 rows in a 64-byte register.
struct joined_avx512_x4 : ops_avx512 {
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
  // valignq puts each lane's lower neighbour under it (0 under lane 0), and
  // vpalignr takes each lane's bytes 0-14 after byte 15 of what is under it.
  QORL_ALWAYS_INLINE static vec shift_up(vec v) noexcept {
    const vec below = _mm512_maskz_alignr_epi64(0xFF, v, _mm512_setzero_si512(), 6);
    return _mm512_alignr_epi8(v, below, 15);
  }
  template <std::size_t S>
  QORL_ALWAYS_INLINE static void inside_masks(std::uint16_t* masks, std::ptrdiff_t j0,
                                              std::ptrdiff_t stride, std::size_t n) noexcept {
    joined_inside_masks<64, S>(masks, j0, stride, n);
  }
};

}  // namespace
}  // namespace qorl::filters::x86

QORL_ASSERT_FILTER_LAYER(paeth_joined_layer, x86::joined_avx512_x1, void)
QORL_ASSERT_FILTER_LAYER(paeth_joined_layer, x86::joined_avx512_x2, void)
QORL_ASSERT_FILTER_LAYER(paeth_joined_layer, x86::joined_avx512_x4, void)
