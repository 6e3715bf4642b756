/*
 * Measures how well an output signal reproduces its input when the output lags by an unknown,
 * moving delay. One convention runs through it: a delay d pairs input[i] with output[i + d], both
 * at the same rate. A normalised correlation finds the delay, first for the whole signal and then
 * window by window; the aligned pieces are joined into one pair, and correlation, segmental SNR
 * and drop-outs are measured on that pair at delay 0. A second path aligns each speaking second on
 * its own and condenses the results into steadiness figures. No state is kept between calls.
 */
#include "examples/loopback_call/audio_compare.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace loopback {

namespace {

// The coarse delay search sees one value for this many samples, so it handles an eighth of the
// data at an eighth of the delays, about 1/64 of the work.
constexpr int kDecimation = 8;
constexpr double kSegmentMs = 20.0;
constexpr double kFrameMs = 10.0;
// Each segment's SNR is clamped to this range before averaging, so one silent or one perfect
// segment cannot dominate the mean. The floor is also the answer when nothing can be measured.
constexpr double kSnrFloorDb = -10.0;
constexpr double kSnrCeilingDb = 35.0;
// A frame speaks when it is within this many dB of the loud frames (the
// 95th percentile of frame energies).
constexpr double kSpeechRangeDb = 30.0;
// An output frame this far below its input frame counts as a drop-out.
constexpr double kGapDepthDb = 30.0;
// Compared with a strict "greater than": six lost 10 ms frames (60 ms) are not counted, seven are.
constexpr int32_t kAudibleGapMs = 60;

// Sums each block of 8 samples, a crude low-pass, and drops an incomplete last block. The sums are
// not divided by 8 because Ncc cancels any common scale.
std::vector<double> Decimate(const std::vector<int16_t>& x) {
  std::vector<double> out(x.size() / kDecimation);
  for (size_t i = 0; i < out.size(); ++i) {
    double s = 0.0;
    for (int k = 0; k < kDecimation; ++k) s += x[i * kDecimation + k];
    out[i] = s;
  }
  return out;
}

// Normalised correlation over the overlap of the two signals, between -1 and 1 apart from
// rounding. Level differences cancel, but an inverted signal scores negative and so never counts
// as a match. A negative delay, no overlap or a silent side gives 0, which callers treat as "no
// alignment".
template <typename T>
double Ncc(const std::vector<T>& a, const std::vector<T>& b, int64_t delay) {
  if (delay < 0) return 0.0;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(a.size()),
                                      static_cast<int64_t>(b.size()) - delay);
  if (n <= 0) return 0.0;
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    const double x = a[i];
    const double y = b[i + delay];
    ab += x * y;
    aa += x * x;
    bb += y * y;
  }
  if (aa <= 0.0 || bb <= 0.0) return 0.0;
  return ab / std::sqrt(aa * bb);
}

// Energies of consecutive frames of `frame` samples starting at `offset`.
std::vector<double> FrameEnergies(const std::vector<int16_t>& x, int64_t offset, int64_t frame,
                                  int64_t count) {
  std::vector<double> e(static_cast<size_t>(std::max<int64_t>(count, 0)), 0.0);
  for (int64_t f = 0; f < count; ++f) {
    double s = 0.0;
    for (int64_t i = 0; i < frame; ++i) {
      const int64_t at = offset + f * frame + i;
      // Positions outside the signal count as silence while the divisor stays the full frame, so a
      // frame half past the end reads at half its energy. Callers may therefore pass offsets that
      // run beyond the data.
      if (at >= 0 && at < static_cast<int64_t>(x.size())) s += static_cast<double>(x[at]) * x[at];
    }
    e[f] = s / static_cast<double>(frame);
  }
  return e;
}

// Takes its argument by value because nth_element reorders it. Up to 20 values this is the maximum
// (20 * 95 / 100 = index 19); with 100 values it is the fifth largest, so a few clicks do not set
// the loudness reference.
double Percentile95(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const size_t k = (v.size() * 95) / 100;
  std::nth_element(v.begin(), v.begin() + std::min(k, v.size() - 1), v.end());
  return v[std::min(k, v.size() - 1)];
}

// The arguments are energies, hence 10 and not 20 times the logarithm: 30 dB is a factor of 1000.
// Both must be above zero, which callers check first.
double DbRatio(double a, double b) { return 10.0 * std::log10(a / b); }

}  // namespace

