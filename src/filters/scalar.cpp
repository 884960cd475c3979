// The scalar models: each filter function as the shared walk (frame.hpp)
// with the filter's predictor; and the first row that the vector decoders
// share.
#include "filters/filters.hpp"
#include "filters/frame.hpp"

namespace qorl::filters::scalar {

#define QORL_DEFINE_MODELS(filter)                                       \
  void encode_##filter(const std::uint8_t* src, std::uint8_t* dst,       \
                       const plane_shape& shape) noexcept {              \
    filter_plane<filter##_predictor, encode_direction>(src, dst, shape); \
  }                                                                      \
  void decode_##filter(const std::uint8_t* src, std::uint8_t* dst,       \
                       const plane_shape& shape) noexcept {              \
    filter_plane<filter##_predictor, decode_direction>(src, dst, shape); \
  }
QORL_FILTERS(QORL_DEFINE_MODELS)
#undef QORL_DEFINE_MODELS

}  // namespace qorl::filters::scalar

namespace qorl::filters {

void decode_first_row(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept {
  const std::size_t c = shape.channels;
  for (std::size_t i = 0; i < c; ++i) dst[i] = static_cast<std::uint8_t>(src[i] + start_bias);
  for (std::size_t i = c; i < shape.stride; ++i) {
    dst[i] = static_cast<std::uint8_t>(src[i] + dst[i - c]);
  }
}

}  // namespace qorl::filters
