// The engine's trace: one process-wide facility that every component of the
// video engine and its coding layer reports through.
//
// Trace::AddMessage filters a message by the configured level and its trace
// type before any formatting, prefixes a time/thread/source header, and
// copies the finished line (at most 400 bytes) into a pre-allocated slot; the
// writer thread "OXEV_Trace" hands queued lines, in order, to the line
// callback and the key-log callback registered by the engine's API layer.
// Nothing is queued while no line callback is registered, and the facility
// writes no file itself. The report callback carries operations reports;
// they are queued too (a bounded ring of their own) and handed to it, in
// order, by the writer thread, so that a report raised under an engine lock
// never reaches the application with that lock held. No callback is called
// with a lock of the facility held, and a setter that replaces a callback returns once no
// call to the replaced one is in flight on another thread: the application
// may free it then (a callback may also replace itself from its own call).
//
// Level word: the low 4 bits are the level index (0 error, 1 warning,
// 2 information, 3 debug); any of the bits 0xF0 also sends the line to the
// key-log callback, except the routine information word 18.
//
// Trace ids: engine instance id x 65536 plus the channel id, 0xFFFF for
// channel -1 and for engine-wide objects (ViETraceId); the coding module
// uses its module id shifted by 16 (VCMTraceId). The facility carries the id
// but does not use it.
//
// All functions may be called from any thread. AddMessage allocates nothing
// after the instance exists, whether the line is filtered out or written.
//
// Texts of the engine's lines: many name fields of the code base the
// engine's logs were first read against rather than members of this code
// ("_toEncodeImage->_buffer", "_ctrlCfg.iBitRate", "_slicesData0[i]._nalSize",
// "_pfnHook is NULL", "_frameCallbackMap.Size() == 0", "fisrt_=", ...), and
// some keep their misspellings. Operators' log searches and alarms match
// these texts exactly, so they stay word for word: read such a name as the
// name of the event, not of a member. New lines say what happened.
#ifndef VIDEO_ENGINE_SYSTEM_TRACE_H
#define VIDEO_ENGINE_SYSTEM_TRACE_H

#include <cstddef>
#include <cstdint>

namespace oxe_engine {

// Level words used at call sites.
constexpr int kTraceError = 0;
constexpr int kTraceWarning = 1;
constexpr int kTraceInfo = 2;
constexpr int kTraceDebug = 3;
constexpr int kTraceKeyError = 16;     // error, also to the key log
constexpr int kTraceKeyWarning = 17;   // warning, also to the key log
constexpr int kTraceRoutineInfo = 18;  // information, never to the key log
constexpr int kTraceLevelIndexMask = 0x0F;
constexpr int kTraceKeyLogBits = 0xF0;

// Trace types; call sites use 1 to 10, and each type is also the index of
// the engine log file its lines belong to. Types 1, 2, 3 and 5 have their
// own header formats and filter rules.
constexpr int kTraceTypeApi = 1;
constexpr int kTraceTypeError = 2;
constexpr int kTraceTypeStat = 3;  // frequent statistics and I/O calls
constexpr int kTraceTypeModule = 4;
constexpr int kTraceTypeTrace = 5;
constexpr int kTraceTypeRecv = 6;
constexpr int kTraceTypeSend = 7;
constexpr int kTraceTypeTmmbr = 8;
constexpr int kTraceTypeCapture = 9;
constexpr int kTraceTypeLast = 10;  // the temporary-lines file

// Size of one trace line with its terminator.
constexpr size_t kTraceLineSize = 400;
// Slots per bank; two banks alternate between producers and the writer.
constexpr int kTraceSlotsPerBank = 1000;
// Longest trace directory kept.
constexpr size_t kTraceDirectoryMax = 475;
// The text stored in a bank's last slot when it filled up.
constexpr const char kTraceMissingMessages[] =
    "WARNING MISSING TRACE MESSAGES\n";

// The report ring: records queued for the report callback, each with room
// for the largest report the engine makes (an event object of 4095
// characters; a name or event id is cut to 63). A report that finds the
// ring full, or whose text does not fit a record, is dropped and counted.
constexpr int kTraceReportSlots = 64;
constexpr size_t kTraceReportNameSize = 64;
constexpr size_t kTraceReportTextSize = 4096;

// Engine-wide trace id of an engine instance and channel (-1: engine-wide).
constexpr int32_t ViETraceId(int32_t instance_id, int32_t channel_id = -1) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(instance_id) * 65536u +
      (channel_id == -1 ? 0xFFFFu : static_cast<uint32_t>(channel_id)));
}
// Trace id of a coding-layer object with its module id.
constexpr int32_t VCMTraceId(int32_t module_id) {
  return static_cast<int32_t>(static_cast<uint32_t>(module_id) << 16);
}

