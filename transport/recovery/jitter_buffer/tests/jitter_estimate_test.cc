/*
 * Checks the jitter and build-interval estimators on a manual clock, so each period, timeout and
 * delay is an exact number of virtual milliseconds. The tests work upward: first the bucket
 * histogram, then the peak history that can lift its target, then JbDelayEstimates, which derives
 * its input from packets or frame times. A peak is judged against the histogram target, so most
 * tests call UpdateHistogram before Input.
 */
#include "transport/recovery/jitter_buffer/jitter_estimate.h"

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "platform/os/step_clock.h"

namespace trox {
namespace {

// Probabilities are fixed point with 1 << 30 standing for one, so a filled histogram sums to about
// that and a reset one to 0. The 64-bit sum cannot wrap even if the buckets are far out of
// balance.
int64_t Mass(const JitterEstimate& e) {
  int64_t sum = 0;
  for (int32_t i = 0; i < JitterEstimate::kBucketCount; ++i) sum += e.Probability(i);
  return sum;
}

TEST(JitterEstimateTest, HistogramTargetFollowsTheBucketOfTheMass) {
  struct Case {
    const char* name;
    int32_t value;
    int32_t target;
  };
  // A target is the bucket index times 10: 25 / 10 = 2 gives 20. Bucket 0 gives 10 instead of 0,
  // and 640 is the ceiling whatever the value.
  const Case cases[] = {
      {"below one bucket gives the smallest target", 7, 10},
      {"negative values count by magnitude", -7, 10},
      {"25 ms sits in bucket 2", 25, 20},
      {"700 ms lands in the last bucket", 700, 640},
      {"far beyond the range still the last bucket", 1000000, 640},
  };
  for (const Case& c : cases) {
    platform::os::ManualClock clock(1000 * 1000);
    JitterEstimate e(&clock);
    e.UpdateHistogram(c.value);
    // With no earlier mass to blend with, a single update must already reach the full sum.
    EXPECT_EQ(Mass(e), int64_t{1} << 30) << c.name << ": first observation takes all";
    for (int i = 0; i < 500; ++i) e.UpdateHistogram(c.value);
    EXPECT_EQ(e.HistogramTarget(), c.target) << c.name;
    EXPECT_EQ(e.GetTarget(), c.target) << c.name << ": no peaks, no lift";
  }
}

TEST(JitterEstimateTest, MassStaysOneAndOldValuesAreForgotten) {
  platform::os::ManualClock clock;
  JitterEstimate e(&clock);
  // The seed is fixed, but the standard leaves the distribution's algorithm to the library, so the
  // checks below have to hold for any sequence. The range includes negative values and values
  // above the last bucket's 640.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> value(-200, 900);
  for (int i = 0; i < 5000; ++i) {
    e.UpdateHistogram(value(rng));
    // Fixed-point rounding may move the sum a little at each update; 4096 out of 1 << 30 is about
    // four millionths. The check runs at every step so that slow drift is caught where it begins.
    ASSERT_NEAR(static_cast<double>(Mass(e)), double(1 << 30), 4096.0) << "step " << i;
  }
  // A long run of small values drives the target down again.
  for (int i = 0; i < 20000; ++i) e.UpdateHistogram(3);
  EXPECT_EQ(e.HistogramTarget(), 10);
  e.Reset();
  // Reset leaves an empty histogram, whose target is 0 and not the 10 of the lowest bucket.
  EXPECT_EQ(Mass(e), 0);
  EXPECT_EQ(e.GetTarget(), 0);
}

// Peaks fed directly, `gapMs` apart on virtual time.
TEST(JitterEstimateTest, PeakTimerKeepsStoresRestartsOrForgets) {
  struct Case {
    const char* name;
    bool build;      // BuildIntervalEstimate (15 s period) or JitterEstimate (10 s)
    uint64_t gapMs;  // between the second and third peak
    int32_t peaksAfter;
    // 0 means the timer was just restarted by the peak, -1 that no history is left to time.
    int32_t timerAfter;
  };
  // Both estimators follow one rule with their own period: up to the period the peak is stored, up
  // to twice the period only the timer restarts, and beyond that everything goes. 20001 and 30001
  // are one millisecond past 2 * 10 s and 2 * 15 s.
  const Case cases[] = {
      {"jitter: within the period is stored", false, 9000, 3, 0},
      {"jitter: 10..20 s restarts without storing", false, 15000, 2, 0},
      {"jitter: beyond 20 s erases the history", false, 20001, 0, -1},
      {"build: 15..30 s restarts without storing", true, 29000, 2, 0},
      {"build: beyond 30 s erases the history", true, 30001, 0, -1},
  };
  for (const Case& c : cases) {
    platform::os::ManualClock clock(5000 * 1000);
    JitterEstimate jitter(&clock);
    BuildIntervalEstimate build(&clock);
    // The base reference lets one sequence of steps serve both estimators; the one not chosen
    // stays unfed.
    JitterEstimate& e = c.build ? static_cast<JitterEstimate&>(build) : jitter;
    e.UpdateHistogram(5);  // target 10: 300 is a peak for both
    e.Input(300, true);
    clock.AdvanceMs(1000);
    e.Input(300, true);
    // The counts after the gap mean something only if both peaks were stored, so the test stops
    // here otherwise.
    ASSERT_EQ(e.PeakCount(), 2) << c.name;
    clock.AdvanceMs(c.gapMs);
    e.Input(300, true);
    EXPECT_EQ(e.PeakCount(), c.peaksAfter) << c.name;
    EXPECT_EQ(e.PeakTimer(), c.timerAfter) << c.name;
  }
}

TEST(JitterEstimateTest, RecentPeaksLiftTheTarget) {
  platform::os::ManualClock clock(0);
  JitterEstimate e(&clock);
  e.UpdateHistogram(5);
  e.Input(200, true);
  EXPECT_EQ(e.GetTarget(), 10) << "one peak is not a pattern";
  // This gap becomes the longest period between peaks, 500 ms, and so sets the window tested
  // below: 2 * 500 = 1000 ms.
  clock.AdvanceMs(500);
  e.Input(220, true);
  EXPECT_EQ(e.GetTarget(), 220);
  // The lift lasts while the timer is within twice the longest period.
  clock.AdvanceMs(1000);
  e.Input(0, true);  // not a peak, only moves the timer
  EXPECT_EQ(e.GetTarget(), 220) << "timer at twice the longest period";
  // The timer now stands at 1001 ms, past the window, so the target falls back to the histogram's
  // 10. The 1000 ms limit itself still counts.
  clock.AdvanceMs(1);
  e.Input(0, true);
  EXPECT_EQ(e.GetTarget(), 10);
}

// In the lift test 220 was within twice 200, so the higher peak set the target. Here 500 exceeds 2
// * 100 = 200, so the lower one does.
TEST(JitterEstimateTest, OneOutlierPeakIsDiscounted) {
  platform::os::ManualClock clock(0);
  JitterEstimate e(&clock);
  e.UpdateHistogram(5);
  e.Input(100, true);
  clock.AdvanceMs(100);
  e.Input(500, true);  // more than twice the other: the lower one stands
  EXPECT_EQ(e.GetTarget(), 100);
}

// With false as the second argument a value is not judged alone: rises add up until a value fails
// to rise, and the total is then tested as one peak.
TEST(JitterEstimateTest, RisingRunIsOnePeakOfItsTotalRise) {
  platform::os::ManualClock clock(0);
  JitterEstimate e(&clock);
  e.UpdateHistogram(5);
  for (uint32_t v : {0u, 30u, 60u, 90u}) e.Input(v, false);
  EXPECT_EQ(e.PeakCount(), 0) << "still rising";
  e.Input(80, false);  // run ends: rise 90 >= 10 + 78
  EXPECT_EQ(e.PeakCount(), 1);
  // The new run starts from 80 and not from 0, so its total rise is 95 - 80 = 15.
  for (uint32_t v : {80u, 85u, 95u}) e.Input(v, false);
  e.Input(0, false);  // rise 15: below 10 + 78 and below 10 * 2
  EXPECT_EQ(e.PeakCount(), 1);
}

TEST(BuildIntervalEstimateTest, PeakRules) {
  platform::os::ManualClock clock(0);
  BuildIntervalEstimate b(&clock);
  // Target 0 before any update: the base test calls everything a peak.
  for (int i = 0; i < 200; ++i) b.UpdateHistogram(500);
  ASSERT_EQ(b.HistogramTarget(), 500);
  EXPECT_TRUE(b.IsPeak(151)) << "above 150 is always a peak";
  // At target 500 the base test asks for at least 500 + 78 = 578 or 2 * 500 = 1000, and 150
  // reaches neither.
  EXPECT_FALSE(b.IsPeak(150)) << "150 only by the base test";
  b.Reset();
  b.UpdateHistogram(5);  // target 10: 150 passes the base test
  EXPECT_TRUE(b.IsPeak(150));
}

TEST(BuildIntervalEstimateTest, InputIgnoredUntilFirstHistogramUpdate) {
  platform::os::ManualClock clock(0);
  BuildIntervalEstimate b(&clock);
  b.Input(1000, true);
  EXPECT_EQ(b.PeakCount(), 0);
  // Even a value of 0 counts as the first update and opens the way for Input.
  b.UpdateHistogram(0);
  b.Input(1000, true);  // smoothed (10*3 + 1000*7)/10 = 703
  EXPECT_EQ(b.PeakCount(), 1);
  b.Reset();
  b.Input(1000, true);
  EXPECT_EQ(b.PeakCount(), 0) << "reset waits for a histogram update again";
}

TEST(BuildIntervalEstimateTest, RepeatedPeakValueSkipsHistogramWithin100Ms) {
  // The start is 10000 ms given in microseconds, whereas AdvanceMs counts milliseconds.
  platform::os::ManualClock clock(10000 * 1000);
  BuildIntervalEstimate b(&clock);
  b.UpdateHistogram(5);
  b.Input(300, true);  // peak 300 remembered at 10000
  // Bucket 20 is where 200 belongs, since 200 / 10 = 20.
  const int32_t before = b.Probability(20);
  b.UpdateHistogram(200);  // not above 300 and within 100 ms: skipped
  EXPECT_EQ(b.Probability(20), before);
  // The window excludes its end: exactly 100 ms after the peak the same value is counted again.
  clock.AdvanceMs(100);
  b.UpdateHistogram(200);
  EXPECT_GT(b.Probability(20), before);
}

RtpPacket Packet(uint64_t arrivalMs, uint32_t sendMs) {
  RtpPacket p;
  p.storeTimeMs = arrivalMs;
  p.sendTimeMs = sendMs;
  return p;
}

TEST(JbDelayEstimatesTest, SteadyArrivalKeepsTheSmallestJitter) {
  platform::os::ManualClock clock(0);
  JbDelayEstimates est(TroxPacketId{}, &clock);
  // The constant 50 ms between sending and arrival cancels out, as only spacing matters: 33 - 33 =
  // 0 falls in bucket 0. Arrival times come from the packet, so the clock can stand still.
  for (uint32_t i = 0; i < 300; ++i) est.CalcJitterValue(Packet(50 + i * 33, i * 33));
  EXPECT_EQ(est.JitterValue(), 10);
}

TEST(JbDelayEstimatesTest, JitteryArrivalRaisesTheJitter) {
  platform::os::ManualClock clock(0);
  JbDelayEstimates est(TroxPacketId{}, &clock);
  // Every fourth packet is 120 ms late; the one after it catches up.
  for (uint32_t i = 0; i < 400; ++i) {
    const uint64_t late = (i % 4 == 1) ? 120 : 0;
    // Time also moves backward here: packet 1 arrives at 50 + 33 + 120 = 203 and packet 2 at 50 +
    // 66 = 116.
    clock.SetMs(50 + i * 33 + late);
    est.CalcJitterValue(Packet(clock.NowMs(), i * 33));
  }
  EXPECT_GE(est.JitterValue(), 120);
  EXPECT_LE(est.JitterValue(), 640);
  est.Reset();
  EXPECT_EQ(est.JitterValue(), 0);
  est.CalcJitterValue(Packet(10, 0));
  EXPECT_EQ(est.JitterValue(), 0) << "first packet after a reset only remembers";
}

TEST(JbDelayEstimatesTest, BuildIntervalOnVirtualTime) {
  platform::os::ManualClock clock(1000 * 1000);
  JbDelayEstimates est(TroxPacketId{}, &clock);
  est.CalcBuildInterval(0);  // remembers only
  EXPECT_EQ(est.BuildIntervalValue(), 0);
  for (int i = 0; i < 100; ++i) {
    // The elapsed time equals the frame interval passed in, so each deviation is 0.
    clock.AdvanceMs(33);
    est.CalcBuildInterval(33);
  }
  EXPECT_EQ(est.BuildIntervalValue(), 10) << "frames ready on time";
  clock.AdvanceMs(33 + 400);  // a frame 400 ms late
  est.CalcBuildInterval(33);
  EXPECT_EQ(est.BuildIntervalValue(), 10) << "a rise is judged when it ends";
  // This frame is on time, so the rise ends and the 400 ms are judged now.
  clock.AdvanceMs(33);
  est.CalcBuildInterval(33);
  EXPECT_GE(est.BuildIntervalValue(), 150);
  // No packet was fed, so the jitter side contributes nothing to the maximum.
  EXPECT_EQ(est.MaxValue(), est.BuildIntervalValue());
}

TEST(JbDelayEstimatesTest, NoAllocationPerPacket) {
  platform::os::ManualClock clock(0);
  JbDelayEstimates est(TroxPacketId{}, &clock);
  // Opened after the estimator is built, so only the per-packet calls are counted.
  rtc_testing::AllocScope scope;
  for (uint32_t i = 0; i < 1000; ++i) {
    clock.AdvanceMs(33);
    // The extra delay climbs from 0 to 54 ms and drops back every seven packets, so rising runs
    // and their ends are both exercised.
    est.CalcJitterValue(Packet(clock.NowMs() + (i % 7) * 9, i * 33));
    est.CalcBuildInterval(33);
  }
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace trox
