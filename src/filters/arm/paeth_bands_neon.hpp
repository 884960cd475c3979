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

using generic::as_constant;

template <std::size_t S>
void decode_generic_bands(const std::uint8_t* src, std::uint8_t* dst,
                          const plane_shape& shape) noexcept {
  // Pixels of 4 bytes never get here (the element bands take them); their
  // instantiation is the price of one dispatch form.
  const bool constant = as_constant<3, 7>(shape.channels, [&](auto c) {
    generic::decode_paeth_bands<bands_neon, decltype(c)::value, S>(src, dst, shape);
  });
  if (!constant) generic::decode_paeth_bands<bands_neon, 0, S>(src, dst, shape);
}

}  // namespace
}  // namespace qorl::filters::arm
