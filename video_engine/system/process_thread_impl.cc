#include "video_engine/system/process_thread_impl.h"

#include <new>

#include "platform/os/step_clock.h"
#include "video_engine/system/condition_variable_wrapper.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/module.h"
#include "video_engine/system/sleep_ms.h"
#include "video_engine/system/sys_info_get_wrapper.h"
#include "video_engine/system/system_errors.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {
namespace {

unsigned long long Address(const void* p) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

ProcessThread* ProcessThread::CreateProcessThread() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "CreateProcessThread()");
  return new (std::nothrow) ProcessThreadImpl();
}

void ProcessThread::DestroyProcessThread(ProcessThread* thread) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "DestroyProcessThread()");
  delete thread;
}

ProcessThreadImpl::ProcessThreadImpl(platform::os::Clock* clock)
    : wake_up_(EventWrapper::Create()),
      crit_sect_modules_(CriticalSectionWrapper::Create()),
      call_ended_(ConditionVariableWrapper::Create()),
      sys_info_(SysInfoGetWrapper::Create()),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  Trace::AddMessage(__FILE__, __LINE__, "ProcessThreadImpl", kTraceTypeModule,
                    kTraceInfo, -1, "created");
}

ProcessThreadImpl::~ProcessThreadImpl() {
  delete call_ended_;
  delete crit_sect_modules_;
  delete wake_up_;
  delete sys_info_;
  Trace::AddMessage(__FILE__, __LINE__, "~ProcessThreadImpl",
                    kTraceTypeModule, kTraceInfo, -1, "deleted");
  // The module list goes with the object (it traces modules left in it).
}

int32_t ProcessThreadImpl::Start() {
  CriticalSectionScoped lock(crit_sect_modules_);
  if (thread_ != nullptr) {
    return kSysError;
  }
  thread_ = ThreadWrapper::Create(Run, this, kNormalPriority,
                                  kProcessThreadName);
  if (thread_ == nullptr) {
    return kSysError;
  }
  stopping_.store(false);
  unsigned int id = 0;
  if (!thread_->Start(id)) {
    delete thread_;
    thread_ = nullptr;
    return kSysError;
  }
  return kSysOk;
}

int32_t ProcessThreadImpl::Stop() {
  ThreadWrapper* thread = nullptr;
  {
    CriticalSectionScoped lock(crit_sect_modules_);
    if (thread_ == nullptr) {
      return kSysOk;
    }
    thread_->SetNotAlive();
    thread = thread_;
    thread_ = nullptr;
    stopping_.store(true);
    wake_up_->Set();
  }
  if (!thread->Stop()) {
    // The run function never returned: the object stays with its thread.
    return kSysError;
  }
  delete thread;
  return kSysOk;
}

int32_t ProcessThreadImpl::RegisterModule(Module* module) {
  const char* name =
      module != nullptr && module->ModuleName() != nullptr
          ? module->ModuleName()
          : "";
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
             "RegisterModule(module:0x%08llx), RunModule:0x%08llx, "
             "RegisterModuleName:%s",
             Address(module), Address(run_module_.load()), name);
  // A null entry would end the thread at its next walk.
  if (module == nullptr) {
    return kSysErrorBadItem;
  }
  CriticalSectionScoped lock(crit_sect_modules_);
  for (ListItem* item = modules_.First(); item != nullptr;
       item = modules_.Next(item)) {
    if (item->GetItem() == module) {
      return kSysErrorBadItem;
    }
  }
  if (modules_.PushFront(module) != kSysOk) {
    return kSysError;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
             "number of registered modules has increased to %d",
             static_cast<int>(modules_.GetSize()));
  // The thread recomputes its wait with the new module.
  wake_up_->Set();
  return kSysOk;
}

int32_t ProcessThreadImpl::DeRegisterModule(const Module* module) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
             "DeRegisterModule(module:0x%08llx), Run Module:0x%08llx",
             Address(module), Address(run_module_.load()));
  CriticalSectionScoped lock(crit_sect_modules_);
  ListItem* item = modules_.First();
  while (item != nullptr && item->GetItem() != module) {
    item = modules_.Next(item);
  }
  if (item == nullptr) {
    return kSysErrorBadItem;
  }
  // The walk must not follow the entry freed here.
  if (item == walk_next_) {
    walk_next_ = modules_.Next(item);
  }
  const int result = modules_.Erase(item);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
             "number of registered modules has decreased to %d",
             static_cast<int>(modules_.GetSize()));
  if (calling_ == module) {
    calling_dropped_ = true;
    // From inside the module's own call (or a neighbour's on the same
    // thread) there is nothing to wait for: the walk goes on without it.
    ++waiting_deregistrations_;
    while (calling_ == module && !OnCallingThread()) {
      if (call_ended_ != nullptr) {
        call_ended_->SleepCS(*crit_sect_modules_);
      } else {
        // Only when the condition could not be made (out of memory): the
        // walk's end cannot signal, so look again a millisecond later.
        crit_sect_modules_->Leave();
        SleepMS(1);
        crit_sect_modules_->Enter();
      }
    }
    --waiting_deregistrations_;
  }
  return result;
}

