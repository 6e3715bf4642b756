/*
 * Turns runs of received RTP packets into frames for a decoder, for H.264, H.265 and end-to-end
 * encrypted streams. ParsePacket classifies a packet and finds its start flags. CheckComplete uses
 * such flags and the sequence numbers to judge whether a run is whole, and asks the reference
 * checker whether the frames it depends on are there. BuildFrame sizes the output, then hands
 * media packets in order to the codec's DoBuild, which undoes aggregation and fragmentation. The
 * head build for the reference check and the full build share this path and its member flags.
 */
#include "transport/recovery/depacketizer/frame_build.h"

#include <algorithm>
#include <new>

#include "support/securec/securec.h"
#include "transport/recovery/stream_parse/nal_classify.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

// Smallest scratch buffer for frame heads (parameter sets and the start
// of the first slice).
constexpr uint32_t kMinHeadScratch = 4096;

// AppendStartCode copies from the tail of this array, so a shorter code still ends in the 1.
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
// Once the head of a frame has this many bytes after its first slice
// packet, the reference analysis has what it needs.
constexpr uint32_t kPartialHeadBytes = 63;
// An aggregated unit's size field must start and end within one MTU.
constexpr uint32_t kAggregationLimit = 1497;
constexpr uint32_t kMaxPacketLength = 1500;

constexpr uint8_t kH264StapA = 24;
constexpr uint8_t kH264FuA = 28;
constexpr uint8_t kH264Idr = 5;
constexpr uint8_t kH264Sps = 7;
constexpr uint8_t kH264Pps = 8;
constexpr uint8_t kH265Ap = 48;
constexpr uint8_t kH265Fu = 49;
constexpr uint8_t kH265IdrWRadl = 19;
constexpr uint8_t kFuStartBit = 0x80;
// An SPS-only aggregation packet this short carries nothing else.
constexpr uint32_t kParamSetStapMaxLength = 149;

bool IsParamSetKind(uint32_t kind) {
  return kind == kVideoNalVps || kind == kVideoNalSps || kind == kVideoNalPps;
}

