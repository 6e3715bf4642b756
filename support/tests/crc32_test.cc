// CRC-32 against the published check value.
#include "support/commonlib/crc32.h"

#include <gtest/gtest.h>

namespace crc32_test {
namespace {

TEST(Crc32Test, CheckValueAndRegister) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(check, sizeof(check)), 0xCBF43926u) << "the CRC-32 check value";
  // The register is the CRC with its bits inverted: 0xCBF43926 becomes 0x340BC6D9.
  EXPECT_EQ(Crc32Register(check, sizeof(check)), ~0xCBF43926u) << "before the final inversion";
  // A null pointer gives 0 even with a length of 5, the same as empty input.
  EXPECT_EQ(Crc32(nullptr, 5), 0u);
  EXPECT_EQ(Crc32(check, 0), 0u) << "the empty string";
}

}  // namespace
}  // namespace crc32_test
