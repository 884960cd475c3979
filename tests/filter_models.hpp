// The eight exported filter functions side by side with the library's plain
// scalar code for each, the model every fast kernel must agree with. Linked
// against the test objects, which hold the internal scalar functions.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "filters/filters.hpp"
#include "filters/plane_shape.hpp"
#include "qorl_core.h"

namespace qorl::test {

using exported_filter_fn = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t,
                                    std::int32_t) noexcept;

struct filter_under_test {
  std::string_view name;
  exported_filter_fn encode;
  exported_filter_fn decode;
  filters::filter_fn model_encode;
  filters::filter_fn model_decode;
};

inline constexpr std::array<filter_under_test, 4> filters_under_test{{
    {"left", qorl_encode_left, qorl_decode_left, filters::scalar::encode_left,
     filters::scalar::decode_left},
    {"up", qorl_encode_up, qorl_decode_up, filters::scalar::encode_up, filters::scalar::decode_up},
    {"paeth", qorl_encode_paeth, qorl_decode_paeth, filters::scalar::encode_paeth,
     filters::scalar::decode_paeth},
    {"gradient", qorl_encode_gradient, qorl_decode_gradient, filters::scalar::encode_gradient,
     filters::scalar::decode_gradient},
}};

// Runs a scalar model on a shape given as the exported functions take it.
// Shapes that describe no samples do nothing, as in the library.
inline void run_model(filters::filter_fn model, const std::uint8_t* src, std::uint8_t* dst,
                      std::int32_t width, std::int32_t height, std::int32_t channels) noexcept {
  if (const auto shape = filters::make_plane_shape(width, height, channels)) {
    model(src, dst, *shape);
  }
}

}  // namespace qorl::test