// LayerId 63 is not a layer a decoder of the base layer accepts; such units
// are output as layer 0 with their temporal id kept.
void ClearLayer63(uint8_t* header) {
  // The six layer id bits are the lowest bit of the first byte and the top five of the second, so
  // 63 means that bit is set and the second byte is at least F8 hex. For example 03 F9 becomes 02
  // 01: type 1 and temporal field 1 stay.
  if ((header[0] & 0x01) != 0 && header[1] > 247) {
    header[0] &= 0xFE;
    header[1] &= 0x07;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Base

std::unique_ptr<FrameBuild> FrameBuild::Create(bool enableE2EE, TroxCodecType codecType) {
  TROX_LOG(kLogInfo, "enableE2EE: %d, codec: %d", enableE2EE ? 1 : 0,
           static_cast<int32_t>(codecType));
  // Encryption is tested before the codec, because encrypted payloads have a header of their own.
  // With the non-throwing new, an allocation failure looks like an unsupported codec: the caller
  // gets null and must test for it.
  if (enableE2EE) return std::unique_ptr<FrameBuild>(new (std::nothrow) FrameBuildE2EE());
  if (codecType == TROX_CODEC_H265) {
    return std::unique_ptr<FrameBuild>(new (std::nothrow) FrameBuildH265());
  }
  if (codecType == TROX_CODEC_H264) {
    return std::unique_ptr<FrameBuild>(new (std::nothrow) FrameBuildH264());
  }
  return nullptr;
}

// aggregationOffset is the length of the header in front of the first aggregated unit: 1 byte for
// H.264, 2 for H.265. An encrypted stream gets no streamParse_, since its slices cannot be read.
// frameRef_ may be null, so the methods that use it test it first.
FrameBuild::FrameBuild(bool enableE2EE, TroxCodecType codecType, uint32_t aggregationOffset)
    : aggregationOffset_(aggregationOffset),
      frameRef_(FrameRefCheck::Create(enableE2EE, codecType)) {
  if (!enableE2EE) streamParse_ = StreamParse::Create(codecType);
  if (frameRef_ != nullptr) frameRef_->SetPacketId(id_);
}

FrameBuild::~FrameBuild() {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  delete[] scratch_;
}

void FrameBuild::EnableReferenceExt(bool enable) {
  TROX_LOG_ID(kLogInfo, id_, "enableRef: %d", enable ? 1 : 0);
  enableReferenceExt_ = enable;
}

void FrameBuild::SetParams(int32_t maxWidth, int32_t maxHeight, const TroxPacketId& id) {
  id_ = id;
  if (frameRef_ == nullptr) {
    TROX_LOG_ID(kLogInfo, id_, "m_frameRefBase is null");
    return;
  }
  frameRef_->SetPacketId(id);
  frameRef_->SetParams(maxWidth, maxHeight);
}

void FrameBuild::Reset() {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  // Brings back the first-frame treatment of an aggregated IDR in UpdateNoParamSet.
  firstFrame_ = true;
  onlyParamSet_ = false;
  if (frameRef_ != nullptr) frameRef_->Reset();
}

void FrameBuild::SetRefCheckParam(bool isHardTernimalNoCheck) {
  if (frameRef_ != nullptr) frameRef_->SetRefCheckParam(isHardTernimalNoCheck);
}
void FrameBuild::SetIsZero(bool isZero) {
  if (frameRef_ != nullptr) frameRef_->SetIsZero(isZero);
}
void FrameBuild::SetLossRate(uint32_t lossRate) {
  if (frameRef_ != nullptr) frameRef_->SetLossRate(lossRate);
}
void FrameBuild::SetLastSeqNum(uint16_t seq) {
  if (frameRef_ != nullptr) frameRef_->SetLastSeqNum(seq);
}
void FrameBuild::GetStatistics(RefAnalysisStatistics& stats) {
  if (frameRef_ != nullptr) frameRef_->GetStatistics(stats);
}

// Sizing and copying both filter with this test, so a packet left out of one is left out of the
// other. FEC packets, SEI packets and null slots add no bytes to a frame.
bool FrameBuild::IsMediaPacket(const RtpPacket* packet) {
  return packet != nullptr && packet->payload != nullptr &&
         packet->payloadLength <= kMaxMediaPayload && packet->frameType != kVideoNalH264Type30 &&
         packet->frameType != kVideoNalSei && packet->isFec == 0;
}

uint32_t FrameBuild::GetFrameType(const RtpPacket& packet) {
  return IsKeyFramePacket(packet.frameType, packet.frameMark) ? 1u : 0u;
}

// Adds payload plus one start code per media packet. With full false it stops at a packet that is
// not a parameter set once 64 bytes are reached: units of 24, 8 and 1200 bytes give 28, 40 and
// 1244, and 1244 is returned. If that point is not reached, the whole run is counted.
uint32_t FrameBuild::GetFrameLength(const PacketRun& run, bool full) {
  uint32_t size = 0;
  for (uint32_t i = 0; i < run.count; ++i) {
    const RtpPacket* p = run.At(i);
    if (!IsMediaPacket(p)) continue;
    size += p->payloadLength + kStartCodeLength;
    if (!full && !IsParamSetKind(p->frameType) && size >= kPartialHeadBytes + 1) return size;
  }
  return size;
}

// On false, frame.length is unchanged. Length is compared with bufferSize before the subtraction,
// which is unsigned and would otherwise wrap to a huge free size.
bool FrameBuild::Append(TroxFrameInfo& frame, const uint8_t* bytes, uint32_t count) {
  if (frame.data == nullptr || frame.length > frame.bufferSize ||
      frame.bufferSize - frame.length < count) {
    return false;
  }
  if (count == 0) return true;
  if (memcpy_s(frame.data + frame.length, frame.bufferSize - frame.length, bytes, count) != 0) {
    return false;
  }
  frame.length += count;
  return true;
}

bool FrameBuild::AppendStartCode(TroxFrameInfo& frame, uint32_t length) {
  return Append(frame, kStartCode + (kStartCodeLength - length), length);
}

// Writes the run into frame and returns 0, or -1 if nothing came out. With full false it builds
// just the head that the reference analysis reads. The caller brings a buffer of at least the
// computed size, or leaves frame.data null to have one allocated.
int32_t FrameBuild::BuildFrame(const PacketRun& run, TroxFrameInfo& frame, bool full) {
  const uint32_t size = GetFrameLength(run, full);
  if (size <= kStartCodeLength) {
    TROX_LOG_ID(kLogError, id_, "Error size.");
    return -1;
  }
  if (frame.data == nullptr) {
    // The new[] buffer stays in frame.data on the later returns too, the -1 for an empty result
    // included, so the holder of frame has to release it.
    uint8_t* buffer = new (std::nothrow) uint8_t[size];
    if (buffer == nullptr) {
      TROX_LOG_ID(kLogError, id_, "frame.data is nullptr");
      return -1;
    }
    memset_s(buffer, size, 0, size);
    frame.data = buffer;
    frame.bufferSize = size;
  } else if (frame.bufferSize < size) {
    TROX_LOG_ID(kLogError, id_, "No enough buffer.");
    return -1;
  }
  // Drops the old content of a reused buffer. The H.264 DoBuild also relies on zero here to
  // recognise the first unit, where cached parameter sets go.
  frame.length = 0;
  if (full) {
    TROX_LOG_ID(kLogDebug, id_, "Begin to build frame, ts %u", frame.timestamp);
    // Must run before the loop, since DoBuild reads the flags it sets. A head build works with the
    // flags as they stand.
    UpdateNoParamSet(run);
  }
  for (uint32_t i = 0; i < run.count; ++i) {
    const RtpPacket* p = run.At(i);
    if (!IsMediaPacket(p)) continue;
    if (frame.bufferSize < frame.length + p->payloadLength + kStartCodeLength) {
      TROX_LOG_ID(kLogError, id_,
                  "No enough frame buffer bufSize[%u] length[%u] streamLength[%u] NAL_PREFIX[%u]",
                  frame.bufferSize, frame.length, p->payloadLength, kStartCodeLength);
      break;
    }
    // A unit that cannot be copied is left out; the rest of the frame is
    // still worth decoding.
    (void)DoBuild(*p, frame);
    if (!full && !IsParamSetKind(p->frameType) && frame.length > kPartialHeadBytes) break;
  }
  // The H.264 size includes the cached sets, so a run without media packets can pass the first
  // size test; it is caught here.
  if (frame.length == 0) {
    TROX_LOG_ID(kLogError, id_, "No build");
    return -1;
  }
  // A head built for the reference check must not use up the first-frame treatment, so just a full
  // build clears this.
  if (full) firstFrame_ = false;
  return 0;
}

// Splits an aggregation packet, in which a 16-bit size precedes each unit, and puts start codes
// between the units. For H.264 with a 29-byte payload, off 1 reads size 20 and next is 23; off 23
// reads size 4 and next is 29, the end, so it returns 0. H.265 uses the same loop from offset 2.
int32_t FrameBuild::Build4StapA(const RtpPacket& packet, TroxFrameInfo& frame) {
  const uint8_t* payload = packet.payload;
  const uint32_t payloadLength = packet.payloadLength;
  uint32_t off = aggregationOffset_;
  // The size field itself must lie within the payload.
  while (off <= kAggregationLimit && off + 2 <= payloadLength) {
    if (frame.bufferSize - frame.length >= kStartCodeLength) {
      if (!AppendStartCode(frame, kStartCodeLength)) {
        TROX_LOG_ID(kLogInfo, id_, "memcpy_s fail");
        return -1;
      }
    }
    const uint32_t n = ReadBigEndian16(payload + off);
    // n is at most 65535, so the 32-bit sum cannot wrap. The end of the unit is checked before the
    // copy, so a false size cannot read past the payload.
    const uint32_t next = off + 2 + n;
    if (next > kMaxPacketLength || next > payloadLength) {
      TROX_LOG_ID(kLogError, id_, "Error pktLen.");
      return -1;
    }
    if (frame.length + n < frame.bufferSize) {
      if (!Append(frame, payload + off + 2, n)) {
        TROX_LOG_ID(kLogError, id_, "memcpy_s err.");
        return -1;
      }
    }
    if (next > kAggregationLimit || next >= payloadLength) return 0;
    off = next;
  }
  return 0;
}

// Copies a packet that holds one whole unit. Room for start code and payload is tested together,
// so that no start code is written without its unit.
int32_t FrameBuild::Build4Default(const RtpPacket& packet, TroxFrameInfo& frame) {
  if (frame.bufferSize < frame.length + packet.payloadLength + kStartCodeLength) {
    TROX_LOG_ID(kLogError, id_, "No enough buf.");
    return -1;
  }
  if (!AppendStartCode(frame, kStartCodeLength) ||
      !Append(frame, packet.payload, packet.payloadLength)) {
    TROX_LOG_ID(kLogError, id_, "memcpy_s err.");
    return -1;
  }
  return 0;
}

void FrameBuild::UpdateNoParamSet(const PacketRun&) {}

// Judges a run in two steps. First, the packets from the start packet to the first-slice packet
// must be gapless: start 100 and first slice 102 need three packets, and with 101 lost the count
// is 2 and the answer is kFrameNoStart. Then the run is followed to the marked packet, and the
// slots passed are compared with the sequence distance.
int32_t FrameBuild::ContinuityCheck(const PacketRun& run, bool noMark) const {
  bool haveStart = false;
  bool haveFirstMb = false;
  uint32_t startIndex = 0;
  uint16_t startSeq = 0;
  uint16_t firstMbSeq = 0;
  int32_t present = 0;
  for (uint32_t i = 0; i < run.count; ++i) {
    const RtpPacket* p = run.At(i);
    if (p == nullptr) continue;
    if (!haveStart && p->firstPkt != 0) {
      haveStart = true;
      startIndex = i;
      startSeq = p->sequenceNumber;
      present = 1;
    } else if (haveStart) {
      ++present;
    }
    if (p->firstMb != 0) {
      haveFirstMb = true;
      firstMbSeq = p->sequenceNumber;
    }
    if (haveStart && haveFirstMb) break;
  }
  if (!haveStart || !haveFirstMb || present != SeqNumDiff(firstMbSeq, startSeq) + 1) {
    return kFrameNoStart;
  }

  int32_t entries = 0;
  for (uint32_t i = startIndex; i < run.count; ++i) {
    ++entries;
    const RtpPacket* p = run.At(i);
    if (p != nullptr && p->mark != 0) {
      return entries == SeqNumDiff(p->sequenceNumber, startSeq) + 1 ? kFrameComplete
                                                                    : kFrameEndMissing;
    }
  }
  // Without a mark the end is unknown. If noMark is set, the last slot of the run is taken as the
  // end and must pass the same distance test.
  if (!noMark) return kFrameNoEnd;
  const RtpPacket* last = run.At(run.count - 1);
  if (last == nullptr) return kFrameNoEnd;
  return entries == SeqNumDiff(last->sequenceNumber, startSeq) + 1 ? kFrameComplete
                                                                   : kFrameEndMissing;
}

int32_t FrameBuild::CheckComplete(const PacketRun& run, bool noMark, bool checkReference,
                                  int32_t& refOutput) {
  // The count test also protects ContinuityCheck, which reads entry count - 1 when noMark is set.
  if (run.count == 0 || run.entries == nullptr) return kFrameEmpty;
  const int32_t r = ContinuityCheck(run, noMark);
  if (!checkReference || r == kFrameNoStart) return r;
  // An incomplete frame goes to the reference check as well, with complete false, but its
  // continuity result outranks the reference result.
  const int32_t c = IsInterFrameComplete(run, r == kFrameComplete, refOutput);
  return r != kFrameComplete ? r : c;
}

// Tries the cheap sources first: the reference timestamp if the extension is on, then the
// checker's cache, and last the bitstream of a freshly built head. refOutput is written on that
// last route alone, so the caller has to initialise it.
int32_t FrameBuild::IsInterFrameComplete(const PacketRun& run, bool complete,
                                         int32_t& refOutput) {
  if (frameRef_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "FrameRefBase is not created.");
    return kFrameEmpty;
  }
  const RtpPacket* first = nullptr;
  for (uint32_t i = 0; i < run.count && first == nullptr; ++i) {
    if (IsMediaPacket(run.At(i))) first = run.At(i);
  }
  if (first == nullptr) {
    TROX_LOG_ID(kLogError, id_, "No valid packet");
    return kFrameNoMedia;
  }
  RefFrameInfo info;
  info.timestamp = first->timestamp;
  info.refFrameTs = first->refTimestamp;
  info.isComplete = complete;
  info.keyFrame = IsKeyFramePacket(first->frameType, first->frameMark);
  info.nri = first->frameMark;
  info.seqNum = first->sequenceNumber;
  TROX_LOG_ID(kLogDebug, id_,
              "info.timestamp %u, info.refFrameTs:%u, m_enableReferenceExt:%d, info.keyFrame: %d",
              info.timestamp, info.refFrameTs, enableReferenceExt_ ? 1 : 0, info.keyFrame ? 1 : 0);
  if (enableReferenceExt_) {
    return frameRef_->RefedFrameComplete(info) ? kFrameComplete : kFrameRefMissing;
  }
  const int32_t cached = frameRef_->RefedFrameExistByCache(info);
  if (cached == kRefCacheDecodable) return kFrameComplete;
  if (cached != kRefCacheUnknown) return kFrameRefMissing;

  // The head of the frame goes into a reused scratch buffer.
  const uint32_t need = GetFrameLength(run, false);
  // From empty, a need of 1204 gives 4096 bytes, and a later need of 5000 gives 8192. Old content
  // is not carried over, since the head is rebuilt from the packets.
  if (need > scratchSize_) {
    // Grown with headroom, so a slightly longer head later does not mean
    // another allocation on the per-frame path.
    const uint32_t size = std::max(need, std::max(scratchSize_ * 2, kMinHeadScratch));
    // If this allocation fails, the old buffer stays, BuildFrame finds it too small and the result
    // is kFrameRefBuildFailed.
    uint8_t* grown = new (std::nothrow) uint8_t[size];
    if (grown != nullptr) {
      delete[] scratch_;
      scratch_ = grown;
      scratchSize_ = size;
    }
  }
  TroxFrameInfo head;
  head.timestamp = first->timestamp;
  head.data = scratch_;
  head.bufferSize = scratchSize_;
  // A null scratch_ must not reach BuildFrame, which would allocate a buffer for head that nothing
  // here frees.
  const int32_t built = scratch_ != nullptr ? BuildFrame(run, head, false) : -1;
  if (built != 0) {
    TROX_LOG_ID(kLogError, id_, "Build slice error, ret %d", -1);
    return kFrameRefBuildFailed;
  }
  info.data = head.data;
  info.length = head.length;
  const bool exists = frameRef_->RefedFrameExist(info);
  refOutput = info.sccFlag;
  TROX_LOG_ID(kLogDebug, id_, "refedFrameExist: %d", exists ? 1 : 0);
  return exists ? kFrameComplete : kFrameRefMissing;
}

// ---------------------------------------------------------------------------
// H.264

FrameBuildH264::FrameBuildH264() : FrameBuild(false, TROX_CODEC_H264, 1) {}

// In a key frame the start is the packet classified as SPS and the first slice comes later; in
// other frames the first slice packet is also the start. For SPS, PPS and IDR packets, firstPkt is
// set on the first and firstMb on the third. info.frameMark must be filled beforehand, as the key
// frame test reads it.
int32_t FrameBuildH264::ParsePacket(uint8_t* payload, uint32_t length, PacketParseInfo& info) {
  if (payload == nullptr || length <= 1) {
    TROX_LOG_ID(kLogError, id_, "Error Length %d.", static_cast<int32_t>(length));
    return -1;
  }
  const uint32_t kind = H264Info::ParseNalType(payload, length);
  if (kind == kVideoNalNone) {
    TROX_LOG_ID(kLogError, id_, "ParseNalType error");
    return -1;
  }
  info.nalKind = kind;
  info.keyFrame = IsKeyFramePacket(kind, info.frameMark) ? 1 : 0;
  info.firstMb = (kind == kVideoNalIdrSlice || kind == kVideoNalSlice) && IsFirstMb(payload, length);
  info.firstPkt = info.keyFrame != 0 ? (kind == kVideoNalSps ? 1 : 0) : info.firstMb;
  return 0;
}

// For a slice, 3 means that the nal_ref_idc bits of its first byte are nonzero and 2 that they are
// zero: 41 hex gives 3, 01 gives 2.
uint32_t FrameBuildH264::GetFrameType(const RtpPacket& packet) {
  if (packet.frameType == kVideoNalSlice) {
    const bool nri = packet.payload != nullptr && packet.payloadLength > 0 &&
                     (packet.payload[0] & 0x60) != 0;
    return nri ? 3u : 2u;
  }
  return FrameBuild::GetFrameType(packet);
}

// Room for the cached sets is added whether or not this frame will need them in front.
uint32_t FrameBuildH264::GetFrameLength(const PacketRun& run, bool full) {
  return FrameBuild::GetFrameLength(run, full) + cacheLength_;
}

// Looks past the headers for first_mb_in_slice, which is 0 in a picture's first slice. That field
// follows 1 byte in a plain unit, 2 in a fragment and 4 in an aggregation packet: its header, the
// 16-bit size and the unit's header. A later fragment has no slice header and gives false. length
// must be at least 1.
bool FrameBuildH264::IsFirstMb(const uint8_t* payload, uint32_t length) {
  const uint8_t type = payload[0] & 0x1F;
  uint32_t offset = 1;
  if (type == kH264StapA) {
    offset = 4;
  } else if (type == kH264FuA) {
    if (length < 2 || (payload[1] & kFuStartBit) == 0) return false;
    offset = 2;
  }
  if (streamParse_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "m_streamParse is null");
    return false;
  }
  uint32_t firstMb = 1;
  if (offset >= length ||
      streamParse_->ParseFirstMb(payload + offset, static_cast<int32_t>(length - offset),
                                 firstMb) != 0) {
    TROX_LOG_ID(kLogError, id_, "Parse First pkt flag failed.");
    return false;
  }
  return firstMb == 0;
}

