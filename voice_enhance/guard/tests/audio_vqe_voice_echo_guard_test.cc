#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/guard/audio_vqe_voice_echo_guard.h"
#include "voice_enhance/testing/audio_vqe_voice_test_core.h"

namespace {

// A guard object for one output at `rate` with N = 512, and the spectra of
// the working record: primary A in the microphone slots, alternate B.
class Guard {
 public:
  Guard(uint32_t rate, uint8_t comfort, uint8_t gain, uint8_t bypass)
      : param_(AudioVqeVoiceDefaultUpParam()) {
    param_.upSampleRate = rate;
    uint32_t bytes = 0, scratch = 0;
    EXPECT_EQ(AudioVqeVoiceEchoGuardGetSize(0, &param_, &bytes, &scratch), 0);
    EXPECT_EQ(bytes, 1608u + 200u);
    mem_.assign(bytes / 8 + 1, 0);
    EXPECT_EQ(AudioVqeVoiceEchoGuardInit(mem_.data(), bytes, 0, &param_), 0);
    alignas(8) uint8_t block[8] = {comfort, gain, bypass};
    code_ = AudioVqeVoiceEchoGuardSetParam(guard(), 0, &param_, block);
    bands_ = rate / 16000;
    for (uint32_t b = 0; b < bands_; ++b) {
      a_[b].assign(514, 0.0f);
      b_[b].assign(514, 0.0f);
      frame_.slot[kAudioVqeVoiceMicSlot + b] = a_[b].data();
      frame_.slot[kAudioVqeVoiceAltSlot + b] = b_[b].data();
    }
  }
  int32_t code() const { return code_; }
  AudioVqeVoiceEchoGuard* guard() { return reinterpret_cast<AudioVqeVoiceEchoGuard*>(mem_.data()); }
  AudioVqeVoiceGuardBandState* state(int b = 0) { return guard()->band[b]; }
  std::vector<float>& a(int b = 0) { return a_[b]; }
  std::vector<float>& alt(int b = 0) { return b_[b]; }
  int32_t Run(int32_t echo = 0) {
    return AudioVqeVoiceEchoGuardApply(guard(), &frame_, 1, bands_, echo, nullptr);
  }

