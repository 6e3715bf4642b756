// A session deleted with its audio still open gives up its audio object and
// that object's threads: the deletion alone is enough, no close is needed
// before it.
//
// Two audio sessions (type 0, no transport) with their audio open both ways
// and the active-speaker report on, so that each has its receive thread
// "RTCA-RecvPktProc" and its active-speaker thread "RTCA-MaxSpokeMan". Each
// row ends session A in one way: deleted from the test's thread without a
// close; closed and deleted, or only deleted, from inside a call of A's
// audio send function (a delivery off the audio queue, so the close is
// posted behind it); or deleted from inside A's QoS report (on the audio
// queue's own thread). Once the deletion returned, A's two threads end
// and its audio object is destroyed within a generous bound while B's stay,
// and B still runs afterwards.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/session/rtc_media_manager.h"
#include "media/session/rtc_statistics.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "support/thread/rtc_latch.h"

namespace rtc_media_audio_teardown_test {
namespace {

using rtc_testing::CallWatchdog;

constexpr char kRecvThread[] = "RTCA-RecvPktProc";
constexpr char kSpokesmanThread[] = "RTCA-MaxSpokeMan";

// Threads of the process with this name (the system keeps the first 15
// characters of a thread's name).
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
    count += comm[0] != '\0' && strncmp(comm, name, strlen(comm)) == 0 ? 1 : 0;
  }
  closedir(dir);
  return count;
}

// How A is ended, and from where.
enum class End { kDeleteWithoutClose, kCloseAndDeleteInSend, kDeleteInSend, kDeleteInReport };
const char* const kEndNames[] = {"DeleteWithoutClose", "CloseAndDeleteInsideSend",
                                 "DeleteInsideSend", "DeleteInsideQosReport"};

// The ending armed for A's next send or report, run once.
struct Armed {
  std::atomic<uint32_t> a{0};
  std::atomic<int> end{-1};
  std::atomic<uint32_t> answers{0};  // non-zero answers of the calls made inside
  rtc_thread::Latch* done = nullptr;
  std::atomic<uint64_t> bSends{0};
};
Armed g_armed;

void EndInside(End kind) {
  if (g_armed.end.load() != static_cast<int>(kind)) return;
  int expected = static_cast<int>(kind);
  if (!g_armed.end.compare_exchange_strong(expected, -1)) return;
  const uint32_t a = g_armed.a.load();
  if (kind == End::kCloseAndDeleteInSend && MEDIA_CloseStream(a, MEDIA_TYPE_AUDIO) != 0) {
    g_armed.answers.fetch_add(1);
  }
  if (MEDIA_DeleteSession(a) != 0) g_armed.answers.fetch_add(1);
  g_armed.done->CountDown();
}

long SendPacket(uint32_t sessionId, uint32_t, const uint8_t*, uint32_t length) {
  if (sessionId != 0 && sessionId == g_armed.a.load()) {
    EndInside(End::kCloseAndDeleteInSend);
    EndInside(End::kDeleteInSend);
  } else {
    g_armed.bSends.fetch_add(1);
  }
  return static_cast<long>(length);
}

void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (event == nullptr || event->eventId != MEDIA_EVENT_AUDIO_QOS_DOTDATA) return;
  if (event->param != 0 && event->param == g_armed.a.load()) EndInside(End::kDeleteInReport);
}

