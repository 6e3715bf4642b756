/*
 * Keeps received RTP packets in one list ordered by sequence number and one entry per timestamp in
 * a second list, and turns runs of packets that share a timestamp into frames. InputPacket parses
 * a packet and files it in both lists; Process resets the buffer if needed, trims old history,
 * then builds and outputs according to the policy. The last built position is the cursor shared by
 * building, trimming and loss reporting, while the last output position decides which arrivals are
 * too late. packetLock_ guards the packet list and frameLock_ the frame list. SetCodecParams has
 * to create the frame builder first, because packets are refused without one.
 */
#include "transport/recovery/jitter_buffer/jitter_buffer.h"

#include <algorithm>
#include <cstdio>

#include "platform/config_store/wuj_global_cfg.h"
#include "transport/recovery/stream_parse/nal_classify.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

// One switch for the whole process: it changes how every JitterBuffer instance detects the end of
// a frame in IsFrameComplete.
std::atomic<bool> JitterBuffer::s_noMark{false};

namespace {

constexpr uint64_t kProcessIntervalMs = 2;
// A pause must be longer than this to be counted, so a gap of exactly 200 ms is not.
constexpr uint64_t kNotReceivedGapMs = 200;
constexpr uint32_t kMaxFrameRate = 30;
constexpr uint64_t kRateStepMs = 100;
// The frame rate is taken over at most this many closed steps, each a little longer than
// kRateStepMs.
constexpr uint32_t kRateWindow = 10;
constexpr uint64_t kRateAverageMs = 10000;
// Widest sequence number span for which single packets are still listed as lost; from this span on
// GetLostPacketSn returns -1 instead.
constexpr int32_t kNackLimit = 450;
constexpr int32_t kNackLimitDataChannel = 1000;
constexpr uint32_t kMaxNackEntries = 1000;
constexpr uint64_t kEscalationSpacingMs = 2000;
constexpr uint64_t kNoOutputReinitMs = 5000;
constexpr uint64_t kReinitNoticeSpacingMs = 30000;
constexpr uint64_t kStructureOverdueMs = 100;
// Compared with "greater than", so on whole milliseconds the condition holds from 100 ms on.
// kStatisticsPeriodMs works the same way and gives 5000 ms.
constexpr uint64_t kStructureIdleOutputMs = 99;
constexpr uint64_t kStatisticsPeriodMs = 4999;
constexpr uint32_t kFillLevelItem = 63;
// Fewer than 20 frames is level 1, 20 to 59 is level 2, and 60 or more is level 3.
constexpr uint32_t kFillLevel2Frames = 20;
constexpr uint32_t kFillLevel3Frames = 60;

// Process-wide spacing of re-initialisation notices (0: none sent yet).
std::atomic<uint64_t> g_lastReinitNoticeMs{0};
// Decides whether the spacing test applies at all, so the first notice goes out whatever the clock
// reads.
std::atomic<bool> g_reinitNoticeSent{false};

// Key for the rate-limited log: one line per timestamp.
struct TsKey {
  // The largest 32-bit value has ten digits, so the text and its terminator fit.
  char text[16];
  explicit TsKey(uint32_t ts) { std::snprintf(text, sizeof(text), "%u", ts); }
};

}  // namespace

// A null clock selects the process clock. The delay estimator is given clock_, not the argument,
// so it gets the same fallback.
JitterBuffer::JitterBuffer(const TroxPacketId& id, platform::os::Clock* clock)
    : id_(id),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      delay_(id, clock_) {
  TROX_LOG_ID(kLogInfo, id_, "enter stream %u, connection %u", static_cast<uint32_t>(id.streamId),
              id.connectionId);
  packets_.reserve(kPacketReserve);
  frames_.reserve(kFrameReserve);
  taken_.reserve(kPacketReserve);
  pendingOutput_.reserve(kOutputReserve);
  handing_.reserve(kOutputReserve);
}

JitterBuffer::~JitterBuffer() {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  {
    CriticalSectionLock lock(&packetLock_);
    // Each entry in the list owns one reference, taken when the packet was inserted, and it is
    // given back here.
    for (RtpBufferWrapper* w : packets_) {
      if (w != nullptr) w->Release();
    }
    packets_.clear();
  }
  {
    CriticalSectionLock lock(&frameLock_);
    for (Video_Frame& f : frames_) ReleaseFrameData(f);
    frames_.clear();
  }
  {
    // Output never delivered (the owner stops calling before it goes).
    CriticalSectionLock lock(&outputLock_);
    for (PendingOutput& o : pendingOutput_) FreeOutput(o);
    pendingOutput_.clear();
  }
  TROX_LOG_ID(kLogInfo, id_, "leave");
}

// Clears the pointer and both sizes under any policy, so a second call on the same entry does
// nothing: delete[] on null has no effect. Callers hold frameLock_.
void JitterBuffer::ReleaseFrameData(Video_Frame& entry) {
  // Under the pull policy the frame's buffer went to the caller of GetFrame.
  if (policy_ != 3) delete[] entry.frame.data;
  entry.frame.data = nullptr;
  entry.frame.bufferSize = 0;
  entry.frame.length = 0;
}

void JitterBuffer::RegisterRtpReceiver(RtpReceiver* receiver) {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  rtpReceiver_ = receiver;
}
void JitterBuffer::RegisterDataOutputCallback(StreamOutputCallback* callback) {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  output_.Set(callback);
}
void JitterBuffer::RegisterJbEventCallback(JbEventProcessCallback* callback) {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  events_ = callback;
}

// Replaces the frame builder only when the codec or the E2EE setting changes. A repeated call with
// the same two values returns early and keeps the builder with its state, and other changed
// parameters such as the maximum size are then not applied.
int32_t JitterBuffer::SetCodecParams(const TroxCodecParams& params) {
  const bool e2ee = params.enableE2EE != 0;
  const TroxCodecType codec = static_cast<TroxCodecType>(params.codecType);
  if (haveCodec_ && e2ee == enableE2EE_ && codec == codec_) return 0;
  TROX_LOG_ID(kLogInfo, id_, "codec: %d, enableE2EE: %d, bitRate: %d, enableLtrf:%d",
              static_cast<int32_t>(params.codecType), e2ee ? 1 : 0,
              static_cast<int32_t>(params.bitRate), static_cast<int32_t>(params.enableLtrf));
  if (frameBuild_ != nullptr) TROX_LOG_ID(kLogInfo, id_, "Ops! Not expected.");
  haveCodec_ = true;
  enableE2EE_ = e2ee;
  codec_ = codec;
  // While there is no builder, UpdateJBList returns -1 and Process neither builds nor cleans up.
  frameBuild_ = FrameBuild::Create(e2ee, codec);
  if (frameBuild_ != nullptr) {
    frameBuild_->SetParams(static_cast<int32_t>(params.maxWidth),
                           static_cast<int32_t>(params.maxHeight), id_);
    // The reference extension is on if any of three settings asks for it. The setters below
    // recompute the same OR, so switching one off does not cancel the others.
    frameBuild_->EnableReferenceExt(enableRefExt_ || enableE2EE_ || enableLtrRefExt_);
    frameBuild_->SetRefCheckParam(noCheck_);
  }
  return 0;
}

