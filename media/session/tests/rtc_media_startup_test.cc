// Start-up and shut-down of the media layer through MEDIA_Init and
// MEDIA_Uninit, over a fake audio engine.
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "media/api/rtc_media_api.h"
#include "media/api/rtc_media_qel.h"
#include "media/audio/rtc_audio.h"
#include "media/dataconf/rtc_aux_monitor.h"
#include "media/session/oxe_video_table.h"
#include "media/session/rtc_media.h"
#include "media/testing/media_test_support.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/msg/qarn_msg.h"
#include "video_engine/video_coding/codec_list.h"

namespace {

using media_testing::FakeEngine;
using media_testing::LogCapture;

constexpr uint32_t kQueueRunning = 2;

int32_t FailingSrtpInit() { return 7; }
// libsrtp is started once for the whole test program; start-up and
// shut-down here must not start or stop it again.
int32_t QuietSrtpInit() { return 0; }
int32_t QuietSrtpUninit() { return 0; }
const MediaStartupHooks kQuietHooks = {QuietSrtpInit, QuietSrtpUninit, nullptr};
int RefusedThread(pthread_t*, void* (*)(void*), void*) { return 11; }

class MediaStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_testing::ResetFakeEngine();
    RtcAudioSetEngineOps(media_testing::FakeEngineOps());
    CRTCAudio::ResetProcessStateForTesting();
    MediaSetStartupHooksForTesting(&kQuietHooks);
    memset(&params_, 0, sizeof(params_));
    params_.bAudioEnable = 1;
    strcpy(params_.acDeviceName, "speaker-1");
  }
  void TearDown() override {
    if (MediaIsInitialized()) {
      MEDIA_Uninit();
    }
    MediaSetStartupHooksForTesting(nullptr);
    RtcAudioSetEngineOps(nullptr);
    CRTCAudio::ResetProcessStateForTesting();
  }

  MEDIA_INIT_PARAMS params_;
};

TEST_F(MediaStartupTest, InitRunsOnceAndUninitOnlyWhenInitialised) {
  LogCapture log;
  EXPECT_EQ(MEDIA_Init(nullptr), 3u) << "a missing record is a null argument";
  EXPECT_FALSE(MediaIsInitialized());

  ASSERT_EQ(MEDIA_Init(&params_), 0u);
  EXPECT_TRUE(MediaIsInitialized());
  EXPECT_EQ(QARN_MSG_GetState("rtc_m_a"), kQueueRunning) << "the audio queue runs after init";
  EXPECT_EQ(QARN_MSG_GetState("rtc_m_v"), kQueueRunning) << "the video queue runs after init";
  EXPECT_EQ(FakeEngine().init.load(), 1) << "the engine starts once";
  EXPECT_NE(FakeEngine().netateProcFunc.load(), nullptr) << "the render hook is registered";

  const int engineCalls = FakeEngine().TotalCalls();
  EXPECT_EQ(MEDIA_Init(&params_), 0u) << "a second init succeeds without work";
  EXPECT_EQ(FakeEngine().TotalCalls(), engineCalls) << "a second init calls no engine function";
  EXPECT_TRUE(log.Contains("Leave.Already initialized"));

  EXPECT_EQ(MEDIA_Uninit(), 0u);
  EXPECT_FALSE(MediaIsInitialized());
  EXPECT_EQ(FakeEngine().netateProcFunc.load(), nullptr) << "the render hook is removed";
  EXPECT_EQ(FakeEngine().terminate.load(), 1) << "the engine is unloaded";
  EXPECT_NE(QARN_MSG_GetState("rtc_m_a"), kQueueRunning) << "the audio queue is gone";
  EXPECT_EQ(MEDIA_Uninit(), 0xFFFFFFFFu) << "a second uninit finds the layer down";
}