int ProcessThreadImpl::WaitingDeregistrationsForTesting() {
  CriticalSectionScoped lock(crit_sect_modules_);
  return waiting_deregistrations_;
}

EventTypeWrapper ProcessThreadImpl::WaitForWake(int32_t ms) {
  // The event's waits follow the process clock themselves.
  if (clock_ == platform::os::Clock::Process()) {
    return wake_up_->Wait(static_cast<unsigned long>(ms));
  }
  if (wake_up_->Wait(0) == kEventSignaled) {
    return kEventSignaled;
  }
  clock_->SleepUs(static_cast<int64_t>(ms) * 1000);
  return kEventTimeout;
}

bool ProcessThreadImpl::Run(void* obj) {
  return static_cast<ProcessThreadImpl*>(obj)->Process();
}

bool ProcessThreadImpl::OnCallingThread() const {
  return pthread_equal(calling_thread_, pthread_self()) != 0;
}

ProcessThreadImpl::WalkStep ProcessThreadImpl::TakeNext(bool first,
                                                        Module** module) {
  CriticalSectionScoped lock(crit_sect_modules_);
  if (calling_ != nullptr) {
    calling_ = nullptr;
    calling_dropped_ = false;
    if (call_ended_ != nullptr) {
      call_ended_->WakeAll();
    }
  }
  ListItem* item = first ? modules_.First() : walk_next_;
  walk_next_ = nullptr;
  if (item == nullptr) {
    return WalkStep::kEnd;
  }
  Module* next = static_cast<Module*>(item->GetItem());
  if (next == nullptr) {
    return WalkStep::kNullEntry;
  }
  walk_next_ = modules_.Next(item);
  calling_ = next;
  calling_thread_ = pthread_self();
  *module = next;
  return WalkStep::kModule;
}

bool ProcessThreadImpl::CalledModuleStillRegistered() {
  CriticalSectionScoped lock(crit_sect_modules_);
  return !calling_dropped_;
}

bool ProcessThreadImpl::EarliestDue(int32_t& minimum) {
  minimum = kMaxWaitMs;
  Module* module = nullptr;
  WalkStep step = TakeNext(true, &module);
  for (; step == WalkStep::kModule; step = TakeNext(false, &module)) {
    const int32_t until = module->TimeUntilNextProcess();
    if (until < minimum) {
      minimum = until;
    }
  }
  return step == WalkStep::kEnd;
}

bool ProcessThreadImpl::CallDueModules() {
  Module* module = nullptr;
  WalkStep step = TakeNext(true, &module);
  for (; step == WalkStep::kModule; step = TakeNext(false, &module)) {
    // A module that deregistered itself while telling its due time is not
    // called again.
    if (module->TimeUntilNextProcess() <= 0 && CalledModuleStillRegistered()) {
      run_module_.store(module);
      module->Process();
      run_module_.store(nullptr);
    }
  }
  return step == WalkStep::kEnd;
}

bool ProcessThreadImpl::Process() {
  bool empty = false;
  {
    CriticalSectionScoped lock(crit_sect_modules_);
    empty = modules_.Empty();
  }
  if (empty) {
    // Nothing to call: wait for a registration (or Stop) instead of turning
    // the loop at full speed, never longer than a normal wait.
    WaitForWake(kMaxWaitMs);
    return !stopping_.load();
  }
  int32_t minimum = kMaxWaitMs;
  if (!EarliestDue(minimum)) {
    return false;
  }
  if (minimum >= 1) {
    uint8_t state = kAppStateActive;
    if (sys_info_ != nullptr) {
      sys_info_->GetAppState(state);
    }
    if (state == kAppStateBackground) {
      // A pause of the module walk is timed logic: on the clock.
      clock_->SleepUs(static_cast<int64_t>(minimum) * 1000);
    } else if (WaitForWake(minimum) == kEventError) {
      return true;
    }
    if (stopping_.load()) {
      return false;
    }
  }
  return CallDueModules();
}

}  // namespace oxe_engine
