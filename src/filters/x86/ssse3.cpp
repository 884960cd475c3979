// SSSE3 kernels: Left and Gradient decode as prefix sums, with pshufb as the
// byte shifter.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(ssse3)
#include "filters/generic/decode_prefix.hpp"
#include "filters/x86/ops_sse.hpp"

namespace qorl::filters::x86 {
QORL_DEFINE_FILTER_KERNEL(decode_left, ssse3, generic::decode_left_plane<ops_sse2, prefix_ssse3>)
QORL_DEFINE_FILTER_KERNEL(decode_gradient, ssse3,
                          generic::decode_gradient_plane<ops_sse2, prefix_ssse3>)
}  // namespace qorl::filters::x86
QORL_END_TARGET()
#endif
