/*
 * Caches sent packets and sends them again when the receiver asks for them by sequence number.
 * InputPacket only appends to incoming_ under incomingLock_; ResendArqPacket, under historyLock_,
 * moves those packets to history_, indexes them in bySn_, drops the expired ones and then judges
 * each requested number by age, rate and time since its last resend. One reference per packet
 * travels with it from ring to ring, while the index holds none. Where both locks are needed,
 * historyLock_ is taken first.
 */
#include "transport/trox/nack_response.h"

#include <new>

#include "transport/trox/trox_log.h"
#include "transport/trox/trox_random.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

// Capacities are powers of two, because a slot is found by masking the number with capacity - 1.
constexpr uint32_t kInitialIndexCapacity = 1024;
constexpr uint32_t kMaxIndexCapacity = 65536;
// Requests for packets that matter for no reference are never dropped this
// soon after the stream switched to long-term references.
constexpr uint32_t kLtrfGraceMs = 2001;
// Below this span the rate window is too young to judge a rate.
constexpr uint64_t kRateWindowMinMs = 200;
constexpr uint64_t kRateWindowMaxMs = 1000;
constexpr uint64_t kStatisticsIntervalMs = 1000;

}  // namespace

SeqNumIndex::SeqNumIndex() { Rehash(kInitialIndexCapacity); }

SeqNumIndex::~SeqNumIndex() { delete[] slots_; }

RtpBufferWrapper* SeqNumIndex::Find(uint16_t sn) const {
  // Different numbers can share a slot, so the stored one is compared: with 1024 slots, 5 and 1029
  // both land in slot 5.
  const Slot& slot = slots_[sn & (capacity_ - 1)];
  return slot.wrapper != nullptr && slot.sn == sn ? slot.wrapper : nullptr;
}

bool SeqNumIndex::Put(uint16_t sn, RtpBufferWrapper* wrapper) {
  if (wrapper == nullptr) {
    return false;
  }
  // Another live number in the slot: the numbers cached span more than the
  // table, so it doubles (at 65,536 slots every number has its own).
  while (slots_[sn & (capacity_ - 1)].wrapper != nullptr && slots_[sn & (capacity_ - 1)].sn != sn) {
    if (!Rehash(capacity_ * 2)) {
      return false;
    }
  }
  // Looked up again because Rehash may have replaced the table. After 5, number 1029 doubles 1024
  // slots to 2048 and gets slot 1029. The same number put twice replaces its wrapper and leaves
  // count_ alone.
  Slot& slot = slots_[sn & (capacity_ - 1)];
  if (slot.wrapper == nullptr) {
    ++count_;
  }
  slot.wrapper = wrapper;
  slot.sn = sn;
  return true;
}

void SeqNumIndex::Erase(uint16_t sn, const RtpBufferWrapper* wrapper) {
  Slot& slot = slots_[sn & (capacity_ - 1)];
  if (slot.wrapper != nullptr && slot.wrapper == wrapper && slot.sn == sn) {
    slot.wrapper = nullptr;
    --count_;
  }
}

bool SeqNumIndex::Rehash(uint32_t capacity) {
  if (capacity > kMaxIndexCapacity) {
    return false;
  }
  Slot* slots = new (std::nothrow) Slot[capacity];
  // The old table is untouched up to here, so a failed growth loses no entry.
  if (slots == nullptr) {
    return false;
  }
  for (uint32_t i = 0; i < capacity; ++i) {
    slots[i].wrapper = nullptr;
    slots[i].sn = 0;
  }
  // Numbers that had slots of their own keep them in a larger table.
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (slots_[i].wrapper != nullptr) {
      slots[slots_[i].sn & (capacity - 1)] = slots_[i];
    }
  }
  delete[] slots_;
  slots_ = slots;
  capacity_ = capacity;
  return true;
}

NackResponse::NackResponse(const TroxPacketId& id, platform::os::Clock* clock, RandomFunc random)
    : clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      random_(random != nullptr ? random : &RandomU64),
      packetId_(id) {
  TROX_LOG_ID(kLogInfo, packetId_, "enter");
}

NackResponse::~NackResponse() {
  TROX_LOG_ID(kLogInfo, packetId_, "enter");
  auto drain = [](PacketRing& ring) {
    while (!ring.Empty()) {
      RtpBufferWrapper* wrapper = ring.Front();
      ring.PopFront();
      if (wrapper != nullptr) {
        wrapper->Release();
      }
    }
  };
  // Same order as in ResendArqPacket, which takes the incoming lock while it holds the history
  // lock.
  CriticalSectionLock history(&historyLock_);
  CriticalSectionLock incoming(&incomingLock_);
  drain(incoming_);
  drain(transfer_);
  drain(history_);
}

