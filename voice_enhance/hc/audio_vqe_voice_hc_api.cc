/*
 * Detects howling by comparing the microphone spectrum with a ring of spectra already sent.
 * AudioVoiceVqeHdOutput transforms the outgoing frame and stores its spectrum and smoothed power.
 * AudioVoiceVqeHdApply runs the network, then searches that ring for the loop delay and turns
 * coherence at two delays into a probability. A slow counter on the probability, combined with the
 * network's gate, decides the flag. Both entry points share one state object, and a delay is
 * counted in stored frames, so the two stages must keep the same pace for a delay to keep its
 * meaning.
 */
#include "voice_enhance/hc/audio_vqe_voice_hc_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice_enhance/band/audio_vqe_voice_band.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_net.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/kernels/audio_vqe_voice_spectrum.h"
#include "voice_enhance/nnet/audio_vqe_voice_ai_kernels.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"

namespace {

constexpr uint32_t kFrameCap = 0x7FFFFFF8u;
constexpr float kMicSmoothing = 0.9f;
constexpr float kHarmonicFactor = 0.5f;
constexpr float kHowlingP = 0.6f;
constexpr float kQuietP = 0.4f;
constexpr int32_t kDecisionCap = 200;
constexpr int32_t kDecisionFlag = 60;
// Below the int16_t maximum of 32767, so the narrowed hit count cannot wrap.
constexpr int16_t kHitCap = 32760;
constexpr int32_t kCountCap = 32760;
constexpr int32_t kQualifyHits = 10;
constexpr int32_t kMultipleSpan = 10;
constexpr int32_t kRepeatsToAdopt = 6;
constexpr int32_t kEarlyAdoptions = 10;
constexpr float kLoudDb = 30.0f;
constexpr float kBandLoudDb = 40.0f;
constexpr uint32_t kLevelFirst = 10;   // b x 0.0375 + 1
constexpr uint32_t kLevelLast = 218;   // b x 0.85 + 1
constexpr uint32_t kSlotFirst = 8;     // b / 32
constexpr uint32_t kSlotLast = 115;    // 0.45 b
constexpr uint32_t kRunFirst = 9;      // b / 32 + 1
constexpr uint32_t kRunEnd = 231;      // 0.875 b + 6 + 1
constexpr uint32_t kRunWidth = 6;      // 200 Hz at 31.25 Hz per bin
constexpr uint32_t kLevelSamples = 160;
constexpr uint32_t kLogEvery = 100;

// Rounds up to a 64-byte boundary. For a float pointer this can skip up to 15 floats, which the
// caller's scratch must have to spare.
float* AlignFloats(float* p) {
  return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t{63});
}

struct DitherTable {
  int16_t v[kHdDitherTable];
  DitherTable() {
    // Uniform values from a fixed linear congruential generator: a noise
    // floor that is the same on every run.
    uint32_t s = 0x2545F491u;
    // The upper 16 bits of the state, 0 to 65535, are shifted to cover the whole int16_t range.
    for (int16_t& x : v) {
      s = s * 1664525u + 1013904223u;
      x = static_cast<int16_t>(static_cast<int32_t>(s >> 16) - 32768);
    }
  }
};

// Adds the noise floor for level L (dB) to 257 bins of `src` into `dst`.
void AddDither(AudioVoiceVqeHdState* st, const float* src, float* dst, float level) {
  // Each call advances the shared generator, so successive spectra in a frame generally start at
  // different table offsets and do not get identical noise, which would itself look coherent. The
  // offset is at most 127, so 257 complex bins, 514 values, end at index 640 of 1,024.
  st->dither = static_cast<uint16_t>(st->dither * 31821u + 13849u);
  const int16_t* table = AudioVoiceVqeHdDitherTable() + (st->dither & 127u);
  // The noise rises 0.3 dB per dB of level between 25 and 80 dB and is flat outside: level 55
  // gives 25 + 0.3 x 30 = 34 dB, and the ceiling is 41.5 dB.
  const float t = 25.0f + 0.3f * std::min(std::max(level - 25.0f, 0.0f), 55.0f);
  const float amp = AudioVqeVoiceSqrt(static_cast<float>(st->w) / 2.0f) *
                    AudioVqeVoicePow(10.0f, t / 20.0f) / 32768.0f;
  for (uint32_t i = 0; i < kHdSpec; ++i) dst[i] = src[i] + amp * static_cast<float>(table[i]);
}

