// How the filter targets read their input: a control byte, a channel count
// and a width, then the plane itself. The height is as many whole rows as the
// rest holds; a rest shorter than one row becomes a single narrower row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_support.hpp"

namespace qorl::fuzz {

struct filter_case {
  std::uint8_t control;  // free bits for the target: filter, buffer sides
  std::int32_t width, height, channels;
  const std::uint8_t* plane;
  std::size_t size;  // width * height * channels
};

inline std::optional<filter_case> read_filter_case(const std::uint8_t* data, std::size_t size) {
  input_reader in(data, size);
  const std::uint8_t control = in.byte();
  const std::uint8_t c = in.byte();
  const std::uint8_t w = in.byte();
  // Mostly 1 to 9 channels; byte values from 200 give 10 to 65.
  std::size_t channels = c < 200 ? 1u + c % 9u : c - 190u;
  std::size_t width = 1u + w;
  const std::size_t rest = in.rest_size();
  if (rest == 0) return std::nullopt;
  std::size_t height = rest / (width * channels);
  if (height == 0) {
    height = 1;
    width = rest / channels;
    if (width == 0) {
      width = 1;
      channels = rest;
    }
  }
  return filter_case{control,
                     static_cast<std::int32_t>(width),
                     static_cast<std::int32_t>(height),
                     static_cast<std::int32_t>(channels),
                     in.rest(),
                     width * height * channels};
}

}  // namespace qorl::fuzz
