// Dispatch of the filters module: one self-resolving pointer per family
// (dispatch.hpp), resolved to the family's best kernel in kernel_table.hpp
// that this CPU supports; planes the scalar model codes faster go to it
// before that (filters.hpp).
#include "dispatch.hpp"

#include "cpu.hpp"
#include "filters/filters.hpp"
#include "filters/kernel_table.hpp"

namespace qorl::filters {
namespace {

filter_fn choose(std::size_t slot) noexcept {
  const auto f = static_cast<family>(slot);
  const std::uint32_t available = cpu::features();
  for (const kernel& k : kernels) {
    if (k.of == f && (k.needs & available) == k.needs) return k.fn;
  }
  return info(f).model;  // not reached: every family ends with its scalar entry
}

using by_family = dispatched<filter_fn, choose, family_count>;

}  // namespace

void run(family f, const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept {
  // The model's planes first, on the caller's shape as it is: a tail call
  // with nothing copied, since on them a few instructions are a real share.
  if (model_is_faster(f, shape)) return info(f).model(src, dst, shape);
  const coded_plane as = coded_by_kernel(f, shape);
  by_family::call(static_cast<std::size_t>(as.of), src, dst, as.shape);
}

}  // namespace qorl::filters
