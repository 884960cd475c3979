// The kernel level comes from the library's own CPU probe (src/cpu.cpp,
// compiled into the demo from the library's source): the same feature list,
// the same level table and the same rules as the library's dispatch, so the
// line the demo prints is what the library picks. Only the cache size is the
// demo's own reading of CPUID.
#include "cpu_level.hpp"

#include <cstdio>

#include "cpu.hpp"

#if QORL_RVV_KERNELS && defined(__linux__)
#include <sys/auxv.h>
#endif

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define QORL_DEMO_X86 1
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace demo {
namespace {

#if defined(QORL_DEMO_X86)

struct regs {
  std::uint32_t eax, ebx, ecx, edx;
};

regs cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
#if defined(_MSC_VER) && !defined(__clang__)
  int out[4];
  __cpuidex(out, static_cast<int>(leaf), static_cast<int>(subleaf));
  return {static_cast<std::uint32_t>(out[0]), static_cast<std::uint32_t>(out[1]),
          static_cast<std::uint32_t>(out[2]), static_cast<std::uint32_t>(out[3])};
#else
  regs r{};
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
#endif
}

bool bit(std::uint32_t reg, int n) { return ((reg >> n) & 1u) != 0; }

// The largest cache of the deterministic cache parameters (leaf 4 on Intel,
// 0x8000001D on AMD, both in the same layout): ways x partitions x line size
// x sets.
std::uint64_t largest_cache() {
  const std::uint32_t max_extended = cpuid(0x80000000u, 0).eax;
  const bool amd_leaf = max_extended >= 0x8000001Du && bit(cpuid(0x80000001u, 0).ecx, 22);
  const std::uint32_t leaf = amd_leaf ? 0x8000001Du : 4u;
  if (!amd_leaf && cpuid(0, 0).eax < 4) return 0;
  std::uint64_t largest = 0;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const regs r = cpuid(leaf, i);
    const std::uint32_t type = r.eax & 0x1F;  // 0: no more caches; 2: instruction cache
    if (type == 0) break;
    if (type == 2) continue;
    const std::uint64_t ways = (r.ebx >> 22) + 1, partitions = ((r.ebx >> 12) & 0x3FF) + 1;
    const std::uint64_t line = (r.ebx & 0xFFF) + 1, sets = std::uint64_t{r.ecx} + 1;
    const std::uint64_t bytes = ways * partitions * line * sets;
    if (bytes > largest) largest = bytes;
  }
  return largest;
}

#else

std::uint64_t largest_cache() { return 0; }

#endif

#if QORL_NEON_KERNELS || QORL_RVV_KERNELS
// What a level that the probe did not grant needs, in words.
std::string capabilities_needed(const qorl::cpu::hwcap_level& level) {
#if QORL_RVV_KERNELS
  // One capability bit per single-letter extension, 'A' the lowest.
  std::string letters;
  for (int bit = 0; bit < 26; ++bit) {
    if (((level.needs.hwcap >> bit) & 1u) != 0) letters += static_cast<char>('A' + bit);
  }
  std::string text = "the " + letters + " extension" + (letters.size() > 1 ? "s" : "") +
                     " among the hardware capabilities";
#if defined(__linux__)
  // The library also asks whether vectors are on for this process; a
  // kernel that reports V can still have them off.
  if ((getauxval(AT_HWCAP) & level.needs.hwcap) == level.needs.hwcap) {
    text += " (reported) and vectors on for this process (the kernel has them off)";
  }
#endif
  return text;
#else
  char hex[64];
  std::snprintf(hex, sizeof hex, "hardware capabilities 0x%llx and 0x%llx",
                static_cast<unsigned long long>(level.needs.hwcap),
                static_cast<unsigned long long>(level.needs.hwcap2));
  return hex;
#endif
}
#endif

#if QORL_RVV_KERNELS
// The vector length in bytes (vlenb), read only where the probe granted rvv.
__attribute__((target(QORL_TARGET_rvv))) std::size_t vector_bytes() {
  std::size_t bytes = 0;
  __asm__ volatile("csrr %0, vlenb" : "=r"(bytes));
  return bytes;
}
#endif

}  // namespace

cpu_report probe_cpu() {
  cpu_report report;
  report.last_level_cache_bytes = largest_cache();
  const std::uint32_t granted = qorl::cpu::features();
  report.level_id = "scalar";
  // The levels are nested: the probe grants each one only with every level
  // below it.
  std::string levels;
  const auto take = [&](qorl::cpu::feature level, const char* name) {
    if ((granted & level) == 0) return false;
    if (!levels.empty()) levels += ' ';
    levels += name;
    report.level_id = name;
    return true;
  };
  const std::string granted_text = " compiled into qorl-demo: ";
#if QORL_X86_KERNELS
  const qorl::cpu::x86_level* next = nullptr;
  for (const qorl::cpu::x86_level& l : qorl::cpu::x86_levels) {
    if (!take(l.level, l.name)) {
      next = &l;
      break;
    }
  }
  report.basis = "the library's CPUID probe," + granted_text +
                 (levels.empty() ? std::string("no level") : "levels " + levels);
  if (next != nullptr) {
    report.basis += std::string("; ") + next->name + " needs " + next->adds;
  }
#elif QORL_NEON_KERNELS || QORL_RVV_KERNELS
#if QORL_NEON_KERNELS
  const auto& table = qorl::cpu::arm_levels;
#else
  const auto& table = qorl::cpu::riscv_levels;
#endif
  const qorl::cpu::hwcap_level* next = nullptr;
  for (const qorl::cpu::hwcap_level& l : table) {
    if (!take(l.level, l.name)) {
      next = &l;
      break;
    }
  }
  std::string needs;
  if (next != nullptr) {
    needs = std::string(next->name) + " needs " + capabilities_needed(*next);
  }
#if QORL_RVV_KERNELS
  // rvv512 is granted from the vector length once rvv is, not from a
  // capability bit of its own.
  if (next == nullptr && !take(qorl::cpu::rvv512, "rvv512")) {
    needs = "rvv512 needs vectors of " + std::to_string(8 * qorl::cpu::rvv512_vector_bytes) +
            " bits or more (these have " + std::to_string(8 * vector_bytes()) + ")";
  }
#endif
  report.basis = "the library's probe of the hardware capabilities," + granted_text +
                 (levels.empty() ? std::string("no level") : "levels " + levels);
  if (!needs.empty()) report.basis += "; " + needs;
#else
  (void)take;
  report.basis = "this build of the library has no vector kernels";
#endif
  report.level = report.level_id;
  return report;
}

}  // namespace demo
