// Calls out of the video network layer run without its locks.
//
// The media object below takes its own lock in every callback, and the
// media layer also holds that lock when it calls the network layer (to
// register, reconfigure or delete). Each path is run both ways round on
// one thread: a network-layer lock held across the call out would make
// the two orders a lock-order inversion (ThreadSanitizer reports it), and
// a callback that calls back into its caller (re-registering itself, as a
// media object does while it reconfigures) would block on a lock its own
// thread holds. A path that deadlocks fails after the bound.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "transport/lumora/lmr_trox_down_stream_impl.h"
#include "transport/lumora/lmr_trox_recv_connection_impl.h"
#include "transport/lumora/lmr_trox_send_connection_impl.h"
#include "transport/lumora/tests/lmr_log_capture.h"
#include "transport/lumora/tests/lmr_recording_trox_stream.h"
#include "transport/lumora/tests/lmr_test_packet.h"
#include "transport/trox/tests/trox_loopback.h"
#include "transport/trox/trox_connection_impl.h"

namespace lmr_callouts_test {
namespace {

using Bytes = std::vector<uint8_t>;

// A media-layer object: one lock of its own, taken in every callback;
// `inside` runs under it (a call back into the network layer).
class MediaObject : public Lumora::LmrSendConnectionDataCallback,
                    public Lumora::LmrRecvConnectionDataCallback,
                    public Lumora::LmrRecvConnectionEventCallback,
                    public Lumora::LmrUpStreamEventCallback,
                    public Lumora::LmrDownStreamEventCallback,
                    public Lumora::LmrDownStreamDataCallback,
                    public Lumora::LmrPayloadEncrypt,
                    public Lumora::LmrPayloadDecrypt {
 public:
  int32_t OnSendPacket(uint32_t, uint32_t, const Lumora::LmrPacket&) override { return Enter(); }
  void NotifyBandwidth(const BweChangeInfo&, uint32_t) override { Enter(); }
  void NotifyBitrate(uint32_t, uint32_t) override { Enter(); }
  void NotifyDropFrame() override { Enter(); }
  void NotifySrRrStatistics(uint32_t, uint32_t, uint32_t, uint32_t) override {
    ++reports;
    Enter();
  }
  void NotifyUserStreamType(uint32_t) override { Enter(); }
  void NotifyJbUsedLevel(int32_t) override { Enter(); }
  void OnProcessedData(const Lumora::LmrProcessedFrame&) override { Enter(); }
  int32_t EncryptPayload(Lumora::LmrPayloadData&) override {
    ++hooks;
    return Enter();
  }
  int32_t DecryptPayload(Lumora::LmrPayloadData&) override {
    ++hooks;
    return Enter();
  }

  int32_t Enter() {
    std::lock_guard<std::mutex> hold(lock);
    ++calls;
    if (inside) inside();
    return 0;
  }

  std::mutex lock;
  std::function<void()> inside;
  std::atomic<int> calls{0};
  std::atomic<int> hooks{0};
  std::atomic<int> reports{0};
};

// Runs `fn` on a thread of its own and waits for it with the bound. A
// deadlock leaves that thread blocked on this test's objects: the run ends
// here rather than going on with them.
void FinishesOrAbort(const char* name, const std::function<void()>& fn) {
  auto done = std::make_shared<rtc_testing::Latch>(1);
  std::thread worker([fn, done] {
    fn();
    done->CountDown();
  });
  if (!done->Wait(rtc_testing::kPatienceMs)) {
    std::fprintf(stderr, "%s: deadlock, a lock was held across the call out\n", name);
    std::fflush(stderr);
    std::abort();
  }
  worker.join();
}

using lmr_test::Packet;


TroxPacketInfo RtcpInfo(Bytes& rtcp) {
  TroxPacketInfo info;
  info.data = rtcp.data();
  info.length = static_cast<uint32_t>(rtcp.size());
  info.isRtcp = 1;
  return info;
}

// The camera stream, with end-to-end encryption (the encrypt hook's path).
Lumora::LmrUpRtpParam UpParam() {
  Lumora::LmrUpRtpParam p = lmr_test::MainUpParam();
  p.enableE2EE = 1;
  return p;
}

// Both connections over real transport connections on manual clocks, with
// one stream each, every callback registered to the media object.
class CalloutTest : public ::testing::Test {
 protected:
  CalloutTest() : log(Lumora::kLmrLogOff), troxClock(10000 * 1000), send(&lmrClock), recv(&lmrClock) {
    EXPECT_EQ(send.AttachTransport(
                  1, new trox::TroxConnectionImpl(1, TROX_CONNECTION_SEND, false, &troxClock)),
              0);
    EXPECT_EQ(recv.AttachTransport(
                  2, new trox::TroxConnectionImpl(2, TROX_CONNECTION_RECV, false, &troxClock),
                  false),
              0);
    uint32_t id = 0;
    up = send.CreateStream(id);
    Lumora::LmrUpRtpParam p = UpParam();
    EXPECT_EQ(up->SetRtpParam(p), 0);
    up->RegisterEventCallback(UpEvents(), &media);
    up->RegisterPayloadEncrypt(&media);
    down = recv.CreateStream(id);
    down->RegisterEventCallback(DownEvents(), &media);
    send.RegisterDataCallback(&media);
    recv.RegisterDataCallback(&media);
    recv.RegisterEventCallback(ConnectionEvents(), &media);
  }
  ~CalloutTest() override {
    up->RegisterEventCallback(Lumora::LmrUpStreamEventEnabled{}, nullptr);
    up->RegisterPayloadEncrypt(nullptr);
    down->RegisterEventCallback(Lumora::LmrDownStreamEventEnabled{}, nullptr);
    send.RegisterDataCallback(nullptr);
    recv.RegisterDataCallback(nullptr);
    recv.RegisterEventCallback(Lumora::LmrConnectionEventEnabled{}, nullptr);
  }

