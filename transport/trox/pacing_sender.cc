/*
 * Queues outgoing RTP packets by priority level and lets them leave against each level's
 * bandwidth. The input calls add a packet's bytes to the queued totals, take a reference and
 * append it to the queue of its stream's level; Process later takes packets out, sends what the
 * pacing decision allows and puts the first refused one back. Bytes counted on input come off
 * again on a refused append, a send or a stream clear. Stream configuration calls change a record
 * and then recompute the level sums in CalcBandwidth. Rates and frame statistics advance with
 * sends, so they keep their last values while nothing leaves.
 */
#include "transport/trox/pacing_sender.h"

#include "platform/config_store/wuj_global_cfg.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

// Configuration item: the channel bandwidth (kbit/s) that decides the
// overshoot ratios of non-main levels.
constexpr uint32_t kCfgChannelBandwidth = 2;
// Where the send-information element's sequence, send time and byte count
// sit: after the 12-byte header, the extension head and the element's id and
// frame-class octets (it is always the first element).
constexpr uint32_t kSendInfoOffset = 18;
// Minimum length of a rate window. A window closes at the first packet sent after more than this
// time, so the rates divide by the real elapsed time and not by this constant.
constexpr uint64_t kWindowMs = 1000;
// Compared with <=, so the statistics turn comes once 1000 ms have passed.
constexpr uint64_t kPacingStatisticsIntervalMs = 999;

}  // namespace

PacingSender::PacingSender(uint32_t connectionId, NackPacketEnqueueCallback* nackCallback,
                           platform::os::Clock* clock)
    : clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      connectionId_(connectionId),
      nackCallback_(nackCallback) {
  TROX_LOG_ID(kLogInfo, packetId_, "Enter");
}

PacingSender::~PacingSender() { TROX_LOG_ID(kLogInfo, packetId_, "Enter"); }

void PacingSender::SetPacketId(const TroxPacketId& id) {
  packetId_ = id;
  for (PriorityQueue& queue : queues_) {
    queue.SetPacketId(id);
  }
}

void PacingSender::RegisterOutputCallback(ConnectionOutputCallback* callback) {
  outputCallback_ = callback;
}

void PacingSender::RegisterNotifyCallback(ConnectionNotifyCallback* callback) {
  notifyCallback_ = callback;
}

// May run before or after the streams are configured: the IDR ratio choice is made here from the
// current stream total, and CalcBandwidth makes it again from the stored bw_ whenever that total
// changes.
void PacingSender::SetInitParam(const TroxPacingParams& params) {
  TROX_LOG_ID(kLogInfo, packetId_, "pacing %d, bw %u, maxBw: %u, interval %u",
              static_cast<int>(params.pacing), params.bw, params.maxBw, params.interval);
  notifyIntervalMs_ = params.interval;
  pacingEnabled_ = params.pacing != 0;
  bw_ = params.bw;
  maxBw_ = params.maxBw;
  const uint32_t channel =
      static_cast<uint32_t>(WujGetGlobalInt32CfgWithDefVal(kCfgChannelBandwidth, 0));
  const bool useIdrRatio = totalBandwidth_ >= params.bw;
  for (PriorityQueue& queue : queues_) {
    queue.SetEnabled(pacingEnabled_);
    queue.SetChannelBandwidth(channel);
    queue.SetUseIdrRatio(useIdrRatio);
  }
}

void PacingSender::SetPacingPriorityParams(TroxPacingPriority priority,
                                           const TroxPacingPriorityParams& params) {
  // The unsigned cast also turns a negative value into a large one, so this single comparison
  // rejects both ends of the range.
  if (static_cast<uint32_t>(priority) >= kLevels) {
    TROX_LOG_ID(kLogError, packetId_, "invalid priority, %d", static_cast<int>(priority));
    return;
  }
  queues_[priority].SetParams(params);
  TROX_LOG_ID(kLogInfo, packetId_,
              "priority %d, mode %d, ratio1000 %f, ratio100 %f, ratio10 %f IDRratio %f",
              static_cast<int>(priority), static_cast<int>(params.mode),
              static_cast<double>(params.ratio1000), static_cast<double>(params.ratio100),
              static_cast<double>(params.ratio10), static_cast<double>(params.IDRratio));
}

