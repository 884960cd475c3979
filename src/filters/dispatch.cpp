// Dispatch of the filters module: each family calls through an atomic
// function pointer that starts at a resolver. The first call of a family
// resolves it: it reads the cached CPU features, picks the best kernel of the
// family from kernel_table.hpp, stores it and calls it; later calls go
// straight to the kernel. The pointers are constant-initialised, so nothing
// runs at load time, and two threads that race on the first call store the
// same value. The CPU is probed once per process (cpu.cpp), never per call.
#include <atomic>
#include <utility>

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
  return info(f).model;  // not reached: every family ends with its scalar entry
}

template <family F>
void resolve(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;

// One pointer per family, in family order, each starting at its resolver.
template <class Families>
struct dispatch_table;
template <std::size_t... F>
struct dispatch_table<std::index_sequence<F...>> {
  std::atomic<filter_fn> selected[sizeof...(F)] = {resolve<static_cast<family>(F)>...};
};

constinit dispatch_table<std::make_index_sequence<family_count>> table;

template <family F>
void resolve(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  const filter_fn fn = choose(F);
  table.selected[static_cast<std::size_t>(F)].store(fn, std::memory_order_relaxed);
  fn(src, dst, shape);
}

}  // namespace

void run(family f, const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  // The model's planes first, on the caller's shape as it is: a tail call
  // with nothing copied, since on them a few instructions are a real share.
  if (model_pays(f, shape)) return info(f).model(src, dst, shape);
  const coded_plane as = coded_by_kernel(f, shape);
  table.selected[static_cast<std::size_t>(as.of)].load(std::memory_order_relaxed)(src, dst,
                                                                                  as.shape);
}

}  // namespace qorl::filters
