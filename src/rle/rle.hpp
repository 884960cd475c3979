// The run-length module: encoder and decoder over sizes already widened and
// checked by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qorl::rle {

// Result of decode when the values do not fit the destination.
inline constexpr std::int64_t does_not_fit = -1;

// Encodes count >= 1 values. Returns the size in bytes of their stream; the
// stream is written to dst if and only if that size is at most `capacity`,
// and nothing is written otherwise. Allocates nothing.
using encode_fn = std::uint64_t (*)(const std::uint32_t* values, std::size_t count,
                                    std::uint8_t* dst, std::uint64_t capacity) noexcept;

// Decodes a stream of `length` bytes into at most `capacity` values. Returns
// the number of values written, or does_not_fit at the first record that
// would pass the capacity (earlier records stored, nothing beyond them), or
// when the width byte is not 1, 2 or 4 (nothing stored). An empty stream, or
// one too short for a record, gives 0.
using decode_fn = std::int64_t (*)(const std::uint8_t* src, std::size_t length,
                                   std::uint32_t* values, std::size_t capacity) noexcept;

// Declare the run-length kernels of a level, encode_<level> and
// decode_<level> (the architectures' kernels.hpp).
#define QORL_DECLARE_RLE_ENCODER(level)                                                           \
  std::uint64_t encode_##level(const std::uint32_t* values, std::size_t count, std::uint8_t* dst, \
                               std::uint64_t capacity) noexcept
#define QORL_DECLARE_RLE_DECODER(level)                                                           \
  std::int64_t decode_##level(const std::uint8_t* src, std::size_t length, std::uint32_t* values, \
                              std::size_t capacity) noexcept

// The functions the library exports, on the fastest code this CPU runs.
std::uint64_t encode(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                     std::uint64_t capacity) noexcept;
std::int64_t decode(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                    std::size_t capacity) noexcept;

// The plain scalar code: the fallback and the model for every fast kernel.
namespace scalar {
std::uint64_t encode(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                     std::uint64_t capacity) noexcept;
std::int64_t decode(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                    std::size_t capacity) noexcept;
}  // namespace scalar

}  // namespace qorl::rle
