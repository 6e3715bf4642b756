/*
 * Reconciles two spectra per output and band, writing the result over the primary one. A caller
 * asks for the size, has the header and the packed band states laid out in its own memory, sets
 * the three-byte block, and then runs one call per frame. That call verifies the band states and
 * hands each pair of spectra to GuardBand, whose trackers, floors and counters live on in the band
 * state from frame to frame. The echo flag is shared within a frame: once one band finds echo, the
 * bands and outputs after it are treated as echo too.
 */
#include "voice_enhance/guard/audio_vqe_voice_echo_guard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/securec/securec.h"
#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

// Must exceed the largest index GuardBand forms: a start of at most 127 plus bin 512 gives 639.
constexpr int kPhasors = 650;
// 1024 / 2 + 1 bins, the size of GuardBand's stack arrays.
constexpr uint32_t kMaxBins = 513;

// Band i covers bins edges[i] up to but not including edges[i + 1], so band 0 is bins 0..2 and the
// last is 204..256. The edges must rise strictly, because the band mean divides by their
// difference.
const uint16_t kEdges512[kAudioVqeVoiceGuardBands + 1] = {
    0, 3, 6, 9, 12, 16, 20, 24, 29, 34, 40, 47, 55, 64, 74, 86, 100, 118, 140, 169, 204, 257};
// Twice the edges above, so a band spans the same frequencies at either N. Only the last differs:
// 513 is the bin count itself.
const uint16_t kEdges1024[kAudioVqeVoiceGuardBands + 1] = {
    0, 6, 12, 18, 24, 32, 40, 48, 58, 68, 80, 94, 110, 128, 148, 172, 200, 236, 280, 338, 408, 513};

// Unit phasors with random phases, Q15: cosines in [0, 650), sines in
// [650, 1300). Built once from a fixed generator.
const int16_t* Phasors() {
  static const struct Table {
    int16_t v[2 * kPhasors];
    Table() : v() {
      uint32_t s = 0x2545F491u;
      for (int j = 0; j < kPhasors; ++j) {
        s = s * 1664525u + 1013904223u;
        // The top 24 bits of the generator divided by 2^24 give a fraction in [0, 1), hence a
        // phase below one full turn.
        const double phase = 2.0 * M_PI * static_cast<double>(s >> 8) / 16777216.0;
        v[j] = static_cast<int16_t>(std::lround(32767.0 * std::cos(phase)));
        v[j + kPhasors] = static_cast<int16_t>(std::lround(32767.0 * std::sin(phase)));
      }
    }
  } table;
  return table.v;
}

// The guard words lie between the fields and not in an array, so this maps an index 0..7 to each
// in turn. Set-up and checking share it and cannot disagree on the list.
uint32_t* Guards(AudioVqeVoiceGuardBandState* s, int i) {
  uint32_t* g[8] = {&s->guard0, &s->guard1, &s->guard2, &s->guard3,
                    &s->guard4, &s->guard5, &s->guard6, &s->guard7};
  return g[i];
}

bool GuardsIntact(AudioVqeVoiceGuardBandState* s) {
  for (int i = 0; i < 8; ++i) {
    if (*Guards(s, i) != kAudioVqeVoiceGuard) return false;
  }
  return true;
}

float Threshold(int band) { return band < 8 ? 2.8f : (band < 17 ? 3.5f : 5.0f); }