int32_t JitterBuffer::SetErrorCorrectionParams(const TroxErrorCorrectionParams& params) {
  TROX_LOG_ID(kLogInfo, id_, "fecType: %d, enableArq: %d, thres: %d",
              static_cast<int32_t>(params.fecType), static_cast<int32_t>(params.enableArq),
              static_cast<int32_t>(params.arqTimeoutThres));
  // Only the FEC type is kept; the ARQ values are logged and not stored here.
  fecType_ = params.fecType;
  return 0;
}

int32_t JitterBuffer::SetParams(const TroxJitterBufferParams& params) {
  TROX_LOG_ID(kLogInfo, id_, "policy: %d, thres: %d, isHardTernimalNoCheck: %d",
              static_cast<int32_t>(params.policy), static_cast<int32_t>(params.thres),
              params.isHardTernimalNoCheck);
  // Policies 0 and 1 build and output whole frames, and 2 outputs packets. Under 3 frames are
  // fetched through GetFrame, so Process builds nothing itself.
  policy_ = static_cast<int32_t>(params.policy);
  noCheck_ = params.isHardTernimalNoCheck != 0;
  // The value is stored as well as passed on, so SetParams and SetCodecParams may be called in
  // either order.
  if (frameBuild_ != nullptr) frameBuild_->SetRefCheckParam(noCheck_);
  return 0;
}

void JitterBuffer::EnableReferenceExt(int32_t enable) {
  TROX_LOG_ID(kLogInfo, id_, "enableRef: %d, enableE2EE %d", enable, enableE2EE_ ? 1 : 0);
  enableRefExt_ = enable != 0;
  if (frameBuild_ != nullptr) {
    frameBuild_->EnableReferenceExt(enableRefExt_ || enableE2EE_ || enableLtrRefExt_);
  }
}

void JitterBuffer::LtrEnableRefExt(int32_t enable) {
  TROX_LOG_ID(kLogInfo, id_, "enableRefExt: %d", enable);
  enableLtrRefExt_ = enable != 0;
  if (frameBuild_ != nullptr) {
    frameBuild_->EnableReferenceExt(enableRefExt_ || enableLtrRefExt_ || enableE2EE_);
  }
}

void JitterBuffer::SetIsZero(bool isZero) {
  TROX_LOG_ID(kLogInfo, id_, "SetIsZero: %d", isZero ? 1 : 0);
  // The value is not stored, so it takes effect only if SetCodecParams has already created a
  // builder.
  if (frameBuild_ != nullptr) frameBuild_->SetIsZero(isZero);
}

void JitterBuffer::SetLossRate(uint32_t lossRate) {
  if (frameBuild_ != nullptr) frameBuild_->SetLossRate(lossRate);
}

void JitterBuffer::SetDataChannel(bool dataChannel) {
  TROX_LOG_ID(kLogInfo, id_, "dataChannel: %d", dataChannel ? 1 : 0);
  dataChannel_ = dataChannel;
}

void JitterBuffer::EnableNoMarkDecode(bool enable) {
  TROX_LOG(kLogInfo, "enableNoMark: %d", enable ? 1 : 0);
  s_noMark.store(enable);
}

// ---------------------------------------------------------------------------
// Input

int32_t JitterBuffer::InputPacket(RtpBufferWrapper* packet) {
  // Files the packet in the lists first, then feeds the jitter estimate and the FEC decoder. A
  // packet dropped as too old still returns 0 from UpdateJBList and so still reaches FEC, while
  // one that fails to parse stops here with its error code.
  const uint64_t now = clock_->NowMs();
  // Packets at 1000 ms and 1250 ms add 250 to the total and 1 to the count. The very first packet
  // has no predecessor and is skipped.
  if (lastRecvMs_ != 0 && now - lastRecvMs_ > kNotReceivedGapMs) {
    TROX_LOG_ID(kLogDebug, id_, "Not recv %u", static_cast<uint32_t>(now - lastRecvMs_));
    notRecvTotalMs_ += now - lastRecvMs_;
    ++notRecvCount_;
  }
  lastRecvMs_ = now;
  const int32_t r = UpdateJBList(packet, false);
  if (r != 0) return r;
  if (firstRecvMs_ == 0) {
    // The first accepted packet also starts the idle-output clock, so FrameForceOut4Structure
    // measures idle time from here and not from zero.
    firstRecvMs_ = now;
    lastOutputMs_ = now;
  }
  if (packet == nullptr || packet->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "rtpPacket is null");
    return 0;
  }
  // ReInitJB clears the flag, so the timestamp and arrival time pair is taken afresh from the
  // first packet after a reset.
  if (!firstPacketSeen_) {
    firstPacketSeen_ = true;
    rersStartTs_ = packet->buffer->timestamp;
    rersStartMs_ = now;
  }
  delay_.CalcJitterValue(*packet->buffer);
  return FecDecProcess(packet);
}

// Filters out late packets, then updates the packet list and after it the frame list. Returns 0
// for a null or too old packet, -1 without a builder, and otherwise the result of parsing. The
// restored flag affects only logging and which counter is raised.
int32_t JitterBuffer::UpdateJBList(RtpBufferWrapper* packet, bool restored) {
  if (frameBuild_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "m_frameBuild is null");
    return -1;
  }
  if (packet == nullptr || packet->buffer == nullptr) return 0;
  const RtpPacket& p = *packet->buffer;
  // A packet is too old only if both its timestamp and its sequence number are at or behind the
  // last output. A negative lastOutSeq_ means nothing has been output, and then nothing is
  // rejected.
  if (lastOutSeq_ >= 0 && TimestampDiff(p.timestamp, lastOutTs_) <= 0 &&
      SeqNumDiff(p.sequenceNumber, static_cast<uint16_t>(lastOutSeq_)) <= 0) {
    TROX_LOG_LIMITED(kLogWarn, id_, TsKey(p.timestamp).text,
                     "Too old packet ts %u, seq %d, lastOut %u, %d, ltLastOutTSCount %u",
                     p.timestamp, p.sequenceNumber, lastOutTs_, lastOutSeq_, consecutiveTooOld_);
    ++tooOldPackets_;
    // The value before the increment is tested, so the reset comes with packet kTooOldLimit + 1 of
    // an unbroken run. Such a run suggests that the output position no longer fits the stream;
    // ReInitJB clears it so that later packets are accepted again.
    const uint32_t before = consecutiveTooOld_++;
    if (before >= kTooOldLimit) {
      ReInitJB(kReinitTooOld);
      if (events_ != nullptr) events_->RequestKeyFrame(kKeyRequestTooOld);
    }
    return 0;
  }
  consecutiveTooOld_ = 0;
  const int32_t r = UpdatePacketList(packet, restored);
  if (r != 0) {
    TROX_LOG_ID(kLogError, id_, "Update packet list failed.");
    return r;
  }
  // Done only after parsing succeeded, because the frame type is worked out from the fields
  // UpdatePacketList wrote into the packet.
  UpdateFrameList(packet);
  return 0;
}

