// The generic Paeth bands (filters/generic/paeth_bands.hpp) on the NEON
// band layer, for the channel counts that decode_paeth_neon gives them: 3,
// 5, 6, 7 and those of the ring (the others have bands of their own in
// paeth_decode_neon.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/arm/ops_neon.hpp"

// After everything it uses (see generic/before_target.hpp).
#include "filters/generic/paeth_plan.hpp"

namespace qorl::filters::arm {
namespace {

template <std::size_t S>
void decode_generic_bands(const std::uint8_t* src, std::uint8_t* dst,
                          const plane_shape& shape) noexcept {
  switch (shape.channels) {
    case 3:
      return generic::decode_paeth_bands<bands_neon, 3, S>(src, dst, shape);
    case 5:
      return generic::decode_paeth_bands<bands_neon, 5, S>(src, dst, shape);
    case 6:
      return generic::decode_paeth_bands<bands_neon, 6, S>(src, dst, shape);
    case 7:
      return generic::decode_paeth_bands<bands_neon, 7, S>(src, dst, shape);
    default:
      return generic::decode_paeth_bands<bands_neon, 0, S>(src, dst, shape);
  }
}

}  // namespace
}  // namespace qorl::filters::arm
