// The capture layer's time: wall-clock microseconds (and milliseconds for
// the decimators). The capture module, its decimators and the capturer read
// it through this interface so tests drive virtual time; the manual clock
// may be advanced on one thread while others read it.
#ifndef VIDEO_ENGINE_VIDEO_CAPTURE_CAPTURE_TICK_CLOCK_H
#define VIDEO_ENGINE_VIDEO_CAPTURE_CAPTURE_TICK_CLOCK_H

#include <atomic>
#include <cstdint>

#include "platform/os/step_clock.h"

namespace oxe_engine {

class CaptureTickClock : public platform::os::Clock {
 public:
  // The process's wall clock; never null, never destroyed.
  static CaptureTickClock* Default();
};

class CaptureManualClock : public CaptureTickClock {
 public:
  explicit CaptureManualClock(int64_t startUs) : nowUs_(startUs) {}
  int64_t NowUs() const override { return nowUs_.load(); }
  void AdvanceUs(int64_t us) { nowUs_.fetch_add(us); }
  void AdvanceMs(int64_t ms) { nowUs_.fetch_add(ms * 1000); }

 private:
  std::atomic<int64_t> nowUs_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CAPTURE_CAPTURE_TICK_CLOCK_H
