/*
 * Serialises RTCP receiver reports, source descriptions and NACK feedback into the caller's
 * buffer, and folds lists of missing sequence numbers into NACK items. The three Build steps share
 * one `position`: each tests the room for its whole packet before its first write, so a refused
 * step leaves buffer and position as they were. For a NACK, NackListToItems runs first, pulling
 * PID and mask pairs from a NackFolder, and BuildNACK then writes the resulting list.
 */
#include "transport/trox/rtcp_builder.h"

#include <cstring>

#include "support/securec/securec.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

constexpr uint32_t kRtcpHeaderSize = 4;
constexpr uint32_t kReportBlockSize = 24;
constexpr uint32_t kNackHeadSize = 12;
// Digits of the largest 32-bit value, plus the terminator.
constexpr uint32_t kRttTextSize = 11;

uint32_t Limit(uint32_t size, uint32_t limit) { return size < limit ? size : limit; }

}  // namespace

// Each successful call consumes at least one number, so a caller's loop ends after at most
// `count_` items. On false the outputs are left untouched.
bool NackFolder::Next(uint16_t* pid, uint16_t* bitmask) {
  if (numbers_ == nullptr || index_ >= count_) {
    return false;
  }
  const uint16_t first = numbers_[index_++];
  uint16_t mask = 0;
  while (index_ < count_) {
    const int32_t distance = SeqNumDiff(numbers_[index_], first);
    if (distance == 0) {
      ++index_;  // repeated number: already covered by the PID
      continue;
    }
    // With 100, 100, 101, 115, 116 the repeat is skipped, 101 sets bit 0 and 115 sets bit 14,
    // giving PID 100 with mask 0x4001. 116 is 16 away, so it stays unread at `index_` and becomes
    // the next call's PID.
    if (distance < 1 || distance > 15) {
      break;
    }
    mask = static_cast<uint16_t>(mask | (1u << (distance - 1)));
    ++index_;
  }
  *pid = first;
  *bitmask = mask;
  return true;
}

void WriteRtcpHeader(uint8_t* dest, uint8_t count, uint8_t type, uint16_t lengthWords) {
  dest[0] = static_cast<uint8_t>(0x80 | (count & 0x1F));
  dest[1] = type;
  WriteBigEndian16(dest + 2, lengthWords);
}

int32_t WriteReportBlock(uint8_t* buffer, uint32_t limit, uint32_t& position, uint32_t sourceSsrc,
                         const RTCPReportBlock& block) {
  if (position + kReportBlockSize > limit) {
    return kRtcpBuildFailed;
  }
  uint8_t* p = buffer + position;
  WriteBigEndian32(p, sourceSsrc);
  p[4] = block.fractionLost;
  WriteBigEndian24(p + 5, block.cumulativeLost);
  WriteBigEndian32(p + 8, block.extendedHighestSeq);
  // Jitter travels in 90 kHz RTP units; the stream keeps it in ms.
  WriteBigEndian32(p + 12, block.jitter * 90u);
  WriteBigEndian32(p + 16, block.lastSr);
  WriteBigEndian32(p + 20, block.delaySinceLastSr);
  position += kReportBlockSize;
  return kRtcpBuildOk;
}

int32_t WriteSdes(uint8_t* buffer, uint32_t limit, uint32_t& position, uint32_t ssrc,
                  const char* cname, uint32_t rtt) {
  // The bound keeps the length within its one-byte field and ends the scan on a longer name.
  const uint32_t cnameLength =
      cname == nullptr ? 0 : static_cast<uint32_t>(strnlen(cname, kRtcpMaxCname));

  char rttText[kRttTextSize] = {};
  int printed = sprintf_s(rttText, sizeof(rttText), "%u", rtt);
  if (printed < 0) {
    TROX_LOG(kLogError, "sprintf_s error: %d", printed);
    printed = 0;
  }
  const uint32_t rttLength = static_cast<uint32_t>(printed);

  // Header and SSRC, CNAME item, PRIV item (type, length, prefix length,
  // "RTT", value), then one to four zero bytes up to a word boundary.
  const uint32_t itemsEnd = 8 + 2 + cnameLength + 2 + 1 + 3 + rttLength;
  // Adding 4 rather than 3 before rounding down guarantees a zero byte to end the item list. A
  // 5-byte CNAME and RTT 42 give itemsEnd 23 and total 24, one zero; an itemsEnd of 24 gives 28,
  // four zeros.
  const uint32_t total = (itemsEnd + 4) & ~3u;
  if (position + total > limit) {
    return kRtcpBuildNoRoom;
  }

  uint8_t* p = buffer + position;
  WriteRtcpHeader(p, 1, kRtcpPtSdes, static_cast<uint16_t>(total / 4 - 1));
  WriteBigEndian32(p + 4, ssrc);
  uint32_t at = 8;
  p[at++] = kSdesCname;
  p[at++] = static_cast<uint8_t>(cnameLength);
  if (cnameLength > 0 && memcpy_s(p + at, limit - position - at, cname, cnameLength) != EOK) {
    TROX_LOG(kLogError, "memcpy_s fails.");
  }
  at += cnameLength;
  p[at++] = kSdesPriv;
  // Counts the prefix length byte, the three prefix letters and the digits: 6 for RTT 42.
  p[at++] = static_cast<uint8_t>(4 + rttLength);
  p[at++] = 3;
  if (memcpy_s(p + at, limit - position - at, "RTT", 3) != EOK) {
    TROX_LOG(kLogError, "memcpy_s error");
  }
  at += 3;
  if (rttLength > 0 && memcpy_s(p + at, limit - position - at, rttText, rttLength) != EOK) {
    TROX_LOG(kLogError, "memcpy_s error");
  }
  at += rttLength;
  memset(p + at, 0, total - at);
  position += total;
  return kRtcpBuildOk;
}

