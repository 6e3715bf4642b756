#include "transport/trox/trox_log.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support/securec/securec.h"

namespace trox {

namespace {

std::atomic<int32_t> g_logLevel{kLogError};
std::atomic<LogSink> g_videoSink{nullptr};
std::atomic<LogSink> g_dataConfSink{nullptr};

std::mutex g_ringMutex;
char g_lineBuffers[kLogBufferCount][kLogBufferSize];
bool g_slotInUse[kLogBufferCount] = {};
uint32_t g_cursor = 0;

// The keys a thread's limited log has seen, as 64-bit hashes of the key
// text in arrival order: remembering one allocates nothing, so the rate
// limit can sit on per-packet paths. A collision only silences a line.
struct LimitedKeys {
  uint64_t hashes[kLogLimitedMaxKeys + 1];
  size_t count;
};
thread_local LimitedKeys t_limitedKeys = {};

uint64_t KeyHash(const char* text) {
  uint64_t h = 1469598103934665603ull;
  for (; *text != '\0'; ++text) {
    h ^= static_cast<uint8_t>(*text);
    h *= 1099511628211ull;
  }
  return h;
}

const char* LevelName(uint32_t level) {
  static const char* const kNames[] = {"", "Error", "Wran", "Info", "Debug"};
  return level < sizeof(kNames) / sizeof(kNames[0]) ? kNames[level] : "";
}

bool LevelPasses(uint32_t level) {
  return static_cast<int64_t>(level) <= static_cast<int64_t>(g_logLevel.load());
}

// Holds one line buffer for its lifetime, so every path gives it back.
class LineBuffer {
 public:
  LineBuffer() : index_(AcquireLogBuffer()) {}
  ~LineBuffer() { ReleaseLogBuffer(index_); }
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  char* data() const { return index_ >= 0 ? g_lineBuffers[index_] : nullptr; }

 private:
  int32_t index_;
};

// Formats one whole line into a ring buffer and hands it to `sink`.
int32_t EmitLine(LogSink sink, uint32_t level, const char* function,
                 uint32_t line, const char* format, va_list args) {
  LineBuffer slot;
  char* buffer = slot.data();
  if (buffer == nullptr) {
    return -1;
  }
  struct timeval now = {};
  gettimeofday(&now, nullptr);
  const void* threadId =
      reinterpret_cast<const void*>(static_cast<uintptr_t>(pthread_self()));
  char prefix[kLogBufferSize];
  int32_t prefixLength = WriteLogPrefix(prefix, sizeof(prefix), level, function,
                                        line, now, threadId);
  // The message needs at least one byte besides its terminator.
  if (prefixLength < 0 ||
      static_cast<uint32_t>(prefixLength) > kLogBufferSize - 3) {
    return -1;
  }
  if (memcpy_s(buffer, kLogBufferSize, prefix,
               static_cast<size_t>(prefixLength) + 1) != EOK) {
    return -1;
  }
  size_t room = kLogBufferSize - static_cast<size_t>(prefixLength);
  char* message = buffer + prefixLength;
  // A message too long for the rest of the buffer is kept cut short.
  (void)vsnprintf_s(message, room, room - 1, format, args);
  size_t total = static_cast<size_t>(prefixLength) + strnlen(message, room - 1);
  if (total >= 1 && total <= kLogBufferSize - 1) {
    buffer[total] = '\0';
    sink(level, buffer, static_cast<uint32_t>(total));
  }
  return 0;
}

// LogPrintWithId after the limiter: filters, extends the format with the
// ids and emits.
int32_t EmitWithId(uint32_t level, const char* function, uint32_t line,
                   const TroxPacketId& id, const char* format, va_list args) {
  if (!LevelPasses(level)) {
    return 0;
  }
  LogSink sink = id.isDataConf ? g_dataConfSink.load() : g_videoSink.load();
  if (sink == nullptr) {
    return 0;
  }
  if (format == nullptr) {
    format = "";
  }
  // The ids go into the format text, so they always close the message.
  char extended[kLogBufferSize];
  int written = snprintf_s(extended, sizeof(extended), sizeof(extended) - 1,
                           "%s", format);
  if (written < 0) {
    return -1;
  }
  size_t used = static_cast<size_t>(written);
  if (id.streamId != -1) {
    written = snprintf_s(extended + used, sizeof(extended) - used,
                         sizeof(extended) - used - 1, ", stream %d", id.streamId);
    if (written < 0) {
      return -1;
    }
    used += static_cast<size_t>(written);
  }
  if (static_cast<int32_t>(id.connectionId) != -1) {
    written = snprintf_s(extended + used, sizeof(extended) - used,
                         sizeof(extended) - used - 1, ", connection %u",
                         id.connectionId);
    if (written < 0) {
      return -1;
    }
  }
  return EmitLine(sink, level, function, line, extended, args);
}

}  // namespace

void LogInit(int32_t level, LogSink videoSink, LogSink dataConfSink) {
  {
    std::lock_guard<std::mutex> guard(g_ringMutex);
    for (bool& inUse : g_slotInUse) {
      inUse = false;
    }
    g_cursor = 0;
  }
  g_logLevel.store(level);
  g_videoSink.store(videoSink);
  g_dataConfSink.store(dataConfSink);
}

void SetLogLevel(int32_t level) { g_logLevel.store(level); }

int32_t GetLogLevel() { return g_logLevel.load(); }

int32_t AcquireLogBuffer() {
  std::lock_guard<std::mutex> guard(g_ringMutex);
  for (uint32_t step = 0; step < kLogBufferCount; ++step) {
    uint32_t index = (g_cursor + step) % kLogBufferCount;
    if (!g_slotInUse[index]) {
      g_slotInUse[index] = true;
      g_cursor = (index + 1) % kLogBufferCount;
      return static_cast<int32_t>(index);
    }
  }
  return -1;
}

void ReleaseLogBuffer(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(kLogBufferCount)) {
    return;
  }
  std::lock_guard<std::mutex> guard(g_ringMutex);
  g_slotInUse[index] = false;
}

