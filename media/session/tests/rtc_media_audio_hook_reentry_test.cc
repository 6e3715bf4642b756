// The application calls the layer back from inside its audio data hooks,
// and removes them.
//
// A two-session call with audio both ways (the call fixture of
// media_video_call_fixture.h with the audio engine on the virtual audio
// device, in real time). The application registers every audio data hook
// of MEDIA_SetAudioCaps (the callback part of the caps record, eight
// pointers): the session hooks before the encoder, after it and before the
// decoder (on "VARN_Process" and "audio io", with the session's id), and
// the process-wide taps of the speaker mix, the external render (the
// device's output handed to the application, in rows of their own), the
// record-all mix ("rtc_m_a"'s thread) and the two capture nodes. The
// audio stream's send function runs beside them for comparison.
//
// Each row holds one call of a hook kind (of session A, or of the process)
// in the application's function and calls the layer from inside: a getter,
// the close of A's audio, the close and deletion of A, the shutdown
// (refused there: MEDIA_ERR_IN_CALLBACK), or the removal of the hook itself
// (its pointer null in a caps record), or a received packet handed to both
// sessions (MEDIA_RecvPacket), as an application whose two ends share a
// process does. Each row runs alone and once with
// another thread (the application's UI thread) making a conflicting call
// while the hook is held: A's close, A's close and deletion, the shutdown,
// or the hook's removal.
//
// What must hold: every call answers 0 or its documented code and returns
// (a watchdog ends the process naming the call that did not); the UI
// thread's close and deletion return while the hook is still held (the
// hook holds its session as the layer's other deliveries do); the UI
// thread's removal returns only once the held call has returned (outside a
// callback a removal waits for the calls of the removed hook elsewhere,
// what the hook used may be freed then), while a removal inside the hook
// returns at once; nothing of a removed hook starts once its removal
// returned and nothing of A's closed or deleted audio once the close or
// deletion returned (save the call the caller is in and one another thread
// had already been let through); nothing of a closed stream runs once
// MEDIA_IsStreamClosed answered 1; nothing of what was ended comes until
// the call ends; every hook call is marked as a call out of the layer.
#include "media/session/tests/media_video_call_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/common/media_call_out.h"
#include "media/session/media_msg.h"
#include "media/session/tests/media_delivery_record.h"
#include "media/testing/media_test_support.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "support/thread/callback_slot.h"
#include "support/thread/rtc_latch.h"

