// The caps record's dispatch (one parameter per record, VQE-only records on
// the caller's thread, failed engine calls kept and the walk going on), the
// codec queries, and the streams' codec list read from the engine.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_engine.h"
#include "media/audio/testing/rtc_audio_fake_control.h"
#include "media/common/media_log.h"
#include "media/session/media_msg.h"
#include "media/testing/media_test_support.h"

namespace rtc_audio_caps_test {

using media_testing::WaitFor;
using rtc_audio_fake_control::ScopedFakeControl;

// Passes caps records with chosen masks to the caps functions and reads from the fake control
// which engine calls followed and on which thread. Direct calls to RTCAudioSetGlobalAudioCaps test
// the dispatch; the queue fixture runs g_MediaMsg with the audio handler, so that
// ApplyGlobalAudioCaps can post. The query tests read codecs and the version from the fake, and
// the last test uses the default engine table instead. NewCaps clears and returns one static
// record, so a second call wipes the record a test already holds.
RTC_AUDIO_CAPS* NewCaps() {
  static RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  return &caps;
}

// The string is static so that the lambda can reach it without a capture. It is cleared first, so
// if the callback does not run the result is empty, not the text of an earlier call.
std::string KeptEngineErrors() {
  static std::string kept;
  kept.clear();
  RTCNotifyOxeInterfaceErrors(
      0,
      [](uint32_t, uint32_t, void* data, uint32_t length) -> int32_t {
        kept.assign(static_cast<const char*>(data), length);
        return 0;
      },
      MEDIA_EVENT_AUDIO_OXE_ERRORS);
  return kept;
}

TEST(AudioCapsTest, OnlyTheFirstParameterOfTheRecordIsApplied) {
  ScopedFakeControl fake;
  RTC_AUDIO_CAPS* caps = NewCaps();
  caps->uiCapsMask = kCapsParams;
  caps->uiAudioParamMask = kParamNotifyTime | kParamVqeVersion;
  caps->uiNotifyTime = 600;
  caps->iVqeVersion = 3;
  RTCAudioSetGlobalAudioCaps(caps);
  EXPECT_EQ(CRTCAudio::GetSpokesmanPeriodMs(), 600u) << "the notify time is applied";
  EXPECT_EQ(fake->Count("SetVqeVersion"), 0u) << "the VQE version is not touched";
  // uiNotifyTime still holds 600, but its bit is gone: the mask, not the filled fields, selects
  // the parameter. The version now comes first and voice detection is the one skipped.
  caps->uiAudioParamMask = kParamVqeVersion | kParamVad;
  RTCAudioSetGlobalAudioCaps(caps);
  EXPECT_EQ(fake->vqeVersion, 3);
  EXPECT_EQ(fake->Count("EnableVoiceDetect"), 0u);
  // The notify time was stored in process-wide state and would otherwise carry over into later
  // tests.
  CRTCAudio::ResetProcessStateForTesting();
}

TEST(AudioCapsTest, VqeBlockEnableDecidesWhichEngineCallIsMade) {
  ScopedFakeControl fake;
  RTC_AUDIO_CAPS* caps = NewCaps();
  caps->uiCapsMask = kCapsVqe;
  caps->stVqe.uiVqeMask = 1;
  caps->stVqe.aiUp[kVqeUpEnable] = 1;
  caps->stVqe.aiUp[kVqeUpTnr] = 1;
  RTCAudioSetGlobalAudioCaps(caps);
  EXPECT_EQ(fake->Count("SetTNRStatus"), 1u);
  EXPECT_EQ(fake->Count("SetUpVqeStatus"), 0u) << "capture enable 1 sets only the TNR";
  caps->stVqe.aiUp[kVqeUpEnable] = 0;
  // Each switch gets 10 plus its index, so a value names its slot. The engine call takes them in
  // another order than the record: 14 arrives sixth, after 15 and 16.
  for (int i = kVqeUpAec; i <= kVqeUpHc; ++i) caps->stVqe.aiUp[i] = 10 + i;
  RTCAudioSetGlobalAudioCaps(caps);
  ASSERT_EQ(fake->Count("SetUpVqeStatus"), 1u);
  EXPECT_EQ(fake->upVqeEnable, 0);
  const int32_t expected[8] = {11, 12, 13, 15, 16, 14, 17, 18};  // AEC ANR TNR AGC AVC AIVAD DRB HC
  EXPECT_EQ(memcmp(fake->upSwitches, expected, sizeof(expected)), 0) << "all eight switches";
}

TEST(AudioCapsTest, FailedEngineCallsAreKeptAndTheWalkGoesOn) {
  ScopedFakeControl fake;
  // The errors are kept across calls, so they are cleared before the test and again at its end.
  RTCResetOxeInterfaceErrorsForTesting();
  // Two different codes, 7 and 9, tie each kept message to its own call.
  fake->routeManagerResult = 7;
  fake->vqeVersionResult = 9;
  RTC_AUDIO_CAPS* caps = NewCaps();
  caps->uiCapsMask = kCapsParams | kCapsRouteManager | kCapsInterrupt;
  caps->uiAudioParamMask = kParamVqeVersion;
  caps->bEnableAudioRouteManager = 1;
  // The result is 0 although two engine calls fail; the failures show in the kept text.
  EXPECT_EQ(RTCAudioSetGlobalAudioCaps(caps), 0);
  const std::string kept = KeptEngineErrors();
  EXPECT_NE(kept.find("err>OXE_SetVqeVersion err! errorCode: (9)"), std::string::npos) << kept;
  EXPECT_NE(kept.find("err>OXE_SetEnableAudioRouteManager err! errorCode: (7)"), std::string::npos)
      << kept;
  EXPECT_EQ(fake->Count("SetDealInterruptByOXE"), 1u) << "the bits after a failure still run";
  RTCResetOxeInterfaceErrorsForTesting();
}

class AudioCapsQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The audio handler is set before Init and removed only after Finish, so it is in place for as
    // long as the queue runs.
    MediaMsgProcs procs = {};
    procs.audio = CRTCAudio::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
  }
  void TearDown() override {
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
  }
  ScopedFakeControl fake_;
};

