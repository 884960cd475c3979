// Every exported function on buffers placed flush against inaccessible pages:
// each buffer once with its end and once with its start against a guard page,
// over grids of shapes and lengths that give every tail length of the vector
// kernels. A read or write one byte outside a buffer faults; the bytes that
// come out must equal the scalar model's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "filter_models.hpp"
#include "filters/filters.hpp"
#include "guard_page.hpp"
#include "planes.hpp"
#include "qorl_core.h"
#include "rle_models.hpp"
#include "test_level.hpp"

namespace qorl::test {
namespace {

// Index of the first byte where a and b differ, or n when they agree.
std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

const char* side_name(flush side) { return side == flush::end ? "end" : "start"; }

// Where the input and the output buffer of a call sit. The mixed pairs give
// the two buffers different alignments.
struct sides {
  flush in, out;
};

constexpr sides side_pairs[] = {
    {flush::end, flush::end},
    {flush::start, flush::start},
    {flush::end, flush::start},
    {flush::start, flush::end},
};

std::ostream& operator<<(std::ostream& os, const sides& p) {
  return os << "input flush " << side_name(p.in) << ", output flush " << side_name(p.out);
}

// --- The helper itself --------------------------------------------------------

// The helper does not depend on the kernel level: checked once.
TEST(GuardPageDeathTest, BytesJustOutsideAPlacementFault) {
  if (current_level != "scalar" && current_level != "native") {
    GTEST_SKIP() << "checked at the scalar level";
  }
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
// and two large ones, heights 1 to 4; longer single-channel rows; then taller
// planes for decoders that work on bands of several rows, so that every
// remainder of rows comes up.
std::vector<grid_shape> filter_grid() {
  std::vector<grid_shape> grid;
  const std::int32_t channel_counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 64};
  for (std::int32_t c : channel_counts) {
    for (std::int32_t w = 1; w <= 130; ++w) {
      for (std::int32_t h = 1; h <= 4; ++h) grid.push_back({w, h, c});
    }
  }
  // Single-channel rows up to 300 bytes: every tail of a loop that takes
  // four 64-byte vectors at a time.
  for (std::int32_t w = 131; w <= 300; ++w) {
    for (std::int32_t h = 1; h <= 3; ++h) grid.push_back({w, h, 1});
  }
  for (std::int32_t c = 1; c <= 4; ++c) {
    for (std::int32_t w = 1; w <= 70; ++w) {
      for (std::int32_t h = 5; h <= 9; ++h) grid.push_back({w, h, c});
    }
  }
  // Tiles; single rows and single columns of every length class (the entry
  // points code a single column of Up, Paeth and Gradient as a row, and of
  // Left as one pixel), at every channel count class.
  for (const grid_shape t : {grid_shape{16, 16, 4}, grid_shape{32, 32, 3}, grid_shape{64, 64, 4},
                             grid_shape{128, 128, 3}, grid_shape{256, 256, 3}}) {
    grid.push_back(t);
  }
  for (std::int32_t c : {1, 2, 3, 4, 5, 8, 16, 24, 64}) {
    for (std::int32_t n : {5, 16, 63, 64, 65, 129, 255, 256, 1000, 4096}) {
      grid.push_back({n, 1, c});
      grid.push_back({1, n, c});
    }
  }
  // Each limit up to which the entry points take the scalar model: one
  // below, at and one above it as a single row, the two-row planes nearest
  // below, at and above the plane limit, and rows of narrow_width - 1 to
  // narrow_width + 1 pixels of narrow_channels - 1 to narrow_channels + 1
  // samples. (The grid above holds every other factorisation of these
  // sizes.)
  for (const filters::model_limits& at : filters::model_up_to) {
    for (std::size_t n = std::max<std::size_t>(at.row, 3) - 1; n <= at.row + 1; ++n) {
      grid.push_back({static_cast<std::int32_t>(n), 1, 1});
    }
    for (std::size_t w = std::max<std::size_t>(at.plane / 2, 3) - 1; w <= at.plane / 2 + 1; ++w) {
      grid.push_back({static_cast<std::int32_t>(w), 2, 1});
    }
    if (at.narrow_width == 0) continue;
    for (std::size_t w = at.narrow_width - 1; w <= at.narrow_width + 1; ++w) {
      for (std::size_t c = at.narrow_channels - 1; c <= at.narrow_channels + 1; ++c) {
        for (const std::int32_t h : {2, 3, 17}) {
          grid.push_back({static_cast<std::int32_t>(w), h, static_cast<std::int32_t>(c)});
        }
      }
    }
  }
  // Single columns around both limits: 3 to 5 rows of pixels of a quarter
  // of the byte limit and one sample either side, and single pixels of one
  // sample below, at and above the byte limit.
  constexpr std::size_t rows = filters::model_column_rows;
  constexpr std::size_t bytes = filters::model_column_bytes;
  for (std::size_t h = rows - 1; h <= rows + 1; ++h) {
    for (std::size_t c = bytes / rows - 1; c <= bytes / rows + 1; ++c) {
      grid.push_back({1, static_cast<std::int32_t>(h), static_cast<std::int32_t>(c)});
    }
  }
  for (std::size_t c = bytes - 1; c <= bytes + 1; ++c) {
    grid.push_back({1, 1, static_cast<std::int32_t>(c)});
  }
  // The portable Paeth decoder hands planes of up to 256 KiB to the model.
  for (const std::int32_t w : {65535, 65536, 65537}) grid.push_back({w, 4, 1});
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
  // Random bytes, and flat stretches with slow ramps, where predictions tie
  // and residuals are mostly zero.
  const bytes noise = random_bytes(largest + pool_shift, 20261220);
  bytes smooth(largest + pool_shift);
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    smooth[i] = static_cast<std::uint8_t>((i / 23) % 3 == 0 ? 0x40 : i / 97);
  }
  bytes expected(largest);
  std::size_t case_number = 0;

