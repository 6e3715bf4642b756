// The jitter buffer's forward error correction: classifying every packet
// with the stream's decoder, recording protection groups per frame,
// deciding when a group can be rebuilt, and (for RERS, whose decoder keeps
// a window over consecutive groups) judging which group is next.
#include <algorithm>

#include "transport/recovery/jitter_buffer/jitter_buffer.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

constexpr uint32_t kMinHistoryFrames = 3;
// The expected frame number is stepped modulo this value, so 4094 is followed by 0 and stepping
// never yields 4095.
constexpr uint16_t kRersFrameNumModulo = 4095;
// Stands for "no group judged since the reset". It lies outside 0 to 4094, so it cannot be
// mistaken for a number reached by stepping.
constexpr uint16_t kRersNoFrameNum = 0xFFFF;
constexpr uint64_t kRersKeyRequestSpacingMs = 2000;
// How many frames older than a media packet's own may hold its group (a
// SEC3 group spans at most three frames).
constexpr uint32_t kGroupSearchOlderFrames = 3;
// Frames missing before the judged group: wait while this few are behind it.
constexpr uint32_t kRersWaitPackets = 6;
// The tested distance is already 2 for directly adjacent frames, so up to ten sequence numbers may
// be missing between two frames before the next one is left out of the judgement.
constexpr int32_t kRersNextFrameSeqReach = 12;
// Source slots of the RERS window check.
constexpr uint32_t kRersCheckBias = 24;

// s within [first, last], wrap-aware.
bool SeqInRange(uint16_t s, uint16_t first, uint16_t last) {
  return SeqNumDiff(s, first) >= 0 && SeqNumDiff(last, s) >= 0;
}

// a not older than b as RERS frame numbers.
bool FrameNumNotOlder(uint16_t a, uint16_t b) {
  // The second half accepts a short step across the wrap: 2 against 4094 differs by 4092 and
  // counts as newer, while 5 against 4094 differs by only 4089 and counts as older.
  return a >= b || (b - a > 4090 && b > 4000);
}

// a older than b as the last-judged check reads it.
bool FrameNumOlderThanJudged(uint16_t a, uint16_t b) {
  // This is the exact complement of FrameNumNotOlder, because for integers "over 4090" equals "at
  // least 4091" and "over 4000" equals "at least 4001". Thresholds changed in one must change in
  // the other, or a number could be both older and not older.
  if (a >= b) return false;
  return !(b - a >= 4091 && b >= 4001);
}

// Lets a source packet start a decoder run: its own info need not describe the group, so the
// description stored from a parity packet is copied in. The recover flag is left to the caller.
void GroupToInfo(const FrameFecGroup& g, FecInfo& info) {
  info.valid = 1;
  info.firstSeq = g.firstSeq;
  info.lastSeq = g.lastSeq;
  info.dataNum = g.dataNum;
  info.fecNum = g.fecNum;
  info.groupTag = g.groupTag;
  info.symbolNum = g.symbolNum;
  info.reinit = g.reinit;
  info.prevFecNum = g.prevFecNum;
  info.prevDataNum = g.prevDataNum;
  info.groupIndex = g.groupIndex;
}

}  // namespace

// Until a decoder is registered, FecDecProcess returns 0 without looking at the packet, so no
// groups are recorded either.
int32_t JitterBuffer::RegisterFec(FecDecBase* fec) {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  fec_ = fec;
  return 0;
}

// Keeps at least three frames, and more when a group was seen touching more. A group that spanned
// five frames raises the result to 5.
uint32_t JitterBuffer::HistoryKeep() const {
  return std::max<uint32_t>(kMinHistoryFrames, static_cast<uint32_t>(fecGroupSpan_));
}

