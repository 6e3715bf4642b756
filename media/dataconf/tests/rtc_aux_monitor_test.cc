/*
 * Runs the heartbeat timer, its watchdog and the restart that a blocked conference thread sets
 * off, with the timing on a virtual clock. Advance moves g_clock and ticks the wheel, so
 * heartbeats fall due inside the test's own thread, and CheckOnce lets the watchdog compare its
 * open watches with the same clock. An answered heartbeat closes its watch; an unanswered one ends
 * as a report in events_, and repeated reports start a thread that leaves and rejoins through the
 * manager. That thread runs in real time, so tests await it with WaitFor.
 */
#include "media/dataconf/rtc_aux_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "media/dataconf/testing/aux_test_support.h"
#include "media/testing/media_test_support.h"
#include "platform/os/step_clock.h"

namespace rtc_aux_monitor_test {
namespace {

using aux_testing::AuxManagerTest;
using aux_testing::AuxSessionLog;
using media_testing::LogCapture;
using media_testing::WaitFor;

// Shared by the tests of this file and moved forward only, never set back, so tests must count in
// steps from the current time and not from a fixed one.
platform::os::ManualClock g_clock(int64_t{1000000} * 1000);

// The monitor on a timer wheel and a watchdog of virtual time: the test
// moves both.
class AuxMonitorTest : public AuxManagerTest {
 protected:
  AuxMonitorTest() : wheel_(&g_clock), watchdog_(&g_clock) {
    // The wheel counts as running although no thread drives it; Advance does the ticking.
    wheel_.MarkStarted();
    watchdog_.SetReport(kAuxWatchdogManager, &CRTCAuxMonitor::AuxMainThreadTimeoutNotify);
    monitor_->UseForTesting(&wheel_, &watchdog_);
  }
  ~AuxMonitorTest() override {
    // No restart may still drive the manager when the next test starts.
    monitor_->JoinRestartThread();
    EXPECT_FALSE(monitor_->RestartRunning());
    monitor_->AuxStopHeartBeatTimer();
    monitor_->SetRestartProcForTesting(nullptr);
    // The monitor is a singleton and outlives this fixture, while wheel_ and watchdog_ are its
    // members. The timer is stopped while the wheel still exists, and then the monitor lets go of
    // both pointers.
    monitor_->UseForTesting(nullptr, nullptr);
  }
  // Moves the timer wheel and the watchdog's clock on by `ms`, one step of
  // the wheel at a time as its thread would.
  void Advance(uint32_t ms) {
    // The division drops a remainder, so `ms` should be a multiple of kStepMs; less than one step
    // moves nothing.
    for (uint32_t i = 0; i < ms / RelTimerWheel::kStepMs; ++i) {
      // The clock moves before the tick, so a heartbeat sent inside the tick starts its watch at
      // the new time.
      g_clock.AdvanceMs(RelTimerWheel::kStepMs);
      wheel_.Tick(1);
    }
  }
  void Join() {
    ASSERT_EQ(manager_->AuxJoinConf(), 0);
    AuxSessionParam param{};
    param.sessionId = 3;
    manager_->AuxInitSession(&param);
  }

