/*
 * Condenses received packets into one history entry per statistics period. IncomingPacket measures
 * each packet against a reference packet and adds to running counters; IsPeriodEnded, which the
 * caller polls, shifts those counters into h_ and clears them. Six out-of-range packets in a row
 * raise abnormal_, which ends the period without recording it and stays set until the histories
 * are reset.
 */
#include "transport/recovery/bwe/bwe_net_statistics.h"

#include <algorithm>
#include <cstdlib>

#include "transport/trox/wire_helpers.h"

namespace trox {
namespace {

constexpr int32_t kAbnormalSendJumpMs = 5000;
constexpr int32_t kAbnormalSeqJump = 65;
constexpr uint32_t kAbnormalPacketsInRow = 6;
constexpr uint64_t kLongPeriodMs = 1001;
constexpr uint64_t kShortPeriodMs = 500;
constexpr uint32_t kRecvRateSpanMs = 2000;
constexpr int32_t kMaxNetJitterMs = 5000;
constexpr uint32_t kFirstPeriodLossCap = 20;
// A number seen on an unknown SSRC counts as received only this long.
constexpr int32_t kInvalidSsrcKeepMs = 5000;

template <typename T, size_t N>
void ShiftOne(T (&a)[N]) {
  for (size_t i = N - 1; i > 0; --i) a[i] = a[i - 1];
}

template <typename T, size_t N>
void FillFromNewest(T (&a)[N]) {
  for (size_t i = 1; i < N; ++i) a[i] = a[0];
}

}  // namespace

BweNetStatistics::BweNetStatistics() { ResetHistories(); }

void BweNetStatistics::IncomingPacket(uint64_t arrivalMs, uint16_t seq,
                                      uint32_t sendTimeMs, uint32_t bytes) {
  const uint64_t bits = static_cast<uint64_t>(bytes) * 8;
  // The first packet only becomes the reference: it counts for rate but gives no delay sample.
  if (!havePacket_) {
    havePacket_ = true;
    lastSeq_ = seq;
    lastSendMs_ = sendTimeMs;
    lastArrivalMs_ = arrivalMs;
    relDelay_ = 0;
    periodStartMs_ = arrivalMs;
    periodPackets_ = 1;
    periodBits_ = bits;
    return;
  }
  // Counting comes before the checks, so late, duplicate and rejected packets still add to the
  // receive rate.
  ++periodPackets_;
  periodBits_ += bits;

  const int32_t sn = SeqNumDiff(seq, lastSeq_);
  const int32_t st = TimestampDiff(sendTimeMs, lastSendMs_);
  // A rejected packet does not move the reference, so a lasting jump is rejected again each time
  // until the sixth raises abnormal_. After 100, number 165 is rejected while 164 is taken as a
  // gap of 63.
  if (st > kAbnormalSendJumpMs || sn >= kAbnormalSeqJump) {
    if (++abnormalCount_ >= kAbnormalPacketsInRow) abnormal_ = true;
    return;
  }
  abnormalCount_ = 0;

  if (sn > 1) {
    for (int32_t k = 1; k < sn; ++k) {
      if (!TakeInvalidSsrcSeq(static_cast<uint16_t>(lastSeq_ + k))) ++periodLost_;
    }
    CleanInvalidSsrcSeqs();
  } else if (sn < 0) {
    // A late first transmission of a number already counted lost.
    if (periodLost_ > 0) {
      --periodLost_;
    } else if (h_.lostCount[0] > 0) {
      --h_.lostCount[0];
    }
    // The reference stays at the newest number; moving it back would count the same gap twice.
    return;
  } else if (sn == 0) {
    return;
  }

  // Packets sent 20 ms apart that arrive 35 ms apart give a change of 15: the queuing delay grew
  // by 15 ms.
  const int64_t at = static_cast<int64_t>(arrivalMs - lastArrivalMs_);
  const int64_t change = at - st;
  relDelay_ += change;
  sumRelDelay_ += relDelay_;
  sumClampedChange_ += (change >= -10 && change <= 10) ? change : 10;
  ++delaySamples_;
  // Each sample moves the smoothed value by a sixteenth of the difference. From 0, a change of 16
  // ms (256 scaled) yields 16, which is 1 ms.
  const int64_t magnitudeQ4 = std::min<int64_t>(std::llabs(change), kMaxNetJitterMs) * 16;
  jitterQ4_ = static_cast<uint32_t>(jitterQ4_ + (magnitudeQ4 - jitterQ4_) / 16);

  lastSeq_ = seq;
  lastSendMs_ = sendTimeMs;
  lastArrivalMs_ = arrivalMs;
}

void BweNetStatistics::AddInvalidSsrcSeq(uint16_t seq, uint32_t sendTimeMs) {
  InvalidSsrcSeq& e = invalid_[invalidNext_];
  e.seq = seq;
  e.sendTimeMs = sendTimeMs;
  e.used = true;
  invalidNext_ = (invalidNext_ + 1) % kInvalidSsrcCapacity;
}

bool BweNetStatistics::TakeInvalidSsrcSeq(uint16_t seq) {
  for (InvalidSsrcSeq& e : invalid_) {
    // Age is measured from the packet before the gap, as lastSendMs_ has not advanced yet.
    // Clearing the entry lets it excuse one loss only.
    if (e.used && e.seq == seq && TimestampDiff(lastSendMs_, e.sendTimeMs) < kInvalidSsrcKeepMs) {
      e.used = false;
      return true;
    }
  }
  return false;
}

void BweNetStatistics::CleanInvalidSsrcSeqs() {
  for (InvalidSsrcSeq& e : invalid_) {
    if (e.used && TimestampDiff(lastSendMs_, e.sendTimeMs) >= kInvalidSsrcKeepMs) e.used = false;
  }
}

bool BweNetStatistics::IsPeriodEnded(uint64_t nowMs) {
  if (!havePacket_ || nowMs <= periodStartMs_) {
    return false;
  }
  const uint64_t duration = nowMs - periodStartMs_;
  // The short end needs more than half the packets of the last recorded period, so a thinning
  // stream waits for the full 1001 ms.
  const bool ended =
      abnormal_ || duration >= kLongPeriodMs ||
      (duration > kShortPeriodMs && periodPackets_ > h_.recvPackets[0] / 2);
  if (!ended) return false;
  lastPeriodPackets_ = periodPackets_;
  const uint32_t d32 = static_cast<uint32_t>(std::min<uint64_t>(duration, UINT32_MAX));
  // A period without packets leaves the histories as they were; lastPeriodPackets_ of 0 is its
  // only trace.
  if (!abnormal_ && periodPackets_ != 0) {
    ShiftHistories();
    h_.duration[0] = d32;
    UpdateHistories();
  }
  periodStartMs_ = nowMs;
  periodPackets_ = 0;
  periodBits_ = 0;
  periodLost_ = 0;
  delaySamples_ = 0;
  sumRelDelay_ = 0;
  sumClampedChange_ = 0;
  return true;
}

void BweNetStatistics::ShiftHistories() {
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

void BweNetStatistics::UpdateHistories() {
  // Without a delay sample, entry 0 keeps the previous period's value, since shifting does not
  // clear it.
  if (delaySamples_ > 0) {
    const int64_t n = delaySamples_;
    h_.aveDelay[0] = static_cast<int32_t>(sumRelDelay_ / n);
    h_.curDelay[0] = static_cast<int32_t>((sumClampedChange_ + n / 2) / n);
  }
  h_.netJitter[0] = static_cast<int32_t>(jitterQ4_ / 16);

  h_.lostCount[0] = periodLost_;
  const uint64_t seen = static_cast<uint64_t>(periodLost_) + periodPackets_;
  h_.lostRate[0] = seen == 0 ? 0 : static_cast<uint32_t>(periodLost_ * 100ull / seen);
  // Averaging the six smallest of eleven rates, rounded up, hides short bursts: eight zeros and
  // three 30s give 0.
  uint32_t recent[11];
  std::copy(h_.lostRate, h_.lostRate + 11, recent);
  std::sort(recent, recent + 11);
  uint32_t smallest6 = 0;
  for (int i = 0; i < 6; ++i) smallest6 += recent[i];
  h_.longTermLostRate[0] = (smallest6 + 5) / 6;

  h_.recvPackets[0] = periodPackets_;
  h_.recvBits[0] = periodBits_;
  const uint32_t duration = h_.duration[0];
  curRecvBR_ = duration == 0 ? 0 : static_cast<uint32_t>(periodBits_ / duration);
  // Periods of 1001 ms stop the sum after two entries, periods of 1000 ms after three.
  uint64_t bits = 0;
  uint64_t ms = 0;
  for (uint32_t i = 0; i < kBweHistoryLength && ms <= kRecvRateSpanMs; ++i) {
    if (h_.duration[i] == 0) break;
    bits += h_.recvBits[i];
    ms += h_.duration[i];
  }
  h_.recvBR[0] = ms == 0 ? 0 : static_cast<uint32_t>(bits / ms);
  h_.maxRecvBR[0] = std::max(h_.recvBR[0], curRecvBR_);
  // Capping at 95 keeps the divisor positive. Receiving 900 at 10 percent loss implies 1000 sent.
  const uint32_t loss = std::min<uint32_t>(h_.lostRate[0], 95);
  h_.sendBR[0] = h_.recvBR[0] * 100 / (100 - loss);

  // No older packets means this is the first recorded period; copying it backwards keeps slope
  // fits from seeing a jump up from zero.
  if (h_.recvPackets[1] == 0) {
    FillFromNewest(h_.netJitter);
    FillFromNewest(h_.aveDelay);
    FillFromNewest(h_.recvPackets);
    FillFromNewest(h_.lostCount);
    FillFromNewest(h_.recvBits);
    FillFromNewest(h_.duration);
    FillFromNewest(h_.recvBR);
    FillFromNewest(h_.sendBR);
    for (uint32_t i = 1; i < kBweHistoryLength; ++i) {
      h_.lostRate[i] = std::min(h_.lostRate[0], kFirstPeriodLossCap);
    }
  }
}

void BweNetStatistics::ReinitForAbnormal() {
  havePacket_ = false;
  relDelay_ = 0;
  periodStartMs_ = 0;
  periodPackets_ = 0;
  periodBits_ = 0;
  periodLost_ = 0;
  delaySamples_ = 0;
  sumRelDelay_ = 0;
  sumClampedChange_ = 0;
  int32_t keep[kBweHistoryLength];
  // ResetHistories wipes aveDelay too, hence the copy.
  std::copy(h_.aveDelay, h_.aveDelay + kBweHistoryLength, keep);
  ResetHistories();
  std::copy(keep, keep + kBweHistoryLength, h_.aveDelay);
}

void BweNetStatistics::ResetHistories() {
  h_ = BweNetHistories();
  abnormalCount_ = 0;
  abnormal_ = false;
  curRecvBR_ = 0;
}

}  // namespace trox
