// Receive tracks against a fake engine table and a receive connection of
// the video network layer on virtual time: frames sent by a real up stream
// reach the track's decoder, opening refuses bad or repeated requests and
// leaves nothing behind when a step fails, zero streams are widened,
// key-frame requests are reported and flushed on close, and packets of a
// track without a connection are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video_codec_config.h"
#include "media/video/rtc_video_down_stream.h"
#include "media/video/rtc_video_trox_down_stream.h"
#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"
#include "transport/lumora/lmr_trox_recv_connection_impl.h"
#include "transport/lumora/tests/lmr_layer_roads.h"
#include "transport/trox/trox_connection_impl.h"

namespace rtc_video_down_stream_test {
namespace {

using media_testing::LogCapture;
using media_testing::WaitFor;

constexpr uint32_t kSsrc = lmr_roads::kSsrc;
constexpr uint16_t kPt = 96;

// ---- the fake engine ----
struct Engine {
  std::mutex lock;
  int32_t createResult = 0;
  int32_t startResult = 0;
  int creates = 0, starts = 0, stops = 0, deletes = 0;
  std::vector<OXE_V_DEC_PARAMS> params;
  OXE_V_DEC_CREATE_EX_PARAMS created = {};
  std::vector<uint32_t> frameTypes;
  std::atomic<int> frames{0};
  std::vector<uint32_t> freeze;
};
Engine* g_engine = nullptr;
int g_handle = 0;

int32_t FakeCreateEx(OXE_V_HANDLE* handle, OXE_V_DEC_CREATE_EX_PARAMS* params) {
  ++g_engine->creates;
  g_engine->created = *params;
  *handle = &g_handle;
  return g_engine->createResult;
}
int32_t FakeSetParams(OXE_V_HANDLE, OXE_V_DEC_PARAMS* params) {
  g_engine->params.push_back(*params);
  return 0;
}
int32_t FakeStart(OXE_V_HANDLE) {
  ++g_engine->starts;
  return g_engine->startResult;
}
int32_t FakeStop(OXE_V_HANDLE) {
  ++g_engine->stops;
  return 0;
}
int32_t FakeDelete(OXE_V_HANDLE) {
  ++g_engine->deletes;
  return 0;
}
int32_t FakeInput(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME* frame) {
  std::lock_guard<std::mutex> hold(g_engine->lock);
  g_engine->frameTypes.push_back(frame->uiFrameType);
  ++g_engine->frames;
  return 0;
}
int32_t FakeFreeze(OXE_V_HANDLE, uint32_t on) {
  g_engine->freeze.push_back(on);
  return 0;
}
int32_t FakeAccept(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) { return 0; }
int32_t FakeHook(OXE_V_HANDLE, uint64_t, uint32_t, OXE_V_HOOK_CALLBACK) { return 0; }

// The network layer's clock for the test: virtual time that moves by what
// the layer's threads sleep, and tells a waiting test each time it moves.
class SignallingNetClock : public platform::os::Clock {
 public:
  int64_t NowUs() const override { return nowUs_.load(); }
  void SleepUs(int64_t us) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      nowUs_.fetch_add(us);
    }
    moved_.notify_all();
    std::this_thread::yield();
  }
  // Waits until the layer's threads have slept the clock to `ms`; false
  // after 10 s of real time.
  bool WaitUntilMs(int64_t ms) {
    std::unique_lock<std::mutex> hold(lock_);
    return moved_.wait_for(hold, std::chrono::seconds(10), [&] { return NowMs() >= ms; });
  }

 private:
  std::atomic<int64_t> nowUs_{0};
  std::mutex lock_;
  std::condition_variable moved_;
};

