// Module registry of the log facility, the log call, local-time text and the
// compression of finished log files.
#include "support/commonlib/loghelper/log_assister.h"

#include <fcntl.h>
#include <sys/time.h>
#include <time.h>

#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include <zlib.h>

#include "support/commonlib/loghelper/log_privacy.h"
#include "support/commonlib/loghelper/log_writer.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

namespace {

constexpr size_t kFormattedBufferSize = 16384;
constexpr size_t kTimeTextSize = 64;
constexpr size_t kCompressChunkSize = 64 * 1024;

// Module name -> writer handle.
class LogModuleRegistry {
 public:
  // The registry is built in static storage by placement new and its destructor never runs, so
  // code that logs while static objects are being destroyed at exit still finds a valid map and
  // mutex.
  static LogModuleRegistry& Instance() {
    alignas(LogModuleRegistry) static unsigned char storage[sizeof(LogModuleRegistry)];
    static LogModuleRegistry* const registry = new (storage) LogModuleRegistry();
    return *registry;
  }

  // 0 means "not registered", so 0 can never serve as a real handle. The lock covers the lookup
  // only; the writer is called after it is released.
  int32_t Find(const char* module) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = modules_.find(module);
    return it != modules_.end() ? it->second : 0;
  }

  void Add(const char* module, int32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace keeps an existing entry, so adding a name twice leaves the first handle in place.
    modules_.emplace(module, handle);
  }

  // Lookup and erase happen under one lock, so of two simultaneous removals only one gets the
  // handle and closes it.
  int32_t Remove(const char* module) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = modules_.find(module);
    if (it == modules_.end()) return 0;
    const int32_t handle = it->second;
    modules_.erase(it);
    return handle;
  }

 private:
  std::mutex mutex_;
  // The transparent comparator lets find take a const char* without building a std::string for
  // each log call.
  std::map<std::string, int32_t, std::less<>> modules_;
};

// Wraps finished text into the va_list that the writer expects. Callers pass "%s" as the format,
// so a percent sign inside the message is not interpreted a second time.
void ForwardToWriter(int32_t handle, int32_t level, const char* func, const char* file,
                     int32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogManager::Instance().DoLog(handle, level, func, file, line, format, args);
  va_end(args);
}

void LogSupport(int32_t level, const char* func, int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Reports problems of the compression below in the "support" module; the record is dropped when
// that module is not registered.
void LogSupport(int32_t level, const char* func, int32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  DoLogV("support", level, kLogModeRaw, func, __FILE__, line, format, args);
  va_end(args);
}

}  // namespace

int32_t MapLogLevel(int32_t level) {
  // The unsigned comparison catches both ends at once: -1 becomes 4,294,967,295, lies above
  // kLogDebug and is mapped to kLogInfo, just like a level that is too high.
  return static_cast<uint32_t>(level) > static_cast<uint32_t>(kLogDebug) ? kLogInfo : level;
}

void InitLog(const char* module, const char* path, int32_t maxSizeKB, int32_t backupCount,
             int32_t level) {
  if (module == nullptr) return;
  level = MapLogLevel(level);
  LogModuleRegistry& registry = LogModuleRegistry::Instance();
  // A registered module keeps its writer and settings; to reopen it with others, call UnInitLog
  // first or use the update functions.
  if (registry.Find(module) != 0) return;
  const int32_t handle =
      LogManager::Instance().OpenLog(path, maxSizeKB, backupCount, level, &CompressLogFileToZip);
  // A log that failed to open is not registered, so its records are dropped and a later InitLog
  // can try again.
  if (handle == 0) return;
  registry.Add(module, handle);
}

void UpdateLogConfig(const char* module, const char* path, int32_t maxSizeKB, int32_t level) {
  if (module == nullptr) return;
  const int32_t handle = LogModuleRegistry::Instance().Find(module);
  if (handle == 0) return;
  LogManager& manager = LogManager::Instance();
  manager.UpdateLogPath(handle, path);
  manager.UpdateLogLevel(handle, MapLogLevel(level));
  manager.UpdateLogSize(handle, maxSizeKB);
}

void UpdateLogPath(const char* module, const char* path) {
  if (module == nullptr) return;
  const int32_t handle = LogModuleRegistry::Instance().Find(module);
  if (handle != 0) LogManager::Instance().UpdateLogPath(handle, path);
}

void UpdateLogLevel(const char* module, int32_t level) {
  if (module == nullptr) return;
  const int32_t handle = LogModuleRegistry::Instance().Find(module);
  if (handle != 0) LogManager::Instance().UpdateLogLevel(handle, level);
}

void DoLog(const char* module, int32_t level, int32_t mode, const char* func, const char* file,
           int32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  DoLogV(module, level, mode, func, file, line, format, args);
  va_end(args);
}

