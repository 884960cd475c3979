// The eight exported filter functions side by side with the library's plain
// scalar code for each, the model every fast kernel must agree with. Linked
// against the library built for tests, which holds the internal scalar
// functions.
#pragma once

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

inline constexpr filter_under_test filters_under_test[] = {
#define QORL_FILTER_UNDER_TEST(filter)                                                    \
  {#filter, qorl_encode_##filter, qorl_decode_##filter, filters::scalar::encode_##filter, \
   filters::scalar::decode_##filter},
    QORL_FILTERS(QORL_FILTER_UNDER_TEST)
#undef QORL_FILTER_UNDER_TEST
};

// Runs a scalar model on a shape given as the exported functions take it.
// Shapes that describe no samples do nothing, as in the library.
inline void run_model(filters::filter_fn model, const std::uint8_t* src, std::uint8_t* dst,
                      std::int32_t width, std::int32_t height, std::int32_t channels) noexcept {
  if (const auto shape = filters::make_plane_shape(width, height, channels)) {
    model(src, dst, *shape);
  }
}

}  // namespace qorl::test
