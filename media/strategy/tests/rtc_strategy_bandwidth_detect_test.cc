/*
 * Drives CRTCStrategyBandWidthDetect with no real timer and no waiting: the hook table sends its
 * timer calls and clock reads to whichever FakeTimers `current` points at. Starting a detection
 * stores the user pointer there, and Tick() hands that pointer to the static tick function, so
 * probing advances only when a test says so. What the detector decides comes back through Reports
 * as pairs of bandwidth and flow control. Tests therefore set the send bitrate first, feed a
 * TMMBR, then move `now`, tick and compare the pairs.
 */
#include "media/strategy/rtc_strategy_bandwidth_detect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/testing/media_test_support.h"

namespace rtc_strategy_bandwidth_detect_test {
namespace {

// A virtual timer facility and clock: the test fires the tick itself.
struct FakeTimers {
  // The hooks are plain functions with no context argument, so they find their fake here. It owns
  // nothing and must point at a living fake whenever a detector may use a timer or read the clock.
  static FakeTimers* current;
  QARN_RelTimer timer{};
  int created = 0;
  int started = 0;
  int stopped = 0;
  int freed = 0;
  // Set by Create and cleared by Free alone. A timer that is stopped but not freed still counts as
  // live, which lets the tests catch a leaked one.
  bool live = false;
  bool failCreate = false;
  bool failStart = false;
  uint32_t period = 0;
  std::string name;
  void* user = nullptr;
  // In milliseconds: the clock multiplies it by 1000, and a test adds 10000 for 10 s.
  uint64_t now = 1000000;

  // The callback is ignored because Tick() calls the tick function directly. A failed creation
  // returns before anything is counted, so `created` holds successes only.
  static QARN_RelTimer* Create(QARN_RelTimerCallback, int32_t kind, const char* name) {
    if (current->failCreate) {
      return nullptr;
    }
    EXPECT_EQ(kind, QARN_RELTIMER_PERIODIC);
    current->created++;
    current->live = true;
    current->name = name;
    return &current->timer;
  }
  // The attempt is counted and its arguments are kept even when the start is made to fail.
  static int32_t Start(QARN_RelTimer*, uint32_t delayMs, void* user) {
    current->started++;
    current->period = delayMs;
    current->user = user;
    return current->failStart ? -1 : 0;
  }
  static int32_t Stop(QARN_RelTimer*) {
    current->stopped++;
    return 0;
  }
  static int32_t Free(QARN_RelTimer*) {
    current->freed++;
    current->live = false;
    return 0;
  }
};
FakeTimers* FakeTimers::current = nullptr;

// Reads the current fake's `now`, which the tests move.
class FakeTimersClock : public platform::os::Clock {
 public:
  int64_t NowUs() const override { return static_cast<int64_t>(FakeTimers::current->now) * 1000; }
};
FakeTimersClock g_fakeClock;

const BandwidthDetectHooks kFakeHooks = {
    .createTimer = FakeTimers::Create,
    .startTimer = FakeTimers::Start,
    .stopTimer = FakeTimers::Stop,
    .freeTimer = FakeTimers::Free,
    .clock = &g_fakeClock,
};

struct Reports {
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  static void On(void* user, uint32_t bandwidth, uint32_t flowCtrl) {
    static_cast<Reports*>(user)->seen.emplace_back(bandwidth, flowCtrl);
  }
};

class BandwidthDetectTest : public ::testing::Test {
 protected:
  // The body runs after `detect` is constructed, so that constructor must not use a hook or the
  // clock: `current` does not point at this fixture's fake until here.
  BandwidthDetectTest() : detect(&kFakeHooks) {
    FakeTimers::current = &timers;
    detect.StrategySetBandwidthDetectCb(&reports, Reports::On);
    detect.SetChannelBandwidth(4000);
  }
  // The user pointer is null until a timer has been started, and a tick with null only logs an
  // error.
  void Tick() { CRTCStrategyBandWidthDetect::DetectBandwidthBySendBitrateProcess(timers.user); }

  FakeTimers timers;
  Reports reports;
  // Declared last so that it is destroyed first: its destructor frees a timer through `timers`,
  // which must still exist.
  CRTCStrategyBandWidthDetect detect;
};

TEST_F(BandwidthDetectTest, LowTmmbrWithLittleSendingStartsProbingUpward) {
  detect.UpdateStreamSendBitrate(200);
  detect.UpdateDetectInfo(1000);
  ASSERT_EQ(detect.Status(), kDetectRunning) << "1000 < 2000 and 1000 > 3 x 200 starts probing";
  EXPECT_EQ(timers.name, "StartDetect");
  EXPECT_EQ(timers.period, kDetectPeriodMs);
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen[0], std::make_pair(1000u, 0u)) << "reported while not yet probing";
  reports.seen.clear();
  Tick();
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen[0], std::make_pair(1200u, 1000u)) << "first tick raises by 20 percent";
  Tick();
  ASSERT_EQ(reports.seen.size(), 2u);
  EXPECT_EQ(reports.seen[1], std::make_pair(1440u, 1000u)) << "each later tick raises again";
}

