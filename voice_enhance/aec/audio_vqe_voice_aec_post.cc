// Residual echo suppression gain and the canceller's outputs: dominant echo
// slot, coherence gain, echo estimate, near-end pitch, the echo power
// estimate and its shaping, the cepstrally smoothed Wiener gain, output
// trackers, the time-domain output of microphone 0 and the upper bands.
#include "voice_enhance/aec/audio_vqe_voice_aec_post.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice_enhance/aec/audio_vqe_voice_aec_delay.h"
#include "voice_enhance/aec/audio_vqe_voice_aec_detect.h"
#include "voice_enhance/band/audio_vqe_voice_band.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

constexpr float kGainFloor = 0.0316f;
constexpr float kPitchPeak = 0.36f;
constexpr float kDitherAmp = 16.0f * 3.1622777f / 32768.0f;  // 16 x 10^(10/20) / 32768
constexpr int kDitherTable = 384;
constexpr int32_t kFrameCap = 1 << 30;

// Cepstral smoothing factors of quefrencies 0..15 (pairs in the high half).
const float kCepTable[16] = {0.0f, 0.0f, 0.0f, 0.0f,  0.0f, 0.0f,  0.1f,  0.4f,
                             0.6f, 0.8f, 0.8f, 0.85f, 0.9f, 0.95f, 0.95f, 0.997f};

float PostPow(const float* x, uint32_t k) { return x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]; }

// Uniform pseudo-random values over -32767..32767, built once.
const int16_t* Dither() {
  static const struct Table {
    int16_t v[kDitherTable];
    Table() : v() {
      uint32_t s = 0x1234567u;
      for (int16_t& x : v) {
        s = s * 1103515245u + 12345u;
        x = static_cast<int16_t>(static_cast<int32_t>((s >> 8) % 65535u) - 32767);
      }
    }
  } table;
  return table.v;
}

struct Scratch {
  float* x;      // dithered reference copy, N + 2
  float* px;
  float* pd;
  float* pe;
  float* py;
  float* a;      // N + 2
  float* b;      // N + 2
  float* c;      // N + 2
  float* r;      // residual estimate R
  float* g1;     // G1 / gains
  float* g2i;
  float* f;      // factor array
  float* tmp;
  float* e1;     // N + 2
};

void Bind(Scratch* w, float* base, uint32_t n) {
  const uint32_t stride = (n + 2 + 3) & ~3u;
  float** slots[] = {&w->x, &w->px, &w->pd, &w->pe, &w->py, &w->a, &w->b,
                     &w->c, &w->r,  &w->g1, &w->g2i, &w->f, &w->tmp, &w->e1};
  for (size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); ++i) *slots[i] = base + i * stride;
}

// The Kalman partition of microphone 0's first unit with the most weight
// energy over the main band; the reference spectrum at its slot.
const float* DominantX(AudioVqeVoiceAecState* s) {
  const AecGeometry& g = s->geo;
  const AecKalmanFilter& kf = s->units[0][0].kalman;
  const uint32_t lo = g.k / 32, hi = static_cast<uint32_t>(0.45 * g.k);
  int32_t best = 0;
  float bestE = -1.0f;
  for (int32_t p = 0; p < kf.partitions; ++p) {
    const float* w = kf.weights + static_cast<size_t>(p) * (g.n + 2);
    float e = 0.0f;
    for (uint32_t i = lo; i < hi; ++i) e += PostPow(w, i);
    if (e > bestE) {
      bestE = e;
      best = p;
    }
  }
  const int32_t offset = kf.partitions > 0 ? kf.offset[best] : 0;
  const int ref = (s->param.refMixMode == 2 && s->refNum >= 2) ? 1 : 0;
  return s->specHist[ref] + AecSlot(s, s->bulkDelay + offset) * (g.n + 2);
}

void Powers(const float* x, float* p, uint32_t k) {
  AudioVqeVoiceKernels().spectrum.power(x, p, k);
  p[k] = p[k + 1] = 0.0f;
}

// Step 2: suppression of what in E is coherent with the far end. Its
// smoothed spectra follow every frame; `apply` says whether the gain is
// applied to E in this frame.
void CoherenceGain(AudioVqeVoiceAecState* s, const float* d, float* e, Scratch* w, bool apply) {
  const AecGeometry& g = s->geo;
  AecPostArrays& a = s->pa;
  AecPostState& p = s->post;
  p.dither = p.dither * 31821u + 13849u;
  const int16_t* tab = Dither();
  const uint32_t at = p.dither % 128u;
  // Bins from 256 on take no dither, and below it at + i stays inside the
  // table (at < 128, 128 + 256 = kDitherTable).
  static_assert(128 + 256 <= kDitherTable, "dither index must stay in the table");
  const uint32_t dithered = std::min<uint32_t>(g.k, 256);
  AudioVqeVoiceKernels().aec.ditherBelow(w->x, tab + at, kDitherAmp, 2.0f, dithered);
  // Every bin's smoothed spectra and both coherences first (each bin reads
  // only its own values, so the passes give what one loop would), then the
  // gain.
  const AudioVqeVoiceAecKernelTable& kt = AudioVqeVoiceKernels().aec;
  kt.smoothPower(a.gSxx, w->x, 0.9f, 0.1f, g.k);
  kt.smoothPower(a.gSdd, d, 0.9f, 0.1f, g.k);
  kt.smoothPower(a.gSee, e, 0.9f, 0.1f, g.k);
  kt.smoothCross(a.gXd, w->x, d, 0.9f, 0.1f, g.k);
  kt.smoothCross(a.gXe, w->x, e, 0.9f, 0.1f, g.k);
  float* cxdAll = w->g1;
  float* cxeAll = w->g2i;
  if (!apply) return;
  kt.coherence(a.gXd, a.gSxx, a.gSdd, kAecEps, cxdAll, g.k);
  kt.coherence(a.gXe, a.gSxx, a.gSee, kAecEps, cxeAll, g.k);
  for (uint32_t i = 0; i < g.k; ++i) {
    const float cxd = cxdAll[i];
    const float cxe = cxeAll[i];
    const float cap = i < 96 ? 0.95f : 0.98f;
    float gain = 1.0f - std::min(std::max(cxe, cxe * (1.0f + 1.5f * (cxd - cxe))), cap);
    gain = std::max(gain, 0.05f);
    e[2 * i] *= gain;
    e[2 * i + 1] *= gain;
  }
  e[2 * g.k] = e[2 * g.k + 1] = 0.0f;
}

