// The Paeth choice on every one of the 2^24 (L, U, UL) triples: each vector
// form on its own, and the exported Paeth functions on a plane that holds
// every triple. A miscompile of one instruction set's form, or a wrong tie
// order that only some byte values reach, shows here even when a round trip
// would hide it (a wrong prediction made the same way twice cancels out).
#include "vector_paeth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu.hpp"
#include "filters/kernel_table.hpp"
#include "filters/predictors.hpp"
#include "planes.hpp"
#include "qorl_core.h"

namespace qorl::test {
namespace {

constexpr std::size_t triples = std::size_t{1} << 24;

// Triple k: L = bits 0-7, U = bits 8-15, UL = bits 16-23.
std::uint8_t left_of(std::size_t k) { return static_cast<std::uint8_t>(k); }
std::uint8_t up_of(std::size_t k) { return static_cast<std::uint8_t>(k >> 8); }
std::uint8_t up_left_of(std::size_t k) { return static_cast<std::uint8_t>(k >> 16); }

std::string triple_text(std::size_t k) {
  return "L " + std::to_string(left_of(k)) + ", U " + std::to_string(up_of(k)) + ", UL " +
         std::to_string(up_left_of(k));
}

// The levels of the vector Paeth encoders and decoders in the kernel table,
// each once, by the kernels' name for them.
struct paeth_level {
  std::uint32_t needs;
  const char* name;
};
std::vector<paeth_level> paeth_kernel_levels() {
  std::vector<paeth_level> levels;
  for (const filters::kernel& k : filters::kernels) {
    const bool paeth =
        k.of == filters::family::encode_paeth || k.of == filters::family::decode_paeth;
    if (!paeth || k.needs == 0) continue;
    const bool listed = std::any_of(levels.begin(), levels.end(),
                                    [&](const paeth_level& l) { return l.needs == k.needs; });
    if (!listed) levels.push_back({k.needs, k.name});
  }
  return levels;
}

// The forms tested are those of the levels that have Paeth kernels: a level
// that the test support has no form for fails, and so does a form of a level
// without one.
TEST(VectorPaeth, EveryFormMatchesTheScalarRuleOnEveryTriple) {
  const std::vector<paeth_level> levels = paeth_kernel_levels();
  for (const paeth_level& level : levels) {
    const auto forms = vector_paeth_forms();
    EXPECT_TRUE(std::any_of(forms.begin(), forms.end(),
                            [&](const vector_paeth_form& f) { return f.needs == level.needs; }))
        << "no vector Paeth form for level " << level.name
        << ", which has Paeth kernels, in tests/support/vector_paeth";
  }
  for (const vector_paeth_form& form : vector_paeth_forms()) {
    EXPECT_TRUE(std::any_of(levels.begin(), levels.end(),
                            [&](const paeth_level& l) { return l.needs == form.needs; }))
        << form.name << " is of a level without Paeth kernels";
  }
  bytes l(triples), u(triples), ul(triples), expected(triples);
  for (std::size_t k = 0; k < triples; ++k) {
    l[k] = left_of(k);
    u[k] = up_of(k);
    ul[k] = up_left_of(k);
    expected[k] = filters::paeth_predict(l[k], u[k], ul[k]);
  }
  int ran = 0;
  for (const vector_paeth_form& form : vector_paeth_forms()) {
    if (!cpu::has(form.needs)) continue;
    ++ran;
    bytes out(triples, byte_sentinel);
    form.fn(l.data(), u.data(), ul.data(), out.data(), triples);
    for (std::size_t k = 0; k < triples; ++k) {
      ASSERT_EQ(out[k], expected[k]) << form.name << ": " << triple_text(k);
    }
  }
  if (ran == 0) GTEST_SKIP() << "no vector Paeth form at this level";
}

// A 2 x 2 plane of 2^24 channels, channel k holding triple k as UL, U / L, X:
// every interior prediction of the plane is one triple.
TEST(VectorPaeth, ExportedFunctionsPredictEveryTripleLikeTheScalarRule) {
  constexpr auto channels = static_cast<std::int32_t>(triples);
  const std::size_t row = 2 * triples;
  bytes samples(2 * row), residuals(2 * row, byte_sentinel);
  for (std::size_t k = 0; k < triples; ++k) {
    samples[k] = up_left_of(k);
    samples[triples + k] = up_of(k);
    samples[row + k] = left_of(k);
    samples[row + triples + k] = 0;
  }
  qorl_encode_paeth(samples.data(), residuals.data(), 2, 2, channels);
  for (std::size_t k = 0; k < triples; ++k) {
    const auto prediction = filters::paeth_predict(left_of(k), up_of(k), up_left_of(k));
    ASSERT_EQ(residuals[row + triples + k], static_cast<std::uint8_t>(-prediction))
        << "encode: " << triple_text(k);
  }
  // Decoding those residuals with the last sample's residual set to 0 gives
  // the prediction itself there.
  for (std::size_t k = 0; k < triples; ++k) residuals[row + triples + k] = 0;
  bytes decoded(2 * row, byte_sentinel);
  qorl_decode_paeth(residuals.data(), decoded.data(), 2, 2, channels);
  for (std::size_t k = 0; k < triples; ++k) {
    ASSERT_EQ(decoded[row + triples + k],
              filters::paeth_predict(left_of(k), up_of(k), up_left_of(k)))
        << "decode: " << triple_text(k);
  }
}

}  // namespace
}  // namespace qorl::test
