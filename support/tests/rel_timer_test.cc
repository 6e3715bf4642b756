// Relative timers on virtual time: a wheel driven by Poll with a clock the
// test advances, so every expectation is in steps of the wheel, never in
// elapsed real time. One smoke test runs the process-wide wheel's thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/msg/qarn_os.h"
#include "support/msg/rel_timer.h"
#include "support/testing/alloc_counter.h"
#include "support/tests/msg_test_support.h"

namespace {

// Fixture that owns a manual clock, a wheel reading that clock and the probes that record firings.
// Tests arm timers through Start and move time with RunSteps; callbacks run inside Poll, on the
// thread that calls it. Timers belong to the wheel and are freed by the tests, while the probes
// stay alive until the fixture ends, so their records can be read after a timer is gone.
class RelTimer : public ::testing::Test {
 protected:
  // What one timer did: the steps at which it fired, and an optional action
  // its callback runs (with the step count of the firing).
  struct Probe {
    // OnTimer is static and gets nothing but the user pointer, so the probe carries the way back
    // to the fixture.
    RelTimer* test = nullptr;
    QARN_RelTimer* timer = nullptr;
    std::vector<uint32_t> fired;
    std::function<void(Probe&)> onFire;
    // Answer of IsRunning taken inside the latest callback; -1 means the timer has not fired yet.
    int32_t runningInside = -1;
  };

  // MarkStarted makes the wheel accept timers although no thread drives it. A wheel without it
  // refuses Create with null and Start with -2, as ArgumentsAndStatesAnswerTheirCodes checks.
  RelTimer() : wheel_(&now_) { wheel_.MarkStarted(); }
  ~RelTimer() override {
    for (Probe* p : probes_) delete p;
  }

  static void OnTimer(void* user) {
    Probe* p = static_cast<Probe*>(user);
    p->fired.push_back(p->test->step_);
    // Asked before onFire runs, because that action may stop, restart or free the timer. After a
    // free from the callback, p->timer must not be used again.
    p->runningInside = p->test->wheel_.IsRunning(p->timer);
    if (p->onFire) p->onFire(*p);
  }

  Probe* Make(int32_t kind) {
    Probe* p = new Probe;
    p->test = this;
    p->timer = wheel_.Create(&OnTimer, kind, "test_timer");
    probes_.push_back(p);
    return p;
  }
  // The probe itself is the user argument, which OnTimer casts back. Starting a probe's timer with
  // another pointer would break that cast.
  int32_t Start(Probe* p, uint32_t delayMs) { return wheel_.Start(p->timer, delayMs, p); }

  // Advances virtual time by whole steps, one wheel round per step, the way
  // a punctual timer thread would.
  void RunSteps(uint32_t steps) {
    for (uint32_t i = 0; i < steps; ++i) {
      now_.AdvanceMs(RelTimerWheel::kStepMs);
      // Raised before Poll, so a callback run by this round records the step that has just
      // completed: a 10 ms timer started at step 0 records 1.
      ++step_;
      wheel_.Poll();
    }
  }

