// Encoding a plane and decoding the residuals gives the plane back, into a
// separate buffer and in place; the residuals are the scalar model's. Filter,
// shape, plane and the sides the buffers sit flush against come from the
// input.
#include <cstring>
#include <vector>

#include "filter_input.hpp"
#include "filter_models.hpp"
#include "fuzz_support.hpp"

using qorl::fuzz::side_from_bit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qorl::fuzz::guarded_scratch samples_buf, residuals_buf, restored_buf;
  static std::vector<std::uint8_t> expected;

  const auto input = qorl::fuzz::read_filter_case(data, size);
  if (!input) return 0;
  const auto& [control, w, h, c, plane, n] = *input;
  const qorl::test::filter_under_test& f = qorl::test::filters_under_test[control & 3u];

  const std::uint8_t* const samples = samples_buf.place_copy(plane, n, side_from_bit(control, 2));
  std::uint8_t* const residuals = residuals_buf.place(n, side_from_bit(control, 3));
  f.encode(samples, residuals, w, h, c);
  expected.resize(n);
  qorl::test::run_model(f.model_encode, plane, expected.data(), w, h, c);
  QORL_FUZZ_CHECK(std::memcmp(residuals, expected.data(), n) == 0, "%.*s encode %dx%dx%d",
                  static_cast<int>(f.name.size()), f.name.data(), w, h, c);

  std::uint8_t* const restored = restored_buf.place(n, side_from_bit(control, 4));
  f.decode(residuals, restored, w, h, c);
  QORL_FUZZ_CHECK(std::memcmp(restored, plane, n) == 0, "%.*s decode %dx%dx%d",
                  static_cast<int>(f.name.size()), f.name.data(), w, h, c);

  std::uint8_t* const in_place = restored_buf.place_copy(residuals, n, side_from_bit(control, 5));
  f.decode(in_place, in_place, w, h, c);
  QORL_FUZZ_CHECK(std::memcmp(in_place, plane, n) == 0, "%.*s in-place decode %dx%dx%d",
                  static_cast<int>(f.name.size()), f.name.data(), w, h, c);
  return 0;
}
