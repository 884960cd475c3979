// AVX-512 VBMI kernels: Left and Gradient decode as prefix sums over 64
// bytes, with vpermb as the byte shifter (zero-masked) and masked tails; and
// the encoders that predict from the left, which take their left neighbours
// from the registers with vpermt2b (QORL_SHIFT_IN).
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "filters/predictors.hpp"

#define QORL_TARGET_STRING "avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,bmi,bmi2"
#define QORL_INLINE __attribute__((target(QORL_TARGET_STRING), always_inline)) inline
#define QORL_MASKED_TAILS 1
#define QORL_PREFIX_OPS 1
#define QORL_SHIFT_IN 1
#include "filters/x86/ops_avx512.inl"

namespace qorl::filters::x86 {
namespace {

struct prefix_ops {
  struct perm {
    __m512i index;
    __mmask64 keep;  // bytes whose index is not `zero`
  };
  static constexpr std::size_t lane_bytes = 64;  // shuffles cross the whole vector
  static constexpr std::size_t max_steps = 6;    // shifts by 1, 2, 4, 8, 16, 32
  static constexpr std::uint8_t zero = 0x80;
  QORL_INLINE static perm shift_perm(const std::uint8_t* table) noexcept {
    const __m512i index = ops::load(table);
    return {index, static_cast<__mmask64>(~_mm512_movepi8_mask(index))};
  }
  QORL_INLINE static perm carry_perm(const std::uint8_t* table) noexcept {
    return {ops::load(table), ~__mmask64{0}};
  }
  QORL_INLINE static __m512i apply(const perm& p, __m512i v) noexcept {
    return _mm512_maskz_permutexvar_epi8(p.keep, p.index, v);
  }
};

}  // namespace
}  // namespace qorl::filters::x86

#include "filters/x86/filter_kernels.inl"

namespace qorl::filters::x86 {
QORL_PREFIX_KERNELS(avx512vbmi)
QORL_LEFT_ENCODERS(avx512vbmi)
}  // namespace qorl::filters::x86
#endif
