/*
 * Turns the receiver's verdict for each period into the connection's send bitrate.
 * EstimateBandWidth is the entry: it shifts the period into the histories, updates the receive
 * ceiling, then holds, reduces or rises. Reductions leave their rate in a short ceiling list, from
 * which a temporary cap on m_curBitrate is derived, and later rises are paced by how close the
 * receive rate is to those ceilings. m_riseCount links the paths, since holds and reductions load
 * it and the rise path counts it down. SetSendBitrate supplies the bounds and clears the ceilings,
 * so it belongs before the first estimate.
 */
#include "transport/recovery/bwe/sender_estimator.h"

#include <algorithm>
#include <cmath>

#include "transport/trox/trox_log.h"

namespace trox {
namespace {

// The verdicts 10, 15 and 20 all reach this threshold, while 0 and 1 stay below it.
constexpr int32_t kSenderReduceAt = 5;
constexpr int32_t kHoldState = 2;
constexpr int32_t kRiseQuickState = 1;

// Copies from the far end so that no value is overwritten before it has moved. Slot 0 keeps its
// old value until the caller stores the new one.
template <typename T, size_t N>
void ShiftSenderHistory(T (&a)[N]) {
  for (size_t i = N - 1; i > 0; --i) a[i] = a[i - 1];
}

// Share of a rate kept when a ceiling or a reduction is derived from it:
// slow links keep less, since their rate estimates are noisier.
int32_t KeepPercent(int64_t rate) {
  if (rate <= 100) return 85;
  if (rate <= 300) return 90;
  if (rate <= 1000) return 92;
  return 95;
}

// Saturates instead of wrapping when a 64-bit intermediate does not fit a bitrate.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(v, INT32_MAX)));
}

}  // namespace

SenderEstimator::SenderEstimator(uint32_t connectionId, uint32_t /*unused*/)
    : BaseEstimator(connectionId) {
  TROX_LOG_ID(3, packetId_, "enter connection %u", connectionId);
}

SenderEstimator::~SenderEstimator() { TROX_LOG_ID(3, packetId_, "enter"); }

// Starts every ceiling at the maximum, so no earlier reduction limits the new range. The period
// histories and m_riseCount keep their values.
void SenderEstimator::SetSendBitrate(int32_t cur, int32_t min, int32_t max) {
  m_curBitrate = cur;
  m_minBitrate = min;
  m_maxBitrate = max;
  m_ceilingMaxBitrate = max;
  aveMaxRecv_ = max;
  m_ceilingMaxBitrateCount = 0;
  for (Ceiling& c : m_ceilingList) {
    c.rate = max;
    c.type = kNetStateTypeNone;
  }
  TROX_LOG_ID(3, packetId_, "curBitrate:%d, minBitrate:%d, maxBitrate:%d, netType:%d", cur, min,
              max, 0);
}

void SenderEstimator::SetLostRateHistoryForTest(const int32_t* values, uint32_t count) {
  for (uint32_t i = 0; i < kHistoryLength; ++i) lostRate_[i] = i < count ? values[i] : 0;
}

// Slot 0 is the newest period. All the histories shift together, so one index means the same
// period in each of them.
void SenderEstimator::UpdateRecvNetStateList(const RecvNetState& s) {
  if (delaySensitive_) {
    TROX_LOG_ID(3, packetId_,
                "netState:%2d, stateType:%d, lostRate:%2d, longTermLossRate:%2d, delay:%d, "
                "curRecvBR:%4d, maxRecvData:%4d, maxRecvBR:%5d, sendBR:%4d, curBitrate:%4d, "
                "curRecvBr500ms:%4d",
                s.netState, s.stateType, s.lostRate, s.longTermLostRate, s.aveDelay, s.recvBR,
                s.maxRecvBR, s.maxRecvData, s.sendBR, m_curBitrate, s.curRecvBR);
  } else {
    TROX_LOG_ID(3, packetId_,
                "netState:%2d, stateType:%d, lostRate:%2d, longTermLossRate:%2d, delay:%d, "
                "curRecvBR:%4d, maxRecvData:%4d, maxRecvBR:%5d, sendBR:%4d, curBitrate:%4d",
                s.netState, s.stateType, s.lostRate, s.longTermLostRate, s.aveDelay, s.recvBR,
                s.maxRecvBR, s.maxRecvData, s.sendBR, m_curBitrate);
  }
  ShiftSenderHistory(netState_);
  ShiftSenderHistory(stateType_);
  ShiftSenderHistory(recvBR_);
  ShiftSenderHistory(maxRecvBR_);
  ShiftSenderHistory(lostRate_);
  ShiftSenderHistory(sendBR_);
  ShiftSenderHistory(aveDelay_);
  netState_[0] = s.netState;
  stateType_[0] = s.stateType;
  recvBR_[0] = s.recvBR;
  maxRecvBR_[0] = s.maxRecvBR;
  lostRate_[0] = s.lostRate;
  sendBR_[0] = s.sendBR;
  aveDelay_[0] = s.aveDelay;
}

