// The AArch64 run-length kernels (Advanced SIMD, on every AArch64 CPU: built
// with the baseline flags, granted by the always-present `neon` level).
#pragma once

#include "cpu.hpp"
#include "rle/rle.hpp"

#if QORL_NEON_KERNELS
namespace qorl::rle::arm {

QORL_DECLARE_RLE_ENCODER(neon);
QORL_DECLARE_RLE_DECODER(neon);

}  // namespace qorl::rle::arm
#endif
