/*
 * Formats log lines into recycled heap buffers and passes each finished line to one of two
 * registered sinks. The logging functions check the level without a lock, then hold g_sinkLock
 * shared from the null check of the sink until the line is delivered. Storing a sink takes that
 * lock exclusively, so once a setter returns, no line is still on its way to the sink it replaced.
 * The buffers sit in a small pool under a mutex of its own, held only while pointers and the count
 * change. The transport library's lines take the same route through the two functions at the end.
 */
#include "transport/lumora/lmr_log.h"

#include <pthread.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstdarg>
#include <new>

#include "support/securec/securec.h"
#include "transport/trox/trox_connection.h"
#include "transport/trox/trox_log.h"

namespace Lumora {

namespace {

// All of the log's state has constant initialisation and is never
// destroyed, so threads still logging while the process exits find it
// intact.
pthread_rwlock_t g_sinkLock = PTHREAD_RWLOCK_INITIALIZER;
VideoLogCallback* g_videoSink = nullptr;     // under g_sinkLock
VideoLogCallback* g_dataConfSink = nullptr;  // under g_sinkLock
std::atomic<int32_t> g_level{kLmrLogOff};
std::atomic<int32_t> g_initialTroxLevel{kLmrLogOff};

pthread_mutex_t g_spareMutex = PTHREAD_MUTEX_INITIALIZER;
char* g_spare[kLmrLogSpareBuffers] = {};  // under g_spareMutex
size_t g_spareCount = 0;                  // under g_spareMutex

// Relaxed order is enough because the level guards no other data; a thread may use the old level
// for a moment. With level 2 set, lines of level 1 and 2 pass and level 3 is dropped.
bool LevelPasses(int32_t level) { return level <= g_level.load(std::memory_order_relaxed); }

// Pops the most recently returned buffer, or allocates one after the mutex is released. The
// content is whatever the last line left there, and null means the allocation failed.
char* TakeLineBuffer() {
  pthread_mutex_lock(&g_spareMutex);
  char* buffer = nullptr;
  if (g_spareCount > 0) {
    buffer = g_spare[--g_spareCount];
  }
  pthread_mutex_unlock(&g_spareMutex);
  if (buffer == nullptr) {
    buffer = new (std::nothrow) char[kLmrLogLineSize];
  }
  return buffer;
}

void GiveLineBuffer(char* buffer) {
  if (buffer == nullptr) {
    return;
  }
  pthread_mutex_lock(&g_spareMutex);
  if (g_spareCount < kLmrLogSpareBuffers) {
    g_spare[g_spareCount++] = buffer;
    // The pool owns the buffer now, so the delete below gets null and does nothing. With five
    // spares already kept, the pointer stays set and the buffer is freed outside the mutex.
    buffer = nullptr;
  }
  pthread_mutex_unlock(&g_spareMutex);
  delete[] buffer;
}

// Holds a line buffer for one line, so every path gives it back.
class LineBuffer {
 public:
  LineBuffer() : data_(TakeLineBuffer()) {}
  ~LineBuffer() { GiveLineBuffer(data_); }
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  char* data() const { return data_; }

