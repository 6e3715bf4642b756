// Part 1.120: memcpy_s, memmove_s, memset_s.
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

// The ordered failure tests shared by memcpy_s and memmove_s (steps 1 to 5).
// Answers true when the call is decided, with the result in *result.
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
    std::memcpy(dest, src, count);
    return EOK;
  }
  errno_t result = EOK;
  if (MemCopyChecks(dest, destMax, src, count, &result)) return result;
  // Step 6: only overlap is left.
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
