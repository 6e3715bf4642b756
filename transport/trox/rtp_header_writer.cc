/*
 * Writes the RTP header of outgoing video packets and, for media packets, gathers the payload
 * behind it. BuildRtpPacket and FillFecRtpHeader each choose the extension elements and then share
 * FillRtpHeader, which numbers the packet and writes the bytes. Both draw on one sequence counter
 * and one last-sent rotation, so the order of calls decides the numbers and when orientation is
 * sent. The setters only change state that later headers pick up.
 */
#include "transport/trox/rtp_header_writer.h"

#include "support/securec/securec.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

RtpSender::RtpSender(uint32_t streamIndex) : streamIndex_(streamIndex) {
  TROX_LOG_ID(kLogInfo, id_, "enter");
}

RtpSender::~RtpSender() { TROX_LOG_ID(kLogInfo, id_, "enter"); }

void RtpSender::SetRtpParams(const TroxRtpParams& params) {
  TROX_LOG_ID(kLogInfo, id_,
              "pt %d, enableCvo %d, cvoId %u, enableRef %d, refId %u, enableBwe %d, "
              "bweId %u, initSeq %u",
              params.payloadType, static_cast<int>(params.enableCvo),
              static_cast<unsigned>(params.cvoId), static_cast<int>(params.enableRef),
              static_cast<unsigned>(params.refId), static_cast<int>(params.enableBwe),
              static_cast<unsigned>(params.bweId), static_cast<unsigned>(params.initSeq));
  // Seven bits, because the top bit of the same header byte is the marker.
  payloadType_ = static_cast<uint8_t>(params.payloadType) & 0x7F;
  enableCvo_ = params.enableCvo != 0;
  cvoId_ = params.cvoId;
  enableRef_ = params.enableRef != 0;
  refId_ = params.refId;
  enableBwe_ = params.enableBwe != 0;
  bweId_ = params.bweId;
  // FillRtpHeader increments before it writes, so an initSeq of 100 makes the next packet 101.
  // Calling this again restarts the numbering.
  sequence_ = params.initSeq;
}

void RtpSender::enableE2EE(bool enable) {
  TROX_LOG_ID(kLogInfo, id_, "enableE2EE %d", enable ? 1 : 0);
  enableE2ee_ = enable;
}

void RtpSender::EnableLtrf(bool enable) {
  TROX_LOG_ID(kLogInfo, id_, "enableLtrf %d", enable ? 1 : 0);
  enableLtrf_ = enable;
}

void RtpSender::SetCodecType(TroxCodecType codecType) {
  TROX_LOG_ID(kLogInfo, id_, "codecType %d", static_cast<int>(codecType));
  // Any other codec value is logged and the previous one stays in use.
  if (codecType == TROX_CODEC_H264 || codecType == TROX_CODEC_H265) {
    codecType_ = codecType;
  }
}

void RtpSender::SetLocalSsrc(uint32_t ssrc) {
  TROX_LOG_ID(kLogInfo, id_, "ssrc 0x%x", ssrc);
  ssrc_ = ssrc;
}

// End-to-end encryption brings in both elements even when their own enables are off. It reads
// isLtrf_, so the caller must set that for the current packet first; CVO is left to the callers,
// whose rules differ.
void RtpSender::ChooseCommonElements(RtpExtensionChoice& choice) const {
  choice.sendInfo = enableBwe_ || enableE2ee_;
  choice.frameRef = enableRef_ || enableE2ee_ || enableLtrf_ || isLtrf_;
}

int32_t RtpSender::BuildRtpPacket(const VideoRawPacket& raw, RtpPacket& packet) {
  isLtrf_ = raw.isLtrf != 0;
  RtpExtensionChoice choice;
  // Orientation rides on the frame's last packet, and only when it changed
  // or a decoder may start afresh at this frame.
  choice.cvo = enableCvo_ && raw.marker != 0 &&
               (raw.rotation != lastRotation_ || raw.keyFrame != 0);
  ChooseCommonElements(choice);
  // The payload position depends on this length, so the choice must be final here. Send
  // information and frame reference give 4 + 12 + 8 = 24 and a payload at 36; with CVO it is 28
  // and 40.
  const uint32_t extLength = choice.BlockLength();
  FillRtpHeader(raw, choice, extLength, packet);

  const uint32_t headerLength = kRtpFixedHeaderLength + extLength;
  uint32_t written = 0;
  for (uint32_t i = 0; i < raw.segmentCount && i < VideoRawPacket::kMaxSegments; ++i) {
    const VideoRawSegment& segment = raw.segments[i];
    // Tested before the null check, so an empty segment may have a null pointer.
    if (segment.length == 0) {
      continue;
    }
    const uint32_t at = headerLength + written;
    // The room passed shrinks with each segment. A successful copy never ends past the capacity,
    // so the subtraction cannot wrap on the next one.
    if (segment.data == nullptr ||
        memcpy_s(packet.buffer + at, kRtpPacketCapacity - at, segment.data,
                 segment.length) != EOK) {
      // At this point the header is written and its sequence number used up, but payload,
      // payloadLength and length still hold their earlier values.
      return -1;
    }
    written += segment.length;
  }
  packet.payload = packet.buffer + headerLength;
  packet.payloadLength = written;
  packet.length = headerLength + written;
  return 0;
}

