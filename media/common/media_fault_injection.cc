/*
 * Keeps the switched-on faults as bits of one atomic word; bits are only added, so a fault stays
 * on.
 */
#include "media/common/media_fault_injection.h"

#if defined(RTC_EXERCISE_FAULTS)

#include <atomic>

namespace {
std::atomic<uint32_t> g_injected{0};
}  // namespace

bool MediaFaultInjected(MediaFault fault) {
  return (g_injected.load(std::memory_order_relaxed) & static_cast<uint32_t>(fault)) != 0;
}

void MediaInjectFaultForTesting(MediaFault fault) {
  g_injected.fetch_or(static_cast<uint32_t>(fault), std::memory_order_relaxed);
}

#endif
