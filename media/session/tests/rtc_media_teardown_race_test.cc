// A session deleted while everything it holds is busy.
//
// A two-session video call through the public interface (the call fixture
// of media_video_call_fixture.h: camera stand-ins, the real video engine,
// the test's network, here with a share of the video packets lost so that
// the far side keeps asking for repairs). Another thread keeps changing
// session A's up-stream layers with MEDIA_UpdateStream (a layer added,
// another one added, the first removed, all removed, and again), each
// change followed by A's encoder sending the new layers, while B's RTCP
// about A's camera stream comes back, both sessions' media flows both ways
// and A's camera hands its pictures to the application. Then A is deleted:
// with its streams and capture closed first (waiting for the closes to
// finish, or not), with only one of them closed, or with both still open,
// and once more with both open while another thread shuts the layer down;
// the layer changes go on across the deletion.
//
// Under the sanitizers, each fault of this kind is a report: a stream
// written on the video thread while a receive path reads it, an up stream
// freed while its encoder still delivers into it, a capture hook reaching a
// video object that is being destroyed. Beyond that the case checks what
// the application sees: every call answers what the state it finds gives
// (0, or the unknown session's code once A is gone), nothing of A starts
// after its deletion returned (save one delivery another thread had already
// let through), and the call ends with the layer's threads gone (the
// fixture's checks), A's teardown included.
#include "media/session/tests/media_video_call_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/session/media_msg.h"
#include "media/testing/media_test_support.h"
#include "platform/camera/virtual_camera_api.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "support/thread/rtc_latch.h"

