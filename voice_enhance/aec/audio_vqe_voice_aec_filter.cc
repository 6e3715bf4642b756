/*
 * Runs the adaptive echo filters on each microphone spectrum and delivers the echo-reduced
 * outputs. Each unit pairs an NLMS filter with a partitioned Kalman filter on the same input and
 * takes, per bin, the error with less power. AecRunFilters chains a microphone's units, adds the
 * optional auxiliary unit and limits the results to the microphone. AecRunUnit first points the
 * filters at the reference history for the present delay, then filters, adapts and, where allowed,
 * filters again with the new weights. The divergence flag and headset state held in the shared
 * state decide whether outputs are limited and the second pass is skipped.
 */
#include "voice_enhance/aec/audio_vqe_voice_aec_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice_enhance/aec/audio_vqe_voice_aec_delay.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace {

constexpr float kNlmsStep = 0.1f;
constexpr float kNlmsErrorBound = 0.002f;
constexpr float kPhiSmoothing = 0.85f;
constexpr float kPsiSmoothing = 0.02f;
constexpr float kPMax = 0.99f;
// Just below the int32 maximum, so the frame counter stops there and can't wrap around to the
// first-frame case.
constexpr int32_t kKalmanFrameCap = 2147483600;

// Spectra are interleaved: bin k has its real part at 2k and its imaginary part at 2k + 1.
float Pow(const float* x, uint32_t k) { return x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]; }

// y = sum over partitions of W_p X_p, bins 0..K-1.
void FilterSum(const float* weights, const float* const* x, int32_t parts, uint32_t n, uint32_t k,
               float* y) {
  // Clears all n + 2 floats, so that a filter without partitions yields a zero echo and the bin
  // beyond the sum is defined as well.
  std::memset(y, 0, (n + 2) * sizeof(float));
  if (parts > 0) {
    AudioVqeVoiceKernels().aec.filterSum(weights, n + 2, x, static_cast<uint32_t>(parts), y, k);
  }
}

// Covers bins 0 to k - 1 only; the last bin of e stays untouched, which is why AecRunUnit zeroes
// it in its outputs.
void Subtract(const float* d, const float* y, float* e, uint32_t k) {
  for (uint32_t b = 0; b < 2 * k; ++b) e[b] = d[b] - y[b];
}

// Per bin the error with less power (ties take the Kalman error), / s.
void Choose(const float* ea, const float* eb, bool nlmsOnly, float invScale, float* out,
            uint32_t k) {
  AudioVqeVoiceKernels().aec.chooseError(ea, eb, nlmsOnly ? 1 : 0, invScale, out, k);
}

// With `yNext`, the output of the updated filter is summed there in the
// same pass (what FilterSum would give afterwards).
void NlmsUpdate(AecNlmsFilter* f, const float* ea, float* e2, uint32_t n, uint32_t k,
                float* yNext) {
  AudioVqeVoiceNlmsStep step{};
  step.e = ea;
  step.pxx = f->pxx;
  step.fastPower = f->fastPower;
  step.slowPower = f->slowPower;
  step.out = e2;
  step.parts = static_cast<float>(f->partitions);
  step.fastDecay = 0.85f;
  step.slowDecay = 0.98f;
  step.step = kNlmsStep;
  step.bound = kNlmsErrorBound;
  step.eps = kAecEps;
  const AudioVqeVoiceAecKernelTable& kernels = AudioVqeVoiceKernels().aec;
  // Leaves the normalised, bounded error in e2. All partitions use this one step, each multiplied
  // by its own reference spectrum.
  kernels.nlmsStep(&step, k);
  if (yNext != nullptr) {
    std::memset(yNext, 0, (n + 2) * sizeof(float));
    if (f->partitions > 0) {
      kernels.updateFilterSum(e2, f->weights, n + 2, f->x, static_cast<uint32_t>(f->partitions),
                              yNext, k);
    }
    return;
  }
  for (int32_t p = 0; p < f->partitions; ++p) {
    kernels.conjMulAcc(e2, f->x[p], f->weights + static_cast<size_t>(p) * (n + 2), k);
  }
}