// One band state's frame on its spectra; updates *echo (the frame flag E).
void GuardBand(AudioVqeVoiceGuardBandState* st, float* a, const float* b, int32_t* echo) {
  const uint32_t n = st->fftSize;
  const uint32_t half = n / 2;
  const uint16_t* edges = n == 512 ? kEdges512 : kEdges1024;
  float magA[kMaxBins], magB[kMaxBins], powA[kMaxBins], powB[kMaxBins], limit[kMaxBins];
  for (uint32_t k = 0; k <= half; ++k) {
    // The last bin is taken as zero in both spectra, whatever they hold there. It therefore always
    // counts as weak in step 4, and the mixed output writes zero to it.
    const float ar = k < half ? a[2 * k] : 0.0f, ai = k < half ? a[2 * k + 1] : 0.0f;
    const float br = k < half ? b[2 * k] : 0.0f, bi = k < half ? b[2 * k + 1] : 0.0f;
    powA[k] = ar * ar + ai * ai;
    powB[k] = br * br + bi * bi;
    magA[k] = std::sqrt(powA[k]);
    magB[k] = std::sqrt(powB[k]);
  }
  // 2. Band magnitudes of B.
  float h[kAudioVqeVoiceGuardBands];
  for (int i = 0; i < kAudioVqeVoiceGuardBands; ++i) {
    float sum = 0.0f;
    for (uint32_t k = edges[i]; k < edges[i + 1]; ++k) sum += magB[k];
    h[i] = sum / static_cast<float>(edges[i + 1] - edges[i]);
  }
  // 3. Slow and peak trackers; many rising bands make a transient.
  const bool first = st->frameCounter == 1;
  int rising = 0;
  // Apply counts the frame before calling, so the first frame arrives as 1. Copying the magnitudes
  // avoids a climb from zero that would look like a transient.
  if (first) {
    std::copy(h, h + kAudioVqeVoiceGuardBands, st->slow);
    std::copy(h, h + kAudioVqeVoiceGuardBands, st->peak);
  } else {
    float mean = 0.0f;
    for (int i = 0; i < kAudioVqeVoiceGuardBands; ++i) {
      // The slow tracker drops at once but climbs by 0.6 % of the gap: from 1, a magnitude of 2
      // gives 1.006 and one of 0.5 gives 0.5. The peak does the reverse, jumping up and closing
      // half the gap on the way down.
      st->slow[i] = h[i] >= st->slow[i] ? 0.994f * st->slow[i] + 0.006f * h[i] : h[i];
      st->peak[i] = h[i] >= st->peak[i] ? h[i] : 0.5f * st->peak[i] + 0.5f * h[i];
      mean += st->slow[i];
    }
    mean /= kAudioVqeVoiceGuardBands;
    for (int i = 0; i < kAudioVqeVoiceGuardBands; ++i) {
      const float t = Threshold(i);
      // The second test helps a band that stands well above the average. With slow 1, mean 0.5 and
      // t = 2.8, a peak of 2.5 misses the first limit of 2.8 but passes the second at 2.4, and the
      // absolute minimum keeps near-silence out.
      if (st->peak[i] > t * st->slow[i] ||
          (st->peak[i] > st->slow[i] + t * mean && st->peak[i] >= 0.0390625f)) {
        ++rising;
      }
    }
  }
  const bool transient = rising > 4;
  // 4. Echo activity.
  int weak = 0;
  for (uint32_t k = 0; k <= half; ++k) {
    if (powA[k] < 0.01f || powA[k] < powB[k]) ++weak;
  }
  // The zeroed last bin is already one weak bin, so more than one means at least one real bin.
  const int32_t l = (weak > 1 || *echo != 0) ? 1 : 0;
  if (l != 0) *echo = 1;
  // 5. Protected frame.
  float sumA = 0.0f, sumB = 0.0f;
  for (uint32_t k = 8; k <= half; ++k) {
    sumA += magA[k];
    sumB += magB[k];
  }
  const bool prot = transient || l != 0 || sumA < sumB;
  // 6. Floor.
  st->sinceProtected = prot ? 0 : st->sinceProtected + 1;
  for (int i = 0; i < kAudioVqeVoiceGuardBands; ++i) {
    float& f = st->floor[i];
    // The floor starts at zero and closes half the gap in each of the first nine frames, protected
    // or not: a steady magnitude of 1 leaves it at 511/512.
    if (st->frameCounter <= 9) f = 0.5f * (f + h[i]);
    // Five per loud frame means the count passes 20 on the fifth in a row. Until then the slow
    // update below is held back, so a short burst is not learned as background while a lasting
    // rise is.
    st->rise[i] = h[i] >= 2.0f * f ? std::min(st->rise[i] + 5, 32767) : 0;
    st->fall[i] = h[i] < f ? st->fall[i] + 1 : 0;
    // Nine frames in a row below the floor pull it down quickly, even in protected frames.
    if (st->fall[i] > 8) f = 0.5f * (f + h[i]);
    if (!prot && st->frameCounter >= 251 && (st->rise[i] > 20 || st->rise[i] == 0)) {
      f = 0.99f * f + 0.01f * h[i];
    }
    // Applies in the first three unprotected frames after a protected one, where the floor may
    // have gone stale.
    if (!prot && st->sinceProtected < 4 && st->fall[i] > 1) f = 0.7f * f + 0.3f * h[i];
  }
  // 7. Noise limit per bin.
  for (int i = 0; i < kAudioVqeVoiceGuardBands; ++i) {
    for (uint32_t k = edges[i]; k < edges[i + 1]; ++k) limit[k] = std::min(st->floor[i], magB[k]);
  }
  // 8. Output.
  if (st->bypass != 0 && l == 0) {
    // Copies n + 2 floats, so B's own last bin is kept here, unlike in the mixed output. The seed
    // does not advance on this path.
    std::memcpy(a, b, (n + 2) * sizeof(float));
    return;
  }
  st->seed = st->seed * 31821u + 13849u;
  const int16_t* ph = Phasors();
  const uint32_t base = st->seed & 127u;
  const float noiseGain = static_cast<float>(st->noiseGain);
  for (uint32_t k = 0; k <= half; ++k) {
    float re = k < half ? a[2 * k] : 0.0f;
    float im = k < half ? a[2 * k + 1] : 0.0f;
    // Scales A to B's magnitude and keeps A's phase: magnitudes 2 and 1 give a factor of 0.5. The
    // lower bound on the divisor covers bins where both are zero.
    if (magA[k] >= magB[k]) {
      const float s = magB[k] / std::max(magA[k], 1e-9f);
      re *= s;
      im *= s;
    } else if (st->comfortNoise == 1) {
      // Fills the gap up to the limit. With gain 1, limit 0.5 and A at 0.2, the amplitude is 0.5 *
      // (1 - 0.4) = 0.3, and it fades to zero as A reaches the limit.
      const float amp = noiseGain * limit[k] *
                        (1.0f - magA[k] / (std::max(limit[k], magA[k]) + 2e-16f));
      re += amp * static_cast<float>(ph[base + k]) / 32767.0f;
      im += amp * static_cast<float>(ph[base + k + kPhasors]) / 32767.0f;
    }
    a[2 * k] = re;
    a[2 * k + 1] = im;
  }
}

}  // namespace

