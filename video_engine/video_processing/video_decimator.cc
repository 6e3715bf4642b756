/*
 * Decides frame by frame what to drop so that a stream approaches a target rate.
 * UpdateIncomingFrameRate records an arrival and derives the incoming rate, and both drop rules
 * depend on that call coming first: DropFrame uses the measured rate, DropFrameNew the two newest
 * arrival times. DropFrame balances runs of kept and dropped frames and carries the division
 * remainder between calls, so it must be asked once per frame. DropFrameNew keeps its own due
 * time, which Reset does not touch.
 */
#include "video_engine/video_processing/video_decimator.h"

#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

constexpr int kDecimatorTraceType = 9;
// Entries after the newest that a rate measurement may use.
constexpr int kDecimatorMaxCounted = 88;
// Measurements between two periodic rate traces.
constexpr int32_t kDecimatorTracePeriod = 600;
// A drop of more than this many frames per second is reported.
constexpr float kDecimatorAbnormalDrop = 5.0f;

unsigned long long Address(const void* p) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

VPMVideoDecimator::VPMVideoDecimator(int32_t ownerTag, platform::os::Clock* clock)
    : clock_(clock != nullptr ? clock : platform::os::Clock::Process()), ownerTag_(ownerTag) {
  Reset();
}

void VPMVideoDecimator::Reset() {
  overshootModifier_ = 0;
  dropCount_ = 0;
  keepCount_ = 0;
  targetFrameRate_ = 30;
  incomingFrameRate_ = 0.0f;
  maxFrameRate_ = 30;
  for (int64_t& t : arrivalTimesMs_) t = 0;
  enabled_ = 1;
}

void VPMVideoDecimator::EnableTemporalDecimation(bool enable) { enabled_ = enable ? 1 : 0; }

// Raising the maximum does not raise the target again: a target of 30 becomes 15 under a maximum
// of 15 and stays 15 when the maximum returns to 30.
int32_t VPMVideoDecimator::SetMaxFrameRate(uint32_t maxFrameRate) {
  if (maxFrameRate == 0) return kDecimatorBadRate;
  maxFrameRate_ = static_cast<int32_t>(maxFrameRate);
  if (targetFrameRate_ > maxFrameRate_) targetFrameRate_ = maxFrameRate_;
  return kDecimatorOk;
}

int32_t VPMVideoDecimator::SetTargetFrameRate(uint32_t frameRate) {
  if (frameRate == 0) return kDecimatorBadRate;
  const int32_t rate = static_cast<int32_t>(frameRate);
  if (maxFrameRate_ < rate) {
    targetFrameRate_ = maxFrameRate_;
    return kDecimatorOk;
  }
  if (targetFrameRate_ != rate) {
    OXEV_TRACE(kDecimatorTraceType, kTraceInfo, -1, "this:0x%08llx, frameRate: %d", Address(this),
               rate);
  }
  targetFrameRate_ = rate;
  return kDecimatorOk;
}

void VPMVideoDecimator::UpdateIncomingFrameRate() {
  const int64_t now = NowMs();
  // A zero in slot 0 means no arrival yet. The shift runs from the oldest slot down, so no time is
  // overwritten before it has been moved.
  if (arrivalTimesMs_[0] != 0) {
    for (int i = kDecimatorHistory - 1; i > 0; --i) arrivalTimesMs_[i] = arrivalTimesMs_[i - 1];
  }
  arrivalTimesMs_[0] = now;
  ProcessIncomingFrameRate(now);
}

void VPMVideoDecimator::ProcessIncomingFrameRate(int64_t now) {
  int n = 0;
  // The times run from new to old, so the first empty or too old entry ends the count.
  for (int i = 1; i <= kDecimatorMaxCounted; ++i) {
    const int64_t t = arrivalTimesMs_[i];
    if (t <= 0 || now - t > kDecimatorRateWindowMs) break;
    ++n;
  }
  float rate = 0.0f;
  if (n > 0) {
    // n arrivals before `now` span n intervals: with times 1000, 1033, 1066 and now = 1100, n is
    // 3, the span 100 ms and the rate 30. A span under 1 ms gives 1.0 instead of a division by
    // zero.
    const int64_t span = now - arrivalTimesMs_[n];
    rate = span >= 1 ? static_cast<float>(n) * 1000.0f / static_cast<float>(span) : 1.0f;
  }
  incomingFrameRate_ = rate;
  if (rateTraceCounter_ >= kDecimatorTracePeriod) {
    rateTraceCounter_ = 0;
    OXEV_TRACE(kDecimatorTraceType, kTraceInfo, -1,
               "---ARS-vd this:0x%08llx, captureFps:%f,targetFps:%d", Address(this),
               static_cast<double>(rate), targetFrameRate_);
  } else {
    ++rateTraceCounter_;
  }
  if (lastIncomingFrameRate_ - rate > kDecimatorAbnormalDrop) {
    OXEV_TRACE(kDecimatorTraceType, kTraceWarning, -1,
               "---ARS-Fps abnormal!  this:0x%08llx, captureFps:%5.2f,LastcaptureFps:%5.2f,"
               "targetFps:%d",
               Address(this), static_cast<double>(rate),
               static_cast<double>(lastIncomingFrameRate_), targetFrameRate_);
  }
  lastIncomingFrameRate_ = rate;
}

