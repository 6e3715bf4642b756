// CSsTask: one worker thread of a screen-share role (encode, decode, render,
// the cast-screen view, media statistics). The thread calls its handler's HandleTask with the task
// type once; the handler (a role) runs the loop of that type until the
// role's task state is SS_TASK_STATE_NULL or the task is asked to stop.
//
// Stopping is cooperative: StopTask raises the task's stop flag, which every
// loop checks on each pass and before each blocking wait, and waits for the
// loop to return. A loop still running after the time-out is never
// cancelled (a cancelled loop would abandon a PDU, a frame or a lock it
// holds): the stop answers 0, logs it, and the task refuses a new start
// until the loop has ended; the task object's destructor waits for it.
#ifndef DATACONF_SCREENSHARE_SS_TASK_H
#define DATACONF_SCREENSHARE_SS_TASK_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dataconf/mcs/mc_thread.h"

// Task types.
constexpr uint32_t SS_TASK_ENCODE = 0;
constexpr uint32_t SS_TASK_DECODE = 1;
constexpr uint32_t SS_TASK_RENDER = 2;
constexpr uint32_t SS_TASK_CURSOR = 3;
constexpr uint32_t SS_TASK_CAST_SCREEN = 6;
constexpr uint32_t SS_TASK_MEDIA_DOT = 7;

// A role's task state; every loop runs while it is not SS_TASK_STATE_NULL.
constexpr uint32_t SS_TASK_STATE_NULL = 0;
constexpr uint32_t SS_TASK_STATE_RUNNING = 1;
constexpr uint32_t SS_TASK_STATE_PAUSED = 2;

class CSsTaskHandler {
 public:
  virtual ~CSsTaskHandler() = default;
  // Runs the loop of `type` on the task's thread; the result is ignored.
  virtual uint32_t HandleTask(uint32_t type) = 0;
};

class CSsTask : public MC_Thread {
 public:
  // `handler` is not owned and must outlive every started thread.
  CSsTask(uint32_t type, CSsTaskHandler* handler);
  // Waits for a loop that is still running (after a timed-out stop).
  ~CSsTask() override;

  // 0, or SS_ERR_THREAD_START (1208) when the thread could not be created
  // or the previous loop has not ended yet. Component thread.
  uint32_t StartTask();
  // Raises the stop flag and waits up to `timeout` ms (MC_INFINITE: without
  // limit) for the loop to return. 1 when a running loop ended in time; 0
  // when none ran, when called from the task's own thread, or on time-out.
  uint32_t StopTask(uint32_t timeout);
  // The thread's body: the handler's HandleTask (type) once. 0, or
  // SS_ERR_INVALIDSTATE (1206) without a handler.
  uint32_t Run();
  // The task's thread while its loop runs, else null.
  pthread_t GetThreadId() const { return m_body.load(); }
  // True once a stop was asked: loops poll it with the role's task state.
  bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }
  bool IsRunning() const;
  uint32_t GetType() const { return m_type; }

 protected:
  void thread_run() override;

 private:
  void LogCall(const char* text, int64_t value);

  const uint32_t m_type;
  CSsTaskHandler* m_handler;
  std::atomic<bool> m_stopRequested{true};
  std::atomic<pthread_t> m_body{};
  bool m_started = false;  // component thread only
  mutable std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_running = false;  // under m_mutex
};

#endif  // DATACONF_SCREENSHARE_SS_TASK_H