 private:
  char* data_;
};

// Shared holders don't exclude each other, so a sink's OutputLog can run on several threads at
// once.
class SharedSinkLock {
 public:
  SharedSinkLock() { pthread_rwlock_rdlock(&g_sinkLock); }
  ~SharedSinkLock() { pthread_rwlock_unlock(&g_sinkLock); }
  SharedSinkLock(const SharedSinkLock&) = delete;
  SharedSinkLock& operator=(const SharedSinkLock&) = delete;
};

// A sink must not reach this from its own OutputLog: the exclusive lock would wait for the shared
// one its thread still holds.
void StoreSink(VideoLogCallback** slot, VideoLogCallback* callback) {
  pthread_rwlock_wrlock(&g_sinkLock);
  *slot = callback;
  pthread_rwlock_unlock(&g_sinkLock);
}

// "[HH:MM:SS.mmm] t:<thread> [<name> <line>]" into `dest`; its length, or
// -1 when it does not fit.
int WritePrefix(char* dest, size_t destSize, uint32_t line, const char* function) {
  struct timeval now = {};
  gettimeofday(&now, nullptr);
  struct tm local = {};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  size_t nameLength = 0;
  const char* name = trox::CutFunctionName(function, &nameLength);
  // Rejecting an oversized name here also keeps the later cast of its length to int in range.
  if (nameLength >= destSize) {
    return -1;
  }
  const void* thread = reinterpret_cast<const void*>(static_cast<uintptr_t>(pthread_self()));
  return snprintf_s(dest, destSize, destSize - 1, "[%02d:%02d:%02d.%03d] t:%p [%.*s %u]",
                    local.tm_hour, local.tm_min, local.tm_sec,
                    static_cast<int>(now.tv_usec / 1000), thread,
                    static_cast<int>(nameLength), name, line);
}

// Formats prefix, text and (with `withIds`) the ids into one buffer and
// hands the whole line to `sink`. The caller holds the shared sink lock.
void EmitPrefixed(VideoLogCallback* sink, int32_t level, uint32_t line,
                  const char* function, bool withIds, uint32_t connectionId,
                  uint32_t streamId, const char* format, va_list args) {
  LineBuffer buffer;
  char* data = buffer.data();
  if (data == nullptr) {
    return;
  }
  char prefix[kLmrLogLineSize];
  int prefixLength = WritePrefix(prefix, sizeof(prefix), line, function);
  // The extra byte copies the terminating NUL along with the prefix.
  if (prefixLength < 0 ||
      memcpy_s(data, kLmrLogLineSize, prefix, static_cast<size_t>(prefixLength) + 1) != 0) {
    return;
  }
  size_t used = static_cast<size_t>(prefixLength);
  // The text overwrites the prefix's NUL. After a 40-byte prefix, 984 bytes remain, 983 of them
  // for characters and one for the new NUL.
  int textLength = vsnprintf_s(data + used, kLmrLogLineSize - used,
                               kLmrLogLineSize - 1 - used, format, args);
  if (textLength < 0) {
    return;
  }
  used += static_cast<size_t>(textLength);
  if (withIds) {
    int idLength = snprintf_s(data + used, kLmrLogLineSize - used, kLmrLogLineSize - 1 - used,
                              " connectionId:%u streamId:%u", connectionId, streamId);
    // Text that fitted is still dropped when the ids don't, so a line never arrives without the
    // ids it should carry.
    if (idLength < 0) {
      return;
    }
    used += static_cast<size_t>(idLength);
  }
  sink->OutputLog(static_cast<uint32_t>(level), data, static_cast<uint32_t>(used));
}

// Like EmitPrefixed, it relies on the caller holding the shared sink lock, which keeps `sink`
// registered during the call. The longest text that fits is 1023 characters.
void EmitPlain(VideoLogCallback* sink, int32_t level, const char* format, va_list args) {
  LineBuffer buffer;
  char* data = buffer.data();
  if (data == nullptr) {
    return;
  }
  int length = vsnprintf_s(data, kLmrLogLineSize, kLmrLogLineSize - 1, format, args);
  if (length < 0) {
    return;
  }
  sink->OutputLog(static_cast<uint32_t>(level), data, static_cast<uint32_t>(length));
}

}  // namespace

void SetVideoLogCallback(VideoLogCallback* callback) { StoreSink(&g_videoSink, callback); }

void SetDataConfLogCallback(VideoLogCallback* callback) { StoreSink(&g_dataConfSink, callback); }

void SetLogLevel(int32_t level) {
  // Both values are stored before the library is told, so a line it writes because of the new
  // level already meets that level here.
  g_level.store(level);
  g_initialTroxLevel.store(level);
  TroxSetLogLevel(static_cast<uint32_t>(level));
}

int32_t GetLogLevel() { return g_level.load(); }

int32_t GetInitialTroxLogLevel() { return g_initialTroxLevel.load(); }

void LogPlain(int32_t level, const char* format, ...) {
  // Tested before the lock is taken, so a dropped line costs one atomic load and no formatting.
  if (!LevelPasses(level)) {
    return;
  }
  SharedSinkLock lock;
  if (g_videoSink == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  EmitPlain(g_videoSink, level, format, args);
  va_end(args);
}

void LogPlainDataConf(int32_t level, const char* format, ...) {
  if (!LevelPasses(level)) {
    return;
  }
  SharedSinkLock lock;
  if (g_dataConfSink == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  EmitPlain(g_dataConfSink, level, format, args);
  va_end(args);
}

void LogPrint(int32_t level, uint32_t line, const char* function, const char* format, ...) {
  if (!LevelPasses(level)) {
    return;
  }
  SharedSinkLock lock;
  if (g_videoSink == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  EmitPrefixed(g_videoSink, level, line, function, false, 0, 0, format, args);
  va_end(args);
}

void LogPrintWithId(int32_t level, uint32_t line, const char* function,
                    uint32_t connectionId, uint32_t streamId, bool isAux,
                    const char* format, ...) {
  if (!LevelPasses(level)) {
    return;
  }
  SharedSinkLock lock;
  if (g_videoSink == nullptr) {
    return;
  }
  // An auxiliary line falls back to the video sink when no data-conference sink is set. Both
  // pointers are read under the same shared hold, so the choice can't change before delivery.
  VideoLogCallback* sink =
      (isAux && g_dataConfSink != nullptr) ? g_dataConfSink : g_videoSink;
  va_list args;
  va_start(args, format);
  EmitPrefixed(sink, level, line, function, true, connectionId, streamId, format, args);
  va_end(args);
}

// The count may be out of date as soon as the mutex is released.
size_t LogSpareBufferCount() {
  pthread_mutex_lock(&g_spareMutex);
  size_t count = g_spareCount;
  pthread_mutex_unlock(&g_spareMutex);
  return count;
}

}  // namespace Lumora

void OXE_TroxLog(uint32_t level, const char* text, uint32_t length) {
  (void)length;
  if (text == nullptr) {
    return;
  }
  // Errors get a prefix naming this function, not the place in the library. Other levels all
  // become info, so a library warning is dropped while the layer's level is 2. Passing the text
  // through "%s" keeps percent signs in it from being read as conversions.
  if (level == trox::kLogError) {
    Lumora::LogPrint(Lumora::kLmrLogError, __LINE__, __FUNCTION__, "trox_log:%s", text);
  } else {
    Lumora::LogPlain(Lumora::kLmrLogInfo, "trox_log:%s", text);
  }
}

void OXE_TroxLog_DataConf(uint32_t level, const char* text, uint32_t length) {
  (void)length;
  if (text == nullptr) {
    return;
  }
  Lumora::LogPlainDataConf(Lumora::kLmrLogInfo, "trox_log:%s", text);
  // An error is written twice: plain at info level to the data-conference sink, then prefixed at
  // error level to the video sink. With the layer's level at 1, only the second copy passes.
  if (level == trox::kLogError) {
    Lumora::LogPrint(Lumora::kLmrLogError, __LINE__, __FUNCTION__, "trox_log_dataconf:%s", text);
  }
}
