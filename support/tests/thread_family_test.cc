// The thread family: named threads, events with timers, locks, the latch
// and callback slots, as every layer's wrappers rely on them.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "platform/testing/lock_step.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "support/thread/callback_slot.h"
#include "support/thread/rtc_event.h"
#include "support/thread/rtc_latch.h"
#include "support/thread/rtc_lock.h"
#include "support/thread/rtc_thread.h"

namespace thread_family_test {
namespace {

using rtc_testing::kPatienceMs;
using rtc_testing::WaitUntil;
using rtc_thread::CallbackSlot;
using rtc_thread::Event;
using rtc_thread::Latch;
using rtc_thread::Thread;

// Collects the lines a thread writes.
struct LineSink {
  static void Write(void* context, rtc_thread::ThreadLogLevel, const char*, const char* line) {
    LineSink* sink = static_cast<LineSink*>(context);
    std::lock_guard<std::mutex> hold(sink->lock);
    sink->lines.push_back(line);
  }
  size_t Count(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    size_t n = 0;
    for (const std::string& l : lines) n += l == text ? 1 : 0;
    return n;
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

rtc_thread::ThreadTexts TestTexts() {
  rtc_thread::ThreadTexts t;
  t.startedNamed = "started %s";
  t.startedUnnamed = "started";
  t.stoppedNamed = "stopped %s";
  t.stoppedUnnamed = "stopped";
  t.priorityFailed = "bad priority";
  t.realtimeRefused = "real-time refused %s %d";
  t.startRefused = "not started %s";
  return t;
}

// A thread log writing into a LineSink with the test texts.
struct TestLog {
  TestLog() : texts(TestTexts()) {
    log.write = &LineSink::Write;
    log.context = &sink;
    log.texts = &texts;
  }
  LineSink sink;
  const rtc_thread::ThreadTexts texts;
  rtc_thread::ThreadLog log;
};

struct Loop {
  std::atomic<int> calls{0};
  std::atomic<bool> keepGoing{true};
  std::atomic<bool> release{false};
  std::atomic<bool> stopAnswered{false};
  std::atomic<int> callsAfterStop{0};
  char kernelName[32] = {};
};

bool CountWhileAsked(void* arg) {
  Loop* loop = static_cast<Loop*>(arg);
  if (loop->stopAnswered.load()) ++loop->callsAfterStop;
  ++loop->calls;
  return loop->keepGoing.load();
}

bool ReadNameOnce(void* arg) {
  Loop* loop = static_cast<Loop*>(arg);
  pthread_getname_np(pthread_self(), loop->kernelName, sizeof(loop->kernelName));
  ++loop->calls;
  return false;
}

bool BlockUntilReleased(void* arg) {
  Loop* loop = static_cast<Loop*>(arg);
  ++loop->calls;
  while (!loop->release.load()) std::this_thread::yield();
  return false;
}

TEST(RtcThreadTest, NamesLoopsAndStops) {
  TestLog logged;
  LineSink& sink = logged.sink;
  const rtc_thread::ThreadLog* log = &logged.log;

  Loop named;
  Thread reader(&ReadNameOnce, &named, rtc_thread::kNormalPriority, "LmrTroxDownStreamThread", log);
  EXPECT_TRUE(reader.IsDead()) << "a created thread is stopped";
  ASSERT_TRUE(reader.Start());
  EXPECT_TRUE(reader.Stop()) << "the loop ended by returning false";
  EXPECT_STREQ(named.kernelName, "LmrTroxDownStre") << "the kernel keeps 15 bytes";
  EXPECT_EQ(sink.Count("started LmrTroxDownStreamThread"), 1u) << "the log keeps the whole name";
  EXPECT_EQ(sink.Count("stopped LmrTroxDownStreamThread"), 1u);
  EXPECT_EQ(named.calls.load(), 1) << "no call after the run function answered false";

  Loop loop;
  Thread looping(&CountWhileAsked, &loop, rtc_thread::kNormalPriority, nullptr, log);
  ASSERT_TRUE(looping.Start());
  ASSERT_TRUE(WaitUntil([&] { return loop.calls.load() >= 3; }));
  ASSERT_TRUE(looping.Stop());
  loop.stopAnswered = true;
  EXPECT_TRUE(looping.IsDead());
  ASSERT_TRUE(looping.Start()) << "a stopped thread starts again";
  EXPECT_TRUE(looping.Stop()) << "a Stop right after Start waits for this run's end";
  EXPECT_EQ(sink.Count("started"), 2u);
  EXPECT_EQ(sink.Count("stopped"), 2u);
}

// Per-thread state whose end the test sees: a joined thread's Stop returns
// only after it was freed.
std::atomic<int> g_threadStatesFreed{0};
struct CountedThreadState {
  ~CountedThreadState() { ++g_threadStatesFreed; }
};
thread_local CountedThreadState t_countedState;

bool TouchStateOnce(void* arg) {
  (void)&t_countedState;
  ++static_cast<Loop*>(arg)->calls;
  return false;
}

TEST(RtcThreadTest, AJoinedThreadIsGoneWithItsStateWhenStopReturns) {
  Loop loop;
  Thread joined(&TouchStateOnce, &loop, rtc_thread::kNormalPriority, "joined", nullptr,
                SCHED_OTHER, rtc_thread::kEndJoined);
  for (int run = 1; run <= 2; ++run) {
    const int freedBefore = g_threadStatesFreed.load();
    ASSERT_TRUE(joined.Start());
    ASSERT_TRUE(joined.Stop());
    EXPECT_EQ(g_threadStatesFreed.load(), freedBefore + 1)
        << "run " << run << ": Stop returned before the thread's own state was freed";
  }
  // A loop that ended on its own is waited for by the next Start.
  const int freedBefore = g_threadStatesFreed.load();
  ASSERT_TRUE(joined.Start());
  ASSERT_TRUE(WaitUntil([&] { return joined.IsDead(); }));
  ASSERT_TRUE(joined.Start());
  EXPECT_GE(g_threadStatesFreed.load(), freedBefore + 1);
  ASSERT_TRUE(joined.Stop());
  EXPECT_EQ(loop.calls.load(), 4);
}

TEST(RtcThreadTest, StopWithPacingGivesUpAfterItsChecksWhenTheLoopNeverEnds) {
  Loop loop;
  Thread stuck(&BlockUntilReleased, &loop, rtc_thread::kNormalPriority, "Stuck");
  ASSERT_TRUE(stuck.Start());
  ASSERT_TRUE(WaitUntil([&] { return loop.calls.load() == 1; }));
  struct Pace {
    static void Sleep(void* context, uint32_t us) { *static_cast<uint64_t*>(context) += us; }
  };
  uint64_t sleptUs = 0;
  rtc_thread::StopPacing pacing;
  pacing.sleepUs = &Pace::Sleep;
  pacing.context = &sleptUs;
  pacing.leastRealMs = 0;  // the loop is held: no real time can end it
  EXPECT_FALSE(stuck.Stop(pacing)) << "a loop that never ends is not reported stopped";
  EXPECT_EQ(sleptUs, 10000000u) << "5000 checks 2 ms apart";
  loop.release = true;
  EXPECT_TRUE(stuck.Stop());
}

// A loop whose run function is held past its stop bound: each call counts
// itself in and out, so two loops on the object show as two calls inside
// at once.
struct Overlap {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> entries{0};
  std::atomic<bool> hold{true};
};

bool CountOverlap(void* arg) {
  Overlap* o = static_cast<Overlap*>(arg);
  const int now = ++o->inside;
  int most = o->most.load();
  while (now > most && !o->most.compare_exchange_weak(most, now)) {
  }
  ++o->entries;
  const bool released = WaitUntil([&] { return !o->hold.load(); });
  --o->inside;
  return released;
}

// A Start after a Stop that gave up on its loop must not put a second
// loop on the object: the late loop would take the new start's alive flag
// as its own, and the first of the two to end would mark the object dead
// while the other still ran on it.
TEST(RtcThreadTest, AStartAfterALateStopNeverRunsTwoLoops) {
  TestLog logged;
  Overlap overlap;
  Thread late(&CountOverlap, &overlap, rtc_thread::kNormalPriority, "Late", &logged.log);
  ASSERT_TRUE(late.Start());
  ASSERT_TRUE(WaitUntil([&] { return overlap.entries.load() == 1; }));
  rtc_thread::StopPacing quick;
  quick.sleepUs = [](void*, uint32_t) {};
  quick.leastRealMs = 0;  // the loop is held: no real time can end it
  ASSERT_FALSE(late.Stop(quick)) << "the held loop outlives its stop bound";

  EXPECT_FALSE(late.Start(quick)) << "a start while the late loop runs";
  EXPECT_EQ(late.LastStartResult(), rtc_thread::kThreadLoopStillRunning);
  EXPECT_FALSE(late.IsDead()) << "the late loop still holds the object";
  EXPECT_EQ(overlap.entries.load(), 1) << "no second loop entered";

  overlap.hold = false;
  ASSERT_TRUE(late.Start()) << "a start once the late loop is on its way out waits for it";
  EXPECT_EQ(late.LastStartResult(), rtc_thread::kThreadStarted);
  ASSERT_TRUE(WaitUntil([&] { return overlap.entries.load() >= 3; }));
  EXPECT_FALSE(late.Start(quick)) << "a running thread is not started twice";
  EXPECT_EQ(late.LastStartResult(), rtc_thread::kThreadLoopStillRunning);
  ASSERT_TRUE(late.Stop());
  EXPECT_EQ(overlap.most.load(), 1) << "two loops ran on one object at once";
  EXPECT_EQ(logged.sink.Count("not started Late"), 2u) << "each refusal is logged";
}

TEST(RtcThreadTest, PrioritiesNeverFailTheStartAndLeaveTheCallerAlone) {
  int policyBefore = 0;
  sched_param before = {};
  pthread_getschedparam(pthread_self(), &policyBefore, &before);
  TestLog logged;
  LineSink& sink = logged.sink;
  const rtc_thread::ThreadLog* log = &logged.log;
  Loop loop;
  loop.keepGoing = false;
  for (int level : {0, 1, 3, 5, 9}) {
    Thread t(&CountWhileAsked, &loop, level, "Prio", log);
    EXPECT_TRUE(t.Start()) << "level " << level;
    EXPECT_TRUE(t.Stop());
    EXPECT_EQ(t.Policy(), SCHED_OTHER);
  }
  EXPECT_EQ(sink.Count("bad priority"), 2u) << "levels 0 and 9 are outside 1..5";
  int policyAfter = 0;
  sched_param after = {};
  pthread_getschedparam(pthread_self(), &policyAfter, &after);
  EXPECT_EQ(policyAfter, policyBefore);
  EXPECT_EQ(after.sched_priority, before.sched_priority);
}

int RefuseRealtime(pthread_t thread, int policy, const sched_param* param) {
  if (policy != SCHED_OTHER) return EPERM;
  return pthread_setschedparam(thread, policy, param);
}

TEST(RtcThreadTest, RefusedRealtimePolicyFallsBackAndIsLoggedOnce) {
  TestLog logged;
  LineSink& sink = logged.sink;
  const rtc_thread::ThreadLog* log = &logged.log;
  Thread::SetSchedulerForTesting(&RefuseRealtime);
  const bool loggedBefore = Thread::RealtimeRefusalLoggedForTesting();
  Loop loop;
  loop.keepGoing = false;
  for (int i = 0; i < 2; ++i) {
    Thread t(&CountWhileAsked, &loop, rtc_thread::kRealtimePriority, "RT", log, SCHED_RR);
    EXPECT_TRUE(t.Start()) << "a refused policy never fails the start";
    EXPECT_TRUE(t.Stop());
    EXPECT_EQ(t.Policy(), SCHED_OTHER) << "the thread runs on the default policy";
  }
  Thread::SetSchedulerForTesting(nullptr);
  EXPECT_EQ(loop.calls.load(), 2) << "both loops ran";
  EXPECT_TRUE(Thread::RealtimeRefusalLoggedForTesting());
  EXPECT_EQ(sink.Count("real-time refused RT 1"), loggedBefore ? 0u : 1u)
      << "the refusal is logged once per process";
}

TEST(RtcEventTest, ReleaseOneWakesOneWaiterReleaseAllWakesEveryWaiter) {
  struct Case {
    const char* name;
    rtc_thread::EventRelease release;
    int releasedBySet;
  } cases[] = {{"one", rtc_thread::kReleaseOne, 1}, {"all", rtc_thread::kReleaseAll, 2}};
  for (const Case& c : cases) {
    Event event(c.release);
    std::atomic<int> signaled{0};
    std::atomic<bool> finish{false};
    auto waiter = [&] {
      while (!finish.load()) {
        if (event.Wait(rtc_thread::kWaitForever) == rtc_thread::kWaitSignaled && !finish.load()) {
          ++signaled;
          return;
        }
      }
    };
    std::thread a(waiter), b(waiter);
    ASSERT_TRUE(WaitUntil([&] { return event.WaitersForTesting() == 2; })) << c.name;
    ASSERT_TRUE(event.Set());
    ASSERT_TRUE(WaitUntil([&] { return signaled.load() >= c.releasedBySet; })) << c.name;
    if (c.releasedBySet == 1) {
      ASSERT_TRUE(WaitUntil([&] { return event.WaitersForTesting() == 1; }))
          << c.name << ": the other waiter goes back to waiting";
    }
    EXPECT_EQ(signaled.load(), c.releasedBySet) << c.name;
    finish = true;
    while (signaled.load() + 0 < 2 && event.WaitersForTesting() > 0) event.Set();
    a.join();
    b.join();
  }
}

TEST(RtcEventTest, WaitTimesOutAndASetBeforeTheWaitIsKept) {
  Event event;
  EXPECT_EQ(event.Wait(1), rtc_thread::kWaitTimeout);
  event.Set();
  EXPECT_EQ(event.Wait(0), rtc_thread::kWaitSignaled) << "a pending signal is consumed";
  EXPECT_EQ(event.Wait(0), rtc_thread::kWaitTimeout) << "and leaves the event down";
  event.Set();
  event.Reset();
  EXPECT_EQ(event.Wait(0), rtc_thread::kWaitTimeout) << "Reset clears a pending signal";
}

TEST(RtcEventTest, ResetAndWakeOneCallsBackAWaiterAndLeavesNoSignal) {
  Event event;
  event.Set();
  ASSERT_TRUE(event.ResetAndWakeOne());
  EXPECT_EQ(event.Wait(0), rtc_thread::kWaitTimeout)
      << "with nobody waiting it clears the signal and keeps no wake-up";

  std::atomic<int> woken{0};
  auto waiter = [&] {
    if (event.Wait(rtc_thread::kWaitForever) == rtc_thread::kWaitSignaled) ++woken;
  };
  std::thread a(waiter), b(waiter);
  ASSERT_TRUE(WaitUntil([&] { return event.WaitersForTesting() == 2; }));
  ASSERT_TRUE(event.ResetAndWakeOne());
  ASSERT_TRUE(WaitUntil([&] { return woken.load() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return event.WaitersForTesting() == 1; }))
      << "one wake-up wakes one waiter";
  ASSERT_TRUE(event.ResetAndWakeOne());
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_EQ(event.Wait(0), rtc_thread::kWaitTimeout);
}

TEST(RtcEventTest, TimersFireAndRestartAsTheirKindAllows) {
  TestLog logged;
  LineSink& sink = logged.sink;
  const rtc_thread::ThreadLog* log = &logged.log;
  Event periodic;
  ASSERT_TRUE(periodic.StartTimer(true, 1, "OXE_event_timer_thread", log));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(periodic.Wait(kPatienceMs), rtc_thread::kWaitSignaled) << "period " << i;
  }
  EXPECT_FALSE(periodic.StartTimer(false, 5, "OXE_event_timer_thread", log))
      << "a periodic timer keeps its period";
  EXPECT_TRUE(periodic.StopTimer());
  EXPECT_EQ(sink.Count("started OXE_event_timer_thread"), 1u);

  Event once;
  ASSERT_TRUE(once.StartTimer(false, 1, "OXE_event_timer_thread"));
  EXPECT_EQ(once.Wait(kPatienceMs), rtc_thread::kWaitSignaled);
  EXPECT_TRUE(once.StartTimer(true, 1, "OXE_event_timer_thread")) << "a one-shot timer re-arms";
  EXPECT_EQ(once.Wait(kPatienceMs), rtc_thread::kWaitSignaled) << "and fires again";
  EXPECT_TRUE(once.StopTimer());
  EXPECT_TRUE(once.StopTimer()) << "stopping twice is harmless";
}

TEST(RtcLatchTest, WaitEndsAtZeroOrAtItsBound) {
  Latch latch(2);
  EXPECT_FALSE(latch.Wait(1)) << "the count is not zero";
  std::thread t([&] { latch.CountDown(2); });
  EXPECT_TRUE(latch.Wait(kPatienceMs));
  EXPECT_TRUE(latch.IsReleased());
  t.join();
  latch.CountDown();
  EXPECT_TRUE(latch.Wait(0)) << "the count stays at zero";
}

TEST(RtcLockTest, RecursiveMutexConditionAndReadWriteLock) {
  rtc_thread::RecursiveMutex mutex;
  rtc_thread::ConditionVariable changed;
  mutex.Lock();
  mutex.Lock();
  mutex.Unlock();
  EXPECT_FALSE(changed.WaitFor(mutex, 1)) << "nobody signalled: time-out";
  bool ready = false;
  std::thread t([&] {
    rtc_thread::LockHold<rtc_thread::RecursiveMutex> hold(&mutex);
    ready = true;
    changed.Broadcast();
  });
  while (!ready) ASSERT_TRUE(changed.WaitFor(mutex, kPatienceMs));
  mutex.Unlock();
  t.join();

  rtc_thread::RwLock rw;
  int value = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 1000; ++k) {
        rtc_thread::ExclusiveHold write(rw);
        ++value;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  rtc_thread::SharedHold read(rw);
  EXPECT_EQ(value, 4000) << "exclusive holds lost an update";
}

// Signals that reach a waiter before it runs again (a latch counted down
// in a loop while its waiter wakes) are one hand-over for it; waiting as a
// driver for the rest of the process, it serves that one instead of
// waiting for itself.
TEST(RtcLockTest, SignalsBeforeTheWaiterRunsAreOneHandOver) {
  // What this thread holds from earlier tests (woken by a latch, say) is
  // not the waiter's to wait for.
  platform::os::ServeHeldHandOvers();
  rtc_thread::RecursiveMutex mutex;
  rtc_thread::ConditionVariable changed;
  bool waiting = false;
  bool go = false;
  uint32_t held = 0;
  bool served = false;
  std::thread waiter([&] {
    mutex.Lock();
    waiting = true;
    // The mutex is let go only inside the wait: whoever takes it next and
    // sees `waiting` finds this thread asleep.
    while (!go) changed.Wait(mutex);
    held = platform::os::HandOversHeld();
    mutex.Unlock();
    served = platform::os::WaitForHandOversServed(kPatienceMs);
  });
  // Holds the mutex once it answers true.
  const bool asleep = WaitUntil([&] {
    mutex.Lock();
    const bool seen = waiting;
    if (!seen) mutex.Unlock();
    return seen;
  });
  if (!asleep) mutex.Lock();
  EXPECT_TRUE(asleep) << "the waiter never went to sleep";
  changed.Signal();
  changed.Broadcast();
  changed.Signal();
  go = true;
  mutex.Unlock();
  waiter.join();
  EXPECT_EQ(held, 1u) << "one wake-up, one hand-over";
  EXPECT_TRUE(served) << "the waiter waited for the hand-over it held itself";
}

// Signals made without the mutex race waits that end on their bound (a
// signal to a waiter that is timing out). Each round pairs one wait with
// one signal on a condition of its own, both let go at once; whichever way
// each race goes, every hand-over posted is held by the waiter, so once the
// threads are gone nothing is outstanding.
TEST(RtcLockTest, SignalsRacingTimeOutsLeaveNothingPosted) {
  constexpr int kRounds = 20000;
  std::unique_ptr<rtc_thread::ConditionVariable[]> conditions(
      new rtc_thread::ConditionVariable[kRounds]);
  rtc_thread::RecursiveMutex mutex;
  const bool ran = platform_testing::RunInLockStep(
      kRounds, kPatienceMs,
      [&](int k) {
        rtc_thread::LockHold<rtc_thread::RecursiveMutex> hold(&mutex);
        conditions[k].WaitFor(mutex, 0);
      },
      [&](int k) {
        if ((k & 1) != 0) {
          conditions[k].Signal();
        } else {
          conditions[k].Broadcast();
        }
      });
  EXPECT_TRUE(ran) << "the two threads lost each other before the last round";
  EXPECT_TRUE(platform::os::WaitForHandOversServed(kPatienceMs))
      << platform::os::HandOversOutstanding() << " hand-overs posted that no thread holds";
}

struct Listener {
  std::atomic<int> calls{0};
  std::atomic<bool> finished{false};
};

TEST(CallbackSlotTest, ClearingWaitsForACallInFlightOnAnotherThread) {
  CallbackSlot<Listener> slot;
  Listener listener;
  slot.Set(&listener);
  Latch inside(1);
  Latch release(1);
  std::thread caller([&] {
    slot.Call([&](Listener* l, bool) {
      ++l->calls;
      inside.CountDown();
      release.Wait(kPatienceMs);
      l->finished = true;
    });
  });
  ASSERT_TRUE(inside.Wait(kPatienceMs));
  std::atomic<bool> finishedWhenCleared{false};
  std::thread clearer([&] {
    slot.Set(nullptr);
    finishedWhenCleared = listener.finished.load();
  });
  ASSERT_TRUE(WaitUntil([&] { return slot.Peek() == nullptr; }));
  release.CountDown();
  clearer.join();
  caller.join();
  EXPECT_TRUE(finishedWhenCleared.load())
      << "the clearing returned while the callback still ran: its object could be freed under it";
  EXPECT_FALSE(slot.Call([](Listener*, bool) { ADD_FAILURE() << "called after clearing"; }));
}

TEST(CallbackSlotTest, TheCalleeMayTakeItsLocksAndClearItsOwnSlot) {
  CallbackSlot<Listener, int> slot;
  Listener listener;
  slot.Set(&listener, 7);
  std::mutex calleeLock;
  // Another thread holds the callee's lock and calls through the slot
  // while this call waits for that lock: no lock of the slot may be held.
  Latch inside(1);
  Latch done(2);
  std::thread first([&] {
    slot.Call([&](Listener* l, int extra) {
      EXPECT_EQ(extra, 7);
      inside.CountDown();
      std::lock_guard<std::mutex> hold(calleeLock);
      ++l->calls;
    });
    done.CountDown();
  });
  std::thread second([&] {
    std::lock_guard<std::mutex> hold(calleeLock);
    inside.Wait(kPatienceMs);
    slot.Call([](Listener* l, int) { ++l->calls; });
    done.CountDown();
  });
  const bool finished = done.Wait(kPatienceMs);
  if (!finished) {
    first.detach();
    second.detach();
    FAIL() << "deadlock: the slot held a lock across the call";
  }
  first.join();
  second.join();
  EXPECT_EQ(listener.calls.load(), 2);
  // Clearing from inside the call does not wait for itself.
  EXPECT_TRUE(slot.Call([&](Listener*, int) { slot.Set(nullptr); }));
  EXPECT_EQ(slot.Peek(), nullptr);
}

TEST(CallbackSlotTest, ACallOutIsSeenOnItsOwnThreadOnly) {
  CallbackSlot<Listener> slot;
  Listener listener;
  slot.Set(&listener);
  EXPECT_FALSE(rtc_thread::InsideCallOut()) << "outside every call";
  bool insideGateCall = false;
  bool insideNestedMark = false;
  bool afterNestedMark = false;
  std::atomic<bool> otherThreadSees{true};
  slot.Call([&](Listener*, bool) {
    insideGateCall = rtc_thread::InsideCallOut();
    {
      rtc_thread::CallOutMark mark;
      insideNestedMark = rtc_thread::InsideCallOut();
    }
    afterNestedMark = rtc_thread::InsideCallOut();
    std::thread other([&] { otherThreadSees = rtc_thread::InsideCallOut(); });
    other.join();
  });
  EXPECT_TRUE(insideGateCall) << "a call through a gate is a call out";
  EXPECT_TRUE(insideNestedMark);
  EXPECT_TRUE(afterNestedMark) << "ending a nested mark ended the gate call too";
  EXPECT_FALSE(otherThreadSees.load()) << "another thread was taken to be inside this call";
  EXPECT_FALSE(rtc_thread::InsideCallOut()) << "the call ended but the thread still counts as inside";
  {
    rtc_thread::CallOutMark mark;
    EXPECT_TRUE(rtc_thread::InsideCallOut()) << "a mark without a gate is a call out";
    // A gate's own calls are counted apart from marks: clearing a slot
    // inside a mark still waits only for calls of that slot elsewhere.
    slot.Set(nullptr);
  }
  EXPECT_FALSE(rtc_thread::InsideCallOut());
}

// A layer tells its own kind of call out from the others on the one list:
// a mark of a kind answers for that kind wherever it is on the thread's
// stack of calls out, and for nothing else.
TEST(CallbackSlotTest, AMarkOfAKindIsToldFromOtherCallsOut) {
  static const char kOurs = 0;
  static const char kTheirs = 0;
  CallbackSlot<Listener> slot;
  Listener listener;
  slot.Set(&listener);
  EXPECT_FALSE(rtc_thread::InsideCallOutOf(&kOurs)) << "outside every call";
  bool oursInGate = true;
  bool oursInNested = false;
  bool oursAfterNested = false;
  bool theirsInOurs = true;
  std::atomic<bool> otherThreadSees{true};
  slot.Call([&](Listener*, bool) {
    // A gate's call is a call out of no layer's kind.
    oursInGate = rtc_thread::InsideCallOutOf(&kOurs);
    rtc_thread::CallOutMark ours(&kOurs);
    {
      // Plain marks and gate calls nested inside leave it ours.
      rtc_thread::CallOutMark plain;
      slot.Call([&](Listener*, bool) { oursInNested = rtc_thread::InsideCallOutOf(&kOurs); });
    }
    oursAfterNested = rtc_thread::InsideCallOutOf(&kOurs);
    theirsInOurs = rtc_thread::InsideCallOutOf(&kTheirs);
    std::thread other([&] { otherThreadSees = rtc_thread::InsideCallOutOf(&kOurs); });
    other.join();
  });
  EXPECT_FALSE(oursInGate) << "a gate's call was taken for a mark of a kind";
  EXPECT_TRUE(oursInNested) << "a call nested inside the mark hid it";
  EXPECT_TRUE(oursAfterNested) << "ending the nested calls ended the mark too";
  EXPECT_FALSE(theirsInOurs) << "one kind answered for another";
  EXPECT_FALSE(otherThreadSees.load()) << "another thread was taken to be inside this mark";
  EXPECT_FALSE(rtc_thread::InsideCallOutOf(&kOurs)) << "the mark ended but still answers";
  EXPECT_FALSE(rtc_thread::InsideCallOut());
}

// The hang guard of the re-entry tests names the call that did not return
// and fails the process; a case that ends disarms it.
TEST(CallWatchdogTest, NamesTheCallThatDidNotReturnAndFails) {
  // The watchdog starts a thread in the dying child: a child forked from
  // this process, which earlier tests may have left with threads, cannot
  // start one under ThreadSanitizer. The child runs the test on its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    rtc_testing::CallWatchdog dog("quick case", 50);
    rtc_testing::CallWatchdog::Pending call(dog, "a call that returns");
  }
  EXPECT_EXIT(
      {
        rtc_testing::CallWatchdog dog("stuck case", 50);
        rtc_testing::CallWatchdog::Pending call(dog, "Stuck_Call from the hook");
        Latch never(1);
        never.Wait(kPatienceMs);
      },
      ::testing::ExitedWithCode(3), "case \"stuck case\".*\n.*Stuck_Call from the hook did not return");
}

}  // namespace
}  // namespace thread_family_test
