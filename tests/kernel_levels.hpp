// The kernel levels a test or fuzz run can force: the CPU features the
// library may use, and the feature this CPU needs to run the level at all.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu.hpp"

namespace qorl::test {

struct kernel_level {
  std::string_view name;
  std::uint32_t mask;    // features the library may use
  std::uint32_t needed;  // features the CPU must have for the level to mean anything
};

inline constexpr std::uint32_t all_features = ~0u;
inline constexpr std::uint32_t up_to_sse41 = cpu::sse2 | cpu::ssse3 | cpu::sse41;

inline constexpr kernel_level kernel_levels[] = {
    {"native", all_features, 0},
    {"scalar", 0, 0},
    {"sse2", cpu::sse2, cpu::sse2},
    {"sse41", up_to_sse41, cpu::sse41},
    {"avx2", up_to_sse41 | cpu::avx2, cpu::avx2},
    {"avx512", all_features, cpu::avx512bw},
};

// The level of that name, or nullptr.
inline const kernel_level* find_kernel_level(std::string_view name) noexcept {
  for (const kernel_level& l : kernel_levels) {
    if (l.name == name) return &l;
  }
  return nullptr;
}

}  // namespace qorl::test
