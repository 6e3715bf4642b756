// Howling control through the interface, with the parameter blocks loaded
// as the application hands them over and an acoustic feedback loop simulated
// around the instance: what it sends comes back into its microphone after a
// delay, through a short room response and a gain above 1. (The virtual
// audio device's own acoustic loop is not used here.)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_api.h"
#include "voice_enhance/hc/tests/audio_vqe_voice_hc_test_support.h"
#include "voice_enhance/schedule/oxe_vqe_handle.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"
#include "voice_enhance/schedule/qz_vqe_api.h"

namespace {

using hc_test::Block;

int g_howlingNotes = 0;
void CountNotes(const OXE_VqeNotify* n) {
  if (n != nullptr && n->type == OXE_VQE_NOTIFY_HOWLING) ++g_howlingNotes;
}

// The AI howling buffer: version word, block 1, block 2.
std::vector<uint8_t> HowlingBuffer(const Block& b1, const Block& b2, uint8_t version = 2) {
  std::vector<uint8_t> buf(4 + 2 * kHdBlockBytes);
  buf[0] = version;
  buf[3] = 1;
  std::memcpy(buf.data() + 4, b1.data(), kHdBlockBytes);
  std::memcpy(buf.data() + 4 + kHdBlockBytes, b2.data(), kHdBlockBytes);
  return buf;
}

// An instance with howling control on and loaded, in a loop.
class Loop {
 public:
  // `maskBias` sets the network's constant mask (sigmoid of it): low opens
  // the network gate, high keeps it shut. `tolerance` edits the record.
  explicit Loop(float maskBias, int tolerance = -1, uint32_t rate = 16000)
      : n_(rate / 100) {
    EXPECT_EQ(QZ_VQE_CreateHandle(&h_), 0);
    EXPECT_EQ(QZ_VQE_Init(h_, QZ_VQE_INIT_CONFIG(rate, 1, 1)), 0);
    if (tolerance >= 0) h_->upParam->howlingSettings[8] = static_cast<uint8_t>(tolerance);
    const Block net = hc_test::ConstantMaskBlock(maskBias);
    std::vector<uint8_t> buf = HowlingBuffer(net, net);
    QZ_VQE_AIParams p{3, buf.data(), static_cast<int32_t>(buf.size())};
    EXPECT_EQ(QZ_VQE_LoadAIParams(h_, &p), 0);
    EXPECT_EQ(OXE_Vqe_SetAiHowlingStatus(h_, 1), 0);
    EXPECT_EQ(OXE_Vqe_RegNotifyCallback(CountNotes), 0);
    g_howlingNotes = 0;
  }
  ~Loop() {
    QZ_VQE_Destroy(h_);
    AudioVqeVoiceSetNotifyCallback(nullptr);
  }
  AudioVoiceVqeHdState* hd() {
    return static_cast<AudioVoiceVqeHdState*>(
        AudioVqeVoiceStateOf(h_->upCore)->module[kAudioVqeVoiceModHowling]);
  }
  QZ_VQE_Handle* handle() { return h_; }
  uint32_t frame() const { return n_; }
  // One frame: the microphone hears `source` plus what was sent
  // `delay` samples ago, through the room and the loop gain.
  void Frame(const int16_t* source, uint32_t delay, float gain) {
    int16_t mic[480];
    int16_t ref[480] = {};
    for (uint32_t n = 0; n < n_; ++n) {
      const size_t t = sent_.size();
      float echo = 0.0f;
      for (const auto& tap : kRoom) {
        const size_t back = delay + tap.lag;
        if (t + n >= back && t + n - back < sent_.size()) echo += tap.gain * sent_[t + n - back];
      }
      const float v = source[n] + gain * echo;
      mic[n] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, v)));
    }
    QZ_VQE_ApplyBuffers b{mic, n_ * 2, nullptr, 0, ref, n_ * 2};
    ASSERT_EQ(QZ_VQE_Apply(h_, &b), 0);
    sent_.insert(sent_.end(), mic, mic + n_);  // the output replaces the input
  }

 private:
  struct Tap {
    size_t lag;
    float gain;
  };
  static constexpr Tap kRoom[3] = {{0, 1.0f}, {7, 0.5f}, {19, 0.25f}};
  uint32_t n_;
  QZ_VQE_Handle* h_ = nullptr;
  std::vector<int16_t> sent_;
};

