#include "transport/lumora/lmr_event.h"

#include <errno.h>

#include <new>

#include "transport/lumora/lmr_thread.h"

namespace Lumora {

namespace {

constexpr long kNsPerSecond = 1000000000L;

// Waits use the monotonic clock, so a wall-clock step neither fires a timer
// early nor holds it back.
struct timespec MonotonicNow() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

struct timespec AddMs(struct timespec base, uint64_t ms) {
  base.tv_sec += static_cast<time_t>(ms / 1000);
  base.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (base.tv_nsec >= kNsPerSecond) {
    base.tv_sec += 1;
    base.tv_nsec -= kNsPerSecond;
  }
  return base;
}

bool IsZero(const struct timespec& t) { return t.tv_sec == 0 && t.tv_nsec == 0; }

}  // namespace

EventWrapper* EventWrapper::Create() {
  EventLinux* event = new (std::nothrow) EventLinux();
  if (event == nullptr) {
    return nullptr;
  }
  if (!event->Construct()) {
    delete event;
    return nullptr;
  }
  return event;
}

bool EventLinux::Construct() {
  if (pthread_mutex_init(&mutex_, nullptr) != 0) {
    return false;
  }
  mutexReady_ = true;
  pthread_condattr_t attributes;
  if (pthread_condattr_init(&attributes) != 0) {
    return false;
  }
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  conditionReady_ = pthread_cond_init(&condition_, &attributes) == 0;
  pthread_condattr_destroy(&attributes);
  return conditionReady_;
}

EventLinux::~EventLinux() {
  StopTimer();
  if (conditionReady_) {
    pthread_cond_destroy(&condition_);
  }
  if (mutexReady_) {
    pthread_mutex_destroy(&mutex_);
  }
}

bool EventLinux::Set() {
  if (pthread_mutex_lock(&mutex_) != 0) {
    return false;
  }
  state_ = kSignaled;
  pthread_cond_broadcast(&condition_);
  pthread_mutex_unlock(&mutex_);
  return true;
}

bool EventLinux::Reset() {
  if (pthread_mutex_lock(&mutex_) != 0) {
    return false;
  }
  state_ = kNotSignaled;
  pthread_mutex_unlock(&mutex_);
  return true;
}

int32_t EventLinux::Wait(uint32_t maxTimeMs) {
  if (pthread_mutex_lock(&mutex_) != 0) {
    return kEventError;
  }
  const struct timespec deadline = AddMs(MonotonicNow(), maxTimeMs);
  // Loop over spurious wake-ups and over signals another waiter consumed
  // first: only a signal seen under the mutex ends the wait.
  while (state_ == kNotSignaled) {
    int result = maxTimeMs == kEventInfinite
                     ? pthread_cond_wait(&condition_, &mutex_)
                     : pthread_cond_timedwait(&condition_, &mutex_, &deadline);
    if (result == ETIMEDOUT && state_ == kNotSignaled) {
      pthread_mutex_unlock(&mutex_);
      return kEventTimeout;
    }
    if (result != 0 && result != ETIMEDOUT) {
      pthread_mutex_unlock(&mutex_);
      return kEventError;
    }
  }
  state_ = kNotSignaled;
  pthread_mutex_unlock(&mutex_);
  return kEventSignaled;
}

bool EventLinux::StartTimer(bool periodic, uint32_t timeMs) {
  if (timerThread_ != nullptr) {
    if (pthread_mutex_lock(&timerEvent_->mutex_) != 0) {
      return false;
    }
    bool restarted = !periodic_;
    if (restarted) {
      periodMs_ = timeMs;
      timeBase_ = {};
      timerEvent_->state_ = kSignaled;
      pthread_cond_broadcast(&timerEvent_->condition_);
    }
    pthread_mutex_unlock(&timerEvent_->mutex_);
    return restarted;
  }
  timerEvent_ = static_cast<EventLinux*>(EventWrapper::Create());
  if (timerEvent_ == nullptr) {
    return false;
  }
  periodic_ = periodic;
  periodMs_ = timeMs;
  timeBase_ = {};
  count_ = 0;
  timerThread_ = ThreadWrapper::CreateThread(&EventLinux::TimerThreadRun, this,
                                             kRealtimePriority, "OXE_event_timer_thread");
  if (timerThread_ == nullptr) {
    delete timerEvent_;
    timerEvent_ = nullptr;
    return false;
  }
  return timerThread_->Start();
}

bool EventLinux::TimerThreadRun(void* event) {
  return static_cast<EventLinux*>(event)->TimerStep();
}

bool EventLinux::TimerStep() {
  EventLinux* wake = timerEvent_;
  if (pthread_mutex_lock(&wake->mutex_) != 0) {
    return false;
  }
  if (wake->state_ == kSignaled) {
    // A restart or a stop: begin a new schedule on the next call.
    wake->state_ = kNotSignaled;
    pthread_mutex_unlock(&wake->mutex_);
    return true;
  }
  if (IsZero(timeBase_)) {
    timeBase_ = MonotonicNow();
    count_ = 1;
  } else {
    ++count_;
  }
  const struct timespec deadline =
      AddMs(timeBase_, static_cast<uint64_t>(count_) * periodMs_);
  int result = 0;
  while (wake->state_ == kNotSignaled && result == 0) {
    result = pthread_cond_timedwait(&wake->condition_, &wake->mutex_, &deadline);
  }
  const bool restarted = wake->state_ == kSignaled;
  wake->state_ = kNotSignaled;
  const bool fire = !restarted && result == ETIMEDOUT && (periodic_ || count_ == 1);
  pthread_mutex_unlock(&wake->mutex_);
  if (!restarted && result != 0 && result != ETIMEDOUT) {
    return false;
  }
  if (fire) {
    Set();
  }
  return true;
}

bool EventLinux::StopTimer() {
  if (timerThread_ == nullptr) {
    return true;
  }
  timerThread_->SetNotAlive();
  timerEvent_->Set();
  if (!timerThread_->Stop()) {
    return false;
  }
  delete timerThread_;
  timerThread_ = nullptr;
  delete timerEvent_;
  timerEvent_ = nullptr;
  timeBase_ = {};
  count_ = 0;
  return true;
}

}  // namespace Lumora
