#include "dataconf/mcs/mc_thread.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "platform/os/step_clock.h"
#include "support/securec/securec.h"

namespace {

constexpr size_t kThreadKernelNameBytes = 15;

}  // namespace

// ---- MC_Critical_Section ---------------------------------------------------

MC_Critical_Section::MC_Critical_Section() = default;
MC_Critical_Section::~MC_Critical_Section() = default;

void MC_Critical_Section::lock() { m_mutex.Lock(); }
void MC_Critical_Section::unlock() { m_mutex.Unlock(); }
bool MC_Critical_Section::try_lock() { return m_mutex.TryLock(); }

// ---- MC_Event --------------------------------------------------------------

void MC_Event::set() {
  const bool ok = m_event.Set();
  MC_ASSERT(ok);
}

void MC_Event::reset() {
  const bool ok = m_event.ResetAndWakeOne();
  MC_ASSERT(ok);
}

int MC_Event::wait(uint32_t ms) {
  static_assert(MC_INFINITE == rtc_thread::kWaitForever, "one unlimited wait");
  const rtc_thread::WaitResult result = m_event.Wait(ms);
  if (result == rtc_thread::kWaitTimeout) return 0;
  if (result != rtc_thread::kWaitSignaled) MC_ASSERT_TEXT(false, "FALSE");
  return 1;
}

// ---- MC_Thread -------------------------------------------------------------

MC_Thread::MC_Thread() {
  m_end_event.reset();
  log_line(MC_LOG_INFO, "]create", 0, false);
}

MC_Thread::~MC_Thread() {
  // A body still running would touch this object after its end: ask it to
  // stop and wait until it has ended, however late it is.
  m_stop.store(true, std::memory_order_release);
  while (!join_thread()) {
    log_line(MC_LOG_WARNING, "]destroy waits for a late body, bound ms=",
             rtc_thread::kThreadStopRealMs, true);
  }
}

bool MC_Thread::join_thread() {
  if (m_thread == nullptr) return true;
  if (!m_thread->Stop()) return false;
  delete m_thread;
  m_thread = nullptr;
  return true;
}

void MC_Thread::log_line(int32_t level, const char* text, int64_t value, bool with_value) {
  MC_Log_Line line(MC_LOG_MODULE_NORMAL, level, "MC_Thread", __FILE__, __LINE__);
  line << "[MC_Thread_" << static_cast<unsigned short>(reinterpret_cast<uintptr_t>(this)) << text;
  if (with_value) line << static_cast<long long>(value);
}

bool MC_Thread::create() {
  // The previous body's thread: ended, about to end (a subclass with a stop
  // flag of its own), or late after a stop that timed out. A second body on
  // this object would share its stop flag and state, so one that does not
  // end within the thread family's bound refuses the create.
  if (!join_thread()) {
    MC_ASSERT_TEXT(false, "m_thread_handle == (THREAD_HANDLE)NULL");
    log_line(MC_LOG_WARNING, "]create refused, previous body still running, waited ms=",
             rtc_thread::kThreadStopRealMs, true);
    return false;
  }
  char name[MC_THREAD_NAME_SIZE] = {};
  if (m_thread_name[0] != '\0') {
    (void)strncpy_s(name, sizeof(name), m_thread_name, sizeof(name) - 1);
  } else {
    (void)snprintf(name, kThreadKernelNameBytes + 1, "CONF_%p", static_cast<void*>(this));
  }
  // Joined: a stop that saw the body end also waits for the thread's own
  // end (its per-thread state, the crypto library's among it, is freed
  // there), so no thread of the conference outlives the stop of its owner.
  m_thread = new (std::nothrow) rtc_thread::Thread(&MC_Thread::run_once, this,
                                                   rtc_thread::kNormalPriority, name, nullptr,
                                                   SCHED_OTHER, rtc_thread::kEndJoined);
  if (m_thread == nullptr) {
    mc_write_log(MC_LOG_ERROR, "MC_Thread: no memory for the thread");
    return false;
  }
  m_stop.store(false, std::memory_order_release);
  // Cleared before the thread exists: a reset wakes a waiter, so a body
  // clearing it at its start would end a stop() that is already waiting
  // before the body ran, and the owner could be destroyed under it.
  m_end_event.reset();
  m_running.store(true);
  if (!m_thread->Start()) {
    m_running.store(false);
    m_stop.store(true, std::memory_order_release);
    delete m_thread;
    m_thread = nullptr;
    MC_Log_Line line(MC_LOG_MODULE_NORMAL, MC_LOG_INFO, "create", __FILE__, __LINE__);
    line << "[MC_Thread_" << static_cast<unsigned short>(reinterpret_cast<uintptr_t>(this))
         << "]pthread_create is failed.";
    return false;
  }
  return true;
}

