// Frames through the whole video network layer: an up stream on a send
// connection, its packets carried over a simulated lossy network into a
// receive connection and its down stream, and the peer's RTCP carried back.
// Everything runs on virtual time: the connections are given transport
// connections on a manual clock and no process threads, and the test runs
// their 3 ms turns and the down stream's frame turns itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "transport/lumora/lmr_trox_recv_connection_impl.h"
#include "transport/lumora/lmr_trox_send_connection_impl.h"
#include "transport/lumora/tests/lmr_layer_roads.h"
#include "transport/lumora/tests/lmr_log_capture.h"
#include "transport/trox/tests/trox_loopback.h"
#include "transport/trox/trox_connection_impl.h"

namespace lmr_end_to_end_test {

using Bytes = std::vector<uint8_t>;
using trox_loopback::EncodedFrame;
using trox_loopback::Loopback;
using trox_loopback::StreamSource;

// The up stream sends under kSendSsrc and the down stream is configured to receive that same
// value, so the two settings must stay equal. kRecvSsrc is the down stream's own RTCP source.
constexpr uint32_t kSendSsrc = 0x51525354;
constexpr uint32_t kRecvSsrc = 0x61626364;
// Eight different bytes, so a truncated or byte-swapped id cannot compare equal at the receiver.
constexpr uint64_t kUserStreamId = 0x1122334455667788ull;

// One direction of the network: packets copied when sent, delivered after
// `delayMs`; RTP lost at random at `lossRate`.
class Wire {
 public:
  struct Packet {
    // Absolute time on the wire's clock, not a remaining delay.
    uint64_t dueMs;
    Bytes bytes;
    uint32_t packetType;
    uint32_t streamId;
  };
  // The fixed seed makes a run draw the same random sequence again, so a failing loss pattern can
  // be repeated.
  Wire(platform::os::Clock* clock, uint32_t delayMs, uint32_t seed)
      : clock_(clock), delayMs_(delayMs), rng_(seed) {}

  void Carry(uint32_t streamId, const Lumora::LmrPacket& packet) {
    // Type 0 is RTP; other packets skip the loss draw, so RTCP gets through even on a lossy wire.
    // The draw lies in [0, 1), so a rate of 0.0 loses nothing.
    if (packet.packetType == 0) {
      ++rtpSent;
      if (std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < lossRate) {
        ++rtpLost;
        return;
      }
    }
    // The bytes are copied because the sender's buffer is only borrowed for this call. A packet
    // carried at time T with a 20 ms delay is due at T+20 and, with 3 ms turns, is handed over at
    // T+21.
    queue_.push_back({static_cast<uint64_t>(clock_->NowMs()) + delayMs_, Bytes(packet.data, packet.data + packet.length),
                      packet.packetType, streamId});
  }

  // Packets due now, handed to `deliver` (stream id, packet).
  template <typename Deliver>
  void DeliverDue(Deliver deliver) {
    // Looking at the front alone is enough: the delay is constant and the clock only moves
    // forward, so the queue is already in due order. A per-packet delay would break this.
    while (!queue_.empty() && queue_.front().dueMs <= static_cast<uint64_t>(clock_->NowMs())) {
      // The packet leaves the queue before the call, so `p` owns the bytes that packet.data points
      // at until `deliver` returns, and a Carry made from inside `deliver` meets a consistent
      // queue.
      Packet p = std::move(queue_.front());
      queue_.pop_front();
      Lumora::LmrPacket packet;
      packet.data = p.bytes.data();
      packet.length = static_cast<uint32_t>(p.bytes.size());
      packet.packetType = p.packetType;
      deliver(p.streamId, packet);
    }
  }

  // A fraction from 0 to 1, set after construction; rtpSent below also counts the packets that are
  // then lost.
  double lossRate = 0.0;
  uint32_t rtpSent = 0;
  uint32_t rtpLost = 0;

