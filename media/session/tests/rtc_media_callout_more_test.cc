// More of the application's functions the layer calls, and what the
// application may call from inside them.
//
// The dot-data function (MEDIA_QarnMsgDotDataCallback) is called by the
// message bus on whatever thread reported a failure. Outside any callback,
// replacing or clearing it returns only once no call of the old function
// runs on another thread, so that the application may free what the old
// one used; from inside a call out the replacement takes effect for new
// calls at once and waits for nothing.
//
// Three events of a call (the call fixture of media_video_call_fixture.h)
// are held in the application's event callback while it calls the layer
// back: the send strategy's answer to a watch request
// (MEDIA_EVENT_VIDEO_UP_LAYERS, raised inside the application's own
// MEDIA_UpdateStream on its thread), the video alarm that a new encoder
// raises with its first packet (1005, alarm 501, on the send thread), and
// the audio engine's notice of the first packet A's audio decoded
// (MEDIA_EVENT_AUDIO_FIRST_KEY_PACKET, raised on the render thread inside
// the engine's render pull, the jitter buffer's lock left). From inside,
// the callback reads A's statistics, closes A's stream of the event,
// deletes A, or shuts the layer down (refused: MEDIA_ERR_IN_CALLBACK); each
// alone and with another thread closing A's stream, deleting A or shutting
// down at the same moment, sequenced with latches. Every call returns 0 or
// its documented code under the watchdog, nothing of A's closed stream
// starts after the close returned (save one delivery already let through
// on each other thread), nothing of it runs once MEDIA_IsStreamClosed
// answered 1, and the call ends with the layer's threads gone.
#include "media/session/tests/media_video_call_fixture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media_interface.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video_base.h"
#include "support/msg/qarn_msg.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "support/thread/callback_slot.h"
#include "support/thread/rtc_latch.h"

