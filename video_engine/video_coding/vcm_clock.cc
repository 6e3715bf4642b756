#include "video_engine/video_coding/vcm_clock.h"

#include "platform/os/step_clock.h"

namespace oxe_engine {

namespace {

class WallClock : public VCMClock {
 public:
  // The process clock's date: virtual time in step mode.
  int64_t TimeInMilliseconds() override { return platform::os::ClockWallUs() / 1000; }
};

}  // namespace

VCMClock* VCMClock::Default() {
  static WallClock clock;
  return &clock;
}

}  // namespace oxe_engine
