#include "video_engine/video_render/render_clock.h"

#include <chrono>

namespace oxe_engine {

namespace {
class SteadyRenderClock : public RenderClock {
 public:
  int64_t NowUs() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};
}  // namespace

RenderClock* RenderClock::Default() {
  static SteadyRenderClock clock;
  return &clock;
}

}  // namespace oxe_engine
