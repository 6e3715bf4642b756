/*
 * Judges the network once per statistics period and answers with a NetState verdict.
 * UpdateNetStatistics must run first: it refreshes the base histories, then the slopes and the
 * delay and jitter baselines that GetCurrentNetState relies on. EstimateNetState runs a delay test
 * and a loss test, lets loss win, and passes the result through WetherCacheIsEmpty, which
 * withholds good verdicts for a while after a reduction. Both tests share reduceThreshold_ and
 * reset each other's counters, so a reduction for either reason delays the next one for both.
 * Rates entered through SetEstimateRate let the tests check whether loss or delay grew along with
 * the rate.
 */
#include "transport/recovery/bwe/receiver_estimator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "transport/trox/trox_log.h"

namespace trox {
namespace {

constexpr uint32_t kShortSpan = 6;
constexpr uint32_t kLongSpan = 12;
constexpr int32_t kReduceAt = 5;  // verdicts of 5 and more reduce
// reduceThreshold_ is the number of periods that must pass since the last reduction before the
// tests are armed. It grows by this step with every reduction and falls back to it after a quiet
// stretch.
constexpr int32_t kThresholdStep = 4;
constexpr int32_t kThresholdCap = 16;
constexpr uint64_t kDelayHoldMs = 3000;
constexpr uint64_t kLossHoldMs = 4000;

template <typename T, size_t N>
void ShiftOne(T (&a)[N]) {
  for (size_t i = N - 1; i > 0; --i) a[i] = a[i - 1];
}

// A count of 0 leaves the answer at 0 and a single value gives -1, so too little data cannot pass
// as a steep rise.
template <typename V>
float Slope(const V* values, uint32_t count, bool normalise) {
  float s = 0.0f;
  BaseEstimator::CalcSlope(values, kNetHistoryLength, count, normalise, &s);
  return s;
}

// Three rising slopes ending above `floor`, or three all above `level`.
bool Rising(const float* s, float floor, float level) {
  // Newest first, {11, 5, 3, 1} passes the first form with a floor of 10, and {7, 7, 7, 9} passes
  // the second with a level of 6.67.
  return (s[2] > s[3] && s[1] > s[2] && s[0] > s[1] && s[0] > floor) ||
         (s[2] > level && s[1] > level && s[0] > level);
}

}  // namespace

ReceiverEstimator::ReceiverEstimator(uint32_t connectionId,
                                     const TroxPacketId& id)
    : NetStatistics(nullptr), BaseEstimator(connectionId) {
  // Replaces the identity that BaseEstimator built from connectionId, so that the log lines below
  // carry the given stream id.
  BaseEstimator::packetId_ = id;
  SetStreamAttr(false, id);
  TROX_LOG_ID(3, BaseEstimator::packetId_, "enter connection %u", connectionId);
}

ReceiverEstimator::~ReceiverEstimator() { TROX_LOG_ID(3, BaseEstimator::packetId_, "enter"); }

// The base goes first because the slopes are fitted over histories whose entry 0 must already be
// the new period. newDataMark_ of 0 later makes GetCurrentNetState report that no new data came.
void ReceiverEstimator::UpdateNetStatistics() {
  NetStatistics::UpdateNetStatistics();
  newDataMark_ = lastPeriodPackets();
  UpdateEstimatorHistories();
}

// Only the per-period slopes move here. estimateRate_, aveDelayInter_ and aveLostInter_ advance
// per rate set, not per period, so shifting them here would break their pairing.
void ReceiverEstimator::ShiftHistories() {
  NetStatistics::ShiftHistories();
  ShiftOne(shortSendBRSlope_);
  ShiftOne(shortRecvBRSlope_);
  ShiftOne(lostSlope_);
  ShiftOne(longSendBRSlope_);
  ShiftOne(longRecvBRSlope_);
  ShiftOne(shortDelaySlope_);
  ShiftOne(longDelaySlope_);
}

void ReceiverEstimator::ResetHistories() {
  NetStatistics::ResetHistories();
  ResetOwnHistories();
}

void ReceiverEstimator::UpdateEstimatorHistories() {
  const NetHistories& h = histories();
  // A rate at the maximum that has stood for 13 periods is entered again as if newly set: {2000,
  // 1000, 500} becomes {2000, 2000, 1000, 500}. This flattens the rate slope, so an old climb
  // stops counting as a recent increase.
  if (countAfterSetBit_ >= 13 && estimateRate_[0] >= maxBitrate_) {
    ShiftOne(estimateRate_);
    TROX_LOG_ID(3, BaseEstimator::packetId_, "maxBitrate: %u, m_estimateRate: 0 %u, 1 %u, 2 %u, 3 %u",
                maxBitrate_, estimateRate_[0], estimateRate_[1], estimateRate_[2],
                estimateRate_[3]);
    countAfterSetBit_ = 0;
  }
  ++countAfterSetBit_;
  // Bits per millisecond equal kbit/s. The peak only grows here; a reduction replaces it with the
  // current rate, so it then describes the time since that reduction.
  if (h.duration[0] != 0) {
    maxRecvData_ = std::max<uint32_t>(
        maxRecvData_, static_cast<uint32_t>(
                          std::min<uint64_t>(h.recvBits[0] / h.duration[0], UINT32_MAX)));
  }
  // Rate slopes are normalised, so below a mean of 1200 they are in per mille per period, while
  // loss and delay slopes stay in percent and ms per period. The limits in the tests below depend
  // on these units.
  shortSendBRSlope_[0] = Slope(h.sendBR, kShortSpan, true);
  shortRecvBRSlope_[0] = Slope(h.recvBR, kShortSpan, true);
  lostSlope_[0] = Slope(h.lostRate, kLongSpan, false);
  longSendBRSlope_[0] = Slope(h.sendBR, kLongSpan, true);
  longRecvBRSlope_[0] = Slope(h.recvBR, kLongSpan, true);
  shortDelaySlope_[0] = Slope(h.aveDelay, kShortSpan, false);
  longDelaySlope_[0] = Slope(h.aveDelay, kLongSpan, false);

  // Sorting works on copies because the histories must keep their time order.
  int32_t delays[kNetHistoryLength];
  int32_t jitters[kNetHistoryLength];
  std::copy(h.aveDelay, h.aveDelay + kNetHistoryLength, delays);
  std::copy(h.netJitter, h.netJitter + kNetHistoryLength, jitters);
  std::sort(delays, delays + kNetHistoryLength);
  std::sort(jitters, jitters + kNetHistoryLength);
  int64_t sumDelay = 0;
  // Despite the name, this is the mean of ranks 8 to 15 in ascending order, so neither a few
  // spikes nor a few very low delays move the baseline.
  for (int i = 8; i < 16; ++i) sumDelay += delays[i];
  minAveDelay_ = static_cast<int32_t>(sumDelay / 8);
  int64_t sumJitter = 0;
  for (int i = 0; i < 8; ++i) sumJitter += jitters[i];
  // The floor of 40 keeps the tolerance above the delay baseline from vanishing on a steady
  // network: an average of 12 still yields 40.
  minJitter_ = std::max<int32_t>(40, static_cast<int32_t>(sumJitter / 8));
}

// The reduction bookkeeping (reducedBefore_, the counters, reduceThreshold_ and the hold time) is
// left alone, so a statistics reset does not cancel a hold in progress.
void ReceiverEstimator::ResetOwnHistories() {
  std::fill(std::begin(shortDelaySlope_), std::end(shortDelaySlope_), 0.0f);
  std::fill(std::begin(longDelaySlope_), std::end(longDelaySlope_), 0.0f);
  std::fill(std::begin(shortSendBRSlope_), std::end(shortSendBRSlope_), 0.0f);
  std::fill(std::begin(longSendBRSlope_), std::end(longSendBRSlope_), 0.0f);
  std::fill(std::begin(shortRecvBRSlope_), std::end(shortRecvBRSlope_), 0.0f);
  std::fill(std::begin(longRecvBRSlope_), std::end(longRecvBRSlope_), 0.0f);
  std::fill(std::begin(lostSlope_), std::end(lostSlope_), 0.0f);
  std::fill(std::begin(estimateRate_), std::end(estimateRate_), 0u);
  std::fill(std::begin(aveDelayInter_), std::end(aveDelayInter_), 0u);
  std::fill(std::begin(aveLostInter_), std::end(aveLostInter_), 0u);
  countAfterSetBit_ = 0;
}

// The three arrays shift together so that index k holds a rate and the mean delay and loss seen
// while it applied. The zeros are placeholders that the two GetSetBit methods fill in. Restarting
// countAfterSetBit_ keeps periods under the old rate out of the new averages.
void ReceiverEstimator::SetEstimateRate(uint32_t kbps) {
  ShiftOne(estimateRate_);
  ShiftOne(aveDelayInter_);
  ShiftOne(aveLostInter_);
  estimateRate_[0] = kbps;
  aveDelayInter_[0] = 0;
  aveLostInter_[0] = 0;
  countAfterSetBit_ = 0;
}

uint32_t ReceiverEstimator::TwoPeriodRecvData() const {
  const NetHistories& h = histories();
  const uint64_t ms = static_cast<uint64_t>(h.duration[0]) + h.duration[1];
  // Without any duration the peak stays as it is, which also avoids a division by zero.
  if (ms == 0) return maxRecvData_;
  return static_cast<uint32_t>(
      std::min<uint64_t>((h.recvBits[0] + h.recvBits[1]) / ms, UINT32_MAX));
}

void ReceiverEstimator::GetCurrentNetState(RecvNetState& state, uint64_t nowMs) {
  const NetHistories& h = histories();
  // Values saturate instead of wrapping: 70000 becomes 65535, where a plain cast would give 4464.
  auto u16 = [](uint64_t v) { return static_cast<uint16_t>(std::min<uint64_t>(v, 0xFFFF)); };
  auto s16 = [](int64_t v) {
    return static_cast<int16_t>(std::max<int64_t>(-32768, std::min<int64_t>(v, 32767)));
  };
  // The figures are copied before the verdict because the reset branch below clears the histories;
  // even a reset therefore reports the last known values.
  state = RecvNetState();
  state.lostRate = u16(h.lostRate[0]);
  state.sendBR = u16(h.sendBR[0]);
  state.recvBR = u16(h.recvBR[0]);
  state.maxRecvData = u16(maxRecvData_);
  state.longTermLostRate = u16(h.longTermLostRate[0]);
  state.netJitter = s16(h.netJitter[0]);
  state.aveDelay = s16(h.aveDelay[0]);
  state.delayRising = delayRising_ ? 1 : 0;
  state.maxRecvBR = u16(h.maxRecvBR[0]);
  if (delaySensitive_) state.curRecvBR = curRecvBR();
  state.jitter4RL = s16(static_cast<int64_t>(h.aveDelay[0]) - h.aveDelay[1]);
  state.rtt4RL = s16(h.aveDelay[0]);

  if (abnormal() || newDataMark_ == 0) {
    // The flag is read before ReinitForAbnormal, which clears it. Abnormal input answers 10, which
    // callers see as a reduction, while a period without packets answers only 2.
    const bool abnormal = NetStatistics::abnormal();
    state.netState = abnormal ? 10 : 2;
    state.stateType = abnormal ? kNetStateTypeStatisticsReset : kNetStateTypeNoNewData;
    NetStatistics::ReinitForAbnormal();  // also clears the slope histories
  } else {
    state.netState = EstimateNetState(nowMs);
    state.stateType = stateType_;
  }
  // Written a second time because EstimateNetState may just have changed delayRising_.
  state.delayRising = delayRising_ ? 1 : 0;
  TROX_LOG_ID(4, BaseEstimator::packetId_,
              "netState:%2d,stateType:%d,netJitter:%d,lostRate:%2u,longTermLostRate:%2u,"
              "aveDelay:%4d,minAveDelay:%4d,minJitter:%4d,recvBR:%4u,maxRecvData:%4d,"
              "maxRecvBR:%5u,lostTimes:%2u,lostSize:%2u,jitter4RL:%d,rtt4RL:%d",
              state.netState, state.stateType, state.netJitter, state.lostRate,
              state.longTermLostRate, state.aveDelay, minAveDelay_, minJitter_,
              state.recvBR, static_cast<int32_t>(state.maxRecvData), state.maxRecvBR,
              state.lostTimes, state.lostSize, state.jitter4RL, state.rtt4RL);
}

NetState ReceiverEstimator::EstimateNetState(uint64_t nowMs) {
  const NetHistories& h = histories();
  stateType_ = kNetStateTypeNone;
  // Both tests run every time, since each advances its own counter. The delay test comes first,
  // and a hit there zeroes the loss counter, which holds back the loss test in the same call.
  const NetState d = EstimatorByDelay(delaySensitive_);
  const NetState l = EstimatorByLost();
  NetState r = 0;
  if (l >= kReduceAt) {
    stateType_ = kNetStateTypeReduceByLoss;
    r = l;
    reducedBefore_ = true;
    // These values record the situation at the reduction. WetherCacheIsEmpty compares later loss
    // with them, and EstimatorByLost uses them to recognise loss that does not depend on the rate.
    formerAtReduce_ = formerAveLongTermLostRate_;
    lastReduceAvgLost_ = (h.lostRate[0] + h.lostRate[1]) / 2;
    lastReduceAveRecv_ = (h.recvBR[0] + h.recvBR[1]) / 2;
    reason_ = kReasonLoss;
    timeOfReduceMs_ = nowMs;
  } else if (d >= kReduceAt) {
    stateType_ = kNetStateTypeReduceByDelay;
    r = d;
    reducedBefore_ = true;
    reason_ = kReasonDelay;
    delayAtReduce_ = minAveDelay_;
    timeOfReduceMs_ = nowMs;
  } else {
    const int64_t base = static_cast<int64_t>(minAveDelay_) + minJitter_;
    // Verdict 1 needs twelve periods in a row with loss below 2 percent and delay near the
    // baseline. With a baseline of 20 and a jitter of 40, delays up to 124 ms pass.
    bool clean = true;
    for (uint32_t i = 0; i < kLongSpan && clean; ++i) {
      clean = h.aveDelay[i] < base + 65 && h.lostRate[i] < 2;
    }
    r = clean ? 1 : 0;
    // Updated only when neither test reduces; in a reducing period the flag keeps its earlier
    // value.
    delayRising_ = h.aveDelay[0] > base + 10 ||
                   static_cast<int64_t>(h.lostCount[0]) > formerAveLongTermLostRate_ + 5;
  }
  return WetherCacheIsEmpty(r, nowMs);
}

bool ReceiverEstimator::RecvRateSmooth() const {
  const NetHistories& h = histories();
  const float s = std::fabs(Slope(h.recvBR, kLongSpan, true));
  uint64_t sum = 0;
  for (uint32_t i = 0; i < kLongSpan; ++i) sum += h.recvBR[i];
  // q is three times the mean rate, so 3003 stands for a mean of 1001 kbit/s and 2103 for 701. A
  // slower stream must be flatter to count as smooth, and one with a mean below 1 never does.
  const uint64_t q = sum / 4;
  if (q >= 3003) return s < 50;
  if (q >= 2103) return s < 30;
  return sum >= 12 && s < 15;
}

bool ReceiverEstimator::GetSetBitLostSlope() {
  const NetHistories& h = histories();
  const int32_t n = countAfterSetBit_;
  // Averages cover only periods since the rate was set, at most twelve, so the effect of an
  // earlier rate does not leak in.
  const uint32_t m = static_cast<uint32_t>(std::min(std::max(n, 0), 12));
  uint64_t sum = 0;
  bool lossy = false;
  for (uint32_t i = 0; i < m; ++i) {
    sum += h.lostRate[i];
    lossy = lossy || h.lostRate[i] > 10;
  }
  aveLostInter_[0] = m == 0 ? 0 : static_cast<uint32_t>(sum / m);
  TROX_LOG_ID(3, BaseEstimator::packetId_, "countAfterSetBit: %d, aveLostInter[0]: %u", n, aveLostInter_[0]);
  // Requires four periods under the current rate and at least one of them above 10 percent loss.
  // The average above is stored even when this answers false.
  if (n < 4 || !lossy) return false;
  uint32_t k = 0;
  // Only as many entries as there are non-zero rates, up to four, enter the fits; empty slots
  // would otherwise look like a steep climb from zero.
  for (uint32_t v : estimateRate_) k += v != 0 ? 1 : 0;
  k = std::min<uint32_t>(k, 4);
  const float bitSlope = Slope(estimateRate_, k, true);
  const float aveLostSlope = Slope(aveLostInter_, k, false);
  const float longLostSlope = Slope(h.longTermLostRate, kLongSpan, false);
  bool limitedSlope = true;
  for (uint32_t i = 0; i < kShortSpan; ++i) limitedSlope = limitedSlope && maxBitrate_ >= h.maxRecvBR[i];
  const bool smooth = RecvRateSmooth();
  // A loss slope above 3 per rate step is strong by itself; one from 1.5 to 3 also needs an
  // average loss of at least 60 percent.
  const bool weak = aveLostSlope <= 3 && (aveLostSlope < 1.5f || aveLostInter_[0] < 60);
  TROX_LOG_ID(3, BaseEstimator::packetId_,
              "count:%d, bitSlope:%f, aveLostSlope:%f, longLostSlope:%f, limitedSlope:%d, "
              "recvRateSmooth:%d",
              n, bitSlope, aveLostSlope, longLostSlope, limitedSlope, smooth);
  // True when the rate went up, loss went up with it, and either long-term loss is climbing or the
  // receive rate stays flat, meaning that sending more brings nothing more through.
  return bitSlope > 10 && !weak && (longLostSlope > 0.8f || smooth);
}

NetState ReceiverEstimator::EstimatorByLost() {
  const NetHistories& h = histories();
  uint64_t totalReceive = 0;
  uint64_t totalInterval = 0;
  for (uint32_t i = 0; i < kShortSpan; ++i) {
    totalReceive += h.recvPackets[i];
    totalInterval += h.duration[i];
  }
  // Returning here skips the counter below, so a period without usable data does not bring the
  // next reduction closer.
  if (totalReceive == 0 || totalInterval == 0 || h.recvPackets[0] == 0) {
    TROX_LOG_ID(1, BaseEstimator::packetId_, "totalReceive == 0 || totalInterval == 0 || m_receiveList[0] == 0");
    return 0;
  }
  // Periods 6 to 11 form the loss level before the recent six, the yardstick that flag1 and flag2
  // measure against.
  int64_t former = 0;
  for (uint32_t i = 6; i < 12; ++i) former += h.longTermLostRate[i];
  formerAveLongTermLostRate_ = static_cast<int32_t>(former / 6);
  const int64_t f = formerAveLongTermLostRate_;
  TROX_LOG_ID(3, BaseEstimator::packetId_,
              "formerAveLongTermLostRate:%d,countLastReduceByLost:%d,longTermLostRate[0]:%d,"
              "[1]:%d,[2]:%d,[3]:%d,[4]:%d",
              formerAveLongTermLostRate_, countLastReduceByLost_, h.longTermLostRate[0],
              h.longTermLostRate[1], h.longTermLostRate[2], h.longTermLostRate[3],
              h.longTermLostRate[4]);
  ++countLastReduceByLost_;

  const float* L = lostSlope_;
  // The first form wants a rise that steepens over four periods from an already positive slope;
  // the second accepts three steep slopes as long as the newest exceeds the one before.
  const bool lostRise1 = L[2] > L[3] && L[1] > L[2] && L[0] > L[1] && L[0] > 1.12f && L[3] > 0;
  const bool lostRise2 = L[2] > 1.12f && L[1] > 1.12f && L[0] > 1.12f && L[0] > L[1];
  if (lostRise1) {
    TROX_LOG_ID(3, BaseEstimator::packetId_, "1 m_curShortLostSlope[0]:%f, [1]:%f, [2]:%f, [3]:%f", L[0], L[1], L[2], L[3]);
  }
  if (lostRise2) {
    TROX_LOG_ID(3, BaseEstimator::packetId_, "2 m_curShortLostSlope[0]:%f, [1]:%f, [2]:%f", L[0], L[1], L[2]);
  }
  const float* E = longDelaySlope_;
  const bool delayRise1 = E[2] > E[3] && E[1] > E[2] && E[0] > E[1] && E[0] > 10;
  const bool delayRise2 = E[2] > 6.6666665f && E[1] > 6.6666665f && E[0] > 6.6666665f;
  if (delayRise1) {
    TROX_LOG_ID(3, BaseEstimator::packetId_, "1 m_longDelaySlope[0]:%f, [1]:%f, [2]:%f, [3]:%f", E[0], E[1], E[2], E[3]);
  }
  if (delayRise2) {
    TROX_LOG_ID(3, BaseEstimator::packetId_, "2 m_longDelaySlope[0]:%f, [1]:%f, [2]:%f", E[0], E[1], E[2]);
  }
  const bool lostSlopeRising = lostRise1 || lostRise2;
  const bool delaySlopeRising = delayRise1 || delayRise2;

  int32_t t = reduceThreshold_;
  // Where long-term loss has been 5 percent or more for twelve periods, the loss test waits two
  // periods longer. Only the local t changes, so the delay test is unaffected.
  bool persistent = true;
  for (uint32_t i = 0; i < kLongSpan; ++i) persistent = persistent && h.longTermLostRate[i] >= 5;
  if (persistent) t += 2;

  const int64_t lr0 = h.lostRate[0], lr1 = h.lostRate[1], lr2 = h.lostRate[2], lr3 = h.lostRate[3];
  const int64_t d0 = h.aveDelay[0];
  const int64_t base = static_cast<int64_t>(minAveDelay_) + minJitter_;
  bool flag1 = false, flag2 = false, flag3 = false, flag4 = false;
  const bool armed = countLastReduceByLost_ >= t;
  if (armed) {
    // With a former level of 5, flag1 needs losses of 25, 25, 15 and 15 or more, newest first,
    // along with rising delay. Without the delay evidence, flag2 asks for 45, 45, 35 and 35 and a
    // rising loss slope.
    flag1 = lr0 >= f + 20 && lr1 >= f + 20 && lr2 >= f + 10 && lr3 >= f + 10 && delaySlopeRising;
    flag2 = lr0 >= f + 40 && lr1 >= f + 40 && lr2 >= f + 30 && lr3 >= f + 30 && lostSlopeRising;
    flag3 = lostSlopeRising && delaySlopeRising && (d0 > base + 400 || d0 > 400);
    flag4 = GetSetBitLostSlope();
  }

  const uint32_t avgLostRate = static_cast<uint32_t>((lr0 + lr1) / 2);
  if (lastReduceAvgLost_ == 100) lastReduceAvgLost_ = 95;
  const uint32_t lastTmmbr = estimateRate_[0];
  // The recorded loss never exceeds 95 here, so the divisor stays positive.
  const uint64_t lastRecvBitrate =
      static_cast<uint64_t>(lastReduceAveRecv_) * 100 / (100 - std::min<uint32_t>(lastReduceAvgLost_, 95));
  uint32_t estimateLostRate = 0;
  // Tests whether lowering the rate helped, once the set rate is below 80 percent of the send rate
  // at the reduction. Say 600 was received at 40 percent loss, so 1000 was sent, and the rate is
  // now 750. Overload alone would then explain (750 - 600) / 750 = 20 percent loss. An average of
  // (20 + 40) / 2 = 30 or more marks the loss as regular, a property of the network.
  if (reducedBefore_ && reason_ == kReasonLoss &&
      static_cast<double>(lastRecvBitrate) * 0.8 > lastTmmbr) {
    estimateLostRate = lastTmmbr <= lastReduceAveRecv_
                           ? 0
                           : static_cast<uint32_t>((static_cast<uint64_t>(lastTmmbr) * 100 -
                                                    static_cast<uint64_t>(lastReduceAveRecv_) * 100) /
                                                   lastTmmbr);
    regularLost_ = avgLostRate >= (estimateLostRate + lastReduceAvgLost_) / 2;
    if (regularLost_) {
      regularLostRate_ = avgLostRate;
      TROX_LOG_ID(3, BaseEstimator::packetId_, "regular lost network, lostRate: %u", avgLostRate);
    }
  } else if (regularLost_) {
    // The mark stays while loss remains within 10 points of the recorded level; a larger move in
    // either direction drops it.
    regularLost_ = std::llabs(static_cast<int64_t>(regularLostRate_) - avgLostRate) < 11;
    TROX_LOG_ID(3, BaseEstimator::packetId_, "regular lost network: %d, m_regularLostRate: %u, avgLostRate: %u",
                regularLost_, regularLostRate_, avgLostRate);
  }
  // Two periods averaging 40 percent loss suffice here, unless the loss is regular, because an
  // earlier reduction has already failed to cure that.
  const bool flag5 = armed && lr0 + lr1 >= 80 && h.recvBR[0] > 256 && !regularLost_;
  TROX_LOG_ID(3, BaseEstimator::packetId_,
              "m_lostRate:[0]:%u,[1]:%u,[2]:%u,[3]:%u; avgLostRate: %u, m_lastReduceAvgLost: %u, "
              "lastTmmbr: %u,         m_lastReduceAveRecv: %u, lastRecvBitrate: %u, estimateLostRate: %u",
              h.lostRate[0], h.lostRate[1], h.lostRate[2], h.lostRate[3], avgLostRate,
              lastReduceAvgLost_, lastTmmbr, lastReduceAveRecv_,
              static_cast<uint32_t>(std::min<uint64_t>(lastRecvBitrate, UINT32_MAX)), estimateLostRate);

  // The cap is applied on quiet calls, not on a hit, so the threshold may briefly exceed 16. Once
  // more quiet periods have passed than the threshold asks for, it drops back to 4.
  if (!(flag1 || flag2 || flag3 || flag4 || flag5)) {
    reduceThreshold_ = std::min(reduceThreshold_, kThresholdCap);
    if (countLastReduceByLost_ > reduceThreshold_) reduceThreshold_ = kThresholdStep;
    return 0;
  }
  reduceThreshold_ += kThresholdStep;
  countLastReduceByLost_ = 0;
  countLastReduceByDelay_ = 0;
  const bool severe = flag1 || flag2;
  // Every value here is at least kReduceAt, so EstimateNetState treats each as a reduction by
  // loss. Slow streams get the next higher code for the same evidence.
  const NetState netState = h.recvBR[0] < 256 ? (severe ? 15 : 20) : (severe ? 10 : 15);
  maxRecvData_ = TwoPeriodRecvData();
  TROX_LOG_ID(3, BaseEstimator::packetId_, "netState=%d, flag1:%d, flag2:%d, flag3:%d, flag4:%d, flag5: %d",
              netState, flag1, flag2, flag3, flag4, flag5);
  return netState;
}

bool ReceiverEstimator::GetSetBitDelaySlope() {
  const NetHistories& h = histories();
  const int32_t n = countAfterSetBit_;
  const uint32_t m = static_cast<uint32_t>(std::min(std::max(n, 0), 12));
  if (n == 0) {
    // Right after a new rate no period belongs to it yet and m is 0, so the previous average
    // stands in, which also avoids dividing by zero.
    aveDelayInter_[0] = aveDelayInter_[1];
  } else {
    int64_t sum = 0;
    for (uint32_t i = 0; i < m; ++i) sum += h.aveDelay[i];
    // A negative mean delay has no meaning as a level; it counts as 0.
    aveDelayInter_[0] = static_cast<uint32_t>(std::max<int64_t>(0, sum / m));
  }
  TROX_LOG_ID(3, BaseEstimator::packetId_, "countAfterSetBit: %d, m_aveDelayInter[0]: %u", n, aveDelayInter_[0]);
  if (n < 4) return false;
  uint32_t k = 0;
  for (uint32_t v : estimateRate_) k += v != 0 ? 1 : 0;
  k = std::min<uint32_t>(k, 4);
  const float bitSlope = Slope(estimateRate_, k, true);
  const float delayInterSlope = Slope(aveDelayInter_, k, false);
  const float delaySlope = Slope(h.aveDelay, m, false);
  const int64_t base = static_cast<int64_t>(minAveDelay_) + minJitter_;
  const int64_t J = minJitter_;
  const int64_t D0 = h.aveDelay[0], D1 = h.aveDelay[1], D2 = h.aveDelay[2], D3 = h.aveDelay[3],
                D4 = h.aveDelay[4];
  // flag1 catches a delay already high and still growing. flag2 catches a sustained climb by
  // comparing periods two apart, each of which must gain more than the jitter allowance, so
  // ordinary variation does not trigger it.
  const bool flag1 = D1 > base + 45 && D0 > D1 && h.curDelay[0] >= 1 && h.curDelay[1] > 0;
  const bool flag2 = D0 > base + 100 && D0 > D2 + J && D1 > D3 + J && D2 > D4 + J;
  // The rate must have risen, and delay must have risen by more than 20 ms both per rate step and
  // per period; otherwise the delay is not blamed on the rate.
  const bool result = bitSlope > 10 && delayInterSlope > 20 && delaySlope > 20 && (flag1 || flag2);
  TROX_LOG_ID(3, BaseEstimator::packetId_,
              "count:%d, bitSlope:%f, delayInterSlope:%f, delaySlope:%f, limitedSlope:%d, flag1:%d, flag2:%d",
              n, bitSlope, delayInterSlope, delaySlope, result, flag1, flag2);
  return result;
}

NetState ReceiverEstimator::EstimatorByDelay(bool sensitive) {
  const NetHistories& h = histories();
  ++countLastReduceByDelay_;
  TROX_LOG_ID(3, BaseEstimator::packetId_,
              "aveDelay:%d,curdelay:%d, minAveDelay:%d, minJitter:%d, jitter:%d, recvBR:%d, "
              "m_countLastReduceByDelay:%d",
              h.aveDelay[0], h.curDelay[0], minAveDelay_, minJitter_, h.netJitter[0], h.recvBR[0],
              countLastReduceByDelay_);
  // Kept when the rates are too low to compare. For sensitive networks 100 satisfies the check
  // below (above -5), while for others it blocks flag1 and flag2, which need a drop below -40.
  int64_t recvBRChange = 100;
  if (sensitive) {
    if (h.recvBR[0] >= 65 && h.recvBR[1] >= 65) {
      recvBRChange = static_cast<int64_t>(h.recvBR[0]) * 100 / h.recvBR[1] - 100;
    }
  } else {
    // Compares the mean of the four newest periods with that of the eight before them: 300 after
    // 600 gives -50, enough of a drop for the check below.
    uint64_t s4 = 0, s8 = 0;
    for (uint32_t i = 0; i < 4; ++i) s4 += h.recvBR[i];
    for (uint32_t i = 4; i < 12; ++i) s8 += h.recvBR[i];
    // s8 of 520 or more keeps the divisor at 65 or more.
    if (s4 >= 260 && s8 >= 520 && s8 / 8 != 100) {
      recvBRChange = static_cast<int64_t>((s4 / 4) * 100 / (s8 / 8)) - 100;
    }
  }
  const float* S = shortDelaySlope_;
  const float* L = longDelaySlope_;
  const float* R = shortRecvBRSlope_;
  const float* Q = longRecvBRSlope_;
  bool shortDelayRise, longDelayRise, shortRecvReduce, longRecvReduce;
  if (sensitive) {
    shortDelayRise = Rising(S, 10, 6.6666665f);
    longDelayRise = Rising(L, 10, 6.6666665f);
    // For sensitive networks it is enough that the receive rate hardly grows, with slopes under
    // 2.67; the other profile demands a real fall with slopes below -100.
    auto reduce = [](const float* x) {
      return (x[2] < 2.6666667f && x[1] < 2.6666667f && x[0] < 2.6666667f) ||
             (x[2] < x[3] && x[1] < x[2] && x[0] < x[1] && x[0] < 2.6666667f);
    };
    shortRecvReduce = reduce(R);
    longRecvReduce = reduce(Q);
  } else {
    // The short test also accepts steepening long-span slopes, so either span can supply the delay
    // evidence for flag1.
    shortDelayRise = (S[1] > S[2] && S[0] > S[1] && S[2] > 100) ||
                     (L[1] > L[2] && L[0] > L[1] && L[2] > 100);
    longDelayRise = (L[1] > L[2] && L[2] > L[3] && L[0] > L[1] && L[0] > 100) ||
                    (L[2] > 66.666664f && L[1] > 66.666664f && L[0] > 66.666664f);
    auto reduce = [](const float* x) {
      return (x[2] < -100 && x[1] < -100 && x[0] < -100) ||
             (x[1] < x[2] && x[0] < x[1] && x[2] < -100);
    };
    shortRecvReduce = reduce(R);
    longRecvReduce = reduce(Q);
  }
  auto sendRise = [](const float* x) {
    return (x[2] > 8 && x[1] > 8 && x[0] > 8) ||
           (x[2] > x[3] && x[1] > x[2] && x[0] > x[1] && x[0] > 12);
  };
  const bool shortSendRise = sendRise(shortSendBRSlope_);
  const bool longSendRise = sendRise(longSendBRSlope_);
  TROX_LOG_ID(3, BaseEstimator::packetId_,
              "shortDelaySlopeRise: %d, shortSendBRSlopeRise: %d, shortRecvBRSlopeReduce: %d, "
              "longDelaySlopeRise: %d, longSendBRSlopeRise: %d, longRecvBRSlopeReduce: %d, "
              "recvBRChange: %d",
              shortDelayRise, shortSendRise, shortRecvReduce, longDelayRise, longSendRise,
              longRecvReduce, static_cast<int32_t>(recvBRChange));

  const int64_t base = static_cast<int64_t>(minAveDelay_) + minJitter_;
  const int64_t J = minJitter_;
  const int64_t D0 = h.aveDelay[0], D1 = h.aveDelay[1], D2 = h.aveDelay[2], D3 = h.aveDelay[3],
                D4 = h.aveDelay[4], D5 = h.aveDelay[5];
  const NetState reduceState = h.recvBR[0] < 512 ? 20 : 15;
  if (countLastReduceByDelay_ >= reduceThreshold_) {
    const bool changeOk = sensitive ? recvBRChange > -5 : recvBRChange < -40;
    // Delay and send rate climb while the receive rate does not follow, the pattern of a filling
    // queue. flag1 sees it over 6 periods, flag2 over 12.
    const bool flag1 = shortDelayRise && shortSendRise && shortRecvReduce && changeOk;
    const bool flag2 = longDelayRise && longSendRise && longRecvReduce && changeOk;
    // Margins above the baseline for the level tests. With a baseline plus jitter of 60, a
    // sensitive network needs D1 above 150 for flag3, any other needs it above 1060.
    const int64_t X = sensitive ? 90 : 1000;
    const int64_t Y = sensitive ? 100 : 500;
    const bool flag3 = D1 > base + X && D0 > D1 && h.curDelay[0] >= 1 && h.curDelay[1] > 0;
    const bool flag4 = D0 > base + Y && D0 > D2 + J && D1 > D3 + J && D2 > D4 + J && D3 > D5 + J;
    if (flag1 || flag2 || flag3 || flag4) {
      reduceThreshold_ += kThresholdStep;
      // Only the first four tests set the latch. It lets flag5 reduce again when delay is still
      // high for three periods after such a reduction.
      delayLatch_ = true;
      countLastReduceByDelay_ = 0;
      countLastReduceByLost_ = 0;
      maxRecvData_ = TwoPeriodRecvData();
      TROX_LOG_ID(3, BaseEstimator::packetId_, "netState:%d, flag1:%d, flag2:%d, flag3:%d, flag4:%d", reduceState,
                  flag1, flag2, flag3, flag4);
      return reduceState;
    }
    const int64_t Z = sensitive ? 90 : 500;
    const bool flag5 = delayLatch_ && D2 > base + Z && D1 > base + Z && D0 > base + Z &&
                       (D0 > D2 + 17 || D0 + 40 < D2);
    // Reached only when the first four tests fail, so aveDelayInter_[0] is not refreshed in the
    // other periods.
    const bool flag6 = GetSetBitDelaySlope();
    if (flag5 || flag6) {
      reduceThreshold_ += kThresholdStep;
      countLastReduceByDelay_ = 0;
      countLastReduceByLost_ = 0;
      maxRecvData_ = TwoPeriodRecvData();
      TROX_LOG_ID(3, BaseEstimator::packetId_, "netState:%d, flag5:%d, flag6:%d", reduceState, flag5, flag6);
      return reduceState;
    }
  }
  reduceThreshold_ = std::min(reduceThreshold_, kThresholdCap);
  if (countLastReduceByDelay_ > reduceThreshold_) {
    // A long enough quiet stretch disarms flag5 along with resetting the threshold.
    delayLatch_ = false;
    reduceThreshold_ = kThresholdStep;
  }
  return 0;
}

// Filters the raw verdict after a reduction, so that the rate is not raised before its effect
// shows. For loss (W = 4000) it answers 2 up to 4000 ms. After that, settled loss ends the hold,
// and unsettled loss is tolerated up to 4800 ms. Later still, either the receive rate has moved
// enough, or the answer is 10, a second reduction.
NetState ReceiverEstimator::WetherCacheIsEmpty(NetState r, uint64_t nowMs) {
  const NetHistories& h = histories();
  if (r >= kReduceAt) {
    holdTimeMs_ = reason_ == kReasonDelay ? kDelayHoldMs : kLossHoldMs;
    return r;
  }
  // With no reduction pending, the 0 or 1 from EstimateNetState passes through.
  if (!reducedBefore_) return r;
  // A clock that stepped back counts as no time elapsed.
  const uint64_t elapsed = nowMs > timeOfReduceMs_ ? nowMs - timeOfReduceMs_ : 0;
  const uint32_t avgLostRate = (h.lostRate[0] + h.lostRate[1]) / 2;
  bool settled;
  // Stays true for a delay reduction, so only loss can lead to the second reduction below.
  bool enough = true;
  if (reason_ == kReasonDelay) {
    settled = h.aveDelay[0] <= delayAtReduce_;
  } else {
    settled = static_cast<int64_t>(h.lostRate[0]) <= formerAtReduce_;
    // Loss at least 8 points worse than at the reduction raises doubt; it is then accepted only if
    // the receive rate has moved by a fifth, such as 200 from 1000.
    if (static_cast<int64_t>(avgLostRate) - lastReduceAvgLost_ >= 8) {
      const int64_t meanRecv = (static_cast<int64_t>(h.recvBR[0]) + h.recvBR[1]) / 2;
      enough = std::llabs(meanRecv - lastReduceAveRecv_) >= lastReduceAveRecv_ / 5;
    }
  }
  const uint64_t W = holdTimeMs_;
  if (elapsed <= W) return 2;
  if (settled) {
    // This call still answers 2; the next period is the first whose own verdict gets through.
    reducedBefore_ = false;
    TROX_LOG_ID(3, BaseEstimator::packetId_, "can rise bitrate timeDelay= %d;", static_cast<int32_t>(elapsed));
    return 2;
  }
  if (elapsed <= W * 12 / 10 || enough) {
    // Gives up waiting after one and a half holds, 4500 ms for delay and 6000 ms for loss, so that
    // an unsettled network cannot block good verdicts forever.
    if (elapsed > W * 15 / 10) reducedBefore_ = false;
    return 2;
  }
  // Restarting the clock and the loss reference means another 10 needs a further 1.2 holds and
  // loss 8 points higher again. stateType_ stays kNetStateTypeNone for this verdict.
  lastReduceAvgLost_ = avgLostRate;
  timeOfReduceMs_ = nowMs;
  TROX_LOG_ID(3, BaseEstimator::packetId_, "Cache is not empty reduce netState= %d;", 10);
  return 10;
}

}  // namespace trox
