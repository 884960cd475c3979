// Behaviour of qorl_rle_encode and qorl_rle_decode through the exported
// interface: known byte tables, round trips over value distributions,
// capacity limits on both sides, stream prefixes, random streams, bad
// arguments, and the kernels of this level against the scalar model.
#include "rle/rle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cpu.hpp"
#include "guard_page.hpp"
#include "qorl_core.h"
#include "rle/kernel_table.hpp"
#include "rle_api.hpp"

namespace qorl::test {
namespace {

// --- Byte-exact tables -------------------------------------------------------

struct stream_case {
  const char* what;
  run_list runs;
  bytes stream;
};

const std::vector<stream_case>& stream_cases() {
  static const std::vector<stream_case> cases = {
      {"single 5", {{5, 1}}, {0x01, 0x05, 0x00, 0x01}},
      {"7 7 7 300", {{7, 3}, {300, 1}}, {0x02, 0x00, 0x07, 0x00, 0x03, 0x01, 0x2C, 0x00, 0x01}},
      {"two 0x12345678", {{0x12345678, 2}}, {0x04, 0x12, 0x34, 0x56, 0x78, 0x00, 0x02}},
      {"70000 zeros", {{0, 70000}}, {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x11, 0x71}},
      {"0xFFFFFFFF", {{0xFFFFFFFF, 1}}, {0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01}},
      {"largest in the middle",
       {{1, 1}, {70000, 1}, {1, 1}},
       {0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x11, 0x70, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x01}},
      {"run 65535", {{9, 65535}}, {0x01, 0x09, 0xFF, 0xFF}},
      {"run 65536", {{9, 65536}}, {0x01, 0x09, 0xFF, 0xFF, 0x09, 0x00, 0x01}},
      {"run 131070", {{9, 131070}}, {0x01, 0x09, 0xFF, 0xFF, 0x09, 0xFF, 0xFF}},
      {"run 131071", {{9, 131071}}, {0x01, 0x09, 0xFF, 0xFF, 0x09, 0xFF, 0xFF, 0x09, 0x00, 0x01}},
      {"largest 255", {{255, 1}, {0, 1}}, {0x01, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x01}},
      {"largest 256", {{256, 1}, {0, 1}}, {0x02, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01}},
      {"largest 65535", {{65535, 2}}, {0x02, 0xFF, 0xFF, 0x00, 0x02}},
      {"largest 65536", {{65536, 1}}, {0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01}},
      {"low bytes only",
       {{0x01020304, 1}, {0x0A, 1}},
       {0x04, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x01}},
  };
  return cases;
}

TEST(RleTables, EncoderWritesKnownStreams) {
  for (const stream_case& c : stream_cases()) {
    SCOPED_TRACE(c.what);
    const words values = expand(c.runs);
    const auto capacity = static_cast<std::int32_t>(c.stream.size());
    const encoded e = encode_into(values, capacity);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.size, capacity);
    EXPECT_EQ(bytes(e.dst.begin(), e.dst.begin() + capacity), c.stream);
    EXPECT_TRUE(std::all_of(e.dst.begin() + capacity, e.dst.end(),
                            [](std::uint8_t b) { return b == byte_sentinel; }));
    // The table's stream also follows from the runs record by record.
    EXPECT_EQ(stream_of(c.runs), c.stream);
  }
}

TEST(RleTables, DecoderRestoresKnownStreams) {
  for (const stream_case& c : stream_cases()) {
    SCOPED_TRACE(c.what);
    const words values = expand(c.runs);
    const auto count = static_cast<std::int32_t>(values.size());
    const decoded d = decode_into(c.stream, count);
    EXPECT_EQ(d.result, count);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), d.dst.begin()));
    EXPECT_TRUE(std::all_of(d.dst.begin() + count, d.dst.end(),
                            [](std::uint32_t v) { return v == word_sentinel; }));
  }
}

