// Every fast filter kernel this CPU (at the level the suite runs at) supports
// is called directly and compared byte for byte with the scalar model over a
// grid of shapes: every width up to a few vectors plus one, channel counts
// 1-9 and some wide ones, heights 1-4, several kinds of content, starting
// pointers at every offset within a vector, decoders also in place. Canary
// bytes around each plane catch a write outside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cpu.hpp"
#include "filters/kernel_table.hpp"

namespace qorl::filters {
// How GoogleTest shows a kernel parameter.
void PrintTo(const kernel& k, std::ostream* os) { *os << k.name; }
}  // namespace qorl::filters

namespace qorl::test {
namespace {

using filters::family;
using filters::kernel;
using bytes = std::vector<std::uint8_t>;

constexpr const char* family_names[] = {"encode_left",     "decode_left",    "encode_up",
                                        "decode_up",       "encode_paeth",   "decode_paeth",
                                        "encode_gradient", "decode_gradient"};

bool is_decoder(family f) { return static_cast<std::size_t>(f) % 2 == 1; }

std::vector<kernel> fast_kernels() {
  std::vector<kernel> out;
  for (const kernel& k : filters::kernels) {
    if (k.needs != 0) out.push_back(k);
  }
  return out;
}

// Content of a plane, as a function of position and a random source.
enum class content { random, flat, smooth, extremes, paeth_ties };
constexpr content contents[] = {content::random, content::flat, content::smooth, content::extremes,
                                content::paeth_ties};

bytes make_plane(content kind, const filters::plane_shape& s, std::mt19937& rng) {
  bytes p(s.size);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::uint8_t ties[] = {0, 1, 2, 127, 128, 254, 255};
  for (std::size_t i = 0; i < s.size; ++i) {
    const std::size_t x = (i % s.stride) / s.channels;
    const std::size_t y = i / s.stride;
    switch (kind) {
      case content::random:
        p[i] = static_cast<std::uint8_t>(byte(rng));
        break;
      case content::flat:
        p[i] = 0x5A;
        break;
      case content::smooth:
        p[i] = static_cast<std::uint8_t>(x * 3 + y * 5 + (i % s.channels) * 17);
        break;
      case content::extremes:
        p[i] = (byte(rng) & 1) ? 0xFF : 0x00;
        break;
      case content::paeth_ties:
        p[i] = ties[static_cast<std::size_t>(byte(rng)) % 7];
        break;
    }
  }
  return p;
}

constexpr std::size_t canary_bytes = 64;
constexpr std::uint8_t canary = 0xC3;

// Runs `fn` on `input` with the destination at `offset` inside a canaried
// buffer (and, for in place, the source too). Returns the plane it wrote, or
// reports a write outside it.
bytes run_kernel(filters::filter_fn fn, const bytes& input, const filters::plane_shape& shape,
                 std::size_t offset, bool in_place) {
  bytes dst_buffer(shape.size + 2 * canary_bytes + offset, canary);
  bytes src_buffer(shape.size + offset + 1);
  std::uint8_t* dst = dst_buffer.data() + canary_bytes + offset;
  const std::uint8_t* src = src_buffer.data() + offset;
  std::copy(input.begin(), input.end(), src_buffer.begin() + static_cast<std::ptrdiff_t>(offset));
  if (in_place) {
    std::copy(input.begin(), input.end(), dst);
    src = dst;
  }
  fn(src, dst, shape);
  const bool before_intact = std::all_of(
      dst_buffer.begin(), dst_buffer.begin() + canary_bytes + static_cast<std::ptrdiff_t>(offset),
      [](std::uint8_t b) { return b == canary; });
  const bool after_intact = std::all_of(dst + shape.size, dst_buffer.data() + dst_buffer.size(),
                                        [](std::uint8_t b) { return b == canary; });
  EXPECT_TRUE(before_intact && after_intact) << "wrote outside the plane";
  return bytes(dst, dst + shape.size);
}

std::string describe(const filters::plane_shape& s, content kind, std::size_t offset,
                     bool in_place) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
         std::to_string(s.channels) + " content " + std::to_string(static_cast<int>(kind)) +
         " offset " + std::to_string(offset) + (in_place ? " in place" : "");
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

TEST_P(KernelVsModel, MatchesScalarModelOnEveryShape) {
  const kernel k = GetParam();
  if (!cpu::has(k.needs)) GTEST_SKIP() << "not available at this level";
  const filters::filter_fn model = filters::scalar_model(k.of);
  const bool decoder = is_decoder(k.of);
  std::mt19937 rng(12345);
  int failures = 0;
  for (std::size_t channels : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 32u, 64u}) {
    for (std::size_t width : widths_for(channels)) {
      for (std::size_t height = 1; height <= 4; ++height) {
        const filters::plane_shape shape{width, height, channels, width * channels,
                                         width * channels * height};
        for (content kind : contents) {
          // Random content is drawn per shape; structured content is fixed.
          const bytes input = make_plane(kind, shape, rng);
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
  const filters::filter_fn model = filters::scalar_model(k.of);
  std::mt19937 rng(777);
  for (std::size_t channels : {1u, 3u, 4u}) {
    const filters::plane_shape shape{67, 3, channels, 67 * channels, 67 * channels * 3};
    const bytes input = make_plane(content::random, shape, rng);
    bytes expected(shape.size);
    model(input.data(), expected.data(), shape);
    for (std::size_t offset = 0; offset < 64; ++offset) {
      EXPECT_EQ(run_kernel(k.fn, input, shape, offset, false), expected)
          << describe(shape, content::random, offset, false);
    }
  }
}

// Encoders write planes of 16 MiB and more with streaming stores; odd
// widths put the rows at every alignment.
TEST_P(KernelVsModel, MatchesScalarModelOnLargePlanes) {
  const kernel k = GetParam();
  if (!cpu::has(k.needs)) GTEST_SKIP() << "not available at this level";
  if (is_decoder(k.of)) GTEST_SKIP() << "decoders have no large-plane path";
  const filters::filter_fn model = filters::scalar_model(k.of);
  std::mt19937 rng(99);
  // Just over 16 MiB, three channels: rows start at every alignment.
  const std::size_t width = 2365, height = 2366, channels = 3;
  const filters::plane_shape shape{width, height, channels, width * channels,
                                   width * channels * height};
  const bytes input = make_plane(content::random, shape, rng);
  bytes expected(shape.size);
  model(input.data(), expected.data(), shape);
  EXPECT_TRUE(run_kernel(k.fn, input, shape, 5, false) == expected)
      << describe(shape, content::random, 5, false);
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelVsModel, testing::ValuesIn(fast_kernels()),
                         [](const testing::TestParamInfo<kernel>& param) {
                           return std::string(
                                      family_names[static_cast<std::size_t>(param.param.of)]) +
                                  "_" + param.param.name;
                         });
// A build for a CPU without vector kernels has nothing to compare.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelVsModel);

}  // namespace
}  // namespace qorl::test
