// One frame of the PMWF noise reduction: checks, per band the voice flag,
// the noise estimate (three branches: noise only, stationary, music), the
// spatial filter with two microphones, the Wiener post-filter with cepstral
// smoothing, the music protection and the gains on the spectra.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/pmwf/audio_vqe_voice_pmwf.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"

namespace {

// Added to powers and used as a lower bound for divisors, so silence causes neither a division by
// zero nor the logarithm of zero.
constexpr float kPmwfEps = 2.2204e-16f;
constexpr uint32_t kGuard32 = 0x5A5A5A5Au;
constexpr uint64_t kGuard64 = 0x5A5A5A5A5A5A5A5Aull;
constexpr uint32_t kCounterCap = 0x7FFFFFFFu;
constexpr uint32_t kWarmUpFrames = 32;
constexpr float kQuietGainFloor = 0.0562134f;  // the float 0x3D664000
constexpr float kWarmUpFactor = 0.96774197f;

float* AlignUp(void* p) {
  return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t{15});
}

float Pow(const float* x, int32_t k) { return x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]; }

// Cepstral smoothing factor per quefrency of the low-band cepstrum: the
// envelope (lowest quefrencies) follows quickly, the fine structure slowly;
// quefrencies that carry the pitch are taken raw by the caller.
float CepstralFactor(int32_t q, int32_t n) {
  // At N = 1,024 the limits sit at twice the quefrency: q = 39 still gets 0.5, q = 40 gets 0.97.
  const int32_t scaled = n == 1024 ? q / 2 : q;
  if (scaled < 3) return 0.2f;
  if (scaled < 20) return 0.5f;
  return 0.97f;
}

// Checks the guard words around the band's data and the error count of its layout. The caller runs
// it before it writes to the band, so a damaged band is left as found.
bool BandIntact(const AudioVqeVoicePmwfBand* b) {
  if (b->guardA != kGuard32 || b->guardB != kGuard32 || b->guardC != kGuard32 ||
      b->guardD != kGuard32) {
    return false;
  }
  for (const uint64_t* g : b->guard8) {
    if (g == nullptr || *g != kGuard64) return false;
  }
  return b->layoutErrors == 0;
}

// Arrays carved from the caller's scratch. They are laid out anew for each band, so nothing here
// may be relied on in the next band; what the upper bands need from band 0 goes through the band
// object.
struct Work {
  float* y2;      // |Y1|^2 + eps, K + 2
  float* z;       // spatial filter output, N + 2
  float* xi;      // K + 2
  float* e;       // K + 2
  float* p2;      // K + 2
  float* pad;     // K + 40
  float* spec;    // N + 2 (cepstral work)
  float* cep;     // N
  float* scores;  // 104
  float* misc;    // harmonic / voicing / spatial scratch
  void* fft;
};

// Places the arrays one after another on 16-byte boundaries and checks the total at the end. The
// pointers may lie past the buffer when this returns false, so they must not be used then.
bool LayOutWork(void* scratch, uint32_t bytes, int32_t n, Work* w) {
  const int32_t bins = n / 2 + 2;
  float* p = AlignUp(scratch);
  float* start = p;
  auto take = [&](int32_t count) {
    float* r = p;
    p = AlignUp(p + count);
    return r;
  };
  w->y2 = take(bins);
  w->z = take(n + 2);
  w->xi = take(bins);
  w->e = take(bins);
  w->p2 = take(bins);
  w->pad = take(bins + 40);
  w->spec = take(n + 2);
  w->cep = take(n);
  w->scores = take(104);
  // Shared by the harmonic analysis, the voicing test and the spatial filter, which overwrite each
  // other's contents; no result may be left here between those calls.
  w->misc = take(static_cast<int32_t>(AudioVqeVoiceHarmonicScratchFloats(static_cast<uint32_t>(n))) +
                 11 * bins);
  w->fft = take(static_cast<int32_t>(AudioVqeVoiceFftScratchSize(static_cast<uint32_t>(n)) / 4));
  const uintptr_t used = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(scratch);
  (void)start;
  return used <= bytes;
}

// Windowed means of gamma for the presence estimate.
void SmoothSnr(AudioVqeVoicePmwfBand* b, float a, Work* w) {
  const int32_t k = b->k;
  const int32_t padN = b->winOffset;  // 8 or 16 values on each side
  float* g = w->pad;
  // The edge values are repeated on both sides so that windows centred on bin 0 or k stay inside
  // the array. Half of the longer window must not exceed padN.
  for (int32_t i = 0; i < padN; ++i) g[i] = b->gamma[0];
  for (int32_t i = 0; i <= k; ++i) g[padN + i] = b->gamma[i];
  for (int32_t i = 0; i < padN; ++i) g[padN + k + 1 + i] = b->gamma[k];
  const int32_t la = b->winShort, lb = b->winLong;
  const int32_t ha = la / 2, hb = lb / 2;
  for (int32_t i = 0; i <= k; ++i) {
    float sa = 0.0f, sb = 0.0f;
    for (int32_t j = -ha; j <= ha; ++j) sa += g[padN + i + j];
    for (int32_t j = -hb; j <= hb; ++j) sb += g[padN + i + j];
    // The division by the window length gives a true mean for odd lengths: a length of 3 sums j =
    // -1..1, which is three values.
    b->sa[i] = a * b->sa[i] + (1.0f - a) * sa / static_cast<float>(la);
    b->sb[i] = a * b->sb[i] + (1.0f - a) * sb / static_cast<float>(lb);
  }
}

