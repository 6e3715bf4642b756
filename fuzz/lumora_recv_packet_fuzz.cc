// The receive connection's handling of received packets: each input is a
// sequence of packets for one down stream, routed on the caller's thread
// through the down stream's inspection (size and version check, payload
// type, key-frame watch, padding block) into the transport, with the down
// stream's frame turn run between packets. Every packet sits in its own
// exact-size heap block so any read beyond it is caught.
//
// Input: records [type][length hi][length lo][bytes]; type bit 0 marks
// RTCP, bit 1 runs a frame turn after the packet.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/os/step_clock.h"
#include "transport/lumora/lmr_trox_recv_connection_impl.h"
#include "transport/trox/trox_connection_impl.h"

namespace {

class Frames : public Lumora::LmrDownStreamDataCallback {
 public:
  void OnProcessedData(const Lumora::LmrProcessedFrame& frame) override {
    if (frame.length > 1280 * 720 * 3 / 2) __builtin_trap();
  }
};

}  // namespace

// One connection for the whole run (building one per input would cost the
// replay most of its time); inputs run one after another against its
// state, as packets of a long call would.
struct Receiver {
  Receiver() : troxClock(10000 * 1000), recv(&lmrClock) {
    transport = new trox::TroxConnectionImpl(2, TROX_CONNECTION_RECV, false, &troxClock);
    recv.AttachTransport(2, transport, false);
    uint32_t id = 0;
    down = recv.CreateStream(id);
    down->RegisterDataOutputCallback(&frames);
    const Lumora::LmrCodecPt map[] = {{96, TROX_CODEC_H264}, {98, TROX_CODEC_H265}};
    Lumora::LmrDownRtpParam p{};
    p.rtpSsrc = 0x51525354;
    p.rtcpSsrc = 0x61626364;
    p.fecType = TROX_FEC_SEC3;
    p.streamType = 1;
    p.maxWidth = 1280;
    p.maxHeight = 720;
    p.codecPtArrSize = 2;
    p.codecPtArr = map;
    down->SetRtpParam(p);
  }
  platform::os::ManualClock troxClock;
  platform::os::ManualClock lmrClock{0, platform::os::ManualClock::kSleepAdvances};
  Frames frames;
  Lumora::LmrTroxRecvConnectionImpl recv;
  trox::TroxConnectionImpl* transport = nullptr;  // owned by recv
  std::shared_ptr<Lumora::LmrTroxDownStream> down;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Receiver* r = new Receiver();
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t type = data[at];
    const size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
    at += 3;
    if (length > size - at) break;
    std::unique_ptr<uint8_t[]> packet(new uint8_t[length == 0 ? 1 : length]);
    if (length > 0) memcpy(packet.get(), data + at, length);
    at += length;
    Lumora::LmrPacket lp;
    lp.data = length == 0 ? nullptr : packet.get();
    lp.length = static_cast<uint32_t>(length);
    lp.packetType = (type & 1) != 0 ? Lumora::LMR_PACKET_RTCP : Lumora::LMR_PACKET_RTP;
    r->recv.InputPacket(1, lp);
    if ((type & 2) != 0) {
      static_cast<Lumora::LmrTroxDownStreamImpl*>(r->down.get())->GetFrameProcess();
      r->transport->Process(nullptr, 0xFFFFFFFFu);
      r->troxClock.AdvanceMs(3);
    }
  }
  return 0;
}
