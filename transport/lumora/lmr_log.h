// The video network layer's process-wide log.
//
// Every object of the layer writes its lines through the functions below,
// and the transport library's own lines come back in through the two sinks
// OXE_TroxLog and OXE_TroxLog_DataConf, which the layer hands to TroxInit.
// A finished line goes to one of two VideoLogCallback objects the media
// layer registers: one for video connections, one for data-conference
// (auxiliary) streams. With no sink registered, or before a level is set
// (level 0), nothing is written.
//
// A prefixed line reads "[HH:MM:SS.mmm] t:<thread> [<function> <line>]<text>";
// LogPrintWithId appends " connectionId:<id> streamId:<id>". A line that does
// not fit into 1024 bytes is dropped whole, never cut. Logging never reports
// an error to its caller. Any thread may log.
#ifndef TRANSPORT_LUMORA_LMR_LOG_H
#define TRANSPORT_LUMORA_LMR_LOG_H

#include <cstddef>
#include <cstdint>

namespace Lumora {

// The low 32 bits of an address, for naming an object in a log line.
inline unsigned Low32(const void* pointer) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

// Receives finished log lines. Implemented by the media layer; the layer
// keeps a plain pointer and never owns it. Called on any thread of the layer
// or the transport library, under the log's shared lock.
class VideoLogCallback {
 public:
  virtual ~VideoLogCallback() = default;
  // One NUL-terminated line of `length` bytes, valid during the call only.
  virtual void OutputLog(uint32_t level, const char* text, uint32_t length) = 0;
};

enum LmrLogLevel : int32_t {
  kLmrLogOff = 0,
  kLmrLogError = 1,
  kLmrLogWarning = 2,
  kLmrLogInfo = 3,
  kLmrLogDebug = 4,
};

constexpr size_t kLmrLogLineSize = 1024;
// Spare line buffers kept for reuse; more given back are freed.
constexpr size_t kLmrLogSpareBuffers = 5;

// Store the sink (null clears). Waits for lines being written to finish.
void SetVideoLogCallback(VideoLogCallback* callback);
void SetDataConfLogCallback(VideoLogCallback* callback);

// Lines above `level` are dropped from now on; also sets the transport
// library's level and the level TroxInit will be given.
void SetLogLevel(int32_t level);
int32_t GetLogLevel();
// The level handed to the transport library when it is initialised.
int32_t GetInitialTroxLogLevel();

// The formatted text alone, to the video sink.
void LogPlain(int32_t level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The formatted text alone, to the data-conference sink.
void LogPlainDataConf(int32_t level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Prefix and text, to the video sink. `function` may be a plain name or a
// full signature; only the qualified name is printed.
void LogPrint(int32_t level, uint32_t line, const char* function,
              const char* format, ...) __attribute__((format(printf, 4, 5)));
// Prefix, text and ids; to the data-conference sink when `isAux` is set and
// that sink exists, else to the video sink. Writes nothing at all while the
// video sink is unset.
void LogPrintWithId(int32_t level, uint32_t line, const char* function,
                    uint32_t connectionId, uint32_t streamId, bool isAux,
                    const char* format, ...)
    __attribute__((format(printf, 7, 8)));

// Spare line buffers currently kept (for tests of the recycling).
size_t LogSpareBufferCount();

}  // namespace Lumora

// The transport library's log sinks (see trox::LogSink), given to TroxInit.
// A null text is ignored.
void OXE_TroxLog(uint32_t level, const char* text, uint32_t length);
void OXE_TroxLog_DataConf(uint32_t level, const char* text, uint32_t length);

// Shorthands that pass the caller's line and function name.
#define LMR_LOG(level, ...) \
  ::Lumora::LogPrint((level), __LINE__, __FUNCTION__, __VA_ARGS__)
#define LMR_LOG_ID(level, connectionId, streamId, isAux, ...)              \
  ::Lumora::LogPrintWithId((level), __LINE__, __FUNCTION__, (connectionId), \
                           (streamId), (isAux), __VA_ARGS__)

#endif  // TRANSPORT_LUMORA_LMR_LOG_H
