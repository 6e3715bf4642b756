/*
 * Turns each received packet into running loss, delay, jitter and rate state, and condenses that
 * state when a period ends. IncomingPacket works in a fixed order, because the lost map has to
 * compare the new packet with lastSeq_ and lastSendMs_ before the delay step advances them.
 * CheckPeriod and IsPeriodEnded share PeriodDue and, once it answers true, run UpdateNetStatistics
 * on the sample ring and the lost map. FilterNackList consults the same lost map under its own
 * lock, and the jitter reaches it through an atomic. Abnormal input, or a main stream period
 * without packets, makes the next packet a first packet again.
 */
#include "transport/recovery/stats/net_statistics.h"

#include <algorithm>
#include <functional>

#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

constexpr int64_t kJitterHorizonMs = 5000;
constexpr int32_t kMaxNetJitterMs = 5000;
constexpr int64_t kLostEntryMaxAgeMs = 15000;
constexpr int32_t kInvalidSsrcMaxAgeMs = 5000;

// Copies from the old end towards the new one, so no value is overwritten before it has moved.
// Entry 0 is left as it was, so a figure the new period cannot compute simply repeats the previous
// one.
template <typename T>
void ShiftOne(T (&values)[kNetHistoryLength]) {
  for (uint32_t i = kNetHistoryLength - 1; i > 0; --i) values[i] = values[i - 1];
}

template <typename T>
void FillFromNewest(T (&values)[kNetHistoryLength]) {
  for (uint32_t i = 1; i < kNetHistoryLength; ++i) values[i] = values[0];
}

// Arrival times are steady ms; a clock that steps back reads as no time.
int64_t Elapsed(uint64_t later, uint64_t earlier) {
  // Both branches subtract the smaller number from the larger, so the unsigned difference cannot
  // wrap. A step back gives a negative result: Elapsed(100, 130) is -30, which fails the callers'
  // "at least this old" tests just as a short time would.
  return later >= earlier ? static_cast<int64_t>(later - earlier)
                          : -static_cast<int64_t>(earlier - later);
}

int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

// The virtual call in the body runs this class's ResetHistories even when a derived object is
// being built, since the derived part does not exist yet.
NetStatistics::NetStatistics(platform::os::Clock* clock)
    : clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  ResetHistories();
}

NetStatistics::~NetStatistics() {
  TROX_LOG_ID(3, packetId_, "enter");
  {
    CriticalSectionLock lock(&lostLock_);
    ClearLostMap();
  }
  {
    CriticalSectionLock lock(&invalidLock_);
    for (InvalidSsrcEntry& e : invalid_) e = InvalidSsrcEntry();
    invalidLive_ = 0;
  }
  TROX_LOG_ID(3, packetId_, "leave");
}

void NetStatistics::SetStreamAttr(bool isSubStream, const TroxPacketId& id) {
  CriticalSectionLock lock(&stateLock_);
  isSubStream_ = isSubStream;
  packetId_ = id;
}

// Counts the packet, then hands it through the burst, lost map, delay, jitter and sanity steps,
// all under the state lock.
void NetStatistics::IncomingPacket(uint64_t arrivalMs, const RTPHeader& header) {
  CriticalSectionLock lock(&stateLock_);
  const uint16_t seq = useRtpSeq_ ? header.sequenceNumber : header.sendInfoSeq;
  const uint32_t sendTime = header.sendTimeMs;
  const uint64_t bits = static_cast<uint64_t>(header.length) * 8;
  totalBits_ += bits;
  ++totalPackets_;
  ++periodPackets_;
  periodBits_ += bits;
  ++burstPackets_;

  // A first packet has nothing to be compared with. It enters the totals and the period counters
  // above, but gives no delay sample, jitter or loss.
  if (!haveLast_) {
    FirstPacket(arrivalMs, seq, header);
    return;
  }
  // AddDelaySample overwrites these three members for a packet in order, so CheckSanity needs the
  // values from before this packet.
  const uint16_t prevSeq = lastSeq_;
  const uint32_t prevSend = lastSendMs_;
  const uint64_t prevArrival = lastArrivalMs_;

  UpdateBurst(arrivalMs, bits);
  // The send time and byte counter move forward together and only for a later send time, so a
  // reordered packet cannot pull the pair back and distort the send rate.
  if (header.hasSendInfo != 0 && TimestampDiff(sendTime, sendInfoTimeMs_) > 0) {
    sendInfoTimeMs_ = sendTime;
    sendInfoBytes_ = header.byteCount;
  }
  // The answer is true only for a resend that fills a known gap. Its late arrival says nothing
  // about the network's delay, so the next two steps keep it out of their figures.
  const bool retransmission = UpdateLostMap(arrivalMs, seq, header);
  AddDelaySample(arrivalMs, seq, sendTime, header, retransmission);
  UpdateNetJitter(arrivalMs, sendTime, retransmission);
  CheckSanity(arrivalMs, seq, sendTime, header, prevSeq, prevSend, prevArrival);
}

