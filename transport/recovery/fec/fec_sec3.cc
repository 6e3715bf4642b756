/*
 * Computes Reed-Solomon parity over single groups of RTP packets and rebuilds lost packets from
 * it, with no window across groups. When sending, BuildFecPacket collects the sources and parity
 * buffers, Sec3Pack codes payloads and a small record of length and marker, and BuildRSHeader
 * writes the NAL units. When receiving, UpdateFecInfo must first unescape a parity packet and name
 * its group. Process then puts empty packets at the missing positions, and Sec3UnPack fills them
 * by reading the parity, solving the erasures and restoring headers. The steps share slots_ and
 * appended_, which Process sets up for each call.
 */
#include "transport/recovery/fec/fec_sec3.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "support/securec/securec.h"
#include "transport/recovery/fec/fec_packet_bytes.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

// ---------------------------------------------------------------- encoder

FecEncSec3::FecEncSec3(uint32_t streamIndex, const TroxPacketId& id)
    : FecEncBase(streamIndex, id),
      payloadParity_(new (std::nothrow) uint8_t[kSec3MaxParity * kSec3MaxSymbol]) {}

// The clamped count is stored in groupParity_, where BuildFecPacket reads it. A group of 3 with
// groupParity_ 5 gets 3 parity packets.
void FecEncSec3::InputFrame(FecGroupList& group, GroupInfo info) {
  (void)info;
  groupParity_ = std::min<uint32_t>(std::min<uint32_t>(group.size(), groupParity_), kSec3MaxParity);
  BuildFecPacket(group);
}

void FecEncSec3::BuildFecPacket(FecGroupList& group) {
  if (group.empty() || group.front() == nullptr || group.front()->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "firstPacket failed");
    return;
  }
  const int32_t headerLen = PayloadOffset(*group.front()->buffer);
  if (headerLen < 0) {
    TROX_LOG_ID(kLogError, id_, "firstPacket failed");
    return;
  }
  const uint32_t n = group.size();
  const uint32_t d = groupParity_;
  for (uint32_t i = 0; i < n; ++i) {
    if (group[i] == nullptr || group[i]->buffer == nullptr) {
      TROX_LOG_ID(kLogError, id_, "rtpPacket is null");
      return;
    }
    sources_[i] = group[i]->buffer;
    // Payloads of different lengths are coded as symbols of one length, so the bytes behind a
    // shorter packet must read as zero on both ends.
    ZeroTail(sources_[i]);
  }
  // Parity packets take their metadata from the last source, not the first. The decoder depends on
  // this: if no source arrives, it assigns the parity timestamp to the frame of the last source.
  const RtpPacket& last = *sources_[n - 1];
  for (uint32_t k = 0; k < d; ++k) {
    RtpBufferWrapper* wrapper = AcquireParityPacket();
    if (wrapper == nullptr) {
      TROX_LOG_ID(kLogError, id_, "AcquireBuffer failed");
      for (uint32_t j = 0; j < k; ++j) ReleasePacket(parity_[j]);
      return;
    }
    RtpPacket* p = wrapper->buffer;
    p->payload = p->buffer + headerLen;
    p->sequenceNumber = last.sequenceNumber;
    p->timestamp = last.timestamp;
    p->refTimestamp = last.refTimestamp;
    p->frameMark = last.frameMark;
    p->isLtrfStream = last.isLtrfStream;
    p->isMarkLtrf = last.isMarkLtrf;
    p->isUseLtrf = last.isUseLtrf;
    p->mark = 0;
    parity_[k] = wrapper;
  }
  if (Sec3Pack(n, static_cast<uint32_t>(headerLen), d) != 0) {
    TROX_LOG_ID(kLogError, id_, "sec enc failed %d", -1);
    for (uint32_t k = 0; k < d; ++k) ReleasePacket(parity_[k]);
    return;
  }
  DeliverParity(parity_, d, static_cast<uint32_t>(headerLen));
}