// Shifts the output so that index 0 means the same moment as input index 0. A positive lead is
// filled with silence (480 samples are 10 ms at 48000 Hz); a negative one cuts that many samples
// from the front, leaving nothing if the output is no longer than the cut.
std::vector<int16_t> OnInputTimeLine(const std::vector<int16_t>& output,
                                     int64_t outputLeadSamples) {
  if (outputLeadSamples >= 0) {
    std::vector<int16_t> out(static_cast<size_t>(outputLeadSamples), 0);
    out.insert(out.end(), output.begin(), output.end());
    return out;
  }
  const size_t drop = static_cast<size_t>(-outputLeadSamples);
  if (drop >= output.size()) return {};
  return std::vector<int16_t>(output.begin() + static_cast<std::ptrdiff_t>(drop), output.end());
}

double NccAtDelay(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                  int64_t delaySamples) {
  return Ncc(input, output, delaySamples);
}

// Searches delays 0 to maxDelaySamples in two passes, since correlating every delay at the full
// rate would be slow. On a tie the smaller delay wins.
Alignment AlignSignals(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                       int64_t maxDelaySamples) {
  Alignment best;
  const std::vector<double> a = Decimate(input);
  const std::vector<double> b = Decimate(output);
  int64_t coarse = 0;
  // Below any possible correlation, so the first delay tried is always accepted.
  double coarseNcc = -2.0;
  for (int64_t d = 0; d * kDecimation <= maxDelaySamples; ++d) {
    const double c = Ncc(a, b, d);
    if (c > coarseNcc) {
      coarseNcc = c;
      coarse = d;
    }
  }
  // The coarse peak can miss by a block, so two blocks on either side are searched again at the
  // full rate. A coarse result of 125 means sample 1000 and tries 984 to 1016.
  const int64_t from = std::max<int64_t>(0, coarse * kDecimation - 2 * kDecimation);
  const int64_t to = std::min(maxDelaySamples, coarse * kDecimation + 2 * kDecimation);
  best.ncc = -2.0;
  for (int64_t d = from; d <= to; ++d) {
    const double c = Ncc(input, output, d);
    if (c > best.ncc) {
      best.ncc = c;
      best.delaySamples = d;
    }
  }
  // Still at the starting value only if no delay was tried, as with a negative maxDelaySamples.
  if (best.ncc < -1.0) best = Alignment();
  return best;
}

// Mean SNR of the 20 ms segments in which the input speaks. delaySamples must not be negative, as
// it indexes the output directly.
double SegmentalSnrDb(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                      int64_t delaySamples, int32_t rate) {
  const int64_t seg = static_cast<int64_t>(rate * kSegmentMs / 1000.0);
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(input.size()),
                                      static_cast<int64_t>(output.size()) - delaySamples);
  if (seg <= 0 || n < seg) return kSnrFloorDb;
  // One least-squares gain for the whole overlap: the far end may play
  // louder or softer than the near end spoke.
  double xy = 0.0, yy = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    xy += static_cast<double>(input[i]) * output[i + delaySamples];
    yy += static_cast<double>(output[i + delaySamples]) * output[i + delaySamples];
  }
  // This gain minimises the summed squared error. An output at exactly half level gets gain 2 and
  // leaves no noise; a silent output gets gain 0, so the error equals the input and each segment
  // scores 0 dB.
  const double gain = yy > 0.0 ? xy / yy : 0.0;
  const int64_t segments = n / seg;
  const std::vector<double> energy = FrameEnergies(input, 0, seg, segments);
  const double loud = Percentile95(energy);
  if (loud <= 0.0) return kSnrFloorDb;
  double sum = 0.0;
  int64_t used = 0;
  for (int64_t s = 0; s < segments; ++s) {
    if (energy[s] <= 0.0 || DbRatio(loud, energy[s]) > kSpeechRangeDb) continue;
    double signal = 0.0, noise = 0.0;
    for (int64_t i = s * seg; i < (s + 1) * seg; ++i) {
      const double x = input[i];
      const double e = x - gain * output[i + delaySamples];
      signal += x * x;
      noise += e * e;
    }
    // A segment without any error would divide by zero, so it takes the ceiling.
    double snr = noise > 0.0 ? DbRatio(signal, noise) : kSnrCeilingDb;
    sum += std::clamp(snr, kSnrFloorDb, kSnrCeilingDb);
    used++;
  }
  return used > 0 ? sum / static_cast<double>(used) : kSnrFloorDb;
}