// Tracks the minimum power per bin over the stored spectra, newest in row 0. A lower value
// replaces the minimum at once.
void UpdateRunningMin(AudioVqeVoicePmwfBand* b, const float* y2) {
  const int32_t bins = b->k + 1;
  const int32_t stride = b->k + 2;
  std::memmove(b->past + stride, b->past,
               static_cast<size_t>(stride) * (kAudioVqeVoicePmwfPastSpectra - 1) * sizeof(float));
  std::memcpy(b->past, y2, static_cast<size_t>(bins) * sizeof(float));
  for (int32_t i = 0; i < bins; ++i) {
    if (y2[i] < b->runMin[i]) {
      b->runMin[i] = y2[i];
      b->minAge[i] = 0.0f;
    } else {
      b->minAge[i] += 1.0f;
    }
    // The minimum has not been beaten for as many frames as are stored, so the frame that set it
    // has left the history. It is searched again among the stored spectra, which lets the minimum
    // rise.
    if (b->minAge[i] >= static_cast<float>(kAudioVqeVoicePmwfPastSpectra)) {
      float m = b->past[i];
      for (int32_t f = 1; f < kAudioVqeVoicePmwfPastSpectra; ++f) m = std::min(m, b->past[f * stride + i]);
      b->runMin[i] = m;
      b->minAge[i] = 0.0f;
    }
  }
}

// Presence and noise update (core step 4); `a` smooths the SNR window means.
// `voicing` is the cepstral voicing of y2 when the caller has it already
// (0 when not).
void PresenceAndNoise(AudioVqeVoicePmwfBand* b, const float* y2, bool voice, int32_t echoFlag,
                      float a, Work* w, int16_t voicing = 0) {
  const int32_t k = b->k;
  const int32_t n = b->n;
  for (int32_t i = 0; i <= k; ++i) b->gamma[i] = std::min(y2[i] / std::max(b->lambda[i], kPmwfEps), 32768.0f);
  SmoothSnr(b, a, w);
  const float x = std::pow(10.0f, static_cast<float>(b->prm.xiH1Db) / 20.0f);
  // Together u + v * mean is a log likelihood ratio for a mean SNR. With xiH1Db = 20, x is 10, u
  // is -2.398 and v is 0.909, so means above about 2.64 speak for presence and lower ones against
  // it.
  const float u = std::log(1.0f / (1.0f + x));
  const float v = x / (1.0f + x);
  const int32_t lowEdge = n / 32;
  const uint32_t slot = b->frameCounter % kAudioVqeVoicePmwfRing;
  const float s = b->prm.presenceSmoothing;
  for (int32_t i = 0; i <= k; ++i) {
    float ca = 8.0f, cb = 25.7f;
    if (i >= lowEdge) {
      // The steepness falls linearly from 20.64 at bin n / 32 to 2.84 at bin n / 2, so high bins
      // react more softly to the same SNR.
      ca = 20.64f - 37.97333f * static_cast<float>(i - lowEdge) / static_cast<float>(n);
      cb = ca;
    }
    // The limit of 20 keeps the exponential finite; an infinite value would turn the ratios below
    // into NaN.
    const float ea = AudioVqeVoiceExp(std::min(ca * (u + v * b->sa[i]), 20.0f));
    const float eb = AudioVqeVoiceExp(std::min(cb * (u + v * b->sb[i]), 20.0f));
    const float pa = 4.0f * ea / (1.0f + 4.0f * ea);
    const float pb = 2.0f * eb / (1.0f + 2.0f * eb);
    // Both windows must agree. Neutral evidence (ea = eb = 1) gives 0.8 * 0.667, about 0.53.
    float p1 = pa * pb;
    b->ringP1[i * kAudioVqeVoicePmwfRing + slot] = std::min(p1, 0.99f);
    b->p1bar[i] = s * b->p1bar[i] + (1.0f - s) * p1;
    // A bin that has looked occupied for long is held at 0.99 at most. With p1 = 1 the noise
    // estimate would not move at all; this way at least 1 percent of the new power enters the
    // target.
    if (b->p1bar[i] > 0.99f) p1 = std::min(p1, 0.99f);
    b->p1[i] = p1;
  }
  // The test returns 1 or -1, so 0 can stand for a value not yet computed and a second transform
  // is avoided.
  b->voicing = voicing != 0 ? voicing
                            : AudioVqeVoiceCepstralVoicingOf(&b->fftN, static_cast<uint32_t>(n), y2, w->misc);
  const float beta = echoFlag != 0 ? b->prm.betaEcho : b->prm.beta;
  int32_t h = 0;
  for (int32_t e : b->history) h += e >= 4 ? 1 : 0;
  for (int32_t i = 0; i <= k; ++i) {
    const float p1 = b->p1[i];
    float& lam = b->lambda[i];
    if (b->routeMode != 0) {
      if (voice) {
        const float g = p1 * lam + (1.0f - p1) * y2[i];
        // A high presence probability pulls the target g towards the old estimate, so speech
        // hardly leaks into the noise; beta then smooths the step.
        lam = beta * lam + (1.0f - beta) * g;
      } else if (b->runMin[i] > 2.0f * lam) {
        // The estimate is below half the running minimum and must catch up quickly, so beta gives
        // way to 0.5 and p1 is capped. With lam = 1, y2 = 4 and p1 = 1, d is 1.06 and lam becomes
        // 1.03.
        const float d = y2[i] + std::min(p1, 0.98f) * (lam - y2[i]);
        lam = 0.5f * lam + 0.5f * d;
      } else {
        const float d = y2[i] + p1 * (lam - y2[i]);
        lam = beta * lam + (1.0f - beta) * d;
      }
    } else {
      float g;
      if (!voice || (b->voicing < 0 && h < 1)) {
        // Without voice, or with neither a voiced cepstrum nor a recent frame of 4 harmonic bins,
        // the presence probability is ignored. The target moves 5 percent towards the input; with
        // beta = 0.9 the estimate itself moves 0.5 percent per frame.
        g = 0.95f * lam + 0.05f * y2[i];
      } else {
        g = p1 * lam + (1.0f - p1) * y2[i];
      }
      lam = beta * lam + (1.0f - beta) * g;
    }
  }
}