  // Declared before wheel_, whose constructor takes its address. The int64_t factor keeps the
  // product, 5,000,000,000, from overflowing a 32-bit int.
  platform::os::ManualClock now_{int64_t{5000000} * 1000};
  uint32_t step_ = 0;  // steps run since the fixture started
  RelTimerWheel wheel_;
  std::vector<Probe*> probes_;
};

TEST_F(RelTimer, DelaysRoundUpToWholeTenMsSteps) {
  struct Case {
    uint32_t delayMs;
    uint32_t steps;
  };
  // The expected steps are the delay divided by 10 and rounded up, with at least one step: 15 ms
  // gives 2, 1000 ms gives 100 and 1001 ms gives 101.
  const Case cases[] = {{0, 1}, {1, 1}, {10, 1}, {15, 2}, {20, 2}, {21, 3},
                        {999, 100}, {1000, 100}, {1001, 101}, {2000, 200}, {2500, 250}};
  for (const Case& c : cases) {
    Probe* p = Make(QARN_RELTIMER_ONESHOT);
    // The step count runs on from case to case, so firings are measured from here. The first case
    // ends at step 4, and the second, due after one step, records 5.
    const uint32_t startedAt = step_;
    ASSERT_EQ(Start(p, c.delayMs), 0);
    // A zero delay is stored as 1 ms, which rounds up to the next step like other short delays.
    EXPECT_EQ(p->timer->delay, c.delayMs == 0 ? 1u : c.delayMs);
    // The three extra steps would reveal a second firing of the one-shot timer.
    RunSteps(c.steps + 3);
    ASSERT_EQ(p->fired.size(), 1u) << c.delayMs << " ms";
    EXPECT_EQ(p->fired[0] - startedAt, c.steps) << c.delayMs << " ms";
    EXPECT_EQ(wheel_.Free(p->timer), 0);
  }
  EXPECT_EQ(wheel_.LiveTimers(), 0u);
}

TEST_F(RelTimer, AStartFromACallbackCountsFromThatStep) {
  struct Case {
    uint32_t delayMs;
    uint32_t steps;
  };
  // A zero delay from a callback must fire in the following step, not in the round that is still
  // running. 990 and 1010 ms lie one step either side of 1000 ms and would show an error of one
  // step in either direction.
  const Case cases[] = {{1000, 100}, {0, 1}, {2000, 200}, {990, 99}, {1010, 101}};
  for (const Case& c : cases) {
    Probe* inner = Make(QARN_RELTIMER_ONESHOT);
    Probe* outer = Make(QARN_RELTIMER_ONESHOT);
    const uint32_t delay = c.delayMs;
    outer->onFire = [this, inner, delay](Probe&) { Start(inner, delay); };
    Start(outer, 30);
    // The outer timer uses three of the ten extra steps, which leaves seven to spare after the
    // inner one is due.
    RunSteps(c.steps + 10);
    ASSERT_EQ(outer->fired.size(), 1u);
    ASSERT_EQ(inner->fired.size(), 1u) << c.delayMs << " ms";
    EXPECT_EQ(inner->fired[0] - outer->fired[0], c.steps) << c.delayMs << " ms from a callback";
    wheel_.Free(inner->timer);
    wheel_.Free(outer->timer);
  }
}

TEST_F(RelTimer, PeriodicTimersKeepTheirPeriod) {
  Probe* fast = Make(QARN_RELTIMER_PERIODIC);
  Probe* second = Make(QARN_RELTIMER_PERIODIC);
  Start(fast, 30);
  Start(second, 1000);
  RunSteps(350);
  std::vector<uint32_t> expectFast;
  // 30 ms is three steps, so the firings are 3, 6 and so on up to 348. The 1000 ms timer would be
  // due again at step 400, past the end of the run.
  for (uint32_t s = 3; s <= 350; s += 3) expectFast.push_back(s);
  EXPECT_EQ(fast->fired, expectFast);
  EXPECT_EQ(second->fired, (std::vector<uint32_t>{100, 200, 300}));
  EXPECT_EQ(wheel_.IsRunning(fast->timer), 1);
  wheel_.Free(fast->timer);
  wheel_.Free(second->timer);
}

TEST_F(RelTimer, PeriodicTimerStoppedOrRestartedFromItsOwnCallback) {
  Probe* stopper = Make(QARN_RELTIMER_PERIODIC);
  stopper->onFire = [this](Probe& p) {
    if (p.fired.size() == 3) {
      // Stop is called on the thread that runs the callback, so it has to return without waiting
      // for that callback to finish; from another thread it does wait.
      EXPECT_EQ(wheel_.Stop(p.timer), 0);
      EXPECT_EQ(wheel_.IsRunning(p.timer), 0) << "a stopped timer is not running";
    }
  };
  Probe* restarter = Make(QARN_RELTIMER_PERIODIC);
  restarter->onFire = [this](Probe& p) {
    // The second firing is at step 4, and 70 ms more makes 11, then 18 and 25. Had the old 20 ms
    // period been armed as well, step 6 would appear in the list. The size test makes the restart
    // happen once.
    if (p.fired.size() == 2) wheel_.Start(p.timer, 70, &p);
  };
  Start(stopper, 20);
  Start(restarter, 20);
  RunSteps(30);
  EXPECT_EQ(stopper->fired, (std::vector<uint32_t>{2, 4, 6})) << "no firing after the stop";
  EXPECT_EQ(wheel_.IsRunning(stopper->timer), 0);
  EXPECT_EQ(restarter->fired, (std::vector<uint32_t>{2, 4, 11, 18, 25}))
      << "after the restart the new delay applies, once";
  wheel_.Free(stopper->timer);
  wheel_.Free(restarter->timer);
}

TEST_F(RelTimer, OneShotKinds) {
  Probe* kept = Make(QARN_RELTIMER_ONESHOT);
  Probe* freed = Make(QARN_RELTIMER_ONESHOT_FREE);
  ASSERT_EQ(wheel_.LiveTimers(), 2u);
  Start(kept, 50);
  // After this timer fires the wheel releases it, so freed->timer dangles; the checks below read
  // the probe and leave the timer alone.
  Start(freed, 50);
  RunSteps(20);
  EXPECT_EQ(kept->fired, (std::vector<uint32_t>{5}));
  EXPECT_EQ(freed->fired, (std::vector<uint32_t>{5}));
  EXPECT_EQ(kept->runningInside, 1) << "a one-shot timer is armed inside its own callback";
  EXPECT_EQ(wheel_.IsRunning(kept->timer), 0) << "and not after it fired";
  EXPECT_EQ(wheel_.LiveTimers(), 1u) << "the kind-2 timer is released after its callback";
  // A kind-1 timer can be started again.
  Start(kept, 10);
  // The wheel stands at step 20 when the timer is started again, so 10 ms brings the second firing
  // at step 21.
  RunSteps(2);
  EXPECT_EQ(kept->fired, (std::vector<uint32_t>{5, 21}));
  wheel_.Free(kept->timer);
  EXPECT_EQ(wheel_.LiveTimers(), 0u);
}

TEST_F(RelTimer, FreeFromItsOwnCallbackReleasesAfterTheCallback) {
  Probe* p = Make(QARN_RELTIMER_PERIODIC);
  p->onFire = [this](Probe& self) {
    EXPECT_EQ(wheel_.Free(self.timer), 0);
    EXPECT_EQ(wheel_.LiveTimers(), 1u) << "released only when the callback returned";
  };
  Start(p, 20);
  RunSteps(10);
  // With its 20 ms period the timer would otherwise have fired again at steps 4, 6, 8 and 10.
  EXPECT_EQ(p->fired, (std::vector<uint32_t>{2})) << "a freed periodic timer is not re-armed";
  EXPECT_EQ(wheel_.LiveTimers(), 0u);
}

TEST_F(RelTimer, CallbacksMayStopOrFreeTheirSlotNeighbours) {
  Probe* first = Make(QARN_RELTIMER_ONESHOT);
  Probe* stopped = Make(QARN_RELTIMER_ONESHOT);
  Probe* freed = Make(QARN_RELTIMER_ONESHOT);
  Probe* last = Make(QARN_RELTIMER_ONESHOT);
  first->onFire = [this, stopped, freed](Probe&) {
    wheel_.Stop(stopped->timer);
    wheel_.Free(freed->timer);
    freed->timer = nullptr;
  };
  // Arming order decides firing order within a step. The first probe must be armed first, so that
  // its callback removes two entries that the same walk has yet to reach.
  for (Probe* p : {first, stopped, freed, last}) Start(p, 40);
  RunSteps(6);
  EXPECT_EQ(first->fired.size(), 1u);
  EXPECT_TRUE(stopped->fired.empty());
  EXPECT_TRUE(freed->fired.empty());
  EXPECT_EQ(last->fired, (std::vector<uint32_t>{4})) << "the walk goes on past removed entries";
  wheel_.Free(first->timer);
  wheel_.Free(stopped->timer);
  wheel_.Free(last->timer);
  EXPECT_EQ(wheel_.LiveTimers(), 0u);
}

TEST_F(RelTimer, TimersOfOneStepFireInTheOrderTheyWereArmed) {
  std::vector<int> order;
  std::vector<Probe*> ps;
  for (int i = 0; i < 5; ++i) {
    Probe* p = Make(QARN_RELTIMER_ONESHOT);
    p->onFire = [&order, i](Probe&) { order.push_back(i); };
    ps.push_back(p);
  }
  // 25 ms rounds up to three steps, so the five timers fall due together at step 3. They are armed
  // in a different order from their creation to tell the two orders apart.
  for (int i : {3, 0, 4, 1, 2}) Start(ps[i], 25);
  RunSteps(3);
  EXPECT_EQ(order, (std::vector<int>{3, 0, 4, 1, 2}));
  for (Probe* p : ps) wheel_.Free(p->timer);
}

TEST_F(RelTimer, ALateThreadCatchesUpInOneBatch) {
  Probe* a = Make(QARN_RELTIMER_ONESHOT);
  Probe* b = Make(QARN_RELTIMER_ONESHOT);
  Start(a, 20);
  Start(b, 40);
  now_.AdvanceMs(57);  // the thread overslept: five whole steps and 7 ms
  EXPECT_EQ(wheel_.Poll(), 3u) << "the next round is due when the sixth step completes";
  // Poll is called directly here and step_ stays at 0, so the number of firings is checked instead
  // of their steps. The timers were due at steps 2 and 4 and both fire in the single round.
  EXPECT_EQ(a->fired.size(), 1u);
  EXPECT_EQ(b->fired.size(), 1u);
  EXPECT_EQ(wheel_.CurrentSlot(), 5u);
  now_.AdvanceMs(2);
  EXPECT_EQ(wheel_.Poll(), 1u) << "9 ms into the step: wait the last millisecond";
  // The clock now reads 59 - 100 = -41 ms relative to the start. Poll answers with one full step
  // and leaves the slot where it was.
  now_.AdvanceMs(-100);
  EXPECT_EQ(wheel_.Poll(), 10u) << "a clock behind the reference processes nothing";
  EXPECT_EQ(wheel_.CurrentSlot(), 5u);
  wheel_.Free(a->timer);
  wheel_.Free(b->timer);
}

TEST_F(RelTimer, ArgumentsAndStatesAnswerTheirCodes) {
  EXPECT_EQ(wheel_.Create(nullptr, 0, "x"), nullptr);
  EXPECT_EQ(wheel_.Create(&OnTimer, 0, nullptr), nullptr);
  EXPECT_EQ(wheel_.Create(&OnTimer, 3, "x"), nullptr);
  EXPECT_EQ(wheel_.Create(&OnTimer, -1, "x"), nullptr);
  EXPECT_EQ(wheel_.Start(nullptr, 10, nullptr), -1);
  EXPECT_EQ(wheel_.Stop(nullptr), -1);
  EXPECT_EQ(wheel_.Free(nullptr), -1);
  EXPECT_EQ(wheel_.IsRunning(nullptr), 0);

  Probe* p = Make(QARN_RELTIMER_PERIODIC);
  // This marker is what separates the two answers of Stop below: -1 for a timer that was never
  // armed, and 0 for one that was armed once, even if it is already stopped.
  EXPECT_EQ(p->timer->slot, RelTimerWheel::kNeverStarted);
  EXPECT_EQ(wheel_.Stop(p->timer), -1) << "stopping a timer that never started";
  EXPECT_EQ(wheel_.IsRunning(p->timer), 0);
  EXPECT_EQ(Start(p, 100), 0);
  EXPECT_EQ(wheel_.IsRunning(p->timer), 1);
  EXPECT_EQ(wheel_.Stop(p->timer), 0);
  EXPECT_EQ(wheel_.IsRunning(p->timer), 0);
  EXPECT_EQ(wheel_.Stop(p->timer), 0) << "a started and stopped timer stops again quietly";
  RunSteps(20);
  EXPECT_TRUE(p->fired.empty());
  EXPECT_EQ(wheel_.Free(p->timer), 0);

  platform::os::ManualClock t;
  RelTimerWheel idle(&t);
  EXPECT_EQ(idle.Create(&OnTimer, 0, "x"), nullptr) << "no timers before the facility starts";
  QARN_RelTimer dummy{};
  EXPECT_EQ(idle.Start(&dummy, 10, nullptr), -2);
}

TEST_F(RelTimer, RestartingAnArmedTimerReplacesItsDelay) {
  Probe* p = Make(QARN_RELTIMER_ONESHOT);
  // The first arming was due at step 50. The restart at step 10 moves the firing to 13, and the
  // run goes on to step 70, so a leftover of the first arming would show as a second entry.
  Start(p, 500);
  RunSteps(10);
  Start(p, 30);
  RunSteps(60);
  EXPECT_EQ(p->fired, (std::vector<uint32_t>{13}));
  wheel_.Free(p->timer);
}

TEST_F(RelTimer, SteadyFiringAllocatesNothing) {
  std::vector<Probe*> ps;
  for (uint32_t i = 0; i < 50; ++i) {
    Probe* p = Make(QARN_RELTIMER_PERIODIC);
    // The probe's own list must not allocate inside the measured part. The fastest timer fires in
    // each step, 1010 times in all, well below the reserved 4096.
    p->fired.reserve(4096);
    Start(p, 10 + 10 * i);
    ps.push_back(p);
  }
  RunSteps(10);  // warm-up
  {
    rtc_testing::AllocScope scope;
    RunSteps(1000);
    EXPECT_EQ(scope.Count(), 0u) << "arming, walking and firing must not allocate";
  }
  for (Probe* p : ps) wheel_.Free(p->timer);
}

// ---- callbacks and other threads ----

TEST_F(RelTimer, ACallbackMayWaitForALockHeldByAThreadStartingTimers) {
  // The application holds its lock while it starts a timer; a callback
  // takes that lock. Were the wheel's lock held around the callback, each
  // would wait for the other for ever.
  std::mutex appLock;
  msg_test::Gate entered;
  msg_test::Gate started;
  Probe* busy = Make(QARN_RELTIMER_ONESHOT);
  Probe* other = Make(QARN_RELTIMER_ONESHOT);
  busy->onFire = [&](Probe&) {
    // Opened before the lock is tried, so the main thread learns that the callback is running and
    // not that it has finished.
    entered.Open();
    std::lock_guard<std::mutex> hold(appLock);
  };
  Start(busy, 10);
  // Taken before the driver starts, so the callback is certain to find the lock held.
  std::unique_lock<std::mutex> held(appLock);
  std::thread driver([this] { RunSteps(1); });
  EXPECT_TRUE(entered.Wait());
  std::thread starter([&] {
    EXPECT_EQ(Start(other, 10), 0);
    started.Open();
  });
  // Kept in a variable and checked after the unlock and the joins. Leaving the test earlier would
  // destroy threads that can still be joined, which ends the process.
  const bool startedWhileHeld = started.Wait();
  held.unlock();
  starter.join();
  driver.join();
  EXPECT_TRUE(startedWhileHeld) << "a start waited for a callback blocked on the starter's lock";
  RunSteps(2);
  EXPECT_EQ(busy->fired, (std::vector<uint32_t>{1}));
  EXPECT_EQ(other->fired, (std::vector<uint32_t>{2})) << "started during step 1's walk";
  wheel_.Free(busy->timer);
  wheel_.Free(other->timer);
}

TEST_F(RelTimer, StopOrFreeFromAnotherThreadWaitsForTheRunningCallback) {
  struct Case {
    const char* name;
    bool free;
  };
  const Case cases[] = {{"stop", false}, {"free", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msg_test::Gate entered;
    msg_test::Gate release;
    // Plain on purpose: only the wait inside Stop/Free orders the
    // callback's write before the other thread's read (the thread
    // sanitizer reports it otherwise).
    bool finished = false;
    bool finishedWhenReturned = false;
    // Periodic, so that a wrong re-arming after Stop or Free would show as further firings.
    Probe* p = Make(QARN_RELTIMER_PERIODIC);
    p->onFire = [&](Probe&) {
      entered.Open();
      EXPECT_TRUE(release.Wait());
      finished = true;
    };
    Start(p, 10);
    const uint32_t live = wheel_.LiveTimers();
    std::thread driver([this] { RunSteps(1); });
    EXPECT_TRUE(entered.Wait());
    // Copied because one of the two cases frees the timer; in that case the pointer is not used
    // again after Free.
    QARN_RelTimer* const timer = p->timer;
    // Stop or Free may begin while the callback still waits at the gate or just after it has gone
    // through. In both cases it may return only once finished is set.
    std::thread other([&] {
      EXPECT_EQ(c.free ? wheel_.Free(timer) : wheel_.Stop(timer), 0);
      finishedWhenReturned = finished;
    });
    release.Open();
    other.join();
    driver.join();
    EXPECT_TRUE(finishedWhenReturned) << "returned while the timer's callback still ran";
    RunSteps(3);
    EXPECT_EQ(p->fired.size(), 1u) << "not re-armed after the callback";
    EXPECT_EQ(wheel_.LiveTimers(), c.free ? live - 1 : live);
    if (!c.free) {
      EXPECT_EQ(wheel_.IsRunning(timer), 0);
      wheel_.Free(timer);
    }
  }
}

// ---- the process-wide wheel and its thread ----

msg_test::Counter g_threadFired;
std::string g_threadName;
void OnProcessTimer(void* user) {
  g_threadName = QARN_PthreadGetName();
  *static_cast<int*>(user) += 1;
  // Counted last: a test that comes back from WaitFor then finds the name and the caller's count
  // already written.
  g_threadFired.Add();
}

TEST(RelTimerProcess, FiresOnTheTimerThread) {
  int count = 0;
  g_threadFired.Reset();
  QARN_RelTimer* t = QARN_CreateRelTimer(&OnProcessTimer, QARN_RELTIMER_ONESHOT, "smoke");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(QARN_StopRelTimer(t), -1);
  ASSERT_EQ(QARN_StartRelTimer(t, 0, &count), 0);
  ASSERT_TRUE(g_threadFired.WaitFor(1));
  EXPECT_EQ(g_threadName, "Timer_DoThreadFunc");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(QARN_IsRelTimerRunning(t), 0);
  EXPECT_EQ(QARN_FreeRelTimer(t), 0);
  EXPECT_EQ(QARN_CreateRelTimer(&OnProcessTimer, 5, "bad"), nullptr);
  EXPECT_EQ(QARN_StartRelTimer(nullptr, 1, nullptr), -1);
  EXPECT_EQ(QARN_FreeRelTimer(nullptr), -1);
}

// A library unload stops the process wheel's thread; a timer armed while
// it is stopped brings it back, and an armed timer waits for it.
TEST(RelTimerProcess, StoppedThreadComesBackWithTheNextStart) {
  int count = 0;
  g_threadFired.Reset();
  QARN_RelTimer* armed = QARN_CreateRelTimer(&OnProcessTimer, QARN_RELTIMER_ONESHOT, "kept");
  QARN_RelTimer* later = QARN_CreateRelTimer(&OnProcessTimer, QARN_RELTIMER_ONESHOT, "later");
  ASSERT_NE(armed, nullptr);
  ASSERT_NE(later, nullptr);
  // A minute is far longer than the test runs, so the single firing awaited below can come only
  // from the second timer.
  ASSERT_EQ(QARN_StartRelTimer(armed, 60 * 1000, &count), 0);
  RelTimerWheel::StopProcessThread();
  RelTimerWheel::StopProcessThread();  // a second stop finds nothing to do
  EXPECT_EQ(QARN_IsRelTimerRunning(armed), 1) << "a stop keeps the timers armed";
  ASSERT_EQ(QARN_StartRelTimer(later, 0, &count), 0);
  ASSERT_TRUE(g_threadFired.WaitFor(1)) << "the thread did not come back with the start";
  EXPECT_EQ(g_threadName, "Timer_DoThreadFunc");
  // Both timers were started with the address of the local count, so they must be freed before the
  // function returns and that variable goes away.
  EXPECT_EQ(QARN_FreeRelTimer(armed), 0);
  EXPECT_EQ(QARN_FreeRelTimer(later), 0);
}

}  // namespace
