#include "dataconf/mcs/mc_thread.h"

#include <errno.h>

#include <cstdio>
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

constexpr size_t kThreadKernelNameBytes = 15;
constexpr uint64_t kThreadMsPerSecond = 1000;

void UnlockMutexOnCancel(void* mutex) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex)); }

}  // namespace

// ---- MC_Critical_Section ---------------------------------------------------

MC_Critical_Section::MC_Critical_Section() = default;
MC_Critical_Section::~MC_Critical_Section() = default;

void MC_Critical_Section::lock() { m_mutex.Lock(); }
void MC_Critical_Section::unlock() { m_mutex.Unlock(); }
bool MC_Critical_Section::try_lock() { return pthread_mutex_trylock(m_mutex.native()) == 0; }

// ---- MC_Event --------------------------------------------------------------

MC_Event::MC_Event() {
  int ret = pthread_mutex_init(&m_mutex, nullptr);
  MC_ASSERT(ret == 0);
  rtc_thread::InitMonotonicCondition(&m_cond);
}

MC_Event::~MC_Event() {
  int ret = pthread_mutex_destroy(&m_mutex);
  MC_ASSERT(ret == 0);
  ret = pthread_cond_destroy(&m_cond);
  MC_ASSERT(ret == 0);
}

void MC_Event::set() {
  const int ret = pthread_mutex_lock(&m_mutex);
  MC_ASSERT(ret == 0);
  if (m_signalled == 0) {
    m_signalled = 1;
    pthread_cond_signal(&m_cond);
  }
  if (ret == 0) pthread_mutex_unlock(&m_mutex);
}

void MC_Event::reset() {
  const int ret = pthread_mutex_lock(&m_mutex);
  MC_ASSERT(ret == 0);
  m_signalled = 0;
  pthread_cond_signal(&m_cond);
  if (ret == 0) pthread_mutex_unlock(&m_mutex);
}

int MC_Event::wait(uint32_t ms) {
  // Computed before the lock so the time spent waiting for it counts.
  const struct timespec deadline = rtc_thread::MonotonicDeadline(ms == MC_INFINITE ? 0 : ms);
  const int ret = pthread_mutex_lock(&m_mutex);
  MC_ASSERT(ret == 0);
  int result = 1;
  if (m_signalled != 0) {
    m_signalled = 0;
  } else {
    // A cancellation inside the wait re-takes the mutex before unwinding:
    // the handler gives it back so no other thread blocks on it for ever.
    int waited = 0;
    pthread_cleanup_push(UnlockMutexOnCancel, &m_mutex);
    if (ms == MC_INFINITE) {
      waited = pthread_cond_wait(&m_cond, &m_mutex);
    } else {
      waited = pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
    }
    pthread_cleanup_pop(0);
    m_signalled = 0;
    if (waited == ETIMEDOUT || waited == ETIME) {
      result = 0;
    } else if (waited != 0) {
      MC_ASSERT_TEXT(false, "FALSE");
    }
  }
  if (ret == 0) pthread_mutex_unlock(&m_mutex);
  return result;
}

// ---- MC_Thread -------------------------------------------------------------

MC_Thread::MC_Thread() {
  pthread_mutex_init(&m_live_mutex, nullptr);
  m_end_event.reset();
  log_line(MC_LOG_INFO, "]create", 0, false);
}

MC_Thread::~MC_Thread() {
  // A body still running would touch this object after its end: ask it to
  // stop and wait until it has ended (a cancelled one ends at its next
  // cancellation point).
  m_stop.store(true, std::memory_order_release);
  pthread_mutex_lock(&m_live_mutex);
  while (m_live != 0) m_live_cond.Wait(&m_live_mutex);
  pthread_mutex_unlock(&m_live_mutex);
  join_ended_body();
  pthread_mutex_destroy(&m_live_mutex);
  m_has_handle.store(false);
}

// The body has returned (or is returning): wait until its thread is gone,
// per-thread state freed, so that nothing of it runs once the owner goes
// on. On the thread itself it can only be let go.
void MC_Thread::join_ended_body() {
  if (!m_join_pending.exchange(false)) return;
  if (pthread_equal(m_thread_handle, pthread_self())) {
    pthread_detach(m_thread_handle);
    return;
  }
  const int ret = pthread_join(m_thread_handle, nullptr);
  MC_ASSERT(ret == 0);
}

// A thread that is not waited for (cancelled, or stopping itself) frees
// itself when it ends.
void MC_Thread::let_go() {
  if (m_join_pending.exchange(false)) pthread_detach(m_thread_handle);
}

void MC_Thread::log_line(int32_t level, const char* text, int64_t value, bool with_value) {
  MC_Log_Line line(MC_LOG_MODULE_NORMAL, level, "MC_Thread", __FILE__, __LINE__);
  line << "[MC_Thread_" << static_cast<unsigned short>(reinterpret_cast<uintptr_t>(this)) << text;
  if (with_value) line << static_cast<long long>(value);
}

