// Locks of the whole product: a recursive mutex, a read-write lock, a
// condition variable over the recursive mutex, and scoped holds for each.
//
// Every layer's lock classes (the transport's, the video network layer's,
// the engine's wrappers, the media layer's) are names over these, so there
// is one implementation to reason about and to run under the sanitizers.
// All may be used from any thread. None of them logs.
#ifndef SUPPORT_THREAD_RTC_LOCK_H
#define SUPPORT_THREAD_RTC_LOCK_H

#include <pthread.h>

#include <cstdint>

#include "platform/os/wake_count.h"

namespace rtc_thread {

// Wait without limit (condition variables, events, latches).
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// A recursive mutex: the thread that holds it may take it again and
// releases it as often.
class RecursiveMutex {
 public:
  RecursiveMutex();
  ~RecursiveMutex();
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void Lock();
  // Takes the mutex only when that needs no wait; true when taken (release
  // it with Unlock as usual).
  bool TryLock();
  void Unlock();
  // The same, named so that the standard scoped locks can hold it.
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  // For condition variables that sleep on this mutex.
  pthread_mutex_t* native() { return &mutex_; }

 private:
  pthread_mutex_t mutex_;
};

// A read-write lock with default attributes. Not recursive: a thread that
// holds either side must not take either side again.
class RwLock {
 public:
  RwLock();
  ~RwLock();
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void LockShared();
  void UnlockShared();
  void LockExclusive();
  void UnlockExclusive();

 private:
  pthread_rwlock_t lock_;
};

// A condition variable whose timed waits follow the process clock
// (platform/os/step_clock.h): the monotonic clock, so a step of the wall
// clock neither ends a wait early nor stretches it, or virtual time in step
// mode, where a Signal or Broadcast that wakes a sleeper counts as a
// hand-over the sleeper holds until it waits again (signalled with the
// mutex held or not: the count stays exact).
class ConditionVariable {
 public:
  ConditionVariable();
  ~ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // `mutex` is held once by the caller; it is released while sleeping.
  void Wait(RecursiveMutex& mutex) { Wait(mutex.native()); }
  void Wait(pthread_mutex_t* mutex);
  // As Wait, at most `maxMs` (kWaitForever: no limit); false only on time-out.
  bool WaitFor(RecursiveMutex& mutex, uint32_t maxMs) { return WaitFor(mutex.native(), maxMs); }
  bool WaitFor(pthread_mutex_t* mutex, uint32_t maxMs);
  void Signal();
  void Broadcast();

 private:
  bool WaitUntil(pthread_mutex_t* mutex, int64_t deadlineUs);

  pthread_cond_t cond_;
  platform::os::WakeCount wakes_;
};

// How a hold takes and releases each kind of lock.
template <typename Mutex>
inline void AcquireLock(Mutex* mutex) {
  mutex->Lock();
}
template <typename Mutex>
inline void ReleaseLock(Mutex* mutex) {
  mutex->Unlock();
}
// A plain POSIX mutex (code that keeps its mutex beside a POSIX condition
// in a shared record).
inline void AcquireLock(pthread_mutex_t* mutex) { pthread_mutex_lock(mutex); }
inline void ReleaseLock(pthread_mutex_t* mutex) { pthread_mutex_unlock(mutex); }

// Holds a lock (anything with Lock/Unlock, or a POSIX mutex) for a scope; a
// null lock holds nothing.
template <typename Mutex>
class LockHold {
 public:
  explicit LockHold(Mutex* mutex) : mutex_(mutex) {
    if (mutex_ != nullptr) AcquireLock(mutex_);
  }
  ~LockHold() {
    if (mutex_ != nullptr) ReleaseLock(mutex_);
  }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;

 private:
  Mutex* mutex_;
};

using PthreadMutexHold = LockHold<pthread_mutex_t>;

// Holds an RwLock shared or exclusively for a scope.
template <bool kExclusive>
class RwHold {
 public:
  explicit RwHold(RwLock& lock) : lock_(lock) {
    if (kExclusive) {
      lock_.LockExclusive();
    } else {
      lock_.LockShared();
    }
  }
  ~RwHold() {
    if (kExclusive) {
      lock_.UnlockExclusive();
    } else {
      lock_.UnlockShared();
    }
  }
  RwHold(const RwHold&) = delete;
  RwHold& operator=(const RwHold&) = delete;

 private:
  RwLock& lock_;
};

using SharedHold = RwHold<false>;
using ExclusiveHold = RwHold<true>;

// `base` plus `ms`, normalised.
struct timespec AddMs(struct timespec base, uint64_t ms);
// Absolute monotonic deadline `ms` from now (for pthread condition waits
// on a condition created with InitMonotonicCondition).
struct timespec MonotonicDeadline(uint64_t ms);
// Initialises `cond` to time its waits on the monotonic clock.
void InitMonotonicCondition(pthread_cond_t* cond);

}  // namespace rtc_thread

#endif  // SUPPORT_THREAD_RTC_LOCK_H
