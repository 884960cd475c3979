#include "filters/filters.hpp"
#include "filters/frame.hpp"

namespace qorl::filters::scalar {

void encode_left(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  filter_plane<left_predictor, encode_direction>(src, dst, shape);
}
void decode_left(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  filter_plane<left_predictor, decode_direction>(src, dst, shape);
}
void encode_up(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  filter_plane<up_predictor, encode_direction>(src, dst, shape);
}
void decode_up(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  filter_plane<up_predictor, decode_direction>(src, dst, shape);
}
void encode_paeth(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  filter_plane<paeth_predictor, encode_direction>(src, dst, shape);
}
void decode_paeth(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  filter_plane<paeth_predictor, decode_direction>(src, dst, shape);
}
void encode_gradient(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  filter_plane<gradient_predictor, encode_direction>(src, dst, shape);
}
void decode_gradient(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  filter_plane<gradient_predictor, decode_direction>(src, dst, shape);
}

}  // namespace qorl::filters::scalar
