#include "media/video/rtc_video_rtcp.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "media/common/media_log.h"
#include "support/securec/securec.h"
#include "transport/trox/rtcp_parser.h"

// File-local helpers live in a namespace named after the file: the subsystem
// compiles in batches where anonymous namespaces of neighbours meet.
namespace rtc_video_rtcp {

constexpr uint32_t kCommonHeaderLen = 4;
constexpr uint32_t kSrHeaderLen = 28;
constexpr uint32_t kRrHeaderLen = 8;
constexpr uint32_t kReportBlockLen = 24;
constexpr uint32_t kFbHeaderLen = 12;
constexpr uint32_t kFciEntryLen = 8;
constexpr uint32_t kArqMinLen = 16;
// Byte 16 holds the expected frame rate of an "MRSP" answer.
constexpr uint32_t kAppFrameRateMinLen = 17;
constexpr uint8_t kAppSubtypeFrameRate = 4;
constexpr uint8_t kVersionBit = 0x80;
constexpr uint8_t kArqPrivateFirstByte = 0x01;
constexpr uint32_t kMantissaBits = 17;
constexpr uint32_t kMantissaMask = (1u << kMantissaBits) - 1;
constexpr uint32_t kKbps = 1024;  // bit/s per kbit/s on the wire

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t ReadU32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// One packet of a received compound as the transport's RTCP header reader
// framed it.
struct Frame {
  const uint8_t* data;
  uint8_t type;
  uint8_t countOrFormat;
  uint16_t length;       // from the length field
  uint32_t validLength;  // without the padding
};

// Frames the packet at `packet`, of which `remaining` bytes are left in the
// compound. The compound is read by the transport's RTCP header reader
// (version 2, a type of 192 to 207, the length within what is left, the
// padding within the packet); this layer adds only what its split needs
// beyond that: a set padding bit with a count of 0 is damage (the count
// includes itself), and the private retransmission request (0x01 and the
// letters "ARQ"), which has no length field, runs to the compound's end.
bool FramePacket(const uint8_t* packet, uint32_t remaining, Frame* frame) {
  if (packet == nullptr || remaining < kCommonHeaderLen) {
    return false;
  }
  frame->data = packet;
  if (packet[0] == kArqPrivateFirstByte && packet[1] == 'A' && packet[2] == 'R' &&
      packet[3] == 'Q') {
    if (remaining > kRtcpMaxDataLen) {
      MEDIA_LOG(kLogError, "private ARQ of %u bytes is over %u", remaining, kRtcpMaxDataLen);
      return false;
    }
    frame->type = kRtcpTypeARQ;
    frame->countOrFormat = 0;
    frame->length = static_cast<uint16_t>(remaining);
    frame->validLength = remaining;
    return true;
  }
  const uint32_t span = remaining < trox::kRtcpMaxCompoundLength ? remaining
                                                                 : trox::kRtcpMaxCompoundLength;
  trox::RTCPCommonHeader header;
  uint16_t padding = 0;
  if (!trox::RTCPParseCommonHeader(packet, packet + span, &padding, trox::kRtcpMaxCompoundLength,
                                   &header)) {
    MEDIA_LOG(kLogError, "RTCP packet refused by its header: type %u, %u bytes left",
              static_cast<uint32_t>(packet[1]), remaining);
    return false;
  }
  if (header.padding != 0 && padding == 0) {
    MEDIA_LOG(kLogError, "RTCP packet refused: padding bit set with a count of 0");
    return false;
  }
  frame->type = header.packetType;
  frame->countOrFormat = header.countOrFormat;
  frame->length = header.lengthInBytes;
  frame->validLength = header.lengthInBytes - padding;
  return true;
}

// A packet of the type's fixed part (`minLen` bytes read at fixed offsets)
// at least; shorter ones are malformed.
bool HoldsAtLeast(const Frame& frame, uint32_t minLen) {
  if (frame.validLength < minLen) {
    MEDIA_LOG(kLogError, "pktLen(%u) below header(%u) !", frame.validLength, minLen);
    return false;
  }
  return true;
}

// A block of one packet's first `len` bytes; false when they do not fit.
bool FillBlock(RtcpBlock* block, uint8_t type, uint8_t fmt, uint32_t ssrc, const uint8_t* data,
               uint32_t len) {
  int32_t err = memcpy_s(block->aucData, sizeof(block->aucData), data, len);
  if (err != EOK) {
    return false;
  }
  block->ucPacketType = type;
  block->ucFmt = fmt;
  block->uiSsrc = ssrc;
  block->uiValue = 0;
  block->usDataLen = static_cast<uint16_t>(len);
  return true;
}

// A 20-byte block of a feedback header followed by one FCI entry, its length
// field set to 4.
void FillFciBlock(RtcpBlock* block, uint8_t type, uint8_t fmt, const uint8_t* packet,
                  const uint8_t* entry) {
  memcpy(block->aucData, packet, kFbHeaderLen);
  memcpy(block->aucData + kFbHeaderLen, entry, kFciEntryLen);
  WriteU16(block->aucData + 2, static_cast<uint16_t>((kFbHeaderLen + kFciEntryLen) / 4 - 1));
  block->ucPacketType = type;
  block->ucFmt = fmt;
  block->uiSsrc = ReadU32(entry);
  block->uiValue = 0;
  block->usDataLen = static_cast<uint16_t>(kFbHeaderLen + kFciEntryLen);
}

uint32_t FciEntryKbps(const uint8_t* entry) {
  uint32_t word = ReadU32(entry + 4);
  return RtcpTmmbrEntryKbps(word >> 26, (word >> 9) & kMantissaMask);
}

// The number of FCI entries when the valid length is the feedback header
// plus whole entries, else 0.
uint32_t FciEntryCount(uint32_t validLen) {
  if (validLen < kFbHeaderLen || (validLen - kFbHeaderLen) % kFciEntryLen != 0) {
    return 0;
  }
  return (validLen - kFbHeaderLen) / kFciEntryLen;
}

// SR and RR alike: the header-only block, then one block per report block.
// The report blocks are taken only when the valid length holds exactly the
// count of them.
int32_t CutReport(const Frame& frame, RtcpBlock* blocks, uint32_t* count, uint32_t capacity,
                  uint32_t headerLen, const char* headerCopyFail, const char* blockCopyFail) {
  if (!HoldsAtLeast(frame, headerLen)) {
    return kRtcpErr;
  }
  const uint8_t* packet = frame.data;
  if (*count < capacity) {
    RtcpBlock* head = &blocks[*count];
    if (!FillBlock(head, frame.type, 0, 0, packet, headerLen)) {
      MEDIA_LOG(kLogError, headerCopyFail, ERANGE);
      return kRtcpErr;
    }
    head->aucData[0] = kVersionBit;
    WriteU16(head->aucData + 2, static_cast<uint16_t>(headerLen / 4 - 1));
    (*count)++;
  }
  const uint32_t reports = frame.countOrFormat;
  const uint32_t body = frame.validLength - headerLen;
  if (reports == 0 || capacity <= 1 || body % kReportBlockLen != 0 ||
      body / kReportBlockLen != reports) {
    return kRtcpOk;
  }
  const uint32_t blockLen = headerLen + kReportBlockLen;
  for (uint32_t i = 0; i < reports && i < capacity - 1 && *count < capacity; ++i) {
    RtcpBlock* block = &blocks[*count];
    const uint8_t* report = packet + headerLen + kReportBlockLen * i;
    if (!FillBlock(block, frame.type, 0, ReadU32(report), packet, headerLen)) {
      MEDIA_LOG(kLogError, headerCopyFail, ERANGE);
      continue;
    }
    if (memcpy_s(block->aucData + headerLen, sizeof(block->aucData) - headerLen, report,
                 kReportBlockLen) != EOK) {
      MEDIA_LOG(kLogError, blockCopyFail, ERANGE);
      continue;
    }
    block->aucData[0] = kVersionBit | 1;
    WriteU16(block->aucData + 2, static_cast<uint16_t>(blockLen / 4 - 1));
    block->usDataLen = static_cast<uint16_t>(blockLen);
    (*count)++;
  }
  return kRtcpOk;
}

int32_t CutSr(const Frame& frame, RtcpBlock* blocks, uint32_t* count, uint32_t capacity) {
  return CutReport(frame, blocks, count, capacity, kSrHeaderLen,
                   "OXE_ParseSRPacket memcpy_s pData fail, err = %d",
                   "OXE_ParseSRPacket memcpy_s pData+28+24*i fail, err = %d");
}

int32_t CutRr(const Frame& frame, RtcpBlock* blocks, uint32_t* count, uint32_t capacity) {
  return CutReport(frame, blocks, count, capacity, kRrHeaderLen,
                   "OXE_ParseRRPacket memcpy_s pData fail, err = %d",
                   "OXE_ParseRRPacket memcpy_s pData+8+24*i fail, err = %d");
}

// The whole packet into the single SDES block (the last SDES wins).
int32_t CutSdes(const Frame& frame, RtcpBlock* block, uint32_t capacity, uint32_t* count) {
  if (capacity == 0) {
    MEDIA_LOG(kLogError, "rtcpDataLen(%u) is 0 !", capacity);
    return kRtcpErr;
  }
  if (!FillBlock(block, kRtcpTypeSDES, 0, 0, frame.data, frame.length)) {
    MEDIA_LOG(kLogError, "OXE_ParseSDESPacket memcpy_s pData fail, err = %d", ERANGE);
    return kRtcpErr;
  }
  *count = 1;
  return kRtcpOk;
}

// An "MRSP" answer (subtype 4) appended to `frameRate`; other APP packets
// are stepped over.
void CutApp(const Frame& frame, RtcpExpectFrameRateFeedback* frameRate, uint8_t* count) {
  const uint8_t* packet = frame.data;
  if (frameRate == nullptr || count == nullptr || frame.validLength < kAppFrameRateMinLen ||
      frame.countOrFormat != kAppSubtypeFrameRate || memcmp(packet + 8, "MRSP", 4) != 0 ||
      *count >= kRtcpExpectFrameRateMax) {
    return;
  }
  const uint32_t mediaSsrc = ReadU32(packet + 12);
  const uint8_t rate = packet[16];
  MEDIA_LOG(kLogInfo, "OXE_ParseAPPPacket num: %u, mediaSSRC: %u, expectFameRate: %u",
            static_cast<uint32_t>(*count), mediaSsrc, static_cast<uint32_t>(rate));
  frameRate->stItems[*count].uiMediaSsrc = mediaSsrc;
  frameRate->stItems[*count].ucFrameRate = rate;
  (*count)++;
}

// Transport-layer feedback: a NACK packet whole into `nack`, each TMMBR or
// TMMBN entry into `tmmbr` (a 20-byte block keyed by the entry's SSRC, its
// rate as the value); `*fbCount` grows by the blocks the packet holds.
int32_t CutRtpfb(const Frame& frame, RtcpBlock* tmmbr, uint32_t* tmmbrCount,
                 uint32_t tmmbrCapacity, RtcpBlock* nack, uint32_t* nackCount,
                 uint32_t nackCapacity, uint32_t* fbCount) {
  if (!HoldsAtLeast(frame, kFbHeaderLen)) {
    return kRtcpErr;
  }
  const uint8_t* packet = frame.data;
  const uint8_t fmt = frame.countOrFormat;
  if (fmt == kRtcpFmtNack) {
    (*fbCount)++;
    if (*nackCount < nackCapacity &&
        FillBlock(&nack[*nackCount], kRtcpTypeRTPFB, fmt, ReadU32(packet + 8), packet,
                  frame.length)) {
      (*nackCount)++;
    }
    return kRtcpOk;
  }
  if (fmt != kRtcpFmtTmmbr && fmt != kRtcpFmtTmmbn) {
    return kRtcpOk;
  }
  const uint32_t entries = FciEntryCount(frame.validLength);
  for (uint32_t i = 0; i < entries && i < kRtcpBlockCapacity; ++i) {
    (*fbCount)++;
    if (*tmmbrCount >= tmmbrCapacity) {
      continue;
    }
    const uint8_t* entry = packet + kFbHeaderLen + kFciEntryLen * i;
    RtcpBlock* block = &tmmbr[*tmmbrCount];
    FillFciBlock(block, kRtcpTypeRTPFB, fmt, packet, entry);
    block->uiValue = FciEntryKbps(entry);
    (*tmmbrCount)++;
  }
  return kRtcpOk;
}

// Payload-specific feedback: an RPSI packet (its valid part) as one block,
// each FIR entry as a 20-byte block keyed by its target SSRC.
int32_t CutPsfb(const Frame& frame, RtcpBlock* blocks, uint32_t* count, uint32_t capacity) {
  if (!HoldsAtLeast(frame, kFbHeaderLen)) {
    return kRtcpErr;
  }
  const uint8_t* packet = frame.data;
  const uint8_t fmt = frame.countOrFormat;
  if (fmt == kRtcpFmtRpsi) {
    const uint32_t mediaSsrc = ReadU32(packet + 8);
    MEDIA_LOG(kLogInfo, "parse rpsi media ssrc : %d length:%d", static_cast<int32_t>(mediaSsrc),
              static_cast<int32_t>(frame.validLength));
    if (*count < capacity) {
      if (!FillBlock(&blocks[*count], kRtcpTypePSFB, fmt, mediaSsrc, packet, frame.validLength)) {
        MEDIA_LOG(kLogError, "OXE_ParsePSFBPacket memcpy_s pData fail, err = %d", ERANGE);
        return kRtcpErr;
      }
      (*count)++;
    }
    return kRtcpOk;
  }
  if (fmt != kRtcpFmtFir) {
    return kRtcpOk;
  }
  const uint32_t entries = FciEntryCount(frame.validLength);
  for (uint32_t i = 0; i < entries && *count < capacity; ++i) {
    FillFciBlock(&blocks[*count], kRtcpTypePSFB, fmt, packet,
                 packet + kFbHeaderLen + kFciEntryLen * i);
    (*count)++;
  }
  return kRtcpOk;
}

// The retransmission request of type 207 (or the private form) as one block
// keyed by bytes 12-15.
int32_t CutArq(const Frame& frame, RtcpBlock* blocks, uint32_t* count, uint32_t capacity) {
  if (!HoldsAtLeast(frame, kArqMinLen)) {
    return kRtcpErr;
  }
  if (*count < capacity) {
    if (!FillBlock(&blocks[*count], kRtcpTypeARQ, 0, ReadU32(frame.data + 12), frame.data,
                   frame.length)) {
      MEDIA_LOG(kLogError, "OXE_ParseARQPacket memcpy_s pBuf fail, err = %d", ERANGE);
      return kRtcpErr;
    }
    (*count)++;
  }
  return kRtcpOk;
}

// Appends `len` bytes to a compound when the result stays within its room.
bool AppendToCompound(RtcpSingleStreamPkt* compound, const uint8_t* data, uint32_t len) {
  if (static_cast<uint32_t>(compound->usLen) + len > kRtcpMaxDataLen) {
    return false;
  }
  memcpy(compound->aucData + compound->usLen, data, len);
  compound->usLen = static_cast<uint16_t>(compound->usLen + len);
  return true;
}

// Merges one feedback block into the compounds: into the (last) compound of
// its SSRC among 1..k-1, or into a new compound made of compound 0 and the
// block.
void MergeBlock(const RtcpBlock& block, uint32_t* compoundCount, uint32_t maxCompounds,
                RtcpSingleStreamPkt* compounds) {
  uint32_t k = *compoundCount;
  uint32_t match = 0;
  for (uint32_t j = 1; j < k; ++j) {
    if (compounds[j].uiSsrc == block.uiSsrc) {
      match = j;
    }
  }
  if (match != 0) {
    AppendToCompound(&compounds[match], block.aucData, block.usDataLen);
    return;
  }
  if (k >= maxCompounds) {
    return;
  }
  RtcpSingleStreamPkt* fresh = &compounds[k];
  if (static_cast<uint32_t>(compounds[0].usLen) + block.usDataLen > kRtcpMaxDataLen) {
    MEDIA_LOG(kLogError, "OXE_ParseRtcpToSingleStreamForEC61 memcpy_s failed: %d", ERANGE);
    return;
  }
  memcpy(fresh->aucData, compounds[0].aucData, compounds[0].usLen);
  fresh->usLen = compounds[0].usLen;
  AppendToCompound(fresh, block.aucData, block.usDataLen);
  fresh->uiSsrc = block.uiSsrc;
  *compoundCount = k + 1;
}

uint32_t BoundCompounds(uint32_t maxCompounds) {
  return maxCompounds < kRtcpCompoundCapacity ? maxCompounds : kRtcpCompoundCapacity;
}

// Builds an empty RR, the SDES and a TMMBR or TMMBN with the items.
int32_t BuildTmmbx(uint8_t fmt, uint32_t senderSsrc, const RtcpTmmbrItem* items, uint32_t count,
                   uint8_t* out, uint32_t* outLen) {
  if (out == nullptr || outLen == nullptr || (items == nullptr && count != 0) ||
      count > kRtcpTmmbrListMax) {
    return kRtcpErr;
  }
  uint32_t len = 0;
  out[0] = kVersionBit;
  out[1] = kRtcpTypeRR;
  WriteU16(out + 2, 1);
  WriteU32(out + 4, senderSsrc);
  len = kRrHeaderLen;
  buildSDES(out, &len, kRtcpTmmbrPacketMaxLen, senderSsrc, "OXE");
  uint8_t* fb = out + len;
  fb[0] = static_cast<uint8_t>(kVersionBit | fmt);
  fb[1] = kRtcpTypeRTPFB;
  WriteU16(fb + 2, static_cast<uint16_t>((kFbHeaderLen + kFciEntryLen * count) / 4 - 1));
  WriteU32(fb + 4, senderSsrc);
  WriteU32(fb + 8, 0);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = fb + kFbHeaderLen + kFciEntryLen * i;
    // kbit/s x 1,024 needs up to 42 bits.
    uint64_t bits = static_cast<uint64_t>(items[i].uiBitrate) * kKbps;
    uint32_t exponent = 0;
    while ((bits >> exponent) > kMantissaMask) {
      ++exponent;
    }
    uint32_t mantissa = static_cast<uint32_t>(bits >> exponent);
    WriteU32(entry, items[i].uiSsrc);
    WriteU32(entry + 4, (exponent << 26) | (mantissa << 9));
  }
  len += kFbHeaderLen + kFciEntryLen * count;
  *outLen = len;
  return kRtcpOk;
}

}  // namespace rtc_video_rtcp

