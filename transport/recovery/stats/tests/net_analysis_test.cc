/*
 * Drives a NetAnalysis under a manual clock and checks the loss, jitter and highest sequence
 * number it reports for received RTP packets. Headers mostly go in through IncomingPacket with an
 * explicit arrival time, which leaves the clock alone, so a test moves the clock itself before
 * CheckPeriod closes a report. The figures are read from the accessors and GetReportBlock after
 * that call. One test leaves the feeding to a StreamModel instead, to cover packets that carry
 * send information.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "transport/recovery/stats/net_analysis.h"
#include "transport/recovery/stats/tests/net_stream_model.h"
#include "transport/trox/tests/trox_log_capture.h"
#include "platform/os/step_clock.h"

namespace trox {
namespace {

using stats_test::MakeHeader;

// In milliseconds. The ManualClock constructor gets it times 1000 while SetMs takes it unscaled,
// so arrival times and the clock share one origin.
constexpr uint64_t kStartMs = 200000;

// A report period of `expected` numbers after the first packet `base`, of
// which every `lossEvery`-th is missing, then the report.
struct ReportCase {
  const char* name;
  uint16_t base;
  uint32_t expected;
  uint32_t missing;  // the last `missing` numbers before the highest
  uint8_t fraction;  // as reported by GetReportBlock
  // Percent, rounded up from the fraction: (25 * 100 + 254) / 255 = 10, and a fraction of 2 still
  // gives 1 rather than 0.
  uint8_t lossPct;
  // Counts sequence wraps above the low 16 bits: 65500 + 100 = 65600 = 65536 + 64. It is 0 when
  // the period expected nothing.
  uint32_t extendedHighest;
  bool resetLogged;
};

TEST(NetAnalysisTest, ReportBlockVerdicts) {
  const ReportCase cases[] = {
      {"100 expected, 90 received", 1000, 100, 10, 25, 10, 1100, false},
      {"no loss", 1000, 100, 0, 0, 0, 1100, false},
      {"half lost", 1000, 100, 50, 127, 50, 1100, false},
      {"one of 200 lost", 1000, 200, 1, 2, 1, 1200, false},
      {"across the sequence wrap", 65500, 100, 10, 25, 10, 65536 + 64, false},
      {"nothing expected", 1000, 0, 0, 0, 0, 0, true},
  };
  for (const ReportCase& c : cases) {
    trox_test::ScopedLogCapture capture(kLogWarn);
    platform::os::ManualClock clock(kStartMs * 1000);
    NetAnalysis analysis(&clock);
    uint64_t t = kStartMs;
    analysis.IncomingPacket(t, MakeHeader(c.base, 0, 500, false, 0));
    // The numbers just below the highest are missing; the highest arrives.
    for (uint32_t i = 1; i <= c.expected; ++i) {
      // With 100 expected and 10 missing this skips i = 90 to 99. Number 100 has to arrive,
      // because without it the gap would not show and the highest would be 1089.
      if (i != c.expected && i >= c.expected - c.missing) continue;
      analysis.IncomingPacket(t + i * 5, MakeHeader(static_cast<uint16_t>(c.base + i), i * 5, 500,
                                                    false, 0));
    }
    // The first report needs no full second: the row with nothing expected is checked just 1 ms
    // after its only packet.
    clock.SetMs(t + c.expected * 5 + 1);
    analysis.CheckPeriod();
    // The start values differ from the expected results, so an output that GetReportBlock leaves
    // unwritten fails the row.
    uint8_t fraction = 0xFF;
    int32_t cumulative = -1;
    uint32_t highest = 1, jitter = 1;
    analysis.GetReportBlock(&fraction, &cumulative, &highest, &jitter);
    EXPECT_EQ(fraction, c.fraction) << c.name;
    EXPECT_EQ(analysis.lossPct(), c.lossPct) << c.name;
    EXPECT_EQ(cumulative, static_cast<int32_t>(c.missing)) << c.name;
    EXPECT_EQ(highest, c.extendedHighest) << c.name;
    EXPECT_EQ(jitter, 0u) << c.name;
    EXPECT_EQ(trox_test::ScopedLogCapture::Count("Reset statistics"), c.resetLogged ? 1u : 0u)
        << c.name;
    EXPECT_EQ(analysis.valid(), !c.resetLogged) << c.name;
  }
}

TEST(NetAnalysisTest, ReportsOncePerSecondAndCountsFromTheLastHighest) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetAnalysis analysis(&clock);
  uint64_t t = kStartMs;
  uint16_t seq = 10;
  analysis.IncomingPacket(t, MakeHeader(seq, 0, 500, false, 0));
  for (int i = 0; i < 50; ++i) analysis.IncomingPacket(t += 10, MakeHeader(++seq, 0, 500, false, 0));
  clock.SetMs(t);
  analysis.CheckPeriod();
  EXPECT_EQ(analysis.lossPct(), 0);
  // Second period: 40 numbers, 20 missing, but the report waits 1001 ms.
  for (int i = 0; i < 40; ++i) {
    seq++;
    // Odd steps only advance seq, which makes the gaps: 61 arrives, 62 is missing, and so on up to
    // 100, which is missing too.
    if (i % 2 == 0) analysis.IncomingPacket(t += 10, MakeHeader(seq, 0, 500, false, 0));
  }
  // Number 101 arrives to reveal that 100 was lost; it also makes the period 41 numbers long
  // instead of 40.
  analysis.IncomingPacket(t += 10, MakeHeader(++seq, 0, 500, false, 0));
  clock.SetMs(kStartMs + 1000);
  analysis.CheckPeriod();
  EXPECT_EQ(analysis.lossPct(), 0) << "not yet a second since the last report";
  // The first report was made at kStartMs + 500, so this is 1001 ms later, the point at which the
  // next one is due.
  clock.SetMs(kStartMs + 500 + 1001);
  analysis.CheckPeriod();
  // 41 expected, 21 received: fraction 20 * 255 / 41 = 124.
  EXPECT_EQ(analysis.lossPct(), (124 * 100 + 254) / 255);
  int32_t cumulative = 0;
  // Outputs that are not wanted may be passed as null. The first period lost nothing, so the total
  // equals the 20 of the second.
  analysis.GetReportBlock(nullptr, &cumulative, nullptr, nullptr);
  EXPECT_EQ(cumulative, 20);
}

TEST(NetAnalysisTest, InterarrivalJitter) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetAnalysis analysis(&clock);
  uint64_t t = kStartMs;
  uint16_t seq = 0;
  uint32_t ts = 0;
  analysis.IncomingPacket(t, MakeHeader(seq, 0, 500, false, 0));
  for (int i = 0; i < 20; ++i) {
    RTPHeader h = MakeHeader(++seq, 0, 500, false, 0);
    // At 90 units per millisecond 1800 units are 20 ms, the same as the arrival step below, so the
    // transit time does not change and D is 0.
    h.timestamp = ts += 1800;
    analysis.IncomingPacket(t += 20, h);
  }
  EXPECT_EQ(analysis.scaledJitter(), 0);
  // One packet 10 ms late: D = 900 RTP units.
  RTPHeader late = MakeHeader(++seq, 0, 500, false, 0);
  late.timestamp = ts += 1800;
  analysis.IncomingPacket(t += 30, late);
  // The arrival step is 30 * 90 = 2700 units against 1800 in the timestamp. From 0 the whole D
  // shows up, so this value is not yet divided by the 16 of RTP's jitter smoothing.
  EXPECT_EQ(analysis.scaledJitter(), 900);
  // The next is 10 ms early relative to it (D = 900 again), then steady.
  for (int i = 0; i < 200; ++i) {
    RTPHeader h = MakeHeader(++seq, 0, 500, false, 0);
    h.timestamp = ts += 1800;
    analysis.IncomingPacket(t += 20, h);
  }
  EXPECT_LE(analysis.scaledJitter(), 16) << "a steady stream decays the jitter toward 0";
  // Arrivals jumping far (D beyond 449999) leave it alone.
  const int32_t before = analysis.scaledJitter();
  RTPHeader far = MakeHeader(++seq, 0, 500, false, 0);
  far.timestamp = ts += 1800;
  // The step of 6020 ms is 541800 units, less 1800 gives D = 540000, which is over the limit.
  analysis.IncomingPacket(t += 20 + 6000, far);
  EXPECT_EQ(analysis.scaledJitter(), before);
}

TEST(NetAnalysisTest, HighestSequenceRules) {
  struct Case {
    const char* name;
    uint16_t first, next;
    // Wraps are told by distance: from 65300 to 10 is 246 numbers forward and adds 65536, while
    // from 10 to 65300 is 246 back and changes nothing.
    uint32_t extendedHighest;  // after the report
  };
  const Case cases[] = {
      {"forward", 100, 101, 101},
      {"duplicate", 100, 100, 100},
      {"slightly older", 100, 50, 100},
      {"forward over the wrap", 65300, 10, 65536 + 10},
      {"old number from before the wrap", 10, 65300, 10},
  };
  for (const Case& c : cases) {
    platform::os::ManualClock clock(kStartMs * 1000);
    NetAnalysis analysis(&clock);
    analysis.IncomingPacket(kStartMs, MakeHeader(c.first, 0, 500, false, 0));
    analysis.IncomingPacket(kStartMs + 10, MakeHeader(c.next, 10, 500, false, 0));
    clock.SetMs(kStartMs + 20);
    analysis.CheckPeriod();
    uint32_t highest = 0;
    analysis.GetReportBlock(nullptr, nullptr, &highest, nullptr);
    // A duplicate or older second packet leaves the highest at the first number, so the period
    // expected nothing and the report gives 0.
    const bool nothingExpected = c.extendedHighest == c.first;
    EXPECT_EQ(highest, nothingExpected ? 0u : c.extendedHighest) << c.name;
  }
  // A sender that restarts its numbering far behind: no judgement for that
  // period, and the next counts from the new numbers.
  trox_test::ScopedLogCapture capture(kLogWarn);
  platform::os::ManualClock clock(kStartMs * 1000);
  NetAnalysis analysis(&clock);
  analysis.IncomingPacket(kStartMs, MakeHeader(5000, 0, 500, false, 0));
  // 4900 numbers back, unlike the 50 of the "slightly older" row, which is treated as plain
  // reordering.
  analysis.IncomingPacket(kStartMs + 10, MakeHeader(100, 10, 500, false, 0));
  clock.SetMs(kStartMs + 20);
  analysis.CheckPeriod();
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("Reset statistics"), 1u);
  for (uint16_t s = 101; s <= 120; ++s) analysis.IncomingPacket(kStartMs + s, MakeHeader(s, s, 500, false, 0));
  clock.SetMs(kStartMs + 2000);
  analysis.CheckPeriod();
  // Had the count gone on from 5000, the numbers 101 to 120 could not have given a valid period
  // without loss.
  EXPECT_EQ(analysis.lossPct(), 0);
  EXPECT_TRUE(analysis.valid());
}

TEST(NetAnalysisTest, SendInfoLossComesFromTheLostMap) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetAnalysis analysis(&clock);
  stats_test::PathConfig path;
  path.lossEvery = 10;
  path.firstSeq = 65200;
  stats_test::StreamModel model(analysis, clock, path);
  model.Run(2000);
  analysis.CheckPeriod();
  model.Run(1100);
  EXPECT_NEAR(analysis.lossPct(), 10, 2);
  uint32_t jitter = 1;
  int32_t cumulative = 0;
  analysis.GetReportBlock(nullptr, &cumulative, nullptr, &jitter);
  // With send information the report carries the network jitter of the statistics instead of the
  // RTP timestamp jitter tested above.
  EXPECT_EQ(jitter, static_cast<uint32_t>(analysis.GetNetJitter()));
  EXPECT_GT(cumulative, 0);
}

TEST(NetAnalysisTest, ReinitStartsOver) {
  platform::os::ManualClock clock(kStartMs * 1000);
  NetAnalysis analysis(&clock);
  // Only even numbers arrive, 25 of the 49 from 0 to 48, so there is loss for Reinit to clear.
  for (uint16_t s = 0; s < 50; s += 2) analysis.IncomingPacket(kStartMs + s, MakeHeader(s, s, 500, false, 0));
  clock.SetMs(kStartMs + 100);
  analysis.CheckPeriod();
  ASSERT_GT(analysis.lossPct(), 0);
  analysis.Reinit();
  EXPECT_EQ(analysis.lossPct(), 0);
  EXPECT_FALSE(analysis.valid());
  analysis.IncomingPacket(kStartMs + 200, MakeHeader(900, 200, 500, false, 0));
  analysis.IncomingPacket(kStartMs + 210, MakeHeader(901, 210, 500, false, 0));
  clock.SetMs(kStartMs + 220);
  // Only 120 ms after the previous report, so this one is made only if Reinit also restarted the
  // one-second wait. The jump from 48 to 900 must not count as loss.
  analysis.CheckPeriod();
  uint32_t highest = 0;
  analysis.GetReportBlock(nullptr, nullptr, &highest, nullptr);
  EXPECT_EQ(highest, 901u);
  EXPECT_EQ(analysis.lossPct(), 0);
}

}  // namespace
}  // namespace trox
