/*
 * Drives the activity rating, the per-frame speech decision and the notifying detectors with
 * synthetic noise, voice, speech and chords. Signals are cut into 10 ms frames and fed in order,
 * because the detectors carry state from one frame to the next; many expectations are therefore
 * frame numbers, 100 to the second. The record tests hold their own VoiceDetect_Info and
 * initialise it before the first frame. The notifying tests call functions that take no record, so
 * they share detector state that a test starts and TearDown stops.
 */
#include <stdint.h>

#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/vqm/oxe_vad.h"
#include "audio_engine/vqm/oxe_voice_detect.h"
#include "audio_engine/vqm/tests/oxe_notify_recorder.h"
#include "audio_engine/vqm/tests/oxe_test_signals.h"
#include "support/testing/alloc_counter.h"

namespace {

using oxe_vqm_test::Chords;
using oxe_vqm_test::Noise;
using oxe_vqm_test::NotifyRecorder;
using oxe_vqm_test::SpeechLike;

// Joins the parts end to end, so their lengths add up to frame numbers: 1.5 s of noise puts the
// voice after it at frame 150. The tests pass whole multiples of 10 ms, which keeps a frame from
// straddling two signals.
std::vector<int16_t> Concat(std::initializer_list<std::vector<int16_t>> parts) {
  std::vector<int16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A loud voiced tone complex (200 Hz and harmonics) of `seconds`.
std::vector<int16_t> Voiced(int rate, double seconds) {
  std::vector<int16_t> out(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < out.size(); ++i) {
    double v = 0;
    // The weights 1/h add up to about 2.72, so halving the sum below keeps the peak under 1.36
    // times the amplitude. The eighth harmonic is 1600 Hz, which even 8 kHz sampling can carry.
    for (int h = 1; h <= 8; ++h) v += sin(2 * M_PI * 200.0 * h * i / rate) / h;
    out[i] = oxe_vqm_test::Clip(oxe_vqm_test::Amp(-14) * v / 2.0);
  }
  return out;
}

// inSpeech gets an entry for every whole frame fed, warm-up included, so its index is the frame
// number. The other two fields cover only frames after the warm-up.
struct Trace {
  std::vector<uint8_t> inSpeech;  // per frame, after warm-up starts counting
  double flaggedRate = 0;
  int32_t maxWindow = 0;
};

Trace RunDetector(const std::vector<int16_t>& pcm, int rate, int32_t window) {
  VoiceDetect_Info info;
  EXPECT_EQ(VoiceDetect_InitRecord(&info, window), 0);
  const int frame = rate / 100;
  Trace t;
  int flagged = 0, frames = 0;
  for (size_t pos = 0; pos + frame <= pcm.size(); pos += frame) {
    EXPECT_EQ(VoiceDetect_Process(&info, &pcm[pos], frame, rate), 0);
    t.inSpeech.push_back(info.inSpeech);
    if (!info.warmedUp) continue;
    ++frames;
    // The flag just stored sits one slot behind the write index. Adding the ring size before the
    // modulo keeps write index 0 from giving -1; it reads the last slot instead.
    flagged += info.ring[(info.writeIndex + VOICEDETECT_RING_SIZE - 1) % VOICEDETECT_RING_SIZE];
    if (info.windowCount > t.maxWindow) t.maxWindow = info.windowCount;
  }
  t.flaggedRate = frames == 0 ? 0.0 : static_cast<double>(flagged) / frames;
  return t;
}

TEST(OxeVad, RatesSilenceLowAndVoiceHigh) {
  OXE_Vad_State st;
  OXE_Vad_Output out;
  ASSERT_EQ(OXE_Vad_Init(&st), 0);
  EXPECT_EQ(st.noiseLevel[0], 5000);
  EXPECT_EQ(st.invNoiseLevel[3], 1789569);
  EXPECT_EQ(st.counter, 15);
  const std::vector<int16_t> pcm =
      Concat({Noise(16000, 2, -65, 1), Voiced(16000, 0.3)});
  int32_t quietSnr = 0, loudActivity = 0;
  for (size_t pos = 0; pos + 160 <= pcm.size(); pos += 160) {
    ASSERT_EQ(OXE_Vad_GetSA(&st, &out, &pcm[pos], 160), 0);
    // Frames 0 to 199 are noise and 200 to 229 voice: frame 190 is read after 1.9 s of noise,
    // frame 205 is the sixth voiced one.
    if (pos == 190 * 160) quietSnr = out.snrQ7;
    if (pos == 205 * 160) loudActivity = out.activityQ8;
  }
  EXPECT_LT(quietSnr, 800);
  EXPECT_GT(loudActivity, 200);
  // Counts the band split cannot handle leave the output alone.
  EXPECT_EQ(OXE_Vad_GetSA(&st, &out, pcm.data(), 484), 1);
  EXPECT_EQ(OXE_Vad_GetSA(&st, &out, pcm.data(), 12), 1);
  EXPECT_EQ(OXE_Vad_GetSA(nullptr, &out, pcm.data(), 160), 1);
}

TEST(OxeVoiceDetectProcess, RejectsBadArguments) {
  VoiceDetect_Info info;
  ASSERT_EQ(VoiceDetect_InitRecord(&info, 150), 0);
  int16_t pcm[488] = {};
  EXPECT_EQ(VoiceDetect_Process(nullptr, pcm, 160, 16000), 1);
  EXPECT_EQ(VoiceDetect_Process(&info, nullptr, 160, 16000), 1);
  EXPECT_EQ(VoiceDetect_Process(&info, pcm, 441, 44100), 2);
  // 488 is 61 * 8 at an accepted rate, so only its size is left to refuse. The buffer is 488 long
  // to back this largest count.
  EXPECT_EQ(VoiceDetect_Process(&info, pcm, 488, 48000), 3);
  EXPECT_EQ(VoiceDetect_Process(&info, pcm, 480, 48000), 0);
  EXPECT_EQ(VoiceDetect_InitRecord(&info, 1000), 1);
  EXPECT_EQ(info.writeIndex, 150) << "a refused window leaves the record alone";
}

TEST(OxeVoiceDetectProcess, DecidesNothingDuringFirstSecond) {
  // Voice from 0.9 s: without the warm-up speech would begin 160 ms later, at
  // frame 105; the onset may only start counting at 1 s (frame 99).
  const Trace t = RunDetector(Concat({Noise(16000, 0.9, -65, 1), Voiced(16000, 0.6)}), 16000, 150);
  // Counting from frame 99, the 16th voiced frame is 99 + 15 = 114. Frames 114 and 115 stay
  // unchecked, which leaves the onset two frames of slack.
  for (size_t i = 0; i < 114; ++i) EXPECT_EQ(t.inSpeech[i], 0) << "frame " << i;
  EXPECT_EQ(t.inSpeech[116], 1);
}

TEST(OxeVoiceDetectProcess, OnsetAndOffsetHangovers) {
  // Short burst after warm-up: 120 ms never enters speech.
  Trace t = RunDetector(Concat({Noise(16000, 1.5, -65, 2), Voiced(16000, 0.12), Noise(16000, 0.5, -65, 3)}),
                16000, 150);
  for (uint8_t s : t.inSpeech) EXPECT_EQ(s, 0);

  // 400 ms of voice, a 100 ms gap, 400 ms of voice: speech holds through the gap.
  t = RunDetector(Concat({Noise(16000, 1.5, -65, 4), Voiced(16000, 0.4), Noise(16000, 0.1, -65, 5),
                  Voiced(16000, 0.4), Noise(16000, 0.6, -65, 6)}),
          16000, 150);
  const size_t entered = 150 + 15;  // the 16th voiced frame completes 160 ms
  // Voice fills frames 150 to 189 and 200 to 239, so the loop covers the gap and ends on the last
  // voiced frame.
  for (size_t i = entered; i < 150 + 90; ++i) EXPECT_EQ(t.inSpeech[i], 1) << "frame " << i;
  EXPECT_EQ(t.inSpeech[entered - 1], 0) << "speech must not start before 160 ms of onset";
  EXPECT_EQ(t.inSpeech[entered], 1);
  EXPECT_EQ(t.inSpeech.back(), 0) << "a 600 ms pause ends speech";
}

TEST(OxeVoiceDetectProcess, MeasuredRatesSeparateSpeechNoiseAndMusic) {
  struct Case {
    const char* name;
    std::vector<int16_t> pcm;
    int rate;
    double minRate, maxRate;
    int32_t minWindow, maxWindow;  // over the music detector's 600 frames
  } cases[] = {
      {"speech16k", SpeechLike(16000, 20, 7), 16000, 0.30, 0.60, 80, 399},
      {"speech8k", SpeechLike(8000, 20, 9), 8000, 0.30, 0.60, 80, 399},
      {"steady_noise", Noise(16000, 20, -30, 3), 16000, 0.0, 0.02, 0, 20},
      {"chords16k", Chords(16000, 20, 5), 16000, 0.70, 1.0, 400, 600},
      {"chords48k", Chords(48000, 20, 6), 48000, 0.70, 1.0, 400, 600},
  };
  // The limits leave a gap between speech and chords: a flagged rate of at most 0.60 against at
  // least 0.70, and a window count of at most 399 against at least 400 of 600.
  for (const Case& c : cases) {
    const Trace t = RunDetector(c.pcm, c.rate, 600);
    EXPECT_GE(t.flaggedRate, c.minRate) << c.name;
    EXPECT_LE(t.flaggedRate, c.maxRate) << c.name;
    EXPECT_GE(t.maxWindow, c.minWindow) << c.name;
    EXPECT_LE(t.maxWindow, c.maxWindow) << c.name;
  }
}

class OxeVoiceDetectNotify : public ::testing::Test {
 protected:
  // The detectors outlive the fixture, so both are stopped here even if a test failed halfway;
  // otherwise the next test would begin with one running.
  void TearDown() override {
    StopVoiceDetect();
    StopBGMDetect();
  }
  template <typename F>
  void Feed(const std::vector<int16_t>& pcm, int rate, F detect) {
    const int frame = rate / 100;
    for (size_t pos = 0; pos + frame <= pcm.size(); pos += frame) {
      detect(&pcm[pos], static_cast<uint32_t>(frame), static_cast<uint32_t>(rate));
      // Advanced after the call, so a notification raised inside detect belongs to the zero-based
      // number of the frame being fed.
      ++rec_.frame;
    }
  }
  NotifyRecorder rec_;
};

TEST_F(OxeVoiceDetectNotify, SpeechNotifiesOnceThenQuietForFiveSeconds) {
  const auto speech = SpeechLike(16000, 16, 11);
  Feed(speech, 16000, VoiceDetect);
  EXPECT_EQ(rec_.Count(VOICEDETECT_NOTIFY_ID), 0) << "not started";

  ASSERT_EQ(InitAndStartVoiceDetect(), 0);
  ASSERT_EQ(InitAndStartVoiceDetect(), 0) << "starting twice is harmless";
  rec_.frame = 0;
  Feed(speech, 16000, VoiceDetect);
  ASSERT_GE(rec_.Count(VOICEDETECT_NOTIFY_ID), 1);
  const auto& first = rec_.events[0];
  EXPECT_EQ(first.value, 1);
  EXPECT_LT(first.frame, 500) << "speech should be noticed within 5 s";
  for (size_t i = 1; i < rec_.events.size(); ++i) {
    // 16 s are 1600 frames, so with more than 600 between notifications there can be three at
    // most, for example at 0, 601 and 1202.
    EXPECT_GT(rec_.events[i].frame - rec_.events[i - 1].frame, 500 + 100)
        << "5 s of quiet and a new warm-up separate notifications";
  }

  rec_.events.clear();
  StopVoiceDetect();
  Feed(speech, 16000, VoiceDetect);
  EXPECT_TRUE(rec_.events.empty());
  VoiceDetect(nullptr, 160, 16000);  // ignored
}

TEST_F(OxeVoiceDetectNotify, SteadyNoiseNeverNotifies) {
  ASSERT_EQ(InitAndStartVoiceDetect(), 0);
  Feed(Noise(16000, 15, -25, 13), 16000, VoiceDetect);
  EXPECT_EQ(rec_.Count(VOICEDETECT_NOTIFY_ID), 0);
}

TEST_F(OxeVoiceDetectNotify, MusicDetectedOnChordsNotOnSpeech) {
  ASSERT_EQ(InitAndStartBGMDetect(), 0);
  Feed(SpeechLike(48000, 20, 17), 48000, BGMVoiceDetect);
  EXPECT_EQ(rec_.Count(BGMDETECT_NOTIFY_ID), 0);

  // Keeps the 20 s of speech from weighing on the chords. The 1200 frames that follow are twice
  // the 600 the music detector looks at, which leaves room for a warm-up.
  BGMDetect_RequestReinit();
  Feed(Chords(48000, 12, 19), 48000, BGMVoiceDetect);
  EXPECT_GE(rec_.Count(BGMDETECT_NOTIFY_ID), 1);
  // The check above does not end the test when it fails, so an empty list must not be indexed
  // here.
  EXPECT_EQ(rec_.events.empty() ? 0 : rec_.events[0].value, 1);
}

TEST(OxeVoiceDetectAlloc, FramesAllocateNothing) {
  VoiceDetect_Info info;
  ASSERT_EQ(VoiceDetect_InitRecord(&info, 150), 0);
  // The signal is built before the scope opens, so its own vector is not counted. Its 200 frames
  // run through the warm-up second and one second of decisions.
  const auto pcm = SpeechLike(48000, 2, 23);
  rtc_testing::AllocScope scope;
  for (size_t pos = 0; pos + 480 <= pcm.size(); pos += 480) {
    VoiceDetect_Process(&info, &pcm[pos], 480, 48000);
  }
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
