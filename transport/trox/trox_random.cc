#include "transport/trox/trox_random.h"

#include <sys/time.h>

#include <cstring>

#include "platform/os/secure_random.h"
#include "platform/os/step_clock.h"

namespace trox {

namespace {

bool SystemRandomFill(uint8_t* out, size_t size) {
  return platform::SecureRandomBytes(out, size) == 0;
}

void SystemWallClock(int64_t* seconds, int64_t* microseconds) {
  const int64_t now = platform::os::ClockWallUs();
  *seconds = now / 1000000;
  *microseconds = now % 1000000;
}

}  // namespace

uint64_t RandomU64From(RandomFillFunc fill, WallClockFunc now) {
  uint8_t bytes[sizeof(uint64_t)] = {};
  if (fill != nullptr && fill(bytes, sizeof(bytes))) {
    uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
  }
  int64_t seconds = 0;
  int64_t microseconds = 0;
  if (now != nullptr) {
    now(&seconds, &microseconds);
  }
  uint64_t usec = static_cast<uint64_t>(microseconds);
  return (static_cast<uint64_t>(seconds) << (usec % 8)) + usec;
}

uint64_t RandomU64() { return RandomU64From(SystemRandomFill, SystemWallClock); }

}  // namespace trox