namespace media_callout_more_test {
namespace {

using rtc_testing::CallWatchdog;

// ---- the dot-data function ----

constexpr uint32_t kDotEvent = 77;
constexpr uint32_t kDotCode = 0x1234;

// One report of the bus on the calling thread, as a failing operation makes it.
void ReportWithDot() {
  QARN_MSG_ReportError(4, kDotCode, __FILE__, __LINE__, "dot-data test", kDotEvent);
}

// What the dot-data functions below count and hold. Process-wide: the
// functions are plain pointers.
struct DotState {
  std::atomic<uint32_t> first{0};   // calls of FirstDot
  std::atomic<uint32_t> second{0};  // calls of SecondDot
  std::atomic<uint32_t> unmarked{0};
  std::atomic<uint32_t> wrongArguments{0};
  // The first `toHold` calls of FirstDot wait in it for `go`.
  std::atomic<uint32_t> toHold{0};
  std::unique_ptr<rtc_thread::Latch> entered;
  std::unique_ptr<rtc_thread::Latch> go;
  // Run by one held call once released, on its thread; the other held
  // calls wait until it has returned (`workDone`).
  std::atomic<void (*)()> work{nullptr};
  std::unique_ptr<rtc_thread::Latch> workDone;
  // Set by the thread that replaced the function, once its call returned;
  // read by each held call as it leaves.
  std::atomic<bool> replaced{false};
  std::atomic<uint32_t> leftAfterReplacement{0};
};
DotState g_dot;

void CountCall(uint32_t event, uint32_t code) {
  if (!rtc_thread::InsideCallOut()) g_dot.unmarked.fetch_add(1);
  if (event != kDotEvent || code != kDotCode) g_dot.wrongArguments.fetch_add(1);
}

void FirstDot(uint32_t event, uint32_t code) {
  CountCall(event, code);
  g_dot.first.fetch_add(1);
  uint32_t holds = g_dot.toHold.load();
  while (holds != 0 && !g_dot.toHold.compare_exchange_weak(holds, holds - 1)) {
  }
  if (holds == 0) return;
  g_dot.entered->CountDown();
  g_dot.go->Wait(rtc_thread::kWaitForever);
  if (void (*work)() = g_dot.work.exchange(nullptr)) {
    work();
    g_dot.workDone->CountDown();
  } else {
    g_dot.workDone->Wait(rtc_thread::kWaitForever);
  }
  if (g_dot.replaced.load()) g_dot.leftAfterReplacement.fetch_add(1);
}

void SecondDot(uint32_t event, uint32_t code) {
  CountCall(event, code);
  g_dot.second.fetch_add(1);
}

// How the function is replaced.
enum class Replacement { kClear, kOther };
const char* const kReplacementNames[2] = {"Clear", "Other"};

MEDIA_DOT_DATA_CALLBACK NewFunction(Replacement replacement) {
  return replacement == Replacement::kClear ? nullptr : SecondDot;
}

class DotDataTest : public ::testing::TestWithParam<Replacement> {
 protected:
  void SetUp() override {
    g_dot.first.store(0);
    g_dot.second.store(0);
    g_dot.unmarked.store(0);
    g_dot.wrongArguments.store(0);
    g_dot.replaced.store(false);
    g_dot.leftAfterReplacement.store(0);
    g_dot.work.store(nullptr);
  }
  void TearDown() override {
    MEDIA_QarnMsgDotDataCallback(nullptr);
    EXPECT_EQ(g_dot.unmarked.load(), 0u) << "a dot-data call outside a call-out mark";
    EXPECT_EQ(g_dot.wrongArguments.load(), 0u) << "a dot-data call with another event or code";
  }
  // The first `holds` calls of FirstDot will wait in it.
  void Hold(uint32_t holds) {
    g_dot.entered.reset(new rtc_thread::Latch(holds));
    g_dot.go.reset(new rtc_thread::Latch(1));
    g_dot.workDone.reset(new rtc_thread::Latch(0));
    g_dot.toHold.store(holds);
  }
  // The next report reaches the new function only.
  void ExpectOnlyTheNewFunctionCalled(Replacement replacement) {
    const uint32_t first = g_dot.first.load();
    const uint32_t second = g_dot.second.load();
    ReportWithDot();
    EXPECT_EQ(g_dot.first.load(), first) << "the replaced function was called";
    EXPECT_EQ(g_dot.second.load(), second + (replacement == Replacement::kOther ? 1 : 0))
        << "the new function";
  }
};

// Outside any callback the replacement returns only once the call of the
// old function running on another thread has returned.
TEST_P(DotDataTest, AReplacementOutsideWaitsForTheCallInFlightElsewhere) {
  const Replacement replacement = GetParam();
  MEDIA_QarnMsgDotDataCallback(FirstDot);
  Hold(1);
  CallWatchdog dog(std::string("dot-data replacement outside: ") +
                   kReplacementNames[static_cast<int>(replacement)]);
  std::thread reporter([&] {
    CallWatchdog::Pending pending(dog, "the held report");
    ReportWithDot();
  });
  ASSERT_TRUE(g_dot.entered->Wait(rtc_testing::kPatienceMs)) << "the report reached no function";
  std::atomic<bool> returned{false};
  std::thread replacer([&] {
    CallWatchdog::Pending pending(dog, "MEDIA_QarnMsgDotDataCallback outside");
    MEDIA_QarnMsgDotDataCallback(NewFunction(replacement));
    g_dot.replaced.store(true);
    returned.store(true);
  });
  // Either the replacement returned (wrongly, with the old function still
  // running) or it waits for that call.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] {
    return returned.load() || MediaDotDataReplacementsWaitingForTesting() > 0;
  })) << "the replacement neither returned nor waited";
  g_dot.go->CountDown();
  reporter.join();
  replacer.join();
  EXPECT_EQ(g_dot.leftAfterReplacement.load(), 0u)
      << "the replacement returned while the old function still ran on another thread";
  EXPECT_EQ(MediaDotDataReplacementsWaitingForTesting(), 0u);
  ExpectOnlyTheNewFunctionCalled(replacement);
}

// From inside a call of the function, with another thread's call held in
// it meanwhile, the replacement returns at once (the held call waits until
// it has), and the next report, made still inside, reaches the new function.
std::atomic<Replacement> g_insideReplacement{Replacement::kClear};
std::atomic<CallWatchdog*> g_insideDog{nullptr};
std::atomic<uint32_t> g_firstBeforeNested{0};
std::atomic<uint32_t> g_firstAfterNested{0};
std::atomic<uint32_t> g_secondAfterNested{0};

void ReplaceFromInside() {
  {
    CallWatchdog::Pending pending(*g_insideDog.load(),
                                  "MEDIA_QarnMsgDotDataCallback inside, another call held");
    MEDIA_QarnMsgDotDataCallback(NewFunction(g_insideReplacement.load()));
  }
  g_firstBeforeNested.store(g_dot.first.load());
  ReportWithDot();
  g_firstAfterNested.store(g_dot.first.load());
  g_secondAfterNested.store(g_dot.second.load());
}