  CRTCAuxMonitor* monitor_ = CRTCAuxMonitor::GetInstance();
  RelTimerWheel wheel_;
  TimeTaken watchdog_;
};

TEST_F(AuxMonitorTest, IntervalsFollowItem125) {
  struct Case {
    int32_t item;
    uint32_t timer;
    uint32_t watch;
  };
  // With item 0 the defaults 5000 and 3000 hold, and 8000 sets both intervals. An item of 4000
  // shortens the watch to 4000 but leaves the timer at 5000.
  const Case cases[] = {{0, 5000, 3000}, {8000, 8000, 8000}, {4000, 5000, 4000}};
  Join();
  conf_.AnswerHeartbeat(false);
  for (const Case& c : cases) {
    LogCapture log;
    SetItem(125, c.item);
    // The timer is started again in each round without a stop. Exactly one heartbeat after c.timer
    // shows that the earlier timer does not run on beside the new one: in the 8000 round a
    // leftover 5000 timer would fire too soon.
    ASSERT_EQ(monitor_->AuxStartHeartBeatTimer(), 0);
    const size_t before = conf_.Count("wuj_conf_heartbeat");
    Advance(c.timer - RelTimerWheel::kStepMs);
    EXPECT_EQ(conf_.Count("wuj_conf_heartbeat"), before) << "item " << c.item << ": not yet";
    Advance(RelTimerWheel::kStepMs);
    EXPECT_EQ(conf_.Count("wuj_conf_heartbeat"), before + 1) << "item " << c.item;
    EXPECT_EQ(watchdog_.BlockCount(kAuxWatchdogManager), 1u);
    EXPECT_TRUE(log.Contains("timer interval: " + std::to_string(c.timer))) << c.item;
    EXPECT_TRUE(log.Contains("send heartbeat to aux main thread. interval: " + std::to_string(c.watch))) << c.item;
    // The watch is overdue only after its own interval.
    g_clock.AdvanceMs(c.watch);
    watchdog_.CheckOnce();
    EXPECT_EQ(events_.Count(kAuxSubCodeMainThreadBlocked), 0u) << c.item;
    // Overdue means strictly later than the interval: with a watch of 3000, nothing is reported at
    // 3000 ms and one report comes at 3001. The clock is moved without the wheel here, so no
    // further heartbeat interferes.
    g_clock.AdvanceMs(1);
    watchdog_.CheckOnce();
    EXPECT_EQ(events_.Count(kAuxSubCodeMainThreadBlocked), 1u) << c.item;
    events_.Clear();
  }
}

TEST_F(AuxMonitorTest, AnswersKeepTheWatchClearAndLeavingStopsTheTimer) {
  Join();
  ASSERT_EQ(monitor_->AuxStartHeartBeatTimer(), 0);
  for (int i = 0; i < 4; ++i) {
    Advance(5000);
    watchdog_.CheckOnce();
  }
  EXPECT_EQ(conf_.Count("wuj_conf_heartbeat"), 4u);
  EXPECT_EQ(watchdog_.BlockCount(kAuxWatchdogManager), 0u) << "message 5000 cleared every watch";
  EXPECT_TRUE(events_.Events().empty());

  // Leaving does not stop the timer by itself. The next tick finds no conference, stops the timer
  // and sends nothing, so the count stays at 4.
  manager_->LeaveConf();
  EXPECT_TRUE(monitor_->TimerRunning());
  LogCapture log;
  Advance(5000);
  EXPECT_FALSE(monitor_->TimerRunning()) << "the next tick stops the timer";
  EXPECT_TRUE(log.Contains("not in dataconf. stop send."));
  EXPECT_EQ(conf_.Count("wuj_conf_heartbeat"), 4u);
}

TEST_F(AuxMonitorTest, ABlockageWithoutRestartRaisesSubCode38Only) {
  TimeTakenReport report{};
  report.blockedCount = 3;
  std::strcpy(report.funcName, kAuxMainThreadKey);
  std::strcpy(report.subEvent, "text");
  // blockedNotify is 0 in this report, so it raises the event and starts no restart. The null
  // report that follows adds no second event.
  CRTCAuxMonitor::AuxMainThreadTimeoutNotify(&report);
  CRTCAuxMonitor::AuxMainThreadTimeoutNotify(nullptr);
  ASSERT_EQ(events_.SubCodes(), std::vector<int32_t>{kAuxSubCodeMainThreadBlocked});
  const aux_testing::AuxEvent event = events_.Events()[0];
  ASSERT_EQ(event.data.size(), sizeof(TimeTakenReport));
  EXPECT_EQ(event.At<int32_t>(4), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(event.data.data()) + 2068), kAuxMainThreadKey);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(event.data.data()) + 20), "text");
  EXPECT_FALSE(monitor_->RestartRunning());
}

TEST_F(AuxMonitorTest, RestartWithoutSharesRejoinsQuietly) {
  Join();
  const uint64_t before = manager_->ConfHandle();
  // Called directly and not through its thread, so the results can be read as soon as it returns.
  monitor_->RestartAuxProc();
  EXPECT_EQ(events_.Count(kAuxSubCodeStopShare), 0u);
  EXPECT_EQ(events_.Count(kAuxSubCodeRestartShare), 0u);
  EXPECT_FALSE(AuxSessionLog::Get().Has("UpdateDownStreams")) << "no down stream reopened";
  EXPECT_NE(manager_->ConfHandle(), before);
  EXPECT_NE(manager_->ConfHandle(), 0u);
  EXPECT_EQ(conf_.Count("wuj_conf_release"), 1u);
  EXPECT_EQ(conf_.Count("wuj_conf_init_session"), 2u) << "the stored session record again";
  EXPECT_EQ(conf_.CallsOf("wuj_conf_get_negotiate_data").back().values[4], 4u) << "room for four entries";
  EXPECT_EQ(manager_->JoinConfNotifyType(), 0u) << "the rejoin tells the application nothing of its steps";

  // Outside a conference the restart does nothing.
  manager_->LeaveConf();
  conf_.Clear();
  monitor_->RestartAuxProc();
  EXPECT_TRUE(conf_.Calls().empty());
}

