// The audio engine's one start-up per process, its log settings and its
// unloading, over a fake engine table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/audio/rtc_audio.h"
#include "media/common/media_log.h"
#include "media/testing/media_test_support.h"

namespace {

using media_testing::FakeEngine;

// Start-up state and the engine table belong to the process, not to a test, so both hooks reset
// them. Without the reset a second test's RTCAudioInit would find the engine already loaded and
// call nothing in the fake.
class AudioEngineSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_testing::ResetFakeEngine();
    RtcAudioSetEngineOps(media_testing::FakeEngineOps());
    CRTCAudio::ResetProcessStateForTesting();
    memset(&init_, 0, sizeof(init_));
    strcpy(init_.acLogPath, "/tmp/audio_logs/");
  }
  void TearDown() override {
    // Unload while the fake table is still installed, so that an engine the test left loaded is
    // terminated in the fake.
    CRTCAudio::RTCUnloadAudio();
    RtcAudioSetEngineOps(nullptr);
    CRTCAudio::ResetProcessStateForTesting();
  }

  RTC_AUDIO_INITPARAMS init_;
};

TEST_F(AudioEngineSetupTest, SecondStartUpCallsNoEngineFunction) {
  ASSERT_EQ(CRTCAudio::RTCAudioInit(&init_), 0);
  EXPECT_TRUE(CRTCAudio::IsEngineLoaded());
  EXPECT_EQ(FakeEngine().init.load(), 1);
  // Taken after the first start, so the comparison below covers every counted engine entry and not
  // just init.
  const int calls = FakeEngine().TotalCalls();
  EXPECT_EQ(CRTCAudio::RTCAudioInit(&init_), 0);
  EXPECT_EQ(FakeEngine().TotalCalls(), calls) << "the engine starts once per process";
}

TEST_F(AudioEngineSetupTest, FailedEngineStartIsRetriedAndReported) {
  FakeEngine().initResult = 5;
  // Interface errors pile up across calls in the process; clearing them here keeps the search
  // below from matching another test's entry.
  RTCResetOxeInterfaceErrorsForTesting();
  EXPECT_EQ(CRTCAudio::RTCAudioInit(&init_), 0) << "engine failures do not fail start-up";
  EXPECT_FALSE(CRTCAudio::IsEngineLoaded());
  FakeEngine().initResult = 0;
  EXPECT_EQ(CRTCAudio::RTCAudioInit(&init_), 0);
  EXPECT_EQ(FakeEngine().init.load(), 2) << "a later start-up tries OXE_Init again";
  EXPECT_TRUE(CRTCAudio::IsEngineLoaded());

  // The callback is a lambda without captures, so it can only write to static storage; that
  // outlives a repeated run and must be emptied first.
  static std::string reported;
  reported.clear();
  RTCNotifyOxeInterfaceErrors(
      0,
      [](uint32_t, uint32_t, void* data, uint32_t length) {
        reported.assign(static_cast<const char*>(data), length);
        return 0;
      },
      MEDIA_EVENT_AUDIO_OXE_ERRORS);
  // The 5 set as initResult is the number in the text. The entry outlives the second, successful
  // start, because the errors are collected after both.
  EXPECT_NE(reported.find("err>OXE_Init err! errorCode: (5)"), std::string::npos) << reported;
  RTCResetOxeInterfaceErrorsForTesting();
}

TEST_F(AudioEngineSetupTest, CodecCountFailureTerminatesTheEngine) {
  // OXE_Init succeeds here and a later step fails, so start-up has to undo the init: one
  // terminate, loaded stays false, and the caller still gets 0.
  FakeEngine().nofCodecsResult = 3;
  EXPECT_EQ(CRTCAudio::RTCAudioInit(&init_), 0);
  EXPECT_FALSE(CRTCAudio::IsEngineLoaded());
  EXPECT_EQ(FakeEngine().terminate.load(), 1);
  EXPECT_EQ(FakeEngine().notifyRegister.load(), 0) << "nothing after the failed step";
}

