/*
 * Finds the pitch of a power spectrum and marks the bins that lie on its harmonics. The log powers
 * become a cepstrum, the quefrency offsets are scored, the scores are blended with a memory from
 * the previous frame, and the winning offset gives the pitch from which the mask is built. Mask
 * runs that do not stand out from the valleys beside them are cleared again. The analyser must be
 * initialised and then fed frame by frame, since the pitch memory lives in it; the cepstral
 * voicing test keeps no such state.
 */
#include "voice_enhance/pmwf/audio_vqe_voice_harmonic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

// Normalisation of the cepstrum per quefrency offset j (quefrency 19 + j).
const float kNorm[kAudioVqeVoicePitchOffsets] = {
    0.11517f, 0.11300f, 0.10871f, 0.10851f, 0.10686f, 0.10769f, 0.10559f, 0.10627f, 0.10475f,
    0.10696f, 0.10624f, 0.10769f, 0.10634f, 0.10946f, 0.10846f, 0.10983f, 0.10906f, 0.11046f,
    0.10804f, 0.10969f, 0.10677f, 0.10792f, 0.10493f, 0.10516f, 0.10244f, 0.10277f, 0.09939f,
    0.09957f, 0.09673f, 0.09690f, 0.09377f, 0.09438f, 0.09227f, 0.09231f, 0.09074f, 0.09138f,
    0.08844f, 0.08895f, 0.08650f, 0.08718f, 0.08493f, 0.08604f, 0.08425f, 0.08532f, 0.08254f,
    0.08266f, 0.08117f, 0.08116f, 0.07916f, 0.07903f, 0.07709f, 0.07739f, 0.07583f, 0.07560f,
    0.07421f, 0.07390f, 0.07207f, 0.07197f, 0.07077f, 0.07048f, 0.06873f, 0.06874f, 0.06748f,
    0.06683f, 0.06562f, 0.06480f, 0.06314f, 0.06286f, 0.06218f, 0.06171f, 0.06097f, 0.06058f,
    0.06014f, 0.05992f, 0.05952f, 0.05923f, 0.05862f, 0.05814f, 0.05815f, 0.05768f, 0.05759f,
    0.05727f, 0.05695f, 0.05679f, 0.05651f, 0.05639f, 0.05643f, 0.05654f, 0.05641f, 0.05629f,
    0.05607f, 0.05574f, 0.05591f, 0.05594f, 0.05587f, 0.05568f, 0.05574f, 0.05538f, 0.05537f,
    0.05552f, 0.05533f};

// Score curve, entry d = 1..71 at index d - 1.
const float kCurve[71] = {
    0.002009f, 0.002011f, 0.002015f, 0.00202f, 0.002028f, 0.002038f, 0.002053f, 0.002072f,
    0.002098f, 0.002131f, 0.002175f, 0.00223f,  0.0023f,   0.002388f, 0.002498f, 0.002634f,
    0.002804f, 0.003014f, 0.003274f, 0.003597f, 0.004f,    0.004505f, 0.00514f,  0.005946f,
    0.006977f, 0.008306f, 0.01004f,  0.01231f,  0.01533f,  0.01939f,  0.0249f,   0.03244f,
    0.04286f,  0.05737f,  0.07763f,  0.1059f,   0.1452f,   0.1986f,   0.2691f,   0.3578f,
    0.4619f,   0.5741f,   0.6831f,   0.7784f,   0.8537f,   0.908f,    0.9445f,   0.9676f,
    0.9817f,   0.9899f,   0.9945f,   0.9971f,   0.9985f,   0.9992f,   0.9996f,   0.9998f,
    0.9999f,   1.0f,      1.0f,      1.0f,      1.0f,      1.0f,      1.0f,      1.0f,
    1.0f,      1.0f,      1.0f,      1.0f,      1.0f,      1.0f,      1.0f};

constexpr int kFirstQuefrency = 19;
constexpr float kVoicingThreshold = 0.2f;

float* AlignUp(float* p) {
  return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t{15});
}

