// Test main for the unit suites. `--qorl-level=NAME` limits the CPU features
// the library may use before its first call, so the whole suite runs on each
// kernel level: scalar, sse2, sse41, avx2, avx512 (or native, the default).
// A level this CPU cannot run skips every test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cpu.hpp"
#include "test_level.hpp"

namespace {

struct level_entry {
  const char* name;
  std::uint32_t mask;
};

constexpr std::uint32_t all_features = ~0u;
constexpr level_entry levels[] = {
    {"native", all_features},
    {"scalar", 0},
    {"sse2", qorl::cpu::sse2},
    {"sse41", qorl::cpu::sse2 | qorl::cpu::ssse3 | qorl::cpu::sse41},
    {"avx2", qorl::cpu::sse2 | qorl::cpu::ssse3 | qorl::cpu::sse41 | qorl::cpu::avx2},
    {"avx512", all_features},
};

class unsupported_level : public testing::Environment {
 public:
  explicit unsupported_level(std::string name) : name_(std::move(name)) {}
  void SetUp() override { GTEST_SKIP() << "this CPU cannot run level " << name_; }

 private:
  std::string name_;
};

}  // namespace

namespace qorl::test {
std::string current_level = "native";
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* prefix = "--qorl-level=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) != 0) continue;
    const std::string name = argv[i] + std::strlen(prefix);
    const level_entry* found = nullptr;
    for (const level_entry& l : levels) {
      if (name == l.name) found = &l;
    }
    if (found == nullptr) {
      std::fprintf(stderr, "unknown level '%s'\n", name.c_str());
      return 2;
    }
    qorl::test::current_level = name;
    // The levels above native need their own top feature on this CPU.
    std::uint32_t needed = 0;
    if (name == "avx512") needed = qorl::cpu::avx512bw;
    if (name == "avx2") needed = qorl::cpu::avx2;
    if (name == "sse41") needed = qorl::cpu::sse41;
    if (name == "sse2") needed = qorl::cpu::sse2;
    if (!qorl::cpu::has(needed)) {
      testing::AddGlobalTestEnvironment(new unsupported_level(name));
    }
    qorl::cpu::limit_features_for_testing(found->mask);
  }
  return RUN_ALL_TESTS();
}