namespace vrtcp = rtc_video_rtcp;

uint32_t RtcpTmmbrEntryKbps(uint32_t exponent, uint32_t mantissa) {
  // mantissa x 2^exponent / 1024 without the wrap of 32-bit arithmetic: an
  // exponent of 16 or more would otherwise turn a high rate into a low one.
  uint64_t kbps = 0;
  if (exponent < 10) {
    kbps = mantissa >> (10 - exponent);
  } else if (exponent - 10 >= 32) {
    kbps = mantissa == 0 ? 0 : UINT64_MAX;
  } else {
    kbps = static_cast<uint64_t>(mantissa) << (exponent - 10);
  }
  return kbps > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(kbps);
}

// Each packet parser frames its packet first; `*pktLen` is the framed
// length.
int32_t OXE_ParseSRPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                          uint32_t* count, uint32_t capacity, uint32_t remaining) {
  vrtcp::Frame frame;
  if (!vrtcp::FramePacket(packet, remaining, &frame)) {
    return kRtcpErr;
  }
  *pktLen = frame.length;
  return vrtcp::CutSr(frame, blocks, count, capacity);
}

int32_t OXE_ParseRRPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                          uint32_t* count, uint32_t capacity, uint32_t remaining) {
  vrtcp::Frame frame;
  if (!vrtcp::FramePacket(packet, remaining, &frame)) {
    return kRtcpErr;
  }
  *pktLen = frame.length;
  return vrtcp::CutRr(frame, blocks, count, capacity);
}

