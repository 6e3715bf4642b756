/*
 * Works as a small state machine over one cursor. The constructor validates the first packet;
 * FirstItem rewinds, and NextItem runs the iterator of the current state until one produces an
 * item. IterateTopLevel checks a packet's header, sets the bounds packetStart_, packetEnd_ and
 * bodyEnd_, emits the packet's own item and picks the state whose iterator reads the rest. Those
 * iterators measure what is left with Available() and close the packet through EndPacket, which
 * hands control back to the top level. Results land in kind_ and item_, which later calls
 * overwrite.
 */
#include "transport/trox/rtcp_parser.h"

#include "transport/trox/rtcp_packet.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

// The first byte has zero in its two version bits, so these four bytes can never pass for an RTCP
// header, which must be version 2.
constexpr uint8_t kArqMagic[4] = {0x01, 0x41, 0x52, 0x51};
constexpr uint32_t kArqBlockSize = 84;

bool StartsWithArq(const uint8_t* p) {
  return p[0] == kArqMagic[0] && p[1] == kArqMagic[1] && p[2] == kArqMagic[2] &&
         p[3] == kArqMagic[3];
}

// Printable ASCII up to 0x7B, less backslash (0x5C) and percent (0x25). One refused byte makes
// IterateSdesChunk drop the rest of the SDES packet.
bool CnameCharOk(uint8_t c) { return c >= 0x20 && c <= 0x7B && c != 0x5C && c != 0x25; }

// mantissa x 2^exponent bit/s in kbit/s. The product is taken in 64 bits and
// saturates, so a large request never wraps into a small one.
uint32_t TmmbKbps(uint32_t mantissa, uint32_t exponent) {
  if (mantissa == 0) {
    return 0;
  }
  if (exponent >= 47) {  // 2^47 bit/s is already beyond 2^32 kbit/s
    return UINT32_MAX;
  }
  // IterateTmmbItem passes a 17-bit mantissa and the exponent is at most 46 here, so the product
  // stays below 2^63. Mantissa 125000 with exponent 3 is 1,000,000 bit/s and gives 1000; mantissa
  // 1 with exponent 42 is 4,398,046,511 kbit/s and gives UINT32_MAX.
  const uint64_t kbps = (static_cast<uint64_t>(mantissa) << exponent) / 1000u;
  return kbps > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kbps);
}

}  // namespace

// Both outputs are written only once every check has passed; after a false return they hold what
// the caller put there.
bool RTCPParseCommonHeader(const uint8_t* start, const uint8_t* end, uint16_t* padding,
                           uint32_t maxLength, RTCPCommonHeader* header) {
  if (start == nullptr || end == nullptr || end < start || padding == nullptr ||
      header == nullptr) {
    return false;
  }
  const uint64_t remaining = static_cast<uint64_t>(end - start);
  if (remaining < 4 || remaining > maxLength) {
    return false;
  }
  // The field counts 32-bit words less one: 6 means 28 bytes. Widening first matters, since 0xFFFF
  // stands for 262,144 bytes, which 16 bits cannot hold.
  const uint32_t lengthInBytes = (static_cast<uint32_t>(ReadBigEndian16(start + 2)) + 1u) * 4u;
  if (lengthInBytes > remaining) {
    return false;
  }
  const uint8_t version = start[0] >> 6;
  const uint8_t packetType = start[1];
  if (version != 2 || packetType < kRtcpPtOldFir || packetType > kRtcpPtXr) {
    TROX_LOG(kLogInfo, "Check fail PT:%d ", packetType);
    return false;
  }
  // The length is stored in 16 bits, where 65,536 would read as 0. With the limit of 65,535 that
  // the parser passes, the longest length that gets here is 65,532.
  if ((lengthInBytes & 0xFFFFu) == 0) {
    TROX_LOG(kLogInfo, "Check fail len is zero");
    return false;
  }
  uint16_t pad = 0;
  // The count sits in the packet's last byte, which the length check has shown to lie within the
  // data. Keeping it below the length lets callers subtract it without wrapping: an 8-byte packet
  // may have 7 bytes of padding, not 8. A count of 0 is accepted.
  if ((start[0] & 0x20) != 0) {
    pad = start[lengthInBytes - 1];
    if (pad >= lengthInBytes) {
      TROX_LOG(kLogInfo, "Check fail len is abnormal.");
      return false;
    }
  }
  header->version = version;
  header->padding = (start[0] >> 5) & 1u;
  header->countOrFormat = start[0] & 0x1F;
  header->packetType = packetType;
  header->lengthInBytes = static_cast<uint16_t>(lengthInBytes);
  *padding = pad;
  return true;
}

