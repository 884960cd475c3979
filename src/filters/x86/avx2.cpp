// AVX2 kernels: the vertical encoders and Up decode, 32 bytes at a time;
// and Left and Gradient decode as prefix sums over two 16-byte lanes, with
// vpshufb as the in-lane byte shifter and vperm2i128 to cross the lanes.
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
#define QORL_PREFIX_OPS 1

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

struct prefix_ops {
  using perm = __m256i;
  static constexpr std::size_t lane_bytes = 16;
  static constexpr std::size_t max_steps = 4;  // shifts by 1, 2, 4, 8 in each lane
  static constexpr std::uint8_t zero = 0x80;
  QORL_INLINE static perm shift_perm(const std::uint8_t* table) noexcept {
    return ops::load(table);
  }
  QORL_INLINE static perm carry_perm(const std::uint8_t* table) noexcept {
    return ops::load(table);
  }
  // vpshufb takes the low four bits of each index within its own lane.
  QORL_INLINE static __m256i apply(perm p, __m256i v) noexcept { return _mm256_shuffle_epi8(v, p); }
  // p applied to (0, low lane of v) and to (high lane, high lane of v).
  QORL_INLINE static __m256i from_low_lane(perm p, __m256i v) noexcept {
    return _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x08), p);
  }
  QORL_INLINE static __m256i from_high_lane(perm p, __m256i v) noexcept {
    return _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x11), p);
  }
  // 16 to 31 channels: the SSSE3 kernels' 16-byte vertical spans.
  static void narrow_fallback(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                              bool gradient) noexcept {
    if (gradient) {
      decode_gradient_ssse3(src, dst, shape);
    } else {
      decode_left_ssse3(src, dst, shape);
    }
  }
};

}  // namespace
}  // namespace qorl::filters::x86

#include "filters/x86/filter_kernels.inl"

namespace qorl::filters::x86 {
QORL_VERTICAL_KERNELS(avx2)
QORL_PREFIX_KERNELS(avx2)
}  // namespace qorl::filters::x86
#endif
