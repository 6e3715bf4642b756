// The application calls the layer back from inside the layer's deliveries.
//
// A two-session video call through the public interface (the call fixture
// of media_video_call_fixture.h: camera stand-ins, the real video engine,
// the test's network). Each row holds one delivery of session A to the
// application in its callback: the capture-failure event of A's unplugged
// camera (1012 on the camera's queue), a capture event on the video thread
// (1012 when MEDIA_OpenCapture opened the capture), A's send function, A's
// frame output (the decoded pictures of B), A's payload hook (encryption
// after the encoder) and A's capture frame (the pre-processed camera
// picture). From inside, the callback makes one of the calls an
// application makes there: a getter, a setter, a stop, a stop and a start,
// the close or the delete of what raised it, the close or the delete of
// session B while B's own frame output is held in flight on B's thread,
// or the shutdown. Each row runs alone and once more with another thread
// making a conflicting call (A's close, A's delete or the shutdown) at the
// same moment.
//
// Every row must return: a watchdog ends the process naming the calls that
// did not. Each call answers 0 or its documented code (MEDIA_Uninit from
// inside a delivery answers MEDIA_ERR_IN_CALLBACK and changes nothing);
// once a close or a stop has completed, nothing more comes from what it
// closed; what was stopped and started delivers again; the call ends with
// the layer's threads gone (the fixture's checks). Everything is sequenced
// with latches: the held delivery waits until the other thread has
// announced its call, then makes its own.
//
// A close or a delete takes effect in its own call, on any thread: every
// delivery records when it started (one clock for the whole process), and
// none of what a close ended may start once the close has returned (until
// it is opened again), save one on each other thread that had already
// been let through when the close was made (a delivery of that thread
// running across the return rules even that out: the thread's next one
// starts after it and must see the close). The delivery the caller is in
// runs across its own close.
#include "media/session/tests/media_video_call_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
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
#include "media/session/media_msg.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "platform/camera/virtual_camera_api.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "support/thread/callback_slot.h"
#include "support/thread/rtc_latch.h"

namespace media_video_call_test {
namespace {

using rtc_testing::CallWatchdog;

// What delivers to the application.
enum class Kind {
  kCaptureFailure,  // event 1012 (failed) of an unplugged camera, on the camera's queue
  kCaptureEvent,    // event 1012 (opened), on the video thread
  kSendFunction,    // the stream's send function, video RTP
  kFrameOutput,     // the decoded pictures of the far side
  kPayloadHook,     // the payload encryption after the encoder
  kCaptureFrame,    // the capture's pre-processed pictures
};
constexpr int kKinds = 6;
const char* const kKindNames[kKinds] = {"CaptureFailure", "CaptureEvent", "SendFunction",
                                        "FrameOutput",    "PayloadHook",  "CaptureFrame"};

// What the application calls from inside the delivery.
enum class Inside {
  kGetter,       // statistics and the closed state
  kSetter,       // a parameter of what delivers
  kStop,         // stops what delivers
  kStopStart,    // stops it and starts it again
  kCloseOwn,     // closes what delivers
  kDeleteOwn,    // closes it and deletes its session
  kCloseOther,   // closes session B while B's frame output is in flight
  kDeleteOther,  // closes and deletes session B, the same
  kShutdown,     // MEDIA_Uninit
  // Removes A's receive track (the video thread closes it holding the
  // stream tables, and waits for the track's decoder, whose delivery this
  // is), then opens A's video again while the video thread is there
  // (frame outputs only).
  kReopenWhileTrackCloses,
};
constexpr int kInsides = 10;
const char* const kInsideNames[kInsides] = {"Getter",     "Setter",      "Stop",
                                            "StopStart",  "CloseOwn",    "DeleteOwn",
                                            "CloseOther", "DeleteOther", "Shutdown",
                                            "ReopenWhileTrackCloses"};

// What another thread calls at the same moment.
enum class Conflict { kNone, kClose, kDelete, kShutdown };
const char* const kConflictNames[4] = {"Alone", "WithClose", "WithDelete", "WithShutdown"};

struct Row {
  Kind kind;
  Inside inside;
  Conflict conflict;
};

bool IsCaptureKind(Kind kind) {
  return kind == Kind::kCaptureFailure || kind == Kind::kCaptureEvent ||
         kind == Kind::kCaptureFrame;
}

// Sets of kinds, one bit per kind: what a capture's close, a stream's
// close and a session's deletion end.
constexpr uint32_t Bit(Kind kind) { return 1u << static_cast<int>(kind); }
constexpr uint32_t kCaptureKinds =
    Bit(Kind::kCaptureFailure) | Bit(Kind::kCaptureEvent) | Bit(Kind::kCaptureFrame);
constexpr uint32_t kStreamKinds =
    Bit(Kind::kSendFunction) | Bit(Kind::kFrameOutput) | Bit(Kind::kPayloadHook);
constexpr uint32_t kSessionKinds = kCaptureKinds | kStreamKinds;

// ---- when each delivery started and ended ----

// Every delivery of the case, in the order it started: `started` is
// written last (0 while the entry is being filled), `ended` when the
// application's function returned (0 while it runs).
struct Started {
  std::atomic<uint64_t> started{0};
  std::atomic<uint64_t> ended{0};
  std::atomic<uint32_t> kind{0};
  std::atomic<int32_t> side{-1};
  std::atomic<uint32_t> thread{0};
};
constexpr size_t kStartedMax = 1 << 16;
Started g_started[kStartedMax];
std::atomic<size_t> g_startedCount{0};

// Records one delivery for its scope. The tick is taken first: as close to
// the moment the layer called as the application can see.
class Recorded {
 public:
  Recorded(Kind kind, int side) : started_(Tick()) {
    if (side < 0) return;
    const size_t at = g_startedCount.fetch_add(1);
    if (at >= kStartedMax) return;
    entry_ = &g_started[at];
    entry_->kind.store(static_cast<uint32_t>(kind), std::memory_order_relaxed);
    entry_->side.store(side, std::memory_order_relaxed);
    entry_->thread.store(ThisThread(), std::memory_order_relaxed);
    entry_->ended.store(0, std::memory_order_relaxed);
    entry_->started.store(started_, std::memory_order_release);
  }
  ~Recorded() {
    if (entry_ != nullptr) entry_->ended.store(Tick(), std::memory_order_release);
  }
  Recorded(const Recorded&) = delete;
  Recorded& operator=(const Recorded&) = delete;

