// The shape every vector run-length kernel shares, written once and compiled
// into each instruction-set file inside its target region (target.hpp).
// The including file passes a struct of its vector pieces:
//
//   lanes                        values per vector
//   mask_t                       an unsigned type of at least `lanes` bits
//   count_block(v, a, b, bits)   boundaries among pairs [a, b), see scan()
//   boundary_mask(v, i)          bit k: v[i + k] != v[i + k + 1]
//   put_singles<W>(out, v + i)   records of `lanes` runs of one value
//   singles_reach<W>             bytes put_singles stores (0: none)
//   take_singles<W>(p, dst)      `lanes` records of run 1 at p? store them
//   singles_read<W>              bytes take_singles reads (0: none)
//   run_start(v, i)              first index of the run holding v[i]
//   run_end(v, i, count)         one past the last index of that run
//   fill(dst, n, value)          n copies, nothing stored past dst + n
//
// and optionally, for vectors whose runs are all at most max_run long:
//
//   writes_mixed                 present: put_mixed is used
//   put_mixed<W>(out, end, v, i, mask, start)   the records ending in this
//                                vector; nothing stored past end or past them
//                                once end is near; updates start
#pragma once

#include "rle/generic/common.hpp"

#ifndef QORL_RLE_KERNELS_PREREQUISITES
#error "include rle/generic/before_target.hpp before the target region"
#endif

namespace qorl::rle::generic {
namespace {

// First pass of the encoder: the OR of all values and the number of records.
// Isa::count_block(values, a, b, bits) returns how many pairs i in [a, b)
// hold differing neighbours and ORs values[a .. b) into bits; it may read
// values[a .. b], no further. Isa::run_start(values, i) and
// Isa::run_end(values, i, count) give the bounds of the run holding
// values[i].
template <class Isa>
scan_totals scan(const std::uint32_t* values, std::size_t count) noexcept {
  const std::size_t pairs = count - 1;
  std::uint32_t bits = values[count - 1];
  std::uint64_t boundaries = 0;
  std::uint64_t extra = 0;  // records beyond one per run, from runs past max_run
  std::size_t i = 0;
  while (i < pairs) {
    const std::size_t end = pairs - i < scan_block ? pairs : i + scan_block;
    const std::size_t found = Isa::count_block(values, i, end, bits);
    boundaries += found;
    if (found != 0) [[likely]] {
      i = end;
      continue;
    }
    // A block of equal values: measure the whole run around it, count its
    // extra records, and go on at its last pair (a boundary, or the end), so
    // that the run is never seen twice.
    const std::size_t start = Isa::run_start(values, i);
    const std::size_t stop = Isa::run_end(values, end, count);
    extra += records_for_run(stop - start) - 1;
    i = stop - 1;
  }
  return {bits, boundaries + 1 + extra};
}

// Second pass of the encoder: the records of the whole array, written
// between out and end (the exact end of the stream).
template <class Isa, unsigned W>
void put_stream(const std::uint32_t* values, std::size_t count, std::uint8_t* out,
                const std::uint8_t* end) noexcept {
  constexpr std::size_t lanes = Isa::lanes;
  constexpr auto all = static_cast<typename Isa::mask_t>((std::uint64_t{1} << lanes) - 1);
  std::size_t start = 0;  // where the current run began
  std::size_t i = 0;
  for (; i + lanes + 1 <= count; i += lanes) {
    const auto mask = Isa::boundary_mask(values, i);
    if (mask == 0) {
      // Inside a run: skip to its last value with one load per vector.
      i = Isa::run_end(values, i, count) - 1 - lanes;
      continue;
    }
    if constexpr (Isa::template singles_reach<W> != 0) {
      if (mask == all && start == i && end - out >= Isa::template singles_reach<W>) {
        out = Isa::template put_singles<W>(out, values + i);
        start = i + lanes;
        continue;
      }
    }
    if constexpr (requires { Isa::writes_mixed; }) {
      if (i + lanes - start <= max_run) {
        out = Isa::template put_mixed<W>(out, end, values, i, mask, start);
        continue;
      }
    }
    out = put_boundaries<W>(out, end, values, i, mask, start);
  }
  put_tail<W>(out, end, values, count, i, start);
}

template <class Isa>
std::uint64_t encode_with(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                          std::uint64_t capacity) noexcept {
  const scan_totals totals = scan<Isa>(values, count);
  const unsigned width = width_for(totals.bits);
  const std::uint64_t size = stream_size(totals.records, width);
  if (size > capacity) return size;
  dst[0] = static_cast<std::uint8_t>(width);
  const std::uint8_t* end = dst + size;
  if (width == 1) {
    put_stream<Isa, 1>(values, count, dst + 1, end);
  } else if (width == 2) {
    put_stream<Isa, 2>(values, count, dst + 1, end);
  } else {
    put_stream<Isa, 4>(values, count, dst + 1, end);
  }
  return size;
}

// The records between p and end (whole records only).
template <class Isa, unsigned W>
std::int64_t take_stream(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t* values,
                         std::size_t capacity) noexcept {
  constexpr std::size_t record = record_size(W);
  constexpr std::size_t lanes = Isa::lanes;
  std::size_t written = 0;
  bool singles = true;  // the last record was a run of one: try a vector of them
  while (p != end) {
    if constexpr (Isa::template singles_read<W> != 0) {
      if (singles && end - p >= Isa::template singles_read<W> && capacity - written >= lanes &&
          Isa::template take_singles<W>(p, values + written)) {
        p += lanes * record;
        written += lanes;
        continue;
      }
    }
    const std::uint32_t value = value_at<W>(p);
    const std::size_t n = run_at<W>(p);
    if (n > capacity - written) return does_not_fit;
    Isa::fill(values + written, n, value);
    written += n;
    p += record;
    singles = n == 1;
  }
  return static_cast<std::int64_t>(written);
}

template <class Isa>
std::int64_t decode_with(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                         std::size_t capacity) noexcept {
  if (length == 0) return 0;
  const unsigned width = src[0];
  if (!valid_width(width)) return does_not_fit;
  const std::size_t records = (length - 1) / record_size(width);
  const std::uint8_t* end = src + 1 + records * record_size(width);
  if (width == 1) return take_stream<Isa, 1>(src + 1, end, values, capacity);
  if (width == 2) return take_stream<Isa, 2>(src + 1, end, values, capacity);
  return take_stream<Isa, 4>(src + 1, end, values, capacity);
}

}  // namespace
}  // namespace qorl::rle::generic
