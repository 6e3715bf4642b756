// Threads, events, locks and manager scopes of the engine's runtime. Threads
// are always stopped (the owner's protocol) before their objects go; waits
// that must end do so on a signal with a generous bound, never on how fast
// the machine is; what must NOT happen is checked against the timers' own
// periods or against what the other thread saw, never against a sleep.
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/wait_until.h"
#include "video_engine/system/condition_variable_wrapper.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/event_linux.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/rw_lock_wrapper.h"
#include "video_engine/system/sleep_ms.h"
#include "video_engine/system/thread_linux.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/system/vie_manager_base.h"

namespace thread_event_lock_test {

using oxe_engine::ConditionVariableWrapper;
using oxe_engine::CriticalSectionScoped;
using oxe_engine::CriticalSectionWrapper;
using oxe_engine::EventWrapper;
using oxe_engine::kEventInfinite;
using oxe_engine::kEventSignaled;
using oxe_engine::kEventTimeout;
using oxe_engine::ThreadWrapper;
using rtc_testing::kPatienceMs;

// Lets `periods` periods of a 1 ms periodic timer pass: a measure of the
// timers' own clock rather than of how long the scheduler took.
void LetTimerPeriodsPass(int periods) {
  EventWrapper* reference = EventWrapper::Create();
  ASSERT_TRUE(reference->StartTimer(true, 1));
  for (int i = 0; i < periods; ++i) {
    ASSERT_EQ(reference->Wait(kPatienceMs), kEventSignaled);
  }
  delete reference;
}

// What a run function saw: how often it ran and the kernel's name of its
// thread. It ends itself after `calls_before_false` calls (0: never).
struct Probe {
  std::atomic<int> calls{0};
  int calls_before_false = 0;
  char kernel_name[16] = {0};
  EventWrapper* first_call = nullptr;
  // Set by the test once Stop answered: a call after it is a fault.
  std::atomic<bool> stop_answered{false};
  std::atomic<int> calls_after_stop{0};
};

bool ProbeRun(void* obj) {
  Probe* probe = static_cast<Probe*>(obj);
  if (probe->stop_answered.load()) ++probe->calls_after_stop;
  const int call = ++probe->calls;
  if (call == 1) {
    pthread_getname_np(pthread_self(), probe->kernel_name,
                       sizeof(probe->kernel_name));
    if (probe->first_call != nullptr) {
      probe->first_call->Set();
    }
  }
  if (probe->calls_before_false != 0 && call >= probe->calls_before_false) {
    return false;
  }
  // The engine's run functions wait on something; this one yields.
  std::this_thread::yield();
  return true;
}

TEST(EngineThread, RunsUnderItsNameUntilStopped) {
  struct Case {
    const char* label;
    const char* name;
    const char* kernel_name;  // what the platform's naming shows
  };
  const Case cases[] = {
      {"trace writer", oxe_engine::kTraceThreadName, "OXEV_Trace"},
      {"process thread", oxe_engine::kProcessThreadName, "OXEV_MainProc"},
      {"event timer cut to 15", oxe_engine::kEventTimerThreadName,
       "OXE_event_timer"},
  };
  for (const Case& c : cases) {
    Probe probe;
    EventWrapper* started = EventWrapper::Create();
    probe.first_call = started;
    ThreadWrapper* thread = ThreadWrapper::Create(
        ProbeRun, &probe, oxe_engine::kNormalPriority, c.name);
    ASSERT_NE(thread, nullptr) << c.label;
    unsigned int id = 0;
    ASSERT_TRUE(thread->Start(id)) << c.label;
    ASSERT_EQ(started->Wait(kEventInfinite), kEventSignaled) << c.label;
    EXPECT_TRUE(thread->Stop()) << c.label << ": loop did not end";
    EXPECT_STREQ(probe.kernel_name, c.kernel_name)
        << c.label << ": the platform shows another thread name";
    probe.stop_answered = true;
    EXPECT_EQ(probe.calls_after_stop.load(), 0)
        << c.label << ": run function called after Stop returned";
    delete thread;
    delete started;
  }
}

TEST(EngineThread, StopAndStartProtocol) {
  // A run function that answers false on its first call ends the thread
  // after that one call, and Stop then answers at once.
  {
    Probe probe;
    probe.calls_before_false = 1;
    ThreadWrapper* thread =
        ThreadWrapper::Create(ProbeRun, &probe, 2, "one shot");
    unsigned int id = 0;
    ASSERT_TRUE(thread->Start(id));
    EXPECT_TRUE(thread->Stop());
    EXPECT_EQ(probe.calls.load(), 1) << "loop went on after false";
    // A loop that ended may start again.
    ASSERT_TRUE(thread->Start(id)) << "restart after the loop ended";
    EXPECT_TRUE(thread->Stop());
    EXPECT_EQ(probe.calls.load(), 2);
    delete thread;
  }
  // Never started: Stop answers true at once.
  {
    Probe probe;
    ThreadWrapper* thread = ThreadWrapper::Create(ProbeRun, &probe, 2, "idle");
    EXPECT_TRUE(thread->Stop()) << "an unstarted thread is dead";
    EXPECT_FALSE(thread->SetAffinity(nullptr, 0));
    EXPECT_EQ(probe.calls.load(), 0);
    delete thread;
  }
  // No run function: Start refuses.
  {
    ThreadWrapper* thread = ThreadWrapper::Create(nullptr, nullptr, 2, "none");
    unsigned int id = 0;
    EXPECT_FALSE(thread->Start(id));
    EXPECT_TRUE(thread->Stop());
    delete thread;
  }
  // A priority outside the defined levels still starts the thread.
  {
    Probe probe;
    ThreadWrapper* thread = ThreadWrapper::Create(ProbeRun, &probe, 9, "prio");
    unsigned int id = 0;
    EXPECT_TRUE(thread->Start(id)) << "a refused priority is no failed start";
    EXPECT_TRUE(thread->Stop());
    delete thread;
  }
}

TEST(EngineThread, SetNotAliveEndsAfterCurrentCall) {
  Probe probe;
  EventWrapper* started = EventWrapper::Create();
  probe.first_call = started;
  ThreadWrapper* thread = ThreadWrapper::Create(ProbeRun, &probe, 2, "n");
  unsigned int id = 0;
  ASSERT_TRUE(thread->Start(id));
  ASSERT_EQ(started->Wait(kEventInfinite), kEventSignaled);
  thread->SetNotAlive();
  EXPECT_TRUE(thread->Stop());
  delete thread;
  delete started;
}

TEST(EngineThread, LongNameKeepsSixtyThreeCharacters) {
  const std::string name(70, 'x');
  oxe_engine::ThreadLinux thread(ProbeRun, nullptr, 2, name.c_str());
  EXPECT_EQ(std::string(thread.Name()), name.substr(0, 63));
}

TEST(EngineEvent, WaitResults) {
  struct Case {
    const char* label;
    int sets_before;
    unsigned long wait_ms;
    oxe_engine::EventTypeWrapper first;
    oxe_engine::EventTypeWrapper second;
  };
  const Case cases[] = {
      {"signalled, zero wait", 1, 0, kEventSignaled, kEventTimeout},
      {"not signalled, zero wait", 0, 0, kEventTimeout, kEventTimeout},
      {"two sets count as one", 2, 0, kEventSignaled, kEventTimeout},
      {"signalled, bounded wait", 1, 5, kEventSignaled, kEventTimeout},
      {"signalled, no limit", 1, kEventInfinite, kEventSignaled,
       kEventTimeout},
  };
  for (const Case& c : cases) {
    EventWrapper* event = EventWrapper::Create();
    for (int i = 0; i < c.sets_before; ++i) {
      ASSERT_TRUE(event->Set());
    }
    EXPECT_EQ(event->Wait(c.wait_ms), c.first) << c.label;
    // The event resets itself: the next wait does not see the old signal.
    EXPECT_EQ(event->Wait(0), c.second) << c.label << ": did not reset";
    delete event;
  }
  EventWrapper* event = EventWrapper::Create();
  event->Set();
  event->Reset();
  EXPECT_EQ(event->Wait(0), kEventTimeout) << "Reset kept the signal";
  delete event;
}

TEST(EngineEvent, InfiniteWaitEndsOnSetFromAnotherThread) {
  EventWrapper* event = EventWrapper::Create();
  std::atomic<int> result{0};
  std::thread waiter([&] { result = event->Wait(kEventInfinite); });
  event->Set();
  waiter.join();
  EXPECT_EQ(result.load(), kEventSignaled);
  delete event;
}

TEST(EngineEvent, SetReleasesEveryWaiterOfThatMoment) {
  EventWrapper* event = EventWrapper::Create();
  auto* linux_event = static_cast<oxe_engine::EventLinux*>(event);
  constexpr int kWaiters = 3;
  std::atomic<int> signalled{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (event->Wait(kEventInfinite) == kEventSignaled) ++signalled;
    });
  }
  while (linux_event->WaitersForTesting() < kWaiters) {
    std::this_thread::yield();
  }
  // One Set: the first waiter to run takes the signal down again, yet every
  // waiter blocked at the moment of the Set must return signalled.
  event->Set();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(signalled.load(), kWaiters);
  EXPECT_EQ(event->Wait(0), kEventTimeout) << "signal left up after waiters";
  delete event;
}