// Step 4: near-end pitch from the cepstrum of E (0 when none).
int16_t NearPitch(AudioVqeVoiceAecState* s, const float* pe, Scratch* w, void* fftScratch) {
  const AecGeometry& g = s->geo;
  AudioVqeVoiceKernels().aec.lnPower(pe, kAecEps, w->a, g.k);
  w->a[2 * g.k] = w->a[2 * g.k - 2] - 4.0f;
  w->a[2 * g.k + 1] = 0.0f;
  AudioVqeVoiceIfft(w->b, w->a, &s->fft, fftScratch);
  const float inv = 1.0f / static_cast<float>(g.n);
  const uint32_t last = std::min<uint32_t>(227, g.k);
  for (uint32_t q = 39; q <= last; ++q) {
    if (w->b[q] * inv > kPitchPeak) return static_cast<int16_t>(q + 1);
  }
  return 0;
}

// Step 6: echo power estimate with its release.
void EchoPower(AudioVqeVoiceAecState* s, Scratch* w, void* fftScratch) {
  const AecGeometry& g = s->geo;
  AecPostArrays& a = s->pa;
  for (uint32_t i = 0; i <= g.k; ++i) {
    w->a[2 * i] = i < g.k ? w->py[i] : 0.0f;
    w->a[2 * i + 1] = 0.0f;
  }
  AudioVqeVoiceIfft(w->b, w->a, &s->fft, fftScratch);
  const float inv = 1.0f / static_cast<float>(g.n);
  for (uint32_t t = 0; t < g.n; ++t) w->b[t] = std::max(w->b[t] * inv, 0.0f);
  AudioVqeVoiceFft(w->c, w->b, &s->fft, fftScratch);
  const float lift = (s->farPresent != 0 && s->nearLoud == 0) ? 1.0f : 0.2f;
  const uint32_t from = static_cast<uint32_t>(0.05625 * g.k);
  const float c = s->post.echoPresent != 0 ? 0.8f : 0.6f;
  for (uint32_t i = 0; i < g.k; ++i) {
    float pw = w->py[i];
    if (i >= from) pw = std::max(pw, lift * std::fabs(w->c[2 * i]));
    pw *= a.wres[i];
    a.release[i] = s->post.frames == 1 ? pw : c * a.release[i] + (1.0f - c) * pw;
    a.lambdaE[i] = std::max(pw, a.release[i]);
  }
}

float RatioLevelDb(const float* r, uint32_t lo, uint32_t hi) {
  float sum = 0.0f;
  for (uint32_t i = lo; i <= hi; ++i) sum += r[i];
  return 10.0f * std::log10(std::max(sum / static_cast<float>(hi - lo + 1), kAecEps));
}

// Residual shaping, steps 1 to 3: the residual estimate R, this frame's
// path gain and residual ratio with echo flag A, and the smoothed update of
// the path gain and ratio.
void UpdatePathGain(AudioVqeVoiceAecState* s, Scratch* w) {
  const uint32_t k = s->geo.k;
  AecPostArrays& a = s->pa;
  AecPostState& p = s->post;
  // 1. Residual estimate R.
  for (uint32_t i = 0; i < k; ++i) {
    const float gx = a.pathGain[i] * w->px[i];
    const float d = std::sqrt(gx) - std::sqrt(w->py[i]);
    float r = std::max(std::min(d * d, gx), 0.0f);
    if (p.restartHoldB > 0) r = std::max(r, 0.1f * w->px[i]);
    w->r[i] = r;
    a.lambdaSm[i] = 0.9f * a.lambdaSm[i] + 0.1f * a.lambdaE[i];
  }
  // 2. Path gain and residual ratio of this frame, and echo flag A.
  for (uint32_t i = 0; i < k; ++i) {
    w->g1[i] = std::max((a.sdd[i] - a.nLambda[i]) / std::max(a.sxx[i], 1.0f), 0.00001f);
    w->g2i[i] = std::max((a.see[i] - a.nLambda[i]) / std::max(a.lambdaSm[i], 1.0f), 0.00001f);
  }
  const uint32_t lo = k / 20 + 1, hi = k / 4;
  const float e = RatioLevelDb(a.pathGain, lo, hi);
  const float f = RatioLevelDb(w->g1, lo, hi);
  const float g2 = RatioLevelDb(a.ratio, lo, hi);
  const float h = RatioLevelDb(w->g2i, lo, hi);
  const bool below = p.updates < 10 ? f < -30.0f : f < e;
  p.echoA8 = (below && !(p.echoDominant != 0 && p.micActive != 0) && p.lx > 10.0f) ? 1 : 0;
  p.level = f;
  // 3. Smoothing factor and the update of G and G2.
  float b = 1.0f;
  if (p.echoA8 != 0 && std::fabs(p.lx - p.farTalkLevel) <= 15.0f && p.lx > 10.0f) {
    b = p.updates == 0 ? 0.0f : 0.9f;
  }
  float al;
  if (p.residualAboveNoise == 0) {
    al = 1.0f;
  } else if (p.nearDecision == 0 && p.lx > 10.0f && p.restartHoldA == 0) {
    al = 0.6f;
  } else if (p.updates < 10) {
    al = b;
  } else if (f < e && b != 1.0f) {
    al = 0.6f;
  } else if (h - g2 > 5.0f) {
    al = 1.0f;
  } else if (h - g2 > 3.0f && b < 0.98f) {
    al = 0.98f;
  } else {
    al = b;
  }
  if (al < 1.0f) {
    const uint32_t split = k / 20 + 2;
    for (uint32_t i = 0; i < k; ++i) {
      if (i < split && p.echoFlagB == 0) continue;
      a.pathGain[i] = al * a.pathGain[i] + (1.0f - al) * w->g1[i];
      a.ratio[i] = al * a.ratio[i] + (1.0f - al) * w->g2i[i];
    }
    p.updates = std::min(p.updates + 1, kFrameCap);
  }
}

