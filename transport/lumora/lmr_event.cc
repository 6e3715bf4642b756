/*
 * Creates events, null when memory runs out, and gives their timer thread its name and the layer's
 * log.
 */
#include "transport/lumora/lmr_event.h"

#include <new>

#include "transport/lumora/lmr_thread.h"

namespace Lumora {

EventWrapper* EventWrapper::Create() { return new (std::nothrow) EventLinux(); }

bool EventLinux::StartTimer(bool periodic, uint32_t timeMs) {
  return event_.StartTimer(periodic, timeMs, "OXE_event_timer_thread", ThreadLinux::Log());
}

}  // namespace Lumora
