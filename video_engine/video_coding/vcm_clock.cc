#include "video_engine/video_coding/vcm_clock.h"

#include <ctime>

namespace oxe_engine {

namespace {

class WallClock : public VCMClock {
 public:
  int64_t TimeInMilliseconds() override {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
};

}  // namespace

VCMClock* VCMClock::Default() {
  static WallClock clock;
  return &clock;
}

}  // namespace oxe_engine