namespace rtc_media_teardown_race_test {
namespace {

using media_video_call_test::MediaVideoCallTest;
using media_video_call_test::ThisThread;
using media_video_call_test::Tick;
using rtc_testing::CallWatchdog;
namespace call = media_video_call_test;

// What the application closes of session A before deleting it.
enum class Before {
  kNothing,     // streams and capture open
  kStreams,     // MEDIA_CloseStream only
  kCapture,     // MEDIA_CloseCapture only
  kBoth,        // both, deleted right after (the closes' work still queued)
  kBothClosed,  // both, deleted once MEDIA_Is...Closed answered 1
  kShutdown,    // streams and capture open, another thread shutting the layer down
};
constexpr int kBefores = 6;
const char* const kBeforeNames[kBefores] = {"Open",        "StreamsClosed", "CaptureClosed",
                                            "BothClosing", "BothClosed",    "DuringShutdown"};

// A's layers, one set per change, in turn: 360p, then 360p and 180p, then
// 180p alone (360p removed), then none (180p removed), and again. B shows
// A's 360p layer, so the layer B's RTCP is about goes and comes back.
struct Layer {
  uint32_t ssrcOffset;  // from A's first SSRC
  uint16_t width;
  uint16_t height;
  uint16_t bandwidth;
  uint32_t resolutionClass;
};
constexpr Layer kLayer360 = {0, call::kWidth, call::kHeight, call::kBitrate, 2};
constexpr Layer kLayer180 = {1, call::kWidth / 2, call::kHeight / 2, 300, 1};
struct LayerSet {
  uint32_t count;
  Layer layers[2];
};
constexpr LayerSet kLayerSets[] = {
    {1, {kLayer360, {}}},
    {2, {kLayer360, kLayer180}},
    {1, {kLayer180, {}}},
    {0, {{}, {}}},
};
constexpr size_t kLayerSetCount = sizeof(kLayerSets) / sizeof(kLayerSets[0]);
// Changes made before the deletion (every set once, and the first again:
// each layer added and removed at least once while media flows).
constexpr uint32_t kChangesBeforeDelete = kLayerSetCount + 1;
// Changes made once A is gone (they find no session).
constexpr uint32_t kChangesAfterDelete = 2;
// The share of video packets lost each way: the far side asks for repairs.
constexpr double kLoss = 0.05;
// A's camera gives its pictures as fast as the stand-in allows: the
// capture's hooks into A's video object run often, the deletion's
// teardown included.
constexpr double kBusyCameraFps = VCAMERA_MAX_FPS;

constexpr int64_t kUnknownWord = static_cast<int64_t>(static_cast<uint32_t>(MEDIA_ERR_FAILED));

// What A delivered to the application, by thread, once it was deleted.
struct Deliveries {
  std::atomic<uint32_t> a{0};  // A's session id; 0: none counted
  std::atomic<uint64_t> deletedAt{0};  // the tick of the deletion's return; 0: not yet
  std::atomic<uint64_t> pictures{0};  // A's camera pictures handed to the application
  std::mutex lock;
  std::map<uint32_t, std::vector<std::string>> late;  // thread: what started after
  std::map<uint32_t, uint64_t> rtpBySsrc;  // A's video RTP handed to its send function
};
Deliveries g_deliveries;

// A delivery of A starts: counted as late when the deletion had returned.
void Started(uint32_t session, const char* what) {
  if (session == 0 || session != g_deliveries.a.load()) return;
  const uint64_t deleted = g_deliveries.deletedAt.load();
  if (deleted == 0 || Tick() < deleted) return;
  std::lock_guard<std::mutex> hold(g_deliveries.lock);
  g_deliveries.late[ThisThread()].push_back(what);
}

long SendCounting(uint32_t session, uint32_t kind, const uint8_t* data, uint32_t length) {
  Started(session, "send function");
  if (session == g_deliveries.a.load() && kind == MEDIA_PACKET_VIDEO_RTP && length >= 12) {
    const uint32_t ssrc =
        static_cast<uint32_t>(data[8]) << 24 | data[9] << 16 | data[10] << 8 | data[11];
    std::lock_guard<std::mutex> hold(g_deliveries.lock);
    ++g_deliveries.rtpBySsrc[ssrc];
  }
  return call::SendToNetwork(session, kind, data, length);
}

int32_t CameraPicture(uint32_t session, void*) {
  Started(session, "camera picture");
  if (session == g_deliveries.a.load()) g_deliveries.pictures.fetch_add(1);
  return 0;
}

uint64_t RtpOf(uint32_t ssrc) {
  std::lock_guard<std::mutex> hold(g_deliveries.lock);
  return g_deliveries.rtpBySsrc[ssrc];
}

class TeardownRaceTest : public MediaVideoCallTest, public ::testing::WithParamInterface<Before> {
 protected:
  void SetUp() override {
    hooks_.send = SendCounting;
    hooks_.preprocessingOutput = CameraPicture;
    ASSERT_NO_FATAL_FAILURE(MediaVideoCallTest::SetUp());
    ASSERT_EQ(VCAMERA_SetSourceCallback(call::kCameraIds[0], call::DrawPattern, nullptr,
                                        call::kCamWidth, call::kCamHeight, kBusyCameraFps),
              VCAMERA_OK);
    g_deliveries.deletedAt.store(0);
    g_deliveries.pictures.store(0);
    {
      std::lock_guard<std::mutex> hold(g_deliveries.lock);
      g_deliveries.late.clear();
      g_deliveries.rtpBySsrc.clear();
    }
    g_deliveries.a.store(ids_[0]);
    MEDIA_SetCallback(call::OnMediaEvent, 0);
  }
  void TearDown() override {
    // A shutdown left the sessions to the application: the layer comes up
    // again so the fixture can close and delete B.
    MEDIA_VIDEO_STATE state;
    if (MEDIA_GetVideoState(&state) == 0 && state.bInitialized == 0) {
      MEDIA_INIT_PARAMS init;
      memset(&init, 0, sizeof(init));
      init.bVideoEnable = 1;
      EXPECT_EQ(MEDIA_Init(&init), 0u);
    }
    MediaVideoCallTest::TearDown();
    g_deliveries.a.store(0);
  }

  void Add(const std::string& what, int64_t code, std::vector<int64_t> allowed) {
    std::lock_guard<std::mutex> hold(answersLock_);
    answers_.push_back(Answer{what, code, std::move(allowed)});
  }

  // A's send update asking for `set`; `serial` makes each request new.
  static MEDIA_VIDEO_UP_UPDATE Request(const LayerSet& set, uint32_t serial) {
    MEDIA_VIDEO_UP_UPDATE update = call::WatchRequest(0);
    snprintf(update.stRequest.acSeqNo, sizeof(update.stRequest.acSeqNo), "layers-%u", serial);
    update.stRequest.uiCount = set.count;
    for (uint32_t i = 0; i < set.count; ++i) {
      const Layer& layer = set.layers[i];
      MEDIA_VIDEO_WATCH_ROW& row = update.stRequest.astRows[i];
      row = update.stRequest.astRows[0];
      row.uiSsrc = call::kSsrc[0] + layer.ssrcOffset;
      row.usWidth = layer.width;
      row.usHeight = layer.height;
      row.usBandwidth = layer.bandwidth;
      row.uiResolutionClass = layer.resolutionClass;
    }
    return update;
  }

