/*
 * Drives the howling detector with generated sound at two levels. The first tests own a detector
 * each and pass it 10 ms frames, checking the return code, the share of howling frames, the gain
 * and the absence of allocations. The fixture tests go through the engine calls instead, which
 * take no handle, so the switches they set are shared state that must be put back after each test.
 * There a fake clock moves with the audio and a recorder collects the notifications, which lets
 * the 5 s rules be tested without waiting.
 */
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/vqm/oxe_howling_detect.h"
#include "audio_engine/vqm/tests/oxe_notify_recorder.h"
#include "audio_engine/vqm/tests/oxe_test_signals.h"
#include "support/testing/alloc_counter.h"

namespace {

using oxe_vqm_test::Chords;
using oxe_vqm_test::Noise;
using oxe_vqm_test::NotifyRecorder;
using oxe_vqm_test::Sine;
using oxe_vqm_test::SpeechLike;

struct DetectorDeleter {
  void operator()(OXE_Howling_Detector* d) const { OXE_Howling_Free(d); }
};
using DetectorPtr = std::unique_ptr<OXE_Howling_Detector, DetectorDeleter>;

// Init comes before Config, and both get the same rate and frame length. The checks are EXPECT
// because gtest's ASSERT macros return without a value and cannot be used in a function that
// returns one.
DetectorPtr MakeDetector(int32_t rate) {
  DetectorPtr d(OXE_Howling_Create());
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(OXE_Howling_Init(d.get(), rate, 10), 1);
  EXPECT_EQ(OXE_Howling_Config(d.get(), rate, 10, 0), 1);
  return d;
}

// Share of howling frames after the first second.
double HowlingRate(const std::vector<int16_t>& pcm, int32_t rate) {
  // A frame is 10 ms, so 160 samples at 16 kHz, and a trailing part frame is dropped. A 3 s tone
  // gives 300 frames, of which the last 200 are counted. Detect returns 1 for a howling frame and
  // 0 otherwise, so adding up the results counts them.
  DetectorPtr d = MakeDetector(rate);
  const int32_t frame = rate / 100;
  int32_t howling = 0, frames = 0;
  for (size_t pos = 0, f = 0; pos + frame <= pcm.size(); pos += frame, ++f) {
    const int32_t r = OXE_Howling_Detect(d.get(), &pcm[pos], nullptr);
    EXPECT_GE(r, 0);
    if (f >= 100) {
      ++frames;
      howling += r;
    }
  }
  // A signal of 100 frames or fewer has nothing to count and gives 0.0 instead of a division by
  // zero.
  return frames == 0 ? 0.0 : static_cast<double>(howling) / frames;
}

TEST(OxeHowlingDetector, ArgumentCodes) {
  DetectorPtr d(OXE_Howling_Create());
  ASSERT_NE(d, nullptr);
  // The init and config columns are the expected codes. A bad rate or frame length is refused by
  // both calls with the same code, but the strategy is an argument of Config alone, so a bad one
  // passes Init and then gives -4.
  struct Case {
    const char* name;
    int32_t rate, ms, strategy, init, config;
  } cases[] = {
      {"ok16k", 16000, 10, 0, 1, 1},     {"ok8k_8ms", 8000, 8, 1, 1, 1},
      {"bad_rate", 44100, 10, 0, -1, -1}, {"bad_ms", 16000, 12, 0, -2, -2},
      {"bad_strategy", 48000, 10, 2, 1, -4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_Howling_Init(d.get(), c.rate, c.ms), c.init) << c.name;
    EXPECT_EQ(OXE_Howling_Config(d.get(), c.rate, c.ms, c.strategy), c.config) << c.name;
  }
  EXPECT_EQ(OXE_Howling_Init(nullptr, 16000, 10), OXE_HOWLING_ERR_NULL);
  EXPECT_EQ(OXE_Howling_Config(nullptr, 16000, 10, 0), OXE_HOWLING_ERR_NULL);
  EXPECT_EQ(OXE_Howling_Detect(nullptr, nullptr, nullptr), OXE_HOWLING_ERR_NULL);
  EXPECT_EQ(OXE_Howling_Detect(d.get(), nullptr, nullptr), OXE_HOWLING_ERR_NULL);
}

TEST(OxeHowlingDetector, SustainedToneHowlsSpeechAndNoiseDoNot) {
  // Bounds of 0.0 and 0.0 allow not a single howling frame after the first second, while a tone
  // must be flagged in at least half of them. The quiet tone is as steady as the others, so it
  // shows that level matters as well as steadiness.
  struct Case {
    const char* name;
    std::vector<int16_t> pcm;
    int32_t rate;
    double minRate, maxRate;
  } cases[] = {
      {"tone1k_16k", Sine(16000, 3, 1000, -10), 16000, 0.5, 1.0},
      {"tone1k_8k", Sine(8000, 3, 1000, -6), 8000, 0.5, 1.0},
      {"tone1k_32k", Sine(32000, 3, 1000, -10), 32000, 0.5, 1.0},
      {"tone2500_48k", Sine(48000, 3, 2500, -10), 48000, 0.5, 1.0},
      {"speech16k", SpeechLike(16000, 10, 31), 16000, 0.0, 0.0},
      {"speech48k", SpeechLike(48000, 10, 33), 48000, 0.0, 0.0},
      {"noise", Noise(16000, 5, -20, 35), 16000, 0.0, 0.0},
      {"quiet_tone", Sine(16000, 3, 1000, -50), 16000, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const double r = HowlingRate(c.pcm, c.rate);
    EXPECT_GE(r, c.minRate) << c.name;
    EXPECT_LE(r, c.maxRate) << c.name;
  }
}

TEST(OxeHowlingDetector, GainRampsDownWhileHowlingAndNeverOverflows) {
  DetectorPtr d = MakeDetector(16000);
  const auto tone = Sine(16000, 3, 1000, 0);
  std::vector<int16_t> out(160);
  int32_t lastHowl = 0;
  // The output is overwritten on each pass, so after the loop it holds the last frame, when the
  // gain has had 3 s to fall. Every sample on the way may be at most as large as its input.
  for (size_t pos = 0; pos + 160 <= tone.size(); pos += 160) {
    lastHowl = OXE_Howling_Detect(d.get(), &tone[pos], out.data());
    for (int i = 0; i < 160; ++i) EXPECT_LE(abs(out[i]), abs(tone[pos + i]));
  }
  ASSERT_EQ(lastHowl, 1);
  EXPECT_NEAR(d->gain, 0.1f, 1e-6);
  int32_t peak = 0;
  for (int16_t s : out) peak = std::max(peak, abs(static_cast<int32_t>(s)));
  // A full-scale peak of 32767 at the final gain of 0.1 is 3276.7, hence the limit of 3277.
  EXPECT_LE(peak, 3277);
}

TEST(OxeHowlingDetector, FramesAllocateNothing) {
  DetectorPtr d = MakeDetector(48000);
  const auto tone = Sine(48000, 1, 1000, -10);
  std::vector<int16_t> out(480);
  // Counting starts here, after the detector and both buffers exist, so just the 100 Detect calls
  // are measured.
  rtc_testing::AllocScope scope;
  for (size_t pos = 0; pos + 480 <= tone.size(); pos += 480) {
    OXE_Howling_Detect(d.get(), &tone[pos], out.data());
  }
  EXPECT_EQ(scope.Count(), 0u);
}

// The recorder is a member, so it is already listening when SetUp starts the engine's detection.
// TearDown turns both switches off before the detection is shut down, since a switch left on would
// carry over into the next test.
class OxeHowlingEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.SetMs(100000);
    clock_.Install();
    ASSERT_EQ(HowlingInit(16000), 0);
    OXE_Howling_SetCheckStatus(1, 1);
    SetAiHowling(0);
  }
  void TearDown() override {
    OXE_Howling_SetCheckStatus(1, 0);
    SetAiHowling(0);
    HowlingUninit();
    oxe_test::FakeClock::Uninstall();
  }
  // Plays a signal as 10 ms uplink frames, with the length given in bytes: 160 samples of 2 bytes
  // make 320. Each frame is copied first because the frame struct takes a writable pointer. The
  // clock and frame counter move after detection, so an event carries the zero-based index of the
  // frame that raised it, and both run on across calls.
  void Feed(const std::vector<int16_t>& pcm) {
    std::vector<int16_t> buf(160);
    for (size_t pos = 0; pos + 160 <= pcm.size(); pos += 160) {
      std::copy(&pcm[pos], &pcm[pos] + 160, buf.begin());
      OXE_AudioFrame f = {};
      f.psData = buf.data();
      f.iLength = 320;
      f.iSampleRate = 16000;
      f.iBitsPerSample = 16;
      f.iChannels = 1;
      HowlingUpDetect(&f);
      clock_.SetMs(OXE_OS_GetTickMs() + 10);
      ++rec_.frame;
    }
  }
  oxe_test::FakeClock clock_;
  NotifyRecorder rec_;
};

