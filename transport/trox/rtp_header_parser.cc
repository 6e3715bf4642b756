/*
 * Turns received RTP bytes into an RTPHeader and copies the result into packets that own their
 * bytes. The public parse calls all end in the file-local Parse, which cuts off the CSRC list,
 * then the padding, then the extension block, and hands a one-byte block to ParseOneByteHeader. A
 * receiver adds only its stored settings, passed by value as an RtpHeaderParseInfo, so Parse
 * itself keeps no state between packets. InputPacket chains a parse with CopyHeaderToPacket, while
 * CopyRtpPacket works from one packet to another without parsing.
 */
#include "transport/trox/rtp_header_parser.h"

#include "support/securec/securec.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace {

// Codec numbers as they stand in the upper four bits of the flags byte; they must agree with the
// codecType_ values RtpSender shifts into the same bits.
constexpr uint32_t kCodecH264 = 1;
constexpr uint32_t kCodecH265 = 2;
constexpr uint32_t kServiceStreamIdBytes = 8;

// The frame-reference flags byte and what it says about long-term
// references.
void ParseLtrfInfo(uint8_t flags, RTPHeader& header) {
  // The mark and use bits count only together with the stream bit. Flags 0x16 give codec 1, stream
  // 1, mark 1 and use 0; flags 0x12 change none of the three fields.
  if ((flags & kRefFlagLtrfStream) != 0) {
    header.isLtrfStream = 1;
    header.isMarkLtrf = (flags & kRefFlagMarkLtrf) != 0 ? 1 : 0;
    header.isUseLtrf = (flags & kRefFlagUseLtrf) != 0 ? 1 : 0;
  }
  const uint32_t codecType = flags >> 4;
  // Needs timestamp and refTimestamp filled in beforehand. With flags 0x26 (codec 2, marked)
  // ltrfTimestamp becomes refTimestamp; for any other codec number it keeps its value.
  if (header.isMarkLtrf != 0) {
    // An H.264 long-term reference is known by its own timestamp, an H.265
    // one by the timestamp it names.
    if (codecType == kCodecH264) {
      header.ltrfTimestamp = header.timestamp;
    } else if (codecType == kCodecH265) {
      header.ltrfTimestamp = header.refTimestamp;
    }
  }
  TROX_LOG(kLogDebug, "ts:%u, refts:%u, isLtrfStream:%d, isMarkLtrf:%d, isUseLtrf:%d, codecType:%d",
           header.timestamp, header.refTimestamp, header.isLtrfStream, header.isMarkLtrf,
           header.isUseLtrf, static_cast<int>(codecType));
}

// Walks the one-byte elements of `ext` (`size` bytes, `extOffset` its packet
// offset). Returns 0 or the element error.
int32_t ParseOneByteHeader(const uint8_t* ext, uint32_t size, uint32_t extOffset,
                           const RtpHeaderParseInfo& info, RTPHeader& header) {
  // Index of the current element's first byte, relative to ext and not to the packet.
  uint32_t pos = 0;
  while (pos < size) {
    const uint32_t id = ext[pos] >> 4;
    const uint32_t l = ext[pos] & 0x0F;
    const uint32_t left = size - pos;
    // An element takes l + 2 bytes: its first byte and l + 1 data bytes, so L 10 needs 12. Testing
    // this before the data is touched keeps the fixed-size reads below inside the block once L is
    // checked. A cut-off element ends the walk with result 0 and the fields already read stay.
    if (left < l + 2) {
      break;
    }
    const uint8_t* d = ext + pos + 1;
    // The branches are tried in order, so if two settings share an id the earlier one takes the
    // element. This element and the frame reference are read whenever their id matches, since
    // RtpHeaderParseInfo carries no enable for them.
    if (id == info.bweId) {
      if (l != kSendInfoElementL) {
        // A wrong L ends the whole walk: elements before this one keep their effect, those behind
        // it are not looked at.
        return kRtpExtBadSendInfo;
      }
      header.hasSendInfo = 1;
      header.frameMark = (d[0] >> 4) & 0x03;
      // Without the flag, sendInfoSeq keeps the RTP sequence number that Parse put there; the time
      // and byte count are taken either way.
      if ((d[0] & kSendInfoHasSeq) != 0) {
        header.sendInfoSeq = ReadBigEndian16(d + 1);
      }
      header.sendTimeMs = ReadBigEndian32(d + 3);
      header.byteCount = ReadBigEndian32(d + 7);
    } else if (id == info.refId) {
      if (l != kFrameRefElementL) {
        return kRtpExtBadFrameRef;
      }
      // Points at the data, past the id byte, counted from the start of the packet. Without CSRCs
      // the elements start at 16, so an element at pos 12 gives 16 + 12 + 1 = 29.
      header.refExtOffset = extOffset + pos + 1;
      header.refTimestamp = ReadBigEndian32(d);
      // Must follow the refTimestamp read, because a marked H.265 frame copies that value.
      ParseLtrfInfo(d[4], header);
    } else if (info.enableServiceStreamId && id == info.serviceStreamId &&
               !(info.enableCvo && id == info.cvoId)) {
      // The id is read from the 8 bytes behind the element's first byte;
      // an element too short to hold them is not taken.
      if (left >= 1 + kServiceStreamIdBytes) {
        // Unlike refExtOffset, this counts from the first byte behind the block head and names the
        // element's id byte, not its data.
        header.serviceStreamIdOffset = pos;
        header.hasServiceStreamId = 1;
        header.serviceStreamId = (static_cast<uint64_t>(ReadBigEndian32(d)) << 32) |
                                 ReadBigEndian32(d + 4);
      }
    }
    pos += l + 2;
  }
  return 0;
}

