// How one direction's video came out of the call: each shown frame is
// matched with the far side's input by its stamped number and measured
// against it (PSNR), the gaps between shown frames are counted as freezes,
// and the time from capture to showing is taken per frame. The figures go
// to the report, to a line per second and to the video CSV and its chart.
//
// Times are microseconds on one clock shared by both sides (the in-process
// call runs both in one machine on the monotonic clock).
#ifndef EXAMPLES_LOOPBACK_CALL_VIDEO_QUALITY_H
#define EXAMPLES_LOOPBACK_CALL_VIDEO_QUALITY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "examples/loopback_call/y4m_file.h"

namespace loopback {

// PSNR of identical pictures (the mean squared error is 0).
constexpr double kPsnrIdenticalDb = 100.0;
// A gap between shown frames longer than this is a freeze.
constexpr int64_t kFreezeGapMs = 200;
// Freezes of at least this long are "long", of more than 600 ms "middle".
constexpr int64_t kMiddleFreezeAboveMs = 600;
constexpr int64_t kLongFreezeFromMs = 1000;

// PSNR over all samples of both pictures (Y, U and V together). A shown
// picture smaller than the reference (a lower layer) is scaled up to the
// reference's size, as the window shows it, so the resolution it lost
// counts; a larger one is compared with the reference scaled to its size.
// `scratch` holds the scaled copy.
double PsnrI420(const I420Frame& reference, const I420Frame& shown, I420Frame* scratch);

// The value below which `share` (0..1) of the values lie (nearest rank);
// 0 for none. Sorts `values`.
double Percentile(std::vector<double>* values, double share);

// The values of a series at one end of it (the smallest when `low`, else
// the largest): enough of them for the series' nearest-rank percentile at
// `share` (Percentile's), without keeping the series. With `expected` the
// most values the series will hold, the store is sized (and its memory
// touched) once, and the percentile is exact up to that many values; past
// it the rank is read from the values kept, the nearest there are. With
// `expected` 0 it keeps every value.
class TailValues {
 public:
  void Start(double share, bool low, size_t expected);
  void Add(double value);
  size_t count() const { return count_; }
  // Percentile(all values, share); 0 for none.
  double Percentile() const;

 private:
  // The heap's top is the kept value farthest from the end kept.
  bool Before(double a, double b) const { return low_ ? a < b : a > b; }

  double share_ = 0.5;
  bool low_ = true;
  size_t count_ = 0;
  size_t capacity_ = 0;  // 0: unbounded
  size_t kept_ = 0;
  std::vector<double> heap_;
};

// The frame numbers shown so far. Stamped numbers are 24-bit: they are
// kept as bits in pages of 4,096 numbers made on first use (the numbers of
// an hour at 30 pictures a second fill 27 pages of 512 bytes); a number
// outside the stamp's range (none is read from a stamp) in a set beside.
class FrameNumberSet {
 public:
  // True when `number` was in the set already.
  bool Insert(int64_t number);

 private:
  static constexpr int64_t kPageNumbers = 4096;
  static constexpr size_t kPages = (size_t{1} << 24) / kPageNumbers;
  std::vector<std::unique_ptr<uint64_t[]>> pages_;
  std::set<int64_t> others_;
};

struct FreezeStats {
  int64_t count = 0;
  int64_t little = 0, middle = 0, longOnes = 0;  // 201-600 ms, 601-999 ms, 1,000 ms and more
  int64_t longestMs = 0;
  int64_t totalMs = 0;
};

struct VideoQualitySummary {
  int64_t shown = 0;        // frames shown
  int64_t matched = 0;      // of them, with a readable stamp
  int64_t repeats = 0;      // shown again with a number already shown
  int64_t outOfOrder = 0;   // shown after a later number
  double psnrMeanDb = 0, psnrP5Db = 0, psnrMinDb = 0;
  FreezeStats freezes;
  double frozenShare = 0;   // frozen time over the call's time after the first frame
  int64_t firstFrameMs = -1;  // from the call's start to the first shown frame (-1: none)
  int64_t watchedMs = 0;      // from the first shown frame to the call's end (0: none shown)
  double delayMeanMs = 0, delayP95Ms = 0;
  int64_t delaySamples = 0;
};

// One direction's shown frames, in the order they were shown.
class VideoQualityMeter {
 public:
  // The call's start on the shared clock: the first frame's wait is
  // measured from here, and is not a freeze (no picture had been shown).
  // `expectedPictures` (0: unknown) sizes what the call's percentiles keep:
  // a long call's meter then holds the same memory from its start on.
  void Start(int64_t callStartUs, size_t expectedPictures = 0);
  // A frame shown at `shownUs`. `number` is its stamp (-1: unreadable),
  // `psnrDb` its PSNR against the far input (NaN when not matched),
  // `captureUs` when the far side captured it (-1: unknown). A number
  // shown before is a repeat: counted and measured, but it ends no freeze
  // and has no delay of its own.
  void OnShown(int64_t shownUs, int64_t number, double psnrDb, int64_t captureUs);
  // Every picture shown before `knownUs` has been given to OnShown. The
  // pictures are measured after they were shown (on another thread, in
  // another process), so when a second ends the meter may not yet know of
  // pictures shown in it: a freeze still going on counts only up to the
  // time the pictures are known to, never on into a stretch where a
  // picture may have been shown already.
  void ShownUpTo(int64_t knownUs);
  // The figures of the call so far, up to `nowUs` (a picture still frozen
  // at the end counts up to then).
  VideoQualitySummary Summary(int64_t nowUs) const;

  // Per-second figures since the previous call: frames shown, mean PSNR
  // (NaN without matched frames), freezes that ended (or are still going,
  // as far as the pictures are known: ShownUpTo) in the second and their
  // frozen ms (never negative: time counted once is not counted again).
  // Frozen time that lay in an earlier second, before the pictures were
  // known that far, counts in the second that learns of it: the seconds
  // add up to the call's freezes, and a second can hold a little over
  // 1,000 ms.
  struct Second {
    int64_t frames = 0;
    double psnrMeanDb = 0;
    int64_t freezes = 0;
    int64_t frozenMs = 0;
  };
  Second TakeSecond(int64_t nowUs);

 private:
  void CountGap(int64_t gapMs, FreezeStats* stats) const;

  int64_t startUs_ = 0;
  int64_t lastShownUs_ = -1;
  int64_t firstShownUs_ = -1;
  int64_t highestNumber_ = -1;
  int64_t shown_ = 0, repeats_ = 0, outOfOrder_ = 0, matched_ = 0;
  FrameNumberSet seenNumbers_;
  // The sums are taken in the order shown, as a sum over the kept series
  // would be.
  double psnrSum_ = 0.0, psnrMin_ = 0.0, delaySumMs_ = 0.0;
  TailValues psnrLow_;    // for the 5th percentile
  TailValues delayHigh_;  // for the 95th
  FreezeStats freezes_;
  // The current second.
  int64_t secondFrames_ = 0, secondMatched_ = 0, secondFreezes_ = 0, secondFrozenMs_ = 0;
  double secondPsnrSum_ = 0;
  int64_t secondFrozenCountedToUs_ = -1;
  int64_t knownToUs_ = -1;  // ShownUpTo's latest (-1: none yet)
};

// The report section of one direction ("video A -> B: ..."), several lines.
std::string FormatVideoSummary(const std::string& direction, const VideoQualitySummary& s,
                               double callSeconds);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_VIDEO_QUALITY_H
