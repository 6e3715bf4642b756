/*
 * Checks the per-period receive statistics of NetStatistics: bit rates, loss, delay, jitter, the
 * map of lost numbers and the NACK filter built on it. Packets come either one at a time through
 * Feed, for exact arrival and send times, or from a StreamModel that plays a configured path
 * against the clock. When a period ends its figures go to index 0 of the histories, so tests first
 * bring the period to its end and then read them. IsPeriodEnded does that work itself when it
 * returns true, so asking twice is not the same as asking once.
 */
#include <cstdint>
#include <iterator>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/stats/net_analysis.h"
#include "transport/recovery/stats/net_statistics.h"
#include "transport/recovery/stats/tests/net_stream_model.h"
#include "transport/trox/tests/trox_log_capture.h"
#include "platform/os/step_clock.h"

namespace trox {
namespace net_statistics_test {
namespace {

using stats_test::MakeHeader;
using stats_test::PathConfig;
using stats_test::StreamModel;

constexpr uint64_t kStartMs = 100000;

// Feeds one packet of 1000 bytes at `arrivalMs` (the clock follows).
void Feed(NetStatistics& s, platform::os::ManualClock& clock, uint64_t arrivalMs, uint16_t seq, uint32_t sendMs,
          bool sendInfo = true) {
  // The clock moves before the packet goes in, so that code reading the clock and code using the
  // arrival argument see the same time.
  clock.SetMs(arrivalMs);
  s.IncomingPacket(arrivalMs, MakeHeader(seq, sendMs, 1000, sendInfo, 0));
}

TEST(NetStatisticsTest, SteadyStreamFillsHistories) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetStatistics stats(&clock);
  PathConfig path;  // 1000 bytes every 10 ms: 800 kbit/s
  StreamModel model(stats, clock, path);
  model.Run(5000);
  const NetHistories& h = stats.histories();
  EXPECT_NEAR(h.recvBR[0], 800u, 20u);
  EXPECT_NEAR(h.sendBR[0], 800u, 20u);
  EXPECT_GE(h.maxRecvBR[0], h.recvBR[0]);
  // The path delay of 40 ms does not show in the delay figures below: they measure what comes on
  // top of the path's steady transit time.
  EXPECT_EQ(h.lostRate[0], 0u);
  EXPECT_EQ(h.lostCount[0], 0u);
  EXPECT_EQ(h.netJitter[0], 0);
  EXPECT_EQ(h.aveDelay[0], 0);
  EXPECT_EQ(h.curDelay[0], 0);
  EXPECT_GT(h.duration[0], 500u);
  EXPECT_LE(h.duration[0], 1001u);
  // One packet every 10 ms, so a period of 1000 ms holds about 100.
  EXPECT_NEAR(h.recvPackets[0], h.duration[0] / 10, 2u);
  EXPECT_FALSE(stats.abnormal());
  NetReceiveFigures f;
  stats.GetStatistics(f);
  // The packets of the last 40 ms are still on their way.
  EXPECT_EQ(f.totalPacketNum, model.sent() - 4);
  // 1000 bytes are 8000 bits. The cast widens the product to 64 bits before it is multiplied.
  EXPECT_EQ(f.totalRecvBits, static_cast<uint64_t>(f.totalPacketNum) * 8000);
}

// Periodic loss over streams that cross the 16-bit sequence wrap and the
// 32-bit send-time wrap, with and without the send-information element, in
// the estimator's counting and in a stream's.
TEST(NetStatisticsTest, LossAcrossSequenceAndSendTimeWrap) {
  struct Case {
    const char* name;
    bool sendInfo;
    bool stream;  // NetAnalysis (RTP numbering, totals) or the base
  };
  const Case cases[] = {
      {"estimator counting, send info", true, false},
      {"stream, send info", true, true},
      {"stream, RTP timestamps only", false, true},
  };
  for (const Case& c : cases) {
    platform::os::ManualClock clock(kStartMs * 1000);
    NetAnalysis analysis(&clock);
    NetStatistics base(&clock);
    // Both objects exist in each case, but only the chosen one is fed; the tests of the base
    // interface then run unchanged on either.
    NetStatistics& stats = c.stream ? static_cast<NetStatistics&>(analysis) : base;
    PathConfig path;
    path.lossEvery = 10;
    path.sendInfo = c.sendInfo;
    // The wrap comes after 536 packets, about 5.4 s into the 8 s run.
    path.firstSeq = 65000;
    // Send times wrap 4096 ms into the run. Without send information the 90 kHz RTP timestamp is
    // what wraps, so the start is given as the millisecond value that lies 2000 ms before 2^32 /
    // 90.
    path.firstSendMs = c.sendInfo ? 0xFFFFF000u : (0xFFFFFFFFu / 90 - 2000);
    StreamModel model(stats, clock, path);
    model.Run(8000);
    const NetHistories& h = stats.histories();
    EXPECT_FALSE(stats.abnormal()) << c.name;
    EXPECT_NEAR(h.lostRate[0], 10u, 2u) << c.name;
    EXPECT_NEAR(h.longTermLostRate[0], 10u, 2u) << c.name;
    // One packet in ten is dropped, so 720 of the 800 kbit/s arrive. The send rate below still
    // counts the lost packets and stays near 800.
    EXPECT_NEAR(h.recvBR[0], 720u, 30u) << c.name;
    EXPECT_NEAR(h.sendBR[0], 800u, 40u) << c.name;
    if (c.stream) {
      NetReceiveFigures f;
      stats.GetStatistics(f);
      // Every drop but possibly the last is revealed by a later packet.
      EXPECT_NEAR(f.netValue, model.dropped(), 1u) << c.name;
      // Drops are ten numbers apart, so no two of them are adjacent, not even across the wrap.
      EXPECT_EQ(f.maxLostBurst, 1u) << c.name;
    }
  }
}

TEST(NetStatisticsTest, JitterAndDelayFollowThePath) {
  struct Case {
    const char* name;
    uint32_t jitterMs;
    int32_t minJitter, maxJitter;
    int32_t curDelay;
  };
  const Case cases[] = {{"steady path", 0, 0, 0, 0}, {"15 ms alternating", 15, 10, 20, 10}};
  for (const Case& c : cases) {
    platform::os::ManualClock clock(kStartMs * 1000);
    NetStatistics stats(&clock);
    PathConfig path;
    path.spacingMs = 20;
    path.jitterMs = c.jitterMs;
    StreamModel model(stats, clock, path);
    model.Run(6000);
    EXPECT_GE(stats.histories().netJitter[0], c.minJitter) << c.name;
    EXPECT_LE(stats.histories().netJitter[0], c.maxJitter) << c.name;
    // Delays alternate between 0 and 15 ms above the base, which averages 7 in whole milliseconds.
    EXPECT_NEAR(stats.histories().aveDelay[0], static_cast<int32_t>(c.jitterMs / 2), 2) << c.name;

    // Per-packet changes outside -10..10 ms all count as +10.
    EXPECT_EQ(stats.histories().curDelay[0], c.curDelay) << c.name;

    // The queue grows by 100 ms: the average delay follows.
    path.baseDelayMs += 100;
    model.set_config(path);
    model.Run(4000);
    // The extra 100 ms is measured against the base delay learned before the change, so the
    // average goes from 7 to about 107 instead of settling back.
    EXPECT_NEAR(stats.histories().aveDelay[0], static_cast<int32_t>(100 + c.jitterMs / 2), 3)
        << c.name;
    EXPECT_LE(stats.GetNetJitter(), 5000) << c.name;
  }
}

TEST(NetStatisticsTest, LatePacketsAreTakenBackAndRetransmissionsRepair) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetStatistics stats(&clock);
  for (uint16_t i = 0; i < 10; ++i) Feed(stats, clock, kStartMs + i * 10, i, i * 10);
  // 10 and 11 missing when 12 arrives.
  Feed(stats, clock, kStartMs + 120, 12, 120);
  // The gap between 9 and 12 is entered as soon as 12 arrives; no timer is involved.
  EXPECT_EQ(stats.lostMapSize(), 2u);
  // 10 was only late: its send time is before the packet that revealed it.
  Feed(stats, clock, kStartMs + 125, 10, 100);
  EXPECT_FALSE(stats.IsInLostMap(10));
  // 11 comes back as a retransmission, sent after 12: repaired, kept.
  Feed(stats, clock, kStartMs + 160, 11, 150);
  bool repaired = false;
  // A repaired number stays in the map with a mark, so a lookup still finds it, while the late
  // number 10 was removed.
  EXPECT_TRUE(stats.IsInLostMap(11, &repaired));
  EXPECT_TRUE(repaired);
  for (uint16_t i = 13; i < 80; ++i) Feed(stats, clock, kStartMs + i * 10, i, i * 10);
  // This call closes the period and fills the histories read below, so it has to come first.
  // Number 11 still counts as lost although its retransmission arrived.
  ASSERT_TRUE(stats.IsPeriodEnded(kStartMs + 1100));
  EXPECT_EQ(stats.histories().lostCount[0], 1u) << "the late packet was taken back";
}

TEST(NetStatisticsTest, InvalidSsrcPacketsAreNotLost) {
  struct Case {
    const char* name;
    // 110 is a marker that the loop replaces by s0 + 110; other values are used as they are. The
    // second row repeats the value of s0, so the two must be changed together.
    uint32_t invalidSendMs;  // send time of number 11, seen with a stray SSRC
    uint32_t expectLost;
  };
  const Case cases[] = {{"recent stray packet counts as arrived", 110, 2},
                        {"stray packet sent 5 s before is lost", 1000000 - 6000, 3}};
  for (const Case& c : cases) {
    platform::os::ManualClock clock(kStartMs * 1000);
    NetStatistics stats(&clock);
    const uint32_t s0 = 1000000;
    for (uint16_t i = 0; i < 10; ++i) Feed(stats, clock, kStartMs + i * 10, i, s0 + i * 10);
    // This has to happen before 13 arrives, because the gap is filled in at that moment. A recent
    // stray 11 leaves only 10 and 12 lost.
    stats.AddInvalidSsrcSeq(11, c.invalidSendMs == 110 ? s0 + 110 : c.invalidSendMs);
    Feed(stats, clock, kStartMs + 130, 13, s0 + 130);  // 10, 11, 12 missing
    // In the second row the stray packet was sent 6130 ms before number 13, too long ago to stand
    // for number 11, so all three are lost.
    EXPECT_EQ(stats.lostMapSize(), c.expectLost) << c.name;
    ASSERT_TRUE(stats.IsPeriodEnded(kStartMs + 1001)) << c.name;
    EXPECT_EQ(stats.histories().lostCount[0], c.expectLost) << c.name;
  }
}

// Each step: send-time advance and sequence advance of the next packet.
TEST(NetStatisticsTest, AbnormalInputNeedsSixJumpsInARow) {
  struct Step {
    uint32_t sendAdvance;
    uint16_t seqAdvance;
  };
  struct Case {
    const char* name;
    Step steps[8];
    // Only the first `count` steps are played; the rest of the array stays zero.
    uint32_t count;
    bool abnormal;
  };
  // Arrivals stay 10 ms apart in the loop below, so kTime jumps in send time alone. kSeq and kNear
  // sit on either side of the sequence limit: 65 is a jump, 64 is not.
  const Step kTime = {6000, 1}, kSeq = {10, 65}, kNear = {10, 64}, kOk = {10, 1};
  const Case cases[] = {
      {"six send-time jumps", {kTime, kTime, kTime, kTime, kTime, kTime}, 6, true},
      {"five jumps only", {kTime, kTime, kTime, kTime, kTime}, 5, false},
      {"normal packet restarts the count",
       {kTime, kTime, kTime, kOk, kTime, kTime, kTime},
       7,
       false},
      {"six sequence jumps of 65", {kSeq, kSeq, kSeq, kSeq, kSeq, kSeq}, 6, true},
      {"sequence jumps of 64 are fine", {kNear, kNear, kNear, kNear, kNear, kNear}, 6, false},
  };
  for (const Case& c : cases) {
    platform::os::ManualClock clock(kStartMs * 1000);
    NetStatistics stats(&clock);
    uint64_t t = kStartMs;
    uint32_t send = 5000;
    // The ten normal packets that follow cross the wrap, from 65530 to 4, and must not count as
    // jumps themselves.
    uint16_t seq = 65530;
    Feed(stats, clock, t, seq, send);
    for (uint32_t i = 0; i < 10; ++i) Feed(stats, clock, t += 10, ++seq, send += 10);
    const int32_t delayBefore = 0;
    for (uint32_t i = 0; i < c.count; ++i) {
      send += c.steps[i].sendAdvance;
      seq = static_cast<uint16_t>(seq + c.steps[i].seqAdvance);
      Feed(stats, clock, t += 10, seq, send);
    }
    EXPECT_EQ(stats.abnormal(), c.abnormal) << c.name;
    if (c.abnormal) {
      // Abnormal input ends the period at once and restarts everything but
      // the delay history.
      ASSERT_TRUE(stats.IsPeriodEnded(t + 1)) << c.name;
      EXPECT_FALSE(stats.abnormal()) << c.name;
      EXPECT_EQ(stats.histories().aveDelay[0], delayBefore) << c.name;
      EXPECT_FALSE(stats.IsPeriodEnded(t + 2000)) << c.name << ": waits for a first packet";
    }
  }
}

TEST(NetStatisticsTest, BlockedArrivalAndSendAreLogged) {
  struct Case {
    const char* name;
    uint32_t sendInterval, arrivalInterval;
    // Expected numbers of log lines. A receive block depends on how much longer the arrival gap is
    // than the send gap: 290 - 40 = 250 ms is logged, 240 - 40 = 200 ms is not.
    size_t recvBlock, sendBlock;
  };
  const Case cases[] = {{"late arrival", 40, 290, 1, 0},
                        {"late arrival after a send pause", 351, 601, 1, 1},
                        {"send pause arriving in time", 351, 360, 0, 1},
                        {"arrival 200 ms late is tolerated", 40, 240, 0, 0}};
  for (const Case& c : cases) {
    // Captures from debug level up, as the block messages are looked for below warning level too.
    trox_test::ScopedLogCapture capture(kLogDebug);
    platform::os::ManualClock clock(kStartMs * 1000);
    NetStatistics stats(&clock);
    Feed(stats, clock, kStartMs, 1, 1000);
    Feed(stats, clock, kStartMs + 40, 2, 1040);
    // The first two packets are 40 ms apart in both times, so only this third one can produce a
    // block message.
    Feed(stats, clock, kStartMs + 40 + c.arrivalInterval, 3, 1040 + c.sendInterval);
    EXPECT_EQ(trox_test::ScopedLogCapture::Count("recv block"), c.recvBlock) << c.name;
    EXPECT_EQ(trox_test::ScopedLogCapture::Count("send block"), c.sendBlock) << c.name;
  }
}

TEST(NetStatisticsTest, PeriodRollOverRules) {
  struct Case {
    const char* name;
    bool subStream;
    uint32_t previousPackets;  // packets of a full previous period (0: none)
    uint32_t packets;          // packets of this period, after its first
    uint64_t checkAfterMs;
    bool ends;
  };
  const Case cases[] = {
      {"never within 500 ms", false, 0, 60, 500, false},
      {"first period after 500 ms with packets", false, 0, 5, 501, true},
      {"always after 1001 ms", false, 100, 1, 1001, true},
      {"not at 1000 ms with too few packets", false, 100, 50, 1000, false},
      {"more than half of the previous period", false, 100, 51, 501, true},
      {"sub-stream with one packet after 500 ms", true, 100, 1, 501, true},
      {"sub-stream with none within 1000 ms", true, 100, 0, 1000, false},
  };
  for (const Case& c : cases) {
    platform::os::ManualClock clock(kStartMs * 1000);
    NetStatistics stats(&clock);
    // Set before the first packet, since the kind of stream decides which rule ends its periods.
    stats.SetStreamAttr(c.subStream, TroxPacketId());
    uint64_t t = kStartMs;
    uint16_t seq = 0;
    uint32_t send = 0;
    Feed(stats, clock, t, seq++, send);
    if (c.previousPackets > 0) {
      // Together with the first packet this makes exactly previousPackets; with 100 the last
      // arrives at 990 ms, before the period is closed at 1001 ms.
      for (uint32_t i = 1; i < c.previousPackets; ++i) Feed(stats, clock, t + i * 10, seq++, send += 10);
      ASSERT_TRUE(stats.IsPeriodEnded(t + 1001)) << c.name;
      // The new period starts where the last one was closed, so the offsets below count from
      // there.
      t += 1001;
    }
    for (uint32_t i = 0; i < c.packets; ++i) Feed(stats, clock, t + 1 + i * 5, seq++, send += 5);
    // The time is taken from the argument: with 51 packets the clock stands at 251 ms while 501 is
    // asked about. Half of 100 is 50, so 51 packets end the period early and 50 do not, even at
    // 1000 ms.
    EXPECT_EQ(stats.IsPeriodEnded(t + c.checkAfterMs), c.ends) << c.name;
  }
  // Before any packet, and at or before the period start, nothing ends.
  platform::os::ManualClock clock(kStartMs * 1000);
  NetStatistics stats(&clock);
  EXPECT_FALSE(stats.IsPeriodEnded(kStartMs + 5000));
  Feed(stats, clock, kStartMs, 1, 0);
  EXPECT_FALSE(stats.IsPeriodEnded(kStartMs));
  EXPECT_FALSE(stats.IsPeriodEnded(kStartMs - 10));
}

TEST(NetStatisticsTest, FirstPeriodFillsHistoriesWithLossCapped) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetStatistics stats(&clock);
  PathConfig path;
  path.lossEvery = 2;
  StreamModel model(stats, clock, path);
  // That leaves 520 ms of arrivals, enough for the first period to pass 500 ms but not for a
  // second one.
  model.Run(560);  // the first packet lands after 40 ms
  const NetHistories& h = stats.histories();
  ASSERT_NE(h.duration[0], 0u) << "the first period should have ended";
  EXPECT_GT(h.lostRate[0], 20u);
  for (uint32_t i = 1; i < kNetHistoryLength; ++i) {
    // Index 0 keeps the measured loss of about half, while the older entries, which had no period
    // of their own, are filled with at most 20. The other figures are copied unchanged.
    EXPECT_EQ(h.lostRate[i], 20u) << i;
    EXPECT_EQ(h.recvBR[i], h.recvBR[0]) << i;
    EXPECT_EQ(h.recvPackets[i], h.recvPackets[0]) << i;
    EXPECT_EQ(h.aveDelay[i], h.aveDelay[0]) << i;
  }
}