// ---- the receive connection: the network layer on virtual time ----
struct Net {
  Net() : troxClock(10000 * 1000), recv(&lmrClock) {
    trox = new trox::TroxConnectionImpl(2, TROX_CONNECTION_RECV, false, &troxClock);
    recv.AttachTransport(2, trox, false);
    scratch.resize(1500);
  }
  platform::os::ManualClock troxClock;
  SignallingNetClock lmrClock;
  trox::TroxConnectionImpl* trox = nullptr;  // owned by recv
  Lumora::LmrTroxRecvConnectionImpl recv;
  std::vector<uint8_t> scratch;
  uint32_t packets = 0;
  int created = 0, deleted = 0;
  bool refuseCreate = false;
};
Net* g_net = nullptr;

std::shared_ptr<Lumora::LmrTroxDownStream> NetCreate(CRTCTroxRecvConnection*, uint32_t& id) {
  ++g_net->created;
  if (g_net->refuseCreate) {
    return nullptr;
  }
  return g_net->recv.CreateStream(id);
}
int32_t NetDelete(CRTCTroxRecvConnection*, uint32_t id) {
  ++g_net->deleted;
  return g_net->recv.DeleteStream(id);
}
// A socket read: copied first (the transport edits packets in place), and
// every third packet one 3 ms processing turn of the transport.
void NetInput(CRTCTroxRecvConnection*, uint32_t id, const uint8_t* data, uint32_t length,
              uint32_t kind, uint32_t) {
  if (length > g_net->scratch.size()) {
    return;
  }
  memcpy(g_net->scratch.data(), data, length);
  Lumora::LmrPacket packet;
  packet.data = g_net->scratch.data();
  packet.length = length;
  packet.packetType = kind;
  g_net->recv.InputPacket(id, packet);
  if (++g_net->packets % 3 == 0) {
    g_net->trox->Process(nullptr, 0xFFFFFFFFu);
    g_net->troxClock.AdvanceMs(3);
  }
}
uint32_t NetId(const CRTCTroxRecvConnection*) { return 2; }
const RtcRecvConnectionOps kNetOps = {
    .createStream = NetCreate,
    .deleteStream = NetDelete,
    .inputPacket = NetInput,
    .connectionId = NetId,
};

struct TrackNotice {
  uint32_t type;
  uint32_t words[4];
};
std::vector<TrackNotice>* g_notices = nullptr;
void RecordNotice(uint32_t type, const void* record, uint32_t length) {
  TrackNotice notice = {type, {}};
  memcpy(notice.words, record, length < sizeof(notice.words) ? length : sizeof(notice.words));
  g_notices->push_back(notice);
}

std::vector<uint32_t>* g_alarms = nullptr;
void RecordEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (g_alarms != nullptr && event->eventId == kRtcEventVideoAlarm &&
      event->length == sizeof(RtcVideoAlarm)) {
    g_alarms->push_back(static_cast<const RtcVideoAlarm*>(event->data)->uiAlarmId);
  }
}

// Any non-null value: every connection call goes through kNetOps.
CRTCTroxRecvConnection* FakeConnection() {
  static int tag = 0;
  return reinterpret_cast<CRTCTroxRecvConnection*>(&tag);
}

class VideoDownStreamTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engine = &engine;
    g_net = &net;
    g_notices = &notices;
    g_alarms = &alarms;
    api = *OxeVideoDefaultEngine();
    api.Decoder_Create_Ex = FakeCreateEx;
    api.Decoder_SetParams = FakeSetParams;
    api.Decoder_Start = FakeStart;
    api.Decoder_Stop = FakeStop;
    api.Decoder_Delete = FakeDelete;
    api.Decoder_InputData = FakeInput;
    api.Decoder_EnableCaculateFreezeTime = FakeFreeze;
    api.Engine_SetMsgCallback = FakeAccept;
    api.DFX_SetHookCallback = FakeHook;
    OxeVideoSetEngineForTesting(&api);
    // Codec queries wait up to three seconds for a configuration that was
    // never loaded; load it (from the fake engine) first.
    CRTCVideoCodecConfigSingleton::LoadCodecConfigWhenInit();
    RtcSetRecvConnectionOpsForTesting(&kNetOps);
    RtcDownStreamSetTrackNotifyForTesting(RecordNotice);
    MEDIA_SetCallback(RecordEvent, 0);
  }
  void TearDown() override {
    MEDIA_SetCallback(nullptr, 0);
    RtcDownStreamSetTrackNotifyForTesting(nullptr);
    RtcSetRecvConnectionOpsForTesting(nullptr);
    OxeVideoSetEngineForTesting(nullptr);
    g_alarms = nullptr;
    g_notices = nullptr;
    g_net = nullptr;
    g_engine = nullptr;
  }
  void SetBasic(CRTCVideoDownStream* track, CRTCTroxRecvConnection* connection) {
    VideoDownStreamBasicParams basic = {};
    basic.pusPayloadTypes = pts;
    basic.pusCodecKinds = kinds;
    basic.usPayloadCount = 2;
    basic.uiMainUpStreamSsrc = 0x61626364;
    basic.auiDecoderCallbackIds[0] = kRtcDecoderFormatNone;
    basic.auiDecoderCallbackIds[1] = kRtcDecoderFormatNone;
    basic.recvConnection = connection;
    ASSERT_EQ(track->SetDownStreamBasicParams(&basic), kRtcDownOk);
  }
  // One 3 ms turn of the transport, then at least one whole turn of the
  // track's frame thread (its sleeps move the layer's clock), so frames are
  // pulled as the jitter buffer releases them, however slowly the threads
  // are scheduled. Allocates nothing (the counted scopes use it).
  void Turn() {
    net.trox->Process(nullptr, 0xFFFFFFFFu);
    net.troxClock.AdvanceMs(3);
    const int64_t before = net.lmrClock.NowMs();
    ASSERT_TRUE(net.lmrClock.WaitUntilMs(before + 10)) << "the frame thread runs";
  }
  static VideoDownStreamParams Params(uint32_t ssrc, uint32_t width, uint32_t height) {
    VideoDownStreamParams params = {};
    params.uiSsrc = ssrc;
    params.uiWidth = width;
    params.uiHeight = height;
    params.uiRenderStreamId = 42;
    return params;
  }

  Engine engine;
  Net net;
  OxeVideoEngineApi api;
  std::vector<TrackNotice> notices;
  std::vector<uint32_t> alarms;
  uint16_t pts[kRtcDownMaxPayloads] = {kPt, 98};
  uint16_t kinds[kRtcDownMaxPayloads] = {kRtcDownCodecH264, kRtcDownCodecH265};
};

