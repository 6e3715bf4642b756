#include "video_engine/system/trace_impl.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <new>

#include "support/securec/securec.h"
#include "support/thread/callback_slot.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/sleep_ms.h"
#include "video_engine/system/system_errors.h"
#include "video_engine/system/sys_info_get_wrapper.h"
#include "video_engine/system/thread_wrapper.h"

namespace oxe_engine {
namespace {

constexpr size_t kTraceBufferSize =
    2 * kTraceSlotsPerBank * kTraceLineSize;  // 800,000 bytes
// Longest line text; byte 398 is always cleared before queueing.
constexpr size_t kTraceTextMax = kTraceLineSize - 2;
constexpr int kCreateRetryPauseMs = 10;
constexpr const char kLevelNames[4][2] = {"E", "W", "I", "D"};

const char* LevelName(int level_index) {
  // Only four names exist; higher indices read as debug lines.
  return level_index < 4 ? kLevelNames[level_index] : kLevelNames[3];
}

const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

const char* ShortFunction(const char* function) {
  if (function == nullptr) {
    return "";
  }
  const char* colon = strrchr(function, ':');
  return colon != nullptr ? colon + 1 : function;
}

struct LocalStamp {
  int month, day, hour, minute, second, millisecond;
};

LocalStamp Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  const time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &local);
  return LocalStamp{local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min,     local.tm_sec,  
                    static_cast<int>(ts.tv_nsec / 1000000)};
}

unsigned long long ThreadHandle() {
  return static_cast<unsigned long long>(pthread_self());
}

size_t Length(const char* line) { return strnlen(line, kTraceLineSize); }

}  // namespace

TraceImpl* TraceImpl::Instance() {
  // Created once, thread-safely, and never destroyed: engine threads may
  // trace until the process ends.
  static TraceImpl* const instance = new (std::nothrow) TraceLinux();
  return instance;
}

TraceImpl::TraceImpl()
    : writer_lock_(CriticalSectionWrapper::Create()),
      wake_event_(EventWrapper::Create()),
      bank_lock_(CriticalSectionWrapper::Create()),
      message_buf_(new (std::nothrow) char[kTraceBufferSize]),
      reports_(new (std::nothrow) ReportRecord[kTraceReportSlots]),
      sys_info_(SysInfoGetWrapper::Create()) {
  for (int bank = 0; bank < 2; ++bank) {
    for (int slot = 0; slot < kTraceSlotsPerBank; ++slot) {
      slot_type_[bank][slot] = 0;
      slot_level_[bank][slot] = 0;
      slot_length_[bank][slot] = 0;
      slot_text_[bank][slot] =
          message_buf_ == nullptr
              ? nullptr
              : message_buf_ +
                    (static_cast<size_t>(bank) * kTraceSlotsPerBank + slot) *
                        kTraceLineSize;
    }
  }
  if (message_buf_ == nullptr) {
    // The trace itself cannot carry this: a trace call made now would wait
    // on the instance's own creation.
    fprintf(stderr, "New failed: _messageBuf is NULL\n");
  }
}

TraceImpl::~TraceImpl() {
  if (writer_thread_ != nullptr) {
    writer_thread_->SetNotAlive();
    if (wake_event_ != nullptr) {
      wake_event_->Set();
    }
    if (writer_thread_->Stop()) {
      delete writer_thread_;
    }
    // A writer that never returned keeps its object (it still runs on it);
    // leaking it is safer than freeing memory under a running thread.
    writer_thread_ = nullptr;
  }
  SetTraceCallback(nullptr);
  SetKeyLogCallback(nullptr);
  SetReportCallback(nullptr);
  delete wake_event_;
  delete bank_lock_;
  delete writer_lock_;
  delete sys_info_;
  delete[] message_buf_;
  delete[] reports_;
  level_.store(0);
}

bool TraceImpl::CreateWriterThread() {
  CriticalSectionScoped lock(writer_lock_);
  if (writer_thread_ == nullptr) {
    writer_thread_ = ThreadWrapper::Create(WriterThreadFunc, this,
                                           kNormalPriority, kTraceThreadName);
    if (writer_thread_ == nullptr) {
      return false;
    }
  }
  if (writer_started_) {
    // A second initialisation of the engine: one writer is enough.
    return true;
  }
  unsigned int id = 0;
  writer_started_ = writer_thread_->Start(id);
  if (!writer_started_) {
    // A thread that could not start (resources short): give the system a
    // moment before the caller's next attempt.
    SleepMS(kCreateRetryPauseMs);
  }
  return writer_started_;
}

