// CPU feature probe. The features are probed once and cached; kernels are
// chosen from them through self-resolving function pointers (see the
// dispatch code of each module), so nothing runs at load time and no call
// after the first one probes the CPU again.
#pragma once

#include <cstddef>
#include <cstdint>

// Which vector kernels this build has: x86-64 kernels need GCC or Clang
// (they are compiled with target pragmas in files built with the baseline
// flags); AArch64 kernels use Advanced SIMD, which every such CPU has.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define QORL_X86_KERNELS 1
#else
#define QORL_X86_KERNELS 0
#endif
#if defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define QORL_NEON_KERNELS 1
#else
#define QORL_NEON_KERNELS 0
#endif
// RISC-V Vector kernels need clang 19 or later, whose vector intrinsics and
// generic vectors compile inside target regions of baseline rv64gc files.
#if defined(__riscv) && __riscv_xlen == 64 && defined(__clang__) && __clang_major__ >= 19
#define QORL_RVV_KERNELS 1
#else
#define QORL_RVV_KERNELS 0
#endif

// The compiler target of each level, written once, which target.hpp compiles
// a level's kernels with.
//
// x86-64: the features a level adds to the one below it (QORL_TARGET_ADDS_*)
// and the whole target string (QORL_TARGET_*). The probe (cpu.cpp) reads the
// same strings: it grants a level only when the CPU and the operating system
// support every feature the level adds and the level below is granted, and a
// feature it cannot probe is a compile error. So code compiled for a level
// never runs on a CPU that lacks one of the level's instructions.
#define QORL_TARGET_ADDS_sse2 "sse2"
#define QORL_TARGET_ADDS_ssse3 "ssse3"
#define QORL_TARGET_ADDS_sse41 "sse4.1"
#define QORL_TARGET_ADDS_avx2 "popcnt,avx,avx2,bmi,bmi2"
#define QORL_TARGET_ADDS_avx512 "avx512f,avx512bw,avx512vl,avx512dq"
#define QORL_TARGET_ADDS_avx512vbmi "avx512vbmi"

#define QORL_TARGET_sse2 QORL_TARGET_ADDS_sse2
#define QORL_TARGET_ssse3 QORL_TARGET_sse2 "," QORL_TARGET_ADDS_ssse3
#define QORL_TARGET_sse41 QORL_TARGET_ssse3 "," QORL_TARGET_ADDS_sse41
#define QORL_TARGET_avx2 QORL_TARGET_sse41 "," QORL_TARGET_ADDS_avx2
#define QORL_TARGET_avx512 QORL_TARGET_avx2 "," QORL_TARGET_ADDS_avx512
#define QORL_TARGET_avx512vbmi QORL_TARGET_avx512 "," QORL_TARGET_ADDS_avx512vbmi

// AArch64: extensions in the form both GCC and Clang take ("+ext"). Advanced
// SIMD is in the base architecture, so the neon level adds nothing to the
// baseline flags; a level beyond it (SVE: "+sve") names what it adds, and
// its entry in arm_levels below says which hardware capabilities grant it.
#define QORL_TARGET_neon "+simd"

// RISC-V: the ratified vector extension (RVV 1.0), which also guarantees
// vectors of at least 128 bits; riscv_levels below says which hardware
// capability grants it.
#define QORL_TARGET_rvv "arch=+v"
// The same with vectors of at least 512 bits (Zvl512b), granted where the
// hardware's vector length is at least that: its kernels use wider vectors
// of the generic layer (filters/riscv/ops_rvv.hpp).
#define QORL_TARGET_rvv512 "arch=+v,+zvl512b"