TEST_F(VideoDownStreamTrackTest, SentFramesReachTheDecoderThroughTheNetworkLayer) {
  CRTCVideoDownStream track;
  SetBasic(&track, FakeConnection());
  VideoDownStreamParams params = Params(kSsrc, 1280, 720);
  VideoDownTrackCreateInfo created = {};
  ASSERT_EQ(track.OpenDownStream(&params, &created), kRtcDownOk);
  EXPECT_EQ(created.uiRenderStreamId, 42u) << "the render stream id is handed back";
  EXPECT_EQ(engine.created.ulStreamId, 42u) << "and given to the decoder channel";
  ASSERT_EQ(engine.params.size(), 2u) << "one decoder parameter call per payload type";
  EXPECT_EQ(engine.params[0].uiPayloadType, kPt);
  EXPECT_EQ(engine.params[0].eCodecType, OXE_V_DECODER_H264_SW);
  EXPECT_EQ(engine.params[1].eCodecType, OXE_V_DECODER_H265_SW);
  EXPECT_EQ(engine.params[0].uiMaxWidth, 1280u);
  EXPECT_EQ(track.IsDecoderStarted(), 1u);
  EXPECT_EQ(track.GetCodecTypeByPayloadType(98), kRtcDownCodecH265);
  EXPECT_EQ(track.GetCodecTypeByPayloadType(99), -1) << "an unknown payload type";

  // Frame by frame at 30 fps, as a network would deliver them.
  lmr_roads::SendRoad sender;
  sender.Prepare(40, 20);
  for (uint32_t i = 0; i < 40; ++i) {
    const size_t before = sender.packets.size();
    sender.SendFrame(i);
    for (size_t p = before; p < sender.packets.size(); ++p) {
      const std::vector<uint8_t>& packet = sender.packets[p];
      EXPECT_EQ(track.InputRtpPacket(packet.data(), static_cast<uint32_t>(packet.size())),
                kRtcDownOk);
    }
    for (int turn = 0; turn < 11; ++turn) {
      Turn();
    }
  }
  ASSERT_GT(sender.packets.size(), 12u) << "the sender produced packets";
  for (int turn = 0; turn < 100; ++turn) {
    Turn();
  }
  // The sender's pacer (2 Mbit/s) still holds the tail of the burst; what
  // it let out must all be decoded: two groups of pictures here.
  EXPECT_GE(engine.frames.load(), 21)
      << "frames decoded: " << engine.frames.load() << " packets " << sender.packets.size() << " types " << ::testing::PrintToString(engine.frameTypes);
  {
    std::lock_guard<std::mutex> hold(engine.lock);
    EXPECT_EQ(engine.frameTypes[0], kRtcEngineFrameKey) << "the first frame is the key frame";
  }

  EXPECT_EQ(track.CloseDownStream(), kRtcDownOk);
  EXPECT_EQ(track.GetSsrc(), 0u) << "closed";
  EXPECT_EQ(engine.stops, 1) << "decoder stopped";
  EXPECT_EQ(engine.deletes, 1) << "decoder deleted";
  EXPECT_EQ(net.deleted, 1) << "the library stream left the connection";
  EXPECT_EQ(track.InputRtpPacket(sender.packets[0].data(), 20), kRtcDownErr)
      << "a closed track takes no packets";
}

TEST_F(VideoDownStreamTrackTest, PacketEntryAllocatesNothingAfterWarmUp) {
  CRTCVideoDownStream track;
  SetBasic(&track, FakeConnection());
  VideoDownStreamParams params = Params(kSsrc, 1280, 720);
  ASSERT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownOk);
  // Frames as a network delivers them: each frame's packets, then the
  // transport turns of its 33 ms, so the jitter buffer holds what a call
  // holds and its pools stop growing after the warm-up.
  lmr_roads::SendRoad sender;
  sender.Prepare(120, 60);
  auto deliver = [&](uint32_t frame) {
    const size_t before = sender.packets.size();
    sender.SendFrame(frame);
    for (size_t p = before; p < sender.packets.size(); ++p) {
      track.InputRtpPacket(sender.packets[p].data(),
                           static_cast<uint32_t>(sender.packets[p].size()));
    }
    for (int turn = 0; turn < 11; ++turn) {
      Turn();
    }
  };
  for (uint32_t i = 0; i < 240; ++i) {
    deliver(i);
  }
  size_t allocations = 0;
  const int framesBefore = engine.frames.load();
  {
    // This thread's share: the track's entry, the receive connection and
    // the transport's turns (the frame thread is not counted here; the
    // glue's tests count the frame path). The sender's own copies of its
    // packets are made outside the scope.
    for (uint32_t i = 240; i < 300; ++i) {
      const size_t before = sender.packets.size();
      sender.SendFrame(i);
      rtc_testing::AllocScope scope;
      for (size_t p = before; p < sender.packets.size(); ++p) {
        track.InputRtpPacket(sender.packets[p].data(),
                             static_cast<uint32_t>(sender.packets[p].size()));
      }
      for (int turn = 0; turn < 11; ++turn) {
        Turn();
      }
      allocations += scope.Count();
    }
  }
  EXPECT_EQ(allocations, 0u) << "allocations on the packet entry";
  EXPECT_GT(engine.frames.load(), framesBefore) << "frames came out meanwhile";
  track.CloseDownStream();
}