float BandLevel(const float* pow, uint32_t first, uint32_t last, float window) {
  last = std::max(last, first);
  return AudioVqeVoiceBandLevelDb(pow, first, last, window);
}

// ---- Delay search --------------------------------------------------------

struct Best {
  // Zero also means that nothing has been taken yet, and DelaySearch reads it as no delay found.
  int32_t delay = 0;
  int32_t hits = 0;
  float energy = 0.0f;
  float coherence = 0.0f;
  bool fresh = false;  // taken, nothing merged into it or kept against it since
};

void Take(Best* b, int32_t d, int32_t hits, float energy, float coherence, int32_t* candidate) {
  b->delay = d;
  b->hits = hits;
  b->energy = energy;
  b->coherence = coherence;
  b->fresh = true;
  *candidate = d;
}

// True within 10 frames of two, three or four times the best delay. For a best of 40 that is 70 to
// 90, 110 to 130 and 150 to 170, while 100 is not a multiple.
bool IsMultiple(int32_t d, int32_t best) {
  for (int32_t m = 2; m <= 4; ++m) {
    if (std::abs(d - m * best) <= kMultipleSpan) return true;
  }
  return false;
}

// Scans delays from short to long and lets later ones challenge the best so far. The returned
// delay and s.bestCandidate can differ: merging a neighbour moves only the candidate, while the
// returned delay stays where it was taken.
int32_t SearchCandidates(AudioVoiceVqeHdState* st) {
  AudioVoiceVqeHdSearch& s = st->search;
  const int32_t lo = st->param.minDelay;
  const int32_t hi = std::min<int32_t>(st->param.maxDelay, kHdMaxCandidates);
  s.bestCandidate = 0;
  if (hi < lo || lo > static_cast<int32_t>(kHdMaxCandidates)) return 0;
  const AudioVoiceVqeHdHistory& h = st->hist[0];
  const AudioVqeVoiceAiKernelTable& k = AudioVqeVoiceAiKernels();
  const int32_t tolerance = st->param.tolerance;
  Best best;
  for (int32_t d = lo; d <= hi; ++d) {
    // Hit counts and cross spectra are indexed from minDelay, so they keep their meaning between
    // frames only while minDelay stays the same.
    const int32_t i = d - lo;
    // The write position holds the newest stored frame and higher slots are older, so adding d
    // goes back d stores.
    const uint32_t slot = static_cast<uint32_t>(h.write + d) % kHdHistory;
    AudioVqeVoiceCoherenceSums sums{};
    k.crossCoherence(st->searchSpec + 2 * kHdSearchFirstBin,
                     h.spectra + slot * kHdSpec + 2 * kHdSearchFirstBin,
                     st->searchPow + kHdSearchFirstBin,
                     h.powers + slot * kHdPow + kHdSearchFirstBin,
                     s.cross + static_cast<size_t>(i) * 2 * kHdSearchBins, kHdSearchBins,
                     st->searchSmoothing, st->coherenceThreshold, &sums);
    float coherence = 0.0f;
    float energy = 0.0f;
    // Too few coherent bins leave the coherence at 0, which counts as a miss below. With a minimum
    // of zero or more, the strict comparison also keeps a zero count out of the divisions.
    if (static_cast<float>(sums.count) > st->minCoherentBins) {
      coherence = sums.mscSum / static_cast<float>(sums.count);
      energy = sums.powSum / static_cast<float>(sums.count);
      // A mean above 1 is not a valid coherence and is treated as a miss rather than clipped to a
      // perfect match.
      if (coherence > 1.0f) coherence = 0.0f;
    }
    if (coherence > 0.0f) {
      const int32_t hits = s.hits[i];
      // The hit count is read before this frame's increment, so a delay starting from 0 first
      // qualifies on its twelfth coherent frame. It must also beat the coherence of the best so
      // far.
      if (coherence > best.coherence && hits > kQualifyHits) {
        if (best.delay == 0) {
          Take(&best, d, hits, energy, coherence, &s.bestCandidate);
        } else if (std::abs(d - best.delay) <= tolerance) {
          // A neighbour within tolerance replaces a fresh best completely. Otherwise it only
          // merges its maxima, and best.delay stays as the anchor for later distance and multiple
          // tests.
          if (best.fresh) {
            Take(&best, d, hits, energy, coherence, &s.bestCandidate);
          } else {
            best.hits = std::max(best.hits, hits);
            best.energy = std::max(best.energy, energy);
            best.coherence = coherence;
            s.bestCandidate = d;
          }
        } else if (IsMultiple(d, best.delay)) {
          // A multiple must win on both hits and energy, where an unrelated delay needs only one
          // of them. This favours the shorter loop over its own repetitions.
          if (hits > best.hits && energy > best.energy) {
            Take(&best, d, hits, energy, coherence, &s.bestCandidate);
          } else {
            best.fresh = false;
          }
        } else if (hits > best.hits || energy > best.energy) {
          Take(&best, d, hits, energy, coherence, &s.bestCandidate);
        } else {
          best.fresh = false;
        }
      }
      s.hits[i] = static_cast<int16_t>(std::min<int32_t>(hits + 1, kHitCap));
    } else if (st->micLevel > kLoudDb) {
      // Long histories are forgotten quickly: on loud incoherent frames 200 hits fall to 14, then
      // 13, 12, 11 and 10, so the fifth miss disqualifies the delay. Quieter frames leave the
      // count alone, as they say little about the loop.
      s.hits[i] = static_cast<int16_t>(s.hits[i] >= 15 ? 14 : std::max(s.hits[i] - 1, 0));
    }
  }
  return best.delay;
}