void TraceImpl::StopWriterThread() {
  CriticalSectionScoped lock(writer_lock_);
  if (writer_thread_ == nullptr || !writer_started_) {
    return;
  }
  writer_thread_->SetNotAlive();
  if (wake_event_ != nullptr) {
    wake_event_->Set();
  }
  if (writer_thread_->Stop()) {
    delete writer_thread_;
  }
  // As in the destructor: a writer that did not return keeps its object.
  writer_thread_ = nullptr;
  writer_started_ = false;
}

void TraceImpl::SetTraceDirectory(const char* directory) {
  if (directory == nullptr) {
    return;
  }
  strncpy(trace_directory_, directory, kTraceDirectoryMax);
  trace_directory_[kTraceDirectoryMax] = '\0';
}

void TraceImpl::SetTraceCallback(TraceCallback* callback) {
  callback_.store(callback);
  sink_calls_.WaitForCallsElsewhere();
}

void TraceImpl::SetKeyLogCallback(TraceKeyLogCB* callback) {
  key_log_callback_.store(callback);
  sink_calls_.WaitForCallsElsewhere();
}

void TraceImpl::SetReportCallback(TraceReportCallback* callback) {
  {
    // The reports queued for the replaced callback are not handed to this
    // one: they are skipped at delivery.
    std::lock_guard<std::mutex> hold(report_mutex_);
    report_callback_.store(callback);
    ++report_generation_;
  }
  sink_calls_.WaitForCallsElsewhere();
}

bool TraceImpl::Passes(int trace_type, int level_word) const {
  const int level_index = level_word & kTraceLevelIndexMask;
  const int32_t level = level_.load(std::memory_order_relaxed);
  if (level_index >= level) {
    return false;
  }
  // Module and trace-file lines need a level that lets warnings through;
  // error lines (index 0) pass any level above 0.
  const bool warnings_pass = kTraceWarning < level;
  return level_index == kTraceError || trace_type == kTraceTypeApi ||
         ((trace_type == kTraceTypeModule || trace_type == kTraceTypeTrace) &&
          warnings_pass) ||
         trace_type == kTraceTypeStat ||
         (trace_type >= kTraceTypeRecv && trace_type <= kTraceTypeLast);
}

void TraceImpl::AddMessageV(const char* file, int line, const char* function,
                            int trace_type, int level_word,
                            const char* format, va_list args) {
  char text[kTraceLineSize];
  memset(text, 0, sizeof(text));
  int header = 0;
  if (file != nullptr) {
    const LocalStamp t = Now();
    const int level_index = level_word & kTraceLevelIndexMask;
    const char* level_name = LevelName(level_index);
    const char* func = ShortFunction(function);
    const size_t room = kTraceLineSize - 1;
    if (trace_type == kTraceTypeApi && level_index == kTraceInfo) {
      header = snprintf(text, room,
                        "%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx "
                        "<%s:%d>Call Function:%s ",
                        t.month, t.day, t.hour, t.minute, t.second,
                        t.millisecond, ThreadHandle(), BaseName(file), line,
                        func);
    } else if (trace_type == kTraceTypeApi) {
      header = snprintf(text, room,
                        "%s:%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx %s:",
                        level_name, t.month, t.day, t.hour, t.minute,
                        t.second, t.millisecond, ThreadHandle(), func);
    } else if (trace_type == kTraceTypeStat && level_word == kTraceInfo) {
      header = snprintf(text, room, "%s:%02d-%02d %02d:%02d:%02d.%03d  ",
                        level_name, t.month, t.day, t.hour, t.minute,
                        t.second, t.millisecond);
    } else if (trace_type == kTraceTypeStat || trace_type == kTraceTypeTrace) {
      header = snprintf(text, room,
                        "%s:%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx ",
                        level_name, t.month, t.day, t.hour, t.minute,
                        t.second, t.millisecond, ThreadHandle());
    } else {
      header = snprintf(text, room,
                        "%s:%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx "
                        "<%s:%d::%s>",
                        level_name, t.month, t.day, t.hour, t.minute,
                        t.second, t.millisecond, ThreadHandle(),
                        BaseName(file), line, func);
    }
    // snprintf answers the length it wanted: a header cut at the buffer
    // counts as what was kept.
    if (header < 0) {
      header = 0;
    }
    if (static_cast<size_t>(header) > kTraceTextMax) {
      header = static_cast<int>(kTraceTextMax);
    }
  }
  if (format == nullptr) {
    return;
  }
  // At most 398 - header characters after the header; byte 398 stays 0.
  vsnprintf(text + header, kTraceTextMax - header + 1, format, args);
  text[kTraceTextMax] = '\0';
  QueueLine(text, trace_type, level_word);
}

