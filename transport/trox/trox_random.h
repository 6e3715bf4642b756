// The transport's 64-bit random source, used for an SSRC when the caller
// gives none. It reads the system's secure random generator and falls back
// to the wall clock only when that generator fails.
#ifndef TRANSPORT_TROX_TROX_RANDOM_H
#define TRANSPORT_TROX_TROX_RANDOM_H

#include <cstddef>
#include <cstdint>

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

namespace trox {

// 8 random bytes from the platform's secure generator (the kernel's
// getrandom(), platform/os/secure_random.h); when it cannot deliver them,
// (seconds << (microseconds % 8)) + microseconds of the wall clock.
// Any thread.
uint64_t RandomU64();

// The same with both sources given, so the fallback can be tested.
// `fill` answers true when it filled all `size` bytes; `wall` reads the
// date in microseconds (platform::os::Clock::Wall() for RandomU64).
typedef bool (*RandomFillFunc)(uint8_t* out, size_t size);
uint64_t RandomU64From(RandomFillFunc fill, const platform::os::Clock* wall);

}  // namespace trox

#endif  // TRANSPORT_TROX_TROX_RANDOM_H
