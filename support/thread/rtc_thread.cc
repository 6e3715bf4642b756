#include "support/thread/rtc_thread.h"

#include <errno.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/os/step_clock.h"
#include "platform/os/text_cut.h"
#include "support/thread/rtc_lock.h"

namespace rtc_thread {

namespace {

constexpr size_t kThreadLineBytes = 256;

std::atomic<Thread::SetSchedFunction> g_setSched{nullptr};
std::atomic<bool> g_realtimeRefusalLogged{false};
// The Thread whose loop runs on the calling thread, if any.
thread_local const Thread* t_runningThread = nullptr;

int SetSched(pthread_t thread, int policy, const struct sched_param* param) {
  Thread::SetSchedFunction replaced = g_setSched.load();
  return replaced != nullptr ? replaced(thread, policy, param)
                             : pthread_setschedparam(thread, policy, param);
}

}  // namespace

int ClampPriority(int policy, int priority) {
  const int low = sched_get_priority_min(policy);
  const int high = sched_get_priority_max(policy);
  if (low < 0 || high < 0) return priority;
  return std::min(std::max(priority, low), high);
}

Scheduling ScheduleCallingThread(int policy, int priority) {
  Scheduling s;
  struct sched_param param = {};
  param.sched_priority = ClampPriority(policy, priority);
  int result = SetSched(pthread_self(), policy, &param);
  if (result != 0 && policy != SCHED_OTHER) {
    // An unprivileged process may not use a real-time policy: run on the
    // default one rather than fail.
    s.realtimeRefused = true;
    s.refusal = result;
    policy = SCHED_OTHER;
    param.sched_priority = ClampPriority(policy, priority);
    result = SetSched(pthread_self(), policy, &param);
  }
  s.result = result;
  s.policy = policy;
  s.priority = param.sched_priority;
  struct sched_param now = {};
  if (pthread_getschedparam(pthread_self(), &s.policy, &now) == 0) s.priority = now.sched_priority;
  s.minPriority = sched_get_priority_min(s.policy);
  s.maxPriority = sched_get_priority_max(s.policy);
  return s;
}

ThreadTexts StandardThreadTexts() {
  ThreadTexts t;
  t.stackSize = "pthread_attr_setstacksize result=%d";
  t.scope = "pthread_attr_setscope result=%d";
  t.attrPolicy = "set thread attr policy name=%s policy=%d";
  t.createFailed = "pthread_create failed name=%s result=%d ";
  t.handle = "thread(%s: %lx)";
  t.startWaitFailed = "pthread Start wait failed(timeout or error)";
  t.priorityFailed = "setThreadPriority policy failed!";
  t.info = "Thread info: name=%s policy=%d prio=%d minPri=%d maxPri=%d";
  t.attrInfo = "THREAD:Thread with name=%s, attr policy=%d result=%d";
  t.startedNamed = "THREAD:Thread with name:%s started ";
  t.startedUnnamed = "THREAD:Thread without name started";
  t.stoppedNamed = "THREAD:Thread with name:%s stopped";
  t.stoppedUnnamed = "THREAD:Thread without name stopped";
  t.realtimeRefused = "THREAD:real-time scheduling refused name=%s result=%d, default policy used";
  t.startRefused = "THREAD:Thread with name=%s not started: its last loop still runs";
  return t;
}

void Thread::SetSchedulerForTesting(SetSchedFunction function) { g_setSched.store(function); }

bool Thread::RealtimeRefusalLoggedForTesting() { return g_realtimeRefusalLogged.load(); }

Thread::Thread(RunFunction run, void* argument, int priority, const char* name,
               const ThreadLog* log, int policy, ThreadEnd end)
    : run_(run),
      argument_(argument),
      priority_(priority),
      requestedPolicy_(policy),
      log_(log),
      end_(end) {
  if (name != nullptr) {
    hasName_ = true;
    std::strncpy(name_, name, kThreadNameMax);
    name_[kThreadNameMax] = '\0';
  }
  pthread_mutex_init(&mutex_, nullptr);
  InitMonotonicCondition(&changed_);
}

Thread::~Thread() {
  if (dead_.load()) JoinEnded();
  // A loop that just ended may still be inside its last unlock.
  pthread_mutex_lock(&mutex_);
  pthread_mutex_unlock(&mutex_);
  pthread_cond_destroy(&changed_);
  pthread_mutex_destroy(&mutex_);
}

const char* Thread::Text(const char* ThreadTexts::*field) const {
  return log_ != nullptr && log_->texts != nullptr ? log_->texts->*field : nullptr;
}

void Thread::Log(ThreadLogLevel level, const char* step, const char* format, ...) const {
  if (format == nullptr || log_ == nullptr || log_->write == nullptr) return;
  char line[kThreadLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  log_->write(log_->context, level, step, line);
}

bool Thread::Start() { return StartLoop(nullptr); }

bool Thread::Start(const StopPacing& pacing) {
  return StartLoop(pacing.sleepUs != nullptr ? &pacing : nullptr);
}

bool Thread::PreviousLoopEnded(const StopPacing* pacing) {
  if (dead_.load()) return true;
  // Never stopped: the owner starts a running thread twice.
  if (alive_.load()) return false;
  return AwaitLoopEnd(pacing);
}

bool Thread::StartLoop(const StopPacing* pacing) {
  if (run_ == nullptr) {
    lastStart_.store(kThreadNoRunFunction);
    return false;
  }
  // Restarting under a loop that still runs would put two loops on this
  // object: the late one would see the new start's alive flag and go on,
  // and whichever ended first would mark the object dead under the other.
  if (!PreviousLoopEnded(pacing)) {
    lastStart_.store(kThreadLoopStillRunning);
    Log(kThreadLogError, "Start", Text(&ThreadTexts::startRefused), name_);
    return false;
  }
  // The previous run's thread (its loop has ended).
  JoinEnded();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    lastStart_.store(kThreadCreateFailed);
    return false;
  }
  int result = pthread_attr_setdetachstate(
      &attributes, end_ == kEndJoined ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED);
  result |= pthread_attr_setstacksize(&attributes, kThreadStackBytes);
  Log(kThreadLogDebug, "Start", Text(&ThreadTexts::stackSize), result);
  result |= pthread_attr_setscope(&attributes, PTHREAD_SCOPE_SYSTEM);
  Log(kThreadLogDebug, "Start", Text(&ThreadTexts::scope), result);
  Log(kThreadLogInfo, "Start", Text(&ThreadTexts::attrPolicy), name_, 1);

  pthread_mutex_lock(&mutex_);
  started_ = false;
  pthread_mutex_unlock(&mutex_);
  // Raised before the thread exists, so that a Stop right after Start
  // always waits for this run rather than seeing the previous one's end.
  dead_.store(false);
  alive_.store(true);
  // The new thread's first run is work a step driver waits for: it holds
  // this hand-over until it first waits on the clock (or ends).
  platform::os::PostHandOver();
  if (result == 0) result = pthread_create(&handle_, &attributes, &Thread::StartRoutine, this);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    platform::os::HandOverCount::Served(1);
    alive_.store(false);
    dead_.store(true);
    Log(kThreadLogError, "Start", Text(&ThreadTexts::createFailed), name_, result);
    lastStart_.store(kThreadCreateFailed);
    return false;
  }
  lastStart_.store(kThreadStarted);
  hasHandle_ = true;
  joinPending_.store(end_ == kEndJoined);
  Log(kThreadLogDebug, "Start", Text(&ThreadTexts::handle), name_,
      static_cast<unsigned long>(handle_));