void TraceImpl::FinishApiLineV(int trace_type, char* line, const char* format,
                               va_list args) {
  size_t used = Length(line);
  if (used > kTraceTextMax) {
    used = kTraceTextMax;
  }
  if (format != nullptr) {
    vsnprintf(line + used, kTraceTextMax - used + 1, format, args);
  }
  line[kTraceTextMax] = '\0';
  QueueLine(line, trace_type, kTraceInfo);
}

void TraceImpl::AddFxnLine(int trace_type, bool in, const char* function) {
  char line[kTraceLineSize];
  memset(line, 0, sizeof(line));
  const LocalStamp t = Now();
  const char* name = ShortFunction(function);
  if (in) {
    char rule[87];
    memset(rule, '-', 86);
    rule[86] = '\0';
    snprintf(line, kTraceLineSize - 1,
             "%s\r\n%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx %s: %s", rule,
             t.month, t.day, t.hour, t.minute, t.second, t.millisecond,
             ThreadHandle(), "Fxn IN", name);
  } else if (trace_type == kTraceTypeApi) {
    snprintf(line, kTraceLineSize - 1,
             "%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx %s: %s", t.month,
             t.day, t.hour, t.minute, t.second, t.millisecond, ThreadHandle(),
             "Fxn Out", name);
  } else {
    snprintf(line, kTraceLineSize - 1, "%02d-%02d %02d:%02d:%02d.%03d %s: %s",
             t.month, t.day, t.hour, t.minute, t.second, t.millisecond,
             "Fxn Out", name);
  }
  line[kTraceTextMax] = '\0';
  QueueLine(line, trace_type, kTraceInfo);
}

void TraceImpl::QueueLine(char* line, int trace_type, int level_word) {
  // The text ends in a newline in place of its terminator.
  size_t length = Length(line);
  if (length > kTraceTextMax) {
    length = kTraceTextMax;
  }
  line[length] = '\n';
  length += 1;
  if (callback_.load() == nullptr) {
    return;
  }
  StoreLine(line, static_cast<int>(length), trace_type, level_word);
  // Errors of the first five types also go to the error file.
  if (trace_type <= kTraceTypeTrace &&
      (level_word & kTraceLevelIndexMask) == kTraceError) {
    StoreLine(line, static_cast<int>(length), kTraceTypeError, level_word);
  }
  wake_event_->Set();
}

void TraceImpl::StoreLine(const char* text, int length, int trace_type,
                          int level_word) {
  if (message_buf_ == nullptr) {
    return;
  }
  CriticalSectionScoped lock(bank_lock_);
  const int bank = active_bank_;
  const int slot = next_free_[bank];
  if (slot >= kTraceSlotsPerBank) {
    return;
  }
  slot_type_[bank][slot] = trace_type;
  slot_level_[bank][slot] = level_word;
  slot_length_[bank][slot] = static_cast<uint16_t>(length);
  memcpy(slot_text_[bank][slot], text, static_cast<size_t>(length));
  slot_text_[bank][slot][length] = '\0';
  next_free_[bank] = static_cast<uint16_t>(slot + 1);
  if (next_free_[bank] == kTraceSlotsPerBank - 1) {
    // The bank is full: its last slot says so, and lines are dropped until
    // the writer swaps banks.
    const int last = kTraceSlotsPerBank - 1;
    const size_t warning_length = sizeof(kTraceMissingMessages) - 1;
    slot_type_[bank][last] = 0;
    slot_level_[bank][last] = 0;
    slot_length_[bank][last] = static_cast<uint16_t>(warning_length);
    memcpy(slot_text_[bank][last], kTraceMissingMessages,
           warning_length + 1);
    next_free_[bank] = kTraceSlotsPerBank;
  }
}

