// Entry points of the run-length module: each calls through an atomic
// function pointer that starts at a resolver. The first call reads the cached
// CPU features, takes the best kernel of kernel_table.hpp, stores it and
// calls it; later calls go straight to the kernel. The pointers are
// constant-initialised, so nothing runs at load time, and two threads racing
// on the first call store the same value.
#include <atomic>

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

std::uint64_t resolve_encode(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                             std::uint64_t capacity) noexcept;
std::int64_t resolve_decode(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                            std::size_t capacity) noexcept;

constinit std::atomic<encode_fn> selected_encode{resolve_encode};
constinit std::atomic<decode_fn> selected_decode{resolve_decode};

std::uint64_t resolve_encode(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                             std::uint64_t capacity) noexcept {
  const encode_fn fn = best_kernel().encode;
  selected_encode.store(fn, std::memory_order_relaxed);
  return fn(values, count, dst, capacity);
}

std::int64_t resolve_decode(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                            std::size_t capacity) noexcept {
  const decode_fn fn = best_kernel().decode;
  selected_decode.store(fn, std::memory_order_relaxed);
  return fn(src, length, values, capacity);
}

}  // namespace

std::uint64_t encode(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                     std::uint64_t capacity) noexcept {
  return selected_encode.load(std::memory_order_relaxed)(values, count, dst, capacity);
}

std::int64_t decode(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                    std::size_t capacity) noexcept {
  return selected_decode.load(std::memory_order_relaxed)(src, length, values, capacity);
}

}  // namespace qorl::rle
