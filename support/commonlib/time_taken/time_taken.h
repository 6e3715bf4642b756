// Time-taken watchdog: times calls that should finish quickly and watches
// heartbeats that should be answered in time.
//
// A timed task is marked by its caller with TimeTakenStart/TimeTakenEnd (and
// optional named sub-steps); it is reported when it took at least its
// threshold or 30 s, or is still running after 30 s. A block task is a
// heartbeat: the caller registers a key with an interval when it sends the
// heartbeat and removes it when the answer comes; a key still registered after
// its interval is reported as blocked. Reports are written to the "support"
// log module (commlib_trace.h) and handed, as a 2,328-byte TimeTakenReport,
// to the manager's report callback.
//
// Six independent managers, 0 to 5; the media layer times its calls on
// manager 0 and the auxiliary main-thread heartbeat on manager 4. The check
// thread (started by the first TimeTakenRegisterReport, unnamed, running for
// the life of the process) expires tasks and checks heartbeats once a second.
//
// No lock is held while a report is made, so a report callback may call the
// watchdog again; callbacks run on the thread that ended the task or on the
// check thread.
#ifndef SUPPORT_COMMONLIB_TIME_TAKEN_TIME_TAKEN_H
#define SUPPORT_COMMONLIB_TIME_TAKEN_TIME_TAKEN_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/step_clock.h"

// The report record, zero-filled before use; passed whole to the application.
struct TimeTakenReport {
  int32_t blockedNotify;  // block report: 1 on every eleventh report of a key
  int32_t blockedCount;   // block report: the key's blocked count
  uint64_t useTime;       // ms the task took, or ms since the block task was added
  int32_t line;           // task report: the task's line
  char subEvent[2048];    // task report: label, or the sub-step text
  char funcName[256];     // the key
};
static_assert(sizeof(TimeTakenReport) == 2328, "TimeTakenReport is 2,328 bytes");
static_assert(offsetof(TimeTakenReport, useTime) == 8, "useTime at byte 8");
static_assert(offsetof(TimeTakenReport, line) == 16, "line at byte 16");
static_assert(offsetof(TimeTakenReport, subEvent) == 20, "subEvent at byte 20");
static_assert(offsetof(TimeTakenReport, funcName) == 2068, "funcName at byte 2068");

typedef void (*TimeTakenReportFunc)(TimeTakenReport* report);

constexpr uint32_t kTimeTakenManagers = 6;
constexpr uint64_t kTimeTakenDefaultThresholdMs = 2000;
constexpr uint64_t kTimeTakenExpireMs = 30000;
constexpr uint64_t kTimeTakenDefaultBlockIntervalMs = 5000;
constexpr size_t kTimeTakenMaxRunning = 201;
constexpr size_t kTimeTakenMaxBlock = 21;
constexpr uint64_t kTimeTakenMinSubStepMs = 50;
constexpr int32_t kTimeTakenNotifyAfter = 10;

// Flat interface over the process-wide watchdog. A manager index above 5
// makes every call do nothing (answering 0 where a result is defined). Keys
// and names are NUL-terminated; a task is found by its key and the calling
// thread, so the thread that started a task must be the one to mark and end
// it. Any thread.

// As TimeTakenStartWithThreshold with a threshold of 2000 ms.
void TimeTakenStart(uint32_t manager, const char* key, int32_t line, const char* subEvent);
// Starts a task of the calling thread; a null key does nothing, a null label
// counts as empty. A threshold of 0 reports every ending.
void TimeTakenStartWithThreshold(uint32_t manager, const char* key, int32_t line,
                                 const char* subEvent, uint64_t thresholdMs);
// Starts and ends a named sub-step of the calling thread's task; only
// sub-steps of 50 ms or more (or still running) are listed in its report.
void TimeTakenSubEventStart(uint32_t manager, const char* key, const char* name);
void TimeTakenSubEventEnd(uint32_t manager, const char* key, const char* name);
// Ends the calling thread's task; answers its duration in ms, 0 when no such
// task was running (never started, another thread's, expired) or key is null.
uint64_t TimeTakenEnd(uint32_t manager, const char* key);
// Registers a heartbeat key; an interval of 0 means 5000 ms. A key already
// waiting keeps its first time and interval.
void TimeTakenAddBlockTask(uint32_t manager, const char* key, uint64_t intervalMs);
// Removes a heartbeat key (answered in time) and resets its blocked count.
void TimeTakenDelBlockTask(uint32_t manager, const char* key);
// Sets the manager's report callback (replaceable, never removed) and starts
// the check thread on the first call.
void TimeTakenRegisterReport(uint32_t manager, TimeTakenReportFunc report);

