/*
 * Turns packet arrival and frame build times into two delay figures in ms, kept by
 * JbDelayEstimates. Each packet after the first passes through the jitter estimator's histogram
 * and then its peak detector; built frames take the opposite order, which matters there. GetTarget
 * combines both halves, reading target_ from the histogram and peaks_ from the detector. The first
 * packet and first built frame serve only as baselines, again so after Reset.
 */
#include "transport/recovery/jitter_buffer/jitter_estimate.h"

#include <cstdint>
#include <cstdlib>

#include "transport/trox/trox_log.h"

namespace trox {

namespace {
constexpr int32_t kOne = 1 << 30;          // probability 1.0 in Q30
constexpr int32_t kForgetCeiling = 32748;  // 0.99939 in Q15
constexpr int32_t kBuildPeakRepeatMs = 100;
constexpr int32_t kBuildPeakAbsolute = 150;

// Clock jumps or hostile send times must not wrap into the opposite sign.
int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
}  // namespace

JitterEstimate::JitterEstimate(platform::os::Clock* clock) : clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  peakTimerUpdateMs_ = NowMs();
}

void JitterEstimate::UpdateHistogram(int32_t value) {
  // The sign is dropped, so -37 and 37 both land in bucket 3; 640 ms and more share the last
  // bucket.
  int32_t bucket = std::abs(value / bucketWidth_);
  if (bucket > bucketCount_ - 1 || bucket < 0) bucket = bucketCount_ - 1;

  int64_t sum = 0;
  for (int32_t i = 0; i < bucketCount_; ++i) {
    histogram_[i] = static_cast<int32_t>((static_cast<int64_t>(histogram_[i]) * forget_) >> 15);
    sum += histogram_[i];
  }
  const int64_t expected = static_cast<int64_t>(forget_) << 15;
  // On the first observation forget_ is 0, so expected is 0 and this bucket takes the whole mass.
  histogram_[bucket] += static_cast<int32_t>(kOne - expected);

  // The decay truncates; hand the lost or surplus mass back bucket by bucket
  // so the histogram keeps summing to one.
  if (sum != expected) {
    const int64_t x = sum - expected;
    int64_t c = x;
    for (int32_t i = 0; i < bucketCount_ && c != 0; ++i) {
      int64_t e = std::llabs(c);
      // A bucket gives or takes at most a sixteenth of itself, so removing surplus cannot make a
      // probability negative.
      const int64_t room = histogram_[i] >> 4;
      if (room < e) e = room;
      if (x > 0) e = -e;
      histogram_[i] += static_cast<int32_t>(e);
      c += e;
    }
  }
  // Memory lengthens with each observation: forget_ goes 0, 8187, 14327 and so on, until the shift
  // yields 0 at 32745.
  forget_ += (kForgetCeiling - forget_) >> 2;

  // Walks up until at most limitProbability_ of the mass lies above bucket i. Starting at 1 keeps
  // the target between 10 and 640 ms; a first observation of 37 ms gives 30.
  int64_t remaining = kOne - static_cast<int64_t>(histogram_[0]);
  int32_t i = 1;
  for (; i < bucketCount_ - 1; ++i) {
    remaining -= histogram_[i];
    if (remaining <= limitProbability_) break;
  }
  target_ = i * bucketWidth_;
}

void JitterEstimate::Input(uint32_t value, bool direct) {
  const int32_t v = static_cast<int32_t>(value);
  if (peakTimer_ != -1) {
    const uint64_t now = NowMs();
    peakTimer_ += static_cast<int32_t>(now - peakTimerUpdateMs_);
    peakTimerUpdateMs_ = now;
  }
  if (v >= lastValue_ && !direct) {
    rising_ = true;
    riseSum_ += static_cast<uint32_t>(v - lastValue_);
  } else if (direct || rising_) {
    int32_t candidate = v;
    if (!direct) {
      // From a fresh state, inputs of 0, 40, 90 and then 60 are judged once, at the 60, as a rise
      // of 90.
      candidate = static_cast<int32_t>(riseSum_);
      rising_ = false;
      riseSum_ = 0;
    }
    if (IsPeak(candidate)) PeakUpdate(candidate);
  }
  lastValue_ = v;
}

// The lower threshold decides: with the default tuning a target of 30 needs 60, one of 100 needs
// 178.
bool JitterEstimate::IsPeak(int32_t value) {
  return value >= target_ + peakOffset_ || value >= target_ * peakFactor_;
}

void JitterEstimate::PeakUpdate(int32_t value) {
  if (peakTimer_ == -1) peakTimer_ = 0;
  if (static_cast<uint32_t>(peakTimer_) > static_cast<uint32_t>(maxPeakPeriod_)) {
    // Too long since the last peak to belong to the same pattern.
    if (static_cast<uint32_t>(peakTimer_) > 2u * static_cast<uint32_t>(maxPeakPeriod_)) {
      // With a limit of 10000 ms, a peak after 12 s only restarts the timer and one after 21 s
      // wipes the pattern; neither is stored itself.
      peakTimer_ = -1;
      peakCount_ = 0;
    } else {
      peakTimer_ = 0;
    }
  } else {
    if (peakCount_ == kMaxPeaks) {
      for (int32_t i = 1; i < kMaxPeaks; ++i) peaks_[i - 1] = peaks_[i];
      --peakCount_;
    }
    peaks_[peakCount_].period = peakTimer_;
    peaks_[peakCount_].height = value;
    ++peakCount_;
    peakTimer_ = 0;
  }
  peakTimerUpdateMs_ = NowMs();
}

