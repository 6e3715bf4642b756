// The call report's objective comparison of what one side played with what
// the other side spoke. The two signals differ by the mouth-to-ear delay,
// the codec and whatever the network did, and the delay is not constant: a
// jitter buffer stretches or shortens its playout as it adapts, in small
// steps or, when its depth changes at once, by hundreds of milliseconds. So
// the comparison finds the overall delay, then follows it window by window
// (half a second each: near the previous window's delay, or anywhere within
// the span the per-second figures search when the window aligns clearly
// better there), and measures on the signals aligned that way:
//   - normalised cross-correlation (1 = same waveform up to a gain);
//   - segmental SNR over 20 ms segments where the input speaks, after a
//     least-squares gain, each segment clamped to [-10, 35] dB;
//   - gaps: runs of 10 ms frames where the input speaks but the output is
//     near silent (30 dB or more below the input frame), the sign of an
//     audible drop-out.
// Both signals are mono at one sample rate.
#ifndef EXAMPLES_LOOPBACK_CALL_AUDIO_COMPARE_H
#define EXAMPLES_LOOPBACK_CALL_AUDIO_COMPARE_H

#include <cstdint>
#include <vector>

namespace loopback {

// How far from the overall delay the windows and seconds look by default.
constexpr double kDefaultFollowSpanMs = 400.0;

struct Alignment {
  int64_t delaySamples = 0;  // output lags input by this much
  double ncc = 0.0;          // at that delay, over the overlap
};

// Searches delays 0..maxDelaySamples for the largest normalised
// cross-correlation (coarse search on a decimated signal, then refined at
// the full rate). An empty or silent signal answers delay 0, ncc 0.
Alignment AlignSignals(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                       int64_t maxDelaySamples);

// Normalised cross-correlation of input[i] against output[i + delay].
double NccAtDelay(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                  int64_t delaySamples);

struct GapReport {
  int32_t speechFrames = 0;    // 10 ms input frames that speak
  int32_t silentFrames = 0;    // of those, near-silent in the output
  int32_t longestGapMs = 0;
  double longestGapAtS = 0.0;  // where it starts, in the compared input
  int32_t gapsOver60Ms = 0;
};

struct ComparisonReport {
  bool comparable = false;  // false: a signal is empty or silent
  double overallDelayMs = 0.0;  // of the best alignment of the whole signals
  double delayMs = 0.0;     // mean over the windows where the input speaks
  double minDelayMs = 0.0;
  double maxDelayMs = 0.0;
  double judgedFromS = 0.0;  // input time of the first output heard
  double ncc = 0.0;
  double segSnrDb = 0.0;
  GapReport gaps;
};

// One second of the input against the output: whether the input speaks in
// it, the delay that best aligns that second, and the correlation there.
struct SecondFigure {
  double timeS = 0.0;  // end of the second on the input's time line
  bool speaks = false;
  double delayMs = 0.0;
  double ncc = 0.0;
};

// The delay followed second by second: each second of input is aligned on
// its own, within `spanMs` of `aroundMs` (the overall delay), whatever the
// seconds before it found: how steady the delay was.
std::vector<SecondFigure> FollowSeconds(const std::vector<int16_t>& input,
                                        const std::vector<int16_t>& output, int32_t rate,
                                        double aroundMs, double spanMs);

// The steadiness of the speaking seconds from `fromS` on.
struct Steadiness {
  int seconds = 0;           // speaking seconds judged
  double minDelayMs = 0.0;
  double maxDelayMs = 0.0;
  double largestMoveMs = 0.0;  // between consecutive speaking seconds
  double minNcc = 0.0;
  double minNccAtS = 0.0;
};
Steadiness SummariseSeconds(const std::vector<SecondFigure>& seconds, double fromS);

// The whole comparison at `rate` Hz; delays up to `maxDelayMs` are searched
// for the overall delay, and each window's delay within `spanMs` of it (the
// span FollowSeconds takes). Input from before the output first plays
// anything (the path's start-up) is not judged.
ComparisonReport CompareSignals(const std::vector<int16_t>& input,
                                const std::vector<int16_t>& output, int32_t rate,
                                double maxDelayMs, double spanMs = kDefaultFollowSpanMs);

// Puts an output recorded from its own start time onto the input's time
// line: `outputLeadSamples` is how much later the output started than the
// input (negative: earlier). The result's sample k is the output at the
// input's sample time k (zeros where the output had not started).
std::vector<int16_t> OnInputTimeLine(const std::vector<int16_t>& output,
                                     int64_t outputLeadSamples);

// Segmental SNR of output[i + delay] against input[i] (see above).
double SegmentalSnrDb(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                      int64_t delaySamples, int32_t rate);

// Gaps of output[i + delay] against input[i] (see above).
GapReport FindGaps(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                   int64_t delaySamples, int32_t rate);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_AUDIO_COMPARE_H
