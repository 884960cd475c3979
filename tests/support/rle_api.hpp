// Helpers for the run-length tests: arrays described as lists of runs, the
// stream such a list must give, and calls through the exported interface
// with sentinel-filled destinations.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "planes.hpp"
#include "qorl_core.h"

namespace qorl::test {

struct run {
  std::uint32_t value;
  std::size_t length;
};
using run_list = std::vector<run>;

inline words expand(const run_list& runs) {
  words out;
  for (const run& r : runs) out.insert(out.end(), r.length, r.value);
  return out;
}

// Merges neighbouring runs of the same value and drops empty ones, so that
// every run of the list is a maximal run of its expansion.
inline run_list normalized(const run_list& runs) {
  run_list out;
  for (const run& r : runs) {
    if (r.length == 0) continue;
    if (!out.empty() && out.back().value == r.value) {
      out.back().length += r.length;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

inline unsigned expected_width(const run_list& runs) {
  std::uint32_t top = 0;
  for (const run& r : runs) top = std::max(top, r.value);
  return top < 256 ? 1u : top < 65536 ? 2u : 4u;
}

inline void append_be(bytes& out, std::uint32_t value, unsigned width) {
  for (unsigned i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The stream of a normalized run list, built record by record from the runs
// themselves rather than from the expanded array.
inline bytes stream_of(const run_list& runs) {
  if (runs.empty()) return {};
  const unsigned width = expected_width(runs);
  bytes out{static_cast<std::uint8_t>(width)};
  for (const run& r : runs) {
    for (std::size_t left = r.length; left != 0;) {
      const std::size_t piece = std::min<std::size_t>(left, 65535);
      append_be(out, r.value, width);
      append_be(out, static_cast<std::uint32_t>(piece), 2);
      left -= piece;
    }
  }
  return out;
}

struct encoded {
  std::int32_t status;
  std::int32_t size;
  bytes dst;  // capacity bytes, then `slack` sentinel bytes
};

// Encodes with the given capacity into a sentinel-filled destination that has
// `slack` more bytes than the capacity states.
inline encoded encode_into(const words& values, std::int32_t capacity, std::size_t slack = 16) {
  encoded e;
  e.dst.assign(static_cast<std::size_t>(std::max(capacity, 0)) + slack, byte_sentinel);
  e.size = capacity;
  e.status = qorl_rle_encode(values.data(), static_cast<std::int32_t>(values.size()), e.dst.data(),
                             &e.size);
  return e;
}

// The stream of `values`: asks for the size, then encodes into exactly that.
inline bytes encode_all(const words& values) {
  std::int32_t size = 0;
  qorl_rle_encode(values.data(), static_cast<std::int32_t>(values.size()), nullptr, &size);
  bytes out(static_cast<std::size_t>(size));
  qorl_rle_encode(values.data(), static_cast<std::int32_t>(values.size()), out.data(), &size);
  return out;
}

struct decoded {
  std::int32_t result;
  words dst;  // capacity values, then `slack` sentinel values
};

inline decoded decode_into(const bytes& stream, std::int32_t capacity, std::size_t slack = 8) {
  decoded d;
  d.dst.assign(static_cast<std::size_t>(std::max(capacity, 0)) + slack, word_sentinel);
  d.result = qorl_rle_decode(stream.data(), static_cast<std::int32_t>(stream.size()), d.dst.data(),
                             capacity);
  return d;
}

}  // namespace qorl::test