 private:
  uint64_t started_;
  Started* entry_ = nullptr;
};

void ClearStarted() {
  const size_t used = std::min(g_startedCount.exchange(0), kStartedMax);
  for (size_t i = 0; i < used; ++i) g_started[i].started.store(0);
}

// ---- what every delivery counts, and the deliveries held ----

// Process-wide: deliveries keep coming on the layer's threads until a
// call's teardown has ended them, also between cases.
std::atomic<uint32_t> g_sessions[2] = {{0}, {0}};
std::atomic<uint64_t> g_count[kKinds][2];
// Deliveries the layer made without marking them as its call outs: a flat
// function called from there could not tell it runs inside one.
std::atomic<uint64_t> g_unmarked[kKinds];

int SideOf(uint32_t session) {
  if (session != 0 && session == g_sessions[0].load()) return 0;
  if (session != 0 && session == g_sessions[1].load()) return 1;
  return -1;
}

uint64_t Count(Kind kind, int side) { return g_count[static_cast<int>(kind)][side].load(); }

// One delivery held in its callback: the first of its kind from its
// session once armed. Lives for one case; the case waits for it to return.
struct Held {
  Held() = default;
  // A case that failed before releasing its hold still lets the delivery
  // go (and, unarmed, nothing takes it any more).
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  Kind kind = Kind::kSendFunction;
  int side = 0;
  rtc_thread::Latch entered;
  rtc_thread::Latch go;
  rtc_thread::Latch returned;
  // What the held thread runs once released (the primary's inside call).
  std::function<void()> work;
};

std::mutex g_holdLock;
Held* g_armed[2] = {nullptr, nullptr};  // under g_holdLock

void Disarm(Held* held) {
  std::lock_guard<std::mutex> hold(g_holdLock);
  for (Held*& armed : g_armed) {
    if (armed == held) armed = nullptr;
  }
}

Held::~Held() {
  Disarm(this);
  if (entered.IsReleased()) {
    work = nullptr;
    go.CountDown();
    returned.Wait(rtc_testing::kPatienceMs);
  }
}

// Called by every delivery: counts it, and runs the held part when it is
// the one an armed hold waits for.
void Deliver(Kind kind, int side) {
  if (!rtc_thread::InsideCallOut()) g_unmarked[static_cast<int>(kind)].fetch_add(1);
  if (side < 0) return;
  g_count[static_cast<int>(kind)][side].fetch_add(1);
  Held* held = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_holdLock);
    for (Held*& armed : g_armed) {
      if (armed != nullptr && armed->kind == kind && armed->side == side) {
        held = armed;
        armed = nullptr;
        break;
      }
    }
  }
  if (held == nullptr) return;
  held->entered.CountDown();
  held->go.Wait(rtc_thread::kWaitForever);
  if (held->work) held->work();
  held->returned.CountDown();
}

void Arm(Held* held) {
  std::lock_guard<std::mutex> hold(g_holdLock);
  for (Held*& armed : g_armed) {
    if (armed == nullptr) {
      armed = held;
      return;
    }
  }
}

// ---- the application's callbacks ----

void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (event->eventId == MEDIA_EVENT_VIDEO_CAPTURE_STATE && event->data != nullptr &&
      event->length >= 3 * sizeof(uint32_t)) {
    uint32_t words[3];
    memcpy(words, event->data, sizeof(words));
    // A's camera is the one unplugged and the one opened again.
    if (words[0] == 3) {
      Recorded recorded(Kind::kCaptureFailure, 0);
      Deliver(Kind::kCaptureFailure, 0);
    }
    if (words[0] == 1) {
      Recorded recorded(Kind::kCaptureEvent, 0);
      Deliver(Kind::kCaptureEvent, 0);
    }
  }
  // The auxiliary notices' payloads are the application's to free.
  OnMediaEvent(0, event);
}

bool IsVideoPacket(uint32_t kind) {
  return kind == MEDIA_PACKET_VIDEO_RTP || kind == MEDIA_PACKET_VIDEO_RTCP ||
         kind == MEDIA_PACKET_VIDEO_KEEPALIVE;
}

long Send(uint32_t session, uint32_t kind, const uint8_t* data, uint32_t length) {
  // Every packet of the video stream is its delivery (empty ones too).
  Recorded recorded(Kind::kSendFunction, IsVideoPacket(kind) ? SideOf(session) : -1);
  // The 12-byte empty packets keep the path open whatever is sent: only
  // media packets are counted and held.
  if (kind == MEDIA_PACKET_VIDEO_RTP && length > 12) Deliver(Kind::kSendFunction, SideOf(session));
  return SendToNetwork(session, kind, data, length);
}

