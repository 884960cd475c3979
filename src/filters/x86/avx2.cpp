// AVX2 kernels: the vertical encoders and Up decode, 32 bytes at a time; and
// Left and Gradient decode as prefix sums over two 16-byte lanes, with
// vpshufb as the in-lane byte shifter and vperm2i128 to cross the lanes.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx2)
#include "filters/generic/decode_prefix.hpp"
#include "filters/generic/decode_up.hpp"
#include "filters/generic/encode.hpp"
#include "filters/x86/ops_avx2.hpp"

namespace qorl::filters::x86 {
QORL_DEFINE_FILTER_KERNEL(encode_left, avx2, generic::encode_left_plane<ops_avx2>)
QORL_DEFINE_FILTER_KERNEL(encode_up, avx2, generic::encode_up_plane<ops_avx2>)
QORL_DEFINE_FILTER_KERNEL(encode_paeth, avx2, generic::encode_paeth_plane<ops_avx2>)
QORL_DEFINE_FILTER_KERNEL(encode_gradient, avx2, generic::encode_gradient_plane<ops_avx2>)
QORL_DEFINE_FILTER_KERNEL(decode_up, avx2, generic::decode_up_plane<ops_avx2, decode_left_avx2>)

QORL_DEFINE_FILTER_KERNEL(decode_left, avx2, generic::decode_left_plane<ops_avx2, prefix_avx2>)
QORL_DEFINE_FILTER_KERNEL(decode_gradient, avx2,
                          generic::decode_gradient_plane<ops_avx2, prefix_avx2>)
}  // namespace qorl::filters::x86
QORL_END_TARGET()
#endif