// Counts 10 ms frames where the input speaks but the output is at least 30 dB lower, and joins
// neighbouring ones into gaps. Pauses in the input are never judged, and they end a running gap.
GapReport FindGaps(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                   int64_t delaySamples, int32_t rate) {
  GapReport r;
  const int64_t frame = static_cast<int64_t>(rate * kFrameMs / 1000.0);
  if (frame <= 0) return r;
  const int64_t frames = static_cast<int64_t>(input.size()) / frame;
  const std::vector<double> in = FrameEnergies(input, 0, frame, frames);
  const std::vector<double> out = FrameEnergies(output, delaySamples, frame, frames);
  const double loudIn = Percentile95(in);
  const double loudOut = Percentile95(out);
  if (loudIn <= 0.0) return r;
  // Compare levels after matching the loud parts, so a quieter playback is
  // not mistaken for a drop-out.
  const double match = loudOut > 0.0 ? loudIn / loudOut : 1.0;
  int32_t run = 0;
  int64_t frameNow = 0;
  // Must run while frameNow is the first frame after the run, because the start is computed as
  // frameNow - run. With frames 100 to 107 lost it is called at 108: 80 ms, starting at frame 100,
  // or 1.0 s. Calling it with no open run changes nothing.
  auto endRun = [&] {
    const int32_t ms = static_cast<int32_t>(run * kFrameMs);
    if (ms > r.longestGapMs) {
      r.longestGapMs = ms;
      r.longestGapAtS = static_cast<double>((frameNow - run) * frame) / rate;
    }
    if (ms > kAudibleGapMs) r.gapsOver60Ms++;
    run = 0;
  };
  for (; frameNow < frames; ++frameNow) {
    const int64_t f = frameNow;
    // Frames past the end of the output are not judged: the call ended.
    if (delaySamples + (f + 1) * frame > static_cast<int64_t>(output.size())) break;
    const bool speaks = in[f] > 0.0 && DbRatio(loudIn, in[f]) <= kSpeechRangeDb;
    if (!speaks) {
      endRun();
      continue;
    }
    r.speechFrames++;
    const double o = out[f] * match;
    if (o <= 0.0 || DbRatio(in[f], o) >= kGapDepthDb) {
      r.silentFrames++;
      run++;
    } else {
      endRun();
    }
  }
  // Closes a gap that reaches the last judged frame; the loop itself only closes one when a later
  // frame ends it.
  endRun();
  return r;
}

namespace {

constexpr double kWindowMs = 500.0;
// A window first looks for the delay near the previous window's: a jitter
// buffer moves the playout in small steps as it adapts.
constexpr double kFollowMs = 60.0;
// A window whose best alignment within the whole span correlates this much
// better than the best near the previous delay took a jump (a buffer that
// grew or emptied at once): the window goes with the jump.
constexpr double kJumpNccMargin = 0.05;

// The delay (within [lo, hi]) that best aligns input[from, from + len) with
// the output, and the correlation there: decimated first, then at the full
// rate. No alignment (ncc 0 or less) answers `fallback` with ncc 0.
Alignment LocalAlignment(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                         int64_t from, int64_t len, int64_t lo, int64_t hi, int64_t fallback) {
  Alignment none;
  none.delaySamples = fallback;
  if (from + len > static_cast<int64_t>(input.size())) len = input.size() - from;
  // Four decimated values or fewer say nothing reliable about a delay.
  if (len <= kDecimation * 4 || hi < lo) return none;
  const std::vector<int16_t> a(input.begin() + from, input.begin() + from + len);
  const int64_t outFrom = from + lo;
  if (outFrom >= static_cast<int64_t>(output.size())) return none;
  // Reaches just far enough for the whole piece at the longest delay, unless the output ends
  // earlier.
  const int64_t outEnd = std::min<int64_t>(output.size(), from + hi + len);
  const std::vector<int16_t> b(output.begin() + outFrom, output.begin() + outEnd);
  Alignment al = AlignSignals(a, b, hi - lo);
  if (al.ncc <= 0.0) return none;
  // The output copy began at from + lo, so the delay found is relative to lo.
  al.delaySamples += lo;
  return al;
}

int64_t LocalDelay(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                   int64_t from, int64_t len, int64_t lo, int64_t hi, int64_t fallback) {
  return LocalAlignment(input, output, from, len, lo, hi, fallback).delaySamples;
}

// The delay of one speaking window: near the previous one, unless the
// whole span [lo, hi] holds a clearly better alignment.
int64_t FollowDelay(const std::vector<int16_t>& input, const std::vector<int16_t>& output,
                    int64_t from, int64_t len, int64_t previous, int64_t follow, int64_t lo,
                    int64_t hi) {
  // Speech repeats itself, so a distant delay can score slightly higher by chance. With 0.90
  // nearby, 0.93 elsewhere is ignored while 0.96 is followed. If nothing aligns in either search,
  // the previous delay stands.
  const Alignment near =
      LocalAlignment(input, output, from, len, std::max<int64_t>(lo, previous - follow),
                     std::min<int64_t>(hi, previous + follow), previous);
  const Alignment wide = LocalAlignment(input, output, from, len, lo, hi, previous);
  return wide.ncc > near.ncc + kJumpNccMargin ? wide.delaySamples : near.delaySamples;
}

}  // namespace

