/*
 * Supplies the default time source by forwarding to the platform clock, through one static object
 * shared by all callers.
 */
#include "video_engine/video_render/render_clock.h"

#include "platform/os/step_clock.h"

namespace oxe_engine {

namespace {
class SteadyRenderClock : public RenderClock {
 public:
  int64_t NowUs() override { return platform::os::ClockNowUs(); }
};
}  // namespace

RenderClock* RenderClock::Default() {
  static SteadyRenderClock clock;
  return &clock;
}

}  // namespace oxe_engine