// Keeps the bytes built so far, start codes included, so DoBuild can put them in front of a later
// frame unchanged. If they do not fit, cacheLength_ becomes 0 and no prefix is added until a store
// succeeds.
int32_t FrameBuildH264::StoreParamSets(const TroxFrameInfo& frame) {
  memset_s(cache_, sizeof(cache_), 0, sizeof(cache_));
  if (frame.length > sizeof(cache_) ||
      memcpy_s(cache_, sizeof(cache_), frame.data, frame.length) != 0) {
    TROX_LOG_ID(kLogError, id_, "memcpy_s err.");
    cacheLength_ = 0;
    return -1;
  }
  cacheLength_ = frame.length;
  return 0;
}

int32_t FrameBuildH264::DoBuild(const RtpPacket& packet, TroxFrameInfo& frame) {
  if (packet.payload == nullptr || packet.payloadLength == 0) return -1;
  // Gives a frame that begins with an IDR the SPS and PPS its decoder needs. The test for length 0
  // keeps the prefix in front of the first unit and out of the rest.
  if (frame.length == 0 && noParamSet_ && cacheLength_ != 0 && cacheLength_ < frame.bufferSize) {
    if (!Append(frame, cache_, cacheLength_)) {
      TROX_LOG_ID(kLogError, id_, "memcpy_s err.");
      return -1;
    }
  }
  const uint8_t type = packet.payload[0] & 0x1F;
  if (type == kH264StapA) {
    const int32_t r = Build4StapA(packet, frame);
    if (firstNalType_ == kH264Sps) return StoreParamSets(frame);
    return r;
  }
  if (type == kH264FuA) return Build4FuA(packet, frame);
  const int32_t r = Build4Default(packet, frame);
  // In an SPS and PPS pair the PPS comes second, so the frame holds both by now and they are
  // cached together.
  if (onlyParamSet_ && type == kH264Pps) return StoreParamSets(frame);
  return r;
}

