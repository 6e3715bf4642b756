// The module process thread (see process_thread.h). Its waits go through a
// ProcessThreadClock so that tests run its cycles on virtual time: they call
// Process() directly with a clock that advances a virtual "now" instead of
// blocking.
#ifndef VIDEO_ENGINE_SYSTEM_PROCESS_THREAD_IMPL_H
#define VIDEO_ENGINE_SYSTEM_PROCESS_THREAD_IMPL_H

#include <atomic>
#include <cstdint>

#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/list_wrapper.h"
#include "video_engine/system/process_thread.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class Module;
class SysInfoGetWrapper;
class ThreadWrapper;

// How the process thread waits.
class ProcessThreadClock {
 public:
  virtual ~ProcessThreadClock() {}
  // Waits on `wake` at most `ms`; answers the event's wait result.
  virtual EventTypeWrapper WaitForWake(EventWrapper& wake, int32_t ms) = 0;
  // A sleep that nothing cuts short (the background wait).
  virtual void Sleep(int32_t ms) = 0;
};

class ProcessThreadImpl : public ProcessThread {
 public:
  // Longest wait between two walks of the modules.
  static constexpr int32_t kMaxWaitMs = 100;

  // `clock` (not owned) defaults to the real waits.
  explicit ProcessThreadImpl(ProcessThreadClock* clock = nullptr);
  ~ProcessThreadImpl() override;

  int32_t Start() override;
  int32_t Stop() override;
  int32_t RegisterModule(Module* module) override;
  int32_t DeRegisterModule(const Module* module) override;

  // One cycle of the thread: find the earliest due time, wait for it, call
  // the modules that are due. False ends the thread.
  bool Process();

 private:
  static bool Run(void* obj);
  // Walks the modules under the lock: false on a null entry.
  bool EarliestDue(int32_t& minimum);
  bool CallDueModules();

  EventWrapper* wake_up_;
  CriticalSectionWrapper* crit_sect_modules_;
  ListWrapper modules_;
  ThreadWrapper* thread_ = nullptr;
  // Shown in registration traces made from other threads.
  std::atomic<Module*> run_module_{nullptr};
  SysInfoGetWrapper* sys_info_;
  ProcessThreadClock* clock_;
  std::atomic<bool> stopping_{false};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_PROCESS_THREAD_IMPL_H
