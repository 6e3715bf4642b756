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

#include <cstdint>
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
  double delayMeanMs = 0, delayP95Ms = 0;
  int64_t delaySamples = 0;
};

// One direction's shown frames, in the order they were shown.
class VideoQualityMeter {
 public:
  // The call's start on the shared clock: the first frame's wait is
  // measured from here, and is not a freeze (no picture had been shown).
  void Start(int64_t callStartUs);
  // A frame shown at `shownUs`. `number` is its stamp (-1: unreadable),
  // `psnrDb` its PSNR against the far input (NaN when not matched),
  // `captureUs` when the far side captured it (-1: unknown). A number
  // shown before is a repeat: counted and measured, but it ends no freeze
  // and has no delay of its own.
  void OnShown(int64_t shownUs, int64_t number, double psnrDb, int64_t captureUs);
  // The figures of the call so far, up to `nowUs` (a picture still frozen
  // at the end counts up to then).
  VideoQualitySummary Summary(int64_t nowUs) const;

  // Per-second figures since the previous call: frames shown, mean PSNR
  // (NaN without matched frames), freezes that ended (or are still going)
  // in the second and their frozen ms.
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
  int64_t repeats_ = 0, outOfOrder_ = 0, matched_ = 0;
  std::vector<int64_t> seenNumbers_;  // sorted
  std::vector<double> psnr_;
  std::vector<double> delayMs_;
  std::vector<int64_t> shownUs_;
  FreezeStats freezes_;
  // The current second.
  int64_t secondFrames_ = 0, secondMatched_ = 0, secondFreezes_ = 0, secondFrozenMs_ = 0;
  double secondPsnrSum_ = 0;
  int64_t secondFrozenCountedToUs_ = -1;
};

// The report section of one direction ("video A -> B: ..."), several lines.
std::string FormatVideoSummary(const std::string& direction, const VideoQualitySummary& s,
                               double callSeconds);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_VIDEO_QUALITY_H
