/*
 * Maps a fault's name to the media layer's injection call, compiled in only with
 * RTC_EXERCISE_FAULTS.
 */
#include "tests/exercise/exercise_inject.h"

#include "media/common/media_fault_injection.h"

namespace exercise {

bool InjectFault(const std::string& name) {
#if defined(RTC_EXERCISE_FAULTS)
  if (name == "late-delivery") {
    MediaInjectFaultForTesting(MediaFault::kLateDelivery);
    return true;
  }
  if (name == "refused-request") {
    MediaInjectFaultForTesting(MediaFault::kRefusedRequest);
    return true;
  }
#else
  (void)name;
#endif
  // Unknown names also end here; Main then exits with 2.
  return false;
}

}  // namespace exercise