namespace media_audio_hook_reentry_test {
namespace {

using media_delivery_record::g_record;
using media_video_call_test::MediaVideoCallTest;
using media_video_call_test::Tick;
using rtc_testing::CallWatchdog;

// What delivers: the hook kinds by their bit of the caps callback mask,
// then the audio stream's send function.
enum Kind : uint32_t {
  kPostProcess = kRtcAudioCallbackPostProcess,    // the speaker mix
  kExternalPlay = kRtcAudioCallbackExternalPlay,  // the external render's output
  kRecordAll = kRtcAudioCallbackRecordAll,        // the record-all mix
  kAfterEncode = kRtcAudioCallbackAfterEncode,    // a session's encoded payloads
  kBeforeDecode = kRtcAudioCallbackBeforeDecode,  // a session's received payloads
  kBeforeEncode = kRtcAudioCallbackBeforeEncode,  // a session's captured blocks
  kNodeVqe = kRtcAudioCallbackNodeVqe,            // the processed capture
  kNodeMicIn = kRtcAudioCallbackNodeMicIn,        // the raw microphone
  kAudioSend,                                     // the stream's send function
  kKinds,
};
constexpr uint32_t kHookKinds = kAudioSend;
const char* const kKindNames[kKinds] = {"PostProcess", "ExternalPlay", "RecordAll",
                                        "AfterEncode", "BeforeDecode", "BeforeEncode",
                                        "NodeVqe",     "NodeMicIn",    "AudioSend"};
constexpr uint32_t Bit(uint32_t kind) { return 1u << kind; }
// What A's close and A's deletion end: its session's deliveries.
constexpr uint32_t kSessionKinds =
    Bit(kAfterEncode) | Bit(kBeforeDecode) | Bit(kBeforeEncode) | Bit(kAudioSend);
bool IsSessionKind(uint32_t kind) { return (kSessionKinds & Bit(kind)) != 0; }
// The side the process-wide deliveries are recorded under.
constexpr int kProcess = 2;

// What the application calls from inside the held hook.
// kHandBack hands both sessions a received audio packet, as an application
// whose network answers at once does (an RTP packet of no stream of theirs:
// it is looked up in their stream tables and dropped).
enum class Inside { kGetter, kCloseOwn, kDeleteOwn, kShutdown, kRemoveSelf, kHandBack };
constexpr int kInsides = 6;
const char* const kInsideNames[kInsides] = {"Getter",   "CloseOwn",   "DeleteOwn",
                                            "Shutdown", "RemoveSelf", "HandBack"};

// What the UI thread calls meanwhile.
enum class Conflict { kNone, kClose, kDelete, kShutdown, kRemoval };
const char* const kConflictNames[5] = {"Alone", "WithClose", "WithDelete", "WithShutdown",
                                       "WithRemoval"};

struct Row {
  Kind kind;
  Inside inside;
  Conflict conflict;
};

// ---- what every delivery counts, and the one held ----

std::atomic<uint32_t> g_sessions[2] = {{0}, {0}};
std::atomic<uint64_t> g_count[kKinds][3];
// Calls the layer made without marking them as its call outs.
std::atomic<uint64_t> g_unmarked[kKinds];

int SideOf(int32_t session) {
  const uint32_t id = static_cast<uint32_t>(session);
  if (id != 0 && id == g_sessions[0].load()) return 0;
  if (id != 0 && id == g_sessions[1].load()) return 1;
  return -1;
}
uint64_t Count(uint32_t kind, int side) { return g_count[kind][side].load(); }

struct Held {
  Kind kind = kBeforeEncode;
  int side = 0;
  rtc_thread::Latch entered;
  rtc_thread::Latch go;
  rtc_thread::Latch returned;
  std::function<void()> work;
};
std::mutex g_holdLock;
Held* g_armed = nullptr;  // under g_holdLock

void Deliver(uint32_t kind, int side) {
  if (!rtc_thread::InsideCallOut()) g_unmarked[kind].fetch_add(1);
  if (side < 0) return;
  g_count[kind][side].fetch_add(1);
  Held* held = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_holdLock);
    if (g_armed != nullptr && g_armed->kind == kind && g_armed->side == side) {
      held = g_armed;
      g_armed = nullptr;
    }
  }
  if (held == nullptr) return;
  held->entered.CountDown();
  held->go.Wait(rtc_thread::kWaitForever);
  if (held->work) held->work();
  held->returned.CountDown();
}

// ---- the application's functions ----

template <uint32_t K>
int32_t Hook(int32_t first, void* frame) {
  const int side = IsSessionKind(K) ? SideOf(first) : kProcess;
  media_delivery_record::Record::Delivery recorded(g_record, K, frame != nullptr ? side : -1);
  Deliver(K, side);
  return 0;
}
const RtcAudioAppCallback kHooks[kHookKinds] = {Hook<0>, Hook<1>, Hook<2>, Hook<3>,
                                                Hook<4>, Hook<5>, Hook<6>, Hook<7>};

long Send(uint32_t session, uint32_t kind, const uint8_t* data, uint32_t length) {
  const bool audio = kind == MEDIA_PACKET_AUDIO_RTP || kind == MEDIA_PACKET_AUDIO_RTCP ||
                     kind == MEDIA_PACKET_AUDIO_KEEPALIVE;
  const int side = audio ? SideOf(static_cast<int32_t>(session)) : -1;
  media_delivery_record::Record::Delivery recorded(g_record, kAudioSend, side);
  // The 12-byte empty packets keep the path open: media packets only.
  if (kind == MEDIA_PACKET_AUDIO_RTP && length > 12) Deliver(kAudioSend, side);
  return media_video_call_test::SendToNetwork(session, kind, data, length);
}

constexpr uint32_t kAudioSsrc[2] = {0x0A0A0A01, 0x0B0B0B02};
// How many more packets B's audio sends after a row ended something
// (half a second of 20 ms packets).
constexpr uint64_t kProgress = 25;
// The caps record's device part: the external output (the device's output
// handed to the application instead of the loudspeaker), at 16 kHz mono.
constexpr uint32_t kDeviceExtOutput = 1u << 5;

