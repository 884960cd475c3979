// The run-length stream: one byte W (1, 2 or 4), then records of the low W
// bytes of a value and a 16-bit run length, both most significant byte first.
// A stream of R records is 1 + R * (W + 2) bytes; the empty array is the
// empty stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qorl::rle {

// The longest run one record holds; longer runs take several records.
inline constexpr std::uint32_t max_run = 65535;

// The value width for an array whose largest value (or the OR of all values,
// which crosses 256 and 65,536 exactly when the largest value does) is `top`.
[[nodiscard]] constexpr unsigned width_for(std::uint32_t top) noexcept {
  return top < 0x100u ? 1u : top < 0x10000u ? 2u : 4u;
}

[[nodiscard]] constexpr bool valid_width(unsigned width) noexcept {
  return width == 1 || width == 2 || width == 4;
}

[[nodiscard]] constexpr std::size_t record_size(unsigned width) noexcept { return width + 2u; }

[[nodiscard]] constexpr std::uint64_t stream_size(std::uint64_t records, unsigned width) noexcept {
  return 1 + records * record_size(width);
}

// Records for a run of n >= 1 equal values: ceil(n / 65,535).
[[nodiscard]] constexpr std::uint64_t records_for_run(std::uint64_t n) noexcept {
  return (n + max_run - 1) / max_run;
}

// Writes one record of `width` bytes of value and a run length of 1 to
// 65,535 at p, byte by byte (most significant first).
inline std::uint8_t* put_record(std::uint8_t* p, unsigned width, std::uint32_t value,
                                std::uint32_t run) noexcept {
  for (unsigned shift = width * 8; shift != 0;) {
    shift -= 8;
    *p++ = static_cast<std::uint8_t>(value >> shift);
  }
  *p++ = static_cast<std::uint8_t>(run >> 8);
  *p++ = static_cast<std::uint8_t>(run);
  return p;
}

// The value of the record at p: its first `width` bytes, most significant
// first.
[[nodiscard]] inline std::uint32_t record_value(const std::uint8_t* p, unsigned width) noexcept {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < width; ++i) value = (value << 8) | p[i];
  return value;
}

// The run length of the record at p.
[[nodiscard]] inline std::uint32_t record_run(const std::uint8_t* p, unsigned width) noexcept {
  return (std::uint32_t{p[width]} << 8) | p[width + 1];
}

}  // namespace qorl::rle
