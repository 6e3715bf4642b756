// The conference mixer: loudest-three selection, local silencing that still
// records, the mix rate, the send side per channel, play-index rotation and
// the allocation-free mix.
#include "audio_engine/conference/oxe_conference.h"

#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"

namespace {

constexpr int32_t kSamples16k = 160;

class OxeConferenceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OXE_Conf_Create(), 0); }
  void TearDown() override {
    OXE_PlayCommon* recordAll = OXE_Conf_GetRecordAllContext();
    if (recordAll != nullptr) recordAll->pstFile = nullptr;
    OXE_Conf_Destroy();
  }

  // Channel `id` plays an impulse of 1,000 at sample 10 x (id + 1): equal
  // energy, and its place tells which channel was mixed.
  void PutImpulse(uint32_t id, int32_t rate) {
    int16_t frame[480] = {0};
    frame[10 * (id + 1)] = 1000;
    OXE_AudioFrame f;
    memset(&f, 0, sizeof(f));
    f.psData = frame;
    f.iLength = rate / 50;
    f.iSampleRate = rate;
    ASSERT_EQ(OXE_ConfDown_PutFrame(id, &f, nullptr), 0);
  }

  std::vector<int16_t> Pull(int32_t* rate = nullptr) {
    int16_t out[480] = {0};
    OXE_AudioFrame f;
    memset(&f, 0, sizeof(f));
    f.psData = out;
    EXPECT_EQ(OXE_Conf_DownGetFrame(&f), 0);
    if (rate != nullptr) *rate = f.iSampleRate;
    return std::vector<int16_t>(out, out + f.iLength / 2);
  }

  void AddChannels(uint32_t count) {
    for (uint32_t id = 0; id < count; ++id) {
      ASSERT_EQ(OXE_Conf_RegChannel(id), 0);
      ASSERT_EQ(OXE_Conf_SetPlayout(id, 1), 0);
    }
  }
};

TEST_F(OxeConferenceTest, OfFourEquallyLoudChannelsTheThreeHighestIdsPlay) {
  AddChannels(4);
  for (uint32_t id = 0; id < 4; ++id) PutImpulse(id, 16000);
  const std::vector<int16_t> out = Pull();
  ASSERT_EQ(out.size(), static_cast<size_t>(kSamples16k));
  EXPECT_EQ(out[10], 0) << "channel 0 lost the tie";
  EXPECT_EQ(out[20], 1000) << "channel 1";
  EXPECT_EQ(out[30], 1000) << "channel 2";
  EXPECT_EQ(out[40], 1000) << "channel 3";
}

TEST_F(OxeConferenceTest, ASilencedChannelIsNotPlayedButStillRecorded) {
  AddChannels(2);
  ASSERT_EQ(OXE_Conf_SetOutputScale(1, 0.0f), 0);
  OXE_PlayCommon* recordAll = OXE_Conf_GetRecordAllContext();
  ASSERT_NE(recordAll, nullptr);
  static int file;  // stands for the file the file layer would have opened
  recordAll->pstFile = &file;
  PutImpulse(0, 16000);
  PutImpulse(1, 16000);
  const std::vector<int16_t> out = Pull();
  EXPECT_EQ(out[10], 1000) << "channel 0 plays";
  EXPECT_EQ(out[20], 0) << "channel 1 has scale 0";
  OXE_AudioFrame* recorded = nullptr;
  ASSERT_EQ(OXE_PCMPool_Read(OXE_Conf_Get()->pstRecordAllSpeakerPool, &recorded), 0);
  EXPECT_EQ(recorded->iLength, 320);
  EXPECT_EQ(recorded->psData[10], 1000);
  EXPECT_EQ(recorded->psData[20], 1000) << "the silenced channel is in the recording";
  OXE_PCMPool_Release(recorded);
}