// A caps record (of the first session) that sets the hooks of `mask`
// (`hooks` true) or removes them.
RTC_AUDIO_CAPS HookCaps(uint32_t mask, bool hooks) {
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  caps.uiSessionId = 0;
  caps.uiCapsMask = kCapsCallbacks;
  caps.uiCallbackMask = mask;
  for (uint32_t bit = 0; bit < kHookKinds; ++bit) {
    if ((mask & Bit(bit)) != 0 && hooks) caps.apfnCallbacks[bit] = kHooks[bit];
  }
  return caps;
}

// One call the application made in a row, and what it may answer.
struct Answer {
  std::string call;
  int64_t code;
  std::vector<int64_t> allowed;
};

class AudioHookReentryTest : public MediaVideoCallTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    audio_ = true;
    hooks_.send = Send;
    ASSERT_NO_FATAL_FAILURE(MediaVideoCallTest::SetUp());
    for (int side = 0; side < 2; ++side) g_sessions[side].store(ids_[side]);
    for (auto& count : g_count) {
      for (std::atomic<uint64_t>& side : count) side.store(0);
    }
    for (std::atomic<uint64_t>& unmarked : g_unmarked) unmarked.store(0);
    g_record.Clear();
    MEDIA_SetCallback(media_video_call_test::OnMediaEvent, 0);
    // Every hook; the external render's tap only with the external output,
    // which the rows of that kind have instead of the loudspeaker.
    RTC_AUDIO_CAPS caps = HookCaps(0xFF, true);
    if (External()) {
      caps.uiCapsMask |= kCapsDevices;
      caps.uiDeviceMask = kDeviceExtOutput;
      caps.bExtOutput = 1;
      caps.uiOutputSamplesPerSec = 16000;
      caps.uiOutputChannels = 1;
    }
    ASSERT_EQ(MEDIA_SetAudioCaps(&caps), 0);
  }

  void TearDown() override {
    {
      std::lock_guard<std::mutex> hold(g_holdLock);
      g_armed = nullptr;
    }
    // A shutdown from the other thread left the sessions to the
    // application: the layer comes up again so they can be closed.
    MEDIA_VIDEO_STATE state;
    if (MEDIA_GetVideoState(&state) == 0 && state.bInitialized == 0) {
      MEDIA_INIT_PARAMS init;
      memset(&init, 0, sizeof(init));
      init.bVideoEnable = 1;
      init.bAudioEnable = 1;
      EXPECT_EQ(MEDIA_Init(&init), 0u);
    }
    // The external output is not switched back here: the engine forgets
    // it when it stops at the end of the call (switched under a running
    // call, the device layer's render stream changes under the engine's
    // threads).
    RTC_AUDIO_CAPS caps = HookCaps(0xFF, false);
    EXPECT_EQ(MEDIA_SetAudioCaps(&caps), 0);
    for (uint32_t id : ids_) {
      if (id != 0) MEDIA_CloseStream(id, MEDIA_TYPE_AUDIO);
    }
    for (uint32_t id : ids_) {
      EXPECT_TRUE(rtc_testing::WaitUntil(
          [&] { return id == 0 || MEDIA_IsStreamClosed(id, MEDIA_TYPE_AUDIO) == 1; }))
          << "session " << id << " closes its audio";
    }
    MediaVideoCallTest::TearDown();
    // Nothing of what was ended came while the call was ended.
    for (const Quiet& quiet : quiet_) {
      EXPECT_EQ(Count(quiet.kind, quiet.side), quiet.count)
          << kKindNames[quiet.kind] << " of " << media_delivery_record::SideName(quiet.side)
          << " delivered after " << quiet.what << " had completed";
    }
    for (uint32_t kind = 0; kind < kKinds; ++kind) {
      EXPECT_EQ(g_unmarked[kind].exchange(0), 0u)
          << kKindNames[kind] << ": called outside a call-out mark";
    }
    // The whole case, its end included, is on the record now.
    EXPECT_FALSE(g_record.Overflowed()) << "the record of deliveries overflowed";
    const std::vector<media_delivery_record::Entry> entries = g_record.Entries();
    for (const media_delivery_record::Ending& ending : endings_) {
      for (const std::string& failure :
           media_delivery_record::StartedAfter(entries, ending, kKindNames)) {
        ADD_FAILURE() << failure;
      }
    }
    for (const Waited& waited : waited_) {
      for (int side = 0; side <= kProcess; ++side) {
        if (waited.side != kAnySide && waited.side != side) continue;
        for (const media_delivery_record::Entry* entry :
             media_delivery_record::RunningAcross(entries, waited.kinds, side, waited.at)) {
          ADD_FAILURE() << kKindNames[entry->kind] << " of "
                        << media_delivery_record::SideName(side) << " was still running when "
                        << waited.what << " returned (or read as complete)";
        }
      }
    }
    for (std::atomic<uint32_t>& session : g_sessions) session.store(0);
  }

  const Row& R() const { return GetParam(); }
  bool External() const { return R().kind == kExternalPlay; }
  int HeldSide() const { return IsSessionKind(R().kind) ? 0 : kProcess; }

  void OpenAudio(int side) {
    const uint32_t id = ids_[side];
    // The user allowed the microphone.
    RTC_AUDIO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.uiSessionId = id;
    caps.uiCapsMask = AUDIO_MIC_PERMISSION_PARAMS_MASK;
    caps.uiMicPermission = 1;
    ASSERT_EQ(MEDIA_SetAudioCaps(&caps), 0);
    MEDIA_STREAM_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.enMediaType = MEDIA_TYPE_AUDIO;
    params.uiBandwidth = 32000;
    params.pfnSendPacket = Send;
    params.unCodec.stAudio.stCodec = {14, 111, 20, 16, 16};  // Opus, 16 kHz, 20 ms
    params.unCodec.stAudio.uiCodecValue = 1;
    params.unCodec.stAudio.uiLocalSsrc = kAudioSsrc[side];
    ASSERT_EQ(MEDIA_OpenStream(id, &params), 0u);
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = 1;
    up.ullUserNo = kAudioSsrc[side];
    up.uiStreamSsrc = kAudioSsrc[side];
    MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
    ASSERT_EQ(MEDIA_UpdateStream(id, &send), 0u);
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
    down.uiStreamNum = 1;
    down.astStream[0] = RTCAudioDownStreamEntry{kAudioSsrc[1 - side], 10};
    MEDIA_STREAM_UPDATE recv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUDIO, &down};
    ASSERT_EQ(MEDIA_UpdateStream(id, &recv), 0u);
  }

  // ---- what the row ended, and when ----

  void Ended(uint32_t kinds, int side, const std::string& what) {
    std::lock_guard<std::mutex> hold(lock_);
    endings_.push_back(media_delivery_record::Ended(kinds, side, what));
  }
  // A removal of the row's hook kind ends it on every side.
  void Removed(const std::string& what) {
    const uint64_t at = Tick();
    std::lock_guard<std::mutex> hold(lock_);
    for (int side = 0; side <= kProcess; ++side) {
      endings_.push_back(media_delivery_record::Ending{Bit(R().kind), side, at,
                                                      media_delivery_record::kNever, what});
    }
  }
  // Nothing of `kinds` may be running at tick `at`, on `side` (kAnySide:
  // on every side; a close of A's says nothing of B's deliveries).
  static constexpr int kAnySide = -1;
  void NoneRunning(uint32_t kinds, uint64_t at, const std::string& what, int side = kAnySide) {
    std::lock_guard<std::mutex> hold(lock_);
    waited_.push_back(Waited{kinds, at, what, side});
  }
  // From here to the end of the case nothing of `kind` of `side` comes.
  void StaysQuiet(uint32_t kind, int side, const char* what) {
    quiet_.push_back(Quiet{kind, side, Count(kind, side), what});
  }
  void Add(const std::string& call, int64_t code, std::vector<int64_t> allowed) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_.push_back(Answer{call, code, std::move(allowed)});
  }

  // ---- the calls ----

  // A's close (and deletion) by `who`.
  void CloseA(CallWatchdog& dog, bool alsoDelete, const std::string& who) {
    const uint32_t a = ids_[0];
    {
      const std::string call = who + "MEDIA_CloseStream(A, audio)";
      CallWatchdog::Pending pending(dog, "MEDIA_CloseStream(A, audio)");
      const uint32_t answer = MEDIA_CloseStream(a, MEDIA_TYPE_AUDIO);
      Ended(kSessionKinds, 0, call);
      Add(call, answer, {0});
    }
    if (alsoDelete) {
      const std::string call = who + "MEDIA_DeleteSession(A)";
      CallWatchdog::Pending pending(dog, "MEDIA_DeleteSession(A)");
      const uint32_t answer = MEDIA_DeleteSession(a);
      // A deletion the shutdown had made pointless ended nothing.
      if (answer == 0) Ended(kSessionKinds, 0, call);
      std::vector<int64_t> allowed = {0};
      if (R().conflict == Conflict::kShutdown) allowed.push_back(MEDIA_ERR_NOT_INIT);
      Add(call, answer, allowed);
    }
  }

  // The row's hook removed by `who`; answers whether it was.
  bool RemoveHook(CallWatchdog& dog, const std::string& who) {
    const std::string call = who + "MEDIA_SetAudioCaps(" + kKindNames[R().kind] + " null)";
    RTC_AUDIO_CAPS caps = HookCaps(Bit(R().kind), false);
    CallWatchdog::Pending pending(dog, "the hook's removal");
    const int32_t answer = MEDIA_SetAudioCaps(&caps);
    if (answer == 0) Removed(call);
    // A shutdown made meanwhile leaves nothing to remove.
    std::vector<int64_t> allowed = {0};
    if (R().conflict == Conflict::kShutdown) allowed.push_back(MEDIA_ERR_NOT_INIT);
    Add(call, answer, allowed);
    return answer == 0;
  }

  void InsideCall(CallWatchdog& dog) {
    const uint32_t a = ids_[0];
    const bool deleting = R().conflict == Conflict::kDelete;
    switch (R().inside) {
      case Inside::kGetter: {
        CallWatchdog::Pending pending(dog, "getters of A");
        uint8_t stat[8192] = {};
        std::vector<int64_t> unknown = {0};
        if (deleting) unknown.push_back(MEDIA_ERR_FAILED);
        Add("MEDIA_GetSessionStat(A)", MEDIA_GetSessionStat(a, 0, 0, stat), unknown);
        Add("MEDIA_IsStreamClosed(A, audio)", MEDIA_IsStreamClosed(a, MEDIA_TYPE_AUDIO),
            R().conflict == Conflict::kNone ? std::vector<int64_t>{0}
                                            : std::vector<int64_t>{0, 1});
        break;
      }
      case Inside::kCloseOwn:
      case Inside::kDeleteOwn:
        CloseA(dog, R().inside == Inside::kDeleteOwn, "");
        break;
      case Inside::kShutdown: {
        CallWatchdog::Pending pending(dog, "MEDIA_Uninit inside the hook");
        insideShutdown_ = MEDIA_Uninit();
        break;
      }
      case Inside::kRemoveSelf:
        RemoveHook(dog, "");
        break;
      case Inside::kHandBack: {
        CallWatchdog::Pending pending(dog, "MEDIA_RecvPacket inside the hook");
        uint8_t rtp[32] = {0x80, 111, 0x12, 0x34, 0, 0, 0x10, 0, 0x5E, 0x5E, 0x5E, 0x5E};
        const std::vector<int64_t> answers = {0, 0xFFFFFFFFll};
        for (uint32_t id : {a, ids_[1]}) {
          Add("MEDIA_RecvPacket(audio RTP)",
              MEDIA_RecvPacket(id, MEDIA_PACKET_AUDIO_RTP, rtp, sizeof(rtp)), answers);
        }
        break;
      }
    }
  }

  void ConflictingCall(CallWatchdog& dog) {
    switch (R().conflict) {
      case Conflict::kNone:
        break;
      case Conflict::kClose:
      case Conflict::kDelete:
        CloseA(dog, R().conflict == Conflict::kDelete, "the UI thread's ");
        break;
      case Conflict::kShutdown: {
        CallWatchdog::Pending pending(dog, "the UI thread's MEDIA_Uninit");
        const uint32_t answer = MEDIA_Uninit();
        // The sessions stay, both with their audio open: nothing of either
        // reaches the application once the shutdown returned.
        if (answer == 0) {
          Ended(kSessionKinds, 0, "the UI thread's MEDIA_Uninit");
          Ended(kSessionKinds, 1, "the UI thread's MEDIA_Uninit");
        }
        Add("the UI thread's MEDIA_Uninit", answer, {0});
        break;
      }
      case Conflict::kRemoval:
        if (RemoveHook(dog, "the UI thread's ")) {
          // Outside any callback the removal returned once no call of the
          // removed hook ran elsewhere.
          NoneRunning(Bit(R().kind), Tick(), "the UI thread's removal");
        }
        break;
    }
    otherReturned_.store(true);
  }

  // Inside the held hook, before its own call: the UI thread's close or
  // deletion returns while the hook is held, its removal does not.
  void AwaitTheConflict() {
    switch (R().conflict) {
      case Conflict::kClose:
      case Conflict::kDelete:
        EXPECT_TRUE(rtc_testing::WaitUntil([&] { return otherReturned_.load(); }))
            << "the UI thread's " << kConflictNames[static_cast<int>(R().conflict)]
            << " waited for the held " << kKindNames[R().kind] << " hook";
        break;
      case Conflict::kRemoval:
        EXPECT_TRUE(rtc_testing::WaitUntil(
            [&] { return otherReturned_.load() || MediaClosesWaitingForTesting() > 0; }))
            << "the UI thread's removal neither returned nor waited";
        EXPECT_FALSE(otherReturned_.load())
            << "the UI thread's removal returned while the removed hook still ran";
        break;
      default:
        break;
    }
  }

  struct Waited {
    uint32_t kinds;
    uint64_t at;
    std::string what;
    int side;
  };
  struct Quiet {
    uint32_t kind;
    int side;
    uint64_t count;
    const char* what;
  };
  std::mutex lock_;
  std::vector<media_delivery_record::Ending> endings_;  // under lock_
  std::vector<Waited> waited_;                          // under lock_
  std::vector<Answer> answers_;                         // under lock_
  std::vector<Quiet> quiet_;
  std::atomic<bool> otherReturned_{false};
  uint32_t insideShutdown_ = 0x12345678;
};

