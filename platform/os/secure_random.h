// Stand-in for the platform's secure random generator, backed by the kernel's
// getrandom(). Tests can make it fail to drive the callers' fallbacks.
#ifndef PLATFORM_OS_SECURE_RANDOM_H
#define PLATFORM_OS_SECURE_RANDOM_H

#include <cstddef>

namespace platform {

// Fills `len` bytes of `buf` from the kernel's random source. Answers 0 on
// success, -1 when the source failed (or is made to fail) — `buf` may then
// hold partial output and must not be used.
int SecureRandomBytes(void* buf, size_t len);

// Test control: while set, SecureRandomBytes fails.
void SecureRandomSetFailing(bool failing);

}  // namespace platform

#endif  // PLATFORM_OS_SECURE_RANDOM_H