// Results are filled in step by step: an early return can leave overallDelayMs and judgedFromS
// set, so the other figures count only when comparable is true.
ComparisonReport CompareSignals(const std::vector<int16_t>& input,
                                const std::vector<int16_t>& output, int32_t rate,
                                double maxDelayMs, double spanMs) {
  ComparisonReport r;
  if (rate <= 0 || input.empty() || output.empty()) return r;
  const int64_t maxDelay = static_cast<int64_t>(maxDelayMs * rate / 1000.0);
  const Alignment overall = AlignSignals(input, output, maxDelay);
  if (overall.ncc <= 0.0) return r;
  r.overallDelayMs = static_cast<double>(overall.delaySamples) * 1000.0 / rate;

  // Judge from the first output frame that plays something.
  const int64_t frame = static_cast<int64_t>(rate * kFrameMs / 1000.0);
  const std::vector<double> outFrames =
      FrameEnergies(output, 0, frame, static_cast<int64_t>(output.size()) / frame);
  const double loudOut = Percentile95(outFrames);
  int64_t firstHeard = 0;
  for (size_t f = 0; f < outFrames.size(); ++f) {
    if (loudOut > 0.0 && outFrames[f] > 0.0 && DbRatio(loudOut, outFrames[f]) <= kSpeechRangeDb) {
      firstHeard = static_cast<int64_t>(f) * frame;
      break;
    }
  }
  // Turns the output position into an input position, so input spoken before playback began is not
  // judged as lost.
  const int64_t judgeFrom = std::max<int64_t>(0, firstHeard - overall.delaySamples);
  r.judgedFromS = static_cast<double>(judgeFrom) / rate;

  // Follow the delay window by window; the windows' aligned pieces make one
  // signal pair that the figures are measured on.
  const int64_t window = static_cast<int64_t>(rate * kWindowMs / 1000.0);
  const int64_t follow = static_cast<int64_t>(rate * kFollowMs / 1000.0);
  const int64_t span = static_cast<int64_t>(std::max(spanMs, kFollowMs) * rate / 1000.0);
  const int64_t spanLo = std::max<int64_t>(0, overall.delaySamples - span);
  const int64_t spanHi = overall.delaySamples + span;
  const std::vector<double> inWindows =
      FrameEnergies(input, judgeFrom, window, (static_cast<int64_t>(input.size()) - judgeFrom) / window);
  const double loudIn = Percentile95(inWindows);
  std::vector<int16_t> in, out;
  double delaySum = 0.0;
  int64_t delayCount = 0;
  int64_t minDelay = INT64_MAX, maxDelaySeen = 0;
  // Carried from window to window, starting at the overall delay. Silent windows leave it
  // unchanged.
  int64_t delay = overall.delaySamples;
  for (size_t w = 0; w < inWindows.size(); ++w) {
    const int64_t from = judgeFrom + static_cast<int64_t>(w) * window;
    const bool speaks = loudIn > 0.0 && inWindows[w] > 0.0 &&
                        DbRatio(loudIn, inWindows[w]) <= kSpeechRangeDb;
    // The call ended: the output no longer holds this window at the delay
    // so far. Before that, a window is searched only where the output holds
    // all of it (a window cut short aligns anywhere).
    if (from + delay + window > static_cast<int64_t>(output.size())) break;
    const int64_t coveredHi =
        std::min<int64_t>(spanHi, static_cast<int64_t>(output.size()) - from - window);
    if (speaks) {
      delay = FollowDelay(input, output, from, window, delay, follow, spanLo, coveredHi);
      delaySum += static_cast<double>(delay);
      delayCount++;
      minDelay = std::min(minDelay, delay);
      maxDelaySeen = std::max(maxDelaySeen, delay);
    }
    if (from + delay + window > static_cast<int64_t>(output.size())) break;  // the call ended
    // Silent windows are joined too, which keeps the pair continuous on the input side. If the
    // delay grows from 800 to 960 samples, the next output piece starts 160 samples later, so the
    // shift itself is not measured as noise.
    in.insert(in.end(), input.begin() + from, input.begin() + from + window);
    out.insert(out.end(), output.begin() + from + delay, output.begin() + from + delay + window);
  }
  if (in.empty() || delayCount == 0) return r;
  r.comparable = true;
  r.delayMs = delaySum / static_cast<double>(delayCount) * 1000.0 / rate;
  r.minDelayMs = static_cast<double>(minDelay) * 1000.0 / rate;
  r.maxDelayMs = static_cast<double>(maxDelaySeen) * 1000.0 / rate;
  r.ncc = NccAtDelay(in, out, 0);
  r.segSnrDb = SegmentalSnrDb(in, out, 0, rate);
  // Gap times count from the start of the joined pair, which lies at judgedFromS in the input.
  r.gaps = FindGaps(in, out, 0, rate);
  return r;
}

