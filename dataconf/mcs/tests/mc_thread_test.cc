// Locks, events and the data conference's thread base.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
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

// A body still in the middle of its work when stop's time is up: it holds
// its lock and waits for its input (a blocking wait, where a cancellation
// would end it) before it writes its result and looks at the stop flag.
class LateThread : public MC_Thread {
 public:
  MC_Critical_Section lock;
  rtc_testing::Latch holding;
  rtc_testing::Latch input;
  std::atomic<bool> work_done{false};

 protected:
  void thread_run() override {
    MC_Lock_Guard hold(lock);
    holding.CountDown();
    ASSERT_TRUE(input.Wait(kPatienceMs));
    work_done.store(true);
  }
};

TEST(McThreadTest, ALateBodyIsReportedAndFinishesItsWorkNotCancelled) {
  mc_testing::LogCapture capture;
  LateThread thread;
  ASSERT_TRUE(thread.create());
  ASSERT_TRUE(thread.holding.Wait(kPatienceMs));
  EXPECT_FALSE(thread.stop(20));
  EXPECT_EQ(capture.Count("]stop time out, time_out =20"), 1u);
  EXPECT_EQ(capture.Count("]late body left to finish"), 1u);
  // Still at work: its lock is held, nothing was unwound under it.
  EXPECT_FALSE(thread.lock.try_lock()) << "the late body no longer holds its lock";
  EXPECT_FALSE(thread.work_done.load());
  // Given its input, it finishes the work it was doing and ends.
  thread.input.CountDown();
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return capture.Count("]run finsh") == 1; }));
  EXPECT_TRUE(thread.work_done.load()) << "the body was ended in the middle of its work";
  EXPECT_TRUE(thread.lock.try_lock());
  thread.lock.unlock();
  // Its thread is waited for by the next create, which runs a new body.
  LateThread again;
  again.input.CountDown();
  ASSERT_TRUE(again.create());
  ASSERT_TRUE(again.holding.Wait(kPatienceMs));
  (void)again.stop(kPatienceMs);
  EXPECT_TRUE(again.work_done.load());
}

TEST(McThreadTest, ACreateAfterALateStopWaitsForTheLateBody) {
  LateThread thread;
  ASSERT_TRUE(thread.create());
  ASSERT_TRUE(thread.holding.Wait(kPatienceMs));
  EXPECT_FALSE(thread.stop(5));
  // The late body gets its input from another thread while create waits.
  std::thread feeder([&] { thread.input.CountDown(); });
  // A second create on the same object runs only once the late body ended
  // (its Latch is already released, so the new body runs straight through).
  EXPECT_TRUE(thread.create());
  feeder.join();
  EXPECT_TRUE(thread.work_done.load());
  // The new body (its input already given) has ended once stop returns,
  // before the derived part goes.
  (void)thread.stop(kPatienceMs);
}

TEST(McThreadTest, ASecondCreateWaitsForTheBodyStillRunning) {
  // Two bodies would share one stop flag: a create while the body of the
  // last one still runs waits for it to end first.
  LateThread thread;
  ASSERT_TRUE(thread.create());
  ASSERT_TRUE(thread.holding.Wait(kPatienceMs));
  std::thread feeder([&] { thread.input.CountDown(); });
  EXPECT_TRUE(thread.create());
  feeder.join();
  EXPECT_TRUE(thread.work_done.load()) << "the first body was not waited for";
  (void)thread.stop(kPatienceMs);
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

// Per-thread state whose release the test holds, as the crypto library's
// generator frees its state after the body returned: while it is held, an
// owner that waits for the thread's end cannot have returned.
struct HeldRelease {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int entered = 0;
  int freed = 0;
};
HeldRelease g_release;

struct HeldThreadState {
  ~HeldThreadState() {
    std::unique_lock<std::mutex> hold(g_release.lock);
    ++g_release.entered;
    g_release.changed.notify_all();
    g_release.changed.wait(hold, [] { return g_release.open; });
    ++g_release.freed;
  }
};
thread_local HeldThreadState t_heldState;

class StatefulThread : public MC_Thread {
 public:
  bool run_until_stopped = true;
  rtc_testing::Latch running;
  std::atomic<int> runs{0};

 protected:
  void thread_run() override {
    (void)&t_heldState;  // constructs this thread's state
    running.CountDown();
    runs.fetch_add(1);
    while (run_until_stopped && !is_stop_requested()) {
      MC_Event idle;
      idle.wait(1);
    }
  }
};

// Runs `owner` (a stop or the destructor) on its own thread while the
// ending thread's release is held: the owner must not return before the
// release is let go, and the state is freed once it has returned.
template <typename Owner>
void OwnerWaitsForTheRelease(int nth, Owner owner) {
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    owner();
    returned = true;
  });
  {
    std::unique_lock<std::mutex> hold(g_release.lock);
    EXPECT_TRUE(g_release.changed.wait_for(hold, std::chrono::milliseconds(kPatienceMs),
                                           [&] { return g_release.entered == nth; }))
        << "the thread never released its state";
    EXPECT_FALSE(returned.load()) << "the owner returned while its thread still ended";
    g_release.open = true;
    g_release.changed.notify_all();
  }
  caller.join();
  std::lock_guard<std::mutex> hold(g_release.lock);
  EXPECT_EQ(g_release.freed, nth);
  g_release.open = false;
}

// Once the owner's stop (or its destructor) returns, the thread is gone
// with everything it held for itself: nothing of the conference runs after
// its uninit.
TEST(McThreadTest, NoThreadOutlivesTheStopThatSawItsBodyEnd) {
  {
    std::lock_guard<std::mutex> hold(g_release.lock);
    g_release.open = false;
    g_release.entered = 0;
    g_release.freed = 0;
  }
  auto* thread = new StatefulThread();
  ASSERT_TRUE(thread->create());
  ASSERT_TRUE(thread->running.Wait(kPatienceMs));
  OwnerWaitsForTheRelease(1, [&] { EXPECT_TRUE(thread->stop(kPatienceMs)); });

  // Bodies that return on their own: a stop waits for the thread all the
  // same, and so does the destructor.
  thread->run_until_stopped = false;
  ASSERT_TRUE(thread->create());
  OwnerWaitsForTheRelease(2, [&] { thread->stop(kPatienceMs); });
  ASSERT_TRUE(thread->create());
  // (Its body must have run before the derived part goes.)
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return thread->runs.load() == 3; }));
  OwnerWaitsForTheRelease(3, [&] { delete thread; });
}

}  // namespace mc_thread_test
