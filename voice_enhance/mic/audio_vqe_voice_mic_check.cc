/*
 * Converts each processed microphone's analysis line to 16-bit samples, filters them, takes their
 * RMS and folds it into a level kept in the state. The levels are then compared in two passes:
 * microphones below a fifth of the overall mean are left out, and the mean of the rest sets the
 * flagging threshold, so a dead microphone does not pull down the measure it is judged by. Filter
 * histories, levels and the warm-up count carry over between calls, so the check expects one call
 * per frame.
 */
#include "voice_enhance/mic/audio_vqe_voice_mic_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice_enhance/api/audio_vqe_voice_stages.h"
#include "voice_enhance/kernels/audio_vqe_voice_math_inl.h"

// The feed-forward taps sum to zero (3929 - 7858 + 3929), which is what cancels a constant input.
// The feedback taps are added, their signs already included.
const int16_t kAudioVqeVoiceMicHighPassQ12[5] = {3929, -7858, 3929, 7851, -3769};

namespace {

constexpr float kLevelKeep = 0.99f;
constexpr float kLevelTake = 0.01f;
constexpr float kWeakShare = 0.2f;
constexpr float kFlagShare = 0.01f;
constexpr uint32_t kMaxHop = 256;

int16_t TruncateToInt16(float v) {
  // NaN and out-of-range values are caught first because converting them to an integer is
  // undefined in C++.
  if (!(v == v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

// 1/sqrt(x) from the bit-pattern estimate, three Newton steps.
float RecipSqrt(float x) {
  float y = vqe_kernel::FromBits(0x5F3759DFu - (vqe_kernel::Bits(x) >> 1));
  for (int i = 0; i < 3; ++i) y = y * (1.5f - 0.5f * x * y * y);
  return y;
}

}  // namespace

void AudioVqeVoiceMicHighPass(const int16_t* input, int16_t* output, const int16_t* c,
                              float* h, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    const float x = input[n];
    const float acc = static_cast<float>(c[0]) * x + static_cast<float>(c[1]) * h[0] +
                      static_cast<float>(c[2]) * h[1] + static_cast<float>(c[3]) * h[2] +
                      static_cast<float>(c[4]) * h[3];
    const int16_t y = TruncateToInt16(acc / 4096.0f);
    h[1] = h[0];
    h[0] = x;
    h[3] = h[2];
    // The truncated output, not the exact sum, goes into the history, so the feedback works on the
    // samples actually delivered.
    h[2] = y;
    output[n] = y;
  }
}

float AudioVqeVoiceRms16(const int16_t* samples, uint32_t count) {
  if (count == 0) return 0.0f;
  float total = 0.0f;
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    int64_t block = 0;
    // A square reaches 2^30 and fits 32 bits, but sixteen of them reach 2^34, hence the 64-bit
    // block sum.
    for (uint32_t k = 0; k < 16; ++k) block += int32_t{samples[i + k]} * samples[i + k];
    total += static_cast<float>(block);
  }
  for (; i < count; ++i) total += static_cast<float>(int32_t{samples[i]} * samples[i]);
  const float mean = total / static_cast<float>(count);
  if (!(mean > 0.0f)) return 0.0f;
  return vqe_kernel::RecipElement(RecipSqrt(mean));
}

void AudioVqeVoiceMicCheck(AudioVqeVoiceState* st, AudioVqeVoiceFrameInfo* info) {
  AudioVqeVoiceMicCheckState& m = st->micCheck;
  if (m.warmUp < kAudioVqeVoiceMicWarmUpFrames) ++m.warmUp;
  const int32_t mics = std::min<int32_t>(st->sw.procMicNum, kAudioVqeVoiceMaxMics);
  if (mics <= 0) return;
  const uint32_t hop = std::min<uint32_t>(st->hop, kMaxHop);
  int16_t pcm[kMaxHop];
  float sum = 0.0f;
  for (int32_t j = 0; j < mics; ++j) {
    const float* line = st->anaLine[j][0];
    for (uint32_t n = 0; n < hop; ++n) pcm[n] = TruncateToInt16(line[n]);
    float hist[4] = {m.hpIn[j][0], m.hpIn[j][1], m.hpOut[j][0], m.hpOut[j][1]};
    AudioVqeVoiceMicHighPass(pcm, pcm, kAudioVqeVoiceMicHighPassQ12, hist, hop);
    m.hpIn[j][0] = hist[0];
    m.hpIn[j][1] = hist[1];
    m.hpOut[j][0] = hist[2];
    m.hpOut[j][1] = hist[3];
    m.level[j] = kLevelKeep * m.level[j] + kLevelTake * AudioVqeVoiceRms16(pcm, hop);
    sum += m.level[j];
  }
  const float mean = sum / static_cast<float>(mics);
  bool weak[kAudioVqeVoiceMaxMics] = {};
  // With levels 4600 and 0 the mean is 2300 and the limit 460, so the second is left out; the
  // threshold becomes 46 and flags it. A level of 100 there would be left out too, yet not
  // flagged.
  for (int32_t j = 0; j < mics; ++j) weak[j] = m.level[j] < kWeakShare * mean;
  // Leaving only here lets the levels settle during the warm-up; the 500th call is the first to go
  // on.
  if (m.warmUp < kAudioVqeVoiceMicWarmUpFrames) return;
  float rest = 0.0f;
  int32_t restCount = 0;
  for (int32_t j = 0; j < mics; ++j) {
    if (weak[j]) continue;
    rest += m.level[j];
    ++restCount;
  }
  const float threshold =
      restCount == 0 ? 0.0f : kFlagShare * (rest / static_cast<float>(restCount));
  for (int32_t j = 0; j < mics; ++j) {
    // The comparison is strict, so all-silent microphones, with a threshold of 0, are not flagged.
    // If several are, the highest index is recorded.
    if (m.level[j] < threshold) {
      info->micHealth = 0;
      m.lastFlagged = static_cast<uint16_t>(j);
    }
  }
}

void AudioVqeVoiceMicCheckStageApply(AudioVqeVoiceFrameContext* ctx) {
  AudioVqeVoiceMicCheck(ctx->state, ctx->info);
}
