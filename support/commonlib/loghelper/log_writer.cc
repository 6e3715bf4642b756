// LogManager: handles, levels, line formatting and the writer thread.
#include "support/commonlib/loghelper/log_writer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "support/commonlib/loghelper/log_assister.h"
#include "support/commonlib/loghelper/wendle_impl.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

namespace {

// Longest thread name and source base name carried into a line.
constexpr size_t kThreadNameMax = 127;
constexpr size_t kBaseNameMax = 259;
// Pooled tasks made when the writer is created, so ordinary logging does not
// allocate from the first record on.
constexpr uint64_t kLogPoolInitial = 1000;

const char* LevelTag(int32_t level) {
  switch (level) {
    case 0:
      return "[E]";
    case 1:
      return "[W]";
    case 3:
      return "[D]";
    default:
      return "";
  }
}

// Start and length of the base name inside `file`.
void BaseNameSpan(const char* file, const char** start, size_t* length) {
  const char* begin = file;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') begin = p + 1;
  }
  const char* end = begin + std::strlen(begin);
  const char* dot = nullptr;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '.') dot = p;
  }
  if (dot != nullptr) end = dot;
  *start = begin;
  *length = static_cast<size_t>(end - begin);
}

// The text after the last ":" (CMedia::Init is written as Init).
const char* ShortFunctionName(const char* func) {
  const char* colon = std::strrchr(func, ':');
  return colon != nullptr ? colon + 1 : func;
}

}  // namespace

std::string LogSourceBaseName(const char* file) {
  if (file == nullptr) return std::string();
  const char* start;
  size_t length;
  BaseNameSpan(file, &start, &length);
  return std::string(start, length);
}

int32_t FormatLog(char* buffer, size_t size, const char* func, const char* file,
                  int32_t line, int32_t level, const char* format, va_list args) {
  if (buffer == nullptr || size == 0 || func == nullptr || file == nullptr || format == nullptr) {
    return 0;
  }
  const char* baseStart;
  size_t baseLen;
  BaseNameSpan(file, &baseStart, &baseLen);
  if (baseLen == 0) return 0;
  char base[kBaseNameMax + 1];
  if (baseLen > kBaseNameMax) baseLen = kBaseNameMax;
  if (memcpy_s(base, sizeof(base), baseStart, baseLen) != EOK) return 0;
  base[baseLen] = '\0';

  char threadName[kThreadNameMax + 1] = {0};
  const char* name = QARN_PthreadGetName();
  if (name != nullptr) (void)strncpy_s(threadName, sizeof(threadName), name, kThreadNameMax);

  const int head = sprintf_s(buffer, size, "[%s][%llu/N:%s]%s[%s:%d %s]", GetLocalTimeString(),
                             static_cast<unsigned long long>(pthread_self()), threadName,
                             LevelTag(level), base, line, ShortFunctionName(func));
  if (head <= 0 || static_cast<size_t>(head) + 1 >= size) return 0;
  size_t used = static_cast<size_t>(head);

  const size_t remain = size - used;
  const int message = vsnprintf_s(buffer + used, remain, remain - 1, format, args);
  if (message < 0) return 0;
  used += static_cast<size_t>(message);

  const int tail = sprintf_s(buffer + used, size - used, "\r\n");
  if (tail != 2) return 0;
  used += 2;
  return used < size ? static_cast<int32_t>(used) : 0;
}

LogManager& LogManager::Instance() {
  // Static storage, never destroyed: records may arrive from threads that run
  // while the process exits.
  alignas(LogManager) static unsigned char storage[sizeof(LogManager)];
  static LogManager* const manager = new (storage) LogManager();
  return *manager;
}

LogManager::LogManager() {
  std::lock_guard<std::mutex> lock(poolMutex_);
  while (poolCreated_ < kLogPoolInitial) {
    char* buffer = new (std::nothrow) char[kLogPooledLineSize]();
    LogLogTask* task = buffer != nullptr ? new (std::nothrow) LogLogTask(true, buffer) : nullptr;
    if (task == nullptr) {
      delete[] buffer;
      break;
    }
    task->next = poolFree_;
    poolFree_ = task;
    ++poolCreated_;
    ++poolFreeCount_;
  }
}

