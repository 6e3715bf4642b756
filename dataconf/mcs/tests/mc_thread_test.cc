// Locks, events and the data conference's thread base.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "dataconf/mcs/mc_thread.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/wait_until.h"

namespace mc_thread_test {

using rtc_testing::kPatienceMs;

TEST(McEventTest, SetResetAndTimedWaits) {
  MC_Event event;
  event.set();
  event.set();  // a second set before a wait changes nothing
  EXPECT_EQ(event.wait(0), 1);
  EXPECT_EQ(event.wait(0), 0);
  EXPECT_EQ(event.wait(5), 0);
  event.set();
  event.reset();
  EXPECT_EQ(event.wait(0), 0);
}

struct Waiter {
  MC_Event* event;
  rtc_testing::Latch* waiting;
  std::atomic<int> result{-1};
};

void* WaitWithoutLimit(void* arg) {
  Waiter* waiter = static_cast<Waiter*>(arg);
  waiter->waiting->CountDown();
  waiter->result.store(waiter->event->wait(MC_INFINITE));
  return nullptr;
}

TEST(McEventTest, ResetWakesAnUnlimitedWaiterWithOne) {
  MC_Event event;
  rtc_testing::Latch waiting;
  Waiter waiter{&event, &waiting};
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, &WaitWithoutLimit, &waiter), 0);
  ASSERT_TRUE(waiting.Wait(kPatienceMs));
  // Until the waiter sleeps in the wait, a reset finds nobody; keep waking.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    event.reset();
    return waiter.result.load() != -1;
  }));
  pthread_join(thread, nullptr);
  EXPECT_EQ(waiter.result.load(), 1);
}

TEST(McCriticalSectionTest, RecursiveAndTryLockFromAnotherThread) {
  MC_Critical_Section lock;
  lock.lock();
  EXPECT_TRUE(lock.try_lock());
  std::atomic<int> other{-1};
  pthread_t thread;
  struct Args { MC_Critical_Section* lock; std::atomic<int>* other; } args{&lock, &other};
  ASSERT_EQ(pthread_create(&thread, nullptr, [](void* p) -> void* {
    Args* a = static_cast<Args*>(p);
    a->other->store(a->lock->try_lock() ? 1 : 0);
    return nullptr;
  }, &args), 0);
  pthread_join(thread, nullptr);
  EXPECT_EQ(other.load(), 0);
  lock.unlock();
  lock.unlock();
}

// A body that polls the stop flag; optionally asks to stop itself.
class PollingThread : public MC_Thread {
 public:
  std::atomic<int> self_stop_result{-1};
  bool stop_self = false;
  rtc_testing::Latch running;
  std::string comm;

 protected:
  void thread_run() override {
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%ld/comm", static_cast<long>(gettid()));
    std::ifstream file(path);
    std::getline(file, comm);
    if (stop_self) self_stop_result.store(stop(1000) ? 1 : 0);
    running.CountDown();
    while (!is_stop_requested()) {
      MC_Event idle;
      idle.wait(1);
    }
  }
};

TEST(McThreadTest, StopTwiceAndStopFromTheBody) {
  mc_testing::LogCapture capture;
  PollingThread thread;
  ASSERT_TRUE(thread.create());
  ASSERT_TRUE(thread.running.Wait(kPatienceMs));
  EXPECT_TRUE(thread.stop(kPatienceMs));
  EXPECT_FALSE(thread.stop(10));
  EXPECT_EQ(capture.Count("]has been stopped, time_out=10"), 1u);

  PollingThread self;
  self.stop_self = true;
  ASSERT_TRUE(self.create());
  ASSERT_TRUE(self.running.Wait(kPatienceMs));
  EXPECT_EQ(self.self_stop_result.load(), 0);
  EXPECT_TRUE(self.is_stop_requested());
  EXPECT_EQ(capture.Count("]stop self thread"), 1u);
}

TEST(McThreadTest, NamesInLogLinesAndForTheKernel) {
  PollingThread named;
  named.SetThreadName("abcdefghijklmnopqrstuvwxyz0123");  // 30 characters
  EXPECT_STREQ(named.thread_name(), "MEETING_abcdefghijklmnopqrstuvw");
  ASSERT_TRUE(named.create());
  ASSERT_TRUE(named.running.Wait(kPatienceMs));
  EXPECT_EQ(named.comm, "MEETING_abcdefg");
  EXPECT_TRUE(named.stop(kPatienceMs));

  PollingThread unnamed;
  ASSERT_TRUE(unnamed.create());
  ASSERT_TRUE(unnamed.running.Wait(kPatienceMs));
  char expected[64];
  snprintf(expected, sizeof(expected), "CONF_%p", static_cast<void*>(&unnamed));
  expected[15] = '\0';
  EXPECT_EQ(unnamed.comm, expected);
  EXPECT_TRUE(unnamed.stop(kPatienceMs));
}

