// Detectors and talk states of the residual echo suppressor: levels and
// their trackers, smoothed spectra and coherences, the noise estimate of the
// error, and the states (far-end talk, coherent echo, double talk, echo only,
// near-end speech, echo tail, stationary coherence, holds and the
// suppression mode value, echo-path change, headset).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice_enhance/aec/audio_vqe_voice_aec_detect.h"
#include "voice_enhance/aec/audio_vqe_voice_aec_delay.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"
#include "voice_enhance/schedule/oxe_vqe_types.h"

namespace {

// Keeps the int32 counters in the detectors from overflowing: a counter that reaches the cap stays
// there, which is still far above every threshold it is compared with here.
constexpr int32_t kCountCap = 32760;

// Follows a floor and a peak of the level x in dB and counts how long x has stood clear of the
// floor. The floor creeps up and drops fast, the peak climbs fast and falls in halves, so a burst
// widens the gap between them. run and idle exclude each other: each frame advances one and clears
// the other.
void Track(AecLevelTracker* t, float x, uint32_t frame) {
  float a = 0.0005f;
  if (frame <= 50) {
    a = 0.5f;
  } else if (t->run > 128) {
    // A level that stays high for more than 128 frames is absorbed into the floor ever faster, so
    // run ends even if x never falls. With x 30 dB above the floor, the usual step is 0.015 dB per
    // frame; from run 320 on it is about 0.47 dB.
    a = t->run < 192 ? 1.0f / 512 : t->run < 256 ? 1.0f / 256 : t->run < 320 ? 1.0f / 128 : 1.0f / 64;
  }
  if (x > t->floor + 1.0f) {
    t->floor = (1.0f - a) * t->floor + a * x;
  } else if (x < t->floor) {
    t->floor = 0.1f * t->floor + 0.9f * x;
  }
  if (x > t->peak) {
    t->peak = 0.3f * t->peak + 0.7f * x;
  } else if (x < t->peak - 4.0f) {
    // Falls only while x is more than 4 dB below the peak. A peak of 60 with x at 40 goes to 50,
    // 45, 42.5 and then rests, as 40 is no longer below 38.5.
    t->peak = 0.5f * t->peak + 0.5f * x;
  }
  if (t->peak - t->floor > t->th1 && x - t->floor > t->th2) {
    t->run = std::min(t->run + 1, kCountCap);
    t->idle = 0;
  } else {
    t->run = 0;
    t->idle = std::min(t->idle + 1, kCountCap);
  }
}

// Level with a fast attack above and its own factors: factor `up` on the old
// value when x is higher, `down` when lower.
float Follow(float old, float x, float up, float down) {
  // The factor weighs the old value, so the smaller one reacts faster. Follow(50, 60, 0.9, 0.995)
  // gives 51, and with x = 40 it gives 49.95.
  const float f = x > old ? up : down;
  return f * old + (1.0f - f) * x;
}

// The width must not be 0, since it is the divisor; the caller checks this.
float WindowMean(const float* c, uint32_t start, uint32_t width) {
  float s = 0.0f;
  for (uint32_t i = start; i < start + width; ++i) s += c[i];
  return s / static_cast<float>(width);
}

// Needs sxx, sdd and see of this frame, so DetectLevels has to run first. It adds the echo
// estimate's power and the cross spectra, turns them into coherences and sets the residual hold
// from how coherent the error still is with the echo estimate.
void Coherences(AudioVqeVoiceAecState* s, const AecDetectInput& in) {
  AecPostState& p = s->post;
  AecPostArrays& a = s->pa;
  const uint32_t k = s->geo.k;
  // The echo estimate's power smoothed from the spectrum itself: the same
  // sum as in.py holds.
  const AudioVqeVoiceAecKernelTable& kt = AudioVqeVoiceKernels().aec;
  kt.smoothPower(a.syy, in.y, 0.9f, 0.1f, k);
  kt.smoothCross(a.sey, in.e, in.y, 0.9f, 0.1f, k);
  kt.smoothCross(a.sed, in.e, in.d, 0.9f, 0.1f, k);
  kt.smoothCross(a.sxd, in.x, in.d, 0.9f, 0.1f, k);
  kt.coherence(a.sxd, a.sxx, a.sdd, kAecEps, a.cxd, k);
  kt.coherence(a.sey, a.see, a.syy, kAecEps, a.cey, k);
  kt.coherence(a.sed, a.see, a.sdd, kAecEps, a.ced, k);
  for (uint32_t i = 0; i < k; ++i) {
    a.cey[i] = std::min(a.cey[i], 1.0f);
    a.ced[i] = std::min(a.ced[i], 1.0f);
    // High only where the error resembles the echo estimate but not the microphone, so a bin that
    // passes near-end speech (ced near 1) goes towards 0. The clamps above keep the product within
    // 0 to 1.
    a.wres[i] = a.cey[i] * (1.0f - a.ced[i]);
  }
  AecCoherenceStats(s);
  // With k = 256: b0 = 9, win = 26 and last = 122, so 113 windows of 26 bins are averaged, the
  // first starting at bin 10.
  const uint32_t b0 = static_cast<uint32_t>(0.0375 * k);
  const uint32_t win = k / 10 + 1;
  const uint32_t last = static_cast<uint32_t>(0.475 * k) + 1;
  float means[kAecMaxBins];
  kt.windowMeans(a.cey + b0 + 1, win, means, last - b0);
  float eyMax = 0.0f;
  for (uint32_t j = 0; j < last - b0; ++j) eyMax = std::max(eyMax, means[j]);
  p.ceyMax = eyMax;
  int32_t over = 0;  // bins with a clearly coherent residual
  for (uint32_t i = k / 80; i <= static_cast<uint32_t>(0.475 * k); ++i) {
    if (a.cey[i] > 0.4f) ++over;
  }
  // Count down first, then raise: a weaker frame can't shorten a hold that is already running. At
  // 30, a frame that asks for 10 leaves 29.
  p.residualHold = std::max(p.residualHold - 1, 0);
  int32_t hold = 0;
  if (eyMax > 0.2f || over > 40) {
    hold = 30;
  } else if (eyMax > 0.15f || over > 30) {
    hold = 20;
  } else if (eyMax > 0.06f || over > 20) {
    hold = 10;
  } else if (eyMax > 0.015f || over > 10) {
    hold = 5;
  }
  p.residualHold = std::max(p.residualHold, hold);
}

// Maps hertz to a bin on a 16 kHz scale, rounding down: 1000 Hz with n = 512 is bin 32. The clamp
// to k - 1 keeps a high setting inside the arrays.
uint32_t Bin(const AudioVqeVoiceAecState* s, uint32_t hz) {
  return std::min<uint32_t>(static_cast<uint32_t>(hz * s->geo.n / 16000u), s->geo.k - 1);
}

float BandDb(const AudioVqeVoiceAecState* s, const float* pw, uint32_t a, uint32_t b) {
  return std::max(AecLevelDb(pw, a, b, s->geo.w), kAecLevelFloorDb);
}

// Estimates the level of echo left in the error (lr) and of the background noise (ln) in the echo
// band, then compares them. TrackLevels reads echoDominant before this runs, so it sees the
// previous frame's value.
void NoiseAndResidual(AudioVqeVoiceAecState* s, const AecDetectInput& in, float* tmp) {
  AecPostState& p = s->post;
  AecPostArrays& a = s->pa;
  const uint32_t k = s->geo.k;
  const uint32_t lo = Bin(s, s->param.echoBandLowHz);
  const uint32_t hi = std::max(Bin(s, s->param.echoBandHighHz), lo);
  // Residual: See times the squared convergence factors of microphone 0's units.
  for (uint32_t i = 0; i < k; ++i) {
    float f = 1.0f;
    for (int u = 0; u < s->unitsPerMic; ++u) {
      const float* cf = s->units[0][u].kalman.f;
      // KalmanUpdate keeps f at 1 or below, so each unit can only lower the residual estimate. A
      // unit without a Kalman filter leaves the factor as it is.
      if (cf != nullptr && s->units[0][u].kalman.partitions > 0) f *= cf[i] * cf[i];
    }
    tmp[i] = a.see[i] * f;
  }
  p.lr = BandDb(s, tmp, lo, hi);
  const bool first = s->post.frames == 1;
  bool update = first;
  if (!first) {
    // The level before the update is needed here to decide whether to update at all; ln is
    // computed again further down once the estimate has moved.
    p.ln = BandDb(s, a.nLambda, lo, hi);
    const bool quietMic = p.micActive == 0 &&
                          (p.lel < p.idleLowErr + 15.0f || p.micActiveCount <= 20) && p.pitch == 0;
    // Noise is learned only while the far end is near its floor, so echo doesn't leak into the
    // estimate. The microphone must also be quiet, unless the noise estimate already reaches the
    // residual to within 2 dB.
    update = p.lx < p.farFloor + 5.0f && (quietMic || p.ln > p.lr - 2.0f);
  }
  if (update) {
    const uint32_t oneK = Bin(s, 1000), threeK = Bin(s, 3000);
    // J of the initial period's average: the period's length, not what is
    // left of it.
    const float initialFrames = std::round(250.0f / static_cast<float>(s->geo.blockMs));
    for (uint32_t i = 0; i < k; ++i) {
      const float pe = in.pe[i];
      // Must be saved before the next line overwrites nS, because the minimum tracker below needs
      // both the old and the new smoothed power.
      a.nSPrev[i] = a.nS[i];
      a.nS[i] = p.aS * a.nS[i] + (1.0f - p.aS) * pe;
      if (p.noiseInit > 0) {
        const float j = initialFrames;
        // For a steady input this settles at half of pe: the weights (1 - 1/j) / 2 and 1/j have
        // their fixed point there.
        a.nLambda[i] = (1.0f - 1.0f / j) * 0.5f * pe + (1.0f / j) * a.nLambda[i];
        a.nMin[i] = a.nLambda[i];
        continue;
      }
      if (a.nMin[i] < a.nS[i]) {
        // The minimum rises slowly while the smoothed power is above it and drops to it at once
        // otherwise. AecDetectorsReset derives betaMin so that the quotient equals 1 - exp(-t /
        // 1000).
        a.nMin[i] = p.gMin * a.nMin[i] +
                    (1.0f - p.gMin) / (1.0f - p.betaMin) * (a.nS[i] - p.betaMin * a.nSPrev[i]);
      } else {
        a.nMin[i] = a.nS[i];
      }
      const float delta = (i <= oneK || i <= threeK) ? 2.0f : 5.0f;
      const float ind = a.nS[i] > delta * a.nMin[i] ? 1.0f : 0.0f;
      a.nP[i] = p.aP * a.nP[i] + (1.0f - p.aP) * ind;
      // The likelier speech is in this bin, the closer al gets to 1 and the less the noise moves.
      // With aD = 0.92, nP = 0 gives 0.92, nP = 0.5 gives 0.96 and nP = 1 freezes the bin.
      const float al = std::min(p.aD + (1.0f - p.aD) * a.nP[i], 1.0f);
      a.nLambda[i] = al * a.nLambda[i] + (1.0f - al) * pe;
    }
    // Counts updates, not frames: while the far end is active the initial period simply waits.
    if (p.noiseInit > 0) --p.noiseInit;
  }
  p.ln = BandDb(s, a.nLambda, lo, hi);
  p.echoDominant = p.lr - p.ln > static_cast<float>(s->param.echoMarginDb) ? 1 : 0;
  // Between ln and ln + 5 dB the flag keeps its old value, so it doesn't flicker around one
  // threshold.
  if (p.ln > p.lr) {
    p.residualAboveNoise = 0;
  } else if (p.lr > p.ln + 5.0f) {
    p.residualAboveNoise = 1;
  }
}

// Follows how the microphone level decays once the far end stops. State 1 is echo with a loud far
// end, -1 the tail after it, -2 a tail that was broken off and 0 none of these. A tail is measured
// as a run of frames, and when it ends its length and drop adjust shortTail, veryShort and
// tailLevel, which HoldsAndMode reads.
void EchoTail(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  const float prevM = p.tailM;
  p.tailM = p.tailMSet ? 0.6f * p.tailM + 0.4f * p.ld : p.ld;
  p.tailMSet = 1;
  const float t = p.farFloor + 25.0f;
  // True unless one of the coherences has dropped by 0.02 or more since the last frame; a rise
  // counts as steady.
  const bool steady = p.prevCMax - p.cMax < 0.02f && p.prevCMin - p.cMin < 0.02f;
  const bool flagA = p.echoOnly != 0 || p.dtState == 1;
  const int16_t old = p.tailState;
  int16_t st = 0;
  if ((flagA && p.lx > t) || (steady && old == 1 && p.lx > t)) {
    // A tail starts only out of state 1, when the far end has fallen to t or below. Once in it,
    // state -1 needs nothing more than a low far end, until one of the checks below breaks it off.
    st = 1;
  } else if (p.lx <= t && ((old == 1 && (flagA || (steady && p.prevLd > p.ld - 1.0f))) || old == -1)) {
    st = -1;
  }
  if (st == -1 && std::fabs(p.cMax - p.prevCMax) > 0.05f) st = -2;
  const int32_t thr = s->param.tailFrameCount;
  if (st == -1) {
    ++p.tailFrames;
    const bool samePitch = p.pitch != 0 && p.pitch == p.prevPitch;
    // The first tail frame may always open a run. Later ones need an open run, enough zero
    // crossings and either an unchanged pitch or a microphone level that hasn't climbed more than
    // 2 dB above the run's start and is still above idle.
    const bool cont = p.tailFrames == 1 ||
                      (p.runOpen != 0 && s->zeroCrossingRate > 0.1f &&
                       (samePitch || (p.ld <= p.runStartLd + 2.0f && p.ld > p.micIdleLevel + 2.0f)));
    bool extended = false;
    if (cont) {
      if (p.runLen == 0) {
        p.runStartM = p.tailM;
        p.runStartLd = p.ld;
        p.runOpen = 1;
        extended = true;
      } else if (p.tailM < prevM) {
        if (samePitch) {
          // The reference level moves along while the pitch stays equal, so the drop in ld is
          // measured from the last such frame and not from the start of the run.
          p.runStartLd = p.ld;
          ++p.equalPitch;
        }
        extended = true;
      } else if (samePitch) {
        p.runStartLd = p.ld;
        ++p.equalPitch;
        extended = true;
      } else if (std::fabs(p.tailM - prevM) < 1.0f && p.runExt < 4) {
        // A run survives at most four frames in which the smoothed level didn't fall but changed
        // by less than 1 dB.
        ++p.runExt;
        extended = true;
      }
    }
    if (extended) {
      ++p.runLen;
      p.runEndM = p.tailM;
      p.runEndLd = p.ld;
    } else {
      // The run closes; the longest one is what the tail is judged by.
      if (p.runLen > p.longestRun) {
        p.longestRun = p.runLen;
        p.longestDropM = p.runStartM - p.runEndM;
        p.longestDropLd = p.runStartLd - p.runEndLd;
        p.longestEqual = p.equalPitch;
      }
      // A short run that ends with the microphone still above its idle level was cut off, not
      // decayed. Setting it to 0 makes the judgement below skip it, so no counter changes.
      if (p.longestRun < thr && p.ld > p.micIdleLevel) p.longestRun = 0;
      p.runOpen = 0;
      p.runLen = 0;
      p.runExt = 0;
      p.equalPitch = 0;
      if (p.tailFrames >= 2) st = -2;
    }
  }
  // Leaving the tail is the one moment its result is judged. A run still open, for example because
  // the far end came back, is taken into account first.
  if (old == -1 && st != -1) {
    if (p.runLen > p.longestRun) {
      p.longestRun = p.runLen;
      p.longestDropM = p.runStartM - p.runEndM;
      p.longestDropLd = p.runStartLd - p.runEndLd;
      p.longestEqual = p.equalPitch;
    }
    const int32_t d = p.longestRun;
    if (d > 0) {
      if (d < thr) {
        ++p.shortTail;
      } else if (!(p.shortTail > 0 && d > 8)) {
        p.shortTail = std::max(p.shortTail - 1, 0);
      }
      if (d <= 4) {
        ++p.veryShort;
      } else if (d > 9) {
        p.veryShort = std::max(p.veryShort - 1, 0);
      }
      // The length must reach thr, ld must drop by more than 5 dB, and either the smoothed level
      // drops as much or over half the run had equal pitch. The division is in integers: d = 9
      // needs 5 equal-pitch frames.
      const bool decays = d >= thr && (p.longestDropM > 5.0f || d / 2 < p.longestEqual) &&
                          p.longestDropLd > 5.0f;
      if (decays) {
        if (p.tailLevel != 0 && d > 9 && p.shortTail > 3) {
          p.tailLevel = static_cast<int16_t>(std::min(p.tailLevel + 1, 2));
        } else if (p.tailLevel == 0 && (p.veryShort == 0 || (d > 9 && p.shortTail > 3))) {
          p.tailLevel = 1;
        }
      } else if (p.tailLevel == 2 && p.veryShort > 0) {
        p.tailLevel = 1;
      }
    }
  }
  // Has to come after the judgement above, which still reads the longest run. It makes every tail
  // start from empty counters.
  if (st != -1) {
    p.tailFrames = 0;
    p.runOpen = 0;
    p.runLen = 0;
    p.runExt = 0;
    p.equalPitch = 0;
    p.longestRun = 0;
    p.longestEqual = 0;
    p.longestDropM = 0.0f;
    p.longestDropLd = 0.0f;
  }
  p.tailState = st;
}

// Mean, mean absolute deviation and range of the last `count` ring values.
void RingStats(const AecPostState& p, int32_t count, float* mean, float* dev, float* range) {
  // The ring holds 100 values, so a longer run is judged by its newest 100.
  count = std::min(count, 100);
  float sum = 0.0f, mx = -1e30f, mn = 1e30f;
  for (int32_t i = 0; i < count; ++i) {
    // histPos is the newest entry and i steps back in time, because StationaryCoherence moves the
    // position down before each write.
    const float v = p.cmaxHist[(p.histPos + i) % 100];
    sum += v;
    mx = std::max(mx, v);
    mn = std::min(mn, v);
  }
  *mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
  float d = 0.0f;
  for (int32_t i = 0; i < count; ++i) d += std::fabs(p.cmaxHist[(p.histPos + i) % 100] - *mean);
  *dev = count > 0 ? d / static_cast<float>(count) : 0.0f;
  *range = count > 0 ? mx - mn : 0.0f;
}

// Collects runs of coherent echo frames and, when a run of more than 20 frames ends, judges how
// still its coherence was. Class 1 means repeated varying runs, class 2 a long flat one. cohClass
// is nonzero only in the frame in which a run ends; HoldsAndMode turns that single frame into a
// long hold.
void StationaryCoherence(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  // Coherent now.
  if ((p.cohPeak > 0.75f || p.cohPeakCount > 60) && std::fabs(p.cMax - p.cohPeak) <= 0.05f) p.cohNow = 1;
  const bool rise = p.cMax - p.prevCMax > 0.3f;
  if (rise) {
    p.cohRiseCount = 5;
  } else if (p.cohRiseCount > 0) {
    --p.cohRiseCount;
  }
  if ((rise || p.cohRiseCount >= 2) && (p.cMax < p.prevCMax || std::fabs(p.cMax - p.cohPeak) <= 0.1f)) {
    p.cohNow = 1;
  }
  // Comes last so that it overrides both ways of setting cohNow: low coherence, a silent far end
  // or double talk always clears it.
  if (p.cMax < 0.3f || p.lx <= 10.0f || p.dtState == 2) p.cohNow = 0;
  p.cohClass = 0;
  const bool inRun = (p.echoOnly != 0 || p.dtState == 1 || p.coherentEcho != 0) && p.cohNow != 0 &&
                     p.lx > 10.0f && p.lx > p.farTalkLevel - 15.0f && p.dtState != 2;
  if (inRun) {
    // Adding 99 modulo 100 steps one place back without going negative: 0 becomes 99.
    p.histPos = (p.histPos + 99) % 100;
    p.cmaxHist[p.histPos] = p.cMax;
    ++p.cohRunCount;
    p.runMax = std::max(p.runMax, p.cMax);
    p.runMin = std::min(p.runMin, p.cMax);
    p.runRange = std::max(p.runRange, p.runMax - p.runMin);
    return;
  }
  // The run ended although far end and coherence are still there, so only the talk state or the
  // level condition failed. Such a run may be joined with the next one.
  const bool end1 = p.lx > 10.0f && p.cohNow != 0 && p.cohRunCount > 0;
  p.runMax = 0.0f;
  p.runMin = 1.0f;
  // A run this short isn't judged. If it may be joined, its count stays and the next coherent
  // frame carries on from it; otherwise it and its predecessor are forgotten.
  if (p.cohRunCount <= 20) {
    if (!end1) {
      p.cohRunCount = 0;
      p.prevCohRunCount = 0;
    }
    return;
  }
  float mean = 0.0f, dev = 0.0f, range = 0.0f;
  RingStats(p, p.cohRunCount, &mean, &dev, &range);
  const bool varying = mean < 0.9f && dev > 0.02f && range > 0.1f && p.runRange > 0.07f;
  const bool flat = dev < 0.01f && ((mean > 0.9f && range < 0.05f && p.runRange < 0.03f) ||
                                    (mean > 0.93f && p.runRange < 0.05f));
  bool class2 = false;
  if (varying) {
    ++p.varyingRuns;
  } else if (flat) {
    p.varyingRuns = 0;
    p.neitherSeen = 0;
    if (p.cohRunCount > 50) {
      class2 = true;
    } else if (p.prevCohRunCount + p.cohRunCount > 50) {
      // The ring isn't cleared between runs, so reading both counts together covers the previous
      // run and this one. Two flat runs of 30 frames can qualify this way, though neither passes
      // 50 alone.
      const int32_t num = std::min(p.prevCohRunCount + p.cohRunCount, 100);
      float m2 = 0.0f, d2 = 0.0f, r2 = 0.0f;
      RingStats(p, num, &m2, &d2, &r2);
      const float perValue = m2 / static_cast<float>(num);
      class2 = (m2 > 0.9f && perValue < 0.01f && r2 < 0.05f &&
                std::max(p.runRange, p.prevRunRange) < 0.03f) ||
               (m2 > 0.93f && perValue < 0.01f && p.runRange < 0.05f);
    }
  } else {
    // One run that is neither varying nor flat is forgiven; the second clears the count of varying
    // runs. Varying, neither, varying, varying therefore still reaches 3.
    if (p.neitherSeen != 0) p.varyingRuns = 0;
    p.neitherSeen = static_cast<int16_t>(p.neitherSeen == 0 ? 1 : 0);
  }
  p.cohClass = p.varyingRuns >= 3 ? 1 : (class2 ? 2 : 0);
  p.prevCohRunCount = end1 ? p.cohRunCount : 0;
  p.prevRunRange = p.runRange;
  p.runRange = 0.0f;
  p.cohRunCount = 0;
}

// Turns the states of this frame into lasting holds and the mode value. The order of the blocks
// matters, as later ones override earlier ones: class 1 and the tail level can cancel longHoldA
// just after it was loaded.
void HoldsAndMode(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  const bool echoish = p.echoOnly != 0 || p.dtState == 1 || p.coherentEcho != 0;
  p.echoPathHold = std::max(p.echoPathHold - 1, 0);
  // Each loud echo frame reloads the hold, so echoPathState returns to 1 only after about 500
  // frames without one.
  if (echoish && p.lxs > static_cast<float>(s->param.holdLevelDb)) {
    p.echoPathHold = 500;
    p.echoPathState = 2;
  } else if (p.echoPathHold <= 1) {
    p.echoPathState = 1;
  }
  if (p.cohClass == 2 || p.echoPathState == 1) {
    p.longHoldA = 18000;
    p.longHoldB = 0;
  }
  if (p.cohClass == 1) {
    p.longHoldA = 0;
    p.longHoldB = 18000;
  }
  if (p.tailLevel == 2 && p.longHoldB == 0) {
    p.longHoldA = 0;
    p.longHoldB = 18000;
  }
  // Has the last word on longHoldA. While echoPathState is 2, a class 2 result therefore only
  // clears longHoldB.
  if (p.tailLevel == 1 || p.echoPathState == 2) p.longHoldA = 0;
  // Moves one step per frame to the resting value 0.8: 0.6 goes to 0.7, then 0.8, while 0.9 falls
  // straight to 0.8. The exact comparison works because 0.6f is stored as that same literal.
  const auto stepUp = [](float v) { return v == 0.6f ? 0.7f : 0.8f; };
  if (p.longHoldA > 0) {
    --p.longHoldA;
    if (p.longHoldB == 0) {
      p.modeValue = 0.6f;
    } else {
      p.modeValue = stepUp(p.modeValue);
      --p.longHoldB;
    }
  } else if (p.longHoldB > 0) {
    p.modeValue = 0.9f;
    --p.longHoldB;
  } else {
    p.modeValue = stepUp(p.modeValue);
  }
  p.echoFlagF = echoish ? 1 : 0;
  p.echoFlagA = (p.echoOnly != 0 || p.dtState == 1) ? 1 : 0;
  // Comes down to dtState == 1, or echoOnly together with coherentEcho. It is the strictest of the
  // three flags, and AecHeadsetMachine relies on it.
  p.echoFlagB = ((p.echoOnly != 0 && (p.coherentEcho != 0 || p.dtState == 1)) ||
                 (p.echoOnly == 0 && p.dtState == 1))
                    ? 1
                    : 0;
}

// Detector step 1: the smoothed spectra, band levels and ERLE figures.
void DetectLevels(AudioVqeVoiceAecState* s, const AecDetectInput& in, float* tmp) {
  AecPostState& p = s->post;
  AecPostArrays& a = s->pa;
  const uint32_t k = s->geo.k;
  // With k = 256 the main band is bins 8 to 115 and the low band bins 3 to 38.
  const uint32_t mainLo = k / 32, mainHi = static_cast<uint32_t>(0.45 * k);
  const uint32_t lowLo = k / 80, lowHi = static_cast<uint32_t>(0.15 * k);
  const uint32_t frame = static_cast<uint32_t>(p.frames);
  // From the spectra: the same sums as the powers in `in` hold.
  const AudioVqeVoiceAecKernelTable& kt = AudioVqeVoiceKernels().aec;
  kt.smoothPower(a.sxx, in.x, 0.9f, 0.1f, k);
  kt.smoothPower(a.sdd, in.d, 0.9f, 0.1f, k);
  kt.smoothPower(a.see, in.e, 0.9f, 0.1f, k);
  std::memcpy(a.see2, a.see, k * sizeof(float));
  p.lx = BandDb(s, in.px, mainLo, mainHi);
  p.ld = BandDb(s, in.pd, mainLo, mainHi);
  p.le = BandDb(s, in.pe, mainLo, mainHi);
  p.lel = BandDb(s, in.pe, lowLo, lowHi);
  p.lxs = BandDb(s, a.sxx, mainLo, mainHi);
  p.les = BandDb(s, a.see, mainLo, mainHi);
  p.erle1 = p.lxs - p.les;
  for (uint32_t i = 0; i < k; ++i) tmp[i] = a.sdd[i] - a.see[i];
  p.erle2 = BandDb(s, tmp, mainLo, mainHi) - p.les;
  p.erle3 = p.ld - p.le;
  p.lds = 0.7f * p.lds + 0.3f * p.ld;
  p.lxs2 = 0.6f * p.lxs2 + 0.4f * p.lx;
  // The fraction builds up within blocks of 200 frames and restarts from 0 with each block, so
  // early in a block it is low even in silence.
  if (frame % 200 == 0) p.quietFrames = 0;
  if (p.lds < 30.0f) ++p.quietFrames;
  p.quietFraction = static_cast<float>(p.quietFrames) / 200.0f;
}

// Steps 2 and 3: the level trackers, and the levels of quiet far-end periods.
void TrackLevels(AecPostState* post) {
  AecPostState& p = *post;
  const uint32_t frame = static_cast<uint32_t>(p.frames);
  Track(&p.trX, p.lx, frame);
  Track(&p.trD, p.ld, frame);
  // The flags follow Track's run counters, so a steady sound stops being active once the floor has
  // caught up with it.
  p.farActive = p.trX.run > 0 ? 1 : 0;
  p.micActive = p.trD.run > 0 ? 1 : 0;
  p.farTalk = p.farActive != 0 && p.trX.run > 10 && p.lx > 10.0f ? 1 : 0;

  // 3. Trackers of quiet far-end periods, the far-end level trackers.
  if (p.lx < 40.0f) {
    if (p.micActive != 0) {
      // A jump of more than 15 dB is taken over at once; smaller changes are smoothed, fast
      // upwards and slowly downwards. The idle level below uses the opposite rates and so leans
      // towards the lowest values.
      p.micActiveLevel = p.ld > p.micActiveLevel + 15.0f ? p.ld : Follow(p.micActiveLevel, p.ld, 0.9f, 0.995f);
      p.micActiveCount = std::min(p.micActiveCount + 1, kCountCap);
    } else if (frame >= 2 && p.echoDominant == 0) {
      p.micIdleLevel = p.micIdleSet ? Follow(p.micIdleLevel, p.ld, 0.99f, 0.9f) : p.ld;
      p.micIdleSet = 1;
      // The idle low-band error level starts at 0 dB like every tracker and
      // rises only at the idle rate: were it taken from the first quiet-far
      // frame, a talker who speaks from the call's first frame would become
      // the idle level and hold the near-end decision at 0.
      if (p.idleLowErr > p.lel + 5.0f) {
        p.idleLowErr = p.lel;
      } else {
        p.idleLowErr = Follow(p.idleLowErr, p.lel, 0.99f, 0.9f);
      }
    }
    // Starts at 40 and only takes in levels below 40, so it can't rise above its start. It climbs
    // by 0.1 percent of the difference per frame and falls by 10 percent.
    p.farFloor = Follow(p.farFloor, p.lx, 0.999f, 0.9f);
  }
  p.farTracker = p.lx > p.farTracker + 15.0f ? p.lx : Follow(p.farTracker, p.lx, 0.85f, 0.94f);
  if (p.farTalk != 0) {
    p.farTalkLevel = p.lx > p.farTalkLevel + 15.0f ? p.lx : Follow(p.farTalkLevel, p.lx, 0.9f, 0.98f);
  }
}

// Step 6: the holds after the far end starts again.
void RestartHolds(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  p.restartHoldA = std::max(p.restartHoldA - 1, 0);
  p.restartHoldB = std::max(p.restartHoldB - 1, 0);
  if (p.lx < 40.0f) {
    p.quietCounter = std::min(p.quietCounter + 1, 1 << 30);
  } else {
    // Return of the far end after more than 300 quiet frames starts hold A, after more than 1250
    // also hold B. The very first far-end activity starts B however short the silence was.
    if (p.quietCounter > 300) p.restartHoldA = 20;
    if (p.quietCounter > 1250 || p.farEverActive == 0) p.restartHoldB = 20;
    p.farEverActive = 1;
    p.quietCounter = 0;
  }
  if (s->scenarioType == 3) {
    p.restartHoldA = 0;
    p.restartHoldB = 0;
  }
}

// Steps 7 and 8: the coherence peak and the coherent echo.
void CoherentEcho(AecPostState* post) {
  AecPostState& p = *post;
  if (p.farTalk != 0 || p.lx > 40.0f) {
    p.cohPeakCount = std::min(p.cohPeakCount + 1, kCountCap);
    const float floored = std::max(p.cohPeak, 0.3f);
    // The peak learns a higher coherence quickly and forgets slowly, slowest when the drop is
    // large. From 0.8, a cMax of 0.9 gives 0.81, while 0.4 gives only 0.7998.
    const float b = p.cMax > floored ? 0.9f : (floored - p.cMax < 0.1f ? 0.995f : 0.9995f);
    p.cohPeak = b * floored + (1.0f - b) * p.cMax;
  }

  // 8. Coherent echo.
  const bool strong = p.cMin > 0.8f && p.cMax > 0.9f;
  // The threshold adapts to the coherence this echo path has reached, but not below 0.6. With
  // cohPeak = 0.85, cMax must exceed 0.75 and cMin 0.7.
  const float gate = std::max(p.cohPeak - 0.1f, 0.6f);
  const bool coherent = strong || (p.cMax > gate && p.cMin > std::min(gate, 0.7f) && p.erle3 > 12.0f &&
                                   p.cohPeakCount > 20);
  if (coherent) {
    p.cohRun = std::min(p.cohRun + 1, kCountCap);
    p.cohDev = std::min(std::fabs(p.cMax - p.prevCMax), 0.1f);
  } else if (p.cohRun >= 6 && p.prevCMax - p.cMax < 1.2f * p.cohDev) {
    p.cohRun = std::min(p.cohRun + 1, kCountCap);
  } else {
    p.cohRun = 0;
  }
  p.coherentEcho = p.cohRun > 5 ? 1 : 0;
}

// How ERLE and coherence moved since the last frame.
struct AecMoves {
  // e1 and e2 are the previous ERLE minus the present one: positive means that cancellation got
  // worse.
  float e1;
  float e2;
  bool rose;
  bool fell;
};

// Step 9: the double-talk state.
AecMoves DoubleTalkState(AecPostState* post) {
  AecPostState& p = *post;
  const float e1 = p.prevErle1 - p.erle1;
  const float e2 = p.prevErle2 - p.erle2;
  const bool rose = p.cMax > p.prevCMax && p.cMin > p.prevCMin;
  const bool fell = p.prevCMax - p.cMax > 0.1f && p.prevCMin - p.cMin > 0.1f;
  const int16_t o = p.outSilence;
  // State 1 stands for echo, 2 for double talk. Neither branch leads directly from one to the
  // other: with dtState 1 and outSilence 2, or 2 and 1, the result is 0, so a switch spends at
  // least one frame in 0.
  if ((o == 1 && p.dtState != 2) || (o == 0 && p.dtState == 1)) {
    p.dtState = (e1 < 1.0f || e2 < 1.0f || rose) ? 1 : 0;
  } else if (o != 1 && p.dtState != 1 && (p.dtState == 2 || o == 2)) {
    p.dtState = ((e1 > 1.5f && e2 > 1.5f) || fell) ? 2 : 0;
  } else {
    p.dtState = 0;
  }
  return {e1, e2, rose, fell};
}

// Step 10: the ERLE statistics.
void ErleStatistics(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  const uint32_t frame = static_cast<uint32_t>(p.frames);
  // Clearing both flags here lets each average take in one value in this frame, however often its
  // update function is called.
  p.echoAvgUpdated = 0;
  p.dtAvgUpdated = 0;
  const bool echoFrame = p.cohRun > 0 || p.dtState == 1;
  if (p.lx > 10.0f) {
    // nearDecision still holds the previous frame's result, since NearEndDecision runs later.
    if (echoFrame && frame >= 2 && p.nearDecision == 0) AecUpdateEchoAverages(s);
    if (p.dtState == 2) AecUpdateDoubleTalkAverages(s);
  }
  if (p.lxs > 10.0f) {
    const auto trackErle = [&](float* tr, float v) {
      if (v > *tr + 15.0f) {
        *tr = v;
      } else if (p.dtState != 2) {
        // A factor of 1 freezes the tracker: outside echo frames, a drop of 5 dB or more is taken
        // for near-end sound and not for a worse filter.
        float f = 1.0f;
        if (v > *tr) {
          f = 0.9f;
        } else if (echoFrame || *tr - v < 3.0f) {
          f = 0.995f;
        } else if (*tr - v < 5.0f) {
          f = 0.999f;
        }
        *tr = f * *tr + (1.0f - f) * v;
      }
    };
    trackErle(&p.erle1Tr, p.erle1);
    trackErle(&p.erle2Tr, p.erle2);
  }
}

// Step 11: echo only.
void EchoOnly(AecPostState* post) {
  AecPostState& p = *post;
  p.echoOnly = 0;
  if (p.echoCount > 100) {
    if (p.dtCount > 100) {
      if (p.erle1Tr > p.echoAvg1 && p.erle2Tr > p.echoAvg2) {
        const float d1 = std::fabs(p.echoAvg1 - p.dtAvg1);
        const float d2 = std::fabs(p.echoAvg2 - p.dtAvg2);
        // ERLE may lie below its echo average by up to a fifth of the distance to the double-talk
        // average. With averages 20 and 5 the distance is 15, so erle1 must exceed 17.
        const bool c1 = d1 > 10.0f && 0.2f * d1 > p.echoAvg1 - p.erle1;
        const bool c2 = p.erle1Tr - p.erle1 < 3.0f || (d2 > 10.0f && 0.2f * d2 > p.echoAvg2 - p.erle2);
        const bool c3 = p.erle2Tr - p.erle2 < 3.0f;
        p.echoOnly = (c1 || c2 || c3) ? 1 : 0;
      }
    } else if (p.echoCount > 200) {
      // Without enough double-talk frames to compare with, twice as many echo frames are needed,
      // and both figures must be within 3 dB of their averages.
      p.echoOnly = (p.echoAvg1 - p.erle1 < 3.0f && p.echoAvg2 - p.erle2 < 3.0f) ? 1 : 0;
    }
  }
}

// Steps 12 and 13: the low-band error level in echo states and the near-end
// decision.
void NearEndDecision(AecPostState* post, const AecMoves& m) {
  AecPostState& p = *post;
  const float e1 = m.e1;
  const float e2 = m.e2;
  const bool rose = m.rose;
  if ((p.echoOnly != 0 || p.dtState == 1) && p.lx > 10.0f) {
    p.lowErrEcho = p.lowErrEchoCount == 0 ? p.lel : Follow(p.lowErrEcho, p.lel, 0.9f, 0.99f);
    p.lowErrEchoCount = std::min(p.lowErrEchoCount + 1, kCountCap);
  }

  // 13. Near-end decision.
  const bool wasPresent = p.echoPresent != 0;
  // Once set, the flag lasts until both ERLE figures drop by 1 dB or more in a frame in which the
  // coherences don't both rise.
  p.echoPresent = (p.echoOnly != 0 || p.coherentEcho != 0 || p.dtState == 1 ||
                   (wasPresent && (e1 < 1.0f || e2 < 1.0f || rose)))
                      ? 1
                      : 0;
  if (p.dtState == 2) {
    p.nearDecision = 2;
  } else {
    const float margin = p.lowErrEchoCount >= 20 ? 5.0f : 10.0f;
    if (p.lel < p.idleLowErr + margin || p.echoPresent != 0 || p.lel < p.lowErrEcho) {
      // Echo states and a weak low band clear the decision. From 0 only double talk sets it again
      // in this function; the branch below just turns an existing decision into 1 or leaves it as
      // it is.
      p.nearDecision = 0;
    } else if (p.nearDecision != 0) {
      const bool pitched = p.pitch != 0 && std::abs(p.pitch - p.prevPitch) <= 2;
      // With idleLowErr = 10, lowErrEcho = 25 and prevLel = 24 the bound is min(max(20, 27), 24) =
      // 24, so a level that doesn't fall is enough to stay.
      const float bound = std::min(std::max(p.idleLowErr + 10.0f, p.lowErrEcho + 2.0f), p.prevLel);
      if (pitched || p.lel > bound || p.lr > p.ln + 10.0f) p.nearDecision = 1;
    }
  }
}

}  // namespace

