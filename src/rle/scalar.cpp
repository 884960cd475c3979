// Scalar run-length encoder and decoder. The encoder keeps no scratch
// storage: a first pass finds the largest value and counts the records, and
// once the stream is known to fit, a second pass writes it.
#include <algorithm>

#include "rle/format.hpp"
#include "rle/rle.hpp"

namespace qorl::rle::scalar {
namespace {

// Calls on_record(value, run) for each record of the array, in order: every
// maximal run of equal values, cut into pieces of at most max_run.
template <class OnRecord>
void for_each_record(const std::uint32_t* values, std::size_t count, OnRecord&& on_record) {
  std::uint32_t value = values[0];
  std::uint32_t run = 1;
  for (std::size_t i = 1; i < count; ++i) {
    if (values[i] == value && run < max_run) {
      ++run;
    } else {
      on_record(value, run);
      value = values[i];
      run = 1;
    }
  }
  on_record(value, run);
}

}  // namespace

std::uint64_t encode(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                     std::uint64_t capacity) noexcept {
  std::uint32_t largest = 0;
  std::uint64_t records = 0;
  for_each_record(values, count, [&](std::uint32_t value, std::uint32_t) {
    largest = std::max(largest, value);
    ++records;
  });
  const unsigned width = width_for(largest);
  const std::uint64_t size = stream_size(records, width);
  if (size > capacity) return size;

  std::uint8_t* out = dst;
  *out++ = static_cast<std::uint8_t>(width);
  for_each_record(values, count, [&](std::uint32_t value, std::uint32_t run) {
    out = put_record(out, width, value, run);
  });
  return size;
}

std::int64_t decode(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                    std::size_t capacity) noexcept {
  if (length == 0) return 0;
  const unsigned width = src[0];
  if (!valid_width(width)) return does_not_fit;
  const std::size_t record = record_size(width);
  const std::size_t records = (length - 1) / record;
  std::size_t written = 0;
  const std::uint8_t* p = src + 1;
  for (std::size_t k = 0; k < records; ++k, p += record) {
    const std::uint32_t value = record_value(p, width);
    const std::size_t run = record_run(p, width);
    if (run > capacity - written) return does_not_fit;
    std::fill_n(values + written, run, value);
    written += run;
  }
  return static_cast<std::int64_t>(written);
}

}  // namespace qorl::rle::scalar