// The first fragment needs its unit header rebuilt, with reference bits from the first byte and
// the type from the second: 7C 85 gives 60 | 05 = 65, an IDR header. Later fragments add just the
// data after their two header bytes.
int32_t FrameBuildH264::Build4FuA(const RtpPacket& packet, TroxFrameInfo& frame) {
  const uint8_t* payload = packet.payload;
  if (packet.payloadLength < 2) return -1;
  if ((payload[1] & kFuStartBit) != 0) {
    const uint8_t header = static_cast<uint8_t>((payload[0] & 0x60) | (payload[1] & 0x1F));
    if (!AppendStartCode(frame, kStartCodeLength) || !Append(frame, &header, 1)) {
      TROX_LOG_ID(kLogInfo, id_, "memcpy_s fail");
      return -1;
    }
  }
  if (!Append(frame, payload + 2, packet.payloadLength - 2)) {
    TROX_LOG_ID(kLogInfo, id_, "memcpy_s fail");
    return -1;
  }
  return 0;
}

// Sets onlyParamSet_, which lets DoBuild fill the cache at a PPS. run.count must not be 0, since
// count - 1 is used below; the caller checks that. A run of an SPS and a marked PPS gives true;
// SPS, PPS and a marked plain IDR give false.
void FrameBuildH264::UpdateOnlyParamSet(const PacketRun& run) {
  onlyParamSet_ = false;
  uint32_t markIndex = run.count;
  for (uint32_t i = 0; i < run.count; ++i) {
    const RtpPacket* p = run.At(i);
    if (p != nullptr && p->mark != 0) {
      markIndex = i;
      break;
    }
  }
  if (markIndex == run.count) markIndex = run.count - 1;
  const uint32_t n = markIndex + 1;
  const RtpPacket* first = run.At(0);
  const RtpPacket* marked = run.At(markIndex);
  if (first == nullptr || marked == nullptr || first->payload == nullptr ||
      marked->payload == nullptr || first->payloadLength == 0 || marked->payloadLength == 0) {
    TROX_LOG_ID(kLogError, id_, "Buffer is null");
    return;
  }
  const uint8_t firstType = first->payload[0] & 0x1F;
  if (firstType == kH264StapA) {
    // Byte 3 is the header of the first aggregated unit, after the packet's own header and the
    // 16-bit size.
    onlyParamSet_ = first->payloadLength > 3 && (first->payload[3] & 0x1F) == kH264Sps &&
                    first->length <= kParamSetStapMaxLength && n == 1;
    return;
  }
  if (firstType != kH264Sps) return;
  const uint8_t markType = marked->payload[0] & 0x1F;
  if (markType == kH264FuA) {
    onlyParamSet_ = marked->payloadLength > 1 && (marked->payload[1] & 0x1F) != kH264Idr;
  } else if (markType == kH264StapA) {
    onlyParamSet_ = marked->payloadLength > 3 && (marked->payload[3] & 0x1F) != kH264Idr;
  } else if (markType == kH264Pps) {
    onlyParamSet_ = n == 2 && markIndex == run.count - 1;
  }
}

