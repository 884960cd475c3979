// Paeth decode with AVX-512 BW: bands of 63 rows at one channel, 31 at two,
// 15 at three or four, 7 at five to eight, 3 at nine to sixteen; see
// paeth_decode_bands.hpp. The rows left below the last band go to the AVX2
// bands, and so on down to the scalar rows.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/paeth_decode.hpp"
#include "filters/x86/paeth_decode.hpp"

#if !defined(__clang__)
// GCC 12's headers implement some of the intrinsics used here with an
// "undefined" register that its own -Wuninitialized then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq,avx2")
#endif

#include "filters/x86/paeth_decode_bands.hpp"

namespace qorl::filters::x86 {
namespace {

struct ops_avx512 {
  using vec = __m512i;
  static constexpr std::size_t parts = 4;

  static vec zero() noexcept { return _mm512_setzero_si512(); }
  static vec load(const std::uint8_t* p) noexcept { return _mm512_loadu_si512(p); }
  static vec broadcast(const std::uint8_t* p) noexcept {
    return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static vec combine(const __m128i* p) noexcept {
    vec v = _mm512_zextsi128_si512(p[0]);
    v = _mm512_inserti32x4(v, p[1], 1);
    v = _mm512_inserti32x4(v, p[2], 2);
    return _mm512_inserti32x4(v, p[3], 3);
  }
  static void split(vec v, __m128i* p) noexcept {
    p[0] = _mm512_castsi512_si128(v);
    p[1] = _mm512_extracti32x4_epi32(v, 1);
    p[2] = _mm512_extracti32x4_epi32(v, 2);
    p[3] = _mm512_extracti32x4_epi32(v, 3);
  }
  // Lanes 1 to 3 come in as masked broadcast loads, which need no shuffle.
  static vec load_parts_after(__m128i first, const std::uint8_t* const* rows) noexcept {
    vec v = _mm512_zextsi128_si512(first);
    v = _mm512_mask_broadcast_i32x4(v, 0x00F0, load128(rows[1]));
    v = _mm512_mask_broadcast_i32x4(v, 0x0F00, load128(rows[2]));
    return _mm512_mask_broadcast_i32x4(v, 0xF000, load128(rows[3]));
  }
  static vec load_parts(const std::uint8_t* const* rows) noexcept {
    return load_parts_after(load128(rows[0]), rows);
  }
  // Stores `bytes` bytes of each lane at rows[lane], lane 0 unless
  // skip_first: masked stores of the whole register, placed so that lane i
  // lands at rows[i]. Masked-off bytes are not accessed.
  static void store_parts(vec v, std::uint8_t* const* rows, std::size_t bytes,
                          bool skip_first) noexcept {
    const __mmask64 lane_bytes = bytes == 16 ? 0xFFFF : (__mmask64{1} << bytes) - 1;
    for (std::size_t i = skip_first ? 1 : 0; i < 4; ++i) {
      _mm512_mask_storeu_epi8(rows[i] - 16 * i, lane_bytes << (16 * i), v);
    }
  }
  static __m128i load128(const std::uint8_t* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static vec add(vec a, vec b) noexcept { return _mm512_add_epi8(a, b); }
  static vec shuffle(vec v, vec mask) noexcept { return _mm512_shuffle_epi8(v, mask); }

  // Up by E bytes across the whole register: each lane takes the top bytes
  // of the lane below, zeros come in at the bottom.
  template <std::size_t E>
  static vec shift_up(vec v) noexcept {
    const vec lower = _mm512_alignr_epi64(v, _mm512_setzero_si512(), 6);
    if constexpr (E == 16) {
      return lower;
    } else {
      return _mm512_alignr_epi8(v, lower, 16 - E);
    }
  }
  template <std::size_t E>
  static vec unpack_lo(vec a, vec b) noexcept {
    if constexpr (E == 1)
      return _mm512_unpacklo_epi8(a, b);
    else if constexpr (E == 2)
      return _mm512_unpacklo_epi16(a, b);
    else if constexpr (E == 4)
      return _mm512_unpacklo_epi32(a, b);
    else
      return _mm512_unpacklo_epi64(a, b);
  }
  template <std::size_t E>
  static vec unpack_hi(vec a, vec b) noexcept {
    if constexpr (E == 1)
      return _mm512_unpackhi_epi8(a, b);
    else if constexpr (E == 2)
      return _mm512_unpackhi_epi16(a, b);
    else if constexpr (E == 4)
      return _mm512_unpackhi_epi32(a, b);
    else
      return _mm512_unpackhi_epi64(a, b);
  }

  // The unsigned-byte Paeth of the SSE4.1 kernel, the comparisons in mask
  // registers.
  static vec paeth(vec left, vec up, vec up_left) noexcept {
    const vec pa = _mm512_sub_epi8(_mm512_max_epu8(up, up_left), _mm512_min_epu8(up, up_left));
    const vec pb = _mm512_sub_epi8(_mm512_max_epu8(left, up_left), _mm512_min_epu8(left, up_left));
    const __mmask64 signs_differ =
        _kxor_mask64(_mm512_cmpge_epu8_mask(left, up_left), _mm512_cmpge_epu8_mask(up, up_left));
    const vec pc =
        _mm512_mask_blend_epi8(signs_differ, _mm512_adds_epu8(pa, pb),
                               _mm512_sub_epi8(_mm512_max_epu8(pa, pb), _mm512_min_epu8(pa, pb)));
    const __mmask64 take_up = _mm512_cmple_epu8_mask(pb, pc);
    const __mmask64 take_left = _mm512_cmple_epu8_mask(pa, _mm512_min_epu8(pb, pc));
    return _mm512_mask_blend_epi8(take_left, _mm512_mask_blend_epi8(take_up, up_left, up), left);
  }

  static vec select_element(vec a, vec b, vec ids, std::size_t index) noexcept {
    const __mmask64 mask =
        index < 256 ? _mm512_cmpeq_epi8_mask(ids, _mm512_set1_epi8(static_cast<char>(index))) : 0;
    return _mm512_mask_blend_epi8(mask, a, b);
  }
};

}  // namespace
}  // namespace qorl::filters::x86

namespace qorl::filters::x86 {

std::size_t decode_paeth_bands_avx512(const std::uint8_t* src, std::uint8_t* dst,
                                      const plane_shape& shape, std::size_t y) noexcept {
  return decode_paeth_bands_avx2(src, dst, shape,
                                 decode_bands_from<ops_avx512>(src, dst, shape, y));
}

void decode_paeth_avx512(const std::uint8_t* src, std::uint8_t* dst,
                         const plane_shape& shape) noexcept {
  decode_paeth_first_row(src, dst, shape);
  const std::size_t y = decode_paeth_bands_avx512(src, dst, shape, 1);
  decode_paeth_rows_from(src, dst, shape, y);
}

}  // namespace qorl::filters::x86

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // QORL_X86_KERNELS
