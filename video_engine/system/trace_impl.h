// The trace facility's object: the filter, line building, the two banks of
// fixed slots that producers fill and the writer thread drains, and the
// callbacks. Trace (trace.h) forwards to the process-wide instance; tests
// construct their own TraceLinux objects so that each starts clean.
//
// Producers and the writer meet only under the bank lock, held to copy one
// line (at most 400 bytes) or to swap banks. Operations reports go through
// a ring of fixed records of their own (report lock, held to copy one
// record or to take the next): they are made under the engine's locks (a
// codec's re-initialisation inside a channel change, a decoder's error
// inside its input), and the application's report callback may call any
// function of the engine, so they are delivered by the writer like lines.
// While no writer runs (before the engine's start, after StopWriterThread)
// they stay queued until the next delivery: a writer started again, or
// FlushReports (the engine's shutdown flushes them before it removes its
// report callback). The application's callbacks
// (line, key log, report) are called with none of the facility's locks held;
// each call is marked on the sink gate, and replacing a callback waits for
// the calls in flight on other threads, so a replaced callback may be freed
// as soon as its setter returns (a callback may replace itself from inside
// its own call).
#ifndef VIDEO_ENGINE_SYSTEM_TRACE_IMPL_H
#define VIDEO_ENGINE_SYSTEM_TRACE_IMPL_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class EventWrapper;
class SysInfoGetWrapper;
class ThreadWrapper;

class TraceImpl {
 public:
  // The process-wide instance, created once on first use; null only when it
  // could not be allocated. Never destroyed.
  static TraceImpl* Instance();

  // Writer waits: foreground and background (application state 2).
  static constexpr unsigned long kWriterWaitMs = 1000;
  static constexpr unsigned long kWriterBackgroundWaitMs = 50000;

  TraceImpl();
  // Stops the writer thread and sets the configured level back to 0.
  virtual ~TraceImpl();
  TraceImpl(const TraceImpl&) = delete;
  TraceImpl& operator=(const TraceImpl&) = delete;

  // Formatting helpers of the platform class; the message path does not
  // use them. Each writes into `out` (at least 64 bytes) and answers the
  // length the facility counts for it.
  virtual int32_t AddThreadId(char* out) = 0;
  virtual int32_t AddTime(char* out, int level) = 0;
  virtual int32_t AddBuildInfo(char* out) const = 0;
  virtual int32_t AddDateTimeInfo(char* out) const = 0;

  // Creates the writer thread "OXEV_Trace" when it does not exist and starts
  // it when it is not running; false when it could not be started.
  bool CreateWriterThread();
  // Stops and joins the writer thread (the engine's teardown); queued lines
  // and reports stay queued until a writer runs again or someone delivers
  // them.
  void StopWriterThread();

  void SetLevel(int32_t level) { level_.store(level); }
  int32_t Level() const { return level_.load(); }
  void SetTraceDirectory(const char* directory);
  const char* TraceDirectory() const { return trace_directory_; }
  // Replace a callback (null removes it). Each returns once no call to the
  // callback it replaced is in flight on another thread. Reports queued
  // for the replaced report callback are not delivered to the new one.
  void SetTraceCallback(TraceCallback* callback);
  void SetKeyLogCallback(TraceKeyLogCB* callback);
  void SetReportCallback(TraceReportCallback* callback);
  // Threads waiting in a setter for calls in flight (tests).
  int SettersWaitingForTesting() { return sink_calls_.WaitingForTesting(); }

  // True when a message of this trace type and level word passes the
  // configured level.
  bool Passes(int trace_type, int level_word) const;

  // The trace call, the arguments already collected.
  void AddMessageV(const char* file, int line, const char* function,
                   int trace_type, int level_word, const char* format,
                   va_list args);
  // Fixed-format API lines (Trace::TraceFxnIn and the others).
  void AddFxnLine(int trace_type, bool in, const char* function);
  // Appends the caller's text to `line` (which holds the API prefix, a
  // kTraceLineSize buffer) and queues it; not filtered by the level.
  void FinishApiLineV(int trace_type, char* line, const char* format,
                      va_list args);

  // Queues one finished line (terminated); every producer ends here.
  void QueueLine(char* line, int trace_type, int level_word);

