// The engine's file, codec, log and resampler entries on an initialised
// engine over a recording device factory: play-slot allocation and the
// parameter rules of starting a file, stopping every slot, record-all,
// version text, log settings and the stand-alone resampler.
#include <string.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/codec/oxe_codec_opus.h"
#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_file.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

int32_t g_fileStreamStarts = 0;
int32_t FileZero(void) { return 0; }
int32_t FileStreamLatency(uint32_t* samples, int32_t) {
  *samples = 160;
  return 0;
}
int32_t FileStreamParam(OXE_AudDevStreamParam* out) {
  memset(out, 0, sizeof(*out));
  out->uiCapture = 1;
  out->uiPlayback = 1;
  return 0;
}
int32_t FileStreamGetCap(int32_t, int32_t*) { return OXE_AUDDEV_ERR_ARG; }
int32_t FileStreamSetCap(int32_t, int32_t) { return 0; }
int32_t FileStreamStart(int32_t) {
  ++g_fileStreamStarts;
  return 0;
}
int32_t FileStreamStop(int32_t) { return 0; }
const OXE_AudDevStream kFileStream = {FileZero,         FileZero,         FileStreamLatency,
                                      FileStreamParam,  FileStreamGetCap, FileStreamSetCap,
                                      FileZero,         FileStreamStart,  FileStreamStop,
                                      FileZero};
int32_t FileFactoryRate(uint32_t* rate, int32_t) {
  *rate = 16000;
  return 0;
}
int32_t FileFactoryChannels(uint32_t* channels, int32_t) {
  *channels = 1;
  return 0;
}
int32_t FileFactoryInfo(OXE_AudDevInfo*) { return 0; }
int32_t FileFactoryCount(void) { return 1; }
const OXE_AudDevStream* FileFactoryCreate(const OXE_AudDevStreamParam*) { return &kFileStream; }
const OXE_AudDevFactory kFileFactory = {FileZero,        FileZero,         FileFactoryCount,
                                        FileFactoryInfo, FileFactoryRate,  FileFactoryChannels,
                                        FileFactoryCreate};

class OxeFileEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fileStreamStarts = 0;
    tmpdir_.Point(dir_.path());
    OXE_RenderPull_SetSkipPriorityRaise(1);
    OXE_AudDev_SetFactory(&kFileFactory);
    OXE_Log_Enable(1);
    OXE_InitParams params;
    memset(&params, 0, sizeof(params));
    params.iParaNum = 6;
    strncpy(params.acLogPath, dir_.path().c_str(), sizeof(params.acLogPath) - 1);
    params.pfnRegCodec = Get_OPUS_Addr;
    ASSERT_EQ(OXE_Init(&params), 0);
    // A channel brings the device stream that file playback starts.
    ASSERT_EQ(OXE_CreateChannel(&channel_), 0);
    wav_ = MakeWav();
    desc_ = {OXE_FILE_SRC_MEMORY, wav_.data(), static_cast<int32_t>(wav_.size())};
  }
  void TearDown() override {
    OXE_Terminate();
    OXE_Log_Enable(0);
    OXE_AudDev_SetFactory(nullptr);
    tmpdir_.Restore();
  }

  // 100 ms of a 16 kHz mono WAV.
  static std::vector<uint8_t> MakeWav() {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                              'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                              0x80, 0x3E, 0, 0, 0, 0x7D, 0, 0, 2, 0, 16, 0,
                              'd', 'a', 't', 'a', 0x00, 0x0C, 0, 0};
    b.resize(b.size() + 3200, 0x10);
    return b;
  }

  std::string Log() { return oxe_test::ReadFile(dir_.File("OXE_MediaEngine.txt")); }

  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
    int32_t lastError;  // -1: not checked
  };
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      OXE_Engine_SetLastError(-7);
      EXPECT_EQ(c.call(), c.result) << c.name;
      if (c.lastError >= 0) {
        EXPECT_EQ(OXE_Engine_GetLastError(), c.lastError) << c.name;
      }
    }
  }

  oxe_test::TempDir dir_;
  oxe_test::TmpDirVariable tmpdir_;
  std::vector<uint8_t> wav_;
  OXE_FileDesc desc_{};
  uint32_t channel_ = 0;
};

