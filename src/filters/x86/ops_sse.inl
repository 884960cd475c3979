// 16-byte vector operations for filter_kernels.inl (SSE2 and up). The file
// that includes this defines QORL_TARGET_STRING and QORL_INLINE first.
namespace qorl::filters::x86 {
namespace {

struct ops {
  using vec = __m128i;
  using mask = __m128i;  // 0xFF or 0x00 per byte
  static constexpr std::size_t width = 16;

  QORL_INLINE static vec load(const std::uint8_t* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  QORL_INLINE static void store(std::uint8_t* p, vec v) noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  // p aligned to the vector width.
  QORL_INLINE static void stream(std::uint8_t* p, vec v) noexcept {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  }
  QORL_INLINE static vec add(vec a, vec b) noexcept { return _mm_add_epi8(a, b); }
  QORL_INLINE static vec sub(vec a, vec b) noexcept { return _mm_sub_epi8(a, b); }
  QORL_INLINE static vec min(vec a, vec b) noexcept { return _mm_min_epu8(a, b); }
  QORL_INLINE static vec max(vec a, vec b) noexcept { return _mm_max_epu8(a, b); }
  QORL_INLINE static vec subs(vec a, vec b) noexcept { return _mm_subs_epu8(a, b); }
  QORL_INLINE static mask ge(vec a, vec b) noexcept {
    return _mm_cmpeq_epi8(_mm_max_epu8(a, b), a);
  }
  QORL_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
  }
  QORL_INLINE static vec broadcast(std::uint8_t b) noexcept {
    return _mm_set1_epi8(static_cast<char>(b));
  }
};

}  // namespace
}  // namespace qorl::filters::x86