class AudioTeardownTest : public ::testing::TestWithParam<End> {
 protected:
  void SetUp() override {
    MEDIA_LOG_PARAMS logs;
    memset(&logs, 0, sizeof(logs));
    snprintf(logs.logPath, sizeof(logs.logPath), "%s", logs_.dir().c_str());
    logs.logEnable = 1;
    logs.logSizeMB = 8;
    ASSERT_EQ(MEDIA_SetMediaLog(&logs), 0);
    MEDIA_SetCallback(OnEvent, 0);
    MEDIA_INIT_PARAMS init;
    memset(&init, 0, sizeof(init));
    init.bAudioEnable = 1;
    ASSERT_EQ(MEDIA_Init(&init), 0u);
    // Threads of these names left by earlier tests of the program are not
    // this case's.
    recvBefore_ = ThreadsNamed(kRecvThread);
    spokesBefore_ = ThreadsNamed(kSpokesmanThread);
    audiosBefore_ = CRTCAudio::LiveObjectsForTesting();
    // Process-wide: the periods every later statistics object starts
    // from, given back in TearDown.
    MEDIA_GetMediaDotCfg(&savedDots_);
    MEDIA_DOT_CFG dots = {1, 1, 0};
    MEDIA_SetMediaDotCfg(&dots);
    for (uint32_t& id : ids_) ASSERT_EQ(MEDIA_CreateSessionByType(&id, 0), 0u);
    g_armed.a.store(ids_[0]);
    g_armed.bSends.store(0);
    g_armed.answers.store(0);
    for (int side = 0; side < 2; ++side) OpenAudio(side);
  }
  void TearDown() override {
    g_armed.end.store(-1);
    for (uint32_t id : ids_) {
      if (id == 0) continue;
      MEDIA_CloseStream(id, MEDIA_TYPE_AUDIO);
      EXPECT_TRUE(rtc_testing::WaitUntil([&] { return MEDIA_IsStreamClosed(id, MEDIA_TYPE_AUDIO) == 1; }))
          << "session " << id << " closes its audio";
      MEDIA_DeleteSession(id);
    }
    MEDIA_SetMediaDotCfg(&savedDots_);
    EXPECT_EQ(MEDIA_Uninit(), 0u);
    MEDIA_SetCallback(nullptr, 0);
    // The one-second dot periods are the process's and outlive MEDIA_Uninit:
    // a later test's sessions would report every second.
    MediaDotCfgResetForTesting();
    g_armed.a.store(0);
    g_armed.done = nullptr;
  }

  void OpenAudio(int side) {
    const uint32_t ssrc = 0x5200u + static_cast<uint32_t>(side);
    const uint32_t remote = 0x5200u + static_cast<uint32_t>(1 - side);
    MEDIA_STREAM_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.enMediaType = MEDIA_TYPE_AUDIO;
    params.uiBandwidth = 32000;
    params.pfnSendPacket = SendPacket;
    params.bEnableSpokesManReport = 1;
    params.unCodec.stAudio.stCodec = {14, 111, 20, 16, 16};  // Opus, 16 kHz, 20 ms
    params.unCodec.stAudio.uiCodecValue = 1;
    params.unCodec.stAudio.uiLocalSsrc = ssrc;
    params.uiSendSsrcStart = ssrc;
    params.uiSendSsrcEnd = ssrc;
    ASSERT_EQ(MEDIA_OpenStream(ids_[side], &params), 0u);
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = 1;
    up.ullUserNo = ssrc;
    up.uiStreamSsrc = ssrc;
    MEDIA_STREAM_UPDATE sendUpdate = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
    ASSERT_EQ(MEDIA_UpdateStream(ids_[side], &sendUpdate), 0u);
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
    down.uiStreamNum = 1;
    down.astStream[0] = RTCAudioDownStreamEntry{remote, 10};
    MEDIA_STREAM_UPDATE recvUpdate = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUDIO, &down};
    ASSERT_EQ(MEDIA_UpdateStream(ids_[side], &recvUpdate), 0u);
  }

  rtc_testing::TempDir logs_{"media_audio_teardown"};
  uint32_t ids_[2] = {0, 0};
  MEDIA_DOT_CFG savedDots_ = {};
  int recvBefore_ = 0;
  int spokesBefore_ = 0;
  uint32_t audiosBefore_ = 0;
};

