// Test helpers for the FEC schemes: a packet pool, a sender that makes source
// RTP packets and keeps every parity packet the encoder delivers, and a
// receiver side that turns sent packets into received ones the way the jitter
// buffer holds them. Header-only.
#ifndef TRANSPORT_RECOVERY_FEC_TESTS_FEC_TEST_UTIL_H
#define TRANSPORT_RECOVERY_FEC_TESTS_FEC_TEST_UTIL_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "transport/recovery/fec/fec_dec_base.h"
#include "transport/recovery/fec/fec_enc_base.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/wire_helpers.h"

namespace fec_test {

using trox::RtpBufferPool;
using trox::RtpBufferWrapper;
using trox::RtpPacket;

// Keeps a reference on every parity packet the encoder delivers.
class ParitySink : public trox::PacketDeliverCallback {
 public:
  ~ParitySink() override { Clear(); }
  int32_t DeliverRawPacket(VideoRawPacket& packet) override {
    (void)packet;
    return 0;
  }
  int32_t DeliverFecPacket(RtpBufferWrapper* wrapper) override {
    wrapper->AddRef();
    packets.push_back(wrapper);
    return 0;
  }
  int32_t DeliverArqPacket(RtpBufferWrapper* wrapper) override {
    (void)wrapper;
    return 0;
  }
  void Clear() {
    for (RtpBufferWrapper* w : packets) w->Release();
    packets.clear();
  }
  std::vector<RtpBufferWrapper*> packets;
};

// A pool with stream slot 0 ready.
class TestPool {
 public:
  TestPool() { pool_.CreateStreamLock(0); }
  RtpBufferPool* get() { return &pool_; }

