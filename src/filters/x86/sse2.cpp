// SSE2 kernels: the vertical encoders and Up decode, 16 bytes at a time.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "filters/predictors.hpp"

#define QORL_TARGET_STRING "sse2"
#define QORL_INLINE __attribute__((target(QORL_TARGET_STRING), always_inline)) inline
#define QORL_MASKED_TAILS 0
// The operations must come before the kernels that use them.
// clang-format off
#include "filters/x86/ops_sse.inl"
#include "filters/x86/filter_kernels.inl"
// clang-format on

namespace qorl::filters::x86 {
QORL_VERTICAL_KERNELS(sse2)
}  // namespace qorl::filters::x86
#endif