// Adopts a delay only at its seventh sighting in a row, while the howling
// probability is low (a loop that is already howling keeps its delay).
void DelayTrack(AudioVoiceVqeHdState* st, int32_t d) {
  AudioVoiceVqeHdSearch& s = st->search;
  const int32_t tol = st->param.tolerance;
  s.changed = 0;
  // A sighting this close to the tracked delay changes nothing, not even the repeat count of a
  // rival delay.
  if (std::abs(d - s.tracked) <= tol - 1) return;
  // Sightings are compared with the previous one, so a slowly drifting delay still counts as
  // repeated. The strict test can only hold when the tolerance is at least 2.
  if (std::abs(d - s.lastSeen) < tol - 1) {
    s.lastSeen = d;
    ++s.repeats;
    // The probability here is still the previous frame's. While it is 0.5 or more the repeats keep
    // counting, so adoption can follow on the first matching sighting after it drops.
    if (s.repeats >= kRepeatsToAdopt && st->probability < 0.5f) {
      s.tracked = d;
      s.changed = 1;
      s.adopted = d - tol;
      s.repeats = 0;
    }
    return;
  }
  s.lastSeen = d;
  s.repeats = 0;
}

// Searches with a dithered, smoothed microphone spectrum, then decides whether this frame's result
// may influence the tracked delay. It reads the levels that ClassicDetect sets just before.
void DelaySearch(AudioVoiceVqeHdState* st, const float* x) {
  AddDither(st, x, st->searchSpec, st->procLevel);
  AudioVqeVoiceSmoothPower(st->searchSpec, st->searchPow, kHdBins + 1, st->searchSmoothing);
  const int32_t best = SearchCandidates(st);
  AudioVoiceVqeHdSearch& s = st->search;
  // A loud run starts only when the harmonic part exceeds 30 dB and the whole band 40 dB. Once
  // started, the band level alone keeps it going, so short gaps in the harmonics do not reset it.
  if (st->maskedBandLevel > kLoudDb && st->micBandLevel > kBandLoudDb) {
    s.loudFrames = std::min(s.loudFrames + 1, kCountCap);
  } else if (s.loudFrames > 0 && st->micBandLevel > kBandLoudDb) {
    s.loudFrames = std::min(s.loudFrames + 1, kCountCap);
  } else {
    s.loudFrames = 0;
  }
  // During a loud run, once the early allowance is used up, the run must outlast the tracked delay
  // by more than 10 frames: at a tracked delay of 50 that takes 61. By then the history at that
  // delay comes from the same run.
  if (best != 0 && ((st->micLevel > kLoudDb && s.adoptions < kEarlyAdoptions) ||
                    (s.loudFrames == 0 && st->micLevel > kLoudDb) ||
                    s.loudFrames > s.tracked + 10)) {
    // Counts the frames handed to DelayTrack, whether or not the tracked delay changes.
    s.adoptions = std::min(s.adoptions + 1, kCountCap);
    DelayTrack(st, best);
  }
}