TEST_P(DotDataTest, AReplacementInsideTakesEffectAtOnceAndWaitsForNoOtherThread) {
  const Replacement replacement = GetParam();
  g_insideReplacement.store(replacement);
  MEDIA_QarnMsgDotDataCallback(FirstDot);
  Hold(2);
  g_dot.workDone.reset(new rtc_thread::Latch(1));
  CallWatchdog dog(std::string("dot-data replacement inside: ") +
                   kReplacementNames[static_cast<int>(replacement)]);
  g_insideDog.store(&dog);
  // Two reports held in the function, one on each thread. Released, the
  // one that takes the work replaces the function from inside; the other
  // stays in the function until that work returned.
  std::thread reporters[2];
  for (std::thread& reporter : reporters) {
    reporter = std::thread([&] {
      CallWatchdog::Pending pending(dog, "a held report");
      ReportWithDot();
    });
  }
  ASSERT_TRUE(g_dot.entered->Wait(rtc_testing::kPatienceMs)) << "the reports were not both held";
  g_dot.work.store(ReplaceFromInside);
  g_dot.go->CountDown();
  for (std::thread& reporter : reporters) reporter.join();
  g_insideDog.store(nullptr);
  EXPECT_EQ(g_firstAfterNested.load(), g_firstBeforeNested.load())
      << "a report made after the replacement inside reached the replaced function";
  EXPECT_EQ(g_secondAfterNested.load(), replacement == Replacement::kOther ? 1u : 0u)
      << "the new function after the replacement inside";
  ExpectOnlyTheNewFunctionCalled(replacement);
}

INSTANTIATE_TEST_SUITE_P(Replacements, DotDataTest,
                         ::testing::Values(Replacement::kClear, Replacement::kOther),
                         [](const ::testing::TestParamInfo<Replacement>& info) {
                           return std::string(kReplacementNames[static_cast<int>(info.param)]);
                         });

// A getter and the shutdown from inside the function: the getter answers,
// the shutdown is refused with its code and changes nothing.
std::atomic<int32_t> g_insideGetter{-1};
std::atomic<uint32_t> g_insideUninit{0};
std::atomic<uint32_t> g_insideInitialized{0};

void GetterAndShutdownDot(uint32_t event, uint32_t code) {
  CountCall(event, code);
  MEDIA_VIDEO_STATE state;
  memset(&state, 0, sizeof(state));
  g_insideGetter.store(MEDIA_GetVideoState(&state));
  g_insideInitialized.store(state.bInitialized);
  g_insideUninit.store(MEDIA_Uninit());
}

TEST_F(DotDataTest, AShutdownInsideIsRefusedAndChangesNothing) {
  MEDIA_INIT_PARAMS init;
  memset(&init, 0, sizeof(init));
  ASSERT_EQ(MEDIA_Init(&init), 0u);
  MEDIA_QarnMsgDotDataCallback(GetterAndShutdownDot);
  {
    CallWatchdog dog("dot-data: getter and shutdown inside");
    std::thread reporter([&] {
      CallWatchdog::Pending pending(dog, "the report whose function shuts down");
      ReportWithDot();
    });
    reporter.join();
  }
  MEDIA_QarnMsgDotDataCallback(nullptr);
  EXPECT_EQ(g_insideGetter.load(), 0) << "MEDIA_GetVideoState inside";
  EXPECT_EQ(g_insideInitialized.load(), 1u) << "the layer is up inside the function";
  EXPECT_EQ(g_insideUninit.load(), static_cast<uint32_t>(MEDIA_ERR_IN_CALLBACK))
      << "MEDIA_Uninit inside the function";
  MEDIA_VIDEO_STATE state;
  ASSERT_EQ(MEDIA_GetVideoState(&state), 0);
  EXPECT_EQ(state.bInitialized, 1u) << "the refused shutdown changed nothing";
  EXPECT_EQ(MEDIA_Uninit(), 0u);
}

// ---- events of a video call held in the event callback ----

using media_video_call_test::MediaVideoCallTest;

// The event held.
enum class Kind {
  kUpLayers,    // the send strategy's answer to A's watch request, on the caller's thread
  kVideoAlarm,  // alarm 501 of A's new encoder, on the send thread
  // The notice of the first packet A's audio decoded of B's, on the render
  // thread inside the engine's render pull.
  kFirstDecoded,
};
constexpr int kKinds = 3;
const char* const kKindNames[kKinds] = {"UpLayers", "VideoAlarm", "FirstDecoded"};

// What the application calls from inside it.
enum class Inside { kGetter, kCloseOwn, kDeleteOwn, kShutdown };
constexpr int kInsides = 4;
const char* const kInsideNames[kInsides] = {"Getter", "CloseOwn", "DeleteOwn", "Shutdown"};

