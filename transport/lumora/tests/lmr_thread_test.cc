/*
 * Runs real threads through the thread wrapper and checks how their loops start, repeat, end and
 * are stopped. Run functions on the loop thread report to the test through atomics in a `Counter`
 * or `SelfStopper`, and the test polls those with `WaitUntil` instead of sleeping for a fixed
 * time. These records live on the test's stack, so a loop must have ended before its test returns.
 * Some tests pass a manual clock, which lets the wait in `Stop` pass in virtual time, while others
 * shorten the bound and let real time run.
 */
#include "transport/lumora/lmr_thread.h"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "transport/lumora/tests/lmr_log_capture.h"

namespace lmr_thread_test {
namespace {

using rtc_testing::WaitUntil;

// Shared between the test and the loop thread. `kernelName` is the one plain field:
// `ReadKernelName` fills it on the loop thread, and the test reads it only after `IsDead` has
// reported the end of the loop.
struct Counter {
  std::atomic<int> calls{0};
  // Set by the test once Stop answered: a call after it is a fault.
  std::atomic<bool> stopAnswered{false};
  std::atomic<int> callsAfterStop{0};
  std::atomic<bool> keepGoing{true};
  std::atomic<bool> released{false};
  char kernelName[32] = {};
};

// Raising the count before returning false lets a test tell a loop that ended after one call from
// one that called again.
bool ReturnFalseOnce(void* arg) {
  ++static_cast<Counter*>(arg)->calls;
  return false;
}

bool CountForever(void* arg) {
  Counter* counter = static_cast<Counter*>(arg);
  // The flag is looked at on entry, so a call that began before the test set it is not counted as
  // late.
  if (counter->stopAnswered.load()) ++counter->callsAfterStop;
  ++counter->calls;
  return counter->keepGoing.load();
}

// Never returns on its own and never looks at the thread's alive flag.
bool BlockUntilReleased(void* arg) {
  Counter* counter = static_cast<Counter*>(arg);
  ++counter->calls;
  // The wait ends only through `released`. A test that uses this function has to set it before its
  // `Counter` goes out of scope, or the loop would go on reading a dead object.
  while (!counter->released.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool ReadKernelName(void* arg) {
  Counter* counter = static_cast<Counter*>(arg);
  // The name is read from inside the loop, where `pthread_self()` is the thread under test and not
  // the test's own.
  pthread_getname_np(pthread_self(), counter->kernelName, sizeof(counter->kernelName));
  ++counter->calls;
  return false;
}

Lumora::ThreadLinux* Create(Lumora::ThreadRunFunction run, Counter* counter, const char* name,
                            platform::os::Clock* clock) {
  // The factory returns the general interface; the cast gives the tests `IsDead`, `SetNotAlive`
  // and the other calls of the Linux class. The caller owns the result.
  return static_cast<Lumora::ThreadLinux*>(Lumora::ThreadWrapper::CreateThread(
      run, counter, Lumora::kRealtimePriority, name, clock));
}

TEST(LmrThreadTest, RunFunctionReturningFalseEndsTheLoopAndStopSeesItAtOnce) {
  Counter counter;
  // Time stands at 0 and moves only when someone sleeps on this clock, so a reading of 0 after
  // `Stop` proves that it never slept.
  platform::os::ManualClock clock{0, platform::os::ManualClock::kSleepAdvances};
  std::unique_ptr<Lumora::ThreadLinux> thread(Create(&ReturnFalseOnce, &counter, "Once", &clock));
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->IsDead()) << "a created thread is stopped";
  ASSERT_TRUE(thread->Start());
  ASSERT_TRUE(WaitUntil([&] { return thread->IsDead(); })) << "the loop did not end";
  EXPECT_TRUE(thread->Stop());
  EXPECT_EQ(clock.NowMs(), 0) << "Stop must answer at its first check, without sleeping";
  EXPECT_EQ(counter.calls.load(), 1) << "the run function must not be called after false";
}

TEST(LmrThreadTest, StopGivesUpAfterAboutTenSecondsWhenTheRunFunctionNeverReturns) {
  Counter counter;
  platform::os::ManualClock clock{0, platform::os::ManualClock::kSleepAdvances};
  std::unique_ptr<Lumora::ThreadLinux> thread(
      Create(&BlockUntilReleased, &counter, "Stuck", &clock));
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->Start());
  // Without this wait `Stop` could come before the run function was entered, and the loop could
  // then end in time.
  ASSERT_TRUE(WaitUntil([&] { return counter.calls.load() == 1; }));
  thread->SetStopRealMsForTesting(0);
  EXPECT_FALSE(thread->Stop()) << "a loop that never ends must not be reported stopped";
  EXPECT_EQ(clock.NowMs(), 10000) << "Stop polls 5000 times, 2 ms apart";
  // Letting the function go is part of the test's cleanup as well: it still reads `counter`, which
  // is on this stack.
  counter.released = true;
  ASSERT_TRUE(WaitUntil([&] { return thread->IsDead(); }));
  EXPECT_TRUE(thread->Stop());
}

// An owner that stops its thread from inside the loop (a callback that
// ends its own stream) cannot wait for that loop: it must return at once
// and the loop end after the call.
struct SelfStopper {
  Lumora::ThreadWrapper* thread = nullptr;
  std::atomic<int> answer{-1};
};

bool StopFromOwnLoop(void* arg) {
  SelfStopper* self = static_cast<SelfStopper*>(arg);
  // The answer is stored as 1 or 0 so that the initial -1 keeps meaning that no answer has come
  // yet.
  self->answer.store(Lumora::StopWaitingForLate(self->thread, "SelfStop") ? 1 : 0);
  // Returning true asks for another turn, so if the loop ends it is because of the stop and not
  // because of this result.
  return true;
}

TEST(LmrThreadTest, StopWaitingForLateFromTheLoopItselfEndsTheLoopWithoutWaiting) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogInfo);
  SelfStopper self;
  std::unique_ptr<Lumora::ThreadWrapper> thread(Lumora::ThreadWrapper::CreateThread(
      &StopFromOwnLoop, &self, Lumora::kNormalPriority, "SelfStop"));
  ASSERT_NE(thread, nullptr);
  // The loop reads this plain pointer without a lock, so it has to be set before `Start`.
  self.thread = thread.get();
  ASSERT_TRUE(thread->Start());
  ASSERT_TRUE(WaitUntil([&] { return self.answer.load() != -1; })) << "the loop never stopped itself";
  EXPECT_EQ(self.answer.load(), 0) << "a stop from the loop cannot have seen it end";
  ASSERT_TRUE(WaitUntil([&] { return static_cast<Lumora::ThreadLinux*>(thread.get())->IsDead(); }))
      << "the loop went on after stopping itself";
  EXPECT_EQ(log.video.Count("SelfStop thread stopped from its own loop"), 1u);
  EXPECT_TRUE(Lumora::StopWaitingForLate(thread.get(), "SelfStop")) << "an ended loop stops at once";
}

