// The output side of the receive jitter buffer: which frame leaves next,
// when the playout pacing lets it leave, and how it is delivered under each
// policy (frames pushed, packets of complete frames pushed, packets pushed
// in sequence, frames pulled).
#include <algorithm>
#include <cstdio>
#include <new>

#include "transport/recovery/jitter_buffer/jitter_buffer.h"
#include "transport/recovery/jitter_buffer/jitter_pacing.h"
#include "transport/recovery/stream_parse/nal_classify.h"
#include "transport/trox/trox_ext_alloc.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

constexpr int32_t kMaxJitterMs = 2000;
constexpr uint64_t kIntervalWindowMs = 500;
constexpr uint64_t kQuickStepMs = 3;
constexpr uint32_t kQuickMinSpacingMs = 25;
constexpr uint32_t kQuickMaxSpacingMs = 100;
constexpr uint64_t kGapLogMs = 200;
constexpr uint64_t kNoContinuityLogMs = 100;
constexpr uint32_t kKeyFrameType = 1;

// Holds a timestamp as text for the limited log call. The largest 32-bit value has ten digits, so
// it fits with its terminator.
struct TsKey {
  char text[16];
  explicit TsKey(uint32_t ts) { std::snprintf(text, sizeof(text), "%u", ts); }
};

}  // namespace

// Finds the oldest frame not yet output that is newer than the last output in both timestamp and
// sequence, or returns the frame count if there is none. Stale frames are stepped over, not
// removed.
uint32_t JitterBuffer::GetOutputFrame() {
  const uint32_t size = static_cast<uint32_t>(frames_.size());
  uint32_t i = 0;
  for (; i < size; ++i) {
    const Video_Frame& f = frames_[i];
    if (f.output) continue;
    if (lastOutSeq_ >= 0 &&
        (TimestampDiff(f.frame.timestamp, lastOutTs_) <= 0 ||
         SeqNumDiff(f.firstSeq, static_cast<uint16_t>(lastOutSeq_)) <= 0)) {
      continue;
    }
    break;
  }
  if (i == size) return size;
  Video_Frame& c = frames_[i];
  const LastBuiltFrame::Mark built = lastBuilt_.Load();
  if (built.seq >= 0 && !c.built && TimestampDiff(built.ts, c.frame.timestamp) > 0 &&
      SeqNumDiff(static_cast<uint16_t>(built.seq), c.lastSeq) > 0) {
    // The build step passed this frame over: it leaves as a failed frame.
    TROX_LOG_LIMITED(kLogWarn, id_, TsKey(c.frame.timestamp).text, "Ops! Not expected, ts %u",
                     c.frame.timestamp);
    c.built = true;
    c.ok = false;
  }
  return i;
}

// Keeps a running sum over a ring of recent intervals. Entries older than 500 ms go first, and a
// full ring gives up its oldest to make room. The new entry is added before dividing, so the
// divisor is at least 1. Intervals of 30, 40 and 50 give 40.
int32_t JitterBuffer::AverageInterval(uint64_t now, int32_t interval) {
  while (intervalCount_ > 0 && (now - intervals_[intervalHead_].timeMs > kIntervalWindowMs ||
                                intervalCount_ == kIntervalHistory)) {
    intervalSum_ -= intervals_[intervalHead_].interval;
    intervalHead_ = (intervalHead_ + 1) % kIntervalHistory;
    --intervalCount_;
  }
  const uint32_t at = (intervalHead_ + intervalCount_) % kIntervalHistory;
  intervals_[at].timeMs = now;
  intervals_[at].interval = interval;
  ++intervalCount_;
  intervalSum_ += interval;
  return static_cast<int32_t>(intervalSum_ / intervalCount_);
}

