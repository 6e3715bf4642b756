/*
 * Finds how many frames late the loudspeaker signal shows up in microphone 0, and keeps the
 * far-end history this search reads. Within a frame the references are analysed, the microphone is
 * compared with the stored history, the new spectra are stored, and the analysis buffers shift
 * last. That order matters because the search counts ages from the previous frame's entry, and
 * storing moves the ring index. Counters and hold timers persist in AudioVqeVoiceAecState, so a
 * candidate must keep winning over many frames before the bulk delay moves.
 */
#include "voice_enhance/aec/audio_vqe_voice_aec_delay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "voice_enhance/band/audio_vqe_voice_band.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace {

// Stops the int16_t counters short of 32767 so that long calls cannot wrap them.
constexpr int16_t kCounterCap = 32760;
constexpr int16_t kDecrementCeiling = 14;

// Total power without the bin and window normalisation of AecLevelDb, so thresholds for the two
// are not interchangeable.
float PowerDb(float sum) { return 10.0f * std::log10(sum + kAecEps); }

// Mid band used by every level of the estimator.
uint32_t MidFirst(const AecGeometry& g) { return static_cast<uint32_t>(0.0375 * g.k) + 1; }
uint32_t MidLast(const AecGeometry& g) { return static_cast<uint32_t>(0.85 * g.k) + 1; }

struct Best {
  bool any = false;
  int32_t delay = 0;
  float score = 0.0f;
  int32_t counter = 0;
  float power = 0.0f;
};

// True when e lies within 10 frames of 2, 3 or 4 times best. For best 20, 45 matches (40 + 5) but
// 25 does not; for a small best such as 4, everything from 0 to 26 matches.
bool NearMultiple(int32_t e, int32_t best) {
  for (int32_t m = 2; m <= 4; ++m) {
    if (std::abs(e - m * best) <= 10) return true;
  }
  return false;
}

// A candidate needs a counter above 10 and a strictly higher score, so on a tie the shorter delay,
// scanned first, stays. A suspected multiple of the current best must also beat it in both counter
// and power; other delays need only one of the two.
void Offer(Best* b, int32_t e, float score, int32_t counter, float power) {
  if (counter <= 10 || score <= b->score) return;
  if (!b->any) {
    *b = Best{true, e, score, counter, power};
  } else if (std::abs(e - b->delay) <= 1) {
    b->score = score;
    b->delay = e;
    // Neighbouring delays count as one peak, and a later rival has to beat the stronger counter
    // and power of the pair.
    b->counter = std::max(b->counter, counter);
    b->power = std::max(b->power, power);
  } else {
    const bool moreCount = counter > b->counter;
    const bool morePower = power > b->power;
    const bool replace = NearMultiple(e, b->delay) ? (moreCount && morePower) : (moreCount || morePower);
    if (replace) *b = Best{true, e, score, counter, power};
  }
}

}  // namespace

float AecLevelDb(const float* power, uint32_t a, uint32_t b, uint32_t window) {
  float sum = 0.0f;
  for (uint32_t i = a; i <= b; ++i) sum += power[i];
  // For 11 bins and a window of 640 the divisor is 11 * 320 = 3520, so a sum of 3,520,000 gives 30
  // dB.
  const float mean = sum / (static_cast<float>(b - a + 1) * 0.5f * static_cast<float>(window));
  return 10.0f * std::log10(std::max(mean, kAecEps));
}

uint32_t AecSlot(const AudioVqeVoiceAecState* s, int32_t age) {
  const int32_t l = static_cast<int32_t>(s->geo.l);
  age = std::min(std::max(age, 0), l - 1);
  // With 10 slots and the index at 8, age 3 wraps to slot 1.
  return static_cast<uint32_t>((s->ringIndex + age) % l);
}