void AecCoherenceStats(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  const float* c = s->pa.cxd;
  const uint32_t k = s->geo.k;
  // With k = 256: b0 = 9, w = 19 and lastStart = 48, which gives 39 windows starting at bins 10 to
  // 48.
  const uint32_t b0 = static_cast<uint32_t>(0.0375 * k);
  const uint32_t w = static_cast<uint32_t>(0.075 * k);
  const uint32_t lastStart = static_cast<uint32_t>(0.1875 * k);
  const AudioVqeVoiceAecKernelTable& kt = AudioVqeVoiceKernels().aec;
  float means[kAecMaxBins];
  float mx = 0.0f, mn = 1e30f;
  const uint32_t starts = lastStart >= b0 + 1 ? lastStart - b0 : 0;
  kt.windowMeans(c + b0 + 1, w, means, starts);
  for (uint32_t j = 0; j < starts; ++j) {
    mx = std::max(mx, means[j]);
    mn = std::min(mn, means[j]);
  }
  p.cMax = mx;
  // Without a single window mn keeps its start value; 0 then stands for no coherence.
  p.cMin = mn > 1e29f ? 0.0f : mn;
  p.cLow = w > b0 ? WindowMean(c, b0 + 1, w - b0) : 0.0f;
  const uint32_t win = k / 10 + 1;
  const uint32_t last = static_cast<uint32_t>(0.475 * k) + 1;
  float total = 0.0f;
  kt.windowMeans(c + b0 + 1, win, means, last - b0);
  for (uint32_t j = 0; j < last - b0; ++j) total += means[j] * static_cast<float>(win);
  // The mean is taken over window sums, not window means, so full coherence gives about win (26 at
  // k = 256) instead of 1.
  p.mxd = total / static_cast<float>(static_cast<uint32_t>(0.475 * k) - b0);
  p.mxdS = 0.95f * p.mxdS + 0.05f * p.mxd;
}

