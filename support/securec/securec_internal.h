// Helpers shared by the securec source files. Not part of the public interface.
#ifndef SUPPORT_SECUREC_SECUREC_INTERNAL_H
#define SUPPORT_SECUREC_SECUREC_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "support/securec/securec.h"

namespace securec_internal {

// A byte destination size or byte count lies in 1 to 0x7FFFFFFF.
inline bool SizeInRange(size_t size) { return size - 1 < SECUREC_STRING_MAX_LEN; }

// Pointer order without relying on comparisons between unrelated objects.
inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace securec_internal

#endif  // SUPPORT_SECUREC_SECUREC_INTERNAL_H
