// The temporal decimator: keeps the arrival times of the last 90 frames,
// measures the incoming frame rate from them, and decides per frame whether
// to drop it so the output approaches a target rate. Two rules:
// DropFrame spreads drops evenly from the ratio of incoming to target rate;
// DropFrameNew keeps a due time and drops frames that come before it. The
// capture module, the frame pre-processor and the engine's renderer and
// encoder objects each own decimators.
//
// Times are milliseconds read from an injectable clock (the process clock,
// virtual time in step mode; tests pass their own). No lock of its own: each owner guards its
// decimator with its own lock. Constant-time work per frame, nothing allocated.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_DECIMATOR_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_DECIMATOR_H

#include <cstdint>

#include "platform/os/step_clock.h"

namespace oxe_engine {

constexpr int32_t kDecimatorOk = 0;
constexpr int32_t kDecimatorBadRate = -3;
// Arrival history length and the window the rate is measured over.
constexpr int kDecimatorHistory = 90;
constexpr int64_t kDecimatorRateWindowMs = 2000;
// Owner tags (carried, not read).
constexpr int32_t kDecimatorOwnerPreprocessor = 4;

class VPMVideoDecimator {
 public:
  // `clock` (null: the process clock) must outlive the decimator.
  explicit VPMVideoDecimator(int32_t ownerTag, platform::os::Clock* clock = nullptr);
  ~VPMVideoDecimator() = default;

  // Counters 0, target and maximum 30, no measured rate, history cleared,
  // decimation on; the due time and the trace counters stay.
  void Reset();
  void EnableTemporalDecimation(bool enable);
  // 0 refused with kDecimatorBadRate. The maximum also lowers the target.
  int32_t SetMaxFrameRate(uint32_t maxFrameRate);
  int32_t SetTargetFrameRate(uint32_t frameRate);
  // Records a frame arriving now and re-measures the incoming rate.
  void UpdateIncomingFrameRate();
  // 1: drop the frame, 0: let it pass.
  int32_t DropFrame();
  // Call right after UpdateIncomingFrameRate for the same frame.
  int32_t DropFrameNew();
  // The measured rate for now (no arrival recorded), rounded, capped at the
  // target while decimation is on.
  uint32_t DecimatedFrameRate();
  uint32_t TargetFrameRate() const { return static_cast<uint32_t>(targetFrameRate_); }
  int64_t LastIncomingTimeMs() const { return arrivalTimesMs_[0]; }
  // The last measured rate, rounded.
  uint32_t LastCaptureFrameRate() const;

  float IncomingFrameRate() const { return incomingFrameRate_; }
  int64_t NextDueTimeMs() const { return nextDueTimeMs_; }
  int32_t OwnerTag() const { return ownerTag_; }

 private:
  void ProcessIncomingFrameRate(int64_t now);
  int64_t NowMs() { return clock_->NowMs(); }

  platform::os::Clock* clock_;
  int32_t overshootModifier_ = 0;
  int32_t dropCount_ = 0;
  int32_t keepCount_ = 0;
  int32_t targetFrameRate_ = 30;
  float incomingFrameRate_ = 0.0f;
  int32_t maxFrameRate_ = 30;
  int64_t arrivalTimesMs_[kDecimatorHistory] = {};
  int64_t nextDueTimeMs_ = 0;
  int32_t enabled_ = 1;
  int32_t ownerTag_;
  int32_t rateTraceCounter_ = 0;
  float lastIncomingFrameRate_ = 0.0f;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_DECIMATOR_H
