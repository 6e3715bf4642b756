#include "transport/lumora/lmr_thread.h"

#include <errno.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "support/securec/securec.h"
#include "transport/lumora/lmr_event.h"
#include "transport/lumora/lmr_log.h"

namespace Lumora {

namespace {

// The priority asked for, before it is clamped to the policy's range.
constexpr int kRequestedPriority = 40;
// Linux keeps 15 bytes of a thread's name (16 with the terminator).
constexpr size_t kKernelNameBytes = 15;

int ClampedPriority(int policy) {
  int low = sched_get_priority_min(policy);
  int high = sched_get_priority_max(policy);
  return std::min(std::max(kRequestedPriority, low), high);
}

bool IsPriorityLevel(uint32_t priority) {
  return priority >= kLowPriority && priority <= kRealtimePriority;
}

}  // namespace

ThreadWrapper* ThreadWrapper::CreateThread(ThreadRunFunction runFunction, void* argument,
                                           uint32_t priority, const char* name,
                                           LmrClock* clock) {
  ThreadLinux* thread =
      new (std::nothrow) ThreadLinux(runFunction, argument, priority, name, clock);
  if (thread == nullptr) {
    return nullptr;
  }
  if (!thread->Construct()) {
    delete thread;
    return nullptr;
  }
  return thread;
}

ThreadLinux::ThreadLinux(ThreadRunFunction runFunction, void* argument, uint32_t priority,
                         const char* name, LmrClock* clock)
    : runFunction_(runFunction),
      argument_(argument),
      priority_(priority),
      clock_(clock != nullptr ? clock : LmrClock::System()) {
  if (name != nullptr) {
    hasName_ = true;
    strncpy_s(name_, sizeof(name_), name, kThreadNameMax);
  }
}

ThreadLinux::~ThreadLinux() {
  if (attributesReady_) {
    pthread_attr_destroy(&attributes_);
  }
  delete startEvent_;
}

bool ThreadLinux::Construct() {
  startEvent_ = EventWrapper::Create();
  if (startEvent_ == nullptr) {
    return false;
  }
  // The calling thread's cancellation state is its owner's business: Kill
  // cancels the new thread at its next cancellation point (a sleep or a
  // wait), which its own default state allows.
  if (pthread_attr_init(&attributes_) != 0) {
    LogPrint(kLmrLogError, __LINE__, "Construct", "Thread attribute initial failed");
    return false;
  }
  attributesReady_ = true;
  return true;
}

void ThreadLinux::SetNotAlive() { alive_.store(false); }

bool ThreadLinux::Start() {
  if (runFunction_ == nullptr) {
    return false;
  }
  int result = pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_DETACHED);
  result |= pthread_attr_setstacksize(&attributes_, kThreadStackBytes);
  LMR_LOG(kLmrLogDebug, "pthread_attr_setstacksize result=%d", result);
  result |= pthread_attr_setscope(&attributes_, PTHREAD_SCOPE_SYSTEM);
  LMR_LOG(kLmrLogDebug, "pthread_attr_setscope result=%d", result);
  LMR_LOG(kLmrLogInfo, "set thread attr policy name=%s policy=%d", name_, 1);

  startEvent_->Reset();
  if (result == 0) {
    result = pthread_create(&handle_, &attributes_, &ThreadLinux::StartRoutine, this);
  }
  if (result != 0) {
    LMR_LOG(kLmrLogError, "pthread_create failed name=%s result=%d ", name_, result);
    return false;
  }
  hasHandle_ = true;
  LMR_LOG(kLmrLogDebug, "thread(%s: %lx)", name_, static_cast<unsigned long>(handle_));

  if (startEvent_->Wait(kThreadStartWaitMs) != kEventSignaled) {
    LMR_LOG(kLmrLogError, "pthread Start wait failed(timeout or error)");
    return true;
  }
  // The thread set its own scheduling before it signalled; it does not
  // enter its loop when the policy was refused.
  if (schedResult_ == EINVAL) {
    // It is on its way out; wait so the owner may delete this object.
    Stop();
    return false;
  }
  if (!IsPriorityLevel(priority_)) {
    LMR_LOG(kLmrLogError, "setThreadPriority policy failed!");
  }
  LMR_LOG(kLmrLogDebug, "Thread info: name=%s policy=%d prio=%d minPri=%d maxPri=%d", name_,
          policy_, schedPriority_, minPriority_, maxPriority_);
  LMR_LOG(kLmrLogDebug, "THREAD:Thread with name=%s, attr policy=%d result=%d", name_, policy_,
          schedResult_);
  return true;
}

void* ThreadLinux::StartRoutine(void* self) {
  static_cast<ThreadLinux*>(self)->Run();
  return nullptr;
}

int ThreadLinux::ApplyScheduling() {
  if (hasName_) {
    char kernelName[kKernelNameBytes + 1] = {};
    strncpy_s(kernelName, sizeof(kernelName), name_, kKernelNameBytes);
    pthread_setname_np(pthread_self(), kernelName);
  }
  // Priorities are applied to this new thread (never to the thread that
  // called Start) and clamped to the policy's range: the time-sharing policy
  // has only one.
  struct sched_param param = {};
  param.sched_priority = ClampedPriority(SCHED_OTHER);
  int result = pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
  if (result == 0 && IsPriorityLevel(priority_)) {
    int policy = SCHED_OTHER;
    struct sched_param current = {};
    if (pthread_getschedparam(pthread_self(), &policy, &current) == 0) {
      current.sched_priority = ClampedPriority(policy);
      pthread_setschedparam(pthread_self(), policy, &current);
    }
  }
  struct sched_param now = {};
  pthread_getschedparam(pthread_self(), &policy_, &now);
  schedPriority_ = now.sched_priority;
  minPriority_ = sched_get_priority_min(policy_);
  maxPriority_ = sched_get_priority_max(policy_);
  return result;
}

void ThreadLinux::Run() {
  schedResult_ = ApplyScheduling();
  const bool runLoop = schedResult_ != EINVAL;
  alive_.store(runLoop);
  dead_.store(false);
  startEvent_->Set();
  if (runLoop) {
    if (hasName_) {
      LMR_LOG(kLmrLogInfo, "THREAD:Thread with name:%s started ", name_);
    } else {
      LMR_LOG(kLmrLogInfo, "THREAD:Thread without name started");
    }
    while (alive_.load()) {
      if (!runFunction_(argument_)) {
        alive_.store(false);
      }
    }
  }
  if (!hasName_) {
    LMR_LOG(kLmrLogInfo, "THREAD:Thread without name stopped");
  } else if (std::strcmp(name_, "Trace") != 0) {
    LMR_LOG(kLmrLogInfo, "THREAD:Thread with name:%s stopped", name_);
  }
  // Last touch of this object: once dead is seen, the owner may delete it.
  dead_.store(true);
}

bool ThreadLinux::Stop() {
  alive_.store(false);
  for (uint32_t poll = 0; poll < kThreadStopPolls; ++poll) {
    if (dead_.load()) {
      return true;
    }
    clock_->SleepUs(kThreadStopPollUs);
  }
  return dead_.load();
}

bool ThreadLinux::Kill() {
  alive_.store(false);
  if (!hasHandle_ || dead_.load()) {
    return true;
  }
  return pthread_cancel(handle_) == 0;
}

}  // namespace Lumora
