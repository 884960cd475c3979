// Entry points of the filters module: each one calls through an atomic
// function pointer that starts at a resolver. The first call of a function
// resolves it: it reads the cached CPU features, picks the best kernel of the
// family from kernel_table.hpp, stores it and calls it; later calls go
// straight to the kernel. The pointers are constant-initialised, so nothing
// runs at load time, and two threads that race on the first call store the
// same value. The CPU is probed once per process (cpu.cpp), never per call.
#include <atomic>

#include "cpu.hpp"
#include "filters/filters.hpp"
#include "filters/kernel_table.hpp"

namespace qorl::filters {
namespace {

filter_fn choose(family f) noexcept {
  const std::uint32_t available = cpu::features();
  for (const kernel& k : kernels) {
    if (k.of == f && (k.needs & available) == k.needs) return k.fn;
  }
  return scalar_model(f);  // not reached: every family ends with its scalar entry
}

template <family F>
void resolve(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;

constinit std::atomic<filter_fn> selected[family_count] = {
    resolve<family::encode_left>,     resolve<family::decode_left>,
    resolve<family::encode_up>,       resolve<family::decode_up>,
    resolve<family::encode_paeth>,    resolve<family::decode_paeth>,
    resolve<family::encode_gradient>, resolve<family::decode_gradient>,
};

template <family F>
void resolve(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  const filter_fn fn = choose(F);
  selected[static_cast<std::size_t>(F)].store(fn, std::memory_order_relaxed);
  fn(src, dst, shape);
}

template <family F>
void run(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  selected[static_cast<std::size_t>(F)].load(std::memory_order_relaxed)(src, dst, shape);
}

}  // namespace

void encode_left(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  run<family::encode_left>(src, dst, shape);
}
void decode_left(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  run<family::decode_left>(src, dst, shape);
}
void encode_up(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  run<family::encode_up>(src, dst, shape);
}
void decode_up(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  run<family::decode_up>(src, dst, shape);
}
void encode_paeth(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  run<family::encode_paeth>(src, dst, shape);
}
void decode_paeth(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  run<family::decode_paeth>(src, dst, shape);
}
void encode_gradient(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  run<family::encode_gradient>(src, dst, shape);
}
void decode_gradient(const std::uint8_t* src, std::uint8_t* dst,
                     const plane_shape& shape) noexcept {
  run<family::decode_gradient>(src, dst, shape);
}

}  // namespace qorl::filters
