/*
 * Protects groups of RTP packets with parity that also covers the groups just before, and rebuilds
 * lost packets from it. When sending, InputFrame checks a group and obtains parity buffers,
 * RersPack runs the codec over payloads and lengths, and BuildRersHeader wraps the results into
 * NAL units for delivery. When receiving, UpdateFecInfo derives a group's sequence range from one
 * parity packet, Process sorts packets into positions, RersUnPack feeds the codec and EmitGroups
 * turns its output into RTP packets. Both ends must form identical trailers and re-initialise on
 * the same group, because the window and the reference timestamp carry over between calls.
 */
#include "transport/recovery/fec/fec_rers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "support/securec/securec.h"
#include "transport/recovery/fec/fec_packet_bytes.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace {

// Output blocks are laid out as (age * 25 + slot) * stride. EmitGroups repeats this arithmetic by
// hand, and dataSn_ and lenSn_ have one entry per age, so these sizes have to change together.
constexpr uint32_t kBlockFrames = 9;
constexpr uint32_t kBlockSlots = 25;
// Largest total length that leaves room for the trailer in the buffer.
constexpr uint32_t kMaxSourceWithTrailer = kRtpPacketCapacity - kRersTrailerBytes;
// A rebuilt timestamp this far from its group's is not believed.
constexpr int64_t kMaxTimestampDistance = 900001;

// The first byte holds the marker in its top bit and the position in the low seven, so marker 1 at
// position 5 gives 0x85; the timestamp difference follows in big-endian order. Sender and receiver
// both go through this function, since one differing byte would spoil the symbols solved from it.
void WriteTrailer(uint8_t* at, uint8_t marker, uint32_t position, uint32_t tsDiff) {
  at[0] = static_cast<uint8_t>((marker << 7) | (position & 0x7F));
  WriteBigEndian32(at + 1, tsDiff);
}

// Length symbols are little-endian, unlike the trailer. For a length below 65536 the last two
// bytes are zero, which is why a parity packet can carry just the low 16 bits of the length
// parity.
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(uint8_t* p, uint32_t v) {
  for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
}

}  // namespace

// ---------------------------------------------------------------- encoder

FecEncRers::FecEncRers(uint32_t streamIndex, const TroxPacketId& id)
    : FecEncBase(streamIndex, id) {
  ready_ = encoder_.rers_encoder_init(RersBaseParams::FromWord(kRersBaseParamsWord)) == 0;
}

void FecEncRers::BuildRtpPacket(const RtpPacket& first, RtpPacket* parity) {
  parity->sequenceNumber = first.sequenceNumber;
  parity->timestamp = first.timestamp;
  parity->refTimestamp = first.refTimestamp;
  parity->frameMark = first.frameMark;
  parity->mark = 0;
  parity->isFec = 1;
}

void FecEncRers::InputFrame(FecGroupList& group, GroupInfo info) {
  if (group.empty() || group.front() == nullptr || group.front()->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "firstPacket is nullptr");
    return;
  }
  const RtpPacket& first = *group.front()->buffer;
  const int32_t headerLen = PayloadOffset(first);
  if (headerLen < 0 || !ready_) return;
  const uint32_t n = group.size();
  // A group gets at most as many parity packets as it has sources: groupParity_ 5 with 3 sources
  // gives 3.
  const uint32_t d = std::min(groupParity_, n);
  if (d == 0) return;
  if (n > kRersSlots) {
    TROX_LOG_ID(kLogInfo, id_, "group of %u packets beyond %u slots, no parity", n, kRersSlots);
    return;
  }
  // The whole group is checked before a buffer is taken or the codec is touched, so a refused
  // group leaves the window, the group number and the previous counts as they were.
  for (uint32_t i = 0; i < n; ++i) {
    const RtpPacket* s = group[i] != nullptr ? group[i]->buffer : nullptr;
    if (s == nullptr || s->length > kMaxSourceWithTrailer ||
        s->length < static_cast<uint32_t>(headerLen)) {
      TROX_LOG_ID(kLogInfo, id_, "packet %u leaves no room for its trailer, no parity", i);
      return;
    }
  }
  // This has to come before RersPack: the trailers lie beyond each packet's length, and clearing
  // the tail afterwards would wipe them.
  for (uint32_t i = 0; i < n; ++i) ZeroTail(group[i]->buffer);
  for (uint32_t k = 0; k < d; ++k) {
    RtpBufferWrapper* wrapper = AcquireParityPacket();
    if (wrapper == nullptr) {
      TROX_LOG_ID(kLogError, id_, "AcquireBuffer failed");
      // Entries from k onward may still point to packets of an earlier group, so the release stops
      // at those acquired in this call.
      for (uint32_t j = 0; j < k; ++j) ReleasePacket(parity_[j]);
      return;
    }
    BuildRtpPacket(first, wrapper->buffer);
    wrapper->buffer->payload = wrapper->buffer->buffer + headerLen;
    parity_[k] = wrapper;
  }
  RERSINFO rersInfo;
  rersInfo.sourceNum = n;
  rersInfo.parityNum = d;
  rersInfo.headerLen = static_cast<uint32_t>(headerLen);
  rersInfo.group = info;
  // Until DeliverParity is called the parity packets are held here, so a failed pack has to give
  // back all d of them.
  if (RersPack(group, rersInfo) != 0) {
    TROX_LOG_ID(kLogError, id_, "sec enc failed %d", -1);
    for (uint32_t k = 0; k < d; ++k) ReleasePacket(parity_[k]);
    return;
  }
  DeliverParity(parity_, d, static_cast<uint32_t>(headerLen));
}

