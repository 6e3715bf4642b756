// The transport library's log.
//
// Every part of the library writes its diagnostic lines through the three
// functions below. Each line is formatted into one of five fixed 2048-byte
// buffers and handed, finished, to one of two sinks the host registers at
// start-up (TroxInit): the video sink, or the data-conference sink for
// objects whose TroxPacketId says so. The library never writes to a file or
// console itself; until LogInit runs no sink is set and every line is dropped.
//
// A line reads: "<Level> <local date time>.<ms> t:<thread> [<function> <line>]<message>",
// and LogPrintWithId / LogPrintLimited end the message with ", stream <id>"
// (unless the stream id is -1) and ", connection <id>" (unless it is -1).
//
// Any thread may log. Up to five lines are formatted at once; a sixth
// concurrent line is lost rather than waiting.
#ifndef TRANSPORT_TROX_TROX_LOG_H
#define TRANSPORT_TROX_TROX_LOG_H

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "transport/trox/trox_types.h"

namespace trox {

enum LogLevel : uint32_t {
  kLogError = 1,
  kLogWarn = 2,
  kLogInfo = 3,
  kLogDebug = 4,
};

// Receives one finished line: its level, its text (NUL-terminated) and its
// length without the terminator. The text is only valid during the call.
typedef void (*LogSink)(uint32_t level, const char* text, uint32_t length);

constexpr uint32_t kLogBufferSize = 2048;
constexpr uint32_t kLogBufferCount = 5;
// Keys a thread's LogPrintLimited remembers before its oldest half goes.
constexpr size_t kLogLimitedMaxKeys = 100;
constexpr size_t kLogLimitedTrimCount = 50;

// Frees every line buffer and sets the level and both sinks (either may be
// null). Called once at start-up, before any line is written.
void LogInit(int32_t level, LogSink videoSink, LogSink dataConfSink);

// Lines with a level above `level` are dropped from now on.
void SetLogLevel(int32_t level);
int32_t GetLogLevel();

// `function` is the caller's full signature (__PRETTY_FUNCTION__) or a short
// name; only the qualified name before its "(" is printed. The results are 0
// when the line was handed on or dropped by the level or a missing sink, and
// negative when no line buffer was free or the prefix did not fit.
int32_t LogPrint(uint32_t level, const char* function, uint32_t line,
                 const char* format, ...) __attribute__((format(printf, 4, 5)));

// As LogPrint, to the sink chosen by `id.isDataConf`, with the ids appended.
int32_t LogPrintWithId(uint32_t level, const char* function, uint32_t line,
                       const TroxPacketId& id, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// As LogPrintWithId, but each (function, line, key) is logged once per
// thread: the thread remembers the last keys it saw (at most 100; the oldest
// 50 go when a 101st arrives), even when the level dropped the line.
int32_t LogPrintLimited(uint32_t level, const char* function, uint32_t line,
                        const TroxPacketId& id, const char* key,
                        const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// --- Pieces of the line machinery, exposed for their tests. ---

// Takes a free line buffer: its index 0..4, or -1 when all five are in use.
int32_t AcquireLogBuffer();
// Gives back a buffer taken by AcquireLogBuffer; other values are ignored.
void ReleaseLogBuffer(int32_t index);

// The qualified function name within `function`: the text before its first
// "(" and after the last blank ahead of it, without one leading "*"; a text
// without "(" is used whole. Sets *length and returns the start.
const char* CutFunctionName(const char* function, size_t* length);

// Writes the line prefix for the given time and thread into `dest` (size
// `destSize`, NUL-terminated). Returns the prefix length, or -1 when it does
// not fit.
int32_t WriteLogPrefix(char* dest, size_t destSize, uint32_t level,
                       const char* function, uint32_t line,
                       const struct timeval& now, const void* threadId);

}  // namespace trox

// Shorthands that pass the caller's signature and line.
#define TROX_LOG(level, ...) \
  ::trox::LogPrint((level), __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define TROX_LOG_ID(level, id, ...) \
  ::trox::LogPrintWithId((level), __PRETTY_FUNCTION__, __LINE__, (id), __VA_ARGS__)
#define TROX_LOG_LIMITED(level, id, key, ...)                              \
  ::trox::LogPrintLimited((level), __PRETTY_FUNCTION__, __LINE__, (id), \
                          (key), __VA_ARGS__)

#endif  // TRANSPORT_TROX_TROX_LOG_H