void AecDelaySettings(AudioVqeVoiceAecState* s) {
  AecDelayEstimator& d = s->delay;
  d.smoothing = 0.95f;
  d.threshold = 0.5f;
  d.minBins = 50;
  d.tolerance = 2;
  d.start = 0;
  d.step = 1;
  if (s->geo.n == 1024) {
    d.bound = 63;
    d.candidates = 65;
  } else {
    d.bound = s->scenarioType == 3 ? 60 : 100;
    d.candidates = 102;
  }
}

void AecAnalyseReferences(AudioVqeVoiceAecState* s, const float* const* time,
                          float* const* spec, float* work, void* fftScratch) {
  const AecGeometry& g = s->geo;
  const float* win = AudioVqeVoiceAnalysisWindow(g.n);
  for (int r = 0; r < s->refNum; ++r) {
    float* buf = s->anaBuf[r];
    // Only the last hop is written; the older samples in front are in place because
    // AecShiftReferences ran at the end of the previous frame.
    std::memcpy(buf + (g.w - g.h), time[r], g.h * sizeof(float));
    for (uint32_t i = 0; i < g.w; ++i) work[i] = buf[i] * win[i];
    std::memset(work + g.w, 0, (g.n + 2 - g.w) * sizeof(float));
    AudioVqeVoiceFft(spec[r], work, &s->fft, fftScratch);
  }
}

void AecShiftReferences(AudioVqeVoiceAecState* s) {
  const AecGeometry& g = s->geo;
  for (int r = 0; r < s->refNum; ++r) {
    std::memmove(s->anaBuf[r], s->anaBuf[r] + g.h, (g.w - g.h) * sizeof(float));
  }
}