// Codes the group as e parity symbols, of which d are sent. It returns 0 without work for d = 0,
// and -1 when the group is too large or the tables or the parity storage are not available.
int32_t FecEncSec3::Sec3Pack(uint32_t n, uint32_t headerLen, uint32_t d) {
  if (d == 0) return 0;
  if (n > kSec3MaxSources || !payloadParity_ || !rs_.valid()) return -1;
  d = std::min(std::min(n, d), kSec3MaxParity);
  // The code works with an even number of parity symbols: d = 3 gives e = 4. The fourth is
  // computed but not sent, and the receiver counts it as erased.
  const uint32_t e = d + (d & 1u);
  // h becomes the longest payload of the group and the symbol length for all its packets.
  uint32_t h = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t length = std::min(sources_[i]->length, kRtpPacketCapacity);
    if (length > headerLen) h = std::max(h, length - headerLen);
  }
  const uint8_t* payloads[kSec3MaxSources];
  uint8_t meta[kSec3MaxSources][3];
  const uint8_t* metaPtrs[kSec3MaxSources];
  for (uint32_t i = 0; i < n; ++i) {
    const RtpPacket& s = *sources_[i];
    const uint32_t length = std::min(s.length, kRtpPacketCapacity);
    const uint32_t payloadLen = length > headerLen ? length - headerLen : 0;
    payloads[i] = s.buffer + headerLen;  // zero beyond the packet: ZeroTail
    // The record lets the receiver cut the padding off a rebuilt payload. A payload of 1188 bytes
    // is 0x04A4 and is stored as A4, 04, followed by the marker.
    meta[i][0] = static_cast<uint8_t>(payloadLen & 0xFF);
    meta[i][1] = static_cast<uint8_t>(payloadLen >> 8);
    meta[i][2] = MarkerOf(s);
    metaPtrs[i] = meta[i];
  }
  uint8_t* payloadOut[kSec3MaxParity];
  uint8_t* metaOut[kSec3MaxParity];
  for (uint32_t q = 0; q < e; ++q) {
    payloadOut[q] = payloadParity_.get() + static_cast<size_t>(q) * kSec3MaxSymbol;
    metaOut[q] = metaParity_[q];
  }
  // Both runs use the same n and e, so one erasure pattern can later solve the payloads and the
  // records.
  if (Sec3Encode(payloads, n, h, payloadOut, e) != 0 || Sec3Encode(metaPtrs, n, 3, metaOut, e) != 0) {
    return -1;
  }
  BuildRSHeader(n, d, e, h, headerLen);
  return 0;
}

int32_t FecEncSec3::Sec3Encode(const uint8_t* const* symbols, uint32_t n, uint32_t length,
                               uint8_t* const* parity, uint32_t e) {
  return rs_.Encode(symbols, n, length, parity, e) ? 0 : -1;
}

// Each of the d units carries the group's full description, so one received parity packet is
// enough to locate the group. The payload parity comes from payloadParity_, outside the packet
// being written.
void FecEncSec3::BuildRSHeader(uint32_t n, uint32_t d, uint32_t e, uint32_t h,
                               uint32_t headerLen) {
  for (uint32_t k = 0; k < d; ++k) {
    Sec3ParityFields fields;
    fields.payloadParity = payloadParity_.get() + static_cast<size_t>(k) * kSec3MaxSymbol;
    fields.f = h;
    fields.markerParity = metaParity_[k][2];
    fields.lenHighParity = metaParity_[k][1];
    fields.lenLowParity = metaParity_[k][0];
    fields.d = d;
    fields.e = e;
    fields.k = k;
    fields.counter = groupCounter_;
    fields.last = k == d - 1 ? 1 : 0;
    fields.n = n;
    const uint32_t nalLength = BuildSec3Nal(codecType_, fields, work_, sizeof(work_));
    RtpPacket* p = parity_[k]->buffer;
    // Escaping can lengthen the unit, so whether it fits is known only after writing.
    const int32_t written =
        nalLength == 0 ? -1
                       : WriteWithEmulationPrevention(p->buffer + headerLen,
                                                      kRtpPacketCapacity - headerLen, work_,
                                                      nalLength);
    // A unit that does not fit behind the header is not sent (length 0).
    p->length = written < 0 ? 0 : headerLen + static_cast<uint32_t>(written);
  }
  // Advanced after the loop, so the parity packets of one group share a counter value between 0
  // and 15.
  groupCounter_ = (groupCounter_ + 1) % 16;
}