int32_t OXE_ParseSDESPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* block,
                            uint32_t capacity, uint32_t* count, uint32_t remaining) {
  vrtcp::Frame frame;
  if (!vrtcp::FramePacket(packet, remaining, &frame)) {
    return kRtcpErr;
  }
  *pktLen = frame.length;
  return vrtcp::CutSdes(frame, block, capacity, count);
}

int32_t OXE_ParseBYEPacket(const uint8_t* packet, uint16_t* pktLen, uint32_t remaining) {
  vrtcp::Frame frame;
  if (!vrtcp::FramePacket(packet, remaining, &frame)) {
    return kRtcpErr;
  }
  *pktLen = frame.length;
  return kRtcpOk;
}

int32_t OXE_ParseAPPPacket(const uint8_t* packet, uint16_t* pktLen,
                           RtcpExpectFrameRateFeedback* frameRate, uint8_t* count,
                           uint32_t remaining) {
  vrtcp::Frame frame;
  if (!vrtcp::FramePacket(packet, remaining, &frame)) {
    return kRtcpErr;
  }
  *pktLen = frame.length;
  vrtcp::CutApp(frame, frameRate, count);
  return kRtcpOk;
}

int32_t OXE_ParseFBPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                          uint32_t* count, uint32_t capacity, uint32_t remaining) {
  // A packet is either a NACK or TMMBR/TMMBN entries: the two families
  // share the one array here.
  vrtcp::Frame frame;
  if (!vrtcp::FramePacket(packet, remaining, &frame)) {
    return kRtcpErr;
  }
  *pktLen = frame.length;
  uint32_t fbCount = 0;
  return vrtcp::CutRtpfb(frame, blocks, count, capacity, blocks, count, capacity, &fbCount);
}

