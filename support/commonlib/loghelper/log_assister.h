// The program-wide log facility: every part of the system writes its log
// through DoLog, naming a log module.
//
// A log module is a named log file registered with InitLog; from then on the
// records for that name go, asynchronously, into that file through the log
// writer (log_writer.h). Records for a name that is not registered are dropped
// without trace, so DoLog may be called for any name at any time from any
// thread. Levels: 0 error, 1 warning, 2 information, 3 debug; a record is
// written when its level is at or below its module's.
//
// The usual pattern registers a module with UnInitLog then InitLog (so a
// second registration replaces the first) and logs with DoLog (module, level,
// 0, __FUNCTION__, __FILE__, __LINE__, format, ...).
#ifndef SUPPORT_COMMONLIB_LOGHELPER_LOG_ASSISTER_H
#define SUPPORT_COMMONLIB_LOGHELPER_LOG_ASSISTER_H

#include <cstdarg>
#include <cstdint>
#include <sstream>
#include <string>

// Record levels.
enum LogLevel : int32_t {
  kLogError = 0,
  kLogWarning = 1,
  kLogInfo = 2,
  kLogDebug = 3,
};

// Record modes.
enum LogMode : int32_t {
  kLogModeRaw = 0,        // format and arguments go to the writer as they are
  kLogModeFiltered = 1,   // formatted, then the privacy keyword filter applied
  kLogModeFormatted = 2,  // formatted first (any value other than 0 and 1)
};

// Largest message formatted by modes other than 0 (longer ones are cut).
constexpr int32_t kLogFormattedMessageMax = 16383;

// A level outside 0..3 (negative ones too) becomes 2.
int32_t MapLogLevel(int32_t level);

// Registers `module` and opens its file `path` with a size limit of
// `maxSizeKB` (0 keeps 5 MiB), `backupCount` compressed backups and `level`
// (mapped). An already registered module keeps its file, size, backups and
// level. When the file cannot be opened the module stays unregistered. Any
// thread.
void InitLog(const char* module, const char* path, int32_t maxSizeKB, int32_t backupCount,
             int32_t level);

// Moves a registered module to `path`, sets its level (mapped) and size limit.
// Unregistered modules: nothing. Any thread.
void UpdateLogConfig(const char* module, const char* path, int32_t maxSizeKB, int32_t level);

// Moves a registered module's file to `path`. Any thread.
void UpdateLogPath(const char* module, const char* path);

// Sets a registered module's level unmapped: above 3 lets every record
// through, negative silences the module. Any thread.
void UpdateLogLevel(const char* module, int32_t level);

// Writes one record. Mode 0 hands the format and arguments to the writer;
// other modes format the message first (cut at 16,383 characters), mode 1
// then applies the privacy keyword filter. Never fails the caller; the writer
// drops messages of 16,125 characters or more. Any thread; one thread's
// records reach the file in call order.
void DoLog(const char* module, int32_t level, int32_t mode, const char* func, const char* file,
           int32_t line, const char* format, ...) __attribute__((format(printf, 7, 8)));
void DoLogV(const char* module, int32_t level, int32_t mode, const char* func, const char* file,
            int32_t line, const char* format, va_list args);

// Forgets `module` and closes its file. Any thread.
void UnInitLog(const char* module);

// Waits until every record queued so far is in its file (tests, orderly
// shutdown). False on timeout.
bool LogFlushForTest(int32_t timeoutMs);

// The calling thread's local time as "YYYYMMDD hh:mm:ss.mmm", in a 64-byte
// buffer of the thread's own that stays valid until the thread calls again.
// When the clock cannot be read, the previous text (empty on a thread's first
// call).
const char* GetLocalTimeString();

// Compresses `rawFile` into the gzip file `zipFile` (created owner- and
// group-readable). True when the whole file was written; failures are logged
// to "support". `logFileName` names the log for the caller's records.
bool CompressLogFileToZip(const char* rawFile, const char* zipFile, const char* logFileName);

// One log line built in stream style; written once, as "%s", when it is
// destroyed (or by DestroyLogStream). Texts of 256 characters or more for the
// module, file or function leave that field empty.
class LogStream {
 public:
  LogStream(const char* module, int32_t level, int32_t mode, const char* file, const char* func,
            int32_t line);
  LogStream(LogStream&& other) noexcept;
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;
  LogStream& operator=(LogStream&&) = delete;
  ~LogStream();

  template <typename T>
  LogStream& operator<<(const T& value) {
    text_ << value;
    return *this;
  }

  // Writes the collected text now; later calls and the destructor write nothing.
  void Write();

 private:
  static constexpr size_t kFieldSize = 256;
  std::ostringstream text_;
  char module_[kFieldSize] = {0};
  char file_[kFieldSize] = {0};
  char func_[kFieldSize] = {0};
  int32_t level_;
  int32_t mode_;
  int32_t line_;
  bool done_ = false;
};

LogStream CreateLogStream(const char* module, int32_t level, int32_t mode, const char* file,
                          const char* func, int32_t line);
void DestroyLogStream(LogStream& stream);

#endif  // SUPPORT_COMMONLIB_LOGHELPER_LOG_ASSISTER_H