void FrameBuildH264::UpdateNoParamSet(const PacketRun& run) {
  if (run.count == 0) return;
  UpdateOnlyParamSet(run);
  // Cleared before the checks, so an unreadable first packet means no prefix.
  noParamSet_ = false;
  const RtpPacket* first = run.At(0);
  if (first == nullptr || first->payload == nullptr || first->payloadLength == 0) {
    TROX_LOG_ID(kLogError, id_, "Buffer is null");
    return;
  }
  const uint8_t* payload = first->payload;
  const uint8_t t = payload[0] & 0x1F;
  if (t == kH264Idr) {
    noParamSet_ = true;
    firstNalType_ = kH264Idr;
  } else if (t == kH264StapA) {
    const uint8_t u = first->payloadLength > 3 ? (payload[3] & 0x1F) : 0;
    // An aggregated IDR counts as lacking its sets just while firstFrame_ is set; a plain or
    // fragmented IDR counts so in any frame.
    if (firstFrame_ && u == kH264Idr) {
      noParamSet_ = true;
      firstNalType_ = kH264Idr;
    } else {
      firstNalType_ = u;
    }
  } else if (t == kH264FuA) {
    const uint8_t u = first->payloadLength > 1 ? (payload[1] & 0x1F) : 0;
    if (u == kH264Idr) noParamSet_ = true;
    firstNalType_ = u;
  } else {
    firstNalType_ = t;
  }
}

