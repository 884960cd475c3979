// AVX-512 BW kernels: the vertical encoders and Up decode, 64 bytes at a
// time, with masked tails.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "filters/predictors.hpp"

#define QORL_TARGET_STRING "avx512f,avx512bw,avx512vl,avx512dq,bmi,bmi2"
#define QORL_INLINE __attribute__((target(QORL_TARGET_STRING), always_inline)) inline
#define QORL_MASKED_TAILS 1
// The operations must come before the kernels that use them.
// clang-format off
#include "filters/x86/ops_avx512.inl"
#include "filters/x86/filter_kernels.inl"
// clang-format on

namespace qorl::filters::x86 {
QORL_VERTICAL_KERNELS(avx512)
}  // namespace qorl::filters::x86
#endif
