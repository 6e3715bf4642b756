// Network statistics of received audio: loss, gaps, jitter, bursts, and the
// send counters.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "netate/core/oxe_net_stat.h"
#include "netate/tests/netate_test_util.h"
#include "support/testing/alloc_counter.h"

namespace {

constexpr uint32_t kSsrc = 0x11223344;

// Feeds hand-built RTP headers into one statistics record. The table-driven tests call SetUp()
// themselves to start each row from a zeroed record, which also clears a receive rate set earlier.
class NetStatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&stat_, 0, sizeof(stat_));
    packet_ = netate_test::NewPacket();
  }
  // One received packet: `ts` in 8 kHz units unless the rate is set.
  void Recv(uint16_t seq, uint32_t ts, uint32_t arrival, uint32_t ssrc = kSsrc,
            uint32_t restart = 0, uint32_t length = 172) {
    // Only the 12 header bytes are written. `length` is just the recorded size; the default 172 is
    // the header plus 160 payload bytes.
    std::memset(packet_->aucData, 0, 12);
    packet_->aucData[0] = 0x80;
    NetATE_Write16(packet_->aucData + 2, seq);
    NetATE_Write32(packet_->aucData + 4, ts);
    NetATE_Write32(packet_->aucData + 8, ssrc);
    packet_->uiDataLen = length;
    packet_->uiRecvTime = arrival;
    OXE_NetStat_Update_Statistics(&stat_, packet_.get(), restart);
  }
  // A 20-ms stream at 8 kHz: packet i has sequence first + i and arrives on
  // time. `lost` lists the indexes that never arrive.
  void Stream(uint16_t first, int count, const std::vector<int>& lost, uint32_t frameMs = 20) {
    for (int i = 0; i < count; ++i) {
      bool drop = false;
      for (int l : lost) drop |= l == i;
      if (drop) continue;
      // A lost packet still uses up its number, timestamp and arrival slot. With 60-ms frames
      // packet 3 has timestamp 1000 + 1440 = 2440 and arrives at 50180. A second call starts again
      // from timestamp 1000 and arrival 50000.
      Recv(static_cast<uint16_t>(first + i), 1000 + 8 * frameMs * i, 50000 + frameMs * i);
    }
  }
  NetATEStatistics Burst() {
    NetATEStatistics out = {};
    OXE_Netstat_GetBurstResult(&stat_, &out);
    return out;
  }

  OXE_NETSTAT_STRU stat_;
  std::unique_ptr<OXE_Packet> packet_;
};

TEST(NetStatSeqDiffTest, DistanceWrapsAtSixteenBits) {
  // The plain difference is corrected by 65536 only when it is larger than 32768 in size: 65000 -
  // 100 = 64900 becomes -636. A distance of exactly 32768 keeps the sign of the plain difference,
  // so the two middle rows differ, which a cast to 16 bits would not give.
  struct Case {
    uint16_t now, last;
    int32_t want;
  } cases[] = {{13, 10, 3},
               {10, 12, -2},
               {1, 65535, 2},
               {0, 32768, -32768},
               {32768, 0, 32768},
               // Behind the last one across the wrap: negative, like any late packet.
               {65535, 1, -2},
               {65000, 100, -636}};
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_NetStat_SeqDiff(c.now, c.last), c.want) << c.now << " after " << c.last;
  }
  EXPECT_EQ(OXE_NetStat_TsDiff(5, 0xFFFFFFFBu), 10);
}

TEST_F(NetStatTest, FirstPacketRestartsAndCounts) {
  // The record starts with a last number of 0, yet the step from 0 to 100 must not be taken for a
  // gap.
  Recv(100, 8000, 5000);
  EXPECT_EQ(stat_.uiRecvPackets, 1u);
  EXPECT_EQ(stat_.iCumLost, 0);
  EXPECT_EQ(stat_.usBaseSeq, 100);
  for (uint32_t b : stat_.auiNetHistogram) EXPECT_EQ(b, 0u);
}

