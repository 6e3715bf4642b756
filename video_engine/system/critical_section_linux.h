// POSIX implementation of CriticalSectionWrapper: the engine's name over
// the product's one recursive mutex (support/thread/rtc_lock.h).
#ifndef VIDEO_ENGINE_SYSTEM_CRITICAL_SECTION_LINUX_H
#define VIDEO_ENGINE_SYSTEM_CRITICAL_SECTION_LINUX_H

#include "support/thread/rtc_lock.h"
#include "video_engine/system/critical_section_wrapper.h"

namespace oxe_engine {

class CriticalSectionLinux : public CriticalSectionWrapper {
 public:
  CriticalSectionLinux() = default;
  ~CriticalSectionLinux() override = default;

  void Enter() override { mutex_.Lock(); }
  void Leave() override { mutex_.Unlock(); }

 private:
  friend class ConditionVariableLinux;
  rtc_thread::RecursiveMutex mutex_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_CRITICAL_SECTION_LINUX_H