int32_t OXE_ParseRTPFBPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* tmmbr,
                             uint32_t* tmmbrCount, RtcpBlock* nack, uint32_t* nackCount,
                             uint32_t* fbCount, uint32_t remaining, uint32_t tmmbrCapacity,
                             uint32_t nackCapacity) {
  vrtcp::Frame frame;
  if (!vrtcp::FramePacket(packet, remaining, &frame)) {
    return kRtcpErr;
  }
  *pktLen = frame.length;
  return vrtcp::CutRtpfb(frame, tmmbr, tmmbrCount, tmmbrCapacity, nack, nackCount, nackCapacity,
                         fbCount);
}

int32_t OXE_ParsePSFBPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                            uint32_t* count, uint32_t capacity, uint32_t remaining) {
  vrtcp::Frame frame;
  if (!vrtcp::FramePacket(packet, remaining, &frame)) {
    return kRtcpErr;
  }
  *pktLen = frame.length;
  return vrtcp::CutPsfb(frame, blocks, count, capacity);
}

int32_t OXE_ParseARQPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                           uint32_t* count, uint32_t capacity, uint32_t remaining) {
  vrtcp::Frame frame;
  if (!vrtcp::FramePacket(packet, remaining, &frame)) {
    return kRtcpErr;
  }
  *pktLen = frame.length;
  return vrtcp::CutArq(frame, blocks, count, capacity);
}

