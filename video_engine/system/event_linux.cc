#include "video_engine/system/event_linux.h"

#include <new>

#include "video_engine/system/thread_linux.h"

namespace oxe_engine {
namespace {

// The engine's waits take an unsigned long; anything from 2^32 - 1 up
// waits without limit.
uint32_t WaitBound(unsigned long ms) {
  return ms >= kEventInfinite ? rtc_thread::kWaitForever : static_cast<uint32_t>(ms);
}

}  // namespace

EventWrapper* EventWrapper::Create() { return new (std::nothrow) EventLinux(); }

EventTypeWrapper EventLinux::Wait(unsigned long max_time_ms) {
  return static_cast<EventTypeWrapper>(event_.Wait(WaitBound(max_time_ms)));
}

bool EventLinux::StartTimer(bool periodic, unsigned long time_ms) {
  return event_.StartTimer(periodic, WaitBound(time_ms), kEventTimerThreadName,
                           ThreadLinux::Log());
}

}  // namespace oxe_engine