// Returns 0 when there is nothing to decode, -1 on a fatal decoder error, and otherwise the
// decoder's own result. The frame lock is dropped before the RERS check and the decoder run, since
// both take it again themselves or take the packet lock in their own order.
int32_t JitterBuffer::FecDecProcess(RtpBufferWrapper* packet) {
  if (fec_ == nullptr) return 0;
  if (packet == nullptr || packet->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "rtpPacket is null");
    return 0;
  }
  RtpPacket& p = *packet->buffer;
  FecInfo info;
  fec_->UpdateFecInfo(p.buffer, &p.length, p, &info);
  // CountGroupPackets tells parity from source by this flag, so it has to be set before the group
  // is counted below.
  p.isFec = info.isFec;
  {
    CriticalSectionLock lock(&frameLock_);
    UpdateFrameFecInfo(info, p.sequenceNumber, p.timestamp);
  }
  // For RERS the decision is made anew here: the recover flag is cleared first and the info may
  // end up describing another group than the arriving packet's.
  if (fecType_ == TROX_FEC_RERS) RersCheckRecover(info);
  if (info.recover == 0) return 0;
  return RunFecDecoder(info);
}

// Runs the decoder over the held packets and feeds what it rebuilt back into the buffer. The
// rebuilt list carries one reference per wrapper, which is released here on the fatal path as well
// as on the normal one.
int32_t JitterBuffer::RunFecDecoder(FecInfo& info) {
  RtpPacketList rebuilt;
  int32_t result = 0;
  {
    CriticalSectionLock lock(&packetLock_);
    // The view points straight into the storage of packets_, so it is valid only while the packet
    // lock keeps others from inserting or erasing.
    RtpPacketList view(packets_.data(), static_cast<uint32_t>(packets_.size()));
    result = fec_->Process(view, rebuilt, &info);
  }
  ++decoderRuns_;
  if (result == kFecDecFatal) {
    TROX_LOG_ID(kLogError, id_, "Fec process error.");
    for (RtpBufferWrapper* w : rebuilt) {
      if (w != nullptr) w->Release();
    }
    if (events_ != nullptr) events_->RequestKeyFrame(kKeyRequestFecError);
    return -1;
  }
  for (RtpBufferWrapper* w : rebuilt) {
    if (w == nullptr) continue;
    // The sequence number, timestamp and payload pointers used below come from parsing the rebuilt
    // bytes, so a packet that is empty or does not parse is skipped and merely released.
    if (w->buffer != nullptr && w->buffer->length != 0 && ParseRebuiltHeader(*w->buffer)) {
      RtpPacket& p = *w->buffer;
      if (UpdateJBList(w, true) == 0) {
        // A rebuilt packet that was accepted into the list is classified and counted like a
        // received one, which brings the received count of its group up to date.
        FecInfo again;
        fec_->UpdateFecInfo(p.buffer, &p.length, p, &again);
        p.isFec = again.isFec;
        // The packet lock is no longer held at this point. Group counting takes the packet lock
        // while holding the frame lock, so taking them the other way round could deadlock.
        CriticalSectionLock lock(&frameLock_);
        UpdateFrameFecInfo(again, p.sequenceNumber, p.timestamp);
      }
    }
    w->Release();
  }
  // The RERS position moves only forward. RersFindStartFrame skips frames with an older timestamp,
  // so moving it back would offer decoded frames for judgement again.
  if (fecType_ == TROX_FEC_RERS && TimestampDiff(info.decodedTs, rersTs_) >= 0) {
    rersTs_ = info.decodedTs;
  }
  return result;
}

// Refills the packet's fields from its raw bytes, through the receiver's parser when there is one
// and the static parser with default settings otherwise. It returns false for an oversized length,
// a parse error or a missing payload, and the packet's fields are then still untouched.
bool JitterBuffer::ParseRebuiltHeader(RtpPacket& packet) {
  if (packet.length > kRtpPacketCapacity) return false;
  RTPHeader header;
  const int32_t r = rtpReceiver_ != nullptr
                        ? rtpReceiver_->ParseHeader(packet.buffer, packet.length, header, true)
                        : RtpReceiver::ParseRtpHeader(packet.buffer, packet.length, header,
                                                      RtpHeaderParseInfo(), true);
  if (r != 0 || header.payload == nullptr) return false;
  // Padding is cut from the packet's length: 1200 bytes with 8 of padding become 1192.
  packet.length = header.length - header.paddingLength;
  // The header's pointers are turned into offsets and applied to the packet's own buffer. A
  // payload starting 20 bytes after header.data becomes buffer + 20.
  packet.payload = packet.buffer + (header.payload - header.data);
  packet.padding =
      header.padding != nullptr ? packet.buffer + (header.padding - header.data) : nullptr;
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
  packet.refExtOffset = header.refExtOffset;
  packet.ssrc = header.ssrc;
  packet.sendTimeMs = header.sendTimeMs;
  packet.isLtrfStream = header.isLtrfStream;
  packet.isMarkLtrf = header.isMarkLtrf;
  packet.ltrfTimestamp = header.ltrfTimestamp;
  packet.isUseLtrf = header.isUseLtrf;
  return true;
}