struct decode_case {
  const char* what;
  bytes stream;
  std::int32_t capacity;
  std::int32_t result;
  words stored;  // the values expected at the start of the destination
};

TEST(RleTables, DecoderResults) {
  const bytes seven = {0x02, 0x00, 0x07, 0x00, 0x03, 0x01, 0x2C, 0x00, 0x01};
  const std::vector<decode_case> cases = {
      {"exact capacity", seven, 4, 4, {7, 7, 7, 300}},
      {"one value short", seven, 3, -1, {7, 7, 7}},
      {"first record does not fit", seven, 2, -1, {}},
      {"capacity 0", seven, 0, -1, {}},
      {"empty stream", {}, 10, 0, {}},
      {"width byte alone", {0x01}, 10, 0, {}},
      {"partial record, width 1", {0x01, 0x05, 0x00}, 10, 0, {}},
      {"partial record, width 2", {0x02, 0x00, 0x07, 0x00}, 10, 0, {}},
      {"partial record, width 4", {0x04, 0x00, 0x00, 0x00, 0x07, 0x00}, 10, 0, {}},
      {"run length 0 adds nothing", {0x01, 0x05, 0x00, 0x00, 0x09, 0x00, 0x02}, 10, 2, {9, 9}},
      {"run length 0 fits capacity 0", {0x01, 0x05, 0x00, 0x00}, 0, 0, {}},
      {"trailing byte ignored", {0x01, 0x05, 0x00, 0x02, 0xFF}, 10, 2, {5, 5}},
      {"two records, width 4",
       {0x04, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
       3,
       3,
       {0xFFFFFFFE, 0xFFFFFFFE, 0x10000}},
      {"width 0 refused", {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01}, 10, -1, {}},
      {"width 3 refused", {0x03, 0x00, 0x00, 0x01, 0x00, 0x02}, 10, -1, {}},
      {"width 8 refused", bytes(21, 0x08), 10, -1, {}},
      {"width 0xFF refused", {0xFF, 0x01, 0x00, 0x01}, 10, -1, {}},
      {"bad width byte alone", {0x03}, 10, -1, {}},
  };
  for (const decode_case& c : cases) {
    SCOPED_TRACE(c.what);
    const decoded d = decode_into(c.stream, c.capacity);
    EXPECT_EQ(d.result, c.result);
    EXPECT_TRUE(std::equal(c.stored.begin(), c.stored.end(), d.dst.begin()));
    EXPECT_TRUE(std::all_of(d.dst.begin() + static_cast<std::ptrdiff_t>(c.stored.size()),
                            d.dst.end(), [](std::uint32_t v) { return v == word_sentinel; }));
  }
}

// --- Round trips over value distributions ------------------------------------

struct distribution {
  std::string what;
  run_list runs;  // normalized
};

std::vector<distribution> distributions() {
  std::vector<distribution> out;
  std::mt19937 rng(2024);
  auto small = [&] { return static_cast<std::uint32_t>(rng() % 200); };

  run_list no_runs;
  for (std::uint32_t i = 0; i < 1000; ++i) no_runs.push_back({i * 2654435761u, 1});
  out.push_back({"no runs", normalized(no_runs)});
  // The same with values of one and two bytes: whole vectors of runs of one
  // value at every width.
  for (const std::uint32_t modulus : {256u, 65536u}) {
    run_list narrow;
    for (std::uint32_t i = 0; i < 1000; ++i) narrow.push_back({(i * 7919u) % modulus, 1});
    out.push_back({"no runs below " + std::to_string(modulus), normalized(narrow)});
  }

  run_list short_runs;
  for (int i = 0; i < 2000; ++i) short_runs.push_back({small() % 8, 1 + rng() % 8});
  out.push_back({"short runs", normalized(short_runs)});

  run_list straddling;
  const std::size_t lengths[] = {65534, 65535, 65536, 131069, 131070, 131071, 196606, 1, 196605};
  std::uint32_t v = 0;
  for (const std::size_t n : lengths) straddling.push_back({v++, n});
  out.push_back({"runs straddling 65535", straddling});

  const std::uint32_t tops[] = {255, 256, 65535, 65536, 0xFFFFFFFF};
  const char* places[] = {"first", "middle", "last"};
  for (const std::uint32_t top : tops) {
    for (int place = 0; place < 3; ++place) {
      run_list runs;
      for (int i = 0; i < 60; ++i) runs.push_back({small(), 1 + rng() % 3});
      const auto at = static_cast<std::ptrdiff_t>(place == 0 ? 0 : place == 1 ? 30 : 60);
      runs.insert(runs.begin() + at, run{top, 1 + rng() % 3});
      out.push_back({"largest " + std::to_string(top) + " " + places[place], normalized(runs)});
    }
  }
  return out;
}

TEST(RleRoundTrip, DistributionsGiveTheirStreamAndComeBack) {
  for (const distribution& d : distributions()) {
    SCOPED_TRACE(d.what);
    const words values = expand(d.runs);
    const bytes stream = encode_all(values);
    ASSERT_EQ(stream, stream_of(d.runs));
    const decoded back = decode_into(stream, static_cast<std::int32_t>(values.size()));
    EXPECT_EQ(back.result, static_cast<std::int32_t>(values.size()));
    EXPECT_TRUE(std::equal(values.begin(), values.end(), back.dst.begin()));
  }
}

// --- Capacity on the encoder side ---------------------------------------------

TEST(RleEncoderCapacity, ExactFitsOneLessWritesNothing) {
  for (const distribution& d : distributions()) {
    SCOPED_TRACE(d.what);
    const words values = expand(d.runs);
    const bytes stream = stream_of(d.runs);
    const auto size = static_cast<std::int32_t>(stream.size());

    const encoded exact = encode_into(values, size);
    EXPECT_EQ(exact.status, 0);
    EXPECT_EQ(exact.size, size);
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), exact.dst.begin()));
    EXPECT_TRUE(std::all_of(exact.dst.begin() + size, exact.dst.end(),
                            [](std::uint8_t b) { return b == byte_sentinel; }));

    for (const std::int32_t capacity :
         {size - 1, 0, -1, std::numeric_limits<std::int32_t>::min()}) {
      SCOPED_TRACE(capacity);
      const encoded short_of = encode_into(values, capacity);
      EXPECT_EQ(short_of.status, -1);
      EXPECT_EQ(short_of.size, size);
      EXPECT_TRUE(std::all_of(short_of.dst.begin(), short_of.dst.end(),
                              [](std::uint8_t b) { return b == byte_sentinel; }));
    }
  }
}