LogManager::~LogManager() {
  bool started;
  {
    std::lock_guard<std::mutex> lock(tableMutex_);
    started = writerStarted_;
  }
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_ = true;
  }
  queueCv_.notify_all();
  if (started) (void)QARN_PthreadJoin(writer_);
  // Without a writer the queue may still hold tasks.
  while (queueHead_ != nullptr) {
    ILogTask* next = queueHead_->next;
    FreeTask(queueHead_);
    queueHead_ = next;
  }
  for (auto& entry : writers_) delete entry.second;
  writers_.clear();
  while (poolFree_ != nullptr) {
    ILogTask* next = poolFree_->next;
    delete poolFree_;
    poolFree_ = next;
  }
}

int32_t LogManager::OpenLog(const char* path, int32_t maxSizeKB, int32_t backupCount,
                            int32_t level, LogCompressFunc compress) {
  if (path == nullptr || path[0] == '\0') return 0;
  int32_t handle = 0;
  {
    std::lock_guard<std::mutex> lock(tableMutex_);
    auto it = paths_.find(path);
    if (it != paths_.end()) {
      handle = it->second;
    } else {
      if (paths_.size() >= static_cast<size_t>(kLogMaxPaths)) return 0;
      handle = nextHandle_++;
      paths_.emplace(path, handle);
      levels_[handle] = level;
    }
  }
  LogOpenTask* task = new (std::nothrow) LogOpenTask();
  if (task != nullptr) {
    task->path = path;
    task->maxSizeKB = maxSizeKB;
    task->backupCount = backupCount;
    task->level = level;
    task->handle = handle;
    task->compress = compress;
    Enqueue(task);
  }
  return handle;
}

void LogManager::DoLog(int32_t handle, int32_t level, const char* func, const char* file,
                       int32_t line, const char* format, va_list args) {
  if (handle == 0 || format == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(tableMutex_);
    auto it = levels_.find(handle);
    if (it == levels_.end() || level > it->second) return;
  }
  if (queued_.load(std::memory_order_relaxed) >= kLogMaxQueuedTasks) return;

  va_list sizing;
  va_copy(sizing, args);
  const int length = vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length < 0 || length >= kLogMaxMessageLen) return;

  LogLogTask* task = nullptr;
  if (length <= kLogPooledMessageMax) {
    task = TakePooledTask();
    if (task != nullptr) {
      va_list copy;
      va_copy(copy, args);
      const int32_t n = FormatLog(task->buffer, kLogPooledLineSize, func, file, line, level,
                                  format, copy);
      va_end(copy);
      if (n > 0 && static_cast<size_t>(n) < kLogPooledLineSize) {
        task->length = n;
      } else {
        ReturnPooledTask(task);
        task = nullptr;
      }
    }
  }
  if (task == nullptr) {
    const size_t size = static_cast<size_t>(length) + kLogLineOverhead;
    char* buffer = new (std::nothrow) char[size]();
    if (buffer == nullptr) return;
    va_list copy;
    va_copy(copy, args);
    const int32_t n = FormatLog(buffer, size, func, file, line, level, format, copy);
    va_end(copy);
    if (n <= 0 || static_cast<size_t>(n) >= size) {
      delete[] buffer;
      return;
    }
    task = new (std::nothrow) LogLogTask(false, buffer);
    if (task == nullptr) {
      delete[] buffer;
      return;
    }
    task->length = n;
  }
  task->handle = handle;
  Enqueue(task);
}

void LogManager::UpdateLogPath(int32_t handle, const char* path) {
  if (handle == 0) return;
  LogUpdateTask* task = new (std::nothrow) LogUpdateTask();
  if (task == nullptr) return;
  task->what = LogUpdateTask::kPath;
  task->path = path != nullptr ? path : "";
  task->handle = handle;
  Enqueue(task);
}

