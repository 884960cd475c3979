// AVX-512 BW kernels: the vertical encoders and Up decode, 64 bytes at a
// time, with masked tails.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx512)
#include "filters/generic/decode_up.hpp"
#include "filters/generic/encode.hpp"
#include "filters/x86/ops_avx512.hpp"

namespace qorl::filters::x86 {
QORL_DEFINE_FILTER_KERNEL(encode_left, avx512, generic::encode_left_plane<ops_avx512>)
QORL_DEFINE_FILTER_KERNEL(encode_up, avx512, generic::encode_up_plane<ops_avx512>)
QORL_DEFINE_FILTER_KERNEL(encode_paeth, avx512, generic::encode_paeth_plane<ops_avx512>)
QORL_DEFINE_FILTER_KERNEL(encode_gradient, avx512, generic::encode_gradient_plane<ops_avx512>)
QORL_DEFINE_FILTER_KERNEL(decode_up, avx512, generic::decode_up_plane<ops_avx512, decode_left_avx2>)
}  // namespace qorl::filters::x86
QORL_END_TARGET()
#endif
