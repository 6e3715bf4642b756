// Plain versions of the echo canceller's filter kernels.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math_inl.h"

namespace {

// Per-bin arithmetic for the echo canceller's adaptive filters: applying and updating partitioned
// weights, choosing between two error spectra, and smoothing powers, cross spectra and coherences.
// Spectra are interleaved floats, real part at 2k and imaginary part at 2k + 1, while powers and
// gains have one float per bin. The functions keep no state of their own; what lasts between calls
// lives in the caller's arrays, and many of these are updated in place, so the order of calls
// matters. Other files reach the functions through the table filled at the end.
void ComplexMulAccPlain(const float* w, const float* x, float* y, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float wr = w[2 * k], wi = w[2 * k + 1];
    const float xr = x[2 * k], xi = x[2 * k + 1];
    // Plain complex product, no conjugate: w = 1 + 2i and x = 3 + 4i add -5 + 10i to y.
    y[2 * k] = y[2 * k] + (wr * xr - wi * xi);
    y[2 * k + 1] = y[2 * k + 1] + (wr * xi + wi * xr);
  }
}

void ConjMulAccPlain(const float* e, const float* x, float* w, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float er = e[2 * k], ei = e[2 * k + 1];
    const float xr = x[2 * k], xi = x[2 * k + 1];
    // Multiplies by the conjugate of x, the gradient direction for the weights: e = 1 + 2i and x =
    // 3 + 4i add 11 + 2i.
    w[2 * k] = w[2 * k] + (er * xr + ei * xi);
    w[2 * k + 1] = w[2 * k + 1] + (ei * xr - er * xi);
  }
}

// Adds to y and does not clear it, so the caller sets the starting value. The stride counts
// floats, not complex bins, so it must be at least 2 * bins to keep partitions apart. The inputs
// come as one pointer per partition and need not be adjacent in memory.
void FilterSumPlain(const float* weights, uint32_t stride, const float* const* x, uint32_t parts,
                    float* y, uint32_t bins) {
  for (uint32_t p = 0; p < parts; ++p) {
    ComplexMulAccPlain(weights + static_cast<size_t>(p) * stride, x[p], y, bins);
  }
}

void PowerMulAccPlain(const float* p, const float* x, float* mu, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    mu[k] += p[k] * (x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
  }
}

// One Kalman update of a single partition. The order inside the loop matters: the gain t and the
// new p both come from the old p, and p takes in psi before psi is refreshed.
void KalmanStepPlain(const AudioVqeVoiceKalmanStep* s, uint32_t bins) {
  for (uint32_t b = 0; b < bins; ++b) {
    const int band = b < s->crossover ? 0 : 1;
    const float xr = s->x[2 * b], xi = s->x[2 * b + 1];
    const float er = s->e[2 * b], ei = s->e[2 * b + 1];
    const float x2 = xr * xr + xi * xi;
    const float t = s->p[b] * s->mu[b];
    const float dr = t * (er * xr + ei * xi);
    const float di = t * (ei * xr - er * xi);
    s->w[2 * b] += dr;
    s->w[2 * b + 1] += di;
    // Runs after the weight update, so y receives the output of the new weights. A null y gives
    // the update alone.
    if (s->y != nullptr) {
      const float wr = s->w[2 * b], wi = s->w[2 * b + 1];
      s->y[2 * b] = s->y[2 * b] + (wr * xr - wi * xi);
      s->y[2 * b + 1] = s->y[2 * b + 1] + (wr * xi + wi * xr);
    }
    // This is p * (1 - t * x2) + psi, held between the band's floor and pMax. With p = 0.5, mu =
    // 1, x2 = 1 and psi = 0.01, t is 0.5 and p becomes 0.26. The upper limit is applied last, so
    // it wins if the two ever cross.
    s->p[b] = std::min(std::max(s->p[b] + s->psi[b] - t * s->p[b] * x2, s->pMin[band]), s->pMax);
    // Running product of the shrink factors; the caller sets its start value, and a zero would
    // stay zero.
    s->fprod[b] *= 1.0f - t * x2;
    // Moves psi towards the squared size of the weight change just made, so a filter that is still
    // moving keeps a larger p.
    s->psi[b] += s->psiSmoothing * (dr * dr + di * di - s->psi[b]);
  }
}

