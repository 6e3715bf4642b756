// POSIX implementation of CriticalSectionWrapper: a recursive mutex.
#ifndef VIDEO_ENGINE_SYSTEM_CRITICAL_SECTION_LINUX_H
#define VIDEO_ENGINE_SYSTEM_CRITICAL_SECTION_LINUX_H

#include <pthread.h>

#include "video_engine/system/critical_section_wrapper.h"

namespace oxe_engine {

class CriticalSectionLinux : public CriticalSectionWrapper {
 public:
  CriticalSectionLinux();
  ~CriticalSectionLinux() override;

  void Enter() override;
  void Leave() override;

 private:
  friend class ConditionVariableLinux;
  pthread_mutex_t mutex_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_CRITICAL_SECTION_LINUX_H