TEST_F(MediaStartupTest, FailedSrtpStartStillInitialisesAndAnswersFailure) {
  const MediaStartupHooks hooks = {FailingSrtpInit, QuietSrtpUninit, nullptr};
  MediaSetStartupHooksForTesting(&hooks);
  LogCapture log;
  EXPECT_EQ(MEDIA_Init(&params_), 1u);
  EXPECT_TRUE(MediaIsInitialized()) << "the layer counts as initialised after a failed step";
  EXPECT_TRUE(log.Contains("OXE_SvcSrtpInit failed, iRet=7"));
  EXPECT_TRUE(log.Contains("MEDIA_Init fail"));
  EXPECT_EQ(QARN_MSG_GetState("rtc_m_a"), kQueueRunning) << "the queues start all the same";
  EXPECT_EQ(MEDIA_Uninit(), 0u);
}

// The video engine's start-up fails with this code in the next test.
constexpr int32_t kVideoEngineRefused = 0xF00001;

TEST_F(MediaStartupTest, VideoStateTellsWhetherTheEngineLoaded) {
  OxeVideoEngineApi refusing = *OxeVideoDefaultEngine();
  refusing.Engine_Init = [](OXE_V_INIT_PARAMS*) { return kVideoEngineRefused; };
  OxeVideoSetEngineForTesting(&refusing);
  params_.bVideoEnable = 1;
  EXPECT_EQ(MEDIA_Init(&params_), 0u) << "the load's failure is only logged by MEDIA_Init";
  MEDIA_VIDEO_STATE state;
  ASSERT_EQ(MEDIA_GetVideoState(&state), 0);
  EXPECT_EQ(state.bInitialized, 1u);
  EXPECT_EQ(state.bRequested, 1u);
  EXPECT_EQ(state.bLoaded, 0u) << "a caller can tell before opening video streams";
  EXPECT_NE(state.iLoadResult, 0);
  EXPECT_EQ(MEDIA_Uninit(), 0u);
  OxeVideoSetEngineForTesting(nullptr);

  params_.bVideoEnable = 0;
  ASSERT_EQ(MEDIA_Init(&params_), 0u);
  ASSERT_EQ(MEDIA_GetVideoState(&state), 0);
  EXPECT_EQ(state.bRequested, 0u);
  EXPECT_EQ(state.bLoaded, 0u);
  EXPECT_EQ(state.iLoadResult, 0) << "no load was asked for, none failed";
  EXPECT_EQ(MEDIA_GetVideoState(nullptr), 1) << "a null record";
}

// Shut-down undoes only the SRTP start its own start-up made: the library
// counts its starts, and an extra stop would take it from another user.
std::atomic<int> g_srtpStops{0};
int32_t CountedSrtpStop() {
  ++g_srtpStops;
  return 0;
}

TEST_F(MediaStartupTest, UninitStopsSrtpOnlyWhenInitStartedIt) {
  struct Case {
    const char* name;
    uint32_t audio;
    int32_t (*start)();
    int stops;
  } cases[] = {
      {"audio enabled, SRTP started", 1, QuietSrtpInit, 1},
      {"nothing enabled, SRTP started for the data conference", 0, QuietSrtpInit, 1},
      {"SRTP failed to start", 1, FailingSrtpInit, 0},
  };
  for (const Case& c : cases) {
    const MediaStartupHooks hooks = {c.start, CountedSrtpStop, nullptr};
    MediaSetStartupHooksForTesting(&hooks);
    media_testing::ResetFakeEngine();
    CRTCAudio::ResetProcessStateForTesting();
    params_.bAudioEnable = c.audio;
    g_srtpStops = 0;
    MEDIA_Init(&params_);
    EXPECT_EQ(MEDIA_Uninit(), 0u) << c.name;
    EXPECT_EQ(g_srtpStops.load(), c.stops) << c.name;
  }
}

TEST_F(MediaStartupTest, AudioThreadThatCannotStartIsAFailedStep) {
  const MediaStartupHooks hooks = {QuietSrtpInit, QuietSrtpUninit, RefusedThread};
  MediaSetStartupHooksForTesting(&hooks);
  EXPECT_EQ(MEDIA_Init(&params_), 1u) << "no exception, a failure code";
  EXPECT_EQ(FakeEngine().init.load(), 0) << "the audio engine did not start";
  EXPECT_TRUE(MediaIsInitialized());
}

