// The first-pass and run-finding pieces of the SSE2 and AVX2 kernels, written
// once over a vector type whose compares give all-ones lanes. The including
// file defines and passes V:
//
//   reg, lanes                   the vector type and its 32-bit lanes
//   load(p)                      lanes values from p, unaligned
//   set1(x), zero()
//   eq(a, b), sub(a, b), bor(a, b), bxor(a, b)
//   any(a)                       a has a set bit
//   sign_mask(a)                 bit k: the top bit of lane k
//   store(out, a)                `lanes` values to out, unaligned
#pragma once

#include "rle/generic/common.hpp"  // which checks the prerequisites

namespace qorl::rle::generic {
namespace {

template <class V>
struct lane_scan {
  static constexpr std::size_t lanes = V::lanes;
  using mask_t = std::uint32_t;
  using reg = typename V::reg;

  // Bit k: lane k of an equality result is false.
  static mask_t differing(reg equal) noexcept {
    return ~V::sign_mask(equal) & ((mask_t{1} << lanes) - 1);
  }

  // The equal-lane results are subtracted into counters (each lane counts
  // at most scan_block / lanes), so the loop never leaves the vector unit.
  static std::size_t count_block(const std::uint32_t* values, std::size_t a, std::size_t b,
                                 std::uint32_t& bits) noexcept {
    reg equal = V::zero();
    reg ored = V::zero();
    std::size_t i = a;
    for (; i + lanes <= b; i += lanes) {
      const reg x = V::load(values + i);
      equal = V::sub(equal, V::eq(x, V::load(values + i + 1)));
      ored = V::bor(ored, x);
    }
    std::uint32_t same_lanes[lanes], or_lanes[lanes];
    V::store(same_lanes, equal);
    V::store(or_lanes, ored);
    std::size_t same = 0;
    for (std::size_t k = 0; k < lanes; ++k) {
      same += same_lanes[k];
      bits |= or_lanes[k];
    }
    for (; i < b; ++i) {
      bits |= values[i];
      same += values[i] == values[i + 1];
    }
    return (b - a) - same;
  }

  static mask_t boundary_mask(const std::uint32_t* values, std::size_t i) noexcept {
    return differing(V::eq(V::load(values + i), V::load(values + i + 1)));
  }

  static std::size_t run_end(const std::uint32_t* values, std::size_t i,
                             std::size_t count) noexcept {
    const std::uint32_t value = values[i];
    const reg v = V::set1(value);
    std::size_t j = i + 1;
    // Four vectors per test while far from the end: a long run costs one
    // branch per four vectors.
    for (; j + 4 * lanes <= count; j += 4 * lanes) {
      const reg a = V::bxor(V::load(values + j), v);
      const reg b = V::bxor(V::load(values + j + lanes), v);
      const reg c = V::bxor(V::load(values + j + 2 * lanes), v);
      const reg d = V::bxor(V::load(values + j + 3 * lanes), v);
      if (V::any(V::bor(V::bor(a, b), V::bor(c, d)))) break;
    }
    for (; j + lanes <= count; j += lanes) {
      const mask_t differ = differing(V::eq(V::load(values + j), v));
      if (differ != 0) return j + static_cast<std::size_t>(__builtin_ctz(differ));
    }
    while (j < count && values[j] == value) ++j;
    return j;
  }

  static std::size_t run_start(const std::uint32_t* values, std::size_t i) noexcept {
    const std::uint32_t value = values[i];
    const reg v = V::set1(value);
    std::size_t s = i;  // values[s .. i] are equal
    for (; s >= lanes; s -= lanes) {
      const mask_t differ = differing(V::eq(V::load(values + s - lanes), v));
      if (differ != 0) return s - lanes + static_cast<std::size_t>(32 - __builtin_clz(differ));
    }
    while (s > 0 && values[s - 1] == value) --s;
    return s;
  }

  // n >= lanes copies of value: whole vectors, the last one ending exactly at
  // dst + n (it may overlap the one before).
  static void fill_vectors(std::uint32_t* dst, std::size_t n, std::uint32_t value) noexcept {
    const reg v = V::set1(value);
    std::size_t k = 0;
    for (; k + 4 * lanes <= n; k += 4 * lanes) {
      V::store(dst + k, v);
      V::store(dst + k + lanes, v);
      V::store(dst + k + 2 * lanes, v);
      V::store(dst + k + 3 * lanes, v);
    }
    for (; k + lanes <= n; k += lanes) V::store(dst + k, v);
    if (k != n) V::store(dst + n - lanes, v);
  }
};

}  // namespace
}  // namespace qorl::rle::generic
