// The body the FEC decoder fuzz targets (fuzz/fec_sec3_fuzz.cc,
// fuzz/fec_rers_fuzz.cc) share: fuzz bytes become pool RTP packets with their
// header parsed the way the receive path does, each is classified by the
// decoder (UpdateFecInfo), and the group a parity packet names, or one
// described by fuzz bytes, is handed to Process.
//
// Input layout after the target's own leading bytes: packets, each a 2-byte
// big-endian length and that many bytes (cut at the input's end and at the
// packet capacity), at most 64 of them. A described group takes the 6 bytes
// after byte 0: first and last sequence number (big-endian), source count,
// parity count.
//
// Header only: fuzz targets link just their own source.
#ifndef TRANSPORT_TESTING_FEC_DECODER_FUZZ_H
#define TRANSPORT_TESTING_FEC_DECODER_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transport/recovery/fec/fec_dec_base.h"
#include "transport/recovery/fec/fec_types.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace fec_fuzz {

// Bytes a described group takes after byte 0.
constexpr size_t kFuzzGroupBytes = 6;

// One pool for every input, with stream slot 0.
inline RtpBufferPool* FuzzPool() {
  static RtpBufferPool* pool = [] {
    auto* p = new RtpBufferPool();
    p->CreateStreamLock(0);
    return p;
  }();
  return pool;
}

// Fills the packet record the way the receive path's header parse does;
// false when the header does not fit.
inline bool ParseFuzzHeader(RtpPacket* p) {
  if (p->length < 12) return false;
  const uint32_t csrc = 4u * (p->buffer[0] & 0x0F);
  uint32_t ext = 0;
  if (p->buffer[0] & 0x10) {
    if (12 + csrc + 4 > p->length) return false;
    ext = 4 + 4u * ReadBigEndian16(p->buffer + 12 + csrc + 2);
  }
  if (12 + csrc + ext > p->length) return false;
  p->csrcLength = csrc;
  p->extLength = ext;
  p->payload = p->buffer + 12 + csrc + ext;
  p->payloadLength = p->length - 12 - csrc - ext;
  p->sequenceNumber = ReadBigEndian16(p->buffer + 2);
  p->timestamp = ReadBigEndian32(p->buffer + 4);
  p->mark = p->buffer[1] >> 7;
  return true;
}

// Reads the packets from data[pos, size) into `packets` (one reference each,
// owned by the caller), skipping those whose header does not parse. Each is
// classified by `decoder`; the last parity packet that names a valid group
// leaves that group in *group. `prepare(packet)` runs on each packet after
// it was classified, before it joins the list.
template <typename Prepare>
void ReadFuzzPackets(FecDecBase& decoder, const uint8_t* data, size_t size, size_t pos,
                     RtpPacketList* packets, FecInfo* group, Prepare prepare) {
  while (pos + 2 <= size && packets->size() < 64) {
    size_t len = ReadBigEndian16(data + pos);
    pos += 2;
    len = len > size - pos ? size - pos : len;
    len = len > kRtpPacketCapacity ? kRtpPacketCapacity : len;
    RtpBufferWrapper* w = FuzzPool()->AcquireBuffer(0);
    if (w == nullptr) break;
    w->AddRef();
    RtpPacket* p = w->buffer;
    p->Reset();
    std::memcpy(p->buffer, data + pos, len);
    pos += len;
    p->length = static_cast<uint32_t>(len);
    if (!ParseFuzzHeader(p)) {
      w->Release();
      continue;
    }
    FecInfo info;
    decoder.UpdateFecInfo(p->buffer, &p->length, *p, &info);
    if (info.isFec && info.valid) *group = info;
    prepare(p);
    packets->push_back(w);
  }
}

// Overwrites *group with the one described by data[1, 1 + kFuzzGroupBytes)
// and marks it valid.
inline void ReadFuzzGroup(const uint8_t* data, FecInfo* group) {
  group->valid = 1;
  group->firstSeq = ReadBigEndian16(data + 1);
  group->lastSeq = ReadBigEndian16(data + 3);
  group->dataNum = data[5];
  group->fecNum = data[6];
}

// Hands a valid group to Process, then releases what it rebuilt and every
// packet of the list.
inline void ProcessAndRelease(FecDecBase& decoder, RtpPacketList& packets, FecInfo& group) {
  if (group.valid) {
    RtpPacketList rebuilt;
    decoder.Process(packets, rebuilt, &group);
    for (RtpBufferWrapper* w : rebuilt) w->Release();
  }
  for (RtpBufferWrapper* w : packets) w->Release();
}

}  // namespace fec_fuzz
}  // namespace trox

#endif  // TRANSPORT_TESTING_FEC_DECODER_FUZZ_H