TEST_P(AudioTeardownTest, TheDeletedSessionsAudioThreadsEndAndTheOthersStay) {
  const End end = GetParam();
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    return ThreadsNamed(kRecvThread) == recvBefore_ + 2 &&
           ThreadsNamed(kSpokesmanThread) == spokesBefore_ + 2;
  })) << "each session runs its receive and active-speaker threads once its audio is open ("
       << ThreadsNamed(kRecvThread) - recvBefore_ << " and "
       << ThreadsNamed(kSpokesmanThread) - spokesBefore_ << " run)";
  rtc_thread::Latch done;
  g_armed.done = &done;
  {
    CallWatchdog dog(kEndNames[static_cast<int>(end)]);
    if (end == End::kDeleteWithoutClose) {
      CallWatchdog::Pending pending(dog, "MEDIA_DeleteSession(A)");
      EXPECT_EQ(MEDIA_DeleteSession(ids_[0]), 0u);
      done.CountDown();
    } else {
      g_armed.end.store(static_cast<int>(end));
      CallWatchdog::Pending pending(dog, "the ending inside A's delivery");
      ASSERT_TRUE(done.Wait(rtc_testing::kPatienceMs)) << "A delivered nothing to end it in";
    }
  }
  ids_[0] = 0;
  EXPECT_EQ(g_armed.answers.load(), 0u) << "the calls made inside answered 0";
  int recv = 0;
  int spokes = 0;
  uint32_t audios = 0;
  EXPECT_TRUE(rtc_testing::WaitUntil([&] {
    recv = ThreadsNamed(kRecvThread);
    spokes = ThreadsNamed(kSpokesmanThread);
    audios = CRTCAudio::LiveObjectsForTesting();
    return recv == recvBefore_ + 1 && spokes == spokesBefore_ + 1 && audios == audiosBefore_ + 1;
  })) << "after A's deletion " << recv - recvBefore_ << " receive and " << spokes - spokesBefore_
      << " active-speaker threads run and " << audios - audiosBefore_
      << " audio objects live (B's one each)";
  // B is untouched: its audio still reaches its send function.
  const uint64_t bSends = g_armed.bSends.load();
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return g_armed.bSends.load() > bSends; }))
      << "B's audio goes on";
}

std::string EndName(const ::testing::TestParamInfo<End>& info) {
  return kEndNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Table, AudioTeardownTest,
                         ::testing::Values(End::kDeleteWithoutClose, End::kCloseAndDeleteInSend,
                                           End::kDeleteInSend, End::kDeleteInReport),
                         EndName);

}  // namespace
// A session left open at MEDIA_Uninit stays stopped: an open made after the
// shutdown began (inside a decoder's output, whose deliveries the shutdown
// does not wait for, or on another thread) does not let it deliver again
// until the next MEDIA_Init; an open after that does.
TEST(AudioShutdownTest, AnOpenAfterTheShutdownBeganWaitsForTheNextStart) {
  auto audioDelivers = [](uint32_t id) {
    CMediaHold media(id);
    return media && media->GetAudio() != nullptr && media->GetAudio()->StreamDeliveries().Delivers();
  };
  MEDIA_INIT_PARAMS init;
  memset(&init, 0, sizeof(init));
  init.bAudioEnable = 1;
  ASSERT_EQ(MEDIA_Init(&init), 0u);
  uint32_t id = 0;
  ASSERT_EQ(MEDIA_CreateSessionByType(&id, 0), 0u);
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_AUDIO;
  params.uiBandwidth = 32000;
  params.pfnSendPacket = SendPacket;
  params.unCodec.stAudio.stCodec = {14, 111, 20, 16, 16};  // Opus, 16 kHz, 20 ms
  params.unCodec.stAudio.uiCodecValue = 1;
  params.unCodec.stAudio.uiLocalSsrc = 0x5300u;
  ASSERT_EQ(MEDIA_OpenStream(id, &params), 0u);
  ASSERT_TRUE(audioDelivers(id));

  ASSERT_EQ(MEDIA_Uninit(), 0u);
  EXPECT_FALSE(audioDelivers(id)) << "the shutdown stops the session it leaves";
  MEDIA_OpenStream(id, &params);  // its answer is the unloaded engine's
  EXPECT_FALSE(audioDelivers(id)) << "an open after the shutdown began let the session deliver";

  ASSERT_EQ(MEDIA_Init(&init), 0u);
  EXPECT_FALSE(audioDelivers(id)) << "stopped until opened";
  EXPECT_EQ(MEDIA_OpenStream(id, &params), 0u);
  EXPECT_TRUE(audioDelivers(id)) << "an open after the next start";
  MEDIA_CloseStream(id, MEDIA_TYPE_AUDIO);
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return MEDIA_IsStreamClosed(id, MEDIA_TYPE_AUDIO) == 1; }));
  MEDIA_DeleteSession(id);
  EXPECT_EQ(MEDIA_Uninit(), 0u);
}

}  // namespace rtc_media_audio_teardown_test
