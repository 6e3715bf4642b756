// Deflickering of captured frames under mains lighting. The deflicker
// watches the mean brightness of the latest frames, decides whether it
// oscillates at an alias of the 100 Hz or 120 Hz flicker of the light, and
// when it does, remaps the frame's luma through a curve that pulls the
// current brightness distribution towards a steadier one built from the
// last half second of flicker frames.
//
// One object per processing module; every call runs under the module's
// lock. Per frame it allocates nothing: the quantiles come from a
// histogram of every eighth row.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_DEFLICKERING_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_DEFLICKERING_H

#include <cstdint>

#include "video_engine/video_processing/frame_stats.h"

namespace oxe_engine {

class Deflickering {
 public:
  // Frames in the detection window at most.
  static constexpr int32_t kMaxWindow = 32;
  // Quantiles kept per frame and rows of quantile history.
  static constexpr int32_t kQuantiles = 14;
  static constexpr int32_t kQuantileRows = 15;
  // Largest number of sub-sampled samples a frame may give.
  static constexpr uint32_t kMaxSubsampled = 1u << 21;

  Deflickering();

  void SetId(int32_t id) { id_ = id; }
  // Clears the histories; quantile rows return to the even spread.
  void Reset();

  // Corrects the frame's Y plane (width x height, the width as stride) in
  // place when its window shows flicker; `timestamp` is the frame's 90 kHz
  // time stamp. kVpmOk (corrected or left alone; the statistics are then
  // cleared for the next frame) or kVpmGeneralError for a null plane, a
  // width of 0 or a height below 2, statistics without pixels, or a frame
  // too large to sub-sample.
  int32_t ProcessFrame(uint8_t* frame, uint32_t width, uint32_t height, uint32_t timestamp,
                       FrameStats* stats);

  // State for tests: the detection window and the measured frame rate (Q4).
  int32_t window() const { return window_; }
  int32_t frame_rate() const { return frame_rate_; }
  // Records a frame's mean and time stamp and measures the rate; 0, 2
  // when the rate is too high for detection, kVpmGeneralError for
  // statistics without pixels.
  int32_t UpdateHistory(uint32_t timestamp, const FrameStats& stats);
  // kDeflickerFlicker, kDeflickerNoFlicker or kDeflickerUndecided.
  int32_t CheckFlicker();
  // The oscillation frequency (Q4) of the last decision that measured one.
  int64_t oscillation_q4() const { return oscillation_q4_; }

 private:
  void Correct(uint8_t* frame, uint32_t width, uint32_t height, const uint32_t hist[256],
               uint32_t count);

  int32_t id_ = 0;
  int32_t window_ = 0;
  int32_t mean_history_[kMaxWindow];       // Q4, newest first
  uint32_t timestamp_history_[kMaxWindow];  // 90 kHz, newest first
  int32_t known_stamps_ = 0;
  int32_t frame_rate_ = 0;  // Q4
  int64_t oscillation_q4_ = 0;
  uint8_t quantile_history_[kQuantileRows][kQuantiles];
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_DEFLICKERING_H