void OXE_CopyPacketData(uint32_t blockCount, RtcpSingleStreamPkt* compounds,
                        const RtcpBlock* blocks, uint32_t compoundCapacity,
                        uint32_t blockCapacity) {
  uint32_t n = blockCount;
  if (n > compoundCapacity) n = compoundCapacity;
  if (n > blockCapacity) n = blockCapacity;
  for (uint32_t i = 0; i < n; ++i) {
    compounds[i].uiSsrc = blocks[i].uiSsrc;
    compounds[i].usLen = 0;
    if (memcpy_s(compounds[i].aucData, sizeof(compounds[i].aucData), blocks[i].aucData,
                 blocks[i].usDataLen) != EOK) {
      MEDIA_LOG(kLogError,
                "OXE_ParseRtcpToSingleStreamForEC61 memcpy_s rtcpSRData[i].data failed: %d",
                ERANGE);
      continue;
    }
    compounds[i].usLen = blocks[i].usDataLen;
  }
}

namespace rtc_video_rtcp {

// One feedback family: more than the compounds could ever take is refused
// whole, as a sign of a damaged count.
void MergeFamily(uint32_t blockCount, uint32_t* compoundCount, uint32_t maxCompounds,
                 RtcpSingleStreamPkt* compounds, const RtcpBlock* blocks, bool nackOnly,
                 const char* tooLong) {
  if (blockCount > kRtcpCompoundCapacity) {
    MEDIA_LOG(kLogError, tooLong, static_cast<int32_t>(blockCount));
    return;
  }
  uint32_t bound = BoundCompounds(maxCompounds);
  for (uint32_t i = 0; i < blockCount; ++i) {
    if (nackOnly && (blocks[i].usDataLen == 0 || (blocks[i].aucData[0] & 0x0F) != kRtcpFmtNack)) {
      continue;
    }
    MergeBlock(blocks[i], compoundCount, bound, compounds);
  }
}

}  // namespace rtc_video_rtcp

