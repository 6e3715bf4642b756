// Bounded string functions: strcpy_s, strncpy_s, strcat_s, strncat_s, wcscpy_s, strtok_s.
//
// Every argument test comes before any write, and no write lands outside the
// destination's stated size. Source lengths are measured only as far as the
// destination could take them, so a long source is never read to its end.
#include <cstdint>
#include <cstring>

#include "support/securec/securec.h"
#include "support/securec/securec_internal.h"

namespace {

using securec_internal::Addr;
using securec_internal::SizeInRange;

// Length of s, looking at no more than max characters.
inline size_t BoundedLength(const char* s, size_t max) {
  const void* end = std::memchr(s, '\0', max);
  return end ? static_cast<size_t>(static_cast<const char*>(end) - s) : max;
}

// [a, a + n) and [b, b + n) share a byte.
inline bool Overlap(const void* a, const void* b, size_t n) {
  const uintptr_t x = Addr(a), y = Addr(b);
  return (x < y) ? (y - x < n) : (x - y < n);
}

// Copies n bytes (n <= 32) without the general block copy: whole 8-byte
// words when both pointers share their alignment, bytes otherwise.
inline void ShortCopy(char* dest, const char* src, size_t n) {
  if (((Addr(dest) ^ Addr(src)) & 7u) == 0) {
    while (n > 0 && (Addr(dest) & 7u) != 0) {
      *dest++ = *src++;
      --n;
    }
    for (; n >= 8; n -= 8, dest += 8, src += 8) {
      uint64_t w;
      __builtin_memcpy(&w, src, 8);  // aligned word move
      __builtin_memcpy(dest, &w, 8);
    }
  }
  while (n-- > 0) *dest++ = *src++;
}

// The checks every string function makes first, in this order: size out of
// range, null destination, null source (which clears the destination).
// Answers true when the call is decided, with the result in *result.
inline bool StringChecks(char* dest, size_t destMax, const void* src, errno_t* result) {
  if (!SizeInRange(destMax)) {
    *result = SECUREC_ERANGE;
    return true;
  }
  if (dest == nullptr) {
    *result = SECUREC_EINVAL;
    return true;
  }
  if (src == nullptr) {
    dest[0] = '\0';
    *result = EINVAL_AND_RESET;
    return true;
  }
  return false;
}

// Finds the terminator of dest among its first destMax characters, the check
// the appending functions make after the common ones. Answers EOK with the
// length in *len, or the failure result after clearing the destination.
inline errno_t FindEnd(char* dest, size_t destMax, const char* src, size_t* len) {
  if (Addr(dest) < Addr(src)) {
    // The search must not reach the source's first byte.
    const size_t gap = Addr(src) - Addr(dest);
    const size_t limit = gap < destMax ? gap : destMax;
    const size_t n = BoundedLength(dest, limit);
    if (n < limit) {
      *len = n;
      return EOK;
    }
    dest[0] = '\0';
    return gap < destMax ? EOVERLAP_AND_RESET : EINVAL_AND_RESET;
  }
  const size_t n = BoundedLength(dest, destMax);
  if (n == destMax) {
    dest[0] = '\0';
    return EINVAL_AND_RESET;
  }
  *len = n;
  return EOK;
}

// Appends at most `count` characters of src behind the text of length len,
// then a terminator: the last part of strcat_s and strncat_s, once every
// check has passed.
errno_t Append(char* dest, size_t destMax, size_t len, const char* src, size_t count) {
  char* w = dest + len;
  const char* r = src;
  size_t space = destMax - len - 1;  // characters that fit before the terminator
  const bool destFirst = Addr(dest) < Addr(src);
  const bool srcFirst = Addr(src) < Addr(dest);
  for (;;) {
    if ((destFirst && w == src) || (srcFirst && r == dest)) {
      dest[0] = '\0';
      return EOVERLAP_AND_RESET;
    }
    if (count == 0) break;
    const char c = *r;
    if (c == '\0') break;
    if (space == 0) {
      dest[0] = '\0';
      return ERANGE_AND_RESET;
    }
    *w++ = c;
    ++r;
    --space;
    --count;
  }
  *w = '\0';
  return EOK;
}

}  // namespace

