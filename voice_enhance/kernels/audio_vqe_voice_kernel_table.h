// Kernel tables of the voice enhancement. Every hot loop of the frame path
// lives in one of the families below (FFT passes, spectrum routines, vector
// maths, sample and band routines, echo canceller filters, noise reduction
// gains); each family is a table of function pointers
// filled with the plain C++ versions and then overridden by the vector
// versions the processor runs (NEON on ARM; on x86-64 the NEON versions over
// SIMDe's SSE2 emulation where they are faster, and AVX2 versions). The
// choice is made once, on the first call of AudioVqeVoiceKernels(), and never
// changes afterwards.
//
// The plain, NEON and AVX2 tables are also reachable on their own so that the
// checker tests and the benchmarks can run every entry: the NEON versions
// build everywhere (through SIMDe's emulation off ARM); every vector version
// must give the same bits as the plain one for every input.
//
// Arrays of split complex data hold the real parts in one array and the
// imaginary parts in another; interleaved complex data alternate real and
// imaginary parts. Counts are in elements. All functions are pure apart from
// their outputs and may be called from any thread.
#ifndef VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_KERNEL_TABLE_H
#define VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_KERNEL_TABLE_H

#include <cstdint>

// Twiddles of one radix-4 pass of the Stockham FFT: for p < n/4 the factors
// e^(-j 2 pi k p / n), k = 1, 2, 3, as six arrays of n/4 floats.
struct AudioVqeVoiceTwiddles {
  const float* w1r;
  const float* w1i;
  const float* w2r;
  const float* w2i;
  const float* w3r;
  const float* w3i;
};

struct AudioVqeVoiceFftKernelTable {
  // One radix-4 Stockham pass over `points` = n * s split complex values:
  // y[q + s(4p + k)] = W_n^(kp) * (4-point DFT of x[q + s(p + k n/4)])_k.
  // n/4 and s are 1 or multiples of 4; n/4 >= 4 when s is 1.
  void (*radix4)(const float* xr, const float* xi, float* yr, float* yi,
                 const AudioVqeVoiceTwiddles* tw, uint32_t n, uint32_t s);
  // Final radix-2 pass (n = 2): y[q] = x[q] + x[q + s], y[q + s] = x[q] - x[q + s];
  // s is a multiple of 4.
  void (*radix2)(const float* xr, const float* xi, float* yr, float* yi,
                 uint32_t s);
  // count interleaved complex values into split arrays, the imaginary parts
  // multiplied by imSign (1 or -1); count is a multiple of 4.
  void (*deinterleave)(const float* in, float* re, float* im, uint32_t count,
                       float imSign);
  // Split arrays into count interleaved values, imaginary parts times imSign.
  void (*interleave)(const float* re, const float* im, float* out,
                     uint32_t count, float imSign);
  // Forward real-FFT post-processing: from the N/2-point complex spectrum Z
  // (split) to the N/2 + 1 bins of the real spectrum (interleaved, N + 2
  // floats), with the split table of N/4 interleaved factors e^(-j 2 pi i / N).
  void (*realSplit)(const float* zr, const float* zi, const float* table,
                    float* out, uint32_t n);
  // Inverse real-FFT pre-processing: from N + 2 interleaved floats to the
  // conjugate of 2 Z (split), ready for a forward complex transform.
  void (*realMerge)(const float* in, const float* table, float* zr, float* zi,
                    uint32_t n);
};

struct AudioVqeVoiceSpectrumKernelTable {
  // Spectra are interleaved complex arrays of `bins` values.
  void (*power)(const float* spec, float* pow, uint32_t bins);
  void (*powerEps)(const float* spec, float* pow, uint32_t bins);
  void (*smoothPower)(const float* spec, float* smoothed, uint32_t bins,
                      float alpha);
  void (*smoothCross)(const float* x, const float* y, float* cross,
                      uint32_t bins, float alpha);
  void (*normPower)(float* out, const float* spec, const float* a,
                    const float* b, uint32_t bins);
};

struct AudioVqeVoiceMathKernelTable {
  void (*lnArray)(const float* in, float* out, uint32_t count);
  void (*activation)(const float* in, int32_t type, uint32_t count, float* out,
                     float slope);
};

