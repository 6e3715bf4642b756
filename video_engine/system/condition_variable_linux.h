// POSIX implementation of ConditionVariableWrapper: the engine's name over
// the product's one condition variable (support/thread/rtc_lock.h), sleeping
// on an engine critical section.
#ifndef VIDEO_ENGINE_SYSTEM_CONDITION_VARIABLE_LINUX_H
#define VIDEO_ENGINE_SYSTEM_CONDITION_VARIABLE_LINUX_H

#include "support/thread/rtc_lock.h"
#include "video_engine/system/condition_variable_wrapper.h"

namespace oxe_engine {

class ConditionVariableLinux : public ConditionVariableWrapper {
 public:
  ConditionVariableLinux() = default;
  ~ConditionVariableLinux() override = default;

  bool Construct() { return true; }

  void SleepCS(CriticalSectionWrapper& crit_sect) override;
  bool SleepCS(CriticalSectionWrapper& crit_sect,
               unsigned long max_time_ms) override;
  void Wake() override { cond_.Signal(); }
  void WakeAll() override { cond_.Broadcast(); }

 private:
  rtc_thread::ConditionVariable cond_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_CONDITION_VARIABLE_LINUX_H