// Zeroing the previous counts makes the next parity word announce that no group precedes it. The
// timestamp stored here is the base of the trailers until the next re-initialisation.
void FecEncRers::RersEncoderReInit(uint32_t timestamp) {
  encoder_.rers_encoder_reinit(kRersReinitWindow);
  prevSourceNum_ = 0;
  prevParityNum_ = 0;
  refTimestamp_ = timestamp;
  TROX_LOG_ID(kLogInfo, id_, "RersEncoderReInit ts %u", timestamp);
}

int32_t FecEncRers::RersPack(FecGroupList& group, RERSINFO& info) {
  const uint32_t n = info.sourceNum;
  const uint32_t d = info.parityNum;
  if (d == 0) return 0;
  if (n > 128 || n + d > 2 * kRersSlots) return -1;
  const uint32_t headerLen = info.headerLen;
  // The mark travels in the parity word, and the decoder takes its window from there when it
  // re-initialises on the same group.
  if (info.group.index == 0 && info.group.kind == 1) {
    RersEncoderReInit(group.front()->buffer->timestamp);
    info.reinitMark = kRersReinitWindow;
  } else {
    info.reinitMark = 0;
  }

  RersBlockCxt dataSymbols[kRersSlots];
  RersBlockCxt lenSymbols[kRersSlots];
  uint8_t lenValues[kRersSlots][4];
  uint32_t groupMax = 0;
  for (uint32_t i = 0; i < n; ++i) {
    RtpPacket* s = group[i]->buffer;
    // s->length is left alone, so the trailer is coded but does not become part of the packet. The
    // timestamp difference is unsigned and wraps; the receiver's addition wraps back.
    WriteTrailer(s->buffer + s->length, MarkerOf(*s), i, s->timestamp - refTimestamp_);
    // A 1200-byte packet with a 12-byte header gives a symbol of 1200 - 12 + 5 = 1193 bytes.
    const uint32_t symbolLen = s->length - headerLen + kRersTrailerBytes;
    dataSymbols[i] = {s->buffer + headerLen, symbolLen};
    WriteLe32(lenValues[i], symbolLen);
    lenSymbols[i] = {lenValues[i], 4};
    groupMax = std::max(groupMax, symbolLen);
  }
  groupMaxima_[2] = groupMaxima_[1];
  groupMaxima_[1] = groupMaxima_[0];
  groupMaxima_[0] = groupMax;
  // With a window of 3 a parity combines the newest group and the two before it, so it must be as
  // long as the longest of them. Maxima of 300, 1193 and 500 give 1193, although the newest group
  // alone needs 300.
  const uint32_t parityLength = std::max(groupMaxima_[0], std::max(groupMaxima_[1], groupMaxima_[2]));

  uint8_t* dataOut[kRersSlots];
  uint8_t* lenOut[kRersSlots];
  for (uint32_t k = 0; k < d; ++k) {
    RtpPacket* p = parity_[k]->buffer;
    // The raw parity is written at the start of the buffer, not behind the RTP header;
    // BuildRersHeader moves it there. Clearing first leaves zeros wherever the codec writes
    // nothing.
    if (memset_s(p->buffer, kRtpPacketCapacity, 0, kRtpPacketCapacity) != EOK) {
      TROX_LOG_ID(kLogError, id_, "STATIC_ASSERT_MEMZERO fails.");
    }
    dataOut[k] = p->buffer;
    lenOut[k] = lengthParity_[k];
  }
  RersEcParams params;
  params.sourceNum = static_cast<uint8_t>(n);
  params.parityNum = static_cast<uint8_t>(d);
  params.symbolLen = static_cast<uint16_t>(groupMax);
  // Payloads and lengths are coded in two runs with the same counts. The header step follows only
  // if both succeed, so a failure leaves groupNumber_ and the previous counts unchanged.
  if (encoder_.rers_encode_data(params, dataSymbols, dataOut, kRtpPacketCapacity) != 0) return -1;
  params.symbolLen = 4;
  if (encoder_.rers_encode_len(params, lenSymbols, lenOut, 4) != 0) return -1;
  BuildRersHeader(info, parityLength);
  return 0;
}

