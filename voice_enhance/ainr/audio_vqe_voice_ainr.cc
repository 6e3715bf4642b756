/*
 * Computes a noise-reduction gain per frequency bin with a small gated recurrent network and
 * multiplies it into the frame's spectra in place. Init must run first, since setup accepts only
 * an object carrying its identity mark. Setup then points the tensors into the caller's weight
 * block, and apply runs once per frame. The hidden vector carries state from one frame to the
 * next, so frames must arrive in order.
 */
#include "voice_enhance/ainr/audio_vqe_voice_ainr.h"

#include <cmath>
#include <cstring>

#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/nnet/audio_vqe_voice_ai_kernels.h"

namespace {

constexpr float kInputScale = 1.0f / 32768.0f;
constexpr uint32_t kU = kAudioVqeVoiceAinrUnits;

// Stores a pointer into the block and copies nothing, so the block must outlive the tensor and be
// aligned for float at this offset.
void Bind(AudioVqeVoiceAinrTensor* t, const uint8_t* block, uint32_t at, uint32_t rows,
          uint32_t cols) {
  t->dims[0] = rows;
  t->dims[1] = cols;
  t->dims[2] = 1;
  t->dims[3] = 1;
  t->data = reinterpret_cast<const float*>(block + at);
}

}  // namespace

int32_t AudioVqeVoiceAinrInit(AudioVqeVoiceAinr* ainr, const AudioVqeVoiceParam* record) {
  if (ainr == nullptr) return kAudioVqeVoiceAinrNoObject;
  // Zeroing leaves the weight pointers null, which makes apply pass frames through until setup
  // succeeds.
  std::memset(ainr, 0, sizeof(*ainr));
  ainr->identity = kAudioVqeVoiceAinrIdentity;
  ainr->unset = -1;
  ainr->defaultSwitch = record != nullptr ? record->ainrSwitch : 0;
  return kAudioVqeVoiceAinrOk;
}

int32_t AudioVqeVoiceAinrModelCheck(const void* body, uint32_t bodyBytes) {
  if (body == nullptr) return kAudioVqeVoiceAinrNotFinite;
  const uint8_t* p = static_cast<const uint8_t*>(body);
  // Only whole floats are read: a 10-byte body is checked over its first 8 bytes, and anything
  // past the model size is ignored.
  const uint32_t end = bodyBytes < kAudioVqeVoiceAinrModelBytes ? bodyBytes & ~3u
                                                                : kAudioVqeVoiceAinrModelBytes;
  for (uint32_t at = 0; at < end; at += 4) {
    float v;
    std::memcpy(&v, p + at, sizeof(v));
    if (!std::isfinite(v)) return kAudioVqeVoiceAinrNotFinite;
  }
  return kAudioVqeVoiceAinrOk;
}

int32_t AudioVqeVoiceAinrModelSetup(AudioVqeVoiceAinr* ainr, const void* block) {
  if (ainr == nullptr) return kAudioVqeVoiceAinrNoObject;
  if (ainr->identity != kAudioVqeVoiceAinrIdentity) return kAudioVqeVoiceAinrNotInitialised;
  if (block == nullptr) return kAudioVqeVoiceAinrNoBlock;
  // A model with a weight that is no number would turn every frame into NaN.
  if (AudioVqeVoiceAinrModelCheck(block, kAudioVqeVoiceAinrModelBytes) != 0) {
    return kAudioVqeVoiceAinrNotFinite;
  }
  const uint8_t* b = static_cast<const uint8_t*>(block);
  Bind(&ainr->inputScale, b, kAudioVqeVoiceAinrInputScaleAt, 1, 1);
  Bind(&ainr->inputWeights, b, kAudioVqeVoiceAinrInputWeightsAt, kAudioVqeVoiceAinrGates,
       kAudioVqeVoiceAinrBins);
  Bind(&ainr->recurrentWeights, b, kAudioVqeVoiceAinrRecurrentWeightsAt, kAudioVqeVoiceAinrGates,
       kU);
  Bind(&ainr->maskWeights, b, kAudioVqeVoiceAinrMaskWeightsAt, kAudioVqeVoiceAinrBins, kU);
  Bind(&ainr->frameWeights, b, kAudioVqeVoiceAinrFrameWeightsAt, 1, kU);
  // Clears the recurrent memory so new weights don't start from old state. The early returns above
  // leave previous bindings and state intact.
  std::memset(ainr->hidden, 0, sizeof(ainr->hidden));
  return kAudioVqeVoiceAinrOk;
}

