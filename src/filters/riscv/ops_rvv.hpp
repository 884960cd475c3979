// Fixed-width vector operations for the generic filter kernels on RISC-V
// Vector (RVV 1.0). The contract is the one of filters/generic/spans.hpp;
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
// Include inside an rvv target region; includes nothing.
#pragma once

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
};

// 32 bytes: two registers grouped at the least vector length, one register
// at 256 bits. Measured against 16 and 64 bytes in the pipeline model (see
// the architecture notes in docs/).
using ops_rvv = ops_rvv_fixed<32>;

}  // namespace
}  // namespace qorl::filters::riscv