// With `yNext`, the output of the updated filter is summed there during the
// step (what FilterSum would give afterwards, unless the weights are cleared
// below: then the caller must not use it).
bool KalmanUpdate(AecKalmanFilter* f, const float* eb, const float* dScaled, float* mu,
                  float* fprod, uint32_t n, uint32_t k, float* yNext) {
  if (f->frames < kKalmanFrameCap) ++f->frames;
  const AudioVqeVoiceKernelTables& tables = AudioVqeVoiceKernels();
  const AudioVqeVoiceAecKernelTable& kernels = tables.aec;
  // The first frame has no history, so the error power is taken directly instead of being smoothed
  // with the start value.
  if (f->frames == 1) {
    tables.spectrum.power(eb, f->phi, k);
  } else {
    kernels.smoothPower(f->phi, eb, kPhiSmoothing, 1.0f - kPhiSmoothing, k);
  }
  // mu starts as the error power, gains the P-weighted reference power of every partition and is
  // then inverted. The sum must be complete before the first partition is updated, because
  // kalmanStep changes P.
  std::memcpy(mu, f->phi, k * sizeof(float));
  std::fill(fprod, fprod + k, 1.0f);
  for (int32_t p = 0; p < f->partitions; ++p) {
    kernels.powerMulAcc(f->p + static_cast<size_t>(p) * (k + 2), f->x[p], mu, k);
  }
  kernels.reciprocal(mu, kAecEps, k);
  AudioVqeVoiceKalmanStep step{};
  step.e = eb;
  step.mu = mu;
  step.fprod = fprod;
  step.crossover = f->crossoverBin;
  step.pMin[0] = f->pMin[0];
  step.pMin[1] = f->pMin[1];
  step.pMax = kPMax;
  step.psiSmoothing = kPsiSmoothing;
  step.y = yNext;
  if (yNext != nullptr) std::memset(yNext, 0, (n + 2) * sizeof(float));
  for (int32_t p = 0; p < f->partitions; ++p) {
    // Partitions lie one after another in shared arrays, with n + 2 floats each for weights and k
    // + 2 each for P and psi.
    step.w = f->weights + static_cast<size_t>(p) * (n + 2);
    step.p = f->p + static_cast<size_t>(p) * (k + 2);
    step.psi = f->psi + static_cast<size_t>(p) * (k + 2);
    step.x = f->x[p];
    kernels.kalmanStep(&step, k);
  }
  float errSum = 0.0f;
  float inSum = 0.0f;
  for (uint32_t b = 0; b < k; ++b) {
    const int band = b < f->crossoverBin ? 0 : 1;
    // The product over the partitions is kept as the bin's convergence factor within fMin and 1.
    // The detectors square it to estimate the residual echo.
    f->f[b] = std::min(std::max(fprod[b], f->fMin[band]), 1.0f);
    errSum += Pow(eb, b);
    inSum += Pow(dScaled, b);
  }
  // An error 20 dB above its input means the filter adds far more than it removes, so it starts
  // again from zero weights. The false result tells the caller that yNext still belongs to the old
  // weights. The bound on inSum keeps a silent input from triggering this on tiny errors.
  if (errSum > 100.0f * std::max(inSum, kAecEps)) {
    std::memset(f->weights, 0, static_cast<size_t>(f->partitions) * (n + 2) * sizeof(float));
    return false;
  }
  return true;
}

// Bin b is included. The amplitude scale is squared because the sum is one of powers.
float BandLevelDb(const float* x, uint32_t a, uint32_t b, float scale) {
  float sum = 0.0f;
  for (uint32_t i = a; i <= b; ++i) sum += Pow(x, i);
  return 10.0f * std::log10(std::max(sum * scale * scale, kAecEps));
}

