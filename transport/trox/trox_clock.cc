/*
 * Supplies the library's default clock, one shared object that reads the platform's millisecond
 * counter, created on first use.
 */
#include "transport/trox/trox_clock.h"

#include "platform/os/step_clock.h"

namespace trox {

namespace {

class SteadyClock : public Clock {
 public:
  uint64_t NowMs() const override { return static_cast<uint64_t>(platform::os::ClockNowMs()); }
};

}  // namespace

Clock* Clock::Steady() {
  static SteadyClock clock;
  return &clock;
}

}  // namespace trox