  static Lumora::LmrUpStreamEventEnabled UpEvents() {
    Lumora::LmrUpStreamEventEnabled on{};
    on.enableBitrateNotify = 1;
    on.enableDropFrameNotify = 1;
    return on;
  }
  static Lumora::LmrDownStreamEventEnabled DownEvents() {
    Lumora::LmrDownStreamEventEnabled on{};
    on.enableUserStreamTypeNotify = 1;
    return on;
  }
  static Lumora::LmrConnectionEventEnabled ConnectionEvents() {
    Lumora::LmrConnectionEventEnabled on{};
    on.enableBandwidthChangeNotify = 1;
    return on;
  }

  // The media layer's order: its own lock, then the network layer.
  void UnderMediaLock(const std::function<void()>& call) {
    std::lock_guard<std::mutex> hold(media.lock);
    call();
  }

  lmr_test::ScopedLmrLog log;
  platform::os::ManualClock troxClock;
  platform::os::ManualClock lmrClock{0, platform::os::ManualClock::kSleepAdvances};
  MediaObject media;
  Lumora::LmrTroxSendConnectionImpl send;
  Lumora::LmrTroxRecvConnectionImpl recv;
  std::shared_ptr<Lumora::LmrTroxUpStream> up;
  std::shared_ptr<Lumora::LmrTroxDownStream> down;
};

TEST_F(CalloutTest, EveryPathCallsOutWithoutTheLayersLocks) {
  Bytes rtcp = {0x80, 201, 0, 1, 0x61, 0x62, 0x63, 0x64};
  // Padding block carrying stream type 2.
  Bytes typed = {0xA0, 96, 0, 1, 0, 0, 0, 9, 0, 0, 0x12, 0x34, 1, 2, 3, 0xBE, 0xDE, 0x21, 2, 5};
  Bytes untyped = {0x80, 96, 0, 2, 0, 0, 0, 9, 0, 0, 0x12, 0x34, 1, 2, 3};
  // A receiver report with one block about the up stream's SSRC.
  Bytes report = {0x81, 201, 0, 7, 0, 0, 0x56, 0x78, 0, 0, 0x12, 0x34, 25, 0, 0, 3,
                  0, 0, 0, 100, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0};
  // A key frame the sender-side analysis accepts (encryption turns it on).
  trox_loopback::StreamSource source(TROX_CODEC_H264, 3000, 1000, 5);
  std::vector<uint8_t> frame = source.Next(true).data;
  struct Path {
    const char* name;
    // What the media layer calls while holding its lock.
    std::function<void()> mediaCall;
    // What makes the network layer call the media object.
    std::function<void()> trigger;
    // What counts the calls this path makes.
    std::atomic<int>* witness;
  };
  const Path paths[] = {
      {"send connection packet output",
       [&] { send.RegisterDataCallback(&media); },
       [&] {
         const TroxPacketInfo info = RtcpInfo(rtcp);
         send.SendPacket(1, 1, info);
       },
       &media.calls},
      {"send connection drop-frame notice",
       [&] {
         uint32_t id = 0;
         auto extra = send.CreateStream(id);
         send.DeleteStream(id);
       },
       [&] {
         TroxPacingStatus status;
         status.cachedBytes = 10000000;
         status.count = 1;
         status.streams[0] = {1, 800, 5000000};
         send.NotifyPacingStatus(1, status);
       },
       &media.calls},
      {"up stream bit-rate notice",
       [&] { up->Stop(); },
       [&] { up->SetBandwidth(500, 600); },
       &media.calls},
      {"up stream encrypt hook",
       [&] { up->RegisterPayloadEncrypt(&media); },
       [&] {
         up->Start();
         up->SetBandwidth(500, 600);
         Lumora::LmrFrameInfo f{};
         f.data = frame.data();
         f.length = static_cast<uint32_t>(frame.size());
         f.timestamp = 9000;
         f.frameType = 1;
         f.width = 1280;
         f.height = 720;
         EXPECT_EQ(up->InputFrame(f), 0);
         up->Stop();
       },
       &media.hooks},
      {"send connection received report",
       [&] {
         uint32_t id = 0;
         auto extra = send.CreateStream(id);
         send.DeleteStream(id);
       },
       [&] {
         up->SetBandwidth(500, 600);
         send.InputPacket(1, Packet(report, Lumora::LMR_PACKET_RTCP));
       },
       &media.reports},
      {"receive connection packet output",
       [&] { recv.RegisterDataCallback(&media); },
       [&] {
         const TroxPacketInfo info = RtcpInfo(rtcp);
         recv.SendPacket(2, 1, info);
       },
       &media.calls},
      {"receive connection bandwidth notice",
       [&] { recv.RegisterEventCallback(ConnectionEvents(), &media); },
       [&] { recv.NotifyBandwidth(BweChangeInfo{}, 2, 500); },
       &media.calls},
      {"down stream padding item",
       [&] {
         down->RegisterEventCallback(DownEvents(), &media);
         uint32_t id = 0;
         recv.CreateStream(id);
         recv.DeleteStream(id);
       },
       [&] {
         recv.InputPacket(1, Packet(typed, Lumora::LMR_PACKET_RTP));
         recv.InputPacket(1, Packet(untyped, Lumora::LMR_PACKET_RTP));
       },
       &media.calls},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    UnderMediaLock(path.mediaCall);
    const int before = path.witness->load();
    FinishesOrAbort(path.name, path.trigger);
    EXPECT_GT(path.witness->load(), before) << path.name << ": the media object was not called";
    // Again, with the callback calling back into the layer that called it.
    media.inside = path.mediaCall;
    FinishesOrAbort(path.name, path.trigger);
    media.inside = nullptr;
  }
}

class DecoderSide : public ::testing::Test {
 protected:
  DecoderSide() : log(Lumora::kLmrLogOff), clock(100000), stream(2, 1, &fake, &clock) {}
  lmr_test::ScopedLmrLog log;
  platform::os::ManualClock clock{0, platform::os::ManualClock::kSleepAdvances};
  lmr_test::RecordingTroxStream fake;
  MediaObject media;
  Lumora::LmrTroxDownStreamImpl stream;
};

// The frame turn hands the frame to the decrypt hook and the decoder with
// no lock held: both may take the media object's lock, which the media
// layer holds while it swaps them.
TEST_F(DecoderSide, FrameTurnCallsTheHookAndTheDecoderWithoutLocks) {
  Lumora::LmrCodecPt map[] = {{96, TROX_CODEC_H264}};
  Lumora::LmrDownRtpParam p{};
  p.rtpSsrc = 0x2222;
  p.enableE2EE = 1;
  p.fecType = TROX_FEC_SEC3;
  p.streamType = 1;
  p.maxWidth = 64;
  p.maxHeight = 48;
  p.codecPtArrSize = 1;
  p.codecPtArr = map;
  ASSERT_EQ(stream.SetRtpParam(p), 0);
  {
    std::lock_guard<std::mutex> hold(media.lock);
    stream.RegisterDataOutputCallback(&media);
    stream.RegisterPayloadDecrypt(&media);
  }
  for (int round = 0; round < 2; ++round) {
    media.inside = round == 0 ? std::function<void()>() : [&] {
      stream.RegisterPayloadDecrypt(&media);
      stream.RegisterDataOutputCallback(&media);
    };
    fake.pendingFrame = {1, 2, 3};
    FinishesOrAbort("frame turn", [&] { EXPECT_TRUE(stream.GetFrameProcess()); });
  }
  media.inside = nullptr;
  EXPECT_EQ(media.calls.load(), 4) << "hook and decoder, twice";
}

// The transport's notices reach the down stream on its threads while the
// media layer re-registers: the callback is read and called consistently
// (ThreadSanitizer reported the unlocked read before).
TEST_F(DecoderSide, NoticesRaceFreeWithRegistration) {
  std::atomic<bool> noticing{true};
  rtc_testing::Latch started(1);
  std::thread transport([&] {
    do {
      stream.NotifyJbUsedLevel(3);
      started.CountDown();
    } while (noticing.load());
  });
  ASSERT_TRUE(started.Wait(rtc_testing::kPatienceMs));
  Lumora::LmrDownStreamEventEnabled on{};
  for (int i = 0; i < 200; ++i) {
    stream.RegisterEventCallback(on, &media);
    stream.RegisterEventCallback(on, nullptr);
  }
  const int seen = media.calls.load();
  noticing = false;
  transport.join();
  EXPECT_EQ(media.calls.load(), seen) << "a notice reached a callback after its deregistration";
}

}  // namespace
}  // namespace lmr_callouts_test