bool MC_Thread::create() {
  MC_ASSERT_TEXT(!m_has_handle.load(), "m_thread_handle == (THREAD_HANDLE)NULL");
  // A previous body that ended on its own is waited for; one still running
  // (a create without stop) is let go as before.
  if (m_has_handle.load()) {
    let_go();
  } else {
    join_ended_body();
  }
  m_stop.store(false, std::memory_order_release);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Joinable: a stop that saw the body end also waits for the thread's own
  // end (its per-thread state, the crypto library's among it, is freed
  // there), so no thread of the conference outlives the stop of its owner.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  // Linux threads are all of system scope: the process scope is refused
  // (ENOTSUP) and the thread keeps the system scope.
  if (pthread_attr_setscope(&attr, PTHREAD_SCOPE_PROCESS) != 0) {
    MC_ASSERT_TEXT(false, "pthread_attr_setscope(PTHREAD_SCOPE_PROCESS) == 0");
  }
  // Cleared before the thread exists: a reset wakes a waiter, so a body
  // clearing it at its start would end a stop() that is already waiting
  // before the body ran, and the owner could be destroyed under it.
  m_end_event.reset();
  pthread_mutex_lock(&m_live_mutex);
  ++m_live;
  pthread_mutex_unlock(&m_live_mutex);
  pthread_t handle{};
  const int ret = pthread_create(&handle, &attr, &MC_Thread::thread_proc, this);
  const int saved_errno = errno;
  pthread_attr_destroy(&attr);
  if (ret != 0) {
    pthread_mutex_lock(&m_live_mutex);
    --m_live;
    pthread_mutex_unlock(&m_live_mutex);
    m_has_handle.store(false);
    MC_Log_Line line(MC_LOG_MODULE_NORMAL, MC_LOG_INFO, "create", __FILE__, __LINE__);
    line << "[MC_Thread_" << static_cast<unsigned short>(reinterpret_cast<uintptr_t>(this))
         << "]pthread_create is failed. ret=" << ret << ", errno=" << saved_errno;
    return false;
  }
  m_thread_handle = handle;
  m_join_pending.store(true);
  m_has_handle.store(true);
  return true;
}

void* MC_Thread::thread_proc(void* param) {
  if (param == nullptr) {
    MC_ASSERT_TEXT(false, "param");
    return nullptr;
  }
  MC_Thread* self = static_cast<MC_Thread*>(param);
  int old_type = 0;
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &old_type);
  self->m_body_thread.store(pthread_self());
  self->log_line(MC_LOG_INFO, "]run start", 0, false);
  char kernel_name[kThreadKernelNameBytes + 1] = {};
  if (self->m_thread_name[0] != '\0') {
    (void)strncpy_s(kernel_name, sizeof(kernel_name), self->m_thread_name, kThreadKernelNameBytes);
  } else {
    (void)snprintf(kernel_name, sizeof(kernel_name), "CONF_%p", param);
  }
  pthread_setname_np(pthread_self(), kernel_name);
  // The end work also runs when the body is cancelled: glibc unwinds the
  // thread's frames for a cancellation, and nothing here catches that.
  pthread_cleanup_push(&MC_Thread::thread_end, self);
  self->thread_run();
  pthread_cleanup_pop(1);
  return nullptr;
}

void MC_Thread::thread_end(void* param) {
  MC_Thread* self = static_cast<MC_Thread*>(param);
  self->m_has_handle.store(false);
  self->m_body_thread.store(pthread_t{});
  self->m_end_event.set();
  self->log_line(MC_LOG_INFO, "]run finsh", 0, false);
  // Last touch of the object: the destructor may run once m_live is 0.
  pthread_mutex_lock(&self->m_live_mutex);
  --self->m_live;
  self->m_live_cond.Broadcast();
  pthread_mutex_unlock(&self->m_live_mutex);
}

bool MC_Thread::stop(uint32_t time_out) {
  if (m_stop.load(std::memory_order_acquire)) {
    log_line(MC_LOG_WARNING, "]has been stopped, time_out=", time_out, true);
    return false;
  }
  if (pthread_equal(m_body_thread.load(), pthread_self())) {
    log_line(MC_LOG_WARNING, "]stop self thread", 0, false);
    m_stop.store(true, std::memory_order_release);
    let_go();
    return false;
  }
  log_line(MC_LOG_INFO, "]stop time_out=", time_out, true);
  m_stop.store(true, std::memory_order_release);
  if (!m_has_handle.load()) {
    join_ended_body();  // a body that returned on its own
    return false;
  }
  bool result = true;
  if (m_end_event.wait(time_out) == 0) {
    log_line(MC_LOG_WARNING, "]stop time out, time_out =", time_out, true);
    pthread_cancel(m_thread_handle);
    let_go();
    result = false;
  } else {
    join_ended_body();
  }
  m_has_handle.store(false);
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