  const struct timespec deadline = MonotonicDeadline(kThreadStartWaitMs);
  pthread_mutex_lock(&mutex_);
  int waited = 0;
  while (!started_ && waited != ETIMEDOUT) {
    waited = pthread_cond_timedwait(&changed_, &mutex_, &deadline);
  }
  const bool started = started_;
  pthread_mutex_unlock(&mutex_);
  if (!started) {
    Log(kThreadLogError, "Start", Text(&ThreadTexts::startWaitFailed));
    return true;
  }
  if (priority_ < kLowPriority || priority_ > kRealtimePriority) {
    Log(kThreadLogError, "Start", Text(&ThreadTexts::priorityFailed));
  }
  Log(kThreadLogDebug, "Start", Text(&ThreadTexts::info), name_, policy_, schedPriority_,
      minPriority_, maxPriority_);
  Log(kThreadLogDebug, "Start", Text(&ThreadTexts::attrInfo), name_, policy_, schedResult_);
  return true;
}

void* Thread::StartRoutine(void* self) {
  platform::os::HoldHandOvers(1);
  static_cast<Thread*>(self)->Run();
  return nullptr;
}

void Thread::ApplyScheduling() {
  if (hasName_) {
    char kernelName[kKernelNameBytes + 1];
    platform::os::CopyCut(kernelName, name_);
    pthread_setname_np(pthread_self(), kernelName);
  }
  const Scheduling s = ScheduleCallingThread(requestedPolicy_, kThreadRequestedPriority);
  if (s.realtimeRefused && !g_realtimeRefusalLogged.exchange(true)) {
    Log(kThreadLogError, "Run", Text(&ThreadTexts::realtimeRefused), name_, s.refusal);
  }
  schedResult_ = s.result;
  policy_ = s.policy;
  schedPriority_ = s.priority;
  minPriority_ = s.minPriority;
  maxPriority_ = s.maxPriority;
}

