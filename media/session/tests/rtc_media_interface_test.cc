// The exported function interface: unknown-session answers of every session
// export, argument checks, the configuration store and the dot
// configuration.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_stats.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_interface.h"
#include "media/session/rtc_media_manager.h"
#include "media/session/rtc_statistics.h"
#include "media/testing/media_test_support.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/temp_dir.h"

// The C view of the header, compiled by a C compiler.
extern "C" int RtcMediaApiCheckedAsC(void);

namespace {

// Ids are handed out counting up from 1, so a test process with a handful of sessions does not
// reach this one.
constexpr uint32_t kNoSession = 987654;

// One row of the table: the export's name for the failure message, the call with its arguments
// bound, and the answer expected when no session has the id.
struct ExportCase {
  const char* name;
  // The result is widened to 64 bits so that signed and unsigned exports share one table. A 32-bit
  // signed -1 stays -1, while an unsigned 0xFFFFFFFF becomes 4294967295, so the two failure
  // answers stay distinct and a row also pins the signedness of its export.
  std::function<int64_t()> call;
  int64_t unknownAnswer;
};

TEST(MediaInterfaceTest, PublicHeaderBuildsAsC) { EXPECT_EQ(RtcMediaApiCheckedAsC(), 1); }

TEST(MediaInterfaceTest, EveryExportAnswersAnUnknownSessionAsItsTableSays) {
  uint8_t record[256] = {};
  MEDIA_STREAM_PARAMS params = {};
  MEDIA_STREAM_UPDATE update = {0, 0, record};
  MEDIA_TMMBR_ADJUST adjust = {MEDIA_TYPE_VIDEO, 1, 0};
  MEDIA_REMOTE_STREAM_STATUS status = {MEDIA_TYPE_VIDEO, 1, 5};
  MEDIA_SRTP_PARAMS srtp = {};
  uint32_t out = 0;
  const uint32_t id = kNoSession;
  const ExportCase cases[] = {
      // Answer 1 for an unknown session.
      {"MEDIA_SupportMaxStream", [&] { return MEDIA_SupportMaxStream(0, id); }, 1},
      {"MEDIA_IsStreamClosed", [&] { return MEDIA_IsStreamClosed(id, 0); }, 1},
      {"MEDIA_IsCaptureClosed", [&] { return MEDIA_IsCaptureClosed(id); }, 1},
      {"MEDIA_SetStrategyCaps", [&] { return MEDIA_SetStrategyCaps(id, 0, record); }, 1},
      {"MEDIA_SetTmmbr", [&] { return MEDIA_SetTmmbr(id, 1, 500); }, 1},
      {"MEDIA_AdjustTmmbr", [&] { return MEDIA_AdjustTmmbr(id, &adjust, &out); }, 1},
      {"Media_SetVideoStatusBySsrc", [&] { return Media_SetVideoStatusBySsrc(id, 1, 5); }, 1},
      {"Media_SetSelfVideoEncode", [&] { return Media_SetSelfVideoEncode(id, record); }, 1},
      {"MEDIA_SendKeepAlive", [&] { return MEDIA_SendKeepAlive(id, 0); }, 1},
      {"MEDIA_RegRecvDataPacket", [&] { return MEDIA_RegRecvDataPacket(id, nullptr, 0); }, 1},
      {"MEDIA_RegSendKeepAlive", [&] { return MEDIA_RegSendKeepAlive(id, nullptr); }, 1},
      {"MEDIA_RegAuxSendPacketFunc", [&] { return MEDIA_RegAuxSendPacketFunc(id, 2, nullptr); }, 1},
      {"MEDIA_SetDataSocket", [&] { return MEDIA_SetDataSocket(id, 3); }, 1},
      {"MEDIA_SendEmptyPacket", [&] { return MEDIA_SendEmptyPacket(id, 0); }, 1},
      {"MEDIA_Aux_SetSrtpInfo", [&] { return MEDIA_Aux_SetSrtpInfo(id, 1, &srtp); }, 1},
      // Answer -1.
      {"MEDIA_CaptureInput", [&] { return MEDIA_CaptureInput(id, record); }, -1},
      {"MEDIA_EncoderInput", [&] { return MEDIA_EncoderInput(id, record); }, -1},
      {"MEDIA_MediaTransModeSwitch", [&] { return MEDIA_MediaTransModeSwitch(id, &params); }, -1},
      {"MEDIA_UpdatePacketLossMode", [&] { return MEDIA_UpdatePacketLossMode(id, 1); }, -1},
      {"MEDIA_SendKeyFrame", [&] { return MEDIA_SendKeyFrame(id); }, -1},
      {"MEDIA_OpenCapture", [&] { return MEDIA_OpenCapture(id, record); }, -1},
      {"MEDIA_CameraCheck", [&] { return MEDIA_CameraCheck(id, 1); }, -1},
      {"MEDIA_UpdateCapture", [&] { return MEDIA_UpdateCapture(id, record); }, -1},
      {"MEDIA_CloseCapture", [&] { return MEDIA_CloseCapture(id, 0); }, -1},
      {"MEDIA_GetSessionStat", [&] { return MEDIA_GetSessionStat(id, 0, 0, record); }, -1},
      {"MEDIA_RemoteStreamStatusNotify",
       [&] { return MEDIA_RemoteStreamStatusNotify(id, &status); }, -1},
      {"MEDIA_SendDataPacket", [&] { return MEDIA_SendDataPacket(id, 0, record, 4); }, -1},
      {"MEDIA_SendPacket", [&] { return MEDIA_SendPacket(id, 0, 0, 0); }, -1},
      {"MEDIA_AudioEnableEncoding", [&] { return MEDIA_AudioEnableEncoding(id, 1); }, -1},
      {"MEDIA_Aux_DataConf_RecvPacket",
       [&] { return MEDIA_Aux_DataConf_RecvPacket(id, 0, record, 4); }, -1},
      {"Media_SetAudioForcedForwarding", [&] { return Media_SetAudioForcedForwarding(id, 1); }, -1},
      // Stream and packet exports answer in 32 unsigned bits.
      {"MEDIA_OpenStream", [&] { return MEDIA_OpenStream(id, &params); }, 0xFFFFFFFFll},
      {"MEDIA_UpdateStream", [&] { return MEDIA_UpdateStream(id, &update); }, 0xFFFFFFFFll},
      {"MEDIA_RecvPacket", [&] { return MEDIA_RecvPacket(id, 0, record, 20); }, 0xFFFFFFFFll},
      // And these answer 0 all the same.
      {"MEDIA_CloseStream", [&] { return MEDIA_CloseStream(id, 0); }, 0},
      {"MEDIA_InterruptStream", [&] { return MEDIA_InterruptStream(id, 0, 0); }, 0},
      {"MEDIA_ResumeStream", [&] { return MEDIA_ResumeStream(id, 0, 1); }, 0},
      {"Media_SetWatchParam", [&] { return Media_SetWatchParam(id, record); }, 0},
      // Accepted without reading anything beyond their arguments.
      {"MEDIA_GetPNRStatistics", [&] { return MEDIA_GetPNRStatistics(id, 1); }, 0},
      {"MEDIA_SetNlpCombinedStatus", [&] { return MEDIA_SetNlpCombinedStatus(id, 1); }, 0},
      {"MEDIA_SetIsTcEnvironment", [&] { return MEDIA_SetIsTcEnvironment(id, 1); }, 0},
  };
  // The check does not stop the loop, so one run reports every export that answers differently;
  // the name in the message tells the rows apart.
  for (const ExportCase& c : cases) {
    EXPECT_EQ(c.call(), c.unknownAnswer) << c.name << " answered an unknown session wrongly";
  }
}

// The session exports without a result can only say so in the log.
TEST(MediaInterfaceTest, ExportsWithoutResultLogAnUnknownSession) {
  const uint32_t id = kNoSession;
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"MEDIA_EnableAutoExtractAuidoEmb", [&] { MEDIA_EnableAutoExtractAuidoEmb(id, 1); }},
      {"MEDIA_SetCameraMode", [&] { MEDIA_SetCameraMode(id, 0); }},
      {"MEDIA_SetEmptyPacketSendStart", [&] { MEDIA_SetEmptyPacketSendStart(id, 0, 1); }},
      {"MEDIA_RestartFastSend", [&] { MEDIA_RestartFastSend(id, 0); }},
      {"MEDIA_UpdateCaptureEncodeParams", [&] { MEDIA_UpdateCaptureEncodeParams(id, 1); }},
      {"MEDIA_SetMutiStreamRTCPType", [&] { MEDIA_SetMutiStreamRTCPType(id, 1, 1); }},
  };
  // The id is part of the text looked for, so a complaint about some other session does not
  // satisfy the check.
  const std::string invalid = "Leave. sessionId(" + std::to_string(id) + ") invalid";
  for (const auto& c : cases) {
    // Each export gets its own capture. With one shared capture the line logged by the first
    // export would let all the later ones pass.
    media_testing::LogCapture log;
    c.second();
    EXPECT_TRUE(log.Contains(invalid)) << c.first << " did not log the unknown session";
  }
}