// `writable` is either the same buffer as `data` or null, which lets one body serve the mutable
// and the const overload.
int32_t Parse(const uint8_t* data, uint8_t* writable, uint32_t length, RTPHeader& header,
              const RtpHeaderParseInfo& info) {
  // The reset comes before the first check, so even a rejected call leaves no values of an earlier
  // packet behind. Errors found later return with the fixed-header fields filled but payload still
  // null.
  header = RTPHeader();
  if (data == nullptr || length < kRtpFixedHeaderLength) {
    TROX_LOG(kLogError, "invalid length %u", length);
    return kRtpParseInvalidLength;
  }
  header.data = data;
  header.length = length;
  header.marker = data[1] >> 7;
  header.payloadType = data[1] & 0x7F;
  header.sequenceNumber = ReadBigEndian16(data + 2);
  header.timestamp = ReadBigEndian32(data + 4);
  header.ssrc = ReadBigEndian32(data + 8);
  header.csrcCount = data[0] & 0x0F;
  header.csrcLength = 4u * header.csrcCount;
  header.sendInfoSeq = header.sequenceNumber;
  header.sendTimeMs = header.timestamp / 90u;
  header.hasSendInfo = 0;

  const uint32_t rest = length - kRtpFixedHeaderLength;
  // CSRCs must be followed by something; a bare fixed header is an empty
  // packet.
  if (rest < header.csrcLength || (header.csrcLength != 0 && rest == header.csrcLength)) {
    TROX_LOG(kLogError, "invalid length %d, csrcLen %d", static_cast<int>(rest),
             static_cast<int>(header.csrcLength));
    return kRtpParseInvalidLength;
  }
  uint32_t offset = kRtpFixedHeaderLength + header.csrcLength;
  uint32_t left = rest - header.csrcLength;

  if ((data[0] & kRtpPaddingBit) != 0) {
    if (left < 2) {
      TROX_LOG(kLogError, "invalid length %d", static_cast<int>(left));
      return kRtpParsePaddingShort;
    }
    const uint32_t paddingLength = data[length - 1];
    // The last byte states the padding length and must be smaller than what is left: with 10 bytes
    // left, 9 is accepted and leaves one byte, 10 is refused. A value of 0 is accepted and cuts
    // nothing.
    if (paddingLength >= left) {
      TROX_LOG(kLogError, "invalid length %d, paddingLen %d", static_cast<int>(left),
               static_cast<int>(paddingLength));
      return kRtpParsePaddingTooLong;
    }
    // Padding is taken off before the extension block is measured, so a block whose stated length
    // reaches into the padding is refused.
    left -= paddingLength;
    header.paddingLength = paddingLength;
    header.padding = paddingLength != 0 ? data + length - paddingLength : nullptr;
    // CopyHeaderToPacket leaves the padding out of packet.length. With the bit still set, a later
    // parse of that shorter length would take the last payload byte for a padding length.
    if (writable != nullptr) {
      writable[0] = static_cast<uint8_t>(writable[0] & ~kRtpPaddingBit);
    }
  }

  // Set before the extension is examined: if the block's length is unusable, the payload starts at
  // the block head and still includes it.
  header.payload = data + offset;
  header.payloadLength = left;
  if ((data[0] & kRtpExtensionBit) == 0) {
    return 0;
  }

  int32_t extResult = 0;
  if (left < kExtensionHeadLength) {
    extResult = kRtpExtShort;
  } else {
    const uint32_t profile = ReadBigEndian16(data + offset);
    const uint32_t words = ReadBigEndian16(data + offset + 2);
    if (words > kMaxExtensionWords) {
      extResult = kRtpExtTooManyWords;
    } else if (kExtensionHeadLength + 4 * words > left) {
      extResult = kRtpExtBeyondData;
    } else {
      header.extLength = kExtensionHeadLength + 4 * words;
      header.payload = data + offset + header.extLength;
      header.payloadLength = left - header.extLength;
      // A block with another profile is still cut from the payload, but its elements are not read.
      if (profile == kOneByteExtensionProfile) {
        const uint32_t extDataOffset = offset + kExtensionHeadLength;
        extResult = ParseOneByteHeader(data + extDataOffset, 4 * words, extDataOffset, info,
                                       header);
      }
    }
  }
  if (extResult != 0) {
    TROX_LOG(kLogError, "ParseExtHeader failed, ret %d, ts %u, sn %d", extResult,
             header.timestamp, static_cast<int>(header.sequenceNumber));
  }
  return 0;
}

}  // namespace

