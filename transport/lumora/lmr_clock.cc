#include "transport/lumora/lmr_clock.h"

#include <sched.h>

#include "platform/os/step_clock.h"

namespace Lumora {

namespace {

class SystemLmrClock : public LmrClock {
 public:
  int64_t NowMs() const override { return platform::os::ClockNowMs(); }
  // A turn's pause is timed logic: on virtual time it lasts until the step
  // driver moves the clock past it.
  void SleepUs(uint32_t us) override { platform::os::ClockSleepUs(us); }
};

}  // namespace

LmrClock* LmrClock::System() {
  static SystemLmrClock* clock = new SystemLmrClock();
  return clock;
}

void ManualLmrClock::SleepUs(uint32_t us) {
  nowUs_.fetch_add(us);
  sched_yield();
}

}  // namespace Lumora
