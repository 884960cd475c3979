// 64-byte vector operations with mask registers for filter_kernels.inl
// (AVX-512 BW). Tails are masked loads and stores: masked-off bytes are
// neither read nor written, so they cannot fault either. The file that
// includes this defines QORL_TARGET_STRING and QORL_INLINE first.
namespace qorl::filters::x86 {
namespace {

struct ops {
  using vec = __m512i;
  using mask = __mmask64;
  static constexpr std::size_t width = 64;

  QORL_INLINE static mask first(std::size_t n) noexcept {  // bytes [0, n), n < 64
    return (std::uint64_t{1} << n) - 1;
  }
  QORL_INLINE static vec load(const std::uint8_t* p) noexcept { return _mm512_loadu_si512(p); }
  QORL_INLINE static vec load_masked(const std::uint8_t* p, mask m) noexcept {
    return _mm512_maskz_loadu_epi8(m, p);
  }
  QORL_INLINE static void store_masked(std::uint8_t* p, vec v, mask m) noexcept {
    _mm512_mask_storeu_epi8(p, m, v);
  }
  QORL_INLINE static void store(std::uint8_t* p, vec v) noexcept { _mm512_storeu_si512(p, v); }
  QORL_INLINE static vec load_part(const std::uint8_t* p, std::size_t n) noexcept {
    return _mm512_maskz_loadu_epi8(first(n), p);
  }
  QORL_INLINE static void store_part(std::uint8_t* p, vec v, std::size_t n) noexcept {
    _mm512_mask_storeu_epi8(p, first(n), v);
  }
  // p aligned to the vector width.
  QORL_INLINE static void stream(std::uint8_t* p, vec v) noexcept {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v);
  }
  QORL_INLINE static vec add(vec a, vec b) noexcept { return _mm512_add_epi8(a, b); }
  QORL_INLINE static vec sub(vec a, vec b) noexcept { return _mm512_sub_epi8(a, b); }
  QORL_INLINE static vec min(vec a, vec b) noexcept { return _mm512_min_epu8(a, b); }
  QORL_INLINE static vec max(vec a, vec b) noexcept { return _mm512_max_epu8(a, b); }
  QORL_INLINE static vec subs(vec a, vec b) noexcept { return _mm512_subs_epu8(a, b); }
  QORL_INLINE static mask ge(vec a, vec b) noexcept { return _mm512_cmpge_epu8_mask(a, b); }
  QORL_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return _mm512_mask_blend_epi8(m, b, a);
  }
  QORL_INLINE static vec broadcast(std::uint8_t b) noexcept {
    return _mm512_set1_epi8(static_cast<char>(b));
  }
#if defined(QORL_SHIFT_IN)
  // shift_in(prev, cur, shift_in_index(k)): the 64 bytes that start k bytes
  // before cur, from the concatenation prev, cur (VBMI), 1 <= k <= 64.
  QORL_INLINE static vec shift_in_index(std::size_t k) noexcept {
    const __m512i bytes = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm512_add_epi8(bytes, broadcast(static_cast<std::uint8_t>(width - k)));
  }
  QORL_INLINE static vec shift_in(vec prev, vec cur, vec index) noexcept {
    return _mm512_permutex2var_epi8(prev, index, cur);
  }
#endif
};

}  // namespace
}  // namespace qorl::filters::x86