// Residual shaping, step 4: the correction d.
float ResidualCorrection(AudioVqeVoiceAecState* s, const Scratch* w) {
  const uint32_t k = s->geo.k;
  AecPostArrays& a = s->pa;
  AecPostState& p = s->post;
  float sumGl = 0.0f, sumR = 0.0f;
  for (uint32_t i = static_cast<uint32_t>(0.075 * k); i <= k / 4; ++i) {
    sumGl += a.ratio[i] * a.lambdaE[i];
    sumR += w->r[i];
  }
  p.residualRun = sumGl > 2.0f * sumR ? std::min(p.residualRun + 1, kFrameCap) : 0;
  float dCorr = p.residualRun > 10 ? std::min(1.0f, 2.0f * sumR / std::max(sumGl, kAecEps)) : 1.0f;
  if (p.modeValue == 0.8f) dCorr = 1.0f;
  return dCorr;
}

// Residual shaping, step 5: the band factors.
void BandFactors(AudioVqeVoiceAecState* s, Scratch* w) {
  const AecGeometry& g = s->geo;
  const uint32_t k = g.k;
  AecPostArrays& a = s->pa;
  AecPostState& p = s->post;
  const uint32_t edges[5] = {static_cast<uint32_t>(0.15 * k), static_cast<uint32_t>(0.3 * k) + 2,
                             static_cast<uint32_t>(0.375 * k) + 1, static_cast<uint32_t>(0.45 * k) + 1,
                             std::min<uint32_t>(static_cast<uint32_t>(0.85 * k) + 2, k)};
  if (p.echoA8 != 0 && p.nearDecision == 0 && p.lx > std::max(10.0f, p.farTalkLevel - 10.0f) &&
      p.restartHoldA == 0) {
    for (int band = 0; band < 4; ++band) {
      const uint32_t b0 = edges[band], b1 = edges[band + 1] - 1;
      const float farDb = AecLevelDb(w->px, b0, b1, g.w);
      if (farDb <= 10.0f) continue;
      for (uint32_t i = b0; i <= b1; ++i) {
        w->tmp[i] = i <= static_cast<uint32_t>(0.45 * k) ? std::max(a.see[i] - a.nLambda[i], 0.0f)
                                                         : a.see[i] - a.nLambda[i];
      }
      const float lvl = AecLevelDb(w->tmp, b0, b1, g.w);
      p.bandTracker[band] = lvl > p.bandTracker[band] ? 0.9f * p.bandTracker[band] + 0.1f * lvl
                                                      : 0.99f * p.bandTracker[band] + 0.01f * lvl;
      const float over = p.bandTracker[band] - 35.0f;
      p.bandFactor[band] = over < 5.0f ? 1.0f : 0.2f * over;
    }
  }
}

// Residual shaping, step 6: the factor array, applied to lambda_e.
void ApplyFactorArray(AudioVqeVoiceAecState* s, Scratch* w, float dCorr) {
  const uint32_t k = s->geo.k;
  AecPostArrays& a = s->pa;
  AecPostState& p = s->post;
  const bool music = s->musicMode != 0;
  for (uint32_t i = 0; i <= k; ++i) w->f[i] = 1.0f;
  if (!music) {
    const float m = p.mxdS;
    if (s->headsetState == 0 && m >= 10.0f && m < 15.0f) {
      for (uint32_t i = k / 80 + 1; i < k; ++i) {
        if (i <= static_cast<uint32_t>(0.375 * k)) {
          w->f[i] *= 1.5f + 0.5f * (m - 10.0f);
        } else if (i <= static_cast<uint32_t>(0.75 * k)) {
          w->f[i] *= 3.5f + 1.5f * (m - 10.0f);
        } else {
          w->f[i] *= 0.5f + 0.5f * (m - 10.0f);
        }
      }
    } else if (p.nearDecision == 0) {
      const float v = p.erle3 < 10.0f ? std::max(5.0f - 0.4f * p.erle3, 1.0f)
                                      : (p.restartHoldA > 1 ? 2.0f : 1.0f);
      for (uint32_t i = static_cast<uint32_t>(0.075 * k) + 1; i < k; ++i) w->f[i] = v;
    } else if (p.updates > 20 && ((p.modeValue == 0.8f && p.shortTail == 0) || p.modeValue == 0.6f)) {
      const auto span = [&](uint32_t from, uint32_t to, float factor) {
        for (uint32_t i = from; i <= to && i < k; ++i) w->f[i] = std::min(factor * dCorr * a.ratio[i], 1.0f);
      };
      span(static_cast<uint32_t>(0.0375 * k) + 1, static_cast<uint32_t>(0.075 * k), 0.5f);
      span(static_cast<uint32_t>(0.075 * k) + 1, static_cast<uint32_t>(0.15 * k), 1.0f);
      span(static_cast<uint32_t>(0.15 * k) + 1, static_cast<uint32_t>(0.3 * k), p.bandFactor[0]);
      span(static_cast<uint32_t>(0.3 * k) + 2, static_cast<uint32_t>(0.375 * k), p.bandFactor[1]);
      span(static_cast<uint32_t>(0.375 * k) + 1, static_cast<uint32_t>(0.45 * k), p.bandFactor[2]);
      span(static_cast<uint32_t>(0.45 * k) + 1, static_cast<uint32_t>(0.85 * k), p.bandFactor[3]);
    } else if (p.nearDecision == 1) {
      if (s->headsetState == 0) {
        for (uint32_t i = k / 80 + 1; i < k; ++i) w->f[i] *= 0.0001f;
      } else {
        for (uint32_t i = k / 80 + 1; i < k; ++i) {
          w->f[i] *= i <= static_cast<uint32_t>(0.45 * k) ? 0.01f : 3.0f;
        }
      }
    }
    if (p.echoDominant != 0) {
      if (p.cLow < 0.6f) {
        for (uint32_t i = 0; i <= static_cast<uint32_t>(0.075 * k); ++i) w->f[i] = 0.01f;
      } else if (p.cLow < 0.7f) {
        for (uint32_t i = 0; i <= k / 20 + 1; ++i) w->f[i] = 0.05f;
      }
    }
  }
  for (uint32_t i = 0; i < k; ++i) a.lambdaE[i] *= w->f[i];
}

