/*
 * Sleeps on an engine critical section by casting it to its Linux type and handing the mutex
 * inside to the condition variable, so the section passed in must be a CriticalSectionLinux.
 */
#include "video_engine/system/condition_variable_linux.h"

#include <new>

#include "video_engine/system/critical_section_linux.h"
#include "video_engine/system/event_wrapper.h"

namespace oxe_engine {

ConditionVariableWrapper* ConditionVariableWrapper::Create() {
  return new (std::nothrow) ConditionVariableLinux();
}

void ConditionVariableLinux::SleepCS(CriticalSectionWrapper& crit_sect) {
  cond_.Wait(static_cast<CriticalSectionLinux&>(crit_sect).mutex_);
}

bool ConditionVariableLinux::SleepCS(CriticalSectionWrapper& crit_sect,
                                     unsigned long max_time_ms) {
  CriticalSectionLinux& cs = static_cast<CriticalSectionLinux&>(crit_sect);
  // Where unsigned long has 64 bits, larger values also wait without limit; the cast below would
  // cut 0x100000005 down to 5 ms.
  if (max_time_ms >= kEventInfinite) {
    cond_.Wait(cs.mutex_);
    return true;
  }
  return cond_.WaitFor(cs.mutex_, static_cast<uint32_t>(max_time_ms));
}

}  // namespace oxe_engine
