// AVX-512 run-length kernels (F, BW, VL and DQ).
//
// The shape of the AVX2 kernels (see skeleton.hpp) on sixteen lanes, with
// what the mask registers add: boundaries come straight out of a compare as
// a bit mask, the first pass reads the last partial vector with a masked
// load instead of a scalar loop, and the decoder writes every run of up to
// sixteen values, and the end of every longer one, with one masked store of
// exactly the run's length, with no branch on the length.
#include "rle/x86/kernels.hpp"

#if QORL_X86_KERNELS
#include <immintrin.h>

#include "rle/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(avx512)
#include "rle/generic/skeleton.hpp"
#include "rle/x86/avx512_isa.hpp"

namespace qorl::rle::x86 {

QORL_DEFINE_RLE_ENCODER(avx512, avx512)
QORL_DEFINE_RLE_DECODER(avx512, avx512)

}  // namespace qorl::rle::x86
QORL_END_TARGET()
#endif