 private:
  AudioVqeVoiceParam param_;
  std::vector<uint64_t> mem_;
  std::vector<float> a_[3], b_[3];
  AudioVqeVoiceFrame frame_{};
  uint32_t bands_ = 1;
  int32_t code_ = -1;
};

// A noise-like spectrum of magnitude about `level` per bin.
void Fill(std::vector<float>* s, float level, uint32_t seed) {
  for (int k = 0; k < 256; ++k) {
    const double ph = 0.7 * k * k + seed * 1.3;
    (*s)[2 * k] = static_cast<float>(level * std::cos(ph));
    (*s)[2 * k + 1] = static_cast<float>(level * std::sin(ph));
  }
  (*s)[512] = (*s)[513] = 0.0f;
}

TEST(EchoGuard, SettingsAndCodes) {
  const struct {
    uint8_t comfort, gain, bypass;
    int32_t code;
  } cases[] = {{0, 1, 0, 0}, {1, 10, 2, 0}, {2, 1, 0, -14}, {0, 0, 0, -15}, {0, 11, 0, -15},
               {0, 1, 3, -16}};
  for (const auto& k : cases) {
    Guard g(16000, k.comfort, k.gain, k.bypass);
    EXPECT_EQ(g.code(), k.code) << int{k.comfort} << " " << int{k.gain} << " " << int{k.bypass};
  }
  Guard g(16000, 0, 1, 0);
  AudioVqeVoiceFrame f{};
  EXPECT_EQ(AudioVqeVoiceEchoGuardApply(nullptr, &f, 1, 1, 0, nullptr), -30);
  g.state()->guard5 = 0;
  EXPECT_EQ(g.Run(), -13);
  g.state()->identity = 0;
  EXPECT_EQ(g.Run(), -32);
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  uint32_t bytes = 0, scratch = 0;
  EXPECT_EQ(AudioVqeVoiceEchoGuardGetSize(1, &p, &bytes, &scratch), 0);
  EXPECT_EQ(bytes, 0u) << "no render-side object";
  EXPECT_EQ(AudioVqeVoiceEchoGuardGetSize(2, &p, &bytes, &scratch), -18);
}

// With A = B and no bypass, A is unchanged and no comfort noise is added.
TEST(EchoGuard, EqualSpectraPassUnchanged) {
  Guard g(16000, 1, 10, 0);
  for (uint32_t f = 0; f < 30; ++f) {
    Fill(&g.alt(), 3.0f, f);
    g.a() = g.alt();
    const std::vector<float> before = g.a();
    ASSERT_EQ(g.Run(), 0);
    for (int i = 0; i < 514; ++i) ASSERT_FLOAT_EQ(g.a()[i], before[i]) << "frame " << f << " " << i;
  }
}

// A is never louder than B; comfort noise fills only bins below both B and
// the band floor, and only in comfort-noise mode 1.
TEST(EchoGuard, LimitsAndComfortNoise) {
  for (uint8_t mode : {0, 1}) {
    Guard g(16000, mode, 1, 0);
    for (uint32_t f = 0; f < 40; ++f) {
      Fill(&g.alt(), 3.0f, f);
      g.a() = g.alt();
      ASSERT_EQ(g.Run(), 0);
    }
    Fill(&g.alt(), 3.0f, 40);
    std::vector<float>& a = g.a();
    a = g.alt();
    for (int k = 0; k < 256; ++k) {
      const float scale = k % 3 == 0 ? 2.0f : (k % 3 == 1 ? 0.01f : 1.0f);
      a[2 * k] *= scale;
      a[2 * k + 1] *= scale;
    }
    const std::vector<float> before = a;
    ASSERT_EQ(g.Run(), 0);
    for (int k = 1; k < 256; ++k) {
      const float m = std::hypot(a[2 * k], a[2 * k + 1]);
      const float mb = std::hypot(g.alt()[2 * k], g.alt()[2 * k + 1]);
      if (k % 3 == 0) {
        EXPECT_NEAR(m, mb, 1e-4f) << "louder bin " << k << " limited to B";
      } else if (k % 3 == 1) {
        if (mode == 0) {
          EXPECT_EQ(a[2 * k], before[2 * k]) << "no comfort noise in mode 0, bin " << k;
        } else {
          EXPECT_NE(a[2 * k], before[2 * k]) << "comfort noise in bin " << k;
          EXPECT_LT(m, 2.0f * mb) << k;
        }
      } else {
        EXPECT_FLOAT_EQ(a[2 * k], before[2 * k]) << "equal bin " << k;
      }
    }
  }
}

// An echo flag (or echo activity in an earlier band) sends every band
// through the limiting path; without it the bypass hands B through.
TEST(EchoGuard, EchoFlagSelectsLimitingForAllBands) {
  for (int32_t echo : {0, 1}) {
    Guard g(48000, 0, 1, 1);
    for (int b = 0; b < 3; ++b) {
      Fill(&g.alt(b), 2.0f, b);
      for (int k = 0; k < 257; ++k) {  // A = 2 j B: louder and rotated
        g.a(b)[2 * k] = -2.0f * g.alt(b)[2 * k + 1];
        g.a(b)[2 * k + 1] = 2.0f * g.alt(b)[2 * k];
      }
    }
    ASSERT_EQ(g.Run(echo), 0);
    for (int b = 0; b < 3; ++b) {
      if (echo == 0) {
        EXPECT_EQ(g.a(b), g.alt(b)) << "bypass, band " << b;
      } else {
        EXPECT_NEAR(g.a(b)[10], -g.alt(b)[11], 1e-5f) << "limited keeps A's phase, band " << b;
      }
    }
  }
  // Echo activity found in band 0 carries to the later bands.
  Guard g(48000, 0, 1, 1);
  for (int b = 0; b < 3; ++b) {
    Fill(&g.alt(b), 2.0f, b);
    for (int k = 0; k < 257; ++k) {
      g.a(b)[2 * k] = -2.0f * g.alt(b)[2 * k + 1];
      g.a(b)[2 * k + 1] = 2.0f * g.alt(b)[2 * k];
    }
  }
  std::fill(g.a(0).begin(), g.a(0).end(), 0.0f);  // everything removed in band 0
  ASSERT_EQ(g.Run(0), 0);
  for (int b = 1; b < 3; ++b) {
    EXPECT_NEAR(g.a(b)[20], -g.alt(b)[21], 1e-5f) << "band " << b << " limited, not handed through";
  }
}

// The floor does not move in protected frames except through the fall rule.
TEST(EchoGuard, FloorHeldInProtectedFrames) {
  Guard g(16000, 0, 1, 0);
  uint32_t f = 0;
  for (; f < 20; ++f) {
    Fill(&g.alt(), 1.0f, f);
    g.a() = g.alt();
    ASSERT_EQ(g.Run(), 0);
  }
  const float floor = g.state()->floor[10];
  for (int i = 0; i < 10; ++i, ++f) {  // louder, echo active: held
    Fill(&g.alt(), 4.0f, f);
    g.a() = g.alt();
    ASSERT_EQ(g.Run(1), 0);
    ASSERT_EQ(g.state()->floor[10], floor) << i;
  }
  for (int i = 0; i < 10; ++i, ++f) {  // quieter: only after 9 frames below
    Fill(&g.alt(), 0.25f, f);
    g.a() = g.alt();
    ASSERT_EQ(g.Run(1), 0);
    if (i < 8) {
      ASSERT_EQ(g.state()->floor[10], floor) << i;
    } else {
      ASSERT_LT(g.state()->floor[10], floor) << i;
    }
  }
}

// Through the core: with the echo canceller and noise reduction stages
// still passing the microphone through, A = B and the guard changes nothing;
// its frames allocate nothing.
TEST(EchoGuard, CoreOutputUnchangedWhilePrimaryEqualsAlternate) {
  std::vector<int16_t> outs[2];
  for (uint8_t on : {0, 1}) {
    AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
    p.upSampleRate = 16000;
    p.aecSwitch = 1;
    p.pmwfSwitch = 1;
    p.guardSwitch = on;
    AudioVqeVoiceSize size{};
    ASSERT_EQ(AudioVqeVoiceGetSize(&size, &p), 0);
    std::vector<uint8_t> mem(size.stateBytes), scratch(size.scratchBytes);
    alignas(8) AudioVqeVoiceFrameInfo info{};
    ASSERT_EQ(AudioVqeVoiceInit(mem.data(), &info, size.stateBytes, &p), 0);
    alignas(8) OXE_VqeDataTransit t{};
    alignas(16) int16_t ref[160] = {}, mic[160], out[160];
    t.refGain = 100;
    t.channel[0] = ref;
    t.channel[1] = mic;
    t.channel[OXE_VQE_OUTPUT_BASE] = out;
    size_t allocations = 0;
    for (int f = 0; f < 20; ++f) {
      rtc_testing::AllocScope scope;
      for (int i = 0; i < 160; ++i) mic[i] = static_cast<int16_t>(3000 * std::sin(0.3 * (f * 160 + i)));
      ASSERT_EQ(AudioVqeVoiceApply(mem.data(), &info, &t, scratch.data(),
                                   static_cast<uint32_t>(scratch.size())),
                0);
      if (f > 0) allocations += scope.Count();
      outs[on].insert(outs[on].end(), out, out + 160);
    }
    EXPECT_EQ(allocations, 0u) << "guard " << int{on};
  }
  EXPECT_EQ(outs[0], outs[1]);
}

// A core initialised with the guard off accepts a record that turns it on
// (a scenario set does this) and then runs the guard on every frame.
TEST(EchoGuard, SwitchedOnAfterInitialisation) {
  for (uint32_t rate : {16000u, 48000u}) {
    AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
    p.upSampleRate = rate;
    p.aecSwitch = 1;
    p.pmwfSwitch = 1;
    p.guardSwitch = 0;
    vqe_test::AudioVqeVoiceTestCore core(p);
    ASSERT_EQ(core.init(), 0);
    p.guardSwitch = 1;
    p.guardBlock[0] = 1;
    p.guardBlock[1] = 3;
    ASSERT_EQ(AudioVqeVoiceSetParam(core.core(), &p), 0) << rate;
    auto* g = core.module<AudioVqeVoiceEchoGuard>(kAudioVqeVoiceModGuard);
    EXPECT_EQ(g->band[0]->noiseGain, 3) << rate << " Hz: the block reaches the band states";
    for (int f = 0; f < 5; ++f) {
      for (uint32_t i = 0; i < core.frame(); ++i) core.mic()[i] = static_cast<int16_t>(500 * std::sin(0.2 * i));
      ASSERT_EQ(core.Apply(), 0) << rate << " Hz, frame " << f;
    }
    EXPECT_EQ(g->band[0]->frameCounter, 5u) << rate << " Hz: the guard ran";
  }
}

}  // namespace