// ---------------------------------------------------------------- decoder

FecDecSec3::FecDecSec3(uint32_t streamIndex) : FecDecBase(streamIndex) {}

// Each group is decoded on its own, with no window that later packets could complete, so the
// answer is constantly 0.
int32_t FecDecSec3::CheckRecoverable(uint32_t v, uint32_t p) {
  (void)v;
  (void)p;
  return 0;
}

int32_t FecDecSec3::UpdateFecInfo(uint8_t* data, uint32_t* length, RtpPacket& packet,
                                  FecInfo* info) {
  if (data == nullptr || length == nullptr || info == nullptr) return -1;
  return UpdateFecInfoSEC3(data, length, packet, info);
}

// Recognises a parity packet, unescapes it in place and derives the group's range from its fields.
// Other packets get isFec 0 and their payload length; one too short for a NAL header returns 0
// with info untouched.
int32_t FecDecSec3::UpdateFecInfoSEC3(uint8_t* data, uint32_t* length, RtpPacket& packet,
                                      FecInfo* info) {
  const uint32_t len = *length;
  if (len > kRtpPacketCapacity) return -1;
  const uint32_t headerLen = RtpHeaderLength(packet);
  const uint32_t nalHeader = codecType_ == 2 ? 2 : 1;
  if (len < headerLen + nalHeader) return 0;
  const uint8_t* nal = data + headerLen;
  const uint32_t remaining = len - headerLen;
  // The payload type follows the NAL header directly. The value -1 stands for a unit with nothing
  // behind its header and matches neither type.
  const int32_t payloadType = remaining > nalHeader ? nal[nalHeader] : -1;
  bool parity = false;
  if (codecType_ == 1) {
    parity = (nal[0] & 0x1F) == 6 && payloadType == kSec3PayloadTypeH264;
  } else if (codecType_ == 2) {
    parity = ((nal[0] >> 1) & 0x3F) == 39 && payloadType == kSec3PayloadTypeH265;
  }
  if (!parity) {
    info->isFec = 0;
    packet.payloadLength = remaining;
    return 0;
  }
  // Removes the bytes added by WriteWithEmulationPrevention, and *length shrinks to match.
  // ReadGroupParity parses the unit again without unescaping, so this must have run, and once
  // only: a second pass could drop genuine parity bytes.
  const uint32_t rbsp = EcEncH264TndEbspToRbsp(data + headerLen, remaining);
  if (rbsp != remaining && headerLen >= 1 && headerLen <= 12) {
    TROX_LOG_ID(kLogInfo, id_, "FecDecSec3::UpdateFecInfo SEC3.0 Packet is changed,needchangeNalu");
  }
  *length = headerLen + rbsp;
  packet.payloadLength = rbsp;
  info->isFec = 1;
  Sec3ParityFields fields;
  if (!ParseSec3Nal(codecType_, data + headerLen, rbsp, &fields)) {
    // A parity packet whose fields are out of range names no usable group.
    info->valid = 0;
    return -1;
  }
  const uint16_t s = packet.sequenceNumber;
  // With n = 8, d = 3 and k = 2 at sequence number 210, the group runs from 200 to 210, which is
  // 11 positions. The casts let the range cross the 16-bit wrap.
  info->firstSeq = static_cast<uint16_t>(s - fields.k - fields.n);
  info->lastSeq = static_cast<uint16_t>(s + fields.d - fields.k - 1);
  info->dataNum = fields.n;
  info->fecNum = fields.d;
  info->symbolNum = fields.e;
  info->groupTag = fields.counter;
  info->valid = 1;
  return 0;
}

