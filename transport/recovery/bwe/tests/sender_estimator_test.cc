/*
 * Drives the sender's rate control with hand-made receiver reports and checks the resulting
 * bitrate, its ceiling and the wait before the next rise. In the rate tests SetSendBitrate gives
 * the current, minimum and maximum rate before the first report, and one EstimateBandWidth call
 * then stands for one period. State carries over between calls, so some tests feed a hold or a run
 * of equal reports before the result they check, while table cases start with a fresh estimator.
 */
#include "transport/recovery/bwe/sender_estimator.h"

#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

namespace trox {
namespace {

// The high default for maxRecvData keeps the cap on received data out of play; the normal-rise
// test passes 300 to bring it in.
RecvNetState State(NetState netState, int32_t stateType, uint16_t recvBR, uint16_t sendBR,
                   uint16_t maxRecvData = 50000) {
  RecvNetState s;
  s.netState = netState;
  s.stateType = stateType;
  s.recvBR = recvBR;
  s.sendBR = sendBR;
  s.maxRecvData = maxRecvData;
  return s;
}

TEST(SenderEstimatorTest, LossReductionSetsCeilingAndWaits) {
  SenderEstimator e(1, 0);
  e.SetSendBitrate(1000, 64, 2000);
  e.EstimateBandWidth(State(2, 0, 800, 900));  // a hold: rate stays, recvBR[1] = 800
  EXPECT_EQ(e.GetCurBitrate(), 1000);
  EXPECT_EQ(e.riseCount(), 4);
  e.EstimateBandWidth(State(10, kNetStateTypeReduceByLoss, 800, 900));
  EXPECT_EQ(e.ceilingRate(0), 800);
  EXPECT_EQ(e.ceilingType(0), kNetStateTypeReduceByLoss);
  for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(e.ceilingRate(i), 2000) << i;
  EXPECT_EQ(e.ceilingMaxBitrate(), 800);
  EXPECT_EQ(e.ceilingMaxBitrateCount(), 20);
  // 736 is 92 % of the new ceiling of 800, so the rate lands below the ceiling that the same
  // report set.
  EXPECT_EQ(e.GetCurBitrate(), 736);
  EXPECT_EQ(e.riseCount(), 10);
}

TEST(SenderEstimatorTest, ReductionFloors) {
  struct Case {
    const char* name;
    bool sensitive;
    int32_t stateType;
    uint16_t recv;
    uint16_t send;
    NetState netState;
    int32_t expected;
  };
  // From 1000, a receive rate of 100 leads to a plain 20 % cut, 800. With 300 received the target
  // falls under half the rate, so 500 holds it; the delay cut of a sensitive stream gets past that
  // floor to 270, which is 90 % of 300.
  const Case cases[] = {
      // Receive and send rate at most a tenth of the rate: cut by netState percent.
      {"starved link cuts by verdict", false, kNetStateTypeReduceByLoss, 100, 100, 20, 800},
      {"never below half on other networks", false, kNetStateTypeReduceByDelay, 300, 300, 15, 500},
      {"delay cut may pass half when sensitive", true, kNetStateTypeReduceByDelay, 300, 300, 15,
       270},
      {"loss cut keeps half when sensitive", true, kNetStateTypeReduceByLoss, 300, 300, 15, 500},
  };
  for (const Case& c : cases) {
    SenderEstimator e(1, 0);
    e.SetDelaySensitive(c.sensitive);
    e.SetSendBitrate(1000, 64, 2000);
    RecvNetState s = State(c.netState, c.stateType, c.recv, c.send);
    s.curRecvBR = c.recv;
    e.EstimateBandWidth(s);
    EXPECT_EQ(e.GetCurBitrate(), c.expected) << c.name;
    EXPECT_GE(e.GetCurBitrate(), 64) << c.name;
  }
}

TEST(SenderEstimatorTest, ReductionNeverBelowMinimum) {
  SenderEstimator e(1, 0);
  e.SetSendBitrate(100, 90, 2000);
  // A cut of 20 % would give 80; the configured minimum of 90 wins.
  e.EstimateBandWidth(State(20, kNetStateTypeReduceByLoss, 10, 10));
  EXPECT_EQ(e.GetCurBitrate(), 90);
}

TEST(SenderEstimatorTest, DelayCeilingOnSlowLink) {
  // A delay reduction at 180 kbit/s leaves a ceiling of (100 - 20 / 2) % of it;
  // the reduction itself may then lift the ceiling to the new rate.
  SenderEstimator e(1, 0);
  e.SetSendBitrate(400, 64, 2000);
  e.EstimateBandWidth(State(2, 0, 200, 200));
  // R = 200, pct 90: ceiling entry 180 (type 2) -> 162; the rate falls to half (200).
  e.EstimateBandWidth(State(20, kNetStateTypeReduceByDelay, 200, 200));
  EXPECT_EQ(e.ceilingRate(0), 180);
  EXPECT_EQ(e.GetCurBitrate(), 200);
  EXPECT_EQ(e.ceilingMaxBitrate(), 200);  // raised from 162 by the new rate
}

TEST(SenderEstimatorTest, HoldKeepsRate) {
  SenderEstimator e(1, 0);
  e.SetSendBitrate(700, 64, 2000);
  // A period without new data reports zero rates, and these must not pull the bitrate down.
  e.EstimateBandWidth(State(2, kNetStateTypeNoNewData, 0, 0));
  EXPECT_EQ(e.GetCurBitrate(), 700);
  EXPECT_EQ(e.riseCount(), 4);
}

TEST(SenderEstimatorTest, NormalRiseCappedByWhatWasReceived) {
  SenderEstimator e(1, 0);
  e.SetSendBitrate(500, 64, 2000);
  // netState 0: one period of wait per step; the fourth step computes.
  for (int i = 0; i < 3; ++i) e.EstimateBandWidth(State(0, 0, 480, 480, 300));
  EXPECT_EQ(e.GetCurBitrate(), 500);
  // 575 is 115 % of 500, and 390 is 130 % of the 300 passed as maxRecvData. A capped rise must not
  // turn into a cut, so the rate stays at 500.
  e.EstimateBandWidth(State(0, 0, 480, 480, 300));
  EXPECT_EQ(e.GetCurBitrate(), 500);  // 575 capped to 390, lifted back to 500
  EXPECT_EQ(e.riseCount(), 1);
}

TEST(SenderEstimatorTest, RapidRiseFromMinimum) {
  SenderEstimator e(1, 0);
  e.SetSendBitrate(64, 64, 50000);
  // netState 1 below the ceiling list counts two periods per step.
  e.EstimateBandWidth(State(1, 0, 64, 64));
  EXPECT_EQ(e.GetCurBitrate(), 64);
  // At two periods per step the wait of four is over on the second call, so the first leaves 64
  // alone and this one rises.
  e.EstimateBandWidth(State(1, 0, 64, 64));
  EXPECT_EQ(e.GetCurBitrate(), 94);
  EXPECT_EQ(e.riseCount(), 4);
}

TEST(SenderEstimatorTest, RiseStopsAtMaximum) {
  SenderEstimator e(1, 0);
  e.SetSendBitrate(900, 64, 1000);
  // The climb from 900 to 1000 needs fewer steps than this; the extra ones check that the rate
  // stays at the maximum.
  for (int i = 0; i < 40; ++i) e.EstimateBandWidth(State(1, 0, 2000, 2000));
  EXPECT_EQ(e.GetCurBitrate(), 1000);
}

TEST(SenderEstimatorTest, LongTermLostRate) {
  struct Case {
    const char* name;
    bool persistent;
    int32_t lossy;  // periods at `level`, the rest at `rest`
    int32_t level;
    int32_t rest;
    bool found;
    int32_t value;
  };
  // The window is 24 periods. The persistent mode needs at least 12 lossy ones and returns their
  // level, 20, not the window's average of 10. The regular mode needs all 24 within 5 to 35, so a
  // single period at 4 or 36 refuses it.
  const Case cases[] = {
      {"persistent with 12 lossy periods", true, 12, 20, 0, true, 20},
      {"persistent with 11 lossy periods", true, 11, 20, 0, false, 0},
      {"regular within 5..35", false, 24, 10, 10, true, 10},
      {"regular with a period below 5", false, 23, 10, 4, false, 0},
      {"regular with a period above 35", false, 23, 10, 36, false, 0},
  };
  for (const Case& c : cases) {
    SenderEstimator e(1, 0);
    int32_t history[24];
    for (int i = 0; i < 24; ++i) history[i] = i < c.lossy ? c.level : c.rest;
    e.SetLostRateHistoryForTest(history, 24);
    int32_t v = -1;
    EXPECT_EQ(e.CalcLongTermLostRate(c.persistent, &v), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(v, c.value) << c.name;
    }
  }
}

TEST(SenderEstimatorTest, CeilingLiftsToMaximumAfterCount) {
  SenderEstimator e(1, 0);
  e.SetSendBitrate(1000, 64, 2000);
  e.EstimateBandWidth(State(15, kNetStateTypeStatisticsReset, 1000, 1000));
  // type 3: ceiling = C0 with a count of 5.
  EXPECT_EQ(e.ceilingMaxBitrateCount(), 5);
  const int32_t ceiling = e.ceilingMaxBitrate();
  EXPECT_LT(ceiling, 2000);
  // The limit of 80 ends the loop even if the ceiling does not lift; the check after it then
  // fails.
  for (int i = 0; i < 80 && e.ceilingMaxBitrate() != 2000; ++i) {
    e.EstimateBandWidth(State(1, 0, 2000, 2000));
    // Until the lift the first ceiling bounds the rate, afterwards the larger current one does.
    EXPECT_LE(e.GetCurBitrate(), std::max(e.ceilingMaxBitrate(), ceiling));
  }
  EXPECT_EQ(e.ceilingMaxBitrate(), 2000);
}

TEST(SenderEstimatorTest, ExtremeValuesStayBounded) {
  SenderEstimator e(1, 0);
  // Starting this high, a 32-bit product with a factor above 2 would overflow. The reports use
  // 65535, the largest uint16_t value.
  e.SetSendBitrate(INT32_MAX / 2, 64, INT32_MAX);
  RecvNetState s = State(1, 0, 65535, 65535, 65535);
  for (int i = 0; i < 30; ++i) e.EstimateBandWidth(s);
  EXPECT_GE(e.GetCurBitrate(), 64);
  e.EstimateBandWidth(State(20, kNetStateTypeReduceByLoss, 0, 0));
  EXPECT_GE(e.GetCurBitrate(), 64);
}

}  // namespace
}  // namespace trox