// ---------------------------------------------------------------------------
// Per-frame group bookkeeping

void JitterBuffer::UpdateFrameFecInfo(FecInfo& info, uint16_t seq, uint32_t timestamp) {
  // Groups are stored inside frame entries, so with no frames there is nowhere to record or look
  // one up.
  if (frames_.empty()) return;
  if (info.isFec != 0) {
    if (info.valid == 0) return;
    // Enter the group into every frame its range touches, newest first.
    int32_t spanCount = 0;
    for (size_t i = frames_.size(); i-- > 0;) {
      Video_Frame& f = frames_[i];
      // Both conditions are needed to stop. A frame with an older timestamp may still hold the
      // first packets of the group, and is then entered too.
      if (TimestampDiff(f.frame.timestamp, timestamp) < 0 &&
          SeqNumDiff(f.lastSeq, info.firstSeq) < 0) {
        break;
      }
      uint32_t index = 0;
      // A full table ends the whole update: newer frames already visited keep their entry, older
      // ones are not entered, and neither the span nor the count is refreshed.
      if (AddNewFrameFecInfo(info, f, spanCount, index) != 0) {
        ++fecGroupOverflows_;
        TROX_LOG_ID(kLogInfo, id_, "err fecGroupNum");
        return;
      }
    }
    // HistoryKeep reads this span, so that the frames sharing a wide group can be kept together.
    fecGroupSpan_ = std::max(fecGroupSpan_, spanCount);
    for (size_t i = frames_.size(); i-- > 0;) {
      Video_Frame& f = frames_[i];
      for (uint32_t k = 0; k < f.fecGroupNum; ++k) {
        // A group is identified by its first sequence number. One matching copy is enough, because
        // RefreshGroup writes the count to the others.
        if (f.fecGroups[k].firstSeq == info.firstSeq) {
          RefreshGroup(f.fecGroups[k], info);
          return;
        }
      }
    }
    return;
  }
  // A source packet: find the group whose range holds it.
  uint32_t older = 0;
  for (size_t i = frames_.size(); i-- > 0;) {
    const Video_Frame& f = frames_[i];
    // Only frames older than the packet's own use up the allowance: three of them are searched and
    // the fourth ends the walk.
    if (TimestampDiff(f.frame.timestamp, timestamp) < 0 && ++older > kGroupSearchOlderFrames) {
      break;
    }
    for (uint32_t k = 0; k < f.fecGroupNum; ++k) {
      const FrameFecGroup& g = f.fecGroups[k];
      if (g.valid != 0 && SeqInRange(seq, g.firstSeq, g.lastSeq)) {
        const FrameFecGroup copy = g;
        RefreshGroup(copy, info);
        return;
      }
    }
  }
}

