// Engine events: a self-resetting signal with a three-valued wait, and an
// optional one-shot or periodic timer (its own thread,
// "OXE_event_timer_thread") whose every expiry sets the event. The owner
// waits on the event itself for the timer.
//
// Set wakes every thread waiting at that moment; a successful Wait leaves
// the event not signalled. StartTimer and StopTimer are called by the
// event's owner only, never concurrently.
#ifndef VIDEO_ENGINE_SYSTEM_EVENT_WRAPPER_H
#define VIDEO_ENGINE_SYSTEM_EVENT_WRAPPER_H

namespace oxe_engine {

enum EventTypeWrapper {
  kEventSignaled = 1,
  kEventError = 2,
  kEventTimeout = 3,
};

// A Wait maximum that waits without limit.
constexpr unsigned long kEventInfinite = 0xFFFFFFFFUL;

class EventWrapper {
 public:
  // A new, not signalled event without timer, or null.
  static EventWrapper* Create();

  // Stops the timer (as StopTimer) before releasing the event.
  virtual ~EventWrapper() {}

  // Signals and wakes all waiters; false only when the lock fails.
  virtual bool Set() = 0;
  // Clears the signal; false only when the lock fails.
  virtual bool Reset() = 0;
  // Waits for the signal at most `max_time_ms` (kEventInfinite: no limit).
  virtual EventTypeWrapper Wait(unsigned long max_time_ms) = 0;
  // Starts the timer. A one-shot timer may be re-armed (counted from the
  // call); a periodic one cannot be restarted (false).
  virtual bool StartTimer(bool periodic, unsigned long time_ms) = 0;
  // Stops and releases the timer thread; false when it did not end (the
  // timer then stays in place).
  virtual bool StopTimer() = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_EVENT_WRAPPER_H