  for (const grid_shape& s : grid) {
    const std::size_t n = s.size();
    for (const filter_under_test& f : filters_under_test) {
      // Fresh content for each case: a different window of a pool.
      const bytes& pool = case_number % 3 == 2 ? smooth : noise;
      const std::uint8_t* const input = pool.data() + (case_number++ * 997) % pool_shift;
      const bool encoding = call == filter_call::encode;
      run_model(encoding ? f.model_encode : f.model_decode, input, expected.data(), s.width,
                s.height, s.channels);
      for (const sides& p : side_pairs) {
        std::uint8_t* out = nullptr;
        if (call == filter_call::decode_in_place) {
          if (p.in != p.out) continue;  // one buffer
          out = dst_region.place_copy(input, n, p.out);
          f.decode(out, out, s.width, s.height, s.channels);
        } else {
          const std::uint8_t* const src = src_region.place_copy(input, n, p.in);
          out = dst_region.place(n, p.out);
          (encoding ? f.encode : f.decode)(src, out, s.width, s.height, s.channels);
        }
        const std::size_t at = first_difference(out, expected.data(), n);
        ASSERT_EQ(at, n) << f.name << " " << s << ", " << p << ": first wrong byte at " << at;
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

// --- Run-length coding ----------------------------------------------------------

std::int32_t i32(std::size_t n) { return static_cast<std::int32_t>(n); }

enum class value_pattern { distinct, short_runs, one_run };

// count values no larger than top, as the pattern says.
words make_values(std::size_t count, value_pattern pattern, std::uint32_t top, std::mt19937& rng) {
  std::uniform_int_distribution<std::uint32_t> value(0, top);
  words out;
  out.reserve(count);
  const std::uint32_t single = value(rng);
  while (out.size() < count) {
    std::size_t run = 1;
    if (pattern == value_pattern::short_runs) run = 1 + rng() % 9;
    if (pattern == value_pattern::one_run) run = count;
    const std::uint32_t v = pattern == value_pattern::one_run ? single : value(rng);
    out.insert(out.end(), std::min(run, count - out.size()), v);
  }
  return out;
}

// Value counts 1 to 300 in every pattern and value width, then long runs
// around the longest run one record holds, alone and between other values.
std::vector<words> rle_arrays() {
  std::vector<words> arrays;
  std::mt19937 rng(7);
  for (std::size_t count = 1; count <= 300; ++count) {
    for (value_pattern p :
         {value_pattern::distinct, value_pattern::short_runs, value_pattern::one_run}) {
      for (std::uint32_t top : {0xFFu, 0xFFFFu, 0xFFFFFFFFu}) {
        arrays.push_back(make_values(count, p, top, rng));
      }
    }
  }
  for (std::size_t n : {65534u, 65535u, 65536u, 65537u, 131070u, 131071u, 131072u, 200000u}) {
    arrays.emplace_back(n, 0x1234u);
    words between(n + 2, 0x11u);
    between.front() = 0x70000u;
    between.back() = 3u;
    arrays.push_back(std::move(between));
  }
  return arrays;
}

bytes model_stream(const words& values) {
  const std::int32_t size = model_rle_encode(values.data(), i32(values.size()), nullptr, 0).size;
  bytes stream(static_cast<std::size_t>(size));
  model_rle_encode(values.data(), i32(values.size()), stream.data(), size);
  return stream;
}

struct rle_regions {
  guarded_region values, stream, out;
};

// The exported encoder on values flush against a guard page, into a
// destination of exactly the stream's size flush against one, then into one
// byte less (nothing may be written) and into none at all.
void check_encoder(const words& values, const bytes& expected, sides p, rle_regions& r) {
  const std::int32_t count = i32(values.size());
  const auto size = i32(expected.size());
  const auto* const src = reinterpret_cast<const std::uint32_t*>(
      r.values.place_copy(values.data(), values.size() * 4, p.in));

  std::uint8_t* dst = r.stream.place(expected.size(), p.out);
  std::int32_t io = size;
  ASSERT_EQ(qorl_rle_encode(src, count, dst, &io), 0) << count << " values, " << p;
  ASSERT_EQ(io, size);
  ASSERT_EQ(first_difference(dst, expected.data(), expected.size()), expected.size())
      << count << " values, " << p;

  dst = r.stream.place(expected.size() - 1, p.out);
  std::fill_n(dst, expected.size() - 1, byte_sentinel);
  io = size - 1;
  ASSERT_EQ(qorl_rle_encode(src, count, dst, &io), -1) << count << " values, one byte less";
  ASSERT_EQ(io, size);
  ASSERT_TRUE(std::all_of(dst, dst + expected.size() - 1,
                          [](std::uint8_t b) { return b == byte_sentinel; }))
      << count << " values: written although it did not fit";

  io = 0;
  ASSERT_EQ(qorl_rle_encode(src, count, r.stream.place(0, p.out), &io), -1);
  ASSERT_EQ(io, size);
}

// The exported decoder on a stream flush against a guard page, into capacity
// values flush against one; result and every value of the destination must
// be the model's.
void check_decoder(const bytes& stream, std::int32_t capacity, sides p, rle_regions& r) {
  const auto cap = static_cast<std::size_t>(capacity);
  const std::uint8_t* const src = r.stream.place_copy(stream.data(), stream.size(), p.in);
  std::uint32_t* const out = r.out.place_array<std::uint32_t>(cap, p.out);
  std::fill_n(out, cap, word_sentinel);
  words expected(cap, word_sentinel);
  const std::int32_t expected_result =
      stream.empty()
          ? 0
          : model_rle_decode(stream.data(), i32(stream.size()), expected.data(), capacity);
  const std::int32_t result = qorl_rle_decode(src, i32(stream.size()), out, capacity);
  ASSERT_EQ(result, expected_result)
      << stream.size() << "-byte stream, capacity " << capacity << ", " << p;
  ASSERT_TRUE(std::equal(out, out + cap, expected.begin()))
      << stream.size() << "-byte stream, capacity " << capacity << ", " << p;
}

constexpr std::size_t largest_array = 200002;

TEST(RleGuard, EncoderStaysInsideItsBuffers) {
  rle_regions r{guarded_region(largest_array * 4), guarded_region(largest_array * 6 + 1),
                guarded_region(1)};
  for (const words& values : rle_arrays()) {
    const bytes expected = model_stream(values);
    for (const sides& p : side_pairs) {
      check_encoder(values, expected, p, r);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(RleGuard, DecoderStaysInsideItsBuffers) {
  rle_regions r{guarded_region(1), guarded_region(largest_array * 6 + 1),
                guarded_region(largest_array * 4)};
  for (const words& values : rle_arrays()) {
    const bytes stream = model_stream(values);
    const std::int32_t count = i32(values.size());
    for (const sides& p : side_pairs) {
      check_decoder(stream, count, p, r);
      check_decoder(stream, count - 1, p, r);
      if (HasFatalFailure()) return;
    }
  }
}

// Every prefix of valid streams, each copied flush against a guard page, into
// as much room as the whole stream needs and into exactly what the prefix
// needs.
TEST(RleGuard, DecoderOnEveryPrefixOfValidStreams) {
  std::mt19937 rng(11);
  std::vector<words> arrays;
  for (std::uint32_t top : {0xFFu, 0xFFFFu, 0xFFFFFFFFu}) {
    arrays.push_back(make_values(120, value_pattern::short_runs, top, rng));
    arrays.push_back(make_values(40, value_pattern::distinct, top, rng));
  }
  words long_runs(70000, 5);
  long_runs.insert(long_runs.end(), 140000, 0x10000);
  arrays.push_back(std::move(long_runs));

  rle_regions r{guarded_region(1), guarded_region(4096), guarded_region(210000 * 4)};
  for (const words& values : arrays) {
    const bytes stream = model_stream(values);
    for (std::size_t length = 0; length <= stream.size(); ++length) {
      const bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
      for (const sides& p : side_pairs) {
        check_decoder(prefix, i32(values.size()), p, r);
        words scratch(values.size());
        const std::int32_t needed =
            prefix.empty()
                ? 0
                : model_rle_decode(prefix.data(), i32(length), scratch.data(), i32(values.size()));
        check_decoder(prefix, needed, p, r);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A random stream: mostly a valid width byte, records whose run lengths are
// mostly short (zero included), and sometimes a partial record at the end.
bytes random_stream(std::mt19937& rng) {
  const std::uint8_t widths[] = {1, 2, 4, 1, 2, 4, 1, 2, 4, 0, 3, 5, 8, 0xFF};
  const std::uint8_t w = widths[rng() % std::size(widths)];
  bytes s{w};
  const std::size_t record = std::size_t{w} + 2;
  const std::size_t records = rng() % 24;
  for (std::size_t k = 0; k < records; ++k) {
    for (std::size_t i = 0; i < std::min<std::size_t>(w, 4); ++i) {
      s.push_back(static_cast<std::uint8_t>(rng()));
    }
    const std::uint32_t kind = rng() % 16;
    const auto run = static_cast<std::uint32_t>(kind < 4    ? 0
                                                : kind < 15 ? rng() % 40
                                                            : rng() % 65536);
    if (record > 6 || w == 3) {
      // Widths the encoder never writes: the rest of the record is noise.
      while (s.size() < 1 + (k + 1) * record) s.push_back(static_cast<std::uint8_t>(rng()));
      continue;
    }
    s.push_back(static_cast<std::uint8_t>(run >> 8));
    s.push_back(static_cast<std::uint8_t>(run));
  }
  const std::size_t tail = rng() % record;
  for (std::size_t i = 0; i < tail; ++i) s.push_back(static_cast<std::uint8_t>(rng()));
  return s;
}

TEST(RleGuard, DecoderOnRandomStreamsWithRandomCapacities) {
  constexpr std::int32_t room = 1 << 19;
  rle_regions r{guarded_region(1), guarded_region(1 << 14), guarded_region(room * 4u + 4)};
  std::mt19937 rng(13);
  words scratch(room);
  for (int i = 0; i < 3000; ++i) {
    const bytes stream = random_stream(rng);
    // The count the stream holds, when it fits the room at all.
    const std::int32_t total =
        stream.empty() ? 0
                       : model_rle_decode(stream.data(), i32(stream.size()), scratch.data(), room);
    std::int32_t capacity = static_cast<std::int32_t>(rng() % 4096);
    if (total >= 0) {
      const std::int32_t nearby[] = {total, std::max(total - 1, 0), total + 1, total / 2, capacity};
      capacity = nearby[rng() % std::size(nearby)];
    }
    check_decoder(stream, capacity, side_pairs[i % 4], r);
    if (HasFatalFailure()) return;
  }
}

// Calls that must not touch a buffer get a pointer straight into a guard
// page for it: any access faults.
TEST(RleGuard, CallsThatMayNotTouchABufferDoNot) {
  const guarded_region region(64);
  auto* const no_bytes = region.place(0, flush::end);  // the upper guard page
  auto* const no_values = reinterpret_cast<std::uint32_t*>(region.place(0, flush::end));
  const std::uint32_t five[] = {5, 5, 7};

  std::int32_t size = 100;
  EXPECT_EQ(qorl_rle_encode(no_values, 0, no_bytes, &size), 0) << "count 0";
  EXPECT_EQ(size, 0);
  size = 100;
  EXPECT_EQ(qorl_rle_encode(no_values, -3, no_bytes, &size), -1) << "negative count";
  EXPECT_EQ(size, 0);
  for (std::int32_t capacity : {0, 6, -1, std::numeric_limits<std::int32_t>::min()}) {
    size = capacity;
    EXPECT_EQ(qorl_rle_encode(five, 3, no_bytes, &size), -1) << "capacity " << capacity;
    EXPECT_EQ(size, 7);
  }

  struct decode_case {
    const char* what;
    bytes stream;
    std::int32_t capacity, result;
  };
  const decode_case cases[] = {
      {"capacity 0", {1, 5, 0, 1}, 0, -1},
      {"negative capacity", {1, 5, 0, 2}, -7, -1},
      {"lowest capacity", {1, 5, 0, 2}, std::numeric_limits<std::int32_t>::min(), -1},
      {"only empty runs", {2, 1, 2, 0, 0, 3, 4, 0, 0}, 0, 0},
      {"width byte alone", {4}, 0, 0},
      {"shorter than a record", {2, 1, 2, 0}, 0, 0},
      {"width 3", {3, 0, 0, 1, 0, 5, 0}, 100, -1},
      {"width 0", {0, 0, 1, 0, 1, 0, 1, 0, 1}, 100, -1},
  };
  for (const decode_case& c : cases) {
    const std::uint8_t* const src = region.place_copy(c.stream.data(), c.stream.size(), flush::end);
    EXPECT_EQ(qorl_rle_decode(src, i32(c.stream.size()), no_values, c.capacity), c.result)
        << c.what;
  }
  for (std::int32_t length : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(qorl_rle_decode(no_bytes, length, no_values, 10), 0) << "length " << length;
  }
}

}  // namespace
}  // namespace qorl::test
