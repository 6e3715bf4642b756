// Worker tasks: start, cooperative stop, thread names and the answers of
// the edge cases. Waits use latches with generous bounds, never sleeps.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_task.h"

namespace ss_task_test {

// A handler whose loop of type 7 runs until the task state drops or the
// task asks it to stop, sleeping in bounded slices.
class LoopHandler : public CSsTaskHandler {
 public:
  uint32_t HandleTask(uint32_t type) override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    {
      std::lock_guard<std::mutex> hold(mutex);
      kernel_name = name;
      entered = true;
      ++calls;
    }
    cond.notify_all();
    if (type != SS_TASK_MEDIA_DOT) return 0;  // not handled: the thread ends
    while ((task_state.load() != SS_TASK_STATE_NULL || hold_until_stop) &&
           (task == nullptr || !task->IsStopRequested())) {
      std::unique_lock<std::mutex> hold(mutex);
      cond.wait_for(hold, std::chrono::milliseconds(20));
    }
    return 1;
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> hold(mutex);
    return cond.wait_for(hold, std::chrono::seconds(10), [this] { return entered; });
  }
  std::atomic<uint32_t> task_state{SS_TASK_STATE_RUNNING};
  // Keeps the loop until the stop flag even after the task state went to
  // 0, so a stop always finds it running.
  bool hold_until_stop = false;
  CSsTask* task = nullptr;
  std::mutex mutex;
  std::condition_variable cond;
  bool entered = false;
  int calls = 0;
  std::string kernel_name;
};

TEST(SsTask, StopOfANeverStartedTaskAnswersZeroAtOnce) {
  LoopHandler handler;
  CSsTask task(SS_TASK_MEDIA_DOT, &handler);
  EXPECT_EQ(task.StopTask(MC_INFINITE), 0u);
  EXPECT_EQ(task.GetThreadId(), pthread_t{});
}

TEST(SsTask, AStoppedLoopEndsWithinItsTimeOutAndTheNamesAreCut) {
  mc_testing::LogCapture log;
  LoopHandler handler;
  handler.hold_until_stop = true;
  CSsTask task(SS_TASK_MEDIA_DOT, &handler);
  handler.task = &task;
  task.SetThreadName("MediaDot");
  ASSERT_EQ(task.StartTask(), SS_OK);
  ASSERT_TRUE(handler.WaitEntered());
  EXPECT_NE(task.GetThreadId(), pthread_t{});
  EXPECT_EQ(handler.kernel_name, "MEETING_MediaDo") << "the kernel keeps 15 bytes";
  EXPECT_EQ(std::string(task.thread_name()), "MEETING_MediaDot") << "the log keeps the whole name";
  EXPECT_EQ(log.Count("thread name:MEETING_MediaDot, Type:7"), 1u) << "the log keeps the whole name";
  EXPECT_EQ(task.StartTask(), SS_ERR_THREAD_START) << "no second thread may run the same loop";

  handler.task_state = SS_TASK_STATE_NULL;
  // 1 means the loop ended before the time-out: a timed-out stop answers 0.
  EXPECT_EQ(task.StopTask(5000), 1u);
  EXPECT_EQ(task.GetThreadId(), pthread_t{});
  EXPECT_FALSE(task.IsRunning());
  EXPECT_EQ(task.StopTask(5000), 0u) << "already stopped";
}

TEST(SsTask, TheStopFlagEndsALoopWhoseTaskStateStillRuns) {
  LoopHandler handler;
  CSsTask task(SS_TASK_MEDIA_DOT, &handler);
  handler.task = &task;
  ASSERT_EQ(task.StartTask(), SS_OK);
  ASSERT_TRUE(handler.WaitEntered());
  EXPECT_EQ(task.StopTask(MC_INFINITE), 1u) << "the loop polls the stop flag";
  // The task object is reused by the next start.
  handler.entered = false;
  ASSERT_EQ(task.StartTask(), SS_OK);
  ASSERT_TRUE(handler.WaitEntered());
  EXPECT_EQ(task.StopTask(MC_INFINITE), 1u);
  EXPECT_EQ(handler.calls, 2);
}

// A loop that ignores both exits until released: the stop times out, the
// thread is not cancelled, and the object waits for it.
class StubbornHandler : public CSsTaskHandler {
 public:
  uint32_t HandleTask(uint32_t) override {
    std::unique_lock<std::mutex> hold(mutex);
    entered = true;
    cond.notify_all();
    cond.wait(hold, [this] { return released; });
    finished = true;  // reached only when the thread was not cancelled
    return 0;
  }
  std::mutex mutex;
  std::condition_variable cond;
  bool entered = false;
  bool released = false;
  std::atomic<bool> finished{false};
};

TEST(SsTask, ATimedOutStopLeavesTheLoopToFinish) {
  mc_testing::LogCapture log;
  StubbornHandler handler;
  {
    CSsTask task(SS_TASK_DECODE, &handler);
    ASSERT_EQ(task.StartTask(), SS_OK);
    {
      std::unique_lock<std::mutex> hold(handler.mutex);
      ASSERT_TRUE(handler.cond.wait_for(hold, std::chrono::seconds(10), [&] { return handler.entered; }));
    }
    EXPECT_EQ(task.StopTask(10), 0u);
    EXPECT_GE(log.Count("stop time out, time_out =10"), 1u);
    EXPECT_TRUE(task.IsRunning()) << "the loop keeps what it holds";
    EXPECT_EQ(task.StartTask(), SS_ERR_THREAD_START);
    {
      std::lock_guard<std::mutex> hold(handler.mutex);
      handler.released = true;
    }
    handler.cond.notify_all();
  }  // the destructor waits for the loop
  EXPECT_TRUE(handler.finished.load());
}

TEST(SsTask, WithoutHandlerOrForAnUnhandledTypeTheThreadEndsAtOnce) {
  CSsTask orphan(SS_TASK_DECODE, nullptr);
  EXPECT_EQ(orphan.Run(), SS_ERR_INVALIDSTATE);
  ASSERT_EQ(orphan.StartTask(), SS_OK);
  EXPECT_LE(orphan.StopTask(MC_INFINITE), 1u);
  EXPECT_FALSE(orphan.IsRunning());

  for (uint32_t type : {4u, 5u}) {
    LoopHandler handler;
    CSsTask task(type, &handler);
    ASSERT_EQ(task.StartTask(), SS_OK) << "type " << type;
    ASSERT_TRUE(handler.WaitEntered());
    EXPECT_LE(task.StopTask(MC_INFINITE), 1u);
    EXPECT_EQ(task.GetThreadId(), pthread_t{}) << "type " << type;
    EXPECT_EQ(handler.task_state.load(), SS_TASK_STATE_RUNNING) << "the thread ended with the task state still 1";
  }
}

}  // namespace ss_task_test