extern "C" {

errno_t strcpy_s(char* strDest, size_t destMax, const char* strSrc) {
  errno_t result = EOK;
  if (StringChecks(strDest, destMax, strSrc, &result)) return result;
  const size_t len = BoundedLength(strSrc, destMax);
  if (len >= destMax) {
    strDest[0] = '\0';
    return ERANGE_AND_RESET;
  }
  if (strDest == strSrc) return EOK;
  if (Overlap(strDest, strSrc, len + 1)) {
    strDest[0] = '\0';
    return EOVERLAP_AND_RESET;
  }
  if (len + 1 <= 32) {
    ShortCopy(strDest, strSrc, len + 1);
  } else {
    std::memcpy(strDest, strSrc, len + 1);
  }
  return EOK;
}

errno_t strncpy_s(char* strDest, size_t destMax, const char* strSrc, size_t count) {
  errno_t result = EOK;
  if (StringChecks(strDest, destMax, strSrc, &result)) return result;
  if (count > SECUREC_STRING_MAX_LEN) {
    strDest[0] = '\0';
    return ERANGE_AND_RESET;
  }
  if (count == 0) {
    strDest[0] = '\0';
    return EOK;
  }
  // L = min(source length, count); only count characters are looked at.
  const size_t len = BoundedLength(strSrc, count);
  if (len >= destMax) {
    strDest[0] = '\0';
    return ERANGE_AND_RESET;
  }
  if (strDest != strSrc && Overlap(strDest, strSrc, len + 1)) {
    strDest[0] = '\0';
    return EOVERLAP_AND_RESET;
  }
  if (strDest != strSrc) std::memcpy(strDest, strSrc, len);
  strDest[len] = '\0';
  return EOK;
}

errno_t strcat_s(char* strDest, size_t destMax, const char* strSrc) {
  errno_t result = EOK;
  if (StringChecks(strDest, destMax, strSrc, &result)) return result;
  size_t len = 0;
  result = FindEnd(strDest, destMax, strSrc, &len);
  if (result != EOK) return result;
  return Append(strDest, destMax, len, strSrc, SIZE_MAX);
}

errno_t strncat_s(char* strDest, size_t destMax, const char* strSrc, size_t count) {
  errno_t result = EOK;
  if (StringChecks(strDest, destMax, strSrc, &result)) return result;
  if (count > SECUREC_STRING_MAX_LEN) {
    strDest[0] = '\0';
    return ERANGE_AND_RESET;
  }
  size_t len = 0;
  result = FindEnd(strDest, destMax, strSrc, &len);
  if (result != EOK) return result;
  return Append(strDest, destMax, len, strSrc, count);
}

errno_t wcscpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc) {
  if (destMax - 1 >= SECUREC_WCHAR_STRING_MAX_LEN) return SECUREC_ERANGE;
  if (strDest == nullptr) return SECUREC_EINVAL;
  if (strSrc == nullptr) {
    strDest[0] = L'\0';
    return EINVAL_AND_RESET;
  }
  if (strDest == strSrc) return EOK;
  const bool destFirst = Addr(strDest) < Addr(strSrc);
  wchar_t* w = strDest;
  const wchar_t* r = strSrc;
  for (size_t written = 0;; ++written) {
    if (written == destMax) {
      // Size characters written without reaching the terminator.
      strDest[0] = L'\0';
      return SECUREC_ERANGE;
    }
    if ((destFirst && w == strSrc) || (!destFirst && r == strDest)) {
      strDest[0] = L'\0';
      return EOVERLAP_AND_RESET;
    }
    const wchar_t c = *r++;
    *w++ = c;
    if (c == L'\0') return EOK;
  }
}

char* strtok_s(char* strToken, const char* strDelimit, char** context) {
  if (strDelimit == nullptr || context == nullptr) return nullptr;
  char* p = strToken;
  if (p == nullptr) {
    p = *context;
    if (p == nullptr) return nullptr;
  }
  p += std::strspn(p, strDelimit);
  if (*p == '\0') {
    *context = p;
    return nullptr;
  }
  char* token = p;
  p += std::strcspn(p, strDelimit);
  if (*p != '\0') {
    *p = '\0';
    *context = p + 1;
  } else {
    *context = p;
  }
  return token;
}

}  // extern "C"
