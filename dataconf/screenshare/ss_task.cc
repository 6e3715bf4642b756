/*
 * Runs a handler's HandleTask on a thread of its own and controls its start and end. StartTask
 * marks the loop as running and creates the thread; thread_run calls Run, then clears m_running
 * and wakes the waiters. StopTask and the destructor raise m_stopRequested and wait on m_ended for
 * that. m_running says that a loop is alive, m_started that a start still awaits its stop; after a
 * timed-out stop only the first is true.
 */
#include "dataconf/screenshare/ss_task.h"

#include <chrono>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_result.h"
#include "dataconf/screenshare/ss_result_codes.h"

#define SS_TASK_LOG(level) MC_LOG(level) << "[TCSS]"

CSsTask::CSsTask(uint32_t type, CSsTaskHandler* handler) : m_type(type), m_handler(handler) {}

CSsTask::~CSsTask() {
  m_stopRequested.store(true, std::memory_order_release);
  std::unique_lock<std::mutex> hold(m_mutex);
  if (m_running) {
    SS_TASK_LOG(MC_LOG_WARNING) << "CSsTask::~CSsTask() waits for the loop of Type:" << m_type;
  }
  // The ending thread still uses m_mutex, m_running and m_ended, so the members must stay until it
  // has cleared the flag.
  m_ended.wait(hold, [this] { return !m_running; });
  m_handler = nullptr;
}

void CSsTask::LogCall(const char* text, int64_t value) {
  SS_TASK_LOG(MC_LOG_INFO) << text << value << ", Type:" << m_type
                           << ", handler:" << reinterpret_cast<uintptr_t>(m_handler)
                           << ", this:" << reinterpret_cast<uintptr_t>(this);
}

bool CSsTask::IsRunning() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_running;
}

uint32_t CSsTask::StartTask() {
  LogCall("==> CSsTask::StartTask()  Type:", m_type);
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_running) {
      // The loop of an earlier start has not returned yet: a second thread
      // would run the same loop beside it.
      SS_TASK_LOG(MC_LOG_ERROR) << "CSsTask::StartTask() the previous loop still runs, Type:" << m_type;
      return SS_ERR_THREAD_START;
    }
    // Set before create(), because a short loop could end first and its cleared flag would then be
    // overwritten with true.
    m_running = true;
  }
  // The flag is true after construction and after a stop; a new loop that saw it would end at
  // once.
  m_stopRequested.store(false, std::memory_order_release);
  // The whole name, which the kernel's 15 bytes may cut.
  SS_TASK_LOG(MC_LOG_INFO) << "CSsTask::StartTask() thread name:" << thread_name() << ", Type:" << m_type;
  uint32_t ret = SS_OK;
  if (!create()) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_running = false;
    m_stopRequested.store(true, std::memory_order_release);
    ret = SS_ERR_THREAD_START;
  } else {
    m_started = true;
  }
  LogCall("<== CSsTask::StartTask()  ret:", ret);
  return ret;
}

uint32_t CSsTask::StopTask(uint32_t timeout) {
  LogCall("==> CSsTask::StopTask() dwTimeout:", timeout);
  if (!m_started) {
    SS_TASK_LOG(MC_LOG_WARNING) << "CSsTask::StopTask() has been stopped, time_out=" << timeout;
    return 0;
  }
  m_stopRequested.store(true, std::memory_order_release);
  // Waiting here would block the thread on its own end. m_started stays true, so a later stop from
  // outside still waits for the loop.
  if (pthread_equal(m_body.load(), pthread_self())) {
    SS_TASK_LOG(MC_LOG_WARNING) << "CSsTask::StopTask() called by the task itself, Type:" << m_type;
    return 0;
  }
  m_started = false;
  uint32_t ret = 1;
  {
    std::unique_lock<std::mutex> hold(m_mutex);
    if (!m_running) {
      ret = 0;
    } else if (timeout == MC_INFINITE) {
      m_ended.wait(hold, [this] { return !m_running; });
    } else if (!m_ended.wait_for(hold, std::chrono::milliseconds(timeout), [this] { return !m_running; })) {
      ret = 0;
      SS_TASK_LOG(MC_LOG_ERROR) << "CSsTask::StopTask() stop time out, time_out =" << timeout
                                << "; the loop is left to end by itself, Type:" << m_type;
    }
  }
  LogCall("<== CSsTask::StopTask()  ret:", ret);
  return ret;
}

uint32_t CSsTask::Run() {
  LogCall("==> CSsTask::thread_run(), Type:", m_type);
  uint32_t ret = SS_OK;
  if (m_handler == nullptr) {
    ret = SS_ERR_INVALIDSTATE;
  } else {
    m_handler->HandleTask(m_type);
  }
  LogCall("<== CSsTask::thread_run(), Type:", ret);
  return ret;
}

void CSsTask::thread_run() {
  m_body.store(pthread_self());
  Run();
  m_body.store(pthread_t{});
  std::lock_guard<std::mutex> hold(m_mutex);
  m_running = false;
  // Notified under the lock, so a waiter cannot leave its wait before this call is done.
  m_ended.notify_all();
}
