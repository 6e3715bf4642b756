// The session audio control on the engine's own entries, reached by the
// audio side's default engine tables on an initialised engine: a recording to
// a named file is a WAV that sox reads with the recorded rate, channels and
// length; the record-all recording an application callback asks for hands
// the engine's 10 ms frames to that callback; notifications the engine
// raises reach the audio side's handlers and become audio events. The
// engine's record-all input is fed frame by frame, so what is written does
// not depend on the machine's speed (the test only waits for the engine's
// thread to drain its input).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio_engine/codec/oxe_codec_opus.h"
#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/engine/oxe_notify.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_pcm_pool.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_engine_port.h"
#include "media/audio/tests/rtc_audio_test_util.h"
#include "media/session/rtc_media_callback.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/testing/media_test_support.h"

namespace rtc_audio_engine_entries_test {

using media_testing::WaitFor;

constexpr int32_t kRate = 16000;
constexpr int32_t kFrameSamples = kRate / 100;
// The engine keeps this many frames of its record-all input back.
constexpr int32_t kKept = OXE_CONF_RECORD_ALL_KEEP;
// Frames in the engine's record-all input at most while feeding.
constexpr int32_t kFeedDepth = OXE_CONF_POOL_FRAMES / 2;

// A 16 kHz mono device that never runs on its own.
int32_t DevZero(void) { return 0; }
int32_t DevLatency(uint32_t* samples, int32_t) {
  *samples = kFrameSamples;
  return 0;
}
int32_t DevParam(OXE_AudDevStreamParam* out) {
  memset(out, 0, sizeof(*out));
  out->uiCapture = 1;
  out->uiPlayback = 1;
  return 0;
}
int32_t DevGetCap(int32_t, int32_t*) { return OXE_AUDDEV_ERR_ARG; }
int32_t DevSetCap(int32_t, int32_t) { return 0; }
int32_t DevStartStop(int32_t) { return 0; }
const OXE_AudDevStream kStream = {DevZero,  DevZero,   DevLatency,   DevParam,     DevGetCap,
                                  DevSetCap, DevZero,  DevStartStop, DevStartStop, DevZero};
int32_t DevRate(uint32_t* rate, int32_t) {
  *rate = kRate;
  return 0;
}
int32_t DevChannels(uint32_t* channels, int32_t) {
  *channels = 1;
  return 0;
}
int32_t DevInfo(OXE_AudDevInfo*) { return 0; }
int32_t DevCount(void) { return 1; }
const OXE_AudDevStream* DevCreate(const OXE_AudDevStreamParam*) { return &kStream; }
const OXE_AudDevFactory kFactory = {DevZero, DevZero,     DevCount, DevInfo,
                                    DevRate, DevChannels, DevCreate};

std::string Shell(const std::string& command) {
  std::string text;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return text;
  }
  char buffer[256];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
    text += buffer;
  }
  pclose(pipe);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// What the application's record-all callback saw.
struct Seen {
  std::atomic<int32_t> frames{0};
  std::atomic<int32_t> first{0};
  std::atomic<int32_t> samples{0}, rate{0}, channels{0};
  std::atomic<uint32_t> dataLen{0};
  std::atomic<int32_t> firstSample{0};
};
Seen g_seen;

int32_t AppRecordAll(int32_t first, void* data) {
  const AUDIO_HOOK_FRAME* frame = static_cast<const AUDIO_HOOK_FRAME*>(data);
  g_seen.first = first;
  g_seen.samples = frame->iSamples;
  g_seen.rate = frame->iSampleRate;
  g_seen.channels = frame->iChannels;
  g_seen.dataLen = frame->uiDataLen;
  g_seen.firstSample = frame->psData != nullptr ? frame->psData[0] : -1;
  g_seen.frames++;
  return 0;
}

class AudioRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.frames = 0;
    tmpdir_.Point(dir_.path());
    RtcAudioSetControlOps(nullptr);
    OXE_RenderPull_SetSkipPriorityRaise(1);
    OXE_AudDev_SetFactory(&kFactory);
    OXE_InitParams params;
    memset(&params, 0, sizeof(params));
    params.iParaNum = 6;
    strncpy(params.acLogPath, dir_.path().c_str(), sizeof(params.acLogPath) - 1);
    params.pfnRegCodec = Get_OPUS_Addr;
    ASSERT_EQ(OXE_Init(&params), 0);
  }
  void TearDown() override {
    OXE_Terminate();
    OXE_AudDev_SetFactory(nullptr);
    RtcAudioControlResetForTesting();
    tmpdir_.Restore();
  }

  static int32_t Queued() {
    return OXE_PCMPool_GetDataCount(OXE_Conf_Get()->pstRecordAllSendPool, nullptr);
  }

  // Feeds `count` 10 ms frames of constant `value` into the record-all input
  // and waits until the engine took every frame it writes.
  static void Feed(int32_t count, int16_t value) {
    int16_t samples[kFrameSamples];
    for (int16_t& s : samples) s = value;
    for (int32_t i = 0; i < count; ++i) {
      ASSERT_TRUE(WaitFor([] { return Queued() < kFeedDepth; })) << "the engine drains its input";
      OXE_AudioFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.psData = samples;
      frame.iLength = kFrameSamples * 2;
      frame.iSampleRate = kRate;
      frame.iBitsPerSample = 16;
      frame.iChannels = 1;
      ASSERT_EQ(OXE_Conf_PutRecordAll(&frame), 0) << "frame " << i;
    }
    ASSERT_TRUE(WaitFor([] { return Queued() <= kKept; })) << "the engine took the frames";
  }

  static OXE_CodecInst RecordCodec() {
    OXE_CodecInst codec;
    memset(&codec, 0, sizeof(codec));
    strcpy(codec.cCodecName, "L16");
    codec.iSampleFreq = kRate;
    return codec;
  }

  oxe_test::TempDir dir_{"rtc_audio_rec"};
  oxe_test::TmpDirVariable tmpdir_;
};