bool MC_Thread::run_once(void* self) {
  (void)thread_proc(self);
  return false;
}

void* MC_Thread::thread_proc(void* param) {
  if (param == nullptr) {
    MC_ASSERT_TEXT(false, "param");
    return nullptr;
  }
  MC_Thread* self = static_cast<MC_Thread*>(param);
  // The conference's threads wait in real time, outside the step driver's
  // schedule: the start is no hand-over the driver waits for.
  platform::os::ServeHeldHandOvers();
  self->m_body_thread.store(pthread_self());
  self->log_line(MC_LOG_INFO, "]run start", 0, false);
  self->thread_run();
  self->m_running.store(false);
  self->m_body_thread.store(pthread_t{});
  self->m_end_event.set();
  // Last touch of the object by the body: the owner may be destroyed once
  // the thread's loop has ended.
  self->log_line(MC_LOG_INFO, "]run finsh", 0, false);
  return nullptr;
}

bool MC_Thread::stop(uint32_t time_out) {
  if (m_stop.load(std::memory_order_acquire)) {
    log_line(MC_LOG_WARNING, "]has been stopped, time_out=", time_out, true);
    return false;
  }
  if (pthread_equal(m_body_thread.load(), pthread_self())) {
    // Its thread is waited for by the next create or the destructor.
    log_line(MC_LOG_WARNING, "]stop self thread", 0, false);
    m_stop.store(true, std::memory_order_release);
    return false;
  }
  log_line(MC_LOG_INFO, "]stop time_out=", time_out, true);
  m_stop.store(true, std::memory_order_release);
  if (!m_running.load()) {
    (void)join_thread();  // a body that returned on its own
    return false;
  }
  bool result = true;
  if (m_end_event.wait(time_out) == 0) {
    // Cancelling would end the body in the middle of its work (a half
    // written record, a lock or a library's state left as it was): it is
    // left to finish and end at its next look at the stop flag, and the
    // next create or the destructor waits for it.
    log_line(MC_LOG_WARNING, "]stop time out, time_out =", time_out, true);
    log_line(MC_LOG_WARNING, "]late body left to finish, not cancelled", 0, false);
    result = false;
  } else {
    (void)join_thread();
  }
  m_end_event.reset();
  log_line(MC_LOG_INFO, "]stop finsh ret=", result ? 1 : 0, true);
  return result;
}

void MC_Thread::SetThreadName(const char* name) {
  if (name == nullptr) return;
  {
    MC_Log_Line line(MC_LOG_MODULE_NORMAL, MC_LOG_INFO, "SetThreadName", __FILE__, __LINE__);
    line << "[MC_Thread_" << static_cast<unsigned short>(reinterpret_cast<uintptr_t>(this))
         << "]thread_name: " << name;
  }
  const int len = snprintf(m_thread_name, sizeof(m_thread_name), "MEETING_%s", name);
  if (len < 0 || static_cast<size_t>(len) >= sizeof(m_thread_name)) {
    // The name is kept, cut to 31 characters.
    mc_write_log(MC_LOG_ERROR, "snprintf_s failed.");
  }
}
