// The multi-row Paeth decoders, each called directly, against the plain
// scalar frame: every width up to a couple of hundred pixels, heights around
// the band sizes of each kernel (a band of K rows makes heights K, K + 1 and
// 2K - 1 interesting), channel counts 1 to 9 and some large ones, random and
// tie-heavy content, separate and in-place buffers, misaligned pointers, and
// planes flush against inaccessible pages.
#include "filters/paeth_decode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cpu.hpp"
#include "filters/filters.hpp"
#include "filters/x86/kernels.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qorl::test {
namespace {

using filters::plane_shape;
using bytes = std::vector<std::uint8_t>;
using sizes = std::vector<std::size_t>;
using decode_fn = void (*)(const std::uint8_t*, std::uint8_t*, const plane_shape&) noexcept;

struct kernel {
  const char* name;
  decode_fn fn;
};

// The kernels the current level (and this CPU) can run.
std::vector<kernel> kernels() {
  std::vector<kernel> k = {{"rows", filters::decode_paeth_rows}};
#if QORL_X86_KERNELS
  if (cpu::has(cpu::sse41 | cpu::ssse3)) k.push_back({"sse41", filters::x86::decode_paeth_sse41});
  if (cpu::has(cpu::avx2)) k.push_back({"avx2", filters::x86::decode_paeth_avx2});
#endif
  return k;
}

plane_shape shape_of(std::size_t width, std::size_t height, std::size_t channels) {
  return {width, height, channels, width * channels, width * channels * height};
}

// Residual content. Random residuals decode to noise; the small alphabets and
// flat areas make L, U and UL tie often, which exercises the tie order.
enum class content { random, alphabet, flat, ramps };

bytes make_residuals(const plane_shape& s, content kind, std::uint32_t seed) {
  std::mt19937 rng(seed);
  bytes r(s.size);
  switch (kind) {
    case content::random:
      for (auto& b : r) b = static_cast<std::uint8_t>(rng());
      break;
    case content::alphabet: {
      constexpr std::uint8_t letters[] = {0, 1, 255, 128};
      for (auto& b : r) b = letters[rng() % 4];
      break;
    }
    case content::flat:
      for (auto& b : r) b = rng() % 16 == 0 ? static_cast<std::uint8_t>(rng()) : 0;
      break;
    case content::ramps: {
      // Residuals of a plane of ramps and steps, produced by the encoder.
      bytes samples(s.size);
      for (std::size_t i = 0; i < s.size; ++i) {
        const std::size_t x = (i % s.stride) / s.channels;
        const std::size_t y = i / s.stride;
        samples[i] = static_cast<std::uint8_t>(x * 7 + y * 3 + (x / 5 + y / 3) % 2 * 100 + i % 3);
      }
      filters::scalar::encode_paeth(samples.data(), r.data(), s);
      break;
    }
  }
  return r;
}

std::string describe(const char* name, const plane_shape& s, content kind, std::size_t offset) {
  return std::string(name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
         std::to_string(s.channels) + " content " + std::to_string(static_cast<int>(kind)) +
         " offset " + std::to_string(offset);
}

// Runs every kernel on one shape, into a separate buffer and in place, with
// the plane at `offset` bytes into an allocation of exactly its size.
void check_shape(const std::vector<kernel>& ks, const plane_shape& s, content kind,
                 std::uint32_t seed) {
  const bytes residuals = make_residuals(s, kind, seed);
  bytes expected(s.size);
  filters::scalar::decode_paeth(residuals.data(), expected.data(), s);
  const std::size_t offset = seed % 4;
  for (const kernel& k : ks) {
    bytes src(offset + s.size), dst(offset + s.size, 0xA5);
    std::memcpy(src.data() + offset, residuals.data(), s.size);
    k.fn(src.data() + offset, dst.data() + offset, s);
    ASSERT_EQ(0, std::memcmp(expected.data(), dst.data() + offset, s.size))
        << describe(k.name, s, kind, offset);
    ASSERT_EQ(0, std::memcmp(residuals.data(), src.data() + offset, s.size))
        << "source changed: " << describe(k.name, s, kind, offset);
    k.fn(src.data() + offset, src.data() + offset, s);
    ASSERT_EQ(0, std::memcmp(expected.data(), src.data() + offset, s.size))
        << "in place: " << describe(k.name, s, kind, offset);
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

// Heights around the band sizes of the vector kernels (3, 7, 15, 31 and 63
// rows plus the row above) and widths around their block lengths.
TEST(PaethDecodeKernels, HeightsAroundBandSizes) {
  const auto ks = kernels();
  std::uint32_t seed = 11;
  for (std::size_t channels : sizes{1, 2, 3, 4, 5, 8, 16}) {
    for (std::size_t height :
         sizes{4, 5, 8, 9, 14, 16, 17, 30, 32, 33, 62, 63, 64, 65, 66, 127, 128}) {
      for (std::size_t width : sizes{1, 2, 15, 17, 31, 33, 64, 65, 66, 80, 97, 130, 200, 257}) {
        for (content kind : {content::random, content::flat, content::ramps}) {
          check_shape(ks, shape_of(width, height, channels), kind, seed++);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Planes wide enough for the kernels' block-staggered bands at one and two
// channels (at least twice the band's slant: 2 x 63 x 16 pixels for the
// widest), around those thresholds and band heights.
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

#if defined(__linux__)
// A plane placed flush against an inaccessible page on each side: a read or
// write one byte outside it faults.
class guarded_plane {
 public:
  explicit guarded_plane(std::size_t size)
      : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    const std::size_t data_pages = (size + page_ - 1) / page_;
    length_ = (data_pages + 2) * page_;
    void* base = mmap(nullptr, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(base);
    mprotect(base_ + page_, data_pages * page_, PROT_READ | PROT_WRITE);
    end_ = base_ + page_ + data_pages * page_;
  }
  ~guarded_plane() {
    if (base_ != nullptr) munmap(base_, length_);
  }
  guarded_plane(const guarded_plane&) = delete;
  guarded_plane& operator=(const guarded_plane&) = delete;
  bool ok() const { return base_ != nullptr; }
  // `size` bytes ending at the upper guard page.
  std::uint8_t* flush_end(std::size_t size) const { return end_ - size; }
  // `size` bytes starting at the lower guard page.
  std::uint8_t* flush_start() const { return base_ + page_; }

 private:
  std::size_t page_;
  std::size_t length_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* end_ = nullptr;
};

TEST(PaethDecodeKernels, PlanesFlushAgainstGuardPages) {
  const auto ks = kernels();
  std::uint32_t seed = 3;
  for (std::size_t channels : sizes{1, 2, 3, 4, 5, 7, 16}) {
    for (std::size_t height : sizes{1, 2, 4, 8, 16, 17, 32, 64, 65}) {
      for (std::size_t width : sizes{1, 3, 16, 33, 67, 100, 150, 2017}) {
        const plane_shape s = shape_of(width, height, channels);
        const bytes residuals = make_residuals(s, content::random, seed++);
        bytes expected(s.size);
        filters::scalar::decode_paeth(residuals.data(), expected.data(), s);
        guarded_plane src_pages(s.size), dst_pages(s.size);
        ASSERT_TRUE(src_pages.ok() && dst_pages.ok());
        for (const kernel& k : ks) {
          for (bool at_end : {true, false}) {
            std::uint8_t* src = at_end ? src_pages.flush_end(s.size) : src_pages.flush_start();
            std::uint8_t* dst = at_end ? dst_pages.flush_end(s.size) : dst_pages.flush_start();
            std::memcpy(src, residuals.data(), s.size);
            k.fn(src, dst, s);
            ASSERT_EQ(0, std::memcmp(dst, expected.data(), s.size))
                << describe(k.name, s, content::random, 0);
            k.fn(src, src, s);
            ASSERT_EQ(0, std::memcmp(src, expected.data(), s.size))
                << "in place: " << describe(k.name, s, content::random, 0);
          }
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace qorl::test
