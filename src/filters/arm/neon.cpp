// Advanced SIMD filter kernels, all of them the generic ones
// (filters/generic/) on NEON layers: the encoders and Up decode on the
// layer of four registers (ops_neon_x4, whose ld1/st1 move 64 bytes in one
// instruction), Left and Gradient decode as prefix sums on the 16-byte layer
// with tbl as the permute and, where the channel count divides 16, sums over
// pixels de-interleaved by ld4/st4 (prefix_neon.hpp). Paeth decode is in
// paeth_decode_neon.cpp.
#include "filters/arm/kernels.hpp"

#if QORL_NEON_KERNELS
#include <arm_neon.h>

#include "filters/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(neon)
#include "filters/arm/ops_neon.hpp"
#include "filters/arm/prefix_neon.hpp"
#include "filters/generic/decode_prefix.hpp"
#include "filters/generic/decode_up.hpp"
#include "filters/generic/encode.hpp"

namespace qorl::filters::arm {

void encode_left_neon(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept {
  generic::encode_left_plane<ops_neon_x4>(src, dst, shape);
}
void encode_up_neon(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  generic::encode_up_plane<ops_neon_x4>(src, dst, shape);
}
void encode_paeth_neon(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  generic::encode_paeth_plane<ops_neon_x4>(src, dst, shape);
}
void encode_gradient_neon(const std::uint8_t* src, std::uint8_t* dst,
                          const plane_shape& shape) noexcept {
  generic::encode_gradient_plane<ops_neon_x4>(src, dst, shape);
}
void decode_left_neon(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept {
  generic::decode_left_plane<ops_neon_prefix, prefix_neon>(src, dst, shape);
}
void decode_gradient_neon(const std::uint8_t* src, std::uint8_t* dst,
                          const plane_shape& shape) noexcept {
  generic::decode_gradient_plane<ops_neon_prefix, prefix_neon>(src, dst, shape);
}
void decode_up_neon(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  generic::decode_up_plane<ops_neon_x4, decode_left_neon>(src, dst, shape);
}

}  // namespace qorl::filters::arm
QORL_END_TARGET()
#endif  // QORL_NEON_KERNELS
