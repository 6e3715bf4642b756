// Events of the whole product: a signal with a three-valued timed wait and
// an optional one-shot or periodic timer on a thread of its own whose every
// expiry sets the event.
//
// Two ways of releasing waiters, chosen at construction:
// - kReleaseOne: a Set is consumed by the first waiter that sees it (an
//   auto-reset event; the video network layer's);
// - kReleaseAll: a Set releases every thread waiting at that moment, even
//   when another already took the signal down (the video engine's).
// Either way a successful Wait leaves the event not signalled. Waits and
// timers follow the process clock (platform/os/step_clock.h): the monotonic
// clock, so a step of the wall clock neither fires a timer early nor holds it
// back, or virtual time in step mode, where a Set that wakes a waiter counts
// as a hand-over the waiter holds until it waits again; a periodic timer
// fires at start + k x period, without drift.
//
// Set, Reset and Wait may be called from any thread; StartTimer and
// StopTimer by the event's owner only, never concurrently.
#ifndef SUPPORT_THREAD_RTC_EVENT_H
#define SUPPORT_THREAD_RTC_EVENT_H

#include <pthread.h>
#include <time.h>

#include <cstdint>

#include "platform/os/step_clock.h"
#include "support/thread/rtc_lock.h"
#include "support/thread/rtc_thread.h"

namespace rtc_thread {

enum WaitResult : int32_t {
  kWaitSignaled = 1,
  kWaitError = 2,
  kWaitTimeout = 3,
};

enum EventRelease { kReleaseOne, kReleaseAll };

// What an event's timed waits follow. kRealTime: the monotonic clock even in
// step mode, and a Set is no hand-over, for threads that live outside the
// step driver's schedule (the data conference's, which sleep in real time).
enum EventTime { kProcessTime, kRealTime };

class Event {
 public:
  explicit Event(EventRelease release = kReleaseOne, EventTime time = kProcessTime);
  // Stops a running timer first.
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Signals the event and wakes the waiters; false when the mutex fails.
  bool Set();
  // Clears a pending signal; false when the mutex fails.
  bool Reset();
  // Clears a pending signal and wakes one thread waiting at this moment,
  // whose Wait answers kWaitSignaled (an owner calling a waiter back
  // without leaving a signal for later waits); false when the mutex fails.
  bool ResetAndWakeOne();
  // Waits up to `maxMs` (kWaitForever: no limit) for the signal.
  WaitResult Wait(uint32_t maxMs);
  // Starts the timer on a thread named `threadName` (its lines go to
  // `log`, which must outlive the timer; may be null). With a timer
  // running: a periodic one answers false and keeps its period; a one-shot
  // one restarts with `timeMs` counted from now (`periodic` is then not
  // used) and answers true.
  bool StartTimer(bool periodic, uint32_t timeMs, const char* threadName,
                  const ThreadLog* log = nullptr);
  // Stops the timer thread; false (timer kept) when it does not end.
  bool StopTimer();

  // Threads blocked in Wait right now (tests).
  int WaitersForTesting();

 private:
  enum State { kSignaled = 1, kNotSignaled = 2 };

  WaitResult WaitUntil(int64_t deadlineUs);
  // kRealTime: a plain timed wait on the monotonic clock.
  WaitResult WaitReal(uint32_t maxMs);
  static bool TimerRun(void* event);
  // One timer period; false ends the timer thread.
  bool TimerStep();

  const EventRelease release_;
  const EventTime time_;
  pthread_mutex_t mutex_;
  pthread_cond_t cond_;
  State state_ = kNotSignaled;  // under mutex_
  uint64_t generation_ = 0;     // Set calls, under mutex_
  int waiters_ = 0;             // under mutex_
  int wakes_ = 0;               // ResetAndWakeOne calls not yet taken, under mutex_
  platform::os::HandOverCount handOvers_;

  Thread* timerThread_ = nullptr;
  // Wakes the timer thread for a restart or a stop; its mutex guards the
  // schedule below, which a restart rewrites while the timer thread reads it.
  Event* timerWake_ = nullptr;
  bool periodic_ = false;
  uint32_t periodMs_ = 0;
  int64_t timeBaseUs_ = -1;  // -1: the next timer step starts a schedule
  uint32_t count_ = 0;
  uint32_t restarts_ = 0;  // restarts so far: tells a stale wake-up from a new one
};

}  // namespace rtc_thread

#endif  // SUPPORT_THREAD_RTC_EVENT_H
