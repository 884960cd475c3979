// Entry points of the run-length module: a self-resolving pointer each
// (dispatch.hpp), resolved to the first kernel of kernel_table.hpp that this
// CPU supports.
#include "dispatch.hpp"

#include "cpu.hpp"
#include "rle/kernel_table.hpp"
#include "rle/rle.hpp"

namespace qorl::rle {
namespace {

const kernel& best_kernel() noexcept {
  const std::uint32_t available = cpu::features();
  for (const kernel& k : kernels) {
    if ((k.needs & available) == k.needs) return k;
  }
  return kernels.back();  // not reached: the scalar entry needs nothing
}

encode_fn choose_encode(std::size_t) noexcept { return best_kernel().encode; }
decode_fn choose_decode(std::size_t) noexcept { return best_kernel().decode; }

using encoder = dispatched<encode_fn, choose_encode, 1>;
using decoder = dispatched<decode_fn, choose_decode, 1>;

}  // namespace

std::uint64_t encode(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                     std::uint64_t capacity) noexcept {
  return encoder::call(0, values, count, dst, capacity);
}

std::int64_t decode(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                    std::size_t capacity) noexcept {
  return decoder::call(0, src, length, values, capacity);
}

}  // namespace qorl::rle
