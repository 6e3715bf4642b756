#include "transport/lumora/lmr_clock.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace Lumora {

namespace {

class SystemLmrClock : public LmrClock {
 public:
  int64_t NowMs() const override {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }
  void SleepUs(uint32_t us) override { usleep(us); }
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