int32_t RtcpBuilder::BuildRR(uint8_t* buffer, uint32_t size, uint32_t& position, uint32_t ssrc,
                             const RTCPReportBlock* blocks, const uint32_t* blockSsrcs,
                             uint32_t blockCount) {
  if (buffer == nullptr || blockCount > 31 ||
      (blockCount > 0 && (blocks == nullptr || blockSsrcs == nullptr))) {
    return kRtcpBuildFailed;
  }
  const uint32_t limit = Limit(size, kRtcpBuilderLimit);
  const uint32_t total = 8 + kReportBlockSize * blockCount;
  // The first test asks for 40 bytes whatever the block count: an empty report at position 1160 is
  // refused although it takes only 8 bytes.
  if (position + 40 > kRtcpBuilderLimit || position + total > limit) {
    return kRtcpBuildNoRoom;
  }
  const uint32_t start = position;
  WriteRtcpHeader(buffer + start, static_cast<uint8_t>(blockCount), kRtcpPtRr,
                  static_cast<uint16_t>(total / 4 - 1));
  WriteBigEndian32(buffer + start + 4, ssrc);
  position += 8;
  for (uint32_t i = 0; i < blockCount; ++i) {
    // The result needs no check here, because `total` already reserved room for every block.
    WriteReportBlock(buffer, limit, position, blockSsrcs[i], blocks[i]);
  }
  return kRtcpBuildOk;
}

int32_t RtcpBuilder::BuildSDES(uint8_t* buffer, uint32_t size, uint32_t& position,
                               const RTCPSDESBuildParam& param) {
  if (buffer == nullptr) {
    return kRtcpBuildFailed;
  }
  return WriteSdes(buffer, Limit(size, kRtcpBuilderLimit), position, param.ssrc, param.cname,
                   param.rtt);
}

int32_t RtcpBuilder::BuildNACK(uint8_t* buffer, uint32_t size, uint32_t& position,
                               const StreamNackRecord& record, const NackItemList& items) {
  if (buffer == nullptr || items.count > kMaxNackItems) {
    return kRtcpBuildFailed;
  }
  const uint32_t limit = Limit(size, kRtcpBuilderLimit);
  const uint32_t total = kNackHeadSize + 4 * items.count;
  if (position + 16 > limit || position + total > limit) {
    return kRtcpBuildNoRoom;
  }
  uint8_t* p = buffer + position;
  p[0] = 0x81;
  p[1] = kRtcpPtRtpfb;
  p[2] = 0;
  WriteBigEndian32(p + 4, record.localSsrc);
  WriteBigEndian32(p + 8, record.remoteSsrc);
  for (uint32_t i = 0; i < items.count; ++i) {
    const uint32_t item = items.items[i];
    WriteBigEndian16(p + kNackHeadSize + 4 * i, static_cast<uint16_t>(item & 0xFFFF));
    WriteBigEndian16(p + kNackHeadSize + 4 * i + 2, static_cast<uint16_t>(item >> 16));
  }
  // The packet has 12 + 4n bytes, so its length in words minus one is n + 2. The cap of 253 items
  // keeps that at 255 or less, which fits this low byte while p[2] stays 0.
  p[3] = static_cast<uint8_t>(items.count + 2);
  position += total;
  return kRtcpBuildOk;
}

void RtcpBuilder::NackListToItems(const StreamNackRecord& record, NackItemList* items) {
  if (items == nullptr) {
    return;
  }
  items->count = 0;
  const uint32_t count =
      record.count < kMaxStreamNackNumbers ? record.count : kMaxStreamNackNumbers;
  NackFolder folder(record.sequenceNumbers, count);
  uint16_t pid = 0;
  uint16_t mask = 0;
  // Numbers spaced 16 or more apart take one item each, so a long sparse list can fill all 253
  // items; the numbers after that are left out.
  while (items->count < kMaxNackItems && folder.Next(&pid, &mask)) {
    items->items[items->count++] = (static_cast<uint32_t>(mask) << 16) | pid;
  }
}

}  // namespace trox
