// The x86-64 run-length kernels, one source file per level. Each file is
// built with the baseline flags and compiles its kernels in a target region
// (target.hpp); dispatch.cpp picks one at run time.
#pragma once

#include "cpu.hpp"
#include "rle/rle.hpp"

#if QORL_X86_KERNELS
namespace qorl::rle::x86 {

QORL_DECLARE_RLE_ENCODER(sse2);
QORL_DECLARE_RLE_DECODER(sse2);
QORL_DECLARE_RLE_ENCODER(avx2);
QORL_DECLARE_RLE_DECODER(avx2);
QORL_DECLARE_RLE_ENCODER(avx512);
QORL_DECLARE_RLE_DECODER(avx512);
// With VBMI the encoder writes vectors of short runs without a loop over
// them; the decoder is that of avx512.cpp.
QORL_DECLARE_RLE_ENCODER(avx512vbmi);

}  // namespace qorl::rle::x86
#endif