TEST_F(OxeFileEntriesTest, FivePlaySlotsThenASixthIsRefusedWithSeven) {
  for (int32_t expected = 0; expected < 5; ++expected) {
    int32_t index = -1;
    ASSERT_EQ(OXE_PlayPCM_CreateIndex(&index), 0);
    EXPECT_EQ(index, expected);
  }
  int32_t index = -1;
  OXE_Engine_SetLastError(0);
  EXPECT_EQ(OXE_PlayPCM_CreateIndex(&index), -1) << "a sixth slot";
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_ERR_NOTSUPPORT);
  EXPECT_NE(Log().find("--- NOT_SUPPORT Play too many PCM"), std::string::npos);
  EXPECT_EQ(OXE_StopPlayingFile(5), 0) << "5 stops every slot";
  ASSERT_EQ(OXE_PlayPCM_CreateIndex(&index), 0) << "slots are free again";
}

TEST_F(OxeFileEntriesTest, StartDeviceChecksItsParameters) {
  int32_t slot = -1;
  ASSERT_EQ(OXE_PlayPCM_CreateIndex(&slot), 0);
  OXE_FileDesc* d = &desc_;
  Check({
      {"loop count -2", [&] { return OXE_PlayPCM_StartDevice(slot, d, -2, 1, 1.0f); }, -1, 2},
      {"format 4", [&] { return OXE_PlayPCM_StartDevice(slot, d, 0, 4, 1.0f); }, -1, 2},
      {"scale 10.5", [&] { return OXE_PlayPCM_StartDevice(slot, d, 0, 1, 10.5f); }, -1, 2},
      {"slot 5", [&] { return OXE_PlayPCM_StartDevice(5, d, 0, 1, 1.0f); }, -1, 2},
      {"no description", [&] { return OXE_PlayPCM_StartDevice(slot, nullptr, 0, 1, 1.0f); }, -1, 2},
      {"format 2 reaches the file layer",
       [&] { return OXE_PlayPCM_StartDevice(slot, d, 0, 2, 1.0f); }, -1, OXE_FILE_ERR_PARAM},
      {"endless WAV", [&] { return OXE_PlayPCM_StartDevice(slot, d, -1, 1, 1.0f); }, 0, 0},
      {"pause", [&] { return OXE_PausePlayingFile(slot, 1); }, 0, 0},
      {"pause slot 7", [&] { return OXE_PausePlayingFile(7, 1); }, -1, 2},
      {"scale 2", [&] { return OXE_SetFilePlayoutScaling(slot, 2.0f); }, 0, 0},
      {"scale -1", [&] { return OXE_SetFilePlayoutScaling(slot, -1.0f); }, -1, 2},
      {"stop slot 6", [&] { return OXE_StopPlayingFile(6); }, -1, 2},
      {"stop the slot", [&] { return OXE_StopPlayingFile(slot); }, 0, 0},
  });
  EXPECT_GE(g_fileStreamStarts, 1) << "playing a file with no channel playing starts playback";
}