// ---- Probability ------------------------------------------------------------

int32_t SelectSlot(const AudioVoiceVqeHdHistory& h) {
  int32_t best = 0;
  // Starting below zero makes an all-zero history select slot 0. On equal sums the lowest slot
  // index wins.
  float most = -1.0f;
  for (uint32_t slot = 0; slot < kHdHistory; ++slot) {
    const float* p = h.powers + slot * kHdPow;
    float e = 0.0f;
    for (uint32_t k = kSlotFirst; k <= kSlotLast; ++k) e += p[k];
    if (e > most) {
      most = e;
      best = static_cast<int32_t>(slot);
    }
  }
  return best;
}

// Measures coherence between the microphone and two history slots, the tracked delay's and the
// current candidate's. Each comparison keeps its own smoothed power and cross spectrum between
// frames. Noise is added to both sides so that near-silent bins do not appear coherent.
float Probability(AudioVoiceVqeHdState* st, const float* x, const uint32_t slots[2]) {
  AddDither(st, x, st->probSpec, st->procLevel);
  AudioVqeVoiceSmoothPower(st->probSpec, st->probPow, kHdBins + 1, st->probabilitySmoothing);
  const AudioVoiceVqeHdHistory& h = st->hist[0];
  AudioVoiceVqeHdBand* band = st->band[0];
  band->strongestSlot = SelectSlot(h);
  band->trackedSlot = static_cast<int32_t>(slots[0]);
  const int32_t shift = st->search.bestCandidate - st->search.tracked;
  // The C++ remainder keeps the sign of its dividend, so the history length is added before the
  // second remainder. Strongest slot 2 with a shift of -5 gives -3, which becomes the third slot
  // from the end.
  band->candidateSlot = static_cast<int32_t>(
      (static_cast<int32_t>(kHdHistory) + (band->strongestSlot + shift) % static_cast<int32_t>(kHdHistory)) %
      static_cast<int32_t>(kHdHistory));
  for (int j = 0; j < 2; ++j) {
    AddDither(st, h.spectra + slots[j] * kHdSpec, st->cmpSpec, st->outDitherLevel);
    AudioVqeVoiceSmoothPower(st->cmpSpec, st->cmpPow[j], kHdBins + 1, st->probabilitySmoothing);
    AudioVqeVoiceSmoothCross(st->probSpec, st->cmpSpec, st->cmpCross[j], kHdBins + 1,
                             st->probabilitySmoothing);
    AudioVqeVoiceNormPower(st->msc[j], st->cmpCross[j], st->probPow, st->cmpPow[j], kHdBins + 1);
  }
  float p = 0.0f;
  // Takes the best mean over six adjacent bins, using the better of the two delays in each bin.
  // One fully coherent bin alone yields only 1/6, about 0.17, whereas a narrow howl filling the
  // run reaches its full coherence.
  for (uint32_t start = kRunFirst; start + kRunWidth <= kRunEnd; ++start) {
    float sum = 0.0f;
    for (uint32_t k = start; k < start + kRunWidth; ++k) {
      sum += std::max(st->msc[0][k], st->msc[1][k]);
    }
    p = std::max(p, sum / static_cast<float>(kRunWidth));
  }
  return p;
}