void OXE_HandleFeedbackPacket(uint32_t blockCount, uint32_t* compoundCount, uint32_t maxCompounds,
                              RtcpSingleStreamPkt* compounds, const RtcpBlock* blocks) {
  vrtcp::MergeFamily(blockCount, compoundCount, maxCompounds, compounds, blocks, true,
              "fbNum too long. psfbNum:%d");
}

void OXE_HandlePsfbPacket(uint32_t blockCount, uint32_t* compoundCount, uint32_t maxCompounds,
                          RtcpSingleStreamPkt* compounds, const RtcpBlock* blocks) {
  vrtcp::MergeFamily(blockCount, compoundCount, maxCompounds, compounds, blocks, false,
              "psfbNum too long. psfbNum:%d");
}

void OXE_HandleArqPacket(uint32_t blockCount, uint32_t* compoundCount, uint32_t maxCompounds,
                         RtcpSingleStreamPkt* compounds, const RtcpBlock* blocks) {
  vrtcp::MergeFamily(blockCount, compoundCount, maxCompounds, compounds, blocks, false,
              "arqNum too long. psfbNum:%d");
}

void OXE_HandleSrRrPacket(uint32_t compoundCount, uint32_t sdesCount, uint32_t nackCount,
                          uint32_t psfbCount, uint32_t arqCount, RtcpSingleStreamPkt* compounds,
                          const RtcpBlock* sdes, const RtcpBlock* bye, const RtcpBlock* nack,
                          const RtcpBlock* psfb, const RtcpBlock* arq, RtcpSingleStreamPkt* out,
                          uint8_t* outCount, uint8_t maxCount) {
  uint32_t k = compoundCount < kRtcpCompoundCapacity ? compoundCount : kRtcpCompoundCapacity;
  if (sdesCount > 0 && sdes != nullptr) {
    for (uint32_t i = 0; i < k; ++i) {
      vrtcp::AppendToCompound(&compounds[i], sdes->aucData, sdes->usDataLen);
    }
  }
  if (bye != nullptr && bye->usDataLen > 0) {
    for (uint32_t i = 0; i < k; ++i) {
      vrtcp::AppendToCompound(&compounds[i], bye->aucData, bye->usDataLen);
    }
  }
  OXE_HandleFeedbackPacket(nackCount, &k, maxCount, compounds, nack);
  OXE_HandlePsfbPacket(psfbCount, &k, maxCount, compounds, psfb);
  OXE_HandleArqPacket(arqCount, &k, maxCount, compounds, arq);
  for (uint32_t i = 1; i < k && *outCount < maxCount; ++i) {
    RtcpSingleStreamPkt* dst = &out[*outCount];
    dst->uiSsrc = compounds[i].uiSsrc;
    dst->usLen = compounds[i].usLen;
    memcpy(dst->aucData, compounds[i].aucData, compounds[i].usLen);
    (*outCount)++;
  }
}