 private:
  platform::os::Clock* clock_;
  uint32_t delayMs_;
  std::mt19937 rng_;
  std::deque<Packet> queue_;
};

class SendSide : public Lumora::LmrSendConnectionDataCallback {
 public:
  explicit SendSide(Wire* wire) : wire_(wire) {}
  int32_t OnSendPacket(uint32_t, uint32_t streamId, const Lumora::LmrPacket& packet) override {
    wire_->Carry(streamId, packet);
    // Success is reported for a lost packet too, so the sender can learn of a loss only from the
    // peer's RTCP.
    return 0;
  }

 private:
  Wire* wire_;
};

class RecvSide : public Lumora::LmrRecvConnectionDataCallback {
 public:
  explicit RecvSide(Wire* wire) : wire_(wire) {}
  int32_t OnSendPacket(uint32_t, uint32_t, const Lumora::LmrPacket& packet) override {
    // The receiver's RTCP is for the sender's single up stream.
    wire_->Carry(1, packet);
    return 0;
  }

 private:
  Wire* wire_;
};

// The count only grows; Run compares it with the value it last served to decide when a key frame
// is owed.
class KeyRequests : public Lumora::LmrUpStreamEventCallback {
 public:
  void NotifyReceivedIdrRequest(uint32_t) override { ++count; }
  void NotifyLtrEvent(const Lumora::LmrLtrEvent&) override {}
  void NotifyBitrate(uint32_t, uint32_t) override {}
  void NotifyDropFrame() override {}
  void NotifySrRrStatistics(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  uint32_t count = 0;
};

// Keeps the latest value of both notices. The initial zeros differ from the values the test
// expects, so a notice that never arrives fails the check.
class Identity : public Lumora::LmrDownStreamEventCallback {
 public:
  void NotifyUserDefinedStreamId(uint32_t, uint64_t id) override { userStreamId = id; }
  void NotifyUserStreamType(uint32_t type) override { streamType = type; }
  void NotifyCodecTypeChanged(uint32_t) override {}
  void NotifyJbReinitCount(int32_t) override {}
  void NotifyJbUsedLevel(int32_t) override {}
  void NotifyDecodeTimeTaken(int32_t) override {}
  void NotifySendIdrRequest(uint32_t) override {}
  void JbReinitDotdata(int32_t) override {}
  uint64_t userStreamId = 0;
  uint32_t streamType = 0;
};

// Compares every frame out with what went in under its timestamp, as the
// transport's own loopback does: parameter sets and slices byte-exact,
// delimiters and SEI aside.
class Frames : public Lumora::LmrDownStreamDataCallback {
 public:
  explicit Frames(TroxCodecType codec) : codec_(codec) {}
  void OnProcessedData(const Lumora::LmrProcessedFrame& frame) override {
    ++out;
    // A timestamp that was never recorded counts as corrupt, just like differing content, so an
    // invented frame cannot pass unnoticed.
    auto it = sent.find(frame.timestamp);
    if (it != sent.end() &&
        Coded(Loopback::Units(it->second.data(), it->second.size())) ==
            Coded(Loopback::Units(frame.data, frame.length))) {
      ++intact;
    } else {
      ++corrupt;
    }
  }
  // Takes the units by value because the kept ones are moved out; their order is preserved, so
  // reordered slices compare as different.
  std::vector<Bytes> Coded(std::vector<Bytes> units) const {
    std::vector<Bytes> kept;
    for (Bytes& u : units) {
      // An empty unit has no header byte to read below.
      if (u.empty()) continue;
      // H.265 keeps the unit type in bits 1 to 6 of the first byte, H.264 in the low five bits.
      // For example 0x40 gives H.265 type 32, a parameter set, and 0x67 gives H.264 type 7, also a
      // parameter set; both are kept.
      const uint32_t type = codec_ == TROX_CODEC_H265 ? (u[0] >> 1) & 0x3F : u[0] & 0x1F;
      // Types 35, 39 and 40 are the H.265 delimiter and the prefix and suffix SEI; 9 and 6 are the
      // H.264 delimiter and SEI.
      const bool aside = codec_ == TROX_CODEC_H265 ? (type == 35 || type == 39 || type == 40)
                                                   : (type == 9 || type == 6);
      if (!aside) kept.push_back(std::move(u));
    }
    return kept;
  }
  // Keyed by RTP timestamp and filled by Run with accepted frames only, so its size is the number
  // of frames that can be expected out.
  std::map<uint32_t, Bytes> sent;
  uint32_t out = 0;
  uint32_t intact = 0;
  uint32_t corrupt = 0;

