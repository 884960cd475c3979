// SSE2 kernels: the vertical encoders and Up decode, 16 bytes at a time.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(sse2)
#include "filters/generic/decode_up.hpp"
#include "filters/generic/encode.hpp"
#include "filters/x86/ops_sse.hpp"

namespace qorl::filters::x86 {
QORL_DEFINE_FILTER_KERNEL(encode_left, sse2, generic::encode_left_plane<ops_sse2>)
QORL_DEFINE_FILTER_KERNEL(encode_up, sse2, generic::encode_up_plane<ops_sse2>)
QORL_DEFINE_FILTER_KERNEL(encode_paeth, sse2, generic::encode_paeth_plane<ops_sse2>)
QORL_DEFINE_FILTER_KERNEL(encode_gradient, sse2, generic::encode_gradient_plane<ops_sse2>)
QORL_DEFINE_FILTER_KERNEL(decode_up, sse2, generic::decode_up_plane<ops_sse2>)
}  // namespace qorl::filters::x86
QORL_END_TARGET()
#endif