int32_t AudioVqeVoiceEchoGuardGetSize(uint32_t direction, const AudioVqeVoiceParam* config,
                                      uint32_t* objectBytes, uint32_t* scratchBytes) {
  if (direction > 1) return -18;
  if (config == nullptr) return -19;
  if (!VqeAligned(config, 8)) return -20;
  if (objectBytes == nullptr || scratchBytes == nullptr) return -21;
  *objectBytes = 0;
  *scratchBytes = 0;
  // The results were zeroed first, so the render side succeeds with nothing to reserve. The 1,608
  // bytes per output cover three band states of 528, or 1,584.
  if (direction != 0) return 0;
  *objectBytes = config->outChNum * kAudioVqeVoiceGuardPerOutput + kAudioVqeVoiceGuardHeaderBytes;
  *scratchBytes = kAudioVqeVoiceGuardScratchBytes;
  return 0;
}

int32_t AudioVqeVoiceEchoGuardInit(void* object, uint32_t objectBytes, uint32_t direction,
                                   const AudioVqeVoiceParam* config) {
  if (direction > 1) return -35;
  if (config == nullptr || !VqeAligned(config, 8)) return -37;
  if (object == nullptr) return -33;
  if (!VqeAligned(object, 8)) return -34;
  // The cap keeps the band index within the header's pointer array.
  const uint32_t outputs = std::min<uint32_t>(config->outChNum, kAudioVqeVoiceGuardMaxOutputs);
  const uint32_t perOutput = config->upSampleRate == 48000 ? 3 : 1;
  const uint32_t need = kAudioVqeVoiceGuardHeaderBytes +
                        outputs * perOutput * kAudioVqeVoiceGuardBandBytes;
  if (objectBytes < need) return -33;
  // Zeroing also resets the trackers, counters and seed, and leaves comfort noise and bypass off
  // until a block is applied.
  memset_s(object, objectBytes, 0, need);
  auto* g = static_cast<AudioVqeVoiceEchoGuard*>(object);
  g->sampleRate = config->upSampleRate;
  g->outputs = outputs;
  g->fftSize = config->upFftSize;
  g->bandsPerOutput = perOutput;
  uint8_t* base = static_cast<uint8_t*>(object) + kAudioVqeVoiceGuardHeaderBytes;
  for (uint32_t i = 0; i < outputs * perOutput; ++i) {
    auto* s = reinterpret_cast<AudioVqeVoiceGuardBandState*>(base + i * kAudioVqeVoiceGuardBandBytes);
    s->sampleRate = config->upSampleRate;
    s->fftSize = config->upFftSize;
    s->bands = kAudioVqeVoiceGuardBands;
    s->noiseGain = 1;
    for (int k = 0; k < 8; ++k) *Guards(s, k) = kAudioVqeVoiceGuard;
    s->identity = kAudioVqeVoiceIdentity;
    // These are absolute addresses into the object itself, so it must not be moved or copied after
    // set-up.
    g->band[i] = s;
  }
  return 0;
}

