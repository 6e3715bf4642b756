// The system log's observer: every line reaches it on the logging thread;
// a removal or replacement returns only once no call of the old observer is
// running on another thread, so whatever the observer captured may go right
// after; an observer that removes itself from inside its own call neither
// waits for itself nor is called again.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/system_log.h"
#include "platform/testing/latch.h"

namespace system_log_test {

using platform::os::SetSystemLogObserver;
using platform::os::SystemLog;
using platform::os::SystemLogRemovalsWaiting;

using platform_testing::kPatienceMs;
using platform_testing::Latch;
using platform_testing::WaitUntil;

class SystemLogObserver : public ::testing::Test {
 protected:
  void TearDown() override { SetSystemLogObserver(nullptr); }
};

TEST_F(SystemLogObserver, ReceivesEveryLineFormattedUntilRemoved) {
  std::vector<std::string> lines;
  SetSystemLogObserver([&](const std::string& line) { lines.push_back(line); });
  SystemLog("attach %d to %s", 3, "view");
  SystemLog("detach");
  SetSystemLogObserver(nullptr);
  SystemLog("to standard error");
  EXPECT_EQ(lines, (std::vector<std::string>{"attach 3 to view", "detach"}));
}

// The removal runs while another thread is inside the observer: it must
// not return before that call has ended. The observer is held inside until
// the remover either returned (the fault) or waits for it; it then looks
// whether the removal already returned.
TEST_F(SystemLogObserver, ARemovedObserverIsNotRunningWhenItsRemovalReturns) {
  Latch entered(1);
  Latch release(1);
  std::atomic<bool> running{false};
  std::atomic<bool> removal_returned{false};
  std::atomic<bool> overlapped{false};
  std::atomic<int> calls{0};
  SetSystemLogObserver([&](const std::string&) {
    if (calls.fetch_add(1) != 0) return;
    running.store(true);
    entered.CountDown();
    release.Wait(kPatienceMs);
    if (removal_returned.load()) overlapped.store(true);
    running.store(false);
  });
  std::thread logger([] { SystemLog("from the logging thread"); });
  ASSERT_TRUE(entered.Wait(kPatienceMs));
  std::atomic<bool> running_at_return{true};
  std::thread remover([&] {
    SetSystemLogObserver(nullptr);
    running_at_return.store(running.load());
    removal_returned.store(true);
  });
  EXPECT_TRUE(WaitUntil([&] { return removal_returned.load() || SystemLogRemovalsWaiting() > 0; }))
      << "the removal neither returned nor waited";
  release.CountDown();
  remover.join();
  logger.join();
  EXPECT_FALSE(overlapped.load()) << "the removal returned while the observer still ran";
  EXPECT_FALSE(running_at_return.load());
  EXPECT_EQ(SystemLogRemovalsWaiting(), 0);
  // Nothing reaches the removed observer afterwards.
  SystemLog("after the removal");
  EXPECT_EQ(calls.load(), 1);
}

// A replacement is a removal of the old observer: the new one gets the
// lines logged after it returned, the old one has finished.
TEST_F(SystemLogObserver, AReplacementWaitsForTheOldObserverOnOtherThreads) {
  Latch entered(1);
  Latch release(1);
  std::atomic<bool> old_running{false};
  auto old_lines = std::make_shared<std::atomic<int>>(0);
  SetSystemLogObserver([&, old_lines](const std::string&) {
    if (old_lines->fetch_add(1) != 0) return;
    old_running.store(true);
    entered.CountDown();
    release.Wait(kPatienceMs);
    old_running.store(false);
  });
  std::thread logger([] { SystemLog("held in the old observer"); });
  ASSERT_TRUE(entered.Wait(kPatienceMs));
  std::atomic<int> new_lines{0};
  std::atomic<bool> replaced{false};
  std::atomic<bool> old_running_at_return{true};
  std::thread replacer([&] {
    SetSystemLogObserver([&](const std::string&) { new_lines.fetch_add(1); });
    old_running_at_return.store(old_running.load());
    replaced.store(true);
  });
  EXPECT_TRUE(WaitUntil([&] { return replaced.load() || SystemLogRemovalsWaiting() > 0; }));
  release.CountDown();
  replacer.join();
  logger.join();
  EXPECT_FALSE(old_running_at_return.load()) << "the replacement returned while the old observer still ran";
  SystemLog("to the new observer");
  EXPECT_EQ(new_lines.load(), 1);
  EXPECT_EQ(old_lines->load(), 1);
}

// An observer that removes itself from inside does not wait for its own
// call (that would never end), and is not called again; another thread's
// call in flight at that moment is still waited for.
TEST_F(SystemLogObserver, AnObserverThatRemovesItselfFromInsideDoesNotWaitForItself) {
  std::atomic<int> calls{0};
  SetSystemLogObserver([&](const std::string& line) {
    calls.fetch_add(1);
    if (line == "remove yourself") SetSystemLogObserver(nullptr);
  });
  SystemLog("remove yourself");
  SystemLog("nobody observes this");
  EXPECT_EQ(calls.load(), 1);

  // Again with another thread inside the observer when it removes itself.
  Latch other_inside(1);
  Latch other_go(1);
  std::atomic<bool> other_done{false};
  std::atomic<bool> other_done_at_return{false};
  std::atomic<int> seen{0};
  SetSystemLogObserver([&](const std::string& line) {
    seen.fetch_add(1);
    if (line == "hold") {
      other_inside.CountDown();
      other_go.Wait(kPatienceMs);
      other_done.store(true);
      return;
    }
    // Let the other thread go once this removal waits for it.
    std::thread releaser([&] {
      WaitUntil([] { return SystemLogRemovalsWaiting() > 0; });
      other_go.CountDown();
    });
    SetSystemLogObserver(nullptr);
    other_done_at_return.store(other_done.load());
    releaser.join();
  });
  std::thread other([] { SystemLog("hold"); });
  ASSERT_TRUE(other_inside.Wait(kPatienceMs));
  SystemLog("remove yourself while the other thread is inside");
  other.join();
  EXPECT_TRUE(other_done_at_return.load()) << "the removal did not wait for the other thread's call";
  SystemLog("nobody observes this either");
  EXPECT_EQ(seen.load(), 2);
}

}  // namespace system_log_test