// The watchdog behind the flat interface. Tests build their own with a clock
// of their own and run the check pass themselves.
class TimeTaken {
 public:
  // The process-wide watchdog (process clock), created on first use and
  // never destroyed.
  static TimeTaken& Instance();

  // A watchdog timing tasks in milliseconds of `clock` (null: the process
  // clock); the clock outlives the watchdog and is read from its check
  // thread too.
  explicit TimeTaken(platform::os::Clock* clock = nullptr);
  // Stops the check thread if this watchdog started one, and waits until it
  // has let go of the watchdog.
  ~TimeTaken();
  TimeTaken(const TimeTaken&) = delete;
  TimeTaken& operator=(const TimeTaken&) = delete;

  void Start(uint32_t manager, const char* key, int32_t line, const char* subEvent,
             uint64_t thresholdMs);
  void SubEventStart(uint32_t manager, const char* key, const char* name);
  void SubEventEnd(uint32_t manager, const char* key, const char* name);
  uint64_t End(uint32_t manager, const char* key);
  void AddBlockTask(uint32_t manager, const char* key, uint64_t intervalMs);
  void DelBlockTask(uint32_t manager, const char* key);
  void SetReport(uint32_t manager, TimeTakenReportFunc report);

  // One pass of the check thread: for managers 0 to 5, reports and forgets
  // tasks running longer than 30 s and reports overdue block tasks.
  void CheckOnce();

  // Starts the check thread (one pass a second) unless it runs already; a
  // failed start is logged and may be retried by a later call. The thread
  // runs until StopCheckThread or the watchdog's destruction.
  void StartCheckThread();
  // Ends the check thread and joins it (nothing when none runs); a later
  // StartCheckThread starts a new one. For a library unload, which must
  // leave no thread behind. Not from the check thread's own reports.
  void StopCheckThread();

  // Running and block tasks of a manager (tests).
  size_t RunningCount(uint32_t manager);
  size_t BlockCount(uint32_t manager);

 private:
  struct SubStep {
    std::string name;
    uint64_t start;
    int64_t duration;  // -1 while running
  };
  struct Task {
    uint64_t start = 0;
    std::string key;
    int32_t line = 0;
    pthread_t thread{};
    std::string subEvent;
    uint64_t threshold = 0;
    uint64_t duration = 0;
    std::vector<SubStep> steps;
  };
  struct BlockTask {
    std::string key;
    uint64_t added = 0;
    uint64_t interval = 0;
    int32_t blockedCount = 0;
    int32_t blockedNotify = 0;
  };
  // Ordered by key (byte-wise), then by thread.
  using TaskId = std::pair<std::string, pthread_t>;
  struct Manager {
    std::mutex taskMutex;
    std::map<TaskId, Task> running;
    std::mutex blockMutex;
    // Looked up by the caller's text without a copy of it (std::less<>).
    std::map<std::string, BlockTask, std::less<>> blocks;
    std::map<std::string, int32_t, std::less<>> blockedCounts;
    // The entry of the last answered heartbeat, kept for the next one: a
    // heartbeat sent and answered every few seconds allocates nothing.
    std::map<std::string, BlockTask, std::less<>>::node_type spareBlock;
    std::atomic<TimeTakenReportFunc> report{nullptr};
  };

  static void* CheckThreadMain(void* arg);
  uint64_t Now() const;
  void DoTask(Manager& mgr, const Task& task);
  void ReportBlock(Manager& mgr, const BlockTask& block, uint64_t now);
  void ExpireTasks(Manager& mgr);
  void CheckBlockTasks(Manager& mgr);

  platform::os::Clock* const clock_;
  Manager managers_[kTimeTakenManagers];
  // Guards the check thread's start and stop; checkCv_ wakes it early to stop
  // and tells the destructor it has stopped.
  std::mutex checkMutex_;
  std::condition_variable checkCv_;
  std::atomic<int32_t> started_{0};  // a check thread was started (claimed under checkMutex_)
  bool checkStop_ = false;           // the loop's own stop condition
  bool checkRunning_ = false;        // the thread may still use this watchdog
  pthread_t checkThread_{};          // joinable while started_ (under checkMutex_)
};

#endif  // SUPPORT_COMMONLIB_TIME_TAKEN_TIME_TAKEN_H