RTCPParserV2::RTCPParserV2(const uint8_t* data, uint32_t length, uint32_t reducedSize)
    : data_(data), length_(length), reducedSize_(reducedSize) {
  // An invalid parser goes straight to kEnd, so NextItem gives kNone without touching data_, which
  // may be null.
  valid_ = Validate();
  if (!valid_) {
    state_ = State::kEnd;
  }
}

bool RTCPParserV2::Validate() {
  if (data_ == nullptr) {
    TROX_LOG(kLogWarn, "INVALID, m_rtcpData == NULL");
    return false;
  }
  if (length_ < 4 || length_ > kRtcpMaxCompoundLength) {
    return false;
  }
  // Asked before the header check, which would refuse the block for its version bits. Only the
  // magic counts here: a block shorter than kArqBlockSize makes a valid parser whose first item is
  // kNone.
  if (StartsWithArq(data_)) {
    return true;
  }
  RTCPCommonHeader header;
  uint16_t padding = 0;
  if (!RTCPParseCommonHeader(data_, data_ + length_, &padding, kRtcpMaxCompoundLength, &header)) {
    TROX_LOG(kLogWarn, "INVALID, success == 0");
    return false;
  }
  if (reducedSize_ == 0 && header.packetType != kRtcpPtSr && header.packetType != kRtcpPtRr) {
    TROX_LOG(kLogWarn, "INVALID, header.PT:%d != RTCP_PT_SR:%d && != RTCP_PT_RR:%d",
             header.packetType, kRtcpPtSr, kRtcpPtRr);
    return false;
  }
  return true;
}

// Unlike Available(), this runs to the end of the whole compound, across packets still unread, and
// takes off just the current packet's padding.
uint32_t RTCPParserV2::RemainingBytes() const {
  const uint32_t left = length_ > cursor_ ? length_ - cursor_ : 0;
  return left > padding_ ? left - padding_ : 0;
}

RtcpItemKind RTCPParserV2::FirstItem() {
  if (!valid_) {
    kind_ = RtcpItemKind::kNone;
    return kind_;
  }
  cursor_ = 0;
  packetStart_ = packetEnd_ = bodyEnd_ = 0;
  padding_ = 0;
  state_ = State::kTopLevel;
  return NextItem();
}

// An iterator returns true with kind_ and item_ filled, or false after changing state_. The loop
// ends because false means either kEnd or a move to packetEnd_, at least 4 bytes past the packet's
// start. A 16-byte NACK packet gives kNack, then one kNackItem; the next call already returns the
// following packet's kind, or kNone.
RtcpItemKind RTCPParserV2::NextItem() {
  kind_ = RtcpItemKind::kNone;
  for (;;) {
    bool produced = false;
    switch (state_) {
      case State::kTopLevel:
        produced = IterateTopLevel();
        break;
      case State::kReportBlock:
        produced = IterateReportBlock();
        break;
      case State::kSdesChunk:
        produced = IterateSdesChunk();
        break;
      case State::kNackItem:
        produced = IterateNackItem();
        break;
      case State::kSliItem:
        produced = IterateSliItem();
        break;
      case State::kRpsiItem:
        produced = IterateRpsiItem(false);
        break;
      case State::kRpsiAckItem:
        produced = IterateRpsiItem(true);
        break;
      case State::kTmmbrItem:
        produced = IterateTmmbItem(false);
        break;
      case State::kTmmbnItem:
        produced = IterateTmmbItem(true);
        break;
      case State::kFirItem:
        produced = IterateFirItem();
        break;
      case State::kXrBlock:
        produced = IterateXrBlock();
        break;
      case State::kAppItem:
        produced = IterateAppItem();
        break;
      case State::kEnd:
        return RtcpItemKind::kNone;
    }
    if (produced) {
      return kind_;
    }
  }
}