// Raw mode hands format and arguments straight to the writer; the other modes format here first.
// Each path consumes args once, as a va_list cannot be read again after use.
void DoLogV(const char* module, int32_t level, int32_t mode, const char* func, const char* file,
            int32_t line, const char* format, va_list args) {
  if (module == nullptr || format == nullptr) return;
  const int32_t handle = LogModuleRegistry::Instance().Find(module);
  if (handle == 0) return;
  level = MapLogLevel(level);
  if (mode == kLogModeRaw) {
    LogManager::Instance().DoLog(handle, level, func, file, line, format, args);
    return;
  }
  // Taken from the heap to spare the calling thread's stack 16 KB; if the allocation fails, the
  // record is dropped without a report.
  char* text = new (std::nothrow) char[kFormattedBufferSize];
  if (text == nullptr) return;
  (void)memset_s(text, kFormattedBufferSize, 0, kFormattedBufferSize);
  // A longer message keeps its first 16,383 characters.
  (void)vsnprintf_s(text, kFormattedBufferSize, kLogFormattedMessageMax, format, args);
  if (mode == kLogModeFiltered) {
    // The filter works on the formatted text, so keywords that came in through arguments are
    // covered as well as those in the format.
    const std::string filtered = LogPrivacyFilter::Instance().ReplaceKeywords(text);
    ForwardToWriter(handle, level, func, file, line, "%s", filtered.c_str());
  } else {
    ForwardToWriter(handle, level, func, file, line, "%s", text);
  }
  delete[] text;
}

void UnInitLog(const char* module) {
  if (module == nullptr) return;
  // Unregistering before closing means that later lookups no longer find the handle.
  const int32_t handle = LogModuleRegistry::Instance().Remove(module);
  if (handle != 0) LogManager::Instance().CloseLog(handle);
}

bool LogFlushForTest(int32_t timeoutMs) { return LogManager::Instance().WaitIdle(timeoutMs); }

// Gives a pointer to this thread's own buffer: do not free it, and copy the text if it must
// survive the next call on the same thread, which overwrites it.
const char* GetLocalTimeString() {
  thread_local char text[kTimeTextSize] = {0};
  // The date and time of the last second formatted on this thread: within one
  // second only the milliseconds change, and the local-time conversion is the
  // expensive part of a log line.
  thread_local time_t lastSecond = 0;
  // Length of the cached part up to and including the dot: "20240305 14:07:09.042" has 21
  // characters, so 18 are kept. 0 means nothing is cached.
  thread_local size_t secondsLen = 0;
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) return text;
  // A clock reading within a millisecond of the epoch is treated like a failed one: the previous
  // text is returned, or an empty one on the first call.
  if (tv.tv_sec == 0 && tv.tv_usec >= -999 && tv.tv_usec <= 999) return text;
  const unsigned millis = static_cast<unsigned>(tv.tv_usec / 1000);
  if (secondsLen != 0 && tv.tv_sec == lastSecond) {
    (void)sprintf_s(text + secondsLen, sizeof(text) - secondsLen, "%03u", millis);
    return text;
  }
  struct tm local;
  const time_t seconds = tv.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) return text;
  const int n = sprintf_s(text, sizeof(text), "%u%02u%02u %02u:%02u:%02u.%03u",
                          static_cast<unsigned>(local.tm_year + 1900),
                          static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                          static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                          static_cast<unsigned>(local.tm_sec), millis);
  // sprintf_s gives a negative result on failure. The cached length is then reset, so the next
  // call formats the whole text instead of appending milliseconds to a broken prefix.
  if (n >= 3) {
    lastSecond = tv.tv_sec;
    secondsLen = static_cast<size_t>(n) - 3;
  } else {
    secondsLen = 0;
  }
  return text;
}