TEST_F(OxeConferenceTest, MixRateIsFortyEightKilohertzOnlyForFortyEightKilohertz) {
  struct Case {
    int32_t rate;
    int32_t mix;
  };
  const Case cases[] = {{44100, 16000}, {32000, 16000}, {24000, 16000}, {48000, 48000}, {8000, 16000}};
  for (const Case& c : cases) {
    ASSERT_EQ(OXE_Conf_RegChannel(0), 0);
    ASSERT_EQ(OXE_Conf_SetPlayout(0, 1), 0);
    PutImpulse(0, c.rate);
    int32_t rate = 0;
    Pull(&rate);  // the source rate counts from the next pull
    Pull(&rate);
    EXPECT_EQ(rate, c.mix) << "one channel received at " << c.rate;
    OXE_Conf_UnRegChannel(0);
  }
  ASSERT_EQ(OXE_Conf_RegChannel(3), 0);
  ASSERT_EQ(OXE_Conf_OutFreqSet(3, 48000), 0);
  int32_t mix = 0;
  ASSERT_EQ(OXE_Conf_GetMixFreq(&mix), 0);
  EXPECT_EQ(mix, 48000) << "a channel sending at 48 kHz";
}

// The send side asks for the mix rate (to resample the microphone) on its
// own thread while the render thread mixes, and the rate depends on what the
// channels last received: the mixer's record of that must be safe to read
// across the threads (ThreadSanitizer sees the fault when it is not).
TEST_F(OxeConferenceTest, SendThreadReadsTheMixRateWhileTheRenderThreadMixes) {
  AddChannels(2);
  std::atomic<bool> reading{false};
  std::atomic<bool> mixed{false};
  std::thread render([&] {
    // Not before the reader runs, so the two overlap.
    while (!reading.load()) std::this_thread::yield();
    for (int i = 0; i < 400; ++i) {
      PutImpulse(0, (i / 20) % 2 == 0 ? 16000 : 48000);
      PutImpulse(1, 16000);
      Pull();
    }
    mixed.store(true);
  });
  int32_t reads = 0;
  bool onlyKnownRates = true;
  do {
    int32_t mix = 0;
    const int32_t got = OXE_Conf_GetMixFreq(&mix);
    onlyKnownRates = onlyKnownRates && got == 0 && (mix == 16000 || mix == 48000);
    ++reads;
    reading.store(true);
  } while (!mixed.load());
  render.join();
  EXPECT_TRUE(onlyKnownRates);
  EXPECT_GT(reads, 0);
}

// Channels are registered and removed on the application's thread while
// the render thread puts frames into them and mixes them, and the send side
// asks for their rates: a removed channel must never be touched again (the
// address sanitizer sees a use after free, ThreadSanitizer the race).
TEST_F(OxeConferenceTest, ChannelsComeAndGoWhileTheRenderThreadMixes) {
  std::atomic<bool> started{false};
  std::atomic<bool> stop{false};
  std::thread render([&] {
    int16_t frame[480] = {0};
    OXE_AudioFrame f;
    memset(&f, 0, sizeof(f));
    f.psData = frame;
    f.iLength = 320;
    f.iSampleRate = 16000;
    do {
      for (uint32_t id = 0; id < 4; ++id) OXE_ConfDown_PutFrame(id, &f, nullptr);
      Pull();
      started.store(true);
    } while (!stop.load());
  });
  while (!started.load()) std::this_thread::yield();
  OXE_AudioFrame up;
  memset(&up, 0, sizeof(up));
  int16_t sent[480];
  for (int round = 0; round < 200; ++round) {
    const uint32_t id = static_cast<uint32_t>(round % 4);
    ASSERT_EQ(OXE_Conf_RegChannel(id), 0);
    OXE_Conf_SetPlayout(id, 1);
    OXE_Conf_OutFreqSet(id, round % 2 == 0 ? 16000 : 48000);
    up.psData = sent;
    OXE_Conf_UpGetFrame(id, &up);
    OXE_Conf_UnRegChannel(id);
  }
  stop.store(true);
  render.join();
}

