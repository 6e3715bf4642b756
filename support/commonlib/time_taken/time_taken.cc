// The time-taken watchdog: task tables, reports and the check thread.
#include "support/commonlib/time_taken/time_taken.h"

#include <chrono>
#include <new>
#include <sstream>

#include "support/commonlib/commlib_trace.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

// Times named operations and reports the slow ones, and watches for block tasks that are not
// deleted in time. Running tasks are found by key and calling thread, so Start, the sub-events and
// End belong on one thread; block tasks are found by key alone and may be deleted from another.
// Each manager has its own tables and mutexes. The check thread, started by
// TimeTakenRegisterReport, runs CheckOnce about once a second; entries are taken out of the tables
// under a lock and reported after it is released.
TimeTaken& TimeTaken::Instance() {
  // Static storage, never destroyed: the check thread runs until the process ends.
  alignas(TimeTaken) static unsigned char storage[sizeof(TimeTaken)];
  static TimeTaken* const watchdog = new (storage) TimeTaken();
  return *watchdog;
}

TimeTaken::TimeTaken(platform::os::Clock* clock)
    : clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {}

uint64_t TimeTaken::Now() const { return static_cast<uint64_t>(clock_->NowMs()); }

void TimeTaken::Start(uint32_t manager, const char* key, int32_t line, const char* subEvent,
                      uint64_t thresholdMs) {
  if (manager >= kTimeTakenManagers || key == nullptr) return;
  Manager& mgr = managers_[manager];
  Task task;
  task.start = Now();
  task.key = key;
  task.line = line;
  task.thread = pthread_self();
  task.subEvent = subEvent != nullptr ? subEvent : "";
  task.threshold = thresholdMs;
  bool full = false;
  bool duplicate = false;
  {
    std::lock_guard<std::mutex> lock(mgr.taskMutex);
    if (mgr.running.size() >= kTimeTakenMaxRunning) {
      full = true;
    } else {
      // emplace keeps the entry already there, so a second Start with the same key on the same
      // thread leaves the first start time in force, and the next End closes that entry.
      duplicate = !mgr.running.emplace(TaskId(task.key, task.thread), task).second;
    }
  }
  if (full) {
    COMMLIB_LOG(kLogWarning, "TimeTaken[%s(%d)]:%s; timeTakenMgr full", key, line,
                task.subEvent.c_str());
  } else if (duplicate) {
    COMMLIB_LOG(kLogWarning, "TimeTaken[%s(%d)]:%s; insert error!", key, line,
                task.subEvent.c_str());
  }
}

void TimeTaken::SubEventStart(uint32_t manager, const char* key, const char* name) {
  if (manager >= kTimeTakenManagers || key == nullptr || name == nullptr) return;
  Manager& mgr = managers_[manager];
  const uint64_t now = Now();
  std::lock_guard<std::mutex> lock(mgr.taskMutex);
  auto it = mgr.running.find(TaskId(key, pthread_self()));
  if (it == mgr.running.end()) return;
  // A duration of -1 marks the step as open; one never ended is still printed as -1.
  it->second.steps.push_back(SubStep{name, now, -1});
}

void TimeTaken::SubEventEnd(uint32_t manager, const char* key, const char* name) {
  if (manager >= kTimeTakenManagers || key == nullptr || name == nullptr) return;
  Manager& mgr = managers_[manager];
  const uint64_t now = Now();
  std::lock_guard<std::mutex> lock(mgr.taskMutex);
  auto it = mgr.running.find(TaskId(key, pthread_self()));
  if (it == mgr.running.end()) return;
  std::vector<SubStep>& steps = it->second.steps;
  for (auto step = steps.begin(); step != steps.end(); ++step) {
    // Picks the earliest open step of that name: after two starts of "read", the first end closes
    // the first one.
    if (step->duration != -1 || step->name != name) continue;
    if (now < step->start) return;
    const uint64_t duration = now - step->start;
    // Short steps are erased, which keeps them out of the report. Erasing invalidates the
    // iterator, so the loop must not go on; the return below ends it.
    if (duration < kTimeTakenMinSubStepMs) {
      steps.erase(step);
    } else {
      step->duration = static_cast<int64_t>(duration);
    }
    return;
  }
}