// Turns the raw parity of each buffer into a finished NAL unit behind the RTP header, then records
// this group's counts for the next one.
void FecEncRers::BuildRersHeader(const RERSINFO& info, uint32_t parityLength) {
  const uint32_t n = info.sourceNum;
  const uint32_t d = info.parityNum;
  if (n + d > 2 * kRersSlots) return;
  // Advanced once per group and before the loop, so the d parity packets of a group share one
  // number.
  groupNumber_ = (groupNumber_ + 1) % kRersGroupNumberModulo;
  for (uint32_t k = 0; k < d; ++k) {
    RtpPacket* p = parity_[k]->buffer;
    RersParityFields fields;
    fields.parityData = p->buffer;
    fields.L = parityLength;
    fields.word.groupNumber = groupNumber_;
    fields.word.reinit = info.reinitMark;
    fields.word.d = d;
    fields.word.k = k;
    fields.word.prevDataNum = prevSourceNum_;
    fields.word.prevFecNum = prevParityNum_;
    fields.word.groupIndex = info.group.index & 0xFF;
    fields.lengthParity = static_cast<uint16_t>(ReadLe32(lengthParity_[k]) & 0xFFFF);
    fields.n = n;
    // The unit is assembled in work_ because parityData points into the same buffer that receives
    // the result; building in place would overwrite parity bytes not yet read.
    const uint32_t nalLength = BuildRersNal(codecType_, fields, work_, sizeof(work_));
    if (nalLength == 0 || info.headerLen + nalLength > kRtpPacketCapacity ||
        memcpy_s(p->buffer + info.headerLen, kRtpPacketCapacity - info.headerLen, work_,
                 nalLength) != EOK) {
      p->length = 0;  // does not fit: not delivered
      continue;
    }
    p->length = info.headerLen + nalLength;
  }
  // Updated after the loop, since the words just written had to describe the group before. After a
  // group of 10 sources and 3 parities, the next group announces 10 and 3.
  prevSourceNum_ = static_cast<uint8_t>(n);
  prevParityNum_ = static_cast<uint8_t>(d);
}

// ---------------------------------------------------------------- decoder

FecDecRers::FecDecRers(uint32_t streamIndex)
    : FecDecBase(streamIndex),
      dataBlock_(new (std::nothrow) uint8_t[kBlockFrames * kBlockSlots * kRersDataSymbolSize]),
      lenBlock_(new (std::nothrow) uint8_t[kBlockFrames * kBlockSlots * kRersLenSymbolSize]) {
  // The codec is initialised only when both blocks were allocated. If either step fails, ready_
  // stays false, Process returns -1 and CheckRecoverable returns 0.
  ready_ = dataBlock_ && lenBlock_ &&
           decoder_.rers_decoder_init(RersBaseParams::FromWord(kRersBaseParamsWord)) == 0;
}

int32_t FecDecRers::CheckRecoverable(uint32_t v, uint32_t p) {
  return ready_ && decoder_.rers_canComplete(v, p) ? 1 : 0;
}

