// A plane-to-plane call (a filter kernel) run on planes that start `offset`
// bytes into their buffers, so that a kernel meets every alignment: the
// source in a buffer of exactly offset + size bytes, the destination between
// canary bytes that catch a write outside it, and for decoders in place,
// on one plane. Shared by the suites that call kernels directly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "filters/filters.hpp"
#include "planes.hpp"

namespace qorl::test {

struct offset_run {
  bytes out;                // the plane the call wrote
  bool inside = true;       // nothing written outside the plane
  bool source_kept = true;  // the source unchanged (not in place)
};

inline constexpr std::size_t canary_bytes = 64;
inline constexpr std::uint8_t canary = 0xC3;

// Runs fn on `input` of `shape`, the planes `offset` bytes into their
// buffers; in place, on the destination.
template <class Fn>
offset_run run_at_offset(Fn fn, const bytes& input, const filters::plane_shape& shape,
                         std::size_t offset, bool in_place) {
  const auto at = [](std::size_t n) { return static_cast<std::ptrdiff_t>(n); };
  bytes dst_buffer(canary_bytes + offset + shape.size + canary_bytes, canary);
  bytes src_buffer(offset + shape.size);
  std::uint8_t* dst = dst_buffer.data() + canary_bytes + offset;
  std::copy(input.begin(), input.end(), src_buffer.begin() + at(offset));
  const std::uint8_t* src = src_buffer.data() + offset;
  if (in_place) {
    std::copy(input.begin(), input.end(), dst);
    src = dst;
  }
  fn(src, dst, shape);
  const auto is_canary = [](std::uint8_t b) { return b == canary; };
  offset_run run;
  run.inside =
      std::all_of(dst_buffer.begin(), dst_buffer.begin() + at(canary_bytes + offset), is_canary) &&
      std::all_of(dst + shape.size, dst_buffer.data() + dst_buffer.size(), is_canary);
  run.source_kept = in_place || std::equal(input.begin(), input.end(), src);
  run.out.assign(dst, dst + shape.size);
  return run;
}

}  // namespace qorl::test