// clang spells the unnamed namespace "(anonymous namespace)" inside a
// function's pretty name; its parenthesis and space are part of the name,
// not the parameter list or the return type's separator.
constexpr char kClangAnonymous[] = "(anonymous namespace)";
constexpr size_t kClangAnonymousLength = sizeof(kClangAnonymous) - 1;

static const char* FindParameterList(const char* function) {
  const char* paren = std::strchr(function, '(');
  while (paren != nullptr &&
         std::strncmp(paren, kClangAnonymous, kClangAnonymousLength) == 0) {
    paren = std::strchr(paren + kClangAnonymousLength, '(');
  }
  return paren;
}

const char* CutFunctionName(const char* function, size_t* length) {
  if (function == nullptr) {
    *length = 0;
    return "";
  }
  const char* paren = FindParameterList(function);
  if (paren == nullptr) {
    *length = std::strlen(function);
    return function;
  }
  // The name starts after the last space outside parentheses, so a space
  // inside the unnamed-namespace spelling does not cut the name short.
  const char* start = function;
  int depth = 0;
  for (const char* p = paren; p > function; --p) {
    const char c = p[-1];
    if (c == ')') {
      ++depth;
    } else if (c == '(' && depth > 0) {
      --depth;
    } else if (c == ' ' && depth == 0) {
      start = p;
      break;
    }
  }
  if (start < paren && *start == '*') {
    ++start;
  }
  *length = static_cast<size_t>(paren - start);
  return start;
}

int32_t WriteLogPrefix(char* dest, size_t destSize, uint32_t level,
                       const char* function, uint32_t line,
                       const struct timeval& now, const void* threadId) {
  if (dest == nullptr || destSize == 0) {
    return -1;
  }
  struct tm local = {};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  char dateTime[32];
  if (strftime(dateTime, sizeof(dateTime), "%Y-%m-%d %H:%M:%S", &local) == 0) {
    dateTime[0] = '\0';
  }
  size_t nameLength = 0;
  const char* name = CutFunctionName(function, &nameLength);
  if (nameLength >= destSize) {
    return -1;
  }
  int written = snprintf_s(dest, destSize, destSize - 1, "%s %s.%03d t:%p [%.*s %u]",
                           LevelName(level), dateTime,
                           static_cast<int>(now.tv_usec / 1000), threadId,
                           static_cast<int>(nameLength), name, line);
  return written < 0 ? -1 : written;
}

int32_t LogPrint(uint32_t level, const char* function, uint32_t line,
                 const char* format, ...) {
  if (!LevelPasses(level)) {
    return 0;
  }
  LogSink sink = g_videoSink.load();
  if (sink == nullptr) {
    return 0;
  }
  va_list args;
  va_start(args, format);
  int32_t result = EmitLine(sink, level, function, line,
                            format != nullptr ? format : "", args);
  va_end(args);
  return result;
}

int32_t LogPrintWithId(uint32_t level, const char* function, uint32_t line,
                       const TroxPacketId& id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t result = EmitWithId(level, function, line, id, format, args);
  va_end(args);
  return result;
}

int32_t LogPrintLimited(uint32_t level, const char* function, uint32_t line,
                        const TroxPacketId& id, const char* key,
                        const char* format, ...) {
  char keyText[kLogBufferSize];
  // A key too long for the buffer is remembered cut short.
  (void)snprintf_s(keyText, sizeof(keyText), sizeof(keyText) - 1, "%s%u%s",
                   function != nullptr ? function : "", line,
                   key != nullptr ? key : "");
  LimitedKeys& seen = t_limitedKeys;
  const uint64_t hash = KeyHash(keyText);
  for (size_t i = 0; i < seen.count; ++i) {
    if (seen.hashes[i] == hash) {
      return 0;
    }
  }
  seen.hashes[seen.count++] = hash;
  if (seen.count > kLogLimitedMaxKeys) {
    for (size_t i = kLogLimitedTrimCount; i < seen.count; ++i) {
      seen.hashes[i - kLogLimitedTrimCount] = seen.hashes[i];
    }
    seen.count -= kLogLimitedTrimCount;
  }
  va_list args;
  va_start(args, format);
  int32_t result = EmitWithId(level, function, line, id, format, args);
  va_end(args);
  return result;
}

}  // namespace trox