void OXE_CollectTmmbrInfo(uint32_t count, const RtcpBlock* entries, RtcpTmmbrFeedback* tmmbr,
                          uint32_t capacity) {
  uint32_t n = count < capacity ? count : capacity;
  for (uint32_t i = 0; i < n; ++i) {
    const RtcpBlock& entry = entries[i];
    if (entry.ucFmt == kRtcpFmtTmmbr && tmmbr->rtcpTMMBRNum < kRtcpTmmbrListMax) {
      tmmbr->stTmmbr[tmmbr->rtcpTMMBRNum].uiSsrc = entry.uiSsrc;
      tmmbr->stTmmbr[tmmbr->rtcpTMMBRNum].uiBitrate = entry.uiValue;
      tmmbr->rtcpTMMBRNum++;
    } else if (entry.ucFmt == kRtcpFmtTmmbn && tmmbr->rtcpTMMBNNum < kRtcpTmmbrListMax) {
      tmmbr->stTmmbn[tmmbr->rtcpTMMBNNum].uiSsrc = entry.uiSsrc;
      tmmbr->stTmmbn[tmmbr->rtcpTMMBNNum].uiBitrate = entry.uiValue;
      tmmbr->rtcpTMMBNNum++;
    }
  }
}

int32_t OXE_ParseRtcpToSingleStreamForEC61(const uint8_t* packet, uint32_t length,
                                           RtcpSingleStreamPkt* out, uint8_t* outCount,
                                           uint8_t maxCount, RtcpTmmbrFeedback* tmmbr,
                                           RtcpBlockData* work,
                                           RtcpExpectFrameRateFeedback* frameRate) {
  if (work == nullptr) {
    MEDIA_LOG(kLogError, "rtcpBlockData is NULL");
    return kRtcpErr;
  }
  if (packet == nullptr || out == nullptr || outCount == nullptr || tmmbr == nullptr) {
    return kRtcpErr;
  }
  // The work area is not cleared (it is 414 KiB, most of a split's time):
  // every block and compound is written before it is read, and only the
  // entries below each family's count are read.
  memset(tmmbr, 0, sizeof(*tmmbr));
  *outCount = 0;
  // The two local blocks are large; only their heads need clearing, the
  // data is written before it is read.
  RtcpBlock sdes;
  RtcpBlock bye;
  memset(&sdes, 0, offsetof(RtcpBlock, aucData));
  memset(&bye, 0, offsetof(RtcpBlock, aucData));
  bye.ucPacketType = kRtcpTypeBYE;

  uint32_t srCount = 0, rrCount = 0, nackCount = 0, psfbCount = 0, arqCount = 0, tmmbrCount = 0;
  uint32_t sdesCount = 0, fbCount = 0;
  uint8_t frameRateCount = frameRate != nullptr ? frameRate->ucNum : 0;
  uint32_t offset = 0;
  // The walk ends at the first packet the header reader refuses or that
  // fails its type's checks; what came before is still split.
  while (offset < length) {
    vrtcp::Frame frame;
    if (!vrtcp::FramePacket(packet + offset, length - offset, &frame)) {
      break;
    }
    int32_t ret = kRtcpOk;
    switch (frame.type) {
      case kRtcpTypeSR:
        ret = vrtcp::CutSr(frame, work->rtcpSRData, &srCount, kRtcpBlockCapacity);
        break;
      case kRtcpTypeRR:
        ret = vrtcp::CutRr(frame, work->rtcpRRData, &rrCount, kRtcpBlockCapacity);
        break;
      case kRtcpTypeSDES:
        ret = vrtcp::CutSdes(frame, &sdes, kRtcpBlockCapacity, &sdesCount);
        break;
      case kRtcpTypeBYE:
        if (static_cast<uint32_t>(bye.usDataLen) + frame.length <= kRtcpMaxDataLen) {
          memcpy(bye.aucData + bye.usDataLen, frame.data, frame.length);
          bye.usDataLen = static_cast<uint16_t>(bye.usDataLen + frame.length);
        } else {
          MEDIA_LOG(kLogError, "BYE of %u bytes dropped: the BYE packets pass %u bytes",
                    static_cast<uint32_t>(frame.length), kRtcpMaxDataLen);
        }
        break;
      case kRtcpTypeAPP:
        vrtcp::CutApp(frame, frameRate, &frameRateCount);
        if (frameRate != nullptr) frameRate->ucNum = frameRateCount;
        break;
      case kRtcpTypeRTPFB:
        ret = vrtcp::CutRtpfb(frame, work->rtcpTmmbrData, &tmmbrCount, kRtcpBlockCapacity,
                              work->rtcpNackData, &nackCount, kRtcpBlockCapacity, &fbCount);
        break;
      case kRtcpTypePSFB:
        ret = vrtcp::CutPsfb(frame, work->rtcpPsfbData, &psfbCount, kRtcpBlockCapacity);
        break;
      case kRtcpTypeARQ:
        ret = vrtcp::CutArq(frame, work->rtcpArqData, &arqCount, kRtcpBlockCapacity);
        break;
      default:
        // A type the split does not read (old FIR, IJ, ...) is stepped over;
        // as the first packet it makes the compound none of ours.
        if (offset == 0) {
          MEDIA_LOG(kLogError, "RTCP compound starts with type %u, which the split does not read",
                    static_cast<uint32_t>(frame.type));
          return kRtcpErr;
        }
        break;
    }
    if (ret != kRtcpOk) {
      MEDIA_LOG(kLogError, "RTCP split ends at byte %u: type %u malformed", offset,
                static_cast<uint32_t>(frame.type));
      break;
    }
    offset += frame.length;
  }

  OXE_CollectTmmbrInfo(tmmbrCount, work->rtcpTmmbrData, tmmbr, kRtcpBlockCapacity);
  if (srCount > 0) {
    OXE_CopyPacketData(srCount, work->rtcpPkt, work->rtcpSRData, kRtcpCompoundCapacity,
                       kRtcpBlockCapacity);
    OXE_HandleSrRrPacket(srCount, sdesCount, nackCount, psfbCount, arqCount, work->rtcpPkt, &sdes,
                         &bye, work->rtcpNackData, work->rtcpPsfbData, work->rtcpArqData, out,
                         outCount, maxCount);
  }
  if (rrCount > 0) {
    OXE_CopyPacketData(rrCount, work->rtcpPkt, work->rtcpRRData, kRtcpCompoundCapacity,
                       kRtcpBlockCapacity);
    OXE_HandleSrRrPacket(rrCount, sdesCount, nackCount, psfbCount, arqCount, work->rtcpPkt, &sdes,
                         &bye, work->rtcpNackData, work->rtcpPsfbData, work->rtcpArqData, out,
                         outCount, maxCount);
  }
  return kRtcpOk;
}