// Stop's bound only ends the wait of Stop itself: StopWaitingForLate goes
// on waiting, reporting each bound, until the loop has ended.
TEST(LmrThreadTest, StopWaitingForLateWaitsPastTheBoundUntilTheLoopEnds) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogInfo);
  // A small bound lets the wait pass it several times within the test's patience; two reports are
  // needed to show that the waiting repeats.
  Lumora::ScopedStopBoundForTesting bound(20);
  Counter counter;
  std::unique_ptr<Lumora::ThreadLinux> thread(
      Create(&BlockUntilReleased, &counter, "Late", nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->Start());
  ASSERT_TRUE(WaitUntil([&] { return counter.calls.load() == 1; }));
  std::atomic<int> answer{-1};
  // `StopWaitingForLate` blocks until the loop has ended, and the loop ends only when this test
  // releases it. The wait therefore needs a thread of its own, or the two would wait for each
  // other.
  std::thread owner([&] { answer.store(Lumora::StopWaitingForLate(thread.get(), "Late") ? 1 : 0); });
  ASSERT_TRUE(WaitUntil([&] { return log.video.Count("Late thread late") >= 2; }))
      << "each bound passed must be reported";
  // Still -1 here means that the owner thread is inside its wait, although the bound has passed at
  // least twice.
  EXPECT_EQ(answer.load(), -1) << "the wait ended while the loop still ran";
  counter.released = true;
  owner.join();
  EXPECT_EQ(answer.load(), 0) << "a loop that was late is not reported stopped in time";
  EXPECT_TRUE(thread->IsDead());
  EXPECT_EQ(log.video.Count("Late late thread ended"), 1u);
}