// Sets the baselines that later packets are measured against. It also runs after a restart, which
// is why the sample ring is emptied here and not in ReinitForAbnormal.
void NetStatistics::FirstPacket(uint64_t a, uint16_t seq, const RTPHeader& header) {
  TROX_LOG_ID(3, packetId_, "Receive first packet");
  relDelay_ = 0;
  samplePackets_ = 0;
  sampleSumClamped_ = 0;
  sampleSumRelative_ = 0;
  for (Sample& s : ring_) s = Sample();
  ringIndex_ = 0;
  haveLast_ = true;
  lastSendMs_ = header.sendTimeMs;
  lastArrivalMs_ = a;
  lastSeq_ = seq;
  lastSampleMs_ = a;
  periodStarted_ = true;
  periodStartMs_ = a;
  lossWindowMs_ = 0;
  if (header.hasSendInfo != 0) {
    hasSendInfo_ = true;
    sendInfoTimeMs_ = header.sendTimeMs;
    sendInfoBytes_ = header.byteCount;
    // Unused slots get the first packet's counter and send time, so when UpdateRates reaches back
    // past the real samples it measures from the start of the stream and not from zero.
    for (Sample& s : ring_) {
      s.sendTimeMs = sendInfoTimeMs_;
      s.byteCount = sendInfoBytes_;
    }
  }
}

void NetStatistics::UpdateBurst(uint64_t a, uint64_t bits) {
  if (isSubStream_) subStreamSeen_ = true;
  // A burst ends after 30 ms of silence or once it is 500 ms long. The packet that shows this
  // becomes the start of the next one.
  if (Elapsed(a, burstLastMs_) >= 30 || Elapsed(a, burstStartMs_) >= 500) {
    for (uint32_t i = kBurstHistory - 1; i > 0; --i) {
      burstRate_[i] = burstRate_[i - 1];
      burstStart_[i] = burstStart_[i - 1];
    }
    const int64_t duration = Elapsed(burstLastMs_, burstStartMs_);
    // The duration test also guards the division. Bits per millisecond are kbit/s, the unit of the
    // other rates.
    if (duration > 0 && burstPackets_ >= 4) {
      burstRate_[0] = static_cast<uint32_t>(std::min<uint64_t>(
          burstBits_ / static_cast<uint64_t>(duration), UINT32_MAX));
    }
    burstStart_[0] = burstStartMs_;
    burstStartMs_ = a;
    burstBits_ = 0;
    burstPackets_ = 0;
  } else {
    burstBits_ += bits;
  }
  burstLastMs_ = a;
}

// Sorts the packet by its distance from the newest number: a duplicate changes nothing, an older
// number may close a gap, the next number is normal, and a larger step opens a gap. Returns true
// only for a resend of a number in the map.
bool NetStatistics::UpdateLostMap(uint64_t a, uint16_t seq, const RTPHeader& header) {
  CriticalSectionLock lock(&lostLock_);
  const int32_t d = SeqNumDiff(seq, lastSeq_);
  if (d == 0) {
    TROX_LOG_ID(2, packetId_, "Ops! The interval of seq is 0. packetNetSn:%u, isStream %d",
                seq, useRtpSeq_ ? 1 : 0);
    return false;
  }
  if (d < 0) {
    const int32_t at = FindLost(seq);
    if (at < 0) return false;
    LostEntry& e = lost_[(lostHead_ + static_cast<uint32_t>(at)) % kLostMapCapacity];
    // With send information, e.sendTimeMs is the send time of the packet that revealed the gap. If
    // that was 1000, a missing packet stamped 990 was only overtaken on the way, while one stamped
    // 1080 was sent again.
    const bool retransmission =
        header.hasSendInfo != 0
            ? TimestampDiff(header.sendTimeMs, e.sendTimeMs) > 0
            : TimestampDiff(header.sendTimeMs, lastSendMs_) < GetNetJitter();
    if (retransmission) {
      // The entry stays in the map after a resend: the network did lose the packet, so it still
      // counts in the loss window.
      e.repaired = true;
      TROX_LOG_ID(4, packetId_, "NACK packetSN:%u, lastSN:%u, delay time:%d", seq, lastSeq_,
                  ClampToInt32(Elapsed(a, e.lossTimeMs)));
      return true;
    }
    // A reordered packet was never lost, so it is taken off the loss count. If the period has
    // ended since, its count already sits in history entry 0 and is corrected there.
    if (periodLost_ > 0) {
      --periodLost_;
    } else if (h_.lostCount[0] > 0) {
      --h_.lostCount[0];
    }
    EraseLostAt(static_cast<uint32_t>(at));
    return false;
  }
  if (d == 1) return false;

  // A gap: every number between the last one and this one is missing. A
  // gap wider than the map keeps entries for its newest numbers only; the
  // older ones are counted lost without an entry.
  const uint32_t missing = static_cast<uint32_t>(d - 1);
  const uint32_t tracked = std::min(missing, kLostMapCapacity);
  // Example: last 100 and now 105 gives missing = 4 and entries for 101 to 104. With 1500 missing,
  // 476 are counted at once and the loop runs from i = 477 to 1500, which is exactly the map's
  // capacity.
  uint32_t lost = missing - tracked;
  for (uint32_t i = missing - tracked + 1; i <= missing; ++i) {
    // The cast wraps the number: 65534 + 3 becomes 1.
    const uint16_t n = static_cast<uint16_t>(lastSeq_ + i);
    // The number did arrive, under an SSRC that matched no stream, so it is neither stored nor
    // counted as lost.
    if (CheckLostPacketByInvalidSsrc(n)) continue;
    LostEntry e;
    e.seq = n;
    e.lastSeqBeforeGap = lastSeq_;
    // The loss is dated to the last arrival before the gap, the earliest moment the packet can
    // have gone missing. NACK waits and the loss window measure age from here.
    e.lossTimeMs = lastArrivalMs_;
    e.sendTimeMs = header.sendTimeMs;
    e.live = true;
    InsertLost(e);
    ++lost;
  }
  CleanLostPacketByInvalidSsrc();
  if (lost > 0) {
    periodLost_ += lost;
    if (useRtpSeq_) {
      TROX_LOG_ID(3, packetId_, "lost packets begin:%u, last:%u, lostSize:%u",
                  static_cast<uint16_t>(lastSeq_ + 1), static_cast<uint16_t>(seq - 1), lost);
      totalLost_ += lost;
      // Within 1000 ms of the window's start the largest gap is kept; a later gap opens a new
      // window and replaces the value even when it is smaller.
      if (Elapsed(a, lostBurstWindowMs_) > 1000) {
        lostBurstWindowMs_ = a;
        maxLostBurst_ = lost;
      } else {
        maxLostBurst_ = std::max(maxLostBurst_, lost);
      }
    }
  }
  return false;
}