void WarmUpNoise(AudioVqeVoicePmwfBand* b, const float* y2) {
  for (int32_t i = 0; i <= b->k; ++i) {
    const float c = 0.5f * y2[i];
    // Moves the estimate about 1/31 of the way towards half the current power in each frame. With
    // a constant power of 2 it approaches 1.
    b->lambda[i] = c + kWarmUpFactor * (b->lambda[i] - c);
  }
}

// Tonal peaks of the noise estimate are flattened while music plays.
void FlattenPeaks(AudioVqeVoicePmwfBand* b) {
  const int32_t k = b->k;
  float* lam = b->lambda;
  uint8_t marked[kAudioVqeVoiceHarmonicMaxBins + 2] = {};
  const float ratio = std::pow(10.0f, 0.7f);
  float minBefore = lam[4];
  int32_t pendingMax = -1;
  for (int32_t i = 4; i <= k - 2; ++i) {
    const bool isMax = lam[i] > lam[i - 1] && lam[i] > lam[i + 1];
    const bool isMin = lam[i] < lam[i - 1] && lam[i] < lam[i + 1];
    if (isMin) {
      // A peak counts when it exceeds both surrounding minima by a factor of 10^0.7, about 5:
      // between minima of 1, a peak of 6 is marked with two bins on each side, a peak of 4 is not.
      if (pendingMax >= 0 && lam[pendingMax] > ratio * minBefore && lam[pendingMax] > ratio * lam[i]) {
        for (int32_t j = std::max(pendingMax - 2, 0); j <= std::min(pendingMax + 2, k); ++j) marked[j] = 1;
      }
      pendingMax = -1;
      minBefore = lam[i];
    }
    if (isMax) pendingMax = i;
  }
  const float f = b->prm.level == 2 ? 0.2f : 0.1f;
  for (int32_t i = 1; i <= k; ++i) {
    if (marked[i] == 0) continue;
    if (i < 6) {
      lam[i] = lam[i - 1];
    } else {
      // Runs upwards in place, so bins already flattened feed the next ones and a marked peak
      // cannot leak back in. The factor 0.2 gives the mean of the five bins below, 0.1 half of it.
      lam[i] = f * (lam[i - 1] + lam[i - 2] + lam[i - 3] + lam[i - 4] + lam[i - 5]);
    }
  }
}

