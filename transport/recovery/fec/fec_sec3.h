// SEC3, the first FEC scheme: a group of at most 40 source RTP packets is
// protected by up to 12 parity packets of a byte-wise Reed-Solomon code
// (sec3_rs_code.h). Besides the payloads it protects each source packet's
// payload length and marker bit, so a rebuilt packet gets both back; its RTP
// header is taken from a received packet of the group and its timestamp is
// inferred from the frames the group spans.
//
// A parity packet is an ordinary video RTP packet whose payload is one SEI
// NAL unit (sec3_packet.h). The stream writes its header with the next
// sequence numbers, so the d parity packets of a group directly follow its n
// source packets: parity k has sequence number firstSeq + n + k.
//
// FecEncSec3 is driven by FecEncBase (InputFrame per complete group);
// FecDecSec3 by the jitter buffer. Work areas are allocated at construction;
// coding allocates nothing.
#ifndef TRANSPORT_RECOVERY_FEC_FEC_SEC3_H
#define TRANSPORT_RECOVERY_FEC_FEC_SEC3_H

#include <cstdint>
#include <memory>

#include "transport/recovery/fec/fec_dec_base.h"
#include "transport/recovery/fec/fec_enc_base.h"
#include "transport/recovery/fec/sec3_packet.h"
#include "transport/recovery/fec/sec3_rs_code.h"

namespace trox {

class FecEncSec3 : public FecEncBase {
 public:
  FecEncSec3(uint32_t streamIndex, const TroxPacketId& id);
  ~FecEncSec3() override = default;

  // Lowers the group parity to min(group length, parity, 12) and builds and
  // delivers the group's parity packets.
  void InputFrame(FecGroupList& group, GroupInfo info) override;

  uint32_t groupCounter() const { return groupCounter_; }

 private:
  void BuildFecPacket(FecGroupList& group);
  int32_t Sec3Pack(uint32_t n, uint32_t headerLen, uint32_t d);
  // One symbol kind: parity of n source symbols of `length` bytes.
  int32_t Sec3Encode(const uint8_t* const* symbols, uint32_t n, uint32_t length,
                     uint8_t* const* parity, uint32_t e);
  void BuildRSHeader(uint32_t n, uint32_t d, uint32_t e, uint32_t h, uint32_t headerLen);

  uint32_t groupCounter_ = 0;
  Sec3RsEncoder rs_;
  // Per group: source packets and the parity packets being built.
  RtpPacket* sources_[kMaxGroupPackets] = {};
  RtpBufferWrapper* parity_[kSec3MaxParity] = {};
  // Parity of the payload symbols (12 x 1500) and of the length and marker
  // symbols (12 x 3: low length, high length, marker).
  std::unique_ptr<uint8_t[]> payloadParity_;
  uint8_t metaParity_[kSec3MaxParity][3] = {};
  uint8_t work_[2000] = {};
};

class FecDecSec3 : public FecDecBase {
 public:
  explicit FecDecSec3(uint32_t streamIndex);
  ~FecDecSec3() override = default;

  int32_t Process(RtpPacketList& packets, RtpPacketList& rebuilt, FecInfo* info) override;
  int32_t UpdateFecInfo(uint8_t* data, uint32_t* length, RtpPacket& packet,
                        FecInfo* info) override;
  int32_t CheckRecoverable(uint32_t v, uint32_t p) override;

 private:
  int32_t UpdateFecInfoSEC3(uint8_t* data, uint32_t* length, RtpPacket& packet, FecInfo* info);
  // What one group's recovery learns step by step.
  struct Sec3Group {
    uint32_t n = 0;          // source positions
    uint32_t positions = 0;  // source and parity positions
    uint32_t headerLen = 0;
    uint32_t e = 0;  // parity symbols per codeword
    uint32_t f = 0;  // payload symbol length
    Sec3ParityFields parity[kSec3MaxParity];
    bool usable[kSec3MaxPositions] = {};
    uint32_t erased[kSec3MaxParity + 1] = {};
    uint32_t count = 0;  // erased positions
    uint8_t metaValues[kSec3MaxParity + 1][3] = {};
  };
  int32_t Sec3UnPack(const FecInfo& info, uint32_t positions, uint32_t headerLen);
  // The group's agreeing parity packets and the usable source packets;
  // false when the group cannot be rebuilt.
  bool ReadGroupParity(Sec3Group& g);
  // Rebuilds the erased payloads in place and the erased length and marker
  // symbols into g.metaValues.
  int32_t DecodeErasures(Sec3Group& g);
  // Gives each rebuilt packet its header, marker, timestamp and length.
  int32_t RewriteRebuiltPackets(const FecInfo& info, const Sec3Group& g);
  // Rebuilds the erased positions of one symbol kind (after Prepare).
  int32_t EcDecH264RsDecoding(const uint8_t* const* symbols, uint32_t length, uint8_t* const* out);
  int32_t RebuildTimestamps(uint32_t n, const uint8_t* markers, uint32_t* frameTs,
                            uint32_t* frameOf);

  Sec3RsErasureDecoder rs_;
  // Per call: the packet at each codeword position, and which of them this
  // call appended as placeholders.
  RtpPacket* slots_[kSec3MaxPositions] = {};
  bool appended_[kSec3MaxPositions] = {};
  uint32_t foundLength_[kSec3MaxPositions] = {};
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_FEC_SEC3_H