  // The other thread's changes of A's layers: `kChangesBeforeDelete` of
  // them, each once A's encoders send every layer it asked for (a change
  // that took no effect counts all the same after the bound), then it lets
  // the deletion go and makes `kChangesAfterDelete` more.
  void ChangeLayers(CallWatchdog& dog) {
    uint32_t serial = 0;
    for (uint32_t change = 0; change < kChangesBeforeDelete + kChangesAfterDelete; ++change) {
      if (change == kChangesBeforeDelete) {
        mayDelete_.CountDown();
        CallWatchdog::Pending pending(dog, "the deletion, awaited by the layer changes");
        deleted_.Wait(rtc_thread::kWaitForever);
      }
      const LayerSet& set = kLayerSets[change % kLayerSetCount];
      MEDIA_VIDEO_UP_UPDATE update = Request(set, ++serial);
      MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &update};
      std::vector<uint64_t> before;
      for (uint32_t i = 0; i < set.count; ++i) {
        before.push_back(RtpOf(call::kSsrc[0] + set.layers[i].ssrcOffset));
      }
      {
        CallWatchdog::Pending pending(dog, "MEDIA_UpdateStream(A) changing its layers");
        const bool gone = change >= kChangesBeforeDelete;
        Add("MEDIA_UpdateStream(A) " + std::to_string(change), MEDIA_UpdateStream(a_, &send),
            gone ? std::vector<int64_t>{kUnknownWord} : std::vector<int64_t>{0, kUnknownWord});
      }
      if (change >= kChangesBeforeDelete) continue;
      // Frames of each asked-for layer go out before the next change (a
      // session already closing sends none: the bound ends the wait).
      const bool sent = rtc_testing::WaitUntil(
          [&] {
            for (uint32_t i = 0; i < set.count; ++i) {
              if (RtpOf(call::kSsrc[0] + set.layers[i].ssrcOffset) <= before[i]) return false;
            }
            return true;
          },
          kLayerSendBoundMs);
      if (sent) layersSent_.fetch_add(1);
    }
  }

  // What the application closes of A before the deletion, and the deletion.
  void CloseAndDelete(CallWatchdog& dog) {
    const Before before = GetParam();
    if (before == Before::kCapture || before == Before::kBoth || before == Before::kBothClosed) {
      CallWatchdog::Pending pending(dog, "MEDIA_CloseCapture(A)");
      Add("MEDIA_CloseCapture(A)", MEDIA_CloseCapture(a_, 0), {0});
    }
    if (before == Before::kStreams || before == Before::kBoth || before == Before::kBothClosed) {
      CallWatchdog::Pending pending(dog, "MEDIA_CloseStream(A)");
      Add("MEDIA_CloseStream(A)", MEDIA_CloseStream(a_, MEDIA_TYPE_VIDEO), {0});
    }
    if (before == Before::kBothClosed) {
      CallWatchdog::Pending pending(dog, "A's closes, awaited");
      EXPECT_TRUE(rtc_testing::WaitUntil([&] {
        return MEDIA_IsStreamClosed(a_, MEDIA_TYPE_VIDEO) == 1 && MEDIA_IsCaptureClosed(a_) == 1;
      })) << "A's stream and capture do not read as closed";
    }
    std::thread shutdown;
    if (before == Before::kShutdown) {
      // The engine's teardown ends A's channels while A's own teardown
      // closes them (on whichever thread drops A's last hold).
      shutdown = std::thread([&] {
        CallWatchdog::Pending pending(dog, "the other thread's MEDIA_Uninit");
        Add("other thread: MEDIA_Uninit", MEDIA_Uninit(), {0});
      });
    }
    {
      CallWatchdog::Pending pending(dog, "MEDIA_DeleteSession(A)");
      Add("MEDIA_DeleteSession(A)", MEDIA_DeleteSession(a_),
          before == Before::kShutdown ? std::vector<int64_t>{0, MEDIA_ERR_NOT_INIT}
                                      : std::vector<int64_t>{0});
    }
    g_deliveries.deletedAt.store(Tick());
    if (shutdown.joinable()) shutdown.join();
  }

