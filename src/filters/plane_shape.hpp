// Shape of an interleaved 8-bit sample plane, in 64-bit sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace qorl::filters {

// The largest byte count a plane can have. No 64-bit platform gives a process
// 2^56 bytes of address space (x86-64 with 5-level paging has 2^57 split
// between user and kernel; AArch64 reaches 2^52), so no buffer holds 2^56
// bytes or more; nor more than the largest object (PTRDIFF_MAX), since
// pointer differences inside the plane must work. A shape with a larger byte
// count describes no buffer at all, and its call touches nothing.
inline constexpr std::uint64_t max_plane_bytes =
    std::numeric_limits<std::ptrdiff_t>::max() < (std::uint64_t{1} << 56) - 1
        ? static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())
        : (std::uint64_t{1} << 56) - 1;

struct plane_shape {
  std::size_t width;     // pixels per row, at least 1
  std::size_t height;    // rows, at least 1
  std::size_t channels;  // interleaved samples per pixel, at least 1
  std::size_t stride;    // width * channels: bytes between vertical neighbours
  std::size_t size;      // stride * height: bytes in the plane
};

// The plane's first row as a plane of its own.
[[nodiscard]] constexpr plane_shape first_row_of(const plane_shape& shape) noexcept {
  return {shape.width, 1, shape.channels, shape.stride, shape.stride};
}

// Widens the caller's 32-bit sizes and forms the shape. Returns nothing for
// every shape that describes no samples or that no buffer can have: a zero or
// negative dimension, or a byte count above max_plane_bytes.
// Such calls must not touch either buffer.
[[nodiscard]] std::optional<plane_shape> make_plane_shape(std::int32_t width, std::int32_t height,
                                                          std::int32_t channels) noexcept;

}  // namespace qorl::filters
