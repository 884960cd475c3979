// Target regions: the one way code is compiled for a kernel level, on every
// architecture.
//
//   #include ... every header the file needs, the standard ones included ...
//   QORL_BEGIN_TARGET(avx2)
//   ... kernel code, and the kernel headers that include nothing ...
//   QORL_END_TARGET()
//
// Every function defined between the two lines is compiled for the level's
// target string (QORL_TARGET_<level>, cpu.hpp) and may use its instructions;
// nothing outside the region is. That is why every header comes before the
// region: an inline function or template that a header defined inside it
// would be compiled for the level, and the linker could hand that copy to
// baseline code that runs on any CPU. Code in a region lives in anonymous
// namespaces, apart from the kernels the file exports, and those are only
// called once the CPU probe has granted the level.
//
// A level that every CPU of its architecture has (NEON on AArch64) has a
// region too, whose target string adds nothing to the baseline: its files
// are laid out like every other level's, and a level built on it (SVE, say)
// differs from it in the target string alone.
#pragma once

#include "cpu.hpp"

#if QORL_X86_KERNELS || QORL_NEON_KERNELS || QORL_RVV_KERNELS
#define QORL_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define QORL_TARGET_PUSH(features) \
  QORL_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define QORL_TARGET_POP() QORL_PRAGMA(clang attribute pop)
#else
#define QORL_TARGET_PUSH(features) QORL_PRAGMA(GCC push_options) QORL_PRAGMA(GCC target(features))
#define QORL_TARGET_POP() QORL_PRAGMA(GCC pop_options)
#endif

// level: a level of cpu.hpp with a target string (sse2, ..., avx512vbmi on
// x86-64; neon on AArch64; rvv on riscv64).
#define QORL_BEGIN_TARGET(level) QORL_TARGET_PUSH(QORL_TARGET_##level)
#define QORL_END_TARGET() QORL_TARGET_POP()
#endif