TEST_F(VideoDownStreamTrackTest, OpenRefusesBadAndRepeatedRequests) {
  CRTCVideoDownStream track;
  SetBasic(&track, FakeConnection());
  LogCapture log;
  struct Case {
    const char* name;
    VideoDownStreamParams params;
  };
  const Case cases[] = {
      {"no SSRC", Params(0, 640, 360)},
      {"no width", Params(kSsrc, 0, 360)},
      {"no height", Params(kSsrc, 640, 0)},
  };
  EXPECT_EQ(track.OpenDownStream(nullptr, nullptr), kRtcDownRefused) << "no params";
  for (const Case& c : cases) {
    EXPECT_EQ(track.OpenDownStream(&c.params, nullptr), kRtcDownRefused) << c.name;
  }
  EXPECT_EQ(engine.creates, 0) << "no decoder was created for refused requests";

  VideoDownStreamParams params = Params(kSsrc, 640, 360);
  ASSERT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownOk);
  EXPECT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownRefused) << "same SSRC again";
  EXPECT_TRUE(log.Contains("the ssrc is already exist. Should call update instead."));
  VideoDownStreamParams other = Params(kSsrc + 1, 640, 360);
  EXPECT_EQ(track.OpenDownStream(&other, nullptr), kRtcDownRefused)
      << "another SSRC over an open track";
  EXPECT_EQ(net.created, 1) << "no second library stream";
  EXPECT_EQ(track.GetSsrc(), kSsrc) << "the open track keeps its SSRC";
  track.CloseDownStream();
  EXPECT_EQ(track.OpenDownStream(&other, nullptr), kRtcDownOk) << "after closing";
  track.CloseDownStream();
}

TEST_F(VideoDownStreamTrackTest, FailedOpenLeavesNothingBehind) {
  struct Case {
    const char* name;
    int32_t createResult;
    int32_t startResult;
    bool refuseStream;
    bool alarm;
    int deletes;
  };
  const Case cases[] = {
      {"decoder refused", 0xF00007, 0, false, true, 0},
      {"library stream refused", 0, 0, true, false, 1},
      {"decoder start refused", 0, 0xF00003, false, false, 1},
  };
  for (const Case& c : cases) {
    engine.createResult = c.createResult;
    engine.startResult = c.startResult;
    engine.deletes = 0;
    net.refuseCreate = c.refuseStream;
    net.deleted = 0;
    alarms.clear();
    CRTCVideoDownStream track;
    SetBasic(&track, FakeConnection());
    VideoDownStreamParams params = Params(kSsrc, 640, 360);
    EXPECT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownRefused) << c.name;
    EXPECT_EQ(track.GetDecoder(), nullptr) << c.name << ": no decoder left";
    EXPECT_EQ(track.GetTroxDownStream(), nullptr) << c.name << ": no library stream left";
    EXPECT_EQ(engine.deletes, c.deletes) << c.name << ": decoder channels deleted";
    EXPECT_EQ(!alarms.empty() && alarms[0] == kRtcAlarmCreateDecoder, c.alarm)
        << c.name << ": alarm 502";
    EXPECT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownRefused)
        << c.name << ": the SSRC stays until the track is closed";
    track.CloseDownStream();
  }
}

// A track its owner forgets to close must not leave its decoder channel
// or its network stream (with the frame thread that delivers to the track)
// behind.
TEST_F(VideoDownStreamTrackTest, DestroyingAnOpenTrackReleasesItsDecoderAndNetworkStream) {
  {
    CRTCVideoDownStream track;
    SetBasic(&track, FakeConnection());
    VideoDownStreamParams params = Params(kSsrc, 640, 360);
    ASSERT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownOk);
    ASSERT_EQ(net.created, 1);
  }
  EXPECT_EQ(engine.stops, 1) << "decoder stopped";
  EXPECT_EQ(engine.deletes, 1) << "decoder channel deleted";
  EXPECT_EQ(net.deleted, 1) << "the library stream left the connection";
}

