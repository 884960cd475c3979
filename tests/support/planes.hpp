// Test planes: shapes, content, and the sentinel bytes that fill every
// destination a test expects a call to leave (partly) untouched.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "filters/plane_shape.hpp"

namespace qorl::test {

using bytes = std::vector<std::uint8_t>;
using words = std::vector<std::uint32_t>;

inline constexpr std::uint8_t byte_sentinel = 0xA5;
inline constexpr std::uint32_t word_sentinel = 0xDEADBEEF;

// The shape of a plane the library accepts, formed as the entry points form it.
inline filters::plane_shape shape_of(std::size_t width, std::size_t height, std::size_t channels) {
  const auto shape =
      filters::make_plane_shape(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                static_cast<std::int32_t>(channels));
  if (!shape) std::abort();  // a test asked for a shape that describes no plane
  return *shape;
}

// "WxHxC": a shape as the tests' messages name it.
inline std::string name_of(const filters::plane_shape& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
         std::to_string(s.channels);
}

// Kinds of plane content. Random bytes reach every value; the others make the
// predictors' special cases common: equal neighbours (ties), saturated
// differences, wrapping sums, long stretches of zero residuals.
enum class content {
  random,    // uniform bytes
  constant,  // 0x5A everywhere
  smooth,    // 3x + 5y + 17c plus a little noise: photo-like gradients
  blocks,    // 0x00 and 0xFF in blocks of 7 x 3 pixels: sharp edges
  extremes,  // 0x00 or 0xFF at random
  alphabet,  // 0, 1, 2, 127, 128, 254 or 255 at random: ties and wraps
  sparse,    // mostly 0, one byte in 16 random: residuals of flat areas
  ramps,     // ramps with steps every few pixels and rows
};

inline constexpr content every_content[] = {content::random, content::constant, content::smooth,
                                            content::blocks, content::extremes, content::alphabet,
                                            content::sparse, content::ramps};

inline const char* name_of(content kind) {
  constexpr const char* names[] = {"random",   "constant", "smooth", "blocks",
                                   "extremes", "alphabet", "sparse", "ramps"};
  return names[static_cast<int>(kind)];
}

inline bytes make_plane(const filters::plane_shape& s, content kind, std::uint32_t seed) {
  bytes p(s.size);
  std::mt19937 rng(seed);
  constexpr std::uint8_t letters[] = {0, 1, 2, 127, 128, 254, 255};
  for (std::size_t i = 0; i < s.size; ++i) {
    const std::size_t x = (i % s.stride) / s.channels;
    const std::size_t y = i / s.stride;
    const std::size_t c = i % s.channels;
    switch (kind) {
      case content::random:
        p[i] = static_cast<std::uint8_t>(rng());
        break;
      case content::constant:
        p[i] = 0x5A;
        break;
      case content::smooth:
        p[i] = static_cast<std::uint8_t>(3 * x + 5 * y + 17 * c + rng() % 3);
        break;
      case content::blocks:
        p[i] = ((x / 7 + y / 3) % 2) != 0 ? 0xFF : 0x00;
        break;
      case content::extremes:
        p[i] = (rng() & 1) != 0 ? 0xFF : 0x00;
        break;
      case content::alphabet:
        p[i] = letters[rng() % 7];
        break;
      case content::sparse:
        p[i] = rng() % 16 == 0 ? static_cast<std::uint8_t>(rng()) : 0;
        break;
      case content::ramps:
        p[i] = static_cast<std::uint8_t>(x * 7 + y * 3 + (x / 5 + y / 3) % 2 * 100 + c * 40);
        break;
    }
  }
  return p;
}

inline bytes random_bytes(std::size_t n, std::uint32_t seed) {
  bytes out(n);
  std::mt19937 rng(seed);
  for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

}  // namespace qorl::test