// ---------------------------------------------------------------------------
// H.265

FrameBuildH265::FrameBuildH265() : FrameBuild(false, TROX_CODEC_H265, 2) {}

// Follows the H.264 version, but a key frame starts at its VPS. More than 3 bytes are required,
// which covers the two-byte unit header and a fragment's third header byte.
int32_t FrameBuildH265::ParsePacket(uint8_t* payload, uint32_t length, PacketParseInfo& info) {
  if (payload == nullptr || length <= 3) {
    TROX_LOG_ID(kLogError, id_, "Error length %d", static_cast<int32_t>(length));
    return -1;
  }
  const uint32_t kind = H265Info::ParseNalType(payload, length);
  if (kind == kVideoNalNone) {
    TROX_LOG_ID(kLogError, id_, "ParseNalType error");
    return -1;
  }
  info.nalKind = kind;
  info.keyFrame = IsKeyFramePacket(kind, info.frameMark) ? 1 : 0;
  info.firstMb = (kind == kVideoNalIdrSlice || kind == kVideoNalSlice) && IsFirstMb(payload, length);
  info.firstPkt = info.keyFrame != 0 ? (kind == kVideoNalVps ? 1 : 0) : info.firstMb;
  return 0;
}

// An H.265 unit header has no reference bits, so the packet's frameMark tells 3 from 2.
uint32_t FrameBuildH265::GetFrameType(const RtpPacket& packet) {
  if (packet.frameType == kVideoNalSlice) {
    return packet.frameMark != 0 ? 3u : 2u;
  }
  return FrameBuild::GetFrameType(packet);
}