uint64_t TimeTaken::End(uint32_t manager, const char* key) {
  if (manager >= kTimeTakenManagers || key == nullptr) return 0;
  Manager& mgr = managers_[manager];
  Task task;
  {
    std::lock_guard<std::mutex> lock(mgr.taskMutex);
    auto it = mgr.running.find(TaskId(key, pthread_self()));
    // Nothing is found when Start ran on another thread or ExpireTasks has already taken the task;
    // the caller then gets 0.
    if (it == mgr.running.end()) return 0;
    // Taken out under the lock, so End and the check thread cannot both report one task.
    task = std::move(it->second);
    mgr.running.erase(it);
  }
  const uint64_t now = Now();
  if (now < task.start) return 0;
  task.duration = now - task.start;
  DoTask(mgr, task);
  return task.duration;
}

void TimeTaken::DoTask(Manager& mgr, const Task& task) {
  // Reaching either limit is enough to report. With a threshold of 200, 199 ms stays quiet unless
  // it reaches kTimeTakenExpireMs, 200 ms is reported, and a threshold of 0 reports every task.
  if (task.duration < kTimeTakenExpireMs && task.duration < task.threshold) return;
  std::ostringstream text;
  text << "{";
  for (size_t i = 0; i < task.steps.size(); ++i) {
    if (i > 0) text << ",";
    text << "\"" << task.steps[i].name << "\":" << task.steps[i].duration;
  }
  text << "}";
  const std::string steps = text.str();
  COMMLIB_LOG(kLogInfo, "TimeTaken[%s(%d)]:%s, use time: %llu, time threshold: %llu(ms), subEvent: %s",
              task.key.c_str(), task.line, task.subEvent.c_str(),
              static_cast<unsigned long long>(task.duration),
              static_cast<unsigned long long>(task.threshold), steps.c_str());

  // Loaded once, so a SetReport in between cannot turn the tested pointer null before the call; a
  // replaced callback may therefore still be called just after the change.
  TimeTakenReportFunc report = mgr.report.load();
  if (report == nullptr) return;
  TimeTakenReport record{};
  record.useTime = task.duration;
  record.line = task.line;
  const std::string& sub = task.subEvent.empty() ? steps : task.subEvent;
  const int ret = strcpy_s(record.subEvent, sizeof(record.subEvent), sub.c_str()) +
                  strcpy_s(record.funcName, sizeof(record.funcName), task.key.c_str());
  if (ret != EOK) COMMLIB_LOG(kLogError, "strcpy_s failed! ret: %d", ret);
  // The record lives on this stack frame, so the callback must copy what it wants to keep.
  report(&record);
}

void TimeTaken::AddBlockTask(uint32_t manager, const char* key, uint64_t intervalMs) {
  if (manager >= kTimeTakenManagers || key == nullptr) return;
  Manager& mgr = managers_[manager];
  if (intervalMs == 0) intervalMs = kTimeTakenDefaultBlockIntervalMs;
  const uint64_t now = Now();
  size_t size = 0;
  {
    std::lock_guard<std::mutex> lock(mgr.blockMutex);
    if (mgr.blocks.size() < kTimeTakenMaxBlock) {
      // A key still waiting keeps the time it was added at.
      if (mgr.blocks.find(key) != mgr.blocks.end()) return;
      // DelBlockTask leaves its map node here, so a repeated add and delete reuses one node
      // instead of allocating.
      if (mgr.spareBlock.empty()) {
        mgr.blocks.emplace(key, BlockTask{key, now, intervalMs, 0, 0});
        return;
      }
      // The node still carries the values of the deleted task, so each field is set anew. Its key
      // may change only while the node is outside the map.
      mgr.spareBlock.key() = key;
      BlockTask& block = mgr.spareBlock.mapped();
      block.key = key;
      block.added = now;
      block.interval = intervalMs;
      block.blockedCount = 0;
      block.blockedNotify = 0;
      mgr.blocks.insert(std::move(mgr.spareBlock));
      return;
    }
    size = mgr.blocks.size();
  }
  COMMLIB_LOG(kLogWarning, "BlockTask. blockTaskMgr full. key:%s, size:%llu", key,
              static_cast<unsigned long long>(size));
}