TEST_F(AudioRecordingTest, NamedRecordingIsAWavThatSoxReadsWithRateChannelsAndLength) {
  const std::string path = dir_.File("all.wav");
  RtcAudioFileIo io;
  memset(&io, 0, sizeof(io));
  io.iKind = kFileIoName;
  io.pTarget = path.c_str();
  const OXE_CodecInst codec = RecordCodec();
  ASSERT_EQ(RtcAudioControl()->StartRecordingAll(&io, &codec), 0) << "the engine's recording";
  constexpr int32_t kFrames = 55;
  Feed(kFrames, 1000);
  ASSERT_EQ(RtcAudioControl()->StopRecordingAll(), 0);

  if (system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "soxi not installed";
  const int32_t written = (kFrames - kKept) * kFrameSamples;
  EXPECT_EQ(Shell("soxi -r '" + path + "'"), std::to_string(kRate)) << "the recording's rate";
  EXPECT_EQ(Shell("soxi -c '" + path + "'"), "1") << "a mono recording";
  EXPECT_EQ(Shell("soxi -s '" + path + "'"), std::to_string(written))
      << "every frame the engine took is in the file";
  EXPECT_EQ(Shell("soxi -b '" + path + "'"), "16");
}

TEST_F(AudioRecordingTest, RecordAllCallbackGetsTheEnginesTenMillisecondFrames) {
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  caps.uiCallbackMask = 1u << 2;
  caps.apfnCallbacks[2] = AppRecordAll;
  RTCAudioSetDataCallback(&caps);
  ASSERT_EQ(OXE_Conf_Get()->ucHasRecordAllThread, 1) << "setting the callback starts recording";
  constexpr int32_t kFrames = 12;
  Feed(kFrames, 1234);
  ASSERT_TRUE(WaitFor([] { return g_seen.frames.load() == kFrames - kKept; }))
      << "one callback per frame the engine took, got " << g_seen.frames.load();
  EXPECT_EQ(g_seen.first.load(), -1);
  EXPECT_EQ(g_seen.samples.load(), kFrameSamples);
  EXPECT_EQ(g_seen.rate.load(), kRate);
  EXPECT_EQ(g_seen.channels.load(), 1);
  EXPECT_EQ(g_seen.dataLen.load(), static_cast<uint32_t>(kFrameSamples * 2));
  EXPECT_EQ(g_seen.firstSample.load(), 1234) << "the engine's samples, not another channel's";

  caps.apfnCallbacks[2] = nullptr;
  RTCAudioSetDataCallback(&caps);
  EXPECT_EQ(OXE_Conf_Get()->ucHasRecordAllThread, 0) << "clearing the callback stops recording";
}

TEST_F(AudioRecordingTest, PlaybackOfAMissingFileIsRefusedByTheEngine) {
  int32_t index = -1;
  ASSERT_EQ(RtcAudioControl()->PlayPCMCreateIndex(&index), 0);
  EXPECT_GE(index, 0) << "a play slot of the engine";
  const std::string path = dir_.File("missing.wav");
  RtcAudioFileIo io;
  memset(&io, 0, sizeof(io));
  io.iKind = kFileIoName;
  io.pTarget = path.c_str();
  EXPECT_NE(RtcAudioControl()->PlayPCMStartDevice(index, &io, 0, kFileFormatWav, 1.0f), 0);
  io.iKind = kFileIoCallback;
  EXPECT_NE(RtcAudioControl()->PlayPCMStartDevice(index, &io, 0, kFileFormatWav, 1.0f), 0)
      << "a sink cannot be played";
  EXPECT_EQ(RtcAudioControl()->StopPlayingFile(index), 0);
}

class AudioEngineNotifyTest : public AudioRecordingTest {
 protected:
  void SetUp() override {
    AudioRecordingTest::SetUp();
    CRTCAudio::RTCAudioSetEventCallback(MediaAudioEventCallback);
  }
  void TearDown() override {
    OXE_NotifyCallBack_Remove();
    CRTCAudio::RTCAudioSetEventCallback(nullptr);
    AudioRecordingTest::TearDown();
  }
  rtc_audio_testing::EventRecorder events_;
};

TEST_F(AudioEngineNotifyTest, EngineNotificationsReachTheSessionHandlers) {
  ASSERT_EQ(RtcAudioEngine()->NotifyCallBackRegister(RTCAudioNotifyDispatch), 0)
      << "the engine takes the audio side's dispatcher";

  int32_t playIndex = 3;
  OXE_Notify(kOxeNotifyPlayPcmEnd, &playIndex);
  const auto ended = events_.Of(MEDIA_EVENT_AUDIO_FILE_PLAY_END);
  ASSERT_EQ(ended.size(), 1u) << "a file's end becomes the play-end event";
  int32_t got = -1;
  ASSERT_EQ(ended[0].data.size(), sizeof(got));
  memcpy(&got, ended[0].data.data(), sizeof(got));
  EXPECT_EQ(got, 3) << "with the engine's play index";

  // An operations report made by the engine: its two texts arrive as the
  // key and text of the anomaly record.
  OXE_OpsReport_MicVolumeScale(0.5f);
  const auto reports = events_.Of(MEDIA_EVENT_AUDIO_ANOMALY);
  ASSERT_EQ(reports.size(), 1u) << "the report reaches the application";
  RtcAudioReport report;
  ASSERT_EQ(reports[0].data.size(), sizeof(report));
  memcpy(&report, reports[0].data.data(), sizeof(report));
  EXPECT_STREQ(report.acKey, "5000") << "the report id in decimal";
  EXPECT_NE(strstr(report.acText, "volumeScale"), nullptr) << report.acText;

  EXPECT_NE(RtcAudioEngine()->NotifyCallBackRegister(nullptr), 0) << "a null handler is refused";
}

TEST_F(AudioEngineNotifyTest, EngineKeyLinesBecomeKeyInfoAlarms) {
  // What the audio object's start-up registers, on the engine's own log.
  ASSERT_EQ(RtcAudioEngine()->RegKeyLogCallback(nullptr, RTCAudioRegKeyLogCallback), 0);
  ASSERT_EQ(RtcAudioEngine()->SetLogStatus(1), 0);
  // A refused log mode is one of the engine's key error lines.
  RtcAudioEngineLogParam param;
  memset(&param, 0, sizeof(param));
  param.iKind = 2;
  strncpy(param.acLogPath, dir_.path().c_str(), sizeof(param.acLogPath) - 1);
  param.iLogMode = 99;
  RtcAudioEngine()->SetParam(&param);
  RtcAudioEngine()->SetLogStatus(0);

  // The engine's log writer thread raises it.
  ASSERT_TRUE(WaitFor([&] { return !events_.Of(MEDIA_EVENT_AUDIO_ALARM).empty(); }));
  const auto alarms = events_.Of(MEDIA_EVENT_AUDIO_ALARM);
  ASSERT_EQ(alarms.size(), 1u) << "one key line, one alarm; the entry's other lines are not key";
  RtcAudioAlarm alarm;
  ASSERT_EQ(alarms[0].data.size(), sizeof(alarm));
  memcpy(&alarm, alarms[0].data.data(), sizeof(alarm));
  EXPECT_EQ(alarm.uiAlarmType, kRtcAlarmKeyInfo);
  EXPECT_STREQ(alarm.acTypeDesc, "audio_key_info");
  EXPECT_STREQ(alarm.acText, "OXE_SetParam--- set log mode error! ");
}

}  // namespace rtc_audio_engine_entries_test