// ---- Classic detection ---------------------------------------------------------

// Microphone spectrum of 257 bins: the frame's own at FFT 512, every second
// bin at 1,024.
const float* MicBins(const float* spectrum, uint32_t fftSize, float* buf) {
  // Returns the caller's spectrum without copying unless the size is 1,024, when the result lives
  // in buf and must not be overwritten while in use.
  if (fftSize != 1024) return spectrum;
  for (uint32_t k = 0; k <= kHdBins; ++k) {
    buf[2 * k] = spectrum[4 * k];
    buf[2 * k + 1] = spectrum[4 * k + 1];
  }
  return buf;
}

// Updates the levels first, since the delay search depends on them, then searches and computes the
// probability. *p is written only on success.
int32_t ClassicDetect(AudioVoiceVqeHdState* st, const float* x, float* scratch, float* p) {
  const int32_t code = AudioVoiceVqeHdCheck(st, x);
  if (code != kHdOk) return code;
  st->frameCounter = std::min(st->frameCounter + 1, kFrameCap);
  const float w = static_cast<float>(st->w);
  AudioVqeVoiceSmoothPower(x, st->micPow, kHdBins + 1, kMicSmoothing);
  st->micLevel = BandLevel(st->micPow, kLevelFirst, kLevelLast, w);
  const uint32_t bandLast = std::max<uint32_t>(st->bandLastBin, 1);
  st->micBandLevel = BandLevel(st->micPow, 1, bandLast, w);

  AudioVqeVoicePower(x, st->rawPow, kHdBins);
  AudioVqeVoiceHarmonicAnalysis(&st->harm[0], st->rawPow, scratch, kHarmonicFactor);
  const uint8_t* weight = st->harm[0].mask;
  for (uint32_t k = 0; k <= kHdBins; ++k) {
    // The mask is read only below kHdBins, so the last bin is always zeroed in the masked
    // spectrum.
    const float g = k < kHdBins && weight[k] != 0 ? 1.0f : 0.0f;
    st->maskedSpec[2 * k] = x[2 * k] * g;
    st->maskedSpec[2 * k + 1] = x[2 * k + 1] * g;
  }
  AudioVqeVoiceSmoothPower(st->maskedSpec, st->maskedPow, kHdBins + 1, kMicSmoothing);
  st->maskedBandLevel = BandLevel(st->maskedPow, 1, bandLast, w);

  DelaySearch(st, x);
  const uint32_t write = static_cast<uint32_t>(st->hist[0].write);
  // Formed after the search so that both delays are this frame's. With no candidate the second
  // slot is the newest stored frame.
  const uint32_t slots[2] = {(write + static_cast<uint32_t>(st->search.tracked)) % kHdHistory,
                             (write + static_cast<uint32_t>(st->search.bestCandidate)) % kHdHistory};
  *p = Probability(st, x, slots);
  return kHdOk;
}

// ---- Output stage ----------------------------------------------------------------