TEST_F(NetStatTest, GapsFillHistogramAndLongestRuns) {
  Recv(10, 1000, 100);
  // 13 - 10 - 1 = 2 packets are missing, and a gap of n goes to bucket n - 1.
  Recv(13, 1480, 160);
  EXPECT_EQ(stat_.auiNetHistogram[1], 1u) << "two lost in a row";
  EXPECT_EQ(stat_.uiMaxRunSinceRead, 2u);
  EXPECT_EQ(stat_.uiMaxRunTotal, 2u);
  EXPECT_EQ(stat_.iCumLost, 2);
  Recv(26, 3560, 420);  // 12 lost
  EXPECT_EQ(stat_.auiNetHistogram[10], 1u) << "11 or more lost";
  Recv(37, 5320, 640);  // 10 lost
  EXPECT_EQ(stat_.auiNetHistogram[9], 1u);
  EXPECT_EQ(stat_.uiMaxRunTotal, 12u);
}

TEST_F(NetStatTest, LatePacketIsCountedAndRestoresCumulativeLoss) {
  Recv(10, 1000, 100);
  Recv(12, 1320, 140);
  EXPECT_EQ(stat_.auiNetHistogram[0], 1u);
  EXPECT_EQ(stat_.iCumLost, 1);
  // The distance is -1, so the packet goes to bucket 10, which late packets share with gaps of 11
  // and more. The last number stays 12, and with three packets received for the numbers 10 to 12
  // the loss returns to 0.
  Recv(11, 1160, 150);
  EXPECT_EQ(stat_.auiNetHistogram[10], 1u) << "behind the last one";
  EXPECT_EQ(stat_.usLastSeq, 12);
  EXPECT_EQ(stat_.uiMaxRunTotal, 1u);
  EXPECT_EQ(stat_.uiRecvPackets, 3u);
  EXPECT_EQ(stat_.iCumLost, 0);
}

TEST_F(NetStatTest, ZeroSequenceOrTimestampIsPassedOverAndWrapIsCounted) {
  Recv(65535, 1000, 100);
  Recv(0, 1160, 120);  // ignored altogether
  Recv(5, 0, 130);     // timestamp 0: ignored too
  EXPECT_EQ(stat_.uiRecvPackets, 1u);
  // The distance from 65535 is 2. Number 0 did arrive but was passed over, so it counts as the one
  // lost packet.
  Recv(1, 1320, 140);
  EXPECT_EQ(stat_.auiNetHistogram[0], 1u) << "one lost between 65535 and 1";
  EXPECT_EQ(stat_.uiWrapCount, 1u);
  EXPECT_EQ(stat_.usHighestSeq, 1);
  EXPECT_EQ(stat_.iCumLost, 1);
}

TEST_F(NetStatTest, DuplicateMovesJitterButIsNotCounted) {
  Recv(10, 1000, 100);
  Recv(11, 1160, 120);
  const float before = stat_.fJitter;
  // Same timestamp, 30 ms later: the transit time changes by 30 ms, which moves the average from 0
  // to 30 / 16.
  Recv(11, 1160, 150);  // 30 ms late copy
  EXPECT_EQ(stat_.uiRecvPackets, 2u);
  EXPECT_GT(stat_.fJitter, before);
}

TEST_F(NetStatTest, JitterLimitsAndRestart) {
  // A delay change of 9999 ms still feeds the average, giving 9999 / 16 after one step from 0;
  // from 10000 ms on it is dropped and both jitter figures stay 0.
  struct Case {
    uint32_t delay;
    bool used;
  } cases[] = {{2000, true}, {2001, true}, {9999, true}, {10000, false}, {20000, false}};
  for (const Case& c : cases) {
    SetUp();
    Recv(10, 1000, 100);
    Recv(11, 1160, 120 + c.delay);  // D = delay
    const float want = c.used ? c.delay / 16.0f : 0.0f;
    EXPECT_FLOAT_EQ(stat_.fJitter, want) << "|D| = " << c.delay;
    EXPECT_FLOAT_EQ(stat_.fJitterMaxCurrent, c.used ? c.delay : 0.0f) << c.delay;
  }
  SetUp();
  Recv(10, 1000, 100);
  Recv(11, 1160, 200);
  EXPECT_GT(stat_.fJitter, 0.0f);
  // This arrival is 280 ms late against its timestamp, but the restart flag clears the jitter
  // instead of adding to it.
  Recv(12, 1320, 500, kSsrc, 1);
  EXPECT_EQ(stat_.fJitter, 0.0f) << "restart flag";
  EXPECT_EQ(stat_.fJitterMaxCurrent, 0.0f);
  Recv(13, 1480, 540);  // D = 20
  EXPECT_FLOAT_EQ(stat_.fJitter, 20.0f / 16.0f) << "average starts again from 0";
}

