// The strip walk of the Up and Gradient decoders against the scalar model.
// The kernels walk planes in strips only above a size no unit test can
// afford at every edge, so the walk is also compiled on its own
// (support/strip_decoders.hpp) with small strips and bands: then every width
// that ends a strip by a byte, every pixel that straddles two strips, every
// plane narrower than one strip or shorter than one band, and every row that
// ends a band come up on planes of a few KiB, with the source and the
// destination flush against inaccessible pages and in place. The decoders
// tested are those of the kernel table: one whose level the test support has
// no strip walk for fails.
#include "strip_decoders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cpu.hpp"
#include "filters/kernel_table.hpp"
#include "guarded_shapes.hpp"
#include "planes.hpp"

namespace qorl::test {

// A vector Up or Gradient decoder of the kernel table, and the strip walk
// that the test support compiled for its level (nullptr if none).
struct strip_case {
  std::string name;  // "up_avx2"
  filters::kernel kernel;
  const strip_decoder* decoder;
};

void PrintTo(const strip_case& c, std::ostream* os) { *os << c.name; }

namespace {

using filters::plane_shape;

// The vector Up and Gradient decoders that go row by row: they have no strip
// walk.
struct row_by_row {
  filters::family of;
  std::uint32_t level;
};
constexpr row_by_row row_by_row_decoders[] = {
    {filters::family::decode_gradient, cpu::rvv},
};

bool walks_in_strips(const filters::kernel& k) {
  if (k.of != filters::family::decode_up && k.of != filters::family::decode_gradient) return false;
  return k.needs != 0 &&
         std::none_of(std::begin(row_by_row_decoders), std::end(row_by_row_decoders),
                      [&](const row_by_row& r) { return r.of == k.of && r.level == k.needs; });
}

const strip_decoder* strip_walk_of(const filters::kernel& k) {
  for (const strip_decoder& d : strip_decoders()) {
    if (d.of == k.of && d.needs == k.needs) return &d;
  }
  return nullptr;
}

std::vector<strip_case> strip_cases() {
  std::vector<strip_case> cases;
  for (const filters::kernel& k : filters::kernels) {
    if (!walks_in_strips(k)) continue;
    cases.push_back({std::string(filters::info(k.of).filter) + "_" + k.name, k, strip_walk_of(k)});
  }
  return cases;
}

// The other way round: every strip walk of the test support is the one of
// a decoder in the kernel table.
TEST(StripWalks, EachIsTheWalkOfAKernel) {
  for (const strip_decoder& d : strip_decoders()) {
    const bool found = std::any_of(
        std::begin(filters::kernels), std::end(filters::kernels),
        [&](const filters::kernel& k) { return walks_in_strips(k) && strip_walk_of(k) == &d; });
    EXPECT_TRUE(found) << d.name
                       << " is the strip walk of no kernel of the kernel table that walks in "
                          "strips (row_by_row_decoders lists those that do not)";
  }
}

class StripKernelVsModel : public testing::TestWithParam<strip_case> {};

// The strip walk of the case's kernel, or a failure if the test support has
// none: a kernel left without one would go untested.
const strip_decoder* decoder_to_test(const strip_case& c) {
  EXPECT_NE(c.decoder, nullptr) << c.name
                                << ": no strip walk for this level in tests/support/strip_decoders";
  return c.decoder;
}

struct walk {
  std::size_t strip_bytes, band;
};

std::string describe(const plane_shape& s, const walk& w) {
  return name_of(s) + " in strips of " + std::to_string(w.strip_bytes) + ", bands of " +
         std::to_string(w.band);
}

// Runs d on every shape with the source and the destination flush against
// either end of a guard page, and in place; stops at the first mismatch.
void check_shapes(const strip_decoder& d, const std::vector<plane_shape>& shapes, const walk& w) {
  guarded_shapes(shapes).check_shapes(
      shapes, filters::info(d.of).model, 271828,
      [](std::uint32_t seed) { return seed % 2 == 0 ? content::random : content::smooth; }, true,
      [&](const std::uint8_t* src, std::uint8_t* dst, const plane_shape& s) {
        d.fn(src, dst, s, w.strip_bytes, w.band);
      },
      [&](const plane_shape& s, content) { return describe(s, w); });
}

constexpr std::size_t channel_grid[] = {1,  2,  3,  4,  5,  7,  8,  9,  15, 16,
                                        17, 24, 31, 32, 33, 48, 63, 64, 65, 100};

// Strips of about 128 bytes (the first one 64 or more wider), bands of 3
// rows: every row width up to about five strips, heights up to two bands and
// a row.
TEST_P(StripKernelVsModel, MatchesScalarModelAtEveryStripEdge) {
  const strip_decoder* found = decoder_to_test(GetParam());
  if (found == nullptr) return;
  const strip_decoder& d = *found;
  if (!cpu::has(d.needs)) GTEST_SKIP() << "not available at this level";
  const walk w{128, 3};
  std::vector<plane_shape> shapes;
  for (std::size_t channels : channel_grid) {
    for (std::size_t width = 1; width * channels <= 720; ++width) {
      for (std::size_t height : {1u, 2u, 3u, 4u, 7u})
        shapes.push_back(shape_of(width, height, channels));
    }
  }
  check_shapes(d, shapes, w);
}

// Bands of one row (every row is a band's last, stored normally and read
// back) and the narrowest strips; then the strips and bands of the kernels,
// on rows of a few strips.
TEST_P(StripKernelVsModel, MatchesScalarModelOnOtherWalks) {
  const strip_decoder* found = decoder_to_test(GetParam());
  if (found == nullptr) return;
  const strip_decoder& d = *found;
  if (!cpu::has(d.needs)) GTEST_SKIP() << "not available at this level";
  std::vector<plane_shape> narrow;
  for (std::size_t channels : {1u, 3u, 4u, 16u, 24u, 64u}) {
    for (std::size_t width = 1; width * channels <= 300; width += 1 + width / 8) {
      for (std::size_t height : {1u, 2u, 5u}) narrow.push_back(shape_of(width, height, channels));
    }
  }
  check_shapes(d, narrow, walk{64, 1});
  std::vector<plane_shape> wide;
  for (std::size_t channels : {1u, 2u, 3u, 4u, 17u, 24u, 33u, 64u}) {
    // Rows ending a first strip (2048 + 64 bytes or a little more) by a byte,
    // a few strips, and a stride of two pages (the rows share cache sets).
    for (std::size_t stride : {2111u, 2112u, 2113u, 4161u, 8192u, 10000u}) {
      const std::size_t width = (stride + channels - 1) / channels;
      for (std::size_t height : {2u, 16u, 17u, 33u})
        wide.push_back(shape_of(width, height, channels));
    }
  }
  check_shapes(d, wide, walk{2048, 16});
}

INSTANTIATE_TEST_SUITE_P(Strips, StripKernelVsModel, testing::ValuesIn(strip_cases()),
                         [](const testing::TestParamInfo<strip_case>& param) {
                           return param.param.name;
                         });
// A build for a CPU without vector kernels has nothing to compare.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StripKernelVsModel);

}  // namespace
}  // namespace qorl::test
