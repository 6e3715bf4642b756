// The process clock's waits on virtual time: the driver wakes the sleepers
// one at a time in the order of their deadlines, each at its own deadline,
// and waits for the work each one set off (a condition notified, another
// thread woken) before it wakes the next.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/step_clock.h"
#include "platform/testing/lock_step.h"

namespace step_clock_test {

using platform::os::ClockCondition;
using platform::os::ClockNowUs;

constexpr int64_t kStartUs = 5000000;
constexpr int64_t kBoundMs = 20000;

class StepClock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::os::WaitForHandOversServed(kBoundMs));
    platform::os::ResetVirtualClockUs(kStartUs);
  }
  void TearDown() override { platform::os::ClearVirtualClock(); }

  // What the threads saw, in the order they saw it.
  void Note(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock_);
    seen_.push_back(what + "@" + std::to_string(ClockNowUs() - kStartUs));
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> seen_;
};

TEST_F(StepClock, SleepersWakeInDeadlineOrderEachAtItsDeadline) {
  // Three sleepers; the later one at 10 ms began to sleep after the first.
  std::thread late([&] {
    platform::os::ClockSleepUs(30000);
    Note("late");
  });
  ASSERT_TRUE(platform::os::ClockAwaitSleeperUntilUs(kStartUs + 30000, kBoundMs));
  std::thread first([&] {
    platform::os::ClockSleepUs(10000);
    Note("first");
  });
  ASSERT_TRUE(platform::os::ClockAwaitSleeperUntilUs(kStartUs + 10000, kBoundMs));
  std::thread second([&] {
    platform::os::ClockSleepUs(10000);
    Note("second");
  });
  ASSERT_TRUE(platform::os::ClockAwaitSleepers(3, kBoundMs));

  ASSERT_TRUE(platform::os::RunVirtualClockUntilUs(kStartUs + 50000, kBoundMs));
  EXPECT_EQ(Seen(), (std::vector<std::string>{"first@10000", "second@10000", "late@30000"}))
      << "each sleeper runs alone, at its deadline, earliest first";
  EXPECT_EQ(ClockNowUs(), kStartUs + 50000);
  late.join();
  first.join();
  second.join();
}

TEST_F(StepClock, TheDriverWaitsForWhatAWakeUpSetOff) {
  // A timer thread wakes a worker through a condition; the worker's answer
  // is done before the driver moves on, although nothing times it.
  std::mutex lock;
  ClockCondition wake;
  bool work = false;
  bool stop = false;
  // The worker's start is a hand-over it holds until it first sleeps: once
  // they are all served, it sleeps on its condition.
  platform::os::PostHandOver();
  std::thread worker([&] {
    platform::os::HoldHandOvers(1);
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      wake.Wait(hold, [&] { return work || stop; });
      if (stop) return;
      work = false;
      hold.unlock();
      Note("worker");
      hold.lock();
    }
  });
  std::thread timer([&] {
    platform::os::ClockSleepUs(20000);
    Note("timer");
    {
      std::lock_guard<std::mutex> hold(lock);
      work = true;
    }
    wake.notify_one();
  });
  ASSERT_TRUE(platform::os::ClockAwaitSleepers(1, kBoundMs));
  ASSERT_TRUE(platform::os::WaitForHandOversServed(kBoundMs));

  ASSERT_TRUE(platform::os::RunVirtualClockUntilUs(kStartUs + 40000, kBoundMs));
  EXPECT_EQ(Seen(), (std::vector<std::string>{"timer@20000", "worker@20000"}))
      << "the step is over only once the worker it woke has worked";
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  wake.notify_all();
  timer.join();
  worker.join();
}

TEST_F(StepClock, TimedWaitsEndAtTheirDeadlineOrOnTheirCondition) {
  std::mutex lock;
  ClockCondition cond;
  bool ready = false;
  bool timedOut = true;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> hold(lock);
    timedOut = !cond.WaitForMs(hold, 100, [&] { return ready; });
    hold.unlock();
    Note(timedOut ? "timed out" : "ready");
  });
  ASSERT_TRUE(platform::os::ClockAwaitSleeperUntilUs(kStartUs + 100000, kBoundMs));
  ASSERT_TRUE(platform::os::RunVirtualClockUntilUs(kStartUs + 99000, kBoundMs));
  EXPECT_TRUE(Seen().empty()) << "1 ms before its deadline the wait goes on";
  ASSERT_TRUE(platform::os::RunVirtualClockUntilUs(kStartUs + 100000, kBoundMs));
  waiter.join();
  EXPECT_EQ(Seen(), (std::vector<std::string>{"timed out@100000"}));

  std::thread signalled([&] {
    std::unique_lock<std::mutex> hold(lock);
    timedOut = !cond.WaitForMs(hold, 100, [&] { return ready; });
  });
  ASSERT_TRUE(platform::os::ClockAwaitSleeperUntilUs(kStartUs + 200000, kBoundMs));
  {
    std::lock_guard<std::mutex> hold(lock);
    ready = true;
  }
  cond.notify_one();
  signalled.join();
  EXPECT_FALSE(timedOut) << "the condition ends the wait before its deadline";
  EXPECT_TRUE(platform::os::WaitForHandOversServed(kBoundMs))
      << "the notification's hand-over is served when the waiter ends";
}