TEST_F(VideoDownStreamTrackTest, ZeroStreamsAreWidenedAndRenderedUnderTheirOwnId) {
  struct Case {
    uint32_t width, height, isZero;
    uint32_t openedWidth, openedHeight, streamId;
  };
  const Case cases[] = {
      {320, 180, 1, 640, 360, kRtcDownZeroStreamId},
      {800, 450, 1, 800, 450, kRtcDownZeroStreamId},
      {300, 100, 1, 640, 200, kRtcDownZeroStreamId},  // 640 / 300 = 2 first
      {320, 180, 0, 320, 180, 42},
  };
  for (const Case& c : cases) {
    CRTCVideoDownStream track;
    SetBasic(&track, FakeConnection());
    VideoDownStreamParams params = Params(kSsrc, c.width, c.height);
    params.isZero = c.isZero;
    VideoDownTrackCreateInfo created = {};
    ASSERT_EQ(track.OpenDownStream(&params, &created), kRtcDownOk);
    EXPECT_EQ(track.GetWidth(), c.openedWidth) << c.width << "x" << c.height << " zero " << c.isZero;
    EXPECT_EQ(track.GetHeight(), c.openedHeight) << c.width << "x" << c.height << " zero " << c.isZero;
    EXPECT_EQ(created.uiRenderStreamId, c.streamId) << "render stream id";
    track.CloseDownStream();
  }
}

TEST_F(VideoDownStreamTrackTest, KeyFrameRequestsAreReportedThenFlushedOnClose) {
  CRTCVideoDownStream track;
  SetBasic(&track, FakeConnection());
  VideoDownStreamParams params = Params(kSsrc, 640, 360);
  ASSERT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownOk);
  for (int i = 0; i < 25; ++i) {
    track.NotifySendIdrRequest(7);
  }
  track.NotifySendIdrRequest(8);
  ASSERT_EQ(notices.size(), 21u) << "counts 1 to 20 of reason 7 and count 1 of reason 8";
  for (uint32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(notices[i].type, kRtcTrackIdrRequest);
    EXPECT_EQ(notices[i].words[1], 7u) << "reason";
    EXPECT_EQ(notices[i].words[2], kSsrc) << "SSRC";
    EXPECT_EQ(notices[i].words[3], i + 1) << "count";
  }
  notices.clear();
  track.NotifyJbReinit(3);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].type, kRtcTrackJbReinit);
  EXPECT_EQ(notices[0].words[0], 3u) << "count first";
  EXPECT_EQ(notices[0].words[1], kSsrc) << "then the SSRC";

  notices.clear();
  track.CloseDownStream();
  ASSERT_EQ(notices.size(), 1u) << "only the unreported count is flushed";
  EXPECT_EQ(notices[0].words[1], 7u) << "reason";
  EXPECT_EQ(notices[0].words[3], 25u) << "last count";
}

TEST_F(VideoDownStreamTrackTest, PacketsNeedAConnectionAndAnOpenTrack) {
  const uint8_t packet[20] = {0x80, kPt};
  CRTCVideoDownStream noConnection;
  LogCapture log;
  SetBasic(&noConnection, nullptr);
  EXPECT_TRUE(log.Contains("m_recvConnection is null!"));
  EXPECT_EQ(noConnection.InputRtpPacket(packet, sizeof(packet)), kRtcDownErr) << "no connection";
  VideoDownStreamParams params = Params(kSsrc, 640, 360);
  EXPECT_EQ(noConnection.OpenDownStream(&params, nullptr), kRtcDownRefused)
      << "opening needs the connection";

  CRTCVideoDownStream closed;
  SetBasic(&closed, FakeConnection());
  EXPECT_EQ(closed.InputRtcpPacket(packet, sizeof(packet)), kRtcDownErr) << "not open";
  EXPECT_EQ(net.packets, 0u) << "nothing reached the connection";
}