int32_t NackResponse::SetParams(uint32_t timeoutMs, bool streamType) {
  // A timeout of 1000 ms or less is ignored and the earlier one stays, while the stream type is
  // taken in any case.
  if (timeoutMs > 1000) {
    timeoutMs_ = timeoutMs;
  }
  streamType_ = streamType ? 1 : 0;
  TROX_LOG_ID(kLogInfo, packetId_, "SetParams timeout:%u, streamType:%u", timeoutMs_.load(),
              streamType_.load());
  return 0;
}

void NackResponse::SetPacketDeliverCallback(PacketDeliverCallback* callback) {
  deliverCallback_ = callback;
}

void NackResponse::UpdateRtt(uint32_t rtt, uint32_t availBw) {
  rtt_ = rtt;
  availBw_ = availBw;
  const uint32_t fourRtt = 4u * rtt;
  uint32_t timeout = 0;
  // Picks one of two levels, not a sliding value: for a nonzero stream type an rtt of 700 (2800)
  // gives 1000 ms and an rtt of 800 (3200) gives 3000 ms. The result replaces what SetParams
  // stored.
  if (streamType_ != 0) {
    timeout = fourRtt > 3000 ? 3000 : 1000;
  } else {
    timeout = fourRtt > 6000 ? 6000 : 2000;
  }
  timeoutMs_ = timeout;
  TROX_LOG_ID(kLogInfo, packetId_, "rtt %u, availBw %u, arqTimeoutThreshold %d", rtt, availBw,
              static_cast<int>(timeout));
}

int32_t NackResponse::InputPacket(RtpBufferWrapper* wrapper) {
  if (wrapper == nullptr || wrapper->buffer == nullptr) {
    TROX_LOG_ID(kLogError, packetId_, "rtpPacket is null");
    return 0;
  }
  // This reference belongs to the cache and is dropped on expiry, on a failed insertion or in the
  // destructor.
  wrapper->AddRef();
  RtpPacket* packet = wrapper->buffer;
  const uint64_t now = clock_->NowMs();
  // Stamped before the packet joins the list, since expiry and the age check both count from it.
  packet->storeTimeMs = now;
  if (packet->firstPkt != 0 && IsKeyFramePacket(packet->frameType, packet->frameMark)) {
    TROX_LOG_ID(kLogInfo, packetId_, "Update key ts %u, sn %d", packet->timestamp,
                packet->sequenceNumber);
    keySn_ = packet->sequenceNumber;
    keyTimeMs_ = now;
    // Only leaves a note: the rate window is guarded by historyLock_, which is not held here, so
    // ResendArqPacket carries out the restart.
    windowRestartMs_ = now;
  }
  CriticalSectionLock hold(&incomingLock_);
  if (!incoming_.PushBack(wrapper)) {
    wrapper->Release();  // no memory for the list: this one is not cached
  }
  return 0;
}

void NackResponse::ExpireIncoming() {
  const uint64_t now = clock_->NowMs();
  const uint32_t timeout = timeoutMs_;
  CriticalSectionLock hold(&incomingLock_);
  while (!incoming_.Empty()) {
    RtpBufferWrapper* wrapper = incoming_.Front();
    // Packets are queued in order of storing, so the first one young enough ends the scan. At a
    // timeout of 1000 an age of 999 stays and 1000 goes.
    if (wrapper != nullptr && wrapper->buffer != nullptr &&
        now - wrapper->buffer->storeTimeMs < timeout) {
      break;
    }
    incoming_.PopFront();
    if (wrapper != nullptr) {
      wrapper->Release();
    }
  }
}

void NackResponse::MoveIncomingToHistory() {
  {
    CriticalSectionLock hold(&incomingLock_);
    // The loop below always empties transfer_, so incoming_ gets an empty ring back. Indexing then
    // runs without incomingLock_, and InputPacket waits only for the swap. The caller must hold
    // historyLock_.
    transfer_.Swap(incoming_);
  }
  while (!transfer_.Empty()) {
    RtpBufferWrapper* wrapper = transfer_.Front();
    transfer_.PopFront();
    if (wrapper == nullptr) {
      continue;
    }
    if (wrapper->buffer == nullptr || !bySn_.Put(wrapper->buffer->sequenceNumber, wrapper)) {
      wrapper->Release();
      continue;
    }
    if (!history_.PushBack(wrapper)) {
      // The index owns no reference, so the entry must go before the Release, or Find could return
      // a wrapper already back in the pool.
      bySn_.Erase(wrapper->buffer->sequenceNumber, wrapper);
      wrapper->Release();
    }
  }
}

