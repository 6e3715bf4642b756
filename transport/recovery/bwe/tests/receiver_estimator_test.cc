#include "transport/recovery/bwe/receiver_estimator.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "transport/recovery/bwe/bwe_net_statistics.h"

namespace trox {
namespace {

// Every history at a steady, clean value: 1000 kbit/s, 50 ms delay.
void FillSteady(BweNetHistories& h, uint32_t recvBR = 1000) {
  for (uint32_t i = 0; i < kBweHistoryLength; ++i) {
    h.netJitter[i] = 10;
    h.aveDelay[i] = 50;
    h.curDelay[i] = 0;
    h.recvPackets[i] = 100;
    h.lostCount[i] = 0;
    h.recvBits[i] = static_cast<uint64_t>(recvBR) * 1000;
    h.duration[i] = 1000;
    h.lostRate[i] = 0;
    h.longTermLostRate[i] = 0;
    h.sendBR[i] = recvBR;
    h.recvBR[i] = recvBR;
    h.maxRecvBR[i] = recvBR;
  }
}

TroxPacketId Id() {
  TroxPacketId id;
  id.connectionId = 7;
  return id;
}

TEST(ReceiverEstimatorTest, CleanTwelvePeriodsMayRiseQuickly) {
  ReceiverEstimator e(7, Id());
  BweNetHistories& h = e.mutableHistoriesForTest();
  FillSteady(h);
  h.lostRate[3] = 1;
  e.UpdateEstimatorHistoriesForTest();
  EXPECT_EQ(e.minAveDelay(), 50);
  EXPECT_EQ(e.minJitter(), 40);
  EXPECT_EQ(e.EstimateNetState(1000), 1);
  h.lostRate[11] = 2;  // one lossy period in the twelve
  EXPECT_EQ(e.EstimateNetState(2000), 0);
}

TEST(ReceiverEstimatorTest, LossReductionThresholds) {
  struct Case {
    const char* name;
    uint32_t lost0;
    uint32_t lost1;
    uint32_t recvBR;
    NetState expected;  // first reducing verdict within six periods, else 0
  };
  const Case cases[] = {
      {"80 % over two periods", 40, 40, 300, 15},
      {"79 % over two periods", 39, 40, 300, 0},
      {"slow link is left to other rules", 40, 40, 256, 0},
      {"heavy loss", 60, 60, 1000, 15},
  };
  for (const Case& c : cases) {
    ReceiverEstimator e(7, Id());
    BweNetHistories& h = e.mutableHistoriesForTest();
    FillSteady(h, c.recvBR);
    h.lostRate[0] = c.lost0;
    h.lostRate[1] = c.lost1;
    e.UpdateEstimatorHistoriesForTest();
    NetState got = 0;
    for (int period = 0; period < 6 && got < 5; ++period) {
      got = e.EstimateNetState(1000 + period * 1000);
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ReceiverEstimatorTest, LossReductionHoldsThenReducesAgainWhenLossStays) {
  ReceiverEstimator e(7, Id());
  BweNetHistories& h = e.mutableHistoriesForTest();
  FillSteady(h, 300);
  h.lostRate[0] = 40;
  h.lostRate[1] = 40;
  e.UpdateEstimatorHistoriesForTest();
  uint64_t now = 1000;
  NetState got = 0;
  for (int i = 0; i < 6 && got < 5; ++i, now += 1000) got = e.EstimateNetState(now);
  ASSERT_EQ(got, 15);
  const uint64_t reducedAt = now - 1000;
  // The loss stays (above the former long-term rate), grows by 10 points and
  // the receive rate hardly moves.
  h.lostRate[0] = 50;
  h.lostRate[1] = 50;
  h.recvBR[0] = 256;
  h.recvBR[1] = 256;
  for (uint64_t dt : {1000u, 2000u, 3000u, 4000u, 4800u}) {
    EXPECT_EQ(e.EstimateNetState(reducedAt + dt), 2) << dt;
  }
  EXPECT_EQ(e.EstimateNetState(reducedAt + 5000), 10);
  EXPECT_EQ(e.EstimateNetState(reducedAt + 6000), 2);  // the hold restarted
}

TEST(ReceiverEstimatorTest, DelayReduction) {
  struct Case {
    const char* name;
    bool sensitive;
    int32_t delays[6];  // newest first; older periods at 0
    uint32_t recvBR;
    NetState expected;
  };
  const Case cases[] = {
      {"growing delay, slow link", false, {900, 800, 700, 600, 500, 400}, 511, 20},
      {"growing delay, fast link", false, {900, 800, 700, 600, 500, 400}, 512, 15},
      {"growing delay, sensitive", true, {900, 800, 700, 600, 500, 400}, 2000, 15},
      {"standing delay", false, {900, 900, 900, 900, 900, 900}, 1000, 0},
      {"growth below the jitter floor", false, {900, 885, 870, 855, 840, 825}, 1000, 0},
  };
  for (const Case& c : cases) {
    ReceiverEstimator e(7, Id());
    e.SetDelaySensitive(c.sensitive);
    BweNetHistories& h = e.mutableHistoriesForTest();
    FillSteady(h, c.recvBR);
    for (uint32_t i = 0; i < kBweHistoryLength; ++i) h.aveDelay[i] = i < 6 ? c.delays[i] : 0;
    e.UpdateEstimatorHistoriesForTest();
    EXPECT_EQ(e.EstimateNetState(1000), c.expected) << c.name;
  }
}

TEST(ReceiverEstimatorTest, DelayReductionHoldsThreeSeconds) {
  ReceiverEstimator e(7, Id());
  BweNetHistories& h = e.mutableHistoriesForTest();
  FillSteady(h, 1000);
  const int32_t delays[6] = {900, 800, 700, 600, 500, 400};
  for (uint32_t i = 0; i < kBweHistoryLength; ++i) h.aveDelay[i] = i < 6 ? delays[i] : 0;
  e.UpdateEstimatorHistoriesForTest();
  ASSERT_EQ(e.EstimateNetState(1000), 15);
  // Delay settles back to the baseline: held for 3 s, then free.
  for (uint32_t i = 0; i < kBweHistoryLength; ++i) h.aveDelay[i] = 0;
  EXPECT_EQ(e.EstimateNetState(4000), 2);
  EXPECT_EQ(e.EstimateNetState(4100), 2);  // settled: the hold ends here
  EXPECT_LT(e.EstimateNetState(5100), 2);
}

// --- Packet-level statistics ---

struct Feed {
  uint64_t arrivalMs;
  uint16_t seq;
  uint32_t sendMs;
};

TEST(BweNetStatisticsTest, NoPeriodWithoutPacketsOrElapsedTime) {
  BweNetStatistics s;
  EXPECT_FALSE(s.IsPeriodEnded(0));
  EXPECT_FALSE(s.IsPeriodEnded(5000));
  s.IncomingPacket(5000, 1, 0, 1000);
  s.IncomingPacket(5000, 2, 0, 1000);  // zero arrival and send intervals
  EXPECT_FALSE(s.IsPeriodEnded(5000));
  EXPECT_FALSE(s.IsPeriodEnded(4000));  // a clock behind the period start
  EXPECT_TRUE(s.IsPeriodEnded(6001));
  EXPECT_EQ(s.histories().lostRate[0], 0u);
  EXPECT_EQ(s.histories().aveDelay[0], 0);
}

// 100 packets a second for `seconds`, sequence and send time starting at the
// given values, skipping the packets whose index is in `skip`.
void FeedSteady(BweNetStatistics& s, uint64_t startMs, uint16_t seq, uint32_t sendMs,
                int seconds, int skipIndex = -1) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (i != skipIndex) {
      s.IncomingPacket(startMs + i * 10, static_cast<uint16_t>(seq + i),
                       sendMs + static_cast<uint32_t>(i) * 10, 1250);
    }
    if ((i + 1) % 100 == 0) s.IsPeriodEnded(startMs + (i + 1) * 10);
  }
}

TEST(BweNetStatisticsTest, WrapOfSequenceAndSendTime) {
  struct Case {
    const char* name;
    uint16_t seq;
    uint32_t sendMs;
    int skip;
    uint32_t lost;
  };
  const Case cases[] = {
      {"no wrap", 100, 1000, -1, 0},
      {"sequence wraps", 65300, 1000, -1, 0},
      {"send time wraps", 100, 0xFFFFFF00u, -1, 0},
      {"both wrap, one lost across", 65300, 0xFFFFFF00u, 236, 1},
  };
  for (const Case& c : cases) {
    BweNetStatistics s;
    FeedSteady(s, 10000, c.seq, c.sendMs, 3, c.skip);
    const BweNetHistories& h = s.histories();
    EXPECT_FALSE(s.abnormal()) << c.name;
    uint32_t lost = 0;
    for (uint32_t i = 0; i < 2; ++i) lost += h.lostCount[i];
    EXPECT_EQ(lost, c.lost) << c.name;
    EXPECT_EQ(h.aveDelay[0], 0) << c.name;
    EXPECT_NEAR(h.recvBR[0], 1000, 20) << c.name;  // 1250 bytes every 10 ms
  }
}

TEST(BweNetStatisticsTest, AbnormalAfterSixJumpsInARow) {
  for (int jumps : {5, 6}) {
    BweNetStatistics s;
    s.IncomingPacket(1000, 1, 0, 100);
    for (int i = 0; i < jumps; ++i) {
      s.IncomingPacket(1010 + i, static_cast<uint16_t>(1 + 100 * (i + 1)), 0, 100);
    }
    EXPECT_EQ(s.abnormal(), jumps == 6) << jumps;
  }
  // A normal packet in between restarts the count.
  BweNetStatistics s;
  s.IncomingPacket(1000, 1, 0, 100);
  for (int i = 0; i < 3; ++i) s.IncomingPacket(1010, static_cast<uint16_t>(200 + i), 0, 100);
  s.IncomingPacket(1011, 2, 10, 100);
  for (int i = 0; i < 3; ++i) s.IncomingPacket(1012, static_cast<uint16_t>(300 + i), 0, 100);
  EXPECT_FALSE(s.abnormal());
}

TEST(BweNetStatisticsTest, ReorderedPacketIsNotLost) {
  BweNetStatistics s;
  const uint16_t order[] = {1, 2, 4, 3, 5};
  for (int i = 0; i < 5; ++i) s.IncomingPacket(1000 + i, order[i], static_cast<uint32_t>(i), 100);
  ASSERT_TRUE(s.IsPeriodEnded(2001));
  EXPECT_EQ(s.histories().lostCount[0], 0u);
}

TEST(BweNetStatisticsTest, NumbersSeenOnUnknownSsrcAreNotLost) {
  struct Case {
    const char* name;
    uint32_t invalidSendMs;
    uint32_t lost;
  };
  const Case cases[] = {
      {"recent number on an unknown SSRC", 9000, 2},
      {"number older than 5 s", 4000, 3},
  };
  for (const Case& c : cases) {
    BweNetStatistics s;
    s.AddInvalidSsrcSeq(11, c.invalidSendMs);
    s.IncomingPacket(1000, 9, 10000, 100);
    s.IncomingPacket(1010, 13, 10010, 100);  // 10, 11 and 12 missing
    ASSERT_TRUE(s.IsPeriodEnded(2011)) << c.name;
    EXPECT_EQ(s.histories().lostCount[0], c.lost) << c.name;
  }
}

TEST(BweNetStatisticsTest, FirstPeriodCapsCopiedLossAtTwenty) {
  BweNetStatistics s;
  for (int i = 0; i < 50; ++i) {
    s.IncomingPacket(1000 + i * 20, static_cast<uint16_t>(i * 2), static_cast<uint32_t>(i * 20), 100);
  }
  ASSERT_TRUE(s.IsPeriodEnded(2001));
  EXPECT_EQ(s.histories().lostRate[0], 49u);  // 49 gaps of one among 99
  for (uint32_t i = 1; i < kBweHistoryLength; ++i) EXPECT_EQ(s.histories().lostRate[i], 20u) << i;
}

TEST(ReceiverEstimatorTest, EmptyAndAbnormalPeriodsRestartStatistics) {
  ReceiverEstimator e(7, Id());
  e.IncomingPacket(1000, 1, 0, 1000);
  e.IncomingPacket(1010, 2, 10, 1000);
  ASSERT_TRUE(e.IsPeriodEnded(2001));
  RecvNetState st;
  e.GetCurrentNetState(st, 2001);
  EXPECT_LT(st.netState, 5);
  // A second without packets.
  ASSERT_TRUE(e.IsPeriodEnded(3002));
  e.GetCurrentNetState(st, 3002);
  EXPECT_EQ(st.netState, 2);
  EXPECT_EQ(st.stateType, kNetStateTypeNoNewData);
  EXPECT_FALSE(e.IsPeriodEnded(9000));  // waiting for a first packet again

  e.IncomingPacket(10000, 10, 100, 1000);
  for (int i = 0; i < 6; ++i) e.IncomingPacket(10001, static_cast<uint16_t>(200 + 100 * i), 100, 1000);
  ASSERT_TRUE(e.IsPeriodEnded(10002));  // abnormal input ends the period at once
  e.GetCurrentNetState(st, 10002);
  EXPECT_EQ(st.netState, 10);
  EXPECT_EQ(st.stateType, kNetStateTypeStatisticsReset);
  EXPECT_FALSE(e.statistics().abnormal());
}

}  // namespace
}  // namespace trox