int32_t JitterBuffer::PacingInterval(uint32_t protect, const Video_Frame& candidate,
                                     bool& quick) {
  JbPacingInput in;
  in.frameRate = frameRate_;
  in.okWaiting = okWaiting_;
  in.jitter = jitterUsed_;
  in.protect = protect;
  // Video timestamps tick at 90 kHz, so a difference of 3000 is 33 ms. The unsigned subtraction
  // stays right when the timestamp wraps.
  in.spacingMs = lastOutSeq_ >= 0 ? (candidate.frame.timestamp - lastOutTs_) / 90 : 0;
  in.averageRate = averageFrameRate_;
  in.dataChannel = dataChannel_;
  in.quickActive = quickOutput_;
  quick = false;
  // Catching up needs a known frame rate and more complete frames waiting than the protected
  // number; the normal interval leaves quick false.
  if (okWaiting_ > protect && frameRate_ != 0) return JbCatchUpInterval(in, quick);
  return JbNormalInterval(in);
}

// Decides whether the candidate may leave now. The very first call only starts the pacing clock
// and answers no. The caller holds the frame lock, since entries are read and one may be erased.
bool JitterBuffer::CanFrameOut(uint32_t& candidate) {
  const uint64_t now = clock_->NowMs();
  if (pacingOutMs_ == 0) {
    pacingOutMs_ = now;
    return false;
  }
  jitterUsed_ = delay_.MaxValue();
  // Turns jitter into a number of frames to hold back: 200 ms at 30 frames per second gives 6. The
  // result is at least 1, and jitter counts for no more than 2000 ms.
  const uint32_t protect = std::max<uint32_t>(
      1, static_cast<uint32_t>(std::min(jitterUsed_, kMaxJitterMs)) * frameRate_ / 1000);
  bool quick = false;
  const int32_t interval = PacingInterval(protect, frames_[candidate], quick);
  // A frame of parameter sets alone is not shown once the next frame is
  // built: its sets reach the decoder through the depacketiser's cache.
  if (frames_[candidate].onlyParamSet && policy_ == 0 && candidate + 1 < frames_.size() &&
      frames_[candidate + 1].built) {
    Video_Frame& dropped = frames_[candidate];
    // The dropped frame never reaches the accounting in FrameContinuousOutput, so it is taken out
    // of the waiting counts here.
    if (dropped.built && builtWaiting_ > 0) --builtWaiting_;
    if (dropped.ok && okWaiting_ > 0) --okWaiting_;
    if (framesNotOutput_ > 0) --framesNotOutput_;
    ReleaseFrameData(dropped);
    frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(candidate));
  }
  // Taken only after the erase, which shifts the following frame into the same index. The caller's
  // candidate therefore now names that built frame.
  const Video_Frame& c = frames_[candidate];
  const int32_t average = AverageInterval(now, interval);
  bool leave = false;
  if (c.ok) {
    // A key frame that starts or restarts output does not wait for the average interval.
    const uint64_t wait =
        !outputStarted_ && c.frame.frameType == kKeyFrameType ? 0 : static_cast<uint64_t>(average);
    leave = now >= pacingOutMs_ + wait || (quick && now >= pacingOutMs_ + kQuickStepMs) ||
            dataChannel_;
    if (leave) {
      if (quick && frameRate_ != 0) {
        // The frame leaves either way; this only decides the quick flag passed on with it. The
        // spacing is 32 ms at 30 frames per second, while 60 is raised to 25 ms and 5 is cut to
        // 100 ms.
        const uint32_t spacing = std::min(
            kQuickMaxSpacingMs, std::max(kQuickMinSpacingMs, 1000 / (frameRate_ + 1)));
        if (now < lastQuickMs_ + spacing) {
          quickOutput_ = true;
        } else {
          lastQuickMs_ = now;
          quickOutput_ = false;
        }
      } else {
        lastQuickMs_ = now;
        quickOutput_ = false;
      }
      outputStarted_ = true;
    }
  } else if (c.built) {
    // A frame that was built but failed leaves without pacing so that it does not hold up later
    // ones. Clearing the flag lets the next key frame go out without a wait.
    outputStarted_ = false;
    leave = true;
  }
  TROX_LOG_ID(kLogDebug, id_,
              "ts %u, ok %d, interval %d, jitter %d, okNum %d, buildNum %d, frameRate %d, quick "
              "%d, protect %d jbdelaytime %llu framenri %u",
              c.frame.timestamp, c.ok ? 1 : 0, interval, jitterUsed_,
              static_cast<int32_t>(okWaiting_), static_cast<int32_t>(builtWaiting_),
              static_cast<int32_t>(frameRate_), quick ? 1 : 0, static_cast<int32_t>(protect),
              static_cast<unsigned long long>(c.readyTimeMs != 0 ? now - c.readyTimeMs : 0),
              static_cast<uint32_t>(c.frameMark));
  return leave;
}

