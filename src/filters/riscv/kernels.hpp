// The riscv64 filter kernels (RISC-V Vector 1.0). Each file is built with the
// baseline flags (rv64gc) and compiles its kernels in the rvv target region
// (target.hpp), so the library runs on any riscv64 CPU and uses the
// kernels only where the probe (cpu.cpp) has seen the vector extension.
#pragma once

#include "cpu.hpp"
#include "filters/filters.hpp"

#if QORL_RVV_KERNELS
namespace qorl::filters::riscv {

// rvv.cpp: the vertical encoders and Up decode on the generic kernels.
QORL_DECLARE_FILTER_KERNEL(encode_left_rvv);
QORL_DECLARE_FILTER_KERNEL(encode_up_rvv);
QORL_DECLARE_FILTER_KERNEL(encode_paeth_rvv);
QORL_DECLARE_FILTER_KERNEL(encode_gradient_rvv);
QORL_DECLARE_FILTER_KERNEL(decode_up_rvv);

// prefix_rvv.cpp: Left and Gradient decode as running sums at the
// hardware's vector length.
QORL_DECLARE_FILTER_KERNEL(decode_left_rvv);
QORL_DECLARE_FILTER_KERNEL(decode_gradient_rvv);

// rvv512.cpp: the same encoders on 128-byte vectors, for vectors of 512
// bits or more.
QORL_DECLARE_FILTER_KERNEL(encode_left_rvv512);
QORL_DECLARE_FILTER_KERNEL(encode_up_rvv512);
QORL_DECLARE_FILTER_KERNEL(encode_paeth_rvv512);
QORL_DECLARE_FILTER_KERNEL(encode_gradient_rvv512);

// paeth_decode_rvv.cpp: Paeth decode in bands of rows.
QORL_DECLARE_FILTER_KERNEL(decode_paeth_rvv);

}  // namespace qorl::filters::riscv
#endif