void SenderEstimator::EstimateBandWidth(const RecvNetState& state) {
  UpdateRecvNetStateList(state);
  TrackRecvCeiling();
  // A hold leaves the bitrate alone and makes the next rise wait: with verdict 0 it comes in the
  // fourth period after the hold.
  if (netState_[0] == kHoldState) {
    m_riseCount = 4;
    return;
  }
  // Taking the better of two periods keeps one weak period from pulling the base rate down. After
  // a reset or a period without new data the newest figures say little, so a third period is
  // considered.
  int32_t r = std::max(recvBR_[0], recvBR_[1]);
  if (stateType_[0] == kNetStateTypeStatisticsReset || stateType_[0] == kNetStateTypeNoNewData) {
    r = std::max(r, recvBR_[2]);
  }
  // Restarts the wait in TrackRecvCeiling, so the ceiling is judged again only after seven more
  // periods.
  if (stateType_[0] == kNetStateTypeNoNewData) m_recvCeilingPeriods = 0;
  // The base rate never exceeds the current bitrate, which EstimateToReduce relies on to come out
  // lower.
  r = std::min(r, std::min(m_maxBitrate, m_curBitrate));
  const int32_t pct = KeepPercent(r);
  if (netState_[0] >= kSenderReduceAt) {
    // A delay reduction records the already reduced rate as the ceiling, other causes the full
    // rate. With r at 1000 the entry is 920 for delay and 1000 for loss.
    if (state.stateType == kNetStateTypeReduceByDelay) {
      UpdateCeilingList(static_cast<int32_t>(static_cast<int64_t>(r) * pct / 100),
                        kNetStateTypeReduceByDelay);
    } else {
      UpdateCeilingList(r, state.stateType);
    }
  }
  // Runs after the list update, because it reads the newest entry, and before the reduce or rise
  // step, because both compare against the resulting cap.
  CeilingMaxBitrateWIFI(netState_[0]);
  const int32_t t = delaySensitive_ ? state.stateType : 0;
  if (netState_[0] >= kSenderReduceAt) {
    int32_t reduceFrom = r;
    if (delaySensitive_ && state.stateType == kNetStateTypeReduceByDelay) {
      // On a delay-sensitive network the cut starts from the latest short-term receive rate, but
      // this step does not go below 256. The percentage still comes from r: with r at 2000 and
      // curRecvBR at 900 the bitrate becomes 95 percent of 900, which is 855, before the bounds
      // apply.
      const int64_t floor = std::max<int64_t>(state.curRecvBR, 256);
      if (r > floor) reduceFrom = static_cast<int32_t>(floor);
    }
    EstimateToReduce(reduceFrom, pct, t);
  } else {
    EstimateToRise(r, state.maxRecvData, state.delayRising != 0, t);
  }
}

void SenderEstimator::UpdateCeilingList(int32_t rate, int32_t type) {
  for (uint32_t i = kCeilingLength - 1; i > 0; --i) m_ceilingList[i] = m_ceilingList[i - 1];
  m_ceilingList[0].rate = rate;
  m_ceilingList[0].type = type;
  TROX_LOG_ID(3, packetId_, "m_ceilingList[0]:%d-type:%d, m_ceilingList[1]:%d-type:%d",
              m_ceilingList[0].rate, m_ceilingList[0].type, m_ceilingList[1].rate,
              m_ceilingList[1].type);
}