TEST(EngineEventTimer, OneShotFiresOnceAndRearms) {
  EventWrapper* event = EventWrapper::Create();
  ASSERT_TRUE(event->StartTimer(false, 1));
  EXPECT_EQ(event->Wait(kPatienceMs), kEventSignaled) << "never fired";
  // The timer thread keeps cycling every period but must not fire again.
  LetTimerPeriodsPass(20);
  EXPECT_EQ(event->Wait(0), kEventTimeout) << "one-shot fired twice";
  // Re-arming counts from the call and fires once more.
  ASSERT_TRUE(event->StartTimer(false, 1));
  EXPECT_EQ(event->Wait(kPatienceMs), kEventSignaled) << "re-arm lost";
  LetTimerPeriodsPass(20);
  EXPECT_EQ(event->Wait(0), kEventTimeout) << "re-armed timer repeats";
  EXPECT_TRUE(event->StopTimer());
  EXPECT_TRUE(event->StopTimer()) << "stopping a stopped timer";
  delete event;
}

TEST(EngineEventTimer, PeriodicFiresUntilStopped) {
  EventWrapper* event = EventWrapper::Create();
  ASSERT_TRUE(event->StartTimer(true, 2));
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(event->Wait(kEventInfinite), kEventSignaled) << "period " << i;
  }
  EXPECT_FALSE(event->StartTimer(true, 50)) << "periodic timer restarted";
  EXPECT_FALSE(event->StartTimer(false, 50)) << "periodic timer re-armed";
  ASSERT_TRUE(event->StopTimer());
  event->Reset();
  // StopTimer answered true: the timer thread has ended.
  EXPECT_EQ(event->Wait(0), kEventTimeout) << "fired after StopTimer";
  // A stopped timer can be started again, and an event with a running
  // timer can be destroyed (its destructor stops the timer first).
  ASSERT_TRUE(event->StartTimer(true, 1));
  EXPECT_EQ(event->Wait(kEventInfinite), kEventSignaled);
  delete event;
}

