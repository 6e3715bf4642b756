// Log writer: turns log records into lines in files without making the
// calling thread wait for the disk.
//
// LogManager gives each log file a handle, keeps each handle's level, formats
// every accepted record into one line on the caller's thread and queues it as
// a task. One writer thread (started by the first OpenLog, unnamed, running for
// the life of the process) takes the whole queue at a time and runs its tasks
// in order against one WendleImpl per open file (wendle_impl.h), which writes,
// rotates and compresses. The module registry of log_assister.h sits on top.
//
// Line layout, for a warning on thread "rtc_m_a" at line 92 of rtc_media.cc
// in CMedia::OpenStream:
//   [20240131 08:15:02.345][140211/N:rtc_m_a][W][rtc_media:92 OpenStream]text\r\n
#ifndef SUPPORT_COMMONLIB_LOGHELPER_LOG_WRITER_H
#define SUPPORT_COMMONLIB_LOGHELPER_LOG_WRITER_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class WendleImpl;

// Compresses a finished log file: (raw path, compressed path, log file name)
// -> true when the compressed file was written.
using LogCompressFunc = bool (*)(const char* rawFile, const char* zipFile,
                                 const char* logFileName);

// Limits of the writer.
constexpr int32_t kLogMaxPaths = 1000;             // distinct open paths
constexpr uint64_t kLogMaxQueuedTasks = 40000;     // queued before records drop
constexpr int32_t kLogMaxMessageLen = 16125;       // messages this long drop
constexpr int32_t kLogPooledMessageMax = 739;      // longest pooled message
constexpr size_t kLogPooledLineSize = 1000;        // pooled line buffer
constexpr size_t kLogLineOverhead = 260;           // unpooled: message + this
constexpr uint64_t kLogPoolMax = 10000;            // pooled tasks at most
constexpr uint64_t kLogPoolGrowStep = 500;

class LogNoncopyable {
 protected:
  LogNoncopyable() = default;
  ~LogNoncopyable() = default;

 public:
  LogNoncopyable(const LogNoncopyable&) = delete;
  LogNoncopyable& operator=(const LogNoncopyable&) = delete;
};

// One queued unit of work for the writer thread. Tasks link themselves into
// the queue; the queue, then the writer thread, owns them.
class ILogTask : private LogNoncopyable {
 public:
  enum Type : int32_t { kOpen = 0, kClose = 1, kUpdate = 2, kLine = 3 };
  virtual ~ILogTask() = default;
  virtual int32_t GetType() const = 0;

  ILogTask* next = nullptr;
};

class LogOpenTask : public ILogTask {
 public:
  int32_t GetType() const override { return kOpen; }
  std::string path;
  int32_t maxSizeKB = 0;
  int32_t backupCount = 0;
  int32_t level = 0;
  int32_t handle = 0;
  LogCompressFunc compress = nullptr;
};

class LogCloseTask : public ILogTask {
 public:
  int32_t GetType() const override { return kClose; }
  int32_t handle = 0;
};

class LogUpdateTask : public ILogTask {
 public:
  enum What : int32_t { kPath = 0, kSize = 1, kLevel = 2 };
  int32_t GetType() const override { return kUpdate; }
  int32_t what = kPath;
  std::string path;
  int32_t maxSizeKB = 0;
  int32_t level = 0;
  int32_t handle = 0;
};

// One formatted line. Pooled tasks keep their buffer for reuse.
class LogLogTask : public ILogTask {
 public:
  LogLogTask(bool pooled, char* buffer) : pooled(pooled), buffer(buffer) {}
  ~LogLogTask() override { delete[] buffer; }
  int32_t GetType() const override { return kLine; }
  const bool pooled;
  char* const buffer;
  int32_t length = 0;
  int32_t handle = 0;
};

// Formats one line (time, thread, level tag, source, message, CR LF) into
// `buffer` of `size` bytes. Answers the line length, or 0 when the function or
// file is missing, the file's base name is empty, or the line does not fit.
int32_t FormatLog(char* buffer, size_t size, const char* func, const char* file,
                  int32_t line, int32_t level, const char* format, va_list args);