// Maintains the temporary cap. On a reduction it is set from the newest ceiling along with a
// lifetime in periods; otherwise that lifetime runs down only while the bitrate sits exactly at
// the cap, and at zero the cap returns to m_maxBitrate.
void SenderEstimator::CeilingMaxBitrateWIFI(NetState n) {
  if (n < kSenderReduceAt) {
    if (m_ceilingMaxBitrate == m_curBitrate && m_ceilingMaxBitrate < m_maxBitrate) {
      --m_ceilingMaxBitrateCount;
      if (m_ceilingMaxBitrateCount <= 0) {
        m_ceilingMaxBitrate = m_maxBitrate;
        TROX_LOG_ID(3, packetId_,
                    "Rising, update m_ceilingMaxBitrate:%d to m_maxBitrate %d, "
                    "m_ceilingMaxBitrateCount:%d",
                    m_maxBitrate, m_maxBitrate, m_ceilingMaxBitrateCount);
      }
    }
    return;
  }
  int32_t rates[kCeilingLength];
  for (uint32_t i = 0; i < kCeilingLength; ++i) rates[i] = m_ceilingList[i].rate;
  float s = 0.0f;
  CalcSlope(rates, kCeilingLength, 3, true, &s);
  const int32_t c0 = m_ceilingList[0].rate;
  const float as = std::fabs(s);
  // A small slope relative to the rate means that recent reductions ended near the same level, so
  // the cap is kept for 60 periods instead of 20. At a ceiling of 800 the slope must stay under
  // 30; a zero ceiling is never steady.
  const bool steady = (c0 >= 1001 && as < 50) || (c0 >= 701 && c0 <= 1000 && as < 30) ||
                      (c0 >= 1 && c0 <= 700 && as < 10);
  const int32_t k = steady ? 60 : 20;
  switch (m_ceilingList[0].type) {
    case kNetStateTypeReduceByLoss:
      m_ceilingMaxBitrate = c0;
      m_ceilingMaxBitrateCount = k;
      break;
    case kNetStateTypeReduceByDelay:
      // Low ceilings are lowered further by half the verdict in percent: 200 with verdict 10 gives
      // 190, with verdict 20 it gives 180.
      m_ceilingMaxBitrate =
          c0 <= 255 ? static_cast<int32_t>(static_cast<int64_t>(100 - n / 2) * c0 / 100) : c0;
      m_ceilingMaxBitrateCount = delaySensitive_ ? 10 : k;
      break;
    default:
      m_ceilingMaxBitrate = c0;
      m_ceilingMaxBitrateCount = 5;
      break;
  }
  m_ceilingMaxBitrate = std::min(m_ceilingMaxBitrate, m_maxBitrate);
  m_ceilingMaxBitrate = std::max(m_ceilingMaxBitrate, m_minBitrate);
  TROX_LOG_ID(3, packetId_, "Reducing, update m_ceilingMaxBitrate:%d, m_ceilingMaxBitrateCount:%d",
              m_ceilingMaxBitrate, m_ceilingMaxBitrateCount);
}

// Lowers the bitrate from the base rate r, then applies the floors and lifts the cap where it
// would lie below the result. The caller has already limited r to the current bitrate.
void SenderEstimator::EstimateToReduce(int32_t r, int32_t pct, int32_t t) {
  const int32_t last = m_curBitrate;
  const int32_t isendBR = std::max(std::min(sendBR_[0], last), r);
  // When both sending and receiving are at or under a tenth of the bitrate, r says little about
  // the path, so the verdict itself is the percentage to cut: 2000 with verdict 15 becomes 1700.
  if (isendBR > last / 10) {
    m_curBitrate = static_cast<int32_t>(static_cast<int64_t>(r) * pct / 100);
  } else {
    m_curBitrate = ClampToInt32(static_cast<int64_t>(100 - netState_[0]) * last / 100);
  }
  // The next rise has to wait out this count, which verdict 1 can run down at double speed away
  // from the ceiling.
  m_riseCount = 10;
  const int32_t half = last / 2;
  // One step may at most halve the bitrate, except for a delay reduction on a delay-sensitive
  // network, which has to drain queues quickly.
  if (m_curBitrate < half && (!delaySensitive_ || t != kNetStateTypeReduceByDelay)) {
    TROX_LOG_ID(3, packetId_, "m_curBitrate is reduce too fast lastBitrate/2:%d", half);
    m_curBitrate = half;
  }
  if (m_curBitrate < m_minBitrate) {
    TROX_LOG_ID(3, packetId_, "m_curBitrate is less than m_minBitrate:%d", m_minBitrate);
    m_curBitrate = m_minBitrate;
  }
  // The cap must not sit below the new bitrate. Delay-sensitive connections also keep it at half
  // the old bitrate or more, leaving room to recover after a deep cut.
  if (delaySensitive_) {
    if (m_curBitrate > m_ceilingMaxBitrate || half > m_ceilingMaxBitrate) {
      m_ceilingMaxBitrate = std::max(m_curBitrate, half);
    }
  } else if (m_curBitrate > m_ceilingMaxBitrate) {
    m_ceilingMaxBitrate = m_curBitrate;
  }
  // This loss figure is used only in the log line.
  int32_t longTerm = 0;
  if (!CalcLongTermLostRate(false, &longTerm)) longTerm = 0;
  TROX_LOG_ID(3, packetId_, "Reduce! m_curBitrate:%d,longTermLostRate:%d,lastBitrate:%d,IsendBR:%d",
              m_curBitrate, longTerm * 2 / 3, last, isendBR);
}