// Selection of step 6: which harmonic runs are kept.
void KeepRuns(const float* p, int32_t l, float factor, uint8_t* mask, float* sums) {
  // Running sums S[m] = P[0] + ... + P[m].
  float acc = 0.0f;
  for (int32_t m = 0; m < l; ++m) {
    acc += p[m];
    sums[m] = acc;
  }
  // Rises and falls in order; at most one per two bins.
  int32_t rise[kAudioVqeVoiceHarmonicMaxBins / 2 + 2];
  int32_t fall[kAudioVqeVoiceHarmonicMaxBins / 2 + 2];
  int32_t rises = 0, falls = 0;
  for (int32_t i = 1; i < l; ++i) {
    if (mask[i] != 0 && mask[i - 1] == 0) rise[rises++] = i;
    if (mask[i] == 0 && mask[i - 1] != 0) fall[falls++] = i;
  }
  if (rises == 0) return;
  // The closing rise at L with the sum S[L - 1].
  rise[rises] = l;
  // The closing rise lies at l, one past the last sum, so the index is clamped and S[l - 1] is
  // read for it.
  const auto sumAt = [&](int32_t idx) { return sums[std::min(idx, l - 1)]; };
  const auto valley = [&](int32_t m) {
    // The first rise is at least 1, so the division is defined. The sum covers bins 1..rise[0]: a
    // first rise at 4 gives the mean of P[1] to P[4].
    if (m == 0) return (sumAt(rise[0]) - p[0]) / static_cast<float>(rise[0]);
    const int32_t width = rise[m] - fall[m - 1];
    return width > 0 ? (sumAt(rise[m]) - sumAt(fall[m - 1])) / static_cast<float>(width) : 0.0f;
  };
  bool strong[kAudioVqeVoiceHarmonicMaxBins / 2 + 3] = {};
  for (int32_t m = 0; m < falls && m < rises; ++m) {
    const int32_t width = fall[m] - rise[m];
    const float peak = width > 0 ? (sumAt(fall[m]) - sumAt(rise[m])) / static_cast<float>(width)
                                 : 0.0f;
    strong[m] = peak > factor * std::max(valley(m), valley(m + 1));
  }
  bool kept[kAudioVqeVoiceHarmonicMaxBins / 2 + 3] = {};
  for (int32_t m = 0; m < falls && m < rises; ++m) {
    if (m == 0) {
      // A run survives when it and a direct neighbour are both strong. Strong flags 1, 1, 0, 1
      // keep runs 0 and 1 and drop run 3; a lone run is dropped too.
      kept[0] = strong[0] && strong[1];
    } else {
      kept[m] = strong[m] && (strong[m - 1] || strong[m + 1]);
    }
  }
  int32_t run = 0;  // rises at or before bin i
  for (int32_t i = 0; i < l; ++i) {
    while (run < rises && rise[run] <= i) ++run;
    if (mask[i] == 0) continue;
    const int32_t r = std::min(std::max(run, 1), l) - 1;
    // A run still open at the last bin has no fall, so its peak was never measured and its bins
    // are cleared.
    const bool hasFall = r < falls;
    if (!hasFall || !kept[r]) mask[i] = 0;
  }
}

}  // namespace

uint32_t AudioVqeVoiceHarmonicFftBytes(uint32_t n) { return AudioVqeVoiceFftMemSize(n / 2); }

uint32_t AudioVqeVoiceHarmonicScratchFloats(uint32_t n) {
  // The voicing test sets the size: n + 2 and n floats plus what the alignment steps skip. The FFT
  // scratch size is in bytes, hence the division by 4.
  return 2 * (n + 8) + 16 + AudioVqeVoiceFftScratchSize(n) / 4 + 8;
}

int32_t AudioVqeVoiceHarmonicInit(AudioVqeVoiceHarmonicAnalyser* a, uint32_t n, void* fftMem,
                                  uint32_t fftBytes) {
  if (a == nullptr || (n != 512 && n != 1024)) return -1;
  std::memset(a, 0, sizeof(*a));
  a->n = static_cast<int16_t>(n);
  a->l = static_cast<int16_t>(n / 4);
  a->e = static_cast<int16_t>(n / 4);
  a->qLow = 20;
  a->qHigh = 120;
  // Equal memory for all offsets lets the first frame choose its pitch by score alone.
  for (float& m : a->memory) m = 1.0f;
  return AudioVqeVoiceFftInit(n / 2, &a->fft, fftMem, fftBytes) == 0 ? 0 : -1;
}

void AudioVqeVoicePitchScore(const AudioVqeVoiceHarmonicAnalyser*, const float* c, int32_t* best,
                             float* scores) {
  int32_t b = 0;
  for (int32_t j = 0; j < kAudioVqeVoicePitchOffsets; ++j) {
    // Maps c / kNorm from -4..10 onto curve entries 1..71; values outside are clamped below. A
    // cepstrum value of 0 gives entry 21 (0.004), a value equal to its norm gives entry 26
    // (0.008306).
    const float x = (c[kFirstQuefrency + j] / kNorm[j] * 0.5f + 2.0f) / 0.1f + 1.0f;
    int32_t v = static_cast<int32_t>(std::lround(x));
    v = std::min(std::max(v, 1), 71);
    scores[j] = kCurve[v - 1];
    if (scores[j] > scores[b]) b = j;
  }
  if (best != nullptr) *best = b;
}

void AudioVqeVoiceHarmonicMask(const AudioVqeVoiceHarmonicAnalyser*, int32_t pitch, int32_t bins,
                               float factor, const float* p, uint8_t* mask, float* work) {
  std::memset(mask, 0, static_cast<size_t>(bins));
  // The analysis stores the pitch as 20 + offset while the quefrency is 19 + offset; subtracting 1
  // restores the quefrency.
  const int32_t t1 = pitch - 1;
  if (t1 <= 0 || bins <= 1) return;
  const int32_t first = static_cast<int32_t>(std::lround(static_cast<double>(bins) / t1));
  for (int32_t i = first; i < bins; ++i) {
    // The term t1 * i / bins grows by 2 from one harmonic to the next, so even h means on a
    // harmonic. With bins = 256 and t1 = 32, harmonics are 16 bins apart: bins 8..19 are set,
    // 20..27 clear, 28..35 set.
    const int32_t h = static_cast<int32_t>(static_cast<double>(t1) * i / bins - 1.5);
    if (h % 2 == 0) mask[i] = 1;
  }
  KeepRuns(p, bins, factor, mask, work);
}