// Sums the length of long pauses by size. A pause of 650 ms adds 650 to the second bucket, and
// pauses up to 200 ms are not counted. A zero last time means there was no earlier output to
// measure from.
void JitterBuffer::CountOutputGap(uint64_t now) {
  const uint64_t gap = now - lastOutputMs_;
  if (lastOutputMs_ != 0 && gap > kGapLogMs) {
    TROX_LOG_ID(kLogInfo, id_, "Output Frame diftime:%llu, curTime:%llu, lastTime:%llu",
                static_cast<unsigned long long>(gap), static_cast<unsigned long long>(now),
                static_cast<unsigned long long>(lastOutputMs_));
    const uint32_t bucket = gap < 500 ? 0 : gap < 1000 ? 1 : gap < 3000 ? 2 : 3;
    gapBuckets_[bucket] += gap;
    outputGapTotalMs_ += gap;
    ++outputGapCount_;
  }
  lastOutputMs_ = now;
}

// Takes at most one frame out of the buffer. True also covers a failed frame, which is consumed
// without being delivered, so callers have to look at the record's ok. State is advanced under the
// frame lock, and delivery is prepared after it is released.
bool JitterBuffer::FrameContinuousOutput(OutputFrameRecord* out) {
  const uint64_t now = clock_->NowMs();
  OutputFrameRecord record;
  {
    CriticalSectionLock lock(&frameLock_);
    uint32_t candidate = GetOutputFrame();
    if (candidate >= frames_.size()) return false;
    // Under policy 1 a frame goes as soon as it is built, without pacing.
    const bool leave = policy_ == 1 ? frames_[candidate].built : CanFrameOut(candidate);
    if (!leave) return false;
    Video_Frame& f = frames_[candidate];
    if (f.ok) {
      CountOutputGap(now);
      lastOkOutputMs_ = now;
      if (f.readyTimeMs != 0) {
        delaySumMs_ += now - f.readyTimeMs;
        ++delayCount_;
      }
      if (f.frame.markLtrf != 0 && f.frame.ltrfInfo != 0) lastLtrId_ = f.frame.ltrfInfo;
      f.frame.outputInfo = quickOutput_ ? 1 : 0;
      f.frame.rotation = 0;
    }
    // The counters are unsigned, so each is tested before it is lowered; going below zero would
    // turn into a huge number of waiting frames.
    if (f.built && builtWaiting_ > 0) --builtWaiting_;
    if (f.ok && okWaiting_ > 0) --okWaiting_;
    if (framesNotOutput_ > 0) --framesNotOutput_;
    pacingOutMs_ = now;
    lastOutTs_ = f.frame.timestamp;
    lastOutSeq_ = f.lastSeq;
    f.output = true;
    ++outFrames_[f.frameMark & 3];
    ++outFramesTotal_;
    if (policy_ == 3) ++pulledFrames_;
    frameBuild_->SetLastSeqNum(static_cast<uint16_t>(lastOutSeq_));
    // The record must be filled before the entry's data pointer is cleared below, because it
    // carries that pointer on to the kept output.
    record.frame = f.frame;
    record.lastSeq = f.lastSeq;
    record.ok = f.ok;
    if (record.ok && policy_ == 0 && f.frame.data != nullptr) {
      // The built frame's data goes with the kept output, which frees it
      // once the callback has had it; the entry stays for the history.
      f.frame.data = nullptr;
      f.frame.bufferSize = 0;
      f.frame.length = 0;
    }
  }
  if (record.ok) {
    if (policy_ == 1) {
      CriticalSectionLock lock(&packetLock_);
      const uint32_t size = static_cast<uint32_t>(packets_.size());
      uint32_t start = 0;
      // The frame's packets are looked up again by timestamp, since the packet lock was not held
      // meanwhile. If they are gone, nothing is handed on.
      while (start < size && packets_[start]->buffer->timestamp != record.frame.timestamp) {
        ++start;
      }
      if (start < size) OutputPackets(start, RunEnd(start));
    } else if (policy_ == 0 && record.frame.data != nullptr) {
      PendingOutput frame;
      frame.isFrame = true;
      frame.frame = record.frame;
      KeepOutput(frame);
    }
  }
  if (out != nullptr) *out = record;
  return true;
}

