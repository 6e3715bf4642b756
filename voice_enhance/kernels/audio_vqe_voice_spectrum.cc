/*
 * Turns interleaved spectra into powers, recursively smoothed powers and cross spectra, normalised
 * powers and a band level in dB. The public per-bin functions forward to the spectrum table, whose
 * plain entries are the loops in the unnamed namespace. The smoothing loops keep their history in
 * the caller's output array, so that array must hold valid values before the first call. The band
 * level sums powers itself and takes its logarithm through AudioVqeVoiceLnArray.
 */
#include "voice_enhance/kernels/audio_vqe_voice_spectrum.h"

#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/kernels/audio_vqe_voice_math_inl.h"

namespace {

void PowerPlain(const float* spec, float* pow, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float re = spec[2 * k];
    const float im = spec[2 * k + 1];
    pow[k] = re * re + im * im;
  }
}

void PowerEpsPlain(const float* spec, float* pow, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float re = spec[2 * k];
    const float im = spec[2 * k + 1];
    // The offset matters just for near-silent bins: a power of 0 becomes eps, which has a
    // logarithm, while 1.0f + eps rounds back to 1.0f.
    pow[k] = (re * re + im * im) + kAudioVqeVoiceEps;
  }
}

void SmoothPowerPlain(const float* spec, float* smoothed, uint32_t bins,
                      float alpha) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float re = spec[2 * k];
    const float im = spec[2 * k + 1];
    const float p = re * re + im * im;
    // alpha is the weight of the old value: with alpha = 0.9, an old value of 10 and p = 20 the
    // result is 20 + 0.9 * (10 - 20) = 11. An alpha of 0 keeps no history.
    smoothed[k] = p + alpha * (smoothed[k] - p);
  }
}

void SmoothCrossPlain(const float* x, const float* y, float* cross,
                      uint32_t bins, float alpha) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float xr = x[2 * k];
    const float xi = x[2 * k + 1];
    const float yr = y[2 * k];
    const float yi = y[2 * k + 1];
    const float dr = xr * yr + xi * yi;
    // The second spectrum is the conjugated one, so swapping x and y flips this sign. With x equal
    // to y it is 0 and dr is the plain power.
    const float di = xi * yr - xr * yi;
    cross[2 * k] = dr + alpha * (cross[2 * k] - dr);
    cross[2 * k + 1] = di + alpha * (cross[2 * k + 1] - di);
  }
}

void NormPowerPlain(float* out, const float* spec, const float* a,
                    const float* b, uint32_t bins) {
  const uint32_t groups = bins & ~3u;
  for (uint32_t k = 0; k < groups; ++k) {
    const float re = spec[2 * k];
    const float im = spec[2 * k + 1];
    const float p = re * re + im * im;
    float d = a[k] * b[k];
    // Written so that a NaN product also falls back to eps.
    d = d > kAudioVqeVoiceEps ? d : kAudioVqeVoiceEps;
    out[k] = p * vqe_kernel::RecipElement(d);
  }
  // With N/2 + 1 bins and N a multiple of 8, this handles just the last bin. Its result differs
  // from the grouped form when the product is near eps: at exactly eps it divides by 2 eps.
  for (uint32_t k = groups; k < bins; ++k) {
    const float re = spec[2 * k];
    const float im = spec[2 * k + 1];
    const float p = re * re + im * im;
    out[k] = p / (a[k] * b[k] + kAudioVqeVoiceEps);
  }
}

}  // namespace

void AudioVqeVoiceFillSpectrumKernelsPlain(AudioVqeVoiceSpectrumKernelTable* t) {
  t->power = PowerPlain;
  t->powerEps = PowerEpsPlain;
  t->smoothPower = SmoothPowerPlain;
  t->smoothCross = SmoothCrossPlain;
  t->normPower = NormPowerPlain;
}

void AudioVqeVoicePower(const float* spec, float* pow, uint32_t bins) {
  AudioVqeVoiceKernels().spectrum.power(spec, pow, bins);
}

void AudioVqeVoicePowerEps(const float* spec, float* pow, uint32_t bins) {
  AudioVqeVoiceKernels().spectrum.powerEps(spec, pow, bins);
}

void AudioVqeVoiceSmoothPower(const float* spec, float* smoothed, uint32_t bins,
                              float alpha) {
  AudioVqeVoiceKernels().spectrum.smoothPower(spec, smoothed, bins, alpha);
}

void AudioVqeVoiceSmoothCross(const float* x, const float* y, float* cross,
                              uint32_t bins, float alpha) {
  AudioVqeVoiceKernels().spectrum.smoothCross(x, y, cross, bins, alpha);
}

void AudioVqeVoiceNormPower(float* out, const float* spec, const float* a,
                            const float* b, uint32_t bins) {
  AudioVqeVoiceKernels().spectrum.normPower(out, spec, a, b, bins);
}

float AudioVqeVoiceBandLevelDb(const float* pow, uint32_t first, uint32_t last,
                               float c) {
  float sum = 0.0f;
  for (uint32_t k = first; k <= last; ++k) sum += pow[k];
  const float count = static_cast<float>(last - first + 1);
  // Four bins summing to 8 with c = 4 give 8 / (4 * 0.5 * 4) = 1, which is 0 dB.
  float mean = sum / (count * 0.5f * c);
  mean = mean > kAudioVqeVoiceEps ? mean : kAudioVqeVoiceEps;
  // A single value takes the tail path of the array logarithm.
  float ln = 0.0f;
  AudioVqeVoiceLnArray(&mean, &ln, 1);
  // 0.4342945 is log10 of e and converts the natural logarithm.
  return 10.0f * 0.4342945f * ln;
}
