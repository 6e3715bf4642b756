// The RTP header writer of one send stream.
//
// The send stream (trox_stream.h) owns one RtpSender. For every media packet
// the packetiser delivers (a VideoRawPacket), the stream takes a pool packet
// and calls BuildRtpPacket, which writes the fixed header, the one-byte
// extension block (rtp_header_extension.h) and the payload segments: the one
// copy of payload bytes on the send road. For every parity packet the FEC
// encoder builds, the stream calls FillFecRtpHeader, which writes the header
// over the space the encoder left in front of the parity payload. Both take
// the next sequence number, so media and parity share one numbering in
// delivery order.
//
// The writer never sets padding or CSRCs. The send-information element, when
// chosen, is always the first element, so its data sits at packet bytes
// 17..27 where the pacer stamps its sequence, send time and byte count.
//
// Thread: the stream's delivering thread only (no lock of its own).
#ifndef TRANSPORT_TROX_RTP_HEADER_WRITER_H
#define TRANSPORT_TROX_RTP_HEADER_WRITER_H

#include <cstdint>

#include "transport/recovery/packetizer/video_raw_packet.h"
#include "transport/trox/rtp_header_extension.h"
#include "transport/trox/rtp_packet.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"

namespace trox {

class RtpSender {
 public:
  explicit RtpSender(uint32_t streamIndex);
  ~RtpSender();
  RtpSender(const RtpSender&) = delete;
  RtpSender& operator=(const RtpSender&) = delete;

  // The identity printed with every log line.
  void SetPacketId(const TroxPacketId& id) { id_ = id; }

  // Payload type, the three extension enables and ids. Restarts the
  // sequence numbers: the next packet carries initSeq + 1, on every call.
  void SetRtpParams(const TroxRtpParams& params);
  void enableE2EE(bool enable);
  void EnableLtrf(bool enable);
  // H.264 or H.265; any other value keeps the current codec.
  void SetCodecType(TroxCodecType codecType);
  void SetLocalSsrc(uint32_t ssrc);

  // Writes header and payload of one media packet into `packet` (which the
  // caller has reset) and sets its length, payload, sequence number and the
  // other header fields of the record. Returns 0; -1 when the payload does
  // not fit the packet's 1500 bytes, in which case the header is written and
  // the sequence number spent but `length` and `payloadLength` stay unset.
  int32_t BuildRtpPacket(const VideoRawPacket& raw, RtpPacket& packet);

  // Writes the header of a parity packet over its first 12 + extension
  // bytes, from the packet's own marker, timestamp, frame mark, reference
  // timestamp and LTR flags. The parity payload and `length` are the FEC
  // encoder's and stay as they are.
  void FillFecRtpHeader(RtpPacket& packet);

  // The common writer: fixed header with the next sequence number, then the
  // chosen elements in the order CVO, send information, frame reference.
  // `extLength` is choice.BlockLength(). Sets the packet's sequenceNumber,
  // timestamp, ssrc, mark, frameMark, extLength, refTimestamp, frameType
  // and, for the elements written, hasSendInfoExt and refExtOffset.
  void FillRtpHeader(const VideoRawPacket& raw, const RtpExtensionChoice& choice,
                     uint32_t extLength, RtpPacket& packet);

  // Read-only state for the stream and tests.
  uint16_t sequenceNumber() const { return sequence_; }
  uint16_t lastRotation() const { return lastRotation_; }
  uint32_t streamIndex() const { return streamIndex_; }

 private:
  // Send information and frame reference, chosen alike for media and parity.
  void ChooseCommonElements(RtpExtensionChoice& choice) const;

  bool enableCvo_ = false;
  uint8_t cvoId_ = 0;
  uint16_t lastRotation_ = 0;  // degrees
  bool enableBwe_ = false;
  uint8_t bweId_ = kDefaultBweId;
  bool enableRef_ = false;
  uint8_t refId_ = kDefaultRefId;
  bool enableE2ee_ = false;
  uint32_t codecType_ = TROX_CODEC_NONE;
  uint8_t payloadType_ = 0;
  uint16_t sequence_ = 0;
  uint32_t ssrc_ = 0;
  uint32_t streamIndex_ = 0;
  bool enableLtrf_ = false;
  bool isLtrf_ = false;  // of the packet being written
  TroxPacketId id_;
};

}  // namespace trox

#endif  // TRANSPORT_TROX_RTP_HEADER_WRITER_H
