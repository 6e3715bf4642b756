// Delay estimators of the receive jitter buffer.
//
// JitterEstimate follows the variation of the packets' transit delay;
// BuildIntervalEstimate follows how late complete frames become ready
// against their timestamp spacing. Both keep a probability histogram of
// their input (65 buckets of 10 ms, Q30 probabilities, Q15 exponential
// forgetting) and take as target the bucket below which 99.6 % of the mass
// lies; a peak detector lifts the output to the height of recent delay peaks
// while such peaks keep coming. The jitter buffer keeps one of each
// (JbDelayEstimates below) and the playout pacing works with the larger.
//
// Thread: one caller at a time (the jitter buffer's input path for the
// jitter, its build step for the build interval); no locks, no allocation
// after construction.
#ifndef TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_ESTIMATE_H
#define TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_ESTIMATE_H

#include <cstdint>

#include "transport/trox/rtp_packet.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_types.h"

namespace trox {

class JitterEstimate {
 public:
  static constexpr int32_t kBucketCount = 65;
  static constexpr int32_t kMaxPeaks = 10;

  // `clock` is not owned (null: the steady clock).
  explicit JitterEstimate(platform::os::Clock* clock = nullptr);
  virtual ~JitterEstimate() = default;

  // Adds one observation (ms) to the histogram and recomputes the target.
  virtual void UpdateHistogram(int32_t value);
  // Feeds the peak detector. With `direct` the value is judged as a peak
  // candidate by itself; otherwise a run of rising values is judged as one
  // candidate of its total rise when the run ends.
  virtual void Input(uint32_t value, bool direct);
  // Forgets everything learnt.
  virtual void Reset();
  virtual bool IsPeak(int32_t value);

  // The estimate in ms: the histogram target, raised to the recent peak
  // height while enough peaks are recent.
  int32_t GetTarget() const;

  // Inspection for tests and statistics.
  int32_t HistogramTarget() const { return target_; }
  int32_t PeakCount() const { return peakCount_; }
  int32_t PeakTimer() const { return peakTimer_; }
  int32_t Probability(int32_t bucket) const { return histogram_[bucket]; }

 protected:
  struct Peak {
    int32_t period = 0;  // ms since the previous peak
    int32_t height = 0;
  };

  void PeakUpdate(int32_t value);
  uint64_t NowMs() const { return clock_->NowMs(); }

  platform::os::Clock* clock_;
  int32_t bucketWidth_ = 10;
  int32_t bucketCount_ = kBucketCount;
  int32_t histogram_[kBucketCount] = {};
  int32_t forget_ = 0;  // Q15
  int32_t target_ = 0;
  int32_t limitProbability_ = 4294967;  // 1/250 in Q30
  int32_t peakOffset_ = 78;
  Peak peaks_[kMaxPeaks];  // oldest first
  int32_t peakCount_ = 0;
  int32_t peakTimer_ = -1;  // -1: stopped
  uint64_t peakTimerUpdateMs_ = 0;
  uint32_t riseSum_ = 0;
  bool rising_ = false;
  int32_t lastValue_ = 0;
  int32_t maxPeakPeriod_ = 10000;
  int32_t minPeakCount_ = 2;
  int32_t peakFactor_ = 2;
};

class BuildIntervalEstimate : public JitterEstimate {
 public:
  explicit BuildIntervalEstimate(platform::os::Clock* clock = nullptr);

  // Updates the histogram only for a value above the last peak or at least
  // 100 ms after it, so one peak does not flood the histogram.
  void UpdateHistogram(int32_t value) override;
  // Ignored until the first UpdateHistogram; the peak detector then sees
  // the value smoothed towards the current target.
  void Input(uint32_t value, bool direct) override;
  void Reset() override;
  // Anything above 150 ms is a peak, whatever the target.
  bool IsPeak(int32_t value) override;

 private:
  int32_t lastPeakValue_ = -1;
  uint64_t lastPeakTimeMs_ = 0;
  bool noHistogramYet_ = true;
};

// The jitter buffer's use of the two estimators: per received packet the
// transit-delay variation, per complete frame built the build lateness.
// Owned by the jitter buffer; cleared with it on re-initialisation.
class JbDelayEstimates {
 public:
  JbDelayEstimates(const TroxPacketId& id, platform::os::Clock* clock);

  // One received packet: its storeTimeMs (arrival) and sendTimeMs.
  void CalcJitterValue(const RtpPacket& packet);
  // One frame built complete, `spacingMs` after the previous complete one
  // by timestamp.
  void CalcBuildInterval(int32_t spacingMs);
  // Both estimators and all remembered times and values.
  void Reset();

  int32_t JitterValue() const { return jitterValue_; }
  int32_t BuildIntervalValue() const { return buildIntervalValue_; }
  // The jitter the playout pacing works with.
  int32_t MaxValue() const {
    return jitterValue_ > buildIntervalValue_ ? jitterValue_ : buildIntervalValue_;
  }
  JitterEstimate& Jitter() { return jitter_; }
  BuildIntervalEstimate& BuildInterval() { return buildInterval_; }

 private:
  TroxPacketId id_;
  platform::os::Clock* clock_;
  JitterEstimate jitter_;
  BuildIntervalEstimate buildInterval_;
  int64_t accumulatedDelay_ = 0;
  uint64_t prevArrivalMs_ = 0;
  uint32_t prevSendMs_ = 0;
  bool havePrevPacket_ = false;
  uint64_t prevOkBuildMs_ = 0;
  bool havePrevOkBuild_ = false;
  int32_t jitterValue_ = 0;
  int32_t buildIntervalValue_ = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_JITTER_BUFFER_JITTER_ESTIMATE_H
