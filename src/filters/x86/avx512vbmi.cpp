// AVX-512 VBMI kernels: Left and Gradient decode as prefix sums over 64
// bytes, with vpermb as the byte shifter (zero-masked) and masked tails; and
// the encoders that predict from the left, which take their left neighbours
// from the registers with vpermt2b.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx512vbmi)
#include "filters/generic/decode_prefix.hpp"
#include "filters/generic/encode.hpp"
#include "filters/x86/ops_avx512.hpp"

namespace qorl::filters::x86 {
QORL_DEFINE_FILTER_KERNEL(encode_left, avx512vbmi, generic::encode_left_plane<ops_avx512vbmi>)
QORL_DEFINE_FILTER_KERNEL(encode_paeth, avx512vbmi, generic::encode_paeth_plane<ops_avx512vbmi>)
QORL_DEFINE_FILTER_KERNEL(encode_gradient, avx512vbmi,
                          generic::encode_gradient_plane<ops_avx512vbmi>)
QORL_DEFINE_FILTER_KERNEL(decode_left, avx512vbmi,
                          generic::decode_left_plane<ops_avx512vbmi, prefix_avx512vbmi>)
QORL_DEFINE_FILTER_KERNEL(decode_gradient, avx512vbmi,
                          generic::decode_gradient_plane<ops_avx512vbmi, prefix_avx512vbmi>)
}  // namespace qorl::filters::x86
QORL_END_TARGET()
#endif