TEST(RleEncoderCapacity, LargeCapacityLeavesTheRestUnchanged) {
  const words values = {7, 7, 7, 300};
  const encoded e = encode_into(values, 100, 0);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.size, 9);
  EXPECT_EQ(bytes(e.dst.begin(), e.dst.begin() + 9),
            (bytes{0x02, 0x00, 0x07, 0x00, 0x03, 0x01, 0x2C, 0x00, 0x01}));
  EXPECT_TRUE(std::all_of(e.dst.begin() + 9, e.dst.end(),
                          [](std::uint8_t b) { return b == byte_sentinel; }));
}

TEST(RleEncoderCapacity, SizeQueryNeedsNoDestination) {
  const words values = {5};
  std::int32_t size = 0;
  EXPECT_EQ(qorl_rle_encode(values.data(), 1, nullptr, &size), -1);
  EXPECT_EQ(size, 4);
}

// --- Capacity on the decoder side ---------------------------------------------

// For every capacity up to the total: the records that fit before the first
// one that does not are stored, and nothing after them.
TEST(RleDecoderCapacity, StopsAtFirstRecordThatDoesNotFit) {
  const run_list runs = {{3, 5}, {4, 1}, {5, 70000}, {6, 2}, {7, 65535}, {8, 3}};
  const bytes stream = stream_of(runs);
  std::vector<std::size_t> record_runs;  // run length of each record, in order
  for (const run& r : runs) {
    for (std::size_t left = r.length; left != 0; left -= std::min<std::size_t>(left, 65535)) {
      record_runs.push_back(std::min<std::size_t>(left, 65535));
    }
  }
  const words values = expand(runs);
  const auto total = static_cast<std::int32_t>(values.size());
  std::vector<std::int32_t> capacities;
  std::size_t edge = 0;
  for (const std::size_t n : record_runs) {
    for (const std::size_t c : {edge, edge + 1, edge + n - 1, edge + n}) {
      capacities.push_back(static_cast<std::int32_t>(c));
    }
    edge += n;
  }
  capacities.push_back(total + 1);
  for (const std::int32_t capacity : capacities) {
    SCOPED_TRACE(capacity);
    std::size_t stored = 0;
    for (const std::size_t n : record_runs) {
      if (stored + n > static_cast<std::size_t>(capacity)) break;
      stored += n;
    }
    const decoded d = decode_into(stream, capacity);
    EXPECT_EQ(d.result, capacity >= total ? total : -1);
    const auto end = static_cast<std::ptrdiff_t>(stored);
    EXPECT_TRUE(std::equal(values.begin(), values.begin() + end, d.dst.begin()));
    EXPECT_TRUE(std::all_of(d.dst.begin() + end, d.dst.end(),
                            [](std::uint32_t v) { return v == word_sentinel; }));
  }
}

