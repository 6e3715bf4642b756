// Test helpers of the howling control: synthetic network parameter blocks in
// the layout the set-up binds, and a howling object built for a rate.
#ifndef VOICE_ENHANCE_HC_TESTS_AUDIO_VQE_VOICE_HC_TEST_SUPPORT_H
#define VOICE_ENHANCE_HC_TESTS_AUDIO_VQE_VOICE_HC_TEST_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_setup.h"

namespace hc_test {

using L = AudioVoiceVqeHdBlockLayout;

// A parameter block, 8-byte aligned storage.
class Block {
 public:
  Block() : words_(kHdBlockBytes / 4 + 1, 0) {}
  uint8_t* data() { return reinterpret_cast<uint8_t*>(words_.data()); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(words_.data()); }
  float* F(uint32_t at) { return reinterpret_cast<float*>(data() + at); }
  int8_t* Q(uint32_t at) { return reinterpret_cast<int8_t*>(data() + at); }
  const float* F(uint32_t at) const { return reinterpret_cast<const float*>(data() + at); }
  const int8_t* Q(uint32_t at) const { return reinterpret_cast<const int8_t*>(data() + at); }

 private:
  std::vector<uint32_t> words_;
};

// Every weight 0 and every scale 1: the mask is sigmoid(maskBias) whatever
// the input, so a test chooses whether the network gate opens.
inline Block ConstantMaskBlock(float maskBias) {
  Block b;
  for (int i = 0; i < 6; ++i) b.F(L::kDenseScales)[i] = 1.0f;
  for (uint32_t k = 0; k < kHdDense2Out; ++k) b.F(L::kDense2Bias)[k] = maskBias;
  return b;
}

// Random 8-bit weights and float biases, scales and convolution weights of
// moderate size, so that every layer works in its useful range.
inline Block RandomBlock(uint32_t seed) {
  Block b;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> w8(-127, 127);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (uint32_t at = 0; at < L::kDense1Bias; ++at) b.Q(0)[at] = static_cast<int8_t>(w8(rng));
  auto fill = [&](uint32_t from, uint32_t to, float spread) {
    for (uint32_t at = from; at < to; at += 4) b.F(at)[0] = spread * u(rng);
  };
  fill(L::kDense1Bias, L::kDenseScales, 0.3f);
  // One scale per matrix: an 8-bit weight of 127 stands for about 0.1 to
  // 0.2.
  const float scales[6] = {0.0008f, 0.0006f, 0.0015f, 0.0015f, 0.0012f, 0.0012f};
  std::memcpy(b.F(L::kDenseScales), scales, sizeof(scales));
  fill(L::kConv1Weights, L::kConv1Bias, 0.3f);
  fill(L::kConv1Bias, L::kConv2Weights, 0.5f);
  fill(L::kConv2Weights, L::kConv2Bias, 0.3f);
  fill(L::kConv2Bias, L::kEnd, 0.5f);
  return b;
}

// A howling object with its networks for a rate, initialised.
class Object {
 public:
  explicit Object(uint32_t rate) {
    param_ = AudioVqeVoiceDefaultUpParam();
    param_.upSampleRate = rate;
    uint32_t scratch = 0;
    AudioVoiceVqeHdGetSize(&param_, &bytes_, &scratch);
    mem_.assign(bytes_ / 8 + 1, 0);
    init_ = AudioVoiceVqeHdInit(mem_.data(), bytes_, &param_);
  }
  int32_t init() const { return init_; }
  void* get() { return mem_.data(); }
  AudioVoiceVqeHdState* state() { return AudioVoiceVqeHdStateOf(mem_.data()); }
  AudioVqeVoiceParam& param() { return param_; }
  uint32_t bytes() const { return bytes_; }

 private:
  AudioVqeVoiceParam param_;
  uint32_t bytes_ = 0;
  std::vector<uint64_t> mem_;
  int32_t init_ = -1;
};

}  // namespace hc_test

#endif  // VOICE_ENHANCE_HC_TESTS_AUDIO_VQE_VOICE_HC_TEST_SUPPORT_H
