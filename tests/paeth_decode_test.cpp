// The multi-row Paeth decoders, each called directly, against the plain
// scalar frame, into a separate buffer and in place, with the source checked
// unchanged, at misaligned offsets. The shapes aim at the seams of the x86
// decoders (generic/paeth_bands.hpp), and those of the others with them:
// bands of 15 rows per 16-byte lane and planes shorter than one band; groups
// of 16 bytes per row and rows that end one by a byte; the wavefront's slant
// (rows 2, 8 or 16 bytes apart, lanes 46, 136 or 256 apart); strides that are
// near multiples of 2 KiB, which take wider staggers; every channel count with
// code of its own in bands (1 to 8), those taken a 16-byte chunk per pixel
// (9 to 15) or by 16-byte chunks (16 to 64), those through the ring of past
// steps (65 to 96) and wider ones; planes too narrow for bands. Then every
// kernel on planes flush against inaccessible pages on either side.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cpu.hpp"
#include "filters/filters.hpp"
#include "filters/kernel_table.hpp"
#include "guarded_shapes.hpp"
#include "offset_run.hpp"
#include "planes.hpp"

namespace qorl::test {
namespace {

using filters::plane_shape;
using sizes = std::vector<std::size_t>;

struct paeth_decoder {
  const char* name;
  filters::filter_fn fn;
};

// The Paeth decoders of the kernel table that this CPU can run, all but the
// scalar model they are compared with.
std::vector<paeth_decoder> kernels() {
  std::vector<paeth_decoder> k;
  const filters::filter_fn model = filters::scalar_model(filters::family::decode_paeth);
  for (const filters::kernel& entry : filters::kernels) {
    if (entry.of == filters::family::decode_paeth && entry.fn != model && cpu::has(entry.needs)) {
      k.push_back({entry.name, entry.fn});
    }
  }
  return k;
}

// Residual content. Random residuals decode to noise; small alphabets and
// sparse residuals make L, U and UL tie often, which exercises the tie order;
// ramps are the residuals of a plane of ramps and steps.
bytes make_residuals(const plane_shape& s, content kind, std::uint32_t seed) {
  if (kind != content::ramps) return make_plane(s, kind, seed);
  const bytes samples = make_plane(s, content::ramps, seed);
  bytes r(s.size);
  filters::scalar::encode_paeth(samples.data(), r.data(), s);
  return r;
}

std::string describe(const char* name, const plane_shape& s, content kind, std::size_t offset) {
  return std::string(name) + " " + name_of(s) + " content " + name_of(kind) + " offset " +
         std::to_string(offset);
}

// Runs every kernel on one shape, into a separate buffer and in place, with
// the planes `offset` bytes into their buffers (run_at_offset: the source's
// of exactly its size, the destination's between canaries).
void check_shape(const std::vector<paeth_decoder>& ks, const plane_shape& s, content kind,
                 std::uint32_t seed) {
  const bytes residuals = make_residuals(s, kind, seed);
  bytes expected(s.size);
  filters::scalar::decode_paeth(residuals.data(), expected.data(), s);
  const std::size_t offset = seed % 4;
  for (const paeth_decoder& k : ks) {
    for (bool in_place : {false, true}) {
      const offset_run run = run_at_offset(k.fn, residuals, s, offset, in_place);
      const std::string what = (in_place ? "in place: " : "") + describe(k.name, s, kind, offset);
      ASSERT_TRUE(run.out == expected) << what;
      ASSERT_TRUE(run.inside) << "wrote outside the plane: " << what;
      ASSERT_TRUE(run.source_kept) << "source changed: " << what;
    }
  }
}

// The widths of `channels`-byte pixels whose rows are about `bytes` long:
// the one just short of it, at it and just past it (each at least 1).
sizes widths_around(std::size_t bytes, std::size_t channels) {
  sizes w;
  for (std::size_t target : {bytes - 1, bytes, bytes + 1}) {
    const std::size_t width = target / channels;
    if (width >= 1 && (w.empty() || w.back() != width)) w.push_back(width);
    if (target % channels != 0 && (target + channels - 1) / channels != width) {
      w.push_back((target + channels - 1) / channels);
    }
  }
  return w;
}

// Every kernel on random residuals of each shape, the planes flush against
// guard pages.
void check_against_guards(const std::vector<paeth_decoder>& ks,
                          const std::vector<plane_shape>& shapes, std::uint32_t seed) {
  const guarded_shapes pages(shapes);
  for (const paeth_decoder& k : ks) {
    pages.check_shapes(
        shapes, filters::scalar::decode_paeth, seed, [](std::uint32_t) { return content::random; },
        true,
        [&](const std::uint8_t* src, std::uint8_t* dst, const plane_shape& s) {
          k.fn(src, dst, s);
        },
        [&](const plane_shape& s, content kind) { return describe(k.name, s, kind, 0); });
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(PaethDecodeKernels, EveryWidthOnShortPlanes) {
  const auto ks = kernels();
  std::uint32_t seed = 1;
  for (std::size_t channels : sizes{1, 2, 3, 4}) {
    for (std::size_t height = 1; height <= 10; ++height) {
      for (std::size_t width = 1; width <= 200; ++width) {
        for (content kind : {content::random, content::alphabet}) {
          check_shape(ks, shape_of(width, height, channels), kind, seed++);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(PaethDecodeKernels, OtherChannelCounts) {
  const auto ks = kernels();
  std::uint32_t seed = 7;
  for (std::size_t channels : sizes{5, 6, 7, 8, 9, 16, 17, 64}) {
    for (std::size_t height : sizes{1, 2, 3, 4, 5, 7, 8, 9}) {
      for (std::size_t width = 1; width <= 90; width += (width < 40 ? 1 : 7)) {
        check_shape(ks, shape_of(width, height, channels), content::random, seed++);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Every channel count with code of its own, the chunked ones, the ring's
// counts, and counts too wide for any of them; rows around the shortest that bands take (64 bytes)
// and around a few groups of 16 bytes.
TEST(PaethDecodeKernels, EveryChannelCount) {
  const auto ks = kernels();
  std::uint32_t seed = 23;
  for (std::size_t channels : sizes{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,  14,
                                    15, 16, 17, 24, 32, 33, 48, 49, 64, 65, 96, 97, 111, 128}) {
    for (std::size_t height : sizes{1, 2, 3, 16, 17, 31, 32}) {
      for (std::size_t row_bytes : sizes{64, 96, 256, 390}) {
        for (std::size_t width : widths_around(row_bytes, channels)) {
          check_shape(ks, shape_of(width, height, channels), content::random, seed++);
          if (HasFatalFailure()) return;
        }
      }
    }
    for (std::size_t width : sizes{1, 2, 3, 5, 9}) {
      check_shape(ks, shape_of(width, 20, channels), content::random, seed++);
      if (HasFatalFailure()) return;
    }
  }
}

// Heights around bands of 15 rows per lane (one lane with SSE4.1, two with
// AVX2) plus the first row, and around two and three of them; the rows are
// shared out evenly, so heights just past a multiple make short bands.
TEST(PaethDecodeKernels, HeightsAroundBandSizes) {
  const auto ks = kernels();
  std::uint32_t seed = 11;
  for (std::size_t channels : sizes{1, 2, 3, 4, 5, 8, 9, 16}) {
    for (std::size_t height :
         sizes{2, 8, 15, 16, 17, 30, 31, 32, 45, 46, 47, 60, 61, 62, 63, 91, 92, 127}) {
      for (std::size_t width : sizes{17, 33, 65, 97, 130, 257}) {
        for (content kind : {content::random, content::sparse, content::ramps}) {
          check_shape(ks, shape_of(width, height, channels), kind, seed++);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Row lengths that end a group of 16 bytes by one byte, and lengths around
// the wavefront's slant, where the groups that are fully inside the rows
// begin and end.
TEST(PaethDecodeKernels, RowsEndingAGroupByOneByte) {
  const auto ks = kernels();
  std::uint32_t seed = 13;
  for (std::size_t channels : sizes{1, 2, 3, 4, 7, 12}) {
    for (std::size_t row_bytes : sizes{65, 79, 80, 81, 95, 111, 112, 113, 127, 128, 129, 255, 257,
                                       271, 272, 273, 511, 513}) {
      for (std::size_t width : widths_around(row_bytes, channels)) {
        for (std::size_t height : sizes{16, 31, 47}) {
          check_shape(ks, shape_of(width, height, channels), content::random, seed++);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Strides that are odd multiples of 2 KiB or multiples of 4 KiB put a band's
// rows into the same cache sets, so the band decoder staggers them by 8 or 16
// bytes instead of 2; strides next to those keep the narrow stagger.
TEST(PaethDecodeKernels, StridesAroundMultiplesOf4KiB) {
  const auto ks = kernels();
  std::uint32_t seed = 17;
  for (std::size_t channels : sizes{1, 2, 3, 4, 16}) {
    for (std::size_t stride : sizes{2048, 4096, 6144, 8192, 12288}) {
      for (std::size_t width : widths_around(stride, channels)) {
        for (std::size_t height : sizes{2, 17, 32, 33}) {
          const content kind = seed % 2 == 0 ? content::random : content::ramps;
          check_shape(ks, shape_of(width, height, channels), kind, seed++);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Wide planes of one to three channels, at several band heights.
TEST(PaethDecodeKernels, WidePlanes) {
  const auto ks = kernels();
  std::uint32_t seed = 5;
  for (std::size_t channels : sizes{1, 2, 3}) {
    for (std::size_t height : sizes{16, 33, 64, 65, 128}) {
      for (std::size_t width : sizes{479, 481, 991, 1001, 2015, 2017, 4111}) {
        const content kind = seed % 2 == 0 ? content::random : content::ramps;
        check_shape(ks, shape_of(width, height, channels), kind, seed++);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Planes placed flush against an inaccessible page, source and destination
// each on either side: a read or write one byte outside them faults.
TEST(PaethDecodeKernels, PlanesFlushAgainstGuardPages) {
  std::vector<plane_shape> shapes;
  for (std::size_t channels : sizes{1, 2, 3, 4, 5, 7, 9, 16, 24, 64, 100}) {
    for (std::size_t height : sizes{1, 2, 4, 16, 17, 31, 32, 65}) {
      for (std::size_t width : sizes{1, 3, 16, 33, 67, 100, 150, 2017}) {
        if (width * channels > 40000) continue;  // the wide rows are covered with few channels
        shapes.push_back(shape_of(width, height, channels));
      }
    }
  }
  check_against_guards(kernels(), shapes, 3);
}

// Rows just within and just past those that the padded copy takes (64 to 256
// bytes), in planes of one band, of a band and a row left to the scalar
// rows, of two bands and of short last bands, with every pixel size it
// takes; in buffers of their own size and flush against guard pages.
TEST(PaethDecodeKernels, RowsAroundThePaddedCopy) {
  const auto ks = kernels();
  std::uint32_t seed = 29;
  std::vector<plane_shape> shapes;
  for (std::size_t channels : sizes{1, 2, 3, 4, 5, 6, 7, 8}) {
    for (std::size_t row_bytes : sizes{64, 256}) {
      for (std::size_t width : widths_around(row_bytes, channels)) {
        for (std::size_t height : sizes{3, 4, 5, 15, 16, 17, 18, 31, 32, 33, 46}) {
          for (content kind : {content::random, content::ramps}) {
            check_shape(ks, shape_of(width, height, channels), kind, seed++);
            if (HasFatalFailure()) return;
          }
          shapes.push_back(shape_of(width, height, channels));
        }
      }
    }
  }
  check_against_guards(ks, shapes, seed);
}

// Strides of 2 KiB and multiples of 4 KiB, flush against guard pages: the
// wider staggers' ramps end at the plane's ends too.
TEST(PaethDecodeKernels, WideStaggerFlushAgainstGuardPages) {
  std::vector<plane_shape> shapes;
  for (std::size_t channels : sizes{1, 3, 4}) {
    for (std::size_t height : sizes{2, 17, 31}) {
      shapes.push_back(shape_of(channels == 1 ? 2048 : 4096, height, channels));
    }
  }
  check_against_guards(kernels(), shapes, 19);
}

// Bands of one register across its lanes (AVX-512): heights around the
// registers of 16, 32 and 64 rows (the row above and 15, 31 or 63 decoded),
// around two and three full bands of 63 rows, and a band of one row; strides
// around multiples of 4 KiB, where wider skews spread a band's rows over the
// cache sets, at heights that take every band kind (full and shorter); and a
// plane past the size from which the bands prefetch their rows.
TEST(PaethDecodeKernels, JoinedBandShapes) {
  const auto ks = kernels();
  std::uint32_t seed = 23;
  for (std::size_t channels : sizes{1, 2, 3, 4, 6, 8}) {
    for (std::size_t height : sizes{16, 17, 18, 32, 33, 34, 63, 64, 65, 66, 126, 127, 128, 190}) {
      for (std::size_t width : sizes{9, 40, 161}) {
        check_shape(ks, shape_of(width, height, channels), content::random, seed++);
        if (HasFatalFailure()) return;
      }
    }
  }
  for (std::size_t channels : sizes{1, 2, 4}) {
    for (std::size_t stride : sizes{4096, 8192, 16384}) {
      for (std::size_t width : widths_around(stride, channels)) {
        for (std::size_t height : sizes{64, 100}) {
          check_shape(ks, shape_of(width, height, channels), content::ramps, seed++);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  // Around the planes the joined bands hand to SSE4.1's decoder: up to 2
  // rows, up to 5 rows of less than 128 bytes, rows of less than 16 bytes.
  for (std::size_t channels : sizes{1, 2, 3, 4, 8}) {
    for (std::size_t height : sizes{2, 3, 5, 6, 40}) {
      for (std::size_t row_bytes : sizes{15, 16, 17, 127, 128, 129}) {
        for (std::size_t width : widths_around(row_bytes, channels)) {
          check_shape(ks, shape_of(width, height, channels), content::random, seed++);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  for (std::size_t channels : sizes{1, 3}) {
    check_shape(ks, shape_of(4099 / channels, (std::size_t{4} << 20) / 4099 + 2, channels),
                content::random, seed++);
    if (HasFatalFailure()) return;
  }
  std::vector<plane_shape> shapes;
  for (std::size_t channels : sizes{1, 3, 4, 8}) {
    for (std::size_t height : sizes{16, 17, 32, 33, 64, 66, 128}) {
      for (std::size_t width : sizes{2, 5, 16, 31, 161}) {
        shapes.push_back(shape_of(width, height, channels));
      }
    }
    shapes.push_back(shape_of(4096 / channels, 65, channels));
  }
  check_against_guards(ks, shapes, seed);
}

}  // namespace
}  // namespace qorl::test