std::vector<int16_t> Noise(size_t n, int amp, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(-amp, amp);
  std::vector<int16_t> x(n);
  for (int16_t& v : x) v = static_cast<int16_t>(u(rng));
  return x;
}

constexpr float kOpenGate = -2.2f;   // mask 0.1
constexpr float kShutGate = 3.0f;    // mask 0.95
constexpr uint32_t kLoopDelay = 4800;  // 300 ms at 16 kHz

struct Outcome {
  int firstFlag = -1;        // frame of the first flag
  int highBeforeFlag = 0;    // frames with p > 0.6 up to it
  int flagged = 0;
  int maxTracked = 0;
  float maxLateP = 0.0f;     // largest probability after the first 20 frames
};

Outcome Drive(Loop& loop, const std::vector<int16_t>& source, uint32_t delay, float gain) {
  Outcome r;
  const uint32_t n = loop.frame();
  const int frames = static_cast<int>(source.size() / n);
  for (int f = 0; f < frames; ++f) {
    loop.Frame(source.data() + n * f, delay, gain);
    const AudioVoiceVqeHdState* st = loop.hd();
    if (st->probability > 0.6f && r.firstFlag < 0) ++r.highBeforeFlag;
    if (st->flag == 1) {
      ++r.flagged;
      if (r.firstFlag < 0) r.firstFlag = f;
    }
    r.maxTracked = std::max(r.maxTracked, st->search.tracked);
    if (f >= 20) r.maxLateP = std::max(r.maxLateP, st->probability);
  }
  return r;
}

TEST(VqeHowlingControl, AcousticLoopFlagsAfterSixtyHowlingFrames) {
  for (uint32_t rate : {16000u, 48000u}) {
    Loop loop(kOpenGate, -1, rate);
    const uint32_t n = rate / 100;
    const uint32_t delay = rate * 3 / 10;  // 300 ms
    const Outcome r = Drive(loop, Noise(n * 400, 800, 1), delay, 1.5f);
    ASSERT_GE(r.firstFlag, 0) << rate << ": the feedback loop is flagged";
    EXPECT_GE(r.highBeforeFlag, 60) << rate << ": not before 60 frames of howling probability";
    EXPECT_EQ(g_howlingNotes, r.flagged) << rate << ": notification 5 on every flagged frame";
    EXPECT_NEAR(loop.hd()->search.tracked, 30, 4) << rate << ": the loop delay is tracked";
    EXPECT_EQ(loop.hd()->gate, 1) << rate;
  }
}

TEST(VqeHowlingControl, SilenceNeverFlags) {
  Loop loop(kOpenGate);
  const Outcome r = Drive(loop, std::vector<int16_t>(160 * 400, 0), kLoopDelay, 1.5f);
  EXPECT_EQ(r.flagged, 0) << "the dither keeps silence from looking coherent";
  // The smoothed spectra start from zero, so the first frames compare one
  // frame with one frame (always coherent); after that silence stays low.
  EXPECT_LT(r.maxLateP, 0.4f);
  EXPECT_EQ(g_howlingNotes, 0);
}

TEST(VqeHowlingControl, ClosedNetworkGateKeepsTheFlagDown) {
  Loop loop(kShutGate);
  const Outcome r = Drive(loop, Noise(160 * 400, 800, 1), kLoopDelay, 1.5f);
  EXPECT_GE(r.highBeforeFlag, 60) << "the classic detection sees the loop";
  EXPECT_EQ(r.flagged, 0) << "but the network gate stays shut";
  EXPECT_EQ(g_howlingNotes, 0);
}

TEST(VqeHowlingControl, LoopDelaysOutsideTheSearchAreNeverTracked) {
  Loop loop(kOpenGate);
  const Outcome r = Drive(loop, Noise(160 * 300, 800, 2), 800 /* 50 ms */, 1.5f);
  EXPECT_EQ(r.maxTracked, 0) << "50 ms lies below the smallest searched delay";
}

TEST(VqeHowlingControl, SmallToleranceNeverAdoptsADelay) {
  for (int tolerance : {0, 1}) {
    Loop loop(kOpenGate, tolerance);
    const Outcome r = Drive(loop, Noise(160 * 300, 800, 3), kLoopDelay, 1.5f);
    EXPECT_EQ(r.maxTracked, 0) << "tolerance " << tolerance;
  }
}