bool TraceImpl::WriterThreadFunc(void* obj) {
  return static_cast<TraceImpl*>(obj)->Process();
}

bool TraceImpl::Process() {
  uint8_t state = kAppStateActive;
  if (sys_info_ != nullptr) {
    sys_info_->GetAppState(state);
  }
  const unsigned long wait_ms =
      state == kAppStateBackground ? kWriterBackgroundWaitMs : kWriterWaitMs;
  if (wake_event_->Wait(wait_ms) == kEventSignaled) {
    DeliverPending();
  }
  return true;
}

void TraceImpl::DeliverPending() {
  if (message_buf_ == nullptr) {
    return;
  }
  // The bank taken below stays this delivery's until it ends: a second
  // delivery would swap the banks again and let producers write into it.
  bool idle = false;
  if (!delivering_.compare_exchange_strong(idle, true)) {
    return;
  }
  int bank = 0;
  int count = 0;
  {
    CriticalSectionScoped lock(bank_lock_);
    bank = active_bank_;
    count = next_free_[bank];
    next_free_[bank] = 0;
    active_bank_ = static_cast<uint8_t>(1 - bank);
  }
  if (count > 0 && count <= kTraceSlotsPerBank) {
    DeliverBank(bank, count);
  }
  delivering_.store(false);
  DeliverReports();
}

void TraceImpl::DeliverBank(int bank, int count) {
  CallGate::Call call(sink_calls_);
  for (int slot = 0; slot < count; ++slot) {
    const int type = slot_type_[bank][slot];
    const int level_word = slot_level_[bank][slot];
    char* text = slot_text_[bank][slot];
    // Read for every line: a callback replaced (or removing itself) during
    // the delivery gets no further line.
    TraceKeyLogCB* const key_log = key_log_callback_.load();
    if (level_word != kTraceRoutineInfo &&
        (level_word & kTraceKeyLogBits) != 0 && key_log != nullptr) {
      key_log->OnKeyLog(type != kTraceTypeApi, text);
    }
    TraceCallback* const callback = callback_.load();
    if (callback != nullptr) {
      callback->Print(type, level_word & kTraceLevelIndexMask, text,
                      slot_length_[bank][slot],
                      type != kTraceTypeApi && type != kTraceTypeError);
    }
  }
}

int32_t TraceImpl::DeliverOpsMsg(const char* name, const char* text) {
  return QueueReport(false, name, text);
}

int32_t TraceImpl::DeliverDotMsg(const char* id, const char* json) {
  return QueueReport(true, id, json);
}

int32_t TraceImpl::QueueReport(bool dot, const char* name, const char* text) {
  if (report_callback_.load() == nullptr) {
    return kSysErrorNoCallback;
  }
  if (name == nullptr) name = "";
  if (text == nullptr) text = "";
  const size_t text_length = strnlen(text, kTraceReportTextSize);
  if (reports_ == nullptr || text_length == kTraceReportTextSize) {
    reports_dropped_.fetch_add(1);
    return kSysError;
  }
  const size_t name_length = strnlen(name, kTraceReportNameSize - 1);
  {
    std::lock_guard<std::mutex> hold(report_mutex_);
    if (report_count_ == kTraceReportSlots) {
      // The reporting thread may hold engine locks: it never waits for the
      // writer, the report is lost instead (and counted).
      reports_dropped_.fetch_add(1);
      return kSysError;
    }
    if (report_callback_.load() == nullptr) {
      return kSysErrorNoCallback;
    }
    ReportRecord& record = reports_[(report_head_ + report_count_) % kTraceReportSlots];
    record.generation = report_generation_;
    record.dot = dot;
    memcpy(record.name, name, name_length);
    record.name[name_length] = '\0';
    memcpy(record.text, text, text_length + 1);
    ++report_count_;
    ++reports_queued_;
  }
  wake_event_->Set();
  return kSysOk;
}

