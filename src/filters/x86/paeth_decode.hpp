// The band decoders of each instruction set, for the x86 Paeth decode
// kernels to chain: each decodes rows [y, height) in bands as far as its band
// height allows and returns the first row it left, which a narrower kernel
// then continues.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/plane_shape.hpp"

namespace qorl::filters::x86 {

std::size_t decode_paeth_bands_sse41(const std::uint8_t* src, std::uint8_t* dst,
                                     const plane_shape& shape, std::size_t y) noexcept;
std::size_t decode_paeth_bands_avx2(const std::uint8_t* src, std::uint8_t* dst,
                                    const plane_shape& shape, std::size_t y) noexcept;

}  // namespace qorl::filters::x86