// Residual shaping, step 7: the residual estimate as a lower bound.
void ResidualFloor(AudioVqeVoiceAecState* s, const Scratch* w) {
  const uint32_t k = s->geo.k;
  AecPostArrays& a = s->pa;
  AecPostState& p = s->post;
  const float q = (p.updates > 20 && p.nearDecision == 0 && p.echoOnly != 0 && p.coherentEcho != 0 &&
                   p.dtState == 1)
                      ? 1.0f
                      : 0.0f;
  for (uint32_t i = static_cast<uint32_t>(0.075 * k); i < k / 2; ++i) {
    a.lambdaE[i] = std::max(a.lambdaE[i], q * w->r[i]);
  }
  if (p.restartHoldB > 0) {
    for (uint32_t i = 0; i < k; ++i) a.lambdaE[i] = std::max(a.lambdaE[i], w->r[i]);
  }
}

// Residual shaping, step 8: the global factors.
void GlobalFactors(AudioVqeVoiceAecState* s) {
  const AecGeometry& g = s->geo;
  const uint32_t k = g.k;
  AecPostArrays& a = s->pa;
  AecPostState& p = s->post;
  const AudioVqeVoiceAecParam& prm = s->param;
  const bool music = s->musicMode != 0;
  const float low = static_cast<float>(prm.suppressLow) / 1000.0f;
  const float high = static_cast<float>(prm.suppressHigh) / 1000.0f;
  const float over = static_cast<float>(prm.overSuppress) / 100.0f;
  const float resLow = static_cast<float>(prm.residualLow) / 1000.0f;
  const float resHigh = static_cast<float>(prm.residualHigh) / 1000.0f;
  const uint32_t cross = static_cast<uint32_t>(prm.crossoverHz * g.n / 16000u);
  const bool mid = p.mxdS > 10.0f && p.mxdS < 15.0f;
  if (s->headsetState == 0 && !music && prm.highCut == 0 && mid) {
    const float fct = std::min({low, high, 0.1f});
    for (uint32_t i = 0; i < k; ++i) a.lambdaE[i] *= fct;
  } else if (s->headsetState == 1) {
    const float fct = p.echoPathChange == 0 ? std::min(over / 5.0f, 1.8f) : std::min({low, high, 0.8f});
    for (uint32_t i = 0; i < k; ++i) a.lambdaE[i] *= fct;
  } else if (s->headsetState == 2) {
    const float fct = std::min({low, high, 0.001f});
    for (uint32_t i = 0; i < k; ++i) a.lambdaE[i] *= fct;
  } else if (p.echoPathChange != 0 && p.residualHold == 0) {
    for (uint32_t i = 0; i < k; ++i) {
      a.lambdaE[i] *= i < cross ? low : high;
      if (a.wres[i] > 0.15f) a.lambdaE[i] *= 2.5f * a.wres[i] + 1.5f;
    }
  } else if (p.mxdS > 15.0f || p.restartHoldB > 0) {
    for (uint32_t i = 0; i < k; ++i) a.lambdaE[i] *= over;
  } else {
    const float capHigh = music ? 5.0f : 2.0f;
    const float capMid = music ? 4.0f : 1.0f;
    for (uint32_t i = 0; i < k; ++i) {
      float fct;
      if (a.wres[i] > 0.3f) {
        fct = std::min(over, capHigh);
      } else if (a.wres[i] > 0.15f) {
        fct = std::min(over, capMid);
      } else {
        fct = i < cross ? resLow : resHigh;
      }
      a.lambdaE[i] *= fct;
    }
  }
  if (s->farPresent != 0 && s->nearLoud == 0) {
    for (uint32_t i = 0; i < k; ++i) a.lambdaE[i] *= 20.0f;
  }
  if (music && s->headsetState == 0) {
    for (uint32_t i = 0; i < k; ++i) {
      if (i <= k / 10) {
        a.lambdaE[i] *= 7.5f;
      } else if (i <= static_cast<uint32_t>(0.1875 * k)) {
        a.lambdaE[i] *= 12.5f;
      } else if (i <= static_cast<uint32_t>(0.625 * k)) {
        a.lambdaE[i] *= 10.0f;
      }
    }
  }
}

// Step 8: residual shaping of lambda_e.
void ShapeResidual(AudioVqeVoiceAecState* s, Scratch* w) {
  UpdatePathGain(s, w);
  const float dCorr = ResidualCorrection(s, w);
  BandFactors(s, w);
  ApplyFactorArray(s, w, dCorr);
  ResidualFloor(s, w);
  GlobalFactors(s);
}

