// POSIX implementation of EventWrapper (see event_wrapper.h): the engine's
// name over the product's one event (support/thread/rtc_event.h), releasing
// every thread waiting when it is set; its timer thread is
// "OXE_event_timer_thread".
#ifndef VIDEO_ENGINE_SYSTEM_EVENT_LINUX_H
#define VIDEO_ENGINE_SYSTEM_EVENT_LINUX_H

#include "support/thread/rtc_event.h"
#include "video_engine/system/event_wrapper.h"

namespace oxe_engine {

class EventLinux : public EventWrapper {
 public:
  EventLinux() : event_(rtc_thread::kReleaseAll) {}
  ~EventLinux() override = default;

  // Nothing can fail in the second step of creation any more.
  bool Construct() { return true; }

  bool Set() override { return event_.Set(); }
  bool Reset() override { return event_.Reset(); }
  EventTypeWrapper Wait(unsigned long max_time_ms) override;
  bool StartTimer(bool periodic, unsigned long time_ms) override;
  bool StopTimer() override { return event_.StopTimer(); }

  // Threads blocked in Wait right now (tests).
  int WaitersForTesting() { return event_.WaitersForTesting(); }

 private:
  rtc_thread::Event event_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_EVENT_LINUX_H