// Places r relative to the recent ceilings, waits for m_riseCount to run out, then raises the
// bitrate and passes the result through the limits. Those limits can leave it unchanged or even
// lower than before.
void SenderEstimator::EstimateToRise(int32_t r, uint32_t maxRecvBR, bool slow, int32_t t) {
  const float c0 = static_cast<float>(m_ceilingList[0].rate);
  const float c1 = static_cast<float>(m_ceilingList[1].rate);
  const float fr = static_cast<float>(r);
  int32_t p;
  if (delaySensitive_) {
    // Only the newest ceiling counts here, and being above it also takes a margin of 100: against
    // a ceiling of 100, a rate of 160 is still near.
    if (0.85f * c0 > fr) {
      p = kPositionBelow;
    } else if (fr >= 1.5f * c0 && fr >= c0 + 100) {
      p = kPositionAbove;
    } else {
      p = kPositionNear;
    }
  } else {
    // Either of the two newest ceilings can decide, and below is tested first. With both at 1000,
    // 840 is below, 1400 is above and 1000 is near.
    if (0.85f * c0 > fr || 0.85f * c1 > fr) {
      p = kPositionBelow;
    } else if (fr >= 1.4f * c0 || fr >= 1.4f * c1) {
      p = kPositionAbove;
    } else {
      p = kPositionNear;
    }
  }
  bool hold;
  if (p == kPositionNear) {
    hold = true;
  } else {
    // Away from the ceiling, verdict 1 counts down twice per period and so halves the wait.
    if (netState_[0] == kRiseQuickState) --m_riseCount;
    hold = slow;
  }
  const int32_t last = m_curBitrate;
  --m_riseCount;
  if (m_riseCount > 0) return;

  CalCurrentBitRate(p, maxRecvBR, slow);

  int32_t v = 0;
  if (!CalcLongTermLostRate(true, &v)) v = 0;
  // Cancels the rise when the bitrate is already over three times the receive rate, corrected for
  // loss. With r at 100 and 25 percent loss the limit is 400. The test on v comes first and keeps
  // the divisor above zero.
  if (m_curBitrate > last && v <= 99 &&
      static_cast<int64_t>(last) > static_cast<int64_t>(r) * 300 / (100 - v)) {
    m_curBitrate = last;
  }
  // A sub-stream with a stable receive ceiling is pulled to that ceiling, or to the old bitrate if
  // that is lower.
  if (subStream_ && m_recvCeilingStable && m_curBitrate > aveMaxRecv_) {
    m_curBitrate = std::min(aveMaxRecv_, last);
    TROX_LOG_ID(3, packetId_, "curBitrate %d, aveMaxRecv:%d", m_curBitrate, aveMaxRecv_);
  }
  if (m_curBitrate > m_ceilingMaxBitrate) {
    TROX_LOG_ID(3, packetId_, "curBitrate %d, ceilingMaxBitrate:%d", m_curBitrate,
                m_ceilingMaxBitrate);
    m_curBitrate = m_ceilingMaxBitrate;
  }
  const int32_t half = last / 2;
  if (delaySensitive_) {
    if (m_curBitrate < half && t != kNetStateTypeReduceByDelay) {
      TROX_LOG_ID(3, packetId_, "m_curBitrate is reduce too fast lastBitrate/2:%d", half);
      m_curBitrate = half;
    }
    if (m_curBitrate < m_minBitrate) {
      TROX_LOG_ID(3, packetId_, "m_curBitrate is less than m_minBitrate:%d", m_minBitrate);
      m_curBitrate = m_minBitrate;
    }
  } else if (m_curBitrate < half || m_curBitrate < m_minBitrate) {
    TROX_LOG_ID(3, packetId_, "curBitrate %d, lastBitrate/2:%d，minBitrate:%d",
                m_curBitrate, half, m_minBitrate);
    m_curBitrate = std::max(m_minBitrate, half);
  }
  // Without an actual increase the next period may try again at once. After an increase the wait
  // is 4, or 6 when near a ceiling or when delay is rising.
  m_riseCount = last >= m_curBitrate ? 1 : (hold ? 6 : 4);
  TROX_LOG_ID(3, packetId_, "Rise! m_curBitrate:%d, positionType:%d, m_riseCount:%d", m_curBitrate,
              p, m_riseCount);
}