void buildSDES(uint8_t* buf, uint32_t* len, uint32_t capacity, uint32_t ssrc, const char* cname) {
  if (buf == nullptr || len == nullptr || cname == nullptr) {
    return;
  }
  size_t textLen = strnlen(cname, 255);
  // Header 8, item type and length 2, the text, at least one zero byte, to
  // a multiple of 4.
  uint32_t total = static_cast<uint32_t>((8 + 2 + textLen + 1 + 3) / 4 * 4);
  if (*len > capacity || capacity - *len < total) {
    MEDIA_LOG(kLogError, "SDES of %u bytes does not fit: %u of %u bytes used", total, *len,
              capacity);
    return;
  }
  uint8_t* p = buf + *len;
  memset(p, 0, total);
  p[0] = vrtcp::kVersionBit | 1;
  p[1] = kRtcpTypeSDES;
  vrtcp::WriteU16(p + 2, static_cast<uint16_t>(total / 4 - 1));
  vrtcp::WriteU32(p + 4, ssrc);
  p[8] = 1;  // CNAME
  p[9] = static_cast<uint8_t>(textLen);
  memcpy(p + 10, cname, textLen);
  *len += total;
}

int32_t OXE_BuildTMMBRPacket(uint32_t senderSsrc, const RtcpTmmbrItem* items, uint32_t count,
                             uint8_t* out, uint32_t* outLen) {
  return vrtcp::BuildTmmbx(kRtcpFmtTmmbr, senderSsrc, items, count, out, outLen);
}

int32_t OXE_BuildTMMBNPacket(uint32_t senderSsrc, const RtcpTmmbrItem* items, uint32_t count,
                             uint8_t* out, uint32_t* outLen) {
  return vrtcp::BuildTmmbx(kRtcpFmtTmmbn, senderSsrc, items, count, out, outLen);
}
