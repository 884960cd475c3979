#include "cpu.hpp"

#include <atomic>
#include <string_view>

#if QORL_X86_KERNELS
#include <cpuid.h>
#endif
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#if QORL_RVV_KERNELS
#include <sys/prctl.h>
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

#if QORL_X86_KERNELS
// The register state an instruction needs the operating system to save on
// context switches (XCR0): none beyond SSE, the AVX registers, or the
// AVX-512 mask and upper registers too.
enum class os_state { sse, ymm, zmm };

enum class reg { ecx, edx, ebx };

// Where CPUID reports each feature a level's target can name.
struct cpuid_feature {
  std::string_view name;  // as in the target strings
  std::uint32_t leaf;     // subleaf 0
  reg in;
  int bit;
  os_state needs;
};

constexpr cpuid_feature cpuid_features[] = {
    {"sse2", 1, reg::edx, 26, os_state::sse},      {"ssse3", 1, reg::ecx, 9, os_state::sse},
    {"sse4.1", 1, reg::ecx, 19, os_state::sse},    {"popcnt", 1, reg::ecx, 23, os_state::sse},
    {"avx", 1, reg::ecx, 28, os_state::ymm},       {"avx2", 7, reg::ebx, 5, os_state::ymm},
    {"bmi", 7, reg::ebx, 3, os_state::sse},        {"bmi2", 7, reg::ebx, 8, os_state::sse},
    {"avx512f", 7, reg::ebx, 16, os_state::zmm},   {"avx512dq", 7, reg::ebx, 17, os_state::zmm},
    {"avx512bw", 7, reg::ebx, 30, os_state::zmm},  {"avx512vl", 7, reg::ebx, 31, os_state::zmm},
    {"avx512vbmi", 7, reg::ecx, 1, os_state::zmm},
};

constexpr const cpuid_feature* find_feature(std::string_view name) noexcept {
  for (const cpuid_feature& f : cpuid_features) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Calls visit(name) for each feature of a comma-separated target list; stops
// and returns false as soon as visit does.
template <class Visit>
constexpr bool each_feature(std::string_view list, Visit visit) noexcept {
  while (!list.empty()) {
    // Not substr(): its range check would tie the library to the C++
    // runtime's exception helpers, and both positions are inside the list.
    const std::size_t comma = list.find(',');
    const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
    if (!visit(std::string_view(list.data(), end))) return false;
    list.remove_prefix(comma == std::string_view::npos ? end : end + 1);
  }
  return true;
}

constexpr bool every_target_feature_is_probed() noexcept {
  for (const x86_level& l : x86_levels) {
    if (!each_feature(l.adds, [](std::string_view f) { return find_feature(f) != nullptr; })) {
      return false;
    }
  }
  return true;
}
static_assert(every_target_feature_is_probed(),
              "a level's target names a feature that the probe does not check");

struct cpuid_leaf {
  bool present = false;
  std::uint32_t ecx = 0, edx = 0, ebx = 0;
  [[nodiscard]] std::uint32_t get(reg r) const noexcept {
    return r == reg::ecx ? ecx : r == reg::edx ? edx : ebx;
  }
};

cpuid_leaf read_leaf(std::uint32_t leaf, std::uint32_t max_leaf) noexcept {
  cpuid_leaf out;
  if (leaf > max_leaf) return out;
  std::uint32_t eax = 0;
  __cpuid_count(leaf, 0, eax, out.ebx, out.ecx, out.edx);
  out.present = true;
  return out;
}

// The register state the OS saves on context switches (XCR0).
std::uint64_t xgetbv0() noexcept {
  std::uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

std::uint32_t probe() noexcept {
  std::uint32_t max_leaf = 0, unused = 0;
  __cpuid(0, max_leaf, unused, unused, unused);
  const cpuid_leaf leaf1 = read_leaf(1, max_leaf);
  const cpuid_leaf leaf7 = read_leaf(7, max_leaf);
  if (!leaf1.present) return 0;

  // XGETBV exists only when the OS has enabled it (OSXSAVE).
  const bool osxsave = ((leaf1.ecx >> 27) & 1u) != 0;
  const std::uint64_t xcr0 = osxsave ? xgetbv0() : 0;
  const bool ymm_saved = (xcr0 & 0x6) == 0x6;    // SSE and AVX state
  const bool zmm_saved = (xcr0 & 0xE6) == 0xE6;  // plus opmask and ZMM state

  const auto supported = [&](std::string_view name) noexcept {
    const cpuid_feature* f = find_feature(name);
    const cpuid_leaf& leaf = f->leaf == 1 ? leaf1 : leaf7;
    if (!leaf.present || ((leaf.get(f->in) >> f->bit) & 1u) == 0) return false;
    if (f->needs == os_state::ymm) return ymm_saved;
    if (f->needs == os_state::zmm) return zmm_saved;
    return true;
  };
  std::uint32_t levels = 0;
  for (const x86_level& l : x86_levels) {
    if (!each_feature(l.adds, supported)) break;
    levels |= l.level;
  }
  return levels;
}
#elif QORL_NEON_KERNELS || QORL_RVV_KERNELS
// The capabilities the kernel reports; none where there is no auxiliary
// vector to read, which grants the architectural levels only.
hwcaps read_hwcaps() noexcept {
#if defined(__linux__)
  return {getauxval(AT_HWCAP), getauxval(AT_HWCAP2)};
#else
  return {};
#endif
}

#if QORL_NEON_KERNELS
#if defined(HWCAP_SVE) && defined(HWCAP2_SVE2)
static_assert(aarch64_hwcap_sve == HWCAP_SVE && aarch64_hwcap2_sve2 == HWCAP2_SVE2);
#endif

std::uint32_t probe() noexcept { return granted_levels(arm_levels, read_hwcaps()); }
#else
// Linux reports V only where it saves the vector registers. It can still
// leave vectors off for a process (a sysctl default, changed with prctl), and
// then a vector instruction would stop the process: so the current state is
// asked too, where the kernel knows the request. The request's numbers are
// the kernel's (linux/prctl.h), spelled out for C libraries whose headers
// predate it; a kernel without it refuses it (-1), and such a kernel never
// reports V. All of this happens before any vector instruction runs.
bool vectors_off_for_this_process() noexcept {
  constexpr int get_vector_control = 70;  // PR_RISCV_V_GET_CONTROL
  constexpr int current_state = 0x3;      // PR_RISCV_V_VSTATE_CTRL_CUR_MASK
  constexpr int state_off = 1;            // PR_RISCV_V_VSTATE_CTRL_OFF
  const int control = prctl(get_vector_control, 0, 0, 0, 0);
  return control >= 0 && (control & current_state) == state_off;
}

// The vector length in bytes (the vlenb register), read only once the vector
// level is granted.
__attribute__((target(QORL_TARGET_rvv))) std::size_t vector_bytes() noexcept {
  std::size_t bytes = 0;
  __asm__ volatile("csrr %0, vlenb" : "=r"(bytes));
  return bytes;
}

std::uint32_t probe() noexcept {
  const std::uint32_t levels = granted_levels(riscv_levels, read_hwcaps());
  if (levels == 0 || vectors_off_for_this_process()) return 0;
  return vector_bytes() >= rvv512_vector_bytes ? levels | rvv512 : levels;
}
#endif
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