TEST_F(AudioEngineSetupTest, EngineRecordCarriesPathsAndDevice) {
  strcpy(init_.acDeviceName, "headset");
  init_.bSelfBringVqe = 1;
  ASSERT_EQ(CRTCAudio::RTCAudioInit(&init_), 0);
  std::lock_guard<std::mutex> hold(FakeEngine().recordLock);
  EXPECT_EQ(FakeEngine().lastInit.iParaNum, 6);
  EXPECT_STREQ(FakeEngine().lastInit.acLogPath, "/tmp/audio_logs/");
  EXPECT_STREQ(FakeEngine().lastInit.acHookPath, "/tmp/audio_logs/");
  EXPECT_STREQ(FakeEngine().lastInit.acDeviceName, "headset")
      << "the record's device name wins over the self-bring name";
}

// Terminate depends on the loaded flag: the count stays 0 for the first unload and becomes 1 only
// after a start.
TEST_F(AudioEngineSetupTest, UnloadBeforeStartCallsNothing) {
  EXPECT_EQ(CRTCAudio::RTCUnloadAudio(), 0);
  EXPECT_EQ(FakeEngine().terminate.load(), 0);
  ASSERT_EQ(CRTCAudio::RTCAudioInit(&init_), 0);
  EXPECT_EQ(CRTCAudio::RTCUnloadAudio(), 0);
  EXPECT_EQ(FakeEngine().terminate.load(), 1);
  EXPECT_FALSE(CRTCAudio::IsEngineLoaded());
}

TEST_F(AudioEngineSetupTest, LogPathLevelAndSizeReachTheEngine) {
  struct Case {
    std::string path;
    int32_t level;
    std::string enginePath;
    int32_t mode;
  };
  const std::string longPath(260, 'a');
  // Only a doubled separator at the end is shortened: "/var/log/rtc//" loses one slash, "/plain/"
  // stays, and the inner pair after "C:" is kept. Levels 0 and 1 give mode 1, levels 2 and 3 give
  // mode 3.
  const Case cases[] = {
      {"/var/log/rtc//", 1, "/var/log/rtc/", 1},
      {"C:\\\\logs\\\\", 2, "C:\\\\logs\\", 3},
      {"/plain/", 0, "/plain/", 1},
      {longPath, 3, "", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CRTCAudio::RTCSetLogPath(64, c.path.c_str(), c.level), 0) << c.path;
    // Scoped to one pass, so the lock is free again before the next RTCSetLogPath reaches the
    // fake.
    std::lock_guard<std::mutex> hold(FakeEngine().recordLock);
    EXPECT_EQ(std::string(FakeEngine().lastParam.acLogPath), c.enginePath) << c.path;
    EXPECT_EQ(FakeEngine().lastParam.iLogMode, c.mode) << c.path;
    EXPECT_EQ(FakeEngine().lastParam.uiFileSize, 64u * 1024) << c.path;
  }
  char kept[kRtcAudioLogPathSize];
  // Level 1 replaces the mode 3 left by the table's last row, so the mode checked at the end is no
  // leftover of the loop.
  CRTCAudio::RTCSetLogPath(8, "/var/log/rtc//", 1);
  CRTCAudio::GetEngineLogPath(kept, sizeof(kept));
  EXPECT_STREQ(kept, "/var/log/rtc//") << "the process keeps the whole path";
  EXPECT_EQ(CRTCAudio::RTCSetLogPath(0, "/x/", 1), -1);
  EXPECT_EQ(CRTCAudio::RTCSetLogPath(8, nullptr, 1), -1);

  CRTCAudio::RTCAudioSetOXELog(1, 16);
  EXPECT_EQ(FakeEngine().lastLogFileMode.load(), 1) << "the mode chosen by the last log path";
  EXPECT_EQ(FakeEngine().lastLogFileSize.load(), 16u * 1024);
}

}  // namespace