void AecDetectorsReset(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  p.trX.th1 = 3.0f;
  p.trX.th2 = 12.0f;
  p.trD.th1 = 3.0f;
  p.trD.th2 = 10.0f;
  p.farFloor = 40.0f;
  // Starts at the top of the coherence range, so the first value of a run becomes its minimum.
  p.runMin = 1.0f;
  p.modeValue = 0.8f;
  const float t = static_cast<float>(s->geo.blockMs);
  // Factors of the form exp(-t / T) keep the time constant T in milliseconds whatever the block
  // duration is. For 16 ms blocks aS is about 0.56 and aD about 0.92.
  p.aS = std::exp(-t / 28.0f);
  p.gMin = std::exp(-t / 5000.0f);
  p.betaMin = (p.gMin - 1.0f) / (1.0f - std::exp(-t / 1000.0f)) + 1.0f;
  p.aP = std::exp(-t / 6.0f);
  p.aD = std::exp(-t / 200.0f);
  p.noiseInit = static_cast<int32_t>(std::lround(250.0f / t));
}

// The order is part of the logic: coherences need the smoothed spectra, the talk states need
// coherences and ERLE, and the holds need all the states. Whatever a step reads from a later one
// is the previous frame's value. The caller must have stored the prev fields before the call.
void AecDetectors(AudioVqeVoiceAecState* s, const AecDetectInput& in, float* tmp) {
  AecPostState& p = s->post;
  DetectLevels(s, in, tmp);
  TrackLevels(&p);
  Coherences(s, in);             // 4. coherences and the residual hold
  NoiseAndResidual(s, in, tmp);  // 5. residual and noise levels
  RestartHolds(s);
  CoherentEcho(&p);
  const AecMoves moves = DoubleTalkState(&p);
  ErleStatistics(s);
  EchoOnly(&p);
  NearEndDecision(&p, moves);

  // 14. Echo tail, 15. stationary coherence, 16. holds and mode value.
  EchoTail(s);
  StationaryCoherence(s);
  HoldsAndMode(s);

  // 17. Echo-path change.
  if ((p.lr - p.ln > static_cast<float>(s->param.echoMarginDb) &&
       (p.residualHold == 0 || p.nearDecision != 0)) ||
      s->headsetState == 2) {
    p.echoPathChange = 1;
  }
  // Comes after the setting condition and so wins: with a silent far end no echo-path change is
  // reported, even in headset state 2.
  if (p.lxs2 < 10.0f) p.echoPathChange = 0;
}