// Enabling and disabling both reset the record, so bandwidth and priority have to be set after
// this call, not before it.
void PacingSender::SetStreamEnabled(uint32_t index, const TroxPacketId& id, bool enabled) {
  if (!ValidIndex(index)) {
    return;
  }
  TROX_LOG_ID(kLogInfo, packetId_, "enabled %d, stream %u, connection %u", enabled ? 1 : 0,
              static_cast<uint32_t>(id.streamId), id.connectionId);
  // Held through CalcBandwidth, which takes the same lock again; this and the other two stream
  // setters therefore need the lock to be re-entrant.
  CriticalSectionLock config(&configLock_);
  StreamRecord& s = streams_[index];
  s.enabled = enabled ? 1 : 0;
  s.connectionId = id.connectionId;
  s.streamId = static_cast<uint32_t>(id.streamId);
  s.bandwidth = 0;
  s.clearStream = 0;
  s.clearCache = 0;
  s.holdTimestamp = 0;
  s.sendingTimestamp = 0;
  s.priority = 2;
  {
    CriticalSectionLock cache(&cacheLock_);
    s.cachedBytes = 0;
  }
  {
    CriticalSectionLock stats(&statsLock_);
    s.framesInWindow = s.frameRate = s.frames = s.keyFrames = 0;
    s.class1Frames = s.class0Frames = 0;
    s.frameWindowStartMs = s.maxDelayMs = s.avgDelayMs = 0;
    s.delaySumMs = s.sendBitrate = 0;
    for (uint32_t k = 0; k < 3; ++k) {
      inputCounts_[index][k] = outputCounts_[index][k] = 0;
    }
    secondInputs_[index][0] = secondInputs_[index][1] = 0;
    secondBytes_[index] = 0;
  }
  // Recomputed on leaving as well as joining, since a disabled stream must no longer count in its
  // level's sum.
  CalcBandwidth();
}

void PacingSender::SetStreamBandwidth(uint32_t index, uint32_t kbps) {
  if (!ValidIndex(index)) {
    return;
  }
  CriticalSectionLock config(&configLock_);
  StreamRecord& s = streams_[index];
  TROX_LOG_ID(kLogInfo, packetId_, "bandwidth %u, stream %u, connection %u", kbps,
              s.streamId.load(), s.connectionId.load());
  s.bandwidth = kbps;
  CalcBandwidth();
}

void PacingSender::SetStreamPriority(uint32_t index, TroxPacingPriority priority, bool isMain) {
  if (!ValidIndex(index) || static_cast<uint32_t>(priority) >= kLevels) {
    TROX_LOG_ID(kLogError, packetId_, "invalid priority, %d", static_cast<int>(priority));
    return;
  }
  CriticalSectionLock config(&configLock_);
  StreamRecord& s = streams_[index];
  TROX_LOG_ID(kLogInfo, packetId_, "priority %d, isMain %d, stream %u, connection %u",
              static_cast<int>(priority), isMain ? 1 : 0, s.streamId.load(), s.connectionId.load());
  // Applies to packets queued from now on, because the level is looked up when a packet is
  // appended.
  s.priority = priority;
  queues_[priority].SetIsMain(isMain);
  CalcBandwidth();
}

// Sums the bandwidth of the enabled streams per level and overall. With streams of 800 and 400 at
// priority 2 and one of 300 at priority 0, level 2 gets 1200, level 0 gets 300 and the total is
// 1500. The IDR ratio is then used if bw_ is 1500 or less.
void PacingSender::CalcBandwidth() {
  CriticalSectionLock config(&configLock_);
  uint32_t perLevel[kLevels] = {};
  uint32_t total = 0;
  for (const StreamRecord& s : streams_) {
    if (s.enabled) {
      // The modulo keeps the array index within the levels whatever the record holds.
      perLevel[s.priority % kLevels] += s.bandwidth;
      total += s.bandwidth;
    }
  }
  TROX_LOG_ID(kLogInfo, packetId_, "totalBandwidth: %d", static_cast<int>(totalBandwidth_.load()));
  const bool useIdrRatio = total >= bw_;
  for (uint32_t level = 0; level < kLevels; ++level) {
    queues_[level].SetBandwidth(perLevel[level]);
    queues_[level].SetUseIdrRatio(useIdrRatio);
  }
  totalBandwidth_ = total;
}

