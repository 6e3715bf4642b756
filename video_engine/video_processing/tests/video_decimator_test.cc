// The temporal decimator on a manual clock: the rate measurement, both drop
// rules and their recovery from early and late frames, the target and
// maximum setters, and the warning on a collapsing rate.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_processing/video_decimator.h"

namespace video_decimator_test {
namespace {

using oxe_engine::VPMVideoDecimator;
using platform::os::ManualClock;

// In milliseconds. ManualClock is constructed in microseconds, hence the `* 1000` in the tests,
// while AdvanceMs, SetMs and NowMs count in milliseconds.
constexpr int64_t kStartMs = 1700000000000;

using Lines = vci_testing::TraceLines;

// Feeds `frames` frames `intervalMs` apart through DropFrameNew; answers
// how many were kept.
int KeptByDueTime(VPMVideoDecimator& d, ManualClock& clock, int frames, int64_t intervalMs) {
  int kept = 0;
  for (int i = 0; i < frames; ++i) {
    clock.AdvanceMs(intervalMs);
    d.UpdateIncomingFrameRate();
    if (d.DropFrameNew() == 0) ++kept;
  }
  return kept;
}

TEST(VideoDecimator, DueTimeRuleKeepsTheTargetShare) {
  struct Case {
    const char* name;
    int64_t intervalMs;
    uint32_t target;
    int minKept, maxKept;  // of 120 frames
  };
  // About one frame is kept per 1000 / target ms, in whole milliseconds. 120 frames 16 ms apart
  // span 1920 ms, and 1920 / 66 gives about 29 kept; 20 ms apart they span 2400 ms, and 2400 / 40
  // gives 60. The bounds leave room for the start and for rounding. A 33 ms step equals 1000 / 30,
  // so the first row is exact.
  const Case cases[] = {
      {"33 ms at target 30 keeps every frame", 33, 30, 120, 120},
      {"16 ms at target 15 keeps about one in four", 16, 15, 27, 31},
      {"20 ms at target 25 keeps about half", 20, 25, 58, 62},
  };
  for (const Case& c : cases) {
    ManualClock clock(kStartMs * 1000);
    VPMVideoDecimator d(oxe_engine::kDecimatorOwnerPreprocessor, &clock);
    ASSERT_EQ(d.SetTargetFrameRate(c.target), oxe_engine::kDecimatorOk);
    const int kept = KeptByDueTime(d, clock, 120, c.intervalMs);
    EXPECT_GE(kept, c.minKept) << c.name;
    EXPECT_LE(kept, c.maxKept) << c.name;
  }
}

TEST(VideoDecimator, DueTimeRecoversFromFirstLateAndEarlyFrames) {
  ManualClock clock(kStartMs * 1000);
  VPMVideoDecimator d(0, &clock);
  d.SetTargetFrameRate(15);
  d.UpdateIncomingFrameRate();
  EXPECT_EQ(d.DropFrameNew(), 0) << "a fresh decimator keeps its first frame";
  EXPECT_EQ(d.NextDueTimeMs(), kStartMs + 26) << "due 400 / target ms later";

  // 2.2 intervals (of 66 ms) late: due time reset to 400 / target after it.
  clock.AdvanceMs(26 + 146);
  // The frame comes 146 ms after its due time, more than two intervals (132 ms). Adding one
  // interval to the old due time would leave it 80 ms in the past, so the schedule restarts from
  // this frame.
  d.UpdateIncomingFrameRate();
  EXPECT_EQ(d.DropFrameNew(), 0);
  EXPECT_EQ(d.NextDueTimeMs(), clock.NowMs() + 26);

  // A due time more than two intervals ahead (the clock stepped back) is
  // pulled back to one interval after the frame.
  clock.SetMs(clock.NowMs() - 1000);
  // The stored due time is now 1026 ms ahead. Without the pull-back, frames would be dropped for
  // about a second, until the clock caught up.
  d.UpdateIncomingFrameRate();
  EXPECT_EQ(d.DropFrameNew(), 0);
  EXPECT_EQ(d.NextDueTimeMs(), clock.NowMs() + 66);

  // The due time is 66 ms after the previous frame, so this frame is 56 ms early.
  clock.AdvanceMs(10);
  d.UpdateIncomingFrameRate();
  EXPECT_EQ(d.DropFrameNew(), 1) << "a frame before its due time is dropped";
}

TEST(VideoDecimator, EvenSpreadDropsTheRatio) {
  struct Case {
    const char* name;
    uint32_t target;
    int drops;  // of 60 frames at 30 frames per second, after warm-up
  };
  // The dropped share is (30 - target) / 30: of 60 frames, 5 / 30 is 10 and 15 / 30 is 30, while
  // target 30 leaves nothing to drop.
  const Case cases[] = {
      {"target 25 drops one in six", 25, 10},
      {"target 15 drops every other", 15, 30},
      {"target 30 drops none", 30, 0},
  };
  for (const Case& c : cases) {
    ManualClock clock(kStartMs * 1000);
    VPMVideoDecimator d(0, &clock);
    d.SetTargetFrameRate(c.target);
    // Warm up until the measured rate is steady at 30.
    for (int i = 0; i < 90; ++i) {
      // Steps of 33, 33 and 34 ms make 100 ms per three frames, exactly 30 per second in whole
      // milliseconds; a constant 33 would measure about 30.3.
      clock.AdvanceMs(i % 3 == 2 ? 34 : 33);
      d.UpdateIncomingFrameRate();
      d.DropFrame();
    }
    int drops = 0;
    for (int i = 0; i < 60; ++i) {
      clock.AdvanceMs(i % 3 == 2 ? 34 : 33);
      d.UpdateIncomingFrameRate();
      ASSERT_NEAR(d.IncomingFrameRate(), 30.0f, 0.5f) << c.name;
      drops += d.DropFrame();
    }
    EXPECT_EQ(drops, c.drops) << c.name;
  }
}

TEST(VideoDecimator, EvenSpreadAlternatesAtHalfRate) {
  ManualClock clock(kStartMs * 1000);
  VPMVideoDecimator d(0, &clock);
  d.SetTargetFrameRate(15);
  for (int i = 0; i < 60; ++i) {
    clock.AdvanceMs(i % 3 == 2 ? 34 : 33);
    d.UpdateIncomingFrameRate();
    d.DropFrame();
  }
  // An extra decision without a new arrival. It only sets the phase: the loop compares each answer
  // with the one before it, so it does not matter which comes first.
  int previous = d.DropFrame();
  for (int i = 0; i < 10; ++i) {
    clock.AdvanceMs(33);
    d.UpdateIncomingFrameRate();
    const int now = d.DropFrame();
    EXPECT_NE(now, previous) << "keep and drop must alternate (frame " << i << ")";
    previous = now;
  }
}

TEST(VideoDecimator, KeepsFramesWithoutRateOrWithDecimationOff) {
  Lines lines;
  ManualClock clock(kStartMs * 1000);
  VPMVideoDecimator d(0, &clock);
  d.SetTargetFrameRate(5);
  EXPECT_EQ(d.DropFrame(), 0) << "no measured rate yet";
  EXPECT_EQ(lines.Count("incomingframerate is error!"), 1);
  // Arrivals 33 ms apart measure about 30.3 per second, which is above the target of 5 and rounds
  // to 30 once decimation is off.
  for (int i = 0; i < 40; ++i) {
    clock.AdvanceMs(33);
    d.UpdateIncomingFrameRate();
  }
  EXPECT_EQ(d.DecimatedFrameRate(), 5u) << "capped at the target while decimating";
  d.EnableTemporalDecimation(false);
  // With about 30 frames coming in and a target of 5, most would be dropped if decimation were
  // still on.
  EXPECT_EQ(d.DropFrame(), 0);
  EXPECT_EQ(lines.Count("_enableTemporalDecimation 0"), 1);
  EXPECT_EQ(d.DecimatedFrameRate(), 30u) << "the measured rate, rounded";
  clock.AdvanceMs(2100);
  d.UpdateIncomingFrameRate();
  EXPECT_EQ(d.IncomingFrameRate(), 0.0f) << "no earlier arrival within 2000 ms";
}

TEST(VideoDecimator, TargetAndMaximumSetters) {
  Lines lines;
  ManualClock clock(kStartMs * 1000);
  VPMVideoDecimator d(0, &clock);
  EXPECT_EQ(d.SetTargetFrameRate(60), oxe_engine::kDecimatorOk);
  EXPECT_EQ(d.TargetFrameRate(), 30u) << "the maximum caps the target";
  EXPECT_EQ(lines.Count("frameRate:"), 0) << "capping writes no trace";
  // The target is 30 at this point, so the new maximum has to pull it down at once, without
  // another SetTargetFrameRate call.
  EXPECT_EQ(d.SetMaxFrameRate(20), oxe_engine::kDecimatorOk);
  EXPECT_EQ(d.TargetFrameRate(), 20u) << "a lower maximum lowers the target";
  EXPECT_EQ(d.SetTargetFrameRate(0), oxe_engine::kDecimatorBadRate);
  EXPECT_EQ(d.SetMaxFrameRate(0), oxe_engine::kDecimatorBadRate);
  EXPECT_EQ(d.TargetFrameRate(), 20u) << "refused values change nothing";
  EXPECT_EQ(d.SetTargetFrameRate(12), oxe_engine::kDecimatorOk);
  EXPECT_EQ(lines.Count("frameRate: 12"), 1);
  d.Reset();
  EXPECT_EQ(d.TargetFrameRate(), 30u);
  EXPECT_EQ(d.LastIncomingTimeMs(), 0);
}

TEST(VideoDecimator, CollapsingRateIsReportedRisingIsNot) {
  Lines lines;
  ManualClock clock(kStartMs * 1000);
  VPMVideoDecimator d(0, &clock);
  for (int i = 0; i < 60; ++i) {  // 30 frames per second
    clock.AdvanceMs(i % 3 == 2 ? 34 : 33);
    d.UpdateIncomingFrameRate();
  }
  EXPECT_EQ(lines.Count("Fps abnormal"), 0) << "a rising rate writes nothing";
  clock.AdvanceMs(1500);  // one long gap: the rate falls well below 30
  d.UpdateIncomingFrameRate();
  EXPECT_LT(d.IncomingFrameRate(), 24.0f);
  EXPECT_EQ(lines.Count("Fps abnormal"), 1);
  // Adding 0.5 before the cast rounds to the nearest whole rate: 7.6 becomes 8, where the cast
  // alone would cut it to 7.
  EXPECT_EQ(d.LastCaptureFrameRate(), static_cast<uint32_t>(d.IncomingFrameRate() + 0.5f));
}

}  // namespace
}  // namespace video_decimator_test