int32_t FecDecRers::UpdateFecInfo(uint8_t* data, uint32_t* length, RtpPacket& packet,
                                  FecInfo* info) {
  if (data == nullptr || length == nullptr || info == nullptr) return -1;
  const uint32_t len = *length;
  const uint32_t headerLen = RtpHeaderLength(packet);
  const uint32_t nalHeader = codecType_ == 2 ? 2 : 1;
  if (len > kRtpPacketCapacity || len < headerLen + nalHeader) return -1;
  return UpdateFecInfoRERS(data + headerLen, len - headerLen, packet, info);
}

// An ordinary packet is no error: isFec 0 and result 0. A RERS unit that fails to parse gives
// isFec 1, valid 0 and -1, so the caller can tell the two apart.
int32_t FecDecRers::UpdateFecInfoRERS(const uint8_t* nal, uint32_t length,
                                      const RtpPacket& packet, FecInfo* info) {
  if (!IsRersNal(codecType_, nal, length)) {
    info->isFec = 0;
    return 0;
  }
  info->isFec = 1;
  RersParityFields fields;
  if (!ParseRersNal(codecType_, nal, length, &fields)) {
    info->valid = 0;
    return -1;
  }
  const uint16_t s = packet.sequenceNumber;
  info->groupTag = fields.word.groupNumber;
  info->fecNum = fields.word.d;
  info->dataNum = fields.n;
  // Sources come first and parities follow, so one parity packet locates the whole group. With n =
  // 10, d = 3 and k = 1 at sequence number 111, the group runs from 100 to 112. The casts keep
  // this right across the 16-bit wrap.
  info->firstSeq = static_cast<uint16_t>(s - fields.n - fields.word.k);
  info->lastSeq = static_cast<uint16_t>(s + fields.word.d - fields.word.k - 1);
  info->reinit = static_cast<uint8_t>(fields.word.reinit);
  info->prevFecNum = static_cast<uint8_t>(fields.word.prevFecNum);
  info->prevDataNum = static_cast<uint8_t>(fields.word.prevDataNum);
  info->groupIndex = static_cast<uint8_t>(fields.word.groupIndex);
  info->valid = 1;
  return 0;
}

// Steps the window itself, because its callers return before the tick at the end of RersUnPack.
void FecDecRers::ResetWindow() {
  decoder_.tickRedVector();
  decoder_.reinitVector(0);
  noOutputCount_ = 0;
}

int32_t FecDecRers::Process(RtpPacketList& packets, RtpPacketList& rebuilt, FecInfo* info) {
  if (info == nullptr || !ready_) return -1;
  const uint32_t n = info->dataNum;
  const uint32_t d = info->fecNum;
  // The 16-bit subtraction handles a wrapped range: first 65530 and last 6 give 13 positions. The
  // count must equal n + d, as the slot arrays and RersUnPack rely on it.
  const uint32_t positions = static_cast<uint16_t>(info->lastSeq - info->firstSeq) + 1u;
  if (n < 1 || n > kRersSlots || d > kRersSlots || positions != n + d) return -1;
  std::fill(slots_, slots_ + 2 * kRersSlots, nullptr);
  int32_t headerLen = -1;
  const RtpPacket* firstPlaced = nullptr;
  for (RtpBufferWrapper* wrapper : packets) {
    if (wrapper == nullptr || wrapper->buffer == nullptr) continue;
    RtpPacket* p = wrapper->buffer;
    // A packet from before the group wraps to a large value, such as 65535 for the one just before
    // it, and fails the range test. Of duplicates, the first in the list is kept.
    const uint32_t pos = static_cast<uint16_t>(p->sequenceNumber - info->firstSeq);
    if (pos >= positions || slots_[pos] != nullptr) continue;
    const uint32_t h = RtpHeaderLength(*p);
    if (h > p->length || p->length > kRtpPacketCapacity) continue;
    slots_[pos] = p;
    ZeroTail(p);
    headerLen = static_cast<int32_t>(h);
    if (firstPlaced == nullptr) firstPlaced = p;
  }
  if (firstPlaced == nullptr) return -1;
  // Kind 1 stands for a key frame, as in the sender's GroupInfo; RersUnPack re-initialises when it
  // meets index 0. The announced window is stored here for that step.
  uint32_t kind = 3;
  if (firstPlaced->isKeyFrame == 1 || firstPlaced->frameMark == 3) {
    kind = 1;
    announcedWindow_ = info->reinit;
  }
  return RersUnPack(info, positions, static_cast<uint32_t>(headerLen), kind, info->groupIndex,
                    rebuilt);
}

