// A count-down latch: threads wait until the count reaches zero. Tests use
// it to wait for another thread's progress with a bound, never for a
// number of scheduler rounds; product code may use it for one-time
// hand-overs (a thread that must have started before its owner goes on).
#ifndef SUPPORT_THREAD_RTC_LATCH_H
#define SUPPORT_THREAD_RTC_LATCH_H

#include <pthread.h>

#include <cstdint>

#include "support/thread/rtc_lock.h"

namespace rtc_thread {

class Latch {
 public:
  explicit Latch(uint32_t count = 1) : count_(count) { pthread_mutex_init(&mutex_, nullptr); }
  ~Latch() { pthread_mutex_destroy(&mutex_); }
  Latch(const Latch&) = delete;
  Latch& operator=(const Latch&) = delete;

  // Lowers the count by `n` (not below zero); at zero every waiter wakes.
  void CountDown(uint32_t n = 1) {
    PthreadMutexHold hold(&mutex_);
    count_ = n >= count_ ? 0 : count_ - n;
    if (count_ == 0) released_.Broadcast();
  }
  // Waits until the count is zero, at most `maxMs` (kWaitForever: no
  // limit); false when the time ran out first.
  bool Wait(uint32_t maxMs) {
    const struct timespec deadline = MonotonicDeadline(maxMs);
    PthreadMutexHold hold(&mutex_);
    while (count_ != 0) {
      if (maxMs == kWaitForever) {
        released_.Wait(&mutex_);
      } else if (!released_.WaitFor(&mutex_, RemainingMs(deadline))) {
        return count_ == 0;
      }
    }
    return true;
  }
  bool IsReleased() {
    PthreadMutexHold hold(&mutex_);
    return count_ == 0;
  }

 private:
  static uint32_t RemainingMs(const struct timespec& deadline) {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t left = (static_cast<int64_t>(deadline.tv_sec) - now.tv_sec) * 1000 +
                         (deadline.tv_nsec - now.tv_nsec) / 1000000;
    return left <= 0 ? 0 : static_cast<uint32_t>(left);
  }

  pthread_mutex_t mutex_;
  ConditionVariable released_;
  uint32_t count_;
};

}  // namespace rtc_thread

#endif  // SUPPORT_THREAD_RTC_LATCH_H