// Sets the divergence flag after 4 frames of a filter worse than its input
// and clears it after 11 frames of a clearly better one.
void DetectDivergence(AudioVqeVoiceAecState* s, const float* ea, float invScale, const float* e,
                      const float* d0) {
  // Without a loud far end the flag and both counters stay as they are, so a pause neither sets
  // nor clears a divergence.
  if (s->farLevelDb <= 40.0f) return;
  const uint32_t lo = static_cast<uint32_t>(0.0375 * s->geo.k) + 1;
  const uint32_t hi = static_cast<uint32_t>(0.85 * s->geo.k);
  const float ld = BandLevelDb(d0, lo, hi, 1.0f);
  // ea is still in the unit's scaled domain; invScale brings it back to the level of the
  // microphone it is compared with.
  const float b = BandLevelDb(ea, lo, hi, invScale) - ld;
  const float d = BandLevelDb(e, lo, hi, 1.0f) - ld;
  if (b > 20.0f && d > 0.0f) {
    if (++s->divergeCount >= 4) s->divergence = 1;
  } else {
    s->divergeCount = 0;
  }
  // With the microphone at 50 dB, an NLMS error of 51 and an output of 46 count as recovered.
  // Frames that fit neither condition reset both counters but leave the flag alone.
  if ((b < 2.0f && d < -3.0f) || (b < 10.0f && d < -5.0f)) {
    if (++s->recoverCount >= 11) s->divergence = 0;
  } else {
    s->recoverCount = 0;
  }
}

void ZeroNyquist(float* x, uint32_t k) {
  x[2 * k] = 0.0f;
  x[2 * k + 1] = 0.0f;
}

}  // namespace

// Room for 16 spectra, each rounded up to a multiple of 4 floats: n = 512 gives 516 per spectrum
// and 8256 in all. The factor must match the number of slots in AecFilterScratchBind.
uint32_t AecFilterScratchFloats(uint32_t n) { return 16 * ((n + 2 + 3) & ~3u); }

void AecFilterScratchBind(AecFilterScratch* f, float* scratch, uint32_t n) {
  const uint32_t stride = (n + 2 + 3) & ~3u;
  float** slots[] = {&f->dScaled, &f->ya,       &f->ea,       &f->yb,        &f->eb,
                     &f->tmp,     &f->tmp2,     &f->mic0Prio, &f->mic0Post,  &f->mic0Echo,
                     &f->postPower, &f->auxPrio, &f->auxPost,  &f->auxEcho, &f->yaNext, &f->ybNext};
  for (size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); ++i) {
    *slots[i] = scratch + i * stride;
    std::memset(*slots[i], 0, stride * sizeof(float));
  }
}

void AecLimitToMic(float* e, const float* d0, uint32_t k) {
  AudioVqeVoiceKernels().aec.limitToMic(e, d0, kAecEps, k);
}

// Sets each partition's reference pointer to the history slot for the bulk delay plus its own
// offset. The slot depends on the present state of the history, so AecRunUnit does this before
// every use.
void AecRepointUnit(AudioVqeVoiceAecState* s, AecUnit* unit) {
  const AecGeometry& g = s->geo;
  AecNlmsFilter& a = unit->nlms;
  for (int32_t p = 0; p < a.partitions; ++p) {
    a.x[p] = s->specHist[a.ref[p]] + AecSlot(s, s->bulkDelay + a.offset[p]) * (g.n + 2);
  }
  const int first = a.partitions > 0 ? a.ref[0] : 0;
  a.pxx = s->powHist[first] + AecSlot(s, s->bulkDelay) * (g.k + 2);
  AecKalmanFilter& b = unit->kalman;
  for (int32_t p = 0; p < b.partitions; ++p) {
    b.x[p] = s->specHist[b.ref[p]] + AecSlot(s, s->bulkDelay + b.offset[p]) * (g.n + 2);
  }
}

