// Records and wire constants shared by the RTCP writers (RtcpSender,
// RtcpBuilder), the parser (RTCPParserV2) and the receiver (RtcpReceiver) of
// the video path.
//
// A transport stream fills these records: it hands its writer what to report
// (BuildRtcpPacketParam, RTCPReportBlock), the connection gathers pending NACK
// lists of several streams as StreamNackRecord for a combined packet, and the
// receiver answers each incoming compound packet with one RtcpPacketInfo whose
// flags say what the packet held.
#ifndef TRANSPORT_TROX_RTCP_PACKET_H
#define TRANSPORT_TROX_RTCP_PACKET_H

#include <cstdint>

namespace trox {

// RTCP packet types.
constexpr uint8_t kRtcpPtOldFir = 192;
constexpr uint8_t kRtcpPtSr = 200;
constexpr uint8_t kRtcpPtRr = 201;
constexpr uint8_t kRtcpPtSdes = 202;
constexpr uint8_t kRtcpPtBye = 203;
constexpr uint8_t kRtcpPtApp = 204;
constexpr uint8_t kRtcpPtRtpfb = 205;
constexpr uint8_t kRtcpPtPsfb = 206;
constexpr uint8_t kRtcpPtXr = 207;

// Feedback formats (count field of types 205 and 206).
constexpr uint8_t kRtpfbNack = 1;
constexpr uint8_t kRtpfbTmmbr = 3;
constexpr uint8_t kRtpfbTmmbn = 4;
constexpr uint8_t kRtpfbSrReq = 5;
constexpr uint8_t kPsfbPli = 1;
constexpr uint8_t kPsfbSli = 2;
constexpr uint8_t kPsfbRpsi = 3;
constexpr uint8_t kPsfbFir = 4;
constexpr uint8_t kPsfbRpsiAck = 6;

// SDES item types.
constexpr uint8_t kSdesEnd = 0;
constexpr uint8_t kSdesCname = 1;
constexpr uint8_t kSdesPriv = 8;

// The writer's compound packet lives in a 1,500-byte packet buffer whose last
// byte is never used: a step fits when position + size <= kRtcpWriteLimit.
constexpr uint32_t kRtcpWriteLimit = 1499;
// Combined multi-stream packets stay below 1,200 bytes.
constexpr uint32_t kRtcpBuilderLimit = 1199;

// Longest CNAME carried in an SDES item (the item length is one byte).
constexpr uint32_t kRtcpMaxCname = 255;
// Sequence numbers one stream hands over for a NACK.
constexpr uint32_t kMaxStreamNackNumbers = 450;
// Items of one NACK packet.
constexpr uint32_t kMaxNackItems = 253;

// What the stream gives its writer with each BuildRtcp call.
struct BuildRtcpPacketParam {
  uint32_t packetCount = 0;  // RTP packets sent so far (SR)
  uint32_t octetCount = 0;   // RTP bytes sent so far, low 32 bits (SR)
  uint32_t rtt = 0;          // latest RTT in ms, sent in the SDES "RTT" item
  // Bit 0: the connection sends this stream's NACKs in a combined packet.
  uint32_t flags = 0;
};

// One receiver report block as the stream hands it over.
struct RTCPReportBlock {
  uint8_t fractionLost = 0;
  uint32_t cumulativeLost = 0;  // low 24 bits go on the wire
  uint32_t extendedHighestSeq = 0;
  uint32_t jitter = 0;            // ms; written in 90 kHz units
  uint32_t lastSr = 0;            // compact NTP of the last SR received
  uint32_t delaySinceLastSr = 0;  // 1/65536 s
};

// A stream's pending NACK, handed to the connection for a combined packet.
struct StreamNackRecord {
  uint32_t localSsrc = 0;
  uint32_t remoteSsrc = 0;
  uint32_t count = 0;
  uint16_t sequenceNumbers[kMaxStreamNackNumbers] = {};
  char cname[kRtcpMaxCname + 1] = {};
};

// Input of RtcpBuilder::BuildSDES.
struct RTCPSDESBuildParam {
  uint32_t rtt = 0;
  uint32_t ssrc = 0;
  const char* cname = nullptr;  // null-terminated; null means empty
};

// Flag values of RtcpPacketInfo::flags; streams test them by value.
enum RtcpPacketFlag : uint32_t {
  kRtcpFlagSr = 0x2,
  kRtcpFlagRr = 0x4,
  kRtcpFlagPli = 0x10,
  kRtcpFlagNack = 0x20,
  kRtcpFlagFir = 0x40,
  kRtcpFlagTmmbr = 0x80,
  kRtcpFlagTmmbn = 0x100,
  kRtcpFlagApp = 0x800,
  kRtcpFlagSli = 0x4000,
  kRtcpFlagRpsi = 0x8000,
  kRtcpFlagOldFir = 0x10000,
  kRtcpFlagArqNack = 0x20000,
  kRtcpFlagRpsiAck = 0x40000,
  kRtcpFlagXrLossRle = 0x100000,
};

constexpr uint32_t kRtcpMaxNackList = 256;
constexpr uint32_t kRtcpMaxAppData = 1500;
constexpr uint32_t kRtcpMaxXrChunkData = 1500;

// What one incoming compound packet held; the stream clears it before each
// packet and acts on the flags.
struct RtcpPacketInfo {
  uint32_t flags = 0;
  uint32_t senderSsrc = 0;
  uint16_t nackSequenceNumbers[kRtcpMaxNackList] = {};
  uint16_t nackCount = 0;
  uint8_t appSubType = 0;
  uint32_t appName = 0;
  uint8_t appData[kRtcpMaxAppData] = {};
  uint16_t appLength = 0;
  uint32_t reportPresent = 0;
  uint8_t fractionLost = 0;
  uint32_t extensionPresent = 0;
  uint8_t extensionA = 0;
  uint16_t extensionB = 0;
  uint16_t extensionC = 0;
  uint8_t extensionD = 0;
  uint16_t lastRtt = 0;        // receiver's latest RTT, possibly older
  uint16_t relativeDelay = 0;  // ms
  uint16_t blockRtt = 0;       // RTT from this packet's block; 0 unknown
  uint32_t extendedHighestSeq = 0;
  uint32_t cumulativeLost = 0;
  uint32_t jitter = 0;  // 90 kHz units
  uint8_t sliPictureId = 0;
  uint32_t rpsiValue = 0;
  uint32_t rpsiAckValue = 0;
  uint32_t tmmbrBitrate = 0;  // kbit/s
  uint32_t tmmbnBitrate = 0;  // kbit/s
  uint16_t xrBegin = 0;
  uint16_t xrEnd = 0;
  uint16_t xrChunkLength = 0;
  uint8_t xrChunkData[kRtcpMaxXrChunkData] = {};
  uint32_t firSsrc = 0;
};

}  // namespace trox

#endif  // TRANSPORT_TROX_RTCP_PACKET_H
