/*
 * Turns arriving RTP packets into the loss, highest-sequence and jitter figures of a receiver
 * report. IncomingPacket gathers raw counts, CheckPeriod folds them into the report fields about
 * once a second, and GetReportBlock copies those fields out, with stateLock_ guarding the shared
 * state in each. Loss comes from the loss window when hasSendInfo_ is set, and otherwise from
 * sequence numbers counted here.
 */
#include "transport/recovery/stats/net_analysis.h"

#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

NetAnalysis::NetAnalysis(platform::os::Clock* clock) : NetStatistics(clock) {
  useRtpSeq_ = true;
  reportTimerMs_ = clock_->NowMs();
}

// Takes no lock itself; Reinit calls it with stateLock_ held. Setting reportDue_ lets the next
// CheckPeriod report without waiting, and first_ makes the next packet the new base.
void NetAnalysis::ResetReport() {
  reportDue_ = true;
  reportTimerMs_ = clock_->NowMs();
  lossPct_ = 0;
  cumulativeLost_ = 0;
  extendedHighest_ = 0;
  jitterMs_ = 0;
  valid_ = false;
  first_ = true;
  lastArrivalMs_ = 0;
  lastTimestamp_ = 0;
  baseSeq_ = 0;
  highestSeq_ = 0;
  reportPackets_ = 0;
  wraps_ = 0;
  jitterQ4_ = 0;
}

void NetAnalysis::Reinit() {
  NetStatistics::Reinit();
  CriticalSectionLock lock(&stateLock_);
  ResetReport();
}

void NetAnalysis::IncomingPacket(uint64_t arrivalMs, const RTPHeader& header) {
  NetStatistics::IncomingPacket(arrivalMs, header);
  CriticalSectionLock lock(&stateLock_);
  const uint16_t n = header.sequenceNumber;
  if (first_) {
    // The first packet is the base of the expected count; it is not
    // itself counted as received in the report period.
    first_ = false;
    highestSeq_ = n;
    baseSeq_ = n;
    lastArrivalMs_ = arrivalMs;
    lastTimestamp_ = header.timestamp;
    reportPackets_ = 0;
    return;
  }
  const int32_t h = highestSeq_;
  // Duplicates and slightly late packets are dropped. With h = 65530, n = 5 is accepted as a wrap;
  // with h = 5, n = 65530 is refused as a late packet from before the wrap. A number more than 256
  // behind is accepted too.
  const bool advances = (n > h && !(n >= 65281 && h <= 254)) ||
                        (n <= h && ((h > 65280 && n < 255) || static_cast<int32_t>(n) < h - 256));
  if (!advances) return;
  if (n < h) ++wraps_;
  highestSeq_ = n;
  ++reportPackets_;

  const int64_t arrivalDelta = arrivalMs >= lastArrivalMs_
                                   ? static_cast<int64_t>(arrivalMs - lastArrivalMs_)
                                   : -static_cast<int64_t>(lastArrivalMs_ - arrivalMs);
  // Works in 90 ticks per millisecond: a 40 ms gap against a timestamp step of 3000 gives 3600 -
  // 3000 = 600. The unsigned subtraction cast to signed stays correct when the timestamp wraps.
  const int64_t d = arrivalDelta * 90 -
                    static_cast<int64_t>(static_cast<int32_t>(header.timestamp - lastTimestamp_));
  const int64_t absD = d < 0 ? -d : d;
  // Differences of 450000 ticks (5 s) or more leave the jitter untouched, so a stream jump cannot
  // swamp it.
  if (absD <= 449999) {
    // >> 4 of a signed value: rounds down, as the running jitter expects.
    jitterQ4_ += static_cast<int32_t>((16 * absD - jitterQ4_ + 8) >> 4);
  }
  const bool topBitSet =
      (lastTimestamp_ & 0x80000000u) != 0 || (lastArrivalMs_ & 0x80000000u) != 0;
  if (header.timestamp > lastTimestamp_ || (topBitSet && header.timestamp <= 2147483646u)) {
    lastArrivalMs_ = arrivalMs;
    lastTimestamp_ = header.timestamp;
  }
}

