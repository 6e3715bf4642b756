#include "platform/os/heap_return.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstring>
#include <mutex>

namespace platform {
namespace os {

namespace {

bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Whether the colon-separated tunables name one of the allocator's bounds.
bool TunablesSetABound(const char* tunables) {
  static const char* const kBounds[] = {"glibc.malloc.mmap_threshold=", "glibc.malloc.trim_threshold=",
                                        "glibc.malloc.top_pad=", "glibc.malloc.mmap_max="};
  for (const char* item = tunables; item != nullptr && *item != '\0';) {
    for (const char* bound : kBounds) {
      if (StartsWith(item, bound)) return true;
    }
    item = strchr(item, ':');
    if (item != nullptr) ++item;
  }
  return false;
}

}  // namespace

bool HeapThresholdsSetByEnvironment(const char* const* environment) {
  static const char* const kVariables[] = {"MALLOC_MMAP_THRESHOLD_=", "MALLOC_TRIM_THRESHOLD_=",
                                           "MALLOC_TOP_PAD_=", "MALLOC_MMAP_MAX_="};
  static const char kTunables[] = "GLIBC_TUNABLES=";
  if (environment == nullptr) return false;
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    for (const char* variable : kVariables) {
      if (StartsWith(*entry, variable)) return true;
    }
    if (StartsWith(*entry, kTunables) && TunablesSetABound(*entry + sizeof(kTunables) - 1)) return true;
  }
  return false;
}

void HoldHeapThresholds() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    if (HeapThresholdsSetByEnvironment(environ)) return;
    // Setting either bound also stops glibc from moving both.
    mallopt(M_MMAP_THRESHOLD, kHeapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kHeapThresholdBytes);
  });
#endif
}

void ReturnFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace os
}  // namespace platform
