// Locks, events and threads of the data conference: the names the
// conference's code uses, over the product's one thread family
// (support/thread/).
//
// MC_Critical_Section: a recursive lock (the holder may take it again and
// releases it as often). MC_Lock_Guard holds one for a scope.
//
// MC_Event: a one-shot event. set wakes one waiter; reset clears the flag
// and wakes a thread waiting at that moment (it returns 1); a wait consumes
// the flag. Waits are timed on the monotonic clock, also in step mode (the
// conference's threads run in real time beside the step driver), so a step
// of the wall clock neither ends nor stretches a wait.
//
// MC_Thread: the base of every thread of the data conference. The subclass
// body (thread_run) runs until it sees the stop flag; stop waits a bounded
// time for the body to end. A body that ends is also waited for to the end
// of its thread (by stop, the next create or the destructor), so its
// per-thread state is freed before the owner goes on. A body that is late
// (still working when stop's time is up) is reported and left to finish its
// work, never cancelled: it ends at its next look at the stop flag, and the
// next create or the destructor waits for it. Thread names are
// "MEETING_<name>" (31 characters kept for log lines; the kernel keeps the
// first 15 bytes) or "CONF_<address>" when unnamed.
#ifndef DATACONF_MCS_MC_THREAD_H
#define DATACONF_MCS_MC_THREAD_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "dataconf/mcs/mc_result.h"
#include "support/thread/rtc_event.h"
#include "support/thread/rtc_lock.h"
#include "support/thread/rtc_thread.h"

class MC_Critical_Section {
 public:
  MC_Critical_Section();
  virtual ~MC_Critical_Section();
  MC_Critical_Section(const MC_Critical_Section&) = delete;
  MC_Critical_Section& operator=(const MC_Critical_Section&) = delete;

  virtual void lock();
  virtual void unlock();
  // True when the lock was free (or held by this thread) and is now held.
  virtual bool try_lock();

 private:
  rtc_thread::RecursiveMutex m_mutex;
};

class MC_Lock_Guard {
 public:
  explicit MC_Lock_Guard(MC_Critical_Section& lock) : m_lock(lock) { m_lock.lock(); }
  ~MC_Lock_Guard() { m_lock.unlock(); }
  MC_Lock_Guard(const MC_Lock_Guard&) = delete;
  MC_Lock_Guard& operator=(const MC_Lock_Guard&) = delete;

 private:
  MC_Critical_Section& m_lock;
};

class MC_Event {
 public:
  MC_Event() = default;
  virtual ~MC_Event() = default;
  MC_Event(const MC_Event&) = delete;
  MC_Event& operator=(const MC_Event&) = delete;

  void set();
  void reset();
  // 1 when signalled (or woken by reset), 0 on time-out; MC_INFINITE waits
  // without limit. The flag is clear on return.
  int wait(uint32_t ms);

 private:
  rtc_thread::Event m_event{rtc_thread::kReleaseOne, rtc_thread::kRealTime};
};

constexpr uint32_t MC_THREAD_NAME_SIZE = 32;

class MC_Thread {
 public:
  MC_Thread();
  // Waits until a body still running has ended (asking it to stop first).
  virtual ~MC_Thread();
  MC_Thread(const MC_Thread&) = delete;
  MC_Thread& operator=(const MC_Thread&) = delete;

  // Starts the body on a new thread; true when it started. The body of an
  // earlier create is waited for first, up to the thread family's stop
  // bound; false when it still runs then (a second body on one object
  // would share its stop flag and state).
  bool create();
  // Asks the body to end and waits up to `time_out` ms; true when it ended
  // in time, and then its thread is gone too. On time-out the late body is
  // reported and left to finish (never cancelled) and the result is false.
  // False at once when already stopped or when called from the body itself.
  virtual bool stop(uint32_t time_out);
  // "MEETING_<name>", at most 31 characters; takes effect at the next create.
  void SetThreadName(const char* name);
  const char* thread_name() const { return m_thread_name; }
  // True once stop was asked (or before the first create): the body polls it.
  bool is_stop_requested() const { return m_stop.load(std::memory_order_acquire); }

  // Runs the body once on the calling thread (the new thread's work).
  static void* thread_proc(void* param);

 protected:
  virtual void thread_run() = 0;

 private:
  static bool run_once(void* self);
  // Waits for the thread of an ended (or late, asked to stop) body and
  // frees it; false when it is still running after the family's bound.
  bool join_thread();
  void log_line(int32_t level, const char* text, int64_t value, bool with_value);

  // The thread of the last create, null before it or once waited for.
  rtc_thread::Thread* m_thread = nullptr;
  // A body was started and has not returned yet.
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stop{true};
  std::atomic<pthread_t> m_body_thread{};
  MC_Event m_end_event;
  char m_thread_name[MC_THREAD_NAME_SIZE] = {};
};

#endif  // DATACONF_MCS_MC_THREAD_H
