// The events a session's audio raises about it (the statistics reports 5, 6
// and 10 on the audio thread) end with the stream's close and the
// session's deletion, as every delivery of a closed object does: the
// application is called back from inside the report itself, or another
// thread ends the session at the same moment.
//
// Two audio sessions (type 0, no transport) with their streams open and
// the report periods at one second. Each row holds A's first QoS report
// (event 6, param A) in the application's event callback; from inside it
// the application reads A's closed state, closes A's audio, deletes A, or
// shuts the layer down (refused: MEDIA_ERR_IN_CALLBACK); alone, or with
// another thread deleting A at the same moment. Every call answers 0 or
// its documented code under the watchdog; once a close or deletion of A
// returned no report of A starts on the audio thread (the held one ran
// across the return, so none is let through there), while B's go on; and
// A's reports go on after the rows that ended nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/session/rtc_statistics.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "support/thread/rtc_latch.h"

namespace rtc_media_audio_event_reentry_test {
namespace {

using rtc_testing::CallWatchdog;

enum class Inside { kGetter, kCloseAudio, kDeleteOwn, kShutdown };
enum class Conflict { kAlone, kDeleteElsewhere };
const char* const kInsideNames[] = {"Getter", "CloseAudio", "DeleteOwn", "Shutdown"};
const char* const kConflictNames[] = {"Alone", "WhileDeletedElsewhere"};

struct Row {
  Inside inside;
  Conflict conflict;
};

bool IsReport(uint32_t id) {
  return id == MEDIA_EVENT_AUDIO_DOTDATA || id == MEDIA_EVENT_AUDIO_QOS_DOTDATA ||
         id == MEDIA_EVENT_AUDIO_UI_REPORT;
}

// One clock for the events and the returns of the calls that end A.
std::atomic<uint64_t> g_ticks{0};
uint64_t Tick() { return g_ticks.fetch_add(1) + 1; }

// What the event callback saw, process-wide (reports may still come after a
// case until its layer is down).
struct Seen {
  std::mutex lock;
  uint32_t a = 0;
  uint32_t b = 0;
  std::vector<uint64_t> aStarts;  // under lock: when each report of A began
  std::atomic<uint64_t> bReports{0};
  // The held report: armed, entered, released, returned.
  std::atomic<bool> armed{false};
  rtc_thread::Latch* entered = nullptr;
  rtc_thread::Latch* go = nullptr;
  rtc_thread::Latch* returned = nullptr;
  void (*inside)() = nullptr;
};
Seen g_seen;

void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (event == nullptr || !IsReport(event->eventId)) return;
  const uint64_t started = Tick();
  if (event->param != 0 && event->param == g_seen.b) g_seen.bReports.fetch_add(1);
  if (event->param == 0 || event->param != g_seen.a) return;
  {
    std::lock_guard<std::mutex> hold(g_seen.lock);
    g_seen.aStarts.push_back(started);
  }
  if (event->eventId != MEDIA_EVENT_AUDIO_QOS_DOTDATA || !g_seen.armed.exchange(false)) return;
  g_seen.entered->CountDown();
  g_seen.go->Wait(rtc_thread::kWaitForever);
  g_seen.inside();
  g_seen.returned->CountDown();
}

long DropPacket(uint32_t, uint32_t, const uint8_t*, uint32_t length) { return static_cast<long>(length); }

MEDIA_STREAM_PARAMS AudioStream(uint32_t ssrc) {
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_AUDIO;
  params.uiBandwidth = 32000;
  params.pfnSendPacket = DropPacket;
  params.unCodec.stAudio.stCodec.enProtocolType = 14;  // Opus
  params.unCodec.stAudio.stCodec.uiPayloadType = 111;
  params.unCodec.stAudio.stCodec.uiPacketTime = 20;
  params.unCodec.stAudio.stCodec.uiSampleRateKHz = 16;
  params.unCodec.stAudio.stCodec.uiSecondRateKHz = 16;
  params.unCodec.stAudio.uiCodecValue = 1;
  params.unCodec.stAudio.uiLocalSsrc = ssrc;
  params.uiSendSsrcStart = ssrc;
  params.uiSendSsrcEnd = ssrc;
  return params;
}

struct Answer {
  std::string call;
  int64_t code;
  std::vector<int64_t> allowed;
};

class AudioEventReentryTest : public ::testing::TestWithParam<Row> {
 public:
  // Read by the held report's thread (through g_case) as well.
  CallWatchdog* dog_ = nullptr;
  rtc_thread::Latch* announced_ = nullptr;
  void InsideCall();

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
    for (uint32_t& id : ids_) ASSERT_EQ(MEDIA_CreateSessionByType(&id, 0), 0u);
    {
      std::lock_guard<std::mutex> hold(g_seen.lock);
      g_seen.aStarts.clear();
    }
    g_seen.a = ids_[0];
    g_seen.b = ids_[1];
    g_seen.bReports.store(0);
    // Process-wide: the periods every later statistics object starts
    // from, given back in TearDown.
    MEDIA_GetMediaDotCfg(&savedDots_);
    MEDIA_DOT_CFG dots = {1, 1, 0};
    MEDIA_SetMediaDotCfg(&dots);
    for (int side = 0; side < 2; ++side) {
      MEDIA_STREAM_PARAMS stream = AudioStream(0x5100u + static_cast<uint32_t>(side));
      ASSERT_EQ(MEDIA_OpenStream(ids_[side], &stream), 0u);
    }
  }
  void TearDown() override {
    MEDIA_VIDEO_STATE state;
    if (MEDIA_GetVideoState(&state) == 0 && state.bInitialized == 0) {
      MEDIA_INIT_PARAMS init;
      memset(&init, 0, sizeof(init));
      init.bAudioEnable = 1;
      EXPECT_EQ(MEDIA_Init(&init), 0u);
    }
    for (uint32_t id : ids_) {
      if (id == 0) continue;
      MEDIA_CloseStream(id, MEDIA_TYPE_AUDIO);
      EXPECT_TRUE(rtc_testing::WaitUntil([&] { return MEDIA_IsStreamClosed(id, MEDIA_TYPE_AUDIO) == 1; }))
          << "session " << id << " closes its audio";
      MEDIA_DeleteSession(id);
    }
    // While the layer is up: handed to the sessions still there, the
    // periods may start their timers, which the shutdown then ends.
    MEDIA_SetMediaDotCfg(&savedDots_);
    EXPECT_EQ(MEDIA_Uninit(), 0u);
    MEDIA_SetCallback(nullptr, 0);
    g_seen.a = g_seen.b = 0;
    // The one-second dot periods set up above are the process's and outlive
    // MEDIA_Uninit: a later test's sessions would report every second.
    MediaDotCfgResetForTesting();
  }