TEST_P(AudioHookReentryTest, EveryCallFromInsideAHookReturns) {
  const Row& row = R();
  OpenAudio(0);
  OpenAudio(1);
  // The hook kind of the row delivers, and so does A's audio.
  ASSERT_TRUE(rtc_testing::WaitUntil(
      [&] {
        return Count(row.kind, HeldSide()) >= 3 && Count(kAudioSend, 0) > 0 &&
               Count(kBeforeEncode, 0) > 0 && Count(kBeforeDecode, 0) > 0;
      },
      rtc_testing::kPatienceMs))
      << kKindNames[row.kind] << " delivered " << Count(row.kind, HeldSide()) << ", A's audio "
      << Count(kAudioSend, 0) << ", A's before-encode hook " << Count(kBeforeEncode, 0)
      << ", A's before-decode hook " << Count(kBeforeDecode, 0);

  Held held;
  held.kind = row.kind;
  held.side = HeldSide();
  rtc_thread::Latch announced;
  if (row.conflict == Conflict::kNone) announced.CountDown();
  std::unique_ptr<CallWatchdog> dog;
  held.work = [&] {
    {
      CallWatchdog::Pending pending(*dog, "the announcement of the UI thread's call");
      announced.Wait(rtc_thread::kWaitForever);
    }
    AwaitTheConflict();
    InsideCall(*dog);
  };
  {
    std::lock_guard<std::mutex> hold(g_holdLock);
    g_armed = &held;
  }
  ASSERT_TRUE(held.entered.Wait(rtc_testing::kPatienceMs))
      << kKindNames[row.kind] << " was not held";

  const std::string name = std::string(kKindNames[row.kind]) + "/" +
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
  held.go.CountDown();
  {
    CallWatchdog::Pending pending(*dog, "the held hook's return");
    held.returned.Wait(rtc_thread::kWaitForever);
  }
  if (other.joinable()) {
    CallWatchdog::Pending pending(*dog, "the UI thread's call");
    other.join();
  }
  dog.reset();

  // What the row ended has completed, and stays quiet to the end.
  const bool shutDown = row.conflict == Conflict::kShutdown;
  const bool deleted = row.inside == Inside::kDeleteOwn || row.conflict == Conflict::kDelete;
  const bool closed = deleted || row.inside == Inside::kCloseOwn || row.conflict == Conflict::kClose;
  if (deleted) ids_[0] = 0;
  if (!shutDown) {
    if (deleted) {
      EXPECT_TRUE(media_testing::DrainQueue(kRtcAudioMsgQueue)) << "the audio thread's queue";
      EXPECT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue)) << "the video thread's queue";
    } else if (closed) {
      EXPECT_TRUE(rtc_testing::WaitUntil(
          [&] { return MEDIA_IsStreamClosed(ids_[0], MEDIA_TYPE_AUDIO) == 1; }))
          << "A's audio close completes";
      NoneRunning(kSessionKinds, Tick(), "A's audio close", 0);
    }
    if (closed) {
      for (uint32_t kind = 0; kind < kKinds; ++kind) {
        if (IsSessionKind(kind)) StaysQuiet(kind, 0, "A's close");
      }
    }
    const bool removed = row.inside == Inside::kRemoveSelf || row.conflict == Conflict::kRemoval;
    if (removed) {
      for (int side = 0; side <= kProcess; ++side) StaysQuiet(row.kind, side, "the removal");
    }
    if (closed || removed) {
      // B's audio runs on meanwhile: what was ended would be delivering too,
      // had the call not taken effect.
      const uint64_t from = Count(kAudioSend, 1);
      EXPECT_TRUE(rtc_testing::WaitUntil([&] { return Count(kAudioSend, 1) >= from + kProgress; }))
          << "B's audio did not go on after the row";
    }
    if (row.inside == Inside::kShutdown && row.conflict == Conflict::kNone) {
      const uint64_t before = Count(row.kind, HeldSide());
      EXPECT_TRUE(rtc_testing::WaitUntil([&] { return Count(row.kind, HeldSide()) > before + 2; }))
          << kKindNames[row.kind] << " did not go on after the shutdown refused inside";
    }
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Answer& answer : answers_) {
      bool ok = false;
      for (int64_t code : answer.allowed) ok = ok || code == answer.code;
      EXPECT_TRUE(ok) << answer.call << " answered " << answer.code;
    }
  }
  if (row.inside == Inside::kShutdown) {
    EXPECT_EQ(insideShutdown_, static_cast<uint32_t>(MEDIA_ERR_IN_CALLBACK))
        << "MEDIA_Uninit inside the hook";
    if (!shutDown) {
      MEDIA_VIDEO_STATE state;
      ASSERT_EQ(MEDIA_GetVideoState(&state), 0);
      EXPECT_EQ(state.bInitialized, 1u) << "the refused shutdown changed nothing";
    }
  }
}

