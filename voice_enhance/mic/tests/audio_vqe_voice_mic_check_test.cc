// Weak-microphone detection through the frame pipeline of a core with one
// or two microphones, and its filter and RMS helpers.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/mic/audio_vqe_voice_mic_check.h"

namespace {

// A 16 kHz core with `mics` microphones, one reference and one output.
class MicCore {
 public:
  // Builds the core in buffers of 64-bit words sized by the size query, then wires the channel
  // table: reference at 0, microphones from 1, output at its base index. The table points into
  // this object's own arrays, so a MicCore must not be copied, and `mics` may be 2 at most.
  explicit MicCore(uint8_t mics) {
    p_ = AudioVqeVoiceDefaultUpParam();
    p_.upSampleRate = 16000;
    p_.micNum = mics;
    p_.procMicNum = mics;
    p_.aecChNum = 1;
    p_.micRemapSwitch = 0;
    p_.ainrSwitch = 0;
    EXPECT_EQ(AudioVqeVoiceGetSize(&size_, &p_), 0);
    mem_.assign(size_.stateBytes / 8 + 1, 0);
    scratch_.assign(size_.scratchBytes / 8 + 1, 0);
    EXPECT_EQ(AudioVqeVoiceInit(mem_.data(), &info_, size_.stateBytes, &p_), 0);
    transit_.refGain = 100;
    transit_.channel[0] = ref_;
    for (uint8_t j = 0; j < mics; ++j) transit_.channel[1 + j] = mic_[j];
    transit_.channel[OXE_VQE_OUTPUT_BASE] = out_;
  }
  // One frame with microphone j carrying noise at amplitude amp[j].
  int32_t Frame(const std::vector<float>& amp) {
    // The reference is never written and stays silent, so the microphones carry nothing but their
    // own noise. amp needs one entry per microphone.
    for (size_t j = 0; j < amp.size(); ++j) {
      for (int n = 0; n < 160; ++n) mic_[j][n] = static_cast<int16_t>(amp[j] * noise_(rng_));
    }
    return AudioVqeVoiceApply(mem_.data(), &info_, &transit_, scratch_.data(),
                              size_.scratchBytes);
  }
  int32_t Reinit() { return AudioVqeVoiceInit(mem_.data(), &info_, size_.stateBytes, &p_); }
  AudioVqeVoiceFrameInfo& info() { return info_; }
  AudioVqeVoiceState* state() { return AudioVqeVoiceStateOf(mem_.data()); }

