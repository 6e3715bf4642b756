#include "video_engine/system/thread_linux.h"

#include <errno.h>
#include <sched.h>
#include <string.h>

#include <new>

#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/sleep_ms.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {
namespace {

constexpr size_t kThreadStackSize = 0x100000;
constexpr unsigned long kStartWaitMs = 10000;
// The ordinary time-sharing policy and the priority the engine asks for in
// it. Linux's time-sharing policy only has priority 0, so the request is
// clamped into the policy's range rather than refused.
constexpr int kThreadPolicy = SCHED_OTHER;
constexpr int kThreadPolicyPriority = 40;
// Kernel thread names hold 15 characters and a terminator.
constexpr size_t kKernelNameMax = 15;

int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

}  // namespace

ThreadWrapper* ThreadWrapper::Create(ThreadRunFunction func, void* obj,
                                     int priority, const char* name) {
  ThreadLinux* thread = new (std::nothrow) ThreadLinux(func, obj, priority,
                                                       name);
  if (thread == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyWarning, -1, "Create thread failed");
    return nullptr;
  }
  if (!thread->Construct()) {
    delete thread;
    return nullptr;
  }
  return thread;
}

ThreadLinux::ThreadLinux(ThreadRunFunction func, void* obj, int priority,
                         const char* name)
    : run_function_(func),
      obj_(obj),
      priority_(priority),
      event_(EventWrapper::Create()),
      set_thread_name_(false) {
  name_[0] = '\0';
  if (name != nullptr) {
    set_thread_name_ = true;
    strncpy(name_, name, kThreadMaxNameLength);
    name_[kThreadMaxNameLength] = '\0';
  }
}

bool ThreadLinux::Construct() {
  if (event_ == nullptr) {
    return false;
  }
  if (pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr) != 0) {
    Trace::AddMessage(__FILE__, __LINE__, "Construct", kTraceTypeModule,
                      kTraceKeyError, -1,
                      "Immediate set thread cancellation failed ");
    return false;
  }
  // The engine asks for asynchronous cancellation of the calling thread so
  // that Kill can end a stuck loop. Asynchronous cancellation of a thread
  // that holds locks or allocates corrupts the process, so the calling
  // thread keeps deferred cancellation here; Kill still works at the next
  // cancellation point.
  int old_type = 0;
  if (pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &old_type) != 0) {
    Trace::AddMessage(__FILE__, __LINE__, "Construct", kTraceTypeModule,
                      kTraceKeyError, -1, "Immediate set thread type failed ");
    return false;
  }
  if (pthread_attr_init(&attr_) != 0) {
    Trace::AddMessage(__FILE__, __LINE__, "Construct", kTraceTypeModule,
                      kTraceKeyError, -1, "Thread attribute initial failed");
    return false;
  }
  attr_ready_ = true;
  return true;
}

ThreadLinux::~ThreadLinux() {
  if (attr_ready_) {
    pthread_attr_destroy(&attr_);
  }
  delete event_;
}

void* ThreadLinux::StartThread(void* lp_parameter) {
  static_cast<ThreadLinux*>(lp_parameter)->Run();
  return nullptr;
}

