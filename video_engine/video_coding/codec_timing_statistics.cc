/*
 * Adds the duration of each codec call to a window sum and a lifetime sum and publishes averages
 * from them. Update does all the counting; the two Fill overloads only copy what it last
 * published.
 */
#include "video_engine/video_coding/codec_timing_statistics.h"

namespace oxe_engine {
namespace {

uint32_t Average(uint64_t sum, uint64_t count) {
  if (count == 0) {
    return 0;
  }
  const uint64_t average = sum / count;
  // An average beyond the 32-bit range is pinned to the maximum instead of wrapping to a small
  // number.
  return average > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(average);
}

}  // namespace

void CodecTimingStatistics::Reset() {
  // Assigning a fresh object also clears the threshold, so it is carried across.
  const int32_t threshold = slowThresholdMs_;
  *this = CodecTimingStatistics();
  slowThresholdMs_ = threshold;
}

void CodecTimingStatistics::Fold(uint32_t average) {
  if (!haveExtremes_) {
    minimum_ = average;
    maximum_ = average;
    haveExtremes_ = true;
    return;
  }
  if (average < minimum_) minimum_ = average;
  if (average > maximum_) maximum_ = average;
}

void CodecTimingStatistics::Update(int64_t startMs, int64_t endMs) {
  const uint64_t duration = endMs > startMs ? static_cast<uint64_t>(endMs - startMs) : 0;
  if (slowThresholdMs_ > 0 && duration > static_cast<uint64_t>(slowThresholdMs_)) {
    ++slowCount_;
  }
  if (!windowOpen_) {
    windowOpen_ = true;
    windowStartMs_ = startMs;
  }
  windowSum_ += duration;
  ++windowCount_;
  lifetimeSum_ += duration;
  ++lifetimeCount_;

  // With a window opened at 0, a call ending at 1000 keeps it open and one ending at 1001 closes
  // it. The next window counts from that end, so idle time before the next call belongs to it.
  if (endMs - windowStartMs_ > kCodecTimingWindowMs) {
    windowAverage_ = Average(windowSum_, windowCount_);
    lifetimeAverage_ = Average(lifetimeSum_, lifetimeCount_);
    Fold(windowAverage_);
    firstWindowClosed_ = true;
    windowSum_ = 0;
    windowCount_ = 0;
    windowStartMs_ = endMs;
    return;
  }
  if (!firstWindowClosed_) {
    windowAverage_ = Average(windowSum_, windowCount_);
    lifetimeAverage_ = Average(lifetimeSum_, lifetimeCount_);
    // Calls of 10 and 30 ms give running averages of 10 and 20, so the maximum becomes 20, not 30.
    Fold(windowAverage_);
  }
}

void CodecTimingStatistics::Fill(VideoEncoderStatistics* statistics) const {
  if (statistics == nullptr) {
    return;
  }
  statistics->encodeTimeAvg = windowAverage_;
  statistics->encodeTimeMin = minimum_;
  statistics->encodeTimeMax = maximum_;
  statistics->encodeTimeLifetimeAvg = lifetimeAverage_;
  statistics->slowEncodeCount = slowCount_;
}

void CodecTimingStatistics::Fill(VideoDecoderStatistics* statistics) const {
  if (statistics == nullptr) {
    return;
  }
  statistics->decodeTimeAvg = windowAverage_;
  statistics->decodeTimeMin = minimum_;
  statistics->decodeTimeMax = maximum_;
  statistics->decodeTimeLifetimeAvg = lifetimeAverage_;
  statistics->slowDecodeCount = slowCount_;
}

}  // namespace oxe_engine
