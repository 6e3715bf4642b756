// Timing statistics that every software codec wrapper keeps around its
// codec calls: a count of slow calls, a one-second window average, its
// minimum and maximum, and a lifetime average. The wrapper reads its clock
// before and after each call and hands both times here, so the statistics
// run on whatever clock the wrapper is given (virtual time in tests).
//
// Windows: a window opens at the start of its first call and closes at the
// first call that ends more than 1000 ms later; that call still belongs to
// it. A closed window publishes its average and the lifetime average, and
// the minimum and maximum absorb the window average. Until the first window
// closes, every call publishes the running window average instead and
// folds it into the minimum and maximum (the first call sets both), so
// statistics read early are not empty.
//
// Not thread-safe: the wrapper's own lock (or its single calling thread)
// guards it.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODEC_TIMING_STATISTICS_H
#define VIDEO_ENGINE_VIDEO_CODING_CODEC_TIMING_STATISTICS_H

#include <cstdint>

#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

constexpr int64_t kCodecTimingWindowMs = 1000;

class CodecTimingStatistics {
 public:
  CodecTimingStatistics() = default;

  // A call longer than `thresholdMs` counts as slow; 0 or less counts none.
  void SetSlowThresholdMs(int32_t thresholdMs) { slowThresholdMs_ = thresholdMs; }
  int32_t SlowThresholdMs() const { return slowThresholdMs_; }

  // One codec call from `startMs` to `endMs` (a clock that stepped back
  // counts as a call of 0 ms).
  void Update(int64_t startMs, int64_t endMs);

  // Forgets everything but the threshold.
  void Reset();

  uint32_t WindowAverageMs() const { return windowAverage_; }
  uint32_t MinimumMs() const { return minimum_; }
  uint32_t MaximumMs() const { return maximum_; }
  uint32_t LifetimeAverageMs() const { return lifetimeAverage_; }
  uint32_t SlowCount() const { return slowCount_; }
  uint64_t CallCount() const { return lifetimeCount_; }

  // Writes the published values into an encoder's or decoder's record.
  void Fill(VideoEncoderStatistics* statistics) const;
  void Fill(VideoDecoderStatistics* statistics) const;

 private:
  void Fold(uint32_t average);

  int32_t slowThresholdMs_ = 0;
  uint32_t slowCount_ = 0;
  bool windowOpen_ = false;
  bool firstWindowClosed_ = false;
  bool haveExtremes_ = false;
  int64_t windowStartMs_ = 0;
  uint64_t windowSum_ = 0;
  uint64_t windowCount_ = 0;
  uint64_t lifetimeSum_ = 0;
  uint64_t lifetimeCount_ = 0;
  uint32_t windowAverage_ = 0;
  uint32_t lifetimeAverage_ = 0;
  uint32_t minimum_ = 0;
  uint32_t maximum_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODEC_TIMING_STATISTICS_H