RtpReceiver::RtpReceiver(const TroxPacketId& id) : id_(id) {
  TROX_LOG_ID(kLogInfo, id_, "enter");
}

RtpReceiver::~RtpReceiver() { TROX_LOG_ID(kLogInfo, id_, "enter"); }

// Replaces all stored settings at once. Ids are stored unchecked; one above 15 can never match, as
// an element's id has four bits.
int32_t RtpReceiver::SetRtpParams(const TroxRtpParams& params) {
  TROX_LOG_ID(kLogInfo, id_,
              "enableCvo %d, cvoId %u, enableRef %d, refId %u, enableBwe %d, bweId %u",
              static_cast<int>(params.enableCvo), static_cast<unsigned>(params.cvoId),
              static_cast<int>(params.enableRef), static_cast<unsigned>(params.refId),
              static_cast<int>(params.enableBwe), static_cast<unsigned>(params.bweId));
  TROX_LOG_ID(kLogInfo, id_, "enableServiceStreamId:%d serviceStreamId:%u",
              static_cast<int>(params.enableServiceStreamId),
              static_cast<unsigned>(params.serviceStreamId));
  enableCvo_ = params.enableCvo != 0;
  cvoId_ = params.cvoId;
  enableRef_ = params.enableRef != 0;
  refId_ = params.refId;
  enableBwe_ = params.enableBwe != 0;
  bweId_ = params.bweId;
  enableServiceStreamId_ = params.enableServiceStreamId != 0;
  serviceStreamId_ = params.serviceStreamId;
  return 0;
}

RtpHeaderParseInfo RtpReceiver::ParseInfo() const {
  RtpHeaderParseInfo info;
  info.cvoId = cvoId_;
  info.enableCvo = enableCvo_;
  info.bweId = bweId_;
  info.refId = refId_;
  info.enableServiceStreamId = enableServiceStreamId_;
  info.serviceStreamId = serviceStreamId_;
  return info;
}

int32_t RtpReceiver::ParseRtpHeader(uint8_t* data, uint32_t length, RTPHeader& header,
                                    const RtpHeaderParseInfo& info, bool clearPadding) {
  return Parse(data, clearPadding ? data : nullptr, length, header, info);
}

int32_t RtpReceiver::ParseRtpHeader(const uint8_t* data, uint32_t length, RTPHeader& header,
                                    const RtpHeaderParseInfo& info) {
  return Parse(data, nullptr, length, header, info);
}

int32_t RtpReceiver::ParseHeader(uint8_t* data, uint32_t length, RTPHeader& header,
                                 bool clearPadding) const {
  return ParseRtpHeader(data, length, header, ParseInfo(), clearPadding);
}