 private:
  TroxCodecType codec_;
};

struct Call {
  TroxCodecType codec;
  TroxFecType fec;
  double loss;
};

// Member order matters here: the clocks, wires and callback objects are declared before the
// connections and streams that use them, so they are built first and destroyed last.
class LayerCall {
 public:
  explicit LayerCall(const Call& c)
      : troxClock_(10000 * 1000),
        forward_(&troxClock_, 20, 5),
        backward_(&troxClock_, 20, 6),
        sendSide_(&forward_),
        recvSide_(&backward_),
        frames_(c.codec),
        source_(c.codec, 30000, 7000, 3),
        send_(&lmrClock_),
        recv_(&lmrClock_) {
    // Only the forward wire carries the video, so the loss is set there; the backward wire keeps
    // its default of 0.0.
    forward_.lossRate = c.loss;
    // The raw pointers are kept after ownership passes to the connections, because Run has to turn
    // both transports itself. They must not be deleted here.
    sendTrox_ = new trox::TroxConnectionImpl(1, TROX_CONNECTION_SEND, false, &troxClock_);
    recvTrox_ = new trox::TroxConnectionImpl(2, TROX_CONNECTION_RECV, false, &troxClock_);
    EXPECT_EQ(send_.AttachTransport(1, sendTrox_), 0);
    EXPECT_EQ(recv_.AttachTransport(2, recvTrox_, false), 0);
    send_.RegisterDataCallback(&sendSide_);
    recv_.RegisterDataCallback(&recvSide_);
    Lumora::LmrBweParams bwe{};
    bwe.currBandwidth = 3000;
    bwe.miniBandwidth = 300;
    bwe.maxBandwidth = 6000;
    send_.SetBweParams(bwe);
    recv_.SetBweParams(bwe);

    uint32_t upId = 0;
    up_ = send_.CreateStream(upId);
    // The id must be 1 because RecvSide labels the returning RTCP with stream 1.
    EXPECT_EQ(upId, 1u);
    Lumora::LmrUpStreamEventEnabled upEvents{};
    upEvents.enableReceivedIdrRequestNotify = 1;
    up_->RegisterEventCallback(upEvents, &keyRequests_);
    Lumora::LmrUpRtpParam upParam{};
    upParam.ssrc = kSendSsrc;
    // Must match the payload type in the down stream's codec map below, which ties 96 to the same
    // codec.
    upParam.payloadType = 96;
    upParam.codecType = c.codec;
    upParam.fecType = c.fec;
    upParam.streamType = 1;
    upParam.enablePadding = 1;
    upParam.enableServiceStreamId = 1;
    EXPECT_EQ(up_->SetRtpParam(upParam), 0);
    // Items 1 and 2 are the padding ids of the user stream id and the stream type; the test later
    // expects both values in identity_.
    EXPECT_EQ(up_->CarryInfoInSendingPackets(1, 1, kUserStreamId), 0);
    EXPECT_EQ(up_->CarryInfoInSendingPackets(1, 2, 1), 0);
    EXPECT_EQ(up_->Start(), 0);
    up_->SetBandwidth(3000, 3000);

    uint32_t downId = 0;
    down_ = recv_.CreateStream(downId);
    EXPECT_EQ(downId, 1u);
    Lumora::LmrDownStreamEventEnabled downEvents{};
    downEvents.enableUserDefinedStreamIdNotify = 1;
    downEvents.enableUserStreamTypeNotify = 1;
    down_->RegisterEventCallback(downEvents, &identity_);
    down_->RegisterDataOutputCallback(&frames_);
    const Lumora::LmrCodecPt map[] = {{96, static_cast<int32_t>(c.codec)}};
    Lumora::LmrDownRtpParam downParam{};
    downParam.rtpSsrc = kSendSsrc;
    downParam.rtcpSsrc = kRecvSsrc;
    downParam.fecType = c.fec;
    downParam.streamType = 1;
    downParam.maxWidth = 1280;
    downParam.maxHeight = 720;
    downParam.codecPtArrSize = 1;
    downParam.codecPtArr = map;
    EXPECT_EQ(down_->SetRtpParam(downParam), 0);
  }