// Every prefix of a stream holds the whole records it contains.
TEST(RleDecoderCapacity, EveryPrefixDecodesItsWholeRecords) {
  const std::vector<run_list> lists = {
      {{1, 1}, {2, 3}, {1, 2}, {200, 1}},
      {{300, 2}, {7, 1}, {65535, 4}},
      {{0xFFFFFFFF, 1}, {0, 2}, {0x80000000, 3}},
  };
  for (const run_list& runs : lists) {
    const bytes stream = stream_of(runs);
    const std::size_t record = stream[0] + 2u;
    const words values = expand(runs);
    for (std::size_t length = 0; length <= stream.size(); ++length) {
      SCOPED_TRACE(length);
      const bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
      const std::size_t records = length == 0 ? 0 : (length - 1) / record;
      std::size_t expected = 0;
      for (std::size_t k = 0; k < records; ++k) {
        const std::uint8_t* p = stream.data() + 1 + k * record + stream[0];
        expected += std::size_t{p[0]} << 8 | p[1];
      }
      const decoded d = decode_into(prefix, static_cast<std::int32_t>(values.size()));
      EXPECT_EQ(d.result, static_cast<std::int32_t>(expected));
      const auto end = static_cast<std::ptrdiff_t>(expected);
      EXPECT_TRUE(std::equal(values.begin(), values.begin() + end, d.dst.begin()));
      EXPECT_TRUE(std::all_of(d.dst.begin() + end, d.dst.end(),
                              [](std::uint32_t v) { return v == word_sentinel; }));
    }
  }
}

// --- Random streams -------------------------------------------------------------

// Random bytes (mostly with a valid width byte) and random capacities: the
// result agrees with the scalar model and nothing past the capacity changes.
TEST(RleRandomStreams, AgreeWithModelAndStayInBounds) {
  std::mt19937 rng(77);
  const std::uint8_t widths[] = {1, 2, 4, 1, 2, 4, 0, 3, 5, 0xFF};
  for (int trial = 0; trial < 3000; ++trial) {
    bytes stream(rng() % 80);
    for (auto& b : stream) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
    if (!stream.empty()) stream[0] = widths[rng() % std::size(widths)];
    // Short runs keep the capacities interesting.
    for (std::size_t i = 1; i + 1 < stream.size(); i += 3) {
      if (rng() % 2) stream[i] = 0;
    }
    const auto capacity = static_cast<std::int32_t>(rng() % 2 ? rng() % 64 : rng() % 200000);
    SCOPED_TRACE(trial);
    const decoded d = decode_into(stream, capacity);
    words model(static_cast<std::size_t>(capacity) + 8, word_sentinel);
    const std::int64_t expected = rle::scalar::decode(stream.data(), stream.size(), model.data(),
                                                      static_cast<std::size_t>(capacity));
    ASSERT_EQ(d.result, expected);
    ASSERT_EQ(d.dst, model);
  }
}