void FrameOutput(uint32_t session, void*) {
  Recorded recorded(Kind::kFrameOutput, SideOf(session));
  Deliver(Kind::kFrameOutput, SideOf(session));
}

// The payload hooks leave the bytes as they are.
int32_t Encrypt(uint32_t session, RtcVideoPayloadRequest*) {
  Recorded recorded(Kind::kPayloadHook, SideOf(session));
  Deliver(Kind::kPayloadHook, SideOf(session));
  return 0;
}
int32_t Decrypt(uint32_t, RtcVideoPayloadRequest*) { return 0; }

int32_t CaptureFrame(uint32_t session, void*) {
  Recorded recorded(Kind::kCaptureFrame, SideOf(session));
  Deliver(Kind::kCaptureFrame, SideOf(session));
  return 0;
}

const MEDIA_VIDEO_CALLBACK_INFO kVideoCallbacks = {
    .uiParamMask = MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK | MEDIA_VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK |
                   MEDIA_VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK,
    .uiExtDataFormat = 100,  // I420 pictures
    .pfnDecoderPostProcOutput = FrameOutput,
    .pfnDecoderRenderOutput = nullptr,
    .pfnEncryptAfterEncode = Encrypt,
    .pfnDecryptBeforeDecode = Decrypt,
};

// ---- the calls and what they may answer ----

// One call made by the application in a row, and its answer.
struct Answer {
  std::string call;
  int64_t code;
  std::vector<int64_t> allowed;
};

class Answers {
 public:
  void Add(const std::string& call, int64_t code, std::vector<int64_t> allowed) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_.push_back(Answer{call, code, std::move(allowed)});
  }
  std::vector<Answer> All() {
    std::lock_guard<std::mutex> hold(lock_);
    return answers_;
  }

 private:
  std::mutex lock_;
  std::vector<Answer> answers_;
};

constexpr int64_t kUnknownWord = static_cast<int64_t>(static_cast<uint32_t>(MEDIA_ERR_FAILED));