// A body that holds a lock and never looks at the stop flag.
class StubbornThread : public MC_Thread {
 public:
  MC_Critical_Section lock;
  MC_Event never;
  rtc_testing::Latch holding;

 protected:
  void thread_run() override {
    MC_Lock_Guard hold(lock);
    holding.CountDown();
    never.wait(MC_INFINITE);
  }
};

TEST(McThreadTest, IgnoredStopIsCancelledAndLeavesNoLockHeld) {
  mc_testing::LogCapture capture;
  StubbornThread thread;
  ASSERT_TRUE(thread.create());
  ASSERT_TRUE(thread.holding.Wait(kPatienceMs));
  EXPECT_FALSE(thread.stop(20));
  EXPECT_EQ(capture.Count("]stop time out, time_out =20"), 1u);
  // The cancelled body unwinds: its lock and the event's mutex come free.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    if (!thread.lock.try_lock()) return false;
    thread.lock.unlock();
    return true;
  }));
  thread.never.set();
  EXPECT_EQ(thread.never.wait(0), 1);
  // The thread can run again.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return capture.Count("]run finsh") == 1; }));
}

// A body that records that it ran to its end.
class MarkingThread : public MC_Thread {
 public:
  std::atomic<bool> ended{false};

 protected:
  void thread_run() override { ended.store(true); }
};

TEST(McThreadTest, AStopRightAfterCreateWaitsForTheBody) {
  // Once stop returns the body is over (or never ends by itself): the
  // owner may be destroyed next. Stopping before the new thread ran must
  // still wait. (A body that ended before the stop makes stop answer false.)
  for (int i = 0; i < 200; ++i) {
    MarkingThread thread;
    ASSERT_TRUE(thread.create());
    thread.stop(kPatienceMs);
    ASSERT_TRUE(thread.ended.load()) << "stop returned before the body ran, round " << i;
  }
}

// A body whose thread frees per-thread state after the body returned, as
// the crypto library's generator does, slowly.
std::atomic<int> g_threadStateFreed{0};
struct SlowThreadState {
  ~SlowThreadState() {
    // Long enough that an owner not waiting for the thread's end would
    // look before this finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    g_threadStateFreed.fetch_add(1);
  }
};
thread_local SlowThreadState t_slowState;

class StatefulThread : public MC_Thread {
 public:
  bool run_until_stopped = true;
  rtc_testing::Latch running;
  std::atomic<int> runs{0};

 protected:
  void thread_run() override {
    (void)&t_slowState;  // constructs this thread's state
    running.CountDown();
    runs.fetch_add(1);
    while (run_until_stopped && !is_stop_requested()) {
      MC_Event idle;
      idle.wait(1);
    }
  }
};

// Once the owner's stop (or its destructor) returns, the thread is gone
// with everything it held for itself: nothing of the conference runs after
// its uninit.
TEST(McThreadTest, NoThreadOutlivesTheStopThatSawItsBodyEnd) {
  g_threadStateFreed.store(0);
  {
    StatefulThread thread;
    ASSERT_TRUE(thread.create());
    ASSERT_TRUE(thread.running.Wait(kPatienceMs));
    ASSERT_TRUE(thread.stop(kPatienceMs));
    EXPECT_EQ(g_threadStateFreed.load(), 1) << "stop returned while the thread still ended";

    // Bodies that return on their own: a stop waits for the thread all the
    // same, and so does the destructor.
    thread.run_until_stopped = false;
    ASSERT_TRUE(thread.create());
    thread.stop(kPatienceMs);
    EXPECT_EQ(g_threadStateFreed.load(), 2) << "stop returned while the thread still ended";
    ASSERT_TRUE(thread.create());
    // (Its body must have run before the derived part goes.)
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return thread.runs.load() == 3; }));
  }
  EXPECT_EQ(g_threadStateFreed.load(), 3) << "the destructor left a thread still ending";
}

}  // namespace mc_thread_test
