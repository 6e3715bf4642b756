// A copy of a C string into a fixed buffer that is cut on purpose: a kernel
// thread name holds 15 bytes, a record's name field what it was sized for,
// a log line's copy of a device name no more than its buffer. The cut is
// stated at the call (the buffer's size, or a length at most that), the
// result is always terminated, and the source is read no further than the
// bytes that can be kept, so an unterminated source field is safe too.
#ifndef PLATFORM_OS_TEXT_CUT_H
#define PLATFORM_OS_TEXT_CUT_H

#include <cstddef>
#include <cstring>

namespace platform {
namespace os {

// Copies at most `capacity - 1` bytes of `from` (fewer where its terminator
// comes first) to `to` and terminates it; an empty string for a null
// source. Answers the bytes copied. `to` holds `capacity` bytes (at least 1).
inline size_t CopyCut(char* to, size_t capacity, const char* from) {
  const size_t length = from != nullptr ? strnlen(from, capacity - 1) : 0;
  if (length > 0) std::memcpy(to, from, length);
  to[length] = '\0';
  return length;
}

// The same into a whole array.
template <size_t N>
size_t CopyCut(char (&to)[N], const char* from) {
  static_assert(N > 0, "a buffer holds at least the terminator");
  return CopyCut(to, N, from);
}

}  // namespace os
}  // namespace platform

#endif  // PLATFORM_OS_TEXT_CUT_H
