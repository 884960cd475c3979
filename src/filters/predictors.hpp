// The four predictors. Each one says how the first sample of a row (x = 0,
// y >= 1) and an interior sample (x >= 1, y >= 1) are predicted; everything
// else about a filter is the shared frame in frame.hpp.
#pragma once

#include <cstdint>

namespace qorl::filters {

// A sample coded without prediction is coded as value + 128, which is the
// same as predicting 128: s - 128 and s + 128 agree modulo 256.
inline constexpr std::uint8_t start_bias = 128;

// Paeth's choice among L, U and UL: whichever lies closest to L + U - UL,
// computed without wrapping; ties go to L, then to U.
constexpr std::uint8_t paeth_predict(std::uint8_t left, std::uint8_t up,
                                     std::uint8_t up_left) noexcept {
  const int p = int{left} + int{up} - int{up_left};
  const int d_left = p > left ? p - left : left - p;
  const int d_up = p > up ? p - up : up - p;
  const int d_up_left = p > up_left ? p - up_left : up_left - p;
  if (d_left <= d_up && d_left <= d_up_left) return left;
  if (d_up <= d_up_left) return up;
  return up_left;
}

// L + U - UL, wrapping modulo 256, never clamped.
constexpr std::uint8_t gradient_predict(std::uint8_t left, std::uint8_t up,
                                        std::uint8_t up_left) noexcept {
  return static_cast<std::uint8_t>(left + up - up_left);
}

// Left: every row on its own, its first pixel start-biased.
struct left_predictor {
  static constexpr std::uint8_t first_column(std::uint8_t) noexcept { return start_bias; }
  static constexpr std::uint8_t interior(std::uint8_t left, std::uint8_t, std::uint8_t) noexcept {
    return left;
  }
};

struct up_predictor {
  static constexpr std::uint8_t first_column(std::uint8_t up) noexcept { return up; }
  static constexpr std::uint8_t interior(std::uint8_t, std::uint8_t up, std::uint8_t) noexcept {
    return up;
  }
};

struct paeth_predictor {
  static constexpr std::uint8_t first_column(std::uint8_t up) noexcept { return up; }
  static constexpr std::uint8_t interior(std::uint8_t left, std::uint8_t up,
                                         std::uint8_t up_left) noexcept {
    return paeth_predict(left, up, up_left);
  }
};

struct gradient_predictor {
  static constexpr std::uint8_t first_column(std::uint8_t up) noexcept { return up; }
  static constexpr std::uint8_t interior(std::uint8_t left, std::uint8_t up,
                                         std::uint8_t up_left) noexcept {
    return gradient_predict(left, up, up_left);
  }
};

}  // namespace qorl::filters
