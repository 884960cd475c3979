// Every kernel of the filters module, with the CPU features it needs. The
// dispatcher (dispatch.cpp) takes, for each function, the first entry of its
// family that this CPU supports; the differential tests run every supported
// entry against the scalar model. Within a family, entries are listed best
// first, and each family ends with its scalar code, which needs nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu.hpp"
#include "filters/filters.hpp"
#include "filters/paeth_decode.hpp"
#include "filters/x86/kernels.hpp"

namespace qorl::filters {

enum class family : std::size_t {
  encode_left,
  decode_left,
  encode_up,
  decode_up,
  encode_paeth,
  decode_paeth,
  encode_gradient,
  decode_gradient,
};
inline constexpr std::size_t family_count = 8;

struct kernel {
  family of;
  std::uint32_t needs;  // cpu::feature bits
  filter_fn fn;
  const char* name;
};

inline constexpr auto kernels = std::to_array<kernel>({
#if QORL_X86_KERNELS
  {family::encode_left, cpu::avx512bw | cpu::avx512vbmi, x86::encode_left_avx512vbmi, "avx512vbmi"},
      {family::encode_left, cpu::avx512bw, x86::encode_left_avx512, "avx512"},
      {family::encode_left, cpu::avx2, x86::encode_left_avx2, "avx2"},
      {family::encode_left, cpu::sse2, x86::encode_left_sse2, "sse2"},
      {family::decode_left, cpu::avx512bw | cpu::avx512vbmi, x86::decode_left_avx512vbmi,
       "avx512vbmi"},
      {family::decode_left, cpu::avx2 | cpu::ssse3, x86::decode_left_avx2, "avx2"},
      {family::decode_left, cpu::ssse3, x86::decode_left_ssse3, "ssse3"},
      {family::encode_up, cpu::avx512bw, x86::encode_up_avx512, "avx512"},
      {family::encode_up, cpu::avx2, x86::encode_up_avx2, "avx2"},
      {family::encode_up, cpu::sse2, x86::encode_up_sse2, "sse2"},
      {family::decode_up, cpu::avx512bw, x86::decode_up_avx512, "avx512"},
      {family::decode_up, cpu::avx2, x86::decode_up_avx2, "avx2"},
      {family::decode_up, cpu::sse2, x86::decode_up_sse2, "sse2"},
      {family::encode_paeth, cpu::avx512bw | cpu::avx512vbmi, x86::encode_paeth_avx512vbmi,
       "avx512vbmi"},
      {family::encode_paeth, cpu::avx512bw, x86::encode_paeth_avx512, "avx512"},
      {family::encode_paeth, cpu::avx2, x86::encode_paeth_avx2, "avx2"},
      {family::encode_paeth, cpu::sse2, x86::encode_paeth_sse2, "sse2"},
      // Paeth decode (paeth_decode_*.cpp); each kernel hands the rows below
      // its last band to the narrower ones, so it needs their features too.
      // AVX-512 bands measured slower than AVX2 with two chains per step.
      {family::decode_paeth, cpu::avx2 | cpu::sse41 | cpu::ssse3, x86::decode_paeth_avx2, "avx2"},
      {family::decode_paeth, cpu::sse41 | cpu::ssse3, x86::decode_paeth_sse41, "sse41"},
      {family::encode_gradient, cpu::avx512bw | cpu::avx512vbmi, x86::encode_gradient_avx512vbmi,
       "avx512vbmi"},
      {family::encode_gradient, cpu::avx512bw, x86::encode_gradient_avx512, "avx512"},
      {family::encode_gradient, cpu::avx2, x86::encode_gradient_avx2, "avx2"},
      {family::encode_gradient, cpu::sse2, x86::encode_gradient_sse2, "sse2"},
      {family::decode_gradient, cpu::avx512bw | cpu::avx512vbmi, x86::decode_gradient_avx512vbmi,
       "avx512vbmi"},
      {family::decode_gradient, cpu::avx2 | cpu::ssse3, x86::decode_gradient_avx2, "avx2"},
      {family::decode_gradient, cpu::ssse3, x86::decode_gradient_ssse3, "ssse3"},
#endif
      {family::encode_left, 0, scalar::encode_left, "scalar"},
      {family::decode_left, 0, scalar::decode_left, "scalar"},
      {family::encode_up, 0, scalar::encode_up, "scalar"},
      {family::decode_up, 0, scalar::decode_up, "scalar"},
      {family::encode_paeth, 0, scalar::encode_paeth, "scalar"},
      {family::decode_paeth, 0, decode_paeth_rows, "rows"},
      {family::decode_paeth, 0, scalar::decode_paeth, "scalar"},
      {family::encode_gradient, 0, scalar::encode_gradient, "scalar"},
      {family::decode_gradient, 0, scalar::decode_gradient, "scalar"},
});

// The scalar model of a family: the last entry of the family in the table.
inline constexpr filter_fn scalar_model(family f) noexcept {
  filter_fn model = nullptr;
  for (const kernel& k : kernels) {
    if (k.of == f && k.needs == 0) model = k.fn;
  }
  return model;
}

}  // namespace qorl::filters