// The receive thread hands RTP to a track while the message thread closes
// and reopens it: the packet entry reads the network stream under the
// receive lock while closing writes it under the tables' lock, so the entry
// may read only the one word they share (ThreadSanitizer reported the
// stream pointer once). Packets after a close are refused.
TEST_F(VideoDownStreamTrackTest, PacketsMeetCloseAndReopenWithoutARace) {
  CRTCVideoDownStream track;
  SetBasic(&track, FakeConnection());
  VideoDownStreamParams params = Params(kSsrc, 640, 360);
  ASSERT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownOk);
  rtc_testing::Latch receiving(1);
  std::atomic<bool> running{true};
  std::thread receiver([&] {
    uint8_t packet[20] = {0x80, kPt};
    uint16_t sn = 0;
    do {
      packet[2] = static_cast<uint8_t>(sn >> 8);
      packet[3] = static_cast<uint8_t>(sn++);
      (void)track.InputRtpPacket(packet, sizeof(packet));
      receiving.CountDown();
    } while (running.load());
  });
  ASSERT_TRUE(receiving.Wait(rtc_testing::kPatienceMs));
  for (int i = 0; i < 20; ++i) {
    track.CloseDownStream();
    ASSERT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownOk) << "reopening " << i;
  }
  running = false;
  receiver.join();
  track.CloseDownStream();
  const uint8_t late[20] = {0x80, kPt};
  EXPECT_EQ(track.InputRtpPacket(late, sizeof(late)), kRtcDownErr) << "a closed track";
}

// The owner recreates a track (a changed combined view) by closing it,
// giving it its basic parameters again and opening it, while the receive
// paths still hand packets to the track whose SSRC they matched before
// the close (and sender reports to every track, open or not).
TEST_F(VideoDownStreamTrackTest, PacketsMeetTheParametersOfARecreatedTrack) {
  CRTCVideoDownStream track;
  SetBasic(&track, FakeConnection());
  VideoDownStreamParams params = Params(kSsrc, 640, 360);
  ASSERT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownOk);
  rtc_testing::Latch receiving(1);
  std::atomic<bool> running{true};
  std::thread receiver([&] {
    uint8_t packet[20] = {0x80, kPt};
    uint16_t sn = 0;
    do {
      packet[2] = static_cast<uint8_t>(sn >> 8);
      packet[3] = static_cast<uint8_t>(sn++);
      (void)track.InputRtpPacket(packet, sizeof(packet));
      (void)track.InputRtcpPacket(packet, sizeof(packet));
      receiving.CountDown();
    } while (running.load());
  });
  ASSERT_TRUE(receiving.Wait(rtc_testing::kPatienceMs));
  for (int i = 0; i < 20; ++i) {
    track.CloseDownStream();
    SetBasic(&track, FakeConnection());
    ASSERT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownOk) << "recreating " << i;
  }
  running = false;
  receiver.join();
  track.CloseDownStream();
}

TEST_F(VideoDownStreamTrackTest, PayloadTablesHoldEighteenEntries) {
  uint16_t manyPts[kRtcDownMaxPayloads + 4];
  uint16_t manyKinds[kRtcDownMaxPayloads + 4] = {};
  for (uint16_t i = 0; i < kRtcDownMaxPayloads + 4; ++i) {
    manyPts[i] = static_cast<uint16_t>(100 + i);
  }
  VideoDownStreamBasicParams basic = {};
  basic.pusPayloadTypes = manyPts;
  basic.pusCodecKinds = manyKinds;
  basic.usPayloadCount = kRtcDownMaxPayloads + 4;
  basic.recvConnection = FakeConnection();
  CRTCVideoDownStream track;
  ASSERT_EQ(track.SetDownStreamBasicParams(&basic), kRtcDownOk);
  EXPECT_EQ(track.GetCodecTypeByPayloadType(100 + kRtcDownMaxPayloads - 1), kRtcDownCodecH264)
      << "the last entry that fits";
  EXPECT_EQ(track.GetCodecTypeByPayloadType(100 + kRtcDownMaxPayloads), -1)
      << "entries past the table are not kept";
}