// Works from any position in the packet and steps over unread items and padding alike. packetEnd_
// must already belong to the current packet.
bool RTCPParserV2::EndPacket() {
  cursor_ = packetEnd_;
  state_ = State::kTopLevel;
  return false;
}

bool RTCPParserV2::IterateTopLevel() {
  for (;;) {
    const uint32_t left = length_ - cursor_;
    if (left >= kArqBlockSize && StartsWithArq(data_ + cursor_)) {
      // The ARQ block ends the walk: nothing after it is read.
      TROX_LOG(kLogDebug, "ParseNACKMCU");
      item_.arqNack.firstSequence = ReadBigEndian32(data_ + cursor_ + 32);
      item_.arqNack.mask = ReadBigEndian32(data_ + cursor_ + 36);
      kind_ = RtcpItemKind::kArqNack;
      cursor_ = length_;
      state_ = State::kEnd;
      return true;
    }
    RTCPCommonHeader header;
    uint16_t padding = 0;
    // Also the normal way out: at the end of the data fewer than 4 bytes remain and the header is
    // refused. Items returned before that stand.
    if (!RTCPParseCommonHeader(data_ + cursor_, data_ + length_, &padding, kRtcpMaxCompoundLength,
                               &header)) {
      state_ = State::kEnd;
      return false;
    }
    packetStart_ = cursor_;
    packetEnd_ = cursor_ + header.lengthInBytes;
    // Iterators stop here, so padding is never read as items, while EndPacket jumps to packetEnd_.
    bodyEnd_ = packetEnd_ - padding;
    padding_ = padding;
    const uint32_t body = header.lengthInBytes - padding;
    const uint8_t* p = data_ + cursor_;

    switch (header.packetType) {
      case kRtcpPtOldFir:
        TROX_LOG(kLogWarn, "Incoming Rtcp FIR Packet!");
        if (body < 8) {
          TROX_LOG(kLogError, "parse FIR Packet fail!");
          EndPacket();
          continue;
        }
        item_.oldFir.ssrc = ReadBigEndian32(p + 4);
        kind_ = RtcpItemKind::kOldFir;
        // Whatever follows the 8 bytes is read as the next packet.
        cursor_ += 8;
        state_ = State::kTopLevel;
        return true;

      case kRtcpPtSr:
      case kRtcpPtRr: {
        const bool isSr = header.packetType == kRtcpPtSr;
        const uint32_t minimum = isSr ? 28 : 8;
        if (body < minimum) {
          TROX_LOG(kLogWarn, "INVALID, length %d < %d", static_cast<int>(body),
                   static_cast<int>(minimum));
          TROX_LOG(kLogError, "ParseSR Packet fail!");
          state_ = State::kEnd;
          return false;
        }
        remainingCount_ = header.countOrFormat;
        // The last half of the blocks, rounded down, is read in the 8-byte extension form. A count
        // of 5 gives 3 report blocks and then 2 extension blocks; a count of 1 gives a report
        // block alone.
        extensionCount_ = header.countOrFormat / 2;
        item_.report.senderSsrc = ReadBigEndian32(p + 4);
        item_.report.reportCount = header.countOrFormat;
        if (isSr) {
          item_.report.ntpSeconds = ReadBigEndian32(p + 8);
          item_.report.ntpFraction = ReadBigEndian32(p + 12);
          item_.report.rtpTimestamp = ReadBigEndian32(p + 16);
          item_.report.packetCount = ReadBigEndian32(p + 20);
          item_.report.octetCount = ReadBigEndian32(p + 24);
          kind_ = RtcpItemKind::kSr;
        } else {
          kind_ = RtcpItemKind::kRr;
        }
        cursor_ += minimum;
        if (remainingCount_ == 0 || (isSr && body < 32)) {
          EndPacket();
        } else {
          state_ = State::kReportBlock;
        }
        return true;
      }

      case kRtcpPtSdes:
        if (body < 8) {
          TROX_LOG(kLogWarn, "INVALID, length %d < 8", static_cast<int>(body));
          TROX_LOG(kLogError, "ParseSDES Packet fail!");
          EndPacket();
          continue;
        }
        remainingCount_ = header.countOrFormat;
        cursor_ += 4;
        state_ = State::kSdesChunk;
        // When this yields nothing it has already called EndPacket, so the loop goes on with the
        // next packet.
        if (IterateSdesChunk()) {
          return true;
        }
        continue;

      case kRtcpPtBye:
        if (body < 8 || header.countOrFormat == 0) {
          TROX_LOG(kLogError, "ParseBYE Packet fail!");
          EndPacket();
          continue;
        }
        item_.bye.ssrc = ReadBigEndian32(p + 4);
        kind_ = RtcpItemKind::kBye;
        EndPacket();
        return true;

      case kRtcpPtApp:
        // Header, SSRC and the 4-byte name. The item state is entered even if no data follows;
        // IterateAppItem then closes the packet without an item.
        if (body < 12) {
          TROX_LOG(kLogWarn, "INVALID, length %d < 12", static_cast<int>(body));
          TROX_LOG(kLogError, "ParseAPP Packet fail!");
          EndPacket();
          continue;
        }
        item_.app.subType = header.countOrFormat;
        item_.app.name = ReadBigEndian32(p + 8);
        kind_ = RtcpItemKind::kApp;
        cursor_ += 12;
        state_ = State::kAppItem;
        return true;

      case kRtcpPtRtpfb:
      case kRtcpPtPsfb:
        if (!ParseFeedbackCommon(header)) {
          TROX_LOG(kLogError, "ParseFBCommon Packet fail!");
          EndPacket();
          continue;
        }
        return true;

      case kRtcpPtXr:
        if (body < 8) {
          TROX_LOG(kLogWarn, "INVALID, length %d < 8", static_cast<int>(body));
          TROX_LOG(kLogError, "Parse XR Packet fail!");
          EndPacket();
          continue;
        }
        item_.xr.senderSsrc = ReadBigEndian32(p + 4);
        kind_ = RtcpItemKind::kXr;
        cursor_ += 8;
        state_ = State::kXrBlock;
        return true;

      default:  // 193..199: not ours to read
        EndPacket();
        continue;
    }
  }
}

