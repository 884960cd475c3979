// Entry points of the run-length module. They run the scalar code until the
// vector kernels are selected here at run time.
#include "rle/rle.hpp"

namespace qorl::rle {

std::uint64_t encode(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                     std::uint64_t capacity) noexcept {
  return scalar::encode(values, count, dst, capacity);
}

std::int64_t decode(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                    std::size_t capacity) noexcept {
  return scalar::decode(src, length, values, capacity);
}

}  // namespace qorl::rle