// Core step 3: noise estimation, one of three branches.
void EstimateNoise(AudioVqeVoicePmwfBand* b, const float* y2, bool voice, int32_t echoFlag,
                   float prob, Work* w) {
  int16_t state = 0;
  const float a = b->prm.snrSmoothing;
  if (b->noMCnt >= 5 && !voice) {
    if (echoFlag == 0) {
      UpdateRunningMin(b, y2);
      // The estimate is lifted to the running minimum before the SNR is formed, since noise cannot
      // lie below the lowest power seen. During echo the minimum is neither updated nor used.
      for (int32_t i = 0; i <= b->k; ++i) b->lambda[i] = std::max(b->lambda[i], b->runMin[i]);
    }
    PresenceAndNoise(b, y2, voice, echoFlag, a, w);
    // Kept as a ceiling for the music branch, which cannot tell steady tones from noise.
    std::memcpy(b->snapshot, b->lambda, static_cast<size_t>(b->k + 1) * sizeof(float));
    b->noiseOnlySeen = 1;
  } else if (b->mCnt < 2) {
    if (b->frameCounter >= kWarmUpFrames) {
      float mean = 0.0f;
      for (int32_t i = 0; i < b->k; ++i) mean += y2[i];
      mean /= static_cast<float>(b->k);
      if (10.0f * std::log(mean * 9.3132257e-10f) < -40.0f) b->gMinActive = kQuietGainFloor;
      // The voicing test of the same spectrum serves the presence update too.
      const int16_t voicing =
          AudioVqeVoiceCepstralVoicingOf(&b->fftN, static_cast<uint32_t>(b->n), y2, w->misc);
      // Keeps its last value when another branch runs; ScenarioThreeCheck reads it later in the
      // frame.
      b->voiced = voicing == 1 ? 1 : 0;
      PresenceAndNoise(b, y2, voice, echoFlag, 0.5f, w, voicing);
    } else {
      WarmUpNoise(b, y2);
    }
  } else {
    state = 1;
    if (b->frameCounter >= kWarmUpFrames) {
      PresenceAndNoise(b, y2, voice, echoFlag, a, w);
      if (echoFlag == 0) UpdateRunningMin(b, y2);
      for (int32_t i = 0; i <= b->k; ++i) {
        // Until a noise-only frame has been seen, the running minimum is the estimate. Afterwards
        // the snapshot caps it: an estimate of 5 with a snapshot of 2 becomes 2.
        b->lambda[i] = b->noiseOnlySeen == 0 ? b->runMin[i] : std::min(b->lambda[i], b->snapshot[i]);
      }
    } else {
      WarmUpNoise(b, y2);
    }
    FlattenPeaks(b);
    // While this branch runs the count restarts each frame, so mCnt has to fall below 2 before the
    // five frames for the noise-only branch can build up.
    b->noMCnt = 0;
  }
  if (state != b->branchState) {
    b->branchState = state;
    VQE_LOG(kAudioVqeVoiceLogInfo, "b %d, curr %d, noMCnt %d, mCnt %d, mProb %.2f", b->band, state,
            b->noMCnt, b->mCnt, static_cast<double>(prob));
  }
}

// Music counters of core step 2.
void CountMusic(AudioVqeVoicePmwfBand* b, int32_t musicMode, float prob) {
  const int32_t level = b->prm.level;
  if (musicMode >= 1 && level == 3) {
    const float t = std::max(b->prm.lowThreshold, 0.0f);
    if (prob < t || b->noMcnt >= 50) {
      b->mCnt = static_cast<int16_t>(b->mCnt - 1 <= 0 ? 1 : b->mCnt - 1);
      b->noMCnt = static_cast<int16_t>(std::min(b->noMCnt + 1, 50));
    } else if (b->noMcnt < 50 && prob > t) {
      b->mCnt = static_cast<int16_t>(std::min(b->mCnt + 1, 50));
      b->noMCnt = 0;
    }
  } else if (musicMode == 0) {
    b->mCnt = static_cast<int16_t>(b->mCnt - 1 <= 0 ? 1 : b->mCnt - 1);
    b->noMCnt = static_cast<int16_t>(std::min(b->noMCnt + 1, 50));
  } else {
    // The count saturates near 300. Falling from 300 to 1 then takes 299 frames without music, so
    // long music is left slowly.
    b->mCnt = static_cast<int16_t>(b->mCnt < 301 ? b->mCnt + 1 : 300);
    b->noMCnt = 0;
  }
}

// Cepstral smoothing of e over the low band (bins below N/4); writes xi for
// those bins from e' / lambda'.
void CepstralSmoothing(AudioVqeVoicePmwfBand* b, Work* w) {
  const int32_t n = b->n;
  const int32_t half = n / 2;
  const int32_t l = n / 4;
  AudioVqeVoiceHarmonicAnalyser* a = &b->harm[1];
  float* y = w->spec;
  float* c = w->cep;
  for (int32_t k = 0; k < l; ++k) {
    y[2 * k] = AudioVqeVoiceLn(w->e[k] + kPmwfEps);
    y[2 * k + 1] = 0.0f;
  }
  y[2 * l] = y[2 * l - 2] - 4.0f;
  y[2 * l + 1] = 0.0f;
  AudioVqeVoiceIfft(c, y, &b->fftK, w->fft);
  const float inv = 1.0f / static_cast<float>(n);
  for (int32_t i = 0; i < half; ++i) c[i] *= inv;
  int32_t best = 0;
  AudioVqeVoicePitchScore(a, c, &best, w->scores);
  // Uses the mask that the harmonic analysis left for this frame, while the pitch below comes from
  // the cepstrum of e.
  const bool harmonic = AudioVqeVoiceHarmonicCount(a, 0, l) > 0;
  const int32_t pitch = 19 + best;
  // Symmetric cepstrum: quefrencies 0..half/2 carry it all.
  for (int32_t q = 0; q <= half / 2; ++q) {
    const float t = CepstralFactor(q, n);
    b->cs[q] = t * b->cs[q] + (1.0f - t) * c[q];
  }
  if (!harmonic) {
    // Without harmonics, the smoothed memory around the pitch is cleared so that an old pitch
    // ripple does not linger in the gains.
    for (int32_t q = std::max(pitch - 2, 0); q <= pitch; ++q) b->cs[q] = 0.0f;
  }
  for (int32_t q = 0; q <= half / 2; ++q) {
    const int32_t j = q - 19;
    // A score above 0.9 needs a cepstrum value of about 4.9 times its norm. Marked quefrencies
    // skip the smoothing, so the pitch structure is not smeared over time.
    const bool pitchMark = q < b->pitchHigh && j >= 0 && j < kAudioVqeVoicePitchOffsets &&
                           w->scores[j] > 0.9f;
    const bool keep = q >= 19 && (c[q] > b->harmonicThreshold || pitchMark);
    float v = keep ? c[q] : b->cs[q];
    if (keep && harmonic) v *= b->harmonicGain;
    c[q] = v;
    // The mirrored half must match or the transform would no longer be real. With half = 256,
    // quefrency 30 is copied to 226; 0 and half / 2 are their own mirrors.
    if (q > 0 && q < half / 2) c[half - q] = v;
  }
  // Back to a log spectrum: the transform of the cepstrum (scaled by 1/N
  // above) gives half the log spectrum.
  AudioVqeVoiceFft(y, c, &b->fftK, w->fft);
  const int32_t first = n == 1024 ? 8 : 4;
  for (int32_t k = 0; k < l; ++k) {
    // The factor 2 undoes the halved log spectrum: a log power of 6 comes back as 3.
    const float ep = AudioVqeVoiceExp(2.0f * y[2 * k]);
    w->xi[k] = k < first ? 0.0f : ep / std::max(b->lambda2[k], 2e-16f);
  }
}