// An application that uses only the data conference (and its screen share)
// still protects their packets: SRTP starts without audio or video, and a
// failed start is answered.
TEST_F(MediaStartupTest, NothingEnabledStillStartsSrtpButNoEngine) {
  const MediaStartupHooks hooks = {FailingSrtpInit, QuietSrtpUninit, nullptr};
  MediaSetStartupHooksForTesting(&hooks);
  params_.bAudioEnable = 0;
  EXPECT_EQ(MEDIA_Init(&params_), 1u) << "SRTP is started and its failure shows";
  EXPECT_EQ(FakeEngine().init.load(), 0);
  EXPECT_EQ(QARN_MSG_GetState("rtc_m_v"), kQueueRunning);
  EXPECT_NE(FakeEngine().netateProcFunc.load(), nullptr);
}

TEST_F(MediaStartupTest, VideoLoadFailureIsOnlyLogged) {
  OxeVideoEngineApi refusing = *OxeVideoDefaultEngine();
  refusing.Engine_Init = [](OXE_V_INIT_PARAMS*) { return kVideoEngineRefused; };
  OxeVideoSetEngineForTesting(&refusing);
  params_.bVideoEnable = 1;
  LogCapture log;
  EXPECT_EQ(MEDIA_Init(&params_), 0u);
  EXPECT_TRUE(log.Contains("Leave, load video failed, iRet=-1"));
  EXPECT_EQ(QARN_MSG_GetState("rtc_m_a"), kQueueRunning) << "audio starts all the same";
  EXPECT_EQ(FakeEngine().init.load(), 1);
  EXPECT_EQ(MEDIA_Uninit(), 0u);
  OxeVideoSetEngineForTesting(nullptr);
}

// MEDIA_Init loads the video engine itself and MEDIA_Uninit takes it down
// again: twice in a row, so a load that could not be undone shows.
TEST_F(MediaStartupTest, VideoEngineLoadsAndUnloads) {
  params_.bVideoEnable = 1;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(MEDIA_Init(&params_), 0u) << "round " << round;
    MEDIA_VIDEO_STATE state;
    ASSERT_EQ(MEDIA_GetVideoState(&state), 0);
    EXPECT_EQ(state.bLoaded, 1u) << "round " << round << ": the engine loaded";
    EXPECT_EQ(state.iLoadResult, 0);
    OXE_V_HANDLE decoder = nullptr;
    EXPECT_EQ(OXE_V_Decoder_Create_QEL(&decoder), 0) << "the wrappers reach the loaded engine";
    EXPECT_EQ(OXE_V_Decoder_Delete_QEL(decoder), 0);
    EXPECT_EQ(MEDIA_Uninit(), 0u) << "round " << round << ": the engine unloads";
    ASSERT_EQ(MEDIA_GetVideoState(&state), 0);
    EXPECT_EQ(state.bLoaded, 0u);
  }
}

TEST_F(MediaStartupTest, DeviceNameReachesTheEngineOnlyWhenItFits) {
  struct Case {
    const char* name;
    const char* engineSees;
  };
  const Case cases[] = {{"thirty-char-device-name-000000", "thirty-char-device-name-000000"},
                        {"thirty-one-char-device-name-000", ""}};
  for (const Case& c : cases) {
    media_testing::ResetFakeEngine();
    CRTCAudio::ResetProcessStateForTesting();
    memset(params_.acDeviceName, 0, sizeof(params_.acDeviceName));
    strcpy(params_.acDeviceName, c.name);
    ASSERT_EQ(MEDIA_Init(&params_), 0u);
    std::lock_guard<std::mutex> hold(FakeEngine().recordLock);
    EXPECT_STREQ(FakeEngine().lastInit.acDeviceName, c.engineSees) << c.name;
    EXPECT_EQ(FakeEngine().lastInit.iParaNum, 6) << "the engine record's kind word";
    MEDIA_Uninit();
  }
}

TEST_F(MediaStartupTest, FollowedConfigurationItemsAreLogged) {
  ASSERT_EQ(MEDIA_Init(&params_), 0u);
  LogCapture log;
  WujSetGlobalInt32Cfg(kCfgAudioGlobalEnable, 0);
  WujSetGlobalInt32Cfg(kCfgAudioAgcMaxGain, 12);
  WujSetGlobalInt32Cfg(10003, 1);
  EXPECT_TRUE(log.Contains("enable(0)"));
  EXPECT_TRUE(log.Contains("agcMaxGain(12)"));
}

