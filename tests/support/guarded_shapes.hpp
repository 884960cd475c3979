// A plane-to-plane call (a filter kernel, a strip walk) checked with its
// planes flush against inaccessible pages: the source against either end of
// one guard and the destination against either end of another, and in place
// on one plane against either end, so that a read or write one byte outside
// a plane faults. Each time the plane that comes out must equal the expected
// one. Used over grids of shapes (check_shapes): one guarded_shapes holds the
// two regions for every shape up to the largest.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/filters.hpp"
#include "guard_page.hpp"
#include "planes.hpp"

namespace qorl::test {

class guarded_shapes {
 public:
  explicit guarded_shapes(std::size_t largest) : src_(largest), dst_(largest) {}
  explicit guarded_shapes(const std::vector<filters::plane_shape>& shapes)
      : guarded_shapes(largest_of(shapes)) {}

  // For each shape a plane of content kind_of(seed), seeds counting up from
  // `seed`, through call(src, dst, shape) by check() below against what
  // `model` makes of it; the first plane that differs fails the test, named
  // by describe(shape, kind).
  template <class KindOf, class Call, class Describe>
  void check_shapes(const std::vector<filters::plane_shape>& shapes, filters::filter_fn model,
                    std::uint32_t seed, KindOf&& kind_of, bool in_place, Call&& call,
                    Describe&& describe) const {
    bytes expected(largest_of(shapes));
    for (const filters::plane_shape& s : shapes) {
      const content kind = kind_of(seed);
      const bytes input = make_plane(s, kind, seed++);
      model(input.data(), expected.data(), s);
      ASSERT_TRUE(check(input.data(), expected.data(), s.size, in_place,
                        [&](const std::uint8_t* src, std::uint8_t* dst) { call(src, dst, s); }))
          << describe(s, kind);
    }
  }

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
  static std::size_t largest_of(const std::vector<filters::plane_shape>& shapes) {
    std::size_t largest = 0;
    for (const filters::plane_shape& s : shapes) largest = std::max(largest, s.size);
    return largest;
  }

  static const char* side_name(flush side) { return side == flush::end ? "end" : "start"; }

  static std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
  }

  guarded_region src_, dst_;
};

}  // namespace qorl::test