int32_t RtpReceiver::ParseHeader(const uint8_t* data, uint32_t length,
                                 RTPHeader& header) const {
  return ParseRtpHeader(data, length, header, ParseInfo());
}

// The padding bit is cleared in the caller's buffer before the copy, so the copied bytes carry it
// cleared too. The separate parse error codes are folded into -1.
int32_t RtpReceiver::InputPacket(uint8_t* data, uint32_t length, RtpPacket& packet) const {
  RTPHeader header;
  if (ParseRtpHeader(data, length, header, ParseInfo(), true) != 0) {
    TROX_LOG_ID(kLogError, id_, "ParseRtpHeader failed.");
    return -1;
  }
  return CopyHeaderToPacket(header, packet);
}

int32_t RtpReceiver::CopyHeaderToPacket(const RTPHeader& header, RtpPacket& packet) {
  // The length is tested first because memcpy_s may wipe the destination when the count is too
  // large, and the packet must stay untouched. Padding counts towards this limit although
  // packet.length leaves it out.
  if (header.data == nullptr || header.length > kRtpPacketCapacity ||
      memcpy_s(packet.buffer, kRtpPacketCapacity, header.data, header.length) != EOK) {
    return -1;
  }
  packet.length = header.length - header.paddingLength;
  // Carries the distance from the packet start over to the new buffer: a payload 36 bytes into the
  // received data becomes packet.buffer + 36.
  packet.payload = header.payload != nullptr ? packet.buffer + (header.payload - header.data)
                                             : nullptr;
  packet.padding = header.padding != nullptr ? packet.buffer + (header.padding - header.data)
                                             : nullptr;
  packet.payloadLength = header.payloadLength;
  packet.paddingLength = header.paddingLength;
  packet.extLength = header.extLength;
  packet.csrcLength = header.csrcLength;
  packet.mark = header.marker;
  packet.payloadType = header.payloadType;
  packet.frameMark = static_cast<uint8_t>(header.frameMark);
  packet.sequenceNumber = header.sequenceNumber;
  packet.timestamp = header.timestamp;
  packet.refTimestamp = header.refTimestamp;
  packet.ssrc = header.ssrc;
  packet.sendTimeMs = header.sendTimeMs;
  packet.isLtrfStream = header.isLtrfStream;
  packet.ltrfTimestamp = header.ltrfTimestamp;
  packet.isUseLtrf = header.isUseLtrf;
  return 0;
}

int32_t CopyRtpPacket(const RtpPacket& source, RtpPacket& destination) {
  // The full capacity is copied rather than source.length, since padding bytes lie behind that
  // length and the padding pointer must still find them.
  if (memcpy_s(destination.buffer, kRtpPacketCapacity, source.buffer, kRtpPacketCapacity) !=
      EOK) {
    TROX_LOG(kLogError, "memcpy is not ok");
    return -1;
  }
  // Pointers outside the source's bytes have no counterpart in the copy.
  auto rebase = [&](const uint8_t* p) -> uint8_t* {
    // The position one past the buffer is accepted, because an empty payload at the end of a full
    // packet points there.
    if (p == nullptr || p < source.buffer || p > source.buffer + kRtpPacketCapacity) {
      return nullptr;
    }
    return destination.buffer + (p - source.buffer);
  };
  destination.length = source.length;
  destination.payload = rebase(source.payload);
  destination.padding = rebase(source.padding);
  destination.payloadLength = source.payloadLength;
  destination.paddingLength = source.paddingLength;
  destination.extLength = source.extLength;
  destination.csrcLength = source.csrcLength;
  destination.hasSendInfoExt = source.hasSendInfoExt;
  destination.mark = source.mark;
  destination.payloadType = source.payloadType;
  destination.frameMark = source.frameMark;
  destination.sequenceNumber = source.sequenceNumber;
  destination.timestamp = source.timestamp;
  destination.isFec = source.isFec;
  destination.ssrc = source.ssrc;
  destination.sendTimeMs = source.sendTimeMs;
  destination.frameType = source.frameType;
  destination.firstPkt = source.firstPkt;
  destination.idConnectionId = source.idConnectionId;
  destination.idStreamId = source.idStreamId;
  return 0;
}

}  // namespace trox
