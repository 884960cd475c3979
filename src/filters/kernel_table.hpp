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

// One row: the kernel arch::<function>_<level>, which needs the level's bits.
#define QORL_KERNEL(arch, function, level) \
  kernel { family::function, level_bits::level, arch::function##_##level, #level }

// clang-format off
inline constexpr auto kernels = std::to_array<kernel>({
#if QORL_X86_KERNELS
    QORL_KERNEL(x86, encode_left, avx512vbmi),
    QORL_KERNEL(x86, encode_left, avx512),
    QORL_KERNEL(x86, encode_left, avx2),
    QORL_KERNEL(x86, encode_left, sse2),
    QORL_KERNEL(x86, decode_left, avx512vbmi),
    QORL_KERNEL(x86, decode_left, avx2),
    QORL_KERNEL(x86, decode_left, ssse3),
    QORL_KERNEL(x86, encode_up, avx512),
    QORL_KERNEL(x86, encode_up, avx2),
    QORL_KERNEL(x86, encode_up, sse2),
    QORL_KERNEL(x86, decode_up, avx512),
    QORL_KERNEL(x86, decode_up, avx2),
    QORL_KERNEL(x86, decode_up, sse2),
    QORL_KERNEL(x86, encode_paeth, avx512vbmi),
    QORL_KERNEL(x86, encode_paeth, avx512),
    QORL_KERNEL(x86, encode_paeth, avx2),
    QORL_KERNEL(x86, encode_paeth, sse2),
    // Paeth decode: each kernel decodes the whole plane, and hands only
    // the first row and planes too narrow for its bands to the portable
    // code; the same bands on AVX-512 registers measured no faster.
    QORL_KERNEL(x86, decode_paeth, avx2),
    QORL_KERNEL(x86, decode_paeth, sse41),
    QORL_KERNEL(x86, encode_gradient, avx512vbmi),
    QORL_KERNEL(x86, encode_gradient, avx512),
    QORL_KERNEL(x86, encode_gradient, avx2),
    QORL_KERNEL(x86, encode_gradient, sse2),
    QORL_KERNEL(x86, decode_gradient, avx512vbmi),
    QORL_KERNEL(x86, decode_gradient, avx2),
    QORL_KERNEL(x86, decode_gradient, ssse3),
#endif
#if QORL_NEON_KERNELS
    QORL_KERNEL(arm, encode_left, neon),
    QORL_KERNEL(arm, decode_left, neon),
    QORL_KERNEL(arm, encode_up, neon),
    QORL_KERNEL(arm, decode_up, neon),
    QORL_KERNEL(arm, encode_paeth, neon),
    QORL_KERNEL(arm, decode_paeth, neon),
    QORL_KERNEL(arm, encode_gradient, neon),
    QORL_KERNEL(arm, decode_gradient, neon),
#endif
#if QORL_RVV_KERNELS
    QORL_KERNEL(riscv, encode_left, rvv512),
    QORL_KERNEL(riscv, encode_up, rvv512),
    QORL_KERNEL(riscv, encode_paeth, rvv512),
    QORL_KERNEL(riscv, encode_gradient, rvv512),
    QORL_KERNEL(riscv, encode_left, rvv),
    QORL_KERNEL(riscv, encode_up, rvv),
    QORL_KERNEL(riscv, encode_paeth, rvv),
    QORL_KERNEL(riscv, encode_gradient, rvv),
    QORL_KERNEL(riscv, decode_up, rvv),
    QORL_KERNEL(riscv, decode_left, rvv),
    QORL_KERNEL(riscv, decode_gradient, rvv),
    QORL_KERNEL(riscv, decode_paeth, rvv),
#endif
    // Portable: Paeth decode of four rows at once in scalar code, and each
    // family's scalar model, last in its family.
    QORL_KERNEL(portable, decode_paeth, rows),
    QORL_KERNEL(portable, encode_left, scalar),
    QORL_KERNEL(portable, decode_left, scalar),
    QORL_KERNEL(portable, encode_up, scalar),
    QORL_KERNEL(portable, decode_up, scalar),
    QORL_KERNEL(portable, encode_paeth, scalar),
    QORL_KERNEL(portable, decode_paeth, scalar),
    QORL_KERNEL(portable, encode_gradient, scalar),
    QORL_KERNEL(portable, decode_gradient, scalar),
});
// clang-format on

#undef QORL_KERNEL

// Each family's last entry is its scalar model, which needs nothing, so the
// dispatcher's search always ends in the family.
constexpr bool every_family_ends_with_its_model() noexcept {
  for (const family_info& f : families) {
    const kernel* last = nullptr;
    for (const kernel& k : kernels) {
      if (k.of == f.id) last = &k;
    }
    if (last == nullptr || last->fn != f.model || last->needs != 0) return false;
  }
  return true;
}
static_assert(every_family_ends_with_its_model(),
              "kernel_table.hpp: a family does not end with its scalar model");

// The scalar model of a family (the last entry of its family in the table).
inline constexpr filter_fn scalar_model(family f) noexcept { return info(f).model; }

}  // namespace qorl::filters