// Moves the connection total and the stream's share together under one lock. A negative `bytes`
// subtracts: the sum is formed in 64 bits and then narrowed, so 1200 with -500 gives 700.
void PacingSender::AddCached(uint32_t index, int64_t bytes) {
  CriticalSectionLock cache(&cacheLock_);
  cachedBytes_ = static_cast<uint32_t>(cachedBytes_ + bytes);
  streams_[index].cachedBytes = static_cast<uint32_t>(streams_[index].cachedBytes + bytes);
}

// The result is 0 on every path, so it doesn't tell the caller whether the packet was queued.
int32_t PacingSender::InputPacket(RtpBufferWrapper* wrapper) {
  if (outputCallback_.load() == nullptr) {
    return 0;
  }
  if (wrapper == nullptr || wrapper->buffer == nullptr) {
    TROX_LOG_ID(kLogError, packetId_, "rtpPacket is null");
    return 0;
  }
  RtpPacket* packet = wrapper->buffer;
  const uint32_t index = packet->streamIndex;
  if (!ValidIndex(index)) {
    TROX_LOG_ID(kLogError, packetId_, "invalid stream index %u", index);
    return 0;
  }
  // Only the marked packet of a frame gets an entry time; UpdateSendStatistics measures the
  // frame's pacing delay from it.
  if (packet->mark) {
    packet->pacerInTimeMs = clock_->NowMs();
  }
  TROX_LOG_ID(kLogDebug, packetId_, "rtp id %u sn %u ts %u", packet->idStreamId,
              packet->sequenceNumber, packet->timestamp);
  const uint32_t kind = packet->isFec ? kFec : kNormal;
  {
    CriticalSectionLock stats(&statsLock_);
    ++inputCounts_[index][kind];
    ++secondInputs_[index][kind];
  }
  const uint32_t length = packet->length;
  // Counted before the append, because the process thread may take and send the packet as soon as
  // it is queued. Counting afterwards could subtract the bytes before they were added.
  AddCached(index, length);
  // This reference belongs to the queue and is released in ProcessQueue after the send. It is
  // taken before the append for the same reason as the byte count.
  wrapper->AddRef();
  if (!queues_[streams_[index].priority % kLevels].AppendNormal(wrapper)) {
    // The queue refused the packet, so both the byte count and the reference are undone here;
    // nothing else would do it.
    AddCached(index, -static_cast<int64_t>(length));
    wrapper->Release();
  }
  return 0;
}

// Follows InputPacket, but sets no entry time: the packet keeps the one from its first
// transmission, and retransmissions are left out of the frame statistics.
int32_t PacingSender::InputArqPacket(RtpBufferWrapper* wrapper) {
  if (outputCallback_.load() == nullptr) {
    return 0;
  }
  if (wrapper == nullptr || wrapper->buffer == nullptr) {
    TROX_LOG_ID(kLogError, packetId_, "rtpPacket is null");
    return 0;
  }
  RtpPacket* packet = wrapper->buffer;
  const uint32_t index = packet->streamIndex;
  if (!ValidIndex(index)) {
    TROX_LOG_ID(kLogError, packetId_, "invalid stream index %u", index);
    return 0;
  }
  wrapper->AddRef();
  const uint32_t length = packet->length;
  AddCached(index, length);
  {
    CriticalSectionLock stats(&statsLock_);
    // secondInputs_ is not touched here: it has slots for normal and FEC packets only, and kArq
    // would index past its end.
    ++inputCounts_[index][kArq];
  }
  if (!queues_[streams_[index].priority % kLevels].AppendArq(wrapper)) {
    AddCached(index, -static_cast<int64_t>(length));
    wrapper->Release();
  }
  return 0;
}

