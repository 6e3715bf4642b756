// Fuzz target for the receive side of a transport connection: RTP and RTCP
// interleaved as the network delivers them, each followed by a processing
// turn and a frame pull, as the video network layer drives a receive
// connection. Routing, header parsing, the service-stream-id cut, the
// receive statistics, the jitter buffer with its FEC decoder and the RTCP
// receiver all see the bytes.
//
// Input: records of [flags][length high][length low][bytes]; flag bit 0
// marks RTCP, bit 1 hands the record to the RERS stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os/step_clock.h"
#include "transport/trox/trox_connection_impl.h"

namespace {

struct Sink : ConnectionOutputCallback {
  int32_t SendPacket(uint32_t, uint32_t, const TroxPacketInfo&) override { return 0; }
};

void Configure(trox::TroxStreamImpl* s, TroxFecType fec) {
  TroxRtpParams rtp;
  rtp.payloadType = 96;
  rtp.enableServiceStreamId = 1;
  rtp.serviceStreamId = 9;
  rtp.enableRef = 1;
  rtp.enableCvo = 1;
  rtp.cvoId = 4;
  s->SetRtpParams(rtp);
  TroxCodecParams codec;
  codec.codecType = TROX_CODEC_H264;
  s->SetCodecParams(codec);
  TroxJitterBufferParams jb;
  jb.policy = 3;
  s->SetJitterBufferParams(jb);
  TroxErrorCorrectionParams ec;
  ec.fecType = fec;
  ec.enableArq = 1;
  s->SetErrorCorrectionParams(ec);
}

trox::TroxStreamImpl* MakeStream(trox::TroxConnectionImpl& conn, uint32_t id, TroxFecType fec,
                                 uint32_t ssrc) {
  auto* stream = static_cast<trox::TroxStreamImpl*>(conn.CreateDefaultStream(id, false));
  if (stream == nullptr) return nullptr;
  Configure(stream, fec);
  stream->SetReceiveSsrc(TroxSsrc{ssrc, ssrc});
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One connection with a SEC3 and a RERS stream for the process, their
  // state carried from one input to the next as across the packets of a
  // call. Records are routed by SSRC unless flag bit 1 hands them to the
  // RERS stream directly.
  static platform::os::ManualClock clock(5000 * 1000);
  static Sink sink;
  static trox::TroxConnectionImpl conn(2, TROX_CONNECTION_RECV, false, &clock);
  static trox::TroxStreamImpl* sec3 = nullptr;
  static trox::TroxStreamImpl* rers = nullptr;
  if (sec3 == nullptr) {
    conn.RegisterOutputCallback(&sink);
    sec3 = MakeStream(conn, 1, TROX_FEC_SEC3, 0x1234);
    rers = MakeStream(conn, 2, TROX_FEC_RERS, 0x5678);
    if (sec3 == nullptr || rers == nullptr) return 0;
  }
  static std::vector<uint8_t> frame(64 * 1024);
  std::vector<uint8_t> packet;
  size_t pos = 0;
  while (pos + 3 <= size) {
    const uint8_t flags = data[pos];
    size_t len = (static_cast<size_t>(data[pos + 1]) << 8) | data[pos + 2];
    pos += 3;
    if (len > size - pos) len = size - pos;
    // The connection may rewrite the bytes in place: give it its own copy,
    // exactly as long as the record (an overread shows).
    packet.assign(data + pos, data + pos + len);
    pos += len;
    TroxPacketInfo info;
    info.data = packet.empty() ? nullptr : packet.data();
    info.length = static_cast<uint32_t>(packet.size());
    info.length2 = info.length;
    info.isRtcp = flags & 1;
    conn.InputPacket((flags & 2) != 0 ? rers : nullptr, info);
    clock.AdvanceMs(3);
    conn.Process(nullptr, 0xFFFFFFFFu);
    for (trox::TroxStreamImpl* s : {sec3, rers}) {
      TroxFrameInfo out;
      out.data = frame.data();
      out.bufferSize = static_cast<uint32_t>(frame.size());
      s->GetFrame(out);
    }
  }
  return 0;
}