TEST(EngineCriticalSection, RecursiveAndExclusive) {
  CriticalSectionWrapper* cs = CriticalSectionWrapper::Create();
  int shared = 0;
  cs->Enter();
  cs->Enter();  // the same thread enters again without blocking
  std::thread other([&] {
    CriticalSectionScoped hold(cs);
    shared = 2;
  });
  shared = 1;
  cs->Leave();
  EXPECT_EQ(shared, 1) << "other thread entered while still held once";
  cs->Leave();
  other.join();
  EXPECT_EQ(shared, 2);
  delete cs;
}

TEST(EngineConditionVariable, WakeAndTimeout) {
  CriticalSectionWrapper* cs = CriticalSectionWrapper::Create();
  ConditionVariableWrapper* cv = ConditionVariableWrapper::Create();
  ASSERT_NE(cv, nullptr);
  {
    CriticalSectionScoped hold(cs);
    EXPECT_FALSE(cv->SleepCS(*cs, 1)) << "timed sleep without wake";
  }
  bool ready = false;
  std::thread waker([&] {
    CriticalSectionScoped hold(cs);
    ready = true;
    cv->WakeAll();
  });
  {
    CriticalSectionScoped hold(cs);
    while (!ready) {
      EXPECT_TRUE(cv->SleepCS(*cs, kEventInfinite));
    }
  }
  waker.join();
  delete cv;
  delete cs;
}

// A manager as the engine builds them: lookups hold it shared through a
// scope derived from ViEManagerScopedBase, creation holds it exclusively.
class TestManager : public oxe_engine::ViEManagerBase {
 public:
  int objects = 0;
};

class TestManagerScoped : public oxe_engine::ViEManagerScopedBase {
 public:
  explicit TestManagerScoped(const TestManager& m)
      : ViEManagerScopedBase(m) {}
};

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_EVENT_LOCK_TEST_UNDER_TSAN 1
#endif
#endif