TEST_F(BandwidthDetectTest, ReachingTheChannelBandwidthStopsAndReportsWithoutFlowControl) {
  detect.UpdateStreamSendBitrate(200);
  detect.UpdateDetectInfo(1000);
  // At 20 percent a tick, 1000 grows to about 3583 after seven ticks and passes 4000 on the
  // eighth. The limit of 20 only keeps a detection that never stops from hanging the test.
  for (int i = 0; i < 20 && detect.Status() == kDetectRunning; ++i) {
    Tick();
  }
  EXPECT_EQ(detect.Status(), kDetectStopped);
  EXPECT_FALSE(timers.live) << "the timer is freed on stop";
  ASSERT_FALSE(reports.seen.empty());
  EXPECT_GE(reports.seen.back().first, 4000u);
  EXPECT_EQ(reports.seen.back().second, 0u);
}

TEST_F(BandwidthDetectTest, AfterAFallTicksWaitThirtySeconds) {
  detect.UpdateStreamSendBitrate(200);
  detect.UpdateDetectInfo(1500);
  // Both values meet the conditions (below 2000, above 3 x 200), so the second update leaves
  // probing on and only starts the wait.
  detect.UpdateDetectInfo(1000);  // a fall while probing
  ASSERT_EQ(detect.Status(), kDetectRunning);
  reports.seen.clear();
  timers.now += 10000;
  Tick();
  timers.now += 10000;
  Tick();
  EXPECT_TRUE(reports.seen.empty()) << "no probing within 30 s of the fall";
  // The total is now 30001 ms, just past the wait. The first raise then starts from the lower
  // TMMBR: 1000 plus 20 percent is 1200.
  timers.now += 10001;
  Tick();
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen[0].first, 1200u);
}

TEST_F(BandwidthDetectTest, UpdatesThatBreakTheConditionsStopProbing) {
  detect.UpdateStreamSendBitrate(200);
  detect.UpdateDetectInfo(1000);
  ASSERT_EQ(detect.Status(), kDetectRunning);
  detect.UpdateStreamSendBitrate(400);  // 3 x 400 is no longer below 1000
  reports.seen.clear();
  detect.UpdateDetectInfo(1000);
  EXPECT_EQ(detect.Status(), kDetectStopped);
  ASSERT_EQ(reports.seen.size(), 1u) << "only the stop reports: no flow-control-0 report while probing";
  EXPECT_EQ(reports.seen[0], std::make_pair(1000u, 0u));
}

TEST_F(BandwidthDetectTest, PauseAndResumeNeedARunningDetection) {
  media_testing::LogCapture log;
  EXPECT_EQ(detect.PauseDetect(), kDetectErr);
  EXPECT_EQ(detect.ResumeDetect(), kDetectErr);
  EXPECT_EQ(detect.Status(), kDetectStopped);
  EXPECT_TRUE(log.Contains("[Bandwidth-Detect]Pause detect failed. Current status(0)"));

  detect.UpdateStreamSendBitrate(200);
  detect.UpdateDetectInfo(1000);
  EXPECT_EQ(detect.PauseDetect(), kDetectOk);
  reports.seen.clear();
  Tick();
  EXPECT_TRUE(reports.seen.empty()) << "ticks do nothing while paused";
  detect.UpdateDetectInfo(1000);
  ASSERT_EQ(reports.seen.size(), 1u) << "a paused detection reports TMMBR updates";
  EXPECT_EQ(detect.ResumeDetect(), kDetectOk);
  EXPECT_EQ(detect.Status(), kDetectRunning);
  EXPECT_EQ(reports.seen.back(), std::make_pair(1000u, 1000u));
}

TEST_F(BandwidthDetectTest, StartWithoutTmmbrTakesTheChannelBandwidthAndTimerFailuresAreReported) {
  EXPECT_EQ(detect.StartDetect(), kDetectOk);
  EXPECT_EQ(detect.CurTmmbr(), 4000u);
  EXPECT_EQ(detect.FlowCtrlBandwidth(), 4000u);
  EXPECT_EQ(detect.StartDetect(), kDetectOk) << "a second start is a no-op";
  EXPECT_EQ(timers.created, 1);

  FakeTimers other;
  other.failStart = true;
  FakeTimers::current = &other;
  CRTCStrategyBandWidthDetect failing(&kFakeHooks);
  EXPECT_EQ(failing.StartDetect(), kDetectErr);
  EXPECT_FALSE(failing.HasTimer()) << "a timer that would not start is freed";
  EXPECT_EQ(other.freed, 1);
  other.failStart = false;
  other.failCreate = true;
  EXPECT_EQ(failing.StartDetect(), kDetectErr);
  EXPECT_EQ(failing.Status(), kDetectStopped);
  // `detect` still holds a timer made through `timers`, and it is destroyed after `other` is gone.
  // Without this line its destructor would reach the hooks through a dangling pointer.
  FakeTimers::current = &timers;
}

TEST_F(BandwidthDetectTest, NullTickUserIsLoggedAndDestructionFreesTheTimer) {
  media_testing::LogCapture log;
  CRTCStrategyBandWidthDetect::DetectBandwidthBySendBitrateProcess(nullptr);
  EXPECT_TRUE(log.Contains("[Bandwidth-Detect]Detect bandwidth failed, pDetect is null!"));
  {
    // No explicit stop follows, so `live` can only turn false through the destructor at the end of
    // this scope.
    CRTCStrategyBandWidthDetect scoped(&kFakeHooks);
    scoped.StartDetect();
    EXPECT_TRUE(timers.live);
  }
  EXPECT_FALSE(timers.live);
}

}  // namespace
}  // namespace rtc_strategy_bandwidth_detect_test