int32_t FecDecRers::RersUnPack(FecInfo* info, uint32_t positions, uint32_t headerLen,
                               uint32_t kind, uint32_t index, RtpPacketList& rebuilt) {
  const uint32_t n = info->dataNum;
  const uint32_t d = positions - n;
  reference_ = nullptr;
  for (uint32_t pos = 0; pos < positions && reference_ == nullptr; ++pos) reference_ = slots_[pos];
  if (reference_ == nullptr) return -1;
  const uint32_t groupTs = reference_->timestamp;

  // Counterpart of RersEncoderReInit. It must run before the trailers are rebuilt below, since
  // they are computed against refTimestamp_.
  if (index == 0 && kind == 1) {
    decoder_.reinitVector(announcedWindow_);
    refTimestamp_ = groupTs;
    noOutputCount_ = 0;
    TROX_LOG_ID(kLogInfo, id_, "Rers reset decoder: %u", info->groupTag);
  }

  // Sources sit at 0 to n - 1, and parities start at kRersSlots whatever n is: with n = 10, parity
  // 1 is at position 11 but in slot 25. A length of -1 means lost, so skipping a packet is enough
  // to mark it missing.
  const uint8_t* symbols[2 * kRersSlots] = {};
  int32_t lengths[2 * kRersSlots];
  const uint8_t* lenSymbolPtrs[2 * kRersSlots] = {};
  int32_t lenLengths[2 * kRersSlots];
  std::fill(lengths, lengths + 2 * kRersSlots, -1);
  std::fill(lenLengths, lenLengths + 2 * kRersSlots, -1);
  std::fill(receivedSource_, receivedSource_ + kRersSlots, false);
  std::fill(receivedParity_, receivedParity_ + kRersSlots, false);
  uint32_t symbolLen = 0;
  for (uint32_t pos = 0; pos < positions; ++pos) {
    RtpPacket* p = slots_[pos];
    if (p == nullptr) continue;
    if (pos < n) {
      // A source without room for its trailer cannot be a packet the sender
      // protected; it takes no part.
      if (p->length < headerLen || p->length > kMaxSourceWithTrailer) continue;
      // Recreates the trailer the sender coded but did not send. One timestamp serves the whole
      // group because its packets belong to one frame.
      WriteTrailer(p->buffer + p->length, MarkerOf(*p), pos, groupTs - refTimestamp_);
      const uint32_t len = p->length - headerLen + kRersTrailerBytes;
      symbols[pos] = p->buffer + headerLen;
      lengths[pos] = static_cast<int32_t>(len);
      WriteLe32(lenSymbols_[pos], len);
      lenSymbolPtrs[pos] = lenSymbols_[pos];
      lenLengths[pos] = 4;
      receivedSource_[pos] = true;
      symbolLen = std::max(symbolLen, len);
      continue;
    }
    const uint32_t own = RtpHeaderLength(*p);
    RersParityFields fields;
    if (!ParseRersNal(codecType_, p->buffer + own, p->length - own, &fields) ||
        fields.n != n || fields.word.d != d || fields.word.k != pos - n) {
      continue;  // a parity that does not describe this group counts as lost
    }
    const uint32_t slot = kRersSlots + (pos - n);
    symbols[slot] = fields.parityData;
    lengths[slot] = static_cast<int32_t>(fields.L);
    // Widening the 16-bit value leaves the upper two bytes zero, which matches the sender: zero
    // bytes combine to zero in a linear code.
    WriteLe32(lenSymbols_[slot], fields.lengthParity);
    lenSymbolPtrs[slot] = lenSymbols_[slot];
    lenLengths[slot] = 4;
    receivedParity_[pos - n] = true;
    symbolLen = std::max(symbolLen, fields.L);
  }

  TROX_LOG_ID(kLogInfo, id_, "SEC7Parse::frameNo %u  firstSn: %u lastSn: %u", info->groupTag,
              static_cast<uint32_t>(info->firstSeq), static_cast<uint32_t>(info->lastSeq));
  RersEcParams params;
  params.sourceNum = static_cast<uint8_t>(n);
  params.parityNum = static_cast<uint8_t>(d);
  params.symbolLen = static_cast<uint16_t>(symbolLen);
  // The range is handed to the codec with the group, because EmitGroups later needs the first
  // sequence number and source count of older groups, which info no longer describes.
  RersRedSN sn;
  sn.firstSn = info->firstSeq;
  sn.lastSn = info->lastSeq;
  sn.count = n;
  RersOutBlock dataBlock;
  dataBlock.data = dataBlock_.get();
  dataBlock.frames = kBlockFrames;
  dataBlock.slots = kBlockSlots;
  dataBlock.stride = kRersDataSymbolSize;
  dataBlock.sn = dataSn_;
  RersOutBlock lenBlock = dataBlock;
  lenBlock.data = lenBlock_.get();
  lenBlock.stride = kRersLenSymbolSize;
  lenBlock.sn = lenSn_;

  bool canRecover = true;
  if (decoder_.rers_decode_data(params, symbols, lengths, sn) != 0) {
    ResetWindow();
    return -1;
  }
  const int dataGroups = decoder_.rers_popDatatoBlock_data(dataBlock, &canRecover);
  params.symbolLen = 4;
  if (decoder_.rers_decode_len(params, lenSymbolPtrs, lenLengths, sn) != 0) {
    ResetWindow();
    return -1;
  }
  const int lenGroups = decoder_.rers_popDatatoBlock_len(lenBlock, &canRecover);

  if (!canRecover) {
    TROX_LOG_ID(kLogInfo, id_, "SEC7Parse::!!! 2rers reinit due to fail for canrecover");
    ResetWindow();
    return -1;
  }
  uint32_t decodedTs = groupTs;
  int32_t result = 0;
  // A group without output is tolerated twice in a row. The third resets the window and reports a
  // fatal result; a group with output restarts the count.
  if (dataGroups == 0 || lenGroups == 0) {
    if (++noOutputCount_ >= 3) {
      TROX_LOG_ID(kLogInfo, id_, " SEC7Parse::Continue Recover no output!");
      ResetWindow();
      return kFecDecFatal;
    }
  } else {
    noOutputCount_ = 0;
    // A packet needs both its bytes and its length, so only ages present in both blocks are
    // emitted.
    result = EmitGroups(static_cast<uint32_t>(std::min(dataGroups, lenGroups)), headerLen, groupTs,
                        rebuilt, &decodedTs);
  }
  // The window steps on every path, so the codec stays in step with the
  // sender's even when a rebuilt packet was refused.
  decoder_.tickRedVector();
  TROX_LOG_ID(kLogInfo, id_, "SEC7Parse::!!! frame %d is lastdecode frame",
              static_cast<int>(info->groupTag));
  // Holds the timestamp of the last packet rebuilt, or the group's own if there was none. The
  // paths that reset the window return earlier and leave the field as it was.
  info->decodedTs = decodedTs;
  return result;
}