// Cepstral smoothing of the low half (bins 0..K/2 - 1): xi for those bins.
void SmoothLowHalf(AudioVqeVoiceAecState* s, Scratch* w, const float* pe1, void* fftScratch) {
  const uint32_t k = s->geo.k;
  const uint32_t half = k / 2;
  AudioVqeVoiceFftObject* fftK = &s->fftK;
  AudioVqeVoiceKernels().aec.lnPower(pe1, kAecEps, w->a, half);
  w->a[2 * half] = w->a[2 * half - 2] - 4.0f;
  w->a[2 * half + 1] = 0.0f;
  AudioVqeVoiceIfft(w->b, w->a, fftK, fftScratch);
  const float inv = 1.0f / static_cast<float>(k);
  float* cs = s->pa.cs1;
  float* plain = w->b;       // smoothed copy
  float* weighted = w->c;    // copy with the pitch weight
  const float t = s->post.pitchWeight;
  const uint32_t top = std::max<uint32_t>(half, 17);
  for (uint32_t q = 0; q <= half; ++q) {
    const float raw = plain[q] * inv;
    const float f = q < 16 ? kCepTable[q] : 0.997f;
    float v = q < top ? f * cs[q] + (1.0f - f) * raw : raw;
    float vw = v;
    if (q >= 15 && q < half && raw > kPitchPeak) {
      cs[q] = 0.0f;
      v = raw;
      vw = raw * t;
    } else {
      cs[q] = v;
    }
    plain[q] = v;
    weighted[q] = vw;
  }
  for (uint32_t q = 1; q < half; ++q) {
    plain[k - q] = plain[q];
    weighted[k - q] = weighted[q];
  }
  AudioVqeVoiceFft(w->a, weighted, fftK, fftScratch);
  AudioVqeVoiceFft(w->e1, plain, fftK, fftScratch);
  const float* lam = s->pa.lambdaE;
  for (uint32_t i = 0; i < half; ++i) {
    const float lw = i < k / 4 ? w->a[2 * i] : w->e1[2 * i];
    s->pa.xi[i] = AudioVqeVoiceExp(std::min(lw, 80.0f)) / std::max(lam[i], kAecEps);
  }
}

// Cepstral smoothing of the whole band for the high half: xi for bins
// K/2..K - 1.
void SmoothHighHalf(AudioVqeVoiceAecState* s, Scratch* w, const float* pe1, void* fftScratch) {
  const AecGeometry& g = s->geo;
  const uint32_t k = g.k;
  AudioVqeVoiceKernels().aec.lnPower(pe1, kAecEps, w->a, k);
  w->a[2 * k] = w->a[2 * k - 2] - 4.0f;
  w->a[2 * k + 1] = 0.0f;
  AudioVqeVoiceIfft(w->b, w->a, &s->fft, fftScratch);
  const float inv = 1.0f / static_cast<float>(g.n);
  float* cs = s->pa.cs2;
  for (uint32_t q = 0; q <= k; ++q) {
    const float raw = w->b[q] * inv;
    const float f = q < 32 ? kCepTable[q / 2] : 0.997f;
    cs[q] = f * cs[q] + (1.0f - f) * raw;
    w->b[q] = cs[q];
  }
  for (uint32_t q = 1; q < k; ++q) w->b[g.n - q] = w->b[q];
  AudioVqeVoiceFft(w->a, w->b, &s->fft, fftScratch);
  for (uint32_t i = k / 2; i < k; ++i) {
    s->pa.xi[i] = AudioVqeVoiceExp(std::min(w->a[2 * i], 80.0f)) / std::max(s->pa.lambdaE[i], kAecEps);
  }
}

// Whether the canceller has evidence of its echo path. Before it, the
// linear filters' echo estimate D - E is what they have fitted of whatever
// the microphone held (in double talk, mostly the near talker), which the
// suppressor would take for echo, and the coherence gain's statistics span
// too few frames to measure anything. Evidence is any of:
//  - the delay estimator holds a candidate whose coherence counter exceeds
//    10: microphone and delayed far end were coherent for more than ten
//    frames (the count at which a delay may compete);
//  - the first unit of microphone 0 has learnt its path: the uncertainty
//    of its Kalman filter's echo estimate over the main band has fallen to
//    a tenth of its start (or to twice the state uncertainty's floor, when
//    that is higher);
//  - a second of far end has passed without either: a path the filter
//    cannot learn (a far end far under the near talker) must not keep the
//    suppressor off for good.
// A filter without Kalman partitions has no such measure: it is never held.
//
// The Kalman filter's uncertainty falls as far as the far end outweighs
// the filter's smoothed error power. In a silent room that error is nil
// until the echo arrives, so the far end's first frame gives the evidence;
// in a room with steady noise it never falls below the noise, and once the
// echo arrives it holds the echo not yet learnt as well (about as loud as
// the far end through a close loudspeaker): the evidence then waits for
// the delay estimator's ten coherent frames or the second, 120 to 300 ms
// of far talker (see QuietAtTheFarEndsStart for what covers that room).
bool EchoPathEvidence(const AudioVqeVoiceAecState* s) {
  const AecPostState& p = s->post;
  const AecDelayEstimator& d = s->delay;
  for (int32_t i = 0; i < d.candidates && i < kAecMaxCandidates; ++i) {
    if (d.counter[i] > 10) return true;
  }
  const AecKalmanFilter& kf = s->units[0][0].kalman;
  const int32_t second = 1000 / static_cast<int32_t>(s->geo.blockMs);
  if (kf.partitions <= 0 || kf.p == nullptr || p.farFramesWaiting >= second) return true;
  // The uncertainty of the echo estimate this frame, sum of P |X|^2 over
  // the partitions and the main band, against what it was at the start
  // (P = 1): weighted by the far end's own spectrum, so that a far end
  // that excites a few bins only (a tone) is learnt in those bins.
  const uint32_t k = s->geo.k;
  const uint32_t lo = k / 32, hi = static_cast<uint32_t>(0.45 * k);
  float spread = 0.0f, power = 0.0f;
  for (int32_t q = 0; q < kf.partitions; ++q) {
    const float* pq = kf.p + static_cast<size_t>(q) * (k + 2);
    const float* xq = kf.x[q];
    if (xq == nullptr) continue;
    for (uint32_t i = lo; i <= hi; ++i) {
      const float px = xq[2 * i] * xq[2 * i] + xq[2 * i + 1] * xq[2 * i + 1];
      spread += pq[i] * px;
      power += px;
    }
  }
  const float learnt = std::max(0.1f, 2.0f * std::max(kf.pMin[0], kf.pMin[1]));
  return power > 0.0f && spread <= learnt * power;
}