// Each whole second is searched on its own within aroundMs ± spanMs, without following the
// previous delay, so one bad second cannot mislead the next. At 16000 Hz, 200 ± 100 ms searches
// delays 1600 to 4800.
std::vector<SecondFigure> FollowSeconds(const std::vector<int16_t>& input,
                                        const std::vector<int16_t>& output, int32_t rate,
                                        double aroundMs, double spanMs) {
  std::vector<SecondFigure> out;
  if (rate <= 0 || input.empty() || output.empty()) return out;
  const int64_t second = rate;
  const int64_t seconds = static_cast<int64_t>(input.size()) / second;
  const std::vector<double> energy = FrameEnergies(input, 0, second, seconds);
  const double loud = Percentile95(energy);
  const int64_t around = static_cast<int64_t>(aroundMs * rate / 1000.0);
  const int64_t span = static_cast<int64_t>(spanMs * rate / 1000.0);
  const int64_t lo = std::max<int64_t>(0, around - span);
  const int64_t hi = around + span;
  for (int64_t s = 0; s < seconds; ++s) {
    SecondFigure f;
    f.timeS = static_cast<double>(s + 1);
    f.speaks = loud > 0.0 && energy[s] > 0.0 && DbRatio(loud, energy[s]) <= kSpeechRangeDb;
    const int64_t from = s * second;
    // Tests the longest delay, so the slice copied below fits whichever delay is found.
    if (from + hi + second > static_cast<int64_t>(output.size())) break;  // the call ended
    if (f.speaks) {
      // Real delays are never negative because lo is at least 0, so -1 can mark a second without
      // alignment. Such a second is still listed as speaking, with its delay and correlation left
      // at their defaults.
      const int64_t delay = LocalDelay(input, output, from, second, lo, hi, -1);
      if (delay >= 0) {
        const std::vector<int16_t> a(input.begin() + from, input.begin() + from + second);
        const std::vector<int16_t> b(output.begin() + from + delay,
                                     output.begin() + from + delay + second);
        f.delayMs = static_cast<double>(delay) * 1000.0 / rate;
        f.ncc = NccAtDelay(a, b, 0);
      }
    }
    out.push_back(f);
  }
  return out;
}

// Expects the seconds in time order. timeS is the end of a second, so fromS = 5 makes the one from
// 5 to 6 s the first counted.
Steadiness SummariseSeconds(const std::vector<SecondFigure>& seconds, double fromS) {
  Steadiness st;
  const SecondFigure* previous = nullptr;
  for (const SecondFigure& f : seconds) {
    if (!f.speaks || f.timeS <= fromS) continue;
    // The first counted second seeds the extremes; otherwise their initial values would enter the
    // minimum.
    if (st.seconds == 0) {
      st.minDelayMs = st.maxDelayMs = f.delayMs;
      st.minNcc = f.ncc;
      st.minNccAtS = f.timeS;
    }
    st.seconds++;
    st.minDelayMs = std::min(st.minDelayMs, f.delayMs);
    st.maxDelayMs = std::max(st.maxDelayMs, f.delayMs);
    if (f.ncc < st.minNcc) {
      st.minNcc = f.ncc;
      st.minNccAtS = f.timeS;
    }
    if (previous != nullptr) {
      // Compares with the last counted second, so a move during a pause is included. Delays of
      // 100, 100, 140 and 130 ms give a largest move of 40.
      st.largestMoveMs = std::max(st.largestMoveMs, std::abs(f.delayMs - previous->delayMs));
    }
    previous = &f;
  }
  return st;
}

}  // namespace loopback
