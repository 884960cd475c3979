// Every run-length kernel with the level it needs. The dispatcher
// (dispatch.cpp) takes the first entry this CPU supports; the tests run each
// level against the scalar model. Entries are listed best first and end with
// the scalar code, which needs nothing. Levels are nested (cpu.hpp): the VBMI
// encoder's entry shares the AVX-512 decoder.
#pragma once

#include <array>
#include <cstdint>

#include "cpu.hpp"
#include "rle/arm/kernels.hpp"
#include "rle/riscv/kernels.hpp"
#include "rle/rle.hpp"
#include "rle/x86/kernels.hpp"

namespace qorl::rle {

struct kernel {
  std::uint32_t needs;  // cpu::feature bits
  encode_fn encode;
  decode_fn decode;
  const char* name;
};

inline constexpr auto kernels = std::to_array<kernel>({
#if QORL_X86_KERNELS
  {cpu::avx512vbmi, x86::encode_avx512vbmi, x86::decode_avx512, "avx512vbmi"},
      {cpu::avx512, x86::encode_avx512, x86::decode_avx512, "avx512"},
      {cpu::avx2, x86::encode_avx2, x86::decode_avx2, "avx2"},
      {cpu::sse2, x86::encode_sse2, x86::decode_sse2, "sse2"},
#endif
#if QORL_NEON_KERNELS
      {cpu::neon, arm::encode_neon, arm::decode_neon, "neon"},
#endif
#if QORL_RVV_KERNELS
      {cpu::rvv, riscv::encode_rvv, riscv::decode_rvv, "rvv"},
#endif
      {0, scalar::encode, scalar::decode, "scalar"},
});

}  // namespace qorl::rle
