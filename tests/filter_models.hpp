// The eight exported filter functions side by side with the library's plain
// scalar code for each, the model every fast kernel must agree with. Linked
// against the test objects, which hold the internal scalar functions.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "filter_api.hpp"
#include "filters/filters.hpp"
#include "filters/plane_shape.hpp"

namespace qorl::test {

// An exported filter (from the table in filter_api.hpp) with its scalar model.
struct filter_under_test {
  std::string_view name;
  api_filter_fn encode;
  api_filter_fn decode;
  filters::filter_fn model_encode;
  filters::filter_fn model_decode;
};

constexpr filter_under_test with_model(filter_id id, filters::filter_fn model_encode,
                                       filters::filter_fn model_decode) {
  const api_filter& f = api_filters[static_cast<std::size_t>(id)];
  return {f.name, f.encode, f.decode, model_encode, model_decode};
}

inline constexpr std::array<filter_under_test, 4> filters_under_test{{
    with_model(filter_id::left, filters::scalar::encode_left, filters::scalar::decode_left),
    with_model(filter_id::up, filters::scalar::encode_up, filters::scalar::decode_up),
    with_model(filter_id::paeth, filters::scalar::encode_paeth, filters::scalar::decode_paeth),
    with_model(filter_id::gradient, filters::scalar::encode_gradient,
               filters::scalar::decode_gradient),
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
