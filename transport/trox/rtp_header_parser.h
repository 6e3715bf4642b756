// The RTP header reader of the transport: the parsed-header record, the
// per-stream reader settings and the copy of a received packet into a pool
// packet.
//
// A receive stream (trox_stream.h) owns one RtpReceiver holding its
// extension settings; the stream, the jitter buffer and the bandwidth
// estimator read headers through it, and ParseRtpHeader also serves callers
// without a stream (it is static and reentrant). Received bytes are
// untrusted: nothing outside [data, data + length) is ever read, header
// errors are answered with their codes and extension errors are logged and
// ignored (the packet stays usable without its elements).
#ifndef TRANSPORT_TROX_RTP_HEADER_PARSER_H
#define TRANSPORT_TROX_RTP_HEADER_PARSER_H

#include <cstdint>

#include "transport/trox/rtp_header_extension.h"
#include "transport/trox/rtp_packet.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"

namespace trox {

// Results of ParseRtpHeader.
constexpr int32_t kRtpParseInvalidLength = -1;    // short header or CSRCs beyond the data
constexpr int32_t kRtpParsePaddingShort = -2;     // padding bit with under 2 bytes left
constexpr int32_t kRtpParsePaddingTooLong = -3;   // padding covers the payload
// Extension errors: logged, never returned by ParseRtpHeader.
constexpr int32_t kRtpExtShort = -4;              // under 4 bytes for the block head
constexpr int32_t kRtpExtTooManyWords = -5;       // length word above 1500
constexpr int32_t kRtpExtBeyondData = -6;         // block longer than the bytes left
constexpr int32_t kRtpExtBadSendInfo = -7;        // send-information element with L != 10
constexpr int32_t kRtpExtBadFrameRef = -8;        // frame-reference element with L != 6

// What the reader needs of a stream's settings for one parse.
struct RtpHeaderParseInfo {
  uint32_t cvoId = 0;
  bool enableCvo = false;
  uint32_t bweId = kDefaultBweId;
  uint8_t refId = kDefaultRefId;
  bool enableServiceStreamId = false;
  uint32_t serviceStreamId = kDefaultServiceStreamId;
};

// A parsed header. Pointers point into the parsed bytes and live as long as
// they do. Every field is zero before a parse.
struct RTPHeader {
  const uint8_t* data = nullptr;  // the packet's first byte
  uint32_t length = 0;            // whole packet, padding included
  const uint8_t* payload = nullptr;  // after CSRCs and extension block
  uint32_t payloadLength = 0;        // without padding
  const uint8_t* padding = nullptr;  // null without padding
  uint32_t paddingLength = 0;        // the last byte's value
  uint32_t extLength = 0;            // block bytes including its 4-byte head
  uint32_t csrcLength = 0;           // 4 x CSRC count
  uint32_t hasSendInfo = 0;
  uint8_t marker = 0;
  uint8_t payloadType = 0;
  uint16_t sequenceNumber = 0;
  uint32_t timestamp = 0;
  uint32_t refTimestamp = 0;
  uint32_t refExtOffset = 0;  // packet offset of the frame-reference data
  uint32_t ssrc = 0;
  uint8_t csrcCount = 0;
  uint16_t sendInfoSeq = 0;   // else the RTP sequence number
  uint32_t frameMark = 0;
  uint32_t byteCount = 0;
  uint32_t sendTimeMs = 0;    // else timestamp / 90
  uint8_t isLtrfStream = 0;
  uint8_t isMarkLtrf = 0;
  uint32_t ltrfTimestamp = 0;
  uint8_t isUseLtrf = 0;
  uint64_t serviceStreamId = 0;
  uint32_t serviceStreamIdOffset = 0;  // within the extension data
  uint32_t hasServiceStreamId = 0;
};

class RtpReceiver {
 public:
  explicit RtpReceiver(const TroxPacketId& id);
  ~RtpReceiver();
  RtpReceiver(const RtpReceiver&) = delete;
  RtpReceiver& operator=(const RtpReceiver&) = delete;

  // Stores the extension enables and ids. Returns 0.
  int32_t SetRtpParams(const TroxRtpParams& params);

  // Parses the header of `length` bytes at `data` into `header` (reset
  // first). Returns 0, or kRtpParseInvalidLength (fewer than 12 bytes, or
  // the CSRC list not followed by at least one byte; a bare 12-byte header
  // parses with an empty payload), kRtpParsePaddingShort or
  // kRtpParsePaddingTooLong. A malformed extension block or element is
  // logged and skipped: the result is then 0 with the fields read so far.
  // With `clearPadding` the padding bit in data[0] is cleared once the
  // padding is cut off (the only write). Reentrant, any thread.
  static int32_t ParseRtpHeader(uint8_t* data, uint32_t length, RTPHeader& header,
                                const RtpHeaderParseInfo& info, bool clearPadding);
  // The same for bytes that must not change (never clears the padding bit).
  static int32_t ParseRtpHeader(const uint8_t* data, uint32_t length, RTPHeader& header,
                                const RtpHeaderParseInfo& info);

  // ParseRtpHeader with this receiver's settings.
  int32_t ParseHeader(uint8_t* data, uint32_t length, RTPHeader& header,
                      bool clearPadding) const;
  int32_t ParseHeader(const uint8_t* data, uint32_t length, RTPHeader& header) const;

  // Parses (clearing the padding bit) and copies the packet into `packet`
  // as CopyHeaderToPacket does. 0, or -1 ("ParseRtpHeader failed." when the
  // header is malformed; also for packets over 1500 bytes).
  int32_t InputPacket(uint8_t* data, uint32_t length, RtpPacket& packet) const;

  // Copies the parsed packet's bytes into `packet` and sets its length
  // (without padding), payload and padding (rebased into the packet) and the
  // header fields. -1, with the packet untouched, for more than 1500 bytes.
  static int32_t CopyHeaderToPacket(const RTPHeader& header, RtpPacket& packet);

  bool IsBweEnabled() const { return enableBwe_; }
  uint8_t GetBweId() const { return bweId_; }
  bool IsServiceStreamIdEnabled() const { return enableServiceStreamId_; }

  RtpHeaderParseInfo ParseInfo() const;

 private:
  bool enableCvo_ = false;
  uint8_t cvoId_ = 0;
  bool enableBwe_ = false;
  uint8_t bweId_ = kDefaultBweId;
  bool enableRef_ = false;
  uint8_t refId_ = kDefaultRefId;
  bool enableServiceStreamId_ = false;
  uint8_t serviceStreamId_ = kDefaultServiceStreamId;
  TroxPacketId id_;
};

// Copies the 1500 wire bytes of `source` and its header and send fields into
// `destination` (payload and padding rebased; fields not named keep their
// values). Returns 0; -1 ("memcpy is not ok") with nothing changed when the
// copy fails.
int32_t CopyRtpPacket(const RtpPacket& source, RtpPacket& destination);

}  // namespace trox

#endif  // TRANSPORT_TROX_RTP_HEADER_PARSER_H
