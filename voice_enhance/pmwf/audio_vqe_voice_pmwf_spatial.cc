// The two-microphone spatial filter of the PMWF noise reduction: per bin
// the noisy covariance over the last eight frames, a noise covariance for
// the multichannel speech presence and one for the filter, and the
// multichannel Wiener filter referred to microphone 1. Its output keeps
// microphone 1's phase with the filter's magnitude, never louder than
// microphone 1.
#include <algorithm>
#include <cmath>

#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/pmwf/audio_vqe_voice_pmwf.h"

namespace {

constexpr int kRing = kAudioVqeVoicePmwfRing;
constexpr uint32_t kPresenceFrom = 20;

// A 2x2 Hermitian matrix [a, c; conj(c), d].
struct Herm {
  float a, cr, ci, d;
};

struct Cplx {
  float r, i;
};

// Quantities of one bin for the noise covariance v: a priori speech absence
// q (before the neighbourhood rule), psi, xi and beta.
void Measures(const Herm& v, const Herm& y, Cplx y1, Cplx y2, float psi0, float xi0, float* q,
              float* psiOut, float* xiOut, float* betaOut) {
  const float det = std::max(v.a * v.d - (v.cr * v.cr + v.ci * v.ci), 1.0f);
  const float inv = 1.0f / det;
  const Herm m{v.d * inv, -v.cr * inv, -v.ci * inv, v.a * inv};
  // tr(M PhiY) for Hermitian matrices.
  const float tr = std::min(m.a * y.a + m.d * y.d + 2.0f * (m.cr * y.cr + m.ci * y.ci), 100.0f);
  *xiOut = std::max(tr - 2.0f, -0.99f);
  // u = M Y; psi = Y^H u; beta = u^H (PhiY - PhiV) u.
  const Cplx u1{m.a * y1.r + (m.cr * y2.r - m.ci * y2.i), m.a * y1.i + (m.cr * y2.i + m.ci * y2.r)};
  const Cplx u2{(m.cr * y1.r + m.ci * y1.i) + m.d * y2.r, (m.cr * y1.i - m.ci * y1.r) + m.d * y2.i};
  const float psi = (y1.r * u1.r + y1.i * u1.i) + (y2.r * u2.r + y2.i * u2.i);
  const Herm dlt{y.a - v.a, y.cr - v.cr, y.ci - v.ci, y.d - v.d};
  const float cross = dlt.cr * (u1.r * u2.r + u1.i * u2.i) + dlt.ci * (u1.r * u2.i - u1.i * u2.r);
  *betaOut = dlt.a * (u1.r * u1.r + u1.i * u1.i) + dlt.d * (u2.r * u2.r + u2.i * u2.i) +
             2.0f * cross;
  *psiOut = psi;
  *q = 0.0f;
  if (psi < psi0) {
    if (tr < 2.0f) {
      *q = 0.99f;
    } else if (tr < xi0) {
      *q = std::min((xi0 - tr) / std::max(xi0 - 2.0f, 2e-16f), 0.99f);
    }
  }
}

// P2 of every bin for the noise covariances v; `work` holds 3 (K + 2) floats.
void PresenceAll(AudioVqeVoicePmwfBand* b, const Herm* v, const Herm* y, const float* y1,
                 const float* y2, float* p2, float* work) {
  const int32_t k = b->k;
  float* psi = work;
  float* xi = work + (k + 2);
  float* beta = work + 2 * (k + 2);
  float* q = p2;  // q first, then P2 in place
  for (int32_t i = 0; i < k; ++i) {
    Measures(v[i], y[i], {y1[2 * i], y1[2 * i + 1]}, {y2[2 * i], y2[2 * i + 1]}, b->prm.psi0,
             b->prm.xi0, &q[i], &psi[i], &xi[i], &beta[i]);
  }
  // 17-value moving mean of psi over bins i - 7 .. i + 9 (edges padded).
  auto at = [&](int32_t j) { return psi[std::min(std::max(j, 0), k - 1)]; };
  for (int32_t i = 0; i < k; ++i) {
    float s = 0.0f;
    for (int32_t j = i - 7; j <= i + 9; ++j) s += at(j);
    if (s / 17.0f > b->prm.psi0) q[i] = 0.0f;
  }
  for (int32_t i = 0; i < k; ++i) {
    const float r = q[i] / (1.0f - q[i] + 2e-16f);
    const float e = AudioVqeVoiceExp(std::max(-beta[i] / (1.0f + xi[i] + 2e-16f), -80.0f));
    p2[i] = 1.0f / (1.0f + r * (1.0f + xi[i]) * e);
  }
}

}  // namespace