// Receives every queued line on the writer thread. `text` holds at least
// length + 1 bytes; the receiver may write a terminator at text[length].
// `flag` is false for trace types 1 and 2.
class TraceCallback {
 public:
  virtual void Print(int trace_type, int level, char* text, int length,
                     bool flag) = 0;

 protected:
  virtual ~TraceCallback() {}
};

// Receives key-log lines on the writer thread; `flag` is false for trace
// type 1.
class TraceKeyLogCB {
 public:
  virtual void OnKeyLog(bool flag, const char* text) = 0;

 protected:
  virtual ~TraceKeyLogCB() {}
};

// Receives operations reports on the trace's writer thread (or on a thread
// that flushes the report ring), in the order they were made, with no lock
// of the trace or of the engine held.
class TraceReportCallback {
 public:
  virtual void OnOpsMsg(const char* name, const char* text) = 0;
  virtual void OnDotMsg(const char* id, const char* json) = 0;

 protected:
  virtual ~TraceReportCallback() {}
};

class Trace {
 public:
  // Creates (once) and starts the writer thread "OXEV_Trace"; a second call
  // while it runs starts no second writer.
  static void CreateTrace();
  // Stops the writer thread; CreateTrace starts a new one.
  static void StopTrace();
  // Configured level: messages pass only below it (0 filters everything).
  static int32_t SetLevel(int32_t level);
  static int32_t SetTraceDirectory(const char* directory);
  // Replace a callback (null removes it); -1 without instance, else 0.
  // Returns once no call to the replaced callback is in flight on another
  // thread; the caller must not hold a lock that callback takes.
  static int32_t SetTraceCallback(TraceCallback* callback);
  static int32_t SetTraceKeyLogCB(TraceKeyLogCB* callback);
  static int32_t SetTraceReportCallback(TraceReportCallback* callback);

  // The trace call. `file`, `function` and `format` may be null: without a
  // file the line has no header, without a format nothing is queued.
  static void AddMessage(const char* file, int line, const char* function,
                         int trace_type, int level, int id,
                         const char* format, ...)
      __attribute__((format(printf, 7, 8)));

  // Fixed-format API logging; not filtered by the level.
  static void TraceFxnIn(const char* function);
  static void TraceFxnOut(const char* function);
  static void TraceStatFxnIn(const char* function);
  static void TraceStatFxnOut(const char* function);
  static void TraceApiIn(int mode, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  static void TraceApiOut(int mode, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  static void TraceApiConf(int mode, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  static void TraceStatIn(int mode, const char* format, ...)
      __attribute__((format(printf, 2, 3)));

  // Queue a finished operations report for the report callback and wake
  // the writer, which delivers it; 0 once queued, -1 without instance or
  // without report callback (nothing is kept for a callback registered
  // later), or when the report was dropped (ring full, text too long).
  // Never blocks behind a delivery and allocates nothing.
  static int32_t DeliverOpsMsg(const char* name, const char* text);
  static int32_t DeliverDotMsg(const char* id, const char* json);
};

// Masks sensitive text for a log line: the part between the outermost
// braces, or else the second half, becomes "****". Does nothing when a
// pointer is null or when strlen(source) + 5 is not below `dst_size`.
void GetMaskStr(const char* source, char* dst, size_t dst_size);

}  // namespace oxe_engine

// Trace call with this source position and function.
#define OXEV_TRACE(trace_type, level, id, ...)                         \
  ::oxe_engine::Trace::AddMessage(__FILE__, __LINE__, __func__,        \
                                  (trace_type), (level), (id), __VA_ARGS__)

#endif  // VIDEO_ENGINE_SYSTEM_TRACE_H