class ReentryTest : public MediaVideoCallTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    hooks_.send = Send;
    hooks_.videoCallbacks = &kVideoCallbacks;
    hooks_.preprocessingOutput = CaptureFrame;
    hooks_.captureEvents = 1;
    ASSERT_NO_FATAL_FAILURE(MediaVideoCallTest::SetUp());
    // Deliveries of the sessions of earlier cases no longer count (their
    // ids are not these).
    for (int side = 0; side < 2; ++side) {
      g_sessions[side].store(ids_[side]);
      for (auto& count : g_count) count[side].store(0);
    }
    for (std::atomic<uint64_t>& unmarked : g_unmarked) unmarked.store(0);
    ClearStarted();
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
      EXPECT_EQ(MEDIA_Init(&init), 0u);
    }
    MediaVideoCallTest::TearDown();
    // Nothing of a closed object came while the call was ended.
    for (const Closed& closed : closed_) {
      EXPECT_EQ(Count(closed.kind, closed.side), closed.count)
          << kKindNames[static_cast<int>(closed.kind)] << " of session "
          << "AB"[closed.side] << " delivered after " << closed.what << " had completed";
    }
    for (int kind = 0; kind < kKinds; ++kind) {
      EXPECT_EQ(g_unmarked[kind].exchange(0), 0u)
          << kKindNames[kind] << ": delivered to the application outside a call-out mark";
    }
    // The whole case, its end included, is on the record now.
    ExpectNothingStartedAfterTheCloses();
    for (std::atomic<uint32_t>& session : g_sessions) session.store(0);
  }

  // ---- the closes' returns ----

  // A close or delete that returned: from `returned` on, nothing of
  // `kinds` of `side` may start, until `reopened` (an open of what it
  // closed, made later).
  struct Closing {
    uint32_t kinds;
    int side;
    uint64_t returned;
    uint64_t reopened;
    std::string what;
    bool captureOnly;
  };

  // Called right after the close `what` returned, on the thread that made it.
  void Returned(uint32_t kinds, int side, const std::string& what) {
    const uint64_t returned = Tick();
    std::lock_guard<std::mutex> hold(closingsLock_);
    closings_.push_back(Closing{kinds, side, returned, std::numeric_limits<uint64_t>::max(), what,
                                kinds == kCaptureKinds});
  }

  // Called right before and right after an open of `side`'s capture: what
  // its capture's closes ended may deliver again from the open's start. A
  // close that returned while the open was being made may have been made
  // before or after it: nothing is expected of it.
  void Reopening(int side) {
    const uint64_t now = Tick();
    std::lock_guard<std::mutex> hold(closingsLock_);
    for (Closing& closing : closings_) {
      if (closing.side == side && closing.captureOnly) {
        closing.reopened = std::min(closing.reopened, now);
      }
    }
    openStarted_ = now;
  }
  void Reopened(int side) {
    const uint64_t now = Tick();
    std::lock_guard<std::mutex> hold(closingsLock_);
    openReturned_ = now;
    for (Closing& closing : closings_) {
      if (closing.side == side && closing.captureOnly && closing.returned > openStarted_) {
        closing.reopened = std::min(closing.reopened, closing.returned);
      }
    }
  }

  // Called once MEDIA_Is...Closed answered 1 for `side`'s capture or stream:
  // nothing of it may be running any more (what its callbacks use may be
  // freed now).
  void ReportedClosed(uint32_t kinds, int side, const char* what) {
    const uint64_t at = Tick();
    std::lock_guard<std::mutex> hold(closingsLock_);
    reported_.push_back(Closing{kinds, side, at, at, what, false});
  }

  // Each close against every delivery of the case. A thread may start one
  // delivery of what a close ended after its return, when the layer had let
  // it through before the close was made and the thread was in no delivery
  // across the return; any further one, or one of a thread that was, started
  // after the close returned.
  void ExpectNothingStartedAfterTheCloses() {
    const size_t used = g_startedCount.load();
    EXPECT_LE(used, kStartedMax) << "the record of deliveries overflowed";
    std::vector<Closing> closings;
    std::vector<Closing> reported;
    {
      std::lock_guard<std::mutex> hold(closingsLock_);
      closings.swap(closings_);
      reported.swap(reported_);
    }
    struct Entry {
      uint64_t started;
      uint64_t ended;  // max: still running
      uint32_t kind;
      int side;
      uint32_t thread;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < std::min(used, kStartedMax); ++i) {
      const uint64_t started = g_started[i].started.load(std::memory_order_acquire);
      if (started == 0) continue;
      const uint64_t ended = g_started[i].ended.load(std::memory_order_acquire);
      entries.push_back(Entry{started, ended == 0 ? std::numeric_limits<uint64_t>::max() : ended,
                              g_started[i].kind.load(), g_started[i].side.load(),
                              g_started[i].thread.load()});
    }
    for (const Closing& closing : closings) {
      std::set<uint32_t> across;  // threads in a delivery across the return
      for (const Entry& entry : entries) {
        if (entry.started < closing.returned && entry.ended > closing.returned) {
          across.insert(entry.thread);
        }
      }
      std::map<uint32_t, std::vector<const Entry*>> late;  // by thread
      for (const Entry& entry : entries) {
        if ((closing.kinds & (1u << entry.kind)) != 0 && entry.side == closing.side &&
            entry.started > closing.returned && entry.started < closing.reopened) {
          late[entry.thread].push_back(&entry);
        }
      }
      for (const auto& thread : late) {
        const size_t allowed = across.count(thread.first) != 0 ? 0 : 1;
        if (thread.second.size() <= allowed) continue;
        std::string kinds;
        for (const Entry* entry : thread.second) {
          kinds += std::string(" ") + kKindNames[entry->kind];
        }
        ADD_FAILURE() << thread.second.size() << " deliveries of session " << "AB"[closing.side]
                      << " started on one thread after " << closing.what << " had returned ("
                      << allowed << " allowed there):" << kinds;
      }
    }
    for (const Closing& closed : reported) {
      for (const Entry& entry : entries) {
        if ((closed.kinds & (1u << entry.kind)) != 0 && entry.side == closed.side &&
            entry.started < closed.returned && entry.ended > closed.returned) {
          ADD_FAILURE() << kKindNames[entry.kind] << " of session " << "AB"[closed.side]
                        << " was still running when " << closed.what << " read as closed";
        }
      }
    }
    ClearStarted();
  }


  const Row& R() const { return GetParam(); }

  // The capture record of A, with its events when `events`.
  MEDIA_CAPTURE_PARAMS CaptureRecord(uint32_t events) {
    MEDIA_CAPTURE_PARAMS capture;
    memset(&capture, 0, sizeof(capture));
    capture.uiWidth = kWidth;
    capture.uiHeight = kHeight;
    capture.uiFrameRate = static_cast<uint32_t>(kFps);
    capture.pfnPreprocessingOutput = CaptureFrame;
    capture.bNeedCallback = events;
    return capture;
  }

  // The codes a session call may answer: its success code, and with
  // another thread deleting the session or shutting the layer down, what
  // the state it then finds gives.
  std::vector<int64_t> Allowed(int64_t success, int64_t unknown, bool aboutA) const {
    std::vector<int64_t> allowed = {success};
    if (aboutA && R().conflict == Conflict::kDelete) allowed.push_back(unknown);
    return allowed;
  }

  // A's or B's close: its capture and its video streams.
  void CloseSession(int side, CallWatchdog& dog, bool alsoDelete) {
    const uint32_t id = ids_[side];
    const bool aboutA = side == 0;
    {
      CallWatchdog::Pending pending(dog,
                                    side == 0 ? "MEDIA_CloseCapture(A)" : "MEDIA_CloseCapture(B)");
      const std::string call = std::string("MEDIA_CloseCapture(") + "AB"[side] + ")";
      answers_.Add(call, MEDIA_CloseCapture(id, 0), Allowed(0, MEDIA_ERR_FAILED, aboutA));
      Returned(kCaptureKinds, side, call);
    }
    {
      CallWatchdog::Pending pending(dog,
                                    side == 0 ? "MEDIA_CloseStream(A)" : "MEDIA_CloseStream(B)");
      const std::string call = std::string("MEDIA_CloseStream(") + "AB"[side] + ")";
      answers_.Add(call, MEDIA_CloseStream(id, MEDIA_TYPE_VIDEO), {0});
      Returned(kStreamKinds, side, call);
    }
    if (alsoDelete) {
      CallWatchdog::Pending pending(
          dog, side == 0 ? "MEDIA_DeleteSession(A)" : "MEDIA_DeleteSession(B)");
      std::vector<int64_t> allowed = {0};
      if (R().conflict == Conflict::kShutdown) allowed.push_back(MEDIA_ERR_NOT_INIT);
      const std::string call = std::string("MEDIA_DeleteSession(") + "AB"[side] + ")";
      const uint32_t answer = MEDIA_DeleteSession(id);
      answers_.Add(call, answer, allowed);
      // A delete the shutdown had already made pointless ended nothing.
      if (answer == 0) Returned(kSessionKinds, side, call);
    }
  }

  // The call made from inside A's held delivery.
  void InsideCall(CallWatchdog& dog) {
    const uint32_t a = ids_[0];
    const bool capture = IsCaptureKind(R().kind);
    switch (R().inside) {
      case Inside::kGetter: {
        uint8_t stat[8192] = {};
        CallWatchdog::Pending pending(dog, "getters of A");
        answers_.Add("MEDIA_GetSessionStat(A)", MEDIA_GetSessionStat(a, 0, 0, stat),
                     Allowed(0, MEDIA_ERR_FAILED, true));
        const int32_t closed =
            capture ? MEDIA_IsCaptureClosed(a) : MEDIA_IsStreamClosed(a, MEDIA_TYPE_VIDEO);
        answers_.Add(
            capture ? "MEDIA_IsCaptureClosed(A)" : "MEDIA_IsStreamClosed(A)", closed,
            R().conflict == Conflict::kNone ? std::vector<int64_t>{0} : std::vector<int64_t>{0, 1});
        break;
      }
      case Inside::kSetter: {
        CallWatchdog::Pending pending(dog,
                                      capture ? "MEDIA_UpdateCapture(A)" : "MEDIA_SetTmmbr(A)");
        if (capture) {
          MEDIA_CAPTURE_PARAMS update = CaptureRecord(0);
          update.uiWidth = kWidth / 2;
          update.uiHeight = kHeight / 2;
          answers_.Add("MEDIA_UpdateCapture(A)", MEDIA_UpdateCapture(a, &update),
                       Allowed(0, MEDIA_ERR_FAILED, true));
        } else {
          answers_.Add("MEDIA_SetTmmbr(A)", MEDIA_SetTmmbr(a, 0, kBitrate / 2),
                       Allowed(0, MEDIA_FAILURE, true));
        }
        break;
      }
      case Inside::kStop:
      case Inside::kStopStart:
        Stop(dog);
        if (R().inside == Inside::kStopStart) Start(dog);
        break;
      case Inside::kCloseOwn:
      case Inside::kDeleteOwn:
        if (capture || R().inside == Inside::kDeleteOwn) {
          CloseSession(0, dog, R().inside == Inside::kDeleteOwn);
        } else {
          CallWatchdog::Pending pending(dog, "MEDIA_CloseStream(A)");
          answers_.Add("MEDIA_CloseStream(A)", MEDIA_CloseStream(a, MEDIA_TYPE_VIDEO), {0});
          Returned(kStreamKinds, 0, "MEDIA_CloseStream(A)");
        }
        break;
      case Inside::kCloseOther:
      case Inside::kDeleteOther:
        CloseSession(1, dog, R().inside == Inside::kDeleteOther);
        break;
      case Inside::kShutdown: {
        CallWatchdog::Pending pending(dog, "MEDIA_Uninit inside the delivery");
        insideShutdown_ = MEDIA_Uninit();
        break;
      }
      case Inside::kReopenWhileTrackCloses:
        ReopenWhileTrackCloses(dog);
        break;
    }
  }

  // Inside A's decoded picture: A's receive track goes, and while the
  // video thread closes it (holding the stream tables until this delivery,
  // which holds the decoder, has returned) A's video is opened again.
  void ReopenWhileTrackCloses(CallWatchdog& dog) {
    const uint32_t a = ids_[0];
    MEDIA_VIDEO_DOWN_STREAMS down = ReceiveStreams(0, windows_[0]);
    down.uiCount = 0;
    MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
    {
      CallWatchdog::Pending pending(dog, "MEDIA_UpdateStream(A) removing its track");
      answers_.Add("MEDIA_UpdateStream(A) removing its track", MEDIA_UpdateStream(a, &update),
                   Allowed(0, kUnknownWord, true));
    }
    // The video thread takes the tables for the close (not at all when
    // another thread deleted A meanwhile: the bound then runs out).
    CRTCMutex* tables = nullptr;
    {
      CMediaHold media(a);
      if (media && media->m_pVideo != nullptr) tables = media->m_pVideo->StreamLockForTesting();
      if (tables != nullptr) {
        rtc_testing::WaitUntil(
            [&] {
              if (!tables->TryLock()) return true;
              tables->Unlock();
              return false;
            },
            2000);
      }
      MEDIA_STREAM_PARAMS stream = VideoStream(0, keys_);
      stream.pfnSendPacket = hooks_.send;
      CallWatchdog::Pending pending(dog, "MEDIA_OpenStream(A) while its track closes");
      answers_.Add("MEDIA_OpenStream(A) while its track closes", MEDIA_OpenStream(a, &stream),
                   Allowed(0, kUnknownWord, true));
    }
  }

  // Stops what delivers (A's capture, A's send layer, A's receive track).
  void Stop(CallWatchdog& dog) {
    const uint32_t a = ids_[0];
    if (IsCaptureKind(R().kind)) {
      CallWatchdog::Pending pending(dog, "MEDIA_CloseCapture(A)");
      answers_.Add("MEDIA_CloseCapture(A)", MEDIA_CloseCapture(a, 0),
                   Allowed(0, MEDIA_ERR_FAILED, true));
      Returned(kCaptureKinds, 0, "MEDIA_CloseCapture(A)");
      return;
    }
    const bool receive = R().kind == Kind::kFrameOutput;
    MEDIA_VIDEO_UP_UPDATE watch = WatchRequest(0);
    watch.stRequest.uiCount = 0;
    MEDIA_VIDEO_DOWN_STREAMS down = ReceiveStreams(0, windows_[0]);
    down.uiCount = 0;
    MEDIA_STREAM_UPDATE update = {receive ? MEDIA_STREAM_DIR_RECV : MEDIA_STREAM_DIR_SEND,
                                  MEDIA_TYPE_VIDEO, receive ? static_cast<void*>(&down) : &watch};
    CallWatchdog::Pending pending(dog, "MEDIA_UpdateStream(A) stopping");
    answers_.Add("MEDIA_UpdateStream(A) stopping", MEDIA_UpdateStream(a, &update),
                 Allowed(0, kUnknownWord, true));
  }

  void Start(CallWatchdog& dog) {
    const uint32_t a = ids_[0];
    if (IsCaptureKind(R().kind)) {
      MEDIA_CAPTURE_PARAMS capture = CaptureRecord(0);
      CallWatchdog::Pending pending(dog, "MEDIA_OpenCapture(A)");
      Reopening(0);
      answers_.Add("MEDIA_OpenCapture(A)", MEDIA_OpenCapture(a, &capture),
                   Allowed(0, MEDIA_ERR_FAILED, true));
      Reopened(0);
      return;
    }
    const bool receive = R().kind == Kind::kFrameOutput;
    MEDIA_VIDEO_UP_UPDATE watch = WatchRequest(0);
    MEDIA_VIDEO_DOWN_STREAMS down = ReceiveStreams(0, windows_[0]);
    MEDIA_STREAM_UPDATE update = {receive ? MEDIA_STREAM_DIR_RECV : MEDIA_STREAM_DIR_SEND,
                                  MEDIA_TYPE_VIDEO, receive ? static_cast<void*>(&down) : &watch};
    CallWatchdog::Pending pending(dog, "MEDIA_UpdateStream(A) starting");
    answers_.Add("MEDIA_UpdateStream(A) starting", MEDIA_UpdateStream(a, &update),
                 Allowed(0, kUnknownWord, true));
  }

  bool InsideDeletesA() const { return R().inside == Inside::kDeleteOwn; }

  // The other thread's call at the same moment.
  void ConflictingCall(CallWatchdog& dog) {
    switch (R().conflict) {
      case Conflict::kNone:
        return;
      case Conflict::kClose:
      case Conflict::kDelete: {
        const uint32_t a = ids_[0];
        {
          CallWatchdog::Pending pending(dog, "the other thread's MEDIA_CloseCapture(A)");
          otherCaptureCloseBegan_.store(Tick());
          answers_.Add("other thread: MEDIA_CloseCapture(A)", MEDIA_CloseCapture(a, 0),
                       InsideDeletesA() ? std::vector<int64_t>{0, MEDIA_ERR_FAILED}
                                        : std::vector<int64_t>{0});
          Returned(kCaptureKinds, 0, "the other thread's MEDIA_CloseCapture(A)");
        }
        {
          CallWatchdog::Pending pending(dog, "the other thread's MEDIA_CloseStream(A)");
          answers_.Add("other thread: MEDIA_CloseStream(A)", MEDIA_CloseStream(a, MEDIA_TYPE_VIDEO),
                       {0});
          Returned(kStreamKinds, 0, "the other thread's MEDIA_CloseStream(A)");
        }
        if (R().conflict == Conflict::kDelete) {
          CallWatchdog::Pending pending(dog, "the other thread's MEDIA_DeleteSession(A)");
          answers_.Add("other thread: MEDIA_DeleteSession(A)", MEDIA_DeleteSession(a), {0});
          Returned(kSessionKinds, 0, "the other thread's MEDIA_DeleteSession(A)");
        }
        return;
      }
      case Conflict::kShutdown: {
        CallWatchdog::Pending pending(dog, "the other thread's MEDIA_Uninit");
        const uint32_t answer = MEDIA_Uninit();
        // Both sessions stay with their video and captures open: nothing
        // of either reaches the application once the shutdown returned.
        if (answer == 0) {
          Returned(kSessionKinds, 0, "the other thread's MEDIA_Uninit");
          Returned(kSessionKinds, 1, "the other thread's MEDIA_Uninit");
        }
        answers_.Add("other thread: MEDIA_Uninit", answer, {0});
        return;
      }
    }
  }

  // After the row: what it closed or stopped has completed (for a close
  // made inside a delivery, once that delivery returned), and nothing of it
  // comes afterwards (checked at the end of the case).
  void ExpectClosed(int side, bool capture, bool stream, const char* what) {
    const uint32_t id = ids_[side];
    if (capture) {
      EXPECT_TRUE(rtc_testing::WaitUntil([&] { return MEDIA_IsCaptureClosed(id) == 1; })) << what;
      ReportedClosed(kCaptureKinds, side, what);
      closed_.push_back(Closed{Kind::kCaptureFrame, side, Count(Kind::kCaptureFrame, side), what});
      closed_.push_back(
          Closed{Kind::kCaptureFailure, side, Count(Kind::kCaptureFailure, side), what});
    }
    if (stream) {
      EXPECT_TRUE(rtc_testing::WaitUntil([&] {
        return MEDIA_IsStreamClosed(id, MEDIA_TYPE_VIDEO) == 1;
      })) << what;
      ReportedClosed(kStreamKinds, side, what);
      for (Kind kind : {Kind::kSendFunction, Kind::kFrameOutput, Kind::kPayloadHook}) {
        closed_.push_back(Closed{kind, side, Count(kind, side), what});
      }
    }
  }

  // Everything A's and B's objects have had to do on the video thread is done.
  void DrainVideoThread() {
    EXPECT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue)) << "the video thread's queue";
  }

  // A's unplugged camera gives nothing until its capture starts it again.
  // The capture restarts a camera that has been silent for two seconds only
  // once in its life, and on a loaded machine a start whose first frames
  // came late has often spent that restart before the unplug: the test
  // answers the unplug as an application does (close the capture, open it
  // again), so what it then waits for does not depend on the machine's
  // speed.
  void OpenUnpluggedCameraAgain() {
    CallWatchdog dog("opening the unplugged camera again");
    Stop(dog);
    EXPECT_TRUE(rtc_testing::WaitUntil([&] { return MEDIA_IsCaptureClosed(ids_[0]) == 1; }))
        << "A's capture closes after the unplug";
    Start(dog);
  }

  // The kind flows again (or, for the events, A's capture does).
  void ExpectDelivering(Kind kind, const char* why) {
    if (kind == Kind::kCaptureFailure || kind == Kind::kCaptureEvent) kind = Kind::kCaptureFrame;
    const uint64_t before = Count(kind, 0);
    EXPECT_TRUE(rtc_testing::WaitUntil([&] { return Count(kind, 0) > before + 2; }))
        << kKindNames[static_cast<int>(kind)] << " of A did not flow again: " << why
        << "; cameras: " << platform::camera::CameraSessionsDescribeForTesting();
  }

  struct Closed {
    Kind kind;
    int side;
    uint64_t count;
    const char* what;
  };
  std::vector<Closed> closed_;
  std::mutex closingsLock_;
  std::vector<Closing> closings_;  // under closingsLock_
  std::vector<Closing> reported_;  // under closingsLock_: Is...Closed answered 1
  uint64_t openStarted_ = 0;       // under closingsLock_
  uint64_t openReturned_ = 0;      // under closingsLock_: A's capture opened again inside
  // When the other thread began closing A's capture.
  std::atomic<uint64_t> otherCaptureCloseBegan_{0};
  Answers answers_;
  uint32_t insideShutdown_ = 0x12345678;
};