// Raises the bitrate by a percentage, bounded by a smallest and a largest step, then limits the
// result by the peak receive rate a. In the slow case without a stable ceiling, 100 becomes 115,
// 500 becomes 550 and 1000 becomes 1075.
void SenderEstimator::CalCurrentBitRate(int32_t p, uint32_t a, bool slow) {
  const int32_t last = m_curBitrate;
  const bool capped = subStream_ && m_recvCeilingStable;
  int32_t f, lo, hi;
  if (p == kPositionNear || slow) {
    TROX_LOG_ID(3, packetId_, "Rise slowly! curBitrate %d", last);
    f = capped ? 105 : 110;
    lo = 15;
    // The fast step needs verdict 1 and a peak receive rate at the maximum bitrate. Clamping the
    // maximum at 0 keeps a negative value from turning into a huge unsigned one.
    hi = 75;
  } else if (a >= static_cast<uint32_t>(std::max(m_maxBitrate, 0)) &&
             netState_[0] == kRiseQuickState) {
    TROX_LOG_ID(3, packetId_, "Rise rapidly! curBitrate %d", last);
    f = capped ? 110 : 120;
    lo = 30;
    hi = 125;
  } else {
    TROX_LOG_ID(3, packetId_, "Rise normally! curBitrate %d", last);
    f = capped ? 108 : 115;
    lo = 20;
    hi = 100;
  }
  const int64_t l64 = last;
  m_curBitrate = ClampToInt32(std::min(std::max(l64 * f / 100, l64 + lo), l64 + hi));
  const int64_t g = static_cast<int64_t>(a) * 13 / 10;
  // Up to 1.3 times the peak receive rate, or under 100, the rise stands as computed.
  if (m_curBitrate <= g || m_curBitrate < 100) return;
  if (static_cast<int64_t>(m_curBitrate) - a > 100) {
    int32_t v = 0;
    if (CalcLongTermLostRate(true, &v)) {
      // Persistent loss widens the allowance, because part of what is sent never shows up in the
      // receive rate. A peak of 1000 with 20 percent loss allows 400 + 1250 = 1650, against 1300
      // without it. Limiting the loss to 95 keeps the divisor at 5 or more.
      const int64_t cap = static_cast<int64_t>(a) * 40 / 100 +
                          static_cast<int64_t>(a) * 100 / (100 - std::min(v, 95));
      m_curBitrate = ClampToInt32(std::min<int64_t>(m_curBitrate, cap));
      TROX_LOG_ID(3, packetId_, "curBitrate %d, maxRecvBR*(140+longTermLostRate)/100: %d",
                  m_curBitrate, ClampToInt32(cap));
    } else {
      m_curBitrate = ClampToInt32(std::min<int64_t>(m_curBitrate, g));
      TROX_LOG_ID(3, packetId_, "curBitrate %d, maxRecvBR*1.3: %d", m_curBitrate, ClampToInt32(g));
    }
  }
  // The receive-rate limit may cancel a rise but must not turn it into a reduction.
  m_curBitrate = std::max(m_curBitrate, std::max(m_minBitrate, last));
  TROX_LOG_ID(3, packetId_, "curBitrate %d, minBitRate %d, lastBiteRate:%d", m_curBitrate,
              m_minBitrate, last);
}

// Averages part of the sorted loss history. The persistent form takes the values from index 12 up
// and fails if more than 12 periods lost under 5; the other takes the 12 lowest and needs every
// period within 5 to 35. On failure value is left unwritten, so callers must set their own
// default.
bool SenderEstimator::CalcLongTermLostRate(bool persistent, int32_t* value) const {
  uint32_t sorted[kHistoryLength];
  for (uint32_t i = 0; i < kHistoryLength; ++i) sorted[i] = static_cast<uint32_t>(lostRate_[i]);
  std::sort(sorted, sorted + kHistoryLength);
  uint64_t sum = 0;
  if (persistent) {
    if (sorted[12] < 5) return false;
    for (uint32_t i = 12; i < kHistoryLength; ++i) sum += sorted[i];
  } else {
    if (sorted[0] < 5 || sorted[kHistoryLength - 1] > 35) return false;
    for (uint32_t i = 0; i < 12; ++i) sum += sorted[i];
  }
  *value = static_cast<int32_t>(std::min<uint64_t>(sum / 12, INT32_MAX));
  return true;
}