// Queues renumbered copies of the packets in the given range, so the held ones stay unchanged.
// Both callers hold the packet lock during the call, because the indexes refer to packets_.
void JitterBuffer::OutputPackets(uint32_t start, uint32_t end) {
  for (uint32_t i = start; i < end; ++i) {
    const RtpPacket& p = *packets_[i]->buffer;
    if (p.frameType == kVideoNalSei) continue;
    void* memory = ExtMalloc(sizeof(RtpPacket));
    if (memory == nullptr) {
      TROX_LOG_ID(kLogError, id_, "ExtMalloc failed, seq %d, ts %u", p.sequenceNumber,
                  p.timestamp);
      continue;
    }
    RtpPacket* copy = new (memory) RtpPacket();
    if (CopyRtpPacket(p, *copy) != 0) {
      ExtFree(memory);
      continue;
    }
    // The number is taken only once a copy exists, so skipped SEI packets and failed copies leave
    // no gap: inputs 10, 11 (SEI) and 12 go out with two consecutive numbers.
    ++outputSeq_;
    TROX_LOG_ID(kLogInfo, id_, "Change seq %d to %d, ts %u", p.sequenceNumber, outputSeq_,
                p.timestamp);
    // Bytes 2 and 3 of an RTP header hold the sequence number, so the raw bytes and the parsed
    // field are changed together.
    WriteBigEndian16(copy->buffer + 2, outputSeq_);
    copy->sequenceNumber = outputSeq_;
    PendingOutput out;
    out.packet.packet = copy;
    out.packet.length = copy->length;
    out.packet.length2 = copy->length;
    out.packet.isMain = mainStream_ ? 1 : 0;
    KeepOutput(out);
  }
}

// Only queues the output, as callers may hold the packet lock. The callbacks run later, from
// DeliverOutput.
void JitterBuffer::KeepOutput(const PendingOutput& output) {
  CriticalSectionLock lock(&outputLock_);
  pendingOutput_.push_back(output);
}

// Frame data comes from new[], while a packet was constructed in ExtMalloc memory and needs its
// destructor run before ExtFree. The pointers are cleared, so a second call does nothing.
void JitterBuffer::FreeOutput(PendingOutput& output) {
  if (output.isFrame) {
    delete[] output.frame.data;
    output.frame.data = nullptr;
  } else if (output.packet.packet != nullptr) {
    output.packet.packet->~RtpPacket();
    ExtFree(output.packet.packet);
    output.packet.packet = nullptr;
  }
}

// A packet passes to the callback for good, but frame data is freed right after the call, so a
// callback has to copy whatever frame data it wants to keep. A packet that no callback took is
// freed here.
void JitterBuffer::HandOutput(PendingOutput& output) {
  output_.Call([&](StreamOutputCallback* callback, bool) {
    if (output.isFrame) {
      callback->OutputFrame(id_, output.frame);
    } else {
      callback->OutputPacket(id_, output.packet);
      output.packet.packet = nullptr;  // the callee's now
    }
  });
  FreeOutput(output);
}

void JitterBuffer::DeliverOutput() {
  for (;;) {
    // One thread hands output over at a time, batch after batch in the
    // order it was kept; a thread finding another at it leaves its own to
    // that one, which looks again before it stops.
    if (delivering_.exchange(true, std::memory_order_acq_rel)) return;
    {
      CriticalSectionLock lock(&outputLock_);
      // Swapping under the lock lets the callbacks run without it, so output can be queued
      // meanwhile. Only the thread that set the flag touches handing_.
      handing_.swap(pendingOutput_);
    }
    for (PendingOutput& o : handing_) HandOutput(o);
    handing_.clear();
    // The flag is cleared before the queue is checked again. In the other order, output queued
    // between the check and the clearing could be left behind, because its own thread saw the flag
    // set and returned.
    delivering_.store(false, std::memory_order_release);
    CriticalSectionLock lock(&outputLock_);
    if (pendingOutput_.empty()) return;
  }
}

