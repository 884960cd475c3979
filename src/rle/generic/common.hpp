// Scalar pieces shared by the vector run-length kernels, compiled inside each
// kernel file's target region (target.hpp) with that file's instruction set.
#pragma once

#ifndef QORL_RLE_KERNELS_PREREQUISITES
#error "include rle/generic/before_target.hpp before the target region"
#endif

// Internal linkage: each kernel file gets its own copy, compiled for its
// instruction set, so the linker can never hand one file's copy to another.
namespace qorl::rle::generic {
namespace {

// --- Encoder: first pass -------------------------------------------------------

// Pairs of neighbours (values[i], values[i + 1]) are looked at in blocks of
// this many. A run of more than 65,535 values has at least 65,535 equal pairs
// and so covers one whole block of the grid: a block without any boundary is
// the only place where such a run can hide.
inline constexpr std::size_t scan_block = 32768;

struct scan_totals {
  std::uint32_t bits;     // OR of all values: decides the width like the largest value
  std::uint64_t records;  // records of the stream
};

// --- Encoder: second pass ------------------------------------------------------

inline std::uint32_t bswap32(std::uint32_t v) noexcept { return __builtin_bswap32(v); }
inline std::uint16_t bswap16(std::uint32_t v) noexcept {
  return __builtin_bswap16(static_cast<std::uint16_t>(v));
}

template <class T>
inline void store(std::uint8_t* p, T v) noexcept {
  std::memcpy(p, &v, sizeof v);
}

// Writes one record of width W. Where the stream has room, one wide store
// writes the record plus a few bytes that the next record overwrites; near
// the end of the stream the record is written exactly.
template <unsigned W>
inline std::uint8_t* put(std::uint8_t* out, const std::uint8_t* end, std::uint32_t value,
                         std::uint32_t run) noexcept {
  if constexpr (W == 1) {
    if (end - out >= 4) {
      store<std::uint32_t>(out, (value & 0xFFu) | (std::uint32_t{bswap16(run)} << 8));
      return out + 3;
    }
  } else if constexpr (W == 2) {
    store<std::uint32_t>(out, bswap16(value) | (std::uint32_t{bswap16(run)} << 16));
    return out + 4;
  } else {
    if (end - out >= 8) {
      store<std::uint64_t>(out, bswap32(value) | (std::uint64_t{bswap16(run)} << 32));
      return out + 6;
    }
  }
  return put_record(out, W, value, run);
}

// Writes the records of a run of n >= 1 values.
template <unsigned W>
inline std::uint8_t* put_run(std::uint8_t* out, const std::uint8_t* end, std::uint32_t value,
                             std::size_t n) noexcept {
  while (n > max_run) [[unlikely]] {
      out = put<W>(out, end, value, max_run);
      n -= max_run;
    }
  return put<W>(out, end, value, static_cast<std::uint32_t>(n));
}

// Writes the records whose ends are the set bits of `mask`, bit k standing for
// a boundary after values[i + k]; `start` is where the current run began.
template <unsigned W>
inline std::uint8_t* put_boundaries(std::uint8_t* out, const std::uint8_t* end,
                                    const std::uint32_t* values, std::size_t i, std::uint64_t mask,
                                    std::size_t& start) noexcept {
  while (mask != 0) {
    const std::size_t j = i + static_cast<std::size_t>(__builtin_ctzll(mask));
    out = put_run<W>(out, end, values[j], j + 1 - start);
    start = j + 1;
    mask &= mask - 1;
  }
  return out;
}

// The records of pairs [i, count - 1) one by one, then the final run.
template <unsigned W>
inline void put_tail(std::uint8_t* out, const std::uint8_t* end, const std::uint32_t* values,
                     std::size_t count, std::size_t i, std::size_t start) noexcept {
  for (; i + 1 < count; ++i) {
    if (values[i] != values[i + 1]) {
      out = put_run<W>(out, end, values[i], i + 1 - start);
      start = i + 1;
    }
  }
  put_run<W>(out, end, values[count - 1], count - start);
}

// --- Decoder ---------------------------------------------------------------------

template <unsigned W>
inline std::uint32_t value_at(const std::uint8_t* p) noexcept {
  if constexpr (W == 1) {
    return p[0];
  } else if constexpr (W == 2) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return bswap16(v);
  } else {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return bswap32(v);
  }
}

template <unsigned W>
inline std::uint32_t run_at(const std::uint8_t* p) noexcept {
  std::uint16_t n;
  std::memcpy(&n, p + W, 2);
  return bswap16(n);
}

}  // namespace
}  // namespace qorl::rle::generic