// Microphone 0's level this frame (its main band, as the detectors read
// it) for the quiet-start rule below, with its recent history and floor.
// The frames before the analysis window has filled hold that much less of
// the signal: their level is raised by the window energy they lack, so
// that a steady noise reads steady from the first frame.
void FollowMicLevel(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  const AecGeometry& g = s->geo;
  float level = p.ld;
  const uint32_t filled = static_cast<uint32_t>(p.frames) * g.h;
  if (filled < g.w && level > kAecLevelFloorDb) {
    const float* win = AudioVqeVoiceAnalysisWindow(g.n);
    float all = 0.0f, part = 0.0f;
    for (uint32_t t = 0; t < g.w; ++t) {
      all += win[t] * win[t];
      if (t >= g.w - filled) part += win[t] * win[t];
    }
    if (part > 0.0f) level -= 10.0f * std::log10(part / all);
  }
  // The floor follows the level down at once and up by 2 dB a second: the
  // steady noise under speech, and a noise that grows.
  const float rise = 0.002f * static_cast<float>(g.blockMs);
  p.micFloor = p.frames == 1 ? level : std::min(level, p.micFloor + rise);
  p.micLevels[p.frames % kAecMicLevels] = level;
}

// Whether microphone 0 held nothing but its steady noise as the far end
// began: within 3 dB of its floor in every frame of the last 200 ms (or
// since the canceller started, when that is shorter, but at least one
// analysis window), during the far end's first 50 ms. Nobody talks near
// the microphone then, so the suppressor harms no one by acting on
// whatever its filters have fitted, and the echo, which arrives after the
// far end with the path's delay, is suppressed from its first frame as in
// a silent room. A near talker keeps the microphone above its floor (a
// pause between words is shorter than 200 ms), and so does an echo that
// arrives with the far end's first frame or a noise that is not steady:
// those wait for evidence of the echo path.
bool QuietAtTheFarEndsStart(const AudioVqeVoiceAecState* s) {
  const AecPostState& p = s->post;
  const int32_t blockMs = static_cast<int32_t>(s->geo.blockMs);
  if (p.farTracker <= 20.0f || p.farFramesWaiting >= std::max(50 / blockMs, 1)) return false;
  const int32_t window = static_cast<int32_t>((s->geo.w + s->geo.h - 1) / s->geo.h);
  if (p.frames < window) return false;
  const int32_t span = std::min(std::min(200 / blockMs, kAecMicLevels), p.frames);
  float loudest = p.micLevels[p.frames % kAecMicLevels];
  for (int32_t i = 1; i < span; ++i) {
    loudest = std::max(loudest, p.micLevels[(p.frames - i) % kAecMicLevels]);
  }
  return loudest <= p.micFloor + 3.0f;
}

// Whether the two suppression steps act from this frame on (kept until
// the next initialisation). Until they do, the final gain is 1 and the
// coherence gain is not applied; the detectors, trackers and the coherence
// statistics run all the same, so both start from warm statistics. They
// act once the canceller has evidence of its echo path (looked for before
// the coherence gain, with the filters of this frame), or at once when the
// microphone held only its steady noise as the far end began (after the
// detectors, with this frame's levels).
void AwaitEchoPathEvidence(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  if (p.suppressorActs != 0) return;
  if (p.farTracker > 20.0f) p.farFramesWaiting = std::min(p.farFramesWaiting + 1, kFrameCap);
  if (EchoPathEvidence(s)) p.suppressorActs = 1;
}

void AwaitQuietStart(AudioVqeVoiceAecState* s) {
  AecPostState& p = s->post;
  if (p.suppressorActs != 0) return;
  FollowMicLevel(s);
  if (QuietAtTheFarEndsStart(s)) p.suppressorActs = 1;
}

// Step 9: the suppression gain, applied to E.
void Gain(AudioVqeVoiceAecState* s, float* e, Scratch* w, void* fftScratch) {
  const AecGeometry& g = s->geo;
  const uint32_t k = g.k;
  AecPostArrays& a = s->pa;
  AecPostState& p = s->post;
  // 1. Decision-directed estimate from the half-wave rectified output.
  AudioVqeVoiceIfft(w->b, e, &s->fft, fftScratch);
  const float inv = 1.0f / static_cast<float>(g.n);
  for (uint32_t t = 0; t < g.n; ++t) w->b[t] = std::max(w->b[t] * inv, 0.0f);
  AudioVqeVoiceFft(w->c, w->b, &s->fft, fftScratch);
  const AudioVqeVoiceNrKernelTable& nr = AudioVqeVoiceKernels().nr;
  for (uint32_t i = 0; i < k; ++i) {
    const float ar = w->c[2 * i], ai = w->c[2 * i + 1];
    const float dr = e[2 * i] - ar, di = e[2 * i + 1] - ai;
    const float num = 0.5f * (ar * ar + ai * ai + dr * dr + di * di);
    a.xi[i] = 0.2f * a.xi[i] + 0.8f * num / std::max(a.lambdaE[i], kAecEps);
  }
  nr.wienerGain(a.xi, kGainFloor, w->g1, k);
  std::memcpy(w->e1, e, 2 * k * sizeof(float));
  nr.applyGain(w->e1, w->g1, k);
  // 2. Pitch weight; 3, 4. cepstral smoothing of the first gain's output.
  p.pitchWeight = p.echoPathChange != 0 ? static_cast<float>(s->param.pitchPeakWeight) / 10.0f : 1.0f;
  float* pe1 = w->tmp;
  for (uint32_t i = 0; i < k; ++i) pe1[i] = PostPow(w->e1, i);
  SmoothLowHalf(s, w, pe1, fftScratch);
  SmoothHighHalf(s, w, pe1, fftScratch);
  // 5. Gain.
  float* gain = a.gain;
  nr.wienerGain(a.xi, kGainFloor, gain, k);
  // 6. Low-band cut when the gain collapses over most of 300..1200 Hz.
  const uint32_t lo = k * 300 / 8000, hi = k * 1200 / 8000;
  const int32_t runNeed = static_cast<int32_t>((hi - lo) / 4.0 + 0.5);
  int32_t run = 0, total = 0;
  uint32_t cut = k - 1;
  for (uint32_t j = lo; j < hi; ++j) {
    if (gain[j + 1] < 0.05f) {
      ++run;
      ++total;
    } else if (run < runNeed) {
      run = 0;
    } else {
      cut = j + 1;
    }
  }
  if (total > static_cast<int32_t>(k * 1200 / 16000) && run > runNeed) {
    for (uint32_t i = std::min(cut, hi); i < k; ++i) gain[i] = 0.0f;
  }
  // 7. Final gain.
  float conv = 1.0f;
  const bool limitByConvergence = ((p.echoA8 != 0 || p.echoFlagB != 0) && p.echoPathChange == 0) ||
                                  (p.mxdS >= 20.0f && s->headsetState == 0);
  const bool held = p.suppressorActs == 0;
  for (uint32_t i = 0; i < k; ++i) {
    float g2 = gain[i] * gain[i];
    if (limitByConvergence) {
      conv = 1.0f;
      for (int u = 0; u < s->unitsPerMic; ++u) {
        const AecKalmanFilter& kf = s->units[0][u].kalman;
        if (kf.f != nullptr && kf.partitions > 0) conv *= kf.f[i];
      }
      g2 = std::min(g2, conv);
    }
    if (s->param.highCut != 0 && i >= static_cast<uint32_t>(0.625 * k)) g2 = 0.0f;
    if (s->farPresent != 0 && s->nearLoud == 0 && i >= static_cast<uint32_t>(0.3 * k)) {
      float x = g2;
      for (int r = 0; r < 5; ++r) x *= x;  // g2^32
      g2 = x;
    }
    // No suppression without a far end, nor before the suppressor may act
    // (see AwaitEchoPathEvidence).
    if (p.farTracker <= 20.0f || held) g2 = 1.0f;
    gain[i] = g2;
  }
  // 8. Apply.
  nr.applyGain(e, gain, k);
  float mean = 0.0f;
  for (uint32_t i = 0; i < k; ++i) mean += gain[i];
  p.meanGain = mean / static_cast<float>(k);
}

