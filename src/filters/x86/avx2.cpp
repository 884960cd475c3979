// AVX2 kernels: the vertical encoders and Up decode, 32 bytes at a time.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "filters/predictors.hpp"

#define QORL_TARGET_STRING "avx2"
#define QORL_INLINE __attribute__((target(QORL_TARGET_STRING), always_inline)) inline
#define QORL_MASKED_TAILS 0

namespace qorl::filters::x86 {
namespace {

struct ops {
  using vec = __m256i;
  using mask = __m256i;  // 0xFF or 0x00 per byte
  static constexpr std::size_t width = 32;

  QORL_INLINE static vec load(const std::uint8_t* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  QORL_INLINE static void store(std::uint8_t* p, vec v) noexcept {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  // p aligned to the vector width.
  QORL_INLINE static void stream(std::uint8_t* p, vec v) noexcept {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
  }
  QORL_INLINE static vec add(vec a, vec b) noexcept { return _mm256_add_epi8(a, b); }
  QORL_INLINE static vec sub(vec a, vec b) noexcept { return _mm256_sub_epi8(a, b); }
  QORL_INLINE static vec min(vec a, vec b) noexcept { return _mm256_min_epu8(a, b); }
  QORL_INLINE static vec max(vec a, vec b) noexcept { return _mm256_max_epu8(a, b); }
  QORL_INLINE static vec subs(vec a, vec b) noexcept { return _mm256_subs_epu8(a, b); }
  QORL_INLINE static mask ge(vec a, vec b) noexcept {
    return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a);
  }
  QORL_INLINE static vec select(mask m, vec a, vec b) noexcept {
    return _mm256_blendv_epi8(b, a, m);
  }
  QORL_INLINE static vec broadcast(std::uint8_t b) noexcept {
    return _mm256_set1_epi8(static_cast<char>(b));
  }
};

}  // namespace
}  // namespace qorl::filters::x86

#include "filters/x86/filter_kernels.inl"

namespace qorl::filters::x86 {
QORL_VERTICAL_KERNELS(avx2)
}  // namespace qorl::filters::x86
#endif
