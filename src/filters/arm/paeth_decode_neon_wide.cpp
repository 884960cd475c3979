// The Paeth bands of decode_paeth_neon (paeth_decode_neon.cpp) with rows 8
// and 16 bytes apart, for strides that would crowd a band's rows into a few
// cache sets at narrower ones; in a file of their own so that no file takes
// long to compile.
#include "filters/arm/kernels.hpp"

#if QORL_NEON_KERNELS
#include <arm_neon.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(neon)
#include "filters/arm/paeth_bands_neon.hpp"

namespace qorl::filters::arm {

void decode_paeth_bands_stagger8_neon(const std::uint8_t* src, std::uint8_t* dst,
                                      const plane_shape& shape) noexcept {
  decode_generic_bands<8>(src, dst, shape);
}

void decode_paeth_bands_stagger16_neon(const std::uint8_t* src, std::uint8_t* dst,
                                       const plane_shape& shape) noexcept {
  decode_generic_bands<16>(src, dst, shape);
}

}  // namespace qorl::filters::arm
QORL_END_TARGET()
#endif  // QORL_NEON_KERNELS