void AecClearWeights(AudioVqeVoiceAecState* s) {
  const size_t spec = s->geo.n + 2;
  auto clear = [&](AecUnit& u) {
    // A unit may lack either filter; its weights are then null and are skipped.
    if (u.nlms.weights != nullptr) {
      std::memset(u.nlms.weights, 0, u.nlms.partitions * spec * sizeof(float));
    }
    if (u.kalman.weights != nullptr) {
      std::memset(u.kalman.weights, 0, u.kalman.partitions * spec * sizeof(float));
    }
  };
  for (auto& mic : s->units) {
    for (AecUnit& u : mic) clear(u);
  }
  clear(s->aux);
}

// Returns P and psi to their start values but leaves the weights alone; AecClearWeights handles
// those. The pools are reset to their full partition capacity for every microphone, the auxiliary
// unit only for the partitions it has.
void AecResetKalman(AudioVqeVoiceAecState* s) {
  const size_t bins = s->geo.k + 2;
  auto reset = [&](float* p, float* psi, size_t parts) {
    if (p == nullptr || psi == nullptr) return;
    std::fill(p, p + parts * bins, 1.0f);
    std::fill(psi, psi + parts * bins, 0.0001f);
  };
  for (int i = 0; i < s->micCap; ++i) reset(s->pPool[i], s->psiPool[i], kAecMaxPartitions);
  reset(s->aux.kalman.p, s->aux.kalman.psi, static_cast<size_t>(s->aux.kalman.partitions));
}

void AecRunUnit(AudioVqeVoiceAecState* s, AecUnit* unit, const float* d, const float* d0,
                float* prio, float* post, float* echo, bool detect, AecFilterScratch* f) {
  const uint32_t n = s->geo.n;
  const uint32_t k = s->geo.k;
  const float scale = unit->scale;
  const float inv = 1.0f / scale;
  AecRepointUnit(s, unit);
  // d is read only here, before anything is written to prio or post. That is what lets
  // AecRunFilters pass an output buffer as the input of the next unit.
  for (uint32_t b = 0; b < 2 * k; ++b) f->dScaled[b] = scale * d[b];

  AecNlmsFilter& a = unit->nlms;
  FilterSum(a.weights, a.x, a.partitions, n, k, f->ya);
  Subtract(f->dScaled, f->ya, f->ea, k);
  // The second output pass below wants the updated filter's output: with
  // a second pass possible, it is summed during the update.
  NlmsUpdate(&a, f->ea, f->tmp, n, k, unit->mode == 1 ? f->yaNext : nullptr);

  AecKalmanFilter& kb = unit->kalman;
  FilterSum(kb.weights, kb.x, kb.partitions, n, k, f->yb);
  Subtract(f->dScaled, f->yb, f->eb, k);
  const bool ybNextValid =
      KalmanUpdate(&kb, f->eb, f->dScaled, f->tmp, f->tmp2, n, k,
                   unit->mode == 1 ? f->ybNext : nullptr) && unit->mode == 1;

  const bool nlmsOnly = s->nlmsOnly != 0;
  Choose(f->ea, f->eb, nlmsOnly, inv, prio, k);
  // Must run before the limiting below, which would hide an output louder than the microphone. The
  // flag it sets already takes effect in this same call.
  if (detect) DetectDivergence(s, f->ea, inv, prio, d0);
  const bool headset = s->headsetState == 1 || s->headsetState == 2;
  if (headset || s->divergence != 0) AecLimitToMic(prio, d0, k);

  float echoGain = inv;
  if (s->headsetState == 1) {
    echoGain *= 0.3795f;
  } else if (s->headsetState == 2) {
    echoGain *= 0.0316f;
  } else if (s->scenarioType == 3 && (s->farPresent == 0 || s->nearLoud != 0)) {
    echoGain *= 0.0316f;
  }
  // The echo is the NLMS estimate from before this frame's update, scaled back and reduced in the
  // headset states.
  for (uint32_t b = 0; b < 2 * k; ++b) echo[b] = f->ya[b] * echoGain;

  if (unit->mode == 1 && s->headsetState == 0 && s->divergence == 0) {
    Subtract(f->dScaled, f->yaNext, f->ea, k);
    // If the Kalman weights were cleared during the update, the sum gathered on the way is stale
    // and has to be computed again.
    if (ybNextValid) {
      Subtract(f->dScaled, f->ybNext, f->eb, k);
    } else {
      FilterSum(kb.weights, kb.x, kb.partitions, n, k, f->yb);
      Subtract(f->dScaled, f->yb, f->eb, k);
    }
    Choose(f->ea, f->eb, nlmsOnly, inv, post, k);
  } else if (post != prio) {
    std::memcpy(post, prio, 2 * k * sizeof(float));
  }
  ZeroNyquist(prio, k);
  ZeroNyquist(post, k);
  ZeroNyquist(echo, k);
}