void NlmsStepPlain(const AudioVqeVoiceNlmsStep* s, uint32_t bins) {
  for (uint32_t b = 0; b < bins; ++b) {
    const float er = s->e[2 * b], ei = s->e[2 * b + 1];
    const float e = er * er + ei * ei;
    // The old value is weighted by the decay: 0 follows the new power at once, 1 never moves.
    s->fastPower[b] = e + s->fastDecay * (s->fastPower[b] - e);
    s->slowPower[b] = e + s->slowDecay * (s->slowPower[b] - e);
    // Damps sudden error bursts. The slow power already includes this frame; if it is 4 while the
    // error power is 16, root is 0.5. A falling error is capped at 1 and gets no boost.
    const float root = std::min(1.0f, std::sqrt(s->slowPower[b] / std::max(e, s->eps)));
    const float g = root / std::max(s->parts * s->pxx[b] + s->fastPower[b], s->eps);
    const float r = g * er, i = g * ei;
    const float mag = std::sqrt(r * r + i * i);
    // Bounds the size of the output at step * bound and keeps its phase. With mag = 2, bound = 0.5
    // and step = 0.4, lim is 0.1 and the output size is 0.2.
    const float lim = s->step * std::min(1.0f, s->bound / std::max(mag, s->eps));
    s->out[2 * b] = lim * r;
    s->out[2 * b + 1] = lim * i;
  }
}

void ChooseErrorPlain(const float* ea, const float* eb, int32_t nlmsOnly, float invScale,
                      float* out, uint32_t bins) {
  for (uint32_t b = 0; b < bins; ++b) {
    const float pa = ea[2 * b] * ea[2 * b] + ea[2 * b + 1] * ea[2 * b + 1];
    const float pb = eb[2 * b] * eb[2 * b] + eb[2 * b + 1] * eb[2 * b + 1];
    // Decided bin by bin, so the output can mix both errors. On equal power eb is taken, unless
    // nlmsOnly forces ea.
    const float* e = (nlmsOnly != 0 || pb > pa) ? ea : eb;
    out[2 * b] = e[2 * b] * invScale;
    out[2 * b + 1] = e[2 * b + 1] * invScale;
  }
}

void CrossCoherencePlain(const AudioVqeVoiceCoherenceStep* s, uint32_t bins) {
  const float a = s->smoothing;
  float* cs = s->cross;
  // Cleared first because the loop only sets bits. The word count rounds up: 65 bins need 3 words.
  for (uint32_t w = 0; w < (bins + 31) / 32; ++w) s->passMask[w] = 0;
  for (uint32_t j = 0; j < bins; ++j) {
    const float dr = s->mic[2 * j], di = s->mic[2 * j + 1];
    const float xr = s->x[2 * j], xi = s->x[2 * j + 1];
    cs[2 * j] = a * cs[2 * j] + (1.0f - a) * (dr * xr + di * xi);
    cs[2 * j + 1] = a * cs[2 * j + 1] + (1.0f - a) * (di * xr - dr * xi);
    const float num = cs[2 * j] * cs[2 * j] + cs[2 * j + 1] * cs[2 * j + 1];
    // Reads pxx and micPower without updating them, so the caller must have brought both up to
    // date before this call.
    s->coherence[j] = num / std::max(s->pxx[j] * s->micPower[j], s->eps);
    // Strictly above the threshold. Bin 40 sets bit 8 of word 1.
    if (s->coherence[j] > s->threshold) s->passMask[j / 32] |= 1u << (j % 32);
  }
}

void SmoothPowerPlain(float* s, const float* a, float keep, float take, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    // keep and take are separate and need not add up to 1. With s = 10, keep = 0.9, take = 0.1 and
    // a = 3 + 4i, the result is 9 + 2.5 = 11.5.
    s[k] = keep * s[k] + take * (a[2 * k] * a[2 * k] + a[2 * k + 1] * a[2 * k + 1]);
  }
}

void SmoothCrossPlain(float* s, const float* a, const float* b, float keep, float take,
                      uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float ar = a[2 * k], ai = a[2 * k + 1];
    const float br = b[2 * k], bi = b[2 * k + 1];
    // Smooths a times the conjugate of b, so swapping a and b flips the sign of the imaginary
    // part.
    s[2 * k] = keep * s[2 * k] + take * (ar * br + ai * bi);
    s[2 * k + 1] = keep * s[2 * k + 1] + take * (ai * br - ar * bi);
  }
}

void CoherencePlain(const float* cross, const float* pa, const float* pb, float eps, float* c,
                    uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float num = cross[2 * k] * cross[2 * k] + cross[2 * k + 1] * cross[2 * k + 1];
    // Magnitude-squared coherence. It stays within 0 to 1, apart from rounding, only if cross, pa
    // and pb were smoothed with the same factors over the same frames.
    c[k] = num / std::max(pa[k] * pb[k], eps);
  }
}

