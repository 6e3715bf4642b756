// MEDIA_Uninit frees the audio engine's instance while other threads still
// reach it: each row keeps one kind of reach running, without a pause,
// across the shut-down, round after round, so that a reach that the
// shut-down does not end before the free shows under ThreadSanitizer (an
// access unordered with the free) or AddressSanitizer (a read of freed
// memory).
//
// Rows:
// - the layer's level timers (MEDIA_SetMicLevelTimer/MEDIA_SetSpkLevelTimer)
//   polling the engine's meters on the process timer thread; the shut-down
//   also releases both timers, so no level poll outlives it;
// - an application thread reading the levels through the engine's exports;
// - an application thread reading the engine's volume scales;
// - two sessions with audio open both ways and sending, reporting every
//   second, deleted right before the shut-down (their close still under
//   way): the engine's processing and device threads, the audio queue's
//   statistics tick (which reads the input level), the receive threads;
// - the same sessions with the microphone also recorded to the
//   application: deleting the channels then leaves the device running (the
//   recording still captures, and capture and playout share the device's
//   thread "audio io", which pulls playout frames on), across the engine's
//   exit.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "audio_engine/engine/oxe_voice_engine.h"
#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/session/rtc_media_device_test.h"
#include "media/session/rtc_media_manager.h"
#include "media/session/rtc_statistics.h"
#include "support/msg/rel_timer.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"

namespace rtc_media_audio_shutdown_reach_test {
namespace {

using rtc_testing::CallWatchdog;

enum class Reach {
  kLevelTimers,
  kAppLevelReads,
  kAppVolumeScaleReads,
  kAudioSessions,
  kSessionsAndRecording
};
const char* const kReachNames[] = {"LevelTimers", "AppLevelReads", "AppVolumeScaleReads",
                                   "AudioSessions", "SessionsAndRecording"};

struct Row {
  Reach reach;
  int rounds;
  // Reaches seen in the round before the shut-down starts.
  uint32_t reachesBefore;
};

constexpr char kDeviceThread[] = "audio io";

// Threads of the process with this name.
int ThreadsNamed(const char* name) {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
    char comm[64] = {};
    if (FILE* f = fopen(path.c_str(), "r")) {
      if (fgets(comm, sizeof(comm), f) != nullptr) comm[strcspn(comm, "\n")] = '\0';
      fclose(f);
    }
    count += strcmp(comm, name) == 0 ? 1 : 0;
  }
  closedir(dir);
  return count;
}

// How often a round's reach ran; counted by the reaching thread.
std::atomic<uint32_t> g_reaches{0};

// ---- the level timers: the layer's own callbacks on the real timer
// thread, polled every step of the wheel instead of every 200 ms so that a
// round sees many polls.
struct LevelTimer {
  QARN_RelTimer* timer = nullptr;
  QARN_RelTimerCallback callback = nullptr;
};
LevelTimer g_levelTimers[2];
std::atomic<int> g_timersCreated{0};
std::atomic<int> g_timersFreed{0};

void CountedPoll(void* user) {
  static_cast<LevelTimer*>(user)->callback(nullptr);
  g_reaches.fetch_add(1);
}

QARN_RelTimer* CreateLevelTimer(QARN_RelTimerCallback callback, int32_t kind, const char* name) {
  const int index = callback == MediaMicLevelTimerCallback ? 0 : 1;
  g_levelTimers[index].callback = callback;
  g_levelTimers[index].timer = QARN_CreateRelTimer(CountedPoll, kind, name);
  g_timersCreated.fetch_add(1);
  return g_levelTimers[index].timer;
}

int32_t StartLevelTimer(QARN_RelTimer* timer, uint32_t, void*) {
  LevelTimer* entry = timer == g_levelTimers[0].timer ? &g_levelTimers[0] : &g_levelTimers[1];
  return QARN_StartRelTimer(timer, RelTimerWheel::kStepMs, entry);
}

int32_t FreeLevelTimer(QARN_RelTimer* timer) {
  g_timersFreed.fetch_add(1);
  return QARN_FreeRelTimer(timer);
}

int32_t NoFilePlay(void*) { return 0; }

const MediaDeviceTestHooks kFastLevelTimers = {
    .recordDeviceTest = CRTCAudio::RTCAudioRecordDeviceTest,
    .deviceVolNotify = CRTCAudio::RTCAudioDeviceVolNotify,
    .setDevTestType = CRTCAudio::RTCAudioSetDevTestType,
    .filePlay = NoFilePlay,
    .createTimer = CreateLevelTimer,
    .startTimer = StartLevelTimer,
    .stopTimer = QARN_StopRelTimer,
    .freeTimer = FreeLevelTimer,
};

// ---- the application's own thread, calling the engine's exports.
void ReadLevels() {
  int32_t level = 0;
  OXE_GetInputLevel(&level);
  OXE_GetOutputLevel(&level);
}

void ReadVolumeScales() {
  float scale = 0.0f;
  OXE_GetMicVolumeScale(&scale);
  OXE_GetSpeakerVolumeScale(&scale);
}

// ---- the sessions: their sends and reports count as reaches.
long SendPacket(uint32_t, uint32_t, const uint8_t*, uint32_t length) {
  g_reaches.fetch_add(1);
  return static_cast<long>(length);
}

std::atomic<uint32_t> g_reports{0};

void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (event != nullptr && event->eventId == MEDIA_EVENT_AUDIO_QOS_DOTDATA) g_reports.fetch_add(1);
}