namespace qorl::cpu {

// The kernel levels. The x86 levels are nested: features() never reports a
// level without every level below it, so a kernel that hands part of a plane
// to a narrower kernel needs nothing beyond its own level.
enum feature : std::uint32_t {
  sse2 = 1u << 0,
  ssse3 = 1u << 1,
  sse41 = 1u << 2,
  avx2 = 1u << 3,    // with POPCNT, BMI1 and BMI2
  avx512 = 1u << 4,  // AVX-512 F, BW, VL and DQ
  avx512vbmi = 1u << 5,
  neon = 1u << 6,    // AArch64 Advanced SIMD
  rvv = 1u << 7,     // RISC-V Vector 1.0, vectors of 128 bits or more
  rvv512 = 1u << 8,  // the same, vectors of 512 bits or more
};

// The x86 levels, lowest first, each with its name (the one of the enum
// above) and the features it adds to the one below.
struct x86_level {
  feature level;
  const char* name;
  const char* adds;
};
#define QORL_X86_LEVEL(level) \
  x86_level { level, #level, QORL_TARGET_ADDS_##level }
inline constexpr x86_level x86_levels[] = {
    QORL_X86_LEVEL(sse2), QORL_X86_LEVEL(ssse3),  QORL_X86_LEVEL(sse41),
    QORL_X86_LEVEL(avx2), QORL_X86_LEVEL(avx512), QORL_X86_LEVEL(avx512vbmi),
};
#undef QORL_X86_LEVEL

// The hardware capabilities Linux reports to a process in its auxiliary
// vector (getauxval(AT_HWCAP), getauxval(AT_HWCAP2)), where the instructions
// of an architecture's optional extensions are announced.
struct hwcaps {
  std::uint64_t hwcap = 0;
  std::uint64_t hwcap2 = 0;
};

// A level granted by hardware capabilities: every bit of `needs` must be
// set. A level that needs none is part of the architecture. The name is the
// one of the enum above.
struct hwcap_level {
  feature level;
  const char* name;
  hwcaps needs;
};

// Bits of the AArch64 capabilities (the kernel's uapi asm/hwcap.h), for the
// levels beyond NEON.
inline constexpr std::uint64_t aarch64_hwcap_sve = 1u << 22;
inline constexpr std::uint64_t aarch64_hwcap2_sve2 = 1u << 1;

// The AArch64 levels, lowest first. Advanced SIMD is architectural on
// AArch64 (Linux requires it), so NEON needs no capability; SVE and SVE2 are
// optional and would need aarch64_hwcap_sve and aarch64_hwcap2_sve2.
inline constexpr hwcap_level arm_levels[] = {
    {neon, "neon", {}},
};

// RISC-V: one capability bit per single-letter extension, 'V' for the
// vector extension (RVV 1.0; Linux reports no draft version of it).
inline constexpr std::uint64_t riscv_hwcap_v = std::uint64_t{1} << ('V' - 'A');

// The RISC-V levels the capabilities grant, lowest first; rvv512 follows
// from the vector length once rvv is granted (cpu.cpp).
inline constexpr hwcap_level riscv_levels[] = {
    {rvv, "rvv", {riscv_hwcap_v, 0}},
};
inline constexpr std::size_t rvv512_vector_bytes = 64;

// The levels of `table` that `caps` grant: lowest first, up to the first
// one whose capabilities are missing (the levels are nested, like the x86
// ones).
template <std::size_t N>
constexpr std::uint32_t granted_levels(const hwcap_level (&table)[N], hwcaps caps) noexcept {
  std::uint32_t levels = 0;
  for (const hwcap_level& l : table) {
    if ((caps.hwcap & l.needs.hwcap) != l.needs.hwcap ||
        (caps.hwcap2 & l.needs.hwcap2) != l.needs.hwcap2) {
      break;
    }
    levels |= l.level;
  }
  return levels;
}

// The supported features of this CPU. Cheap after the first call.
[[nodiscard]] std::uint32_t features() noexcept;

// True when every feature in `wanted` is supported.
[[nodiscard]] inline bool has(std::uint32_t wanted) noexcept {
  return (features() & wanted) == wanted;
}

#if defined(QORL_TESTING)
// Test builds only: restricts the features that features() reports to those
// in `mask`, so that a test run exercises a lower kernel level. Must be called
// before the first call into the library; kernels chosen earlier stay chosen.
void limit_features_for_testing(std::uint32_t mask) noexcept;
#endif

}  // namespace qorl::cpu
