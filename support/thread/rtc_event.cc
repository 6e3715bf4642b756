#include "support/thread/rtc_event.h"

#include <errno.h>

#include <new>

namespace rtc_thread {

namespace {

bool IsZeroTime(const struct timespec& t) { return t.tv_sec == 0 && t.tv_nsec == 0; }

}  // namespace

Event::Event(EventRelease release) : release_(release) {
  pthread_mutex_init(&mutex_, nullptr);
  InitMonotonicCondition(&cond_);
}

Event::~Event() {
  StopTimer();
  pthread_cond_destroy(&cond_);
  pthread_mutex_destroy(&mutex_);
}

bool Event::Set() {
  if (pthread_mutex_lock(&mutex_) != 0) return false;
  state_ = kSignaled;
  ++generation_;
  pthread_cond_broadcast(&cond_);
  pthread_mutex_unlock(&mutex_);
  return true;
}

bool Event::Reset() {
  if (pthread_mutex_lock(&mutex_) != 0) return false;
  state_ = kNotSignaled;
  pthread_mutex_unlock(&mutex_);
  return true;
}

WaitResult Event::Wait(uint32_t maxMs) {
  if (maxMs == kWaitForever) return WaitUntil(nullptr);
  const struct timespec deadline = MonotonicDeadline(maxMs);
  return WaitUntil(&deadline);
}

WaitResult Event::WaitUntil(const struct timespec* deadline) {
  if (pthread_mutex_lock(&mutex_) != 0) return kWaitError;
  const uint64_t generation = generation_;
  // Released by the signal itself, or (kReleaseAll) by any Set made while
  // this thread waited; a spurious wake-up of the condition is neither.
  auto released = [&] {
    return state_ == kSignaled || (release_ == kReleaseAll && generation != generation_);
  };
  int result = 0;
  ++waiters_;
  while (!released()) {
    result = deadline == nullptr ? pthread_cond_wait(&cond_, &mutex_)
                                 : pthread_cond_timedwait(&cond_, &mutex_, deadline);
    if (result != 0) break;
  }
  --waiters_;
  if (!released()) {
    pthread_mutex_unlock(&mutex_);
    return result == ETIMEDOUT ? kWaitTimeout : kWaitError;
  }
  state_ = kNotSignaled;
  pthread_mutex_unlock(&mutex_);
  return kWaitSignaled;
}

int Event::WaitersForTesting() {
  pthread_mutex_lock(&mutex_);
  const int waiters = waiters_;
  pthread_mutex_unlock(&mutex_);
  return waiters;
}

bool Event::StartTimer(bool periodic, uint32_t timeMs, const char* threadName,
                       const ThreadLog* log) {
  if (timerThread_ != nullptr) {
    if (pthread_mutex_lock(&timerWake_->mutex_) != 0) return false;
    const bool restarted = !periodic_;
    if (restarted) {
      periodMs_ = timeMs;
      timeBase_ = {};
      timerWake_->state_ = kSignaled;
      pthread_cond_broadcast(&timerWake_->cond_);
    }
    pthread_mutex_unlock(&timerWake_->mutex_);
    return restarted;
  }
  timerWake_ = new (std::nothrow) Event(kReleaseOne);
  if (timerWake_ == nullptr) return false;
  periodic_ = periodic;
  periodMs_ = timeMs;
  timeBase_ = {};
  count_ = 0;
  timerThread_ = new (std::nothrow) Thread(&Event::TimerRun, this, kRealtimePriority, threadName, log);
  if (timerThread_ == nullptr) {
    delete timerWake_;
    timerWake_ = nullptr;
    return false;
  }
  if (!timerThread_->Start()) {
    delete timerThread_;
    timerThread_ = nullptr;
    delete timerWake_;
    timerWake_ = nullptr;
    return false;
  }
  return true;
}

bool Event::TimerRun(void* event) { return static_cast<Event*>(event)->TimerStep(); }

bool Event::TimerStep() {
  Event* wake = timerWake_;
  if (pthread_mutex_lock(&wake->mutex_) != 0) return false;
  if (wake->state_ == kSignaled) {
    // A restart or a stop: begin a new schedule on the next call.
    wake->state_ = kNotSignaled;
    pthread_mutex_unlock(&wake->mutex_);
    return true;
  }
  if (IsZeroTime(timeBase_)) {
    clock_gettime(CLOCK_MONOTONIC, &timeBase_);
    count_ = 1;
  } else {
    ++count_;
  }
  const struct timespec deadline = AddMs(timeBase_, static_cast<uint64_t>(count_) * periodMs_);
  int result = 0;
  while (wake->state_ == kNotSignaled && result == 0) {
    result = pthread_cond_timedwait(&wake->cond_, &wake->mutex_, &deadline);
  }
  const bool restarted = wake->state_ == kSignaled;
  wake->state_ = kNotSignaled;
  const bool fire = !restarted && result == ETIMEDOUT && (periodic_ || count_ == 1);
  pthread_mutex_unlock(&wake->mutex_);
  if (!restarted && result != 0 && result != ETIMEDOUT) return false;
  if (fire) Set();
  return true;
}

bool Event::StopTimer() {
  if (timerThread_ == nullptr) return true;
  timerThread_->SetNotAlive();
  timerWake_->Set();
  if (!timerThread_->Stop()) return false;
  delete timerThread_;
  timerThread_ = nullptr;
  delete timerWake_;
  timerWake_ = nullptr;
  timeBase_ = {};
  count_ = 0;
  return true;
}

}  // namespace rtc_thread