void AecUpdateEchoAverages(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  if (p.echoAvgUpdated != 0) return;
  p.echoAvgUpdated = 1;
  // The first value is taken as it is, so the average doesn't have to climb from 0; later ones
  // enter with 2 percent.
  if (p.echoCount == 0) {
    p.echoAvg1 = p.erle1;
    p.echoAvg2 = p.erle2;
  } else {
    p.echoAvg1 += 0.02f * (p.erle1 - p.echoAvg1);
    p.echoAvg2 += 0.02f * (p.erle2 - p.echoAvg2);
  }
  p.echoCount = std::min(p.echoCount + 1, 1 << 30);
}

void AecUpdateDoubleTalkAverages(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  if (p.dtAvgUpdated != 0) return;
  p.dtAvgUpdated = 1;
  if (p.dtCount == 0) {
    p.dtAvg1 = p.erle1;
    p.dtAvg2 = p.erle2;
  } else {
    p.dtAvg1 += 0.02f * (p.erle1 - p.dtAvg1);
    p.dtAvg2 += 0.02f * (p.erle2 - p.dtAvg2);
  }
  p.dtCount = std::min(p.dtCount + 1, 1 << 30);
}

// Moves between headset states 1 and 2 on frames with a loud far end. Four coherent frames in a
// row are enough for state 1, while state 2 needs more than 60 weakly coherent ones with a low
// echo estimate. State 0 is never left here.
void AecHeadsetMachine(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  if (s->frameCounter <= 10 || p.lx <= 40.0f || s->scenarioType == 3 || s->headsetState == 0) return;
  int32_t next = s->headsetState;
  if (p.cMax > 0.6f) {
    p.headsetCount1 = std::min(p.headsetCount1 + 1, kCountCap);
  } else {
    p.headsetCount1 = 0;
  }
  // Between 0.5 and 0.6 both counters go to 0, so an unclear frame restarts either decision.
  if (p.cMax < 0.5f && s->echoEstLevel < 30.0f && p.echoFlagB != 0) {
    p.headsetCount2 = std::min(p.headsetCount2 + 1, kCountCap);
  } else {
    p.headsetCount2 = 0;
  }
  if (p.headsetCount1 >= 4) {
    next = 1;
    p.headsetCount2 = 0;
  } else if (p.headsetCount2 > 60 && s->musicMode == 0) {
    next = 2;
  }
  if (next != s->headsetState) {
    s->headsetState = next;
    int16_t value = static_cast<int16_t>(next);
    AudioVqeVoiceNotify(OXE_VQE_NOTIFY_HEADSET, &value);
  }
}