// Every kind with every inside call alone, and once with a conflicting
// call of the UI thread: the conflicts take turns, so that each kind meets
// each of them. The send function is no hook: it is neither removed nor
// meets a removal. A deletion inside the hook never meets the UI thread's
// shutdown (that row's conflict trades places with the getter's): the
// close the deletion follows is handed to the audio queue, which the
// shutdown stops before it runs, and a session torn down with its audio
// still open leaves its receive thread behind.
std::vector<Row> AllRows() {
  const Conflict conflicts[4] = {Conflict::kClose, Conflict::kDelete, Conflict::kShutdown,
                                 Conflict::kRemoval};
  std::vector<Row> rows;
  for (uint32_t k = 0; k < kKinds; ++k) {
    const bool hook = k < kHookKinds;
    Conflict turn[kInsides];
    for (int i = 0; i < kInsides; ++i) {
      turn[i] = conflicts[(k + i) % 4];
      if (!hook && turn[i] == Conflict::kRemoval) turn[i] = Conflict::kDelete;
    }
    const int deleteOwn = static_cast<int>(Inside::kDeleteOwn);
    const int getter = static_cast<int>(Inside::kGetter);
    if (turn[deleteOwn] == Conflict::kShutdown) std::swap(turn[deleteOwn], turn[getter]);
    for (int i = 0; i < kInsides; ++i) {
      const Inside inside = static_cast<Inside>(i);
      if (!hook && inside == Inside::kRemoveSelf) continue;
      rows.push_back(Row{static_cast<Kind>(k), inside, Conflict::kNone});
      rows.push_back(Row{static_cast<Kind>(k), inside, turn[i]});
    }
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return std::string(kKindNames[info.param.kind]) + "_" +
         kInsideNames[static_cast<int>(info.param.inside)] + "_" +
         kConflictNames[static_cast<int>(info.param.conflict)];
}

INSTANTIATE_TEST_SUITE_P(Table, AudioHookReentryTest, ::testing::ValuesIn(AllRows()), RowName);

}  // namespace
}  // namespace media_audio_hook_reentry_test