void TimeTaken::DelBlockTask(uint32_t manager, const char* key) {
  if (manager >= kTimeTakenManagers || key == nullptr) return;
  Manager& mgr = managers_[manager];
  std::lock_guard<std::mutex> lock(mgr.blockMutex);
  auto it = mgr.blocks.find(key);
  // An overdue task has already left blocks, so a late delete ends here and its blockedCounts
  // entry stays.
  if (it == mgr.blocks.end()) return;
  mgr.spareBlock = mgr.blocks.extract(it);
  // A delete in time clears the count, so blockedCounts holds overdue runs without a timely delete
  // between them.
  auto count = mgr.blockedCounts.find(key);
  if (count != mgr.blockedCounts.end()) mgr.blockedCounts.erase(count);
}

void TimeTaken::SetReport(uint32_t manager, TimeTakenReportFunc report) {
  if (manager >= kTimeTakenManagers) return;
  managers_[manager].report.store(report);
}

void TimeTaken::ExpireTasks(Manager& mgr) {
  std::vector<Task> expired;
  const uint64_t now = Now();
  {
    std::lock_guard<std::mutex> lock(mgr.taskMutex);
    for (auto it = mgr.running.begin(); it != mgr.running.end();) {
      // The clock has gone back behind the start. The unsigned difference below would wrap to a
      // huge value, so the task is dropped without a report.
      if (it->second.start > now) {
        it = mgr.running.erase(it);
      } else if (now - it->second.start > kTimeTakenExpireMs) {
        it->second.duration = now - it->second.start;
        expired.push_back(std::move(it->second));
        it = mgr.running.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Reported with the mutex free: a callback that calls Start or End for this manager would
  // otherwise lock a non-recursive mutex twice.
  for (const Task& task : expired) DoTask(mgr, task);
}

void TimeTaken::CheckBlockTasks(Manager& mgr) {
  std::vector<BlockTask> overdue;
  const uint64_t now = Now();
  {
    std::lock_guard<std::mutex> lock(mgr.blockMutex);
    for (auto it = mgr.blocks.begin(); it != mgr.blocks.end();) {
      BlockTask& block = it->second;
      if (block.added > now) {
        it = mgr.blocks.erase(it);
        continue;
      }
      // Exactly on time is not overdue: added at 1000 with an interval of 5000, the task waits
      // through 6000 and is overdue at 6001.
      if (now - block.added <= block.interval) {
        ++it;
        continue;
      }
      // The count lives outside blocks because an overdue task is erased from there, and the next
      // add of the same key must carry on from it.
      auto count = mgr.blockedCounts.find(block.key);
      if (count == mgr.blockedCounts.end()) {
        block.blockedCount = 1;
        mgr.blockedCounts[block.key] = 1;
      } else {
        const int32_t before = count->second;
        block.blockedCount = before + 1;
        count->second = before + 1;
        // The first overdue run stores 1, so with kTimeTakenNotifyAfter at N (1 or more) run N + 1
        // sets the notify flag. Dropping the count makes the following run start at 1 again.
        if (before >= kTimeTakenNotifyAfter) {
          block.blockedNotify = 1;
          mgr.blockedCounts.erase(count);
        }
      }
      overdue.push_back(std::move(block));
      it = mgr.blocks.erase(it);
    }
  }
  for (const BlockTask& block : overdue) ReportBlock(mgr, block, now);
}

void TimeTaken::ReportBlock(Manager& mgr, const BlockTask& block, uint64_t now) {
  COMMLIB_LOG(kLogInfo, "block. key: %s time threshold: %llu(ms), blocked count:%d, blocked notify:%u",
              block.key.c_str(), static_cast<unsigned long long>(block.interval),
              block.blockedCount, static_cast<unsigned>(block.blockedNotify));
  TimeTakenReportFunc report = mgr.report.load();
  if (report == nullptr) return;
  TimeTakenReport record{};
  record.blockedNotify = block.blockedNotify;
  record.blockedCount = block.blockedCount;
  record.useTime = now - block.added;
  const int ret = strcpy_s(record.funcName, sizeof(record.funcName), block.key.c_str());
  if (ret != EOK) COMMLIB_LOG(kLogError, "strcpy_s failed! ret: %d", ret);
  report(&record);
}

void TimeTaken::CheckOnce() {
  // Callbacks run inside this loop, so a slow one delays the managers after it and the next pass.
  for (Manager& mgr : managers_) {
    ExpireTasks(mgr);
    CheckBlockTasks(mgr);
  }
}

size_t TimeTaken::RunningCount(uint32_t manager) {
  if (manager >= kTimeTakenManagers) return 0;
  std::lock_guard<std::mutex> lock(managers_[manager].taskMutex);
  return managers_[manager].running.size();
}

size_t TimeTaken::BlockCount(uint32_t manager) {
  if (manager >= kTimeTakenManagers) return 0;
  std::lock_guard<std::mutex> lock(managers_[manager].blockMutex);
  return managers_[manager].blocks.size();
}

TimeTaken::~TimeTaken() { StopCheckThread(); }

void TimeTaken::StopCheckThread() {
  // Serialised with StartCheckThread by the start word's own order: only a
  // watchdog whose check thread was started has one to stop.
  pthread_t thread;
  {
    std::unique_lock<std::mutex> lock(checkMutex_);
    if (started_.load() == 0) return;
    checkStop_ = true;
    checkCv_.notify_all();
    // The check thread clears checkRunning_ as it leaves, so this must not run in a report
    // callback on that thread: it would wait for itself. The wait releases checkMutex_, which the
    // thread needs to see checkStop_.
    checkCv_.wait(lock, [this] { return !checkRunning_; });
    thread = checkThread_;
  }
  (void)pthread_join(thread, nullptr);
  std::lock_guard<std::mutex> lock(checkMutex_);
  checkStop_ = false;
  started_.store(0);
}

void TimeTaken::StartCheckThread() {
  std::lock_guard<std::mutex> lock(checkMutex_);
  if (started_.load() != 0) return;
  // Claimed before the thread exists: a second caller, or the new thread
  // itself, never sees the start half done.
  started_.store(1);
  checkRunning_ = true;
  checkStop_ = false;
  if (QARN_PthreadCreate(&checkThread_, nullptr, &TimeTaken::CheckThreadMain, this) != 0) {
    started_.store(0);  // a later registration may try again
    checkRunning_ = false;
    COMMLIB_LOG(kLogError, "CheckThread create failed!");
    return;
  }
  // Joined by StopCheckThread (a library unload) or the destructor.
}

void* TimeTaken::CheckThreadMain(void* arg) {
  TimeTaken* self = static_cast<TimeTaken*>(arg);
  COMMLIB_LOG(kLogInfo, "CheckThread start!");
  std::unique_lock<std::mutex> lock(self->checkMutex_);
  while (!self->checkStop_) {
    // True means a stop was asked for, false that a second went by and a pass is due. The mutex is
    // free during the wait, so StopCheckThread can get in.
    if (self->checkCv_.wait_for(lock, std::chrono::seconds(1), [self] { return self->checkStop_; })) {
      break;
    }
    // No lock is held while a pass reports.
    lock.unlock();
    self->CheckOnce();
    lock.lock();
  }
  self->checkRunning_ = false;
  self->checkCv_.notify_all();
  return nullptr;
}

void TimeTakenStart(uint32_t manager, const char* key, int32_t line, const char* subEvent) {
  TimeTaken::Instance().Start(manager, key, line, subEvent, kTimeTakenDefaultThresholdMs);
}

void TimeTakenStartWithThreshold(uint32_t manager, const char* key, int32_t line,
                                 const char* subEvent, uint64_t thresholdMs) {
  TimeTaken::Instance().Start(manager, key, line, subEvent, thresholdMs);
}

void TimeTakenSubEventStart(uint32_t manager, const char* key, const char* name) {
  TimeTaken::Instance().SubEventStart(manager, key, name);
}

void TimeTakenSubEventEnd(uint32_t manager, const char* key, const char* name) {
  TimeTaken::Instance().SubEventEnd(manager, key, name);
}

uint64_t TimeTakenEnd(uint32_t manager, const char* key) {
  return TimeTaken::Instance().End(manager, key);
}

void TimeTakenAddBlockTask(uint32_t manager, const char* key, uint64_t intervalMs) {
  TimeTaken::Instance().AddBlockTask(manager, key, intervalMs);
}

void TimeTakenDelBlockTask(uint32_t manager, const char* key) {
  TimeTaken::Instance().DelBlockTask(manager, key);
}

void TimeTakenRegisterReport(uint32_t manager, TimeTakenReportFunc report) {
  // SetReport would ignore a bad index too, but the check thread would still start.
  if (manager >= kTimeTakenManagers) return;
  TimeTaken& watchdog = TimeTaken::Instance();
  watchdog.SetReport(manager, report);
  watchdog.StartCheckThread();
}