// Adds the change in one-way delay to a running sum. If packets sent 20 ms apart arrive 25 ms
// apart, c is 5 and the relative delay grows by 5. No clock synchronisation is needed, since only
// differences are used.
void NetStatistics::AddDelaySample(uint64_t a, uint16_t seq, uint32_t sendTime,
                                   const RTPHeader& header, bool retransmission) {
  const int64_t at = Elapsed(a, lastArrivalMs_);
  const int64_t st = TimestampDiff(sendTime, lastSendMs_);
  const int64_t c = at - st;
  const int64_t r = relDelay_ + c;
  const int64_t k = (c >= -10 && c <= 10) ? c : 10;
  // An older packet must not become the reference, or the next packet in order would look like a
  // gap.
  if (SeqNumDiff(seq, lastSeq_) >= 0) {
    lastSendMs_ = sendTime;
    lastArrivalMs_ = a;
    lastSeq_ = seq;
    relDelay_ = r;
  }
  if (!retransmission) {
    ++samplePackets_;
    sampleSumRelative_ += r;
    sampleSumClamped_ += k;
  }
  const int64_t sinceSample = Elapsed(a, lastSampleMs_);
  // A sample closes with the first packet at least 50 ms after the last one, so its length varies:
  // 400 ms of silence gives one sample of 400 ms. Readers therefore add up durationMs and do not
  // count slots.
  if (sinceSample >= 50) {
    Sample& s = ring_[ringIndex_];
    s.packets = samplePackets_;
    s.durationMs = static_cast<uint32_t>(std::min<int64_t>(sinceSample, UINT32_MAX));
    s.byteCount = header.hasSendInfo != 0 ? header.byteCount : sendInfoBytes_;
    s.sendTimeMs = header.hasSendInfo != 0 ? header.sendTimeMs : sendInfoTimeMs_;
    s.sumClamped = sampleSumClamped_;
    s.sumRelative = sampleSumRelative_;
    ringIndex_ = (ringIndex_ + 1) % kSampleRingSize;
    samplePackets_ = 0;
    sampleSumClamped_ = 0;
    sampleSumRelative_ = 0;
    lastSampleMs_ = a;
  }
}

void NetStatistics::ResetJitterState() {
  jitterInit_ = false;
  jLastArrivalMs_ = 0;
  jLastSendMs_ = 0;
  for (TimedValue& v : jRing_) v = TimedValue();
  for (TimedValue& v : jMaxRing_) v = TimedValue();
  jCount_ = jIndex_ = jMaxCount_ = jMaxIndex_ = 0;
  jDecayMs_ = 0;
  maxJ_ = smoothJ_ = 0;
  netJitter_.store(0, std::memory_order_relaxed);
}

