// Entry points of the filters module. They run the scalar code until the
// vector kernels are selected here at run time.
#include "filters/filters.hpp"

namespace qorl::filters {

void encode_left(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  scalar::encode_left(src, dst, shape);
}
void decode_left(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  scalar::decode_left(src, dst, shape);
}
void encode_up(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  scalar::encode_up(src, dst, shape);
}
void decode_up(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  scalar::decode_up(src, dst, shape);
}
void encode_paeth(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  scalar::encode_paeth(src, dst, shape);
}
void decode_paeth(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  scalar::decode_paeth(src, dst, shape);
}
void encode_gradient(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  scalar::encode_gradient(src, dst, shape);
}
void decode_gradient(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  scalar::decode_gradient(src, dst, shape);
}

}  // namespace qorl::filters
