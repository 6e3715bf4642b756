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
  // MEDIA_CloseStream of a video stream answers 0 and leaves the stream
  // delivering: its deliveries are not stopped and the close's work is
  // held back, so they go on (a window only as long as the video thread's
  // turn would make the check's catch depend on the scheduler).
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
