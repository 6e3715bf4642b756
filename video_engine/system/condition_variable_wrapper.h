// Engine condition variables, used with an engine critical section that the
// sleeping thread holds.
#ifndef VIDEO_ENGINE_SYSTEM_CONDITION_VARIABLE_WRAPPER_H
#define VIDEO_ENGINE_SYSTEM_CONDITION_VARIABLE_WRAPPER_H

namespace oxe_engine {

class CriticalSectionWrapper;

class ConditionVariableWrapper {
 public:
  // A new condition variable, or null when it cannot be allocated.
  static ConditionVariableWrapper* Create();

  virtual ~ConditionVariableWrapper() {}

  // Waits without limit; `crit_sect` must be held (entered once).
  virtual void SleepCS(CriticalSectionWrapper& crit_sect) = 0;
  // Waits at most `max_time_ms` (0xFFFFFFFF: no limit); false only on
  // time-out.
  virtual bool SleepCS(CriticalSectionWrapper& crit_sect,
                       unsigned long max_time_ms) = 0;
  virtual void Wake() = 0;
  virtual void WakeAll() = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_CONDITION_VARIABLE_WRAPPER_H