// The item is seeded directly in the store with 77, so the refused call has something to damage.
// The same key is then set to 78 through the export, which shows that the refusal came from the
// null buffer and not from the key.
TEST(MediaInterfaceTest, SetGlobalCfgRefusesANullBufferWithoutTouchingTheStore) {
  WujGlobalCfgReset();
  const int32_t value = 77;
  ASSERT_EQ(WujSetGlobalInt32Cfg(4242, value), 0);
  EXPECT_EQ(MEDIA_SetGlobalCfg(4242, nullptr, 4), -1);
  // The default of 0 differs from both stored values, so a lost item would show up as 0 instead of
  // passing for 77.
  EXPECT_EQ(WujGetGlobalInt32CfgWithDefVal(4242, 0), 77) << "the stored item is unchanged";
  const int32_t next = 78;
  EXPECT_EQ(MEDIA_SetGlobalCfg(4242, &next, sizeof(next)), 0);
  EXPECT_EQ(WujGetGlobalInt32CfgWithDefVal(4242, 0), 78);
  WujGlobalCfgReset();
}

// Follows one oversized value along its whole path: 3601 is cut to 3600 in the caller's record,
// stored, read back, sent to the session, and finally picked up by a statistics object made
// afterwards.
TEST(MediaInterfaceTest, DotConfigurationIsClampedStoredAndSpreadOnce) {
  MediaDotCfgResetForTesting();
  media_testing::LogCapture log;
  // A live session is needed for the message counted below, and having a single one keeps the
  // expected count at 1.
  const uint32_t id = MediaManager().CreatMedia(nullptr, 0);
  ASSERT_NE(id, kMediaIdNone);

  MEDIA_DOT_CFG config = {3601, 30, 1};
  MEDIA_SetMediaDotCfg(&config);
  EXPECT_EQ(config.uiMediaDotFrequency, 3600u) << "3601 is written back as 3600";
  MEDIA_DOT_CFG stored = {};
  MEDIA_GetMediaDotCfg(&stored);
  EXPECT_EQ(stored.uiMediaDotFrequency, 3600u);
  EXPECT_EQ(stored.uiQosDotFrequency, 30u);
  EXPECT_EQ(stored.uiCapability, 1u);

  // A new record is needed because the first now holds 3600. Passing 3601 again shows that the
  // comparison with the stored set comes after the clamping: the clamp is logged twice, yet the
  // values count as unchanged and no second message goes out.
  MEDIA_DOT_CFG same = {3601, 30, 1};
  MEDIA_SetMediaDotCfg(&same);
  EXPECT_EQ(log.Count("mediaDotFeq too large! set back to 3600"), 2u);
  EXPECT_EQ(log.Count("Send Msg MEDIA_MSG_ASYN_AUDIO_SET_DOT_PARAM Begin"), 1u)
      << "unchanged values reach the sessions only once";

  // Made directly, without a session, and after the message was sent, so its values can only come
  // from the stored configuration.
  CRTCStatistcs later(nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(later.GetMediaDotFrequency(), 3600u) << "statistics made later read the stored set";
  EXPECT_EQ(later.GetQosDotFrequency(), 30u);
  EXPECT_EQ(later.GetCapability(), 1u);

  // No fixture cleans up here. A session left behind would break tests that start from an empty
  // registry, such as the one for the audio rate below.
  MediaManager().DeleteMedia(id);
  MediaDotCfgResetForTesting();
}

// Several calls are wrong in two ways at once, uninitialised and given a null pointer, so the
// answer shows which test runs first: 3 stands for the pointer, 2 for the missing initialisation.
TEST(MediaInterfaceTest, GuardedCallsCheckInitialisationAndPointersInTheirOrder) {
  // Everything below depends on this: once the layer is initialised, the answers of 2 no longer
  // apply.
  ASSERT_FALSE(MediaIsInitialized());
  uint8_t record[64] = {};
  int32_t type = 5;
  EXPECT_EQ(MEDIA_GetAudioCaps(nullptr), 3) << "the null record is tested first";
  EXPECT_EQ(MEDIA_GetAudioCaps(record), 2);
  EXPECT_EQ(MEDIA_AudioFilePlay(nullptr), 2) << "initialisation is tested first";
  // The null name wins over the missing initialisation here, while the next call, with both
  // pointers given, gets as far as the initialisation test.
  EXPECT_EQ(MEDIA_GetSpeakerDeviceType(nullptr, &type), 3);
  EXPECT_EQ(MEDIA_GetMicDeviceType("mic", &type), 2);
  uint32_t id = 0;
  EXPECT_EQ(MEDIA_CreateSession(&id), 2u);
  EXPECT_EQ(MEDIA_DeleteSession(1), 2u);
  EXPECT_EQ(MEDIA_RegisterExtCodecEngine(record), 1);
  // The record is an array on the stack, so this call must return without freeing it.
  EXPECT_EQ(MEDIA_ReleaseMem(record, 3), 3) << "an unknown free type frees nothing";
  EXPECT_EQ(MEDIA_ReleaseMem(nullptr, 1), 3);
}

TEST(MediaInterfaceTest, TheAudioRateForTheVideoTmmbrComesFromTheFirstSession) {
  {
    media_testing::LogCapture log;
    EXPECT_EQ(GetTotalBitrateAudioDirect(), 0u) << "no session, no audio rate";
    EXPECT_EQ(log.Count("media is null"), 1u);
  }
  const uint32_t id = MediaManager().CreatMedia(nullptr, 0);
  ASSERT_NE(id, kMediaIdNone);
  {
    // The hold keeps the session alive while its audio object is read. It ends with this block,
    // before the session is deleted.
    CMediaHold media(id);
    ASSERT_TRUE(media);
    ASSERT_NE(media->GetAudio(), nullptr);
    ASSERT_NE(media->GetAudio()->GetStatistics(), nullptr);
    media_testing::LogCapture log;
    EXPECT_EQ(GetTotalBitrateAudioDirect(), media->GetAudio()->GetStatistics()->GetTotalBitrate())
        << "the first session's audio statistics answer";
    // Needed beside the comparison above: if the new session's rate is 0, the equality alone could
    // not tell it from the 0 given when there is no session. The absent log line does.
    EXPECT_EQ(log.Count("media is null"), 0u);
  }
  MediaManager().DeleteMedia(id);
}


std::string g_videoLogDirectory;
// Counted apart from the directory, so that a set-up reached twice is noticed even when both calls
// carry the same path.
uint32_t g_videoLogCalls = 0;
int32_t RecordVideoLogParams(OXE_V_INIT_PARAMS* params) {
  ++g_videoLogCalls;
  // Copied into a string, so the check does not depend on how long the engine parameters live.
  g_videoLogDirectory = params->szLogDirectory;
  return 0;
}

// The log record an application hands over reaches the engines' own log
// set-up: the video engine and the audio engine get the directory.
TEST(MediaSetMediaLogTest, RecordReachesTheVideoAndAudioEngines) {
  rtc_testing::TempDir dir("media_set_log");
  // A copy of the default engine table with one entry replaced; the other entries keep their
  // default functions. The table is local, so it must be taken out again before the test returns.
  OxeVideoEngineApi video = *OxeVideoDefaultEngine();
  video.Engine_SetParams = RecordVideoLogParams;
  OxeVideoSetEngineForTesting(&video);
  media_testing::ResetFakeEngine();
  RtcAudioSetEngineOps(media_testing::FakeEngineOps());
  g_videoLogCalls = 0;
  g_videoLogDirectory.clear();
  // Starts from a log that is not set up, so the set-up calls counted below belong to this test's
  // own request.
  MediaLog_UnInit();

  MEDIA_LOG_PARAMS params = {};
  params.logEnable = 1;
  params.logLevel = 2;
  params.logSizeMB = 1;
  params.audioLogSizeKB = 512;
  params.videoLogSizeMB = 4;
  std::string directory = dir.dir();
  if (directory.back() != '/') {
    directory += '/';
  }
  // Strictly less, because the copy below takes one byte more than the length for the terminating
  // zero: a path of 20 characters needs 21 bytes.
  ASSERT_LT(directory.size(), sizeof(params.logPath));
  memcpy(params.logPath, directory.c_str(), directory.size() + 1);
  EXPECT_EQ(MEDIA_SetMediaLog(&params), 0);

  EXPECT_EQ(g_videoLogCalls, 1u) << "the video engine's log set-up was not reached";
  EXPECT_EQ(g_videoLogDirectory, directory);
  EXPECT_EQ(media_testing::FakeEngine().setParam.load(), 1) << "nor the audio engine's";
  {
    // The last parameters are a plain record guarded by this lock, unlike the atomic counter read
    // above. The block releases the lock before the log is shut down.
    std::lock_guard<std::mutex> hold(media_testing::FakeEngine().recordLock);
    EXPECT_EQ(std::string(media_testing::FakeEngine().lastParam.acLogPath), directory);
  }
  // The log is shut down while the replaced engines are still installed; only then are both taken
  // out, so later tests do not reach the fake or the local table.
  MediaLog_UnInit();
  RtcAudioSetEngineOps(nullptr);
  OxeVideoSetEngineForTesting(nullptr);
}

}  // namespace