void Thread::Run() {
  t_runningThread = this;
  ApplyScheduling();
  pthread_mutex_lock(&mutex_);
  started_ = true;
  pthread_cond_broadcast(&changed_);
  pthread_mutex_unlock(&mutex_);
  if (hasName_) {
    Log(kThreadLogInfo, "Run", Text(&ThreadTexts::startedNamed), name_);
  } else {
    Log(kThreadLogInfo, "Run", Text(&ThreadTexts::startedUnnamed));
  }
  // Every start makes at least one call, even when a Stop came right
  // after it: the loop checks the alive flag after each call.
  do {
    if (!run_(argument_)) alive_.store(false);
  } while (alive_.load());
  if (!hasName_) {
    Log(kThreadLogInfo, "Run", Text(&ThreadTexts::stoppedUnnamed));
  } else if (std::strcmp(name_, "Trace") != 0) {
    Log(kThreadLogInfo, "Run", Text(&ThreadTexts::stoppedNamed), name_);
  }
  t_runningThread = nullptr;
  // Last touch of this object: once dead is seen the owner may delete it
  // (its destructor takes the mutex once, so this unlock has finished).
  pthread_mutex_lock(&mutex_);
  dead_.store(true);
  pthread_cond_broadcast(&changed_);
  pthread_mutex_unlock(&mutex_);
}

void Thread::SetNotAlive() { alive_.store(false); }

bool Thread::Stop() {
  alive_.store(false);
  if (!AwaitLoopEnd(nullptr)) return false;
  JoinEnded();
  return true;
}

bool Thread::Stop(const StopPacing& pacing) {
  if (pacing.sleepUs == nullptr) return Stop();
  alive_.store(false);
  if (!AwaitLoopEnd(&pacing)) return false;
  JoinEnded();
  return true;
}

bool Thread::AwaitLoopEnd(const StopPacing* pacing) {
  if (pacing == nullptr) return WaitForEnd(MonotonicDeadline(kThreadStopRealMs));
  // The owner's clock may be a virtual one whose sleeps take no real time:
  // its checks can then all pass while the loop, merely not scheduled yet,
  // is one step from its end. Giving up there would leave the loop running
  // on an owner about to be freed, so the loop also gets its real time.
  const struct timespec deadline = MonotonicDeadline(pacing->leastRealMs);
  for (uint32_t poll = 0; poll < kThreadStopPolls; ++poll) {
    if (dead_.load()) return true;
    pacing->sleepUs(pacing->context, kThreadStopPollUs);
  }
  return WaitForEnd(deadline);
}

void Thread::JoinEnded() {
  if (!joinPending_.exchange(false)) return;
  if (pthread_equal(handle_, pthread_self())) {
    pthread_detach(handle_);
    return;
  }
  pthread_join(handle_, nullptr);
}

bool Thread::WaitForEnd(const struct timespec& deadline) {
  pthread_mutex_lock(&mutex_);
  int waited = 0;
  while (!dead_.load() && waited != ETIMEDOUT) {
    waited = pthread_cond_timedwait(&changed_, &mutex_, &deadline);
  }
  pthread_mutex_unlock(&mutex_);
  return dead_.load();
}

bool Thread::IsCallingThread() const { return t_runningThread == this; }

}  // namespace rtc_thread