int32_t PacingSender::InputRtcpPacket(RtpBufferWrapper* wrapper) {
  // Loaded once, so the pointer tested for null is the one called, even if another thread
  // registers a different callback in between.
  ConnectionOutputCallback* output = outputCallback_;
  if (output == nullptr) {
    return 0;
  }
  if (wrapper == nullptr || wrapper->buffer == nullptr) {
    TROX_LOG_ID(kLogError, packetId_, "packet is null");
    return 0;
  }
  // The packet is neither queued nor counted, and no reference is taken, so the caller's reference
  // must last until SendPacket returns.
  RtpPacket* packet = wrapper->buffer;
  TroxPacketInfo info;
  info.data = packet->buffer;
  info.length = packet->length;
  info.length2 = packet->length;
  info.isRtcp = 1;
  info.isRetransmission = 0;
  info.isKeyFrame = 0;
  info.isMain = packet->isMain;
  return output->SendPacket(packet->idConnectionId, packet->idStreamId, info);
}

void PacingSender::Process() {
  // With pacing off the turn ends here: no queue is drained and no status is reported.
  if (!pacingEnabled_) {
    return;
  }
  for (PriorityQueue& queue : queues_) {
    ProcessQueue(queue);
  }
  NotifyProcess();
}

// Sends from one level until its queue is empty or the pacing decision refuses the packet at the
// front.
void PacingSender::ProcessQueue(PriorityQueue& queue) {
  for (;;) {
    // Read anew for each packet, so time spent sending counts towards the slice and the next
    // decision.
    const uint64_t now = clock_->NowMs();
    queue.UpdateSlice(now);
    RtpBufferWrapper* wrapper = nullptr;
    bool isArq = false;
    if (!queue.TakeFront(&wrapper, &isArq)) {
      return;
    }
    RtpPacket* packet = wrapper->buffer;
    if (packet == nullptr) {
      wrapper->Release();  // cannot happen: such wrappers are never queued
      continue;
    }
    if (ValidIndex(packet->streamIndex)) {
      // Recorded before the decision, so it names the packet's frame even when the packet goes
      // back to wait. ClearStreamCache passes it on to tell which frame to spare.
      streams_[packet->streamIndex].sendingTimestamp = packet->timestamp;
    }
    const bool keyFrame = packet->frameMark == 2 || packet->frameMark == 3;
    // A level without bandwidth keeps its packets queued until a stream brings it some. The zero
    // test comes first, so PacingDecide isn't asked in that case.
    if (queue.Bandwidth() == 0 || !queue.PacingDecide(now, keyFrame)) {
      // Returned to the front of the list it came from, with its reference still held, so the
      // sending order stays the same for the next turn.
      queue.PutBackFront(wrapper, isArq);
      return;
    }
    queue.AddSliceBytes(packet->length);
    SendRtpPacket(wrapper, isArq);
    // Gives up the queue's reference, and only now, because SendRtpPacket reads the packet to its
    // end.
    wrapper->Release();
  }
}