bool RTCPParserV2::ParseFeedbackCommon(const RTCPCommonHeader& header) {
  const uint32_t body = Available();
  if (body < 12) {
    TROX_LOG(kLogWarn, "INVALID, length %d < 12", static_cast<int>(body));
    return false;
  }
  // kTopLevel as the next state marks a format that has no items, such as a PLI or an SR request;
  // kNone as the kind marks one that is not handled.
  State next = State::kTopLevel;
  RtcpItemKind kind = RtcpItemKind::kNone;
  const uint8_t format = header.countOrFormat;
  if (header.packetType == kRtcpPtPsfb) {
    switch (format) {
      case kPsfbPli:
        kind = RtcpItemKind::kPli;
        break;
      case kPsfbSli:
        kind = RtcpItemKind::kSli;
        next = State::kSliItem;
        break;
      case kPsfbRpsi:
        kind = RtcpItemKind::kRpsi;
        next = State::kRpsiItem;
        break;
      case kPsfbFir:
        kind = RtcpItemKind::kFir;
        next = State::kFirItem;
        break;
      case kPsfbRpsiAck:
        kind = RtcpItemKind::kRpsiAck;
        next = State::kRpsiAckItem;
        break;
      default:
        break;
    }
  } else {
    switch (format) {
      case kRtpfbNack:
        kind = RtcpItemKind::kNack;
        next = State::kNackItem;
        break;
      case kRtpfbTmmbr:
        kind = RtcpItemKind::kTmmbr;
        next = State::kTmmbrItem;
        break;
      case kRtpfbTmmbn:
        kind = RtcpItemKind::kTmmbn;
        next = State::kTmmbnItem;
        break;
      case kRtpfbSrReq:
        kind = RtcpItemKind::kSrReq;
        break;
      default:
        break;
    }
  }
  if (kind == RtcpItemKind::kNone) {
    TROX_LOG(kLogWarn, "INVALID, header.IC %d", format);
    return false;
  }
  const uint8_t* p = data_ + cursor_;
  item_.feedback.senderSsrc = ReadBigEndian32(p + 4);
  item_.feedback.mediaSsrc = ReadBigEndian32(p + 8);
  kind_ = kind;
  cursor_ += 12;
  if (next == State::kTopLevel) {
    EndPacket();
  } else {
    state_ = next;
  }
  return true;
}

