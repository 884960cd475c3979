// Every kernel of the filters module, with the level it needs. The dispatcher
// (dispatch.cpp) takes, for each function, the first entry of its family that
// this CPU supports; the differential tests run every supported entry
// against the scalar model. Within a family, entries are listed best first,
// and each family ends with its scalar model, which needs nothing. Levels are
// nested (cpu.hpp), so a kernel that hands rows or planes to a kernel of a
// lower level needs only its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu.hpp"
#include "filters/arm/kernels.hpp"
#include "filters/filters.hpp"
#include "filters/paeth_decode_rows.hpp"
#include "filters/riscv/kernels.hpp"
#include "filters/x86/kernels.hpp"

namespace qorl::filters {

struct kernel {
  family of;
  std::uint32_t needs;  // cpu::feature bits
  filter_fn fn;
  const char* name;
};

// The cpu::feature bits a row's level needs, by the level's name; the
// portable entries need none.
namespace level_bits {
using enum cpu::feature;
inline constexpr std::uint32_t rows = 0;
inline constexpr std::uint32_t scalar = 0;
}  // namespace level_bits

// The portable entries under the names a row forms (<function>_<level>):
// the scalar models and the Paeth decoder of four rows at once.
namespace portable {
#define QORL_MODEL_ENTRIES(filter)                                               \
  inline constexpr filter_fn encode_##filter##_scalar = scalar::encode_##filter; \
  inline constexpr filter_fn decode_##filter##_scalar = scalar::decode_##filter;
QORL_FILTERS(QORL_MODEL_ENTRIES)
#undef QORL_MODEL_ENTRIES
inline constexpr filter_fn decode_paeth_rows = filters::decode_paeth_rows;
}  // namespace portable

// One row of kernels.def.
#define QORL_KERNEL(arch, function, level) \
  kernel{family::function, level_bits::level, arch::function##_##level, #level},

inline constexpr auto kernels = std::to_array<kernel>({
#include "filters/kernels.def"
});

#undef QORL_KERNEL

// Each family's last entry is its scalar model, which needs nothing, so the
// dispatcher's search always ends in the family.
constexpr bool every_family_ends_with_its_model() noexcept {
  // (By index: GCC's constant evaluation under -fsanitize=undefined does not
  // take a pointer into the table compared with nullptr.)
  for (const family_info& f : families) {
    std::size_t last = kernels.size();
    for (std::size_t i = 0; i < kernels.size(); ++i) {
      if (kernels[i].of == f.id) last = i;
    }
    if (last == kernels.size() || kernels[last].fn != f.model || kernels[last].needs != 0) {
      return false;
    }
  }
  return true;
}
static_assert(every_family_ends_with_its_model(),
              "kernel_table.hpp: a family does not end with its scalar model");

// Each kernel limit of filters.hpp (kernel_model_up_to) names a kernel of
// the table, where this build has kernels of its level.
constexpr bool every_kernel_limit_has_its_kernel() noexcept {
  for (const kernel_model_limit& at : kernel_model_up_to) {
    bool level_built = false;
    bool found = false;
    for (const kernel& k : kernels) {
      level_built = level_built || k.needs == at.level;
      found = found || (k.of == at.of && k.needs == at.level);
    }
    if (level_built && !found) return false;
  }
  return true;
}
static_assert(every_kernel_limit_has_its_kernel(),
              "filters.hpp: a row of kernel_model_up_to names no kernel of the table");

// The scalar model of a family (the last entry of its family in the table).
inline constexpr filter_fn scalar_model(family f) noexcept { return info(f).model; }

}  // namespace qorl::filters