// Works in two stages: the change in delay between neighbouring packets enters a first ring, and
// the maximum of that ring enters a second. The published jitter is a slowly falling peak drawn
// from the second ring.
void NetStatistics::UpdateNetJitter(uint64_t a, uint32_t sendTime, bool retransmission) {
  // There is no return here: the first call goes on with a change of 0 against itself.
  if (!jitterInit_) {
    ResetJitterState();
    jitterInit_ = true;
    jLastArrivalMs_ = a;
    jLastSendMs_ = sendTime;
    jDecayMs_ = a;
  }
  if (retransmission) {
    TROX_LOG_ID(4, packetId_, "Retransmitted packet, skip processing");
    return;
  }
  // Packets sent 20 ms apart that arrive 30 ms or 10 ms apart both give a change of 10.
  int64_t change = Elapsed(a, jLastArrivalMs_) - TimestampDiff(sendTime, jLastSendMs_);
  if (change < 0) change = -change;

  // Newest |delay change| of the last 5 s; the largest one is consumed
  // (replaced by the smallest) so that a single spike feeds the window
  // maximum once.
  if (jCount_ == kJitterRingSize) {
    jIndex_ = (jIndex_ + 1) % kJitterRingSize;
    --jCount_;
  }
  jRing_[(jIndex_ + jCount_) % kJitterRingSize] = {a, change};
  ++jCount_;
  while (jCount_ > 0 && Elapsed(a, jRing_[jIndex_].arrivalMs) >= kJitterHorizonMs) {
    jIndex_ = (jIndex_ + 1) % kJitterRingSize;
    --jCount_;
  }
  int64_t windowMax = 0;
  // With 3, 40 and 5 in the ring, windowMax is 40 and its slot becomes 3, so the next packet finds
  // 5 as the maximum unless it brings a larger change itself.
  if (jCount_ > 0) {
    uint32_t maxAt = jIndex_;
    int64_t windowMin = jRing_[jIndex_].value;
    for (uint32_t i = 0; i < jCount_; ++i) {
      const uint32_t at = (jIndex_ + i) % kJitterRingSize;
      if (jRing_[at].value > jRing_[maxAt].value) maxAt = at;
      windowMin = std::min(windowMin, jRing_[at].value);
    }
    windowMax = jRing_[maxAt].value;
    jRing_[maxAt].value = windowMin;
  }
  if (jMaxCount_ == kJitterMaxRingSize) {
    jMaxIndex_ = (jMaxIndex_ + 1) % kJitterMaxRingSize;
    --jMaxCount_;
  }
  jMaxRing_[(jMaxIndex_ + jMaxCount_) % kJitterMaxRingSize] = {a, windowMax};
  ++jMaxCount_;
  while (jMaxCount_ > 0 && Elapsed(a, jMaxRing_[jMaxIndex_].arrivalMs) >= kJitterHorizonMs) {
    jMaxIndex_ = (jMaxIndex_ + 1) % kJitterMaxRingSize;
    --jMaxCount_;
  }
  jLastArrivalMs_ = a;
  jLastSendMs_ = sendTime;
  if (jMaxCount_ == 0) {
    TROX_LOG_ID(4, packetId_, "No jitter data available, skip processing");
    return;
  }

  // The fifth largest window maximum: robust against a few outliers.
  int64_t values[kJitterMaxRingSize];
  for (uint32_t i = 0; i < jMaxCount_; ++i) {
    values[i] = jMaxRing_[(jMaxIndex_ + i) % kJitterMaxRingSize].value;
  }
  int64_t sample;
  if (jMaxCount_ < 5) {
    sample = *std::min_element(values, values + jMaxCount_);
  } else {
    // Only position 4 needs to be right, so a full sort is avoided. Of 90, 80, 30, 20, 10 and 5
    // the sample is 10. With fewer than five values the smallest is taken instead.
    std::nth_element(values, values + 4, values + jMaxCount_, std::greater<int64_t>());
    sample = values[4];
  }
  maxJ_ = std::max(maxJ_, sample);
  smoothJ_ = (sample + 9 * smoothJ_) / 10;
  // The peak gives up a tenth of its distance to the smoothed value: 200 over 100 becomes 190.
  // This happens after more than a second, or whenever the ring holds 50 or 100 entries, so with a
  // full ring it happens on every packet.
  if (jMaxCount_ % 50 == 0 || Elapsed(a, jDecayMs_) > 1000) {
    jDecayMs_ = a;
    if (maxJ_ > smoothJ_) maxJ_ -= (maxJ_ - smoothJ_) / 10;
  }
  netJitter_.store(static_cast<int32_t>(std::min<int64_t>(maxJ_, kMaxNetJitterMs)),
                   std::memory_order_relaxed);
}

// Looks for jumps in send time or sequence number. Six in a row set abnormal_, which ends the
// period at the next check and restarts the statistics; one normal packet in between resets the
// count.
void NetStatistics::CheckSanity(uint64_t a, uint16_t seq, uint32_t sendTime,
                                const RTPHeader& header, uint16_t prevSeq,
                                uint32_t prevSend, uint64_t prevArrival) {
  const int32_t sn = SeqNumDiff(seq, prevSeq);
  const int32_t st = TimestampDiff(sendTime, prevSend);
  if (st > 5000 || sn >= 65) {
    TROX_LOG_ID(3, packetId_,
                "Ops! sendTime_interval:%d, netSnInterval:%d, packetNetSn:%u, m_lastPacketSn %u!",
                st, sn, seq, prevSeq);
    if (++abnormalCount_ >= 6) abnormal_ = true;
    return;
  }
  abnormalCount_ = 0;
  const int32_t at = ClampToInt32(Elapsed(a, prevArrival));
  if (st >= 0 && static_cast<int64_t>(at) > static_cast<int64_t>(st) + 200) {
    TROX_LOG_ID(2, packetId_,
                "recv block, ssrc 0x%x, arrivalInterval %d, sendInterval %d, ts %u, seq %d",
                header.ssrc, at, st, header.timestamp, seq);
  }
  if (st >= 351) {
    TROX_LOG_ID(2, packetId_,
                "send block, ssrc 0x%x, arrivalInterval %d, sendInterval %d, ts %u, seq %d",
                header.ssrc, at, st, header.timestamp, seq);
  }
}

// Decides whether the period is over and, if so, starts the next one at nowMs. A true answer must
// be followed by UpdateNetStatistics, because the counters still hold the old period.
bool NetStatistics::PeriodDue(uint64_t nowMs) {
  if (!haveLast_ || !periodStarted_) return false;
  // A clock behind the period start reads as no time passed.
  if (nowMs <= periodStartMs_) return false;
  const uint64_t duration = nowMs - periodStartMs_;
  bool ended = abnormal_ || duration >= 1001;
  // After 500 ms a period may end early if it already has enough data: any packet for a
  // sub-stream, otherwise more than half of the previous period's packets. With 100 before, 51 are
  // enough.
  if (!ended && duration > 500) {
    ended = subStreamSeen_ ? periodPackets_ >= 1
                           : static_cast<uint64_t>(periodPackets_) * 2 > h_.recvPackets[0];
  }
  if (!ended) return false;
  periodDurationMs_ = static_cast<uint32_t>(std::min<uint64_t>(duration, UINT32_MAX));
  periodStartMs_ = nowMs;
  lastCheckMs_ = nowMs;
  return true;
}

