// Paeth decode with AVX2; see paeth_decode_bands.hpp. A step works on two
// registers (four at nine channels or more): bands of 63 rows at one
// channel, 31 at two, 15 at three or four, 7 at five to eight, 3 (7) at nine
// to sixteen. The rows left below the last band go to bands of one register,
// then to the SSE4.1 bands, then to the scalar rows.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/paeth_decode.hpp"
#include "filters/x86/paeth_decode.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "filters/x86/paeth_decode_bands.hpp"

namespace qorl::filters::x86 {
namespace {

struct ops_avx2 {
  using vec = __m256i;
  static constexpr std::size_t parts = 2;

  static vec zero() noexcept { return _mm256_setzero_si256(); }
  static vec load(const std::uint8_t* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static vec broadcast(const std::uint8_t* p) noexcept {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static vec combine(const __m128i* p) noexcept {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(p[0]), p[1], 1);
  }
  static void split(vec v, __m128i* p) noexcept {
    p[0] = _mm256_castsi256_si128(v);
    p[1] = _mm256_extracti128_si256(v, 1);
  }
  // The upper lane comes in as a broadcast load, which needs no shuffle.
  static vec load_parts_after(__m128i first, const std::uint8_t* const* rows) noexcept {
    return _mm256_blend_epi32(_mm256_castsi128_si256(first), broadcast(rows[1]), 0xF0);
  }
  static vec load_parts(const std::uint8_t* const* rows) noexcept {
    return load_parts_after(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0])), rows);
  }
  // Stores `bytes` bytes of each lane at rows[lane], lane 0 unless skip_first.
  static void store_parts(vec v, std::uint8_t* const* rows, std::size_t bytes,
                          bool skip_first) noexcept {
    __m128i p[2];
    split(v, p);
    for (std::size_t i = skip_first ? 1 : 0; i < 2; ++i) {
      if (bytes == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[i]), p[i]);
      } else {
        store_prefix(rows[i], p[i], bytes);
      }
    }
  }
  static vec add(vec a, vec b) noexcept { return _mm256_add_epi8(a, b); }
  static vec shuffle(vec v, vec mask) noexcept { return _mm256_shuffle_epi8(v, mask); }

  // Up by E bytes, the top E bytes of `below` coming in at the bottom.
  template <std::size_t E>
  static vec shift_up_carry(vec v, vec below) noexcept {
    const vec lower = _mm256_permute2x128_si256(v, below, 0x03);
    if constexpr (E == 16) {
      return lower;
    } else {
      return _mm256_alignr_epi8(v, lower, 16 - E);
    }
  }
  // Up by E bytes across the whole register: the low lane moves into the
  // high one, zeros come in at the bottom.
  template <std::size_t E>
  static vec shift_up(vec v) noexcept {
    const vec lower = _mm256_permute2x128_si256(v, v, 0x08);
    if constexpr (E == 16) {
      return lower;
    } else {
      return _mm256_alignr_epi8(v, lower, 16 - E);
    }
  }
  template <std::size_t E>
  static vec unpack_lo(vec a, vec b) noexcept {
    if constexpr (E == 1)
      return _mm256_unpacklo_epi8(a, b);
    else if constexpr (E == 2)
      return _mm256_unpacklo_epi16(a, b);
    else if constexpr (E == 4)
      return _mm256_unpacklo_epi32(a, b);
    else
      return _mm256_unpacklo_epi64(a, b);
  }
  template <std::size_t E>
  static vec unpack_hi(vec a, vec b) noexcept {
    if constexpr (E == 1)
      return _mm256_unpackhi_epi8(a, b);
    else if constexpr (E == 2)
      return _mm256_unpackhi_epi16(a, b);
    else if constexpr (E == 4)
      return _mm256_unpackhi_epi32(a, b);
    else
      return _mm256_unpackhi_epi64(a, b);
  }

  // The unsigned-byte Paeth of the SSE4.1 kernel, on 32 bytes.
  static vec paeth(vec left, vec up, vec up_left) noexcept {
    const vec zero_v = _mm256_setzero_si256();
    const vec ul_minus_u = _mm256_subs_epu8(up_left, up);
    const vec ul_minus_l = _mm256_subs_epu8(up_left, left);
    const vec pa = _mm256_or_si256(ul_minus_u, _mm256_subs_epu8(up, up_left));
    const vec pb = _mm256_or_si256(ul_minus_l, _mm256_subs_epu8(left, up_left));
    const vec signs_differ = _mm256_xor_si256(_mm256_cmpeq_epi8(ul_minus_u, zero_v),
                                              _mm256_cmpeq_epi8(ul_minus_l, zero_v));
    const vec pc = _mm256_blendv_epi8(
        _mm256_adds_epu8(pa, pb), _mm256_sub_epi8(_mm256_max_epu8(pa, pb), _mm256_min_epu8(pa, pb)),
        signs_differ);
    const vec min_bc = _mm256_min_epu8(pb, pc);
    const vec take_up = _mm256_cmpeq_epi8(min_bc, pb);
    const vec take_left = _mm256_cmpeq_epi8(_mm256_min_epu8(pa, min_bc), pa);
    return _mm256_blendv_epi8(_mm256_blendv_epi8(up_left, up, take_up), left, take_left);
  }

  static vec select_element(vec a, vec b, vec ids, std::size_t index) noexcept {
    const vec mask = _mm256_cmpeq_epi8(ids, _mm256_set1_epi8(static_cast<char>(index)));
    return _mm256_blendv_epi8(a, b, index < 256 ? mask : _mm256_setzero_si256());
  }
};

}  // namespace
}  // namespace qorl::filters::x86

namespace qorl::filters::x86 {

std::size_t decode_paeth_bands_avx2(const std::uint8_t* src, std::uint8_t* dst,
                                    const plane_shape& shape, std::size_t y) noexcept {
  // Two registers per step hide the latency of the Paeth chain; with nine
  // or more channels (three rows per pair of registers) four registers do.
  if (shape.channels > 8) y = decode_bands_from<doubled<doubled<ops_avx2>>>(src, dst, shape, y);
  y = decode_bands_from<doubled<ops_avx2>>(src, dst, shape, y);
  y = decode_bands_from<ops_avx2>(src, dst, shape, y);
  return decode_paeth_bands_sse41(src, dst, shape, y);
}

void decode_paeth_avx2(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  decode_paeth_first_row(src, dst, shape);
  const std::size_t y = decode_paeth_bands_avx2(src, dst, shape, 1);
  decode_paeth_rows_from(src, dst, shape, y);
}

}  // namespace qorl::filters::x86

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // QORL_X86_KERNELS