TEST(EngineManagerScope, LookupsInAnyOrderNeverWaitOnEachOther) {
#ifdef THREAD_EVENT_LOCK_TEST_UNDER_TSAN
  // The test takes two shared holds in opposite orders on purpose, which
  // ThreadSanitizer's lock-order check reports as a potential deadlock
  // whatever the lock kind; the other builds run it.
  GTEST_SKIP() << "shared holds in opposite orders are reported by ThreadSanitizer";
#endif
  TestManager channels;
  TestManager encoders;
  EventWrapper* a_holds = EventWrapper::Create();
  EventWrapper* b_holds = EventWrapper::Create();
  // Thread A holds channels then takes encoders; thread B holds encoders
  // then takes channels. With exclusive scopes this would deadlock.
  // A deadlock fails the test after the bound instead of hanging the run.
  rtc_testing::Latch both_done(2);
  std::thread a([&] {
    TestManagerScoped first(channels);
    a_holds->Set();
    b_holds->Wait(kPatienceMs);
    TestManagerScoped second(encoders);
    both_done.CountDown();
  });
  std::thread b([&] {
    TestManagerScoped first(encoders);
    b_holds->Set();
    a_holds->Wait(kPatienceMs);
    TestManagerScoped second(channels);
    both_done.CountDown();
  });
  if (!both_done.Wait(kPatienceMs)) {
    // The threads stay blocked on objects of this frame: leave them.
    a.detach();
    b.detach();
    FAIL() << "two lookups in opposite order deadlocked";
  }
  a.join();
  b.join();
  delete a_holds;
  delete b_holds;
}

// A scope ended on another thread than the one that began it stops the
// process with a message: it would leave its hold in the first thread's
// table, whose next scope on that manager would then take no lock and let
// a writer in beside it.
TEST(EngineManagerScopeDeathTest, AScopeEndedOnAnotherThreadStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestManager manager;
  EXPECT_DEATH(
      {
        TestManagerScoped* scope = new TestManagerScoped(manager);
        std::thread([scope] { delete scope; }).join();
      },
      "manager scope ended on another thread than the one that began it");
}

TEST(EngineManagerScope, CreationWaitsForLookups) {
  TestManager manager;
  std::atomic<bool> created{false};
  std::atomic<bool> lookup_ended{false};
  std::atomic<bool> created_during_lookup{false};
  rtc_testing::Latch creating(1);
  std::thread creator;
  {
    TestManagerScoped lookup(manager);
    creator = std::thread([&] {
      creating.CountDown();
      oxe_engine::ViEManagerWriteLock write(&manager);
      // What the creation saw decides, whatever order the threads ran in.
      created_during_lookup = !lookup_ended.load();
      manager.objects++;
      created = true;
    });
    ASSERT_TRUE(creating.Wait(kPatienceMs));
    lookup_ended = true;
  }
  creator.join();
  EXPECT_FALSE(created_during_lookup.load()) << "created while a lookup held the manager";
  EXPECT_TRUE(created.load());
  // Creation excludes lookups the same way.
  std::atomic<bool> looked{false};
  std::atomic<bool> creation_ended{false};
  std::atomic<bool> looked_during_creation{false};
  rtc_testing::Latch looking(1);
  std::thread lookup;
  {
    oxe_engine::ViEManagerWriteLock write(&manager);
    lookup = std::thread([&] {
      looking.CountDown();
      TestManagerScoped scoped(manager);
      looked_during_creation = !creation_ended.load();
      looked = true;
    });
    ASSERT_TRUE(looking.Wait(kPatienceMs));
    manager.objects++;
    creation_ended = true;
  }
  lookup.join();
  EXPECT_FALSE(looked_during_creation.load()) << "lookup ran during creation";
  EXPECT_TRUE(looked.load());
  EXPECT_EQ(manager.objects, 2);
}

TEST(EngineSleep, OverrunsTraceFirstAndEveryTwoHundredth) {
  const uint32_t start = oxe_engine::SleepOverrunCount();
  // Within 10 ms of the request: no overrun, nothing counted.
  EXPECT_FALSE(oxe_engine::SleepOverrunShouldTrace(5, 15));
  EXPECT_FALSE(oxe_engine::SleepOverrunShouldTrace(5, 5));
  EXPECT_EQ(oxe_engine::SleepOverrunCount(), start);
  std::vector<uint32_t> traced;
  for (uint32_t i = 0; i < 401; ++i) {
    if (oxe_engine::SleepOverrunShouldTrace(5, 20)) {
      traced.push_back(start + i);
    }
  }
  EXPECT_EQ(oxe_engine::SleepOverrunCount(), start + 401);
  for (uint32_t overrun : traced) {
    EXPECT_EQ(overrun % 200, 0u) << "traced overrun number " << overrun;
  }
  uint32_t expected = 0;
  for (uint32_t i = start; i < start + 401; ++i) expected += (i % 200 == 0);
  EXPECT_EQ(traced.size(), expected);
}

}  // namespace thread_event_lock_test