TEST_F(NetStatTest, JitterUsesTheClockRateWith8000AsFloor) {
  // 960 units are 20 ms at 48 kHz, so D = 30 - 20 = 10 ms; taken at 8 kHz they would be 120 ms.
  OXE_NetStat_SetRecvRate(&stat_, 48000);
  Recv(10, 1000, 100);
  Recv(11, 1000 + 960, 130);  // 20 ms of timestamps, 30 ms of arrival
  EXPECT_FLOAT_EQ(stat_.fJitter, 10.0f / 16.0f);
  SetUp();
  OXE_NetStat_SetRecvRate(&stat_, 0);
  Recv(10, 1000, 100);
  Recv(11, 1160, 130);  // 8 kHz assumed
  EXPECT_FLOAT_EQ(stat_.fJitter, 10.0f / 16.0f);
}

TEST_F(NetStatTest, JumpOf5000IsNotFollowed) {
  Recv(10, 1000, 100);
  // The last number stays at 10, so 5011 is again measured from 10 and falls into bucket 10 as
  // well.
  Recv(5010, 1160, 120);
  EXPECT_EQ(stat_.usLastSeq, 10);
  Recv(5011, 1320, 140);
  EXPECT_EQ(stat_.auiNetHistogram[10], 2u) << "every packet after it counts as 11+ lost";
}

// Interarrival jitter of a modelled stream against the RFC 3550 estimator
// computed independently in milliseconds.
TEST_F(NetStatTest, ModelledStreamJitterMatchesRfc3550) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> delay(0, 40);
  double reference = 0.0;
  int32_t lastTransit = 0;
  for (int i = 0; i < 500; ++i) {
    const uint32_t send = 20 * i;
    const uint32_t arrival = 100000 + send + delay(rng);
    // Numbers start at 1 and timestamps at 8, because a 0 in either would make the statistics skip
    // the packet.
    Recv(static_cast<uint16_t>(1 + i), 160 * i + 8, arrival);
    const int32_t transit = static_cast<int32_t>(arrival - send);
    // The change in transit time between neighbours is D, and the average moves by a sixteenth of
    // its distance to |D|.
    if (i > 0) reference += (std::abs(transit - lastTransit) - reference) / 16.0;
    lastTransit = transit;
  }
  EXPECT_NEAR(stat_.fJitter, reference, 0.01);
  EXPECT_EQ(stat_.iCumLost, 0);
}

TEST_F(NetStatTest, PeriodReadGivesFractionMeanAndJitterMaximum) {
  Stream(1, 100, {10, 11, 50, 70});
  OXE_NETSTAT_RESULT_STRU r = {};
  OXE_NetStat_GetStatistics(&stat_, &r, 1);
  EXPECT_EQ(r.uiRecvPackets, 96u);
  EXPECT_EQ(r.iCumLost, 4);
  // 1024 / 100 gives 10 in integers: 4 lost of 100 expected, in 256ths. The lost entries are
  // indexes, so the missing numbers are 11, 12, 51 and 71.
  EXPECT_EQ(r.uiFraction, 4u * 256u / 100u);
  EXPECT_EQ(r.uiMeanLoss, 4u * 256u / 100u);
  // An empty period reads fraction 0 and clears the jitter.
  OXE_NetStat_GetStatistics(&stat_, &r, 1);
  EXPECT_EQ(r.uiFraction, 0u);
  EXPECT_EQ(r.fJitter, 0.0f);
}

TEST_F(NetStatTest, BurstTrackerCasesWith20msPackets) {
  // Losses are counted in 20-ms frames, and 255 means that the whole burst was lost. Lost,
  // received, lost is 2 of 3 frames, and 2 * 255 / 3 = 170.
  struct Case {
    const char* name;
    std::vector<int> lost;
    uint32_t frameMs;
    uint32_t wantLost, wantBursts;
    uint8_t wantDensity;
  } cases[] = {
      {"single loss makes no burst", {5}, 20, 0, 0, 0},
      {"two consecutive losses", {5, 6}, 20, 2, 1, 255},
      {"lost, received, lost", {5, 7}, 20, 2, 1, 170},
      {"60-ms packet lost is three frames", {5}, 60, 3, 1, 255},
      {"two separate bursts", {5, 6, 40, 41, 42}, 20, 5, 2, 255},
  };
  for (const Case& c : cases) {
    SetUp();
    // Sixty packets of 60 ms are 180 frames, so no burst leaves the 250-frame window before it is
    // read.
    Stream(1, 60, c.lost, c.frameMs);
    NetATEStatistics out = Burst();
    EXPECT_EQ(out.NetBstPktLos, c.wantLost) << c.name;
    EXPECT_EQ(out.NetBstLosCnt, c.wantBursts) << c.name;
    EXPECT_EQ(out.NetBstLosRate, c.wantDensity) << c.name;
    EXPECT_EQ(out.BstPktLos, 0u) << "the second tracker is never fed";
  }
}