// Core step 6: the Wiener post-filter on Z.
void PostFilter(AudioVqeVoicePmwfBand* b, Work* w) {
  const int32_t k = b->k;
  const int32_t quarter = b->n / 4;
  const bool route3 = b->routeMode == 3;
  const float xiMin = b->prm.xiMin;
  for (int32_t i = 0; i < k; ++i) {
    const float z2 = Pow(w->z, i);
    const float lam = std::max(b->lambda[i], kPmwfEps);
    float xi;
    if (i < quarter) {
      // Here pout and lambda2 both still belong to the previous frame, so lambda2 may be renewed
      // only after this loop. No previous output gives the cap of 0.995 (0.94 with p2 = 1); an
      // output of 9 times the noise gives 0.1 and follows the new frame quickly.
      const float alpha = std::min(1.0f / (1.0f + b->pout[i] / std::max(b->lambda2[i], 1e-10f)),
                                   0.995f - 0.055f * w->p2[i]);
      xi = std::max(xiMin, (alpha * b->pout[i] + (1.0f - alpha) * (z2 - lam)) / lam);
    } else if (route3) {
      xi = (0.995f * b->pout[i] + 0.005f * (z2 - lam)) / (2.0f * lam);
    } else {
      xi = std::max(xiMin, (0.995f * b->pout[i] + 0.005f * (z2 - lam)) / lam);
    }
    w->xi[i] = xi;
  }
  for (int32_t i = 0; i < k; ++i) {
    b->lambda2[i] = route3 ? 2.0f * b->lambda[i] : b->lambda[i];
    // Replaces the SNR of the microphone by that of Z. CoreProcess takes its flags from it, and
    // band 0 may later store its squared gains in the same array.
    b->gamma[i] = Pow(w->z, i) / (b->lambda2[i] + 2e-16f);
  }
  const AudioVqeVoiceNrKernelTable& nr = AudioVqeVoiceKernels().nr;
  const float g1Min = route3 ? 0.01f : b->gMinActive;
  nr.wienerGain(w->xi, g1Min, w->e, static_cast<uint32_t>(k));
  // Turns the gain in e into the power of the filtered spectrum, which is what the cepstral
  // smoothing expects.
  for (int32_t i = 0; i < k; ++i) w->e[i] = w->e[i] * w->e[i] * Pow(w->z, i);
  if (b->band == 0 && b->mCnt <= 1) CepstralSmoothing(b, w);
  // Input and output are the same array, so the kernel must allow that; from here on xi holds
  // gains.
  nr.wienerGain(w->xi, b->gMinActive, w->xi, static_cast<uint32_t>(k));
  nr.applyGain(w->z, w->xi, static_cast<uint32_t>(k));
  // Real and imaginary parts alternate, so these four floats are bins 0 and 1.
  w->z[0] = w->z[1] = w->z[2] = w->z[3] = 0.0f;
  for (int32_t i = 0; i < k; ++i) b->pout[i] = Pow(w->z, i) + kPmwfEps;
}