  // `count` frames at 30 fps and a drain, in 3 ms turns.
  void Run(uint32_t count) {
    auto* downImpl = static_cast<Lumora::LmrTroxDownStreamImpl*>(down_.get());
    uint32_t sent = 0;
    uint32_t served = 0;
    uint64_t nextFrameMs = troxClock_.NowMs();
    // For 90 frames this is 90 * 33 + 1500 = 4470 ms, or 1490 turns. The last 1500 ms send no new
    // frames and leave time for repairs over the 40 ms round trip.
    const uint64_t end = troxClock_.NowMs() + count * 33ull + 1500;
    bool pullTurn = false;
    while (static_cast<uint64_t>(troxClock_.NowMs()) < end) {
      if (sent < count && static_cast<uint64_t>(troxClock_.NowMs()) >= nextFrameMs) {
        // Several requests arriving between two frames are answered by one key frame, since
        // `served` jumps to the current count.
        const bool key = keyRequests_.count > served;
        served = keyRequests_.count;
        EncodedFrame f = source_.Next(key);
        Lumora::LmrFrameInfo info{};
        info.data = f.data.data();
        info.length = static_cast<uint32_t>(f.data.size());
        // 3000 ticks of the 90 kHz video clock are one frame at 30 fps, so the third frame gets
        // 96000. `sent` also advances for a refused frame, so timestamps stay unique.
        info.timestamp = 90000 + sent * 3000;
        // Follows what the source actually produced, not what was asked of it.
        info.frameType = f.key ? 1 : 2;
        info.width = 1280;
        info.height = 720;
        // Recording after the call is early enough: the wire holds the packets for 20 ms, so no
        // output can look for this timestamp yet.
        if (up_->InputFrame(info) == 0) frames_.sent[info.timestamp] = f.data;
        ++sent;
        nextFrameMs += 33;
      }
      // One turn runs in the direction of the data: the sender, the packets due at the receiver,
      // the receiver, then the RTCP due back at the sender. The receiver thus handles arrivals in
      // the same turn.
      sendTrox_->Process(nullptr, 0xFFFFFFFFu);
      forward_.DeliverDue([this](uint32_t streamId, Lumora::LmrPacket& p) {
        recv_.InputPacket(streamId, p);
      });
      recvTrox_->Process(nullptr, 0xFFFFFFFFu);
      backward_.DeliverDue([this](uint32_t streamId, Lumora::LmrPacket& p) {
        send_.InputPacket(streamId, p);
      });
      // Frame turns run on every second pass, four at a time. That is four per 6 ms against one
      // new frame per 33 ms, so frames held up by a loss can be caught up quickly.
      pullTurn = !pullTurn;
      if (pullTurn) {
        for (int i = 0; i < 4; ++i) downImpl->GetFrameProcess();
      }
      // The loop's end, the frame schedule and both wires depend on this step; without it the loop
      // would never finish.
      troxClock_.AdvanceMs(3);
    }
  }