void AnalyseOutput(AudioVoiceVqeHdState* st, const int16_t* out, uint32_t frameLen, uint32_t hop,
                   float* scratch) {
  // The window slides by one hop: with w = 320 and hop = 160, 160 old samples stay and 160 enter.
  // A hop longer than the window keeps nothing and uses only the newest w samples of the band.
  const uint32_t keep = st->w - std::min<uint32_t>(hop, st->w);
  const uint32_t fresh = st->w - keep;
  // Scratch layout: three bands of 1,024 floats, 2,048 floats for the converted samples, then the
  // aligned transform workspace.
  float* bands[3] = {scratch, scratch + 1024, scratch + 2048};
  float* pcm = scratch + 3072;
  for (uint32_t i = 0; i < frameLen; ++i) pcm[i] = out[i];
  if (st->bands == 1) {
    std::memcpy(bands[0], pcm, hop * sizeof(float));
  } else {
    AudioVqeVoiceThreeBandAnalysis(&st->filterBank, pcm, bands, frameLen);
  }
  const float* win = AudioVqeVoiceAnalysisWindow(kHdFft);
  void* fftScratch = AlignFloats(scratch + 4096 + 1024);
  for (uint32_t b = 0; b < st->bands; ++b) {
    AudioVoiceVqeHdHistory& h = st->hist[b];
    // Source and destination can overlap, hence memmove. The analysis buffer keeps unwindowed
    // samples because they are windowed again in the next frame.
    std::memmove(h.analysis, h.analysis + fresh, keep * sizeof(float));
    std::memcpy(h.analysis + keep, bands[b] + (hop - fresh), fresh * sizeof(float));
    for (uint32_t n = 0; n < st->w; ++n) h.work[n] = h.analysis[n] * win[n];
    // The transform runs in place, so the tail still holds the previous spectrum and must be
    // cleared to serve as zero padding.
    std::memset(h.work + st->w, 0, (kHdSpec - st->w) * sizeof(float));
    AudioVqeVoiceFft(h.work, h.work, &st->fft, fftScratch);
  }
}

// Decibels relative to a full scale of 32768, so 3276.8 gives -20. Zero input yields -100 instead
// of a logarithm of zero.
float Db(float v) { return v > 0.0f ? 20.0f * AudioVqeVoiceLog10(v / 32768.0f) : -100.0f; }

// Measures the first 160 samples whatever the frame length. Positive and negative samples are
// averaged separately, zeros count in neither, and the larger mean is used.
void OutputLevel(AudioVoiceVqeHdState* st, const int16_t* out) {
  int64_t pos = 0, neg = 0;
  int32_t nPos = 0, nNeg = 0;
  int32_t hi = 0, lo = 0;
  for (uint32_t i = 0; i < kLevelSamples; ++i) {
    const int32_t v = out[i];
    if (v > 0) {
      pos += v;
      ++nPos;
    } else if (v < 0) {
      neg += v;
      ++nNeg;
    }
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  const float meanPos = nPos > 0 ? static_cast<float>(pos) / static_cast<float>(nPos) : 0.0f;
  const float meanNeg = nNeg > 0 ? -static_cast<float>(neg) / static_cast<float>(nNeg) : 0.0f;
  const float mean = Db(std::max(meanPos, meanNeg));
  // The extremes are held in 32 bits, so a sample of -32768 can be negated without overflow.
  float peak = Db(static_cast<float>(std::max(hi, -lo)));
  // The peak follows the mean: at most 15 times as fast while the mean
  // rises, and a rise of more than 1 dB is halved while it does not.
  const float dm = mean - st->outMean;
  const float dp = peak - st->outPeak;
  // For example, a mean rising from -40 to -39 dB lets a peak at -30 dB climb to -15 dB at most,
  // even if the samples reach -10.
  if (dm > 0.0f && dp > 15.0f * dm) peak = st->outPeak + 15.0f * dm;
  if (dm <= 0.0f && dp > 1.0f) peak = st->outPeak + dp / 2.0f;
  st->outMean = mean;
  st->outPeak = peak;
  // Near-silent frames are left out so that pauses do not pull down the slow average. An average
  // of -40 dB gives a dither level of (92.12 - 40) x 1.015, about 52.9 dB.
  if (mean > -55.0f) {
    st->outLevel = 0.99f * st->outLevel + 0.01f * mean;
    st->outDitherLevel = (st->outLevel + 92.12f) * 1.015f;
  }
}

// Stores the spectrum AnalyseOutput left in h.work. The write position moves backwards through the
// ring, which is what lets the search reach older frames by adding the delay.
void StoreOutput(AudioVoiceVqeHdState* st) {
  for (uint32_t b = 0; b < st->bands; ++b) {
    AudioVoiceVqeHdHistory& h = st->hist[b];
    const int32_t previous = h.write;
    h.write = h.write == 0 ? static_cast<int32_t>(kHdHistory) - 1 : h.write - 1;
    float* spec = h.spectra + static_cast<uint32_t>(h.write) * kHdSpec;
    std::memcpy(spec, h.work, kHdSpec * sizeof(float));
    const float* prev = h.powers + static_cast<uint32_t>(previous) * kHdPow;
    float* pow = h.powers + static_cast<uint32_t>(h.write) * kHdPow;
    for (uint32_t k = 0; k <= kHdBins; ++k) {
      const float x2 = spec[2 * k] * spec[2 * k] + spec[2 * k + 1] * spec[2 * k + 1];
      // Each slot keeps the running average as of its own frame, continued from the slot written
      // before it. With a smoothing of 0.9, a previous 100 and a silent frame give 90. The
      // microphone power in DelaySearch uses the same factor, so the two sides are comparable.
      pow[k] = x2 + st->searchSmoothing * (prev[k] - x2);
    }
  }
}

}  // namespace

