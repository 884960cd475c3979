// Paeth decoding with four rows interleaved in scalar code, and the scalar
// pieces (row spans, rows from a given one) that the vector kernels use at
// band edges.
#include "filters/paeth_decode_rows.hpp"

#include "filters/filters.hpp"
#include "filters/frame.hpp"
#include "filters/predictors.hpp"

namespace qorl::filters {
namespace {

constexpr std::size_t rows_at_once = 4;

// All channels of the interior pixel (x >= 1, y >= 1) starting at byte i.
inline void decode_interior_pixel(const std::uint8_t* src, std::uint8_t* dst, std::size_t i,
                                  std::size_t channels, std::size_t stride) noexcept {
  for (std::size_t k = i; k < i + channels; ++k) {
    const std::uint8_t prediction =
        paeth_predict(dst[k - channels], dst[k - stride], dst[k - stride - channels]);
    dst[k] = static_cast<std::uint8_t>(src[k] + prediction);
  }
}

// Rows y .. y + rows_at_once - 1, row y + k running k pixels behind row y: at
// step t row k decodes pixel t - k, whose upper neighbours row k - 1 decoded
// at steps t - 1 and t - 2. The four rows are independent chains within a
// step, which lets the processor overlap them.
void decode_row_group(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                      std::size_t y) noexcept {
  const std::size_t width = shape.width;
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  const std::size_t first = y * stride;
  const std::size_t last_step = width + rows_at_once - 1;
  // The wavefront's ends, where some rows have no pixel at step t, one
  // pixel at a time; the first column is predicted from above.
  auto edge_step = [&](std::size_t t) noexcept {
    for (std::size_t k = 0; k < rows_at_once && k <= t; ++k) {
      const std::size_t x = t - k;
      if (x >= width) continue;
      decode_paeth_row_span(src, dst, shape, y + k, x, x + 1);
    }
  };
  const std::size_t middle_begin = rows_at_once < width ? rows_at_once : width;
  for (std::size_t t = 0; t < middle_begin; ++t) edge_step(t);
  for (std::size_t t = middle_begin; t < width; ++t) {
    const std::size_t i = first + t * c;
    decode_interior_pixel(src, dst, i, c, stride);
    decode_interior_pixel(src, dst, i + stride - c, c, stride);
    decode_interior_pixel(src, dst, i + 2 * (stride - c), c, stride);
    decode_interior_pixel(src, dst, i + 3 * (stride - c), c, stride);
  }
  static_assert(rows_at_once == 4, "the middle loop above is written for four rows");
  for (std::size_t t = width > middle_begin ? width : middle_begin; t < last_step; ++t) {
    edge_step(t);
  }
}

}  // namespace

void decode_paeth_row_span(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                           std::size_t y, std::size_t x_begin, std::size_t x_end) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  const std::size_t row = y * stride;
  std::size_t x = x_begin;
  if (x == 0 && x < x_end) {
    for (std::size_t k = row; k < row + c; ++k) {
      dst[k] = static_cast<std::uint8_t>(src[k] + dst[k - stride]);
    }
    x = 1;
  }
  for (; x < x_end; ++x) decode_interior_pixel(src, dst, row + x * c, c, stride);
}

void decode_paeth_rows_from(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape,
                            std::size_t y_begin) noexcept {
  std::size_t y = y_begin;
  for (; y + rows_at_once <= shape.height; y += rows_at_once) decode_row_group(src, dst, shape, y);
  for (; y < shape.height; ++y) decode_paeth_row_span(src, dst, shape, y, 0, shape.width);
}

// Planes of at most this many bytes go to the scalar model: the four
// interleaved rows measured slower than the model's walk on every plane that
// fits the second-level cache (x86-64, qorl_bench tile and filter families,
// k:rows against scalar: 16x16x4 3.5 us against 2.8, 256x256x1 534 against
// 298, 256x256x3 1.47 ms against 1.29; 256 KiB of 1, 3 and 4 channels 61, 71
// and 52 times memcpy against 51, 68 and 43). They pay on large planes
// (8 MiB of 4 channels 18 times memcpy against 27).
constexpr std::size_t model_up_to_bytes = std::size_t{256} << 10;

void decode_paeth_rows(const std::uint8_t* src, std::uint8_t* dst,
                       const plane_shape& shape) noexcept {
  if (shape.size <= model_up_to_bytes) return scalar::decode_paeth(src, dst, shape);
  decode_first_row(src, dst, shape);
  decode_paeth_rows_from(src, dst, shape, 1);
}

}  // namespace qorl::filters