  const Row& R() const { return GetParam(); }

  void Add(const std::string& call, int64_t code, std::vector<int64_t> allowed) {
    std::lock_guard<std::mutex> hold(answersLock_);
    answers_.push_back(Answer{call, code, std::move(allowed)});
  }
  // A call that ends A's reports returned 0 just now.
  void Ended() { endedAt_.store(std::min(endedAt_.load(), Tick())); }

  rtc_testing::TempDir logs_{"media_audio_event"};
  uint32_t ids_[2] = {0, 0};
  MEDIA_DOT_CFG savedDots_ = {};
  std::atomic<uint64_t> endedAt_{std::numeric_limits<uint64_t>::max()};
  std::mutex answersLock_;
  std::vector<Answer> answers_;
};

void AudioEventReentryTest::InsideCall() {
  const uint32_t a = ids_[0];
  const bool deletedElsewhere = R().conflict == Conflict::kDeleteElsewhere;
  CallWatchdog::Pending pending(*dog_, kInsideNames[static_cast<int>(R().inside)]);
  switch (R().inside) {
    case Inside::kGetter:
      Add("MEDIA_IsStreamClosed(A) inside", MEDIA_IsStreamClosed(a, MEDIA_TYPE_AUDIO),
          deletedElsewhere ? std::vector<int64_t>{0, 1} : std::vector<int64_t>{0});
      break;
    case Inside::kCloseAudio: {
      const uint32_t answer = MEDIA_CloseStream(a, MEDIA_TYPE_AUDIO);
      if (answer == 0) Ended();
      Add("MEDIA_CloseStream(A) inside", answer, {0});
      break;
    }
    case Inside::kDeleteOwn: {
      const uint32_t answer = MEDIA_DeleteSession(a);
      if (answer == 0) Ended();
      Add("MEDIA_DeleteSession(A) inside", answer, {0});
      break;
    }
    case Inside::kShutdown:
      Add("MEDIA_Uninit inside", MEDIA_Uninit(), {MEDIA_ERR_IN_CALLBACK});
      break;
  }
}

