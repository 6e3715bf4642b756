// Decides whether the encoder skips the next frame so that the sent bit rate
// stays within the target. A leaky bucket in kilobits: each encoded frame
// fills it with its size, each frame interval drains target / frame rate, and
// a smoothed ratio of how often the bucket overflows becomes a regular
// pattern of dropped and kept frames. Only the part of a key frame above the
// running key-frame average enters the bucket at once; the average is spread
// over the frames that follow.
//
// The media optimisation owns one dropper and calls it under its own lock;
// the dropper has none. Fill, Leak and DropFrame run per frame and allocate
// nothing.
#ifndef VIDEO_ENGINE_VIDEO_CODING_FRAME_DROPPER_H
#define VIDEO_ENGINE_VIDEO_CODING_FRAME_DROPPER_H

#include <cstdint>

#include "video_engine/video_coding/exp_filter.h"

namespace oxe_engine {

class VCMFrameDropper {
 public:
  explicit VCMFrameDropper(int32_t vcmId = 0);
  virtual ~VCMFrameDropper() = default;

  // Back to the initial state: a 300-kbit bucket at 300 kbit/s and 15 fps.
  void Reset();
  // Adds an encoded frame of `frameSizeBytes` to the bucket; a key frame
  // (deltaFrame false) also updates the key-frame average and ratio.
  void Fill(uint32_t frameSizeBytes, bool deltaFrame);
  // Drains one frame interval at `inputFrameRate` frames per second and
  // updates the drop ratio. A rate of 0 or less drains nothing.
  void Leak(int32_t inputFrameRate);
  // The decision for the next frame: true to drop it.
  bool DropFrame();
  // New target: the bucket holds one window of `bitRateKbit`; a positive
  // `incomingFrameRate` also becomes the expected frame rate.
  void SetRates(float bitRateKbit, float incomingFrameRate);

  // Read-outs for the owner's statistics and for tests.
  float Accumulator() const { return accumulator_; }
  float AccumulatorMax() const { return accumulatorMax_; }
  float DropRatio() const { return dropRatio_.Value(); }

 private:
  void UpdateRatio();

  int32_t vcmId_;
  VCMExpFilter keyFrameSizeAvgKbits_;
  VCMExpFilter keyFrameRatio_;
  float keyFrameSpreadFrames_ = 0.0f;
  int32_t keyFrameCount_ = 0;
  float accumulator_ = 0.0f;
  float accumulatorMax_ = 0.0f;
  float targetBitRate_ = 0.0f;
  VCMExpFilter dropRatio_;
  int32_t dropNext_ = 0;
  int32_t dropCount_ = 0;  // positive while dropping, negative while keeping
  float windowSize_ = 1.0f;
  float incomingFrameRate_ = 0.0f;
  int32_t wasBelowMax_ = 1;
  int32_t enabled_ = 1;
  int32_t fastMode_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_FRAME_DROPPER_H