TEST(VqeHowlingControl, InterfaceLoadRulesAndCodes) {
  QZ_VQE_Handle* h = nullptr;
  ASSERT_EQ(QZ_VQE_CreateHandle(&h), 0);
  ASSERT_EQ(QZ_VQE_Init(h, QZ_VQE_INIT_CONFIG(16000, 1, 1)), 0);
  const Block net = hc_test::ConstantMaskBlock(kOpenGate);
  Block poisoned = net;
  poisoned.F(AudioVoiceVqeHdBlockLayout::kGru1Scales)[0] = NAN;
  std::vector<uint8_t> bad = HowlingBuffer(net, poisoned);
  EXPECT_EQ(OXE_Vqe_SetAIParams(h, 3, bad.data(), static_cast<int32_t>(bad.size())),
            kHdBlockNotFinite - kHdNet1Base)
      << "block 2 with a scale that is no number";
  EXPECT_EQ(h->upParam->howlingLoaded, 0);
  QZ_VQE_Destroy(h);

  ASSERT_EQ(QZ_VQE_CreateHandle(&h), 0);
  ASSERT_EQ(QZ_VQE_Init(h, QZ_VQE_INIT_CONFIG(16000, 1, 1)), 0);
  std::vector<uint8_t> good = HowlingBuffer(net, net);
  // A longer buffer is accepted; only the two bodies are kept.
  good.resize(good.size() + 1000, 0xEE);
  ASSERT_EQ(OXE_Vqe_SetAIParams(h, 3, good.data(), static_cast<int32_t>(good.size())), 0);
  EXPECT_EQ(h->upParam->howlingLoaded, 1);
  auto* hd = static_cast<AudioVoiceVqeHdState*>(
      AudioVqeVoiceStateOf(h->upCore)->module[kAudioVqeVoiceModHowling]);
  EXPECT_EQ(hd->net[0]->tag, kHdNetTagLoaded);
  EXPECT_EQ(hd->net[1]->tag, kHdNetTagLoaded);
  EXPECT_EQ(OXE_Vqe_SetAIParams(h, 3, good.data(), static_cast<int32_t>(good.size())), -69);
  // Switched on, frames run; a network damaged in place stops them with its
  // code, offset by the network's and the stage's bases.
  ASSERT_EQ(OXE_Vqe_SetAiHowlingStatus(h, 1), 0);
  int16_t mic[160] = {}, ref[160] = {};
  QZ_VQE_ApplyBuffers b{mic, 320, nullptr, 0, ref, 320};
  ASSERT_EQ(QZ_VQE_Apply(h, &b), 0);
  hd->net[0]->tag = kHdNetTagInit;
  EXPECT_EQ(OXE_Vqe_Apply(h, &b), kHdNetTag - kHdNetRunBase - 1350 - 100);
  QZ_VQE_Destroy(h);
}

TEST(VqeHowlingControl, NoAllocationPerFrame) {
  for (uint32_t rate : {16000u, 48000u}) {
    QZ_VQE_Handle* h = nullptr;
    ASSERT_EQ(QZ_VQE_CreateHandle(&h), 0);
    ASSERT_EQ(QZ_VQE_Init(h, QZ_VQE_INIT_CONFIG(rate, 1, 1)), 0);
    const Block net = hc_test::RandomBlock(7);
    std::vector<uint8_t> buf = HowlingBuffer(net, net);
    ASSERT_EQ(OXE_Vqe_SetAIParams(h, 3, buf.data(), static_cast<int32_t>(buf.size())), 0);
    std::vector<uint8_t> ainr(4 + 531604, 0);
    ainr[0] = 2;
    ASSERT_EQ(OXE_Vqe_SetAIParams(h, 1, ainr.data(), static_cast<int32_t>(ainr.size())), 0);
    ASSERT_EQ(OXE_Vqe_SetAiHowlingStatus(h, 1), 0);
    ASSERT_EQ(OXE_Vqe_SetAINRStatus(h, 1), 0);
    const uint32_t n = rate / 100;
    std::vector<int16_t> mic = Noise(n, 3000, 4), ref(n, 0);
    QZ_VQE_ApplyBuffers b{mic.data(), n * 2, nullptr, 0, ref.data(), n * 2};
    ASSERT_EQ(QZ_VQE_Apply(h, &b), 0);
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(QZ_VQE_Apply(h, &b), 0);
    EXPECT_EQ(scope.Count(), 0u) << rate;
    QZ_VQE_Destroy(h);
  }
}

}  // namespace