TEST(NetStatisticsTest, NackWaitsForReorderingUpTo300Ms) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetStatistics stats(&clock);
  // Every packet's delay differs by 400 ms from its neighbour's.
  uint64_t t = kStartMs;
  uint16_t seq = 0;
  for (uint32_t i = 0; i < 12; ++i) {
    Feed(stats, clock, t + i * 500 + (i % 2) * 400, seq++, i * 500);
  }
  // Must be read before FilterNackList, which cuts the stored jitter to 300 as checked further
  // down.
  ASSERT_GT(stats.GetNetJitter(), 300);
  const uint64_t lossTime = clock.NowMs();
  // After the loop seq is 12, so the increment sends 13 and leaves 12 missing.
  Feed(stats, clock, lossTime + 100, ++seq, 12 * 500 + 500);  // seq 12 lost
  const uint16_t lost[] = {12, 400};
  uint16_t out[4] = {};

  // The 300 ms count from lossTime, the last arrival before the gap, not from the packet 100 ms
  // later that revealed it. At exactly 300 number 12 is still held back; one millisecond more
  // releases it.
  clock.SetMs(lossTime + 300);
  ASSERT_EQ(stats.FilterNackList(lost, 2, out, 4), 1u);
  EXPECT_EQ(out[0], 400) << "a number the statistics never saw missing goes at once";
  EXPECT_EQ(stats.GetNetJitter(), 300);
  clock.SetMs(lossTime + 301);
  ASSERT_EQ(stats.FilterNackList(lost, 2, out, 4), 2u);
  EXPECT_EQ(out[0], 12);
  ASSERT_EQ(stats.FilterNackList(lost, 1, out, 4), 1u) << "NACKed before: every time";
  // Both numbers could go by now, so only the size of the output limits the result.
  EXPECT_EQ(stats.FilterNackList(lost, 2, out, 1), 1u) << "output room respected";
}