// Parses the payload before taking the lock, writes the findings into the packet itself and
// inserts it by sequence number. A packet that fails to parse is never stored.
int32_t JitterBuffer::UpdatePacketList(RtpBufferWrapper* packet, bool restored) {
  RtpPacket& p = *packet->buffer;
  PacketParseInfo info;
  info.frameMark = p.frameMark;
  const int32_t r = frameBuild_->ParsePacket(p.payload, p.payloadLength, info);
  if (r != 0 || info.nalKind == kVideoNalNone) {
    TROX_LOG_ID(kLogError, id_, "ParsePacket failed in seq %d, ts %u, ret %d", p.sequenceNumber,
                p.timestamp, r);
    // A packet with no recognised NAL kind is an error even if the parser returned 0, so 0 is
    // turned into -1 to keep the caller from reading it as success.
    return r != 0 ? r : -1;
  }
  p.frameType = info.nalKind;
  p.isKeyFrame = info.keyFrame;
  p.firstPkt = info.firstPkt;
  p.firstMb = info.firstMb;
  // A storage time that is already set is kept. FrameForceOut4Structure uses it to judge how long
  // a frame has been waiting.
  if (p.storeTimeMs == 0) p.storeTimeMs = clock_->NowMs();
  TROX_LOG_ID(kLogDebug, id_,
              "insert to jb sn %d, ts %u, type %d, firstPkt %d, firstMb %d, mark %d, recover %d, "
              "ref:%u, ssrc %u pakcetLen %u paddingLen %u extLen %u",
              p.sequenceNumber, p.timestamp, p.frameType, p.firstPkt, p.firstMb, p.mark,
              restored ? 1 : 0, p.refTimestamp, p.ssrc, p.length, p.paddingLength, p.extLength);
  {
    CriticalSectionLock lock(&packetLock_);
    size_t at = 0;
    bool replaced = false;
    // Scans from the newest entry because packets mostly arrive in order. With 10, 11, 14 stored,
    // packet 12 passes 14, stops at 11 and goes in at index 2. If no older entry is found the
    // index stays 0 and the packet goes to the front.
    for (size_t i = packets_.size(); i-- > 0;) {
      RtpBufferWrapper* e = packets_[i];
      if (e == nullptr || e->buffer == nullptr) continue;
      const int32_t d = SeqNumDiff(p.sequenceNumber, e->buffer->sequenceNumber);
      if (d > 0) {
        at = i + 1;
        break;
      }
      if (d == 0) {
        // A duplicate takes the stored packet's place.
        packet->AddRef();
        // Released only after the new reference is taken: if the same wrapper comes in twice, the
        // reverse order could drop its last reference.
        e->Release();
        packets_[i] = packet;
        ++duplicatePackets_;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      // The list takes a reference of its own; the caller's is left untouched.
      packet->AddRef();
      packets_.insert(packets_.begin() + static_cast<std::ptrdiff_t>(at), packet);
    }
  }
  if (restored) {
    ++restoredPackets_;
    ++restoredTotal_;
  } else {
    ++receivedPackets_;
  }
  // SEI packets are counted apart from all others so that RecordStatistics can set one count
  // against the other.
  if (p.frameType == kVideoNalSei) {
    ++supplementalPackets_;
  } else {
    ++mediaPackets_;
  }
  return 0;
}

// Keeps one entry per timestamp, in timestamp order, also scanning from the newest. A packet of a
// known frame widens that entry's sequence range; any other creates a new entry and counts a new
// frame.
void JitterBuffer::UpdateFrameList(RtpBufferWrapper* packet) {
  CriticalSectionLock lock(&frameLock_);
  const RtpPacket& p = *packet->buffer;
  size_t at = 0;
  for (size_t i = frames_.size(); i-- > 0;) {
    Video_Frame& f = frames_[i];
    const int32_t d = TimestampDiff(p.timestamp, f.frame.timestamp);
    if (d == 0) {
      // Type 0 counts as not yet determined, so a later packet of the same frame may still supply
      // it.
      if (f.frame.frameType == 0) f.frame.frameType = frameBuild_->GetFrameType(p);
      // Packets can arrive in any order, so both ends of the range may move. lastSeq matters most:
      // after a build it becomes the last built position.
      if (SeqNumDiff(p.sequenceNumber, f.lastSeq) > 0) f.lastSeq = p.sequenceNumber;
      if (SeqNumDiff(p.sequenceNumber, f.firstSeq) < 0) f.firstSeq = p.sequenceNumber;
      ++f.packetCount;
      return;
    }
    if (d > 0) {
      at = i + 1;
      break;
    }
  }
  // The flags and LTR fields come from whichever packet of the frame arrived first, which need not
  // be the one with the lowest sequence number.
  Video_Frame entry;
  entry.frame.timestamp = p.timestamp;
  entry.frame.frameFlags = p.payloadType;
  entry.frame.frameType = frameBuild_->GetFrameType(p);
  entry.frame.markLtrf = p.isMarkLtrf;
  entry.frame.ltrfInfo = p.ltrfTimestamp;
  entry.frame.useLtrf = p.isUseLtrf;
  entry.firstSeq = p.sequenceNumber;
  entry.lastSeq = p.sequenceNumber;
  entry.packetCount = 1;
  entry.frameMark = p.frameMark;
  frames_.insert(frames_.begin() + static_cast<std::ptrdiff_t>(at), entry);
  TROX_LOG_ID(kLogDebug, id_, "new frame ts %u, type %d", p.timestamp, entry.frame.frameType);
  CountNewFrame(p.frameMark, clock_->NowMs());
}

// Estimates the incoming frame rate from closed steps of a little over 100 ms, averaged over a
// sliding window of ten. It also keeps a slower average over more than ten seconds, which limits
// frame spacing after a build. Runs under frameLock_, held by UpdateFrameList.
void JitterBuffer::CountNewFrame(uint8_t frameMark, uint64_t now) {
  ++framesNotOutput_;
  // The mask keeps the index within the four counters.
  ++recvFrames_[frameMark & 3];
  ++recvFramesTotal_;
  ++rateWindowFrames_;
  if (rateWindowStartMs_ == 0) {
    rateWindowStartMs_ = now;
    return;
  }
  // Gives a first estimate before any step has closed. Two frames 33 ms apart yield 2 * 1000 / 33
  // = 60, which the cap brings down to 30. The second condition avoids dividing by zero.
  if (frameRate_ == 0 && now != rateWindowStartMs_) {
    frameRate_ = std::min<uint32_t>(
        kMaxFrameRate,
        static_cast<uint32_t>(rateWindowFrames_ * 1000ull / (now - rateWindowStartMs_)));
  }
  if (now - rateWindowStartMs_ <= kRateStepMs) return;
  // The window is full, so the oldest step is shifted out to make room for the new one.
  if (rateEntries_ == kRateWindow) {
    for (uint32_t i = 1; i < kRateWindow; ++i) {
      rateFrames_[i - 1] = rateFrames_[i];
      rateDurations_[i - 1] = rateDurations_[i];
    }
    --rateEntries_;
  }
  rateFrames_[rateEntries_] = rateWindowFrames_;
  rateDurations_[rateEntries_] = static_cast<uint32_t>(now - rateWindowStartMs_);
  ++rateEntries_;
  rateWindowFrames_ = 0;
  rateWindowStartMs_ = now;
  // Adds the rate as it stood before this step; the new value is computed further down.
  rateSum_ += frameRate_;
  ++rateSteps_;
  if (lastAverageMs_ == 0) {
    lastAverageMs_ = now;
  } else if (now - lastAverageMs_ > kRateAverageMs) {
    averageFrameRate_ = static_cast<uint32_t>(rateSum_ / rateSteps_);
    rateSum_ = 0;
    rateSteps_ = 0;
    lastAverageMs_ = now;
  }
  uint64_t frames = 0;
  uint64_t durations = 0;
  for (uint32_t i = 0; i < rateEntries_; ++i) {
    frames += rateFrames_[i];
    durations += rateDurations_[i];
  }
  // Total frames over total time, so longer steps weigh more: ten steps of 3 frames and 120 ms
  // each give 30 * 1000 / 1200 = 25.
  if (durations != 0) frameRate_ = static_cast<uint32_t>(frames * 1000 / durations);
}

// ---------------------------------------------------------------------------
// Building

void JitterBuffer::Process() {
  ProcessKeepingOutput();
  // Called on every pass, even if the step before it returned early because of the throttle or a
  // reset.
  DeliverOutput();
}

// One pass in fixed order: reset check, trimming of consumed packets and frames, building and
// output, statistics.
void JitterBuffer::ProcessKeepingOutput() {
  const uint64_t now = clock_->NowMs();
  // A time of 0 means no pass has run since the start or the last reset, and the next call then
  // goes ahead at once.
  if (lastProcessMs_ != 0 && now - lastProcessMs_ < kProcessIntervalMs) return;
  lastProcessMs_ = now;
  if (frameBuild_ == nullptr) return;
  // A reset has just emptied both lists, so there is nothing left to build in this pass.
  if (NeedReInitJB()) return;
  CleanInvalidPacket();
  DeleteHistoryFrame();
  if (policy_ == 0 || policy_ == 1) {
    BuildStep();
    FrameContinuousOutput(nullptr);
  } else if (policy_ == 2) {
    CheckCompleteKeyFrame();
    PacketContinuousOutput();
  }
  RecordStatistics();
}

// Returns the index of the first packet after the last built frame, or the list size if there is
// none. The caller holds packetLock_. It can also move the built position, so it is more than a
// lookup.
uint32_t JitterBuffer::GetBuildFrameStart() {
  const uint32_t size = static_cast<uint32_t>(packets_.size());
  if (size == 0) return size;
  LastBuiltFrame::Mark built = lastBuilt_.Load();
  // Nothing has been built yet, so building starts with the oldest packet.
  if (built.seq < 0) return 0;
  for (uint32_t i = 0; i < size; ++i) {
    RtpBufferWrapper* w = packets_[i];
    if (w == nullptr || w->buffer == nullptr) {
      if (i == 0) TROX_LOG_ID(kLogError, id_, "Buffer is null");
      continue;
    }
    const RtpPacket& p = *w->buffer;
    // Packets already built stay in the list for a while as FEC history and are passed over here.
    if (SeqNumDiff(p.sequenceNumber, static_cast<uint16_t>(built.seq)) <= 0) continue;
    const int32_t d = TimestampDiff(p.timestamp, built.ts);
    if (d > 0) return i;
    if (d == 0) {
      built.seq = p.sequenceNumber;  // a late packet of the built frame
      // If the built frame ended at 20 and packet 21 carries the same timestamp, the position
      // moves to 21. Otherwise CleanInvalidPacket would not count that packet as consumed.
      lastBuilt_.Store(built.seq, built.ts);
      continue;
    }
    TROX_LOG_LIMITED(kLogWarn, id_, TsKey(p.timestamp).text, "Not expected, ts %u, seq %d",
                     p.timestamp, p.sequenceNumber);
    return i;
  }
  return size;
}

// Returns the index one past the run of packets sharing the timestamp at start. The caller holds
// packetLock_ and passes a valid index.
uint32_t JitterBuffer::RunEnd(uint32_t start) const {
  const uint32_t ts = packets_[start]->buffer->timestamp;
  uint32_t end = start + 1;
  while (end < packets_.size() && packets_[end]->buffer->timestamp == ts) ++end;
  return end;
}

// Counterpart of RunEnd: walks back to the first packet of the run that contains the index.
uint32_t JitterBuffer::RunStart(uint32_t index) const {
  const uint32_t ts = packets_[index]->buffer->timestamp;
  while (index > 0 && packets_[index - 1]->buffer->timestamp == ts) --index;
  return index;
}

// Decides whether packets [start, end) form a whole frame, and with checkReference also whether
// its references allow decoding. The caller holds packetLock_. This function establishes only
// whether the end was seen and leaves the rest to the builder.
bool JitterBuffer::IsFrameComplete(uint32_t start, uint32_t end, bool checkReference,
                                   int32_t& refOutput) {
  if (start >= end) return false;
  bool endSeen = false;
  for (uint32_t i = start; i < end && !endSeen; ++i) endSeen = packets_[i]->buffer->mark != 0;
  // Without a marker bit, the end can be inferred if the next stored packet follows directly. A
  // run ending at 30 followed by 31 with another timestamp leaves no room for a missing packet.
  // The newest run has no follower and cannot be closed this way.
  if (!endSeen && s_noMark.load() && end < packets_.size()) {
    endSeen = IsNextSeqNum(packets_[end - 1]->buffer->sequenceNumber,
                           packets_[end]->buffer->sequenceNumber);
  }
  // Points straight into packets_, so it is valid only while the lock is held and the list does
  // not change.
  const PacketRun run{packets_.data() + start, end - start};
  const int32_t result = frameBuild_->CheckComplete(run, endSeen, checkReference, refOutput);
  // Other frames are checked as well when looking ahead; only the result for the frame next in
  // line is kept for the statistics.
  if (packets_[start]->buffer->timestamp == examinedTs_) lastCompleteResult_ = result;
  TROX_LOG_ID(kLogDebug, id_, "completeType: %d", result);
  return result == kFrameComplete;
}

// Moves the next frame's packets into taken_ and returns true only if the frame is complete. With
// force still set it takes them unchecked and returns false, which marks the frame as given up. An
// incomplete frame without force leaves taken_ empty.
bool JitterBuffer::GetBuildFramePackets(bool& force, uint32_t targetTs, int32_t& refOutput) {
  CriticalSectionLock lock(&packetLock_);
  const uint32_t start = GetBuildFrameStart();
  if (start >= packets_.size()) return false;
  const uint32_t ts = packets_[start]->buffer->timestamp;
  examinedTs_ = ts;
  if (force && ts == targetTs) force = false;  // the target itself must be complete
  const uint32_t end = RunEnd(start);
  bool complete = false;
  if (!force) {
    complete = IsFrameComplete(start, end, true, refOutput);
    if (!complete) return false;
  }
  for (uint32_t i = start; i < end; ++i) {
    // The extra reference keeps the packets alive after the lock is released, even if a cleanup or
    // reset drops them from the list meanwhile.
    packets_[i]->AddRef();
    taken_.push_back(packets_[i]);
  }
  return complete;
}

// The caller holds frameLock_, and the returned pointer is valid only until the frame list
// changes. Data left from an earlier build is freed so that a rebuild does not lose the buffer.
Video_Frame* JitterBuffer::FindFrame(uint32_t timestamp) {
  for (Video_Frame& f : frames_) {
    if (f.frame.timestamp != timestamp) continue;
    if (f.frame.data != nullptr) {
      TROX_LOG_ID(kLogInfo, id_, "Ops! Not expected, ts %u.", timestamp);
      ReleaseFrameData(f);
    }
    return &f;
  }
  return nullptr;
}

// Builds or gives up the next frame in three steps: take the packets under packetLock_, update the
// frame entry under frameLock_, then release the packets under packetLock_ again. The two locks
// are never held together here, so this cannot clash with the nested order in ReInitJB.
bool JitterBuffer::BuildFrame(bool force, uint32_t targetTs, int32_t& refOutput) {
  bool forcing = force;
  const bool ok = GetBuildFramePackets(forcing, targetTs, refOutput);
  // No next frame, or one that is incomplete and not forced. The built position stays put and the
  // frame is tried again later.
  if (taken_.empty()) return false;
  {
    CriticalSectionLock lock(&frameLock_);
    const RtpPacket& first = *taken_.front()->buffer;
    Video_Frame* entry = (ok || forcing) ? FindFrame(first.timestamp) : nullptr;
    if (entry != nullptr) {
      if (entry->built) {
        TROX_LOG_LIMITED(kLogWarn, id_, TsKey(first.timestamp).text, "Ops! Frame build, ts %u",
                         first.timestamp);
      }
      // Only policy 0 has the builder assemble the frame data. A frame given up by force gets none
      // under any policy.
      if (ok && policy_ == 0) {
        const PacketRun run{taken_.data(), static_cast<uint32_t>(taken_.size())};
        frameBuild_->BuildFrame(run, entry->frame, true);
      }
      UpdateFrameInfoAfterBuild(ok, *entry);
    } else {
      TROX_LOG_LIMITED(kLogWarn, id_, TsKey(first.timestamp).text, "Ops! Frame not found, ts %u",
                       first.timestamp);
      // The position moves on even without a frame entry; otherwise the next call would pick the
      // same packets again.
      lastBuilt_.Store(taken_.back()->buffer->sequenceNumber, first.timestamp);
      ++buildCount_;
    }
  }
  {
    CriticalSectionLock lock(&packetLock_);
    // Gives back the references from GetBuildFramePackets. taken_ must end up empty, since an
    // empty list is how the next call recognises that nothing was taken.
    for (RtpBufferWrapper* w : taken_) w->Release();
    taken_.clear();
  }
  return ok;
}

// Records the outcome in the entry and moves the built position to the end of the frame, whether
// the build succeeded or not. Called with frameLock_ held.
void JitterBuffer::UpdateFrameInfoAfterBuild(bool ok, Video_Frame& entry) {
  TROX_LOG_ID(kLogDebug, id_, "Build frame %u, ok %d", entry.frame.timestamp, ok ? 1 : 0);
  entry.built = true;
  entry.ok = ok;
  entry.onlyParamSet = frameBuild_->IsOnlyParamSet();
  lastBuilt_.Store(entry.lastSeq, entry.frame.timestamp);
  ++buildCount_;
  if (ok) {
    const uint64_t now = clock_->NowMs();
    int32_t spacingMs = 0;
    if (haveLastOkTs_) {
      // After a failed build the frame is compared with itself, giving spacing 0, so a gap caused
      // by skipped frames is not taken for a frame interval.
      const uint32_t previous = lastBuildOk_ ? lastOkTs_ : entry.frame.timestamp;
      // Converts 90 kHz RTP ticks to milliseconds: 3000 ticks become 33 ms.
      spacingMs = TimestampDiff(entry.frame.timestamp, previous) / 90;
    }
    lastOkTs_ = entry.frame.timestamp;
    haveLastOkTs_ = true;
    ++okWaiting_;
    // Limits the spacing to three average frame intervals, for instance 3000 / 25 = 120 ms at 25
    // frames per second.
    if (averageFrameRate_ != 0 && spacingMs > static_cast<int32_t>(3000 / averageFrameRate_)) {
      spacingMs = static_cast<int32_t>(3000 / averageFrameRate_);
    }
    entry.readyTimeMs = now;
    lastOkBuildMs_ = now;
    delay_.CalcBuildInterval(spacingMs);
  } else {
    ++failedBuilds_;
  }
  // Counts frames given up as well as good ones, unlike okWaiting_, which rises only for good
  // builds.
  if (policy_ != 3) ++builtWaiting_;
  lastBuildOk_ = ok;
  frameBuild_->SetLastSeqNum(entry.lastSeq);
}

// Gives up frames one by one until the target is next, then builds the target normally. With 9000
// built and target 15000, the first round gives up 12000, the second builds 15000, and the third
// sees the position there and returns true.
bool JitterBuffer::ForceBuildTowards(uint32_t targetTs, int32_t& refOutput, bool countKey) {
  // Each forced build moves the last built frame on by one; the frame
  // list bounds how often that can happen.
  const uint32_t bound = static_cast<uint32_t>(frames_.size()) + 2;
  for (uint32_t i = 0; i <= bound; ++i) {
    const LastBuiltFrame::Mark before = lastBuilt_.Load();
    if (buildCount_ > 0 && before.seq >= 0 && before.ts == targetTs) {
      if (countKey) ++forcedKeyOutputs_;
      return true;
    }
    // The result is ignored on purpose of the loop's logic: progress is read from the built
    // position, which also moves for a frame that was given up.
    BuildFrame(true, targetTs, refOutput);
    const LastBuiltFrame::Mark after = lastBuilt_.Load();
    // The position did not move, so the target is incomplete or no packets are left, and another
    // round would change nothing.
    if (after.ts == before.ts && after.seq == before.seq) break;
  }
  TROX_LOG_ID(kLogError, id_, "No build, ts %u.", targetTs);
  return false;
}

// Looks from the newest packet backwards for a complete frame that is a key frame or uses an LTR,
// and skips the unbuilt frames in front of it. The newest such frame wins, so as much backlog as
// possible is passed over.
bool JitterBuffer::FrameForceOut4KeyOrUseLtrf(int32_t& refOutput) {
  bool found = false;
  uint32_t target = 0;
  {
    CriticalSectionLock lock(&packetLock_);
    const LastBuiltFrame::Mark built = lastBuilt_.Load();
    uint32_t i = static_cast<uint32_t>(packets_.size());
    while (i > 0 && !found) {
      --i;
      const RtpPacket& p = *packets_[i]->buffer;
      // Everything from here back is already built, so there is no frame to jump to.
      if (built.seq >= 0 && SeqNumDiff(p.sequenceNumber, static_cast<uint16_t>(built.seq)) <= 0) {
        return false;
      }
      if (p.isKeyFrame == 0 && p.isUseLtrf == 0) continue;
      const uint32_t start = RunStart(i);
      const uint32_t end = RunEnd(i);
      const bool key = p.isKeyFrame != 0;
      // A key frame depends on no other frame, so references are checked only for the LTR case.
      if (IsFrameComplete(start, end, !key, refOutput)) {
        found = true;
        target = p.timestamp;
      }
      // Continues before this run, so an incomplete frame is not checked again for each of its
      // packets.
      i = start;
    }
  }
  if (!found) return false;
  TROX_LOG_ID(kLogDebug, id_, "Force to build on key frame or useltrf %u, last %u.", target,
              lastBuilt_.Load().ts);
  // Called after the lock scope has ended, because BuildFrame takes both locks itself.
  return ForceBuildTowards(target, refOutput, true);
}

// Looks at no more than three frames from the build position and jumps to one that is whole, has
// waited too long and has usable references. It stops at a key frame, which
// FrameForceOut4KeyOrUseLtrf handles.
bool JitterBuffer::FrameForceOut4Structure(int32_t& refOutput) {
  bool found = false;
  uint32_t target = 0;
  const uint64_t now = clock_->NowMs();
  {
    CriticalSectionLock lock(&packetLock_);
    uint32_t start = GetBuildFrameStart();
    for (int frame = 0; frame < 3 && start < packets_.size() && !found; ++frame) {
      const uint32_t end = RunEnd(start);
      if (packets_[start]->buffer->isKeyFrame != 0) break;
      // Checked first without references, so that the waiting time is considered only for frames
      // whose packets are all there.
      if (IsFrameComplete(start, end, false, refOutput)) {
        uint64_t latest = 0;
        for (uint32_t i = start; i < end; ++i) {
          latest = std::max<uint64_t>(latest, packets_[i]->buffer->storeTimeMs);
        }
        // One and a half build intervals, but at least 100 ms: an interval of 40 ms gives 60 and
        // is raised to 100, while 80 ms gives 120.
        const uint64_t wait = std::max<uint64_t>(
            static_cast<uint64_t>(delay_.BuildIntervalValue()) * 3 / 2, kStructureOverdueMs);
        // Overdue if no good frame is waiting and output has been idle for 100 ms or more, or if
        // the wait has passed since the frame's latest packet was stored.
        const bool overdue = (okWaiting_ == 0 && now - lastOutputMs_ > kStructureIdleOutputMs) ||
                             now > wait + latest;
        if (overdue) {
          // Counts each overdue frame found, before the reference check, so it can exceed the
          // number of frames actually forced.
          ++structureForces_;
          if (IsFrameComplete(start, end, true, refOutput)) {
            found = true;
            target = packets_[start]->buffer->timestamp;
          }
        }
      }
      start = end;
    }
  }
  if (!found) return false;
  TROX_LOG_ID(kLogInfo, id_, "Force to build on frame structure %u, last %u.", target,
              lastBuilt_.Load().ts);
  return ForceBuildTowards(target, refOutput, false);
}

// ---------------------------------------------------------------------------
// Upkeep

bool JitterBuffer::NeedReInitJB() {
  // Resets the buffer if too many frames have piled up or, on a data channel, if packets are held
  // but no good frame has come for over five seconds. Returns true after a reset. The count is
  // read in a short lock scope because ReInitJB takes the same lock.
  uint32_t frameCount = 0;
  {
    CriticalSectionLock lock(&frameLock_);
    frameCount = static_cast<uint32_t>(frames_.size());
  }
  ReportFillLevel(frameCount);
  int32_t reason = 0;
  if (frameCount >= kTooManyFrames) {
    TROX_LOG_ID(kLogError, id_, "Reinit JB because of too many frames, lastBuild %u",
                lastBuilt_.Load().ts);
    ++reinitTooManyCount_;
    reason = kReinitTooManyFrames;
  } else if (dataChannel_ && PacketCount() > 0) {
    const uint64_t now = clock_->NowMs();
    const bool buildStale = lastOkBuildMs_ != 0 && now - lastOkBuildMs_ > kNoOutputReinitMs;
    const bool outputStale = lastOkOutputMs_ != 0 && now - lastOkOutputMs_ > kNoOutputReinitMs;
    // ReInitJB leaves the times of the last good build and output as they are, so they remain
    // stale after a reset. The spacing to the last reset is what prevents another one on the very
    // next pass.
    if (now - lastReinitMs_ > kNoOutputReinitMs && (buildStale || outputStale)) {
      TROX_LOG_ID(kLogError, id_,
                  "Reinit JB because of too long no frames, lastBuild %u, m_lastBuildOkTime: "
                  "%llu,m_lastOutOkTime: %llu, m_lastNetRecvTime: %llu, m_lastReInitJbTime: "
                  "%llu, now: %llu, frame size: %d",
                  lastBuilt_.Load().ts, static_cast<unsigned long long>(lastOkBuildMs_),
                  static_cast<unsigned long long>(lastOkOutputMs_),
                  static_cast<unsigned long long>(lastRecvMs_),
                  static_cast<unsigned long long>(lastReinitMs_),
                  static_cast<unsigned long long>(now), static_cast<int32_t>(frameCount));
      reason = kReinitNoOutput;
    }
  }
  if (reason == 0) return false;
  ReInitJB(reason);
  ++reinitCount_;
  if (events_ != nullptr) {
    // The lists are empty after the reset, so a fresh key frame is requested to resume from.
    events_->RequestKeyFrame(kKeyRequestReinit);
    if (reason == kReinitTooManyFrames && dataChannel_) {
      events_->NotifyJbReinitCount(reinitTooManyCount_);
    }
  }
  return true;
}

// Drops all packets and frames and returns positions, estimators and most counters to their
// starting values. Running totals such as recvFramesTotal_ and the too-old and duplicate counts
// carry on.
void JitterBuffer::ReInitJB(int32_t reason) {
  const uint64_t now = clock_->NowMs();
  if (events_ != nullptr) {
    const uint64_t last = g_lastReinitNoticeMs.load();
    // The spacing is shared by all instances: a reset in one stream silences the notice of another
    // for the next 30 seconds. The reset itself still takes place.
    if (!g_reinitNoticeSent.load() || now - last > kReinitNoticeSpacingMs - 1) {
      g_reinitNoticeSent.store(true);
      g_lastReinitNoticeMs.store(now);
      events_->JbReinitDotdata(reason);
    }
  }
  {
    // Both locks are held so that the two lists are emptied together. The order is frameLock_
    // first, then packetLock_; code that needs both must keep to it to avoid a deadlock.
    CriticalSectionLock frameLock(&frameLock_);
    CriticalSectionLock packetLock(&packetLock_);
    for (RtpBufferWrapper* w : packets_) {
      if (w != nullptr) w->Release();
    }
    packets_.clear();
    for (Video_Frame& f : frames_) ReleaseFrameData(f);
    frames_.clear();
  }
  // Clears the built and output positions, since otherwise a stream that restarts with lower
  // numbers would be compared with the old ones and judged late.
  lastBuilt_.Clear();
  lastOutSeq_ = -1;
  lastOutTs_ = 0;
  haveLastOkTs_ = false;
  lastBuildOk_ = false;
  firstPacketSeen_ = false;
  delay_.Reset();
  lastOutputMs_ = 0;
  frameRate_ = 0;
  rateWindowFrames_ = 0;
  rateWindowStartMs_ = 0;
  rateEntries_ = 0;
  framesNotOutput_ = 0;
  okWaiting_ = 0;
  builtWaiting_ = 0;
  // Zero lets the next Process call run without waiting for the interval.
  lastProcessMs_ = 0;
  notRecvCount_ = 0;
  notRecvTotalMs_ = 0;
  failedBuilds_ = 0;
  forcedKeyOutputs_ = 0;
  structureForces_ = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    recvFrames_[i] = 0;
    outFrames_[i] = 0;
  }
  receivedPackets_ = 0;
  restoredPackets_ = 0;
  mediaPackets_ = 0;
  supplementalPackets_ = 0;
  examinedTs_ = 0;
  lastCompleteResult_ = kFrameEmpty;
  buildCount_ = 0;
  consecutiveTooOld_ = 0;
  ResetRersState();
  pacingOutMs_ = 0;
  quickOutput_ = false;
  outputStarted_ = false;
  lastQuickMs_ = 0;
  intervalHead_ = 0;
  intervalCount_ = 0;
  intervalSum_ = 0;
  outputSeq_ = 0;
  continuityMs_ = 0;
  for (uint64_t& b : gapBuckets_) b = 0;
  outputGapTotalMs_ = 0;
  outputGapCount_ = 0;
  if (frameBuild_ != nullptr) frameBuild_->Reset();
  lastReinitMs_ = now;
  lastReinitReason_ = reason;
}

