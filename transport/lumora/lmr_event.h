// Auto-reset events of the video network layer, with an optional timer.
//
// An event is set by one thread and consumed by the first waiter that sees
// it. StartTimer adds a thread ("OXE_event_timer_thread") that sets the
// event every period (periodic) or once per start or restart (one-shot);
// a periodic timer fires at start + k x period, without drift.
#ifndef TRANSPORT_LUMORA_LMR_EVENT_H
#define TRANSPORT_LUMORA_LMR_EVENT_H

#include <pthread.h>
#include <time.h>

#include <cstdint>

namespace Lumora {

class ThreadWrapper;

// Results of EventWrapper::Wait.
enum EventTypeWrapper : int32_t {
  kEventSignaled = 1,
  kEventError = 2,
  kEventTimeout = 3,
};

// Wait without limit.
constexpr uint32_t kEventInfinite = 0xFFFFFFFFu;

class EventWrapper {
 public:
  // A new, not signalled event, or null.
  static EventWrapper* Create();

  // Stops a running timer first.
  virtual ~EventWrapper() = default;
  // Signals the event and wakes the waiters; false when the mutex fails.
  virtual bool Set() = 0;
  // Clears a pending signal; false when the mutex fails.
  virtual bool Reset() = 0;
  // Waits up to `maxTimeMs` (kEventInfinite: no limit) for the event and
  // consumes the signal: kEventSignaled, kEventTimeout or kEventError.
  virtual int32_t Wait(uint32_t maxTimeMs) = 0;
  // Starts the timer. With a timer running: a periodic one answers false and
  // keeps its period; a one-shot one restarts with `timeMs` (the `periodic`
  // argument is then not used) and answers true.
  virtual bool StartTimer(bool periodic, uint32_t timeMs) = 0;
  // Stops the timer thread; false (thread kept) when it does not end.
  virtual bool StopTimer() = 0;
};

class EventLinux : public EventWrapper {
 public:
  EventLinux() = default;
  ~EventLinux() override;
  EventLinux(const EventLinux&) = delete;
  EventLinux& operator=(const EventLinux&) = delete;

  // Creates the mutex and the condition; false when either fails.
  bool Construct();

  bool Set() override;
  bool Reset() override;
  int32_t Wait(uint32_t maxTimeMs) override;
  bool StartTimer(bool periodic, uint32_t timeMs) override;
  bool StopTimer() override;

 private:
  enum State : int32_t { kSignaled = 1, kNotSignaled = 2 };

  static bool TimerThreadRun(void* event);
  // One timer period; false ends the timer thread.
  bool TimerStep();

  pthread_mutex_t mutex_;
  pthread_cond_t condition_;
  bool mutexReady_ = false;
  bool conditionReady_ = false;
  State state_ = kNotSignaled;  // under mutex_

  ThreadWrapper* timerThread_ = nullptr;
  EventLinux* timerEvent_ = nullptr;
  // The timer's schedule, under timerEvent_'s mutex (the timer thread reads
  // it while a restart may rewrite it).
  bool periodic_ = false;
  uint32_t periodMs_ = 0;
  struct timespec timeBase_ = {};
  uint32_t count_ = 0;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_EVENT_H
