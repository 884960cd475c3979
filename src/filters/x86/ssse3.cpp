// SSSE3 kernels: Left and Gradient decode as prefix sums, with pshufb as
// the byte shifter (index bytes with the top bit set give zero).
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "filters/predictors.hpp"

#define QORL_TARGET_STRING "ssse3"
#define QORL_INLINE __attribute__((target(QORL_TARGET_STRING), always_inline)) inline
#define QORL_MASKED_TAILS 0
#define QORL_PREFIX_OPS 1
#include "filters/x86/ops_sse.inl"

namespace qorl::filters::x86 {
namespace {

struct prefix_ops {
  using perm = __m128i;
  static constexpr std::size_t lane_bytes = 16;  // shuffles cross the whole vector
  static constexpr std::size_t max_steps = 4;    // shifts by 1, 2, 4, 8
  static constexpr std::uint8_t zero = 0x80;
  QORL_INLINE static perm shift_perm(const std::uint8_t* table) noexcept {
    return ops::load(table);
  }
  QORL_INLINE static perm carry_perm(const std::uint8_t* table) noexcept {
    return ops::load(table);
  }
  QORL_INLINE static __m128i apply(perm p, __m128i v) noexcept { return _mm_shuffle_epi8(v, p); }
};

}  // namespace
}  // namespace qorl::filters::x86

#include "filters/x86/filter_kernels.inl"

namespace qorl::filters::x86 {
QORL_PREFIX_KERNELS(ssse3)
}  // namespace qorl::filters::x86
#endif