void NetStatistics::CheckPeriod() {
  const uint64_t now = clock_->NowMs();
  CriticalSectionLock lock(&stateLock_);
  if (PeriodDue(now)) UpdateNetStatistics();
}

bool NetStatistics::IsPeriodEnded(uint64_t nowMs) {
  CriticalSectionLock lock(&stateLock_);
  if (!PeriodDue(nowMs)) return false;
  UpdateNetStatistics();
  return true;
}

void NetStatistics::UpdateNetStatistics() {
  // Saved first, because the restart below clears periodPackets_.
  lastPeriodPackets_ = periodPackets_;
  if (abnormal_ || (periodPackets_ == 0 && !isSubStream_)) {
    TROX_LOG_ID(3, packetId_, "m_isInitForAbnormalCount: %d , m_windowReceiveCount : %u",
                abnormal_ ? 1 : 0, periodPackets_);
    ReinitForAbnormal();
    return;
  }
  // Must come before any entry 0 is written, or the previous period's values would be lost.
  ShiftHistories();

  // Delay: the newest samples until they cover enough time to outlast the
  // jitter with a useful number of packets.
  const int32_t netJitter = GetNetJitter();
  uint64_t packets = 0;
  uint64_t duration = 0;
  int64_t sumClamped = 0;
  int64_t sumRelative = 0;
  for (uint32_t i = 1; i <= 200; ++i) {
    const Sample& s = ring_[(ringIndex_ + kSampleRingSize - i) % kSampleRingSize];
    packets += s.packets;
    duration += s.durationMs;
    sumClamped += s.sumClamped;
    sumRelative += s.sumRelative;
    // A jitter of 200 ms asks for more than 600 ms of samples and at least 30 packets. On a sparse
    // stream the 10 s limit ends the search.
    if ((duration >= 500 && duration > 3 * static_cast<uint64_t>(netJitter) && packets > 29) ||
        duration > 10000) {
      break;
    }
  }
  if (packets > 0) {
    const int64_t n = static_cast<int64_t>(packets);
    h_.aveDelay[0] = ClampToInt32(sumRelative / n);
    h_.curDelay[0] = ClampToInt32((sumClamped + n / 2) / n);
  } else {
    h_.aveDelay[0] = h_.aveDelay[1];
    h_.curDelay[0] = h_.curDelay[1];
  }
  h_.netJitter[0] = netJitter;

  // Loss comes before rates, since the send rate may be estimated from the new loss rate, and both
  // come before FillFirstPeriod, which copies their results.
  UpdateLoss();
  UpdateRates();
  // An empty entry 1 means that no earlier period had packets. The older entries then take this
  // period's values, so averages over the history are not pulled towards zero.
  if (h_.recvPackets[1] == 0) FillFirstPeriod();

  periodBits_ = 0;
  periodPackets_ = 0;
  periodDurationMs_ = 0;
  periodLost_ = 0;
}

// Walks the sample ring from newest to oldest. The skipped part gives late packets as long as the
// jitter to arrive before their numbers are judged lost. If the whole ring covers less than that,
// the result has skipReached false and a zero length.
NetStatistics::LossWindow NetStatistics::ComputeLossWindow() const {
  LossWindow w;
  const uint64_t netJitter = static_cast<uint64_t>(std::max(GetNetJitter(), 0));
  uint64_t skipped = 0;
  uint32_t i = 1;
  for (; i <= kSampleRingSize && skipped < netJitter; ++i) {
    skipped += ring_[(ringIndex_ + kSampleRingSize - i) % kSampleRingSize].durationMs;
  }
  w.skipReached = skipped >= netJitter;
  if (!w.skipReached) return w;
  uint64_t duration = 0;
  uint64_t packets = 0;
  for (uint32_t taken = 0; taken < 200 && i <= kSampleRingSize; ++taken, ++i) {
    const Sample& s = ring_[(ringIndex_ + kSampleRingSize - i) % kSampleRingSize];
    duration += s.durationMs;
    packets += s.packets;
    if ((duration >= 500 && packets > 49) || duration >= 5000) break;
  }
  w.durationMs = static_cast<uint32_t>(std::min<uint64_t>(duration, UINT32_MAX));
  w.packets = static_cast<uint32_t>(std::min<uint64_t>(packets, UINT32_MAX));
  return w;
}

// Walks from the newest entry to the oldest. Repaired entries count as lost too, while reordered
// packets are already gone from the map.
uint32_t NetStatistics::CountLostInWindow(const LossWindow& w, bool skipNewest,
                                          uint32_t* unrepaired) {
  CriticalSectionLock lock(&lostLock_);
  const int64_t netJitter = GetNetJitter();
  uint32_t lost = 0;
  uint32_t notRepaired = 0;
  bool skipped = !skipNewest;
  for (uint32_t back = lostSlots_; back > 0; --back) {
    const uint32_t offset = back - 1;
    LostEntry& e = lost_[(lostHead_ + offset) % kLostMapCapacity];
    if (!e.live) continue;
    if (!skipped) {
      skipped = true;
      continue;
    }
    if (skipNewest && Elapsed(lastArrivalMs_, e.lossTimeMs) > kLostEntryMaxAgeMs) {
      // This entry and every older one are stale: the ring is in sequence
      // order, so they all sit between the head and here.
      DropOldestLost(offset + 1);
      break;
    }
    const int64_t age = Elapsed(lastSampleMs_, e.lossTimeMs);
    // With a jitter of 40 and a window of 500 ms, ages from 41 to 539 count. A window of length
    // zero matches nothing.
    if (age > netJitter && age < netJitter + static_cast<int64_t>(w.durationMs)) {
      ++lost;
      if (!e.repaired) ++notRepaired;
    }
  }
  if (unrepaired != nullptr) *unrepaired = notRepaired;
  return lost;
}