void NetAnalysis::CheckPeriod() {
  NetStatistics::CheckPeriod();
  const uint64_t now = clock_->NowMs();
  CriticalSectionLock lock(&stateLock_);
  // Testing now < reportTimerMs_ first keeps the unsigned subtraction from underflowing into a
  // huge elapsed time.
  if (!reportDue_ && (now < reportTimerMs_ || now - reportTimerMs_ < 1001)) return;
  reportDue_ = false;
  reportTimerMs_ = now;
  UpdateRtcpStatistics();
}

// Relies on CheckPeriod holding stateLock_.
void NetAnalysis::UpdateRtcpStatistics() {
  LossWindow window;
  int32_t expected;
  if (hasSendInfo_) {
    window = ComputeLossWindow();
    expected = static_cast<int32_t>(window.packets);
  } else {
    expected = SeqNumDiff(highestSeq_, baseSeq_);
  }
  if (expected <= 0) {
    // No packets, or a sender that restarted its numbering behind us: no
    // loss can be judged; the next period counts from the new highest.
    lossPct_ = 0;
    cumulativeLost_ = 0;
    extendedHighest_ = 0;
    jitterMs_ = 0;
    if (expected < 0) {
      baseSeq_ = highestSeq_;
      reportPackets_ = 0;
    }
    TROX_LOG_ID(2, packetId_, "Reset statistics, period %d, dataChannel %d", valid_ ? 1 : 0,
                isSubStream_ ? 1 : 0);
    return;
  }
  uint32_t fraction;
  if (hasSendInfo_) {
    uint32_t unrepaired = 0;
    const uint32_t lost = CountLostInWindow(window, false, &unrepaired);
    const uint64_t e = static_cast<uint64_t>(expected);
    fraction = static_cast<uint32_t>((e + 256ull * lost - 1) / (e + lost));
    jitterMs_ = static_cast<uint32_t>(GetNetJitter());
    cumulativeLost_ += static_cast<int32_t>(unrepaired);
  } else {
    // With 10 expected and 8 received, lost is 2, fraction is 2 * 255 / 10 = 51 and lossPct_
    // becomes 20.
    const int32_t lost = expected - static_cast<int32_t>(reportPackets_);
    fraction = lost > 0 ? static_cast<uint32_t>(static_cast<int64_t>(lost) * 255 / expected) : 0;
    // jitterQ4_ holds ticks times 16, so dividing by 16 * 90 = 1440 gives milliseconds.
    jitterMs_ = static_cast<uint32_t>(jitterQ4_ / 1440);
    baseSeq_ = highestSeq_;
    reportPackets_ = 0;
    cumulativeLost_ += lost;
  }
  if (fraction > 255) fraction = 255;
  lossPct_ = static_cast<uint8_t>((fraction * 100 + 254) / 255);
  // One wrap and a highest number of 5 give 65541.
  extendedHighest_ = static_cast<uint32_t>(wraps_) * 65536u + highestSeq_;
  valid_ = true;
}

void NetAnalysis::GetReportBlock(uint8_t* fraction, int32_t* cumulativeLost,
                                 uint32_t* extendedHighest, uint32_t* jitterMs) {
  CriticalSectionLock lock(&stateLock_);
  // Scales the percentage back to 0..255, so 20 becomes 51; null outputs are skipped.
  if (fraction != nullptr) *fraction = static_cast<uint8_t>(lossPct_ * 255u / 100u);
  if (cumulativeLost != nullptr) *cumulativeLost = cumulativeLost_;
  if (extendedHighest != nullptr) *extendedHighest = extendedHighest_;
  if (jitterMs != nullptr) *jitterMs = jitterMs_;
}

}  // namespace trox
