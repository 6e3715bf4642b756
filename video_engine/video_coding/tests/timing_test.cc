// The codec timer's window history and required decode time, and the decode
// timing object around it, against values worked by hand: a window lasts
// 1000 ms, closed windows count for 3000 ms, the first sample after a reset
// is dropped.
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/timing.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {
namespace {

constexpr int64_t kTimingT0 = 1700000000000;

struct DecodeSample {
  int32_t decodeMs;
  int64_t atMs;  // relative to kTimingT0
};

struct TimerCase {
  const char* name;
  bool resetFirst;
  std::vector<DecodeSample> samples;
  int32_t expectedRequired;
};

TEST(CodecTimerTest, RequiredDecodeTimeFromTheWindowHistory) {
  const TimerCase kCases[] = {
      // 20 is dropped; 5 opens the history; 12 and 7 fall in its window.
      {"first_sample_after_reset_dropped", true, {{20, 0}, {5, 10}, {12, 40}, {7, 80}}, 12},
      // 10 opens the history and a window whose maximum becomes 12; 30
      // arrives 1200 ms after the window began and closes it: the closed
      // window records 12, the closing sample does not count.
      {"closing_sample_not_counted", true, {{99, 0}, {10, 0}, {12, 10}, {30, 1200}}, 12},
      // The closing sample counts when its window saw nothing else.
      {"closing_sample_counts_in_empty_window", true, {{99, 0}, {12, 0}, {30, 1000}, {50, 2000}}, 50},
      // 999 ms still belongs to the window; 1000 closes it.
      {"window_edge_999_stays_open", true, {{99, 0}, {5, 0}, {40, 999}}, 40},
      // A window older than 3000 ms stops the walk.
      {"old_windows_forgotten", true, {{99, 0}, {80, 0}, {5, 1000}, {6, 4001}}, 6},
      {"window_3000_ms_old_still_counts", true, {{99, 0}, {80, 0}, {5, 1000}, {6, 3000}}, 80},
      // Only three closed windows are kept: the 90 drops off the end although
      // it is no more than 3000 ms old.
      {"three_windows_kept", true, {{99, 0}, {90, 0}, {1, 1000}, {2, 2000}, {3, 3000}}, 3},
      // Before its first reset the timer is all zero: nothing is dropped and
      // the zero start times count as old windows.
      {"unreset_timer_counts_first_sample", false, {{25, 0}}, 25},
  };
  for (const TimerCase& c : kCases) {
    VCMCodecTimer timer;
    if (c.resetFirst) timer.Reset();
    for (const DecodeSample& s : c.samples) timer.AddDecodeTime(s.decodeMs, kTimingT0 + s.atMs);
    EXPECT_EQ(c.expectedRequired, timer.RequiredDecodeTimeMs()) << c.name;
  }
}

TEST(CodecTimerTest, HistoryOf40_25_10WithEmptyWindowGives25) {
  // Windows closed at now-3500 (40), now-2000 (25), now-500 (10); the 40 is
  // too old and stops the walk.
  VCMCodecTimer timer;
  timer.Reset();
  const int64_t now = kTimingT0 + 10000;
  timer.AddDecodeTime(0, now - 3500);    // dropped
  timer.AddDecodeTime(40, now - 3500);   // opens the history: (40, now-3500)
  timer.AddDecodeTime(25, now - 3400);
  timer.AddDecodeTime(1, now - 2000);    // closes it with 25: (25, now-2000)
  timer.AddDecodeTime(10, now - 1900);
  timer.AddDecodeTime(1, now - 500);     // (10, now-500), window empty
  EXPECT_EQ(40, timer.HistoryMax(2));
  EXPECT_EQ(25, timer.HistoryMax(1));
  EXPECT_EQ(10, timer.HistoryMax(0));
  timer.AddDecodeTime(0, now);  // a zero sample in the open window
  EXPECT_EQ(25, timer.RequiredDecodeTimeMs()) << "windows older than 3000 ms must not count";
}

class DecodeTimingTest : public ::testing::Test {
 protected:
  platform::os::ManualClock clock_{kTimingT0 * 1000};
};

TEST_F(DecodeTimingTest, MasterOwnsTheExtrapolatorTheOtherBorrowsIt) {
  VCMDecodeTiming master(7, 1, nullptr, &clock_);
  VCMDecodeTiming other(7, 2, &master, &clock_);
  EXPECT_TRUE(master.IsMaster());
  EXPECT_FALSE(other.IsMaster());
  ASSERT_NE(nullptr, master.Extrapolator());
  EXPECT_EQ(master.Extrapolator(), other.Extrapolator()) << "both must share one extrapolator";
  clock_.AdvanceMs(5000);
  other.Reset();
  EXPECT_EQ(kTimingT0 + 5000, master.Extrapolator()->StartMs()) << "reset must restart it at now";
  EXPECT_EQ(kTimingT0 + 5000, master.Extrapolator()->PrevMs());
}

TEST_F(DecodeTimingTest, StopDecodeTimerFeedsTheCodecTimer) {
  VCMDecodeTiming timing(1, 1, nullptr, &clock_);
  timing.Reset();
  const int64_t now = kTimingT0;
  EXPECT_EQ(VCM_OK, timing.StopDecodeTimer(0, now - 20, now));  // dropped
  EXPECT_EQ(VCM_OK, timing.StopDecodeTimer(0, now - 5, now));     // 5 opens the history
  EXPECT_EQ(VCM_OK, timing.StopDecodeTimer(0, now + 20, now + 32));  // 12
  EXPECT_EQ(VCM_OK, timing.StopDecodeTimer(0, now + 40, now + 47));  // 7
  EXPECT_EQ(12, timing.MaxDecodeTimeMs());
}

TEST_F(DecodeTimingTest, DecodeStartAfterNowIsAnError) {
  VCMDecodeTiming timing(1, 1, nullptr, &clock_);
  timing.Reset();
  EXPECT_EQ(-15, timing.StopDecodeTimer(0, kTimingT0 + 15, kTimingT0)) << "must answer the negative decode time";
  // A negative time never lowers the requirement below an empty window's 0.
  EXPECT_EQ(-30, timing.StopDecodeTimer(0, kTimingT0 + 30, kTimingT0));
  EXPECT_EQ(0, timing.MaxDecodeTimeMs()) << "a negative decode time must not become a requirement";
}

TEST_F(DecodeTimingTest, ExtremeTimesWrapIn32BitsWithoutOverflow) {
  // The decode time is taken in 32 bits: far-apart times wrap, never trap.
  struct Case {
    const char* name;
    int64_t startMinusNow;
    int32_t expectedResult;
    int32_t expectedRequired;
  };
  const Case kCases[] = {
      {"start_2^32_before_now_wraps_to_0", -(int64_t{1} << 32), VCM_OK, 0},
      {"start_2^32+7_before_now_wraps_to_7", -(int64_t{1} << 32) - 7, VCM_OK, 7},
      {"start_2^32-5_after_now_wraps_to_5", (int64_t{1} << 32) - 5, VCM_OK, 5},
      {"start_2^31_before_now_is_most_negative", -(int64_t{1} << 31),
       std::numeric_limits<int32_t>::min(), 0},
  };
  for (const Case& c : kCases) {
    VCMDecodeTiming timing(1, 1, nullptr, &clock_);
    timing.Reset();
    timing.StopDecodeTimer(0, kTimingT0 - 1, kTimingT0);  // dropped
    EXPECT_EQ(c.expectedResult, timing.StopDecodeTimer(0, kTimingT0 + c.startMinusNow, kTimingT0)) << c.name;
    EXPECT_EQ(c.expectedRequired, timing.MaxDecodeTimeMs()) << c.name;
  }
}

TEST_F(DecodeTimingTest, ResetRestoresRenderDelayAndDropsNextSample) {
  VCMDecodeTiming timing(1, 1, nullptr, &clock_);
  timing.SetRenderDelay(50);
  EXPECT_EQ(50, timing.RenderDelayMs());
  timing.Reset();
  EXPECT_EQ(VCMDecodeTiming::kDefaultRenderDelayMs, timing.RenderDelayMs())
      << "reset must bring the render delay back to 10";
  timing.StopDecodeTimer(0, kTimingT0 - 20, kTimingT0);
  timing.StopDecodeTimer(0, kTimingT0 - 8, kTimingT0);
  EXPECT_EQ(8, timing.MaxDecodeTimeMs());
  timing.ResetDecodeTime();
  EXPECT_EQ(0, timing.MaxDecodeTimeMs()) << "ResetDecodeTime must clear the requirement";
  EXPECT_EQ(1, timing.CodecTimer().FirstDecodeFlag()) << "and drop the next sample";
}

TEST_F(DecodeTimingTest, StopDecodeTimerAllocatesNothing) {
  VCMDecodeTiming timing(1, 1, nullptr, &clock_);
  timing.Reset();
  timing.StopDecodeTimer(0, kTimingT0 - 10, kTimingT0);
  rtc_testing::AllocScope scope;
  for (int64_t i = 1; i <= 5000; ++i) {
    timing.StopDecodeTimer(static_cast<uint32_t>(i * 3000), kTimingT0 + i * 33 - 10, kTimingT0 + i * 33);
    (void)timing.MaxDecodeTimeMs();
  }
  EXPECT_EQ(0u, scope.Count()) << "the per-picture path must not allocate";
}

}  // namespace
}  // namespace oxe_engine
