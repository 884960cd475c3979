#include "cpu.hpp"

#include <atomic>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define QORL_X86 1
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace qorl::cpu {
namespace {

// Bit 31 marks the cache as filled; the feature bits sit below it. The atomic
// is constant-initialised, so no constructor runs at load time. Two threads
// racing on the first call both compute the same value and store it.
constexpr std::uint32_t probed = 1u << 31;
std::atomic<std::uint32_t> cached{0};

#if defined(QORL_TESTING)
std::atomic<std::uint32_t> test_mask{~0u};
#endif

#if defined(QORL_X86)
struct cpuid_regs {
  std::uint32_t eax, ebx, ecx, edx;
};

cpuid_regs cpuid(std::uint32_t leaf, std::uint32_t subleaf) noexcept {
  cpuid_regs r{};
#if defined(_MSC_VER) && !defined(__clang__)
  int out[4];
  __cpuidex(out, static_cast<int>(leaf), static_cast<int>(subleaf));
  r = {static_cast<std::uint32_t>(out[0]), static_cast<std::uint32_t>(out[1]),
       static_cast<std::uint32_t>(out[2]), static_cast<std::uint32_t>(out[3])};
#else
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
  return r;
}

// The register state the OS saves on context switches (XCR0).
std::uint64_t xgetbv0() noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
  return _xgetbv(0);
#else
  std::uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<std::uint64_t>(hi) << 32) | lo;
#endif
}

constexpr bool bit(std::uint32_t reg, int n) noexcept { return ((reg >> n) & 1u) != 0; }

std::uint32_t probe() noexcept {
  const std::uint32_t max_leaf = cpuid(0, 0).eax;
  if (max_leaf < 1) return 0;
  const cpuid_regs l1 = cpuid(1, 0);
  std::uint32_t f = 0;
  if (bit(l1.edx, 26)) f |= sse2;
  if (bit(l1.ecx, 9)) f |= ssse3;
  if (bit(l1.ecx, 19)) f |= sse41;

  const bool osxsave = bit(l1.ecx, 27);
  const bool avx = bit(l1.ecx, 28);
  if (!osxsave || !avx || max_leaf < 7) return f;
  const std::uint64_t xcr0 = xgetbv0();
  const bool ymm_state = (xcr0 & 0x6) == 0x6;    // SSE and AVX state
  const bool zmm_state = (xcr0 & 0xE6) == 0xE6;  // plus opmask and ZMM state
  const cpuid_regs l7 = cpuid(7, 0);
  if (ymm_state && bit(l7.ebx, 5) && bit(l7.ebx, 3) && bit(l7.ebx, 8)) f |= avx2;
  const bool avx512 = bit(l7.ebx, 16) && bit(l7.ebx, 17) && bit(l7.ebx, 30) && bit(l7.ebx, 31);
  if (zmm_state && (f & avx2) && avx512) {
    f |= avx512bw;
    if (bit(l7.ecx, 1)) f |= avx512vbmi;
  }
  return f;
}
#else
std::uint32_t probe() noexcept { return 0; }
#endif

}  // namespace

std::uint32_t features() noexcept {
  std::uint32_t f = cached.load(std::memory_order_relaxed);
  if ((f & probed) == 0) {
    f = probe() | probed;
    cached.store(f, std::memory_order_relaxed);
  }
#if defined(QORL_TESTING)
  return f & ~probed & test_mask.load(std::memory_order_relaxed);
#else
  return f & ~probed;
#endif
}

#if defined(QORL_TESTING)
void limit_features_for_testing(std::uint32_t mask) noexcept {
  test_mask.store(mask, std::memory_order_relaxed);
}
#endif

}  // namespace qorl::cpu
