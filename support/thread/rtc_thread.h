// Named worker threads of the whole product.
//
// A Thread calls its run function in a loop on a detached POSIX thread of
// its own until the function returns false or the owner stops it. The
// layers' thread classes (the video network layer's, the video engine's)
// are names over this one; each keeps its own log texts and passes them
// in a ThreadTexts table with the sink that writes them.
//
// Linux facts absorbed here:
// - the kernel keeps 15 bytes of a thread name: it gets the first 15, the
//   whole name (up to 63 bytes) stays for log lines;
// - the priority asked for is clamped to the policy's range (the default
//   time-sharing policy has a single one), so starting never needs
//   privileges;
// - a real-time policy may be refused in an unprivileged process: the
//   thread then runs on the default policy, the refusal is logged once per
//   process, and the start never fails for it.
// Scheduling is applied by the new thread to itself, never to the thread
// that calls Start.
#ifndef SUPPORT_THREAD_RTC_THREAD_H
#define SUPPORT_THREAD_RTC_THREAD_H

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace rtc_thread {

// Called in a loop on the thread; true asks to be called again.
typedef bool (*RunFunction)(void* argument);

// How an owner parts from a system thread whose loop has ended.
enum ThreadEnd {
  // Stop returns once the loop has ended; the system thread then finishes
  // on its own.
  kEndDetached,
  // Stop (once it saw the loop end), the next Start and the destructor also
  // wait for the system thread itself to end, so its per-thread state
  // (thread_local objects, a library's per-thread caches) is gone before
  // the owner goes on. A thread whose loop never ends is never waited for
  // here: it keeps the detached rule below (left to run).
  kEndJoined,
};

enum Priority : int {
  kLowPriority = 1,
  kNormalPriority = 2,
  kHighPriority = 3,
  kHighestPriority = 4,
  kRealtimePriority = 5,
};

// Longest name kept; the kernel sees the first kKernelNameBytes.
constexpr size_t kThreadNameMax = 63;
constexpr size_t kKernelNameBytes = 15;
// Stop waits this long for the loop to end (5000 checks 2 ms apart when
// the owner paces it with a clock of its own).
constexpr uint32_t kThreadStopPolls = 5000;
constexpr uint32_t kThreadStopPollUs = 2000;
// The real time a loop is given to end before Stop gives up.
constexpr uint32_t kThreadStopRealMs = kThreadStopPolls * kThreadStopPollUs / 1000;
constexpr uint32_t kThreadStartWaitMs = 10000;
constexpr size_t kThreadStackBytes = 1024 * 1024;
// The priority asked for, before it is clamped to the policy's range.
constexpr int kThreadRequestedPriority = 40;

enum ThreadLogLevel { kThreadLogError = 1, kThreadLogInfo = 3, kThreadLogDebug = 4 };

// What the last Start of a Thread came to.
enum ThreadStartResult : int32_t {
  kThreadStarted = 0,
  kThreadNoRunFunction = 1,
  // The loop of the previous start has not ended: it was never stopped,
  // or it outlived the wait for its end (a Stop that gave up). A second
  // loop would share the object's flags, and the first to end would mark
  // both ended while the other still used the object.
  kThreadLoopStillRunning = 2,
  kThreadCreateFailed = 3,
};

// Texts a thread writes, in the owner's wording (printf formats; a null
// entry is not written). Filled by field name.
struct ThreadTexts {
  const char* stackSize = nullptr;       // %d: attribute results so far
  const char* scope = nullptr;           // %d: attribute results so far
  const char* attrPolicy = nullptr;      // %s name, %d policy (1)
  const char* createFailed = nullptr;    // %s name, %d result
  const char* handle = nullptr;          // %s name, %lx handle
  const char* startWaitFailed = nullptr;
  const char* priorityFailed = nullptr;  // priority outside 1..5
  const char* info = nullptr;            // %s name, %d policy, %d prio, %d min, %d max
  const char* attrInfo = nullptr;        // %s name, %d policy, %d result
  const char* startedNamed = nullptr;    // %s name
  const char* startedUnnamed = nullptr;
  const char* stoppedNamed = nullptr;    // %s name (a thread named "Trace" writes none)
  const char* stoppedUnnamed = nullptr;
  const char* realtimeRefused = nullptr;  // %s name, %d result
  const char* startRefused = nullptr;    // %s name: the last loop still runs
};

// `priority` clamped into the range of `policy` (unchanged for a policy the
// system does not know).
int ClampPriority(int policy, int priority);

// What the calling thread's scheduling ended as.
struct Scheduling {
  int result = 0;  // of the last attempt (0: applied)
  int policy = SCHED_OTHER;
  int priority = 0;
  int minPriority = 0;  // of the policy it ended on
  int maxPriority = 0;
  // The real-time policy asked for was refused (and what the refusal
  // answered): the thread runs on the default policy. Callers log it once.
  bool realtimeRefused = false;
  int refusal = 0;
};
// Applies `policy` at `priority` (clamped to the policy's range) to the
// calling thread. A refused real-time policy falls back to the default
// policy, its priority clamped too: starting a thread never needs
// privileges. Every product thread's scheduling goes through here.
Scheduling ScheduleCallingThread(int policy, int priority);

// The texts the product's threads write (the video network layer's as they
// stand; the engine changes one).
ThreadTexts StandardThreadTexts();

// Where a thread's lines go. `step` is "Start" or "Run".
struct ThreadLog {
  void (*write)(void* context, ThreadLogLevel level, const char* step, const char* line) = nullptr;
  void* context = nullptr;
  const ThreadTexts* texts = nullptr;
};

// Lets an owner pace Stop's checks with its own (possibly virtual) clock.
// However fast that clock runs, Stop does not give up before the loop has
// had `leastRealMs` of real time to end: a thread that is only waiting for
// a processor is not a stuck one. An owner whose loop is known never to
// end by itself (a test) may lower it.
struct StopPacing {
  void (*sleepUs)(void* context, uint32_t us) = nullptr;
  void* context = nullptr;
  uint32_t leastRealMs = kThreadStopRealMs;
};

class Thread {
 public:
  // A stopped thread. `name` may be null (no name); `log` (may be null:
  // nothing is written) must outlive the thread. `policy` is SCHED_OTHER
  // or a real-time policy (SCHED_RR, SCHED_FIFO) tried first.
  Thread(RunFunction run, void* argument, int priority, const char* name,
         const ThreadLog* log = nullptr, int policy = SCHED_OTHER,
         ThreadEnd end = kEndDetached);
  // Does not stop the thread: stop it first (a thread whose loop never
  // ended must be left to run, its object leaked). A joined thread whose
  // loop ended is waited for here.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the loop and waits (up to 10 s) until the new thread runs; false
  // without a run function or when the system thread cannot be created.
  // The run function is called at least once per start, even when Stop
  // follows at once. A stopped thread may be started again: a loop asked
  // to end that has not ended yet (its Stop gave up on it, or it answered
  // false and is on its way out) is waited for as Stop waits for it. One
  // loop runs per object at a time: while the last loop runs (never
  // stopped, or still late after that wait) Start refuses, false with
  // LastStartResult() kThreadLoopStillRunning, and the late loop keeps the
  // object.
  bool Start();
  // As Start, waiting for a late loop with `pacing` as Stop(pacing) does.
  bool Start(const StopPacing& pacing);
  // Why the last Start answered as it did (owner's thread).
  ThreadStartResult LastStartResult() const { return lastStart_.load(); }
  // Ends the loop after the current call of the run function.
  void SetNotAlive();
  // Ends the loop and waits for it: true once it has ended (at once for a
  // thread never started), false after about 10 s when the run function
  // never returns.
  bool Stop();
  // As Stop, checking kThreadStopPolls times with `pacing` sleeping
  // kThreadStopPollUs between checks; false only once those checks and
  // pacing.leastRealMs of real time (counted from the call) have passed.
  bool Stop(const StopPacing& pacing);
  bool IsDead() const { return dead_.load(); }
  // True on this thread's own loop (a Stop from there cannot wait for it).
  bool IsCallingThread() const;
  const char* Name() const { return name_; }
  bool HasName() const { return hasName_; }
  // What the new thread's scheduling ended as (valid after Start).
  int Policy() const { return policy_; }
  int SchedPriority() const { return schedPriority_; }

  // Test seam: replaces pthread_setschedparam for threads started after
  // the call (null restores it), to show a refused real-time policy.
  typedef int (*SetSchedFunction)(pthread_t, int, const struct sched_param*);
  static void SetSchedulerForTesting(SetSchedFunction function);
  // Whether a refused real-time policy was logged in this process (tests).
  static bool RealtimeRefusalLoggedForTesting();

 private:
  bool StartLoop(const StopPacing* pacing);
  // Refuses a start while the last loop runs; waits (Stop's way) for one
  // asked to end. True when no loop of this object runs any more.
  bool PreviousLoopEnded(const StopPacing* pacing);
  // Stop's wait for the end of a loop asked to end (`pacing` may be null:
  // real time only).
  bool AwaitLoopEnd(const StopPacing* pacing);
  static void* StartRoutine(void* self);
  void Run();
  void ApplyScheduling();
  // Waits on the end hand-shake until the loop has ended or `deadline`.
  bool WaitForEnd(const struct timespec& deadline);
  // kEndJoined: waits for the system thread of a loop that has ended (on
  // the thread itself it can only be let go).
  void JoinEnded();
  void Log(ThreadLogLevel level, const char* step, const char* format, ...) const;
  const char* Text(const char* ThreadTexts::*field) const;

  const RunFunction run_;
  void* const argument_;
  const int priority_;
  const int requestedPolicy_;
  const ThreadLog* const log_;
  const ThreadEnd end_;
  char name_[kThreadNameMax + 1] = {};
  bool hasName_ = false;
  std::atomic<bool> alive_{false};
  std::atomic<bool> dead_{true};
  pthread_t handle_ = 0;
  bool hasHandle_ = false;
  // kEndJoined: the system thread was made and not yet waited for.
  std::atomic<bool> joinPending_{false};
  std::atomic<ThreadStartResult> lastStart_{kThreadStarted};

  // The start and end hand-shakes, under mutex_.
  pthread_mutex_t mutex_;
  pthread_cond_t changed_;
  bool started_ = false;

  // Written by the new thread before it signals its start.
  int schedResult_ = 0;
  int policy_ = SCHED_OTHER;
  int schedPriority_ = 0;
  int minPriority_ = 0;
  int maxPriority_ = 0;
};

}  // namespace rtc_thread

#endif  // SUPPORT_THREAD_RTC_THREAD_H