// Looks for the newest complete key frame and, if packets are missing before it, moves the output
// position to just ahead of it and discards everything older. Without a gap nothing is changed, as
// the packets can still go out in order.
void JitterBuffer::CheckCompleteKeyFrame() {
  CriticalSectionLock lock(&packetLock_);
  const uint32_t size = static_cast<uint32_t>(packets_.size());
  for (uint32_t i = size; i-- > 0;) {
    const RtpPacket& p = *packets_[i]->buffer;
    if (lastOutSeq_ >= 0 && SeqNumDiff(p.sequenceNumber, static_cast<uint16_t>(lastOutSeq_)) <= 0) {
      return;
    }
    if (p.isKeyFrame == 0) continue;
    const uint32_t start = RunStart(i);
    const uint32_t end = RunEnd(i);
    const uint16_t first = packets_[start]->buffer->sequenceNumber;
    if (lastOutSeq_ >= 0 && SeqNumDiff(first, static_cast<uint16_t>(lastOutSeq_)) <= 0) return;
    int32_t refOutput = 0;
    if (!IsFrameComplete(start, end, false, refOutput)) {
      // Continues with the packet before this run, so the same incomplete frame is not examined
      // once per packet.
      i = start;
      continue;
    }
    if (start == 0) return;  // nothing before the key frame
    const uint16_t base = lastOutSeq_ >= 0 ? static_cast<uint16_t>(lastOutSeq_)
                                           : packets_[0]->buffer->sequenceNumber;
    uint32_t newer = 0;
    for (uint32_t k = start; k-- > 0;) {
      if (SeqNumDiff(packets_[k]->buffer->sequenceNumber, base) > 0) ++newer;
    }
    // Compares the packets held with the distance they should cover. With base 100 and 101, 102
    // and 104 before the key frame, 3 are held where 4 are expected, so there is a gap.
    const int32_t expected = SeqNumDiff(packets_[start - 1]->buffer->sequenceNumber, base);
    if (static_cast<int32_t>(newer) == expected) return;  // contiguous up to the key frame
    const uint16_t newLast = static_cast<uint16_t>(first - 1);
    const uint32_t beforeTs = packets_[start - 1]->buffer->timestamp;
    TROX_LOG_ID(kLogInfo, id_, "Clean Packets from %d to %d.", packets_[0]->buffer->sequenceNumber,
                newLast);
    // These positions move together, so that the key frame's first packet counts as the next in
    // sequence for both output and building.
    lastOutSeq_ = newLast;
    lastBuilt_.Store(newLast, beforeTs);
    lastOutTs_ = beforeTs;
    frameBuild_->SetLastSeqNum(newLast);
    // The list holds plain pointers, so each reference has to be released before its entry is
    // erased.
    for (uint32_t k = 0; k < start; ++k) packets_[k]->Release();
    packets_.erase(packets_.begin(), packets_.begin() + static_cast<std::ptrdiff_t>(start));
    return;
  }
}

