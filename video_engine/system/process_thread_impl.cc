#include "video_engine/system/process_thread_impl.h"

#include <new>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/module.h"
#include "video_engine/system/sleep_ms.h"
#include "video_engine/system/sys_info_get_wrapper.h"
#include "video_engine/system/system_errors.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {
namespace {

class RealClock : public ProcessThreadClock {
 public:
  EventTypeWrapper WaitForWake(EventWrapper& wake, int32_t ms) override {
    return wake.Wait(static_cast<unsigned long>(ms));
  }
  void Sleep(int32_t ms) override { SleepMS(ms); }
};

RealClock& DefaultClock() {
  static RealClock* const clock = new RealClock();
  return *clock;
}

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

ProcessThreadImpl::ProcessThreadImpl(ProcessThreadClock* clock)
    : wake_up_(EventWrapper::Create()),
      crit_sect_modules_(CriticalSectionWrapper::Create()),
      sys_info_(SysInfoGetWrapper::Create()),
      clock_(clock != nullptr ? clock : &DefaultClock()) {
  Trace::AddMessage(__FILE__, __LINE__, "ProcessThreadImpl", kTraceTypeModule,
                    kTraceInfo, -1, "created");
}

ProcessThreadImpl::~ProcessThreadImpl() {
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
  for (ListItem* item = modules_.First(); item != nullptr;
       item = modules_.Next(item)) {
    if (item->GetItem() == module) {
      const int result = modules_.Erase(item);
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
                 "number of registered modules has decreased to %d",
                 static_cast<int>(modules_.GetSize()));
      return result;
    }
  }
  return kSysErrorBadItem;
}

bool ProcessThreadImpl::Run(void* obj) {
  return static_cast<ProcessThreadImpl*>(obj)->Process();
}

bool ProcessThreadImpl::EarliestDue(int32_t& minimum) {
  CriticalSectionScoped lock(crit_sect_modules_);
  minimum = kMaxWaitMs;
  ListItem* item = modules_.First();
  for (uint32_t i = 0; i < modules_.GetSize() && item != nullptr; ++i) {
    Module* module = static_cast<Module*>(item->GetItem());
    if (module == nullptr) {
      return false;
    }
    const int32_t until = module->TimeUntilNextProcess();
    if (until < minimum) {
      minimum = until;
    }
    item = modules_.Next(item);
  }
  return true;
}

bool ProcessThreadImpl::CallDueModules() {
  CriticalSectionScoped lock(crit_sect_modules_);
  ListItem* item = modules_.First();
  for (uint32_t i = 0; i < modules_.GetSize() && item != nullptr; ++i) {
    Module* module = static_cast<Module*>(item->GetItem());
    if (module == nullptr) {
      return false;
    }
    if (module->TimeUntilNextProcess() <= 0) {
      run_module_.store(module);
      module->Process();
      run_module_.store(nullptr);
    }
    item = modules_.Next(item);
  }
  return true;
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
    clock_->WaitForWake(*wake_up_, kMaxWaitMs);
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
      clock_->Sleep(minimum);
    } else if (clock_->WaitForWake(*wake_up_, minimum) == kEventError) {
      return true;
    }
    if (stopping_.load()) {
      return false;
    }
  }
  return CallDueModules();
}

}  // namespace oxe_engine