int32_t VPMVideoDecimator::DropFrame() {
  if (enabled_ == 0) {
    OXEV_TRACE(kDecimatorTraceType, kTraceWarning, -1, "_enableTemporalDecimation %d", 0);
    return 0;
  }
  if (incomingFrameRate_ <= 0.0f) {
    OXEV_TRACE(kDecimatorTraceType, kTraceWarning, -1,
               "incomingframerate is error!_incomingFrameRate %d",
               static_cast<int>(incomingFrameRate_));
    return 0;
  }
  if (targetFrameRate_ == 0) return 1;
  const int32_t incoming = static_cast<int32_t>(incomingFrameRate_ + 0.5f);
  if (targetFrameRate_ >= incoming) return 0;
  // The modifier carries what the last run's integer division left over, so the average comes
  // closer to the target.
  int32_t overshoot = overshootModifier_ + (incoming - targetFrameRate_);
  if (overshoot < 0) {
    overshoot = 0;
    overshootModifier_ = 0;
  }
  // Incoming 30 and target 20 give overshoot 10 and dropVar 3. The count restarts at 1 after a
  // drop, so the steady pattern is two kept, one dropped: 20 of 30.
  if (overshoot != 0 && 2 * overshoot < incoming) {
    // Fewer than half the frames go: keep runs, one drop after each.
    if (dropCount_ != 0) {
      dropCount_ = 0;
      return 1;
    }
    const int32_t dropVar = incoming / overshoot;
    if (keepCount_ < dropVar) {
      ++keepCount_;
      return 0;
    }
    overshootModifier_ = -((incoming % overshoot) / 3);
    keepCount_ = 1;
    return 1;
  }
  // At least half go: drop runs, one keep after each.
  keepCount_ = 0;
  // Incoming 30 and target 12 give overshoot 18: one drop, one keep, remainder 6. The next
  // overshoot is 24: two drops, one keep, remainder 0. Two of five frames pass, which is 12 of 30.
  const int32_t dropVar = overshoot / targetFrameRate_;
  if (dropCount_ < dropVar) {
    ++dropCount_;
    return 1;
  }
  overshootModifier_ = overshoot % targetFrameRate_;
  dropCount_ = 0;
  return 0;
}

int32_t VPMVideoDecimator::DropFrameNew() {
  if (targetFrameRate_ <= 0) return 1;
  const int64_t t = arrivalTimesMs_[0];
  const int64_t last = arrivalTimesMs_[1];
  const int64_t target = targetFrameRate_;
  const int64_t step = 1000 / target;
  // The due time is too far ahead, as after the clock steps back. At target 30 the limit is 66 ms;
  // the frame passes and the next is due 33 ms later.
  if (nextDueTimeMs_ - t > 2000 / target) {
    OXEV_TRACE(kDecimatorTraceType, kTraceDebug, 0,
               "incoming time abnormal! now:%lld, last:%lld, _shouldArriverTime:%lld,"
               "nextShouldArriverTime:%lld",
               static_cast<long long>(t), static_cast<long long>(last),
               static_cast<long long>(nextDueTimeMs_), static_cast<long long>(t + step));
    nextDueTimeMs_ = t + step;
    return 0;
  }
  // More than 70 ms late at target 30, which includes a first frame with due time 0. The schedule
  // restarts from this arrival, 13 ms ahead.
  if (t - nextDueTimeMs_ > 2100 / target) {
    OXEV_TRACE(kDecimatorTraceType, kTraceDebug, 0,
               "incoming slowly, now:%lld, last:%lld, _shouldArriverTime:%lld,"
               "nextShouldArriverTime:%lld",
               static_cast<long long>(t), static_cast<long long>(last),
               static_cast<long long>(nextDueTimeMs_), static_cast<long long>(t + 400 / target));
    nextDueTimeMs_ = t + 400 / target;
    return 0;
  }
  if (t < nextDueTimeMs_) {
    OXEV_TRACE(kDecimatorTraceType, kTraceDebug, 0,
               "incoming too fast, now:%lld, last:%lld, _shouldArriverTime:%lld",
               static_cast<long long>(t), static_cast<long long>(last),
               static_cast<long long>(nextDueTimeMs_));
    return 1;
  }
  // Advancing from the due time, not the arrival, keeps jitter from adding up: due 1000, arrived
  // 1010, next due 1033.
  nextDueTimeMs_ += step;
  return 0;
}

uint32_t VPMVideoDecimator::DecimatedFrameRate() {
  // Measuring against the current time lets the rate fall when frames stop coming. It also updates
  // the rate DropFrame uses.
  ProcessIncomingFrameRate(NowMs());
  const uint32_t measured = static_cast<uint32_t>(incomingFrameRate_ + 0.5f);
  if (enabled_ == 0) return measured;
  const uint32_t target = static_cast<uint32_t>(targetFrameRate_);
  return measured < target ? measured : target;
}

uint32_t VPMVideoDecimator::LastCaptureFrameRate() const {
  return static_cast<uint32_t>(lastIncomingFrameRate_ + 0.5f);
}

}  // namespace oxe_engine