// Recounts the group's packets, stores the count in every frame's copy of
// the group and, when sources are missing and enough of the group is in,
// marks the group for the decoder (once).
void JitterBuffer::RefreshGroup(const FrameFecGroup& group, FecInfo& info) {
  const RERS_INNERINFO counted = CountGroupPackets(group.firstSeq, group.lastSeq);
  const uint32_t received = static_cast<uint32_t>(counted.mediaNum) + counted.fecNum;
  // With 10 sources, 8 source and 2 parity packets start the decoder; 8 and 1 do not suffice, and
  // 10 sources leave nothing to rebuild. RERS is excluded because RersCheckRecover chooses its
  // groups in order.
  const bool trigger = fecType_ != TROX_FEC_RERS && !group.handed && group.dataNum != 0 &&
                       counted.mediaNum < group.dataNum && received >= group.dataNum;
  for (Video_Frame& f : frames_) {
    for (uint32_t k = 0; k < f.fecGroupNum; ++k) {
      FrameFecGroup& g = f.fecGroups[k];
      if (g.firstSeq != group.firstSeq) continue;
      g.received = static_cast<uint16_t>(std::min<uint32_t>(received, 0xFFFF));
      // The mark goes into each frame's copy, so a later packet that finds the group through
      // another frame does not start the decoder a second time.
      if (trigger) g.handed = true;
    }
  }
  if (!trigger) return;
  GroupToInfo(group, info);
  info.recover = 1;
}

int32_t JitterBuffer::AddNewFrameFecInfo(const FecInfo& info, Video_Frame& frame,
                                         int32_t& spanCount, uint32_t& index) {
  // Overlap is tested from both sides. For group 100 to 110 and frame 105 to 120 the first test
  // fails, but the frame's start, 105, lies in the group.
  const bool touches = SeqInRange(info.firstSeq, frame.firstSeq, frame.lastSeq) ||
                       SeqInRange(frame.firstSeq, info.firstSeq, info.lastSeq);
  if (!touches) return 0;
  ++spanCount;
  // Further parity packets of a known group find its entry here and leave the stored description
  // as the first one set it.
  for (uint32_t k = 0; k < frame.fecGroupNum; ++k) {
    if (frame.fecGroups[k].firstSeq == info.firstSeq) {
      index = k;
      return frame.fecGroupNum >= kMaxFrameFecGroups ? -1 : 0;
    }
  }
  if (frame.fecGroupNum >= kMaxFrameFecGroups) return -1;
  FrameFecGroup g;
  g.firstSeq = info.firstSeq;
  g.lastSeq = info.lastSeq;
  // Counts are clamped before narrowing: 70000 becomes 65535, where a bare cast would give 4464.
  g.dataNum = static_cast<uint16_t>(std::min<uint32_t>(info.dataNum, 0xFFFF));
  g.fecNum = static_cast<uint16_t>(std::min<uint32_t>(info.fecNum, 0xFFFF));
  g.groupTag = static_cast<uint16_t>(info.groupTag);
  g.symbolNum = static_cast<uint8_t>(std::min<uint32_t>(info.symbolNum, 0xFF));
  g.reinit = info.reinit;
  g.prevFecNum = info.prevFecNum;
  g.prevDataNum = info.prevDataNum;
  g.groupIndex = info.groupIndex;
  g.valid = 1;
  // True when the group begins at or before the frame's first packet. RersFindStartFrame asks this
  // of a key frame before starting there.
  g.earlyStart = SeqNumDiff(info.firstSeq, frame.firstSeq) <= 0;
  // Keep the table ordered by first sequence: the judgement walks it in
  // order and reads a change of group tag as the next group.
  uint32_t at = frame.fecGroupNum;
  // The capacity check above guarantees a free slot at the end, so shifting entries up by one
  // stays within the table.
  while (at > 0 && SeqNumDiff(frame.fecGroups[at - 1].firstSeq, g.firstSeq) > 0) {
    frame.fecGroups[at] = frame.fecGroups[at - 1];
    --at;
  }
  frame.fecGroups[at] = g;
  ++frame.fecGroupNum;
  index = at;
  return 0;
}

