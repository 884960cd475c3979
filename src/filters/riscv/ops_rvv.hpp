// Fixed-width vector operations for the generic filter kernels on RISC-V
// Vector (RVV 1.0). The contract is ops_layer (filters/generic/contracts.hpp,
// asserted at the foot of this file);
// the vectors are the compiler's generic vectors of `Width` bytes, not the
// intrinsics' types: those have no size (the vector length is the
// hardware's), so they cannot live in the arrays and structs the generic
// kernels keep vectors in. Compiled in the rvv target region, the compiler
// lowers each operation to vector instructions under a vsetvli of exactly
// Width bytes, with as many registers grouped as a vector length of 128
// bits needs (the least the extension allows). Nothing assumes the real
// vector length: on longer vectors each register is partly used, and the
// code is the same and correct at every length.
//
// Here: no masked tails (tails are scalar or an overlapping vector), no
// shifting in from a second register, compares that give all-ones bytes.
//
// Include inside an rvv target region; includes only
// filters/generic/contracts.hpp.
#pragma once

#include "filters/generic/contracts.hpp"

namespace qorl::filters::riscv {
namespace {

template <std::size_t Width>
struct ops_rvv_fixed {
  using vec = std::uint8_t __attribute__((vector_size(Width)));
  using mask = signed char __attribute__((vector_size(Width)));  // -1 or 0 per byte
  static constexpr std::size_t width = Width;
  static constexpr bool masked_tails = false;
  static constexpr bool shifts_in = false;

  QORL_ALWAYS_INLINE static vec load(const std::uint8_t* p) noexcept {
    vec v;
    __builtin_memcpy(&v, p, Width);
    return v;
  }
  QORL_ALWAYS_INLINE static void store(std::uint8_t* p, vec v) noexcept {
    __builtin_memcpy(p, &v, Width);
  }
  // No non-temporal store in the base vector extension.
  QORL_ALWAYS_INLINE static void stream(std::uint8_t* p, vec v) noexcept { store(p, v); }
  QORL_ALWAYS_INLINE static void fence() noexcept {}
  QORL_ALWAYS_INLINE static vec add(vec a, vec b) noexcept { return a + b; }
  QORL_ALWAYS_INLINE static vec sub(vec a, vec b) noexcept { return a - b; }
  QORL_ALWAYS_INLINE static vec subs(vec a, vec b) noexcept {
    return __builtin_elementwise_sub_sat(a, b);  // vssubu
  }
  QORL_ALWAYS_INLINE static vec min(vec a, vec b) noexcept {
    return __builtin_elementwise_min(a, b);
  }
  QORL_ALWAYS_INLINE static vec max(vec a, vec b) noexcept {
    return __builtin_elementwise_max(a, b);
  }
  QORL_ALWAYS_INLINE static mask ge(vec a, vec b) noexcept { return a >= b; }
  QORL_ALWAYS_INLINE static mask lt(vec a, vec b) noexcept { return a < b; }
  // A compare becomes a mask register and select a vmerge.
  QORL_ALWAYS_INLINE static vec select(mask m, vec a, vec b) noexcept { return m ? a : b; }
  QORL_ALWAYS_INLINE static vec broadcast(std::uint8_t b) noexcept { return vec{} + b; }
  // For paeth_by_intervals (generic/paeth.hpp): saturating add, floor(v / 2).
  QORL_ALWAYS_INLINE static vec adds(vec a, vec b) noexcept {
    return __builtin_elementwise_add_sat(a, b);  // vsaddu
  }
  QORL_ALWAYS_INLINE static vec halve(vec v) noexcept { return v >> 1; }
};

// The layer of the Paeth band decoder (filters/generic/paeth_bands.hpp):
// one 16-byte lane per vector, the band's sixteen rows side by side. The
// transposes and the shift up are constant shuffles, which become slides
// and gathers.
struct bands_rvv : ops_rvv_fixed<16> {
  using part = vec;  // one lane
  using part_ops = ops_rvv_fixed<16>;
  static constexpr std::size_t lanes = 1;

  QORL_ALWAYS_INLINE static vec zero() noexcept { return vec{}; }
  QORL_ALWAYS_INLINE static vec combine(const part* p) noexcept { return p[0]; }
  template <std::size_t lane>
  QORL_ALWAYS_INLINE static part lane_of(vec v) noexcept {
    return v;
  }
  // Bytes 0-7 (lo) or 8-15 (hi) of a and b, alternating.
  QORL_ALWAYS_INLINE static vec interleave_lo(vec a, vec b) noexcept {
    return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  }
  QORL_ALWAYS_INLINE static vec interleave_hi(vec a, vec b) noexcept {
    return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15,
                                   31);
  }
  // Moved up by one byte, 0 coming in at byte 0.
  QORL_ALWAYS_INLINE static vec shift_up(vec v) noexcept {
    return __builtin_shufflevector(vec{}, v, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                   29, 30);
  }
};

// 32 bytes: two registers grouped at the least vector length, one register
// at 256 bits. On the llvm-mca model of a 128-bit core (sifive-p670), ratio
// to an RVV copy loop, Up encode / Gradient encode / Paeth encode / Up
// decode: 16 bytes 1.69 / 5.52 / 10.5 / 2.44; 32 bytes 1.25 / 2.50 / 6.23 /
// 1.47; 64 bytes 1.25 / 2.74 / 6.07 / 1.25 (groups of four registers, eight
// such groups in all); 128 bytes 1.75 / 4.23 / 8.90 / 1.25 (spills).
using ops_rvv = ops_rvv_fixed<32>;

// 128 bytes for the rvv512 level, whose target guarantees registers of 64
// bytes: two grouped, as 32 bytes take at the least vector length. On the
// model of a 512-bit core (sifive-x280) Up encode then takes 2.65 times an
// RVV copy loop where 32 bytes take 10.6.
using ops_rvv512 = ops_rvv_fixed<128>;

}  // namespace
}  // namespace qorl::filters::riscv

QORL_ASSERT_FILTER_LAYER(ops_layer, riscv::ops_rvv_fixed<16>, void)
QORL_ASSERT_FILTER_LAYER(ops_layer, riscv::ops_rvv, void)
QORL_ASSERT_FILTER_LAYER(ops_layer, riscv::ops_rvv512, void)
QORL_ASSERT_FILTER_LAYER(paeth_band_layer, riscv::bands_rvv, void)
