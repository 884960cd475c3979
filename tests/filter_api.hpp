// The eight exported filter functions as a table, so tests can run the same
// case over every filter.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "qorl_core.h"

namespace qorl::test {

using api_filter_fn = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t,
                               std::int32_t) noexcept;

struct api_filter {
  std::string_view name;
  api_filter_fn encode;
  api_filter_fn decode;
};

inline constexpr std::array<api_filter, 4> api_filters{{
    {"left", qorl_encode_left, qorl_decode_left},
    {"up", qorl_encode_up, qorl_decode_up},
    {"paeth", qorl_encode_paeth, qorl_decode_paeth},
    {"gradient", qorl_encode_gradient, qorl_decode_gradient},
}};

enum class filter_id { left, up, paeth, gradient };

inline const api_filter& api(filter_id id) { return api_filters[static_cast<std::size_t>(id)]; }

}  // namespace qorl::test