// Core processing of one band on its first (and second) microphone.
void CoreProcess(AudioVqeVoicePmwfBand* b, const float* y1, const float* y2spec, bool voice,
                 int32_t echoFlag, int32_t musicMode, float prob, AudioVqeVoiceFrame* work,
                 Work* w) {
  const int32_t k = b->k;
  const int32_t n = b->n;
  // 1. Powers, harmonic analysis, history.
  for (int32_t i = 0; i <= k; ++i) w->y2[i] = Pow(y1, i) + kPmwfEps;
  // Must come before the history and the post-filter, which both read the mask it writes.
  AudioVqeVoiceHarmonicAnalysis(&b->harm[1], w->y2, w->misc, 1.0f);
  std::memmove(b->history, b->history + 1, (kAudioVqeVoicePmwfHistory - 1) * sizeof(b->history[0]));
  b->history[kAudioVqeVoicePmwfHistory - 1] = AudioVqeVoiceHarmonicCount(&b->harm[1], 3, n / 4);
  if (b->band == 0) {
    // Set when a frame in the history has at least 3 harmonic bins. The voice flag is decided
    // before this point, so it sees the decision of the previous frame.
    b->harmonicDecision = -1;
    for (int32_t h : b->history) {
      if (h >= 3) b->harmonicDecision = 1;
    }
  }
  // 2, 3.
  CountMusic(b, musicMode, prob);
  EstimateNoise(b, w->y2, voice, echoFlag, prob, w);
  // 5. Spatial filter or the first microphone as it is.
  if (b->prm.mode == 2 && b->mics >= 2 && y2spec != nullptr) {
    AudioVqeVoicePmwfSpatial(b, y1, y2spec, w->z, w->p2, w->misc);
  } else {
    std::memcpy(w->z, y1, static_cast<size_t>(n + 2) * sizeof(float));
    // With no spatial filter the presence values are 0, which leaves the smoothing cap of the
    // post-filter at 0.995.
    std::memset(w->p2, 0, static_cast<size_t>(k + 2) * sizeof(float));
  }
  // 6.
  PostFilter(b, w);
  // 7. Low-band flag.
  if (b->band == 0) {
    float low = 0.0f;
    for (int32_t i = 2; i <= 31; ++i) low += w->y2[i];
    // The flag is taken before the average moves, and the average learns only in frames without
    // music, voice and harmonics. With an average of 10, a sum of 41 sets the flag and would move
    // the average to 13.1.
    b->lowFlag = low > 4.0f * b->lowAverage ? 1 : 0;
    if (musicMode == 0 && !voice && b->harmonicDecision != 1) {
      b->lowAverage = 0.9f * b->lowAverage + 0.1f * low;
    }
    work->pmwfOff = b->lowFlag;
  }
  // 8. Output gain per bin; the flag F into the band's gain array.
  float* flags = work->gain[b->band];
  for (int32_t i = 0; i < k; ++i) {
    // An amplitude gain relative to the first microphone, so it also contains the effect of the
    // spatial filter. An output of a quarter of the input power gives 0.5.
    b->gain[i] = std::sqrt(std::min(b->pout[i] / w->y2[i], 1.0f));
    if (flags != nullptr) flags[i] = b->gamma[i] > 4.0f ? 1.0f : 0.0f;
  }
  // The filter loops stop at k - 1, but the gains are applied to k + 1 bins, so the last bin
  // borrows its neighbour's gain.
  b->gain[k] = b->gain[k - 1];
}

void ScaleSpectrum(float* x, const float* g, int32_t k) {
  AudioVqeVoiceKernels().nr.applyGain(x, g, static_cast<uint32_t>(k + 1));
}

// Scenario type 3: the next frame's VAD flag and the cut of isolated high
// peaks.
void ScenarioThreeCheck(AudioVqeVoicePmwfBand* b, AudioVqeVoiceFrame* work, float* x) {
  float sum = 0.0f;
  for (int32_t i = 3; i <= 24; ++i) sum += Pow(x, i);
  const float level = 10.0f * std::log10(sum + kPmwfEps);
  int32_t loud = 0;
  for (int32_t h : b->history) loud += h >= 4 ? 1 : 0;
  const bool h4 = loud >= 2;
  // The hold is kept up for other scenario types too, so it is current when type 3 is selected.
  if (level >= 100.0f) {
    b->hold3 = 50;
  } else if (b->hold3 > 0) {
    --b->hold3;
  }
  if (b->scenarioType != 3) return;
  // After the low band has been quiet for long enough, harmonics and voicing must both be present;
  // during loud frames and the hold, one of them is enough.
  if (level < 100.0f && b->hold3 < 2) {
    work->vadFlag = (h4 && b->voiced != 0) ? 1 : 0;
  } else {
    work->vadFlag = (h4 || b->voiced != 0) ? 1 : 0;
  }
  float mid = 0.0f;
  for (int32_t i = 3; i <= 94; ++i) mid += Pow(x, i);
  // The windows below reach bin 109 + 129 = 238, so shorter spectra are skipped.
  if (10.0f * std::log10(mid + kPmwfEps) >= 100.0f || b->k < 239) return;
  float levels[130];
  float mean = 0.0f;
  for (int32_t j = 0; j < 130; ++j) {
    float s = 0.0f;
    for (int32_t i = 95 + j; i <= 109 + j; ++i) s += Pow(x, i);
    levels[j] = 10.0f * std::log10(s + kPmwfEps);
    mean += levels[j];
  }
  mean /= 130.0f;
  int32_t top = 1;
  for (int32_t j = 2; j < 130; ++j) {
    if (levels[j] > levels[top]) top = j;
  }
  if (levels[top] - mean > 40.0f) {
    // Clears the loudest window and 15 bins on each side: top = 20 means window 115..129 and cut
    // 100..144.
    for (int32_t i = 80 + top; i < 80 + top + 45 && i <= b->k; ++i) x[2 * i] = x[2 * i + 1] = 0.0f;
  }
}