void AudioVqeVoiceHarmonicAnalysis(AudioVqeVoiceHarmonicAnalyser* a, const float* p,
                                   float* scratch, float factor) {
  const int32_t n = a->n;
  const int32_t l = a->l;
  const int32_t half = n / 2;
  float* y = AlignUp(scratch);              // half + 2
  float* c = AlignUp(y + half + 2);         // half
  float* work = AlignUp(c + half);          // l + 1, reused for scores
  void* fftScratch = AlignUp(work + std::max(l + 1, kAudioVqeVoicePitchOffsets) + 4);
  // 1. Low-band cepstrum of the first L bins.
  for (int32_t k = 0; k < l; ++k) {
    y[2 * k] = AudioVqeVoiceLn(p[k]);
    y[2 * k + 1] = 0.0f;
  }
  // The transform needs l + 1 bins but only l are analysed, so the last one is extrapolated 4
  // below its neighbour in the log domain.
  y[2 * l] = y[2 * l - 2] - 4.0f;
  y[2 * l + 1] = 0.0f;
  AudioVqeVoiceIfft(c, y, &a->fft, fftScratch);
  const float inv = 1.0f / static_cast<float>(half);
  for (int32_t i = 0; i < half; ++i) c[i] *= inv;
  // 2. Scores, 3. pitch tracking.
  float* scores = work;
  AudioVqeVoicePitchScore(a, c, nullptr, scores);
  float q[kAudioVqeVoicePitchOffsets];
  int32_t best = 0;
  float bestQ = 0.0f;
  for (int32_t j = 0; j < kAudioVqeVoicePitchOffsets; ++j) {
    // An offset inherits its own memory or half that of the offset just below, so a pitch that
    // moves up by one step keeps some support.
    const float prev = j == 0 ? a->memory[0] : std::max(a->memory[j], 0.5f * a->memory[j - 1]);
    q[j] = 0.5f * prev + 0.5f * scores[j];
    if (q[j] > bestQ) {
      bestQ = q[j];
      best = j;
    }
  }
  // The winner is restored to full weight after the others are cut to a tenth. With q = 0.6
  // everywhere, the winner adds 0.3 next frame and an offset away from it 0.03, so a rival needs a
  // clearly better score.
  for (int32_t j = 0; j < kAudioVqeVoicePitchOffsets; ++j) a->memory[j] = 0.1f * q[j];
  a->memory[best] = q[best];
  a->pitch = static_cast<int16_t>(a->qLow + best);
  a->score = q[best];
  // 4 to 6. Mask and kept runs.
  AudioVqeVoiceHarmonicMask(a, a->pitch, l, factor, p, a->mask, work);
  // 7. No harmonic bin among bins 2..18, or a weak pitch: no mask.
  if (AudioVqeVoiceHarmonicCount(a, 2, 19) == 0 || a->memory[best] <= 0.1f) {
    std::memset(a->mask, 0, static_cast<size_t>(l));
  }
  // 8. Extension above E.
  const uint8_t any = AudioVqeVoiceHarmonicCount(a, 0, a->e) > 0 ? 1 : 0;
  std::memset(a->mask + a->e, any, static_cast<size_t>(half - a->e));
}

int16_t AudioVqeVoiceCepstralVoicingOf(AudioVqeVoiceFftObject* fftN, uint32_t n, const float* p,
                                       float* scratch) {
  const uint32_t half = n / 2;
  float* y = AlignUp(scratch);       // n + 2
  float* c = AlignUp(y + n + 2);     // n
  void* fftScratch = AlignUp(c + n);
  for (uint32_t k = 0; k < half; ++k) {
    y[2 * k] = AudioVqeVoiceLn(p[k]);
    y[2 * k + 1] = 0.0f;
  }
  y[n] = y[n - 2] - 4.0f;
  y[n + 1] = 0.0f;
  AudioVqeVoiceIfft(c, y, fftN, fftScratch);
  const float inv = 1.0f / static_cast<float>(n);
  for (uint32_t q = 31; q <= 227 && q < n; ++q) {
    if (c[q] * inv > kVoicingThreshold) return 1;
  }
  return -1;
}

int32_t AudioVqeVoiceHarmonicCount(const AudioVqeVoiceHarmonicAnalyser* a, int32_t first,
                                   int32_t last) {
  int32_t count = 0;
  // Summing works as counting because the mask bytes are 0 or 1; the range is clipped to bins
  // 0..n/2 - 1.
  for (int32_t i = std::max(first, 0); i < last && i < a->n / 2; ++i) count += a->mask[i];
  return count;
}
