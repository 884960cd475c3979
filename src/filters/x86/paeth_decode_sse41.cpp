// Paeth decode with SSE4.1 (and SSSE3 byte shuffles); see
// paeth_decode_bands.hpp. A step works on two registers: bands of 31 rows at
// one channel, 15 at two, 7 at three or four, 3 at five to eight, 1 at nine
// to sixteen; then bands of one register (15, 7, 3, 1 rows). Wider pixels and
// the rows left below the last band go to the scalar rows.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/paeth_decode.hpp"
#include "filters/x86/paeth_decode.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse4.1,ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse4.1,ssse3")
#endif

#include "filters/x86/paeth_decode_bands.hpp"

namespace qorl::filters::x86 {
namespace {

struct ops_sse41 {
  using vec = __m128i;
  static constexpr std::size_t parts = 1;

  static vec zero() noexcept { return _mm_setzero_si128(); }
  static vec load(const std::uint8_t* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static vec broadcast(const std::uint8_t* p) noexcept { return load(p); }
  static vec combine(const __m128i* p) noexcept { return p[0]; }
  static void split(vec v, __m128i* p) noexcept { p[0] = v; }
  static vec load_parts(const std::uint8_t* const* rows) noexcept { return load(rows[0]); }
  static vec load_parts_after(__m128i first, const std::uint8_t* const*) noexcept { return first; }
  // Stores `bytes` bytes of each lane at rows[lane], lane 0 unless skip_first.
  static void store_parts(vec v, std::uint8_t* const* rows, std::size_t bytes,
                          bool skip_first) noexcept {
    if (skip_first) return;
    if (bytes == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[0]), v);
    } else {
      store_prefix(rows[0], v, bytes);
    }
  }
  static vec add(vec a, vec b) noexcept { return _mm_add_epi8(a, b); }
  static vec shuffle(vec v, vec mask) noexcept { return _mm_shuffle_epi8(v, mask); }

  template <std::size_t E>
  static vec shift_up(vec v) noexcept {
    return _mm_slli_si128(v, E);
  }
  // Up by E bytes, the top E bytes of `below` coming in at the bottom.
  template <std::size_t E>
  static vec shift_up_carry(vec v, vec below) noexcept {
    if constexpr (E == 16) {
      return below;
    } else {
      return _mm_alignr_epi8(v, below, 16 - E);
    }
  }
  template <std::size_t E>
  static vec unpack_lo(vec a, vec b) noexcept {
    if constexpr (E == 1)
      return _mm_unpacklo_epi8(a, b);
    else if constexpr (E == 2)
      return _mm_unpacklo_epi16(a, b);
    else if constexpr (E == 4)
      return _mm_unpacklo_epi32(a, b);
    else
      return _mm_unpacklo_epi64(a, b);
  }
  template <std::size_t E>
  static vec unpack_hi(vec a, vec b) noexcept {
    if constexpr (E == 1)
      return _mm_unpackhi_epi8(a, b);
    else if constexpr (E == 2)
      return _mm_unpackhi_epi16(a, b);
    else if constexpr (E == 4)
      return _mm_unpackhi_epi32(a, b);
    else
      return _mm_unpackhi_epi64(a, b);
  }

  // Paeth in unsigned bytes. pa = |U - UL| = |p - L|, pb = |L - UL| = |p - U|;
  // pc = |L + U - 2 UL| = |p - UL| is pa + pb when L - UL and U - UL have the
  // same sign, else |pa - pb|. The sum saturates at 255, which keeps every
  // comparison with pa and pb (both <= 255) as it is.
  static vec paeth(vec left, vec up, vec up_left) noexcept {
    const vec zero_v = _mm_setzero_si128();
    const vec ul_minus_u = _mm_subs_epu8(up_left, up);
    const vec ul_minus_l = _mm_subs_epu8(up_left, left);
    const vec pa = _mm_or_si128(ul_minus_u, _mm_subs_epu8(up, up_left));
    const vec pb = _mm_or_si128(ul_minus_l, _mm_subs_epu8(left, up_left));
    const vec signs_differ =
        _mm_xor_si128(_mm_cmpeq_epi8(ul_minus_u, zero_v), _mm_cmpeq_epi8(ul_minus_l, zero_v));
    const vec pc =
        _mm_blendv_epi8(_mm_adds_epu8(pa, pb),
                        _mm_sub_epi8(_mm_max_epu8(pa, pb), _mm_min_epu8(pa, pb)), signs_differ);
    const vec min_bc = _mm_min_epu8(pb, pc);
    const vec take_up = _mm_cmpeq_epi8(min_bc, pb);                      // pb <= pc
    const vec take_left = _mm_cmpeq_epi8(_mm_min_epu8(pa, min_bc), pa);  // pa <= pb, pc
    return _mm_blendv_epi8(_mm_blendv_epi8(up_left, up, take_up), left, take_left);
  }

  // a, with element `index` (per ids) replaced by b's.
  static vec select_element(vec a, vec b, vec ids, std::size_t index) noexcept {
    const vec mask = _mm_cmpeq_epi8(ids, _mm_set1_epi8(static_cast<char>(index)));
    return _mm_blendv_epi8(a, b, index < 256 ? mask : _mm_setzero_si128());
  }
};

}  // namespace
}  // namespace qorl::filters::x86

namespace qorl::filters::x86 {

std::size_t decode_paeth_bands_sse41(const std::uint8_t* src, std::uint8_t* dst,
                                     const plane_shape& shape, std::size_t y) noexcept {
  // Two registers per step hide the latency of the Paeth chain.
  y = decode_bands_from<doubled<ops_sse41>>(src, dst, shape, y);
  return decode_bands_from<ops_sse41>(src, dst, shape, y);
}

void decode_paeth_sse41(const std::uint8_t* src, std::uint8_t* dst,
                        const plane_shape& shape) noexcept {
  decode_paeth_first_row(src, dst, shape);
  const std::size_t y = decode_paeth_bands_sse41(src, dst, shape, 1);
  decode_paeth_rows_from(src, dst, shape, y);
}

}  // namespace qorl::filters::x86

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // QORL_X86_KERNELS