TEST_F(OxeHowlingEngine, OneNotificationPerEpisode) {
  const auto tone = Sine(16000, 2, 1000, -10);
  const auto pause = Noise(16000, 0.5, -60, 41);
  const auto quiet = Noise(16000, 1, -60, 43);
  Feed(tone);
  ASSERT_EQ(rec_.Count(OXE_HOWLING_NOTIFY_ID), 1);
  EXPECT_EQ(rec_.events[0].value, 1);
  EXPECT_LT(rec_.events[0].frame, 200) << "80 howling frames of 100 within 2 s";
  Feed(tone);
  EXPECT_EQ(rec_.Count(OXE_HOWLING_NOTIFY_ID), 1) << "a continuing episode is reported once";

  // A short break, within 5 s of the report, does not re-arm.
  Feed(pause);
  Feed(tone);
  EXPECT_EQ(rec_.Count(OXE_HOWLING_NOTIFY_ID), 1);

  // Once the count has fallen and 5 s have passed, the next episode counts.
  for (int i = 0; i < 6; ++i) Feed(quiet);
  Feed(tone);
  EXPECT_EQ(rec_.Count(OXE_HOWLING_NOTIFY_ID), 2);
}

TEST_F(OxeHowlingEngine, SwitchesAndNeuralForwarding) {
  const auto tone = Sine(16000, 3, 1000, -10);
  OXE_Howling_SetCheckStatus(1, 0);
  Feed(tone);
  EXPECT_EQ(rec_.Count(OXE_HOWLING_NOTIFY_ID), 0) << "uplink check off";

  OXE_Howling_SetCheckStatus(1, 1);
  SetAiHowling(1);
  Feed(tone);
  EXPECT_EQ(rec_.Count(OXE_HOWLING_NOTIFY_ID), 0) << "the neural detection replaces the spectral one";

  NotifyHowlingUp(nullptr);
  NotifyHowlingUp(nullptr);
  EXPECT_EQ(rec_.Count(OXE_HOWLING_NOTIFY_ID), 1) << "at most one forwarded per 5 s";
  // The limit is strict: a call 5000 ms after the forwarded one is dropped and one at 5001 ms
  // passes. The dropped call does not restart the wait, or the call 1 ms later would be dropped
  // too.
  clock_.SetMs(OXE_OS_GetTickMs() + 5000);
  NotifyHowlingUp(nullptr);
  EXPECT_EQ(rec_.Count(OXE_HOWLING_NOTIFY_ID), 1) << "exactly 5 s is still too soon";
  clock_.SetMs(OXE_OS_GetTickMs() + 1);
  NotifyHowlingUp(nullptr);
  EXPECT_EQ(rec_.Count(OXE_HOWLING_NOTIFY_ID), 2);

  SetAiHowling(0);
  NotifyHowlingUp(nullptr);
  EXPECT_EQ(rec_.Count(OXE_HOWLING_NOTIFY_ID), 2) << "forwarding only while the neural switch is on";
}

TEST(OxeHowlingEngineInit, BadRateLeavesDetectionInactive) {
  NotifyRecorder rec;
  EXPECT_EQ(HowlingInit(44100), 1);
  OXE_Howling_SetCheckStatus(1, 1);
  const auto tone = Sine(16000, 3, 1000, -10);
  OXE_AudioFrame f = {};
  f.psData = const_cast<int16_t*>(tone.data());
  f.iLength = 320;
  f.iSampleRate = 16000;
  // The same 160 samples are sent 200 times. They hold exactly ten periods of 1000 Hz, so the
  // repeats join into an unbroken 2 s tone.
  for (int i = 0; i < 200; ++i) HowlingUpDetect(&f);
  EXPECT_EQ(rec.Count(OXE_HOWLING_NOTIFY_ID), 0);
  OXE_Howling_SetCheckStatus(1, 0);
}

}  // namespace
