// The walk shared by all four filters, written once with the predictor as a
// parameter. This scalar code is the fallback on every CPU and the model that
// the fast kernels are tested against.
//
// The frame: the first pixel of the plane is predicted as 128 (the start
// bias), the rest of the first row from the left neighbour, the first pixel of
// each later row by Predictor::first_column(U), every other sample by
// Predictor::interior(L, U, UL); all neighbours are of the same channel.
//
// The walk is pixel-major (all channels of a pixel, then the next pixel) rather
// than channel by channel. That gives the same bytes: every neighbour that a
// prediction uses lies earlier in this order too, and channels never mix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/plane_shape.hpp"
#include "filters/predictors.hpp"

namespace qorl::filters {

// Encoding predicts from the source samples and writes sample - prediction.
struct encode_direction {
  static constexpr bool predicts_from_output = false;
  static constexpr std::uint8_t apply(std::uint8_t sample, std::uint8_t prediction) noexcept {
    return static_cast<std::uint8_t>(sample - prediction);
  }
};

// Decoding predicts from the samples it has already written and writes
// residual + prediction. Each residual is read before its index is written,
// and predictions only use earlier indices, so source == destination works.
struct decode_direction {
  static constexpr bool predicts_from_output = true;
  static constexpr std::uint8_t apply(std::uint8_t residual, std::uint8_t prediction) noexcept {
    return static_cast<std::uint8_t>(residual + prediction);
  }
};

template <class Predictor, class Direction>
void filter_plane(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  const std::size_t c = shape.channels;
  const std::size_t stride = shape.stride;
  // The plane the predictions are read from.
  const std::uint8_t* const ref = Direction::predicts_from_output ? dst : src;

  for (std::size_t i = 0; i < c; ++i) dst[i] = Direction::apply(src[i], start_bias);
  for (std::size_t i = c; i < stride; ++i) dst[i] = Direction::apply(src[i], ref[i - c]);

  for (std::size_t row = stride; row < shape.size; row += stride) {
    for (std::size_t i = row; i < row + c; ++i) {
      dst[i] = Direction::apply(src[i], Predictor::first_column(ref[i - stride]));
    }
    for (std::size_t i = row + c; i < row + stride; ++i) {
      const std::uint8_t prediction =
          Predictor::interior(ref[i - c], ref[i - stride], ref[i - stride - c]);
      dst[i] = Direction::apply(src[i], prediction);
    }
  }
}

// Row 0 of every decoder: the first pixel from the start bias, the rest from
// the left, as filter_plane decodes it. The vector decoders whose first row
// has no vector form of its own call this.
void decode_first_row(const std::uint8_t* src, std::uint8_t* dst,
                      const plane_shape& shape) noexcept;

}  // namespace qorl::filters
