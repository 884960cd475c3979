// The kernel level of a fuzz run, set before libFuzzer makes its first call.
#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>

#include "cpu.hpp"
#include "kernel_levels.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* name = std::getenv("QORL_FUZZ_LEVEL");
  if (name == nullptr || *name == '\0') return 0;
  const qorl::test::kernel_level* level = qorl::test::find_kernel_level(name);
  if (level == nullptr) {
    std::fprintf(stderr, "QORL_FUZZ_LEVEL: unknown level '%s'\n", name);
    std::exit(2);
  }
  if (!qorl::cpu::has(level->needed)) {
    std::fprintf(stderr, "QORL_FUZZ_LEVEL: this CPU cannot run level '%s'; skipped\n", name);
    std::exit(77);
  }
  qorl::cpu::limit_features_for_testing(level->mask);
  return 0;
}