void LogManager::UpdateLogSize(int32_t handle, int32_t maxSizeKB) {
  if (handle == 0) return;
  LogUpdateTask* task = new (std::nothrow) LogUpdateTask();
  if (task == nullptr) return;
  task->what = LogUpdateTask::kSize;
  task->maxSizeKB = maxSizeKB;
  task->handle = handle;
  Enqueue(task);
}

void LogManager::UpdateLogLevel(int32_t handle, int32_t level) {
  if (handle == 0) return;
  {
    std::lock_guard<std::mutex> lock(tableMutex_);
    auto it = levels_.find(handle);
    if (it != levels_.end()) it->second = level;
  }
  LogUpdateTask* task = new (std::nothrow) LogUpdateTask();
  if (task == nullptr) return;
  task->what = LogUpdateTask::kLevel;
  task->level = level;
  task->handle = handle;
  Enqueue(task);
}

void LogManager::CloseLog(int32_t handle) {
  if (handle == 0) return;
  {
    std::lock_guard<std::mutex> lock(tableMutex_);
    for (auto it = paths_.begin(); it != paths_.end(); ++it) {
      if (it->second == handle) {
        paths_.erase(it);
        break;
      }
    }
    levels_.erase(handle);
  }
  LogCloseTask* task = new (std::nothrow) LogCloseTask();
  if (task == nullptr) return;
  task->handle = handle;
  Enqueue(task);
}

bool LogManager::WaitIdle(int32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(queueMutex_);
  const uint64_t target = enqueuedTotal_;
  return idleCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return completedTotal_ >= target; });
}

void LogManager::SetWriterPaused(bool paused) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    paused_ = paused;
  }
  queueCv_.notify_all();
}

uint64_t LogManager::PooledTaskCount() {
  std::lock_guard<std::mutex> lock(poolMutex_);
  return poolCreated_;
}

uint64_t LogManager::FreePooledTaskCount() {
  std::lock_guard<std::mutex> lock(poolMutex_);
  return poolFreeCount_;
}

void LogManager::EnsureWriterLocked() {
  std::lock_guard<std::mutex> lock(tableMutex_);
  if (!writerStarted_) {
    writerStarted_ = QARN_PthreadCreate(&writer_, nullptr, &LogManager::WriterMain, this) == 0;
    writerRunning_.store(writerStarted_, std::memory_order_release);
  }
}

void LogManager::StopWriter() {
  std::lock_guard<std::mutex> writer(writerMutex_);
  pthread_t thread;
  {
    std::lock_guard<std::mutex> lock(tableMutex_);
    if (!writerStarted_) return;
    thread = writer_;
  }
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_ = true;
  }
  queueCv_.notify_all();
  // The writer leaves only once the queue is empty.
  (void)QARN_PthreadJoin(thread);
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_ = false;
  }
  std::lock_guard<std::mutex> lock(tableMutex_);
  writerStarted_ = false;
  // Cleared only now: the writer's own lines while it drained the queue
  // went in without waiting for this stop (which would have waited for
  // them).
  writerRunning_.store(false, std::memory_order_release);
}

void LogManager::Enqueue(ILogTask* task) {
  if (!writerRunning_.load(std::memory_order_acquire)) {
    // One load while the writer runs; a stopped one starts again.
    std::lock_guard<std::mutex> writer(writerMutex_);
    EnsureWriterLocked();
  }
  task->next = nullptr;
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    wasEmpty = queueHead_ == nullptr;
    if (queueTail_ != nullptr) {
      queueTail_->next = task;
    } else {
      queueHead_ = task;
    }
    queueTail_ = task;
    queued_.fetch_add(1, std::memory_order_relaxed);
    ++enqueuedTotal_;
  }
  // The writer waits only on an empty queue (or while paused, which
  // SetWriterPaused ends with a wake-up of its own).
  if (wasEmpty) queueCv_.notify_one();
}

