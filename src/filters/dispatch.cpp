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

namespace {

// The Left family of f's direction.
constexpr family left_of(family f) noexcept {
  return info(f).decodes ? family::decode_left : family::encode_left;
}

}  // namespace

// Single rows and single columns go to the Left kernels as one row or one
// pixel, the shapes those are fast on. Every filter codes a single row from
// the left (the origin biased, every later sample from L), so the Left
// kernel of the direction codes it, and it is the cheapest: no row above,
// no set-up of multi-row schemes (Paeth decode of a 4096x1x3 row measured
// 9.1 us against 1.3 us through the Left decoder). Up, Paeth and Gradient
// predict a single column from above all the way down, and the sample above
// is `channels` bytes back: in memory that is a single row of `height`
// pixels. Left biases every sample of a single column, as it does a single
// pixel whose channels are all the plane's samples. The kernels' own paths
// for such planes go row by row, a row of one pixel each (Up decode of
// 1x4096x3 measured 9.9 us, 20 times memcpy of it).
void run(family f, const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  plane_shape as = shape;
  if (shape.height == 1) {
    f = left_of(f);
  } else if (shape.width == 1) {
    if (f == family::encode_left || f == family::decode_left) {
      as.channels = shape.size;
    } else {
      as.width = shape.height;
      f = left_of(f);
    }
    as.height = 1;
    as.stride = shape.size;
  }
  table.selected[static_cast<std::size_t>(f)].load(std::memory_order_relaxed)(src, dst, as);
}

}  // namespace qorl::filters