struct AudioVqeVoiceBandKernelTable {
  void (*int16ToFloat)(const int16_t* in, uint32_t count, float* out);
  // out[i] = x[i] * w[i].
  void (*windowMul)(const float* x, const float* w, float* out, uint32_t count);
  // acc[i] = acc[i] + y[i] * w[i].
  void (*overlapAdd)(float* acc, const float* y, const float* w,
                     uint32_t count);
  // x[i] = x[i] * g.
  void (*scale)(float* x, float g, uint32_t count);
  // acc[i] = acc[i] + g * y[i].
  void (*scaleAdd)(float* acc, float g, const float* y, uint32_t count);
  // out[i] = (g0 a[i] + g1 b[i]) + g2 c[i].
  void (*mix3)(const float* a, const float* b, const float* c, float g0,
               float g1, float g2, float* out, uint32_t count);
  // Four-tap sparse filter: y[k] = h0 e[k + 16 - j] + h1 e[k + 12 - j] +
  // h2 e[k + 8 - j] + h3 e[k + 4 - j] over an extended signal whose first 16
  // values are the previous frame's history; j <= 3.
  void (*sparseFir)(const float* ext, float* y, const float* h, uint32_t j,
                    uint32_t count);
  // Truncation toward zero to 32-bit integers, saturating (NaN gives 0).
  void (*floatToInt32)(const float* in, int32_t* out, uint32_t count);
  // Saturation of 32-bit integers to 16 bits.
  void (*int32ToInt16Sat)(const int32_t* in, int16_t* out, uint32_t count);
};

// One partition of the echo canceller's Kalman update, bin by bin (x, e and
// w interleaved; the others one float per bin):
//   t = p mu, dr + j di = t e conj(x), w = w + (dr + j di),
//   p = min(max((p + psi) - t p |x|^2, pMin[band]), pMax),
//   fprod = fprod (1 - t |x|^2), psi = psi + psiSmoothing ((dr^2 + di^2) - psi),
// band 0 below `crossover`, 1 from it on. With `y` set, the updated filter's
// output is summed there as well: y = y + w x with the new w (interleaved,
// as complexMulAcc adds it), so that one step per partition in partition
// order gives filterSum over the updated weights.
struct AudioVqeVoiceKalmanStep {
  float* w;
  float* p;
  float* psi;
  float* fprod;
  const float* x;
  const float* e;
  const float* mu;
  uint32_t crossover;
  float pMin[2];
  float pMax;
  float psiSmoothing;
  float* y;  // null: no output sum
};

// The smoothed cross spectrum of the delay search and its coherence, bin by
// bin (mic, x and cross interleaved, pxx and micPower one float per bin, all
// starting at the first bin searched):
//   cross = a cross + (1 - a) mic conj(x),
//   coherence = |cross|^2 / max(pxx micPower, eps),
// and the bins whose coherence exceeds the threshold (NaN never does): bit
// j % 32 of passMask[j / 32], (bins + 31) / 32 words written.
struct AudioVqeVoiceCoherenceStep {
  const float* mic;
  const float* x;
  const float* pxx;
  const float* micPower;
  float* cross;
  float* coherence;
  uint32_t* passMask;
  float smoothing;  // a
  float eps;
  float threshold;
};

// The normalised step of the echo canceller's NLMS filter, bin by bin (e
// and out interleaved, the others one float per bin): with E = |e|^2,
//   fast = E + fastDecay (fast - E), slow = E + slowDecay (slow - E),
//   g = min(1, sqrt(slow / max(E, eps))) / max(parts pxx + fast, eps),
//   r = g e, out = step min(1, bound / max(|r|, eps)) r.
struct AudioVqeVoiceNlmsStep {
  const float* e;
  const float* pxx;
  float* fastPower;
  float* slowPower;
  float* out;
  float parts;
  float fastDecay;
  float slowDecay;
  float step;
  float bound;
  float eps;
};