void PacingSender::SendRtpPacket(RtpBufferWrapper* wrapper, bool retransmission) {
  if (wrapper == nullptr || wrapper->buffer == nullptr) {
    TROX_LOG_ID(kLogError, packetId_, "rtpPacket is null");
    return;
  }
  RtpPacket* packet = wrapper->buffer;
  const uint16_t sequenceOnEntry = packet->sequenceNumber;
  const uint64_t now = clock_->NowMs();
  if (packet->hasSendInfoExt) {
    // Stamped when the packet actually leaves, retransmissions included.
    sendInfoBytes_ += packet->length;
    // The sequence and byte totals carry no lock: they are touched only here, and this code is
    // reached only through Process on the process thread.
    ++sendInfoSeq_;
    // Sequence at bytes 18-19, time at 20-23, byte total at 24-27, this packet included. The
    // values are cut to their field widths, so the sequence goes from 65535 to 0.
    WriteBigEndian16(packet->buffer + kSendInfoOffset, static_cast<uint16_t>(sendInfoSeq_));
    WriteBigEndian32(packet->buffer + kSendInfoOffset + 2, static_cast<uint32_t>(now));
    WriteBigEndian32(packet->buffer + kSendInfoOffset + 6, static_cast<uint32_t>(sendInfoBytes_));
  }
  if (!retransmission && nackCallback_ != nullptr) {
    // Done before the packet is handed to the output, so it's already in the retransmission cache
    // when a NACK for it can arrive. Retransmissions are skipped because they came from that
    // cache.
    nackCallback_->EnqueueNackPacket(wrapper);
  }
  const bool validIndex = ValidIndex(packet->streamIndex);
  if (validIndex) {
    // The packet leaves the queued totals even when no output callback is set.
    AddCached(packet->streamIndex, -static_cast<int64_t>(packet->length));
    UpdateSendStatistics(*packet, retransmission, now);
  }
  TROX_LOG_ID(kLogDebug, packetId_, "rtp id %u ssrc %u changesn %u to %u ts %u retran %u",
              packet->idStreamId, packet->ssrc, sequenceOnEntry, packet->sequenceNumber,
              packet->timestamp, retransmission ? 1u : 0u);
  ConnectionOutputCallback* output = outputCallback_;
  if (output != nullptr) {
    TroxPacketInfo info;
    info.data = packet->buffer;
    info.length = packet->length;
    info.length2 = packet->length;
    info.isRtcp = 0;
    info.isRetransmission = retransmission ? 1 : 0;
    info.isKeyFrame = packet->isKeyFrame;
    info.isMain = packet->isMain;
    output->SendPacket(packet->idConnectionId, packet->idStreamId, info);
  }
}

void PacingSender::UpdateSendStatistics(const RtpPacket& packet, bool retransmission,
                                        uint64_t now) {
  const uint32_t index = packet.streamIndex;
  CriticalSectionLock stats(&statsLock_);
  ++sentPackets_;
  totalSentBytes_ += packet.length;
  windowBytes_ += packet.length;
  secondBytes_[index] += packet.length;
  // Zero means no window is open yet; the first packet sent starts it.
  if (windowStartMs_ == 0) {
    windowStartMs_ = now;
  }
  if (now - windowStartMs_ > kWindowMs) {
    // Bits divided by milliseconds give kbit/s: 250,000 bytes in 1,250 ms are 2,000,000 / 1,250 =
    // 1,600. The packet that closes the window is counted in it, and the 64-bit factor keeps the
    // product from overflowing.
    sendBitrate_ = static_cast<uint32_t>(windowBytes_ * 8ull / (now - windowStartMs_));
    TROX_LOG_ID(kLogDebug, packetId_, "connectionid %u sendbitrate %u", connectionId_,
                sendBitrate_);
    windowBytes_ = 0;
    windowStartMs_ = now;
  }
  if (retransmission) {
    ++outputCounts_[index][kArq];
  } else if (packet.isFec) {
    ++outputCounts_[index][kFec];
  } else {
    ++outputCounts_[index][kNormal];
    // A frame counts as sent when its marked media packet leaves, so FEC packets and
    // retransmissions never add a frame.
    if (packet.mark) {
      // A packet without an entry time gives a delay of 0 instead of the whole clock value.
      const uint64_t delay = packet.pacerInTimeMs != 0 ? now - packet.pacerInTimeMs : 0;
      UpdateFrameStatistics(streams_[index], packet.frameMark, delay, now);
    }
  }
  RecordStatistics(now);
}

