// Bounded memory functions: memcpy_s, memmove_s, memset_s.
//
// The successful case is decided by one combined test followed by a single
// block copy or fill; the ordered failure tests run only when it fails.
#include <cstdint>
#include <cstring>

#include "support/securec/securec.h"
#include "support/securec/securec_internal.h"

namespace {

using securec_internal::SizeInRange;

// [dest, dest + count) and [src, src + count) share a byte.
inline bool RangesOverlap(const void* dest, const void* src, size_t count) {
  const uintptr_t d = reinterpret_cast<uintptr_t>(dest);
  const uintptr_t s = reinterpret_cast<uintptr_t>(src);
  return (d < s) ? (s - d < count) : (d - s < count);
}

struct Chunk16 {
  unsigned char b[16];
};

// Copies up to 64 bytes with overlapping moves of the widest size that fits
// (the ranges are known not to overlap), avoiding the call into the general
// block copy for packet headers and short records.
inline void ShortBlockCopy(void* dest, const void* src, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (count > 32) {
    Chunk16 a, b, c, e;
    __builtin_memcpy(&a, s, 16);
    __builtin_memcpy(&b, s + 16, 16);
    __builtin_memcpy(&c, s + count - 32, 16);
    __builtin_memcpy(&e, s + count - 16, 16);
    __builtin_memcpy(d, &a, 16);
    __builtin_memcpy(d + 16, &b, 16);
    __builtin_memcpy(d + count - 32, &c, 16);
    __builtin_memcpy(d + count - 16, &e, 16);
  } else if (count > 16) {
    Chunk16 head, tail;
    __builtin_memcpy(&head, s, 16);
    __builtin_memcpy(&tail, s + count - 16, 16);
    __builtin_memcpy(d, &head, 16);
    __builtin_memcpy(d + count - 16, &tail, 16);
  } else if (count >= 8) {
    uint64_t head, tail;
    __builtin_memcpy(&head, s, 8);
    __builtin_memcpy(&tail, s + count - 8, 8);
    __builtin_memcpy(d, &head, 8);
    __builtin_memcpy(d + count - 8, &tail, 8);
  } else if (count >= 4) {
    uint32_t head, tail;
    __builtin_memcpy(&head, s, 4);
    __builtin_memcpy(&tail, s + count - 4, 4);
    __builtin_memcpy(d, &head, 4);
    __builtin_memcpy(d + count - 4, &tail, 4);
  } else {
    // 1 to 3 bytes.
    const unsigned char first = s[0], middle = s[count / 2], last = s[count - 1];
    d[0] = first;
    d[count / 2] = middle;
    d[count - 1] = last;
  }
}

// The failure tests shared by memcpy_s and memmove_s, in the order that
// decides which code a call with several faults gets: size out of range, null
// destination, null source, count beyond the destination, then the calls that
// copy nothing (same buffer or zero count). Answers true when the call is
// decided, with the result in *result.
bool MemCopyChecks(void* dest, size_t destMax, const void* src, size_t count, errno_t* result) {
  if (!SizeInRange(destMax)) {
    *result = SECUREC_ERANGE;
    return true;
  }
  if (dest == nullptr) {
    *result = SECUREC_EINVAL;
    return true;
  }
  if (src == nullptr) {
    std::memset(dest, 0, destMax);
    *result = EINVAL_AND_RESET;
    return true;
  }
  if (count > destMax) {
    std::memset(dest, 0, destMax);
    *result = ERANGE_AND_RESET;
    return true;
  }
  if (dest == src || count == 0) {
    *result = EOK;
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
  if (__builtin_expect(SizeInRange(destMax) && count <= destMax && dest != nullptr &&
                           src != nullptr && count != 0 && !RangesOverlap(dest, src, count),
                       1)) {
    if (count <= 64) {
      ShortBlockCopy(dest, src, count);
    } else {
      std::memcpy(dest, src, count);
    }
    return EOK;
  }
  errno_t result = EOK;
  if (MemCopyChecks(dest, destMax, src, count, &result)) return result;
  // Every other failure was ruled out above: the ranges overlap.
  std::memset(dest, 0, destMax);
  return EOVERLAP_AND_RESET;
}

errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
  errno_t result = EOK;
  if (MemCopyChecks(dest, destMax, src, count, &result)) return result;
  std::memmove(dest, src, count);
  return EOK;
}

errno_t memset_s(void* dest, size_t destMax, int c, size_t count) {
  if (__builtin_expect(dest != nullptr && destMax <= SECUREC_STRING_MAX_LEN && count <= destMax,
                       1)) {
    std::memset(dest, c, count);
    return EOK;
  }
  if (!SizeInRange(destMax)) return SECUREC_ERANGE;
  if (dest == nullptr) return SECUREC_EINVAL;
  // Count above the size: fill the whole destination with the value.
  std::memset(dest, c, destMax);
  return ERANGE_AND_RESET;
}

}  // extern "C"
