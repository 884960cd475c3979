// The Paeth bands of decode_paeth_avx2 (paeth_decode_avx2.cpp) with rows 8 and 16 bytes apart, for
// strides that would crowd a band's rows into a few cache sets at narrower ones; in a file of their
// own so that no file takes long to compile.
#include "filters/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx2)
#include "filters/generic/paeth_plan.hpp"
#include "filters/x86/ops_avx2.hpp"

namespace qorl::filters::x86 {

QORL_DEFINE_FILTER_KERNEL(decode_paeth_bands_stagger8, avx2,
                          generic::decode_paeth_bands_by_channels<bands_avx2, 8>)
QORL_DEFINE_FILTER_KERNEL(decode_paeth_bands_stagger16, avx2,
                          generic::decode_paeth_bands_by_channels<bands_avx2, 16>)

}  // namespace qorl::filters::x86

QORL_END_TARGET()
#endif  // QORL_X86_KERNELS
