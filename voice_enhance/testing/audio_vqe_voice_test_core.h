// Test-side voice enhancement core: one initialised core for a parameter
// record, with aligned channel buffers for one reference, one microphone and
// one output wired into its channel record, and helpers that run frames
// through it. Shared by the core tests and the stage tests that drive the
// whole frame.
#ifndef VOICE_ENHANCE_TESTING_AUDIO_VQE_VOICE_TEST_CORE_H
#define VOICE_ENHANCE_TESTING_AUDIO_VQE_VOICE_TEST_CORE_H

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/schedule/oxe_vqe_api.h"

namespace vqe_test {

class AudioVqeVoiceTestCore {
 public:
  // Sizes and initialises the core for `p`; the scratch area starts filled
  // with `scratchFill`. The result of the initialisation is init().
  explicit AudioVqeVoiceTestCore(const AudioVqeVoiceParam& p, uint8_t scratchFill = 0)
      : param_(p) {
    EXPECT_EQ(AudioVqeVoiceGetSize(&size_, &param_), 0);
    memory_.assign(size_.stateBytes, 0);
    scratch_.assign(size_.scratchBytes, scratchFill);
    init_ = AudioVqeVoiceInit(memory_.data(), &info_, size_.stateBytes, &param_);
    transit_.refGain = 100;
    transit_.channel[0] = ref_;
    transit_.channel[1] = mic_;
    transit_.channel[OXE_VQE_OUTPUT_BASE] = out_;
  }
  int32_t init() const { return init_; }
  uint32_t frame() const { return state()->frameLen; }
  AudioVqeVoiceState* state() const {
    return AudioVqeVoiceStateOf(const_cast<uint8_t*>(memory_.data()));
  }
  template <typename T>
  T* module(AudioVqeVoiceModule m) {
    return static_cast<T*>(state()->module[m]);
  }
  AudioVqeVoiceFrameInfo& info() { return info_; }
  OXE_VqeDataTransit& transit() { return transit_; }
  void* core() { return memory_.data(); }
  int16_t* mic() { return mic_; }
  int16_t* ref() { return ref_; }
  const int16_t* out() const { return out_; }
  int32_t Apply() {
    return AudioVqeVoiceApply(memory_.data(), &info_, &transit_, scratch_.data(),
                              static_cast<uint32_t>(scratch_.size()));
  }
  // Runs `input` through `frameLen`-sample frames (the core's frame when 0),
  // each expected to succeed, and answers the concatenated output.
  std::vector<int16_t> Process(const std::vector<int16_t>& input, uint32_t frameLen = 0) {
    std::vector<int16_t> output;
    const uint32_t n = frameLen != 0 ? frameLen : frame();
    for (size_t f = 0; f + n <= input.size(); f += n) {
      std::memcpy(mic_, input.data() + f, n * sizeof(int16_t));
      EXPECT_EQ(Apply(), 0);
      output.insert(output.end(), out_, out_ + n);
    }
    return output;
  }

 private:
  AudioVqeVoiceParam param_;
  AudioVqeVoiceSize size_{};
  std::vector<uint8_t> memory_;
  std::vector<uint8_t> scratch_;
  alignas(8) AudioVqeVoiceFrameInfo info_{};
  alignas(8) OXE_VqeDataTransit transit_{};
  alignas(16) int16_t ref_[1024] = {};
  alignas(16) int16_t mic_[1024] = {};
  alignas(16) int16_t out_[1024] = {};
  int32_t init_ = -1;
};

}  // namespace vqe_test

#endif  // VOICE_ENHANCE_TESTING_AUDIO_VQE_VOICE_TEST_CORE_H