// Walks from the newest packet back and relies on packets_ being in sequence order: packets past
// the range are skipped, and the first one before it ends the walk. lastMark is set only if the
// range's last packet is present. Callers hold the frame lock, which fixes the order as frame lock
// first, packet lock second.
RERS_INNERINFO JitterBuffer::CountGroupPackets(uint16_t first, uint16_t last) {
  RERS_INNERINFO out;
  CriticalSectionLock lock(&packetLock_);
  for (size_t i = packets_.size(); i-- > 0;) {
    const RtpBufferWrapper* w = packets_[i];
    if (w == nullptr || w->buffer == nullptr) continue;
    const RtpPacket& p = *w->buffer;
    if (SeqNumDiff(p.sequenceNumber, first) < 0) break;
    if (SeqNumDiff(p.sequenceNumber, last) > 0) continue;
    if (p.isFec != 0) {
      ++out.fecNum;
    } else {
      ++out.mediaNum;
    }
    if (p.sequenceNumber == last) out.lastMark = static_cast<uint8_t>(p.mark);
  }
  return out;
}

// ---------------------------------------------------------------------------
// RERS judgement

bool JitterBuffer::GroupClosed(uint16_t last) {
  // Only the newest packet is examined, which again relies on sequence order. With no packets the
  // group counts as still open.
  CriticalSectionLock lock(&packetLock_);
  if (packets_.empty() || packets_.back() == nullptr || packets_.back()->buffer == nullptr) {
    return false;
  }
  return SeqNumDiff(packets_.back()->buffer->sequenceNumber, last) >= 0;
}

// Puts the judgement back to waiting for a key frame. The expected number restarts at 1, not 0,
// and the zero request time lets the first unsuccessful search ask for a key frame once the clock
// is past 2000 ms.
void JitterBuffer::ResetRersState() {
  rersTs_ = 0;
  rersExpected_ = 1;
  rersLastJudged_ = kRersNoFrameNum;
  rersWaitKey_ = true;
  rersKeyFound_ = false;
  rersStartMs_ = 0;
}

// The received count includes parity, so 3 sources and 2 parity packets satisfy a group of 5:
// complete means enough packets, not that each source arrived.
bool JitterBuffer::FirstGroupComplete(const Video_Frame& frame) const {
  return frame.fecGroupNum > 0 && frame.fecGroups[0].received >= frame.fecGroups[0].dataNum;
}

// Judges at most one group per call, first from the expected number and, if that has to wait, from
// a key frame. The first pass may already have moved the expected number, and the second works
// with the moved value.
void JitterBuffer::RersCheckRecover(FecInfo& info) {
  info.recover = 0;
  RERS_GROUPINFO g;
  {
    CriticalSectionLock lock(&frameLock_);
    if (rersWaitKey_) {
      if (!RersFindStartKeyFrame()) return;
      rersWaitKey_ = false;
    }
    RersQueryCompleteFrame(g, false);
    if (g.wait != 0) {
      g = RERS_GROUPINFO();
      RersQueryCompleteFrame(g, true);
      if (g.wait != 0) return;
    }
  }
  const uint16_t f = g.frameNum;
  // A number older than the last one is not decoded but still becomes the comparison value: after
  // 10, an 8 is turned away and a following 9 passes.
  if (rersLastJudged_ != kRersNoFrameNum && FrameNumOlderThanJudged(f, rersLastJudged_)) {
    rersLastJudged_ = f;
    return;
  }
  rersLastJudged_ = f;
  // A group that went missing whole leaves nothing to decode; the window
  // starts again at the next key frame.
  if (g.dataNum == 0) return;
  info.recover = 1;
  info.valid = 1;
  info.firstSeq = g.firstSeq;
  info.lastSeq = g.lastSeq;
  info.dataNum = g.dataNum;
  info.fecNum = g.fecNum;
  info.symbolNum = g.fecNum;
  info.groupTag = f;
  info.reinit = g.reinit;
  info.groupIndex = g.groupIndex;
}

// Searches oldest first for a key frame whose first group has enough packets. Once one was found,
// a later search accepts only a key frame not older than rersTs_ and sends no requests. With no
// frames it returns false without asking for one.
bool JitterBuffer::RersFindStartKeyFrame() {
  const uint64_t now = clock_->NowMs();
  for (const Video_Frame& f : frames_) {
    const bool key = f.frame.frameType == 1;
    if (rersKeyFound_) {
      if (key && TimestampDiff(f.frame.timestamp, rersTs_) >= 0 && FirstGroupComplete(f)) {
        rersTs_ = f.frame.timestamp;
        return true;
      }
      continue;
    }
    if (key && FirstGroupComplete(f)) {
      rersKeyFound_ = true;
      rersTs_ = f.frame.timestamp;
      return true;
    }
    if (now - rersStartMs_ > kRersKeyRequestSpacingMs) {
      if (events_ != nullptr) events_->RequestKeyFrame(kKeyRequestRersStart);
      rersStartMs_ = now;
    }
  }
  return false;
}

