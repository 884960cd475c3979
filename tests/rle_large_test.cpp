// The encoder on arrays whose stream would pass 2,147,483,647 bytes: about
// 360 million alternating values of four bytes each (some 1.4 GB).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "qorl_core.h"

namespace {

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
// Every value is its own record of 1 + 4 + 2 bytes: 1 + 6 * 357,913,941 is
// exactly INT32_MAX, one more record passes it.
constexpr std::int32_t records_at_limit = 357913941;

TEST(RleLarge, StreamSizeBeyondInt32Saturates) {
  const std::size_t count = static_cast<std::size_t>(records_at_limit) + 1;
  const std::unique_ptr<std::uint32_t[]> values(new std::uint32_t[count]);
  for (std::size_t i = 0; i < count; ++i) values[i] = 0x10000u + (i & 1u);
  std::uint8_t dst[16];
  for (auto& b : dst) b = 0xA5;

  // One record past the limit: refused even with the largest capacity, and
  // the reported size saturates instead of wrapping to a small number.
  std::int32_t size = int32_max;
  EXPECT_EQ(qorl_rle_encode(values.get(), records_at_limit + 1, dst, &size), -1);
  EXPECT_EQ(size, int32_max);

  // Exactly at the limit: the true size is reported.
  size = 0;
  EXPECT_EQ(qorl_rle_encode(values.get(), records_at_limit, dst, &size), -1);
  EXPECT_EQ(size, int32_max);

  for (const std::uint8_t b : dst) EXPECT_EQ(b, 0xA5);
}

}  // namespace
