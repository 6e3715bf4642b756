// Fuzz target for the SEC3 decoder: received bytes become RTP packets that
// are classified (UpdateFecInfo parses every parity packet) and, when a
// parity packet names a group, handed to Process, which reads the group's
// parity packets again and rebuilds. Input: byte 0 selects the codec (bit 0:
// H.265) and how the group is described (bit 1: from fuzz bytes); then
// packets, each a 2-byte big-endian length and that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "transport/recovery/fec/fec_sec3.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/wire_helpers.h"

namespace {

trox::RtpBufferPool* Pool() {
  static trox::RtpBufferPool* pool = [] {
    auto* p = new trox::RtpBufferPool();
    p->CreateStreamLock(0);
    return p;
  }();
  return pool;
}

// Fills the packet record the way the receive path's header parse does;
// false when the header does not fit.
bool ParseHeader(trox::RtpPacket* p) {
  if (p->length < 12) return false;
  const uint32_t csrc = 4u * (p->buffer[0] & 0x0F);
  uint32_t ext = 0;
  if (p->buffer[0] & 0x10) {
    if (12 + csrc + 4 > p->length) return false;
    ext = 4 + 4u * trox::ReadBigEndian16(p->buffer + 12 + csrc + 2);
  }
  if (12 + csrc + ext > p->length) return false;
  p->csrcLength = csrc;
  p->extLength = ext;
  p->payload = p->buffer + 12 + csrc + ext;
  p->payloadLength = p->length - 12 - csrc - ext;
  p->sequenceNumber = trox::ReadBigEndian16(p->buffer + 2);
  p->timestamp = trox::ReadBigEndian32(p->buffer + 4);
  p->mark = p->buffer[1] >> 7;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  trox::FecDecSec3 decoder(0);
  decoder.SetBufferPool(Pool());
  decoder.SetCodecType((data[0] & 1) ? TROX_CODEC_H265 : TROX_CODEC_H264);
  const bool fuzzedGroup = (data[0] & 2) != 0;
  size_t pos = fuzzedGroup ? 7 : 1;
  trox::RtpPacketList packets;
  trox::FecInfo group;
  while (pos + 2 <= size && packets.size() < 64) {
    size_t len = trox::ReadBigEndian16(data + pos);
    pos += 2;
    len = len > size - pos ? size - pos : len;
    len = len > trox::kRtpPacketCapacity ? trox::kRtpPacketCapacity : len;
    trox::RtpBufferWrapper* w = Pool()->AcquireBuffer(0);
    if (w == nullptr) break;
    w->AddRef();
    trox::RtpPacket* p = w->buffer;
    p->Reset();
    std::memcpy(p->buffer, data + pos, len);
    pos += len;
    p->length = static_cast<uint32_t>(len);
    if (!ParseHeader(p)) {
      w->Release();
      continue;
    }
    trox::FecInfo info;
    decoder.UpdateFecInfo(p->buffer, &p->length, *p, &info);
    if (info.isFec && info.valid) group = info;
    packets.push_back(w);
  }
  if (fuzzedGroup && size >= 7) {
    group.valid = 1;
    group.firstSeq = trox::ReadBigEndian16(data + 1);
    group.lastSeq = trox::ReadBigEndian16(data + 3);
    group.dataNum = data[5];
    group.fecNum = data[6];
  }
  if (group.valid) {
    trox::RtpPacketList rebuilt;
    decoder.Process(packets, rebuilt, &group);
    for (trox::RtpBufferWrapper* w : rebuilt) w->Release();
  }
  for (trox::RtpBufferWrapper* w : packets) w->Release();
  return 0;
}
