/*
 * Default() builds the wall clock on its first call; threads racing there share one
 * initialization, and no destructor runs at exit.
 */
#include "video_engine/video_capture/capture_tick_clock.h"

#include "platform/os/step_clock.h"

namespace oxe_engine {
namespace {

class WallTickClock : public CaptureTickClock {
 public:
  int64_t NowUs() const override { return platform::os::ClockWallUs(); }
};

}  // namespace

CaptureTickClock* CaptureTickClock::Default() {
  static WallTickClock* const clock = new WallTickClock();
  return clock;
}

}  // namespace oxe_engine