void AecRunFilters(AudioVqeVoiceAecState* s, const float* const* mic, float* const* prio,
                   float* const* post, AecFilterScratch* f) {
  const uint32_t k = s->geo.k;
  const size_t bytes = (s->geo.n + 2) * sizeof(float);
  const float* d0 = mic[0];
  for (int i = 0; i < s->micNum; ++i) {
    for (int u = 0; u < s->unitsPerMic; ++u) {
      const bool first0 = i == 0 && u == 0;
      const float* in = mic[i];
      // Later units work on what the previous one left over: its second-pass output if it has that
      // mode, otherwise its first.
      if (u > 0) in = s->units[i][u - 1].mode == 1 ? post[i] : prio[i];
      AecRunUnit(s, &s->units[i][u], in, d0, prio[i], post[i], first0 ? f->mic0Echo : f->auxEcho,
                 first0, f);
      if (first0) {
        // A second unit overwrites prio[0] and post[0], so the first unit's result is saved here.
        std::memcpy(f->mic0Prio, prio[0], bytes);
        std::memcpy(f->mic0Post, post[0], bytes);
      }
    }
  }
  // Taken before the limiting on the next line, so the auxiliary output is compared with the
  // unlimited power and, separately, with the microphone.
  AudioVqeVoiceKernels().spectrum.power(post[0], f->postPower, k);
  AecLimitToMic(post[0], d0, k);
  if (s->param.auxUnitSwitch == 1) {
    AecRunUnit(s, &s->aux, d0, d0, f->auxPrio, f->auxPost, f->auxEcho, false, f);
    for (uint32_t b = 0; b < k; ++b) {
      const float pa = Pow(f->auxPrio, b);
      // The auxiliary unit replaces a bin only where it is no louder than both the main output and
      // the microphone; ties go to it.
      if (pa <= f->postPower[b] && pa <= Pow(d0, b)) {
        post[0][2 * b] = f->auxPrio[2 * b];
        post[0][2 * b + 1] = f->auxPrio[2 * b + 1];
      }
    }
  }
  AecLimitToMic(f->mic0Prio, d0, k);
  for (int i = 0; i < s->micNum; ++i) AecLimitToMic(prio[i], d0, k);

  // The removed part, microphone minus limited output, is smoothed as the echo estimate.
  // AecHeadsetMachine reads its level; outside these states the old values remain.
  if ((s->headsetState == 1 || s->headsetState == 2) && s->scenarioType != 3) {
    for (uint32_t b = 0; b < k; ++b) {
      const float er = d0[2 * b] - prio[0][2 * b];
      const float ei = d0[2 * b + 1] - prio[0][2 * b + 1];
      s->echoEstPower[b] = 0.9f * s->echoEstPower[b] + 0.1f * (er * er + ei * ei);
    }
    s->echoEstLevel = AecLevelDb(s->echoEstPower, k / 32, static_cast<uint32_t>(0.45 * k), s->geo.w);
  }
}