  // One pass of the writer: waits for the wake-up event (as long as the
  // application state asks) and delivers when it was signalled. Always true.
  bool Process();
  // Swaps the banks and hands the lines of the filled one to the callbacks,
  // in order, then the queued reports. Runs on the writer thread; tests
  // call it directly. One delivery runs at a time: a call made while
  // another one delivers returns at once, and the lines queued since wait
  // for the next one (queued reports are delivered by the running one).
  void DeliverPending();

  // Queue a report (see Trace::DeliverOpsMsg) and wake the writer.
  int32_t DeliverOpsMsg(const char* name, const char* text);
  int32_t DeliverDotMsg(const char* id, const char* json);
  // Delivers the reports queued before the call on this thread, or, while
  // another thread delivers them, waits up to `timeout_ms` for it. True
  // once every one of them was delivered (or skipped: the callback it was
  // queued for was replaced or removed meanwhile). Inside a call out of the engine (a callback, the writer's
  // own delivery included) it delivers what it can and never waits. The
  // caller must not hold a lock the report callback takes.
  bool FlushReports(unsigned long timeout_ms);
  // Reports queued and not yet delivered, and reports dropped so far
  // (ring full or text too long).
  int PendingReports();
  uint64_t DroppedReports() const { return reports_dropped_.load(); }

  // Lines waiting in the active bank (tests).
  int PendingLines();

 private:
  static bool WriterThreadFunc(void* obj);
  // Hands `count` lines of `bank` to the callbacks.
  void DeliverBank(int bank, int count);
  void StoreLine(const char* text, int length, int trace_type,
                 int level_word);
  int32_t QueueReport(bool dot, const char* name, const char* text);
  // Hands the queued reports to the report callback, in order, until the
  // ring is empty; returns at once when another thread delivers them.
  void DeliverReports();

  // One queued report; `dot` picks OnDotMsg over OnOpsMsg.
  struct ReportRecord {
    // The report callback's generation when it was queued.
    uint64_t generation;
    bool dot;
    char name[kTraceReportNameSize];
    char text[kTraceReportTextSize];
  };

  ThreadWrapper* writer_thread_ = nullptr;
  bool writer_started_ = false;
  // Serialises creating and starting the writer thread.
  CriticalSectionWrapper* writer_lock_;
  // Set while a delivery owns the bank it took (the writer thread, or a
  // test calling DeliverPending directly).
  std::atomic<bool> delivering_{false};
  // Marks every call into the application's callbacks.
  CallGate sink_calls_;
  std::atomic<TraceCallback*> callback_{nullptr};
  std::atomic<TraceReportCallback*> report_callback_{nullptr};
  std::atomic<TraceKeyLogCB*> key_log_callback_{nullptr};
  EventWrapper* wake_event_;
  CriticalSectionWrapper* bank_lock_;
  uint16_t next_free_[2] = {0, 0};
  int32_t slot_type_[2][kTraceSlotsPerBank];
  int32_t slot_level_[2][kTraceSlotsPerBank];
  uint16_t slot_length_[2][kTraceSlotsPerBank];
  char* slot_text_[2][kTraceSlotsPerBank];
  uint8_t active_bank_ = 0;
  char* message_buf_;
  // The report ring (kTraceReportSlots records, allocated once). Producers
  // write only the free records after head + count, the delivery reads the
  // one at head outside the lock and frees it afterwards.
  ReportRecord* reports_;
  std::mutex report_mutex_;
  // Signalled when a report was delivered or a delivery of reports ended.
  std::condition_variable report_done_;
  int report_head_ = 0;
  int report_count_ = 0;
  uint64_t reports_queued_ = 0;
  uint64_t reports_delivered_ = 0;
  bool reports_delivering_ = false;
  // Counts the report callback's replacements (under the report lock).
  uint64_t report_generation_ = 0;
  pthread_t report_deliverer_{};
  std::atomic<uint64_t> reports_dropped_{0};
  SysInfoGetWrapper* sys_info_;
  std::atomic<int32_t> level_{0};
  char trace_directory_[kTraceDirectoryMax + 1] = {0};
};

// The platform class: adds the formatting helpers.
class TraceLinux : public TraceImpl {
 public:
  TraceLinux();
  ~TraceLinux() override;

  int32_t AddThreadId(char* out) override;
  int32_t AddTime(char* out, int level) override;
  int32_t AddBuildInfo(char* out) const override;
  int32_t AddDateTimeInfo(char* out) const override;

 private:
  int64_t prev_api_tick_seconds_;
  int64_t prev_tick_seconds_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_TRACE_IMPL_H