TEST_F(OxeFileEntriesTest, VersionTextAndLogSettings) {
  char big[128];
  ASSERT_EQ(OXE_GetVersion(big, sizeof(big)), 0);
  EXPECT_EQ(std::string(big).rfind("LOG-Zorvia Audio OXE-Mobile 7.1.2.B010(Compile Date: ", 0), 0u)
      << big;
  // The date and time of the last commit when the build was configured, as
  // the compiler's own date would read ("Dec  5 2026 09:30:00"), or unknown.
  const std::regex dated(R"(\(Compile Date: ([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} )"
                         R"([0-9]{2}:[0-9]{2}:[0-9]{2}|unknown unknown)\)$)");
  EXPECT_TRUE(std::regex_search(big, dated)) << big;
  char small[40];
  memset(small, 'x', sizeof(small));
  ASSERT_EQ(OXE_GetVersion(small, sizeof(small)), 0);
  EXPECT_STREQ(small, "") << "too small for the text and the date";
  Check({
      {"version without buffer", [] { return OXE_GetVersion(nullptr, 10); }, -1, 2},
      {"mode 15 size 1", [] { return OXE_SetLogFile(15, 1); }, 0, 0},
      {"mode 15 size 102400", [] { return OXE_SetLogFile(15, 102400); }, 0, 0},
      {"mode 16", [] { return OXE_SetLogFile(16, 100); }, -1, 2},
      {"size 0", [] { return OXE_SetLogFile(11, 0); }, -1, 2},
      {"size 102401", [] { return OXE_SetLogFile(11, 102401); }, -1, 2},
      {"set param null", [] { return OXE_SetParam(nullptr); }, -1, 2},
  });
  ASSERT_EQ(OXE_SetLogFile(15, 10240), 0);
  OXE_LogParams params;
  memset(&params, 0, sizeof(params));
  params.iParaNum = 3;
  strncpy(params.acLogPath, dir_.path().c_str(), sizeof(params.acLogPath) - 1);
  params.iMode = 20;
  params.iSizeinKbytes = 500;
  EXPECT_EQ(OXE_SetParam(&params), 0) << "the size setting's result";
  EXPECT_NE(Log().find("OXE_SetParam--- set log mode error! "), std::string::npos);
  OXE_SetLogFile(11, 10240);
}

TEST_F(OxeFileEntriesTest, CodecEnumerationReportsLibraryDefaults) {
  int32_t count = 0;
  ASSERT_EQ(OXE_GetNofCodecs(&count), 0);
  ASSERT_GE(count, 1);
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  ASSERT_EQ(OXE_GetCodecInfor(0, &codec, nullptr), 0);
  EXPECT_STREQ(codec.cCodecName, "opus");
  EXPECT_EQ(codec.ucFecFlag, 255);
  EXPECT_EQ(codec.ucLossPerc, 255);
  EXPECT_EQ(codec.iComplexity, 0);
  EXPECT_EQ(OXE_GetCodecInfor(-1, &codec, nullptr), -1);
  EXPECT_EQ(OXE_GetCodecInfor(count, &codec, nullptr), -1) << "past the table";
}

TEST_F(OxeFileEntriesTest, RecordAllWritesAWavAndStops) {
  const std::string path = dir_.File("all.wav");
  OXE_FileDesc target{OXE_FILE_SRC_PATH, const_cast<char*>(path.c_str()), 0};
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  strcpy(codec.cCodecName, "L16");
  codec.iSampleFreq = 16000;
  codec.iChannels = 1;
  ASSERT_EQ(OXE_StartRecordingAll(&target, &codec), 0);
  EXPECT_EQ(OXE_Conf_Get()->ucHasRecordAllThread, 1);
  ASSERT_EQ(OXE_StopRecordingAll(), 0);
  EXPECT_EQ(OXE_Conf_Get()->ucHasRecordAllThread, 0);
  EXPECT_TRUE(oxe_test::FileExists(path));
  strcpy(codec.cCodecName, "G722");
  EXPECT_EQ(OXE_StartRecordingAll(&target, &codec), -1);
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_FILE_ERR_PARAM) << "no file format for that codec";
}

TEST_F(OxeFileEntriesTest, DigitsReachTheChannelsSendQueue) {
  const int32_t id = static_cast<int32_t>(channel_);
  Check({
      {"digit 16", [&] { return OXE_SendDTMF(id, 16, 0); }, -1, 2},
      {"no such channel", [&] { return OXE_SendDTMF(id + 1, 5, 0); }, -1, 3},
      {"event digit", [&] { return OXE_SendDTMF(id, 5, 0); }, 0, 0},
      {"in-band digit", [&] { return OXE_SendDTMF(id, 11, 1); }, 0, 0},
  });
  OXE_Channel* channel = nullptr;
  ASSERT_EQ(OXE_EngineRun_GetChannel(&channel, channel_), 0);
  const OXE_StreamSend* send = static_cast<OXE_Stream*>(channel->pStream)->pstSend;
  EXPECT_EQ(send->iEventCount, 1);
  EXPECT_EQ(send->iInBandCount, 1);
}

