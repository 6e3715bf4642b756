// The render side's time source in microseconds (the streams' frame-rate,
// delivery-time and gap statistics, the renderer's drop reports). Injectable
// so tests run the statistics on virtual time.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_RENDER_CLOCK_H
#define VIDEO_ENGINE_VIDEO_RENDER_RENDER_CLOCK_H

#include <atomic>
#include <cstdint>

namespace oxe_engine {

class RenderClock {
 public:
  virtual ~RenderClock() = default;
  virtual int64_t NowUs() = 0;
  int64_t NowMs() { return NowUs() / 1000; }
  // The process's monotonic clock; never null, never destroyed.
  static RenderClock* Default();
};

// Moves only when told to.
class RenderManualClock : public RenderClock {
 public:
  explicit RenderManualClock(int64_t startMs = 1000000) : nowUs_(startMs * 1000) {}
  int64_t NowUs() override { return nowUs_.load(); }
  void AdvanceMs(int64_t ms) { nowUs_ += ms * 1000; }
  void AdvanceUs(int64_t us) { nowUs_ += us; }

 private:
  std::atomic<int64_t> nowUs_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_RENDER_CLOCK_H