void NetStatistics::UpdateLoss() {
  h_.lostCount[0] = periodLost_;
  const LossWindow w = ComputeLossWindow();
  lossWindowMs_ = w.durationMs;
  // Called even when no usable window was found, because it also clears out stale entries.
  const uint32_t lost = CountLostInWindow(w, true, nullptr);
  if (w.skipReached && w.packets > 0) {
    // 5 lost and 95 received give 5 * 100 / 100 = 5. The packet test before it keeps the divisor
    // above zero.
    h_.lostRate[0] = static_cast<uint32_t>(static_cast<uint64_t>(lost) * 100 /
                                           (static_cast<uint64_t>(lost) + w.packets));
  } else {
    h_.lostRate[0] = h_.lostRate[1];
  }
  // The long-term rate is the mean of the six lowest of the eleven newest values, rounded up, so a
  // few bad periods do not raise it. A sum of 7 gives (7 + 5) / 6 = 2.
  uint32_t newest[11];
  std::copy(h_.lostRate, h_.lostRate + 11, newest);
  std::sort(newest, newest + 11);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 6; ++i) sum += newest[i];
  h_.longTermLostRate[0] = (sum + 5) / 6;
}

void NetStatistics::UpdateRates() {
  h_.recvBits[0] = periodBits_;
  // A sub-stream period without packets keeps the previous count, which PeriodDue compares
  // against.
  if (periodPackets_ != 0) h_.recvPackets[0] = periodPackets_;
  h_.duration[0] = periodDurationMs_;
  if (periodDurationMs_ == 0) return;
  curRecvBR_ = static_cast<uint32_t>(std::min<uint64_t>(periodBits_ / periodDurationMs_, UINT32_MAX));

  uint64_t bits = 0;
  uint64_t duration = 0;
  // Averages the newest periods until they span more than 2000 ms; two periods of 1001 ms are
  // enough. Entry 0 is not zero at this point, so the division below is defined.
  for (uint32_t i = 0; i < kNetHistoryLength && duration <= 2000; ++i) {
    bits += h_.recvBits[i];
    duration += h_.duration[i];
  }
  h_.recvBR[0] = static_cast<uint32_t>(std::min<uint64_t>(bits / duration, UINT32_MAX));

  uint32_t maxRate = h_.recvBR[0];
  for (uint32_t i = 0; i < kBurstHistory; ++i) {
    const int64_t age = Elapsed(lastCheckMs_, burstStart_[i]);
    if (burstStart_[i] != 0 && age >= 0 && age <= 500) maxRate = std::max(maxRate, burstRate_[i]);
  }
  curMaxRecvBR_ = maxRate;
  h_.maxRecvBR[0] = maxRate;

  if (hasSendInfo_) {
    // The sender's byte counter over about the last second of send time.
    const Sample* ref = &ring_[(ringIndex_ + kSampleRingSize - 100) % kSampleRingSize];
    for (uint32_t i = 1; i <= 100; ++i) {
      const Sample& s = ring_[(ringIndex_ + kSampleRingSize - i) % kSampleRingSize];
      if (TimestampDiff(sendInfoTimeMs_, s.sendTimeMs) >= 1000) {
        ref = &s;
        break;
      }
    }
    const int32_t ms = TimestampDiff(sendInfoTimeMs_, ref->sendTimeMs);
    // Unsigned subtraction stays right when the 32-bit byte counter wraps.
    const uint32_t bytes = sendInfoBytes_ - ref->byteCount;
    uint64_t rate = ms >= 1 ? static_cast<uint64_t>(bytes) * 8 / static_cast<uint32_t>(ms) : 0;
    // Without progress in send time or bytes, the previous period's rate is repeated.
    if (rate == 0) rate = h_.sendBR[1];
    h_.sendBR[0] = static_cast<uint32_t>(std::min<uint64_t>(rate, UINT32_MAX));
  } else {
    // Scales the received rate up by the loss: 900 kbit/s at 10 % loss gives 1000. The limit of 95
    // keeps the divisor at 5 or more.
    const uint32_t lostRate = std::min<uint32_t>(h_.lostRate[0], 95);
    h_.sendBR[0] = static_cast<uint32_t>(static_cast<uint64_t>(h_.recvBR[0]) * 100 /
                                         (100 - lostRate));
  }
}

void NetStatistics::FillFirstPeriod() {
  FillFromNewest(h_.netJitter);
  FillFromNewest(h_.aveDelay);
  FillFromNewest(h_.recvPackets);
  FillFromNewest(h_.lostCount);
  FillFromNewest(h_.recvBits);
  FillFromNewest(h_.duration);
  FillFromNewest(h_.recvBR);
  FillFromNewest(h_.sendBR);
  // Heavy loss in the first period is passed to the older entries as 20 at most. With 50, entry 0
  // stays 50 and the rest read 20, which holds down the long-term rate of the following periods.
  const uint32_t lostRate = std::min<uint32_t>(h_.lostRate[0], 20);
  for (uint32_t i = 1; i < kNetHistoryLength; ++i) h_.lostRate[i] = lostRate;
}