// What another thread calls at the same moment.
enum class Conflict { kNone, kClose, kDelete, kShutdown };
constexpr int kConflicts = 4;
const char* const kConflictNames[kConflicts] = {"Alone", "WithClose", "WithDelete",
                                                "WithShutdown"};

struct Row {
  Kind kind;
  Inside inside;
  Conflict conflict;
};

using media_video_call_test::ThisThread;
using media_video_call_test::Tick;

constexpr uint32_t kAudioSsrc[2] = {0x0A0A0A01, 0x0B0B0B02};

// A delivery of one of the kinds to A, from its start to its end (0: running).
struct Delivery {
  Kind kind;
  uint32_t thread;
  uint64_t started;
  uint64_t ended;
};

// One delivery held in the callback: the first of its kind to A once armed.
struct Held {
  Held() = default;
  // A case that failed before releasing its hold still lets the delivery go.
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  Kind kind = Kind::kUpLayers;
  rtc_thread::Latch entered;
  rtc_thread::Latch go;
  rtc_thread::Latch returned;
  std::function<void()> work;  // run by the held thread once released
  char thread[16] = {};        // the held thread's name, set before `entered`
};

// What the callback sees. Process-wide: events of a case may still come
// while it ends.
struct EventState {
  std::atomic<uint32_t> a{0};  // A's session id; 0: none counted
  std::atomic<uint64_t> count[kKinds];
  std::atomic<uint64_t> unmarked{0};
  std::mutex lock;
  Held* armed = nullptr;             // under lock
  std::vector<Delivery> deliveries;  // under lock
  // Under lock: bumped whenever `deliveries` starts afresh, so that a
  // delivery that outlived its case does not write into the next one's.
  uint64_t generation = 0;
};
EventState g_events;

Held::~Held() {
  {
    std::lock_guard<std::mutex> hold(g_events.lock);
    if (g_events.armed == this) g_events.armed = nullptr;
  }
  if (entered.IsReleased()) {
    work = nullptr;
    go.CountDown();
    returned.Wait(rtc_testing::kPatienceMs);
  }
}

// The kind of `event` when it is one of A's, else -1.
int KindOf(const MEDIA_EVENT* event) {
  const uint32_t a = g_events.a.load();
  if (a == 0 || event->param != a) return -1;
  if (event->eventId == MEDIA_EVENT_VIDEO_UP_LAYERS) return static_cast<int>(Kind::kUpLayers);
  if (event->eventId == kRtcEventVideoAlarm && event->data != nullptr &&
      event->length == sizeof(RtcVideoAlarm)) {
    RtcVideoAlarm alarm;
    memcpy(&alarm, event->data, sizeof(alarm));
    if (alarm.uiAlarmId == 501) return static_cast<int>(Kind::kVideoAlarm);
  }
  return -1;
}

// The first-decoded notice is layer-wide (param 0, a 64-bit key): it is
// A's because B's audio receives nothing in these rows.
bool IsFirstDecoded(const MEDIA_EVENT* event) {
  return g_events.a.load() != 0 && event->eventId == MEDIA_EVENT_AUDIO_FIRST_KEY_PACKET &&
         event->param == 0 && event->data != nullptr && event->length == sizeof(uint64_t);
}

void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  const int kind = IsFirstDecoded(event) ? static_cast<int>(Kind::kFirstDecoded) : KindOf(event);
  if (kind >= 0) {
    if (!rtc_thread::InsideCallOut()) g_events.unmarked.fetch_add(1);
    g_events.count[kind].fetch_add(1);
    size_t at = 0;
    uint64_t generation = 0;
    Held* held = nullptr;
    {
      std::lock_guard<std::mutex> hold(g_events.lock);
      at = g_events.deliveries.size();
      generation = g_events.generation;
      g_events.deliveries.push_back(Delivery{static_cast<Kind>(kind), ThisThread(), Tick(), 0});
      if (g_events.armed != nullptr && static_cast<int>(g_events.armed->kind) == kind) {
        held = g_events.armed;
        g_events.armed = nullptr;
      }
    }
    if (held != nullptr) {
      pthread_getname_np(pthread_self(), held->thread, sizeof(held->thread));
      held->entered.CountDown();
      held->go.Wait(rtc_thread::kWaitForever);
      if (held->work) held->work();
      held->returned.CountDown();
    }
    std::lock_guard<std::mutex> hold(g_events.lock);
    if (g_events.generation == generation) g_events.deliveries[at].ended = Tick();
  }
  media_video_call_test::OnMediaEvent(0, event);
}