TEST_F(NetStatTest, StepsOutside20To240msAreNotTracked) {
  for (int i = 0; i < 40; ++i) {
    if (i == 5 || i == 6) continue;
    // 2000 units at 8 kHz are 250 ms, just over the limit, so the tracker's position does not move
    // at all.
    Recv(static_cast<uint16_t>(1 + i), 1000 + 2000 * i, 100 + 250 * i);  // 250-ms steps
  }
  EXPECT_EQ(Burst().NetBstPktLos, 0u);
  EXPECT_EQ(stat_.stNetBurst.uiPos, 0u);
}

TEST_F(NetStatTest, BurstsAgeOutOfThe250FrameWindow) {
  Stream(1, 300, {5, 6});
  EXPECT_EQ(Burst().NetBstLosCnt, 0u) << "the burst lies more than 250 frames back";
}

TEST_F(NetStatTest, RecoveredGapHistogram) {
  const uint16_t seqs[] = {100, 101, 103, 115, 114, 116};
  stat_.uiRecoveredFirst = 1;
  // Here a late number becomes the new reference: 114 goes to bucket 10, and 116 is then measured
  // from 114, not from 115.
  for (uint16_t s : seqs) OXE_NetStat_UpdateRecoveredGap(&stat_, s);
  EXPECT_EQ(stat_.auiRecoveredHistogram[0], 2u) << "103 and 116 (after 114): one missing";
  EXPECT_EQ(stat_.auiRecoveredHistogram[9], 1u) << "115: 11 or more buckets at 9";
  EXPECT_EQ(stat_.auiRecoveredHistogram[10], 1u) << "114 is behind";
}

TEST_F(NetStatTest, SendCountersRestartOnSsrcChangeAfterStart) {
  auto p = netate_test::NewPacket();
  p->uiDataLen = 112;
  NetATE_Write32(p->aucData + 8, 0xAAAA);
  OXE_NetStat_UpdateSendStatistics(&stat_, p.get());
  EXPECT_EQ(stat_.uiSendSsrc, 0u) << "a send SSRC of 0 is never replaced";
  EXPECT_EQ(stat_.uiSentOctets, 100u);
  // After this the stored SSRC is 1, so 0xAAAA counts as a change: the counters restart and the
  // next packet is number 1 again, with 112 - 12 = 100 octets.
  OXE_NetStat_RestartSend(&stat_);  // Start: 0 becomes 1
  OXE_NetStat_UpdateSendStatistics(&stat_, p.get());
  EXPECT_EQ(stat_.uiSendSsrc, 0xAAAAu);
  EXPECT_EQ(stat_.uiSentPackets, 1u);
  OXE_NetStat_UpdateSendStatistics(&stat_, p.get());
  EXPECT_EQ(stat_.uiSentPackets, 2u);
  EXPECT_EQ(stat_.uiSentOctets, 200u);
}

TEST_F(NetStatTest, RestartRecvRestartsOnTheNextPacket) {
  Stream(1, 10, {3});
  OXE_NetStat_RestartRecv(&stat_);
  Recv(500, 99999, 90000);
  EXPECT_EQ(stat_.uiRecvPackets, 1u);
  EXPECT_EQ(stat_.iCumLost, 0);
  EXPECT_EQ(stat_.auiNetHistogram[0], 1u) << "histograms carry on";
}

TEST_F(NetStatTest, UpdateAllocatesNothing) {
  Stream(1, 5, {});
  // Built before the scope opens, since the vector's own allocation would be counted.
  const std::vector<int> lost = {20, 21, 90};
  rtc_testing::AllocScope scope;
  Stream(6, 200, lost);
  OXE_NETSTAT_RESULT_STRU r = {};
  OXE_NetStat_GetStatistics(&stat_, &r, 1);
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