// Needs statsLock_ held by the caller. A frameMark above 3 raises only the overall frame count.
void PacingSender::UpdateFrameStatistics(StreamRecord& s, uint8_t frameMark, uint64_t delay,
                                         uint64_t now) {
  ++s.frames;
  if (frameMark == 2 || frameMark == 3) {
    ++s.keyFrames;
  } else if (frameMark == 1) {
    ++s.class1Frames;
  } else if (frameMark == 0) {
    ++s.class0Frames;
  }
  ++s.framesInWindow;
  s.delaySumMs += static_cast<uint32_t>(delay);
  if (delay > s.maxDelayMs) {
    s.maxDelayMs = delay;
  }
  if (s.frameWindowStartMs == 0) {
    s.frameWindowStartMs = now;
  }
  if (now - s.frameWindowStartMs > kWindowMs) {
    // 31 frames in 1,033 ms give 31,000 / 1,033 = 30. framesInWindow was raised above, so the
    // average below never divides by zero.
    s.frameRate = static_cast<uint32_t>(s.framesInWindow * 1000ull / (now - s.frameWindowStartMs));
    s.avgDelayMs = s.delaySumMs / s.framesInWindow;
    s.framesInWindow = 0;
    s.delaySumMs = 0;
    // Restarts with the window, so a reader gets the largest delay of the running window beside
    // the average of the last closed one.
    s.maxDelayMs = 0;
    s.frameWindowStartMs = now;
  }
}

void PacingSender::RecordStatistics(uint64_t now) {
  if (now - lastStatisticsMs_ <= kPacingStatisticsIntervalMs) {
    return;
  }
  // At least 1000 after the test above, so the bit rate division below is never by zero.
  const uint64_t span = now - lastStatisticsMs_;
  for (uint32_t i = 0; i < kStreams; ++i) {
    const uint32_t* in = inputCounts_[i];
    const uint32_t* out = outputCounts_[i];
    // The counts run on from the time the stream was enabled, so this skips streams that have had
    // no packet at all, not ones that are merely idle.
    if ((in[0] | in[1] | in[2] | out[0] | out[1] | out[2]) == 0) {
      continue;
    }
    StreamRecord& s = streams_[i];
    s.sendBitrate = static_cast<uint32_t>(secondBytes_[i] * 8ull / span);
    // FEC packets per hundred media packets queued since the last turn: 20 FEC to 100 media gives
    // 20. Without media packets the share is 0, which avoids the division.
    const uint32_t fecShare = secondInputs_[i][kNormal] == 0
                                  ? 0
                                  : secondInputs_[i][kFec] * 100u / secondInputs_[i][kNormal];
    uint32_t cached = 0;
    {
      // Taken while the caller holds statsLock_, which fixes the order: statsLock_ first, then
      // cacheLock_. Code holding cacheLock_ must not take statsLock_.
      CriticalSectionLock cache(&cacheLock_);
      cached = s.cachedBytes;
    }
    TROX_LOG_ID(kLogInfo, packetId_,
                "input: %u|%u|%u, output: %u|%u|%u, fec: %u, cached: %u, sendBr: %u, "
                "targetBr: %u, stream %u, connection %u",
                in[0], in[1], in[2], out[0], out[1], out[2], fecShare, cached, s.sendBitrate,
                s.bandwidth.load(), s.streamId.load(), s.connectionId.load());
    // Only the per-interval counts restart; inputCounts_ and outputCounts_ go on.
    secondInputs_[i][0] = secondInputs_[i][1] = 0;
    secondBytes_[i] = 0;
  }
  lastStatisticsMs_ = now;
}

void PacingSender::NotifyProcess() {
  const uint64_t now = clock_->NowMs();
  // The first call only starts the interval, so the first report comes more than notifyIntervalMs_
  // later.
  if (lastNotifyMs_ == 0) {
    lastNotifyMs_ = now;
  }
  if (now - lastNotifyMs_ <= notifyIntervalMs_) {
    return;
  }
  // Advanced before the callback is looked up, so the interval keeps its rhythm while none is
  // registered.
  lastNotifyMs_ = now;
  ConnectionNotifyCallback* notify = notifyCallback_;
  if (notify == nullptr) {
    return;
  }
  TroxPacingStatus status;
  status.connectionId = connectionId_;
  status.targetBandwidth = totalBandwidth_;
  {
    // Keeps the total and the stream shares consistent with each other. The block ends before the
    // callback, so the application is called without this lock.
    CriticalSectionLock cache(&cacheLock_);
    status.cachedBytes = cachedBytes_;
    for (const StreamRecord& s : streams_) {
      if (s.enabled && status.count < kStreams) {
        TroxPacingStreamStatus& entry = status.streams[status.count++];
        entry.streamId = s.streamId;
        entry.bandwidth = s.bandwidth;
        entry.cachedBytes = s.cachedBytes;
      }
    }
  }
  // True when more than 100 ms of data is waiting at the target rate. At 2,000 kbit/s the limit is
  // 200,000 bits, or 25,000 bytes. With a target of 0 any queued byte triggers the warning.
  if (static_cast<uint64_t>(status.cachedBytes) * 8 >
      static_cast<uint64_t>(status.targetBandwidth) * 100) {
    TROX_LOG_ID(kLogWarn, packetId_, "ConnectionId %u targetBandwidth %u cachedDataByte %u",
                connectionId_, status.targetBandwidth, status.cachedBytes);
  }
  notify->NotifyPacingStatus(connectionId_, status);
}