// One call the application made in a row, and the answers it may give.
struct Answer {
  std::string call;
  int64_t code;
  std::vector<int64_t> allowed;
};

class CallEventReentryTest : public MediaVideoCallTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    audio_ = Audio();
    ASSERT_NO_FATAL_FAILURE(MediaVideoCallTest::SetUp());
    for (std::atomic<uint64_t>& count : g_events.count) count.store(0);
    g_events.unmarked.store(0);
    {
      std::lock_guard<std::mutex> hold(g_events.lock);
      g_events.deliveries.clear();
      ++g_events.generation;
    }
    g_events.a.store(ids_[0]);
    MEDIA_SetCallback(OnEvent, 0);
  }
  void TearDown() override {
    // A shutdown from another thread left the sessions to the application:
    // the layer comes up again so the fixture can close and delete them.
    MEDIA_VIDEO_STATE state;
    if (MEDIA_GetVideoState(&state) == 0 && state.bInitialized == 0) {
      MEDIA_INIT_PARAMS init;
      memset(&init, 0, sizeof(init));
      init.bVideoEnable = 1;
      init.bAudioEnable = audio_ ? 1 : 0;
      EXPECT_EQ(MEDIA_Init(&init), 0u);
    }
    if (audio_) {
      for (uint32_t id : ids_) {
        if (id != 0) MEDIA_CloseStream(id, MEDIA_TYPE_AUDIO);
      }
      for (uint32_t id : ids_) {
        EXPECT_TRUE(rtc_testing::WaitUntil(
            [&] { return id == 0 || MEDIA_IsStreamClosed(id, MEDIA_TYPE_AUDIO) == 1; }))
            << "session " << id << " closes its audio";
      }
    }
    MediaVideoCallTest::TearDown();
    ExpectNothingStartedAfterTheCloses();
    g_events.a.store(0);
    EXPECT_EQ(g_events.unmarked.exchange(0), 0u)
        << "an event delivered to the application outside a call-out mark";
  }

  const Row& R() const { return GetParam(); }
  bool Audio() const { return R().kind == Kind::kFirstDecoded; }
  // The stream of A's the row's event belongs to.
  uint32_t HeldType() const { return Audio() ? MEDIA_TYPE_AUDIO : MEDIA_TYPE_VIDEO; }

  // Opens `side`'s audio (Opus, 16 kHz, 20 ms packets); it sends, and with
  // `receive` also receives the far side's.
  void OpenAudio(int side, bool receive, CallWatchdog* dog) {
    const uint32_t id = ids_[side];
    // As the trigger, B's calls may find the layer down when the other
    // thread's shutdown came before they returned.
    std::vector<int64_t> allowed = {0};
    if (dog != nullptr && R().conflict == Conflict::kShutdown) {
      allowed.push_back(MEDIA_ERR_NOT_INIT);
    }
    std::string who = side == 0 ? "(A, audio)" : "(B, audio)";
    std::unique_ptr<CallWatchdog::Pending> pending;
    if (dog != nullptr) pending.reset(new CallWatchdog::Pending(*dog, Name("opening " + who)));
    // The user allowed the microphone.
    RTC_AUDIO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.uiSessionId = id;
    caps.uiCapsMask = AUDIO_MIC_PERMISSION_PARAMS_MASK;
    caps.uiMicPermission = 1;
    Add("MEDIA_SetAudioCaps" + who + " microphone", MEDIA_SetAudioCaps(&caps), allowed);
    MEDIA_STREAM_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.enMediaType = MEDIA_TYPE_AUDIO;
    params.uiBandwidth = 32000;
    params.pfnSendPacket = media_video_call_test::SendToNetwork;
    params.unCodec.stAudio.stCodec = {14, 111, 20, 16, 16};
    params.unCodec.stAudio.uiCodecValue = 1;
    params.unCodec.stAudio.uiLocalSsrc = kAudioSsrc[side];
    Add("MEDIA_OpenStream" + who, MEDIA_OpenStream(id, &params), allowed);
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = 1;
    up.ullUserNo = kAudioSsrc[side];
    up.uiStreamSsrc = kAudioSsrc[side];
    MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
    Add("MEDIA_UpdateStream" + who + " sending", MEDIA_UpdateStream(id, &send), allowed);
    if (!receive) return;
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
    down.uiStreamNum = 1;
    down.astStream[0] = RTCAudioDownStreamEntry{kAudioSsrc[1 - side], 10};
    MEDIA_STREAM_UPDATE recv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUDIO, &down};
    Add("MEDIA_UpdateStream" + who + " receiving", MEDIA_UpdateStream(id, &recv), allowed);
  }

  void Add(const std::string& call, int64_t code, std::vector<int64_t> allowed) {
    std::lock_guard<std::mutex> hold(answersLock_);
    answers_.push_back(Answer{call, code, std::move(allowed)});
  }

  // Right after a close or delete of A's stream returned, on its thread:
  // nothing of the stream may start from here on.
  void Returned(const char* what) {
    const uint64_t at = Tick();
    std::lock_guard<std::mutex> hold(answersLock_);
    closings_.push_back(Closing{at, what});
  }

  // The codes a call about A may answer: `success`, and with another
  // thread deleting A, what the state it then finds gives.
  std::vector<int64_t> Allowed(int64_t success, int64_t unknown) const {
    std::vector<int64_t> allowed = {success};
    if (R().conflict == Conflict::kDelete) allowed.push_back(unknown);
    return allowed;
  }

  // The call made from inside the held event.
  void InsideCall(CallWatchdog& dog) {
    const uint32_t a = ids_[0];
    switch (R().inside) {
      case Inside::kGetter: {
        uint8_t stat[8192] = {};
        CallWatchdog::Pending pending(dog, "getters of A");
        Add("MEDIA_GetSessionStat(A)", MEDIA_GetSessionStat(a, 0, 0, stat),
            Allowed(0, MEDIA_ERR_FAILED));
        Add("MEDIA_IsStreamClosed(A)", MEDIA_IsStreamClosed(a, HeldType()),
            R().conflict == Conflict::kNone ? std::vector<int64_t>{0}
                                            : std::vector<int64_t>{0, 1});
        break;
      }
      case Inside::kCloseOwn:
      case Inside::kDeleteOwn: {
        // A delete the other thread's shutdown made pointless finds the
        // layer down.
        CloseA(dog, "inside", R().inside == Inside::kDeleteOwn,
               R().conflict == Conflict::kShutdown ? MEDIA_ERR_NOT_INIT : 0);
        break;
      }
      case Inside::kShutdown: {
        CallWatchdog::Pending pending(dog, "MEDIA_Uninit inside the event");
        insideShutdown_ = MEDIA_Uninit();
        break;
      }
    }
  }

  // Closes A's stream and, with `alsoDelete`, deletes A (which may also
  // answer `deleteMayAnswer`); `who` names the caller in the watchdog's
  // report and the answers.
  void CloseA(CallWatchdog& dog, const char* who, bool alsoDelete, int64_t deleteMayAnswer) {
    const uint32_t a = ids_[0];
    const char* close = Name(std::string("MEDIA_CloseStream(A) ") + who);
    {
      CallWatchdog::Pending pending(dog, close);
      Add(close, MEDIA_CloseStream(a, HeldType()), {0});
      Returned(close);
    }
    if (!alsoDelete) return;
    const char* remove = Name(std::string("MEDIA_DeleteSession(A) ") + who);
    CallWatchdog::Pending pending(dog, remove);
    Add(remove, MEDIA_DeleteSession(a), {0, deleteMayAnswer});
  }

  // `name`, kept for the case (the watchdog and the closes hold pointers).
  const char* Name(std::string name) {
    std::lock_guard<std::mutex> hold(answersLock_);
    names_.push_back(std::move(name));
    return names_.back().c_str();
  }

  // The other thread's call at the same moment.
  void ConflictingCall(CallWatchdog& dog) {
    switch (R().conflict) {
      case Conflict::kNone:
        return;
      case Conflict::kClose:
      case Conflict::kDelete:
        // A delete the inside call made first leaves an unknown session.
        CloseA(dog, "by the other thread", R().conflict == Conflict::kDelete,
               R().inside == Inside::kDeleteOwn ? MEDIA_ERR_FAILED : 0);
        return;
      case Conflict::kShutdown: {
        CallWatchdog::Pending pending(dog, "the other thread's MEDIA_Uninit");
        Add("other thread: MEDIA_Uninit", MEDIA_Uninit(), {0});
        return;
      }
    }
  }

  // What raises the held event: A's watch request again (its answer comes
  // inside this call), or A's camera unwatched and watched again (a new
  // encoder, whose first packet raises the alarm).
  void Trigger(CallWatchdog& dog) {
    if (Audio()) {
      // A's audio receives B's; B's, opened now, sends the first packet.
      OpenAudio(1, false, &dog);
      return;
    }
    MEDIA_VIDEO_UP_UPDATE watch = media_video_call_test::WatchRequest(0);
    MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
    if (R().kind == Kind::kVideoAlarm) {
      watch.stRequest.uiCount = 0;
      CallWatchdog::Pending pending(dog, "MEDIA_UpdateStream(A) unwatching");
      Add("MEDIA_UpdateStream(A) unwatching", MEDIA_UpdateStream(ids_[0], &send), {0});
      watch.stRequest.uiCount = 1;
    }
    CallWatchdog::Pending pending(dog, "MEDIA_UpdateStream(A) watching, the trigger");
    // Made from the test's own thread: a delete of A from inside or from
    // the other thread may find A gone once the event returned.
    Add("MEDIA_UpdateStream(A) watching", MEDIA_UpdateStream(ids_[0], &send),
        Allowed(0, static_cast<int64_t>(static_cast<uint32_t>(MEDIA_ERR_FAILED))));
  }

  // A close or delete of A's stream that returned.
  struct Closing {
    uint64_t returned;
    const char* what;
  };

  // Each close against every delivery to A: a thread may start one
  // delivery after the return when the layer had let it through before
  // the close, and the thread was in no delivery across the return; any
  // further one started after the close returned. Once MEDIA_IsStreamClosed
  // answered 1 nothing of the stream may run.
  void ExpectNothingStartedAfterTheCloses() {
    std::vector<Delivery> deliveries;
    std::vector<Closing> closings;
    {
      std::lock_guard<std::mutex> hold(g_events.lock);
      deliveries.swap(g_events.deliveries);
      ++g_events.generation;
    }
    {
      std::lock_guard<std::mutex> hold(answersLock_);
      closings.swap(closings_);
    }
    for (const Closing& closing : closings) {
      std::set<uint32_t> across;
      std::map<uint32_t, std::vector<const Delivery*>> late;
      for (const Delivery& delivery : deliveries) {
        const uint64_t ended = delivery.ended == 0 ? std::numeric_limits<uint64_t>::max()
                                                   : delivery.ended;
        if (delivery.started < closing.returned && ended > closing.returned) {
          across.insert(delivery.thread);
        }
        if (delivery.started > closing.returned) late[delivery.thread].push_back(&delivery);
      }
      for (const auto& thread : late) {
        const size_t allowed = across.count(thread.first) != 0 ? 0 : 1;
        if (thread.second.size() <= allowed) continue;
        std::string kinds;
        for (const Delivery* delivery : thread.second) {
          kinds += std::string(" ") + kKindNames[static_cast<int>(delivery->kind)];
        }
        ADD_FAILURE() << thread.second.size() << " events of A started on one thread after "
                      << closing.what << " had returned (" << allowed << " allowed):" << kinds;
      }
    }
    if (closedAt_ != 0) {
      for (const Delivery& delivery : deliveries) {
        const uint64_t ended = delivery.ended == 0 ? std::numeric_limits<uint64_t>::max()
                                                   : delivery.ended;
        if (delivery.started < closedAt_ && ended > closedAt_) {
          ADD_FAILURE() << kKindNames[static_cast<int>(delivery.kind)]
                        << " of A was still running when A's stream read as closed";
        }
      }
    }
  }

  // After a row that closed A's stream: it reads as closed once the event
  // returned, and asking for A's camera again raises nothing of it.
  void ExpectClosedAndSilent() {
    const uint32_t a = ids_[0];
    EXPECT_TRUE(rtc_testing::WaitUntil([&] { return MEDIA_IsStreamClosed(a, HeldType()) == 1; }))
        << "A's stream does not read as closed";
    closedAt_ = Tick();
    // The audio engine's notice comes once per stream: the next could only
    // come of a stream opened again.
    if (Audio()) return;
    MEDIA_VIDEO_UP_UPDATE watch = media_video_call_test::WatchRequest(0);
    MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
    const uint64_t answers = g_events.count[static_cast<int>(Kind::kUpLayers)].load();
    EXPECT_EQ(MEDIA_UpdateStream(a, &send), 0u) << "a watch request to a closed stream";
    EXPECT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue)) << "the video thread's queue";
    EXPECT_EQ(g_events.count[static_cast<int>(Kind::kUpLayers)].load(), answers)
        << "the strategy's answer about A's closed stream reached the application";
  }

  std::mutex answersLock_;
  std::vector<Answer> answers_;    // under answersLock_
  std::vector<Closing> closings_;  // under answersLock_
  uint64_t closedAt_ = 0;
  std::deque<std::string> names_;  // under answersLock_
  uint32_t insideShutdown_ = 0x12345678;
};

