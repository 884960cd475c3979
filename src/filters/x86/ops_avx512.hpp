// 64-byte vector operations with mask registers for the generic filter
// kernels (AVX-512 F, BW, VL, DQ; and what VBMI adds). The contracts are
// ops_layer and, for prefix_avx512vbmi, permute_layer
// (filters/generic/contracts.hpp, asserted at the foot of this file); here: masked tails
// (masked-off bytes are neither read nor written, so they cannot fault either), compares straight
// into masks, and with VBMI the two-register byte permute that shifts bytes in from the previous
// vector, and whole-vector prefix sums with vpermb.
//
// Include inside a target region of at least avx512 (ops_avx512) or
// avx512vbmi (ops_avx512vbmi, prefix_avx512vbmi); includes only
// filters/generic/contracts.hpp.
#pragma once

#include "filters/generic/contracts.hpp"

namespace qorl::filters::x86 {
namespace {

struct ops_avx512 {
  using vec = __m512i;
  using mask = __mmask64;
  static constexpr std::size_t width = 64;
  static constexpr bool masked_tails = true;
  static constexpr bool shifts_in = false;

  QORL_ALWAYS_INLINE static mask first(std::size_t n) noexcept {  // bytes [0, n), n < 64
    return (std::uint64_t{1} << n) - 1;
  }
  QORL_ALWAYS_INLINE static vec load(const std::uint8_t* p) noexcept {
    return _mm512_loadu_si512(p);
  }
  QORL_ALWAYS_INLINE static vec load_masked(const std::uint8_t* p, mask m) noexcept {
    return _mm512_maskz_loadu_epi8(m, p);
  }
  QORL_ALWAYS_INLINE static void store_masked(std::uint8_t* p, vec v, mask m) noexcept {
    _mm512_mask_storeu_epi8(p, m, v);
  }
  QORL_ALWAYS_INLINE static void store(std::uint8_t* p, vec v) noexcept {
    _mm512_storeu_si512(p, v);
  }
  QORL_ALWAYS_INLINE static vec load_part(const std::uint8_t* p, std::size_t n) noexcept {
    return _mm512_maskz_loadu_epi8(first(n), p);
  }
  QORL_ALWAYS_INLINE static void store_part(std::uint8_t* p, vec v, std::size_t n) noexcept {
    _mm512_mask_storeu_epi8(p, first(n), v);
  }
  QORL_ALWAYS_INLINE static void stream(std::uint8_t* p, vec v) noexcept {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v);
  }
  QORL_ALWAYS_INLINE static void fence() noexcept { _mm_sfence(); }
  QORL_ALWAYS_INLINE static vec add(vec a, vec b) noexcept { return _mm512_add_epi8(a, b); }
  QORL_ALWAYS_INLINE static vec sub(vec a, vec b) noexcept { return _mm512_sub_epi8(a, b); }
  QORL_ALWAYS_INLINE static vec min(vec a, vec b) noexcept { return _mm512_min_epu8(a, b); }
  QORL_ALWAYS_INLINE static vec max(vec a, vec b) noexcept { return _mm512_max_epu8(a, b); }
  QORL_ALWAYS_INLINE static vec subs(vec a, vec b) noexcept { return _mm512_subs_epu8(a, b); }
  QORL_ALWAYS_INLINE static mask ge(vec a, vec b) noexcept { return _mm512_cmpge_epu8_mask(a, b); }
  QORL_ALWAYS_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return _mm512_mask_blend_epi8(m, b, a);
  }
  QORL_ALWAYS_INLINE static vec broadcast(std::uint8_t b) noexcept {
    return _mm512_set1_epi8(static_cast<char>(b));
  }
  // For paeth_by_intervals (generic/paeth.hpp): saturating add and ceil of
  // the mean (its compares are the unsigned ones above).
  QORL_ALWAYS_INLINE static vec adds(vec a, vec b) noexcept { return _mm512_adds_epu8(a, b); }
  QORL_ALWAYS_INLINE static vec avg(vec a, vec b) noexcept { return _mm512_avg_epu8(a, b); }
};

struct ops_avx512vbmi : ops_avx512 {
  static constexpr bool shifts_in = true;

  // shift_in(prev, cur, shift_in_index(k)): the 64 bytes that start k bytes
  // before cur, from the concatenation prev, cur (vpermt2b), 1 <= k <= 64.
  QORL_ALWAYS_INLINE static vec shift_in_index(std::size_t k) noexcept {
    const __m512i bytes = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm512_add_epi8(bytes, broadcast(static_cast<std::uint8_t>(width - k)));
  }
  QORL_ALWAYS_INLINE static vec shift_in(vec prev, vec cur, vec index) noexcept {
    return _mm512_permutex2var_epi8(prev, index, cur);
  }
};

// vpermb crosses the whole vector; the bytes whose index is `zero` are
// masked to 0 instead.
struct prefix_avx512vbmi {
  struct perm {
    __m512i index;
    __mmask64 keep;  // bytes whose index is not `zero`
  };
  static constexpr std::size_t lane_bytes = 64;
  static constexpr std::size_t max_steps = 6;  // shifts by 1, 2, 4, 8, 16, 32
  static constexpr std::uint8_t zero = 0x80;
  QORL_ALWAYS_INLINE static perm shift_perm(const std::uint8_t* table) noexcept {
    const __m512i index = ops_avx512::load(table);
    return {index, static_cast<__mmask64>(~_mm512_movepi8_mask(index))};
  }
  QORL_ALWAYS_INLINE static perm carry_perm(const std::uint8_t* table) noexcept {
    return {ops_avx512::load(table), ~__mmask64{0}};
  }
  QORL_ALWAYS_INLINE static __m512i apply(const perm& p, __m512i v) noexcept {
    return _mm512_maskz_permutexvar_epi8(p.keep, p.index, v);
  }
  // vpshufb: within 16-byte lanes, with a latency of two cycles to vpermb's
  // five; an index byte with the top bit set (`zero`) gives 0.
  static constexpr std::size_t in_lane_bytes = 16;
  QORL_ALWAYS_INLINE static __m512i apply_in_lane(const perm& p, __m512i v) noexcept {
    return _mm512_shuffle_epi8(v, p.index);
  }
};

}  // namespace
}  // namespace qorl::filters::x86

QORL_ASSERT_FILTER_LAYER(ops_layer, x86::ops_avx512, void)
QORL_ASSERT_FILTER_LAYER(ops_layer, x86::ops_avx512vbmi, void)
QORL_ASSERT_FILTER_LAYER(permute_layer, x86::prefix_avx512vbmi, x86::ops_avx512vbmi)