// Writes a gzip stream, whatever the target's name suggests. Only a true result means the whole
// raw file was stored; zipFile is created early and may exist after a failure, so its presence
// proves nothing.
bool CompressLogFileToZip(const char* rawFile, const char* zipFile, const char* logFileName) {
  if (rawFile == nullptr || zipFile == nullptr || logFileName == nullptr) {
    LogSupport(kLogError, __FUNCTION__, __LINE__, "rawFile or zipFile or logFileName is null");
    return false;
  }
  FILE* raw = QARN_Fopen(rawFile, "rb");
  if (raw == nullptr) {
    LogSupport(kLogError, __FUNCTION__, __LINE__, "pFile is null, errorCode is: %d", 0);
    LogSupport(kLogError, __FUNCTION__, __LINE__, "pgzFile file is null");
    return false;
  }
  // Create the backup with log-file permissions first; gzopen keeps the mode
  // of an existing file.
  const int fd = QARN_Open(zipFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
  // A failed open is not an error here, since gzopen below makes its own attempt and decides.
  if (fd >= 0) (void)QARN_Close(fd);
  gzFile gz = gzopen(zipFile, "wb");
  if (gz == nullptr) {
    LogSupport(kLogError, __FUNCTION__, __LINE__, "pgzFile is null");
    LogSupport(kLogError, __FUNCTION__, __LINE__, "pgzFile is nullptr, errorCode is: %d", 2);
    (void)QARN_Fclose(raw);
    LogSupport(kLogError, __FUNCTION__, __LINE__, "pgzFile file is null");
    return false;
  }
  (void)QARN_Fseek(raw, 0, SEEK_END);
  const long size = QARN_Ftell(raw);
  // Covers both a failed position query (-1) and an empty file; neither counts as compressed.
  if (size < 1) {
    LogSupport(kLogError, __FUNCTION__, __LINE__, "QARN_Ftell length is %d", static_cast<int>(size));
    (void)QARN_Fclose(raw);
    (void)gzclose(gz);
    return false;
  }
  (void)QARN_Fseek(raw, 0, SEEK_SET);
  // Streamed in chunks: a log file may be far larger than is sensible to hold
  // in memory at once.
  char* chunk = new (std::nothrow) char[kCompressChunkSize];
  if (chunk == nullptr) {
    LogSupport(kLogError, __FUNCTION__, __LINE__, "zipfile buff length is %d", static_cast<int>(size));
    (void)QARN_Fclose(raw);
    (void)gzclose(gz);
    return false;
  }
  uint64_t total = 0;
  bool written = true;
  for (;;) {
    // With an item size of 1 the result is a byte count, so the last partial chunk is not lost:
    // 150,000 bytes arrive as 65,536, 65,536 and 18,928.
    const size_t got = QARN_Fread(chunk, 1, static_cast<uint32_t>(kCompressChunkSize), raw);
    if (got == 0) break;
    total += got;
    // The whole file, NUL bytes included; a short write (disk full) must not
    // let the caller remove the raw file.
    if (gzwrite(gz, chunk, static_cast<unsigned>(got)) != static_cast<int>(got)) {
      written = false;
      break;
    }
  }
  delete[] chunk;
  // Must be evaluated while the stream is still open. Reading more than size is accepted, as the
  // file may have grown since it was measured; reading less is a failure.
  const bool readFailed = QARN_Ferror(raw) != 0 || total < static_cast<uint64_t>(size);
  (void)QARN_Fclose(raw);
  // gzclose flushes the remaining compressed data, so a full disk may show up only here; its
  // result therefore counts towards success.
  const int closed = gzclose(gz);
  if (readFailed) {
    LogSupport(kLogError, __FUNCTION__, __LINE__, "zipfile read length is %d, num is %u",
               static_cast<int>(size), static_cast<unsigned>(total));
    return false;
  }
  (void)QARN_Chmod(zipFile, 0640);
  return written && closed == Z_OK;
}

// Copies the three names into the object's own arrays, so the caller's strings need not outlive
// the stream.
LogStream::LogStream(const char* module, int32_t level, int32_t mode, const char* file,
                     const char* func, int32_t line)
    : level_(level), mode_(mode), line_(line) {
  if (module != nullptr) (void)strcpy_s(module_, sizeof(module_), module);
  if (file != nullptr) (void)strcpy_s(file_, sizeof(file_), file);
  if (func != nullptr) (void)strcpy_s(func_, sizeof(func_), func);
}

LogStream::LogStream(LogStream&& other) noexcept
    : text_(std::move(other.text_)), level_(other.level_), mode_(other.mode_),
      line_(other.line_), done_(other.done_) {
  (void)memcpy_s(module_, sizeof(module_), other.module_, sizeof(other.module_));
  (void)memcpy_s(file_, sizeof(file_), other.file_, sizeof(other.file_));
  (void)memcpy_s(func_, sizeof(func_), other.func_, sizeof(other.func_));
  // The moved-from stream would otherwise write a second record from its destructor. If it had
  // already written, the new object takes over that state and stays silent as well.
  other.done_ = true;
}

LogStream::~LogStream() { Write(); }

void LogStream::Write() {
  if (done_) return;
  // Set before writing, so an explicit Write followed by the destructor yields a single record.
  // Text streamed in after this point is never logged.
  done_ = true;
  const std::string text = text_.str();
  DoLog(module_, level_, mode_, func_, file_, line_, "%s", text.c_str());
}

LogStream CreateLogStream(const char* module, int32_t level, int32_t mode, const char* file,
                          const char* func, int32_t line) {
  return LogStream(module, level, mode, file, func, line);
}

// Writes the record now but does not end the object's lifetime; its destructor still runs later
// and then finds nothing to do.
void DestroyLogStream(LogStream& stream) { stream.Write(); }