TEST(NetStatisticsTest, EmptyPeriodsDivideByNothing) {
  struct Case {
    const char* name;
    bool subStream;
  };
  for (const Case& c : {Case{"sub-stream", true}, Case{"main stream", false}}) {
    platform::os::ManualClock clock(kStartMs * 1000);
    NetStatistics stats(&clock);
    stats.SetStreamAttr(c.subStream, TroxPacketId());
    PathConfig path;
    path.sendInfo = false;
    StreamModel model(stats, clock, path);
    model.Run(3000);
    const int32_t delay = stats.histories().aveDelay[0];
    // Silence: the sender stops (a huge spacing) and the periods run dry.
    path.spacingMs = 1000000;
    model.set_config(path);
    model.Run(4000);
    for (int i = 0; i < 5; ++i) {
      // One step is past the 1001 ms after which a main stream's period ends whatever it received,
      // so empty periods follow one another and their averages have no packets to divide by.
      clock.AdvanceMs(1001);
      stats.CheckPeriod();
    }
    if (c.subStream) {
      EXPECT_EQ(stats.histories().recvBits[0], 0u) << c.name;
      EXPECT_EQ(stats.histories().recvBR[0], 0u) << c.name;
    } else {
      EXPECT_EQ(stats.lastPeriodPackets(), 0u) << c.name;
      EXPECT_EQ(stats.histories().aveDelay[0], delay) << c.name << ": delay history kept";
      EXPECT_EQ(stats.histories().recvBR[0], 0u) << c.name;
    }
  }
}