bool ThreadLinux::Start(unsigned int& /*id*/) {
  if (run_function_ == nullptr) {
    return false;
  }
  int result = pthread_attr_setdetachstate(&attr_, PTHREAD_CREATE_DETACHED);
  result |= pthread_attr_setstacksize(&attr_, kThreadStackSize);
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, -1,
             "pthread_attr_setstacksize result1=%d", result);
  result |= pthread_attr_setscope(&attr_, PTHREAD_SCOPE_SYSTEM);
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, -1,
             "pthread_attr_setscope result=%d", result);
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, -1,
             "set thread attr policy name=%s policy=%d", name_, 1);

  event_->Reset();
  // The loop's flags are raised here, before the thread exists, so that a
  // Stop right after Start always sees a running loop (and waits for it)
  // rather than the dead flag of the previous run.
  dead_.store(0);
  alive_.store(1);
  result |= pthread_create(&thread_, &attr_, &StartThread, this);
  if (result != 0) {
    alive_.store(0);
    dead_.store(1);
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, -1,
               "pthread_create failed name=%s result=%d ", name_, result);
    return false;
  }
  has_thread_ = true;
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, -1, "thread(%s: %lx)",
             name_, static_cast<unsigned long>(thread_));

  if (event_->Wait(kStartWaitMs) != kEventSignaled) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, -1,
               "pthread Start wait failed(timeout or error)");
  }
  if (sched_result_ == EINVAL) {
    // The thread runs whatever the scheduler answered: a refused setting
    // is never reported as a failed start.
    return true;
  }
  if (priority_ >= kLowPriority && priority_ <= kRealtimePriority) {
    int policy = 0;
    sched_param own{};
    if (pthread_getschedparam(pthread_self(), &policy, &own) == 0) {
      own.sched_priority =
          Clamp(kThreadPolicyPriority, sched_get_priority_min(policy),
                sched_get_priority_max(policy));
      pthread_setschedparam(pthread_self(), policy, &own);
    }
  } else {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, -1,
               "setThreadPriority policy failed!");
  }
  int attr_policy = 0;
  pthread_attr_getschedpolicy(&attr_, &attr_policy);
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, -1,
             "Thread info: name=%s policy=%d prio=%d minPri=%d maxPri=%d",
             name_, kThreadPolicy, sched_priority_, sched_min_, sched_max_);
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, -1,
             "THREAD:Thread with name=%s, attr policy=%d result=%d", name_,
             attr_policy, 0);
  return true;
}

// Runs on the new thread before it releases Start: setting its own policy
// here, rather than from Start through the handle, never touches the handle
// of a detached thread that may already have ended.
void ThreadLinux::ApplyScheduling() {
  sched_min_ = sched_get_priority_min(kThreadPolicy);
  sched_max_ = sched_get_priority_max(kThreadPolicy);
  if (sched_min_ == -1 || sched_max_ == -1) {
    sched_result_ = EINVAL;
    return;
  }
  sched_param param{};
  param.sched_priority = Clamp(kThreadPolicyPriority, sched_min_, sched_max_);
  sched_priority_ = param.sched_priority;
  sched_result_ = pthread_setschedparam(pthread_self(), kThreadPolicy, &param);
}

void ThreadLinux::Run() {
  if (set_thread_name_) {
    char kernel_name[kKernelNameMax + 1];
    strncpy(kernel_name, name_, kKernelNameMax);
    kernel_name[kKernelNameMax] = '\0';
    pthread_setname_np(pthread_self(), kernel_name);
  }
  ApplyScheduling();
  event_->Set();
  if (set_thread_name_) {
    Trace::AddMessage(__FILE__, __LINE__, "Run", kTraceTypeModule,
                      kTraceRoutineInfo, -1,
                      "THREAD:Thread with name:%s started ", name_);
  } else {
    Trace::AddMessage(__FILE__, __LINE__, "Run", kTraceTypeModule,
                      kTraceRoutineInfo, -1,
                      "THREAD:Thread without name started");
  }
  for (;;) {
    if (run_function_ == nullptr || !run_function_(obj_)) {
      alive_.store(0);
      break;
    }
    if (alive_.load() == 0) {
      break;
    }
  }
  if (set_thread_name_) {
    if (strcmp(name_, "Trace") != 0) {
      Trace::AddMessage(__FILE__, __LINE__, "Run", kTraceTypeModule,
                        kTraceRoutineInfo, -1,
                        "THREAD:Thread with name:%s stopped", name_);
    }
  } else {
    Trace::AddMessage(__FILE__, __LINE__, "Run", kTraceTypeModule,
                      kTraceRoutineInfo, -1,
                      "THREAD:Thread without name stopped");
  }
  // Last touch of the object: the owner may delete it once this is seen.
  dead_.store(1);
}

void ThreadLinux::SetNotAlive() { alive_.store(0); }

bool ThreadLinux::SetAffinity(const int*, unsigned int) { return false; }

bool ThreadLinux::Reserved() { return false; }

bool ThreadLinux::Stop() {
  alive_.store(0);
  for (int i = 0; i < kThreadStopPolls; ++i) {
    if (dead_.load() != 0) {
      return true;
    }
    SleepMS(kThreadStopPollMs);
  }
  return dead_.load() != 0;
}

bool ThreadLinux::Kill() {
  // A loop that ended left a detached thread whose handle is gone.
  if (!has_thread_ || dead_.load() != 0) {
    return true;
  }
  return pthread_cancel(thread_) == 0;
}

}  // namespace oxe_engine
