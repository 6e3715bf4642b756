#include "media/video/rtc_video_rtcp.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "media/common/media_log.h"
#include "support/securec/securec.h"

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
constexpr uint8_t kPaddingBit = 0x20;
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

// The packet's length in bytes from its length field, checked against what
// remains of the compound. False (logged) when it reaches beyond.
bool MeasurePacket(const uint8_t* packet, uint32_t remaining, uint16_t* pktLen) {
  uint32_t len = (static_cast<uint32_t>(ReadU16(packet + 2)) + 1) * 4;
  if (len > remaining || len > 0xFFFFu) {
    MEDIA_LOG(kLogError, "pktLen(%u) beyond maxPktLen(%u) !", len, remaining);
    return false;
  }
  *pktLen = static_cast<uint16_t>(len);
  return true;
}

// The packet's length and the length without its padding; `minLen` bytes
// are read at fixed offsets, so a shorter packet is malformed.
bool MeasureWithPadding(const uint8_t* packet, uint32_t remaining, uint32_t minLen,
                        uint16_t* pktLen, uint32_t* validLen) {
  if (!MeasurePacket(packet, remaining, pktLen)) {
    return false;
  }
  if (*pktLen < minLen) {
    MEDIA_LOG(kLogError, "pktLen(%u) below header(%u) !", static_cast<uint32_t>(*pktLen), minLen);
    return false;
  }
  *validLen = *pktLen;
  if ((packet[0] & kPaddingBit) != 0) {
    uint32_t valid = static_cast<uint32_t>(*pktLen) - packet[*pktLen - 1];
    // A padding count of 0, or one larger than the packet, wraps to at least
    // the packet length.
    if (valid >= *pktLen) {
      MEDIA_LOG(kLogError, "vallidPktlen(%u) beyond pktLen(%u) !", valid,
                static_cast<uint32_t>(*pktLen));
      return false;
    }
    *validLen = valid;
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
int32_t ParseReport(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks, uint32_t* count,
                    uint32_t capacity, uint32_t remaining, uint8_t type, uint32_t headerLen,
                    const char* headerCopyFail, const char* blockCopyFail) {
  uint32_t validLen = 0;
  if (!MeasureWithPadding(packet, remaining, headerLen, pktLen, &validLen)) {
    return kRtcpErr;
  }
  if (*count < capacity) {
    RtcpBlock* head = &blocks[*count];
    if (!FillBlock(head, type, 0, 0, packet, headerLen)) {
      MEDIA_LOG(kLogError, headerCopyFail, ERANGE);
      return kRtcpErr;
    }
    head->aucData[0] = kVersionBit;
    WriteU16(head->aucData + 2, static_cast<uint16_t>(headerLen / 4 - 1));
    (*count)++;
  }
  uint32_t reports = packet[0] & 0x1F;
  if (reports == 0 || capacity <= 1 || validLen < headerLen ||
      (validLen - headerLen) % kReportBlockLen != 0 ||
      (validLen - headerLen) / kReportBlockLen != reports) {
    return kRtcpOk;
  }
  uint32_t blockLen = headerLen + kReportBlockLen;
  for (uint32_t i = 0; i < reports && i < capacity - 1 && *count < capacity; ++i) {
    uint32_t end = headerLen + kReportBlockLen * (i + 1);
    if (end > remaining) {
      MEDIA_LOG(kLogError, "dataMaxOffset(%u) beyond maxPktLen(%u)", end, remaining);
      continue;
    }
    RtcpBlock* block = &blocks[*count];
    const uint8_t* report = packet + headerLen + kReportBlockLen * i;
    if (!FillBlock(block, type, 0, ReadU32(report), packet, headerLen)) {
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

int32_t CheckPacketHeader(uint8_t first, uint8_t* type, const uint8_t* packet, uint32_t remaining) {
  // Every form is measured from its first four bytes.
  if (packet == nullptr || type == nullptr || remaining < vrtcp::kCommonHeaderLen) {
    return kRtcpHeaderInvalid;
  }
  if ((first & vrtcp::kVersionBit) != 0) {
    *type = packet[1];
    return kRtcpHeaderValid;
  }
  if (first == vrtcp::kArqPrivateFirstByte) {
    if (packet[1] == 'A' && packet[2] == 'R' && packet[3] == 'Q') {
      *type = kRtcpTypeARQ;
      return kRtcpHeaderValid;
    }
    MEDIA_LOG(kLogError, "RFC Version error too !");
  }
  return kRtcpHeaderInvalid;
}

int32_t OXE_ParseSRPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                          uint32_t* count, uint32_t capacity, uint32_t remaining) {
  return vrtcp::ParseReport(packet, pktLen, blocks, count, capacity, remaining, kRtcpTypeSR, vrtcp::kSrHeaderLen,
                     "OXE_ParseSRPacket memcpy_s pData fail, err = %d",
                     "OXE_ParseSRPacket memcpy_s pData+28+24*i fail, err = %d");
}

int32_t OXE_ParseRRPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                          uint32_t* count, uint32_t capacity, uint32_t remaining) {
  return vrtcp::ParseReport(packet, pktLen, blocks, count, capacity, remaining, kRtcpTypeRR, vrtcp::kRrHeaderLen,
                     "OXE_ParseRRPacket memcpy_s pData fail, err = %d",
                     "OXE_ParseRRPacket memcpy_s pData+8+24*i fail, err = %d");
}

int32_t OXE_ParseSDESPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* block,
                            uint32_t capacity, uint32_t* count, uint32_t remaining) {
  if (!vrtcp::MeasurePacket(packet, remaining, pktLen)) {
    return kRtcpErr;
  }
  if (capacity == 0) {
    MEDIA_LOG(kLogError, "rtcpDataLen(%u) is 0 !", capacity);
    return kRtcpErr;
  }
  if (!vrtcp::FillBlock(block, kRtcpTypeSDES, 0, 0, packet, *pktLen)) {
    MEDIA_LOG(kLogError, "OXE_ParseSDESPacket memcpy_s pData fail, err = %d", ERANGE);
    return kRtcpErr;
  }
  *count = 1;
  return kRtcpOk;
}

int32_t OXE_ParseBYEPacket(const uint8_t* packet, uint16_t* pktLen, uint32_t remaining) {
  return vrtcp::MeasurePacket(packet, remaining, pktLen) ? kRtcpOk : kRtcpErr;
}

int32_t OXE_ParseAPPPacket(const uint8_t* packet, uint16_t* pktLen,
                           RtcpExpectFrameRateFeedback* frameRate, uint8_t* count,
                           uint32_t remaining) {
  if (!vrtcp::MeasurePacket(packet, remaining, pktLen)) {
    return kRtcpErr;
  }
  if (frameRate == nullptr || count == nullptr || *pktLen < vrtcp::kAppFrameRateMinLen ||
      (packet[0] & 0x1F) != vrtcp::kAppSubtypeFrameRate || memcmp(packet + 8, "MRSP", 4) != 0 ||
      *count >= kRtcpExpectFrameRateMax) {
    return kRtcpOk;
  }
  uint32_t mediaSsrc = vrtcp::ReadU32(packet + 12);
  uint8_t rate = packet[16];
  MEDIA_LOG(kLogInfo, "OXE_ParseAPPPacket num: %u, mediaSSRC: %u, expectFameRate: %u",
            static_cast<uint32_t>(*count), mediaSsrc, static_cast<uint32_t>(rate));
  frameRate->stItems[*count].uiMediaSsrc = mediaSsrc;
  frameRate->stItems[*count].ucFrameRate = rate;
  (*count)++;
  return kRtcpOk;
}

int32_t OXE_ParseFBPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                          uint32_t* count, uint32_t capacity, uint32_t remaining) {
  uint32_t validLen = 0;
  if (!vrtcp::MeasureWithPadding(packet, remaining, vrtcp::kFbHeaderLen, pktLen, &validLen)) {
    return kRtcpErr;
  }
  uint8_t fmt = packet[0] & 0x1F;
  if (fmt == kRtcpFmtNack) {
    if (*count < capacity &&
        vrtcp::FillBlock(&blocks[*count], kRtcpTypeRTPFB, fmt, vrtcp::ReadU32(packet + 8), packet, *pktLen)) {
      (*count)++;
    }
    return kRtcpOk;
  }
  if (fmt != kRtcpFmtTmmbr && fmt != kRtcpFmtTmmbn) {
    return kRtcpOk;
  }
  uint32_t entries = vrtcp::FciEntryCount(validLen);
  for (uint32_t i = 0; i < entries && *count < capacity; ++i) {
    uint32_t end = vrtcp::kFbHeaderLen + vrtcp::kFciEntryLen * (i + 1);
    if (end > remaining) {
      MEDIA_LOG(kLogError, "dataMaxOffset(%u) beyond maxPktLen(%u)", end, remaining);
      continue;
    }
    const uint8_t* entry = packet + vrtcp::kFbHeaderLen + vrtcp::kFciEntryLen * i;
    vrtcp::FillFciBlock(&blocks[*count], kRtcpTypeRTPFB, fmt, packet, entry);
    blocks[*count].uiValue = vrtcp::FciEntryKbps(entry);
    (*count)++;
  }
  return kRtcpOk;
}

int32_t OXE_ParseRTPFBPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* tmmbr,
                             uint32_t* tmmbrCount, RtcpBlock* nack, uint32_t* nackCount,
                             uint32_t* fbCount, uint32_t remaining, uint32_t tmmbrCapacity,
                             uint32_t nackCapacity) {
  // Each block goes straight to its family: no scratch array per packet.
  uint32_t validLen = 0;
  if (!vrtcp::MeasureWithPadding(packet, remaining, vrtcp::kFbHeaderLen, pktLen, &validLen)) {
    return kRtcpErr;
  }
  uint8_t fmt = packet[0] & 0x1F;
  if (fmt == kRtcpFmtNack) {
    (*fbCount)++;
    if (*nackCount < nackCapacity) {
      if (vrtcp::FillBlock(&nack[*nackCount], kRtcpTypeRTPFB, fmt, vrtcp::ReadU32(packet + 8), packet,
                    *pktLen)) {
        (*nackCount)++;
      } else {
        MEDIA_LOG(kLogError,
                  "OXE_ParseRtcpToSingleStreamForEC61 memcpy_s rtcpFBDataTmp[i].data failed: %d",
                  ERANGE);
      }
    }
    return kRtcpOk;
  }
  if (fmt != kRtcpFmtTmmbr && fmt != kRtcpFmtTmmbn) {
    return kRtcpOk;
  }
  uint32_t entries = vrtcp::FciEntryCount(validLen);
  for (uint32_t i = 0; i < entries && i < kRtcpBlockCapacity; ++i) {
    (*fbCount)++;
    if (*tmmbrCount >= tmmbrCapacity) {
      continue;
    }
    const uint8_t* entry = packet + vrtcp::kFbHeaderLen + vrtcp::kFciEntryLen * i;
    RtcpBlock* block = &tmmbr[*tmmbrCount];
    vrtcp::FillFciBlock(block, kRtcpTypeRTPFB, fmt, packet, entry);
    block->uiValue = vrtcp::FciEntryKbps(entry);
    (*tmmbrCount)++;
  }
  return kRtcpOk;
}