TEST_F(AuxMonitorTest, WithheldAnswersMakeTheWatchdogReportAndOneRejoinRun) {
  Join();
  conf_.AnswerHeartbeat(false);
  ASSERT_EQ(monitor_->AuxStartHeartBeatTimer(), 0);
  // The watchdog asks for a restart on the eleventh report of the key. Each
  // heartbeat's watch is checked 4 s later, past its 3 s.
  Advance(5000);
  // The first heartbeat went out at 5 s. Each round checks 4 s after a heartbeat and then moves 1
  // s to the next one, so the checks fall at 9 s, 14 s and so on, one report each.
  for (int i = 0; i < 11; ++i) {
    Advance(4000);
    watchdog_.CheckOnce();
    Advance(1000);
  }
  EXPECT_EQ(events_.Count(kAuxSubCodeMainThreadBlocked), 11u);
  ASSERT_TRUE(WaitFor([this] { return conf_.Count("wuj_conf_init_session") == 2; })) << "one rejoin ran";
  ASSERT_TRUE(WaitFor([this] { return !monitor_->RestartRunning(); }));
  EXPECT_EQ(conf_.Count("wuj_conf_new"), 2u);
  EXPECT_TRUE(monitor_->TimerRunning()) << "the heartbeat keeps running across the rejoin";
}

// The restart procedure is a plain function pointer and cannot capture anything, so the test
// steers and observes it through these two globals. HeldRestart counts itself first and then spins
// until it is released.
std::atomic<bool> g_release{false};
std::atomic<int> g_restarts{0};
void HeldRestart() {
  ++g_restarts;
  while (!g_release.load()) std::this_thread::yield();
}

TEST_F(AuxMonitorTest, AtMostOneRestartRuns) {
  g_release = false;
  g_restarts = 0;
  monitor_->SetRestartProcForTesting(&HeldRestart);
  TimeTakenReport report{};
  // This flag is what turns a report into a request for a restart.
  report.blockedNotify = 1;
  CRTCAuxMonitor::AuxMainThreadTimeoutNotify(&report);
  ASSERT_TRUE(WaitFor([] { return g_restarts.load() == 1; }));
  EXPECT_FALSE(monitor_->StartReInitAuxThread()) << "a report during a restart is skipped";
  CRTCAuxMonitor::AuxMainThreadTimeoutNotify(&report);
  EXPECT_EQ(events_.Count(kAuxSubCodeMainThreadBlocked), 2u) << "but still reported";
  g_release = true;
  ASSERT_TRUE(WaitFor([this] { return !monitor_->RestartRunning(); }));
  EXPECT_EQ(g_restarts.load(), 1);
}

TEST_F(AuxMonitorTest, ATickDuringTheRejoinKeepsTheTimer) {
  g_release = false;
  g_restarts = 0;
  monitor_->SetRestartProcForTesting(&HeldRestart);
  ASSERT_EQ(monitor_->AuxStartHeartBeatTimer(), 0);
  ASSERT_TRUE(monitor_->StartReInitAuxThread());
  ASSERT_TRUE(WaitFor([] { return g_restarts.load() == 1; }));
  Advance(5000);  // not in a conference, as between leave and rejoin
  // The same tick without a restart under way would stop the timer, as the leaving test shows.
  EXPECT_TRUE(monitor_->TimerRunning());
  // Has to be set before the fixture goes: its destructor joins the restart thread, which spins
  // until this is true.
  g_release = true;
}

// The media layer's uninit waits for a restart still running (it drives
// the manager the uninit takes down) and joins its thread.
TEST_F(AuxMonitorTest, JoinWaitsForARestartStillRunning) {
  LogCapture log;
  g_release = false;
  g_restarts = 0;
  monitor_->SetRestartProcForTesting(&HeldRestart);
  ASSERT_TRUE(monitor_->StartReInitAuxThread());
  ASSERT_TRUE(WaitFor([] { return g_restarts.load() == 1; }));
  std::atomic<bool> joined{false};
  // The join blocks, so it runs in a thread of its own and leaves the test free to release the
  // restart.
  std::thread joiner([&] {
    monitor_->JoinRestartThread();
    joined.store(true);
  });
  // Waiting for either outcome lets a join that returned too early fail at the next check instead
  // of running into the wait's limit.
  ASSERT_TRUE(WaitFor([&] { return joined.load() || log.Contains("restart is running. wait for its end."); }));
  EXPECT_FALSE(joined.load()) << "the join returned while the restart still ran";
  g_release = true;
  joiner.join();
  EXPECT_FALSE(monitor_->RestartRunning()) << "joined before the restart ended";
  // A finished restart's thread is joined by the next one.
  ASSERT_TRUE(monitor_->StartReInitAuxThread());
  monitor_->JoinRestartThread();
  // g_release is still true, so the second restart ended at once; it is counted to show that it
  // really ran.
  EXPECT_EQ(g_restarts.load(), 2);
}

}  // namespace
}  // namespace rtc_aux_monitor_test