// Removes the packets of the oldest consumed frame once more than HistoryKeep() such frames are
// stored. Consumed means built, or output under policy 3, where frames are pulled by the caller.
void JitterBuffer::CleanInvalidPacket() {
  const int32_t reference = policy_ == 3 ? lastOutSeq_ : lastBuilt_.Load().seq;
  if (reference < 0) return;
  CriticalSectionLock lock(&packetLock_);
  if (packets_.empty()) return;
  // Counts the timestamp changes among packets up to the reference position; the list is in
  // sequence order, so the first newer packet ends the count.
  uint32_t distinct = 0;
  uint32_t previousTs = 0;
  for (RtpBufferWrapper* w : packets_) {
    const RtpPacket& p = *w->buffer;
    if (SeqNumDiff(p.sequenceNumber, static_cast<uint16_t>(reference)) > 0) break;
    if (distinct == 0 || p.timestamp != previousTs) {
      ++distinct;
      previousTs = p.timestamp;
    }
  }
  // The packets of the last few consumed frames stay for FEC.
  if (distinct <= HistoryKeep()) return;
  // One timestamp goes per call, so a larger surplus shrinks over several passes.
  const uint32_t oldestTs = packets_.front()->buffer->timestamp;
  TROX_LOG_ID(kLogDebug, id_, "Clean packets ts %u, size %d", oldestTs,
              static_cast<int32_t>(packets_.size()));
  // Closes the gaps in place: kept pointers move forward and the tail is cut off afterwards, in a
  // single sweep.
  size_t kept = 0;
  for (size_t i = 0; i < packets_.size(); ++i) {
    RtpBufferWrapper* w = packets_[i];
    if (w->buffer->timestamp == oldestTs) {
      w->Release();
    } else {
      packets_[kept++] = w;
    }
  }
  packets_.resize(kept);
}

