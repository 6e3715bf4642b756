#include "transport/recovery/bwe/receiver_estimator.h"

#include <cstdint>

#include <gtest/gtest.h>


namespace trox {
namespace {

// Every history at a steady, clean value: 1000 kbit/s, 50 ms delay.
void FillSteady(NetHistories& h, uint32_t recvBR = 1000) {
  for (uint32_t i = 0; i < kNetHistoryLength; ++i) {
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
  NetHistories& h = e.mutableHistoriesForTest();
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
    NetHistories& h = e.mutableHistoriesForTest();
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
  NetHistories& h = e.mutableHistoriesForTest();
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
    NetHistories& h = e.mutableHistoriesForTest();
    FillSteady(h, c.recvBR);
    for (uint32_t i = 0; i < kNetHistoryLength; ++i) h.aveDelay[i] = i < 6 ? c.delays[i] : 0;
    e.UpdateEstimatorHistoriesForTest();
    EXPECT_EQ(e.EstimateNetState(1000), c.expected) << c.name;
  }
}

TEST(ReceiverEstimatorTest, DelayReductionHoldsThreeSeconds) {
  ReceiverEstimator e(7, Id());
  NetHistories& h = e.mutableHistoriesForTest();
  FillSteady(h, 1000);
  const int32_t delays[6] = {900, 800, 700, 600, 500, 400};
  for (uint32_t i = 0; i < kNetHistoryLength; ++i) h.aveDelay[i] = i < 6 ? delays[i] : 0;
  e.UpdateEstimatorHistoriesForTest();
  ASSERT_EQ(e.EstimateNetState(1000), 15);
  // Delay settles back to the baseline: held for 3 s, then free.
  for (uint32_t i = 0; i < kNetHistoryLength; ++i) h.aveDelay[i] = 0;
  EXPECT_EQ(e.EstimateNetState(4000), 2);
  EXPECT_EQ(e.EstimateNetState(4100), 2);  // settled: the hold ends here
  EXPECT_LT(e.EstimateNetState(5100), 2);
}

// --- Packet level: the estimator is the receive statistics ---

// One received packet as the estimator sees it: counted by its
// send-information sequence number and send time; `sentBytes` is the
// element's running byte count of the sender.
void Packet(ReceiverEstimator& e, uint64_t arrivalMs, uint16_t seq, uint32_t sendMs,
            uint32_t bytes = 1250, uint32_t sentBytes = 0) {
  RTPHeader h;
  h.length = bytes;
  h.sequenceNumber = seq;
  h.sendInfoSeq = seq;
  h.sendTimeMs = sendMs;
  h.hasSendInfo = 1;
  h.byteCount = sentBytes;
  e.IncomingPacket(arrivalMs, h);
}

// 100 packets a second for `seconds` from `startMs`, with period ends every
// second. `arrivalJitter(i)` is added to packet i's arrival, `skip(i)`
// leaves it out, `sent(i)` is the sender's byte count in the element.
template <typename Jitter, typename Skip, typename Sent>
void Steady(ReceiverEstimator& e, uint64_t startMs, int seconds, Jitter arrivalJitter, Skip skip,
            Sent sent) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (!skip(i)) {
      Packet(e, startMs + i * 10 + arrivalJitter(i), static_cast<uint16_t>(i),
             static_cast<uint32_t>(1000 + i * 10), 1250, sent(i));
    }
    if ((i + 1) % 100 == 0) {
      if (e.IsPeriodEnded(startMs + (i + 1) * 10)) {
        RecvNetState st;
        e.GetCurrentNetState(st, startMs + (i + 1) * 10);
      }
    }
  }
}

auto NoJitter = [](int) { return 0; };
auto NoSkip = [](int) { return false; };
auto SentAt1000 = [](int i) { return static_cast<uint32_t>(i) * 1250; };  // 1000 kbit/s

TEST(ReceiverEstimatorPacketTest, GapRepairedByRetransmissionKeepsItsLostRate) {
  ReceiverEstimator e(7, Id());
  // Ten packets of every second go missing and arrive 50 ms later, as a
  // retransmission would bring them.
  for (int i = 0; i < 500; ++i) {
    const bool missing = i % 100 >= 40 && i % 100 < 50;
    if (!missing) Packet(e, 10000 + i * 10, static_cast<uint16_t>(i), 1000 + i * 10);
    if (i % 100 == 54) {
      // Sent again now: the element carries the time of the new sending.
      for (int k = i - 14; k < i - 4; ++k) {
        Packet(e, 10000 + i * 10, static_cast<uint16_t>(k), 1000 + i * 10);
      }
    }
    if ((i + 1) % 100 == 0 && e.IsPeriodEnded(10000 + (i + 1) * 10)) {
      RecvNetState st;
      e.GetCurrentNetState(st, 10000 + (i + 1) * 10);
    }
  }
  EXPECT_GE(e.histories().lostRate[0], 5u) << "repaired packets still count as lost";
}

TEST(ReceiverEstimatorPacketTest, JitteryStreamLiftsMinJitterAbove40) {
  for (bool jittery : {false, true}) {
    ReceiverEstimator e(7, Id());
    auto jitter = [jittery](int i) { return jittery ? (i * 37 % 7) * 30 : 0; };
    Steady(e, 10000, 30, jitter, NoSkip, SentAt1000);
    if (jittery) {
      EXPECT_GT(e.minJitter(), 40) << "minJitter follows a network jitter of up to 180 ms";
    } else {
      EXPECT_EQ(e.minJitter(), 40) << "a clean stream stays at the floor";
    }
  }
}

TEST(ReceiverEstimatorPacketTest, SendRateFollowsTheSendInformationByteCounts) {
  struct Case {
    const char* name;
    uint32_t bytesPerPacket;  // the sender's count per 10 ms
    uint32_t sendBR;          // kbit/s
  };
  const Case cases[] = {{"the sender sends what arrives", 1250, 1000},
                        {"the sender sends twice what arrives", 2500, 2000}};
  for (const Case& c : cases) {
    ReceiverEstimator e(7, Id());
    Steady(e, 10000, 5, NoJitter, NoSkip,
           [&c](int i) { return static_cast<uint32_t>(i) * c.bytesPerPacket; });
    EXPECT_NEAR(e.histories().sendBR[0], c.sendBR, c.sendBR / 20) << c.name;
    EXPECT_NEAR(e.histories().recvBR[0], 1000, 50) << c.name;
  }
}

TEST(ReceiverEstimatorTest, EmptyAndAbnormalPeriodsRestartStatistics) {
  ReceiverEstimator e(7, Id());
  Steady(e, 10000, 3, NoJitter, NoSkip, SentAt1000);
  RecvNetState st;
  // A second without packets.
  ASSERT_TRUE(e.IsPeriodEnded(13000 + 1001));
  e.GetCurrentNetState(st, 14001);
  EXPECT_EQ(st.netState, 2);
  EXPECT_EQ(st.stateType, kNetStateTypeNoNewData);
  EXPECT_FALSE(e.IsPeriodEnded(19000)) << "waiting for a first packet again";
}

}  // namespace
}  // namespace trox