// --- Bad arguments ----------------------------------------------------------------

TEST(RleBadArguments, EncoderCounts) {
  for (const std::int32_t count : {0, -1, -70000, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(count);
    for (const std::int32_t capacity : {0, 12345, -5}) {
      std::int32_t size = capacity;
      // Neither buffer may be touched: both are null.
      EXPECT_EQ(qorl_rle_encode(nullptr, count, nullptr, &size), count == 0 ? 0 : -1);
      EXPECT_EQ(size, 0);
    }
  }
}

TEST(RleBadArguments, EncoderNegativeCapacityIsNoRoom) {
  const words values = {7, 7, 7, 300};
  for (const std::int32_t capacity : {-1, -9, std::numeric_limits<std::int32_t>::min()}) {
    const encoded e = encode_into(values, capacity);
    EXPECT_EQ(e.status, -1);
    EXPECT_EQ(e.size, 9);
    EXPECT_TRUE(
        std::all_of(e.dst.begin(), e.dst.end(), [](std::uint8_t b) { return b == byte_sentinel; }));
  }
}

TEST(RleBadArguments, DecoderLengths) {
  for (const std::int32_t length : {0, -1, -7, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(qorl_rle_decode(nullptr, length, nullptr, 10), 0);
    EXPECT_EQ(qorl_rle_decode(nullptr, length, nullptr, -10), 0);
  }
}

TEST(RleBadArguments, DecoderNegativeCapacityIsNoRoom) {
  const bytes stream = {0x01, 0x05, 0x00, 0x02};
  const bytes empty_runs = {0x01, 0x05, 0x00, 0x00};
  for (const std::int32_t capacity : {-1, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(qorl_rle_decode(stream.data(), 4, nullptr, capacity), -1);
    EXPECT_EQ(qorl_rle_decode(empty_runs.data(), 4, nullptr, capacity), 0);
    EXPECT_EQ(qorl_rle_decode(stream.data(), 1, nullptr, capacity), 0);
  }
}

// --- The kernels of this level against the scalar model ------------------------

// Run structures that exercise every lane position of a boundary, tails of
// every length and every start alignment.
words grid_values(int pattern, std::size_t count, std::mt19937& rng) {
  words v(count);
  const std::uint32_t tops[] = {0xFF, 0xFFFF, 0xFFFFFFFF};
  const std::uint32_t top = tops[static_cast<std::size_t>(pattern) % 3];
  std::uint32_t value = static_cast<std::uint32_t>(rng()) & top;
  for (std::size_t i = 0; i < count; ++i) {
    bool change = false;
    switch (pattern / 3) {
      case 0:
        change = true;
        break;  // every neighbour differs
      case 1:
        change = rng() % 4 == 0;
        break;  // runs of about 4
      case 2:
        change = rng() % 40 == 0;
        break;  // longer runs
      case 3:
        change = i % 17 == 0;
        break;  // regular runs
      default:
        change = false;
        break;  // one run
    }
    if (change) {
      const std::uint32_t next = static_cast<std::uint32_t>(rng()) & top;
      value = next == value ? (value ^ 1u) : next;
    }
    v[i] = value;
  }
  if (pattern / 3 == 4 && count > 0) v[rng() % count] = top;  // one run broken once
  return v;
}

// Every kernel this CPU runs, not only the one chosen for this level.
std::vector<rle::kernel> runnable_kernels() {
  std::vector<rle::kernel> out;
  for (const rle::kernel& k : rle::kernels) {
    if (cpu::has(k.needs)) out.push_back(k);
  }
  return out;
}

// Encodes `values` with every kernel into a sentinel-filled buffer at byte
// offset `shift`, with the exact capacity and one byte less, and compares
// each with the scalar model.
void expect_encoders_agree(const std::uint32_t* in, std::size_t count, std::size_t shift) {
  const std::uint64_t size = rle::scalar::encode(in, count, nullptr, 0);
  bytes model(size + shift + 16, byte_sentinel);
  ASSERT_EQ(rle::scalar::encode(in, count, model.data() + shift, size), size);
  for (const rle::kernel& k : runnable_kernels()) {
    SCOPED_TRACE(k.name);
    for (const std::uint64_t capacity : {size, size - 1}) {
      bytes fast(model.size(), byte_sentinel);
      ASSERT_EQ(k.encode(in, count, fast.data() + shift, capacity), size);
      if (capacity == size) {
        ASSERT_EQ(fast, model);
      } else {
        ASSERT_TRUE(std::all_of(fast.begin(), fast.end(),
                                [](std::uint8_t b) { return b == byte_sentinel; }));
      }
    }
  }
}

// Decodes with every kernel at the given capacity into a sentinel-filled
// array at value offset `shift` and compares with the scalar model.
void expect_decoders_agree(const std::uint8_t* in, std::size_t length, std::size_t capacity,
                           std::size_t shift) {
  words model(capacity + shift + 24, word_sentinel);
  const std::int64_t expected = rle::scalar::decode(in, length, model.data() + shift, capacity);
  for (const rle::kernel& k : runnable_kernels()) {
    SCOPED_TRACE(k.name);
    words fast(model.size(), word_sentinel);
    ASSERT_EQ(k.decode(in, length, fast.data() + shift, capacity), expected);
    ASSERT_EQ(fast, model);
  }
}

TEST(RleKernels, KernelsOfThisLevelAreListed) {
  // The scalar model closes the table, and this level's choice is in it.
  EXPECT_EQ(rle::kernels.back().needs, 0u);
  EXPECT_FALSE(runnable_kernels().empty());
}

TEST(RleKernels, EncodersMatchScalarOverGrid) {
  std::mt19937 rng(5);
  constexpr std::size_t offsets = 8;  // start alignments, in values
  for (int pattern = 0; pattern < 15; ++pattern) {
    for (std::size_t count = 1; count <= 300; ++count) {
      const words values = grid_values(pattern, count, rng);
      words storage(count + offsets);
      for (std::size_t offset = 0; offset < offsets; ++offset) {
        SCOPED_TRACE(std::to_string(pattern) + "/" + std::to_string(count) + "/" +
                     std::to_string(offset));
        std::copy(values.begin(), values.end(),
                  storage.begin() + static_cast<std::ptrdiff_t>(offset));
        ASSERT_NO_FATAL_FAILURE(
            expect_encoders_agree(storage.data() + offset, count, (offset * 5) % 64));
      }
    }
  }
}

TEST(RleKernels, DecodersMatchScalarOverGrid) {
  std::mt19937 rng(6);
  constexpr std::size_t offsets = 8;  // start alignments, in bytes
  for (int pattern = 0; pattern < 15; ++pattern) {
    for (std::size_t count = 1; count <= 300; ++count) {
      const words values = grid_values(pattern, count, rng);
      const bytes stream = encode_all(values);
      bytes placed(stream.size() + offsets);
      for (std::size_t offset = 0; offset < offsets; ++offset) {
        SCOPED_TRACE(std::to_string(pattern) + "/" + std::to_string(count) + "/" +
                     std::to_string(offset));
        std::copy(stream.begin(), stream.end(),
                  placed.begin() + static_cast<std::ptrdiff_t>(offset));
        const std::uint8_t* in = placed.data() + offset;
        // Room to spare, exactly enough, one short, a random shortfall; whole
        // streams and streams cut inside a record.
        for (const std::size_t capacity : {count + 5, count, count - 1, rng() % count}) {
          ASSERT_NO_FATAL_FAILURE(expect_decoders_agree(in, stream.size(), capacity, offset));
        }
        ASSERT_NO_FATAL_FAILURE(
            expect_decoders_agree(in, stream.size() - 1 - rng() % 5 % stream.size(), count, 0));
      }
    }
  }
}

// Every kernel with its values, stream and destination flush against
// inaccessible pages on either side: no read or write past the stated sizes,
// in the tails of the vector loops included.
TEST(RleKernels, StayInsideGuardedBuffers) {
  std::mt19937 rng(9);
  guarded_region values_region(4 * 200), stream_region(6 * 200 + 1), out_region(4 * 210);
  for (int pattern = 0; pattern < 15; ++pattern) {
    for (std::size_t count = 1; count <= 200; count += 1 + count / 16) {
      SCOPED_TRACE(std::to_string(pattern) + "/" + std::to_string(count));
      const words values = grid_values(pattern, count, rng);
      const bytes stream = encode_all(values);
      for (const flush side : both_sides) {
        auto* in = values_region.place_array<std::uint32_t>(count, side);
        std::copy(values.begin(), values.end(), in);
        for (const rle::kernel& k : runnable_kernels()) {
          SCOPED_TRACE(k.name);
          std::uint8_t* dst = stream_region.place(stream.size(), side);
          ASSERT_EQ(k.encode(in, count, dst, stream.size()), stream.size());
          ASSERT_TRUE(std::equal(stream.begin(), stream.end(), dst));

          // Decode the stream as placed, into exactly `capacity` values.
          for (const std::size_t capacity : {count, count - 1}) {
            auto* out = out_region.place_array<std::uint32_t>(capacity, side);
            const std::int64_t result = k.decode(dst, stream.size(), out, capacity);
            ASSERT_EQ(result, capacity == count ? static_cast<std::int64_t>(count) : -1);
            if (result >= 0) {
              ASSERT_TRUE(std::equal(values.begin(), values.end(), out));
            }
          }
        }
      }
    }
  }
}

// Runs near and past 65,535 values at every phase against the blocks in which
// the kernels look for long runs.
TEST(RleKernels, LongRunsMatchScalar) {
  std::mt19937 rng(8);
  const std::size_t lengths[] = {32767, 32768, 32769, 65534, 65535, 65536, 65537, 98303, 131071};
  for (const std::size_t length : lengths) {
    const std::size_t leads[] = {0, 1, 7, 8, 9, 100, 32767, 32768, 32770};
    for (const std::size_t lead : leads) {
      SCOPED_TRACE(std::to_string(length) + " after " + std::to_string(lead));
      words values(lead + length + length / 3 + 3);
      for (std::size_t i = 0; i < lead; ++i) values[i] = static_cast<std::uint32_t>(i % 5);
      std::fill_n(values.begin() + static_cast<std::ptrdiff_t>(lead), length, 0x1234u);
      for (std::size_t i = lead + length; i < values.size(); ++i) {
        values[i] = rng() % 3 == 0 ? 0x1234u : 0x77u;  // may extend the run, or start another
      }
      ASSERT_NO_FATAL_FAILURE(expect_encoders_agree(values.data(), values.size(), 3));
      const bytes stream = encode_all(values);
      ASSERT_NO_FATAL_FAILURE(
          expect_decoders_agree(stream.data(), stream.size(), values.size(), 1));
      ASSERT_NO_FATAL_FAILURE(
          expect_decoders_agree(stream.data(), stream.size(), lead + length - 1, 0));
    }
  }
}

}  // namespace
}  // namespace qorl::test
