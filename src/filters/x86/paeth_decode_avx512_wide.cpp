// The joined Paeth bands in registers of four lanes of decode_paeth_avx512
// (paeth_decode_avx512.cpp) with rows 8 and 16 bytes apart, for strides that would crowd a band's
// rows into a few cache sets at narrower ones; in a file of their own so that no file takes long to
// compile.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx512)
#include "filters/generic/paeth_joined.hpp"
#include "filters/x86/bands_avx512.hpp"

namespace qorl::filters::x86 {

QORL_DEFINE_FILTER_KERNEL(decode_paeth_joined_skew8, avx512,
                          generic::decode_paeth_joined_by_channels<joined_avx512_x4, 8>)
QORL_DEFINE_FILTER_KERNEL(decode_paeth_joined_skew16, avx512,
                          generic::decode_paeth_joined_by_channels<joined_avx512_x4, 16>)

}  // namespace qorl::filters::x86

QORL_END_TARGET()
#endif  // QORL_X86_KERNELS