// Step 10: output trackers and the previous-frame values.
void OutputTrackers(AudioVqeVoiceAecState* s, const float* e) {
  const AecGeometry& g = s->geo;
  AecPostState& p = s->post;
  const uint32_t lo = g.k / 32, hi = static_cast<uint32_t>(0.45 * g.k);
  float sum = 0.0f;
  for (uint32_t i = lo; i <= hi; ++i) sum += PostPow(e, i);
  const float mean = sum / static_cast<float>(hi - lo + 1);
  p.outPowS = 0.7f * p.outPowS + 0.3f * mean;
  const float norm = 0.5f * static_cast<float>(g.w);
  p.oi = 10.0f * std::log10(std::max(mean / norm, kAecEps));
  p.os = 10.0f * std::log10(std::max(p.outPowS / norm, kAecEps));
  // The noise level n over the same band as the output and microphone
  // levels it is compared with (not Ln, which covers the echo band only).
  const float n = std::max(AecLevelDb(s->pa.nLambda, lo, hi, g.w), -20.0f);
  p.silentRun = (p.meanGain < 0.1f && p.os < 0.0f) ? std::min(p.silentRun + 1, kFrameCap) : 0;
  if (p.silentRun > 5) {
    p.outSilence = 1;
  } else if (p.oi > p.micActiveLevel - 8.0f && p.micActiveCount > 20 && n < p.micActiveLevel &&
             p.oi >= n) {
    p.outSilence = 2;
  } else {
    p.outSilence = 0;
  }
  // The same averages as the detectors keep: only while the far end plays.
  if (p.lx > 10.0f) {
    if (p.outSilence == 1) AecUpdateEchoAverages(s);
    if (p.oi > 20.0f || (p.oi < 0.0f && p.meanGain > 0.2f)) AecUpdateDoubleTalkAverages(s);
  }
  p.prevCMax = p.cMax;
  p.prevCMin = p.cMin;
  p.prevErle1 = p.erle1;
  p.prevErle2 = p.erle2;
  p.prevLel = p.lel;
  p.prevLd = p.ld;
  p.prevPitch = p.pitch;
}

}  // namespace

uint32_t AecPostScratchFloats(uint32_t n) { return 14 * ((n + 2 + 3) & ~3u) + 16; }

void AecPostReset(AudioVqeVoiceAecState* s) {
  std::memset(&s->post, 0, sizeof(s->post));
  AecDetectorsReset(s);
  AecPostState& p = s->post;
  p.bandFactor[0] = 1.0f;
  p.bandFactor[1] = 1.0f;
  p.bandFactor[2] = 2.0f;
  p.bandFactor[3] = 3.0f;
  p.pitchWeight = static_cast<float>(s->param.pitchPeakWeight) / 10.0f;
}

void AecPostSetParam(AudioVqeVoiceAecState* s) {
  s->post.pitchWeight = static_cast<float>(s->param.pitchPeakWeight) / 10.0f;
}