void PacingSender::ClearStreamCache(uint32_t index, bool clearCache, bool clearStream) {
  if (!ValidIndex(index)) {
    return;
  }
  StreamRecord& s = streams_[index];
  s.clearCache = clearCache ? 1 : 0;
  s.clearStream = clearStream ? 1 : 0;
  TROX_LOG_ID(kLogInfo, packetId_, " connectionId %d streamid %d cleareCache %u, clearStream %u",
              static_cast<int>(connectionId_), static_cast<int>(s.streamId.load()),
              clearCache ? 1u : 0u, clearStream ? 1u : 0u);
  // Without clearStream the call only stores and logs the flags; nothing is removed and no
  // notification is sent.
  if (!clearStream) {
    return;
  }
  // Searches the queue of the stream's current level. The callback takes the length it is given
  // off the queued totals, as a send would.
  queues_[s.priority % kLevels].RemoveStreamPackets(
      index, s.sendingTimestamp, s.holdTimestamp,
      [this, index](uint32_t length) { AddCached(index, -static_cast<int64_t>(length)); });
  s.clearStream = 0;
  ConnectionNotifyCallback* notify = notifyCallback_;
  // Sent whether or not packets were found, so the application gets an answer to each clear
  // request.
  if (notify != nullptr) {
    TroxClearStreamCacheInfo info;
    info.connectionId = connectionId_;
    info.streamId = s.streamId;
    info.cleared = 1;
    notify->NotifyClearStreamCache(connectionId_, info);
  }
}

// The two locks are taken one after the other, not nested, so the queued bytes may be from a
// slightly later moment than the send totals.
void PacingSender::GetStatistics(TroxConnectionStatistics& statistics) {
  {
    CriticalSectionLock stats(&statsLock_);
    statistics.totalSentBytes = totalSentBytes_;
    statistics.sentPackets = sentPackets_;
    statistics.sendBitrate = sendBitrate_;
  }
  statistics.targetBandwidth = totalBandwidth_;
  CriticalSectionLock cache(&cacheLock_);
  statistics.cachedBytes = cachedBytes_;
}

void PacingSender::GetStreamPacingStatistics(uint32_t index, TroxPacingCounters& counters,
                                             TroxPacingFrameStatistics& frames) {
  // An invalid index leaves both output structures as the caller passed them.
  if (!ValidIndex(index)) {
    return;
  }
  const StreamRecord& s = streams_[index];
  {
    CriticalSectionLock stats(&statsLock_);
    counters.sendBitrate = s.sendBitrate;
    counters.normalInputs = inputCounts_[index][kNormal];
    counters.fecInputs = inputCounts_[index][kFec];
    counters.arqInputs = inputCounts_[index][kArq];
    counters.normalOutputs = outputCounts_[index][kNormal];
    counters.fecOutputs = outputCounts_[index][kFec];
    counters.arqOutputs = outputCounts_[index][kArq];
    frames.frameRate = s.frameRate;
    frames.frames = s.frames;
    frames.keyFrames = s.keyFrames;
    frames.class1Frames = s.class1Frames;
    frames.class0Frames = s.class0Frames;
    frames.maxDelayMs = s.maxDelayMs;
    frames.avgDelayMs = s.avgDelayMs;
  }
  CriticalSectionLock cache(&cacheLock_);
  counters.cachedBytes = s.cachedBytes;
}

}  // namespace trox