const int16_t* AudioVoiceVqeHdDitherTable() {
  // Built on first use, with initialisation that C++ makes thread-safe, and only read afterwards
  // by every object.
  static const DitherTable t;
  return t.v;
}

// Tests go from the pointer to its contents, so nothing is dereferenced before the null and
// alignment checks. The second argument may be samples or floats depending on the caller, hence
// the two-byte alignment.
int32_t AudioVoiceVqeHdCheck(const AudioVoiceVqeHdState* st, const void* output) {
  if (st == nullptr) return kHdCheckNullObject;
  if (!VqeAligned(st, 8)) return kHdCheckMisalignedObject;
  if (output == nullptr) return kHdCheckNullOutput;
  if (!VqeAligned(output, 2)) return kHdCheckMisalignedOutput;
  if (st->magic != kHdMagic) return kHdMagicMissing;
  if (st->guardHead != kAudioVqeVoiceGuard8 || st->guardTail != kAudioVqeVoiceGuard) {
    return kHdGuardDamaged;
  }
  for (uint32_t i = 0; i < st->guardCount; ++i) {
    if (st->guards[i] == nullptr || *st->guards[i] != kAudioVqeVoiceGuard8) return kHdGuardDamaged;
  }
  for (uint32_t b = 0; b < st->bands; ++b) {
    const AudioVoiceVqeHdHistory& h = st->hist[b];
    if (h.spectra == nullptr || h.powers == nullptr || h.analysis == nullptr ||
        h.work == nullptr || st->band[b] == nullptr) {
      return kHdBandBufferMissing;
    }
    // Slot arithmetic and StoreOutput index the ring from this value without further tests.
    if (h.write < 0 || h.write >= static_cast<int32_t>(kHdHistory)) return kHdBandBufferMissing;
  }
  return kHdOk;
}