// The echo canceller's partitioned filters and delay search: products of
// interleaved spectra per bin. complexMulAcc, conjMulAcc and filterSum take a
// multiple of 4 bins; the other entries any count.
struct AudioVqeVoiceAecKernelTable {
  // y[k] = y[k] + w[k] x[k].
  void (*complexMulAcc)(const float* w, const float* x, float* y, uint32_t bins);
  // w[k] = w[k] + e[k] conj(x[k]).
  void (*conjMulAcc)(const float* e, const float* x, float* w, uint32_t bins);
  // complexMulAcc of every partition in turn: y[k] = y[k] + W_p[k] X_p[k]
  // for p = 0 .. parts-1, W_p at weights + p * stride, X_p at x[p].
  void (*filterSum)(const float* weights, uint32_t stride, const float* const* x, uint32_t parts,
                    float* y, uint32_t bins);
  // mu[k] = mu[k] + p[k] |x[k]|^2.
  void (*powerMulAcc)(const float* p, const float* x, float* mu, uint32_t bins);
  void (*kalmanStep)(const AudioVqeVoiceKalmanStep* s, uint32_t bins);
  void (*nlmsStep)(const AudioVqeVoiceNlmsStep* s, uint32_t bins);
  // Per bin the error with less power, scaled: out[k] = invScale ea[k] when
  // nlmsOnly or |eb[k]|^2 > |ea[k]|^2, else invScale eb[k] (ties take eb).
  void (*chooseError)(const float* ea, const float* eb, int32_t nlmsOnly, float invScale,
                      float* out, uint32_t bins);
  void (*crossCoherence)(const AudioVqeVoiceCoherenceStep* s, uint32_t bins);
  // The smoothed spectra of the residual echo suppression and its detectors
  // (any count of bins):
  // s[k] = keep s[k] + take |a[k]|^2, a interleaved, s one float per bin.
  void (*smoothPower)(float* s, const float* a, float keep, float take, uint32_t bins);
  // s[k] = keep s[k] + take a[k] conj(b[k]), all interleaved.
  void (*smoothCross)(float* s, const float* a, const float* b, float keep, float take,
                      uint32_t bins);
  // c[k] = |cross[k]|^2 / max(pa[k] pb[k], eps), cross interleaved.
  void (*coherence)(const float* cross, const float* pa, const float* pb, float eps, float* c,
                    uint32_t bins);
  // The log spectrum the cepstra start from: out[2k] = AudioVqeVoiceLn(p[k] +
  // add), out[2k + 1] = 0. The logarithm is the shared mantissa polynomial
  // (relative error about 1e-4 against std::log), lane for lane.
  void (*lnPower)(const float* p, float add, float* out, uint32_t bins);
  // Sliding means: out[j] = (c[j] + c[j + 1] + ... + c[j + width - 1]) /
  // width for j < count, each sum taken in index order from 0; width >= 1.
  void (*windowMeans)(const float* c, uint32_t width, float* out, uint32_t count);
  // The output held to the microphone's power, bin by bin (e and d
  // interleaved): where |e|^2 > |d|^2, e = e sqrt(|d|^2 / max(|e|^2, eps)).
  void (*limitToMic)(float* e, const float* d, float eps, uint32_t bins);
  // x[k] = 1 / max(x[k], eps).
  void (*reciprocal)(float* x, float eps, uint32_t bins);
  // Dither of the quiet values: with t = amp table[k], each of x[2k] and
  // x[2k + 1] below `limit` becomes x + t (x interleaved).
  void (*ditherBelow)(float* x, const int16_t* table, float amp, float limit, uint32_t bins);
  // The echo estimate: with r = d[k] - e[k], out[k] = r where |r|^2 >
  // |y[k]|^2, else y[k] (all interleaved).
  void (*louderEcho)(const float* d, const float* e, const float* y, float* out, uint32_t bins);
  // The NLMS update and the output of the updated filter in one pass: for
  // p = 0 .. parts-1, W_p = W_p + e conj(X_p) as conjMulAcc does, and
  // y = y + W_p X_p with the new W_p, in partition order as filterSum adds;
  // W_p at weights + p * stride, X_p at x[p]; bins a multiple of 4.
  void (*updateFilterSum)(const float* e, float* weights, uint32_t stride, const float* const* x,
                          uint32_t parts, float* y, uint32_t bins);
};