 private:
  AudioVqeVoiceParam p_;
  AudioVqeVoiceSize size_{};
  std::vector<uint64_t> mem_, scratch_;
  alignas(8) AudioVqeVoiceFrameInfo info_{};
  alignas(8) OXE_VqeDataTransit transit_{};
  alignas(16) int16_t ref_[160] = {};
  alignas(16) int16_t mic_[2][160] = {};
  alignas(16) int16_t out_[160] = {};
  std::mt19937 rng_{7};
  std::uniform_real_distribution<float> noise_{-1.0f, 1.0f};
};

TEST(VqeMicCheck, SilentSecondMicrophoneIsFlaggedAfterWarmUp) {
  MicCore c(2);
  // The counter reaches 500 on the 500th call, so 499 frames must pass without a flag.
  for (int f = 1; f <= 499; ++f) {
    ASSERT_EQ(c.Frame({8000.0f, 0.0f}), 0);
    ASSERT_EQ(c.info().micHealth, 1) << "flagged during the warm-up, frame " << f;
  }
  ASSERT_EQ(c.Frame({8000.0f, 0.0f}), 0);
  EXPECT_EQ(c.info().micHealth, 0) << "the silent microphone is flagged at frame 500";
  EXPECT_EQ(c.state()->micCheck.lastFlagged, 1) << "and recorded";
  // After 20 loud frames the second level has climbed to about 18 percent of its final value (1 -
  // 0.99^20), far above the threshold. The check no longer flags it, so the flag stays at 0 only
  // because nothing sets it again.
  for (int f = 0; f < 20; ++f) ASSERT_EQ(c.Frame({8000.0f, 8000.0f}), 0);
  EXPECT_EQ(c.info().micHealth, 0) << "the flag stays cleared";
}

TEST(VqeMicCheck, OnlyMicrophonesFarBelowTheOthersAreFlagged) {
  // The threshold is one percent of the mean of the microphones not left out. Amplitudes 40 and
  // 160 are both under a fifth of the overall mean, so 8000 alone is the measure: 0.5 percent is
  // flagged and 2 percent is not. A single microphone is measured against one percent of itself
  // and cannot fall below it.
  const struct {
    const char* name;
    uint8_t mics;
    std::vector<float> amp;
    uint8_t health;
  } cases[] = {
      {"one microphone, silent", 1, {0.0f}, 1},
      {"one microphone, loud", 1, {8000.0f}, 1},
      {"second at 0.5 percent", 2, {8000.0f, 40.0f}, 0},
      {"second at 2 percent", 2, {8000.0f, 160.0f}, 1},
      {"equal", 2, {3000.0f, 3000.0f}, 1},
      {"both silent", 2, {0.0f, 0.0f}, 1},
  };
  for (const auto& k : cases) {
    MicCore c(k.mics);
    // 700 frames run 200 past the warm-up, so a healthy result does not come from the check still
    // waiting.
    for (int f = 0; f < 700; ++f) ASSERT_EQ(c.Frame(k.amp), 0) << k.name;
    EXPECT_EQ(c.info().micHealth, k.health) << k.name;
  }
}

TEST(VqeMicCheck, ReinitialisationClearsTheFlagAndTheWarmUp) {
  MicCore c(2);
  for (int f = 0; f < 500; ++f) ASSERT_EQ(c.Frame({8000.0f, 0.0f}), 0);
  ASSERT_EQ(c.info().micHealth, 0);
  ASSERT_EQ(c.Reinit(), 0);
  EXPECT_EQ(c.info().micHealth, 1) << "healthy again";
  // Stops one frame short of the new warm-up's end. A counter that had kept its 500 would flag the
  // silent microphone on the first frame.
  for (int f = 1; f < 500; ++f) {
    ASSERT_EQ(c.Frame({8000.0f, 0.0f}), 0);
    ASSERT_EQ(c.info().micHealth, 1) << "a new warm-up, frame " << f;
  }
}

TEST(VqeMicCheck, HighPassAndRms) {
  // A constant input decays to nothing behind the high-pass filter.
  std::vector<int16_t> dc(1600, 10000);
  // Zero histories turn the constant into a step from 0 to 10000, whose first output is 3929 *
  // 10000 / 4096, truncated to 9592. The filter runs in place, and the bound of 2 at the end
  // leaves room for truncating each output.
  float hist[4] = {};
  AudioVqeVoiceMicHighPass(dc.data(), dc.data(), kAudioVqeVoiceMicHighPassQ12, hist, 1600);
  EXPECT_LE(std::abs(dc.back()), 2) << "DC is removed";
  EXPECT_GT(dc.front(), 9000) << "the step passes at first";

  const struct {
    const char* name;
    std::vector<int16_t> x;
    float rms;
  } cases[] = {
      {"silence", std::vector<int16_t>(160, 0), 0.0f},
      {"constant", std::vector<int16_t>(160, -300), 300.0f},
      {"full scale", std::vector<int16_t>(32, -32768), 32768.0f},
      {"alternating", [] {
         std::vector<int16_t> v(160);
         for (size_t i = 0; i < v.size(); ++i) v[i] = (i & 1) ? 1000 : -1000;
         return v;
       }(), 1000.0f},
  };
  for (const auto& c : cases) {
    // The relative tolerance covers the estimated roots and the small absolute term keeps the
    // bound above zero for silence. At full scale each block of 16 squares sums to 2^34, beyond 32
    // bits.
    EXPECT_NEAR(AudioVqeVoiceRms16(c.x.data(), static_cast<uint32_t>(c.x.size())), c.rms,
                1e-4f * c.rms + 1e-6f)
        << c.name;
  }
}

}  // namespace
