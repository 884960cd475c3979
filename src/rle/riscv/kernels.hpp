// The riscv64 run-length kernels (RISC-V Vector 1.0): built with the
// baseline flags, compiled in the rvv target region (target.hpp), used only
// once the probe (cpu.cpp) has seen the vector extension.
#pragma once

#include "cpu.hpp"
#include "rle/rle.hpp"

#if QORL_RVV_KERNELS
namespace qorl::rle::riscv {

std::uint64_t encode_rvv(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                         std::uint64_t capacity) noexcept;
std::int64_t decode_rvv(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                        std::size_t capacity) noexcept;

}  // namespace qorl::rle::riscv
#endif