float* Spectrum(AudioVqeVoiceFrame* work, int16_t set, int32_t mic, int32_t band) {
  // Each microphone owns three consecutive slots, one per band: microphone 1, band 2 is base + 5.
  const int32_t base = set != 0 ? kAudioVqeVoiceAltSlot : kAudioVqeVoiceMicSlot;
  return work->slot[base + 3 * mic + band];
}

}  // namespace

// Bytes that cover the arrays of LayOutWork plus room for alignment. A larger array there needs a
// larger sum here, or the frame call fails with -35.
uint32_t AudioVqeVoicePmwfScratchNeed(uint32_t n) {
  const uint32_t bins = n / 2 + 2;
  return 4 * (6 * bins + 3 * n + 200 + 11 * bins + AudioVqeVoiceHarmonicScratchFloats(n) +
              AudioVqeVoiceFftScratchSize(n) / 4) +
         256;
}

int32_t AudioVqeVoicePmwfApply(void* object, const AudioVqeVoicePmwfFrame* frame,
                               AudioVqeVoiceFrameInfo* info, void* scratch, uint32_t scratchBytes) {
  // 1. Checks.
  if (object == nullptr) return -20;
  if (!VqeAligned(object, 8)) return -21;
  if (frame == nullptr || frame->spectrumSet > 1 || frame->spectrumSet < 0) return -32;
  AudioVqeVoiceFrame* work = frame->work;
  if (work == nullptr) return -22;
  if (!VqeAligned(work, 8)) return -23;
  if (info == nullptr) return -70;
  if (!VqeAligned(info, 8)) return -71;
  if (frame->echoFlag > 1 || frame->echoFlag < 0) return -24;
  if (work->bandSplit > 1 || work->bandSplit < 0) return -25;
  if (frame->procMics <= 0 || frame->procMics > kAudioVqeVoiceMaxMics) return -34;
  if (scratch == nullptr) return -35;
  if (!VqeAligned(scratch, 8)) return -36;
  auto* s = static_cast<AudioVqeVoicePmwf*>(object);
  const int32_t bands = (work->bandSplit == 1 && s->sampleRate == 48000) ? 3 : 1;
  AudioVqeVoicePmwfBand* b0 = s->band[0];
  const int16_t set = frame->spectrumSet;
  const int32_t musicMode = work->musicMode;
  const float prob = work->musicProb;
  // Bands are checked one at a time. An error in an upper band returns after the lower ones have
  // already been processed and their spectra changed.
  for (int32_t band = 0; band < bands; ++band) {
    AudioVqeVoicePmwfBand* b = s->band[band];
    // 2. Band inputs and integrity.
    if (b == nullptr || !VqeAligned(b, 8)) return -21;
    if (b->magic != kAudioVqeVoicePmwfMagicParam) return -19;
    if (!BandIntact(b)) return -18;
    Work w;
    if (!LayOutWork(scratch, scratchBytes, b->n, &w)) return -35;
    b->routeMode = work->route;
    b->band = band;
    // Stops at the cap because a wrap to 0 would start the warm-up again.
    if (b->frameCounter < kCounterCap) ++b->frameCounter;
    float* y1 = Spectrum(work, set, 0, band);
    if (y1 == nullptr) return -28;
    if (!VqeAligned(y1, 4)) return -29;
    float* y2 = nullptr;
    const int32_t modeMics = (b->prm.mode == 2 && b->mics >= 2 && frame->procMics >= 2) ? 2 : 1;
    if (modeMics == 2) {
      y2 = Spectrum(work, set, 1, band);
      if (y2 == nullptr) return -30;
      if (!VqeAligned(y2, 4)) return -31;
    }
    // Microphones that the filter does not use are still checked, in both spectrum sets, before
    // the band is processed.
    for (int32_t m = modeMics; m < frame->procMics; ++m) {
      for (int16_t t = 0; t < 2; ++t) {
        const float* x = Spectrum(work, t, m, band);
        if (x == nullptr) return -39;
        if (!VqeAligned(x, 4)) return -40;
      }
    }
    // Read again for each band: with scenario type 3, band 0 has rewritten it by the time the
    // upper bands get here.
    const int32_t vadFlag = work->vadFlag;
    // 3. Band 0's voice flag.
    if (band == 0) {
      float sum = 0.0f;
      for (int32_t i = 3; i <= 24; ++i) sum += Pow(y1, i);
      const float e = 10.0f * std::log10(sum + kPmwfEps);
      if (e >= 90.0f) {
        b->voiceFlag = 1;
        b->voiceHang = 50;
      } else {
        // The hang is tested before it is lowered, so after a loud frame sets 50 the flag stays on
        // for 49 quieter frames.
        b->voiceFlag = b->voiceHang > 1 ? 1 : 0;
        if (b->voiceHang > 0) --b->voiceHang;
      }
      // Harmonics found up to the previous frame allow a lower level to count as voice, with a
      // shorter hang.
      if (e > 70.0f && b->harmonicDecision == 1) {
        b->voiceFlag = 1;
        if (b->voiceHang < 30) b->voiceHang = 30;
      }
    }
    const bool voice = band == 0 ? b->voiceFlag != 0 : vadFlag != 0;
    // 4.
    CoreProcess(b, y1, y2, voice, frame->echoFlag, musicMode, prob, work, &w);
    // 5. Music protection.
    const int32_t level = b->prm.level;
    // In music mode 1 the upper bands follow band 0's voice flag, except at level 2, so that the
    // bands switch together.
    const bool ownVoice = (musicMode != 1 || level == 2) ? voice : b0->voiceFlag != 0;
    b->noMcnt = ownVoice ? 0 : static_cast<int16_t>(std::min(b->noMcnt + 1, 100));
    int16_t apply = 1;
    if (musicMode == 1) {
      const float hT = std::max(b->prm.highThreshold, 0.0f);
      const float lT = std::max(b->prm.lowThreshold, 0.0f);
      switch (level) {
        case 1: apply = prob <= hT; break;
        // With a music probability of 0.8 and a threshold of 0.6, the gains are left out at first
        // and return after 50 frames without voice.
        case 3: apply = b->noMcnt >= 50 || prob <= hT; break;
        case 0: apply = prob <= lT; break;
        default: apply = 1; break;
      }
    }
    if (apply != b->lastApply) {
      VQE_LOG(kAudioVqeVoiceLogInfo,
              "w/o nr changed. b %d, curr %d, mode %d, level %d, mProb %.2f, noMcnt: %d, lT %.2f, hT %.2f",
              band, apply, musicMode, level, static_cast<double>(prob), b->noMcnt,
              static_cast<double>(b->prm.lowThreshold), static_cast<double>(b->prm.highThreshold));
      b->lastApply = apply;
    }
    // 6. Gains on every processed microphone of the chosen set.
    if (apply == 1) {
      info->stageMarker = kAudioVqeVoicePmwfMarkGains;
      const int32_t k = b->k;
      float* g = w.xi;  // reused: the applied gain per bin
      float* limit = work->gain[3];
      const float* weight = work->gain[4];
      if (band == 0) {
        for (int32_t i = 0; i <= k; ++i) {
          const float gi = b->gain[i];
          const float r = limit != nullptr ? limit[i] : 1.0f;
          if (frame->ainrSwitch == 0) {
            g[i] = std::min(gi, r);
          } else {
            float rp;
            if (r > 1.0f) {
              rp = 1.0f;
            } else if (r > 0.1f && gi > 0.1f) {
              // Two moderate gains multiply, otherwise the smaller one wins: 0.5 and 0.4 give 0.2,
              // while 0.05 and 0.4 give 0.05.
              rp = r * gi;
            } else {
              rp = std::min(gi, r);
            }
            if (limit != nullptr) limit[i] = rp;
            const float wr = weight != nullptr ? weight[2 * i] : 1.0f;
            const float wi = weight != nullptr ? weight[2 * i + 1] : 1.0f;
            // The weight is complex and only its magnitude limits the gain. The defaults 1 and 1
            // give 1.414, which never limits because rp is at most 1.
            const float wm = std::sqrt(wr * wr + wi * wi);
            g[i] = wm < rp ? wm : rp;
            // Band 0's power ratio, for the upper bands.
            b0->gamma[i] = g[i] * g[i];
          }
        }
      } else {
        for (int32_t i = 0; i <= k; ++i) {
          g[i] = frame->ainrSwitch == 0 ? b->gain[i] : std::min(b->gain[i], b0->gamma[i]);
        }
      }
      // One gain for all microphones keeps the level and phase relations between them.
      for (int32_t m = 0; m < frame->procMics; ++m) {
        float* x = Spectrum(work, set, m, band);
        if (x != nullptr) ScaleSpectrum(x, g, k);
      }
    }
    // 7.
    if (band == 0) ScenarioThreeCheck(b, work, y1);
    // 8. Frame information: mean noise and mean gain.
    float lamSum = 0.0f, gSum = 0.0f;
    for (int32_t i = 0; i < b->k; ++i) {
      lamSum += b->lambda[i];
      gSum += b->gain[i];
    }
    // The sum runs over n / 2 bins, so 2 / n makes it a mean. Entries 0..2 hold the noise per band
    // and 3..5 the gain, which is reported even when it was not applied.
    info->results[band] = 2.0f / static_cast<float>(b->n) * lamSum;
    info->results[3 + band] = 2.0f / static_cast<float>(b->n) * gSum;
  }
  info->stageMarker = kAudioVqeVoicePmwfMarkEnd;
  return 0;
}