// Sends the unbroken run of packets that follows the last output. Before any output, the first
// packet held may start the run; afterwards a missing packet stops output until it arrives or the
// position is moved.
void JitterBuffer::PacketContinuousOutput() {
  const uint64_t now = clock_->NowMs();
  if (continuityMs_ == 0) continuityMs_ = now;
  CriticalSectionLock lock(&packetLock_);
  const uint32_t size = static_cast<uint32_t>(packets_.size());
  uint32_t start = 0;
  while (start < size && lastOutSeq_ >= 0 &&
         SeqNumDiff(packets_[start]->buffer->sequenceNumber,
                    static_cast<uint16_t>(lastOutSeq_)) <= 0) {
    ++start;
  }
  if (start >= size) return;
  const uint16_t first = packets_[start]->buffer->sequenceNumber;
  if (lastOutSeq_ >= 0 && !IsNextSeqNum(static_cast<uint16_t>(lastOutSeq_), first)) {
    // Limits the message to about one per 100 ms while the gap lasts.
    if (now - continuityMs_ > kNoContinuityLogMs) {
      TROX_LOG_ID(kLogError, id_, "No continue time %d, last %d, current %d",
                  static_cast<int32_t>(now - continuityMs_), lastOutSeq_, first);
      continuityMs_ = now;
    }
    return;
  }
  continuityMs_ = now;
  uint32_t end = start + 1;
  while (end < size && IsNextSeqNum(packets_[end - 1]->buffer->sequenceNumber,
                                    packets_[end]->buffer->sequenceNumber)) {
    ++end;
  }
  OutputPackets(start, end);
  const RtpPacket& last = *packets_[end - 1]->buffer;
  lastOutSeq_ = last.sequenceNumber;
  // The newest frame lying wholly before the run's last frame.
  uint32_t builtTs = lastBuilt_.Load().ts;
  // For a run with timestamps A, A, B, B this picks A, as more packets of B may still come. A run
  // with a single timestamp keeps the earlier value.
  for (uint32_t k = end - 1; k-- > start;) {
    if (packets_[k]->buffer->timestamp != last.timestamp) {
      builtTs = packets_[k]->buffer->timestamp;
      lastOutTs_ = builtTs;
      break;
    }
  }
  lastBuilt_.Store(last.sequenceNumber, builtTs);
  frameBuild_->SetLastSeqNum(last.sequenceNumber);
}

// Tries the normal build first and forces a frame out only when that yields nothing. The
// structure-based step is left out for RERS.
void JitterBuffer::BuildStep() {
  int32_t refOutput = 0;
  if (!BuildFrame(false, 0, refOutput)) {
    if (!FrameForceOut4KeyOrUseLtrf(refOutput) && fecType_ != TROX_FEC_RERS) {
      FrameForceOut4Structure(refOutput);
    }
  }
}

// Returns 1 with a frame, 0 when none is ready, -1 under another policy and -2 when the build
// fails. After -2 the frame already counts as output, so the next call moves on to a later one.
int32_t JitterBuffer::GetFrame(TroxFrameInfo& frame) {
  if (policy_ != 3) {
    TROX_LOG_ID(kLogError, id_, "Not supported, policy %d", policy_);
    return -1;
  }
  if (frameBuild_ == nullptr) return 0;
  BuildStep();
  OutputFrameRecord record;
  // Failed frames are passed over here. Each successful call marks one frame as output, so the
  // loop advances until a good frame is found or none may leave.
  do {
    if (!FrameContinuousOutput(&record)) return 0;
  } while (!record.ok);
  frame.timestamp = record.frame.timestamp;
  frame.frameFlags = record.frame.frameFlags;
  frame.frameType = record.frame.frameType;
  frame.rotation = 0;
  frame.outputInfo = quickOutput_ ? 1 : 0;
  frame.markLtrf = record.frame.markLtrf;
  frame.ltrfInfo = lastLtrId_;
  // Stays at -1 if the frame's packets are no longer held, so that case is reported as a failed
  // build as well.
  int32_t built = -1;
  {
    CriticalSectionLock lock(&packetLock_);
    const uint32_t size = static_cast<uint32_t>(packets_.size());
    uint32_t start = 0;
    while (start < size && packets_[start]->buffer->timestamp != record.frame.timestamp) ++start;
    if (start < size) {
      const uint32_t end = RunEnd(start);
      const PacketRun run{packets_.data() + start, end - start};
      built = frameBuild_->BuildFrame(run, frame, true);
    }
  }
  if (built != 0) {
    TROX_LOG_ID(kLogError, id_, "Build failed ts %u", record.frame.timestamp);
    return -2;
  }
  TROX_LOG_ID(kLogDebug, id_, "Get frame ts %u, okNum %d, buildNum %d", frame.timestamp,
              static_cast<int32_t>(okWaiting_), static_cast<int32_t>(builtWaiting_));
  return 1;
}

}  // namespace trox
