// Kernel family of the voice enhancement's model-based stages: the float
// matrix-vector product of the AI noise reduction's recurrent network, the
// 8-bit quantisation and integer matrix-vector product of the howling
// network, and the per-candidate coherence of the howling delay search.
// These are the loops that dominate those stages' cost per frame.
//
// One table of function pointers, filled with the plain versions and
// overridden by the NEON versions where the processor runs NEON natively,
// chosen once on the first call of AudioVqeVoiceAiKernels(). The NEON table
// builds everywhere (SIMDe off ARM) so the checker can require the same bits
// from both. Every entry is a pure function of its arguments; any thread.
#ifndef VOICE_ENHANCE_NNET_AUDIO_VQE_VOICE_AI_KERNELS_H
#define VOICE_ENHANCE_NNET_AUDIO_VQE_VOICE_AI_KERNELS_H

#include <cstdint>

// What one coherence pass over a candidate's bins found: the bins whose
// magnitude-squared coherence exceeded the threshold, the sum of those
// coherences and the sum of the history powers at those bins.
struct AudioVqeVoiceCoherenceSums {
  uint32_t count;
  float mscSum;
  float powSum;
};

struct AudioVqeVoiceAiKernelTable {
  // y[r] = sum over c of w[r * cols + c] x[c] for r < rows (row-major w).
  // Summation order, shared by every version: four partial sums over the
  // columns c = 4i + lane, combined as (s0 + s1) + (s2 + s3), then the
  // columns after the last group of four added one by one.
  void (*matVecF32)(const float* w, uint32_t rows, uint32_t cols, const float* x, float* y);
  // y[r] = sum over c of w[r * cols + c] x[c] in 32-bit integers (exact).
  void (*matVecS8)(const int8_t* w, uint32_t rows, uint32_t cols, const int8_t* x, int32_t* y);
  // Quantises count values to signed 8-bit with one scale q for all:
  // q = (max(0, largest) - min(0, smallest)) / 127, or 0.1 when that is
  // below 2.2e-16; out[i] = x[i] (1 / q) rounded half away from zero (as
  // floor(|v| + 0.5) with v's sign) and held to -127..127. A NaN gives 0;
  // NaNs are ignored when finding the extremes. Answers q.
  float (*quantizeS8)(const float* x, uint32_t count, int8_t* out);
  // One candidate of the delay search over `bins` bins (a multiple of 4):
  // with X = x[k], Y = y[k] (interleaved complex) and D = X conj(Y), the
  // smoothed cross spectrum becomes S[k] = D + alpha (S[k] - D); the bin's
  // coherence is |S[k]|^2 / max(pxx[k] pyy[k], 2.2e-16) (the quotient through
  // the shared reciprocal estimate with three Newton steps), and the bins above
  // `threshold` are counted and summed into *out (coherences and pyy). Sums
  // run in four lanes (bin 4i + lane) combined as (s0 + s1) + (s2 + s3).
  void (*crossCoherence)(const float* x, const float* y, const float* pxx, const float* pyy,
                         float* cross, uint32_t bins, float alpha, float threshold,
                         AudioVqeVoiceCoherenceSums* out);
};

// The table the frame path uses (plain, or NEON on a NEON processor).
const AudioVqeVoiceAiKernelTable& AudioVqeVoiceAiKernels();
// Both tables, for the checker and the benchmarks.
const AudioVqeVoiceAiKernelTable& AudioVqeVoiceAiKernelsPlain();
const AudioVqeVoiceAiKernelTable& AudioVqeVoiceAiKernelsNeon();

void AudioVqeVoiceFillAiKernelsPlain(AudioVqeVoiceAiKernelTable* t);
void AudioVqeVoiceFillAiKernelsNeon(AudioVqeVoiceAiKernelTable* t);

#endif  // VOICE_ENHANCE_NNET_AUDIO_VQE_VOICE_AI_KERNELS_H