TEST(NetStatisticsTest, ReinitKeepsTotalsOnly) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetStatistics stats(&clock);
  PathConfig path;
  path.lossEvery = 5;
  StreamModel model(stats, clock, path);
  model.Run(3000);
  // Makes sure there are entries to clear, as the check for an empty map after Reinit would
  // otherwise prove nothing.
  ASSERT_GT(stats.lostMapSize(), 0u);
  NetReceiveFigures before;
  stats.GetStatistics(before);
  stats.Reinit();
  NetReceiveFigures after;
  stats.GetStatistics(after);
  EXPECT_EQ(after.totalPacketNum, before.totalPacketNum);
  EXPECT_EQ(after.totalRecvBits, before.totalRecvBits);
  EXPECT_EQ(after.recvBitrate, 0u);
  EXPECT_EQ(stats.lostMapSize(), 0u);
  EXPECT_EQ(stats.GetNetJitter(), 0);
  // No period runs until a first packet arrives, so even 2000 ms later there is nothing to end.
  EXPECT_FALSE(stats.IsPeriodEnded(clock.NowMs() + 2000));
}

TEST(NetStatisticsTest, WideGapKeepsTheMapBounded) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetStatistics stats(&clock);
  Feed(stats, clock, kStartMs, 0, 0);
  // 30000 is below half the 16-bit range, so it reads as a step forward over 29999 missing
  // numbers, and a single jump is not yet abnormal input.
  Feed(stats, clock, kStartMs + 10, 30000, 10);
  EXPECT_EQ(stats.lostMapSize(), NetStatistics::kLostMapCapacity);
  // When the gap exceeds the capacity the newest numbers are kept and the oldest left out, while
  // the loss count below still covers the whole gap.
  EXPECT_TRUE(stats.IsInLostMap(29999));
  EXPECT_FALSE(stats.IsInLostMap(1));
  ASSERT_TRUE(stats.IsPeriodEnded(kStartMs + 1001));
  EXPECT_EQ(stats.histories().lostCount[0], 29999u);
}