int32_t OXE_ParsePSFBPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                            uint32_t* count, uint32_t capacity, uint32_t remaining) {
  uint32_t validLen = 0;
  if (!vrtcp::MeasureWithPadding(packet, remaining, vrtcp::kFbHeaderLen, pktLen, &validLen)) {
    return kRtcpErr;
  }
  uint8_t fmt = packet[0] & 0x1F;
  if (fmt == kRtcpFmtRpsi) {
    uint32_t mediaSsrc = vrtcp::ReadU32(packet + 8);
    MEDIA_LOG(kLogInfo, "parse rpsi media ssrc : %d length:%d", static_cast<int32_t>(mediaSsrc),
              static_cast<int32_t>(validLen));
    if (*count < capacity) {
      if (!vrtcp::FillBlock(&blocks[*count], kRtcpTypePSFB, fmt, mediaSsrc, packet, validLen)) {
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
  uint32_t entries = vrtcp::FciEntryCount(validLen);
  for (uint32_t i = 0; i < entries && *count < capacity; ++i) {
    uint32_t end = vrtcp::kFbHeaderLen + vrtcp::kFciEntryLen * (i + 1);
    if (end > remaining) {
      MEDIA_LOG(kLogError, "dataMaxOffset(%u) beyond maxPktLen(%u)", end, remaining);
      continue;
    }
    vrtcp::FillFciBlock(&blocks[*count], kRtcpTypePSFB, fmt, packet,
                 packet + vrtcp::kFbHeaderLen + vrtcp::kFciEntryLen * i);
    (*count)++;
  }
  return kRtcpOk;
}

int32_t OXE_ParseARQPacket(const uint8_t* packet, uint16_t* pktLen, RtcpBlock* blocks,
                           uint32_t* count, uint32_t capacity, uint32_t remaining) {
  if (packet[0] == vrtcp::kArqPrivateFirstByte) {
    // Bytes 2-3 are the letters "RQ", not a length: the private packet
    // reaches to the end of the compound.
    if (remaining > kRtcpMaxDataLen) {
      MEDIA_LOG(kLogError, "pktLen(%u) beyond maxPktLen(%u) !", remaining, kRtcpMaxDataLen);
      return kRtcpErr;
    }
    *pktLen = static_cast<uint16_t>(remaining);
  } else if (!vrtcp::MeasurePacket(packet, remaining, pktLen)) {
    return kRtcpErr;
  }
  if (*pktLen < vrtcp::kArqMinLen) {
    MEDIA_LOG(kLogError, "pktLen(%u) below header(%u) !", static_cast<uint32_t>(*pktLen),
              vrtcp::kArqMinLen);
    return kRtcpErr;
  }
  if (*count < capacity) {
    if (!vrtcp::FillBlock(&blocks[*count], kRtcpTypeARQ, 0, vrtcp::ReadU32(packet + 12), packet, *pktLen)) {
      MEDIA_LOG(kLogError, "OXE_ParseARQPacket memcpy_s pBuf fail, err = %d", ERANGE);
      return kRtcpErr;
    }
    (*count)++;
  }
  return kRtcpOk;
}

void OXE_CopyPacketData(uint32_t blockCount, RtcpSingleStreamPkt* compounds,
                        const RtcpBlock* blocks, uint32_t compoundCapacity,
                        uint32_t blockCapacity) {
  memset(compounds, 0, sizeof(RtcpSingleStreamPkt) * compoundCapacity);
  uint32_t n = blockCount;
  if (n > compoundCapacity) n = compoundCapacity;
  if (n > blockCapacity) n = blockCapacity;
  for (uint32_t i = 0; i < n; ++i) {
    compounds[i].uiSsrc = blocks[i].uiSsrc;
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
  memset(work, 0, sizeof(*work));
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
  while (offset < length) {
    const uint8_t* p = packet + offset;
    uint32_t remaining = length - offset;
    uint8_t type = 0;
    if (CheckPacketHeader(p[0], &type, p, remaining) != kRtcpHeaderValid) {
      break;
    }
    uint16_t pktLen = 0;
    int32_t ret = kRtcpOk;
    switch (type) {
      case kRtcpTypeSR:
        ret = OXE_ParseSRPacket(p, &pktLen, work->rtcpSRData, &srCount, kRtcpBlockCapacity,
                                remaining);
        break;
      case kRtcpTypeRR:
        ret = OXE_ParseRRPacket(p, &pktLen, work->rtcpRRData, &rrCount, kRtcpBlockCapacity,
                                remaining);
        break;
      case kRtcpTypeSDES:
        ret = OXE_ParseSDESPacket(p, &pktLen, &sdes, kRtcpBlockCapacity, &sdesCount, remaining);
        break;
      case kRtcpTypeBYE:
        ret = OXE_ParseBYEPacket(p, &pktLen, remaining);
        if (ret == kRtcpOk) {
          if (static_cast<uint32_t>(bye.usDataLen) + pktLen <= kRtcpMaxDataLen) {
            memcpy(bye.aucData + bye.usDataLen, p, pktLen);
            bye.usDataLen = static_cast<uint16_t>(bye.usDataLen + pktLen);
          } else {
            MEDIA_LOG(kLogError, "OXE_ParseRtcpToSingleStreamForEC61 memcpy_s pBuf failed: %d",
                      ERANGE);
          }
        }
        break;
      case kRtcpTypeAPP:
        ret = OXE_ParseAPPPacket(p, &pktLen, frameRate, &frameRateCount, remaining);
        if (frameRate != nullptr) frameRate->ucNum = frameRateCount;
        break;
      case kRtcpTypeRTPFB:
        // A malformed feedback packet cannot be stepped over: its length is
        // not trusted. The walk ends there like for the other types.
        ret = OXE_ParseRTPFBPacket(p, &pktLen, work->rtcpTmmbrData, &tmmbrCount,
                                   work->rtcpNackData, &nackCount, &fbCount, remaining,
                                   kRtcpBlockCapacity, kRtcpBlockCapacity);
        break;
      case kRtcpTypePSFB:
        ret = OXE_ParsePSFBPacket(p, &pktLen, work->rtcpPsfbData, &psfbCount, kRtcpBlockCapacity,
                                  remaining);
        break;
      case kRtcpTypeARQ:
        ret = OXE_ParseARQPacket(p, &pktLen, work->rtcpArqData, &arqCount, kRtcpBlockCapacity,
                                 remaining);
        break;
      default:
        // A type no parser reads (XR, IJ, ...) after the first packet is
        // stepped over by its own length; as the first packet it is no
        // compound of ours.
        if (offset != 0 && !vrtcp::MeasurePacket(p, remaining, &pktLen)) {
          ret = kRtcpErr;
        }
        break;
    }
    if (ret != kRtcpOk) {
      MEDIA_LOG(kLogError, "1 == ret !");
      break;
    }
    if (pktLen == 0) {
      MEDIA_LOG(kLogError, "OXE_ParseARQPacket RecvPacketLen : %u", static_cast<uint32_t>(pktLen));
      return kRtcpErr;
    }
    offset += pktLen;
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
    MEDIA_LOG(kLogError, "buildSDES memcpy_s pBuf failed, err = %d", ERANGE);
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
