// File playback through the engine (format by name, volume scaling bounds,
// operation types) and the record-all callback's restarts and frames.
#include <gtest/gtest.h>

#include <cstring>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/audio/testing/rtc_audio_fake_control.h"

namespace rtc_audio_file_test {

using rtc_audio_fake_control::ScopedFakeControl;

TEST(AudioFileTest, FormatFollowsTheName) {
  struct Case {
    const char* name;
    int32_t format;
  } const cases[] = {
      {"song.MP3", kFileFormatMp3}, {"a.mp3", kFileFormatMp3},  {"x.pcm.wav", kFileFormatPcm},
      {"voice.wav", kFileFormatWav}, {"VOICE.WAV", kFileFormatWav}, {"raw.PCM", kFileFormatPcm},
      {"", kFileFormatPcm},          {"noext", kFileFormatPcm},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RtcAudioFileFormatOf(c.name), c.format) << c.name;
  }
}

RTC_AUDIO_FILE_PLAY Record(int32_t oper, float scaling, const char* name) {
  RTC_AUDIO_FILE_PLAY record;
  memset(&record, 0, sizeof(record));
  record.iOperType = oper;
  record.fVolumeScaling = scaling;
  record.iLoop = 2;
  strcpy(record.acFileName, name);
  return record;
}

TEST(AudioFileTest, StartScalingOutsideZeroToTenBecomesOne) {
  ScopedFakeControl fake;
  struct Case {
    float given, expected;
  } const cases[] = {{12.5f, 1.0f}, {-1.0f, 1.0f}, {0.0f, 0.0f}, {10.0f, 10.0f}};
  for (const Case& c : cases) {
    RTC_AUDIO_FILE_PLAY record = Record(kFileOperStart, c.given, "tone.wav");
    EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&record), 0);
    EXPECT_EQ(fake->playScaling, c.expected) << "given " << c.given;
  }
  EXPECT_EQ(fake->playFormat, kFileFormatWav);
  EXPECT_EQ(fake->playLoop, 1) << "the engine takes the loop count less one";
  EXPECT_EQ(fake->playName, "tone.wav");
}

TEST(AudioFileTest, OperationsReachTheirEngineCallsAndFailuresAnswerMinusOne) {
  ScopedFakeControl fake;
  struct Case {
    int32_t oper;
    const char* call;
  } const cases[] = {{kFileOperPause, "PausePlayingFile"},
                     {kFileOperResume, "PausePlayingFile"},
                     {kFileOperStop, "StopPlayingFile"},
                     {kFileOperVolume, "SetFilePlayoutScaling"}};
  for (const Case& c : cases) {
    RTC_AUDIO_FILE_PLAY record = Record(c.oper, 1.0f, "a.pcm");
    EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&record), 0) << c.call;
  }
  EXPECT_EQ(fake->Count("PausePlayingFile"), 2u);
  EXPECT_EQ(fake->Count("StopPlayingFile"), 1u);
  RTC_AUDIO_FILE_PLAY unknown = Record(7, 1.0f, "a.pcm");
  EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&unknown), 0) << "an unknown operation answers 0";
  fake->result = 5;
  RTC_AUDIO_FILE_PLAY stop = Record(kFileOperStop, 1.0f, "a.pcm");
  EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&stop), -1);
  RTC_AUDIO_FILE_PLAY start = Record(kFileOperStart, 1.0f, "a.pcm");
  EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&start), -1);
}

TEST(AudioFileTest, UnterminatedFileNameIsCutInsideItsField) {
  ScopedFakeControl fake;
  RTC_AUDIO_FILE_PLAY record = Record(kFileOperStart, 1.0f, "");
  memset(record.acFileName, 'a', sizeof(record.acFileName));
  EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&record), 0);
  EXPECT_EQ(fake->playName.size(), sizeof(record.acFileName) - 1);
}

int32_t g_frames = 0;
AUDIO_HOOK_FRAME g_lastFrame;
int32_t RecordAllA(int32_t, void* frame) {
  ++g_frames;
  memcpy(&g_lastFrame, frame, sizeof(g_lastFrame));
  return 0;
}
int32_t RecordAllB(int32_t, void*) { return 0; }

TEST(AudioFileTest, RecordAllRestartsOnlyWhenTheCallbackChanges) {
  ScopedFakeControl fake;
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  caps.uiCallbackMask = 0x04;
  caps.apfnCallbacks[2] = RecordAllA;
  RTCAudioSetDataCallback(&caps);
  EXPECT_EQ(fake->Count("StartRecordingAll"), 1u);
  EXPECT_STREQ(fake->recordCodec.cCodecName, "L16");
  EXPECT_EQ(fake->recordCodec.iSampleFreq, 16000);
  RTCAudioSetDataCallback(&caps);
  EXPECT_EQ(fake->Count("StartRecordingAll"), 1u) << "the same callback changes nothing";
  caps.apfnCallbacks[2] = RecordAllB;
  RTCAudioSetDataCallback(&caps);
  EXPECT_EQ(fake->Count("StartRecordingAll"), 2u) << "a different one restarts the recording";
  caps.apfnCallbacks[2] = nullptr;
  RTCAudioSetDataCallback(&caps);
  EXPECT_EQ(fake->Count("StopRecordingAll"), 1u);
}

TEST(AudioFileTest, RecordAllFrameIsTenMillisecondsOfSixteenKilohertz) {
  ScopedFakeControl fake;
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  caps.uiCallbackMask = 0x04;
  caps.apfnCallbacks[2] = RecordAllA;
  RTCAudioSetDataCallback(&caps);
  ASSERT_NE(fake->recordSink.pfnSink, nullptr);
  int16_t pcm[160] = {};
  g_frames = 0;
  fake->recordSink.pfnSink(fake->recordSink.pUser, pcm);
  fake->recordSink.pfnSink(fake->recordSink.pUser, nullptr);
  ASSERT_EQ(g_frames, 1) << "a null block reaches no callback";
  EXPECT_EQ(g_lastFrame.iSamples, 160);
  EXPECT_EQ(g_lastFrame.iSampleRate, 16000);
  EXPECT_EQ(g_lastFrame.uiDataLen, 320u) << "the engine gives no length: the 10 ms size is used";
  EXPECT_EQ(g_lastFrame.psData, pcm);
}

}  // namespace rtc_audio_file_test
