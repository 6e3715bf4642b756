/*
 * Checks that a 64-bit random value is taken from the byte generator when it succeeds and from the
 * clock when it fails or is null. Stub generators and a fixed clock make both paths exact. The
 * later tests use the system source, first forced to fail and then working, so they check only the
 * value's form.
 */
#include "transport/trox/trox_random.h"

#include <sys/time.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/os/secure_random.h"
#include "platform/os/step_clock.h"

namespace trox {
namespace {

bool FillPattern(uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    out[i] = static_cast<uint8_t>(0x11 * (i + 1));
  }
  return true;
}

bool FailFill(uint8_t*, size_t) { return false; }

// 1000 s and 13 us (13 % 8 = 5).
const platform::os::ManualClock kFixedClock(int64_t{1000} * 1000000 + 13);

TEST(TroxRandomTest, SecureBytesAreUsedWhenTheGeneratorDelivers) {
  uint64_t value = RandomU64From(&FillPattern, &kFixedClock);
  uint8_t expected[8];
  FillPattern(expected, sizeof(expected));
  uint64_t bytes = 0;
  // Copying keeps the host's byte order, so the expected value holds on little- and big-endian
  // machines.
  std::memcpy(&bytes, expected, sizeof(bytes));
  EXPECT_EQ(value, bytes);
}

TEST(TroxRandomTest, ClockIsTheFallbackWhenTheGeneratorFails) {
  // 13 % 8 = 5, so 1000 << 5 = 32000, plus 13 gives 32013.
  EXPECT_EQ(RandomU64From(&FailFill, &kFixedClock), (1000ull << 5) + 13);
  EXPECT_EQ(RandomU64From(nullptr, &kFixedClock), (1000ull << 5) + 13);
}

// True when `value` is (s << (us % 8)) + us for some second s in
// [fromSec, toSec] and microsecond us.
bool IsClockValue(uint64_t value, int64_t fromSec, int64_t toSec) {
  for (int64_t s = fromSec; s <= toSec; ++s) {
    for (uint64_t shift = 0; shift < 8; ++shift) {
      uint64_t base = static_cast<uint64_t>(s) << shift;
      if (value < base) {
        continue;
      }
      uint64_t us = value - base;
      // The remainder must also reproduce the shift: 32013 with s = 1000 fits only shift 5,
      // leaving 13.
      if (us < 1000000 && us % 8 == shift) {
        return true;
      }
    }
  }
  return false;
}

TEST(TroxRandomTest, SystemSourceFailureFallsBackToTheWallClock) {
  platform::SecureRandomSetFailing(true);
  struct timeval before = {};
  // Readings on both sides of the call allow for the second changing in between.
  gettimeofday(&before, nullptr);
  uint64_t value = RandomU64();
  struct timeval after = {};
  gettimeofday(&after, nullptr);
  // Switched back because the next test needs the source working.
  platform::SecureRandomSetFailing(false);
  EXPECT_TRUE(IsClockValue(value, before.tv_sec, after.tv_sec)) << value;
}

TEST(TroxRandomTest, SystemSourceGivesFull64BitValues) {
  // Clock values stay below 2^40 for centuries; random ones almost never do.
  bool highBits = false;
  uint64_t first = RandomU64();
  for (int i = 0; i < 4; ++i) {
    uint64_t v = RandomU64();
    highBits = highBits || (v >> 40) != 0;
    EXPECT_NE(v, first);
  }
  EXPECT_TRUE(highBits);
}

}  // namespace
}  // namespace trox