int32_t JitterEstimate::GetTarget() const {
  if (peakCount_ < minPeakCount_ || peakCount_ == 0) return target_;
  int32_t longest = 0;
  for (int32_t i = 0; i < peakCount_; ++i) {
    if (peaks_[i].period > longest) longest = peaks_[i].period;
  }
  // Peaks 3000 ms apart lift the output until more than 6000 ms pass without a new one.
  if (peakTimer_ != -1 && static_cast<int64_t>(peakTimer_) > 2 * static_cast<int64_t>(longest)) {
    return target_;
  }
  // A single peak far above all the others is taken as an outlier: the
  // second highest stands for the pattern then.
  int32_t highest = peaks_[0].height;
  int32_t second = peaks_[0].height;
  for (int32_t i = 1; i < peakCount_; ++i) {
    const int32_t h = peaks_[i].height;
    if (h > highest) {
      second = highest;
      highest = h;
    } else if (h > second) {
      second = h;
    }
  }
  const int32_t peak = static_cast<int64_t>(highest) > 2 * static_cast<int64_t>(second) ? second
                                                                                         : highest;
  return peak > target_ ? peak : target_;
}

void JitterEstimate::Reset() {
  for (int32_t i = 0; i < kBucketCount; ++i) histogram_[i] = 0;
  forget_ = 0;
  target_ = 0;
  rising_ = false;
  riseSum_ = 0;
  lastValue_ = 0;
  // Old entries stay in peaks_ but are not read beyond this count.
  peakCount_ = 0;
  peakTimer_ = -1;
  peakTimerUpdateMs_ = NowMs();
}

BuildIntervalEstimate::BuildIntervalEstimate(platform::os::Clock* clock) : JitterEstimate(clock) {
  maxPeakPeriod_ = 15000;
  minPeakCount_ = 1;
  peakFactor_ = 5;
  lastPeakTimeMs_ = 0;
}

void BuildIntervalEstimate::UpdateHistogram(int32_t value) {
  noHistogramYet_ = false;
  if (value > lastPeakValue_ || NowMs() - lastPeakTimeMs_ >= kBuildPeakRepeatMs) {
    JitterEstimate::UpdateHistogram(value);
  }
}

void BuildIntervalEstimate::Input(uint32_t value, bool direct) {
  // Before the first histogram update target_ is 0, and any non-negative value would count as a
  // peak.
  if (noHistogramYet_) return;
  // With a target of 20, a value of 100 reaches the detector as 76; the check below judges the raw
  // 100.
  const int64_t smoothed =
      (static_cast<int64_t>(target_) * 3 + static_cast<int64_t>(static_cast<int32_t>(value)) * 7) /
      10;
  JitterEstimate::Input(static_cast<uint32_t>(smoothed), direct);
  const int32_t v = static_cast<int32_t>(value);
  if (IsPeak(v)) {
    lastPeakValue_ = v;
    lastPeakTimeMs_ = NowMs();
  }
}

void BuildIntervalEstimate::Reset() {
  JitterEstimate::Reset();
  lastPeakValue_ = -1;
  lastPeakTimeMs_ = NowMs();
  noHistogramYet_ = true;
}

bool BuildIntervalEstimate::IsPeak(int32_t value) {
  return value > kBuildPeakAbsolute || JitterEstimate::IsPeak(value);
}

// clock_ is declared before both estimators, so it is already resolved when they receive it.
JbDelayEstimates::JbDelayEstimates(const TroxPacketId& id, platform::os::Clock* clock)
    : id_(id),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      jitter_(clock_),
      buildInterval_(clock_) {}

void JbDelayEstimates::CalcJitterValue(const RtpPacket& packet) {
  if (havePrevPacket_) {
    // Reading the send-time difference as signed copes with the 32-bit wrap and with reordering.
    // Arrivals 50 ms apart for sends 33 ms apart give 17.
    const int64_t delta = static_cast<int64_t>(packet.storeTimeMs - prevArrivalMs_) -
                          static_cast<int64_t>(static_cast<int32_t>(packet.sendTimeMs - prevSendMs_));
    accumulatedDelay_ += delta;
    jitter_.UpdateHistogram(ClampToInt32(delta));
    // The detector gets the running sum, so a delay that grows over several packets counts as one
    // rise.
    jitter_.Input(static_cast<uint32_t>(ClampToInt32(accumulatedDelay_)), false);
  }
  havePrevPacket_ = true;
  prevArrivalMs_ = packet.storeTimeMs;
  prevSendMs_ = packet.sendTimeMs;
  jitterValue_ = jitter_.GetTarget();
}

void JbDelayEstimates::CalcBuildInterval(int32_t spacingMs) {
  const uint64_t now = clock_->NowMs();
  if (havePrevOkBuild_) {
    int64_t x = static_cast<int64_t>(now - prevOkBuildMs_) - spacingMs;
    if (x < 0) x = 0;
    if (x > INT32_MAX) x = INT32_MAX;
    // Input comes first: it judges the value against the target from earlier frames, and a value
    // it marks as a peak is then held back from the histogram by the repeat guard.
    buildInterval_.Input(static_cast<uint32_t>(x), false);
    buildInterval_.UpdateHistogram(static_cast<int32_t>(x));
    prevOkBuildMs_ = now;
    buildIntervalValue_ = buildInterval_.GetTarget();
  } else {
    havePrevOkBuild_ = true;
    prevOkBuildMs_ = now;
  }
}

void JbDelayEstimates::Reset() {
  jitter_.Reset();
  buildInterval_.Reset();
  accumulatedDelay_ = 0;
  prevArrivalMs_ = 0;
  prevSendMs_ = 0;
  // The flags must fall with the times, or the next packet would be measured against time 0.
  havePrevPacket_ = false;
  prevOkBuildMs_ = 0;
  havePrevOkBuild_ = false;
  jitterValue_ = 0;
  buildIntervalValue_ = 0;
}

}  // namespace trox
