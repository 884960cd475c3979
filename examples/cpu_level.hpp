// What the demo can say about the CPU it runs on: the kernel level the
// library picks, what that follows from, and the size of the last-level
// cache. The library reports none of this (it exports only its ten
// functions), so the demo runs the library's own CPU probe, compiled into it
// from the library's source: the same features, levels and rules.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

struct cpu_report {
  // The widest kernel level the library grants on this CPU, by the library's
  // name for it (src/cpu.hpp): scalar, sse2, ssse3, sse41, avx2, avx512,
  // avx512vbmi, neon, rvv or rvv512.
  std::string level;
  // The same, for machine-readable output.
  std::string level_id;
  // What the level follows from: the levels the probe granted, lowest first,
  // and what the next one would need (x86 features; on RISC-V the vector
  // extension, or for rvv512 the vector length).
  std::string basis;
  // Bytes of the largest cache level, 0 when unknown.
  std::uint64_t last_level_cache_bytes = 0;
};

cpu_report probe_cpu();

}  // namespace demo