void AecPostFilter(AudioVqeVoiceAecState* s, const AecPostIo& io, float* scratch, void* fftScratch) {
  const AecGeometry& g = s->geo;
  const uint32_t k = g.k;
  AecPostState& p = s->post;
  AecPostArrays& a = s->pa;
  Scratch w;
  Bind(&w, scratch, g.n);
  p.frames = std::min(p.frames + 1, kFrameCap);
  float* e = io.post0;
  // 1. Dominant echo slot.
  const float* x = DominantX(s);
  std::memcpy(w.x, x, (g.n + 2) * sizeof(float));
  // 2. Coherence gain (loudspeaker only). Its smoothed spectra follow
  // every frame: frozen while the far end is silent, they would meet the
  // far end's first frames empty, and the coherence of one frame's spectra
  // is 1 in every bin, which takes the near talker down by 26 dB at each
  // start of far speech. The gain itself is applied only with a far end
  // (the far-end tracker above 20 dB; below it the final gain is 1
  // everywhere and the coherence with the dithered silence is chance
  // alone) and once the suppressor may act (see AwaitEchoPathEvidence):
  // before the canceller has evidence of its echo path, with a far end
  // only just begun, its spectra of the far end hold a few frames, whose
  // coherence with anything is near 1 by construction, not a measure of
  // echo.
  AwaitEchoPathEvidence(s);
  if (s->headsetState == 0) {
    CoherenceGain(s, io.d0, e, &w, p.farTracker > 20.0f && p.suppressorActs != 0);
  }
  // 3. Echo estimate.
  AudioVqeVoiceKernels().aec.louderEcho(io.d0, e, io.echo0, a.echo, k);
  a.echo[2 * k] = a.echo[2 * k + 1] = 0.0f;
  Powers(x, w.px, k);
  Powers(io.d0, w.pd, k);
  Powers(e, w.pe, k);
  Powers(a.echo, w.py, k);
  // 4. Near-end pitch.
  p.pitch = NearPitch(s, w.pe, &w, fftScratch);
  // 5. Detectors and states.
  const AecDetectInput in{x, io.d0, e, a.echo, w.px, w.pd, w.pe, w.py};
  AecDetectors(s, in, w.tmp);
  AwaitQuietStart(s);
  // 6. Echo power estimate; 7. marker.
  EchoPower(s, &w, fftScratch);
  io.info->stageMarker = kAudioVqeVoiceAecMarkPost;
  // 8. Residual shaping.
  ShapeResidual(s, &w);
  // 9. Gain.
  io.info->stageMarker = kAudioVqeVoiceAecMarkGain;
  Gain(s, e, &w, fftScratch);
  // 10, 11.
  OutputTrackers(s, e);
  AecHeadsetMachine(s);
  io.info->stageMarker = kAudioVqeVoiceAecMarkEnd;
  s->nlmsOnly = p.farTracker <= 30.0f ? 1 : 0;
  // 12. The other outputs follow output 0's suppression.
  for (int32_t o = 1; o < std::min(io.outputs, 14); ++o) {
    float* out = io.post[o];
    if (out == nullptr) continue;
    for (uint32_t i = 0; i < k; ++i) {
      const float r = std::sqrt(PostPow(e, i) / (io.postBeforeLimit[i] + kAecEps));
      out[2 * i] *= r;
      out[2 * i + 1] *= r;
    }
  }
}

void AecPostStatistics(AudioVqeVoiceAecState* s, const float* d0, float* scratch) {
  const AecGeometry& g = s->geo;
  AecPostArrays& a = s->pa;
  AecPostState& p = s->post;
  Scratch w;
  Bind(&w, scratch, g.n);
  const float* x = DominantX(s);
  Powers(x, w.px, g.k);
  const AudioVqeVoiceAecKernelTable& kt = AudioVqeVoiceKernels().aec;
  kt.smoothPower(a.sxx, x, 0.9f, 0.1f, g.k);
  kt.smoothPower(a.sdd, d0, 0.9f, 0.1f, g.k);
  kt.smoothCross(a.sxd, x, d0, 0.9f, 0.1f, g.k);
  kt.coherence(a.sxd, a.sxx, a.sdd, kAecEps, a.cxd, g.k);
  p.lx = std::max(AecLevelDb(w.px, g.k / 32, static_cast<uint32_t>(0.45 * g.k), g.w), -20.0f);
  AecCoherenceStats(s);
}

void AecSynthesise(AudioVqeVoiceAecState* s, const float* prio0, float* timeOut, float* work,
                   void* fftScratch) {
  const AecGeometry& g = s->geo;
  std::memcpy(work, prio0, (g.n + 2) * sizeof(float));
  work[g.n] = work[g.n + 1] = 0.0f;
  AudioVqeVoiceIfft(work, work, &s->fft, fftScratch);
  const float* win = AudioVqeVoiceSynthesisWindow(g.n);
  const float inv = 1.0f / static_cast<float>(g.n);
  float* ola = s->pa.overlap;
  for (uint32_t t = 0; t < g.w; ++t) ola[t] += work[t] * inv * (win != nullptr ? win[t] : 1.0f);
  std::memcpy(timeOut, ola, g.h * sizeof(float));
  std::memmove(ola, ola + g.h, (g.w - g.h) * sizeof(float));
  std::memset(ola + (g.w - g.h), 0, g.h * sizeof(float));
}

bool AecUpperBandsSkipScaling(const AudioVqeVoiceAecState* s, const float* out0Band0) {
  const AecPostState& p = s->post;
  if (s->headsetState != 0 || s->musicMode != 0 || s->param.highCut != 0) return false;
  if (p.mxdS < 10.0f || p.mxdS > 15.0f) return false;
  float sum = 0.0f;
  for (uint32_t i = 3; i <= 159 && i < s->geo.k; ++i) sum += PostPow(out0Band0, i);
  return std::sqrt(sum) / 10000.0f > 2.0f;
}

void AecUpperBands(AudioVqeVoiceAecState* s, const float* mic0Band0, const float* out0Band0,
                   const float* mic1, const float* mic2, float* up1, float* up2) {
  const AecGeometry& g = s->geo;
  std::memcpy(up1, mic1, g.n * sizeof(float));
  std::memcpy(up2, mic2, g.n * sizeof(float));
  if (s->param.postFilterMode != 1 || AecUpperBandsSkipScaling(s, out0Band0)) return;
  float c = 0.0f;
  for (uint32_t i = g.k / 2; i < g.k; ++i) {
    c += std::sqrt(PostPow(out0Band0, i) / (PostPow(mic0Band0, i) + kAecEps));
  }
  c /= static_cast<float>(g.k - g.k / 2);
  const float c2 = c * c;
  for (uint32_t i = 0; i < g.n; ++i) {
    up1[i] *= c2;
    up2[i] *= c2;
  }
}