// A layer that keeps real time under a step driver: its clock moves and its
// sleeps end while the process clock stands still.
TEST_F(StepClock, TheMonotonicClockKeepsRealTimeWhileTheProcessClockStands) {
  platform::os::Clock* real = platform::os::Clock::Monotonic();
  std::mutex lock;
  std::condition_variable done;
  bool slept = false;
  const int64_t before = real->NowUs();
  std::thread sleeper([&] {
    real->SleepUs(2000);
    std::lock_guard<std::mutex> hold(lock);
    slept = true;
    done.notify_all();
  });
  bool ended = false;
  {
    std::unique_lock<std::mutex> hold(lock);
    ended = done.wait_for(hold, std::chrono::milliseconds(kBoundMs), [&] { return slept; });
  }
  // A sleep wrongly on the virtual clock lasts until the clock moves past it.
  if (!ended) platform::os::AdvanceVirtualClockMs(1000);
  sleeper.join();
  EXPECT_TRUE(ended) << "the sleep ends in real time";
  EXPECT_GE(real->NowUs() - before, 2000);
  EXPECT_EQ(ClockNowUs(), kStartUs) << "the process clock stood still";
  EXPECT_EQ(platform::os::Clock::Process()->NowUs(), kStartUs);
  // Local time stays the machine's, not the virtual date (2024-01-01).
  platform::os::ClockLocalTime local;
  ASSERT_TRUE(real->LocalTime(&local));
  EXPECT_GT(local.year, 2024u);
  EXPECT_TRUE(local.month >= 1 && local.month <= 12 && local.day >= 1 && local.day <= 31);
}

// The date clock follows the process clock's date, virtual time included.
TEST_F(StepClock, TheWallClockReadsTheDate) {
  platform::os::Clock* wall = platform::os::Clock::Wall();
  const int64_t before = wall->NowUs();
  EXPECT_EQ(before, platform::os::ClockWallUs());
  platform::os::AdvanceVirtualClockMs(250);
  EXPECT_EQ(wall->NowUs() - before, 250000) << "the date moves with the virtual clock";
  EXPECT_EQ(wall->NowUs(), platform::os::ClockWallUs());
}

// A manual clock sleeps on the process clock unless it is made to advance by
// the time slept.
TEST_F(StepClock, AManualClockSleepsOnTheProcessClockOrAdvances) {
  platform::os::ManualClock advancing(7000, platform::os::ManualClock::kSleepAdvances);
  const struct {
    int64_t sleepUs;
    int64_t nowUs;
  } steps[] = {{1500, 8500}, {0, 8500}, {-20, 8500}, {250, 8750}};
  for (const auto& step : steps) {
    advancing.SleepUs(step.sleepUs);
    EXPECT_EQ(advancing.NowUs(), step.nowUs) << "after sleeping " << step.sleepUs;
  }
  EXPECT_EQ(advancing.SleptUs(), 1750);
  EXPECT_EQ(ClockNowUs(), kStartUs) << "an advancing sleep leaves the process clock";

  platform::os::ManualClock standing(7000);
  std::thread sleeper([&] {
    standing.SleepUs(10000);
    Note("slept");
  });
  ASSERT_TRUE(platform::os::ClockAwaitSleeperUntilUs(kStartUs + 10000, kBoundMs));
  ASSERT_TRUE(platform::os::RunVirtualClockUntilUs(kStartUs + 10000, kBoundMs));
  sleeper.join();
  EXPECT_EQ(Seen(), std::vector<std::string>({"slept@10000"}));
  EXPECT_EQ(standing.NowUs(), 7000);
  EXPECT_EQ(standing.SleptUs(), 0);
}

TEST(StepClockReal, WaitsAndSleepsFollowTheMonotonicClock) {
  ASSERT_FALSE(platform::os::ClockIsVirtual());
  const int64_t before = ClockNowUs();
  platform::os::ClockSleepUs(2000);
  EXPECT_GE(ClockNowUs() - before, 2000);
  std::mutex lock;
  ClockCondition cond;
  std::unique_lock<std::mutex> hold(lock);
  EXPECT_FALSE(cond.WaitForMs(hold, 2, [] { return false; }));
  EXPECT_GE(ClockNowUs() - before, 4000);
}

// A thread that holds hand-overs (a test's thread woken by a latch) and
// then drives: it blocks until the others' work is done, so what it holds
// is served first, not waited for until the bound.
TEST(HandOverDriver, AThreadThatWaitsAsADriverServesWhatItHoldsFirst) {
  const struct {
    const char* name;
    bool (*wait)();
  } waits[] = {
      {"WaitForHandOversServed", [] { return platform::os::WaitForHandOversServed(kBoundMs); }},
      {"ClockAwaitSleepers", [] { return platform::os::ClockAwaitSleepers(0, kBoundMs); }},
  };
  for (const auto& w : waits) {
    platform::os::PostHandOver();
    platform::os::HoldHandOvers(1);
    EXPECT_TRUE(w.wait()) << w.name << " waited out its bound";
    EXPECT_EQ(platform::os::HandOversHeld(), 0u) << w.name;
    EXPECT_TRUE(platform::os::WaitForHandOversServed(kBoundMs)) << w.name;
  }
}

