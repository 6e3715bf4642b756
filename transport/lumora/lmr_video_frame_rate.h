// A sliding-window frame-rate counter.
//
// The up stream records every frame given to InputFrame and reports the
// rate over the last window in its statistics. The last 90 frame times are
// kept, so a 1000 ms window measures at most 90 frames per second. Update
// and GetFrameRate may be called from different threads; neither allocates.
#ifndef TRANSPORT_LUMORA_LMR_VIDEO_FRAME_RATE_H
#define TRANSPORT_LUMORA_LMR_VIDEO_FRAME_RATE_H

#include <cstdint>
#include <mutex>

#include "platform/os/step_clock.h"
#include "support/thread/rtc_lock.h"

namespace Lumora {

constexpr uint32_t kFrameRateMaxFrames = 90;

class VideoFrameRate {
 public:
  // `clock` null uses platform::os::Clock::Process().
  explicit VideoFrameRate(uint32_t windowMs, platform::os::Clock* clock = nullptr);
  virtual ~VideoFrameRate() = default;

  // Records a frame now.
  void Update();
  // Frames per second over the frames of the last window: frames x 1000 /
  // (newest - oldest), 1 when they share one millisecond, 0 with none.
  uint16_t GetFrameRate();

 private:
  int32_t Oldest() const { return times_[head_]; }
  int32_t Newest() const { return times_[(head_ + count_ - 1) % kFrameRateMaxFrames]; }

  rtc_thread::RecursiveMutex mutex_;
  int32_t times_[kFrameRateMaxFrames] = {};  // ring of 32-bit milliseconds
  uint32_t head_ = 0;
  uint32_t count_ = 0;
  uint32_t windowMs_;
  platform::os::Clock* clock_;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_VIDEO_FRAME_RATE_H