TEST_F(MediaStartupTest, WatchdogReportOfMediaInitReachesTheApplication) {
  static std::atomic<int> reports{0};
  reports = 0;
  MEDIA_SetCallback(
      [](uintptr_t, const MEDIA_EVENT* event) {
        if (event->eventId == MEDIA_EVENT_VIDEO_TIME_TAKEN && event->length == 2328) {
          reports++;
        }
      },
      0);
  ASSERT_EQ(MEDIA_Init(&params_), 0u);
  EXPECT_GE(reports.load(), 1) << "MEDIA_Init is timed with threshold 0, so it always reports";
  MEDIA_SetCallback(nullptr, 0);
}

}  // namespace

namespace rtc_media_startup_test_threads {
namespace {

// The kernel's names of the process's threads but the calling one.
std::multiset<std::string> OtherThreads() {
  std::multiset<std::string> names;
  const std::string self = std::to_string(syscall(SYS_gettid));
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || self == entry->d_name) continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
    char name[64] = {};
    if (FILE* f = fopen(path.c_str(), "r")) {
      if (fgets(name, sizeof(name), f) != nullptr) name[strcspn(name, "\n")] = '\0';
      fclose(f);
    }
    names.insert(name);
  }
  closedir(dir);
  return names;
}

// What a call starts besides the session's own threads.
enum Extras {
  kSessionOnly,
  // The data conference's watch (its heartbeat timer and a restart of the
  // aux side) and the hardware encoder probes of both kinds.
  kAuxMonitorAndProbes,
};

// In a process of its own: the library started with audio and video, one
// session made and deleted (with `extras` started meanwhile), then the
// library taken down. Exits 0 once no thread is left that was not there
// before the start (bounded at 20 s), else 1 with the names of those left.
void InitAndUninitLeaveNoThread(Extras extras) {
  // A sanitizer's runtime may start a thread of its own on the process's
  // first thread creation (ThreadSanitizer's background thread, named like
  // the program) and keep it to the end: one thread started and joined
  // here makes it one of the threads that were there before.
  std::thread([] {}).join();
  const std::multiset<std::string> before = OtherThreads();
  MEDIA_INIT_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.bAudioEnable = 1;
  params.bVideoEnable = 1;
  if (MEDIA_Init(&params) != 0) _exit(2);
  uint32_t session = 0;
  if (MEDIA_CreateSession(&session) != 0) _exit(3);
  if (extras == kAuxMonitorAndProbes) {
    CRTCAuxMonitor* monitor = CRTCAuxMonitor::GetInstance();
    if (monitor->AuxStartHeartBeatTimer() != 0) _exit(6);
    if (!monitor->StartReInitAuxThread()) _exit(7);
    (void)oxe_engine::VCMCodecList::IsSupportHardCodec(oxe_engine::kHardCodecKindH264);
    (void)oxe_engine::VCMCodecList::IsSupportHardCodec(oxe_engine::kHardCodecKindH265);
  }
  if (MEDIA_DeleteSession(session) != 0) _exit(4);
  if (MEDIA_Uninit() != 0) _exit(5);
  std::string left;
  const bool none = rtc_testing::WaitUntil([&] {
    std::multiset<std::string> now = OtherThreads();
    for (const std::string& name : before) {
      auto it = now.find(name);
      if (it != now.end()) now.erase(it);
    }
    left.clear();
    for (const std::string& name : now) left += "\"" + name + "\" ";
    return now.empty();
  });
  if (!none) {
    dprintf(STDERR_FILENO, "threads left: %s\n", left.c_str());
    _exit(1);
  }
  _exit(0);
}

// A library unload leaves no thread behind: every thread the library
// started is joined before its owner goes.
TEST(MediaStartupThreadsTest, UninitLeavesNoThreadTheStartMade) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    Extras extras;
  } cases[] = {{"a session", kSessionOnly},
               {"a session with the aux monitor and the hardware probes", kAuxMonitorAndProbes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(InitAndUninitLeaveNoThread(c.extras), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace rtc_media_startup_test_threads