bool RTCPParserV2::IterateReportBlock() {
  if (remainingCount_ == 0) {
    return EndPacket();
  }
  const uint8_t* p = data_ + cursor_;
  // remainingCount_ counts down through the report blocks first. With 3 blocks, extensionCount_ is
  // 1: at 3 and 2 a report block is read, at 1 an extension block.
  if (remainingCount_ > extensionCount_) {
    if (Available() < 24) {
      return EndPacket();
    }
    item_.reportBlock.ssrc = ReadBigEndian32(p);
    item_.reportBlock.fractionLost = p[4];
    item_.reportBlock.cumulativeLost =
        (static_cast<uint32_t>(p[5]) << 16) | (static_cast<uint32_t>(p[6]) << 8) | p[7];
    item_.reportBlock.extendedHighestSeq = ReadBigEndian32(p + 8);
    item_.reportBlock.jitter = ReadBigEndian32(p + 12);
    item_.reportBlock.lastSr = ReadBigEndian32(p + 16);
    item_.reportBlock.delaySinceLastSr = ReadBigEndian32(p + 20);
    kind_ = RtcpItemKind::kReportBlock;
    cursor_ += 24;
  } else {
    if (Available() < 8) {
      return EndPacket();
    }
    item_.extendedBlock.ssrc = ReadBigEndian32(p);
    item_.extendedBlock.a = p[4];
    item_.extendedBlock.b = p[5] >> 4;
    item_.extendedBlock.c = static_cast<uint16_t>(((p[5] & 0x0F) << 8) | p[6]);
    item_.extendedBlock.d = p[7];
    kind_ = RtcpItemKind::kExtendedReportBlock;
    cursor_ += 8;
  }
  --remainingCount_;
  return true;
}