// The network runs first because its gate takes part in the decision. On a failure *flag is not
// written, but mask may already hold the network's result if only the classic detection fails.
// Check codes are offset, so a damaged guard word, -49, returns as -1249.
int32_t AudioVoiceVqeHdApply(void* object, const float* spectrum, uint32_t fftSize,
                             int16_t* flag, float* mask, int32_t aux, float* scratch) {
  AudioVoiceVqeHdState* st = static_cast<AudioVoiceVqeHdState*>(object);
  int32_t code = AudioVoiceVqeHdCheck(st, mask);
  if (code != kHdOk) return code - kHdStateBase;
  code = AudioVoiceVqeHdNetRun(st->net[0], spectrum, fftSize, st->mask, scratch);
  if (code != kHdOk) return code - kHdNetRunBase;
  std::memcpy(mask, st->mask, sizeof(st->mask));
  const AudioVoiceVqeHdNetSub* net = st->net[0]->sub;
  st->gate = net->gateOpen;
  ++st->applyFrames;
  // In this mode the gate alone sets the flag, and the decision counter, probability and stored
  // flag keep their values. The second network's mask stays in the state.
  if (aux != 0) {
    *flag = static_cast<int16_t>(st->gate);
    if (*flag == 1) {
      VQE_LOG(kAudioVqeVoiceLogInfo, "AudioVoiceVqeHdApply howlingFlag %d, framecount %llu", 1,
              static_cast<unsigned long long>(st->applyFrames));
    }
    code = AudioVoiceVqeHdNetRunAux(st->net[1], spectrum, fftSize, st->auxMask, scratch);
    return code == kHdOk ? kHdOk : code - kHdNetRunBase;
  }
  // The networks are finished with the scratch by now, so it can be reused. The classic detection
  // works behind the bins because x may point into them.
  float* bins = AlignFloats(scratch);
  float* rest = AlignFloats(bins + kHdSpec);
  const float* x = MicBins(spectrum, fftSize, bins);
  float p = 0.0f;
  code = ClassicDetect(st, x, rest, &p);
  if (code != kHdOk) return code - kHdStateBase;
  st->probability = p;
  // Probabilities from 0.4 to 0.6 hold the counter. From 0 it takes 60 net frames above 0.6 to
  // reach the flag threshold, and from the cap of 200 it takes 141 quiet frames to fall below it.
  // A closed gate drops the flag at once.
  if (p > kHowlingP) st->decision = std::min(st->decision + 1, kDecisionCap);
  if (p < kQuietP) st->decision = std::max(st->decision - 1, 0);
  const int32_t raised = st->gate != 0 && st->decision >= kDecisionFlag ? 1 : 0;
  // A flag is logged when it rises and every second while it stays.
  if (raised == 1 && (st->flag == 0 || st->applyFrames % kLogEvery == 0)) {
    VQE_LOG(kAudioVqeVoiceLogInfo, "AudioVoiceVqeHdApply howlingFlag %d, framecount %llu", 1,
            static_cast<unsigned long long>(st->applyFrames));
  }
  // Stored after the logging test, which needs the previous frame's flag to see a rise.
  st->flag = raised;
  *flag = static_cast<int16_t>(raised);
  return kHdOk;
}

int32_t AudioVoiceVqeHdOutput(void* object, const int16_t* output, uint32_t frameLen,
                              uint32_t hop, float* scratch) {
  AudioVoiceVqeHdState* st = static_cast<AudioVoiceVqeHdState*>(object);
  const int32_t code = AudioVoiceVqeHdCheck(st, output);
  if (code != kHdOk) return code - kHdStateBase;
  // OutputLevel reads 160 samples regardless of the bands, so that minimum applies separately from
  // the hop size.
  if (scratch == nullptr || hop == 0 || hop > 256 || frameLen < hop * st->bands ||
      frameLen < kLevelSamples) {
    return kHdBandBufferMissing - kHdStateBase;
  }
  // Leaves the new spectra in the work buffers, so it must precede StoreOutput. A frame rejected
  // above stores nothing and does not advance the history.
  AnalyseOutput(st, output, frameLen, hop, scratch);
  OutputLevel(st, output);
  StoreOutput(st);
  return kHdOk;
}