// Only a result of 1 advances the expected number. A result of 0 without the wait flag reports a
// group missing whole, with just its frame number set.
void JitterBuffer::RersQueryCompleteFrame(RERS_GROUPINFO& g, bool fromKey) {
  const uint32_t start = RersFindStartFrame(fromKey);
  if (start >= frames_.size()) {
    g.wait = 1;
    return;
  }
  if (RersJudgeGroup(start, g) == 1) {
    rersExpected_ = static_cast<uint16_t>((rersExpected_ + 1) % kRersFrameNumModulo);
    g.wait = 0;
    TROX_LOG_ID(kLogInfo, id_, "next frameNum to to %d", rersExpected_);
  }
}

// Returns the frame count when there is no starting point, which the caller turns into a wait.
// From a key frame it takes the newest suitable one and falls back to index 0 untested. Otherwise
// it finds the first frame tagged with the expected number, then moves on to one not older than
// rersTs_.
uint32_t JitterBuffer::RersFindStartFrame(bool fromKey) {
  const uint32_t size = static_cast<uint32_t>(frames_.size());
  if (size == 0) return size;
  if (fromKey) {
    for (uint32_t i = size - 1; i > 0; --i) {
      const Video_Frame& f = frames_[i];
      if (f.frame.frameType == 1 && f.fecGroupNum > 0 && f.fecGroups[0].earlyStart) return i;
    }
    return 0;
  }
  uint32_t i = 0;
  for (; i < size; ++i) {
    const Video_Frame& f = frames_[i];
    bool tagged = false;
    for (uint32_t k = 0; k < f.fecGroupNum && !tagged; ++k) {
      tagged = f.fecGroups[k].valid != 0 && f.fecGroups[k].groupTag == rersExpected_;
    }
    if (tagged) break;
  }
  for (; i < size; ++i) {
    if (TimestampDiff(frames_[i].frame.timestamp, rersTs_) >= 0) return i;
  }
  return size;
}

int32_t JitterBuffer::RersJudgeGroup(uint32_t frameIndex, RERS_GROUPINFO& g) {
  const Video_Frame& frame = frames_[frameIndex];
  bool judged = false;
  // The bound is inclusive so that one round runs past the last group; a frame without groups thus
  // still reaches the check for a complete frame.
  for (uint32_t i = 0; i <= frame.fecGroupNum; ++i) {
    // The (i+1)-th group: a new one at every valid entry whose tag differs
    // from the previous valid entry's.
    uint32_t found = 0;
    uint32_t j = frame.fecGroupNum;
    bool havePrevious = false;
    uint16_t previous = 0;
    for (uint32_t k = 0; k < frame.fecGroupNum; ++k) {
      const FrameFecGroup& e = frame.fecGroups[k];
      if (e.valid == 0) continue;
      if (!havePrevious || e.groupTag != previous) {
        if (found == i) {
          j = k;
          break;
        }
        ++found;
      }
      havePrevious = true;
      previous = e.groupTag;
    }
    if (j >= frame.fecGroupNum) {
      if (!judged && RersCurrentFrame(frame, g)) return 2;
      g.wait = 1;  // nothing to decide on in this frame
      return 0;
    }
    const uint16_t c = frame.fecGroups[j].groupTag;
    RersJudgeKeyFrame(frame);
    // Read after RersJudgeKeyFrame, which may just have moved the expected number up to this
    // frame's first group.
    const uint16_t e = rersExpected_;
    judged = true;
    if (!FrameNumNotOlder(c, e)) continue;
    // Forward distance around the wrap: tag 2 with 4094 expected gives 3. Tag 4092 with 1 expected
    // gives 4091, which is really a group from before the wrap, so it fails the test against 4089
    // and the next group is tried.
    const uint32_t k = (static_cast<uint32_t>(c) + kRersFrameNumModulo - e) % kRersFrameNumModulo;
    if (k == 0) return RersJudgeFrame(frameIndex, j, g, c) == 1 ? 1 : 0;
    if (k < 4089) {
      const uint32_t after = static_cast<uint32_t>(frames_.size()) - frameIndex - 1;
      // Estimates the groups behind the gap from this frame's group count. With two groups here,
      // two later frames give 5 and it waits; three give 7 and it stops waiting.
      const uint32_t n = (frame.fecGroupNum > 0 ? 1u : 0u) +
                         after * std::max<uint32_t>(frame.fecGroupNum, 1);
      if (n <= kRersWaitPackets) {
        TROX_LOG_ID(kLogInfo, id_, "frame %d not arrived and not enouth, wait", e);
        g.wait = 1;
        return 0;
      }
      TROX_LOG_ID(kLogInfo, id_, "there is too much frame after %d, need to fill empty", e);
      // Names the number just before the one found, so tag 0 gives 4094. The source count stays
      // zero, which makes RersCheckRecover note the number and decode nothing.
      g.frameNum = static_cast<uint16_t>((c + kRersFrameNumModulo - 1) % kRersFrameNumModulo);
      return 0;
    }
  }
  g.wait = 1;
  return 0;
}