// Loops because a chunk without a CNAME gives no item and is passed over. The header's count
// bounds the loop, and a malformed chunk drops the chunks after it too.
bool RTCPParserV2::IterateSdesChunk() {
  while (remainingCount_ > 0) {
    --remainingCount_;
    if (Available() < 4) {
      return EndPacket();
    }
    const uint32_t ssrc = ReadBigEndian32(data_ + cursor_);
    uint32_t at = cursor_ + 4;
    const uint8_t* cname = nullptr;
    uint32_t cnameLength = 0;
    bool hasCname = false;
    uint32_t rtt = 0;
    for (;;) {
      if (at >= bodyEnd_) {
        return EndPacket();  // no END item
      }
      const uint8_t type = data_[at];
      if (type == kSdesEnd) {
        ++at;
        break;
      }
      if (at + 2 > bodyEnd_) {
        return EndPacket();
      }
      const uint32_t itemLength = data_[at + 1];
      const uint32_t itemEnd = at + 2 + itemLength;
      // Every item must end before the packet does: an END item follows.
      if (itemEnd >= bodyEnd_) {
        return EndPacket();
      }
      const uint8_t* value = data_ + at + 2;
      if (type == kSdesCname) {
        for (uint32_t i = 0; i < itemLength; ++i) {
          if (!CnameCharOk(value[i])) {
            return EndPacket();
          }
        }
        // Points into the caller's data. A second CNAME in the chunk replaces the first, and
        // hasCname lets an empty one count.
        cname = value;
        cnameLength = itemLength;
        hasCname = true;
      } else if (type == kSdesPriv) {
        if (itemLength == 0) {
          return EndPacket();
        }
        // A PRIV item holds a prefix length, the prefix, then the value. Refusing a prefix as long
        // as the item keeps value[1] to value[3] in bounds below: a prefix of 3 needs at least 4
        // bytes.
        const uint32_t prefixLength = value[0];
        if (prefixLength >= itemLength) {
          return EndPacket();
        }
        if (prefixLength == 3 && value[1] == 'R' && value[2] == 'T' && value[3] == 'T') {
          uint64_t parsed = 0;
          // Digits start after the length byte and the prefix. An item of 6 bytes ending in '4',
          // '5' gives 45; one with no digits gives 0, the same as having no RTT item.
          for (uint32_t i = 1 + prefixLength; i < itemLength; ++i) {
            const uint8_t digit = value[i];
            if (digit < '0' || digit > '9') {
              return EndPacket();
            }
            parsed = parsed * 10u + (digit - '0');
            if (parsed > UINT32_MAX) {
              parsed = UINT32_MAX;  // saturate rather than wrap
            }
          }
          rtt = static_cast<uint32_t>(parsed);
        }
      }
      at = itemEnd;
    }
    // Chunks end on a word boundary of the packet.
    at = packetStart_ + ((at - packetStart_ + 3u) & ~3u);
    // The rounding counts from packetStart_, not from the start of the data: with the packet at 28
    // and the END item read up to 49, 21 rounds up to 24 and the next chunk starts at 52.
    cursor_ = at;
    if (hasCname) {
      item_.sdes.ssrc = ssrc;
      item_.sdes.cname = cname;
      item_.sdes.cnameLength = cnameLength;
      item_.sdes.rtt = rtt;
      kind_ = RtcpItemKind::kSdesChunk;
      return true;
    }
  }
  return EndPacket();
}

bool RTCPParserV2::IterateNackItem() {
  if (Available() < 4) {
    return EndPacket();
  }
  const uint8_t* p = data_ + cursor_;
  item_.nackItem.pid = ReadBigEndian16(p);
  item_.nackItem.bitmask = ReadBigEndian16(p + 2);
  TROX_LOG(kLogDebug, "RecRTCP_Nack_Log:PacketID[%d] BitMask[0x%x]", item_.nackItem.pid,
           item_.nackItem.bitmask);
  kind_ = RtcpItemKind::kNackItem;
  cursor_ += 4;
  return true;
}

bool RTCPParserV2::IterateSliItem() {
  if (Available() < 4) {
    return EndPacket();
  }
  // 13, 13 and 6 bits from the top: 0x001000C5 gives first 2, number 3 and pictureId 5.
  const uint32_t word = ReadBigEndian32(data_ + cursor_);
  item_.sliItem.first = static_cast<uint16_t>(word >> 19);
  item_.sliItem.number = static_cast<uint16_t>((word >> 6) & 0x1FFF);
  item_.sliItem.pictureId = static_cast<uint8_t>(word & 0x3F);
  kind_ = RtcpItemKind::kSliItem;
  cursor_ += 4;
  return true;
}

bool RTCPParserV2::IterateRpsiItem(bool ack) {
  const uint32_t fci = Available();
  // An ack longer than 32 bytes gives no item, though its kRpsiAck has already been returned.
  if (fci < 4 || (ack && fci > 32)) {
    return EndPacket();
  }
  item_.rpsiItem.value = ReadBigEndian32(data_ + cursor_);
  kind_ = ack ? RtcpItemKind::kRpsiAckItem : RtcpItemKind::kRpsiItem;
  EndPacket();
  return true;
}

