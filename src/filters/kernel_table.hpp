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

#define QORL_KERNEL(function, level) \
  kernel { family::function, cpu::level, x86::function##_##level, #level }
#define QORL_NEON_KERNELS_OF(filter)                                               \
  kernel{family::encode_##filter, cpu::neon, arm::encode_##filter##_neon, "neon"}, \
      kernel{family::decode_##filter, cpu::neon, arm::decode_##filter##_neon, "neon"},
#define QORL_RVV_KERNEL(function) \
  kernel { family::function, cpu::rvv, riscv::function##_rvv, "rvv" }
#define QORL_RVV512_KERNEL(function) \
  kernel { family::function, cpu::rvv512, riscv::function##_rvv512, "rvv512" }
#define QORL_MODELS(filter)                                              \
  kernel{family::encode_##filter, 0, scalar::encode_##filter, "scalar"}, \
      kernel{family::decode_##filter, 0, scalar::decode_##filter, "scalar"},

inline constexpr auto kernels = std::to_array<kernel>({
#if QORL_X86_KERNELS
  QORL_KERNEL(encode_left, avx512vbmi), QORL_KERNEL(encode_left, avx512),
      QORL_KERNEL(encode_left, avx2), QORL_KERNEL(encode_left, sse2),
      QORL_KERNEL(decode_left, avx512vbmi), QORL_KERNEL(decode_left, avx2),
      QORL_KERNEL(decode_left, ssse3), QORL_KERNEL(encode_up, avx512), QORL_KERNEL(encode_up, avx2),
      QORL_KERNEL(encode_up, sse2), QORL_KERNEL(decode_up, avx512), QORL_KERNEL(decode_up, avx2),
      QORL_KERNEL(decode_up, sse2), QORL_KERNEL(encode_paeth, avx512vbmi),
      QORL_KERNEL(encode_paeth, avx512), QORL_KERNEL(encode_paeth, avx2),
      QORL_KERNEL(encode_paeth, sse2),
      // Paeth decode: each kernel decodes the whole plane, and hands only
      // the first row and planes too narrow for its bands to the portable
      // code; AVX-512 holds one band of 64 rows per register.
      QORL_KERNEL(decode_paeth, avx512), QORL_KERNEL(decode_paeth, avx2),
      QORL_KERNEL(decode_paeth, sse41), QORL_KERNEL(encode_gradient, avx512vbmi),
      QORL_KERNEL(encode_gradient, avx512), QORL_KERNEL(encode_gradient, avx2),
      QORL_KERNEL(encode_gradient, sse2), QORL_KERNEL(decode_gradient, avx512vbmi),
      QORL_KERNEL(decode_gradient, avx2), QORL_KERNEL(decode_gradient, ssse3),
#endif
#if QORL_NEON_KERNELS
      QORL_FILTERS(QORL_NEON_KERNELS_OF)
#endif
#if QORL_RVV_KERNELS
          QORL_RVV512_KERNEL(encode_left),
      QORL_RVV512_KERNEL(encode_up), QORL_RVV512_KERNEL(encode_paeth),
      QORL_RVV512_KERNEL(encode_gradient), QORL_RVV_KERNEL(encode_left), QORL_RVV_KERNEL(encode_up),
      QORL_RVV_KERNEL(encode_paeth), QORL_RVV_KERNEL(encode_gradient), QORL_RVV_KERNEL(decode_up),
      QORL_RVV_KERNEL(decode_left), QORL_RVV_KERNEL(decode_gradient), QORL_RVV_KERNEL(decode_paeth),
#endif
      // Portable: four rows at once in scalar code.
      kernel{family::decode_paeth, 0, decode_paeth_rows, "rows"}, QORL_FILTERS(QORL_MODELS)
});

#undef QORL_KERNEL
#undef QORL_NEON_KERNELS_OF
#undef QORL_RVV_KERNEL
#undef QORL_RVV512_KERNEL
#undef QORL_MODELS

// The scalar model of a family: the last entry of the family in the table.
inline constexpr filter_fn scalar_model(family f) noexcept { return info(f).model; }

}  // namespace qorl::filters
