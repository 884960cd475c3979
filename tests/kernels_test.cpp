// Every fast filter kernel this CPU supports is called directly and compared
// byte for byte with the scalar model over a grid of shapes: every width up to
// a few vectors plus one, channel counts 1-9 and some wide ones, heights 1-4,
// several kinds of content, starting pointers at every offset within a
// vector, decoders also in place. Canary bytes around each plane catch a
// write outside it; planes flush against inaccessible pages catch a read or
// write outside it, for every kernel, not only the ones dispatch picks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cpu.hpp"
#include "filters/kernel_table.hpp"
#include "guarded_shapes.hpp"
#include "offset_run.hpp"
#include "planes.hpp"

namespace qorl::filters {
// How GoogleTest shows a kernel parameter.
void PrintTo(const kernel& k, std::ostream* os) { *os << info(k.of).name << "_" << k.name; }
}  // namespace qorl::filters

namespace qorl::test {
namespace {

using filters::info;
using filters::kernel;
using filters::plane_shape;

std::vector<kernel> fast_kernels() {
  std::vector<kernel> out;
  for (const kernel& k : filters::kernels) {
    if (k.fn != info(k.of).model) out.push_back(k);
  }
  return out;
}

constexpr content contents[] = {content::random, content::constant, content::smooth,
                                content::extremes, content::alphabet};

// The kernel's plane at `offset` (offset_run.hpp); reports a write outside it
// or into the source.
bytes run_kernel(filters::filter_fn fn, const bytes& input, const plane_shape& shape,
                 std::size_t offset, bool in_place) {
  offset_run run = run_at_offset(fn, input, shape, offset, in_place);
  EXPECT_TRUE(run.inside) << "wrote outside the plane";
  EXPECT_TRUE(run.source_kept) << "wrote into the source";
  return std::move(run.out);
}

std::string describe(const plane_shape& s, content kind, std::size_t offset, bool in_place) {
  return name_of(s) + " " + name_of(kind) + " offset " + std::to_string(offset) +
         (in_place ? " in place" : "");
}

class KernelVsModel : public testing::TestWithParam<kernel> {};

// Widths: every one up to three 64-byte vectors of one-channel pixels plus
// one, and a few longer rows.
std::vector<std::size_t> widths_for(std::size_t channels) {
  std::vector<std::size_t> w;
  const std::size_t all_up_to = channels <= 4 ? 200 : 70;
  for (std::size_t i = 1; i <= all_up_to; ++i) w.push_back(i);
  for (std::size_t i : {129u, 255u, 257u}) w.push_back(i);
  return w;
}

constexpr std::size_t channel_grid[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 24, 32, 64};

TEST_P(KernelVsModel, MatchesScalarModelOnEveryShape) {
  const kernel k = GetParam();
  if (!cpu::has(k.needs)) GTEST_SKIP() << "not available at this level";
  const filters::filter_fn model = info(k.of).model;
  const bool decoder = info(k.of).decodes;
  std::uint32_t seed = 12345;
  int failures = 0;
  for (std::size_t channels : channel_grid) {
    for (std::size_t width : widths_for(channels)) {
      for (std::size_t height = 1; height <= 4; ++height) {
        const plane_shape shape = shape_of(width, height, channels);
        for (content kind : contents) {
          const bytes input = make_plane(shape, kind, seed++);
          bytes expected(shape.size);
          model(input.data(), expected.data(), shape);
          const std::size_t offset = (width + height + channels) % 67;
          for (bool in_place : {false, true}) {
            if (in_place && !decoder) continue;
            if (run_kernel(k.fn, input, shape, offset, in_place) != expected && failures < 5) {
              ++failures;
              ADD_FAILURE() << "differs from the scalar model: "
                            << describe(shape, kind, offset, in_place);
            }
          }
        }
      }
    }
  }
}

TEST_P(KernelVsModel, MatchesScalarModelAtEveryOffset) {
  const kernel k = GetParam();
  if (!cpu::has(k.needs)) GTEST_SKIP() << "not available at this level";
  const filters::filter_fn model = info(k.of).model;
  for (std::size_t channels : {1u, 3u, 4u}) {
    const plane_shape shape = shape_of(67, 3, channels);
    const bytes input = make_plane(shape, content::random, 777);
    bytes expected(shape.size);
    model(input.data(), expected.data(), shape);
    for (std::size_t offset = 0; offset < 64; ++offset) {
      EXPECT_EQ(run_kernel(k.fn, input, shape, offset, false), expected)
          << describe(shape, content::random, offset, false);
    }
  }
}

struct shape_triple {
  std::size_t width, height, channels;
};

constexpr shape_triple tile_shapes[] = {
    {16, 16, 4}, {32, 32, 3}, {64, 64, 1}, {64, 64, 4}, {128, 128, 3}, {24, 24, 3}, {48, 40, 5},
};

// Up decode (and Gradient decode on 64-byte vectors, in its second pass):
// planes of up to 16 KiB a column at a time (64 x 255, 256 and
// 257 rows of one channel; 16300 and 16400 bytes in rows of 100); rows below
// 1 KiB in blocks of four rows (strides 1023, 1024 and 1025, with every
// remainder of rows below a block).
constexpr shape_triple walk_threshold_shapes[] = {
    {64, 255, 1},
    {64, 256, 1},
    {64, 257, 1},
    {25, 163, 4},
    {25, 164, 4},
    {341, 17, 3},
    {341, 18, 3},
    {341, 19, 3},
    {341, 20, 3},
    {256, 17, 4},
    {256, 18, 4},
    {256, 19, 4},
    {256, 20, 4},
    {205, 17, 5},
    {205, 18, 5},
    {205, 19, 5},
    {205, 20, 5},
    // Paeth decode: the model's walk below 64-byte rows, on planes of 2 rows,
    // and on planes of up to 4 rows of less than 128 bytes; AVX2 hands planes
    // of up to 16 rows and rows below 512 bytes to SSE4.1.
    {63, 9, 1},
    {64, 9, 1},
    {65, 9, 1},
    {21, 9, 3},
    {22, 9, 3},
    {16, 9, 4},
    {17, 9, 4},
    {100, 2, 3},
    {100, 3, 3},
    {127, 4, 1},
    {128, 4, 1},
    {129, 4, 1},
    {127, 5, 1},
    {32, 4, 4},
    {33, 4, 4},
    {100, 15, 3},
    {100, 16, 3},
    {100, 17, 3},
    {511, 40, 1},
    {512, 40, 1},
    {513, 40, 1},
    {170, 33, 3},
    {171, 33, 3},
    {128, 31, 4},
    {127, 31, 4},
    {129, 31, 4},
    {600, 16, 4},
    {600, 17, 4},
    {600, 18, 4},
    // The encoders: rows below 2048 bytes as one span.
    {2047, 3, 1},
    {2048, 3, 1},
    {2049, 3, 1},
    {682, 2, 3},
    {683, 2, 3},
    {512, 3, 4},
    {2, 5, 64},
    {2, 1, 9},
    // ... and only for pixels of up to 8 bytes.
    {10, 4, 8},
    {10, 4, 9},
    {100, 3, 8},
    {100, 3, 9},
    // Up decode: rows narrower than a vector as one column, on planes larger
    // than 16 KiB too.
    {21, 1000, 3},
    {63, 300, 1},
    {16, 300, 4},
    {7, 700, 5},
    // AVX2 Left and Gradient decode: rows of up to 24 bytes to the model;
    // SSSE3: rows of up to 12 bytes.
    {11, 9, 1},
    {12, 9, 1},
    {13, 9, 1},
    {4, 17, 3},
    {23, 9, 1},
    {24, 9, 1},
    {25, 9, 1},
    {8, 17, 3},
    {5, 17, 5},
    // The portable Paeth decoder: planes of up to 256 KiB to the model.
    {65535, 4, 1},
    {65536, 4, 1},
    {65537, 4, 1},
};

// The kernels on planes flush against inaccessible pages, the source and the
// destination each against the end and against the start of a guard, and
// decoders in place: a read or write one byte outside a plane faults.
TEST_P(KernelVsModel, StaysInsideBuffersFlushAgainstGuardPages) {
  const kernel k = GetParam();
  if (!cpu::has(k.needs)) GTEST_SKIP() << "not available at this level";
  const filters::filter_fn model = info(k.of).model;
  const bool decoder = info(k.of).decodes;
  std::vector<plane_shape> shapes;
  for (std::size_t channels : channel_grid) {
    const std::size_t widest = channels <= 4 ? 140 : 40;
    for (std::size_t width = 1; width <= widest; ++width) {
      for (std::size_t height : {1u, 2u, 3u, 5u})
        shapes.push_back(shape_of(width, height, channels));
    }
  }
  // Taller planes for the decoders that work on bands of rows.
  for (std::size_t channels : {1u, 2u, 3u, 4u, 8u, 16u}) {
    for (std::size_t height : {17u, 33u, 64u, 65u}) {
      for (std::size_t width : {16u, 67u, 200u})
        shapes.push_back(shape_of(width, height, channels));
    }
  }
  // Rows of 6 and 8 KiB and more, which the coders take in blocks of four rows,
  // every remainder of rows below a block; and strides that are multiples of
  // 2 KiB, which they take a row at a time.
  for (std::size_t channels : {1u, 3u, 4u, 24u}) {
    for (std::size_t stride : {8193u, 9000u, 6145u, 8192u, 6144u}) {
      for (std::size_t height : {2u, 5u, 6u, 7u, 8u, 9u}) {
        shapes.push_back(shape_of((stride + channels - 1) / channels, height, channels));
      }
    }
  }
  // Tiles of tiled formats and thumbnails.
  for (const auto& [width, height, channels] : tile_shapes) {
    shapes.push_back(shape_of(width, height, channels));
  }
  // The planes on both sides of each size or stride at which a kernel
  // changes its walk, and at it.
  for (const auto& [width, height, channels] : walk_threshold_shapes) {
    shapes.push_back(shape_of(width, height, channels));
  }
  guarded_shapes(shapes).check_shapes(
      shapes, model, 4242,
      [](std::uint32_t seed) { return seed % 3 == 0 ? content::smooth : content::random; }, decoder,
      [&](const std::uint8_t* src, std::uint8_t* dst, const plane_shape& s) { k.fn(src, dst, s); },
      [](const plane_shape& s, content kind) { return describe(s, kind, 0, false); });
}

// Encoders write planes of 16 MiB and more with streaming stores, the Up and
// Gradient decoders planes of 32 MiB and more in strips (a plane of 2365 x
// 4733 x 3 bytes is just over); odd widths put the rows at every alignment.
TEST_P(KernelVsModel, MatchesScalarModelOnLargePlanes) {
  const kernel k = GetParam();
  if (!cpu::has(k.needs)) GTEST_SKIP() << "not available at this level";
  const filters::filter_fn model = info(k.of).model;
  const bool decoder = info(k.of).decodes;
  const plane_shape shape = shape_of(2365, decoder ? 4733 : 2366, 3);
  const bytes input = make_plane(shape, content::random, 99);
  bytes expected(shape.size);
  model(input.data(), expected.data(), shape);
  EXPECT_TRUE(run_kernel(k.fn, input, shape, 5, false) == expected)
      << describe(shape, content::random, 5, false);
  if (decoder) {
    EXPECT_TRUE(run_kernel(k.fn, input, shape, 5, true) == expected)
        << describe(shape, content::random, 5, true);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelVsModel, testing::ValuesIn(fast_kernels()),
                         [](const testing::TestParamInfo<kernel>& param) {
                           return std::string(filters::info(param.param.of).name) + "_" +
                                  param.param.name;
                         });
// A build for a CPU without vector kernels has nothing to compare.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelVsModel);

// The levels that hardware capabilities grant (the AArch64 probe, and any
// architecture whose probe reads the auxiliary vector): lowest first, each
// only with every capability it needs, and none above a missing one.
TEST(KernelLevels, HardwareCapabilitiesGrantNestedLevels) {
  constexpr cpu::hwcap_level table[] = {
      {cpu::neon, "neon", {}},
      {cpu::sse2, "sse2", {1u << 22, 0}},  // stand-ins for two optional levels
      {cpu::ssse3, "ssse3", {1u << 22, 1u << 1}},
  };
  struct grant {
    cpu::hwcaps caps;
    std::uint32_t levels;
  };
  const grant cases[] = {
      {{0, 0}, cpu::neon},
      {{1u << 22, 0}, cpu::neon | cpu::sse2},
      {{0, 1u << 1}, cpu::neon},  // the upper level without the one below
      {{1u << 22 | 1u << 3, 1u << 1}, cpu::neon | cpu::sse2 | cpu::ssse3},
      {{~0ull, ~0ull}, cpu::neon | cpu::sse2 | cpu::ssse3},
  };
  for (const grant& g : cases) {
    EXPECT_EQ(cpu::granted_levels(table, g.caps), g.levels)
        << "hwcap " << g.caps.hwcap << ", hwcap2 " << g.caps.hwcap2;
  }
  // NEON is architectural: granted whatever the capabilities say.
  EXPECT_EQ(cpu::granted_levels(cpu::arm_levels, {}) & cpu::neon, cpu::neon);
}

}  // namespace
}  // namespace qorl::test
