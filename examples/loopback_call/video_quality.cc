#include "examples/loopback_call/video_quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace loopback {

namespace {

constexpr double kPeakSquared = 255.0 * 255.0;
constexpr int64_t kUsPerMs = 1000;

}  // namespace

double PsnrI420(const I420Frame& reference, const I420Frame& shown, I420Frame* scratch) {
  if (shown.width <= 0 || shown.height <= 0 || reference.width <= 0 || reference.height <= 0 ||
      shown.data.size() != I420Frame::Bytes(shown.width, shown.height) ||
      reference.data.size() != I420Frame::Bytes(reference.width, reference.height)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const I420Frame* ref = &reference;
  const I420Frame* seen = &shown;
  if (shown.width < reference.width && shown.height < reference.height) {
    UpscaleI420Bilinear(shown, reference.width, reference.height, scratch);
    seen = scratch;
  } else if (reference.width != shown.width || reference.height != shown.height) {
    ScaleI420(reference, shown.width, shown.height, scratch);
    ref = scratch;
  }
  uint64_t sse = 0;
  const size_t n = seen->data.size();
  for (size_t i = 0; i < n; ++i) {
    const int32_t d = static_cast<int32_t>(ref->data[i]) - seen->data[i];
    sse += static_cast<uint64_t>(d * d);
  }
  if (sse == 0) return kPsnrIdenticalDb;
  const double mse = static_cast<double>(sse) / static_cast<double>(n);
  return std::min(kPsnrIdenticalDb, 10.0 * std::log10(kPeakSquared / mse));
}

double Percentile(std::vector<double>* values, double share) {
  if (values->empty()) return 0.0;
  std::sort(values->begin(), values->end());
  const double rank = std::ceil(share * static_cast<double>(values->size()));
  const size_t at = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
  return (*values)[std::min(at, values->size() - 1)];
}

void VideoQualityMeter::Start(int64_t callStartUs) {
  *this = VideoQualityMeter();
  startUs_ = callStartUs;
  secondFrozenCountedToUs_ = callStartUs;
}

void VideoQualityMeter::CountGap(int64_t gapMs, FreezeStats* stats) const {
  if (gapMs <= kFreezeGapMs) return;
  stats->count++;
  if (gapMs >= kLongFreezeFromMs) {
    stats->longOnes++;
  } else if (gapMs > kMiddleFreezeAboveMs) {
    stats->middle++;
  } else {
    stats->little++;
  }
  stats->longestMs = std::max(stats->longestMs, gapMs);
  stats->totalMs += gapMs;
}

void VideoQualityMeter::OnShown(int64_t shownUs, int64_t number, double psnrDb,
                                int64_t captureUs) {
  // A picture shown again (a render repeating its last one) is no new
  // picture: a freeze goes on through it.
  const bool repeat = number >= 0 && std::binary_search(seenNumbers_.begin(),
                                                        seenNumbers_.end(), number);
  shownUs_.push_back(shownUs);
  secondFrames_++;
  if (repeat) {
    repeats_++;
    if (!std::isnan(psnrDb)) {
      matched_++;
      psnr_.push_back(psnrDb);
      secondMatched_++;
      secondPsnrSum_ += psnrDb;
    }
    return;
  }
  if (lastShownUs_ >= 0) {
    const int64_t gapMs = (shownUs - lastShownUs_) / kUsPerMs;
    if (gapMs > kFreezeGapMs) {
      CountGap(gapMs, &freezes_);
      secondFreezes_++;
      secondFrozenMs_ += (shownUs - std::max(lastShownUs_, secondFrozenCountedToUs_)) / kUsPerMs;
    }
  } else {
    firstShownUs_ = shownUs;
  }
  lastShownUs_ = shownUs;
  secondFrozenCountedToUs_ = std::max(secondFrozenCountedToUs_, shownUs);
  if (number >= 0) {
    seenNumbers_.insert(std::lower_bound(seenNumbers_.begin(), seenNumbers_.end(), number),
                        number);
    if (number < highestNumber_) outOfOrder_++;
    highestNumber_ = std::max(highestNumber_, number);
  }
  if (!std::isnan(psnrDb)) {
    matched_++;
    psnr_.push_back(psnrDb);
    secondMatched_++;
    secondPsnrSum_ += psnrDb;
  }
  if (captureUs >= 0 && shownUs >= captureUs) {
    delayMs_.push_back(static_cast<double>(shownUs - captureUs) / kUsPerMs);
  }
}

VideoQualitySummary VideoQualityMeter::Summary(int64_t nowUs) const {
  VideoQualitySummary s;
  s.shown = static_cast<int64_t>(shownUs_.size());
  s.matched = matched_;
  s.repeats = repeats_;
  s.outOfOrder = outOfOrder_;
  s.freezes = freezes_;
  if (firstShownUs_ >= 0) {
    s.firstFrameMs = (firstShownUs_ - startUs_) / kUsPerMs;
    // A picture still frozen at the end of the call is a freeze too.
    CountGap((nowUs - lastShownUs_) / kUsPerMs, &s.freezes);
    const int64_t watchedMs = (nowUs - firstShownUs_) / kUsPerMs;
    s.frozenShare = watchedMs > 0 ? static_cast<double>(s.freezes.totalMs) / watchedMs : 0.0;
  }
  if (!psnr_.empty()) {
    std::vector<double> v = psnr_;
    s.psnrMeanDb = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    s.psnrP5Db = Percentile(&v, 0.05);
    s.psnrMinDb = v.front();
  }
  if (!delayMs_.empty()) {
    std::vector<double> v = delayMs_;
    s.delaySamples = static_cast<int64_t>(v.size());
    s.delayMeanMs = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    s.delayP95Ms = Percentile(&v, 0.95);
  }
  return s;
}

VideoQualityMeter::Second VideoQualityMeter::TakeSecond(int64_t nowUs) {
  Second out;
  // A freeze still going on counts in this second from where it was last
  // counted (or from its start, the first time it is seen).
  if (lastShownUs_ >= 0 && (nowUs - lastShownUs_) / kUsPerMs > kFreezeGapMs) {
    secondFrozenMs_ += (nowUs - std::max(lastShownUs_, secondFrozenCountedToUs_)) / kUsPerMs;
    secondFrozenCountedToUs_ = nowUs;
    if (secondFreezes_ == 0) secondFreezes_ = 1;
  }
  out.frames = secondFrames_;
  out.psnrMeanDb = secondMatched_ > 0 ? secondPsnrSum_ / static_cast<double>(secondMatched_)
                                      : std::numeric_limits<double>::quiet_NaN();
  out.freezes = secondFreezes_;
  out.frozenMs = secondFrozenMs_;
  secondFrames_ = secondMatched_ = secondFreezes_ = secondFrozenMs_ = 0;
  secondPsnrSum_ = 0;
  return out;
}

std::string FormatVideoSummary(const std::string& direction, const VideoQualitySummary& s,
                               double callSeconds) {
  char buf[1024];
  std::string text;
  std::snprintf(buf, sizeof(buf), "  video %s: %lld frames shown (%lld matched by number",
                direction.c_str(), static_cast<long long>(s.shown),
                static_cast<long long>(s.matched));
  text += buf;
  if (s.repeats > 0 || s.outOfOrder > 0) {
    std::snprintf(buf, sizeof(buf), ", %lld repeated, %lld out of order",
                  static_cast<long long>(s.repeats), static_cast<long long>(s.outOfOrder));
    text += buf;
  }
  text += ")";
  if (s.firstFrameMs >= 0) {
    std::snprintf(buf, sizeof(buf), ", first after %lld ms\n",
                  static_cast<long long>(s.firstFrameMs));
    text += buf;
  } else {
    text += ", none shown\n";
  }
  if (s.matched > 0) {
    std::snprintf(buf, sizeof(buf), "    PSNR mean %.1f dB, 5th percentile %.1f dB, min %.1f dB\n",
                  s.psnrMeanDb, s.psnrP5Db, s.psnrMinDb);
    text += buf;
  }
  std::snprintf(buf, sizeof(buf),
                "    freezes %lld (over 200 ms: %lld little, %lld middle, %lld long), longest "
                "%lld ms, frozen %lld ms = %.1f %% of %.0f s\n",
                static_cast<long long>(s.freezes.count), static_cast<long long>(s.freezes.little),
                static_cast<long long>(s.freezes.middle),
                static_cast<long long>(s.freezes.longOnes),
                static_cast<long long>(s.freezes.longestMs),
                static_cast<long long>(s.freezes.totalMs), s.frozenShare * 100.0, callSeconds);
  text += buf;
  if (s.delaySamples > 0) {
    std::snprintf(buf, sizeof(buf), "    capture to shown: mean %.0f ms, 95th percentile %.0f ms\n",
                  s.delayMeanMs, s.delayP95Ms);
    text += buf;
  }
  return text;
}

}  // namespace loopback