int32_t AudioVqeVoiceEchoGuardSetParam(AudioVqeVoiceEchoGuard* g, uint32_t direction,
                                       const AudioVqeVoiceParam* config, const uint8_t* block) {
  if (direction > 1) return -46;
  if (g == nullptr) return -24;
  if (!VqeAligned(g, 8)) return -25;
  if (config == nullptr) return -41;
  if (!VqeAligned(config, 8)) return -42;
  if (block == nullptr) return -26;
  if (!VqeAligned(block, 8)) return -27;
  if (g->outputs < config->outChNum) return -43;
  if (g->sampleRate < config->upSampleRate) return -44;
  if (g->fftSize < config->upFftSize) return -45;
  const uint32_t states = g->outputs * g->bandsPerOutput;
  for (uint32_t i = 0; i < states; ++i) {
    if (g->band[i] == nullptr || g->band[i]->identity != kAudioVqeVoiceIdentity) return -28;
    if (!GuardsIntact(g->band[i])) return -29;
  }
  // All three values are checked before any is stored, so a refused block leaves the running
  // settings as they were.
  if (block[0] > 1) return -14;
  if (block[1] < 1 || block[1] > 10) return -15;
  if (block[2] > 2) return -16;
  for (uint32_t i = 0; i < states; ++i) {
    g->band[i]->comfortNoise = block[0];
    g->band[i]->noiseGain = block[1];
    g->band[i]->bypass = block[2];
  }
  return 0;
}

int32_t AudioVqeVoiceEchoGuardApply(AudioVqeVoiceEchoGuard* g, AudioVqeVoiceFrame* frame,
                                    uint32_t outputs, uint32_t bands, int32_t echoFlag, void*) {
  if (g == nullptr) return -30;
  if (!VqeAligned(g, 8)) return -31;
  if (g->band[0] == nullptr || g->band[0]->identity != kAudioVqeVoiceIdentity) return -32;
  const uint32_t states = g->outputs * g->bandsPerOutput;
  for (uint32_t i = 0; i < states; ++i) {
    AudioVqeVoiceGuardBandState* s = g->band[i];
    if (s == nullptr || !GuardsIntact(s)) return -13;
    // Counts calls for each state, including states whose slots turn out to be null or that lie
    // beyond the requested outputs.
    ++s->frameCounter;
  }
  outputs = std::min(outputs, g->outputs);
  bands = std::min(bands, g->bandsPerOutput);
  int32_t echo = echoFlag != 0 ? 1 : 0;
  for (uint32_t c = 0; c < outputs; ++c) {
    for (uint32_t b = 0; b < bands; ++b) {
      // Slots are spaced three per output at either rate, while the band states are packed. With
      // one band per output, output 1 uses slot offset 3 but state 1.
      const int s = static_cast<int>(3 * c + b);
      float* a = frame->slot[kAudioVqeVoiceMicSlot + s];
      const float* alt = frame->slot[kAudioVqeVoiceAltSlot + s];
      if (a == nullptr || alt == nullptr) continue;
      GuardBand(g->band[c * g->bandsPerOutput + b], a, alt, &echo);
    }
  }
  return 0;
}