// Walks from the oldest group to the newest, so rebuilt packets are appended in that order. An
// error stops the walk, but packets already appended stay in the list.
int32_t FecDecRers::EmitGroups(uint32_t groups, uint32_t headerLen, uint32_t groupTs,
                               RtpPacketList& rebuilt, uint32_t* decodedTs) {
  const uint32_t copyLimit = kRersDataSymbolSize;
  for (uint32_t g = groups; g-- > 0;) {
    const uint32_t age = g;
    const RersRedSN& sn = dataSn_[age];
    const uint32_t n = sn.count;
    if (n > kRersSlots) return -1;
    uint32_t positionZeroTs = groupTs;
    for (uint32_t slot = 0; slot < kRersSlots; ++slot) {
      const uint32_t symbolLen =
          ReadLe32(lenBlock_.get() + (static_cast<size_t>(age) * kBlockSlots + slot) * 4);
      if (symbolLen == 0) continue;
      // receivedSource_ describes the newest group alone. For older ages a nonzero length is what
      // decides that a slot is emitted.
      if (age == 0 && slot < kRersSlots && receivedSource_[slot]) {
        if (slot == 0) positionZeroTs = groupTs;
        continue;
      }
      // A coded length includes the trailer, so 5 is the smallest possible value and stands for an
      // empty payload. Checking first keeps the subtraction below from wrapping.
      if (symbolLen < kRersTrailerBytes) {
        TROX_LOG_ID(kLogError, id_, "Error Recover failure %d", static_cast<int>(symbolLen));
        return -1;
      }
      const uint32_t payloadLen = symbolLen - kRersTrailerBytes;
      if (payloadLen >= kRtpPacketCapacity || headerLen + payloadLen > kRtpPacketCapacity ||
          symbolLen > copyLimit) {
        TROX_LOG_ID(kLogError, id_, "Error copy Len %d", static_cast<int>(payloadLen));
        return kFecDecFatal;
      }
      const uint8_t* symbol =
          dataBlock_.get() + (static_cast<size_t>(age) * kBlockSlots + slot) * kRersDataSymbolSize;
      const uint8_t* trailer = symbol + payloadLen;
      const uint32_t position = trailer[0] & 0x7F;
      const uint8_t marker = trailer[0] >> 7;
      const uint32_t ts = refTimestamp_ + ReadBigEndian32(trailer + 1);
      // Wrong symbols can still yield plausible lengths, so the trailer is tested too: the
      // position must be a real slot and the timestamp within 900000 ticks of the group's, either
      // way.
      const int64_t distance = TimestampDiff(ts, groupTs);
      if (position >= kRersSlots || distance >= kMaxTimestampDistance ||
          distance <= -kMaxTimestampDistance) {
        TROX_LOG_ID(kLogError, id_, "Error Recover failure %d", static_cast<int>(position));
        return -1;
      }
      if (slot == 0) positionZeroTs = ts;
      if (RersUpdateRcyPktList(rebuilt, headerLen, static_cast<uint16_t>(sn.firstSn + position), ts,
                               marker, symbol, payloadLen) == nullptr) {
        return -1;
      }
      *decodedTs = ts;
    }
    // Parity packets that did not arrive are replaced by a short placeholder under their own
    // sequence number, so the group's range has no holes. They take the timestamp of slot 0 if it
    // was rebuilt, else the current group's.
    const uint32_t total = static_cast<uint16_t>(sn.lastSn - sn.firstSn) + 1u;
    const uint32_t parityCount = total >= n ? std::min(total - n, kRersSlots) : 0;
    static const uint8_t kPlaceholder[3] = {0x06, 0x00, 0x00};
    for (uint32_t i = 0; i < parityCount; ++i) {
      if (age == 0 && receivedParity_[i]) continue;
      if (RersUpdateRcyPktList(rebuilt, headerLen, static_cast<uint16_t>(sn.firstSn + n + i),
                               positionZeroTs, 0, kPlaceholder, sizeof(kPlaceholder)) == nullptr) {
        return -1;
      }
    }
  }
  return 0;
}