TEST(NetStatisticsTest, StaleLostEntriesAgeOut) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetStatistics stats(&clock);
  PathConfig path;
  path.lossEvery = 4;
  StreamModel model(stats, clock, path);
  model.Run(2000);
  ASSERT_GT(stats.lostMapSize(), 0u);
  path.lossEvery = 0;
  model.set_config(path);
  // At 16 s in total, losses from the second half of the first run are still under 15 s old. The 3
  // s that follow take the last of them past that age.
  model.Run(14000);
  EXPECT_GT(stats.lostMapSize(), 0u) << "kept for 15 s";
  model.Run(3000);
  // The newest entry is left out of the aged walk; it goes with the next loss.
  EXPECT_EQ(stats.lostMapSize(), 1u);
  path.lossEvery = 50;
  model.set_config(path);
  model.Run(2000);
  // 2000 ms at 10 ms spacing are 200 packets with 4 losses; the bound is twice that, 8.
  EXPECT_LE(stats.lostMapSize(), 2u * 2000 / 10 / 50);
}

TEST(NetStatisticsTest, NoAllocationPerPacketAfterWarmUp) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetAnalysis stats(&clock);
  PathConfig path;
  path.lossEvery = 7;
  path.jitterMs = 5;
  // The wrap falls about 5.4 s after the start, inside the measured run rather than the 3 s of
  // warm-up.
  path.firstSeq = 65000;
  StreamModel model(stats, clock, path);
  model.Run(3000);
  const uint16_t lost[] = {1, 2, 3};
  uint16_t out[3];
  // Created after the warm-up and the arrays, so only the run and the filter call below are
  // counted. The model runs inside the scope as well and must not allocate either.
  rtc_testing::AllocScope scope;
  model.Run(20000);
  stats.FilterNackList(lost, 3, out, 3);
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace net_statistics_test
}  // namespace trox