LogLogTask* LogManager::TakePooledTask() {
  std::lock_guard<std::mutex> lock(poolMutex_);
  if (poolFree_ == nullptr) {
    for (uint64_t i = 0; i < kLogPoolGrowStep && poolCreated_ < kLogPoolMax; ++i) {
      char* buffer = new (std::nothrow) char[kLogPooledLineSize]();
      LogLogTask* task = buffer != nullptr ? new (std::nothrow) LogLogTask(true, buffer) : nullptr;
      if (task == nullptr) {
        delete[] buffer;
        break;
      }
      task->next = poolFree_;
      poolFree_ = task;
      ++poolCreated_;
      ++poolFreeCount_;
    }
  }
  if (poolFree_ == nullptr) return nullptr;
  LogLogTask* task = static_cast<LogLogTask*>(poolFree_);
  poolFree_ = task->next;
  task->next = nullptr;
  --poolFreeCount_;
  return task;
}

void LogManager::ReturnPooledTask(LogLogTask* task) {
  std::lock_guard<std::mutex> lock(poolMutex_);
  task->length = 0;
  task->handle = 0;
  task->next = poolFree_;
  poolFree_ = task;
  ++poolFreeCount_;
}

void LogManager::FreeTask(ILogTask* task) {
  if (task->GetType() == ILogTask::kLine && static_cast<LogLogTask*>(task)->pooled) {
    ReturnPooledTask(static_cast<LogLogTask*>(task));
  } else {
    delete task;
  }
}

void* LogManager::WriterMain(void* arg) {
  static_cast<LogManager*>(arg)->WriterLoop();
  return nullptr;
}

void LogManager::WriterLoop() {
  std::unique_lock<std::mutex> lock(queueMutex_);
  for (;;) {
    queueCv_.wait(lock, [&] { return stopping_ || (!paused_ && queueHead_ != nullptr); });
    if (queueHead_ == nullptr) break;  // stopping with nothing left
    ILogTask* batch = queueHead_;
    queueHead_ = nullptr;
    queueTail_ = nullptr;
    queued_.store(0, std::memory_order_relaxed);
    lock.unlock();

    uint64_t done = 0;
    while (batch != nullptr) {
      ILogTask* next = batch->next;
      RunTask(batch);
      FreeTask(batch);
      batch = next;
      ++done;
    }

    lock.lock();
    completedTotal_ += done;
    idleCv_.notify_all();
  }
}

void LogManager::RunTask(ILogTask* task) {
  switch (task->GetType()) {
    case ILogTask::kOpen: {
      const LogOpenTask* open = static_cast<const LogOpenTask*>(task);
      if (writers_.count(open->handle) != 0) return;
      WendleImpl* writer = new (std::nothrow) WendleImpl(open->path.c_str());
      if (writer == nullptr) return;
      writers_[open->handle] = writer;
      if (open->maxSizeKB != 0) writer->SetMaxLogSize(open->maxSizeKB);
      if (open->backupCount >= 0) writer->SetBackupCount(open->backupCount);
      writer->SetLogLevel(open->level);
      writer->SetCompressFunc(open->compress);
      return;
    }
    case ILogTask::kClose: {
      auto it = writers_.find(static_cast<const LogCloseTask*>(task)->handle);
      if (it == writers_.end()) return;
      delete it->second;
      writers_.erase(it);
      return;
    }
    case ILogTask::kUpdate: {
      const LogUpdateTask* update = static_cast<const LogUpdateTask*>(task);
      auto it = writers_.find(update->handle);
      if (it == writers_.end()) return;
      if (update->what == LogUpdateTask::kPath) {
        it->second->SetLogPath(update->path.c_str());
      } else if (update->what == LogUpdateTask::kSize) {
        it->second->SetMaxLogSize(update->maxSizeKB);
      } else if (update->what == LogUpdateTask::kLevel) {
        it->second->SetLogLevel(update->level);
      }
      return;
    }
    case ILogTask::kLine: {
      const LogLogTask* line = static_cast<const LogLogTask*>(task);
      auto it = writers_.find(line->handle);
      if (it == writers_.end()) return;
      it->second->WriteLine(line->buffer, line->length);
      return;
    }
    default:
      return;
  }
}