// The file's base name as written in lines: the last path component ("\"
// counting as "/") cut at its last ".".
std::string LogSourceBaseName(const char* file);

class LogManager {
 public:
  // The process-wide writer, created on first use and never destroyed.
  static LogManager& Instance();

  // A private writer (tests). Its destructor runs what is queued, then stops
  // and joins its writer thread and closes its files.
  LogManager();
  ~LogManager();
  LogManager(const LogManager&) = delete;
  LogManager& operator=(const LogManager&) = delete;

  // Lets the writer thread write everything queued, then ends and joins
  // it; the next record or open starts it again. For a library unload,
  // which must leave no thread behind. Any thread but the writer's.
  void StopWriter();

  // Opens `path` (or answers the handle it already has: the other arguments
  // then have no effect). Answers 0 when the path is null or empty or 1000
  // paths are open. `maxSizeKB` 0 keeps the 5 MiB default; a negative
  // `backupCount` keeps the default of 1. Any thread.
  int32_t OpenLog(const char* path, int32_t maxSizeKB, int32_t backupCount,
                  int32_t level, LogCompressFunc compress);

  // Formats one record on the calling thread and queues it; drops it when the
  // handle is unknown, `level` is above the handle's, 40,000 tasks wait, the
  // message is 16,125 characters or longer, or the line cannot be built.
  // Messages up to 739 characters use pooled buffers and allocate nothing once
  // the pool is warm. Any thread.
  void DoLog(int32_t handle, int32_t level, const char* func, const char* file,
             int32_t line, const char* format, va_list args);

  // Moves the handle's file to `path` (no header, the size count continues).
  void UpdateLogPath(int32_t handle, const char* path);
  // Sets the size limit; 0 makes the file rotate before every line.
  void UpdateLogSize(int32_t handle, int32_t maxSizeKB);
  // Sets the level at once (unmapped: above 3 passes all, negative none).
  void UpdateLogLevel(int32_t handle, int32_t level);
  // Forgets the handle at once; the writer then closes the file.
  void CloseLog(int32_t handle);

  // Waits until the writer has run every task queued before the call.
  // Answers false on timeout. For tests and orderly shutdown; any thread but
  // the writer's.
  bool WaitIdle(int32_t timeoutMs);

  // Test control: while paused the writer leaves the queue alone.
  void SetWriterPaused(bool paused);

  // Pool figures: tasks created, tasks free.
  uint64_t PooledTaskCount();
  uint64_t FreePooledTaskCount();

 private:
  static void* WriterMain(void* arg);
  void WriterLoop();
  void RunTask(ILogTask* task);
  void Enqueue(ILogTask* task);
  LogLogTask* TakePooledTask();
  void ReturnPooledTask(LogLogTask* task);
  void FreeTask(ILogTask* task);

  pthread_t writer_{};
  bool writerStarted_ = false;  // guarded by tableMutex_
  // Starting and stopping the writer thread, one at a time (taken before
  // tableMutex_ and queueMutex_).
  std::mutex writerMutex_;
  std::atomic<bool> writerRunning_{false};  // writerStarted_, read without a lock
  // Starts the writer unless it runs (writerMutex_ held).
  void EnsureWriterLocked();

  ILogTask* queueHead_ = nullptr;
  ILogTask* queueTail_ = nullptr;
  std::atomic<uint64_t> queued_{0};
  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::condition_variable idleCv_;
  uint64_t enqueuedTotal_ = 0;   // guarded by queueMutex_
  uint64_t completedTotal_ = 0;  // guarded by queueMutex_
  bool paused_ = false;          // guarded by queueMutex_
  bool stopping_ = false;        // guarded by queueMutex_

  std::mutex poolMutex_;
  uint64_t poolCreated_ = 0;
  ILogTask* poolFree_ = nullptr;
  uint64_t poolFreeCount_ = 0;

  std::mutex tableMutex_;
  std::map<std::string, int32_t, std::less<>> paths_;
  int32_t nextHandle_ = 1;
  std::map<int32_t, int32_t> levels_;

  // Writer thread only.
  std::map<int32_t, WendleImpl*> writers_;
};

#endif  // SUPPORT_COMMONLIB_LOGHELPER_LOG_WRITER_H
