// Every exported function on buffers placed flush against inaccessible pages:
// each buffer once with its end and once with its start against a guard page,
// over grids of shapes and lengths that give every tail length of the vector
// kernels. A read or write one byte outside a buffer faults; the bytes that
// come out must equal the scalar model's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "filter_models.hpp"
#include "guard_page.hpp"

namespace qorl::test {
namespace {

using bytes = std::vector<std::uint8_t>;

bytes random_bytes(std::size_t n, std::uint32_t seed) {
  bytes out(n);
  std::mt19937 rng(seed);
  for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Index of the first byte where a and b differ, or n when they agree.
std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

const char* side_name(flush side) { return side == flush::end ? "end" : "start"; }

// --- The helper itself --------------------------------------------------------

TEST(GuardPageDeathTest, BytesJustOutsideAPlacementFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const guarded_region region(100);
  volatile std::uint8_t* const at_end = region.place(100, flush::end);
  volatile std::uint8_t* const at_start = region.place(100, flush::start);
  at_end[0] = 1;
  at_end[99] = 2;
  at_start[0] = 3;
  at_start[99] = 4;
  EXPECT_EQ(at_end[99], 2);
  EXPECT_EQ(at_start[0], 3);
  EXPECT_DEATH(at_end[100] = 0, "");
  EXPECT_DEATH(at_start[-1] = 0, "");
  EXPECT_DEATH((void)at_end[100], "");
  EXPECT_DEATH((void)at_start[-1], "");
}

// --- Filters -------------------------------------------------------------------

struct grid_shape {
  std::int32_t width, height, channels;
  std::size_t size() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(channels);
  }
};

std::ostream& operator<<(std::ostream& os, const grid_shape& s) {
  return os << s.width << "x" << s.height << "x" << s.channels;
}

// Widths 1 to 130 (two 64-byte vectors plus two), every channel count 1 to 9
// and one large one, heights 1 to 4.
std::vector<grid_shape> filter_grid() {
  std::vector<grid_shape> grid;
  const std::int32_t channel_counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 64};
  for (std::int32_t c : channel_counts) {
    for (std::int32_t w = 1; w <= 130; ++w) {
      for (std::int32_t h = 1; h <= 4; ++h) grid.push_back({w, h, c});
    }
  }
  return grid;
}

enum class filter_call { encode, decode, decode_in_place };

// Runs one kind of call of every filter over the whole grid, with source and
// destination each flush against the end and against the start of a guard.
void check_filters_against_guards(filter_call call) {
  const std::vector<grid_shape> grid = filter_grid();
  std::size_t largest = 0;
  for (const grid_shape& s : grid) largest = std::max(largest, s.size());

  const guarded_region src_region(largest), dst_region(largest);
  constexpr std::size_t pool_shift = 4096;
  const bytes pool = random_bytes(largest + pool_shift, 20261220);
  bytes expected(largest);
  std::size_t case_number = 0;

  for (const grid_shape& s : grid) {
    const std::size_t n = s.size();
    for (const filter_under_test& f : filters_under_test) {
      // Fresh content for each case: a different window of the pool.
      const std::uint8_t* const input = pool.data() + (case_number++ * 997) % pool_shift;
      const bool encoding = call == filter_call::encode;
      run_model(encoding ? f.model_encode : f.model_decode, input, expected.data(), s.width,
                s.height, s.channels);
      for (flush side : both_sides) {
        std::uint8_t* out = nullptr;
        if (call == filter_call::decode_in_place) {
          out = dst_region.place_copy(input, n, side);
          f.decode(out, out, s.width, s.height, s.channels);
        } else {
          const std::uint8_t* const src = src_region.place_copy(input, n, side);
          out = dst_region.place(n, side);
          (encoding ? f.encode : f.decode)(src, out, s.width, s.height, s.channels);
        }
        const std::size_t at = first_difference(out, expected.data(), n);
        ASSERT_EQ(at, n) << f.name << " " << s << " flush " << side_name(side)
                         << ": first wrong byte at " << at;
      }
    }
  }
}

TEST(FilterGuard, EncodersStayInsideTheirBuffers) {
  check_filters_against_guards(filter_call::encode);
}

TEST(FilterGuard, DecodersStayInsideTheirBuffers) {
  check_filters_against_guards(filter_call::decode);
}

TEST(FilterGuard, InPlaceDecodersStayInsideTheBuffer) {
  check_filters_against_guards(filter_call::decode_in_place);
}

// Shapes that describe no samples must not touch memory at all: both pointers
// point straight at a guard page.
TEST(FilterGuard, EmptyShapesTouchNothing) {
  const guarded_region region(1);
  struct empty_shape {
    std::int32_t width, height, channels;
  };
  const empty_shape shapes[] = {{4, 4, 0}, {0, 4, 3}, {4, 0, 3}, {-1, 4, 3}, {4, -3, 1}};
  // A zero-byte placement against the end points at the upper guard page; the
  // byte before one against the start lies in the lower guard page.
  std::uint8_t* const upper = region.place(0, flush::end);
  std::uint8_t* const lower = region.place(0, flush::start) - 1;
  for (const filter_under_test& f : filters_under_test) {
    for (const empty_shape& s : shapes) {
      f.encode(upper, lower, s.width, s.height, s.channels);
      f.encode(lower, upper, s.width, s.height, s.channels);
      f.decode(upper, lower, s.width, s.height, s.channels);
      f.decode(lower, upper, s.width, s.height, s.channels);
      f.decode(upper, upper, s.width, s.height, s.channels);
    }
  }
}

}  // namespace
}  // namespace qorl::test
