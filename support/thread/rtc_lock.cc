/*
 * Wraps POSIX mutexes, read-write locks and conditions, and supplies the deadline arithmetic for
 * waits on the monotonic clock. Both public condition waits go through WaitUntil, which sleeps on
 * the process clock until the wake generation differs from the one it noted or the deadline
 * passes. Signal and Broadcast notify that wake count as well as the POSIX condition.
 */
#include "support/thread/rtc_lock.h"

#include <errno.h>
#include <time.h>

#include "platform/os/step_clock.h"

namespace rtc_thread {

namespace {
constexpr long kLockNsPerSecond = 1000000000L;
}  // namespace

struct timespec AddMs(struct timespec base, uint64_t ms) {
  base.tv_sec += static_cast<time_t>(ms / 1000);
  base.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  // One carry is enough for a normalised base, since less than a second is added here: 5 s
  // 900000000 ns plus 1200 ms gives 6 s 1100000000 ns, then 7 s 100000000 ns.
  if (base.tv_nsec >= kLockNsPerSecond) {
    base.tv_sec += 1;
    base.tv_nsec -= kLockNsPerSecond;
  }
  return base;
}

struct timespec MonotonicDeadline(uint64_t ms) {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return AddMs(now, ms);
}

void InitMonotonicCondition(pthread_cond_t* cond) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Must match the clock MonotonicDeadline reads; the default real-time clock would measure those
  // deadlines against another epoch.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(cond, &attr);
  pthread_condattr_destroy(&attr);
}

RecursiveMutex::RecursiveMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
}

RecursiveMutex::~RecursiveMutex() { pthread_mutex_destroy(&mutex_); }

void RecursiveMutex::Lock() { pthread_mutex_lock(&mutex_); }

bool RecursiveMutex::TryLock() { return pthread_mutex_trylock(&mutex_) == 0; }

void RecursiveMutex::Unlock() { pthread_mutex_unlock(&mutex_); }

RwLock::RwLock() { pthread_rwlock_init(&lock_, nullptr); }

RwLock::~RwLock() { pthread_rwlock_destroy(&lock_); }

void RwLock::LockShared() { pthread_rwlock_rdlock(&lock_); }

void RwLock::UnlockShared() { pthread_rwlock_unlock(&lock_); }

void RwLock::LockExclusive() { pthread_rwlock_wrlock(&lock_); }

void RwLock::UnlockExclusive() { pthread_rwlock_unlock(&lock_); }

ConditionVariable::ConditionVariable() { InitMonotonicCondition(&cond_); }

ConditionVariable::~ConditionVariable() { pthread_cond_destroy(&cond_); }

void ConditionVariable::Wait(pthread_mutex_t* mutex) {
  WaitUntil(mutex, platform::os::kClockNoDeadline);
}

bool ConditionVariable::WaitFor(pthread_mutex_t* mutex, uint32_t maxMs) {
  // Taken as a plain number, kWaitForever would be a deadline about 49.7 days away.
  if (maxMs == kWaitForever) return WaitUntil(mutex, platform::os::kClockNoDeadline);
  return WaitUntil(mutex, platform::os::ClockDeadlineAfterMs(maxMs));
}

bool ConditionVariable::WaitUntil(pthread_mutex_t* mutex, int64_t deadlineUs) {
  // One wake-up (a Signal, a Broadcast, or the deadline) ends the wait, as
  // pthread_cond_timedwait would; the caller checks its own condition.
  struct Woken {
    platform::os::WakeCount* wakes;
    uint64_t generation;
  } woken{&wakes_, wakes_.Sleep()};
  const bool signalled = platform::os::ClockWaitUntilUs(
      mutex, &cond_, deadlineUs,
      [](void* p) {
        const Woken* w = static_cast<const Woken*>(p);
        return w->wakes->Generation() != w->generation;
      },
      &woken);
  wakes_.Leave(woken.generation);
  // A wake-up without a signal but before the deadline also answers true, so true never proves the
  // caller's condition holds.
  return signalled || platform::os::ClockNowUs() < deadlineUs;
}

void ConditionVariable::Signal() {
  // Notify comes first because a woken sleeper checks the generation, not the POSIX signal.
  wakes_.Notify();
  pthread_cond_signal(&cond_);
}

void ConditionVariable::Broadcast() {
  wakes_.Notify();
  pthread_cond_broadcast(&cond_);
}

}  // namespace rtc_thread