// Trims the frame list to HistoryKeep() old entries. Until something has been output there is no
// history and nothing is removed.
void JitterBuffer::DeleteHistoryFrame() {
  if (lastOutSeq_ < 0) return;
  CriticalSectionLock lock(&frameLock_);
  auto isHistory = [this](const Video_Frame& f) {
    // A frame skipped without being output also counts as history once the output position has
    // passed it.
    return f.output || (TimestampDiff(f.frame.timestamp, lastOutTs_) <= 0 &&
                        SeqNumDiff(f.lastSeq, static_cast<uint16_t>(lastOutSeq_)) <= 0);
  };
  uint32_t history = 0;
  while (history < frames_.size() && isHistory(frames_[history])) ++history;
  while (history > HistoryKeep()) {
    auto it = std::find_if(frames_.begin(), frames_.end(), isHistory);
    if (it == frames_.end()) {
      TROX_LOG_ID(kLogWarn, id_, "Ops! Not expected.");
      return;
    }
    TROX_LOG_ID(kLogDebug, id_, "Delete Frame %u", it->frame.timestamp);
    // The data buffer is a plain pointer, so it must be freed before the entry is erased.
    ReleaseFrameData(*it);
    frames_.erase(it);
    --history;
  }
}

// Appends the missing sequence numbers to the list and returns 0, or returns -1 if the span is too
// wide to repair packet by packet and a key frame is needed instead.
int32_t JitterBuffer::GetLostPacketSn(std::vector<uint16_t>& lost) {
  CriticalSectionLock lock(&packetLock_);
  const uint32_t size = static_cast<uint32_t>(packets_.size());
  if (size == 0) return 0;
  // Where scanning starts: nothing before the newest key frame, nothing
  // already built (as one frame's pair, taken once: a build may move it
  // meanwhile on another thread).
  const LastBuiltFrame::Mark built = lastBuilt_.Load();
  uint32_t start = 0;
  for (uint32_t i = size; i-- > 0;) {
    const RtpPacket& p = *packets_[i]->buffer;
    // Packets before the newest key frame are no longer worth recovering, so the scan starts at
    // the first packet of that frame.
    if (p.isKeyFrame != 0) {
      start = RunStart(i);
      break;
    }
    if (built.seq >= 0) {
      const bool tsOld = TimestampDiff(p.timestamp, built.ts) <= 0;
      const bool seqOld = SeqNumDiff(p.sequenceNumber, static_cast<uint16_t>(built.seq)) <= 0;
      if (tsOld || seqOld) {
        if (seqOld && !tsOld) {
          TROX_LOG_LIMITED(kLogWarn, id_, TsKey(p.timestamp).text, "Not expected, ts %u, seq %d",
                           p.timestamp, p.sequenceNumber);
        }
        // One past the newest built packet. If that is the end of the list, nothing is reported.
        start = i + 1;
        break;
      }
    }
  }
  if (start >= size) return 0;
  const uint16_t newest = packets_[size - 1]->buffer->sequenceNumber;
  const RtpPacket& startPacket = *packets_[start]->buffer;
  // The packet before the start is included as the base, so a gap directly in front of the start
  // is found too.
  const uint16_t base = start == 0 ? startPacket.sequenceNumber
                                   : packets_[start - 1]->buffer->sequenceNumber;
  TROX_LOG_ID(kLogDebug, id_, "final sn: %u, last build sn: %u", newest, base);
  const int32_t n = SeqNumDiff(newest, base);
  if (n >= (dataChannel_ ? kNackLimitDataChannel : kNackLimit)) {
    const uint64_t now = clock_->NowMs();
    // Within two seconds of the last request this returns 0 with nothing added, which leaves time
    // for the key frame to arrive.
    if (haveEscalation_ && now - lastEscalationMs_ <= kEscalationSpacingMs) return 0;
    TROX_LOG_ID(kLogWarn, id_, "Too many packets %d, lastSn %d, need fir", n + 1, base);
    haveEscalation_ = true;
    lastEscalationMs_ = now;
    return -1;
  }
  // Compares neighbours: 20 followed by 24 yields 21, 22 and 23. At index 0 there is no neighbour
  // in front, so the loop begins at 1. The 16-bit counter wraps by itself, so 65534 followed by 1
  // yields 65535 and 0.
  for (uint32_t i = start == 0 ? 1 : start; i < size && lost.size() < kMaxNackEntries; ++i) {
    const uint16_t previous = packets_[i - 1]->buffer->sequenceNumber;
    const uint16_t current = packets_[i]->buffer->sequenceNumber;
    for (uint16_t s = static_cast<uint16_t>(previous + 1);
         s != current && lost.size() < kMaxNackEntries; ++s) {
      lost.push_back(s);
    }
  }
  // With nothing stored in front, a gap there cannot be seen by comparison, so the first packet's
  // type tells how many parameter sets must have come before it. In H.264 the order is SPS, PPS,
  // IDR, so an IDR slice at 100 adds 99 and 98; H.265 has a VPS in front as well, making three.
  if (start == 0 && startPacket.frameMark == 3) {
    uint32_t before = 0;
    if (codec_ == TROX_CODEC_H264 && !enableE2EE_) {
      before = startPacket.frameType == kVideoNalPps ? 1 : startPacket.frameType == kVideoNalIdrSlice ? 2 : 0;
    } else if (codec_ == TROX_CODEC_H265 && !enableE2EE_) {
      before = startPacket.frameType == kVideoNalSps   ? 1
               : startPacket.frameType == kVideoNalPps ? 2
               : startPacket.frameType == kVideoNalIdrSlice ? 3
                                                            : 0;
    }
    for (uint32_t k = 1; k <= before && lost.size() < kMaxNackEntries; ++k) {
      // The cast wraps below zero, so two before sequence number 1 is 65535.
      lost.push_back(static_cast<uint16_t>(startPacket.sequenceNumber - k));
    }
  }
  return 0;
}