// Moves the expected number up to a newer key frame's first group, so groups missing before that
// frame are no longer waited for.
void JitterBuffer::RersJudgeKeyFrame(const Video_Frame& frame) {
  if (frame.frame.frameType != 1 || frame.fecGroupNum == 0) return;
  if (TimestampDiff(frame.frame.timestamp, rersTs_) < 0) return;
  const uint16_t c = frame.fecGroups[0].groupTag;
  const uint16_t e = rersExpected_;
  if (FrameNumNotOlder(c, e) && c % kRersFrameNumModulo != e % kRersFrameNumModulo) {
    rersExpected_ = c;
    TROX_LOG_ID(kLogInfo, id_, "change frameNum to %d", c);
  }
}

// Recognises a frame that needs no repair: it follows the last output directly, all its source
// packets are in, and the last one carries the mark. Moving rersTs_ up to it lets later searches
// pass older frames by.
bool JitterBuffer::RersCurrentFrame(const Video_Frame& frame, RERS_GROUPINFO& g) {
  if (lastOutSeq_ < 0 || !IsNextSeqNum(static_cast<uint16_t>(lastOutSeq_), frame.firstSeq)) {
    return false;
  }
  const RERS_INNERINFO counted = CountGroupPackets(frame.firstSeq, frame.lastSeq);
  // The cast keeps the size right across the wrap: a frame from 65534 to 1 gives 3, plus 1 makes 4
  // packets.
  const uint32_t expected = static_cast<uint16_t>(frame.lastSeq - frame.firstSeq) + 1u;
  if (counted.mediaNum != expected || counted.lastMark == 0) return false;
  if (TimestampDiff(frame.frame.timestamp, rersTs_) > 0) {
    rersTs_ = frame.frame.timestamp;
    TROX_LOG_ID(kLogInfo, id_, "uitsRERSreturn %u", rersTs_);
  }
  g.wait = 1;
  return true;
}

