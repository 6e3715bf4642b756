// A bounded reader of received RTCP compound packets.
//
// RTCPParserV2 walks one compound packet item by item (an SR, then its report
// blocks, an SDES chunk, a NACK packet, then its items, ...) so that
// RtcpReceiver (rtcp_receiver.h) can act on each in turn. It reads the formats
// our writers produce (rtcp_sender.h, rtcp_builder.h) plus what peers send:
// the legacy FIR (type 192), report counts that mix report blocks with 8-byte
// extension blocks, and the 84-byte ARQ block that some peers send in place of
// RTCP.
//
// The bytes are untrusted: every read is checked against the end of the
// current packet (less its padding) and of the data, lengths are computed in
// 32 bits, and a packet that does not hold what its header promises is
// skipped (or ends the walk, for a bad SR or RR). The parser keeps pointers
// into the caller's data, which must outlive it. One parser serves one call on
// one thread; it allocates nothing.
#ifndef TRANSPORT_TROX_RTCP_PARSER_H
#define TRANSPORT_TROX_RTCP_PARSER_H

#include <cstdint>

namespace trox {

// The common 4-byte header of one RTCP packet.
struct RTCPCommonHeader {
  uint8_t version = 0;
  uint32_t padding = 0;  // padding bit
  uint8_t countOrFormat = 0;
  uint8_t packetType = 0;
  uint16_t lengthInBytes = 0;  // (length field + 1) * 4
};

// Reads the header of the packet at `start` (data up to `end`). True when it
// is version 2, type 192..207, and the packet (per its length) lies within the
// data, which must be 4..`maxLength` bytes; `*padding` gets the padding count
// (the packet's last byte, when the padding bit is set), which must be smaller
// than the packet.
bool RTCPParseCommonHeader(const uint8_t* start, const uint8_t* end, uint16_t* padding,
                           uint32_t maxLength, RTCPCommonHeader* header);

// Largest compound packet accepted.
constexpr uint32_t kRtcpMaxCompoundLength = 65535;

enum class RtcpItemKind : uint32_t {
  kNone = 0,
  kRr,
  kSr,
  kReportBlock,
  kExtendedReportBlock,
  kSdesChunk,
  kBye,
  kNack,
  kNackItem,
  kArqNack,
  kPli,
  kRpsi,
  kRpsiItem,
  kRpsiAck,
  kRpsiAckItem,
  kSli,
  kSliItem,
  kTmmbr,
  kTmmbrItem,
  kTmmbn,
  kTmmbnItem,
  kFir,
  kFirItem,
  kSrReq,
  kXr,
  kXrLossRleItem,
  kApp,
  kAppItem,
  kOldFir,
};

// The current item; only the member of the current kind is meaningful.
struct RtcpItem {
  // kSr and kRr (an RR fills the first two).
  struct {
    uint32_t senderSsrc;
    uint8_t reportCount;
    uint32_t ntpSeconds;
    uint32_t ntpFraction;
    uint32_t rtpTimestamp;
    uint32_t packetCount;
    uint32_t octetCount;
  } report;
  struct {
    uint32_t ssrc;
    uint8_t fractionLost;
    uint32_t cumulativeLost;  // 24 bits
    uint32_t extendedHighestSeq;
    uint32_t jitter;
    uint32_t lastSr;
    uint32_t delaySinceLastSr;
  } reportBlock;
  struct {  // RTCPExtendedReportBlock
    uint32_t ssrc;
    uint8_t a;
    uint8_t b;   // 4 bits
    uint16_t c;  // 12 bits
    uint8_t d;
  } extendedBlock;
  struct {
    uint32_t ssrc;
    const uint8_t* cname;  // into the data; not terminated
    uint32_t cnameLength;
    uint32_t rtt;  // from a PRIV "RTT" item; 0 when none
  } sdes;
  struct {
    uint32_t ssrc;
  } bye;
  // kNack, kPli, kRpsi, kRpsiAck, kSli, kTmmbr, kTmmbn, kFir, kSrReq.
  struct {
    uint32_t senderSsrc;
    uint32_t mediaSsrc;
  } feedback;
  struct {
    uint16_t pid;
    uint16_t bitmask;
  } nackItem;
  struct {
    uint32_t firstSequence;
    uint32_t mask;
  } arqNack;
  struct {
    uint32_t value;  // first 32 bits of the FCI
  } rpsiItem;
  struct {
    uint16_t first;     // 13 bits
    uint16_t number;    // 13 bits
    uint8_t pictureId;  // 6 bits
  } sliItem;
  // kTmmbrItem and kTmmbnItem.
  struct {
    uint32_t ssrc;
    uint32_t bitrateKbps;
    uint32_t overhead;  // 9 bits
  } tmmbItem;
  struct {
    uint32_t ssrc;
    uint8_t sequence;
  } firItem;
  struct {
    uint32_t senderSsrc;
  } xr;
  struct {
    uint32_t ssrc;
    uint16_t begin;
    uint16_t end;
    const uint8_t* chunks;  // into the data
    uint32_t chunkLength;   // at most 1,492
  } xrLossRle;
  struct {
    uint8_t subType;
    uint32_t name;
  } app;
  struct {
    const uint8_t* data;  // into the data
    uint32_t length;
  } appItem;
  struct {
    uint32_t ssrc;
  } oldFir;
};

class RTCPParserV2 {
 public:
  static constexpr uint32_t kMaxXrChunkLength = 1492;