void NetStatistics::ShiftHistories() {
  ShiftOne(h_.netJitter);
  ShiftOne(h_.aveDelay);
  ShiftOne(h_.curDelay);
  ShiftOne(h_.recvPackets);
  ShiftOne(h_.lostCount);
  ShiftOne(h_.recvBits);
  ShiftOne(h_.duration);
  ShiftOne(h_.lostRate);
  ShiftOne(h_.longTermLostRate);
  ShiftOne(h_.sendBR);
  ShiftOne(h_.recvBR);
  ShiftOne(h_.maxRecvBR);
}

void NetStatistics::ResetHistories() {
  abnormalCount_ = 0;
  abnormal_ = false;
  totalLost_ = 0;
  maxLostBurst_ = 0;
  lostBurstWindowMs_ = 0;
  h_ = NetHistories();
  for (uint32_t i = 0; i < kBurstHistory; ++i) {
    burstRate_[i] = 0;
    burstStart_[i] = 0;
  }
}

// ResetHistories clears aveDelay as well, so it is copied out and back around the call. The lost
// map and the jitter state are not touched here and carry on.
void NetStatistics::ReinitForAbnormal() {
  haveLast_ = false;
  relDelay_ = 0;
  periodStarted_ = false;
  periodStartMs_ = 0;
  periodDurationMs_ = 0;
  periodPackets_ = 0;
  periodBits_ = 0;
  periodLost_ = 0;
  int32_t aveDelay[kNetHistoryLength];
  std::copy(h_.aveDelay, h_.aveDelay + kNetHistoryLength, aveDelay);
  ResetHistories();
  std::copy(aveDelay, aveDelay + kNetHistoryLength, h_.aveDelay);
}

// The three locks are taken one after another and not nested, so another thread may run between
// the steps.
void NetStatistics::Reinit() {
  {
    CriticalSectionLock lock(&stateLock_);
    TROX_LOG_ID(3, packetId_, "enter");
    haveLast_ = false;
    lastSeq_ = 0;
    lastSendMs_ = 0;
    lastArrivalMs_ = 0;
    relDelay_ = 0;
    periodStarted_ = false;
    periodStartMs_ = 0;
    periodDurationMs_ = 0;
    periodPackets_ = 0;
    periodBits_ = 0;
    periodLost_ = 0;
    samplePackets_ = 0;
    sampleSumClamped_ = 0;
    sampleSumRelative_ = 0;
    for (Sample& s : ring_) s = Sample();
    ringIndex_ = 0;
    ResetJitterState();
    ResetHistories();
  }
  {
    CriticalSectionLock lock(&lostLock_);
    ClearLostMap();
  }
  CriticalSectionLock lock(&invalidLock_);
  for (InvalidSsrcEntry& e : invalid_) e = InvalidSsrcEntry();
  invalidLive_ = 0;
  invalidNext_ = 0;
}

void NetStatistics::GetStatistics(NetReceiveFigures& out) {
  CriticalSectionLock lock(&stateLock_);
  out.totalRecvBits = totalBits_;
  out.totalPacketNum = totalPackets_;
  out.recvBitrate = h_.recvBR[0];
  out.lostRate = h_.lostRate[0];
  // This is the jitter recorded for the newest period, not the live value from GetNetJitter.
  out.jitter = static_cast<uint32_t>(std::max(h_.netJitter[0], 0));
  out.netValue = totalLost_;
  out.maxLostBurst = maxLostBurst_;
}

uint32_t NetStatistics::FilterNackList(const uint16_t* lost, uint32_t count, uint16_t* out,
                                       uint32_t outCapacity) {
  if (lost == nullptr || out == nullptr || count == 0) return 0;
  const uint64_t now = clock_->NowMs();
  CriticalSectionLock lock(&lostLock_);
  // With an empty map nothing is asked for, not even numbers the map does not know.
  if (lostLive_ == 0) return 0;
  uint32_t written = 0;
  for (uint32_t i = 0; i < count && written < outCapacity; ++i) {
    const int32_t at = FindLost(lost[i]);
    if (at < 0) {
      out[written++] = lost[i];
      continue;
    }
    LostEntry& e = lost_[(lostHead_ + static_cast<uint32_t>(at)) % kLostMapCapacity];
    // A short wait lets a merely reordered packet arrive before it is asked
    // for again; a wide jitter must not hold back repair for long.
    const int32_t bound = std::max(std::min(GetNetJitter(), 300), 0);
    netJitter_.store(bound, std::memory_order_relaxed);
    // With a bound of 120, a number lost 100 ms ago is held back and one lost 121 ms ago goes out.
    // The wait applies only before the first NACK.
    if (e.nackCount == 0 && Elapsed(now, e.lossTimeMs) <= bound) continue;
    out[written++] = lost[i];
    // The count stops at its maximum; wrapping to 0 would bring the first wait back.
    if (e.nackCount < UINT16_MAX) ++e.nackCount;
    e.lastNackMs = now;
  }
  return written;
}