// Returns 0 when the missing sources were rebuilt or none was missing. Packets for missing
// positions are appended to the list before decoding; those not filled end with length 0, which
// the caller has to expect.
int32_t FecDecSec3::Process(RtpPacketList& packets, RtpPacketList& rebuilt, FecInfo* info) {
  if (info == nullptr) return -1;
  const uint32_t n = info->dataNum;
  const uint32_t d = info->fecNum;
  if (n > kSec3MaxSources || d > kSec3MaxParity || n < 1) return -1;
  const uint32_t positions = static_cast<uint16_t>(info->lastSeq - info->firstSeq) + 1u;
  if (positions > kSec3MaxPositions || positions < n || positions - n > kSec3MaxParity ||
      positions != n + d) {
    return -1;
  }
  std::fill(slots_, slots_ + kSec3MaxPositions, nullptr);
  std::fill(appended_, appended_ + kSec3MaxPositions, false);
  std::fill(foundLength_, foundLength_ + kSec3MaxPositions, 0u);
  int32_t headerLen = -1;
  for (RtpBufferWrapper* wrapper : packets) {
    if (wrapper == nullptr || wrapper->buffer == nullptr) continue;
    RtpPacket* p = wrapper->buffer;
    // Packets outside the group, including earlier ones whose difference wraps to a large value,
    // fail the range test. Of duplicates, the first is kept.
    const uint32_t pos = static_cast<uint16_t>(p->sequenceNumber - info->firstSeq);
    if (pos >= positions || slots_[pos] != nullptr) continue;
    slots_[pos] = p;
    ZeroTail(p);
  }
  // The header length comes from the received packet at the lowest position. If that packet is
  // shorter than its own header the group is refused, before new packets are acquired.
  for (uint32_t pos = 0; pos < positions; ++pos) {
    if (slots_[pos] == nullptr) continue;
    const uint32_t h = RtpHeaderLength(*slots_[pos]);
    if (h <= slots_[pos]->length) headerLen = static_cast<int32_t>(h);
    break;
  }
  if (headerLen < 0) return -1;
  for (uint32_t pos = 0; pos < positions; ++pos) {
    if (slots_[pos] != nullptr) continue;
    RtpBufferWrapper* wrapper = AcquirePacket();
    if (wrapper == nullptr) {
      TROX_LOG_ID(kLogError, id_, "AcquireBuffer failed");
      return -1;
    }
    // Appended at once, so the list holds the packet whatever the decoding brings; appended_
    // records which positions are ours to fill.
    rebuilt.push_back(wrapper);
    slots_[pos] = wrapper->buffer;
    appended_[pos] = true;
  }
  const int32_t result = Sec3UnPack(*info, positions, static_cast<uint32_t>(headerLen));
  // foundLength_ starts at zero and is set only for finished packets, so this loop also gives
  // length 0 to packets the decoding did not reach.
  for (uint32_t pos = 0; pos < positions; ++pos) {
    if (!appended_[pos]) continue;
    RtpPacket* p = slots_[pos];
    p->length = foundLength_[pos];
    p->payload = p->buffer + headerLen;
    p->payloadLength = p->length > static_cast<uint32_t>(headerLen)
                           ? p->length - static_cast<uint32_t>(headerLen)
                           : 0;
  }
  return result;
}

int32_t FecDecSec3::Sec3UnPack(const FecInfo& info, uint32_t positions, uint32_t headerLen) {
  Sec3Group g;
  g.n = info.dataNum;
  g.positions = positions;
  g.headerLen = headerLen;
  uint32_t missing = 0;
  uint32_t missingSources = 0;
  for (uint32_t pos = 0; pos < positions; ++pos) {
    if (!appended_[pos]) continue;
    ++missing;
    if (pos < g.n) ++missingSources;
  }
  // Lost parity alone needs no decoding. Otherwise lost sources and lost parities together may not
  // exceed the parity count: 10 sources and 3 parities allow 3 missing out of 13.
  if (missing == 0 || missingSources == 0) return 0;
  if (missing > positions - g.n) return -1;
  if (!ReadGroupParity(g)) return -1;
  const int32_t decoded = DecodeErasures(g);
  if (decoded != 0) return decoded;
  return RewriteRebuiltPackets(info, g);
}

