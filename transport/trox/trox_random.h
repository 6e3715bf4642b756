// The transport's 64-bit random source, used for an SSRC when the caller
// gives none. It reads the system's secure random generator and falls back
// to the wall clock only when that generator fails.
#ifndef TRANSPORT_TROX_TROX_RANDOM_H
#define TRANSPORT_TROX_TROX_RANDOM_H

#include <cstddef>
#include <cstdint>

namespace trox {

// 8 random bytes from the platform's secure generator (the kernel's
// getrandom(), platform/os/secure_random.h); when it cannot deliver them,
// (seconds << (microseconds % 8)) + microseconds of the wall clock.
// Any thread.
uint64_t RandomU64();

// The same with both sources given, so the fallback can be tested.
// `fill` answers true when it filled all `size` bytes; `now` reads the wall
// clock as seconds and microseconds.
typedef bool (*RandomFillFunc)(uint8_t* out, size_t size);
typedef void (*WallClockFunc)(int64_t* seconds, int64_t* microseconds);
uint64_t RandomU64From(RandomFillFunc fill, WallClockFunc now);

}  // namespace trox

#endif  // TRANSPORT_TROX_TROX_RANDOM_H
