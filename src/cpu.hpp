// CPU feature probe. The features are probed once and cached; kernels are
// chosen from them through self-resolving function pointers (see the
// dispatch code of each module), so nothing runs at load time and no call
// after the first one probes the CPU again.
#pragma once

#include <cstdint>

namespace qorl::cpu {

// Instruction-set levels the library has kernels for. A bit is set only when
// both the CPU and the operating system support it (for AVX2 and AVX-512 the
// OS must save the wider registers).
enum feature : std::uint32_t {
  sse2 = 1u << 0,
  ssse3 = 1u << 1,
  sse41 = 1u << 2,
  avx2 = 1u << 3,      // AVX2 with BMI1 and BMI2
  avx512bw = 1u << 4,  // AVX-512 F, BW, VL and DQ
  avx512vbmi = 1u << 5,
};

// The supported features of this CPU. Cheap after the first call.
[[nodiscard]] std::uint32_t features() noexcept;

// True when every feature in `wanted` is supported.
[[nodiscard]] inline bool has(std::uint32_t wanted) noexcept {
  return (features() & wanted) == wanted;
}

#if defined(QORL_TESTING)
// Test builds only: restricts the features that features() reports to those
// in `mask`, so that a test run exercises a lower kernel level. Must be called
// before the first call into the library; kernels chosen earlier stay chosen.
void limit_features_for_testing(std::uint32_t mask) noexcept;
#endif

}  // namespace qorl::cpu