// Marks the positions whose content may enter the equations and takes e and f from the first
// parity that fits the group. It returns false when no parity is usable or a source contradicts
// the parity.
bool FecDecSec3::ReadGroupParity(Sec3Group& g) {
  // Parity packets are read from the wire: each must agree with the group
  // and with the others, or it counts as lost.
  const uint32_t n = g.n;
  bool haveParity = false;
  for (uint32_t pos = n; pos < g.positions; ++pos) {
    if (appended_[pos]) continue;
    const RtpPacket& p = *slots_[pos];
    const uint32_t own = RtpHeaderLength(p);
    Sec3ParityFields fields;
    if (own > p.length || p.length > kRtpPacketCapacity ||
        !ParseSec3Nal(codecType_, p.buffer + own, p.length - own, &fields)) {
      continue;
    }
    if (fields.n != n || fields.d != g.positions - n || fields.k != pos - n) continue;
    if (haveParity && (fields.e != g.e || fields.f != g.f)) continue;
    g.e = fields.e;
    g.f = fields.f;
    haveParity = true;
    g.parity[pos - n] = fields;
    g.usable[pos] = true;
  }
  // Checked here because the payloads are solved straight into the packets behind the header. The
  // 4 extra bytes are room for the longest placeholder written for a lost parity packet.
  if (!haveParity || g.headerLen + g.f > kRtpPacketCapacity ||
      g.headerLen + 4 > kRtpPacketCapacity) {
    return false;
  }
  for (uint32_t pos = 0; pos < n; ++pos) {
    if (appended_[pos]) continue;
    const RtpPacket& p = *slots_[pos];
    if (p.length < g.headerLen || p.length > kRtpPacketCapacity || p.length - g.headerLen > g.f) {
      return false;  // a source packet the parity cannot have covered
    }
    g.usable[pos] = true;
  }
  return true;
}

// Lists the unusable positions in ascending order and solves for them. Entry m of erased,
// metaValues and the output arrays refers to the same position, and RewriteRebuiltPackets relies
// on that pairing.
int32_t FecDecSec3::DecodeErasures(Sec3Group& g) {
  const uint32_t n = g.n;
  const uint32_t total = n + g.e;
  // Runs to n + e, past the positions on the wire, so a symbol that was computed but not sent is
  // counted as erased. With d = 3 and e = 4 that uses one of the four and leaves three for real
  // losses.
  for (uint32_t pos = 0; pos < total; ++pos) {
    if (pos < g.positions && g.usable[pos]) continue;
    if (g.count >= g.e) {
      TROX_LOG_ID(kLogError, id_, "sdwChkNum:%d, sdwLst:%d..", static_cast<int>(g.e),
                  static_cast<int>(g.count + 1));
      return -1;
    }
    g.erased[g.count++] = pos;
  }
  // Prepared once for the erasure pattern, then used by both solves below.
  if (!rs_.Prepare(total, g.e, g.erased, g.count)) {
    TROX_LOG_ID(kLogError, id_, "sdwDataNum:%d,sdwDataLen:%d..", static_cast<int>(total),
                static_cast<int>(g.f));
    return -1;
  }
  // Unusable positions keep a null payload pointer and a zeroed record.
  const uint8_t* payloads[kSec3MaxPositions] = {};
  uint8_t meta[kSec3MaxPositions][3] = {};
  const uint8_t* metaPtrs[kSec3MaxPositions] = {};
  for (uint32_t pos = 0; pos < total; ++pos) {
    metaPtrs[pos] = meta[pos];
    if (pos >= g.positions || !g.usable[pos]) continue;
    if (pos < n) {
      const RtpPacket& p = *slots_[pos];
      const uint32_t payloadLen = p.length - g.headerLen;
      payloads[pos] = p.buffer + g.headerLen;
      meta[pos][0] = static_cast<uint8_t>(payloadLen & 0xFF);
      meta[pos][1] = static_cast<uint8_t>(payloadLen >> 8);
      meta[pos][2] = MarkerOf(p);
    } else {
      const Sec3ParityFields& fields = g.parity[pos - n];
      payloads[pos] = fields.payloadParity;
      meta[pos][0] = fields.lenLowParity;
      meta[pos][1] = fields.lenHighParity;
      meta[pos][2] = fields.markerParity;
    }
  }
  uint8_t* payloadOut[kSec3MaxParity + 1] = {};
  uint8_t* metaOut[kSec3MaxParity + 1] = {};
  for (uint32_t m = 0; m < g.count; ++m) {
    metaOut[m] = g.metaValues[m];
    // Payloads of lost sources go directly into their new packets. A lost parity keeps a null
    // output pointer, since its payload is not used afterwards.
    if (g.erased[m] < n) payloadOut[m] = slots_[g.erased[m]]->buffer + g.headerLen;
  }
  if (EcDecH264RsDecoding(payloads, g.f, payloadOut) != 0 ||
      EcDecH264RsDecoding(metaPtrs, 3, metaOut) != 0) {
    return -1;
  }
  return 0;
}