void LnPowerPlain(const float* p, float add, float* out, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    // The result is laid out as a complex spectrum with a zero imaginary part, so out needs 2 *
    // bins floats.
    out[2 * k] = vqe_kernel::LogForm(p[k] + add, vqe_kernel::kLnL1);
    out[2 * k + 1] = 0.0f;
  }
}

void WindowMeansPlain(const float* c, uint32_t width, float* out, uint32_t count) {
  const float w = static_cast<float>(width);
  for (uint32_t j = 0; j < count; ++j) {
    float sum = 0.0f;
    // Reads c up to index count + width - 2: 3 windows of width 4 need 6 values. The width must be
    // at least 1. Summing each window afresh keeps rounding errors from building up along the
    // spectrum.
    for (uint32_t i = 0; i < width; ++i) sum += c[j + i];
    out[j] = sum / w;
  }
}

void LimitToMicPlain(float* e, const float* d, float eps, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float pe = e[2 * k] * e[2 * k] + e[2 * k + 1] * e[2 * k + 1];
    const float pd = d[2 * k] * d[2 * k] + d[2 * k + 1] * d[2 * k + 1];
    if (pe > pd) {
      // The square root turns a power ratio into an amplitude gain: e = 6 + 8i against d = 3 + 4i
      // gives 0.5, and e becomes 3 + 4i with its phase kept.
      const float g = std::sqrt(pd / std::max(pe, eps));
      e[2 * k] *= g;
      e[2 * k + 1] *= g;
    }
  }
}

void ReciprocalPlain(float* x, float eps, uint32_t bins) {
  // Works in place, and the floor limits the result to 1 / eps.
  for (uint32_t k = 0; k < bins; ++k) x[k] = 1.0f / std::max(x[k], eps);
}

void DitherBelowPlain(float* x, const int16_t* table, float amp, float limit, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float t = amp * static_cast<float>(table[k]);
    for (int c = 0; c < 2; ++c) {
      const float v = x[2 * k + c];
      // Real and imaginary parts are tested separately but share the same t, so one may change
      // while the other stays.
      if (v < limit) x[2 * k + c] = v + t;
    }
  }
}

void LouderEchoPlain(const float* d, const float* e, const float* y, float* out, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float rr = d[2 * k] - e[2 * k], ri = d[2 * k + 1] - e[2 * k + 1];
    // Compares powers but copies the whole pair, so the phase comes from the same source as the
    // size. A tie keeps y.
    const bool useDiff = rr * rr + ri * ri > y[2 * k] * y[2 * k] + y[2 * k + 1] * y[2 * k + 1];
    out[2 * k] = useDiff ? rr : y[2 * k];
    out[2 * k + 1] = useDiff ? ri : y[2 * k + 1];
  }
}

void UpdateFilterSumPlain(const float* e, float* weights, uint32_t stride, const float* const* x,
                          uint32_t parts, float* y, uint32_t bins) {
  for (uint32_t p = 0; p < parts; ++p) {
    float* w = weights + static_cast<size_t>(p) * stride;
    // The weights are updated before they are applied, so y gets the output of the new filter. The
    // error is read again for each partition, so y must not overlap e.
    ConjMulAccPlain(e, x[p], w, bins);
    ComplexMulAccPlain(w, x[p], y, bins);
  }
}

}  // namespace

// The functions have internal linkage, so these pointers are the way in from other files. The
// pointer t is written without a null check.
void AudioVqeVoiceFillAecKernelsPlain(AudioVqeVoiceAecKernelTable* t) {
  t->complexMulAcc = ComplexMulAccPlain;
  t->conjMulAcc = ConjMulAccPlain;
  t->filterSum = FilterSumPlain;
  t->powerMulAcc = PowerMulAccPlain;
  t->kalmanStep = KalmanStepPlain;
  t->nlmsStep = NlmsStepPlain;
  t->chooseError = ChooseErrorPlain;
  t->crossCoherence = CrossCoherencePlain;
  t->smoothPower = SmoothPowerPlain;
  t->smoothCross = SmoothCrossPlain;
  t->coherence = CoherencePlain;
  t->lnPower = LnPowerPlain;
  t->windowMeans = WindowMeansPlain;
  t->limitToMic = LimitToMicPlain;
  t->reciprocal = ReciprocalPlain;
  t->ditherBelow = DitherBelowPlain;
  t->louderEcho = LouderEchoPlain;
  t->updateFilterSum = UpdateFilterSumPlain;
}