  // Validates at once. With `reducedSize` non-zero any packet type may come
  // first; otherwise the compound must start with an SR or RR.
  RTCPParserV2(const uint8_t* data, uint32_t length, uint32_t reducedSize);
  RTCPParserV2(const RTCPParserV2&) = delete;
  RTCPParserV2& operator=(const RTCPParserV2&) = delete;

  bool IsValid() const { return valid_; }
  // Restarts at the beginning; the kind of the first item (kNone if none).
  RtcpItemKind FirstItem();
  // The kind of the next item; kNone at the end.
  RtcpItemKind NextItem();
  RtcpItemKind ItemKind() const { return kind_; }
  const RtcpItem& Item() const { return item_; }
  // Bytes from the cursor to the end of the data, less the current padding.
  uint32_t RemainingBytes() const;

 private:
  enum class State : uint32_t {
    kTopLevel,
    kReportBlock,
    kSdesChunk,
    kNackItem,
    kSliItem,
    kRpsiItem,
    kRpsiAckItem,
    kTmmbrItem,
    kTmmbnItem,
    kFirItem,
    kXrBlock,
    kAppItem,
    kEnd,
  };

  bool Validate();
  bool IterateTopLevel();
  bool ParseFeedbackCommon(const RTCPCommonHeader& header);
  bool IterateReportBlock();
  bool IterateSdesChunk();
  bool IterateNackItem();
  bool IterateSliItem();
  bool IterateRpsiItem(bool ack);
  bool IterateTmmbItem(bool notification);
  bool IterateFirItem();
  bool IterateXrBlock();
  bool IterateAppItem();
  // Bytes of the current packet's body from the cursor on.
  uint32_t Available() const { return bodyEnd_ > cursor_ ? bodyEnd_ - cursor_ : 0; }
  // Moves to the next packet; returns false for the iterators' convenience.
  bool EndPacket();

  const uint8_t* const data_;
  const uint32_t length_;
  const uint32_t reducedSize_;
  bool valid_ = false;
  uint32_t cursor_ = 0;
  uint32_t packetStart_ = 0;
  uint32_t packetEnd_ = 0;
  uint32_t bodyEnd_ = 0;  // packet end less padding
  State state_ = State::kTopLevel;
  uint8_t remainingCount_ = 0;
  uint8_t extensionCount_ = 0;
  uint16_t padding_ = 0;
  RtcpItemKind kind_ = RtcpItemKind::kNone;
  RtcpItem item_ = {};
};

// SSRC of the sender of an RTCP packet (bytes 4..7); 0 when shorter.
uint32_t GetRtcpSenderSsrc(const uint8_t* data, uint32_t length);
// SSRC of an RTP packet (bytes 8..11); 0 when shorter.
uint32_t GetRtpSsrc(const uint8_t* data, uint32_t length);

}  // namespace trox

#endif  // TRANSPORT_TROX_RTCP_PARSER_H
