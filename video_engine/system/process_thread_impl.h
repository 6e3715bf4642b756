// The module process thread (see process_thread.h). It waits on the process
// clock: between walks on its wake-up event, which a registration or Stop
// cuts short, and in the background with a plain sleep. Tests run its
// cycles on virtual time: they call Process() directly with a clock of
// their own whose sleeps advance a virtual "now" instead of blocking.
//
// Module calls run without the module lock: a walk takes one module at a
// time under the lock, marks it as being called and moves a walk cursor to
// the next list entry, then calls the module with the lock released. A
// deregistration that erases the cursor's entry moves the cursor on, so the
// walk never follows a freed entry, and a module may register or deregister
// modules (itself included) from inside its calls. A deregistration from
// another thread waits until the module's call in flight has returned.
#ifndef VIDEO_ENGINE_SYSTEM_PROCESS_THREAD_IMPL_H
#define VIDEO_ENGINE_SYSTEM_PROCESS_THREAD_IMPL_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "platform/os/step_clock.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/list_wrapper.h"
#include "video_engine/system/process_thread.h"

namespace oxe_engine {

class ConditionVariableWrapper;
class CriticalSectionWrapper;
class ListItem;
class Module;
class SysInfoGetWrapper;
class ThreadWrapper;

class ProcessThreadImpl : public ProcessThread {
 public:
  // Longest wait between two walks of the modules.
  static constexpr int32_t kMaxWaitMs = 100;

  // `clock` (not owned) null: the process clock, whose waits between walks
  // are waits on the wake-up event. Another clock's sleeps cannot be cut
  // short: a wake-up given before a wait ends it at once, one given during
  // it is seen when the sleep returns.
  explicit ProcessThreadImpl(platform::os::Clock* clock = nullptr);
  ~ProcessThreadImpl() override;

  int32_t Start() override;
  int32_t Stop() override;
  int32_t RegisterModule(Module* module) override;
  int32_t DeRegisterModule(const Module* module) override;

  // One cycle of the thread: find the earliest due time, wait for it, call
  // the modules that are due. False ends the thread.
  bool Process();

  // Deregistrations waiting now for a module's call to end (tests).
  int WaitingDeregistrationsForTesting();

 private:
  enum class WalkStep { kModule, kEnd, kNullEntry };

  static bool Run(void* obj);
  // One walk over the modules, each called without the lock: false on a
  // null entry.
  bool EarliestDue(int32_t& minimum);
  bool CallDueModules();
  // Under the lock: ends the previous module's call (waking deregistrations
  // waiting for it) and takes the next module of the walk (the first one
  // when `first`), marking it as being called.
  WalkStep TakeNext(bool first, Module** module);
  // Under the lock: false when the module being called was deregistered
  // since it was taken (it must not be called again).
  bool CalledModuleStillRegistered();
  bool OnCallingThread() const;
  // Waits at most `ms` for the wake-up event; answers the wait's result.
  EventTypeWrapper WaitForWake(int32_t ms);

  EventWrapper* wake_up_;
  CriticalSectionWrapper* crit_sect_modules_;
  // Wakes deregistrations waiting for a module's call to end.
  ConditionVariableWrapper* call_ended_;
  ListWrapper modules_;
  // Guarded by the module lock: the entry the walk visits next, the module
  // being called (TimeUntilNextProcess or Process), the thread calling it,
  // and whether it was deregistered during the call.
  ListItem* walk_next_ = nullptr;
  Module* calling_ = nullptr;
  pthread_t calling_thread_{};
  bool calling_dropped_ = false;
  int waiting_deregistrations_ = 0;
  ThreadWrapper* thread_ = nullptr;
  // Shown in registration traces made from other threads.
  std::atomic<Module*> run_module_{nullptr};
  SysInfoGetWrapper* sys_info_;
  platform::os::Clock* const clock_;
  std::atomic<bool> stopping_{false};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_PROCESS_THREAD_IMPL_H
