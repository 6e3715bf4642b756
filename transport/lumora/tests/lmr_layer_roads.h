// Test helper: the two roads through the video network layer without a
// network, on virtual time. SendRoad: an up stream on a send connection,
// frames in, every RTP packet the media layer is handed counted (and kept
// when asked). ReceiveRoad: a receive connection fed those packets on the
// caller's thread, its down stream's frame turns run by the caller. Used by
// the allocation test and the per-packet benchmark. Header-only.
#ifndef TRANSPORT_LUMORA_TESTS_LMR_LAYER_ROADS_H
#define TRANSPORT_LUMORA_TESTS_LMR_LAYER_ROADS_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/os/step_clock.h"
#include "transport/lumora/lmr_trox_recv_connection_impl.h"
#include "transport/lumora/lmr_trox_send_connection_impl.h"
#include "transport/trox/tests/trox_loopback.h"
#include "transport/trox/trox_connection_impl.h"

namespace lmr_roads {

constexpr uint32_t kSsrc = 0x51525354;
constexpr uint32_t kStreamKbps = 2000;

class SendRoad : public Lumora::LmrSendConnectionDataCallback {
 public:
  explicit SendRoad(TroxCodecType codec = TROX_CODEC_H264)
      : troxClock_(10000 * 1000), source_(codec, 40000, 8000, 11), send_(&lmrClock_) {
    troxConnection_ = new trox::TroxConnectionImpl(1, TROX_CONNECTION_SEND, false, &troxClock_);
    send_.AttachTransport(1, troxConnection_);
    send_.RegisterDataCallback(this);
    Lumora::LmrBweParams bwe{};
    bwe.currBandwidth = kStreamKbps * 2;
    bwe.miniBandwidth = 300;
    bwe.maxBandwidth = kStreamKbps * 2;
    send_.SetBweParams(bwe);
    uint32_t id = 0;
    up_ = send_.CreateStream(id);
    Lumora::LmrUpRtpParam p{};
    p.ssrc = kSsrc;
    p.payloadType = 96;
    p.codecType = codec;
    p.fecType = TROX_FEC_SEC3;
    p.streamType = 1;
    p.enablePadding = 1;
    p.enableServiceStreamId = 1;
    up_->SetRtpParam(p);
    up_->CarryInfoInSendingPackets(1, 1, 0x1122334455667788ull);
    up_->CarryInfoInSendingPackets(1, 2, 1);
    up_->Start();
    up_->SetBandwidth(kStreamKbps, kStreamKbps);
  }
  ~SendRoad() override { send_.RegisterDataCallback(nullptr); }

  // Encodes `frames` frames (a key frame every `keyEvery`) ahead of time.
  void Prepare(uint32_t frames, uint32_t keyEvery) {
    for (uint32_t i = 0; i < frames; ++i) encoded_.push_back(source_.Next(i % keyEvery == 0));
  }

  // Prepared frame `i` at 30 fps: the frame, then eleven 3 ms turns. The
  // RTP packets handed out.
  uint32_t SendFrame(uint32_t i) {
    trox_loopback::EncodedFrame& f = encoded_[i % encoded_.size()];
    Lumora::LmrFrameInfo info{};
    info.data = f.data.data();
    info.length = static_cast<uint32_t>(f.data.size());
    info.timestamp = 90000 + i * 3000;
    info.frameType = f.key ? 1 : 2;
    info.width = 1280;
    info.height = 720;
    const uint32_t before = rtpOut;
    up_->InputFrame(info);
    for (int k = 0; k < 11; ++k) {
      troxConnection()->Process(nullptr, 0xFFFFFFFFu);
      troxClock_.AdvanceMs(3);
      lmrClock_.AdvanceMs(3);
    }
    return rtpOut - before;
  }

  int32_t OnSendPacket(uint32_t, uint32_t, const Lumora::LmrPacket& packet) override {
    if (packet.packetType != Lumora::LMR_PACKET_RTP) return 0;
    ++rtpOut;
    if (keep) packets.emplace_back(packet.data, packet.data + packet.length);
    return 0;
  }

  TroxConnection* troxConnection() { return troxConnection_; }

  bool keep = true;
  uint32_t rtpOut = 0;
  std::vector<std::vector<uint8_t>> packets;

 private:
  platform::os::ManualClock troxClock_;
  platform::os::ManualClock lmrClock_{0, platform::os::ManualClock::kSleepAdvances};
  trox_loopback::StreamSource source_;
  std::vector<trox_loopback::EncodedFrame> encoded_;
  Lumora::LmrTroxSendConnectionImpl send_;
  TroxConnection* troxConnection_ = nullptr;  // owned by send_
  std::shared_ptr<Lumora::LmrTroxUpStream> up_;
};

class ReceiveRoad : public Lumora::LmrDownStreamDataCallback {
 public:
  explicit ReceiveRoad(TroxCodecType codec = TROX_CODEC_H264)
      : troxClock_(10000 * 1000), recv_(&lmrClock_) {
    trox_ = new trox::TroxConnectionImpl(2, TROX_CONNECTION_RECV, false, &troxClock_);
    recv_.AttachTransport(2, trox_, false);
    uint32_t id = 0;
    down_ = recv_.CreateStream(id);
    down_->RegisterDataOutputCallback(this);
    const Lumora::LmrCodecPt map[] = {{96, static_cast<int32_t>(codec)}};
    Lumora::LmrDownRtpParam p{};
    p.rtpSsrc = kSsrc;
    p.rtcpSsrc = 0x61626364;
    p.fecType = TROX_FEC_SEC3;
    p.streamType = 1;
    p.maxWidth = 1280;
    p.maxHeight = 720;
    p.codecPtArrSize = 1;
    p.codecPtArr = map;
    down_->SetRtpParam(p);
    scratch_.resize(1500);
  }
  ~ReceiveRoad() override { down_->RegisterDataOutputCallback(nullptr); }

  // One received packet through the connection, copied first as a socket
  // read would (the transport edits received packets in place); every
  // third packet a frame turn of the down stream and a 3 ms step.
  void Receive(const std::vector<uint8_t>& bytes) {
    memcpy(scratch_.data(), bytes.data(), bytes.size());
    Lumora::LmrPacket packet;
    packet.data = scratch_.data();
    packet.length = static_cast<uint32_t>(bytes.size());
    recv_.InputPacket(1, packet);
    if (++count_ % 3 == 0) {
      static_cast<Lumora::LmrTroxDownStreamImpl*>(down_.get())->GetFrameProcess();
      trox_->Process(nullptr, 0xFFFFFFFFu);
      troxClock_.AdvanceMs(3);
    }
  }

  void OnProcessedData(const Lumora::LmrProcessedFrame&) override { ++framesOut; }

  uint32_t framesOut = 0;

 private:
  platform::os::ManualClock troxClock_;
  platform::os::ManualClock lmrClock_{0, platform::os::ManualClock::kSleepAdvances};
  trox::TroxConnectionImpl* trox_ = nullptr;  // owned by recv_
  Lumora::LmrTroxRecvConnectionImpl recv_;
  std::shared_ptr<Lumora::LmrTroxDownStream> down_;
  std::vector<uint8_t> scratch_;
  uint32_t count_ = 0;
};

}  // namespace lmr_roads

#endif  // TRANSPORT_LUMORA_TESTS_LMR_LAYER_ROADS_H