void NackResponse::ExpireHistory(uint64_t now) {
  const uint32_t timeout = timeoutMs_;
  while (!history_.Empty()) {
    RtpBufferWrapper* wrapper = history_.Front();
    // The wrapper needs no null check, because MoveIncomingToHistory lets no null one into
    // history_.
    if (wrapper->buffer != nullptr && now - wrapper->buffer->storeTimeMs < timeout) {
      break;
    }
    history_.PopFront();
    if (wrapper->buffer != nullptr) {
      // A newer packet with the same number keeps its entry.
      bySn_.Erase(wrapper->buffer->sequenceNumber, wrapper);
    }
    // Comes last: after it the wrapper may carry another packet, and its sequence number would no
    // longer name the right index entry.
    wrapper->Release();
  }
}

uint32_t NackResponse::GetHistorySize() {
  CriticalSectionLock hold(&historyLock_);
  return history_.Size();
}

void NackResponse::GetStatistics(NackResponseStatistics* statistics) {
  if (statistics == nullptr) {
    return;
  }
  // The counters change under this lock too, so the copy is from one moment and not from the
  // middle of a request.
  CriticalSectionLock hold(&historyLock_);
  *statistics = counters_;
}

bool NackResponse::BeDropped(const RtpPacket& packet, uint32_t dropRatio, uint64_t now,
                             uint32_t ltrfStartMs, bool useLtrf, float avgLossRate) {
  if (!useLtrf) {
    return false;
  }
  const int64_t draw = static_cast<int64_t>(random_() % 100u);
  bool drop = false;
  // A draw of 0..99 at or above the ratio keeps the packet, so the share
  // considered for dropping is exactly the ratio and a ratio of 0 never drops.
  if (draw >= static_cast<int64_t>(dropRatio)) {
    drop = false;
  } else if (static_cast<uint32_t>(now) - ltrfStartMs < kLtrfGraceMs) {
    // The 32-bit subtraction stays right when the millisecond count wraps. At 2000 ms after the
    // start the packet is still kept; from 2001 ms on it may be dropped.
    drop = false;
  } else {
    // Even when the draw falls below the ratio, packets marked as long-term reference and those
    // with firstPkt set are kept.
    drop = packet.isMarkLtrf == 0 && packet.firstPkt == 0;
  }
  TROX_LOG_ID(kLogDebug, packetId_,
              "useLtrf:%d, avgLossRate:%.4f, toDrop:%d, rtpPkt->isMarkLtrf:%d, ts:%u",
              useLtrf ? 1 : 0, static_cast<double>(avgLossRate), drop ? 1 : 0, packet.isMarkLtrf,
              packet.timestamp);
  return drop;
}

// Judges one packet, cheapest refusal first: kFail makes the caller end the whole request with -1,
// kSkip passes over this packet only. The caller holds historyLock_, which guards the rate window
// and the counters.
NackResponse::Decision NackResponse::ChooseToResendArqPkt(RtpPacket& packet, uint64_t now) {
  const uint32_t rtt = rtt_;
  const uint32_t availBw = availBw_;
  const bool mainStream = streamType_ != 0;
  uint32_t delayTime = 4u * rtt;
  // Four round trips, held between 1000 and 3000 ms: an rtt of 100 gives 1000, 500 gives 2000 and
  // 900 gives 3000.
  delayTime = delayTime < 1000 ? 1000 : (delayTime > 3000 ? 3000 : delayTime);
  const uint32_t difTime = static_cast<uint32_t>(now - packet.storeTimeMs);
  uint32_t interval = rtt > 30 ? rtt : 30;
  if (mainStream && interval > 400) {
    interval = 400;
  }

  const bool tooOld = mainStream ? difTime > delayTime : difTime > timeoutMs_;
  if (tooOld) {
    ++counters_.timeout;
    TROX_LOG_ID(kLogInfo, packetId_, "timeout, difTime %d, delayTime %d, sn %d",
                static_cast<int>(difTime), static_cast<int>(delayTime), packet.sequenceNumber);
    return Decision::kFail;
  }

  const uint64_t windowAge = now - arqWindowStartMs_;
  if (windowAge >= kRateWindowMinMs) {
    // Bytes times 8 over milliseconds is kbit/s: 50,000 bytes in 400 ms make 1000, which is
    // refused when availBw is 1200, as 70% of that is 840.
    const uint64_t rateKbps = static_cast<uint64_t>(arqBytes_) * 8u / windowAge;
    if (rateKbps > static_cast<uint32_t>(availBw * 0.7)) {
      ++counters_.tooMany;
      TROX_LOG_ID(kLogInfo, packetId_, "Too many arq bw %u, sn %d", availBw, packet.sequenceNumber);
      return Decision::kFail;
    }
    // Reached only while the rate is within budget, so a window over budget is not cleared here;
    // it grows older until its average has fallen far enough.
    if (windowAge > kRateWindowMaxMs) {
      arqBytes_ = 0;
      arqWindowStartMs_ = now;
    }
  }
  // Within a young window: no burst beyond 70% of one second's budget.
  if (availBw * 0.7 * 1000 < static_cast<double>(arqBytes_) * 8) {
    // With availBw 1000 the limit is 700,000 bits, so requests are refused once more than 87,500
    // bytes were sent again in this window.
    ++counters_.tooMany;
    TROX_LOG_ID(kLogInfo, packetId_, "Fast too many arq bw %u, sn %d", availBw,
                packet.sequenceNumber);
    return Decision::kFail;
  }

  // Leaves the last copy a round trip and a tenth to arrive: with an rtt of 100 the next resend
  // needs more than 110 ms.
  if (now - packet.lastResendMs > static_cast<uint64_t>(interval * 1.1)) {
    return Decision::kResend;
  }
  ++counters_.tooSoon;
  return Decision::kSkip;
}