// Turns solved payloads and records into complete packets. Timestamps come first, because they
// depend on the markers of the whole group, received and rebuilt.
int32_t FecDecSec3::RewriteRebuiltPackets(const FecInfo& info, const Sec3Group& g) {
  const uint32_t n = g.n;
  const uint32_t headerLen = g.headerLen;
  // Marker symbols of every source position, received or rebuilt.
  uint8_t markers[kSec3MaxSources] = {};
  uint32_t rebuiltLength[kSec3MaxSources] = {};
  for (uint32_t pos = 0; pos < n; ++pos) {
    if (!appended_[pos]) markers[pos] = MarkerOf(*slots_[pos]);
  }
  for (uint32_t m = 0; m < g.count; ++m) {
    const uint32_t pos = g.erased[m];
    if (pos >= n) continue;
    markers[pos] = g.metaValues[m][2] != 0 ? 1 : 0;
    rebuiltLength[pos] = g.metaValues[m][0] | (static_cast<uint32_t>(g.metaValues[m][1]) << 8);
  }
  uint32_t frameTs[3] = {};
  uint32_t frameOf[kSec3MaxSources] = {};
  const int32_t tsResult = RebuildTimestamps(n, markers, frameTs, frameOf);
  if (tsResult != 0) return tsResult;

  // The header template may come from a parity packet if no source arrived; the fields that differ
  // are overwritten below.
  const RtpPacket* reference = nullptr;
  for (uint32_t pos = 0; pos < g.positions && reference == nullptr; ++pos) {
    if (!appended_[pos]) reference = slots_[pos];
  }
  const uint32_t newestTs = frameTs[frameOf[n - 1]];
  for (uint32_t pos = 0; pos < g.positions; ++pos) {
    if (!appended_[pos]) continue;
    RtpPacket* p = slots_[pos];
    const uint16_t seq = static_cast<uint16_t>(info.firstSeq + pos);
    uint32_t ts;
    uint8_t marker = 0;
    uint32_t length;
    if (pos < n) {
      // A solved length is checked before it is used. On failure foundLength_ stays 0 for this
      // packet and the ones after it, while earlier packets remain complete.
      if (headerLen + rebuiltLength[pos] > kRtpPacketCapacity) {
        TROX_LOG_ID(kLogError, id_, "Error copy Len %d",
                    static_cast<int>(headerLen + rebuiltLength[pos]));
        return kFecDecFatal;
      }
      if (rebuiltLength[pos] > g.f) return -1;  // beyond what the parity covers
      ts = frameTs[frameOf[pos]];
      marker = markers[pos];
      length = headerLen + rebuiltLength[pos];
      // Bytes past the rebuilt payload were rebuilt as zeros of the padding.
      std::memset(p->buffer + length, 0, kRtpPacketCapacity - length);
    } else if (pos < n + info.fecNum) {
      ts = newestTs;
      std::memset(p->buffer + headerLen, 0, kRtpPacketCapacity - headerLen);
      // A lost parity packet becomes a short SEI unit that keeps its sequence number filled. The
      // NAL type is 39 for 0x4E and 6 for 0x06, and two zero bytes follow the header: 2 + 2 = 4
      // bytes, or 1 + 2 = 3.
      p->buffer[headerLen] = codecType_ == 2 ? 0x4E : 0x06;
      length = headerLen + (codecType_ == 2 ? 4 : 3);
    } else {
      continue;
    }
    std::memcpy(p->buffer, reference->buffer, headerLen);
    p->buffer[1] = static_cast<uint8_t>((p->buffer[1] & 0x7F) | (marker << 7));
    WriteBigEndian16(p->buffer + 2, seq);
    WriteBigEndian32(p->buffer + 4, ts);
    foundLength_[pos] = length;
    TROX_LOG_ID(kLogDebug, id_, "fecdec:seq %u ts %u", static_cast<uint32_t>(seq), ts);
  }
  return 0;
}