 private:
  RtpBufferPool pool_;
};

struct SourceSpec {
  uint32_t payloadLength = 100;
  uint32_t timestamp = 9000;
  bool marker = false;
  uint32_t frameType = 7;  // NAL kind: 6 for an IDR slice
  bool keyFrame = false;
  bool firstPkt = false;
  uint32_t headerLength = 12;  // 12, or 12 + an extension block
};

// Writes an RTP packet with random payload into a pool packet (one reference
// held by the caller).
inline RtpBufferWrapper* MakeSource(RtpBufferPool* pool, uint16_t seq, const SourceSpec& spec,
                                    std::mt19937& rng) {
  RtpBufferWrapper* w = pool->AcquireBuffer(0);
  w->AddRef();
  RtpPacket* p = w->buffer;
  p->Reset();
  const uint32_t h = spec.headerLength;
  p->buffer[0] = h > 12 ? 0x90 : 0x80;
  p->buffer[1] = static_cast<uint8_t>((spec.marker ? 0x80 : 0) | 96);
  trox::WriteBigEndian16(p->buffer + 2, seq);
  trox::WriteBigEndian32(p->buffer + 4, spec.timestamp);
  trox::WriteBigEndian32(p->buffer + 8, 0x1234);
  if (h > 12) {
    p->buffer[12] = 0xBE;
    p->buffer[13] = 0xDE;
    trox::WriteBigEndian16(p->buffer + 14, static_cast<uint16_t>((h - 16) / 4));
    p->extLength = h - 12;
  }
  for (uint32_t i = 0; i < spec.payloadLength; ++i) p->buffer[h + i] = static_cast<uint8_t>(rng());
  p->length = h + spec.payloadLength;
  p->payload = p->buffer + h;
  p->payloadLength = spec.payloadLength;
  p->sequenceNumber = seq;
  p->timestamp = spec.timestamp;
  p->mark = spec.marker ? 1 : 0;
  p->frameType = spec.frameType;
  p->isKeyFrame = spec.keyFrame ? 1 : 0;
  p->firstPkt = spec.firstPkt ? 1 : 0;
  p->frameMark = spec.keyFrame ? 3 : 2;
  return w;
}

// What the stream's header writer does for a parity packet: the header of
// the group's packets with the next sequence number and no marker.
inline void StampParityHeader(RtpPacket* parity, const RtpPacket& like, uint16_t seq) {
  const uint32_t h = static_cast<uint32_t>(parity->payload - parity->buffer);
  std::memcpy(parity->buffer, like.buffer, h);
  parity->buffer[1] &= 0x7F;
  trox::WriteBigEndian16(parity->buffer + 2, seq);
  trox::WriteBigEndian32(parity->buffer + 4, parity->timestamp);
  parity->sequenceNumber = seq;
  parity->extLength = like.extLength;
}

// The received form of a sent packet: a fresh pool packet with the same
// bytes and the fields the receive path's header parse fills.
inline RtpBufferWrapper* Receive(RtpBufferPool* pool, const RtpPacket& sent) {
  RtpBufferWrapper* w = pool->AcquireBuffer(0);
  w->AddRef();
  RtpPacket* p = w->buffer;
  p->Reset();
  std::memcpy(p->buffer, sent.buffer, sent.length);
  p->length = sent.length;
  const uint32_t h = 12 + ((sent.buffer[0] & 0x10) ? 4 + trox::ReadBigEndian16(sent.buffer + 14) * 4u : 0);
  p->extLength = h - 12;
  p->payload = p->buffer + h;
  p->payloadLength = sent.length - h;
  p->sequenceNumber = trox::ReadBigEndian16(sent.buffer + 2);
  p->timestamp = trox::ReadBigEndian32(sent.buffer + 4);
  p->mark = sent.buffer[1] >> 7;
  p->isKeyFrame = sent.isKeyFrame;
  p->frameMark = sent.frameMark;
  return w;
}

// Expects `decoder` to classify the received packet `w` as a parity packet
// without a usable group (-1, isFec 1, valid 0); releases `w`.
inline void ExpectParityRefused(trox::FecDecBase* decoder, RtpBufferWrapper* w,
                                const char* name) {
  trox::FecInfo info;
  EXPECT_EQ(decoder->UpdateFecInfo(w->buffer->buffer, &w->buffer->length, *w->buffer, &info), -1)
      << name;
  EXPECT_EQ(info.isFec, 1u) << name;
  EXPECT_EQ(info.valid, 0u) << name;
  w->Release();
}

// Expects every truncation of the sent parity packet `good` (each length
// below its own) to be classified without reading beyond the length: 0 or
// -1, never a valid group.
inline void ExpectTruncatedParityInvalid(trox::FecDecBase* decoder, RtpBufferPool* pool,
                                         const RtpPacket& good) {
  for (uint32_t len = 0; len < good.length; ++len) {
    RtpBufferWrapper* w = Receive(pool, good);
    w->buffer->length = len;
    trox::FecInfo info;
    const int32_t r =
        decoder->UpdateFecInfo(w->buffer->buffer, &w->buffer->length, *w->buffer, &info);
    EXPECT_TRUE(r == 0 || r == -1) << "length " << len;
    EXPECT_EQ(info.valid, 0u) << "length " << len;
    w->Release();
  }
}

// A group description Process must refuse: the group a test received with
// these counts and its last sequence number `lastDelta` after the first.
struct BadGroupCase {
  const char* name;
  uint32_t dataNum, fecNum;
  uint16_t lastDelta;
};

// Expects Process to refuse (-1) each case applied to the group `good`,
// rebuilding nothing.
inline void ExpectGroupsRefused(trox::FecDecBase* decoder, trox::RtpPacketList& received,
                                const trox::FecInfo& good,
                                const std::vector<BadGroupCase>& cases) {
  trox::RtpPacketList rebuilt;
  for (const BadGroupCase& c : cases) {
    trox::FecInfo bad = good;
    bad.dataNum = c.dataNum;
    bad.fecNum = c.fecNum;
    bad.lastSeq = static_cast<uint16_t>(bad.firstSeq + c.lastDelta);
    EXPECT_EQ(decoder->Process(received, rebuilt, &bad), -1) << c.name;
    EXPECT_TRUE(rebuilt.empty()) << c.name;
  }
}

inline void ReleaseAll(std::vector<RtpBufferWrapper*>* v) {
  for (RtpBufferWrapper* w : *v) w->Release();
  v->clear();
}

inline void ReleaseAll(trox::RtpPacketList* v) {
  for (RtpBufferWrapper* w : *v) w->Release();
  v->clear();
}

}  // namespace fec_test

#endif  // TRANSPORT_RECOVERY_FEC_TESTS_FEC_TEST_UTIL_H