TEST(LmrThreadTest, LoopRunsUntilStopped) {
  Counter counter;
  std::unique_ptr<Lumora::ThreadLinux> thread(Create(&CountForever, &counter, "Loop", nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->Start());
  ASSERT_TRUE(WaitUntil([&] { return counter.calls.load() >= 3; }))
      << "the run function must be called again while it returns true";
  EXPECT_TRUE(thread->Stop());
  counter.stopAnswered = true;
  // Taken after `Stop` answered, this is the baseline for the restart below: only a second run can
  // raise the count above it.
  const int calls = counter.calls.load();
  EXPECT_TRUE(thread->IsDead()) << "Stop answered while the loop still ran";
  EXPECT_EQ(counter.callsAfterStop.load(), 0) << "the run function ran after Stop answered";
  // Cleared before the restart, since calls of the second run would otherwise be counted as calls
  // after the stop.
  counter.stopAnswered = false;
  EXPECT_TRUE(thread->Start()) << "a stopped thread can be started again";
  ASSERT_TRUE(WaitUntil([&] { return counter.calls.load() > calls; }));
  // The alive flag is dropped first, so the loop may be over before `Stop` looks; `Stop` has to
  // answer true in that case too.
  thread->SetNotAlive();
  EXPECT_TRUE(thread->Stop());
}

// The missing function is reported by `Start` and not by creation, which still returns an object.
TEST(LmrThreadTest, StartWithoutRunFunctionFails) {
  std::unique_ptr<Lumora::ThreadWrapper> thread(
      Lumora::ThreadWrapper::CreateThread(nullptr, nullptr, Lumora::kNormalPriority, "x"));
  ASSERT_NE(thread, nullptr);
  EXPECT_FALSE(thread->Start());
}

TEST(LmrThreadTest, KernelGetsTheCutNameAndTheLogTheWholeOne) {
  lmr_test::ScopedLmrLog log(Lumora::kLmrLogInfo);
  Counter counter;
  std::unique_ptr<Lumora::ThreadLinux> thread(
      Create(&ReadKernelName, &counter, "LmrTroxDownStreamThread", nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->Start());
  ASSERT_TRUE(WaitUntil([&] { return thread->IsDead(); }));
  // The full name has 23 characters. Linux allows 16 bytes with the terminating null, which leaves
  // the first 15.
  EXPECT_STREQ(counter.kernelName, "LmrTroxDownStre") << "the kernel keeps 15 bytes";
  EXPECT_EQ(log.video.Count("THREAD:Thread with name:LmrTroxDownStreamThread started "), 1u);
  EXPECT_EQ(log.video.Count("THREAD:Thread with name:LmrTroxDownStreamThread stopped"), 1u);

  // A null name must neither be passed on as a string nor stop the thread from starting; the log
  // has its own wording for it.
  std::unique_ptr<Lumora::ThreadLinux> unnamed(Create(&ReturnFalseOnce, &counter, nullptr, nullptr));
  ASSERT_TRUE(unnamed->Start());
  ASSERT_TRUE(WaitUntil([&] { return unnamed->IsDead(); }));
  EXPECT_EQ(log.video.Count("THREAD:Thread without name started"), 1u);
  EXPECT_EQ(log.video.Count("THREAD:Thread without name stopped"), 1u);
}

// The policy and priority of the calling thread are read before and after a series of starts. A
// change would mean that `Start` had applied the new thread's scheduling to its caller.
TEST(LmrThreadTest, StartLeavesTheCallersSchedulingAlone) {
  int policyBefore = 0;
  sched_param paramBefore = {};
  pthread_getschedparam(pthread_self(), &policyBefore, &paramBefore);
  Counter counter;
  // The levels include 0 and 9 besides values in between, so the outer ends of the list have to
  // start as well.
  for (uint32_t level : {0u, 1u, 3u, 5u, 9u}) {
    std::unique_ptr<Lumora::ThreadWrapper> thread(Lumora::ThreadWrapper::CreateThread(
        &ReturnFalseOnce, &counter, level, "Prio", nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->Start()) << "priority level " << level
                                 << " must start without privileges";
    EXPECT_TRUE(thread->Stop());
  }
  int policyAfter = 0;
  sched_param paramAfter = {};
  pthread_getschedparam(pthread_self(), &policyAfter, &paramAfter);
  EXPECT_EQ(policyAfter, policyBefore);
  EXPECT_EQ(paramAfter.sched_priority, paramBefore.sched_priority);
}

}  // namespace
}  // namespace lmr_thread_test