TEST_F(OxeConferenceTest, SendSideGivesEachChannelTheMicrophoneAtItsRate) {
  AddChannels(2);
  int16_t mic[480];
  for (int i = 0; i < kSamples16k; ++i) mic[i] = static_cast<int16_t>(1000 + i);
  OXE_AudioFrame captured;
  memset(&captured, 0, sizeof(captured));
  captured.psData = mic;
  captured.iLength = 320;
  captured.iSampleRate = 16000;
  ASSERT_EQ(OXE_Conf_Channel_Mix_Output(&captured), 0);
  int16_t out[480];
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = out;
  ASSERT_EQ(OXE_Conf_UpGetFrame(0, &frame), 0);
  EXPECT_EQ(frame.iLength, 160) << "a send rate never set gives 10 ms at 8 kHz";
  EXPECT_EQ(frame.iSampleRate, 8000);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[79], 0) << "of silence";
  ASSERT_EQ(OXE_Conf_OutFreqSet(1, 16000), 0);
  ASSERT_EQ(OXE_Conf_UpGetFrame(1, &frame), 0);
  EXPECT_EQ(frame.iLength, 320);
  EXPECT_EQ(out[159], 1159) << "same rate: the microphone as it is";
  ASSERT_EQ(OXE_Conf_OutFreqSet(1, 48000), 0);
  ASSERT_EQ(OXE_Conf_UpGetFrame(1, &frame), 0);
  EXPECT_EQ(frame.iLength, 960) << "converted to the channel's 48 kHz";
  EXPECT_EQ(frame.iSampleRate, 48000);
}

TEST_F(OxeConferenceTest, PlayIndicesRotateAndRunOut) {
  int32_t index = -1;
  for (int32_t expected = 0; expected < OXE_CONF_PLAY_SLOTS; ++expected) {
    ASSERT_EQ(OXE_Conf_PlayPCM_GetIndex(&index), 0);
    EXPECT_EQ(index, expected);
  }
  ASSERT_EQ(OXE_Conf_PlayPCM_GetIndex(&index), 0);
  EXPECT_EQ(index, 5) << "none free";
  ASSERT_EQ(OXE_Conf_StopPlayPCM(2), 0);
  ASSERT_EQ(OXE_Conf_PlayPCM_GetIndex(&index), 0);
  EXPECT_EQ(index, 2) << "searching wraps round to the freed slot";
  ASSERT_EQ(OXE_Conf_StopPlayPCM(5), 0);  // all
  ASSERT_EQ(OXE_Conf_PlayPCM_GetIndex(&index), 0);
  EXPECT_EQ(index, 3) << "allocation goes on after the last one given";
  EXPECT_NE(OXE_Conf_PlayPCM_Index(3, nullptr, nullptr), 0) << "no file described";
}

TEST_F(OxeConferenceTest, RecordAllThreadStartsOnceAndStops) {
  ASSERT_EQ(OXE_StartRecordAllThread(), 0);
  ASSERT_EQ(OXE_StartRecordAllThread(), 0);
  EXPECT_EQ(OXE_Conf_Get()->ucHasRecordAllThread, 1);
  ASSERT_EQ(OXE_StopRecordAllThread(), 0);
  EXPECT_EQ(OXE_Conf_Get()->ucHasRecordAllThread, 0);
}

TEST_F(OxeConferenceTest, MixAllocatesNothingPerFrameAfterWarmUp) {
  AddChannels(4);
  ASSERT_EQ(OXE_Conf_OutFreqSet(0, 48000), 0);
  int16_t mic[480] = {0};
  OXE_AudioFrame captured;
  memset(&captured, 0, sizeof(captured));
  captured.psData = mic;
  captured.iLength = 960;
  captured.iSampleRate = 48000;
  int16_t out[480];
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = out;
  int16_t speaker[480];
  OXE_AudioFrame mix;
  memset(&mix, 0, sizeof(mix));
  mix.psData = speaker;
  auto round = [&] {
    for (uint32_t id = 0; id < 4; ++id) PutImpulse(id, id == 2 ? 16000 : 48000);
    OXE_Conf_DownGetFrame(&mix);
    OXE_Conf_Channel_Mix_Output(&captured);
    OXE_Conf_UpGetFrame(0, &frame);
  };
  for (int i = 0; i < 5; ++i) round();
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 100; ++i) round();
  EXPECT_EQ(scope.Count(), 0u) << "the mixer allocated per frame";
}

}  // namespace