void OpenAudio(uint32_t session, uint32_t ssrc, uint32_t remote) {
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_AUDIO;
  params.uiBandwidth = 32000;
  params.pfnSendPacket = SendPacket;
  params.unCodec.stAudio.stCodec = {14, 111, 20, 16, 16};  // Opus, 16 kHz, 20 ms
  params.unCodec.stAudio.uiCodecValue = 1;
  params.unCodec.stAudio.uiLocalSsrc = ssrc;
  params.uiSendSsrcStart = ssrc;
  params.uiSendSsrcEnd = ssrc;
  ASSERT_EQ(MEDIA_OpenStream(session, &params), 0u);
  RTCAudioUpStreamUpdate up;
  memset(&up, 0, sizeof(up));
  up.bSendRTPData = 1;
  up.ullUserNo = ssrc;
  up.uiStreamSsrc = ssrc;
  MEDIA_STREAM_UPDATE sendUpdate = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
  ASSERT_EQ(MEDIA_UpdateStream(session, &sendUpdate), 0u);
  RTCAudioDownStreamUpdate down;
  memset(&down, 0, sizeof(down));
  down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
  down.uiStreamNum = 1;
  down.astStream[0] = RTCAudioDownStreamEntry{remote, 10};
  MEDIA_STREAM_UPDATE recvUpdate = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUDIO, &down};
  ASSERT_EQ(MEDIA_UpdateStream(session, &recvUpdate), 0u);
}

class AudioShutdownReachTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    MEDIA_LOG_PARAMS logs;
    memset(&logs, 0, sizeof(logs));
    snprintf(logs.logPath, sizeof(logs.logPath), "%s", logs_.dir().c_str());
    logs.logEnable = 1;
    logs.logSizeMB = 8;
    ASSERT_EQ(MEDIA_SetMediaLog(&logs), 0);
    MEDIA_GetMediaDotCfg(&savedDots_);
  }
  void TearDown() override {
    stop_.store(true);
    if (app_.joinable()) app_.join();
    MEDIA_SetMediaDotCfg(&savedDots_);
    MediaDotCfgResetForTesting();
    MediaSetDeviceTestHooksForTesting(nullptr);
    MEDIA_SetCallback(nullptr, 0);
    EXPECT_EQ(MediaManager().SessionCount(), 0u) << "the rounds leave no session behind";
  }

  // Brings the layer up and starts the row's reach.
  void StartRound(Reach reach) {
    g_reaches.store(0);
    g_reports.store(0);
    stop_.store(false);
    MEDIA_SetCallback(OnEvent, 0);
    MEDIA_INIT_PARAMS init;
    memset(&init, 0, sizeof(init));
    init.bAudioEnable = 1;
    ASSERT_EQ(MEDIA_Init(&init), 0u);
    switch (reach) {
      case Reach::kLevelTimers:
        g_timersCreated.store(0);
        g_timersFreed.store(0);
        MediaSetDeviceTestHooksForTesting(&kFastLevelTimers);
        ASSERT_EQ(MEDIA_SetMicLevelTimer(1), 0);
        ASSERT_EQ(MEDIA_SetSpkLevelTimer(1), 0);
        break;
      case Reach::kAppLevelReads:
      case Reach::kAppVolumeScaleReads: {
        void (*read)() = reach == Reach::kAppLevelReads ? ReadLevels : ReadVolumeScales;
        app_ = std::thread([this, read] {
          while (!stop_.load(std::memory_order_relaxed)) {
            read();
            g_reaches.fetch_add(1, std::memory_order_relaxed);
          }
        });
        break;
      }
      case Reach::kAudioSessions:
      case Reach::kSessionsAndRecording: {
        if (reach == Reach::kSessionsAndRecording) {
          ASSERT_EQ(MEDIA_StartRecordingMicrophone(), 0);
        }
        MEDIA_DOT_CFG dots = {1, 1, 0};
        MEDIA_SetMediaDotCfg(&dots);
        for (uint32_t& id : sessions_) ASSERT_EQ(MEDIA_CreateSessionByType(&id, 0), 0u);
        OpenAudio(sessions_[0], 0x5300u, 0x5301u);
        OpenAudio(sessions_[1], 0x5301u, 0x5300u);
        break;
      }
    }
  }

  rtc_testing::TempDir logs_{"media_audio_shutdown_reach"};
  MEDIA_DOT_CFG savedDots_ = {};
  std::atomic<bool> stop_{false};
  std::thread app_;
  // The sessions of the audio rows (0: none).
  uint32_t sessions_[2] = {0, 0};
};

