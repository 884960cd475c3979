// What the filter benchmarks share: the eight exported filter functions
// beside their families, and the photo-like content they are timed on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/filters.hpp"
#include "qorl_core.h"

namespace qorl::bench {

using api_fn = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t,
                        std::int32_t) noexcept;

// An exported filter function and the family it runs (its name and scalar
// model come from the family table).
struct filter_function {
  filters::family of;
  api_fn dispatched;
};

inline constexpr filter_function functions[] = {
#define QORL_BENCH_FUNCTIONS(filter)                        \
  {filters::family::encode_##filter, qorl_encode_##filter}, \
      {filters::family::decode_##filter, qorl_decode_##filter},
    QORL_FILTERS(QORL_BENCH_FUNCTIONS)
#undef QORL_BENCH_FUNCTIONS
};

// Photo-like content: smooth gradients with a little noise, so that the
// branches of the scalar Paeth code behave as on real images.
inline void fill_image(std::uint8_t* p, const filters::plane_shape& s) {
  std::uint32_t noise = 0x9E3779B9u;
  for (std::size_t y = 0; y < s.height; ++y) {
    for (std::size_t x = 0; x < s.width; ++x) {
      for (std::size_t c = 0; c < s.channels; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const std::size_t v = x / 3 + y / 2 + c * 40 + (noise >> 28);
        p[y * s.stride + x * s.channels + c] = static_cast<std::uint8_t>(v);
      }
    }
  }
}

}  // namespace qorl::bench