TEST_P(ReentryTest, EveryCallFromInsideADeliveryReturns) {
  const Row& row = R();
  OpenVideo(0);
  OpenVideo(1);
  // Pictures flow both ways, and each kind has been delivered.
  ASSERT_TRUE(rtc_testing::WaitUntil(
      [&] {
        return Count(Kind::kFrameOutput, 0) >= 3 && Count(Kind::kFrameOutput, 1) >= 3 &&
               Count(Kind::kSendFunction, 0) > 0 && Count(Kind::kPayloadHook, 0) > 0 &&
               Count(Kind::kCaptureFrame, 0) > 0;
      },
      rtc_testing::kPatienceMs))
      << "frame outputs A " << Count(Kind::kFrameOutput, 0) << " B " << Count(Kind::kFrameOutput, 1)
      << ", sends " << Count(Kind::kSendFunction, 0) << ", payload hooks "
      << Count(Kind::kPayloadHook, 0) << ", capture frames " << Count(Kind::kCaptureFrame, 0)
      << ", pictures shown A " << shown_[0].count.load() << " B " << shown_[1].count.load()
      << "; cameras: " << platform::camera::CameraSessionsDescribeForTesting();

  // B's frame output, held on B's thread, for the rows that close B.
  const bool withPartner = row.inside == Inside::kCloseOther || row.inside == Inside::kDeleteOther;
  Held partner;
  partner.kind = Kind::kFrameOutput;
  partner.side = 1;
  if (withPartner) {
    Arm(&partner);
    ASSERT_TRUE(partner.entered.Wait(rtc_testing::kPatienceMs)) << "B's frame output was not held";
  }
  Held primary;
  primary.kind = row.kind;
  primary.side = 0;
  rtc_thread::Latch announced;
  if (row.conflict == Conflict::kNone) announced.CountDown();
  std::unique_ptr<CallWatchdog> dog;
  primary.work = [&] {
    {
      CallWatchdog::Pending pending(*dog, "the announcement of the other thread's call");
      announced.Wait(rtc_thread::kWaitForever);
    }
    InsideCall(*dog);
    if (withPartner) partner.go.CountDown();
  };
  Arm(&primary);
  if (row.kind == Kind::kCaptureFailure) {
    ASSERT_EQ(VCAMERA_InjectRuntimeError(kCameraIds[0], VCAMERA_ERROR_DEVICE_WAS_DISCONNECTED),
              VCAMERA_OK);
  } else if (row.kind == Kind::kCaptureEvent) {
    MEDIA_CAPTURE_PARAMS capture = CaptureRecord(1);
    ASSERT_EQ(MEDIA_OpenCapture(ids_[0], &capture), 0);
  }
  ASSERT_TRUE(primary.entered.Wait(rtc_testing::kPatienceMs))
      << kKindNames[static_cast<int>(row.kind)] << " of A was not delivered";

  // From here every step may hang: the watchdog names what did not return.
  const std::string name = std::string(kKindNames[static_cast<int>(row.kind)]) + "/" +
                           kInsideNames[static_cast<int>(row.inside)] + "/" +
                           kConflictNames[static_cast<int>(row.conflict)];
  dog.reset(new CallWatchdog(name));
  std::thread other;
  if (row.conflict != Conflict::kNone) {
    other = std::thread([&] {
      announced.CountDown();
      ConflictingCall(*dog);
    });
  }
  primary.go.CountDown();
  {
    CallWatchdog::Pending pending(*dog, "the held delivery's return");
    primary.returned.Wait(rtc_thread::kWaitForever);
  }
  if (withPartner) {
    CallWatchdog::Pending pending(*dog, "B's held frame output's return");
    partner.returned.Wait(rtc_thread::kWaitForever);
  }
  if (other.joinable()) {
    CallWatchdog::Pending pending(*dog, "the other thread's call");
    other.join();
  }
  dog.reset();
  const bool shutDown = row.conflict == Conflict::kShutdown;
  if (row.conflict == Conflict::kDelete || row.inside == Inside::kDeleteOwn) ids_[0] = 0;
  if (row.inside == Inside::kDeleteOther) ids_[1] = 0;

  // What the row closed has completed (a close made inside a delivery may
  // complete only once the delivery returned), and what it started flows.
  if (!shutDown) {
    const bool capture = IsCaptureKind(row.kind);
    switch (row.inside) {
      case Inside::kStop:
        // A session another thread deleted has no capture to read (its id
        // answers MEDIA_FAILURE, 1, at once): its deletion is drained below.
        if (capture && ids_[0] != 0) {
          ExpectClosed(0, true, false, "A's capture stop");
        } else if (!capture && ids_[0] != 0) {
          DrainVideoThread();
          closed_.push_back(Closed{row.kind, 0, Count(row.kind, 0), "A's stop"});
        }
        break;
      case Inside::kStopStart:
        if (row.conflict == Conflict::kNone) ExpectDelivering(row.kind, "the start after the stop");
        break;
      case Inside::kCloseOwn:
        if (ids_[0] != 0) ExpectClosed(0, capture, true, "A's close");
        break;
      case Inside::kCloseOther:
        ExpectClosed(1, true, true, "B's close");
        break;
      case Inside::kShutdown:
        if (row.conflict == Conflict::kNone) {
          if (row.kind == Kind::kCaptureFailure) OpenUnpluggedCameraAgain();
          ExpectDelivering(row.kind, "the deliveries after the shutdown refused inside");
        }
        break;
      default:
        break;
    }
    if (row.conflict == Conflict::kClose && ids_[0] != 0) {
      // A capture opened again inside the delivery stays closed only when
      // the other thread's close came after that open; either may win when
      // they overlap (what started between them is still checked).
      bool captureClosed = true;
      if (capture && row.inside == Inside::kStopStart) {
        std::lock_guard<std::mutex> hold(closingsLock_);
        captureClosed = otherCaptureCloseBegan_.load() > openReturned_;
      }
      ExpectClosed(0, captureClosed, true, "the other thread's close");
    }
    if (row.inside == Inside::kDeleteOwn || row.inside == Inside::kDeleteOther ||
        row.conflict == Conflict::kDelete) {
      DrainVideoThread();
    }
  }

  for (const Answer& answer : answers_.All()) {
    bool ok = false;
    for (int64_t code : answer.allowed) ok = ok || code == answer.code;
    EXPECT_TRUE(ok) << answer.call << " answered " << answer.code;
  }
  if (row.inside == Inside::kShutdown) {
    EXPECT_EQ(insideShutdown_, static_cast<uint32_t>(MEDIA_ERR_IN_CALLBACK))
        << "MEDIA_Uninit inside the delivery";
    if (!shutDown) {
      MEDIA_VIDEO_STATE state;
      ASSERT_EQ(MEDIA_GetVideoState(&state), 0);
      EXPECT_EQ(state.bInitialized, 1u) << "the refused shutdown changed nothing";
      EXPECT_EQ(state.bLoaded, 1u);
    }
  }
}