void AudioVqeVoicePmwfSpatial(AudioVqeVoicePmwfBand* b, const float* y1, const float* y2, float* z,
                              float* p2, float* scratch) {
  const int32_t k = b->k;
  const int32_t bins = k + 2;
  const uint32_t slot = b->frameCounter % kRing;
  const uint32_t prevSlot = (slot + kRing - 1) % kRing;
  float* work = scratch;
  Herm* phiY = reinterpret_cast<Herm*>(scratch + 3 * bins);
  Herm* vUse = phiY + bins;
  // 1. This frame's covariance entries.
  for (int32_t i = 0; i < k; ++i) {
    const float r1 = y1[2 * i], i1 = y1[2 * i + 1], r2 = y2[2 * i], i2 = y2[2 * i + 1];
    b->ringY11[i * kRing + slot] = r1 * r1 + i1 * i1;
    b->ringY12r[i * kRing + slot] = r1 * r2 + i1 * i2;
    b->ringY12i[i * kRing + slot] = i1 * r2 - r1 * i2;
    b->ringY22[i * kRing + slot] = r2 * r2 + i2 * i2;
  }
  float* v11 = b->phiV;
  float* v12r = b->phiV + bins;
  float* v12i = b->phiV + 2 * bins;
  float* v22 = b->phiV + 3 * bins;
  for (int32_t i = 0; i < k; ++i) {
    // 2. Eight-frame sums, plain and weighted by the absence of speech.
    float s[4] = {}, sw[4] = {}, wsum = 0.0f;
    for (int f = 0; f < kRing; ++f) {
      const int32_t at = i * kRing + f;
      const float wt = 1.0f - b->ringP1[at];
      const float e[4] = {b->ringY11[at], b->ringY12r[at], b->ringY12i[at], b->ringY22[at]};
      for (int c = 0; c < 4; ++c) {
        s[c] += e[c];
        sw[c] += wt * e[c];
      }
      wsum += wt;
    }
    phiY[i] = Herm{1.0f + s[0] / 8.0f, s[1] / 8.0f, s[2] / 8.0f, 1.0f + s[3] / 8.0f};
    // 3. Noise covariance for the presence estimate.
    const float keep = wsum > 3.0f ? 0.2f : 0.99f;
    const float add = wsum > 3.0f ? 0.1f : 0.00125f;
    v11[i] = keep * v11[i] + add * sw[0];
    v12r[i] = keep * v12r[i] + add * sw[1];
    v12i[i] = keep * v12i[i] + add * sw[2];
    v22[i] = keep * v22[i] + add * sw[3];
  }
  const float gMin = b->prm.gMin;
  if (b->frameCounter >= kPresenceFrom) {
    // 4. First pass with PhiV, 5. second pass with PhiV leaning to this frame.
    for (int32_t i = 0; i < k; ++i) vUse[i] = Herm{v11[i], v12r[i], v12i[i], v22[i]};
    PresenceAll(b, vUse, phiY, y1, y2, p2, work);
    for (int32_t i = 0; i < k; ++i) {
      const float prev = b->ringP2[i * kRing + prevSlot];
      const float m = 0.92f + 0.08f * (0.6f * prev + 0.4f * p2[i]);
      const int32_t at = i * kRing + slot;
      vUse[i] = Herm{m * v11[i] + (1.0f - m) * b->ringY11[at],
                     m * v12r[i] + (1.0f - m) * b->ringY12r[at],
                     m * v12i[i] + (1.0f - m) * b->ringY12i[at],
                     m * v22[i] + (1.0f - m) * b->ringY22[at]};
    }
    PresenceAll(b, vUse, phiY, y1, y2, p2, work);
    for (int32_t i = 0; i < k; ++i) {
      b->ringP2[i * kRing + slot] = p2[i] > 0.3f ? p2[i] : gMin;
    }
    // 6. Presence that is high nowhere in its neighbourhood is dropped.
    const int32_t n = b->n;
    auto ring = [&](int32_t bin, int lag) {
      if (bin < 0 || bin >= k) return 0.0f;
      return b->ringP2[bin * kRing + (slot + kRing - static_cast<uint32_t>(lag)) % kRing];
    };
    for (int32_t j = n / 32; j < 5 * n / 16 && j < k; ++j) {
      float sum = 0.0f;
      for (int lag = 2; lag <= 4; ++lag) {
        for (int32_t i = j - 5; i <= j + 4; ++i) sum += ring(i, lag);
      }
      for (int lag = 0; lag <= 1; ++lag) {
        for (int32_t i = j - 4; i <= j - 2; ++i) sum += ring(i, lag);
        for (int32_t i = j + 2; i <= j + 4; ++i) sum += ring(i, lag);
      }
      if (sum < 4.0f) b->ringP2[j * kRing + slot] = gMin;
    }
    for (int32_t i = 0; i < k; ++i) p2[i] = b->ringP2[i * kRing + slot];
  } else {
    for (int32_t i = 0; i < k; ++i) {
      b->ringP2[i * kRing + slot] = 0.0f;
      p2[i] = 0.0f;
    }
  }
  p2[k] = p2[k + 1] = 0.0f;
  // 7. Noise covariance for the filter.
  float* n11 = b->phiN;
  float* n12r = b->phiN + bins;
  float* n12i = b->phiN + 2 * bins;
  float* n22 = b->phiN + 3 * bins;
  for (int32_t i = 0; i < k; ++i) {
    float s[4] = {};
    for (int f = 0; f < kRing; ++f) {
      const int32_t at = i * kRing + f;
      const float wt = 1.0f - b->ringP2[at];
      s[0] += wt * b->ringY11[at];
      s[1] += wt * b->ringY12r[at];
      s[2] += wt * b->ringY12i[at];
      s[3] += wt * b->ringY22[at];
    }
    n11[i] = 0.95f * n11[i] + 0.00625f * s[0];
    n12r[i] = 0.95f * n12r[i] + 0.00625f * s[1];
    n12i[i] = 0.95f * n12i[i] + 0.00625f * s[2];
    n22[i] = 0.95f * n22[i] + 0.00625f * s[3];
  }
  // 8. Filter, 9. magnitude onto microphone 1's phase.
  for (int32_t i = 0; i < k; ++i) {
    const Herm& y = phiY[i];
    const float h = 1.0f / std::max(y.a * y.d - (y.cr * y.cr + y.ci * y.ci), 1.0f);
    const float d11 = y.a - n11[i], dr = y.cr - n12r[i], di = y.ci - n12i[i];
    const float w1r = h * (d11 * y.d - dr * y.cr - di * y.ci);
    const float w1i = h * (dr * y.ci - di * y.cr);
    const float w2r = h * (y.a * dr - d11 * y.cr);
    const float w2i = h * (y.a * di - d11 * y.ci);
    b->filt[i] = w1r;
    b->filt[bins + i] = w1i;
    b->filt[2 * bins + i] = w2r;
    b->filt[3 * bins + i] = w2i;
    const float r1 = y1[2 * i], i1 = y1[2 * i + 1], r2 = y2[2 * i], i2 = y2[2 * i + 1];
    const float zr = (w1r * r1 - w1i * i1) + (w2r * r2 - w2i * i2);
    const float zi = (w1r * i1 + w1i * r1) + (w2r * i2 + w2i * r2);
    const float p1 = r1 * r1 + i1 * i1;
    const float g = std::sqrt(std::min((zr * zr + zi * zi) / std::max(p1, 2.2204e-16f), 1.0f));
    z[2 * i] = r1 * g;
    z[2 * i + 1] = i1 * g;
  }
  z[2 * k] = y1[2 * k];
  z[2 * k + 1] = y1[2 * k + 1];
}