int32_t FileEntriesHook(OXE_ADHookData*) { return 0; }

TEST_F(OxeFileEntriesTest, DataHookRegistrationRules) {
  const int32_t id = static_cast<int32_t>(channel_);
  const int32_t missing = id + 5;
  Check({
      {"engine-wide id 3 ignores a channel that does not exist",
       [&] { return OXE_AudioDataHook_Register(missing, 3, FileEntriesHook, nullptr, 0); }, 0, 0},
      {"id 7 needs an existing channel",
       [&] { return OXE_AudioDataHook_Register(missing, 7, FileEntriesHook, nullptr, 0); }, -1, 3},
      {"id 7 on the channel",
       [&] { return OXE_AudioDataHook_Register(id, 7, FileEntriesHook, nullptr, 0); }, 0, 0},
      {"id 37", [&] { return OXE_AudioDataHook_Register(id, 37, FileEntriesHook, nullptr, 0); },
       -1, 2},
      {"no function", [&] { return OXE_AudioDataHook_Register(id, 7, nullptr, nullptr, 0); }, -1,
       2},
      {"unregister id 7", [&] { return OXE_AudioDataHook_UnRegister(id, 7); }, 0, 0},
      {"unregister id 0", [&] { return OXE_AudioDataHook_UnRegister(id, 0); }, -1, 2},
      {"unregister id 3", [&] { return OXE_AudioDataHook_UnRegister(missing, 3); }, 0, 0},
  });
}

TEST_F(OxeFileEntriesTest, MicrophoneRecordingStartsAndStops) {
  const std::string path = dir_.File("mic.wav");
  OXE_FileDesc target{OXE_FILE_SRC_PATH, const_cast<char*>(path.c_str()), 0};
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  strcpy(codec.cCodecName, "L16");
  codec.iSampleFreq = 16000;
  codec.iChannels = 1;
  ASSERT_EQ(OXE_StartRecordingMicrophone(&target, &codec), 0);
  EXPECT_EQ(OXE_Conf_GetMicRecordStatus(), 1);
  EXPECT_GE(g_fileStreamStarts, 1) << "capture started for the recording";
  ASSERT_EQ(OXE_StopRecordingMicrophone(), 0);
  EXPECT_EQ(OXE_Conf_GetMicRecordStatus(), 0);
  EXPECT_TRUE(oxe_test::FileExists(path));
  EXPECT_EQ(OXE_StartRecordingMicrophone(nullptr, &codec), -1);
  EXPECT_EQ(OXE_Engine_GetLastError(), OXE_ERR_INVALPARAM);
}

TEST_F(OxeFileEntriesTest, StandAloneResamplerConvertsTenMillisecondFrames) {
  void* handle = nullptr;
  ASSERT_EQ(OXE_OpenResample(16000, 48000, &handle), 0);
  std::vector<int16_t> in(160, 1000);
  std::vector<int16_t> out(480, 0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(OXE_ApplyResample(in.data(), out.data(), handle), 0);
  EXPECT_NEAR(out[240], 1000, 50) << "a constant passes through";
  EXPECT_EQ(OXE_ReinitResample(handle), 0);
  EXPECT_EQ(OXE_ApplyResample(nullptr, out.data(), handle), -1);
  EXPECT_EQ(OXE_ReinitResample(nullptr), -1);
  EXPECT_EQ(OXE_CloseResample(handle), 0);
  EXPECT_EQ(OXE_OpenResample(16000, 48000, nullptr), -1);
}

}  // namespace