// Every row alone, and once with a conflicting call of another thread:
// the conflicts take turns so that each kind and each inside call meets
// each of them.
std::vector<Row> AllRows() {
  std::vector<Row> rows;
  const Conflict conflicts[3] = {Conflict::kClose, Conflict::kDelete, Conflict::kShutdown};
  for (int k = 0; k < kKinds; ++k) {
    for (int i = 0; i < kInsides; ++i) {
      // The track's close waits for a decoder's delivery: frame outputs
      // only; with the other thread deleting A or shutting down (its close
      // of A's stream would race the open, which may win).
      if (static_cast<Inside>(i) == Inside::kReopenWhileTrackCloses) {
        if (static_cast<Kind>(k) != Kind::kFrameOutput) continue;
        for (Conflict conflict : {Conflict::kNone, Conflict::kDelete, Conflict::kShutdown}) {
          rows.push_back(Row{static_cast<Kind>(k), static_cast<Inside>(i), conflict});
        }
        continue;
      }
      rows.push_back(Row{static_cast<Kind>(k), static_cast<Inside>(i), Conflict::kNone});
      rows.push_back(Row{static_cast<Kind>(k), static_cast<Inside>(i), conflicts[(k + i) % 3]});
    }
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return std::string(kKindNames[static_cast<int>(info.param.kind)]) + "_" +
         kInsideNames[static_cast<int>(info.param.inside)] + "_" +
         kConflictNames[static_cast<int>(info.param.conflict)];
}

INSTANTIATE_TEST_SUITE_P(Table, ReentryTest, ::testing::ValuesIn(AllRows()), RowName);

}  // namespace
}  // namespace media_video_call_test
