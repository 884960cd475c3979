// The exported C boundary. Each entry point widens its sizes, refuses shapes
// that describe no samples, and hands over to its module.
#include "qorl_core.h"

#include "filters/filters.hpp"
#include "filters/plane_shape.hpp"

namespace {

void run_filter(qorl::filters::filter_fn filter, const std::uint8_t* src, std::uint8_t* dst,
                std::int32_t width, std::int32_t height, std::int32_t channels) noexcept {
  if (const auto shape = qorl::filters::make_plane_shape(width, height, channels)) {
    filter(src, dst, *shape);
  }
}

}  // namespace

extern "C" {

QORL_API void qorl_encode_left(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                               int32_t channels) noexcept {
  run_filter(qorl::filters::encode_left, src, dst, width, height, channels);
}

QORL_API void qorl_decode_left(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                               int32_t channels) noexcept {
  run_filter(qorl::filters::decode_left, src, dst, width, height, channels);
}

QORL_API void qorl_encode_up(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                             int32_t channels) noexcept {
  run_filter(qorl::filters::encode_up, src, dst, width, height, channels);
}

QORL_API void qorl_decode_up(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                             int32_t channels) noexcept {
  run_filter(qorl::filters::decode_up, src, dst, width, height, channels);
}

QORL_API void qorl_encode_paeth(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                int32_t channels) noexcept {
  run_filter(qorl::filters::encode_paeth, src, dst, width, height, channels);
}

QORL_API void qorl_decode_paeth(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                int32_t channels) noexcept {
  run_filter(qorl::filters::decode_paeth, src, dst, width, height, channels);
}

QORL_API void qorl_encode_gradient(const uint8_t* src, uint8_t* dst, int32_t width,
                                   int32_t height, int32_t channels) noexcept {
  run_filter(qorl::filters::encode_gradient, src, dst, width, height, channels);
}

QORL_API void qorl_decode_gradient(const uint8_t* src, uint8_t* dst, int32_t width,
                                   int32_t height, int32_t channels) noexcept {
  run_filter(qorl::filters::decode_gradient, src, dst, width, height, channels);
}

}  // extern "C"
