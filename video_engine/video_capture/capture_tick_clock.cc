#include "video_engine/video_capture/capture_tick_clock.h"

#include <sys/time.h>

namespace oxe_engine {
namespace {

class WallTickClock : public CaptureTickClock {
 public:
  int64_t NowUs() override {
    struct timeval now = {};
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
  }
};

}  // namespace

CaptureTickClock* CaptureTickClock::Default() {
  static WallTickClock* const clock = new WallTickClock();
  return clock;
}

}  // namespace oxe_engine