// Needs scratch for two gate vectors plus two bin vectors; work and switches must not be null.
int32_t AudioVqeVoiceAinrApply(AudioVqeVoiceAinr* ainr, const AudioVqeVoiceSwitchRecord* switches,
                               AudioVqeVoiceFrame* work, uint32_t fftSize, float* scratch) {
  if (scratch == nullptr) return kAudioVqeVoiceAinrNoScratch;
  float* primary = work->slot[kAudioVqeVoiceMicSlot];
  float* alternate = work->slot[kAudioVqeVoiceAltSlot];
  // Setup binds all tensors together, so testing one pointer covers the rest.
  if (ainr == nullptr || ainr->inputWeights.data == nullptr || primary == nullptr) return 0;
  const float* src = (switches->spectrumSet == 1 && alternate != nullptr) ? alternate : primary;
  // At 1024 points the network sees every second bin; its bin k reads spectrum bin 2k.
  const uint32_t step = fftSize == 1024 ? 2 : 1;

  // 1-2. Input magnitudes, scaled.
  float* m = ainr->magnitude;
  for (uint32_t k = 0; k < kAudioVqeVoiceAinrBins; ++k) {
    const float re = src[2 * k * step] * kInputScale;
    const float im = src[2 * k * step + 1] * kInputScale;
    m[k] = AudioVqeVoiceSqrt(re * re + im * im);
  }
  const float w0 = ainr->inputScale.data[0];
  for (uint32_t k = 0; k < kAudioVqeVoiceAinrBins; ++k) m[k] = w0 * m[k];

  // 3. Gated recurrent layer; the reset gate acts after the recurrent
  // product.
  const AudioVqeVoiceAiKernelTable& k = AudioVqeVoiceAiKernels();
  float* a = scratch;
  float* b = a + kAudioVqeVoiceAinrGates;
  float* mask = b + kAudioVqeVoiceAinrGates;
  float* gain = mask + kAudioVqeVoiceAinrBins;
  k.matVecF32(ainr->inputWeights.data, kAudioVqeVoiceAinrGates, kAudioVqeVoiceAinrBins, m, a);
  // Uses the previous frame's hidden vector, so it must precede the update below.
  k.matVecF32(ainr->recurrentWeights.data, kAudioVqeVoiceAinrGates, kU, ainr->hidden, b);
  // The candidate third is left out because its recurrent part must first be scaled by the reset
  // gate r.
  for (uint32_t i = 0; i < 2 * kU; ++i) a[i] = a[i] + b[i];
  AudioVqeVoiceActivation(a, kAudioVqeVoiceActSigmoid, 2 * kU, a, 0.0f);  // r, z
  for (uint32_t i = 0; i < kU; ++i) a[2 * kU + i] = a[2 * kU + i] + a[i] * b[2 * kU + i];
  AudioVqeVoiceActivation(a + 2 * kU, kAudioVqeVoiceActTanh, kU, a + 2 * kU, 0.0f);
  for (uint32_t i = 0; i < kU; ++i) {
    const float z = a[kU + i];
    // z is the share of old state kept: z = 0.75 takes a quarter from the candidate.
    ainr->hidden[i] = (1.0f - z) * a[2 * kU + i] + z * ainr->hidden[i];
  }

  // 4. Mask and frame factor.
  k.matVecF32(ainr->maskWeights.data, kAudioVqeVoiceAinrBins, kU, ainr->hidden, mask);
  AudioVqeVoiceActivation(mask, kAudioVqeVoiceActSigmoid, kAudioVqeVoiceAinrBins, mask, 0.0f);
  float f = 0.0f;
  k.matVecF32(ainr->frameWeights.data, 1, kU, ainr->hidden, &f);
  AudioVqeVoiceActivation(&f, kAudioVqeVoiceActSigmoid, 1, &f, 0.0f);

  // 5. Both spectrum sets take the same gains.
  for (uint32_t i = 0; i < kAudioVqeVoiceAinrBins; ++i) gain[i] = mask[i] * f;
  const uint32_t last = fftSize / 2;
  float* sets[2] = {primary, alternate};
  for (float* spec : sets) {
    if (spec == nullptr) continue;
    for (uint32_t bin = 0; bin <= last; ++bin) {
      // At step 2, neighbours share a gain: bins 2 and 3 both use gain[1].
      const float g = gain[bin / step];
      spec[2 * bin] *= g;
      spec[2 * bin + 1] *= g;
    }
  }
  return kAudioVqeVoiceAinrOk;
}
