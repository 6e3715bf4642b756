// Per-bin routines on spectra (N/2 + 1 complex bins, real and imaginary parts
// interleaved): powers, recursive smoothing of powers and cross spectra,
// normalised powers and band levels. The stages call these through the
// functions below, which use the kernel table chosen at start (plain or NEON).
// Pure functions of their arguments; any thread.
#ifndef VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_SPECTRUM_H
#define VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_SPECTRUM_H

#include <cstdint>

// pow[k] = |X[k]|^2.
void AudioVqeVoicePower(const float* spec, float* pow, uint32_t bins);
// pow[k] = |X[k]|^2 + 2.220446e-16.
void AudioVqeVoicePowerEps(const float* spec, float* pow, uint32_t bins);
// P[k] = |X[k]|^2 + alpha (P[k] - |X[k]|^2).
void AudioVqeVoiceSmoothPower(const float* spec, float* smoothed, uint32_t bins,
                              float alpha);
// S[k] = D + alpha (S[k] - D) with D = X[k] conj(Y[k]); S is interleaved.
void AudioVqeVoiceSmoothCross(const float* x, const float* y, float* cross,
                              uint32_t bins, float alpha);
// out[k] = |X[k]|^2 / max(A[k] B[k], eps) in groups of four, and
// |X[k]|^2 / (A[k] B[k] + eps) for the bins after the last group.
void AudioVqeVoiceNormPower(float* out, const float* spec, const float* a,
                            const float* b, uint32_t bins);
// 10 log10(max(sum p[first..last] / ((last - first + 1) 0.5 c), eps)) in dB;
// an all-zero band gives about -156.5 dB. first <= last.
float AudioVqeVoiceBandLevelDb(const float* pow, uint32_t first, uint32_t last,
                               float c);

#endif  // VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_SPECTRUM_H