// Reports the level only when it changes. The configuration item defaults to 0, which turns the
// report off.
void JitterBuffer::ReportFillLevel(uint32_t frameCount) {
  if (events_ == nullptr || WujGetGlobalInt32CfgWithDefVal(kFillLevelItem, 0) == 0) return;
  const uint32_t level = frameCount < kFillLevel2Frames   ? 1
                         : frameCount < kFillLevel3Frames ? 2
                                                          : 3;
  if (level == usedLevel_) return;
  events_->NotifyJbUsedLevel(level);
  usedLevel_ = level;
  TROX_LOG_ID(kLogInfo, id_, "currentUsedLevel %u, frameSize %u", level, frameCount);
}

// Closes a statistics period at most every five seconds, turning the counters into percentages and
// an average that GetStatistics returns until the next period ends.
void JitterBuffer::RecordStatistics() {
  const uint64_t now = clock_->NowMs();
  if (now - lastStatisticsMs_ <= kStatisticsPeriodMs) return;
  lastStatisticsMs_ = now;
  if (delayCount_ != 0) {
    averageOutputDelayMs_ = delaySumMs_ / delayCount_;
    delaySumMs_ = 0;
    delayCount_ = 0;
  }
  // SEI packets per hundred others: 5 against 50 gives 10. If no such packets arrived, the
  // previous percentage stays.
  if (mediaPackets_ != 0) supplementalPercent_ = supplementalPackets_ * 100 / mediaPackets_;
  if (receivedPackets_ + restoredPackets_ != 0) {
    // Share of restored packets in all stored ones: 5 restored and 95 received give 5.
    restoredPercent_ = restoredPackets_ * 100 / (receivedPackets_ + restoredPackets_);
  }
  TROX_LOG_ID(kLogInfo, id_,
              "recvFrm %u|%u|%u|%u|%u, outFrm %u|%u|%u|%u|%u, frmCnt %u, pktCnt %u, build %u(%d), "
              "outDiff %llu, okNum %u, jitter %u, fec %d, recover %d, dif %llu|%llu|%llu|%llu|%llu, "
              "notRecv %llu",
              recvFrames_[0].load(), recvFrames_[1].load(), recvFrames_[2].load(),
              recvFrames_[3].load(), recvFramesTotal_.load(), outFrames_[0].load(),
              outFrames_[1].load(), outFrames_[2].load(), outFrames_[3].load(),
              outFramesTotal_.load(), FrameCount(), PacketCount(), examinedTs_,
              lastCompleteResult_.load(),
              static_cast<unsigned long long>(lastOkOutputMs_ != 0 ? now - lastOkOutputMs_ : 0),
              okWaiting_.load(), static_cast<uint32_t>(jitterUsed_),
              static_cast<int32_t>(supplementalPercent_), static_cast<int32_t>(restoredPercent_),
              static_cast<unsigned long long>(gapBuckets_[0]),
              static_cast<unsigned long long>(gapBuckets_[1]),
              static_cast<unsigned long long>(gapBuckets_[2]),
              static_cast<unsigned long long>(gapBuckets_[3]),
              static_cast<unsigned long long>(outputGapTotalMs_),
              static_cast<unsigned long long>(notRecvTotalMs_));
  // Cleared so that the next period's percentages cover only its own packets.
  receivedPackets_ = 0;
  restoredPackets_ = 0;
  mediaPackets_ = 0;
  supplementalPackets_ = 0;
}

