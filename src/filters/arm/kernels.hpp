// The AArch64 filter kernels (Advanced SIMD). Every AArch64 CPU has Advanced
// SIMD, so the `neon` level's target region adds nothing to the baseline
// flags and cpu.cpp grants the level on every AArch64 CPU; the level exists
// so that the tests can turn the kernels off and run the scalar models, and
// so that a level beyond it has the same shape.
#pragma once

#include "cpu.hpp"
#include "filters/filters.hpp"

#if QORL_NEON_KERNELS
namespace qorl::filters::arm {

// neon.cpp: the vertical encoders, Up decode, and Left and Gradient decode
// as prefix sums; paeth_decode_neon.cpp: Paeth decode in bands of rows.
#define QORL_DECLARE_NEON_KERNELS(filter)                                 \
  void encode_##filter##_neon(const std::uint8_t* src, std::uint8_t* dst, \
                              const plane_shape& shape) noexcept;         \
  void decode_##filter##_neon(const std::uint8_t* src, std::uint8_t* dst, \
                              const plane_shape& shape) noexcept;
QORL_FILTERS(QORL_DECLARE_NEON_KERNELS)
#undef QORL_DECLARE_NEON_KERNELS

// The Paeth bands of decode_paeth_neon with the wider staggers
// (filters/generic/paeth_plan.hpp: for strides that would crowd a band's
// rows into a few cache sets), in a file of their own beside it
// (paeth_decode_neon_wide.cpp), so that no file takes long to compile. Each decodes rows [1,
// height) in bands, row 0 decoded; only decode_paeth_neon calls them.
void decode_paeth_bands_stagger8_neon(const std::uint8_t* src, std::uint8_t* dst,
                                      const plane_shape& shape) noexcept;
void decode_paeth_bands_stagger16_neon(const std::uint8_t* src, std::uint8_t* dst,
                                       const plane_shape& shape) noexcept;

}  // namespace qorl::filters::arm
#endif