TEST_P(AudioShutdownReachTest, TheShutdownEndsTheReachBeforeTheEngineGoes) {
  const Row row = GetParam();
  for (int round = 0; round < row.rounds && !HasFatalFailure(); ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    StartRound(row.reach);
    if (HasFatalFailure()) break;
    ASSERT_TRUE(rtc_testing::WaitUntil([&] {
      return g_reaches.load() >= row.reachesBefore &&
             (row.reach == Reach::kLevelTimers || row.reach == Reach::kAppLevelReads ||
              row.reach == Reach::kAppVolumeScaleReads || g_reports.load() > 0) &&
             (row.reach != Reach::kSessionsAndRecording || ThreadsNamed(kDeviceThread) > 0);
    })) << "the reach runs before the shut-down (" << g_reaches.load() << " reaches, "
        << g_reports.load() << " reports)";
    {
      CallWatchdog dog(kReachNames[static_cast<int>(row.reach)]);
      // The sessions go with the shut-down right behind their deletion: the
      // deletion hands their audio's close to the audio queue, so their
      // threads still run when the shut-down starts (a shut-down leaves
      // sessions never deleted in place).
      for (uint32_t& id : sessions_) {
        if (id == 0) continue;
        EXPECT_EQ(MEDIA_DeleteSession(id), 0u);
        id = 0;
      }
      CallWatchdog::Pending pending(dog, "MEDIA_Uninit with the reach running");
      EXPECT_EQ(MEDIA_Uninit(), 0u);
    }
    if (row.reach == Reach::kLevelTimers) {
      // Both timers were released by the shut-down, each poll in flight
      // waited for: none polls an engine that is gone, none raises a level
      // event after the shut-down.
      EXPECT_EQ(g_timersFreed.load(), g_timersCreated.load()) << "the level timers released";
      const uint32_t polls = g_reaches.load();
      EXPECT_EQ(MEDIA_SetMicLevelTimer(0), -1) << "no mic level timer runs after the shut-down";
      EXPECT_EQ(MEDIA_SetSpkLevelTimer(0), -1) << "no speaker level timer runs after the shut-down";
      EXPECT_EQ(g_reaches.load(), polls) << "no level poll after the shut-down";
      MediaSetDeviceTestHooksForTesting(nullptr);
    }
    stop_.store(true);
    if (app_.joinable()) app_.join();
    MEDIA_SetCallback(nullptr, 0);
  }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return kReachNames[static_cast<int>(info.param.reach)];
}

// The application's rows race on every round; the timers' on most (a poll
// every 10 ms); the sessions' need a report first, a second a round.
INSTANTIATE_TEST_SUITE_P(Table, AudioShutdownReachTest,
                         ::testing::Values(Row{Reach::kLevelTimers, 20, 5},
                                           Row{Reach::kAppLevelReads, 20, 100},
                                           Row{Reach::kAppVolumeScaleReads, 20, 100},
                                           Row{Reach::kAudioSessions, 3, 5},
                                           Row{Reach::kSessionsAndRecording, 3, 5}),
                         RowName);

}  // namespace
}  // namespace rtc_media_audio_shutdown_reach_test