// ---- hand-overs of condition variables ----

// One condition's bookkeeping, step by step on one thread: which waiter
// leaves holding what the notifications posted. Steps: 'a'/'b' waiter A or
// B goes to sleep, 'n' a notification, 'A'/'B' the waiter's wait ends.
TEST(WakeCountTest, EachWakeUpIsHeldByOneWokenWaiterOrNotPosted) {
  const struct {
    const char* name;
    const char* steps;
    uint32_t heldA;
    uint32_t heldB;
  } cases[] = {
      {"a notification with nobody asleep posts nothing", "naA", 0, 0},
      {"notifications before the waiter runs are one hand-over", "annnA", 1, 0},
      {"a waiter that timed out before any notification takes nothing", "aAn", 0, 0},
      {"of two woken waiters the first to leave holds it", "abnBA", 0, 1},
      {"a later sleeper no notification woke leaves it to the woken one", "anbBA", 1, 0},
      {"a notification after the post was taken posts again", "anAbnB", 1, 1},
      {"a waiter woken twice holds two", "anAanA", 2, 0},
  };
  platform::os::ServeHeldHandOvers();
  for (const auto& c : cases) {
    platform::os::WakeCount wakes;
    uint64_t generation[2] = {0, 0};
    uint32_t held[2] = {0, 0};
    for (const char* step = c.steps; *step != '\0'; ++step) {
      if (*step == 'n') {
        wakes.Notify();
        continue;
      }
      const int waiter = (*step == 'a' || *step == 'A') ? 0 : 1;
      if (*step == 'a' || *step == 'b') {
        generation[waiter] = wakes.Sleep();
        continue;
      }
      wakes.Leave(generation[waiter]);
      held[waiter] += platform::os::HandOversHeld();
      platform::os::ServeHeldHandOvers();
    }
    EXPECT_EQ(held[0], c.heldA) << c.name << ": waiter A";
    EXPECT_EQ(held[1], c.heldB) << c.name << ": waiter B";
    EXPECT_TRUE(platform::os::WaitForHandOversServed(kBoundMs))
        << c.name << ": a hand-over was posted that no waiter holds";
  }
}

// Several notifications reach a waiter before it runs again (a producer
// that signals every item while the consumer wakes): it holds one
// hand-over for them, and, waiting as a driver for the rest of the process,
// serves it rather than waiting for itself.
TEST(ClockConditionHandOvers, NotificationsBeforeTheWaiterRunsAreOneHandOver) {
  // What this thread holds from earlier tests (woken by a latch, say) is
  // not the waiter's to wait for.
  platform::os::ServeHeldHandOvers();
  std::mutex lock;
  std::condition_variable asleep;
  ClockCondition wake;
  bool waiting = false;
  bool go = false;
  uint32_t held = 0;
  bool served = false;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> hold(lock);
    waiting = true;
    asleep.notify_all();
    // The lock is let go only inside the wait: whoever takes it next and
    // sees `waiting` finds this thread asleep.
    wake.Wait(hold, [&] { return go; });
    held = platform::os::HandOversHeld();
    hold.unlock();
    served = platform::os::WaitForHandOversServed(kBoundMs);
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    EXPECT_TRUE(asleep.wait_for(hold, std::chrono::milliseconds(kBoundMs), [&] { return waiting; }))
        << "the waiter never went to sleep";
    wake.notify_one();
    wake.notify_one();
    wake.notify_all();
    go = true;
  }
  waiter.join();
  EXPECT_EQ(held, 1u) << "one wake-up, one hand-over";
  EXPECT_TRUE(served) << "the waiter waited for the hand-over it held itself";
}

// Notifications made without the waiters' mutex race waits that end on
// their deadline (a notification to a waiter that is timing out). Each
// round pairs one wait with one notification on a condition of its own,
// both let go at once; whichever way each race goes, every hand-over posted
// is held by the waiter, so once the threads are gone nothing is
// outstanding.
TEST(ClockConditionHandOvers, NotificationsRacingTimeOutsLeaveNothingPosted) {
  constexpr int kRounds = 20000;
  std::unique_ptr<ClockCondition[]> conditions(new ClockCondition[kRounds]);
  std::mutex lock;
  const bool ran = platform_testing::RunInLockStep(
      kRounds, kBoundMs,
      [&](int k) {
        std::unique_lock<std::mutex> hold(lock);
        conditions[k].WaitForMs(hold, 0, [] { return false; });
      },
      [&](int k) {
        if ((k & 1) != 0) {
          conditions[k].notify_one();
        } else {
          conditions[k].notify_all();
        }
      });
  EXPECT_TRUE(ran) << "the two threads lost each other before the last round";
  EXPECT_TRUE(platform::os::WaitForHandOversServed(kBoundMs))
      << platform::os::HandOversOutstanding() << " hand-overs posted that no thread holds";
}

}  // namespace step_clock_test