bool AecEstimateDelay(AudioVqeVoiceAecState* s, const float* mic0) {
  const AecGeometry& g = s->geo;
  AecDelayEstimator& d = s->delay;
  if (s->scenarioType == 3 && g.n == 512) d.bound = 60;
  const float a = d.smoothing;
  float micNow[kAecMaxBins];
  for (uint32_t k = 0; k < g.k; ++k) {
    const float p = mic0[2 * k] * mic0[2 * k] + mic0[2 * k + 1] * mic0[2 * k + 1];
    micNow[k] = p;
    d.micPower[k] = a * d.micPower[k] + (1.0f - a) * p;
  }
  const uint32_t lo = MidFirst(g);
  const uint32_t hi = std::min(MidLast(g), g.k - 1);
  d.micLevelSmoothed = AecLevelDb(d.micPower, lo, hi, g.w);
  d.lowBandLevel = AecLevelDb(d.micPower, 0, g.n == 1024 ? 51 : 25, g.w);
  d.micLevel = AecLevelDb(micNow, lo, hi, g.w);
  // Entry i becomes the level of i frames back, which lines up with candidate delay i in the check
  // below.
  std::memmove(d.refLevel + 1, d.refLevel, (kAecRefLevels - 1) * sizeof(float));
  d.refLevel[0] = AecLevelDb(s->powHist[0] + AecSlot(s, 0) * (g.k + 2), lo, hi, g.w);

  // Candidate search over the history as it stood before this frame.
  Best best;
  const int32_t lastAge = static_cast<int32_t>(g.l) - 1;
  for (int32_t i = 1; i <= d.candidates && i <= kAecMaxCandidates; ++i) {
    const int32_t e = d.start + (i - 1) * d.step;
    if (e >= d.bound - 1 || e > lastAge) break;
    int16_t& counter = d.counter[i - 1];
    float score = 0.0f;
    float power = 0.0f;
    const bool active = d.micLevel >= 20.0f && (i - 1 >= kAecRefLevels || d.refLevel[i - 1] >= 35.0f);
    if (active) {
      // Age 0 is still the previous frame here, because AecStoreHistory has not run yet.
      const uint32_t slot = AecSlot(s, e);
      const float* x = s->specHist[0] + slot * (g.n + 2);
      const float* pxx = s->powHist[0] + slot * (g.k + 2);
      // Coherence of every searched bin in one kernel pass; the sums over
      // the bins above the threshold keep their bin order, so they do not
      // depend on the kernel chosen.
      float coherence[kAecCrossBins];
      uint32_t pass[(kAecCrossBins + 31) / 32];
      AudioVqeVoiceCoherenceStep step{};
      step.mic = mic0 + 2 * kAecCrossFirstBin;
      step.x = x + 2 * kAecCrossFirstBin;
      step.pxx = pxx + kAecCrossFirstBin;
      step.micPower = d.micPower + kAecCrossFirstBin;
      step.cross = d.cross[i - 1];
      step.coherence = coherence;
      step.passMask = pass;
      step.smoothing = a;
      step.eps = kAecEps;
      step.threshold = d.threshold;
      AudioVqeVoiceKernels().aec.crossCoherence(&step, kAecCrossBins);
      int32_t count = 0;
      float sum = 0.0f;
      for (uint32_t w = 0; w < (kAecCrossBins + 31) / 32; ++w) {
        // Clears the lowest set bit each round, so a word of binary 1010 yields bins 1 and 3.
        for (uint32_t bits = pass[w]; bits != 0; bits &= bits - 1) {
          const uint32_t j = 32 * w + static_cast<uint32_t>(__builtin_ctz(bits));
          ++count;
          sum += coherence[j];
          power += d.micPower[kAecCrossFirstBin + j];
        }
      }
      // With fewer bins the score stays 0, and the unnormalised power is never offered.
      if (count > d.minBins) {
        const float mean = sum / static_cast<float>(count);
        score = mean > 1.0f ? 0.0f : mean;
        power /= static_cast<float>(count);
      }
    }
    if (score > 0.0f) {
      Offer(&best, e, score, counter, power);
      if (counter < kCounterCap) ++counter;
    } else if (d.micLevelSmoothed > 30.0f) {
      // One miss cuts a long run to 14, so a counter of 500 is down to 10, and no longer eligible,
      // after five misses. A quiet microphone leaves it untouched.
      counter = static_cast<int16_t>(std::min<int32_t>(std::max(counter - 1, 0), kDecrementCeiling));
    }
  }
  // Zero also stands for no winner, and is never proposed.
  const int32_t h = best.any ? best.delay : 0;

  // Proposal and confirmation.
  if (d.lowBandLevel > 40.0f) {
    if (d.lowBandLoud < kCounterCap) ++d.lowBandLoud;
  } else {
    d.lowBandLoud = 0;
  }
  // After ten proposals the low band must be quiet, or loud for a run that exceeds the accepted
  // delay by more than 10 frames: at least 23 for an accepted delay of 12.
  const bool propose =
      h > 0 && ((d.micLevelSmoothed > 30.0f && (d.proposals < 10 || d.lowBandLoud == 0)) ||
                d.lowBandLoud > d.accepted + 10);
  if (propose) {
    if (d.proposals < kCounterCap) ++d.proposals;
    if (std::abs(h - d.accepted) > 1) {
      if (h == d.lastProposal) {
        if (d.repeat < kCounterCap) ++d.repeat;
        // The first sighting sets repeat to 0, so the same delay has to be proposed 12 times.
        // Frames without a proposal do not reset the count.
        if (d.repeat > 10) {
          d.accepted = static_cast<int16_t>(h);
          d.estimate = static_cast<int16_t>(std::max(h, 0));
          d.acceptedFlag = 1;
        }
      } else {
        d.lastProposal = static_cast<int16_t>(h);
        d.repeat = 0;
      }
    }
  }

  // Delay change: up by more than the tolerance, down by more than 1.
  if (d.estimate > s->bulkDelay + d.tolerance || d.estimate < s->bulkDelay - 1) {
    // From a bulk delay of 10 with tolerance 2, estimates 9 to 12 change nothing, while 8 or 13
    // are taken over.
    s->bulkDelay = d.estimate;
    return true;
  }
  return false;
}