void NetStatistics::AddInvalidSsrcSeq(uint16_t seq, uint32_t sendTimeMs) {
  CriticalSectionLock lock(&invalidLock_);
  InvalidSsrcEntry& e = invalid_[invalidNext_];
  // Overwriting a live slot replaces one entry with another, so the live count grows only when the
  // slot was free.
  if (!e.live) ++invalidLive_;
  e = {seq, true, sendTimeMs};
  invalidNext_ = (invalidNext_ + 1) % kInvalidSsrcCapacity;
}

bool NetStatistics::CheckLostPacketByInvalidSsrc(uint16_t seq) {
  CriticalSectionLock lock(&invalidLock_);
  if (invalidLive_ == 0) return false;
  for (InvalidSsrcEntry& e : invalid_) {
    // An expired match does not end the search, because the same number may also be stored with a
    // newer send time.
    if (!e.live || e.seq != seq) continue;
    if (TimestampDiff(lastSendMs_, e.sendTimeMs) < kInvalidSsrcMaxAgeMs) {
      TROX_LOG_ID(3, packetId_,
                  "lost packet by invalid ssrc. packet sn: %u, total count: %d, lost sendtime: "
                  "%u, last sendtime: %u",
                  seq, static_cast<int32_t>(invalidLive_), e.sendTimeMs, lastSendMs_);
      return true;
    }
  }
  return false;
}

void NetStatistics::CleanLostPacketByInvalidSsrc() {
  CriticalSectionLock lock(&invalidLock_);
  if (invalidLive_ == 0) return;
  TROX_LOG_ID(4, packetId_, "lost packet by ssrc total count: %u", invalidLive_);
  for (InvalidSsrcEntry& e : invalid_) {
    if (e.live && TimestampDiff(lastSendMs_, e.sendTimeMs) >= kInvalidSsrcMaxAgeMs) {
      TROX_LOG_ID(4, packetId_, "remove lost packet by invalid ssrc. sn: %u, sendTime: %u",
                  e.seq, e.sendTimeMs);
      e.live = false;
      --invalidLive_;
    }
  }
}

// The bitmap answers most misses without a scan: number 130 is bit 2 of word 2. A bit is set
// exactly while a live entry exists, so each change to the ring must update both. The returned
// offset counts from lostHead_ and goes stale once the head moves.
int32_t NetStatistics::FindLost(uint16_t seq) const {
  if ((lostBits_[seq >> 6] & (1ull << (seq & 63))) == 0) return -1;
  for (uint32_t back = lostSlots_; back > 0; --back) {
    const LostEntry& e = lost_[(lostHead_ + back - 1) % kLostMapCapacity];
    if (e.live && e.seq == seq) return static_cast<int32_t>(back - 1);
  }
  return -1;
}

// An entry in the middle leaves a dead slot behind, so the order of the ring stays intact without
// moving anything.
void NetStatistics::EraseLostAt(uint32_t offset) {
  LostEntry& e = lost_[(lostHead_ + offset) % kLostMapCapacity];
  if (!e.live) return;
  e.live = false;
  lostBits_[e.seq >> 6] &= ~(1ull << (e.seq & 63));
  --lostLive_;
  // Erased slots at the old end are given back at once.
  while (lostSlots_ > 0 && !lost_[lostHead_].live) {
    lostHead_ = (lostHead_ + 1) % kLostMapCapacity;
    --lostSlots_;
  }
}

void NetStatistics::InsertLost(const LostEntry& entry) {
  const int32_t existing = FindLost(entry.seq);
  // A number that comes round again replaces its old entry, because one bit can stand for only one
  // entry.
  if (existing >= 0) EraseLostAt(static_cast<uint32_t>(existing));
  if (lostSlots_ == kLostMapCapacity) DropOldestLost(1);
  lost_[(lostHead_ + lostSlots_) % kLostMapCapacity] = entry;
  ++lostSlots_;
  ++lostLive_;
  lostBits_[entry.seq >> 6] |= 1ull << (entry.seq & 63);
}

// Counts slots, not live entries, so dead slots use up the number too. Afterwards the head is a
// live entry or the ring is empty.
void NetStatistics::DropOldestLost(uint32_t slots) {
  for (uint32_t i = 0; i < slots && lostSlots_ > 0; ++i) {
    LostEntry& e = lost_[lostHead_];
    if (e.live) {
      e.live = false;
      lostBits_[e.seq >> 6] &= ~(1ull << (e.seq & 63));
      --lostLive_;
    }
    lostHead_ = (lostHead_ + 1) % kLostMapCapacity;
    --lostSlots_;
  }
  while (lostSlots_ > 0 && !lost_[lostHead_].live) {
    lostHead_ = (lostHead_ + 1) % kLostMapCapacity;
    --lostSlots_;
  }
}

void NetStatistics::ClearLostMap() {
  for (LostEntry& e : lost_) e = LostEntry();
  for (uint64_t& w : lostBits_) w = 0;
  lostHead_ = 0;
  lostSlots_ = 0;
  lostLive_ = 0;
}

uint32_t NetStatistics::lostMapSize() {
  CriticalSectionLock lock(&lostLock_);
  return lostLive_;
}

// When the number is not in the map, *repaired is left unchanged.
bool NetStatistics::IsInLostMap(uint16_t seq, bool* repaired) {
  CriticalSectionLock lock(&lostLock_);
  const int32_t at = FindLost(seq);
  if (at < 0) return false;
  if (repaired != nullptr) {
    *repaired = lost_[(lostHead_ + static_cast<uint32_t>(at)) % kLostMapCapacity].repaired;
  }
  return true;
}

}  // namespace trox
