/*
 * Measures how one direction's video arrived: a running meter takes each shown picture with its
 * PSNR and capture time, and a formatter turns its totals into report text. After Start, OnShown
 * feeds two sets of state: totals for the whole call, read by Summary without changing them, and
 * counters for the current second, which TakeSecond hands out and clears. Both use the time of the
 * last new picture to find gaps, and ShownUpTo limits how far TakeSecond may count a gap still
 * open. The two percentiles come from bounded heaps, so the meter need not keep every value.
 */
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
// The report's percentiles: PSNR's 5th, the delay's 95th.
constexpr double kPsnrLowShare = 0.05;
constexpr double kDelayHighShare = 0.95;

}  // namespace

// A missing picture, or one whose buffer does not fit its size, gives NaN, which OnShown takes as
// unmatched and leaves out of the PSNR figures.
double PsnrI420(const I420Frame& reference, const I420Frame& shown, I420Frame* scratch) {
  if (shown.width <= 0 || shown.height <= 0 || reference.width <= 0 || reference.height <= 0 ||
      shown.data.size() != I420Frame::Bytes(shown.width, shown.height) ||
      reference.data.size() != I420Frame::Bytes(reference.width, reference.height)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const I420Frame* ref = &reference;
  const I420Frame* seen = &shown;
  // Only a picture smaller on both sides is scaled up. For any other difference, such as 320x400
  // against a 640x360 reference, the reference is scaled to the shown size, so both buffers have
  // equal length in the loop below.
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
  // Identical pictures would otherwise divide by zero below.
  if (sse == 0) return kPsnrIdenticalDb;
  const double mse = static_cast<double>(sse) / static_cast<double>(n);
  // The cap keeps near-identical pictures from scoring above identical ones: a single sample off
  // by one in a 640x360 picture (345,600 samples) would give about 103.5 dB.
  return std::min(kPsnrIdenticalDb, 10.0 * std::log10(kPeakSquared / mse));
}

double Percentile(std::vector<double>* values, double share) {
  if (values->empty()) return 0.0;
  std::sort(values->begin(), values->end());
  // Nearest rank, counted from 1: 10 values at 0.95 give 9.5, so rank 10 and index 9. A share of 0
  // gives rank 0, which is read as index 0.
  const double rank = std::ceil(share * static_cast<double>(values->size()));
  const size_t at = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
  return (*values)[std::min(at, values->size() - 1)];
}

void TailValues::Start(double share, bool low, size_t expected) {
  share_ = share;
  low_ = low;
  count_ = kept_ = 0;
  // The rank from the kept end is at most share * n + 1 (low) or
  // (1 - share) * n + 1 (high); one more for the rounding of the product.
  const double fromEnd = low ? share : 1.0 - share;
  // For 90 expected values, a low share of 0.05 or a high one of 0.95 gives 4.5, rounded up to 5,
  // plus 2: 7 slots.
  capacity_ = expected == 0 ? 0 : static_cast<size_t>(std::ceil(fromEnd * expected)) + 2;
  heap_.assign(capacity_, 0.0);
}

void TailValues::Add(double value) {
  count_++;
  auto before = [this](double a, double b) { return Before(a, b); };
  if (capacity_ == 0 || kept_ < capacity_) {
    // Only the unbounded store grows here; with a capacity, Start has already made the slots and
    // kept_ tells how many are filled.
    if (kept_ == heap_.size()) heap_.push_back(value);
    heap_[kept_++] = value;
    std::push_heap(heap_.begin(), heap_.begin() + static_cast<ptrdiff_t>(kept_), before);
    return;
  }
  // The top is the weakest kept value: the largest of the smallest, or the smallest of the
  // largest. A new value that does not beat it, equal ones included, cannot change the kept end.
  if (!Before(value, heap_.front())) return;
  // pop_heap moves the top to the last slot, where the new value overwrites it; push_heap then
  // restores the heap order.
  std::pop_heap(heap_.begin(), heap_.begin() + static_cast<ptrdiff_t>(kept_), before);
  heap_[kept_ - 1] = value;
  std::push_heap(heap_.begin(), heap_.begin() + static_cast<ptrdiff_t>(kept_), before);
}

double TailValues::Percentile() const {
  if (count_ == 0) return 0.0;
  // Percentile's rank over all the values, ascending...
  const double rank = std::ceil(share_ * static_cast<double>(count_));
  size_t at = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
  at = std::min(at, count_ - 1);
  // ...read from the end kept.
  const size_t fromEnd = low_ ? at : count_ - 1 - at;
  // Sorting a copy leaves the heap intact, so Add can go on after a percentile is read.
  std::vector<double> kept(heap_.begin(), heap_.begin() + static_cast<ptrdiff_t>(kept_));
  auto before = [this](double a, double b) { return Before(a, b); };
  std::sort(kept.begin(), kept.end(), before);
  return kept[std::min(fromEnd, kept.size() - 1)];
}

bool FrameNumberSet::Insert(int64_t number) {
  if (number < 0 || number >= static_cast<int64_t>(kPages) * kPageNumbers) {
    return !others_.insert(number).second;
  }
  if (pages_.empty()) pages_.resize(kPages);
  std::unique_ptr<uint64_t[]>& page = pages_[static_cast<size_t>(number / kPageNumbers)];
  if (!page) page = std::make_unique<uint64_t[]>(kPageNumbers / 64);  // zeroed
  // Number 5000 falls in page 1 at bit 904, which is bit 8 of word 14.
  const int64_t bit = number % kPageNumbers;
  uint64_t& word = page[static_cast<size_t>(bit / 64)];
  const uint64_t mask = uint64_t{1} << (bit % 64);
  const bool had = (word & mask) != 0;
  word |= mask;
  return had;
}

void VideoQualityMeter::Start(int64_t callStartUs, size_t expectedPictures) {
  *this = VideoQualityMeter();
  startUs_ = callStartUs;
  secondFrozenCountedToUs_ = callStartUs;
  psnrLow_.Start(kPsnrLowShare, true, expectedPictures);
  delayHigh_.Start(kDelayHighShare, false, expectedPictures);
}

void VideoQualityMeter::CountGap(int64_t gapMs, FreezeStats* stats) const {
  // Callers pass whole milliseconds, rounded down, so a gap of 200.9 ms arrives as 200 and is no
  // freeze.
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
  const bool repeat = number >= 0 && seenNumbers_.Insert(number);
  shown_++;
  secondFrames_++;
  // One NaN would spoil the sums for the rest of the call.
  if (!std::isnan(psnrDb)) {
    psnrMin_ = matched_ == 0 ? psnrDb : std::min(psnrMin_, psnrDb);
    matched_++;
    psnrSum_ += psnrDb;
    psnrLow_.Add(psnrDb);
    secondMatched_++;
    secondPsnrSum_ += psnrDb;
  }
  // Returning before lastShownUs_ moves keeps the gap open. An unreadable number (-1) never enters
  // the set, so such a picture counts as new and closes the gap.
  if (repeat) {
    repeats_++;
    return;
  }
  if (lastShownUs_ >= 0) {
    const int64_t gapMs = (shownUs - lastShownUs_) / kUsPerMs;
    if (gapMs > kFreezeGapMs) {
      CountGap(gapMs, &freezes_);
      secondFreezes_++;
      // What a second already counted of this freeze is not counted again.
      const int64_t from = std::max(lastShownUs_, secondFrozenCountedToUs_);
      // If the last picture came at 1.0 s and TakeSecond has counted up to 1.5 s, a picture at 1.8
      // s adds 300 ms to this second, while the call's totals take the whole 800 ms.
      if (shownUs > from) secondFrozenMs_ += (shownUs - from) / kUsPerMs;
    }
  } else {
    firstShownUs_ = shownUs;
  }
  lastShownUs_ = shownUs;
  secondFrozenCountedToUs_ = std::max(secondFrozenCountedToUs_, shownUs);
  if (number >= 0) {
    if (number < highestNumber_) outOfOrder_++;
    highestNumber_ = std::max(highestNumber_, number);
  }
  // Pictures without a usable capture time add no delay sample, so the delay mean divides by its
  // own count and not by the pictures shown.
  if (captureUs >= 0 && shownUs >= captureUs) {
    const double delayMs = static_cast<double>(shownUs - captureUs) / kUsPerMs;
    delaySumMs_ += delayMs;
    delayHigh_.Add(delayMs);
  }
}

void VideoQualityMeter::ShownUpTo(int64_t knownUs) {
  knownToUs_ = std::max(knownToUs_, knownUs);
}

VideoQualitySummary VideoQualityMeter::Summary(int64_t nowUs) const {
  VideoQualitySummary s;
  s.shown = shown_;
  s.matched = matched_;
  s.repeats = repeats_;
  s.outOfOrder = outOfOrder_;
  // The gap still open at nowUs is added to this copy only, so repeated calls do not count it
  // twice.
  s.freezes = freezes_;
  if (firstShownUs_ >= 0) {
    s.firstFrameMs = (firstShownUs_ - startUs_) / kUsPerMs;
    // A picture still frozen at the end of the call is a freeze too.
    CountGap((nowUs - lastShownUs_) / kUsPerMs, &s.freezes);
    s.watchedMs = (nowUs - firstShownUs_) / kUsPerMs;
    s.frozenShare = s.watchedMs > 0 ? static_cast<double>(s.freezes.totalMs) / s.watchedMs : 0.0;
  }
  if (psnrLow_.count() > 0) {
    s.psnrMeanDb = psnrSum_ / static_cast<double>(psnrLow_.count());
    s.psnrP5Db = psnrLow_.Percentile();
    s.psnrMinDb = psnrMin_;
  }
  if (delayHigh_.count() > 0) {
    s.delaySamples = static_cast<int64_t>(delayHigh_.count());
    s.delayMeanMs = delaySumMs_ / static_cast<double>(delayHigh_.count());
    s.delayP95Ms = delayHigh_.Percentile();
  }
  return s;
}

VideoQualityMeter::Second VideoQualityMeter::TakeSecond(int64_t nowUs) {
  Second out;
  // A freeze still going on counts in this second from where it was last
  // counted (or from its start, the first time it is seen), up to the time
  // the shown pictures are known to: a picture shown since then and not
  // yet measured may have ended it.
  const int64_t knownTo = std::min(nowUs, knownToUs_);
  // Whether it is a freeze depends on the whole gap since the last new picture. With that picture
  // at 0.9 s, a second ending at 1.0 s counts nothing; the next, known to 2.0 s, counts all 1,100
  // ms.
  if (lastShownUs_ >= 0 && knownTo > lastShownUs_ &&
      (knownTo - lastShownUs_) / kUsPerMs > kFreezeGapMs) {
    const int64_t from = std::max(lastShownUs_, secondFrozenCountedToUs_);
    if (knownTo > from) {
      secondFrozenMs_ += (knownTo - from) / kUsPerMs;
      secondFrozenCountedToUs_ = knownTo;
    }
    // A freeze spanning several seconds marks each of them that has none yet, and OnShown counts
    // it again in the second where it ends.
    if (secondFreezes_ == 0) secondFreezes_ = 1;
  }
  out.frames = secondFrames_;
  out.psnrMeanDb = secondMatched_ > 0 ? secondPsnrSum_ / static_cast<double>(secondMatched_)
                                      : std::numeric_limits<double>::quiet_NaN();
  out.freezes = secondFreezes_;
  out.frozenMs = secondFrozenMs_;
  // lastShownUs_ and secondFrozenCountedToUs_ are not reset: an open gap must carry over into the
  // next second.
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
  // Without matched pictures the PSNR fields are still 0, which would read as a real result, so
  // the line is left out; the delay line below follows the same rule.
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