bool RTCPParserV2::IterateTmmbItem(bool notification) {
  if (Available() < 8) {
    return EndPacket();
  }
  const uint8_t* p = data_ + cursor_;
  // After the SSRC come 6 bits of exponent, 17 of mantissa and 9 of overhead. Bytes 0x0F 0xD0 0x90
  // 0x28 give exponent 3, mantissa 98304 + 26624 + 72 = 125000 and overhead 40, so 1000 kbit/s.
  const uint32_t exponent = p[4] >> 2;
  const uint32_t mantissa =
      (static_cast<uint32_t>(p[4] & 0x3) << 15) | (static_cast<uint32_t>(p[5]) << 7) | (p[6] >> 1);
  item_.tmmbItem.ssrc = ReadBigEndian32(p);
  item_.tmmbItem.bitrateKbps = TmmbKbps(mantissa, exponent);
  item_.tmmbItem.overhead = (static_cast<uint32_t>(p[6] & 1) << 8) | p[7];
  kind_ = notification ? RtcpItemKind::kTmmbnItem : RtcpItemKind::kTmmbrItem;
  cursor_ += 8;
  return true;
}

bool RTCPParserV2::IterateFirItem() {
  if (Available() < 8) {
    return EndPacket();
  }
  const uint8_t* p = data_ + cursor_;
  item_.firItem.ssrc = ReadBigEndian32(p);
  item_.firItem.sequence = p[4];
  kind_ = RtcpItemKind::kFirItem;
  cursor_ += 8;
  return true;
}

bool RTCPParserV2::IterateXrBlock() {
  if (Available() < 4) {
    return EndPacket();
  }
  const uint8_t* p = data_ + cursor_;
  // Only a block of type 1 with a zero second byte is read. Any other one ends the whole packet,
  // after its kXr item.
  if (p[0] != 1 || p[1] != 0) {
    TROX_LOG(kLogWarn, "INVALID, blockType %d", p[0]);
    return EndPacket();
  }
  cursor_ += 4;
  // Taken after the step over the block header, so 20 bytes left mean 8 for the SSRC, begin and
  // end, and 12 of chunks.
  const uint32_t left = Available();
  if (left < 8) {
    TROX_LOG(kLogWarn, "INVALID, length %d < 8", static_cast<int>(left));
    return EndPacket();
  }
  p = data_ + cursor_;
  item_.xrLossRle.ssrc = ReadBigEndian32(p);
  item_.xrLossRle.begin = ReadBigEndian16(p + 4);
  item_.xrLossRle.end = ReadBigEndian16(p + 6);
  item_.xrLossRle.chunks = p + 8;
  item_.xrLossRle.chunkLength = left - 8 < kMaxXrChunkLength ? left - 8 : kMaxXrChunkLength;
  kind_ = RtcpItemKind::kXrLossRleItem;
  EndPacket();
  return true;
}

// Fewer than 4 bytes count as no data. Otherwise the whole rest of the body becomes one item,
// still in the caller's buffer.
bool RTCPParserV2::IterateAppItem() {
  const uint32_t left = Available();
  if (left < 4) {
    return EndPacket();
  }
  item_.appItem.data = data_ + cursor_;
  item_.appItem.length = left;
  kind_ = RtcpItemKind::kAppItem;
  EndPacket();
  return true;
}

// Checks the length and nothing else, so the caller must know that the data is RTCP.
uint32_t GetRtcpSenderSsrc(const uint8_t* data, uint32_t length) {
  return data != nullptr && length >= 8 ? ReadBigEndian32(data + 4) : 0;
}

uint32_t GetRtpSsrc(const uint8_t* data, uint32_t length) {
  return data != nullptr && length >= 12 ? ReadBigEndian32(data + 8) : 0;
}

}  // namespace trox