// Mixes two kinds of values: the percentages and the average delay come from the last closed
// period, while the other figures are current at the time of the call. The fields are read one
// after another and not as a single snapshot.
void JitterBuffer::GetStatistics(JbStatistics& stats) {
  const uint64_t now = clock_->NowMs();
  stats.redRate = supplementalPercent_;
  stats.recoverRate = restoredPercent_;
  stats.JBListpacketNum = PacketCount();
  stats.notRecvPktCnt = notRecvCount_;
  stats.notRecvPktTotalTime = notRecvTotalMs_;
  stats.jitter = static_cast<uint32_t>(delay_.MaxValue());
  stats.okFramesWaiting = okWaiting_;
  stats.frameRate = frameRate_;
  stats.recvFrames = recvFramesTotal_;
  stats.recvFramesMark23 = recvFrames_[2] + recvFrames_[3];
  stats.recvFramesMark1 = recvFrames_[1];
  stats.recvFramesMark0 = recvFrames_[0];
  stats.outFrames = outFramesTotal_;
  stats.outFramesMark23 = outFrames_[2] + outFrames_[3];
  stats.outFramesMark1 = outFrames_[1];
  stats.outFramesMark0 = outFrames_[0];
  stats.framesInList = FrameCount();
  stats.failedBuilds = failedBuilds_;
  stats.outputGapTotalMs = outputGapTotalMs_;
  stats.outputGapCount = outputGapCount_;
  stats.averageOutputDelayMs = averageOutputDelayMs_;
  stats.forcedKeyOutputs = forcedKeyOutputs_;
  stats.structureForces = structureForces_;
  if (frameBuild_ != nullptr) frameBuild_->GetStatistics(stats.ref);
  const uint64_t lastOk = lastOkOutputMs_;
  // Zero also stands for no good output so far, not only for output at this very moment.
  stats.sinceLastOkOutputMs = lastOk != 0 ? now - lastOk : 0;
  stats.lastCompleteResult = lastCompleteResult_;
  stats.tooManyFramesReinits = reinitTooManyCount_;
  stats.duplicatePackets = duplicatePackets_;
  stats.tooOldPackets = tooOldPackets_;
}

uint32_t JitterBuffer::PacketCount() {
  CriticalSectionLock lock(&packetLock_);
  return static_cast<uint32_t>(packets_.size());
}

uint32_t JitterBuffer::FrameCount() {
  CriticalSectionLock lock(&frameLock_);
  return static_cast<uint32_t>(frames_.size());
}

// The index counts from the oldest timestamp. The bounds check and the copy share one lock scope,
// so the entry cannot be removed in between; out is left unchanged when false is returned.
bool JitterBuffer::PeekFrame(uint32_t index, Video_Frame& out) {
  CriticalSectionLock lock(&frameLock_);
  if (index >= frames_.size()) return false;
  out = frames_[index];
  return true;
}

}  // namespace trox