void AecStoreHistory(AudioVqeVoiceAecState* s, float* const* spec, const float* mic0) {
  const AecGeometry& g = s->geo;
  const float gain = static_cast<float>(s->param.refMixGain) / 100.0f;
  // Mixing needs both references; with one it would read a missing one.
  if (s->refNum >= 2 && (s->param.refMixMode == 1 || s->param.refMixMode == 2)) {
    // Mixes in place before the copy below, so both the spectrum and power histories hold the
    // mixed signal.
    float* to = spec[s->param.refMixMode == 1 ? 0 : 1];
    const float* from = spec[s->param.refMixMode == 1 ? 1 : 0];
    for (uint32_t k = 0; k < 2 * g.k; ++k) to[k] += gain * from[k];
  }
  // Stepping back first makes the oldest slot the newest, and last frame's powers become age 1 for
  // the smoothing below.
  s->ringIndex = s->ringIndex == 0 ? static_cast<int32_t>(g.l) - 1 : s->ringIndex - 1;
  const uint32_t now = AecSlot(s, 0);
  const uint32_t prev = AecSlot(s, 1);
  for (int r = 0; r < s->refNum; ++r) {
    std::memcpy(s->specHist[r] + now * (g.n + 2), spec[r], (g.n + 2) * sizeof(float));
  }

  // Far-end present at the echo delay, on the post-filter reference.
  const int pf = (s->param.refMixMode == 2 && s->refNum >= 2) ? 1 : 0;
  const int32_t bound = s->delay.bound;
  const int32_t age = s->bulkDelay > bound ? 0 : std::min(s->bulkDelay, bound);
  const float* xf = s->specHist[pf] + AecSlot(s, age) * (g.n + 2);
  float sum = 0.0f;
  for (uint32_t k = 0; k < g.k; ++k) sum += xf[2 * k] * xf[2 * k] + xf[2 * k + 1] * xf[2 * k + 1];
  if (PowerDb(sum) > 100.0f) {
    s->farPresent = 1;
    s->farHold = 20;
  } else {
    // A hold of 20 keeps the flag up for 19 quiet frames; the near-end hold below tests against 0
    // and lasts its full 50.
    s->farPresent = s->farHold > 1 ? 1 : 0;
    if (s->farHold > 0) --s->farHold;
  }

  for (int r = 0; r < s->refNum; ++r) {
    const float* x = spec[r];
    const float* old = s->powHist[r] + prev * (g.k + 2);
    float* p = s->powHist[r] + now * (g.k + 2);
    for (uint32_t k = 0; k < g.k; ++k) {
      const float e = x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
      // Equals 0.05 * e + 0.95 * old: an old value of 100 and a new one of 200 give 105.
      p[k] = e + 0.95f * (old[k] - e);
    }
    p[g.k] = 0.0f;
    p[g.k + 1] = 0.0f;
  }

  // Far-end level at the echo delay over the mid band, for the divergence
  // detector.
  s->farLevelDb = AecLevelDb(s->powHist[pf] + AecSlot(s, s->bulkDelay) * (g.k + 2), MidFirst(g),
                             std::min(MidLast(g), g.k - 1), g.w);

  float near = 0.0f;
  for (uint32_t k = 3; k <= 24; ++k) near += mic0[2 * k] * mic0[2 * k] + mic0[2 * k + 1] * mic0[2 * k + 1];
  if (PowerDb(near) >= 85.0f) {
    s->nearLoud = 1;
    s->nearHold = 50;
  } else {
    s->nearLoud = s->nearHold > 0 ? 1 : 0;
    if (s->nearHold > 0) --s->nearHold;
  }
  // Overrides the level decision in these headset states without touching the hold timer.
  if (s->headsetState == 1 || s->headsetState == 2) s->nearLoud = 1;
}
