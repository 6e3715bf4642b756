#include "video_engine/system/event_linux.h"

#include <errno.h>

#include <new>

#include "video_engine/system/thread_wrapper.h"

namespace oxe_engine {
namespace {

constexpr long kNanosPerSecond = 1000000000L;
constexpr long kNanosPerMs = 1000000L;

timespec AddMs(timespec t, unsigned long ms) {
  t.tv_sec += static_cast<time_t>(ms / 1000);
  t.tv_nsec += static_cast<long>(ms % 1000) * kNanosPerMs;
  if (t.tv_nsec >= kNanosPerSecond) {
    t.tv_sec += 1;
    t.tv_nsec -= kNanosPerSecond;
  }
  return t;
}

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

EventLinux::EventLinux() = default;

bool EventLinux::Construct() {
  if (pthread_mutex_init(&mutex_, nullptr) != 0) {
    return false;
  }
  mutex_ready_ = true;
  if (pthread_cond_init(&cond_, nullptr) != 0) {
    return false;
  }
  cond_ready_ = true;
  return true;
}

EventLinux::~EventLinux() {
  StopTimer();
  if (cond_ready_) {
    pthread_cond_destroy(&cond_);
  }
  if (mutex_ready_) {
    pthread_mutex_destroy(&mutex_);
  }
}

bool EventLinux::Reset() {
  if (pthread_mutex_lock(&mutex_) != 0) {
    return false;
  }
  state_ = kDown;
  pthread_mutex_unlock(&mutex_);
  return true;
}

bool EventLinux::Set() {
  if (pthread_mutex_lock(&mutex_) != 0) {
    return false;
  }
  state_ = kUp;
  ++generation_;
  // Broadcast: every thread waiting at this moment is released.
  pthread_cond_broadcast(&cond_);
  pthread_mutex_unlock(&mutex_);
  return true;
}

EventTypeWrapper EventLinux::Wait(unsigned long max_time_ms) {
  if (max_time_ms == kEventInfinite) {
    return WaitLocked(nullptr);
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const timespec deadline = AddMs(now, max_time_ms);
  return WaitLocked(&deadline);
}

EventTypeWrapper EventLinux::WaitUntil(const timespec& deadline) {
  return WaitLocked(&deadline);
}

EventTypeWrapper EventLinux::WaitLocked(const timespec* deadline) {
  if (pthread_mutex_lock(&mutex_) != 0) {
    return kEventError;
  }
  // A waiter ends on a Set made while it waited (even when another waiter
  // already took the signal back down) or on its deadline; a spurious
  // wake-up of the condition is not a signal.
  const unsigned long generation = generation_;
  int result = 0;
  ++waiters_;
  while (state_ == kDown && generation == generation_) {
    result = deadline == nullptr
                 ? pthread_cond_wait(&cond_, &mutex_)
                 : pthread_cond_timedwait(&cond_, &mutex_, deadline);
    if (result != 0) {
      break;
    }
  }
  --waiters_;
  if (result != 0 && state_ == kDown && generation == generation_) {
    pthread_mutex_unlock(&mutex_);
    return result == ETIMEDOUT ? kEventTimeout : kEventError;
  }
  state_ = kDown;
  pthread_mutex_unlock(&mutex_);
  return kEventSignaled;
}

int EventLinux::WaitersForTesting() {
  pthread_mutex_lock(&mutex_);
  const int waiters = waiters_;
  pthread_mutex_unlock(&mutex_);
  return waiters;
}

bool EventLinux::StartTimer(bool periodic, unsigned long time_ms) {
  if (timer_thread_ != nullptr) {
    if (periodic_) {
      // A periodic timer runs until it is stopped.
      return false;
    }
    // Re-arm a one-shot timer: the timer thread recomputes its deadline
    // from now.
    pthread_mutex_lock(&mutex_);
    time_ms_ = time_ms;
    created_at_.tv_sec = 0;
    pthread_mutex_unlock(&mutex_);
    timer_event_->Set();
    return true;
  }
  timer_event_ = new (std::nothrow) EventLinux();
  if (timer_event_ == nullptr || !timer_event_->Construct()) {
    delete timer_event_;
    timer_event_ = nullptr;
    return false;
  }
  timer_thread_ = ThreadWrapper::Create(Run, this, kRealtimePriority,
                                        kEventTimerThreadName);
  if (timer_thread_ == nullptr) {
    delete timer_event_;
    timer_event_ = nullptr;
    return false;
  }
  pthread_mutex_lock(&mutex_);
  periodic_ = periodic;
  time_ms_ = time_ms;
  pthread_mutex_unlock(&mutex_);
  unsigned int id = 0;
  return timer_thread_->Start(id);
}

bool EventLinux::Run(void* obj) {
  return static_cast<EventLinux*>(obj)->Process();
}

bool EventLinux::Process() {
  // The owner re-arms a one-shot timer from its own thread: the timer fields
  // are read and written under the event's mutex.
  pthread_mutex_lock(&mutex_);
  if (created_at_.tv_sec == 0) {
    clock_gettime(CLOCK_REALTIME, &created_at_);
    count_ = 0;
  }
  ++count_;
  const unsigned long count = count_;
  // Deadlines count from the fixed start, so a periodic timer does not
  // drift with the time each cycle takes.
  const unsigned long long offset_ms =
      static_cast<unsigned long long>(time_ms_) * count;
  timespec deadline = created_at_;
  pthread_mutex_unlock(&mutex_);
  deadline.tv_sec += static_cast<time_t>(offset_ms / 1000);
  deadline.tv_nsec += static_cast<long>(offset_ms % 1000) * kNanosPerMs;
  while (deadline.tv_nsec >= kNanosPerSecond) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= kNanosPerSecond;
  }
  switch (timer_event_->WaitUntil(deadline)) {
    case kEventSignaled:
      return true;
    case kEventError:
      return false;
    case kEventTimeout:
      break;
  }
  if (periodic_ || count == 1) {
    Set();
  }
  return true;
}

bool EventLinux::StopTimer() {
  if (timer_thread_ == nullptr) {
    return true;
  }
  timer_thread_->SetNotAlive();
  timer_event_->Set();
  if (!timer_thread_->Stop()) {
    return false;
  }
  delete timer_thread_;
  timer_thread_ = nullptr;
  delete timer_event_;
  timer_event_ = nullptr;
  pthread_mutex_lock(&mutex_);
  created_at_.tv_sec = 0;
  created_at_.tv_nsec = 0;
  count_ = 0;
  pthread_mutex_unlock(&mutex_);
  return true;
}

}  // namespace oxe_engine