AudioEventReentryTest* g_case = nullptr;

TEST_P(AudioEventReentryTest, NoReportOfAnEndedSessionStartsAfterTheEndReturned) {
  const Row& row = R();
  rtc_thread::Latch entered, go, returned, announced;
  g_case = this;
  g_seen.entered = &entered;
  g_seen.go = &go;
  g_seen.returned = &returned;
  g_seen.inside = [] {
    {
      CallWatchdog::Pending pending(*g_case->dog_, "the announcement of the other thread's call");
      g_case->announced_->Wait(rtc_thread::kWaitForever);
    }
    g_case->InsideCall();
  };
  announced_ = &announced;
  if (row.conflict == Conflict::kAlone) announced.CountDown();
  g_seen.armed.store(true);
  ASSERT_TRUE(entered.Wait(rtc_testing::kPatienceMs)) << "no QoS report of A came";
  const std::string name = std::string(kInsideNames[static_cast<int>(row.inside)]) + "/" +
                           kConflictNames[static_cast<int>(row.conflict)];
  CallWatchdog dog(name);
  dog_ = &dog;
  std::thread other;
  if (row.conflict == Conflict::kDeleteElsewhere) {
    other = std::thread([&] {
      announced.CountDown();
      CallWatchdog::Pending pending(dog, "the other thread's MEDIA_DeleteSession(A)");
      const uint32_t answer = MEDIA_DeleteSession(ids_[0]);
      if (answer == 0) Ended();
      Add("other thread: MEDIA_DeleteSession(A)", answer, {0});
    });
  }
  go.CountDown();
  {
    CallWatchdog::Pending pending(dog, "the held report's return");
    returned.Wait(rtc_thread::kWaitForever);
  }
  if (other.joinable()) other.join();
  dog_ = nullptr;
  const bool aEnded = row.inside == Inside::kCloseAudio || row.inside == Inside::kDeleteOwn ||
                      row.conflict == Conflict::kDeleteElsewhere;
  if (row.inside == Inside::kDeleteOwn || row.conflict == Conflict::kDeleteElsewhere) ids_[0] = 0;

  // Time passes on the audio thread: B reports twice more, and so would A
  // had nothing ended it.
  const uint64_t bBefore = g_seen.bReports.load();
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return g_seen.bReports.load() >= bBefore + 2; }))
      << "B's reports stopped";
  std::vector<uint64_t> starts;
  {
    std::lock_guard<std::mutex> hold(g_seen.lock);
    starts = g_seen.aStarts;
  }
  const uint64_t ended = endedAt_.load();
  const size_t late = static_cast<size_t>(
      std::count_if(starts.begin(), starts.end(), [&](uint64_t s) { return s > ended; }));
  if (aEnded) {
    EXPECT_EQ(late, 0u) << "reports of A started after the call that ended them returned";
  } else {
    EXPECT_TRUE(rtc_testing::WaitUntil([&] {
      std::lock_guard<std::mutex> hold(g_seen.lock);
      return g_seen.aStarts.size() >= starts.size() + 1;
    })) << "A's reports did not go on";
  }
  for (const Answer& answer : answers_) {
    EXPECT_NE(std::find(answer.allowed.begin(), answer.allowed.end(), answer.code), answer.allowed.end())
        << answer.call << " answered " << answer.code;
  }
}

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (Inside inside : {Inside::kGetter, Inside::kCloseAudio, Inside::kDeleteOwn, Inside::kShutdown}) {
    rows.push_back(Row{inside, Conflict::kAlone});
  }
  rows.push_back(Row{Inside::kGetter, Conflict::kDeleteElsewhere});
  rows.push_back(Row{Inside::kCloseAudio, Conflict::kDeleteElsewhere});
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return std::string(kInsideNames[static_cast<int>(info.param.inside)]) + "_" +
         kConflictNames[static_cast<int>(info.param.conflict)];
}

INSTANTIATE_TEST_SUITE_P(Table, AudioEventReentryTest, ::testing::ValuesIn(AllRows()), RowName);

}  // namespace
}  // namespace rtc_media_audio_event_reentry_test