// Builds one packet from the header of reference_, which RersUnPack must have set. On success the
// wrapper passes to the rebuilt list; if a copy fails it is released here.
RtpBufferWrapper* FecDecRers::RersUpdateRcyPktList(RtpPacketList& rebuilt, uint32_t headerLen,
                                                   uint16_t seq, uint32_t ts, uint8_t marker,
                                                   const uint8_t* payload, uint32_t payloadLen) {
  RtpBufferWrapper* wrapper = AcquirePacket();
  if (wrapper == nullptr) {
    TROX_LOG_ID(kLogError, id_, "bufferWrapper is nullptr");
    return nullptr;
  }
  RtpPacket* p = wrapper->buffer;
  if (memcpy_s(p->buffer, kRtpPacketCapacity, reference_->buffer, headerLen) != EOK ||
      memcpy_s(p->buffer + headerLen, kRtpPacketCapacity - headerLen, payload, payloadLen) != EOK) {
    TROX_LOG_ID(kLogError, id_, "memcpy_s fails.");
    wrapper->Release();
    return nullptr;
  }
  // The copied header belongs to another packet, so its marker bit, sequence number and timestamp
  // are replaced; the remaining header bytes are kept.
  p->buffer[1] = static_cast<uint8_t>((p->buffer[1] & 0x7F) | (marker << 7));
  WriteBigEndian16(p->buffer + 2, seq);
  WriteBigEndian32(p->buffer + 4, ts);
  p->length = headerLen + payloadLen;
  p->payload = p->buffer + headerLen;
  p->payloadLength = payloadLen;
  rebuilt.push_back(wrapper);
  return wrapper;
}

}  // namespace trox