// Solves for the pattern last given to rs_.Prepare, so it may only be called after that succeeded.
int32_t FecDecSec3::EcDecH264RsDecoding(const uint8_t* const* symbols, uint32_t length,
                                        uint8_t* const* out) {
  if (length > kSec3MaxSymbol) {
    TROX_LOG_ID(kLogError, id_, "sdwDataNum:%d,sdwDataLen:%d..", 0, static_cast<int>(length));
    return -1;
  }
  return rs_.Solve(symbols, length, out) ? 0 : -1;
}

// Gives each source position a frame index and each frame a timestamp, since a group may span
// several frames. More than three frames is refused as fatal.
int32_t FecDecSec3::RebuildTimestamps(uint32_t n, const uint8_t* markers, uint32_t* frameTs,
                                      uint32_t* frameOf) {
  // Frames end at marker bits; at most three are looked at.
  uint32_t markerPos[3];
  uint32_t markerCount = 0;
  for (uint32_t pos = 0; pos < n && markerCount < 3; ++pos) {
    if (markers[pos]) markerPos[markerCount++] = pos;
  }
  // A source behind the third marker belongs to a fourth frame, for which frameTs has no entry.
  if (markerCount == 3 && n - 1 > markerPos[2]) {
    TROX_LOG_ID(kLogError, id_, "Error ucSecMulFrameNum %u", markerCount + 1);
    return kFecDecFatal;
  }
  // A packet's frame is the number of markers before it, so the marker packet still belongs to the
  // frame it ends. Markers at 2 and 5 with n = 8 give frame 0 for 0 to 2, frame 1 for 3 to 5 and
  // frame 2 for 6 and 7.
  for (uint32_t pos = 0; pos < n; ++pos) {
    uint32_t frame = 0;
    while (frame < markerCount && markerPos[frame] < pos) ++frame;
    frameOf[pos] = std::min<uint32_t>(frame, 2);
  }
  bool known[3] = {false, false, false};
  for (uint32_t pos = 0; pos < n; ++pos) {
    if (appended_[pos] || known[frameOf[pos]]) continue;
    frameTs[frameOf[pos]] = slots_[pos]->timestamp;
    known[frameOf[pos]] = true;
  }
  if (!known[0] && !known[1] && !known[2]) {
    // Every source is lost: the parity packets carry the timestamp of the
    // group's last source packet.
    for (uint32_t pos = n; pos < kSec3MaxPositions && slots_[pos] != nullptr; ++pos) {
      if (appended_[pos]) continue;
      frameTs[frameOf[n - 1]] = slots_[pos]->timestamp;
      known[frameOf[n - 1]] = true;
      break;
    }
  }
  // Unknown frames lie 900 ticks per frame from a known neighbour.
  for (int32_t f = 0; f < 3; ++f) {
    if (known[f]) continue;
    // The preceding frame is tried first, then the following, then those two away. If only frame 1
    // is known, at 9000, frame 0 gets 8100 and frame 2 gets 9900. Derived frames are not marked
    // known, so estimates do not build on each other.
    for (int32_t dist : {1, -1, 2, -2}) {
      const int32_t g = f - dist;
      if (g < 0 || g > 2 || !known[g]) continue;
      frameTs[f] = frameTs[g] + static_cast<uint32_t>(900 * dist);
      break;
    }
  }
  return 0;
}

}  // namespace trox