int32_t NackResponse::ResendArqPacket(const uint16_t* sns, uint32_t count, float avgLossRate,
                                      bool useLtrf, uint32_t ltrfStartMs) {
  CriticalSectionLock hold(&historyLock_);
  const uint64_t now = clock_->NowMs();
  ++requestCount_;
  // Must come before the lookups, so that packets sent since the last request can be found, and
  // before the expiry, which walks only history_.
  MoveIncomingToHistory();
  ExpireHistory(now);
  // Reading and clearing in one step makes each noted restart count once. The bytes resent before
  // the key frame then no longer weigh on the budget.
  const uint64_t restart = windowRestartMs_.exchange(0);
  if (restart != 0) {
    arqBytes_ = 0;
    arqWindowStartMs_ = restart;
  }

  // A null list still gets the moving and expiry above, then asks for nothing.
  if (sns == nullptr) {
    count = 0;
  }
  // The share rises with the loss: just above 0.25 it is about 20, at 0.5 it is 60 and at 1.0 it
  // is 80.
  const uint32_t dropRatio =
      avgLossRate > 0.25f ? static_cast<uint32_t>(100.0f - 20.0f / avgLossRate) : 0;
  const int32_t keySn = keySn_;
  const uint64_t keyTime = keyTimeMs_;
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t sn = sns[i];
    // While the key frame is no older than the timeout, requests for numbers before it are passed
    // over. A keySn of -1 means no key frame has been seen.
    if (keySn != -1 && now - keyTime <= timeoutMs_ &&
        SeqNumDiff(sn, static_cast<uint16_t>(keySn)) < 0) {
      ++counters_.beforeKey;
      continue;
    }
    RtpBufferWrapper* wrapper = bySn_.Find(sn);
    if (wrapper == nullptr) {
      ++counters_.notFound;
      return -1;
    }
    RtpPacket* packet = wrapper->buffer;
    if (packet == nullptr ||
        BeDropped(*packet, dropRatio, now, ltrfStartMs, useLtrf, avgLossRate)) {
      TROX_LOG_ID(kLogDebug, packetId_, "Ops! sn %d", sn);
      continue;
    }
    const Decision decision = ChooseToResendArqPkt(*packet, now);
    if (decision == Decision::kFail) {
      return -1;
    }
    if (decision == Decision::kSkip) {
      continue;
    }
    // Read once, so the test and the call use the same pointer. The callback runs under
    // historyLock_ and on the cache's reference; to keep the packet longer it must take its own.
    PacketDeliverCallback* callback = deliverCallback_;
    if (callback != nullptr) {
      callback->DeliverArqPacket(wrapper);
    }
    // Recorded at once, so it counts within this request: the same number listed twice is too soon
    // the second time, and the next packet is judged with these bytes included.
    packet->lastResendMs = now;
    arqBytes_ += packet->length;
    ++counters_.resent;
    TROX_LOG_ID(kLogInfo, packetId_, "Resend rtpSn:%u, rtt %d arqSendByte: %u", sn,
                static_cast<int>(rtt_.load()), arqBytes_);
  }

  if (now - lastStatisticsMs_ >= kStatisticsIntervalMs) {
    lastStatisticsMs_ = now;
    const NackResponseStatistics& c = counters_;
    // Packets refused by BeDropped are in none of the counters, so the sum can be lower than the
    // count of numbers asked for.
    TROX_LOG_ID(kLogInfo, packetId_, "RequestCnt %u, Response %u|%u|%u|%u|%u|%u|%u", requestCount_,
                c.resent + c.beforeKey + c.notFound + c.timeout + c.tooMany + c.tooSoon, c.resent,
                c.beforeKey, c.notFound, c.timeout, c.tooMany, c.tooSoon);
  }
  return 0;
}

}  // namespace trox
