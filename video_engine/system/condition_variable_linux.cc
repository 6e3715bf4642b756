#include "video_engine/system/condition_variable_linux.h"

#include <errno.h>
#include <time.h>

#include <new>

#include "video_engine/system/critical_section_linux.h"
#include "video_engine/system/event_wrapper.h"

namespace oxe_engine {

ConditionVariableWrapper* ConditionVariableWrapper::Create() {
  ConditionVariableLinux* cv = new (std::nothrow) ConditionVariableLinux();
  if (cv == nullptr) {
    return nullptr;
  }
  cv->Construct();
  return cv;
}

ConditionVariableLinux::ConditionVariableLinux() : cond_() {}

bool ConditionVariableLinux::Construct() {
  ready_ = pthread_cond_init(&cond_, nullptr) == 0;
  return ready_;
}

ConditionVariableLinux::~ConditionVariableLinux() {
  if (ready_) {
    pthread_cond_destroy(&cond_);
  }
}

void ConditionVariableLinux::SleepCS(CriticalSectionWrapper& crit_sect) {
  CriticalSectionLinux& cs = static_cast<CriticalSectionLinux&>(crit_sect);
  pthread_cond_wait(&cond_, &cs.mutex_);
}

bool ConditionVariableLinux::SleepCS(CriticalSectionWrapper& crit_sect,
                                     unsigned long max_time_ms) {
  CriticalSectionLinux& cs = static_cast<CriticalSectionLinux&>(crit_sect);
  if (max_time_ms == kEventInfinite) {
    pthread_cond_wait(&cond_, &cs.mutex_);
    return true;
  }
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += static_cast<time_t>(max_time_ms / 1000);
  deadline.tv_nsec += static_cast<long>(max_time_ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return pthread_cond_timedwait(&cond_, &cs.mutex_, &deadline) != ETIMEDOUT;
}

void ConditionVariableLinux::Wake() { pthread_cond_signal(&cond_); }

void ConditionVariableLinux::WakeAll() { pthread_cond_broadcast(&cond_); }

}  // namespace oxe_engine