  struct Answer {
    std::string what;
    int64_t code;
    std::vector<int64_t> allowed;
  };
  // How long one layer change may take to reach the wire.
  static constexpr uint32_t kLayerSendBoundMs = 10000;

  uint32_t a_ = 0;
  // Changes whose layers all reached the wire before the next one.
  std::atomic<uint32_t> layersSent_{0};
  rtc_thread::Latch mayDelete_;
  rtc_thread::Latch deleted_;
  std::mutex answersLock_;
  std::vector<Answer> answers_;  // under answersLock_
};

TEST_P(TeardownRaceTest, DeletionWhileLayersChangeAndEverythingFlows) {
  a_ = ids_[0];
  OpenVideo(0);
  OpenVideo(1);
  ASSERT_TRUE(rtc_testing::WaitUntil(
      [&] {
        return shown_[0].count.load() >= 3 && shown_[1].count.load() >= 3 &&
               g_deliveries.pictures.load() >= 1;
      },
      rtc_testing::kPatienceMs))
      << "pictures shown A " << shown_[0].count.load() << " B " << shown_[1].count.load()
      << ", A's camera pictures " << g_deliveries.pictures.load();
  call::g_network.SetVideoLoss(kLoss);

  // From here to the join every call may hang: the watchdog names it.
  std::unique_ptr<CallWatchdog> guard(
      new CallWatchdog(std::string("teardown race ") + kBeforeNames[static_cast<int>(GetParam())],
                       kChangesBeforeDelete * kLayerSendBoundMs + rtc_testing::kPatienceMs * 2));
  CallWatchdog& dog = *guard;
  std::thread changer([&] { ChangeLayers(dog); });
  {
    CallWatchdog::Pending pending(dog, "the layer changes before the deletion");
    mayDelete_.Wait(rtc_thread::kWaitForever);
  }
  CloseAndDelete(dog);
  ids_[0] = 0;  // the fixture's end leaves A alone
  deleted_.CountDown();
  {
    CallWatchdog::Pending pending(dog, "the layer changes after the deletion");
    changer.join();
  }
  if (GetParam() != Before::kShutdown) {
    // (A shutdown ended the queue, and the work on it, itself.)
    CallWatchdog::Pending pending(dog, "the video thread's queue");
    EXPECT_TRUE(media_testing::DrainQueue(kRtcVideoMsgQueue)) << "the video thread's queue";
  }
  guard.reset();

  for (const Answer& answer : answers_) {
    bool ok = false;
    for (int64_t code : answer.allowed) ok = ok || code == answer.code;
    EXPECT_TRUE(ok) << answer.what << " answered " << answer.code;
  }
  std::lock_guard<std::mutex> hold(g_deliveries.lock);
  printf("[ measure  ] %u of %u layer changes reached the wire before the next; A's video RTP:",
         layersSent_.load(), kChangesBeforeDelete);
  for (const auto& ssrc : g_deliveries.rtpBySsrc) printf(" %08x %llu", ssrc.first,
                                                         static_cast<unsigned long long>(ssrc.second));
  printf("; A's camera pictures %llu\n", static_cast<unsigned long long>(g_deliveries.pictures.load()));
  for (const auto& thread : g_deliveries.late) {
    if (thread.second.size() <= 1) continue;
    std::string what;
    for (const std::string& one : thread.second) what += " " + one;
    ADD_FAILURE() << thread.second.size() << " deliveries of A started on one thread after "
                  << "MEDIA_DeleteSession(A) had returned (1 allowed):" << what;
  }
  // B still shows A's camera stream up to the deletion, and its own call
  // goes on: the fixture closes B and finds no thread of A's left.
}

std::string RowName(const ::testing::TestParamInfo<Before>& info) {
  return kBeforeNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Table, TeardownRaceTest,
                         ::testing::Values(Before::kNothing, Before::kStreams, Before::kCapture,
                                           Before::kBoth, Before::kBothClosed, Before::kShutdown),
                         RowName);

}  // namespace
}  // namespace rtc_media_teardown_race_test