int32_t JitterBuffer::RersJudgeFrame(uint32_t frameIndex, uint32_t j, RERS_GROUPINFO& g,
                                     uint16_t frameNum) {
  const Video_Frame& frame = frames_[frameIndex];
  const FrameFecGroup& group = frame.fecGroups[j];
  const RERS_INNERINFO counted = CountGroupPackets(group.firstSeq, group.lastSeq);
  // This is 24 less the number of missing sources: 8 of 10 received gives 22, and a full group
  // gives 24.
  const uint32_t v = (static_cast<uint32_t>(counted.mediaNum) + kRersCheckBias - group.dataNum) &
                     0xFFFFu;
  // The decoder steps its window once per group, so a group is handed over
  // only once its transmission is over (a packet at or past its last
  // sequence arrived): parity that came later would never be used.
  int32_t r = fec_ != nullptr && GroupClosed(group.lastSeq)
                  ? fec_->CheckRecoverable(v, counted.fecNum)
                  : 0;
  const uint32_t mine = static_cast<uint32_t>(counted.mediaNum) + counted.fecNum;
  if (r == 0 && j + 1 < frame.fecGroupNum) {
    const FrameFecGroup& next = frame.fecGroups[j + 1];
    const RERS_INNERINFO c1 = CountGroupPackets(next.firstSeq, next.lastSeq);
    const uint32_t both = mine + c1.mediaNum + c1.fecNum;
    // The decoder works across neighbouring groups, so a surplus in the next one can cover a
    // shortage here: 9 packets for 10 sources plus 11 for 10 make 20, which is enough for both.
    if (both >= static_cast<uint32_t>(next.dataNum) + group.dataNum) {
      r = 1;
      TROX_LOG_ID(kLogInfo, id_, "Canrecover2 group:%d", static_cast<int32_t>(j + 1));
    } else if (j + 2 < frame.fecGroupNum) {
      const FrameFecGroup& third = frame.fecGroups[j + 2];
      const RERS_INNERINFO c2 = CountGroupPackets(third.firstSeq, third.lastSeq);
      if (static_cast<uint32_t>(next.dataNum) + third.dataNum + group.dataNum + 1 <
          both + c2.mediaNum + c2.fecNum) {
        TROX_LOG_ID(kLogInfo, id_, "Canrecover3 group:%d", static_cast<int32_t>(j + 2));
      }
    }
  }
  if (r == 0) RersQueryNextCompleteFrame(frameIndex, j, r, counted);
  if (r == 0) {
    g.wait = 1;
    return 0;
  }
  g.firstSeq = group.firstSeq;
  g.lastSeq = group.lastSeq;
  g.dataNum = group.dataNum;
  g.fecNum = group.fecNum;
  g.frameNum = frameNum;
  g.reinit = group.reinit;
  g.groupIndex = group.groupIndex;
  return r;
}

// Repeats the two-group test across a frame boundary, using the first group of the next frame. The
// result is written only on success, so the caller's zero otherwise stands and the group waits.
void JitterBuffer::RersQueryNextCompleteFrame(uint32_t frameIndex, uint32_t j, int32_t& result,
                                              const RERS_INNERINFO& counted) {
  if (frameIndex + 1 >= frames_.size()) return;
  const Video_Frame& frame = frames_[frameIndex];
  const Video_Frame& next = frames_[frameIndex + 1];
  if (next.fecGroupNum == 0) return;
  if (SeqNumDiff(static_cast<uint16_t>(next.firstSeq + 1), frame.lastSeq) >
      kRersNextFrameSeqReach) {
    return;
  }
  const FrameFecGroup& group = frame.fecGroups[j];
  const FrameFecGroup& nextGroup = next.fecGroups[0];
  const RERS_INNERINFO c1 = CountGroupPackets(nextGroup.firstSeq, nextGroup.lastSeq);
  const uint32_t both =
      static_cast<uint32_t>(counted.mediaNum) + counted.fecNum + c1.mediaNum + c1.fecNum;
  if (both >= static_cast<uint32_t>(group.dataNum) + nextGroup.dataNum) {
    result = 1;
    TROX_LOG_ID(kLogInfo, id_, "Canrecover2");
    return;
  }
  if (frameIndex + 2 >= frames_.size() || frames_[frameIndex + 2].fecGroupNum == 0) return;
  const FrameFecGroup& third = frames_[frameIndex + 2].fecGroups[0];
  const RERS_INNERINFO c2 = CountGroupPackets(third.firstSeq, third.lastSeq);
  if (static_cast<uint32_t>(group.dataNum) + nextGroup.dataNum + third.dataNum <
      both + c2.mediaNum + c2.fecNum) {
    TROX_LOG_ID(kLogInfo, id_, "Canrecover3");
  }
}

}  // namespace trox
