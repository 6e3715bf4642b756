// Test helpers for the depacketiser: frames cut by the packetiser are
// turned into received pool packets (payload copied behind a 12-byte
// header, the fields the RTP parser would set) and classified as the
// jitter buffer does. Header-only.
#ifndef TRANSPORT_RECOVERY_DEPACKETIZER_TESTS_DEPACKETIZER_TEST_UTIL_H
#define TRANSPORT_RECOVERY_DEPACKETIZER_TESTS_DEPACKETIZER_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "transport/recovery/depacketizer/frame_build.h"
#include "transport/recovery/fec/fec_types.h"
#include "transport/recovery/packetizer/frame_divide.h"
#include "transport/recovery/packetizer/tests/packetizer_test_util.h"
#include "transport/trox/buffer_pool.h"

namespace depacketizer_test {

using packetizer_test::Bytes;

constexpr uint32_t kHeaderBytes = 12;

// Holds pool packets for one test and gives them back at the end.
class PacketFactory {
 public:
  PacketFactory() { pool_.CreateStreamLock(0); }
  ~PacketFactory() {
    for (trox::RtpBufferWrapper* w : held_) w->Release();
  }

  trox::RtpBufferWrapper* Make(const Bytes& payload, uint16_t seq, uint32_t ts, bool mark,
                               uint8_t frameMark = 0) {
    trox::RtpBufferWrapper* w = pool_.AcquireBuffer(0);
    if (w == nullptr || w->buffer == nullptr) return nullptr;
    w->AddRef();
    held_.push_back(w);
    trox::RtpPacket& p = *w->buffer;
    p.Reset();
    const uint32_t n =
        payload.size() > trox::kRtpPacketCapacity - kHeaderBytes
            ? trox::kRtpPacketCapacity - kHeaderBytes
            : static_cast<uint32_t>(payload.size());
    if (n > 0) std::memcpy(p.buffer + kHeaderBytes, payload.data(), n);
    p.payload = p.buffer + kHeaderBytes;
    p.payloadLength = n;
    p.length = kHeaderBytes + n;
    p.sequenceNumber = seq;
    p.timestamp = ts;
    p.mark = mark ? 1 : 0;
    p.frameMark = frameMark;
    return w;
  }

 private:
  trox::RtpBufferPool pool_;
  std::vector<trox::RtpBufferWrapper*> held_;
};

// Classifies a packet as the jitter buffer does on insertion. The result
// of ParsePacket.
inline int32_t Classify(trox::FrameBuild& build, trox::RtpPacket& p) {
  trox::PacketParseInfo info;
  info.frameMark = p.frameMark;
  const int32_t r = build.ParsePacket(p.payload, p.payloadLength, info);
  if (r == 0) {
    p.frameType = info.nalKind;
    p.isKeyFrame = info.keyFrame;
    p.firstPkt = info.firstPkt;
    p.firstMb = info.firstMb;
  }
  return r;
}

// Packetises `frame` (Annex B, or opaque for E2EE) with every unit cut at
// `cut` bytes and answers the raw packets.
inline std::vector<packetizer_test::RawRecord> Packetise(bool e2ee, TroxCodecType codec,
                                                         Bytes& bytes, uint32_t ts,
                                                         uint32_t cut, uint32_t frameType = 0) {
  packetizer_test::CollectingSink sink;
  std::unique_ptr<trox::FrameDivide> divide = trox::FrameDivide::Create(e2ee, codec);
  divide->RegisterPacketDeliverCallback(&sink);
  TroxFrameInfo frame;
  frame.data = bytes.data();
  frame.length = static_cast<uint32_t>(bytes.size());
  frame.bufferSize = frame.length;
  frame.timestamp = ts;
  frame.frameType = frameType;
  std::vector<trox::NalInfo> nals;
  if (divide->GetNalInfo(frame, nals) != 0) return {};
  trox::FrameFecInfo plan;
  for (uint32_t& l : plan.packetLength) l = cut;
  divide->DivideFrame(frame, nals, plan);
  return sink.packets;
}

}  // namespace depacketizer_test

#endif  // TRANSPORT_RECOVERY_DEPACKETIZER_TESTS_DEPACKETIZER_TEST_UTIL_H