TEST_P(CallEventReentryTest, EveryCallFromInsideTheEventReturns) {
  const Row& row = R();
  OpenVideo(0);
  OpenVideo(1);
  ASSERT_TRUE(rtc_testing::WaitUntil(
      [&] { return shown_[0].count.load() >= 3 && shown_[1].count.load() >= 3; },
      rtc_testing::kPatienceMs))
      << "pictures shown A " << shown_[0].count.load() << " B " << shown_[1].count.load();
  if (Audio()) {
    ASSERT_NO_FATAL_FAILURE(OpenAudio(0, true, nullptr));
  }

  const std::string name = std::string(kKindNames[static_cast<int>(row.kind)]) + "/" +
                           kInsideNames[static_cast<int>(row.inside)] + "/" +
                           kConflictNames[static_cast<int>(row.conflict)];
  // From here to the last join every step may hang: the watchdog names
  // what did not return. The checks after it wait with bounds of their own.
  std::unique_ptr<CallWatchdog> guard(new CallWatchdog(name));
  CallWatchdog& dog = *guard;
  Held held;
  held.kind = row.kind;
  rtc_thread::Latch announced;
  if (row.conflict == Conflict::kNone) announced.CountDown();
  held.work = [&] {
    {
      CallWatchdog::Pending pending(dog, "the announcement of the other thread's call");
      announced.Wait(rtc_thread::kWaitForever);
    }
    InsideCall(dog);
  };
  {
    std::lock_guard<std::mutex> hold(g_events.lock);
    g_events.armed = &held;
  }
  std::thread trigger([&] { Trigger(dog); });
  {
    CallWatchdog::Pending pending(dog, "the event to hold");
    held.entered.Wait(rtc_thread::kWaitForever);
  }
  // The notice is raised inside the render pull, on the render thread.
  if (row.kind == Kind::kFirstDecoded) {
    EXPECT_STREQ(held.thread, "audio io") << "the thread the first-decoded notice came on";
  }
  std::thread other;
  if (row.conflict != Conflict::kNone) {
    other = std::thread([&] {
      announced.CountDown();
      ConflictingCall(dog);
    });
  }
  held.go.CountDown();
  {
    CallWatchdog::Pending pending(dog, "the held event's return");
    held.returned.Wait(rtc_thread::kWaitForever);
  }
  {
    CallWatchdog::Pending pending(dog, "the trigger's return");
    trigger.join();
  }
  if (other.joinable()) {
    CallWatchdog::Pending pending(dog, "the other thread's call");
    other.join();
  }
  guard.reset();
  const bool deleted = row.inside == Inside::kDeleteOwn || row.conflict == Conflict::kDelete;
  const bool shutDown = row.conflict == Conflict::kShutdown;
  const bool closed = row.inside == Inside::kCloseOwn || row.conflict == Conflict::kClose;
  if (deleted) ids_[0] = 0;
  if (deleted && !shutDown) {
    EXPECT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue)) << "the video thread's queue";
  } else if (closed && !shutDown) {
    ExpectClosedAndSilent();
  }

  for (const Answer& answer : answers_) {
    bool ok = false;
    for (int64_t code : answer.allowed) ok = ok || code == answer.code;
    EXPECT_TRUE(ok) << answer.call << " answered " << answer.code;
  }
  if (row.inside == Inside::kShutdown) {
    EXPECT_EQ(insideShutdown_, static_cast<uint32_t>(MEDIA_ERR_IN_CALLBACK))
        << "MEDIA_Uninit inside the event";
    if (!shutDown) {
      MEDIA_VIDEO_STATE state;
      ASSERT_EQ(MEDIA_GetVideoState(&state), 0);
      EXPECT_EQ(state.bInitialized, 1u) << "the refused shutdown changed nothing";
    }
  }
}

// Every inside call alone and with each conflicting call of another thread.
std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (int k = 0; k < kKinds; ++k) {
    for (int i = 0; i < kInsides; ++i) {
      for (int c = 0; c < kConflicts; ++c) {
        rows.push_back(Row{static_cast<Kind>(k), static_cast<Inside>(i), static_cast<Conflict>(c)});
      }
    }
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return std::string(kKindNames[static_cast<int>(info.param.kind)]) + "_" +
         kInsideNames[static_cast<int>(info.param.inside)] + "_" +
         kConflictNames[static_cast<int>(info.param.conflict)];
}

INSTANTIATE_TEST_SUITE_P(Table, CallEventReentryTest, ::testing::ValuesIn(AllRows()), RowName);

}  // namespace
}  // namespace media_callout_more_test