// Reads first_slice_segment_in_pic_flag, which is 1 for a picture's first slice, the reverse of
// the H.264 test against 0. It follows 2 bytes in a plain unit, 3 in a fragment and 6 in an
// aggregation packet: two each for its header, the size and the unit's header.
bool FrameBuildH265::IsFirstMb(const uint8_t* payload, uint32_t length) {
  const uint8_t type = (payload[0] >> 1) & 0x3F;
  uint32_t offset = 2;
  if (type == kH265Ap) {
    offset = 6;
  } else if (type == kH265Fu) {
    if (length < 3 || (payload[2] & kFuStartBit) == 0) return false;
    offset = 3;
  }
  if (streamParse_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "m_streamParse is null");
    return false;
  }
  uint32_t flag = 0;
  // Stays -1 if no byte follows the headers, so a short packet takes the error path.
  int32_t r = -1;
  if (offset < length) {
    r = streamParse_->ParseFirstMb(payload + offset, static_cast<int32_t>(length - offset), flag);
  }
  if (r != 0) {
    TROX_LOG_ID(kLogError, id_, "Parse Fisrt pkt flag error %d", r);
    return false;
  }
  return flag == 1;
}

int32_t FrameBuildH265::DoBuild(const RtpPacket& packet, TroxFrameInfo& frame) {
  if (packet.payload == nullptr || packet.payloadLength == 0) return -1;
  const uint8_t type = (packet.payload[0] >> 1) & 0x3F;
  if (type == kH265Ap) return Build4StapA(packet, frame);
  if (type == kH265Fu) return Build4FuA(packet, frame);
  return Build4Default(packet, frame);
}

// Differs from the base version in clearing layer 63. The change is made on the copy in frame,
// because the packet is const and stays as received.
int32_t FrameBuildH265::Build4Default(const RtpPacket& packet, TroxFrameInfo& frame) {
  if (frame.bufferSize < frame.length + packet.payloadLength + kStartCodeLength) {
    TROX_LOG_ID(kLogError, id_, "No enough buf");
    return -1;
  }
  if (!AppendStartCode(frame, kStartCodeLength)) {
    TROX_LOG_ID(kLogError, id_, "memcpy_s err.");
    return -1;
  }
  const uint32_t unitStart = frame.length;
  if (!Append(frame, packet.payload, packet.payloadLength)) {
    TROX_LOG_ID(kLogError, id_, "memcpy_s err.");
    return -1;
  }
  if (packet.payloadLength >= 2) ClearLayer63(frame.data + unitStart);
  return 0;
}

