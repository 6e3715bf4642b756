// RERS, the second FEC scheme: the parity of a group (at most 24 source
// packets of one frame) combines the source packets of that group and of
// the groups just before it, computed by the windowed Cauchy codec
// (oxe_rers_codec.h). The receiver keeps the same window and rebuilds
// packets of the newest group and of older groups that the newest parity
// completes.
//
// Each source packet is coded as its RTP payload followed by a 5-byte trailer
// that is not sent but rebuilt by the receiver: its marker bit and position
// in the group, and its timestamp's distance from the reference timestamp of
// the last key frame. A rebuilt packet therefore gets its own marker and
// timestamp back. Parity packets are SEI NAL units (rers_packet.h).
//
// Sender and receiver step their codecs once per group; the first group of
// each key frame re-initialises both to window 3. FecEncRers is driven by
// FecEncBase, FecDecRers by the jitter buffer. All state is allocated at
// construction.
#ifndef TRANSPORT_RECOVERY_FEC_FEC_RERS_H
#define TRANSPORT_RECOVERY_FEC_FEC_RERS_H

#include <cstdint>
#include <memory>

#include "transport/recovery/fec/fec_dec_base.h"
#include "transport/recovery/fec/fec_enc_base.h"
#include "transport/recovery/fec/oxe_rers_codec.h"
#include "transport/recovery/fec/rers_packet.h"

namespace trox {

// The set-up word of both codecs: window 5, last age 8, 24 parity and 24
// source slots.
constexpr uint32_t kRersBaseParamsWord = 0x18180805u;
// Window after a key frame's re-initialisation.
constexpr uint32_t kRersReinitWindow = 3;

struct RERSINFO {
  uint32_t sourceNum = 0;
  uint32_t parityNum = 0;
  uint32_t headerLen = 0;
  GroupInfo group;
  uint8_t reinitMark = 0;
};

class FecEncRers : public FecEncBase {
 public:
  FecEncRers(uint32_t streamIndex, const TroxPacketId& id);
  ~FecEncRers() override = default;

  // Builds and delivers the parity packets of one group. A group of more
  // than 24 source packets, or one with a packet that leaves no room for its
  // trailer (over 1495 bytes), is sent without parity.
  void InputFrame(FecGroupList& group, GroupInfo info) override;

  uint32_t groupNumber() const { return groupNumber_; }
  const OxeRersEncoder& codec() const { return encoder_; }

 protected:
  uint32_t groupNumber_ = 0;

 private:
  void BuildRtpPacket(const RtpPacket& first, RtpPacket* parity);
  int32_t RersPack(FecGroupList& group, RERSINFO& info);
  void RersEncoderReInit(uint32_t timestamp);
  void BuildRersHeader(const RERSINFO& info, uint32_t parityLength);

  bool ready_ = false;
  OxeRersEncoder encoder_;
  uint8_t prevSourceNum_ = 0;
  uint8_t prevParityNum_ = 0;
  uint32_t refTimestamp_ = 0;
  uint32_t groupMaxima_[3] = {0, 0, 0};
  RtpBufferWrapper* parity_[kRersSlots] = {};
  uint8_t lengthParity_[kRersSlots][4] = {};
  uint8_t work_[2000] = {};
};

class FecDecRers : public FecDecBase {
 public:
  explicit FecDecRers(uint32_t streamIndex);
  ~FecDecRers() override = default;

  int32_t Process(RtpPacketList& packets, RtpPacketList& rebuilt, FecInfo* info) override;
  int32_t UpdateFecInfo(uint8_t* data, uint32_t* length, RtpPacket& packet,
                        FecInfo* info) override;
  // 1 when the window can still be completed, else 0.
  int32_t CheckRecoverable(uint32_t v, uint32_t p) override;

  const OxeRersDecoder& codec() const { return decoder_; }

 private:
  int32_t UpdateFecInfoRERS(const uint8_t* nal, uint32_t length, const RtpPacket& packet,
                            FecInfo* info);
  int32_t RersUnPack(FecInfo* info, uint32_t positions, uint32_t headerLen, uint32_t kind,
                     uint32_t index, RtpPacketList& rebuilt);
  int32_t EmitGroups(uint32_t groups, uint32_t headerLen, uint32_t groupTs,
                     RtpPacketList& rebuilt, uint32_t* decodedTs);
  RtpBufferWrapper* RersUpdateRcyPktList(RtpPacketList& rebuilt, uint32_t headerLen,
                                         uint16_t seq, uint32_t ts, uint8_t marker,
                                         const uint8_t* payload, uint32_t payloadLen);
  void ResetWindow();

  bool ready_ = false;
  OxeRersDecoder decoder_;
  std::unique_ptr<uint8_t[]> dataBlock_;  // 9 x 25 x 1500
  std::unique_ptr<uint8_t[]> lenBlock_;   // 9 x 25 x 4
  RersRedSN dataSn_[9] = {};
  RersRedSN lenSn_[9] = {};
  uint32_t noOutputCount_ = 0;
  uint32_t refTimestamp_ = 0;
  uint32_t announcedWindow_ = 0;
  // Per call.
  RtpPacket* slots_[2 * kRersSlots] = {};
  const RtpPacket* reference_ = nullptr;
  bool receivedSource_[kRersSlots] = {};
  bool receivedParity_[kRersSlots] = {};
  uint8_t lenSymbols_[2 * kRersSlots][4] = {};
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_FEC_RERS_H
