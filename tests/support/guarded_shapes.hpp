// A plane-to-plane call (a filter kernel, a strip walk) checked with its
// planes flush against inaccessible pages: the source against either end of
// one guard and the destination against either end of another, and in place
// on one plane against either end, so that a read or write one byte outside
// a plane faults. Each time the plane that comes out must equal the expected
// one. Used over grids of shapes: one guarded_shapes holds the two regions
// for every shape up to the largest.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "guard_page.hpp"

namespace qorl::test {

class guarded_shapes {
 public:
  explicit guarded_shapes(std::size_t largest) : src_(largest), dst_(largest) {}

  // Runs call(src, dst) for the four placements of source and destination
  // and, when in_place, call(plane, plane) for the two of one plane; input
  // and expected hold n bytes. Stops at the first plane that differs and
  // says where it was placed and where it differs.
  template <class Call>
  testing::AssertionResult check(const std::uint8_t* input, const std::uint8_t* expected,
                                 std::size_t n, bool in_place, Call&& call) const {
    for (const flush in : both_sides) {
      for (const flush out : both_sides) {
        const std::uint8_t* src = src_.place_copy(input, n, in);
        std::uint8_t* dst = dst_.place(n, out);
        call(src, dst);
        const std::size_t at = first_difference(dst, expected, n);
        if (at != n) {
          return testing::AssertionFailure()
                 << "source flush " << side_name(in) << ", destination flush " << side_name(out)
                 << ": first wrong byte at " << at;
        }
      }
      if (!in_place) continue;
      std::uint8_t* plane = dst_.place_copy(input, n, in);
      call(plane, plane);
      const std::size_t at = first_difference(plane, expected, n);
      if (at != n) {
        return testing::AssertionFailure()
               << "in place, flush " << side_name(in) << ": first wrong byte at " << at;
      }
    }
    return testing::AssertionSuccess();
  }

 private:
  static const char* side_name(flush side) { return side == flush::end ? "end" : "start"; }

  static std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
  }

  guarded_region src_, dst_;
};

}  // namespace qorl::test