// Rebuilds the two-byte unit header from a fragment's three: bytes 62 01 93 carry the start bit
// and type 19 and give 26 01. The mask 81 hex keeps the top bit and the layer id bit of the first
// byte.
int32_t FrameBuildH265::Build4FuA(const RtpPacket& packet, TroxFrameInfo& frame) {
  const uint8_t* payload = packet.payload;
  if (packet.payloadLength < 3) return -1;
  if ((payload[2] & kFuStartBit) != 0) {
    const uint8_t fuType = payload[2] & 0x3F;
    uint8_t header[2] = {static_cast<uint8_t>((fuType << 1) | (payload[0] & 0x81)), payload[1]};
    ClearLayer63(header);
    // Type 19 gets a three-byte start code and other types the full one; GetFrameLength reserves
    // the full length for both.
    if (!AppendStartCode(frame, fuType == kH265IdrWRadl ? 3 : kStartCodeLength) ||
        !Append(frame, header, 2)) {
      TROX_LOG_ID(kLogError, id_, "memcpy_s err.");
      return -1;
    }
  }
  if (!Append(frame, payload + 3, packet.payloadLength - 3)) {
    TROX_LOG_ID(kLogError, id_, "memcpy_s err.");
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// End-to-end encrypted

namespace {
constexpr uint8_t kE2eeTypeMask = 0x3F;
constexpr uint8_t kE2eeSei = 6;
constexpr uint8_t kE2eeKey = 16;
constexpr uint8_t kE2eeOther = 17;
constexpr uint8_t kE2eeFec = 18;
}  // namespace

FrameBuildE2EE::FrameBuildE2EE() : FrameBuild(true, TROX_CODEC_NONE, 0) {}

// The codec's units are hidden, so one header byte supplies the type in its low six bits and the
// start flag in its top bit. SEI and FEC both become kVideoNalSei, which IsMediaPacket keeps out
// of frames. An unknown type returns -2, a null or empty payload -1. The payload is writable
// because an FEC type is rewritten in place: 92 hex becomes 86, with the top two bits kept.
int32_t FrameBuildE2EE::ParsePacket(uint8_t* payload, uint32_t length, PacketParseInfo& info) {
  if (payload == nullptr || length == 0) {
    TROX_LOG_ID(kLogError, id_, "Error length");
    return -1;
  }
  const uint8_t type = payload[0] & kE2eeTypeMask;
  if (type == kE2eeSei || type == kE2eeFec) {
    info.nalKind = kVideoNalSei;
  } else if (type == kE2eeKey) {
    info.nalKind = kVideoNalIdrSlice;
  } else if (type == kE2eeOther) {
    info.nalKind = kVideoNalSlice;
  } else {
    TROX_LOG_ID(kLogError, id_, "Error Type %d", type);
    return -2;
  }
  info.keyFrame = IsKeyFramePacket(info.nalKind, info.frameMark) ? 1 : 0;
  // Both flags fall on the same packet, so the first step of ContinuityCheck passes with a count
  // of one.
  info.firstPkt = (payload[0] & kFuStartBit) != 0 ? 1 : 0;
  info.firstMb = info.firstPkt;
  // The FEC decoder must see the type the sender's FEC encoder protected.
  if (type == kE2eeFec) payload[0] = static_cast<uint8_t>((payload[0] & 0xC0) | kE2eeSei);
  return 0;
}

uint32_t FrameBuildE2EE::GetFrameType(const RtpPacket& packet) {
  if (packet.frameType == kVideoNalSlice) {
    return packet.frameMark != 0 ? 3u : 2u;
  }
  return FrameBuild::GetFrameType(packet);
}

bool FrameBuildE2EE::IsFirstMb(const uint8_t* payload, uint32_t length) {
  return length > 0 && (payload[0] & kFuStartBit) != 0;
}

int32_t FrameBuildE2EE::DoBuild(const RtpPacket& packet, TroxFrameInfo& frame) {
  return Build4FuA(packet, frame);
}

// Drops the header byte and appends the rest without a start code, so the frame is the packets'
// encrypted bytes joined in order.
int32_t FrameBuildE2EE::Build4FuA(const RtpPacket& packet, TroxFrameInfo& frame) {
  if (packet.payload == nullptr || packet.payloadLength == 0) return -1;
  // Just payloadLength - 1 bytes are needed. With bufferSize 100, length 90 and a payload of 11,
  // 101 < 101 is false and the 10 bytes fit exactly.
  if (frame.bufferSize + 1 < frame.length + packet.payloadLength) {
    TROX_LOG_ID(kLogError, id_, "No enough buf");
    return -1;
  }
  if (!Append(frame, packet.payload + 1, packet.payloadLength - 1)) {
    TROX_LOG_ID(kLogError, id_, "memcpy_s err.");
    return -1;
  }
  return 0;
}

}  // namespace trox