  platform::os::ManualClock troxClock_;
  // Separate from troxClock_ and not advanced by Run.
  platform::os::ManualClock lmrClock_{0, platform::os::ManualClock::kSleepAdvances};
  Wire forward_;
  Wire backward_;
  SendSide sendSide_;
  RecvSide recvSide_;
  KeyRequests keyRequests_;
  Identity identity_;
  Frames frames_;
  StreamSource source_;
  trox::TroxConnectionImpl* sendTrox_ = nullptr;  // owned by send_
  trox::TroxConnectionImpl* recvTrox_ = nullptr;  // owned by recv_
  Lumora::LmrTroxSendConnectionImpl send_;
  Lumora::LmrTroxRecvConnectionImpl recv_;
  std::shared_ptr<Lumora::LmrTroxUpStream> up_;
  std::shared_ptr<Lumora::LmrTroxDownStream> down_;
};

TEST(LmrEndToEndTest, FramesComeOutByteExactThroughTheLayer) {
  const Call calls[] = {
      {TROX_CODEC_H264, TROX_FEC_SEC3, 0.0},
      {TROX_CODEC_H264, TROX_FEC_SEC3, 0.05},
      {TROX_CODEC_H265, TROX_FEC_RERS, 0.05},
  };
  for (const Call& c : calls) {
    const std::string name = std::string(c.codec == TROX_CODEC_H264 ? "H.264" : "H.265") +
                             (c.fec == TROX_FEC_SEC3 ? " SEC3 " : " RERS ") +
                             std::to_string(static_cast<int>(c.loss * 100)) + "% loss";
    LayerCall call(c);
    call.Run(90);
    // Counts accepted frames, so a frame refused by InputFrame is not expected at the output.
    const size_t sent = call.frames_.sent.size();
    std::printf("%-20s sent %3zu frames, out %3u intact %3u corrupt %u | rtp %u lost %u | key "
                "requests %u\n",
                name.c_str(), sent, call.frames_.out, call.frames_.intact, call.frames_.corrupt,
                call.forward_.rtpSent, call.forward_.rtpLost, call.keyRequests_.count);
    EXPECT_EQ(call.frames_.corrupt, 0u) << name << ": a frame came out different";
    if (c.loss == 0.0) {
      EXPECT_EQ(call.frames_.intact, sent) << name << ": every frame must arrive";
    } else {
      // Without a real loss the repair check below would prove nothing.
      EXPECT_GT(call.forward_.rtpLost, 0u) << name;
      // Integer arithmetic: with 90 frames sent, at least 72 must come out intact.
      EXPECT_GE(call.frames_.intact, sent * 8 / 10) << name << ": losses must be repaired";
    }
    EXPECT_EQ(call.identity_.userStreamId, kUserStreamId)
        << name << ": the user stream id must reach the receiver";
    EXPECT_EQ(call.identity_.streamType, 1u) << name;
    const Lumora::LmrDownStreamStatistics down = call.down_->GetStatistics();
    // Checked for the lossy calls as well: lost and repaired packets must not be counted as
    // abnormal.
    EXPECT_EQ(down.abnormalPacketCount, 0u) << name;
    EXPECT_EQ(down.unknownPayloadCount, 0u) << name;
  }
}

}  // namespace lmr_end_to_end_test

namespace lmr_end_to_end_test {

TEST(LmrEndToEndTest, RoadsAllocateNothingAfterWarmUp) {
  lmr_roads::SendRoad send;
  send.Prepare(120, 60);
  // Warm-up: the transport's pool grows until the retransmission history
  // has reached its steady size, which takes tens of seconds of video at
  // this rate (50 s here); the measured frames repeat frames already sent,
  // so no larger key frame comes along.
  for (uint32_t i = 0; i < 1500; ++i) send.SendFrame(i);
  send.keep = false;
  size_t sendAllocations = 0;
  {
    // The scope covers only the 60 measured frames, and the count is read before it closes; the
    // assertion stays outside so that its own allocations cannot be counted.
    rtc_testing::AllocScope scope;
    for (uint32_t i = 1500; i < 1560; ++i) send.SendFrame(i);
    sendAllocations = scope.Count();
  }
  EXPECT_EQ(sendAllocations, 0u) << "the send road must reuse its buffers";

  lmr_roads::ReceiveRoad recv;
  // The first half of the recorded packets warms up the receiver and the second half is measured,
  // so the stream continues without a gap between them.
  const size_t half = send.packets.size() / 2;
  for (size_t i = 0; i < half; ++i) recv.Receive(send.packets[i]);
  size_t recvAllocations = 0;
  {
    rtc_testing::AllocScope scope;
    for (size_t i = half; i < send.packets.size(); ++i) recv.Receive(send.packets[i]);
    recvAllocations = scope.Count();
  }
  EXPECT_EQ(recvAllocations, 0u) << "the receive road must reuse its buffers";
  // Guards against an empty success: a receiver that dropped everything could also allocate
  // nothing.
  EXPECT_GT(recv.framesOut, 100u) << "frames must come out of the down stream";
}

}  // namespace lmr_end_to_end_test