TEST_F(VideoDownStreamTrackTest, UpdatesReachTheDecoderAndRenderFailuresKeepTheTrackOpen) {
  CRTCVideoDownStream track;
  SetBasic(&track, FakeConnection());
  VideoDownStreamParams params = Params(kSsrc, 640, 360);
  EXPECT_EQ(track.UpdateDownStream(&params), kRtcDownRefused) << "a closed track has no render";
  EXPECT_EQ(track.UpdateDownStream(nullptr), kRtcDownRefused) << "no params";

  int window = 0;
  params.hWindow = &window;
  ASSERT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownOk)
      << "a render that cannot be enabled does not fail the open";
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0], kRtcAlarmCreateRender) << "alarm 503";
  EXPECT_EQ(track.IsDecoderStarted(), 1u) << "the track stays open";

  params.uiFrameSkipMode = kRtcDecoderDropHalf;
  params.stCombineInfo.isCombine = 1;
  params.stCombineInfo.renderWidth = 320;
  EXPECT_NE(track.UpdateDownStream(&params), kRtcDownOk)
      << "the render's failure (the engine's code) comes back from the update";
  EXPECT_EQ(track.GetDecoder()->GetDropMode(), kRtcDecoderDropHalf) << "frame-skip mode applied";
  EXPECT_EQ(track.GetDecoder()->GetCombineInfo().renderWidth, 320u) << "combine place applied";
  EXPECT_EQ(track.GetSsrc(), kSsrc) << "still open after a failed update";

  EXPECT_EQ(track.UpdateDownStreamRtcpSsrc(0x61626364), kRtcDownOk) << "unchanged RTCP SSRC";
  EXPECT_EQ(track.UpdateDownStreamRtcpSsrc(0x71727374), kRtcDownOk) << "a new RTCP SSRC";
  OxeDecChrStatistics engineStats;
  Lumora::LmrDownStreamStatistics layerStats;
  EXPECT_EQ(track.GetRecvStatistics(&engineStats, nullptr), kRtcDownErr) << "one output missing";
  track.CloseDownStream();
  EXPECT_EQ(track.UpdateDownStreamRtcpSsrc(0x01020304), kRtcDownErr) << "a closed track";
  EXPECT_EQ(track.GetRecvStatistics(&engineStats, &layerStats), kRtcDownErr) << "no decoder";
}

TEST_F(VideoDownStreamTrackTest, FreezeTimeFollowsTheSendersCamera) {
  CRTCVideoDownStream track;
  EXPECT_EQ(track.UpdateCameraStatus(1), kRtcDownErr) << "no decoder yet";
  SetBasic(&track, FakeConnection());
  VideoDownStreamParams params = Params(kSsrc, 640, 360);
  ASSERT_EQ(track.OpenDownStream(&params, nullptr), kRtcDownOk);
  engine.freeze.clear();
  track.UpdateCameraStatus(1);
  track.NotifyUserStreamType(2);
  track.SetStreamStatus(0);
  track.UpdateCameraStatus(0);
  track.SetEnableRecvRemoteStream(true);
  EXPECT_EQ(engine.freeze, (std::vector<uint32_t>{1, 1, 1, 0, 0}))
      << "only the camera state decides";
  track.CloseDownStream();
}

}  // namespace
}  // namespace rtc_video_down_stream_test
