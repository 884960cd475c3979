// The filters module: encode and decode for each of the four filters, over a
// plane shape already checked by the caller (every dimension at least 1).
//
// The eight functions ("families": a filter and a direction) are listed once,
// in QORL_FILTERS; the exported entry points, the dispatch table, the scalar
// models, the kernel table, the tests and the benchmark all derive from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "filters/plane_shape.hpp"

// X(filter) for each filter; each has an encode_<filter> and a
// decode_<filter> function.
#define QORL_FILTERS(X) X(left) X(up) X(paeth) X(gradient)

namespace qorl::filters {

using filter_fn = void (*)(const std::uint8_t* src, std::uint8_t* dst,
                           const plane_shape& shape) noexcept;

enum class family : std::size_t {
#define QORL_FAMILY_NAMES(filter) encode_##filter, decode_##filter,
  QORL_FILTERS(QORL_FAMILY_NAMES)
#undef QORL_FAMILY_NAMES
};

// The plain scalar code: the fallback and the model for every fast kernel.
namespace scalar {
#define QORL_DECLARE_MODELS(filter)                                \
  void encode_##filter(const std::uint8_t* src, std::uint8_t* dst, \
                       const plane_shape& shape) noexcept;         \
  void decode_##filter(const std::uint8_t* src, std::uint8_t* dst, \
                       const plane_shape& shape) noexcept;
QORL_FILTERS(QORL_DECLARE_MODELS)
#undef QORL_DECLARE_MODELS
}  // namespace scalar

struct family_info {
  family id;
  std::string_view name;  // "encode_left", ...: the exported name without "qorl_"
  std::string_view filter;
  bool decodes;  // decoders predict from their own output and may run in place
  filter_fn model;
};

inline constexpr family_info families[] = {
#define QORL_FAMILY_INFO(filter)                                                         \
  {family::encode_##filter, "encode_" #filter, #filter, false, scalar::encode_##filter}, \
      {family::decode_##filter, "decode_" #filter, #filter, true, scalar::decode_##filter},
    QORL_FILTERS(QORL_FAMILY_INFO)
#undef QORL_FAMILY_INFO
};

inline constexpr std::size_t family_count = std::size(families);

[[nodiscard]] constexpr const family_info& info(family f) noexcept {
  return families[static_cast<std::size_t>(f)];
}

constexpr bool families_in_enum_order() noexcept {
  for (std::size_t i = 0; i < family_count; ++i) {
    if (static_cast<std::size_t>(families[i].id) != i) return false;
  }
  return true;
}
static_assert(families_in_enum_order());

// The family and shape a plane is coded as: single rows and single columns go
// to the Left kernels as one row or one pixel, the shapes those are fast on.
// Every filter codes a single row from the left (the origin biased, every
// later sample from L), so the Left kernel of the direction codes it, and it
// is the cheapest: no row above, no set-up of multi-row schemes (Paeth decode
// of a 4096x1x3 row measured 9.1 us against 1.3 us through the Left
// decoder). Up, Paeth and Gradient predict a single column from above all the
// way down, and the sample above is `channels` bytes back: in memory that is
// a single row of `height` pixels. Left biases every sample of a single
// column, as it does a single pixel whose channels are all the plane's
// samples. The kernels' own paths for such planes go row by row, a row of
// one pixel each (Up decode of 1x4096x3 measured 9.9 us, 20 times memcpy).
struct coded_plane {
  family of;
  plane_shape shape;
};
[[nodiscard]] constexpr coded_plane coded_as(family f, const plane_shape& shape) noexcept {
  const family left = info(f).decodes ? family::decode_left : family::encode_left;
  if (shape.height == 1) return {left, shape};
  if (shape.width != 1) return {f, shape};
  plane_shape row = shape;
  if (f == left) {
    row.channels = shape.size;
  } else {
    row.width = shape.height;
  }
  row.height = 1;
  row.stride = shape.size;
  return {left, row};
}

// Runs family f on the fastest kernel this CPU has, on the shape coded_as
// gives.
void run(family f, const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;

}  // namespace qorl::filters
