#include "support/thread/rtc_event.h"

#include <errno.h>

#include <new>

namespace rtc_thread {

Event::Event(EventRelease release, EventTime time) : release_(release), time_(time) {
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
  // A waiter asleep now is woken to work: it holds the hand-over until it
  // waits again.
  if (time_ == kProcessTime && waiters_ > 0 && state_ != kSignaled) handOvers_.Posted();
  state_ = kSignaled;
  ++generation_;
  pthread_cond_broadcast(&cond_);
  pthread_mutex_unlock(&mutex_);
  return true;
}

bool Event::Reset() {
  if (pthread_mutex_lock(&mutex_) != 0) return false;
  if (state_ == kSignaled) platform::os::HandOverCount::Served(handOvers_.Take());
  state_ = kNotSignaled;
  pthread_mutex_unlock(&mutex_);
  return true;
}

bool Event::ResetAndWakeOne() {
  if (pthread_mutex_lock(&mutex_) != 0) return false;
  if (state_ == kSignaled) platform::os::HandOverCount::Served(handOvers_.Take());
  state_ = kNotSignaled;
  // Only a thread asleep now is woken: with nobody waiting, nothing is left
  // for a later Wait.
  if (waiters_ > wakes_) {
    ++wakes_;
    if (time_ == kProcessTime) handOvers_.Posted();
    pthread_cond_broadcast(&cond_);
  }
  pthread_mutex_unlock(&mutex_);
  return true;
}

WaitResult Event::Wait(uint32_t maxMs) {
  if (time_ == kRealTime) return WaitReal(maxMs);
  if (maxMs == kWaitForever) return WaitUntil(platform::os::kClockNoDeadline);
  return WaitUntil(platform::os::ClockDeadlineAfterMs(maxMs));
}

WaitResult Event::WaitUntil(int64_t deadlineUs) {
  if (pthread_mutex_lock(&mutex_) != 0) return kWaitError;
  const uint64_t generation = generation_;
  // Released by the signal itself, or (kReleaseAll) by any Set made while
  // this thread waited; a spurious wake-up of the condition is neither.
  struct Released {
    Event* self;
    uint64_t generation;
    bool operator()() const {
      return self->state_ == kSignaled || self->wakes_ > 0 ||
             (self->release_ == kReleaseAll && generation != self->generation_);
    }
  } released{this, generation};
  ++waiters_;
  platform::os::ClockWaitUntilUs(
      &mutex_, &cond_, deadlineUs,
      [](void* p) { return (*static_cast<Released*>(p))(); }, &released);
  --waiters_;
  if (!released()) {
    pthread_mutex_unlock(&mutex_);
    return kWaitTimeout;
  }
  if (state_ != kSignaled && wakes_ > 0) --wakes_;
  // A wake-up meant for a thread that waited then is not kept for later
  // waits once every such thread has gone.
  if (wakes_ > waiters_) wakes_ = waiters_;
  platform::os::HoldHandOvers(handOvers_.Take());
  state_ = kNotSignaled;
  pthread_mutex_unlock(&mutex_);
  return kWaitSignaled;
}

WaitResult Event::WaitReal(uint32_t maxMs) {
  const struct timespec deadline = MonotonicDeadline(maxMs == kWaitForever ? 0 : maxMs);
  if (pthread_mutex_lock(&mutex_) != 0) return kWaitError;
  const uint64_t generation = generation_;
  auto released = [&] {
    return state_ == kSignaled || wakes_ > 0 ||
           (release_ == kReleaseAll && generation != generation_);
  };
  ++waiters_;
  int waited = 0;
  while (!released() && waited != ETIMEDOUT) {
    waited = maxMs == kWaitForever ? pthread_cond_wait(&cond_, &mutex_)
                                   : pthread_cond_timedwait(&cond_, &mutex_, &deadline);
    if (waited != 0 && waited != ETIMEDOUT) break;
  }
  --waiters_;
  if (!released()) {
    pthread_mutex_unlock(&mutex_);
    return waited == ETIMEDOUT || waited == 0 ? kWaitTimeout : kWaitError;
  }
  if (state_ != kSignaled && wakes_ > 0) --wakes_;
  if (wakes_ > waiters_) wakes_ = waiters_;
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
      timeBaseUs_ = -1;
      ++restarts_;
    }
    pthread_mutex_unlock(&timerWake_->mutex_);
    if (restarted) timerWake_->Set();
    return restarted;
  }
  timerWake_ = new (std::nothrow) Event(kReleaseOne);
  if (timerWake_ == nullptr) return false;
  periodic_ = periodic;
  periodMs_ = timeMs;
  timeBaseUs_ = -1;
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
  if (timeBaseUs_ < 0) {
    timeBaseUs_ = platform::os::ClockNowUs();
    count_ = 1;
  } else {
    ++count_;
  }
  const int64_t deadlineUs =
      timeBaseUs_ + static_cast<int64_t>(count_) * static_cast<int64_t>(periodMs_) * 1000;
  const bool periodic = periodic_;
  const uint32_t count = count_;
  const uint32_t restarts = restarts_;
  pthread_mutex_unlock(&wake->mutex_);
  // A Set of `wake` is a restart or a stop: the next call begins a new
  // schedule (or the thread ends).
  const WaitResult result = wake->WaitUntil(deadlineUs);
  if (result == kWaitError) return false;
  if (result == kWaitTimeout && (periodic || count == 1)) Set();
  if (result == kWaitSignaled) {
    // A restart made after this step read the schedule but before its wait
    // began wakes it for a schedule it already follows: the next step waits
    // for the same deadline again instead of counting past it (a one-shot
    // timer would never fire).
    if (pthread_mutex_lock(&wake->mutex_) != 0) return false;
    if (restarts_ == restarts && count_ == count) count_ = count - 1;
    pthread_mutex_unlock(&wake->mutex_);
  }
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
  timeBaseUs_ = -1;
  count_ = 0;
  return true;
}

}  // namespace rtc_thread
