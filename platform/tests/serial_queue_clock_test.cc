// Serial queues, dispatch semaphores and the platform clock: order and
// thread of tasks, synchronous calls (also from the queue itself), a
// released queue draining and ending, delayed tasks and timed waits in
// virtual time. Waits on other threads use latches with generous bounds.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "platform/os/serial_queue.h"
#include "platform/testing/latch.h"

namespace serial_queue_clock_test {
namespace {

constexpr int64_t kBoundMs = 20000;

using platform_testing::Latch;

// Starts the clock at 1000000000 microseconds, which is 1000000 ms, and gives it up afterwards so
// that tests outside this fixture do not run on a stopped clock. Tests measure from ClockNowMs
// instead of relying on that start.
class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override { platform::os::ResetVirtualClockUs(INT64_C(1000000000)); }
  void TearDown() override { platform::os::ClearVirtualClock(); }
};

// Written on the queue's thread and read on the test's; the mutex guards both the order and the
// name.
struct OrderRecord {
  std::mutex mutex;
  std::vector<int> order;
  std::string thread_name;
};

TEST(SerialQueue, RunsTasksInOrderOnItsNamedThread) {
  platform::SerialQueue* queue = platform::SerialQueueCreate("265 encode callback queue");
  ASSERT_NE(queue, nullptr);
  OrderRecord record;
  struct Item {
    OrderRecord* record;
    int value;
  };
  // The queue gets pointers to the elements, so the vector is filled completely before the first
  // task is posted; a later push_back could move them. It must also outlive the drain.
  std::vector<Item> items;
  for (int i = 0; i < 100; ++i) items.push_back(Item{&record, i});
  for (Item& item : items) {
    ASSERT_EQ(platform::SerialQueueAsync(queue, [](void* c) {
                auto* it = static_cast<Item*>(c);
                std::lock_guard<std::mutex> lock(it->record->mutex);
                it->record->order.push_back(it->value);
                // Linux thread names hold 15 characters and a terminator, so 16 bytes take the
                // longest one.
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof(name));
                it->record->thread_name = name;
              }, &item),
              platform::kQueueOk);
  }
  // Waits for the posted tasks, so the checks see all 100 values.
  platform::SerialQueueDrain(queue);
  {
    std::lock_guard<std::mutex> lock(record.mutex);
    ASSERT_EQ(record.order.size(), 100u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(record.order[i], i) << "tasks ran out of order";
    EXPECT_EQ(record.thread_name, "265 encode call") << "the kernel keeps 15 bytes of the label";
  }
  EXPECT_EQ(platform::SerialQueueAsync(queue, nullptr, nullptr), platform::kQueueBadArgument);
  // Releasing and then waiting for the thread to end keeps it out of the process-wide count that
  // other tests read.
  platform::SerialQueueRelease(queue);
  EXPECT_TRUE(platform::SerialQueueAwaitNoThreads(kBoundMs));
}

TEST(SerialQueue, SyncWaitsAndRunsInlineFromItsOwnThread) {
  platform::SerialQueue* queue = platform::SerialQueueCreate("sync");
  // Can live on the stack because SerialQueueSync returns only after the task has finished with
  // it.
  struct Ctx {
    platform::SerialQueue* queue;
    std::atomic<int> inner{0};
    std::atomic<bool> onQueue{false};
  } ctx;
  ctx.queue = queue;
  ASSERT_EQ(platform::SerialQueueSync(queue, [](void* c) {
              auto* x = static_cast<Ctx*>(c);
              x->onQueue = platform::SerialQueueIsCurrent(x->queue);
              // A sync call from the queue's own thread must not deadlock.
              platform::SerialQueueSync(x->queue, [](void* c2) {
                static_cast<Ctx*>(c2)->inner = 1;
              }, x);
            }, &ctx),
            platform::kQueueOk);
  EXPECT_TRUE(ctx.onQueue.load());
  EXPECT_EQ(ctx.inner.load(), 1) << "the sync call returned before its task ran";
  // The test's own thread is not the queue's, even right after a sync call.
  EXPECT_FALSE(platform::SerialQueueIsCurrent(queue));
  platform::SerialQueueRelease(queue);
  EXPECT_TRUE(platform::SerialQueueAwaitNoThreads(kBoundMs));
}

TEST(SerialQueue, ReleasedQueueRunsWhatIsLeftThenEnds) {
  // The count is process-wide: queues released by earlier tests (a camera
  // session's delivery queue) may still be ending.
  ASSERT_TRUE(platform::SerialQueueAwaitNoThreads(kBoundMs)) << "an earlier queue never ended";
  platform::SerialQueue* queue = platform::SerialQueueCreate("drain");
  // Holds the queue's thread inside its first task, so the five counting tasks are certainly still
  // waiting when the queue is released.
  Latch gate(1);
  std::atomic<int> ran{0};
  struct Ctx {
    Latch* gate;
    std::atomic<int>* ran;
  } ctx{&gate, &ran};
  platform::SerialQueueAsync(queue, [](void* c) { static_cast<Ctx*>(c)->gate->Wait(); }, &ctx);
  for (int i = 0; i < 5; ++i) {
    platform::SerialQueueAsync(queue, [](void* c) { ++*static_cast<Ctx*>(c)->ran; }, &ctx);
  }
  platform::SerialQueueRelease(queue);  // while its thread is still busy
  EXPECT_EQ(platform::SerialQueueLiveThreads(), 1) << "a busy queue lives on";
  // Opened only after the thread count was read; earlier, the queue could have finished and ended
  // before the check for 1.
  gate.CountDown();
  // Once no thread is left, no task can still be using gate, ran or ctx on this stack, and the
  // count is final.
  ASSERT_TRUE(platform::SerialQueueAwaitNoThreads(kBoundMs));
  EXPECT_EQ(ran.load(), 5) << "tasks queued before the release must still run";
}

TEST_F(VirtualClock, DelayedTaskRunsWhenTheClockReachesIt) {
  platform::SerialQueue* queue = platform::SerialQueueCreate("after");
  Latch ran(1);
  // An idle queue (its thread waiting for work) must still time a delayed
  // task posted to it.
  platform::SerialQueueDrain(queue);
  const int64_t start = platform::os::ClockNowMs();
  ASSERT_EQ(platform::SerialQueueAfter(queue, 300, [](void* c) { static_cast<Latch*>(c)->CountDown(); },
                                       &ran),
            platform::kQueueOk);
  // The clock may be moved only once the queue's thread sleeps on it: before that there is no
  // deadline to read and nobody for the advance to wake.
  ASSERT_TRUE(platform::os::ClockAwaitSleepers(1, kBoundMs));
  EXPECT_EQ(platform::os::ClockNextDeadlineMs(), start + 300);
  // 299 + 1 = 300 brackets the deadline: from a start of 1000000 ms the task is due at 1000300,
  // not at 1000299.
  platform::os::AdvanceVirtualClockMs(299);
  EXPECT_FALSE(ran.Done()) << "not due yet (virtual time only moves when told)";
  platform::os::AdvanceVirtualClockMs(1);
  // The advance makes the task due, but it runs on the queue's thread, so the test has to wait for
  // it.
  EXPECT_TRUE(ran.Wait());
  platform::SerialQueueRelease(queue);
  EXPECT_TRUE(platform::SerialQueueAwaitNoThreads(kBoundMs));
}

TEST_F(VirtualClock, SemaphoreWaitEndsAtItsDeadlineOrOnSignal) {
  platform::DispatchSemaphore* semaphore = platform::DispatchSemaphoreCreate(0);
  ASSERT_NE(semaphore, nullptr);
  std::atomic<int32_t> result{1};
  const int64_t start = platform::os::ClockNowMs();
  std::thread waiter([&] { result = platform::DispatchSemaphoreWait(semaphore, 5000); });
  // Ensures the waiter is really blocked before time moves, so the timeout is measured from start.
  ASSERT_TRUE(platform::os::ClockAwaitSleepers(1, kBoundMs));
  EXPECT_EQ(platform::os::ClockNextDeadlineMs(), start + 5000) << "the wait is bounded at 5 s";
  platform::os::AdvanceVirtualClockMs(4999);
  EXPECT_EQ(platform::os::ClockSleepers(), 1) << "woken before its deadline";
  platform::os::AdvanceVirtualClockMs(1);
  // Joining first makes the result final before it is read.
  waiter.join();
  EXPECT_EQ(result.load(), platform::kSemaphoreTimedOut);
  EXPECT_EQ(platform::os::ClockNowMs(), start + 5000);

  std::thread signalled([&] { result = platform::DispatchSemaphoreWait(semaphore, 5000); });
  ASSERT_TRUE(platform::os::ClockAwaitSleepers(1, kBoundMs));
  // Virtual time stands still here, so only the signal can end this wait.
  platform::DispatchSemaphoreSignal(semaphore);
  signalled.join();
  EXPECT_EQ(result.load(), platform::kQueueOk);
  EXPECT_EQ(platform::os::ClockSleepers(), 0);

  // Signals are counted. The earlier signal was used up by the second waiter, so this one leaves a
  // single unit: the first zero-timeout wait takes it and the next finds none.
  platform::DispatchSemaphoreSignal(semaphore);
  EXPECT_EQ(platform::DispatchSemaphoreWait(semaphore, 0), platform::kQueueOk)
      << "a unit already there is taken at once";
  EXPECT_EQ(platform::DispatchSemaphoreWait(semaphore, 0), platform::kSemaphoreTimedOut);
  platform::DispatchSemaphoreRelease(semaphore);
}

}  // namespace
}  // namespace serial_queue_clock_test
