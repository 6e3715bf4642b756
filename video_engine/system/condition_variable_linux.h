// POSIX implementation of ConditionVariableWrapper.
#ifndef VIDEO_ENGINE_SYSTEM_CONDITION_VARIABLE_LINUX_H
#define VIDEO_ENGINE_SYSTEM_CONDITION_VARIABLE_LINUX_H

#include <pthread.h>

#include "video_engine/system/condition_variable_wrapper.h"

namespace oxe_engine {

class ConditionVariableLinux : public ConditionVariableWrapper {
 public:
  ConditionVariableLinux();
  ~ConditionVariableLinux() override;

  bool Construct();

  void SleepCS(CriticalSectionWrapper& crit_sect) override;
  bool SleepCS(CriticalSectionWrapper& crit_sect,
               unsigned long max_time_ms) override;
  void Wake() override;
  void WakeAll() override;

 private:
  pthread_cond_t cond_;
  bool ready_ = false;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_CONDITION_VARIABLE_LINUX_H
