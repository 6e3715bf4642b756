// The frame's voice activity decision on the first microphone's band-0
// spectrum: cepstral voicing, harmonic analysis and the energy of the low
// bins with a hangover. Kept in the PMWF's band-0 state, which uses it for
// its noise estimate.
#include <cmath>
#include <cstring>

#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/pmwf/audio_vqe_voice_pmwf.h"

namespace {

constexpr float kLoudDb = 90.0f;
constexpr float kHarmonicDb = 70.0f;
constexpr int16_t kHangover = 50;
constexpr int16_t kHarmonicHangover = 30;

float* AlignUp(void* p) {
  return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t{15});
}

}  // namespace

float AudioVqeVoiceVad(void* object, AudioVqeVoiceFrame* work, int16_t spectrumSet,
                       void* scratch) {
  auto* s = static_cast<AudioVqeVoicePmwf*>(object);
  if (s == nullptr || s->band[0] == nullptr || work == nullptr || scratch == nullptr) return 0.0f;
  AudioVqeVoicePmwfBand* b = s->band[0];
  const float* x = work->slot[(spectrumSet != 0 ? kAudioVqeVoiceAltSlot : kAudioVqeVoiceMicSlot)];
  if (x == nullptr) return 0.0f;
  const int32_t n = b->n;
  const int32_t half = n / 2;
  // 1. Powers of a copy of the spectrum.
  float* p = AlignUp(scratch);
  float* rest = AlignUp(p + half + 4);
  for (int32_t k = 0; k < half; ++k) p[k] = x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1] + kAudioVqeVoiceEps;
  // 2. Cepstral voicing.
  b->voicing = AudioVqeVoiceCepstralVoicingOf(&b->fftN, static_cast<uint32_t>(n), p, rest);
  b->voiced = b->voicing == 1 ? 1 : 0;
  // 3. Harmonic analysis; 4. the history of harmonic-bin counts.
  AudioVqeVoiceHarmonicAnalysis(&b->harm[0], p, rest, 1.0f);
  std::memmove(b->vadHistory, b->vadHistory + 1,
               (kAudioVqeVoicePmwfHistory - 1) * sizeof(b->vadHistory[0]));
  b->vadHistory[kAudioVqeVoicePmwfHistory - 1] =
      n < 16 ? 0 : AudioVqeVoiceHarmonicCount(&b->harm[0], 3, n / 4);
  b->harmonicDecision = -1;
  for (int32_t h : b->vadHistory) {
    if (h > 2) b->harmonicDecision = 1;
  }
  // 5. Level of bins 3..24; 6. hangover.
  float sum = 0.0f;
  for (int32_t k = 3; k <= 24; ++k) sum += x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
  const float level = 10.0f * std::log10(kAudioVqeVoiceEps + sum);
  int16_t decision = 0;
  if (level >= kLoudDb) {
    b->hangover = kHangover;
    decision = 1;
  } else {
    b->hangover = b->hangover > 0 ? static_cast<int16_t>(b->hangover - 1) : 0;
    decision = b->hangover != 0 ? 1 : 0;
  }
  if (level > kHarmonicDb && b->harmonicDecision == 1) {
    if (b->hangover < kHarmonicHangover) b->hangover = kHarmonicHangover;
    decision = 1;
  }
  // 7.
  b->energyDecision = decision;
  b->vadFlag = decision;
  work->vadFlag = decision;
  work->pmwfOff = 1;
  return level;
}
