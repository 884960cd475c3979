// Shape of an interleaved 8-bit sample plane, in 64-bit sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qorl::filters {

struct plane_shape {
  std::size_t width;     // pixels per row, at least 1
  std::size_t height;    // rows, at least 1
  std::size_t channels;  // interleaved samples per pixel, at least 1
  std::size_t stride;    // width * channels: bytes between vertical neighbours
  std::size_t size;      // stride * height: bytes in the plane
};

// Widens the caller's 32-bit sizes and forms the shape. Returns nothing for
// every shape that describes no samples or that no buffer can have: a zero or
// negative dimension, or a byte count that does not fit the address space.
// Such calls must not touch either buffer.
[[nodiscard]] std::optional<plane_shape> make_plane_shape(std::int32_t width, std::int32_t height,
                                                          std::int32_t channels) noexcept;

}  // namespace qorl::filters
