// Arbitrary residuals through every decoder: the samples must be the scalar
// model's, into a separate buffer and in place. Shape, residuals and the
// sides the buffers sit flush against come from the input.
#include <cstring>
#include <vector>

#include "filter_input.hpp"
#include "filter_models.hpp"
#include "fuzz_support.hpp"

using qorl::fuzz::side_from_bit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qorl::fuzz::guarded_scratch residuals_buf, samples_buf;
  static std::vector<std::uint8_t> expected;

  const auto input = qorl::fuzz::read_filter_case(data, size);
  if (!input) return 0;
  const auto& [control, w, h, c, plane, n] = *input;
  expected.resize(n);

  const std::uint8_t* const residuals =
      residuals_buf.place_copy(plane, n, side_from_bit(control, 0));
  for (const qorl::test::filter_under_test& f : qorl::test::filters_under_test) {
    qorl::test::run_model(f.model_decode, plane, expected.data(), w, h, c);

    std::uint8_t* const samples = samples_buf.place(n, side_from_bit(control, 1));
    f.decode(residuals, samples, w, h, c);
    QORL_FUZZ_CHECK(std::memcmp(samples, expected.data(), n) == 0, "%.*s decode %dx%dx%d",
                    static_cast<int>(f.name.size()), f.name.data(), w, h, c);

    std::uint8_t* const in_place = samples_buf.place_copy(plane, n, side_from_bit(control, 2));
    f.decode(in_place, in_place, w, h, c);
    QORL_FUZZ_CHECK(std::memcmp(in_place, expected.data(), n) == 0, "%.*s in-place decode %dx%dx%d",
                    static_cast<int>(f.name.size()), f.name.data(), w, h, c);
  }
  return 0;
}