// Averages the newest one to three ceilings, where a zero marks a slot not yet filled. With 900,
// 800 and 0 the mean is 850 and the factor 92.
void SenderEstimator::RecvCeilingMean(int32_t* mean, int32_t* factor) const {
  const int32_t* l = m_recvCeilingList;
  int64_t a;
  if (l[1] == 0) {
    a = l[0];
  } else if (l[2] == 0) {
    a = (static_cast<int64_t>(l[0]) + l[1]) / 2;
  } else {
    a = (static_cast<int64_t>(l[0]) + l[1] + l[2]) / 3;
  }
  *mean = static_cast<int32_t>(a);
  *factor = KeepPercent(a);
}

// Looks for the receive rate at which delay or loss starts to climb. A steep slope records the
// peak of the last six periods as a ceiling; otherwise the existing ceiling is checked against
// that peak.
void SenderEstimator::TrackRecvCeiling() {
  ++m_recvCeilingPeriods;
  int32_t m = maxRecvBR_[0];
  for (uint32_t i = 1; i < 6; ++i) m = std::max(m, maxRecvBR_[i]);
  float sd = 0.0f;
  float sl = 0.0f;
  CalcSlope(aveDelay_, kHistoryLength, 6, false, &sd);
  CalcSlope(lostRate_, kHistoryLength, 6, false, &sl);
  // Seven periods must pass after a restart, so the six-period window holds only periods that came
  // after it.
  if (m_recvCeilingPeriods < 7) return;
  if (sd > 8 || sl > 3) {
    PushRecvCeiling(m);
  } else {
    RelaxRecvCeiling(m, sd);
  }
}

void SenderEstimator::PushRecvCeiling(int32_t m) {
  ShiftSenderHistory(m_recvCeilingList);
  // The ceiling is set below the observed peak, since that peak came with growing delay or loss. A
  // first peak of 1000 stores 850, and aveMaxRecv_ becomes 92 percent of that, 782.
  m_recvCeilingList[0] = static_cast<int32_t>(static_cast<int64_t>(m) * 85 / 100);
  int32_t a = 0, q = 0;
  RecvCeilingMean(&a, &q);
  aveMaxRecv_ = m_recvCeilingList[0] == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(q) * a / 100);
  // Stability is judged only once three ceilings exist; until then the flag keeps its value.
  if (m_recvCeilingList[2] >= 1) {
    float s = 0.0f;
    CalcSlope(m_recvCeilingList, kCeilingLength, 3, false, &s);
    const int32_t l0 = m_recvCeilingList[0];
    const float as = std::fabs(s);
    m_recvCeilingStable = (l0 >= 1001 && as < 70) || (l0 >= 701 && l0 <= 1000 && as < 50) ||
                          (l0 >= 1 && l0 <= 700 && as < 20);
  }
  m_recvCeilingPeriods = 0;
  m_recvAboveCeilingCount = 0;
}

void SenderEstimator::RelaxRecvCeiling(int32_t m, float sd) {
  // Zero means that no ceiling has been recorded, so there is nothing to relax.
  if (m_recvCeilingList[0] == 0) return;
  int32_t a = 0, q = 0;
  RecvCeilingMean(&a, &q);
  aveMaxRecv_ = a;
  if (!m_recvCeilingStable) return;
  // A peak far above the ceiling with flat delay disproves it at once. For a mean of 1000 the
  // factor is 92 and the limit about 1304.
  if (m > 1.2 * (static_cast<double>(a) * 100 / q) && sd < 1) {
    m_recvCeilingStable = false;
    m_recvAboveCeilingCount = 0;
    return;
  }
  // Milder excess has to add up: for a mean of 1000, each period with a peak over 920 and flat
  // delay counts, and the 61st ends stability. A peak over 950 with delay slope above 4 clears the
  // count, and other periods leave it as it is.
  if (static_cast<int64_t>(m) > static_cast<int64_t>(q) * a / 100 && sd < 1) {
    ++m_recvAboveCeilingCount;
  } else if (static_cast<int64_t>(m) > static_cast<int64_t>(95) * a / 100 && sd > 4) {
    m_recvAboveCeilingCount = 0;
  }
  if (m_recvAboveCeilingCount >= 61) {
    m_recvAboveCeilingCount = 0;
    m_recvCeilingStable = false;
  }
}

}  // namespace trox
