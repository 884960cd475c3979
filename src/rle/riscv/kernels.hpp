// The riscv64 run-length kernels (RISC-V Vector 1.0): built with the
// baseline flags, compiled in the rvv target region (target.hpp), used only
// once the probe (cpu.cpp) has seen the vector extension.
#pragma once

#include "cpu.hpp"
#include "rle/rle.hpp"

#if QORL_RVV_KERNELS
namespace qorl::rle::riscv {

QORL_DECLARE_RLE_ENCODER(rvv);
QORL_DECLARE_RLE_DECODER(rvv);

}  // namespace qorl::rle::riscv
#endif
