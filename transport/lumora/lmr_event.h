// Auto-reset events of the video network layer, with an optional timer.
//
// An event is set by one thread and consumed by the first waiter that sees
// it. StartTimer adds a thread ("OXE_event_timer_thread") that sets the
// event every period (periodic) or once per start or restart (one-shot);
// a periodic timer fires at start + k x period, without drift. These are
// the layer's names over the product's one event (support/thread).
#ifndef TRANSPORT_LUMORA_LMR_EVENT_H
#define TRANSPORT_LUMORA_LMR_EVENT_H

#include <cstdint>

#include "support/thread/rtc_event.h"

namespace Lumora {

// Results of EventWrapper::Wait.
enum EventTypeWrapper : int32_t {
  kEventSignaled = rtc_thread::kWaitSignaled,
  kEventError = rtc_thread::kWaitError,
  kEventTimeout = rtc_thread::kWaitTimeout,
};

// Wait without limit.
constexpr uint32_t kEventInfinite = rtc_thread::kWaitForever;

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
  EventLinux() : event_(rtc_thread::kReleaseOne) {}
  ~EventLinux() override = default;
  EventLinux(const EventLinux&) = delete;
  EventLinux& operator=(const EventLinux&) = delete;

  // Nothing can fail in the second step of creation any more.
  bool Construct() { return true; }

  bool Set() override { return event_.Set(); }
  bool Reset() override { return event_.Reset(); }
  int32_t Wait(uint32_t maxTimeMs) override { return event_.Wait(maxTimeMs); }
  bool StartTimer(bool periodic, uint32_t timeMs) override;
  bool StopTimer() override { return event_.StopTimer(); }

 private:
  rtc_thread::Event event_;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_EVENT_H