TEST_F(AudioCapsQueueTest, VqeOnlyRecordRunsOnTheCallersThreadOthersArePosted) {
  RTC_AUDIO_CAPS* caps = NewCaps();
  caps->uiCapsMask = 0x800;
  caps->stVqe.uiVqeMask = 1;
  caps->stVqe.aiUp[kVqeUpEnable] = 1;
  ASSERT_EQ(CRTCAudio::ApplyGlobalAudioCaps(caps), 0);
  // Read without waiting, so a record that was merely posted could fail here.
  ASSERT_EQ(fake_->vqeCalls.load(), 1) << "0x800 applies before returning";
  EXPECT_TRUE(pthread_equal(fake_->vqeThread, pthread_self()));
  // Adds bit 0 to the VQE bit 0x800; one further bit is enough to have the whole record posted.
  caps->uiCapsMask = 0x801;
  ASSERT_EQ(CRTCAudio::ApplyGlobalAudioCaps(caps), 0);
  // The thread is compared only after the count reaches 2; before that vqeThread may still hold
  // the first call's value.
  ASSERT_TRUE(WaitFor([this] { return fake_->vqeCalls.load() == 2; }));
  EXPECT_FALSE(pthread_equal(fake_->vqeThread, pthread_self())) << "0x801 runs on rtc_m_a";
  EXPECT_EQ(CRTCAudio::ApplyGlobalAudioCaps(nullptr), -1);
}

TEST_F(AudioCapsQueueTest, BackgroundMusicDetectionIsPostedFromOtherThreads) {
  // Checks only that both requests are accepted from this thread; it does not wait for them to be
  // handled.
  EXPECT_EQ(CRTCAudio::RTCAudioStartBGMDetect(), 0) << "posted from elsewhere";
  EXPECT_EQ(CRTCAudio::RTCAudioStopBGMDetect(), 0);
}

TEST(AudioCapsTest, EngineOpus16kIsReportedAsOpus) {
  ScopedFakeControl fake;
  OXE_CodecInst opus16k = {};
  strcpy(opus16k.cCodecName, "OPUS16K");
  opus16k.iPayloadType = 116;
  OXE_CodecInst other = {};
  strcpy(other.cCodecName, "L16");
  other.iPayloadType = 97;
  // The query's index follows this order. The second entry shows that other names pass through
  // unchanged.
  fake->codecs = {opus16k, other};
  OXE_CodecInst got = {};
  EXPECT_EQ(RTCAudioGetCodecCapsInfo(0, &got), 0);
  EXPECT_STREQ(got.cCodecName, "opus");
  EXPECT_EQ(RTCAudioGetCodecCapsInfo(1, &got), 0);
  EXPECT_STREQ(got.cCodecName, "L16");
}

TEST(AudioCapsTest, CapsQueryFillsTheVersionEvenWithAnEmptyMask) {
  ScopedFakeControl fake;
  // Zeroed below, so the mask asks for nothing and the version has to be filled regardless.
  RTC_AUDIO_CAPS_INFO info;
  memset(&info, 0, sizeof(info));
  EXPECT_EQ(CRTCAudio::RTCAudioGetAudioCaps(&info), 0);
  EXPECT_STREQ(info.acVersion, "fake 1.0");
  EXPECT_EQ(CRTCAudio::RTCAudioGetAudioCaps(nullptr), kRtcAudioQueryNullArg);
}

TEST(AudioStreamEngineTable, CodecListComesFromTheEngine) {
  // Registers the built-in codecs before the table is asked for their number.
  ASSERT_EQ(oxe_engine::OXE_Codec_Mgr_CallBackRegCodec(), 0);
  const RTCAudioEngineOps* engine = RTCAudio_DefaultEngine();
  int32_t count = 0;
  ASSERT_EQ(engine->pfnGetNofCodecs(&count), 0);
  ASSERT_GE(count, 1) << "the engine's built-in codecs are listed";
  bool opus = false;
  for (int32_t i = 0; i < count; ++i) {
    OXE_CodecInst codec = {};
    codec.iSampleFreq = 48000;
    OXE_EncoderMode mode = {};
    ASSERT_EQ(engine->pfnGetCodecInfor(i, &codec, &mode), 0) << "entry " << i;
    opus = opus || strcmp(codec.cCodecName, "opus") == 0;
  }
  EXPECT_TRUE(opus) << "Opus is among the engine's codecs";
  int32_t unused = 0;
  OXE_CodecInst codec = {};
  // Valid indexes end at count - 1, so count is the first one past the list.
  EXPECT_NE(engine->pfnGetCodecInfor(count, &codec, nullptr), 0) << "an index past the end fails";
  (void)unused;
}

}  // namespace rtc_audio_caps_test
