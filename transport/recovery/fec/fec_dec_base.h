// The receiving half of the FEC framework. A receive stream owns at most one
// decoder and registers it with its jitter buffer, which shows it every
// received packet (UpdateFecInfo: is this a parity packet of the scheme, and
// which group does it close?) and asks it to rebuild the missing packets of a
// group (Process). Rebuilt packets come from the connection's pool, each with
// one reference that passes to the jitter buffer.
//
// Every byte of a parity packet is untrusted: the schemes check each field
// read from the wire against its limits before using it, and answer a
// malformed packet with their error code.
//
// No lock of its own: the jitter buffer calls it under its packet-list lock.
#ifndef TRANSPORT_RECOVERY_FEC_FEC_DEC_BASE_H
#define TRANSPORT_RECOVERY_FEC_FEC_DEC_BASE_H

#include <cstdint>
#include <memory>

#include "transport/recovery/fec/fec_types.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/rtp_packet.h"
#include "transport/trox/trox_types.h"

namespace trox {

// Result of Process that makes the jitter buffer drop what was rebuilt and
// ask for a key frame.
constexpr int32_t kFecDecFatal = -10;

class FecDecBase {
 public:
  // A new SEC3 (1) or RERS (2) decoder for the stream with pool slot
  // `streamIndex`; null for any other type.
  static std::unique_ptr<FecDecBase> Create(TroxFecType type, uint32_t streamIndex);

  virtual ~FecDecBase();
  FecDecBase(const FecDecBase&) = delete;
  FecDecBase& operator=(const FecDecBase&) = delete;

  // Picks the packets of the group `info` describes out of `packets` and
  // appends to `rebuilt` one new pool packet (one reference, owned by the
  // caller) per missing position it handles: a rebuilt packet has a non-zero
  // length, a placeholder for a position that stays missing has length 0.
  // 0 on success; -1 when the group cannot be rebuilt; kFecDecFatal when the
  // rebuilt data is inconsistent.
  virtual int32_t Process(RtpPacketList& packets, RtpPacketList& rebuilt, FecInfo* info) = 0;

  // Classifies one received packet whose bytes are `data` (*length of them,
  // at most the packet capacity; the RTP header described by `packet`). For
  // a parity packet of the scheme sets isFec and, when every field checks
  // out, valid and the group fields. May rewrite the packet in place.
  virtual int32_t UpdateFecInfo(uint8_t* data, uint32_t* length, RtpPacket& packet,
                                FecInfo* info) = 0;

  // Whether the scheme's window can still be completed when the newest group
  // has v - 24 + its source count received sources and p received parities
  // (RERS); SEC3 answers 0.
  virtual int32_t CheckRecoverable(uint32_t v, uint32_t p) = 0;

  void SetPacketId(const TroxPacketId& id) { id_ = id; }
  void SetBufferPool(RtpBufferPool* pool) { pool_ = pool; }
  void SetCodecType(TroxCodecType codecType);
  void SetFecInfo(int32_t protectRefTs);

 protected:
  explicit FecDecBase(uint32_t streamIndex) : streamIndex_(streamIndex) {}

  // A reset pool packet with one reference (null when the pool is empty).
  RtpBufferWrapper* AcquirePacket();

  RtpBufferPool* pool_ = nullptr;
  uint32_t codecType_ = 1;
  int32_t protectRefTs_ = 0;
  TroxPacketId id_;
  uint32_t streamIndex_ = 0;
};

// RTP header length of a parsed packet: 12 plus its CSRC list and extension
// block.
inline uint32_t RtpHeaderLength(const RtpPacket& packet) {
  return 12 + packet.csrcLength + packet.extLength;
}

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_FEC_DEC_BASE_H
