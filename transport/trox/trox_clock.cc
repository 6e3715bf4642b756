#include "transport/trox/trox_clock.h"

#include <time.h>

namespace trox {

namespace {

class SteadyClock : public Clock {
 public:
  uint64_t NowMs() const override {
    struct timespec ts = {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u +
           static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  }
};

}  // namespace

Clock* Clock::Steady() {
  static SteadyClock clock;
  return &clock;
}

}  // namespace trox
