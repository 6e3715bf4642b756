// Faults a test build can switch on, so that the random application's
// checks (tests/exercise) are shown to fail when the layer breaks its
// promises: a close whose deliveries go on after it returned, and a close
// that answers 0 and never completes. Compiled in only where
// RTC_EXERCISE_FAULTS is defined (the sanitizer builds of scripts/test.sh
// and scripts/tsan.sh); elsewhere every fault reads as off and the calls
// fold away.
#ifndef MEDIA_COMMON_MEDIA_FAULT_INJECTION_H
#define MEDIA_COMMON_MEDIA_FAULT_INJECTION_H

#include <cstdint>

enum class MediaFault : uint32_t {
  // MEDIA_CloseStream of a video stream leaves the stream delivering until
  // the close's work has run on the video thread.
  kLateDelivery = 1,
  // MEDIA_CloseStream of a video stream answers 0 and hands no work over:
  // the stream never reads as closed.
  kRefusedRequest = 2,
};

#if defined(RTC_EXERCISE_FAULTS)
bool MediaFaultInjected(MediaFault fault);
// Switches `fault` on for the rest of the process (test builds only).
void MediaInjectFaultForTesting(MediaFault fault);
#else
inline constexpr bool MediaFaultInjected(MediaFault) { return false; }
#endif

#endif  // MEDIA_COMMON_MEDIA_FAULT_INJECTION_H