// Rebuilds the header inputs from the fields already set in the packet. Only header bytes and
// header fields are written; the payload pointer and lengths stay as the caller set them.
void RtpSender::FillFecRtpHeader(RtpPacket& packet) {
  VideoRawPacket raw;
  raw.marker = packet.mark != 0 ? 1 : 0;
  raw.timestamp = packet.timestamp;
  raw.frameMark = packet.frameMark;
  raw.refTimestamp = packet.refTimestamp;
  raw.isLtrf = packet.isLtrfStream;
  raw.markLtrf = packet.isMarkLtrf;
  raw.useLtrf = packet.isUseLtrf;
  isLtrf_ = raw.isLtrf != 0;

  RtpExtensionChoice choice;
  // A parity packet that ends a frame resets a receiver's orientation to
  // upright once the frame's own orientation has been sent.
  choice.cvo = raw.marker != 0 && enableCvo_ && lastRotation_ != 0;
  ChooseCommonElements(choice);
  FillRtpHeader(raw, choice, choice.BlockLength(), packet);
}

// Expects extLength to be choice.BlockLength() and isLtrf_ to be set for this packet.
void RtpSender::FillRtpHeader(const VideoRawPacket& raw, const RtpExtensionChoice& choice,
                              uint32_t extLength, RtpPacket& packet) {
  ++sequence_;
  uint8_t* b = packet.buffer;
  b[0] = kRtpVersionByte;
  b[1] = static_cast<uint8_t>((raw.marker != 0 ? 0x80 : 0x00) | (payloadType_ & 0x7F));
  WriteBigEndian16(b + 2, sequence_);
  WriteBigEndian32(b + 4, raw.timestamp);
  WriteBigEndian32(b + 8, ssrc_);

  packet.sequenceNumber = sequence_;
  packet.timestamp = raw.timestamp;
  packet.ssrc = ssrc_;
  packet.mark = raw.marker != 0 ? 1 : 0;
  packet.frameMark = raw.frameMark;
  packet.extLength = extLength;
  packet.refTimestamp = raw.refTimestamp;
  packet.frameType = static_cast<uint32_t>(raw.nalKind);
  packet.hasSendInfoExt = 0;

  if (extLength == 0) {
    TROX_LOG_ID(kLogError, id_, "extBufferLength == 0");
    return;
  }
  b[0] = kRtpVersionByte | kRtpExtensionBit;
  WriteBigEndian16(b + 12, kOneByteExtensionProfile);
  // The length word counts 32-bit words without the block head: 24 bytes give (24 - 4) / 4 = 5.
  WriteBigEndian16(b + 14, static_cast<uint16_t>((extLength - kExtensionHeadLength) / 4));

  const uint32_t end = kRtpFixedHeaderLength + extLength;
  uint32_t at = kRtpFixedHeaderLength + kExtensionHeadLength;
  if (choice.cvo && at + kCvoElementLength <= end) {
    b[at] = static_cast<uint8_t>(((cvoId_ & 0x0F) << 4) | kCvoElementL);
    // Quarter turns: 270 gives 3, and 450 wraps to 90 and gives 1.
    b[at + 1] = static_cast<uint8_t>((raw.rotation % 360) / 90);
    b[at + 2] = 0;
    b[at + 3] = 0;
    // Updated only when the element is written, so a rotation change stays pending until a packet
    // carries it.
    lastRotation_ = raw.rotation;
    at += kCvoElementLength;
  }
  if (choice.sendInfo && at + kSendInfoElementLength <= end) {
    b[at] = static_cast<uint8_t>(((bweId_ & 0x0F) << 4) | kSendInfoElementL);
    b[at + 1] = static_cast<uint8_t>(((raw.frameMark & 0x03) << 4) | kSendInfoFlags);
    // Clears the sequence, time and byte count fields, which may hold bytes from the packet's
    // earlier use; hasSendInfoExt then records that the element is present.
    for (uint32_t i = 2; i < kSendInfoElementLength; ++i) {
      b[at + i] = 0;
    }
    packet.hasSendInfoExt = 1;
    at += kSendInfoElementLength;
  }
  if (choice.frameRef && at + kFrameRefElementLength <= end) {
    b[at] = static_cast<uint8_t>(((refId_ & 0x0F) << 4) | kFrameRefElementL);
    WriteBigEndian32(b + at + 1, raw.refTimestamp);
    // A codecType_ of 1 on a marked long-term stream gives 0x10 | 0x04 | 0x02 = 0x16, which
    // ParseLtrfInfo takes apart again.
    uint8_t flags = static_cast<uint8_t>((codecType_ & 0x0F) << 4);
    if (enableLtrf_ || isLtrf_) {
      flags |= kRefFlagLtrfStream;
    }
    if (raw.markLtrf != 0) {
      flags |= kRefFlagMarkLtrf;
    }
    if (raw.useLtrf != 0) {
      flags |= kRefFlagUseLtrf;
    }
    b[at + 5] = flags;
    b[at + 6] = 0;
    b[at + 7] = 0;
    // Offset of the data behind the id byte, counted like the parser's refExtOffset: an element at
    // 28 gives 29.
    packet.refExtOffset = at + 1;
    at += kFrameRefElementLength;
  }
  // With a length from BlockLength the elements fill the block exactly and nothing is left to
  // clear; a longer block would get zeros instead of old buffer bytes.
  for (; at < end && at < kRtpPacketCapacity; ++at) {
    b[at] = 0;
  }
}

}  // namespace trox
