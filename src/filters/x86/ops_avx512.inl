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
  QORL_INLINE static void store(std::uint8_t* p, vec v) noexcept { _mm512_storeu_si512(p, v); }
  QORL_INLINE static vec load_part(const std::uint8_t* p, std::size_t n) noexcept {
    return _mm512_maskz_loadu_epi8(first(n), p);
  }
  QORL_INLINE static void store_part(std::uint8_t* p, vec v, std::size_t n) noexcept {
    _mm512_mask_storeu_epi8(p, first(n), v);
  }
  QORL_INLINE static vec add(vec a, vec b) noexcept { return _mm512_add_epi8(a, b); }
  QORL_INLINE static vec sub(vec a, vec b) noexcept { return _mm512_sub_epi8(a, b); }
  QORL_INLINE static vec min(vec a, vec b) noexcept { return _mm512_min_epu8(a, b); }
  QORL_INLINE static vec max(vec a, vec b) noexcept { return _mm512_max_epu8(a, b); }
  QORL_INLINE static vec adds(vec a, vec b) noexcept { return _mm512_adds_epu8(a, b); }
  QORL_INLINE static mask eq(vec a, vec b) noexcept { return _mm512_cmpeq_epi8_mask(a, b); }
  QORL_INLINE static mask mask_and(mask a, mask b) noexcept { return a & b; }
  QORL_INLINE static mask mask_eq(mask a, mask b) noexcept { return ~(a ^ b); }
  QORL_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return _mm512_mask_blend_epi8(m, b, a);
  }
  QORL_INLINE static vec broadcast(std::uint8_t b) noexcept {
    return _mm512_set1_epi8(static_cast<char>(b));
  }
};

}  // namespace
}  // namespace qorl::filters::x86
