// The shape every vector run-length kernel shares, written once and compiled
// into each instruction-set file inside its target region (target.hpp).
// The including file passes a struct of its vector pieces, `Ops` (the
// contract rle_layer below; W is a record width, 1, 2 or 4):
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

#include "rle/generic/common.hpp"  // which checks the prerequisites

namespace qorl::rle::generic {
namespace {

// The contract above as concepts (contract_check.hpp): rle_layer<Ops>,
// asserted by encode_with and decode_with.
template <class T, unsigned W>
concept rle_puts_singles = T::template singles_reach<W> == 0 ||
                           requires(std::uint8_t* out, const std::uint32_t* v) {
  { T::template put_singles<W>(out, v) } -> std::same_as<std::uint8_t*>;
};
template <class T, unsigned W>
concept rle_takes_singles = T::template singles_read<W> == 0 ||
                            requires(const std::uint8_t* p, std::uint32_t* dst) {
  { T::template take_singles<W>(p, dst) } -> std::same_as<bool>;
};
// clang-format off
#define QORL_CONTRACT_rle_layer_PARAMS(T, U)                                                   \
  (const std::uint32_t* values, std::uint32_t* dst, std::uint8_t* out, const std::uint8_t* end, \
   std::size_t i, std::size_t n, std::uint32_t& bits, std::uint32_t value, std::size_t& start,  \
   typename T::mask_t mask)
#define QORL_CONTRACT_rle_layer(X, T, U)                                                        \
  X(T, U, rle_layer, lanes, requires(T::lanes > 0);)                                            \
  X(T, U, rle_layer, mask_t, requires(std::is_unsigned_v<typename T::mask_t> &&                 \
                                      sizeof(typename T::mask_t) * 8 >= T::lanes);)             \
  X(T, U, rle_layer, count_block,                                                               \
    { T::count_block(values, i, n, bits) } -> std::convertible_to<std::size_t>;)                \
  X(T, U, rle_layer, boundary_mask,                                                             \
    { T::boundary_mask(values, i) } -> std::convertible_to<typename T::mask_t>;)                \
  X(T, U, rle_layer, run_start, { T::run_start(values, i) } -> std::convertible_to<std::size_t>;) \
  X(T, U, rle_layer, run_end, { T::run_end(values, i, n) } -> std::convertible_to<std::size_t>;) \
  X(T, U, rle_layer, put_singles,                                                               \
    requires(rle_puts_singles<T, 1> && rle_puts_singles<T, 2> && rle_puts_singles<T, 4>);)      \
  X(T, U, rle_layer, take_singles,                                                              \
    requires(rle_takes_singles<T, 1> && rle_takes_singles<T, 2> && rle_takes_singles<T, 4>);)   \
  X(T, U, rle_layer, fill, T::fill(dst, n, value);)                                             \
  /* optional: */                                                                               \
  X(T, U, rle_layer, put_mixed, requires(!rle_writes_mixed<T> || requires {                     \
    { T::template put_mixed<1>(out, end, values, i, mask, start) } -> std::same_as<std::uint8_t*>; });)
// clang-format on
template <class T>
concept rle_writes_mixed = requires {
  T::writes_mixed;
};
QORL_DEFINE_CONTRACT(rle_layer)

// First pass of the encoder: the OR of all values and the number of records.
// Ops::count_block(values, a, b, bits) returns how many pairs i in [a, b)
// hold differing neighbours and ORs values[a .. b) into bits; it may read
// values[a .. b], no further. Ops::run_start(values, i) and
// Ops::run_end(values, i, count) give the bounds of the run holding
// values[i].
template <class Ops>
scan_totals scan(const std::uint32_t* values, std::size_t count) noexcept {
  const std::size_t pairs = count - 1;
  std::uint32_t bits = values[count - 1];
  std::uint64_t boundaries = 0;
  std::uint64_t extra = 0;  // records beyond one per run, from runs past max_run
  std::size_t i = 0;
  while (i < pairs) {
    const std::size_t end = pairs - i < scan_block ? pairs : i + scan_block;
    const std::size_t found = Ops::count_block(values, i, end, bits);
    boundaries += found;
    if (found != 0) [[likely]] {
      i = end;
      continue;
    }
    // A block of equal values: measure the whole run around it, count its
    // extra records, and go on at its last pair (a boundary, or the end), so
    // that the run is never seen twice.
    const std::size_t start = Ops::run_start(values, i);
    const std::size_t stop = Ops::run_end(values, end, count);
    extra += records_for_run(stop - start) - 1;
    i = stop - 1;
  }
  return {bits, boundaries + 1 + extra};
}

// Second pass of the encoder: the records of the whole array, written
// between out and end (the exact end of the stream).
template <class Ops, unsigned W>
void put_stream(const std::uint32_t* values, std::size_t count, std::uint8_t* out,
                const std::uint8_t* end) noexcept {
  constexpr std::size_t lanes = Ops::lanes;
  constexpr auto all = static_cast<typename Ops::mask_t>((std::uint64_t{1} << lanes) - 1);
  std::size_t start = 0;  // where the current run began
  std::size_t i = 0;
  for (; i + lanes + 1 <= count; i += lanes) {
    const auto mask = Ops::boundary_mask(values, i);
    if (mask == 0) {
      // Inside a run: skip to its last value with one load per vector.
      i = Ops::run_end(values, i, count) - 1 - lanes;
      continue;
    }
    if constexpr (Ops::template singles_reach<W> != 0) {
      if (mask == all && start == i && end - out >= Ops::template singles_reach<W>) {
        out = Ops::template put_singles<W>(out, values + i);
        start = i + lanes;
        continue;
      }
    }
    if constexpr (rle_writes_mixed<Ops>) {
      if (i + lanes - start <= max_run) {
        out = Ops::template put_mixed<W>(out, end, values, i, mask, start);
        continue;
      }
    }
    out = put_boundaries<W>(out, end, values, i, mask, start);
  }
  put_tail<W>(out, end, values, count, i, start);
}

template <class Ops>
std::uint64_t encode_with(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                          std::uint64_t capacity) noexcept {
  QORL_ASSERT_CONTRACT(rle_layer, Ops, void)
  const scan_totals totals = scan<Ops>(values, count);
  const unsigned width = width_for(totals.bits);
  const std::uint64_t size = stream_size(totals.records, width);
  if (size > capacity) return size;
  dst[0] = static_cast<std::uint8_t>(width);
  const std::uint8_t* end = dst + size;
  if (width == 1) {
    put_stream<Ops, 1>(values, count, dst + 1, end);
  } else if (width == 2) {
    put_stream<Ops, 2>(values, count, dst + 1, end);
  } else {
    put_stream<Ops, 4>(values, count, dst + 1, end);
  }
  return size;
}

// The records between p and end (whole records only).
template <class Ops, unsigned W>
std::int64_t take_stream(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t* values,
                         std::size_t capacity) noexcept {
  constexpr std::size_t record = record_size(W);
  constexpr std::size_t lanes = Ops::lanes;
  std::size_t written = 0;
  bool singles = true;  // the last record was a run of one: try a vector of them
  while (p != end) {
    if constexpr (Ops::template singles_read<W> != 0) {
      if (singles && end - p >= Ops::template singles_read<W> && capacity - written >= lanes &&
          Ops::template take_singles<W>(p, values + written)) {
        p += lanes * record;
        written += lanes;
        continue;
      }
    }
    const std::uint32_t value = value_at<W>(p);
    const std::size_t n = run_at<W>(p);
    if (n > capacity - written) return does_not_fit;
    Ops::fill(values + written, n, value);
    written += n;
    p += record;
    singles = n == 1;
  }
  return static_cast<std::int64_t>(written);
}

template <class Ops>
std::int64_t decode_with(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                         std::size_t capacity) noexcept {
  QORL_ASSERT_CONTRACT(rle_layer, Ops, void)
  if (length == 0) return 0;
  const unsigned width = src[0];
  if (!valid_width(width)) return does_not_fit;
  const std::size_t records = (length - 1) / record_size(width);
  const std::uint8_t* end = src + 1 + records * record_size(width);
  if (width == 1) return take_stream<Ops, 1>(src + 1, end, values, capacity);
  if (width == 2) return take_stream<Ops, 2>(src + 1, end, values, capacity);
  return take_stream<Ops, 4>(src + 1, end, values, capacity);
}

}  // namespace
}  // namespace qorl::rle::generic

// Define the kernels encode_<level> and decode_<level> (declared with
// QORL_DECLARE_RLE_ENCODER and _DECODER) on the layer Ops, inside the
// file's target region.
#define QORL_DEFINE_RLE_ENCODER(level, Ops)                                      \
  QORL_DECLARE_RLE_ENCODER(level) {                                              \
    return ::qorl::rle::generic::encode_with<Ops>(values, count, dst, capacity); \
  }
#define QORL_DEFINE_RLE_DECODER(level, Ops)                                       \
  QORL_DECLARE_RLE_DECODER(level) {                                               \
    return ::qorl::rle::generic::decode_with<Ops>(src, length, values, capacity); \
  }
