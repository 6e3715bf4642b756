/*
 * Makes a 64-bit number from eight bytes of the fill function, or from the clock when that
 * function is null or fails.
 */
#include "transport/trox/trox_random.h"

#include <cstring>

#include "platform/os/secure_random.h"
#include "platform/os/step_clock.h"

namespace trox {

namespace {

bool SystemRandomFill(uint8_t* out, size_t size) {
  return platform::SecureRandomBytes(out, size) == 0;
}

}  // namespace

uint64_t RandomU64From(RandomFillFunc fill, const platform::os::Clock* wall) {
  uint8_t bytes[sizeof(uint64_t)] = {};
  if (fill != nullptr && fill(bytes, sizeof(bytes))) {
    uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
  }
  const int64_t now = wall != nullptr ? wall->NowUs() : 0;
  const int64_t seconds = now / 1000000;
  const uint64_t usec = static_cast<uint64_t>(now % 1000000);
  // With 3 seconds and 10 microseconds on the clock the shift is 10 % 8 = 2, which gives 12 + 10 =
  // 22.
  return (static_cast<uint64_t>(seconds) << (usec % 8)) + usec;
}

uint64_t RandomU64() { return RandomU64From(SystemRandomFill, platform::os::Clock::Wall()); }

}  // namespace trox
