// Paeth decoding over several rows at once.
//
// Paeth decode is serial along a row: every sample needs its left neighbour
// first. Row y + 1 only needs row y up to one pixel further right, so row
// y + 1 can run one pixel behind row y, and K rows decoded in such a staggered
// wavefront form K independent dependency chains. The kernels here exploit
// that; each produces exactly the bytes of the plain frame (scalar.cpp), in
// place included. This file has the portable decoder (four rows interleaved
// in scalar code) and the scalar pieces the vector kernels share. The vector
// design, in 16-byte terms, is the top comment of generic/paeth_bands.hpp:
// sixteen rows side by side in a vector, one byte of each per step, 16 x 16
// transposes in and out; pixels of 16 bytes or more by chunks, without
// transposes; on AVX-512 one band across a whole register, with masked
// edges (generic/paeth_joined.hpp). The x86 kernels (x86/paeth_decode_*.cpp)
// are declared in x86/kernels.hpp, the AArch64 one in arm/kernels.hpp, the
// RISC-V one in riscv/kernels.hpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/plane_shape.hpp"

namespace qorl::filters {

// Portable version: four rows interleaved in scalar code.
void decode_paeth_rows(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept;

// Decodes pixels [x_begin, x_end) of row y >= 1 one after the other, given
// that row y - 1 and pixels [0, x_begin) of row y are already decoded. The
// vector kernels use it for the ends of their staggered bands.
void decode_paeth_row_span(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                           std::size_t y, std::size_t x_begin, std::size_t x_end) noexcept;

// Decodes rows [y_begin, height) with decode_paeth_rows' interleaving, given
// that all rows above y_begin (y_begin >= 1) are decoded.
void decode_paeth_rows_from(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                            std::size_t y_begin) noexcept;

}  // namespace qorl::filters