void TraceImpl::DeliverReports() {
  if (reports_ == nullptr) {
    return;
  }
  {
    std::lock_guard<std::mutex> hold(report_mutex_);
    if (reports_delivering_) {
      return;
    }
    reports_delivering_ = true;
    report_deliverer_ = pthread_self();
  }
  for (;;) {
    ReportRecord* record = nullptr;
    {
      std::lock_guard<std::mutex> hold(report_mutex_);
      if (report_count_ == 0) {
        // Ending under the lock that producers queue under: a report queued
        // after this is woken for and taken by the next delivery.
        reports_delivering_ = false;
        report_done_.notify_all();
        return;
      }
      record = &reports_[report_head_];
    }
    {
      // The callback is read for every report, with the generation it was
      // queued for: one replaced (or removing itself) during the delivery
      // gets no further report, and its successor none made for it.
      CallGate::Call call(sink_calls_);
      TraceReportCallback* report = nullptr;
      {
        std::lock_guard<std::mutex> hold(report_mutex_);
        if (record->generation == report_generation_) {
          report = report_callback_.load();
        }
      }
      if (report != nullptr) {
        if (record->dot) {
          report->OnDotMsg(record->name, record->text);
        } else {
          report->OnOpsMsg(record->name, record->text);
        }
      }
    }
    std::lock_guard<std::mutex> hold(report_mutex_);
    report_head_ = (report_head_ + 1) % kTraceReportSlots;
    --report_count_;
    ++reports_delivered_;
    report_done_.notify_all();
  }
}

bool TraceImpl::FlushReports(unsigned long timeout_ms) {
  uint64_t target = 0;
  {
    std::lock_guard<std::mutex> hold(report_mutex_);
    target = reports_queued_;
  }
  DeliverReports();
  std::unique_lock<std::mutex> hold(report_mutex_);
  if (reports_delivered_ >= target) {
    return true;
  }
  // The delivery running elsewhere may be waiting for this thread (a
  // callback of this thread's call out); its own delivery cannot end
  // while it waits here.
  if (rtc_thread::InsideCallOut() ||
      (reports_delivering_ && pthread_equal(report_deliverer_, pthread_self()))) {
    return false;
  }
  return report_done_.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                               [&]() { return reports_delivered_ >= target; });
}

int TraceImpl::PendingReports() {
  std::lock_guard<std::mutex> hold(report_mutex_);
  return report_count_;
}

int TraceImpl::PendingLines() {
  CriticalSectionScoped lock(bank_lock_);
  return next_free_[active_bank_];
}

// ---- the platform class's formatting helpers ----

TraceLinux::TraceLinux()
    : prev_api_tick_seconds_(static_cast<int64_t>(time(nullptr))),
      prev_tick_seconds_(prev_api_tick_seconds_) {}

TraceLinux::~TraceLinux() = default;

int32_t TraceLinux::AddThreadId(char* out) {
  snprintf(out, 13, "%10llu; ", ThreadHandle() % 10000000000ULL);
  return 12;
}

int32_t TraceLinux::AddTime(char* out, int level) {
  const time_t now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  int64_t& previous =
      level == kTraceInfo ? prev_api_tick_seconds_ : prev_tick_seconds_;
  int64_t difference = static_cast<int64_t>(now) - previous;
  previous = static_cast<int64_t>(now);
  if (difference >= (int64_t{1} << 28) || difference < 0) {
    difference = 0;
  }
  if (difference > 99999) {
    difference = 99999;
  }
  snprintf(out, 64, "(%d:%d:%d:%3u |%5lu) ", utc.tm_hour, utc.tm_min,
           utc.tm_sec, 0u, static_cast<unsigned long>(difference));
  return 22;
}

int32_t TraceLinux::AddBuildInfo(char* out) const {
  const int length = snprintf(out, 64, "Build info: %s", __DATE__);
  return length + 1;
}

int32_t TraceLinux::AddDateTimeInfo(char* out) const {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32] = {0};
  asctime_r(&local, text);
  const size_t length = strnlen(text, sizeof(text));
  if (length > 0 && text[length - 1] == '\n') {
    text[length - 1] = '\0';
  }
  const int written = snprintf(out, 64, "Local Date: %s", text);
  return written + 1;
}

}  // namespace oxe_engine
