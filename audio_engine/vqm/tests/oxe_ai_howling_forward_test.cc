// The voice enhancement's howling notification (type 5) forwarded to the
// engine as the processing chain will forward it (to NotifyHowlingUp): a
// feedback loop around a voice enhancement instance raises the engine's
// event 30 at most once per 5 s, on virtual time.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/vqm/oxe_howling_detect.h"
#include "audio_engine/vqm/tests/oxe_notify_recorder.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_setup.h"
#include "voice_enhance/schedule/oxe_vqe_api.h"
#include "voice_enhance/schedule/qz_vqe_api.h"

namespace {

using L = AudioVoiceVqeHdBlockLayout;

// What the processing chain's notification handler does with type 5.
void ForwardToEngine(const OXE_VqeNotify* n) {
  if (n != nullptr && n->type == OXE_VQE_NOTIFY_HOWLING) NotifyHowlingUp(n->value);
}

// Network blocks whose mask is constant and low: the network gate opens and
// the classic detection decides.
std::vector<uint8_t> OpenGateBlocks() {
  std::vector<uint8_t> buf(4 + 2 * kHdBlockBytes, 0);
  buf[0] = 2;
  for (int b = 0; b < 2; ++b) {
    uint8_t* block = buf.data() + 4 + b * kHdBlockBytes;
    const float one = 1.0f, bias = -2.2f;
    for (int i = 0; i < 6; ++i) memcpy(block + L::kDenseScales + 4 * i, &one, 4);
    for (uint32_t k = 0; k < kHdDense2Out; ++k) memcpy(block + L::kDense2Bias + 4 * k, &bias, 4);
  }
  return buf;
}

TEST(OxeAiHowlingForward, FeedbackLoopRaisesEventThirtyAtMostOncePerFiveSeconds) {
  oxe_test::FakeClock clock;
  clock.SetMs(100000);
  clock.Install();
  oxe_vqm_test::NotifyRecorder rec;
  SetAiHowling(1);

  QZ_VQE_Handle* h = nullptr;
  ASSERT_EQ(QZ_VQE_CreateHandle(&h), 0);
  ASSERT_EQ(QZ_VQE_Init(h, QZ_VQE_INIT_CONFIG(16000, 1, 1)), 0);
  std::vector<uint8_t> blocks = OpenGateBlocks();
  QZ_VQE_AIParams p{3, blocks.data(), static_cast<int32_t>(blocks.size())};
  ASSERT_EQ(QZ_VQE_LoadAIParams(h, &p), 0);
  ASSERT_EQ(OXE_Vqe_SetAiHowlingStatus(h, 1), 0);
  ASSERT_EQ(OXE_Vqe_RegNotifyCallback(ForwardToEngine), 0);

  // 12 s of a loop: 300 ms back into the microphone with a gain of 1.5.
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> noise(-800, 800);
  std::vector<int16_t> sent;
  const size_t delay = 4800;
  int firstEvent = -1;
  for (int f = 0; f < 1200; ++f) {
    int16_t mic[160], ref[160] = {};
    for (int n = 0; n < 160; ++n) {
      const size_t t = sent.size() + n;
      const float echo = t >= delay ? 1.5f * sent[t - delay] : 0.0f;
      mic[n] = static_cast<int16_t>(std::clamp(noise(rng) + echo, -32768.0f, 32767.0f));
    }
    QZ_VQE_ApplyBuffers b{mic, 320, nullptr, 0, ref, 320};
    ASSERT_EQ(QZ_VQE_Apply(h, &b), 0);
    sent.insert(sent.end(), mic, mic + 160);
    if (firstEvent < 0 && rec.Count(OXE_HOWLING_NOTIFY_ID) > 0) firstEvent = f;
    clock.SetMs(OXE_OS_GetTickMs() + 10);
    ++rec.frame;
  }
  ASSERT_GE(firstEvent, 0) << "the loop raised event 30";
  // Flagged on nearly every frame from the first event on, forwarded every
  // time, let through once per 5 s (strictly more than 5 s apart).
  const int expected = 1 + (1199 - firstEvent) / 501;
  EXPECT_EQ(rec.Count(OXE_HOWLING_NOTIFY_ID), expected);
  int64_t last = -1000;
  for (const auto& e : rec.events) {
    if (e.id != OXE_HOWLING_NOTIFY_ID) continue;
    EXPECT_EQ(e.value, 1);
    EXPECT_GT(e.frame - last, 500) << "two events within 5 s";
    last = e.frame;
  }

  QZ_VQE_Destroy(h);
  SetAiHowling(0);
  oxe_test::FakeClock::Uninstall();
}

}  // namespace