// Per-bin gains of the noise reduction and the residual echo suppression;
// `bins` is any count (the vector versions finish the tail one by one).
struct AudioVqeVoiceNrKernelTable {
  // g[k] = min(max(t / (1 + t), floor), 1) with t = max(xi[k], 0): the
  // Wiener gain of an a priori SNR held between a floor and 1 (a negative
  // SNR gives the floor); the quotient through the shared reciprocal
  // estimate with three Newton steps.
  void (*wienerGain)(const float* xi, float floor, float* g, uint32_t bins);
  // spec[2k] *= g[k], spec[2k + 1] *= g[k] on an interleaved spectrum.
  void (*applyGain)(float* spec, const float* g, uint32_t bins);
};

struct AudioVqeVoiceKernelTables {
  AudioVqeVoiceFftKernelTable fft;
  AudioVqeVoiceSpectrumKernelTable spectrum;
  AudioVqeVoiceMathKernelTable math;
  AudioVqeVoiceBandKernelTable band;
  AudioVqeVoiceAecKernelTable aec;
  AudioVqeVoiceNrKernelTable nr;
};

// The tables the frame path uses: AudioVqeVoiceSelectKernels for the
// processor's features (rtc_simd::SimdFeatures()). Chosen once; thread-safe.
const AudioVqeVoiceKernelTables& AudioVqeVoiceKernels();
// The plain tables, and the NEON tables (built on every processor).
const AudioVqeVoiceKernelTables& AudioVqeVoiceKernelsPlain();
const AudioVqeVoiceKernelTables& AudioVqeVoiceKernelsNeon();
// Plain tables overridden by the AVX2 entries; only for a processor with AVX2.
const AudioVqeVoiceKernelTables& AudioVqeVoiceKernelsAvx2();

// Fills `t` for a set of rtc_simd features: the plain entries; on an x86-64
// (SSE2) the NEON entries built over SIMDe for the families where they beat
// the plain ones (FFT, echo canceller, noise reduction); the NEON entries
// where NEON is native; then the AVX2 entries where the processor has AVX2
// (FFT, spectrum powers, echo canceller, noise reduction).
void AudioVqeVoiceSelectKernels(uint32_t features, AudioVqeVoiceKernelTables* t);

// Family fillers, one per implementation file.
void AudioVqeVoiceFillFftKernelsPlain(AudioVqeVoiceFftKernelTable* t);
void AudioVqeVoiceFillSpectrumKernelsPlain(AudioVqeVoiceSpectrumKernelTable* t);
void AudioVqeVoiceFillMathKernelsPlain(AudioVqeVoiceMathKernelTable* t);
void AudioVqeVoiceFillBandKernelsPlain(AudioVqeVoiceBandKernelTable* t);
void AudioVqeVoiceFillFftKernelsNeon(AudioVqeVoiceFftKernelTable* t);
void AudioVqeVoiceFillFftKernelsAvx2(AudioVqeVoiceFftKernelTable* t);
void AudioVqeVoiceFillSpectrumKernelsNeon(AudioVqeVoiceSpectrumKernelTable* t);
// AVX2 entries (power only); leave the table as it is elsewhere than x86-64.
void AudioVqeVoiceFillSpectrumKernelsAvx2(AudioVqeVoiceSpectrumKernelTable* t);
void AudioVqeVoiceFillMathKernelsNeon(AudioVqeVoiceMathKernelTable* t);
void AudioVqeVoiceFillBandKernelsNeon(AudioVqeVoiceBandKernelTable* t);
void AudioVqeVoiceFillAecKernelsPlain(AudioVqeVoiceAecKernelTable* t);
void AudioVqeVoiceFillAecKernelsNeon(AudioVqeVoiceAecKernelTable* t);
// AVX2 entries; leave the table as it is elsewhere than x86-64.
void AudioVqeVoiceFillAecKernelsAvx2(AudioVqeVoiceAecKernelTable* t);
void AudioVqeVoiceFillNrKernelsPlain(AudioVqeVoiceNrKernelTable* t);
void AudioVqeVoiceFillNrKernelsNeon(AudioVqeVoiceNrKernelTable* t);
void AudioVqeVoiceFillNrKernelsAvx2(AudioVqeVoiceNrKernelTable* t);

#endif  // VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_KERNEL_TABLE_H
