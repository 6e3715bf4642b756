/*
 * Forwards static trace calls to the one TraceImpl instance, which formats the line, queues it and
 * leaves delivery to its writer thread. When that instance could not be allocated, calls returning
 * a status answer kSysErrorNoInstance and the void ones do nothing. AddMessage checks the level
 * filter before formatting, while the API and statistics calls skip the filter: they build a
 * fixed-width prefix in a stack buffer and let FinishApiLineV append the caller's text. GetMaskStr
 * stands apart and only uses the trace to report a failed append.
 */
#include "video_engine/system/trace.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "support/securec/securec.h"
#include "video_engine/system/system_errors.h"
#include "video_engine/system/trace_impl.h"

namespace oxe_engine {
namespace {

struct ApiStamp {
  int hour, minute, second, millisecond;
};

// Local wall-clock time, so it can jump when the system clock is set. Nanoseconds are cut, not
// rounded: 987,654,321 becomes 987 ms.
ApiStamp ApiNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  const time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &local);
  return ApiStamp{local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ts.tv_nsec / 1000000)};
}

// Prefix of TraceApiOut, TraceApiConf and TraceStatIn: the tag in a column
// for mode 1, a blank otherwise.
void TaggedApiLine(int trace_type, int mode, const char* prefix_format,
                   const char* tag, const char* format, va_list args) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace == nullptr) {
    return;
  }
  char line[kTraceLineSize];
  memset(line, 0, sizeof(line));
  // FinishApiLineV finds where to append by measuring this prefix, so it must be terminated and
  // keep its padding. "%-15s " always takes 16 columns with these tags, so text lines up whether
  // or not the tag is shown.
  snprintf(line, sizeof(line) - 1, prefix_format, mode == 1 ? tag : " ");
  trace->FinishApiLineV(trace_type, line, format, args);
}

}  // namespace

// Blocks while the writer finishes its current pass, and the instance holds its writer lock
// meanwhile, so a CreateTrace on another thread waits too.
void Trace::StopTrace() {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace != nullptr) {
    trace->StopWriterThread();
  }
}

void Trace::CreateTrace() {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace != nullptr) {
    // The result is dropped: a writer that failed to start is not reported here, and a later
    // CreateTrace tries again.
    trace->CreateWriterThread();
  }
}

int32_t Trace::SetLevel(int32_t level) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace == nullptr) {
    return kSysErrorNoInstance;
  }
  // The level is an exclusive bound on the level index: with 2, errors (0) and warnings (1) can
  // pass, while information (2) and debug (3) are filtered.
  trace->SetLevel(level);
  return kSysOk;
}

int32_t Trace::SetTraceDirectory(const char* directory) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace == nullptr) {
    return kSysErrorNoInstance;
  }
  // A null directory leaves the stored one as it was and still answers kSysOk; a longer one is cut
  // to kTraceDirectoryMax characters.
  trace->SetTraceDirectory(directory);
  return kSysOk;
}

int32_t Trace::SetTraceCallback(TraceCallback* callback) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace == nullptr) {
    return kSysErrorNoInstance;
  }
  trace->SetTraceCallback(callback);
  return kSysOk;
}

int32_t Trace::SetTraceKeyLogCB(TraceKeyLogCB* callback) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace == nullptr) {
    return kSysErrorNoInstance;
  }
  trace->SetKeyLogCallback(callback);
  return kSysOk;
}

int32_t Trace::SetTraceReportCallback(TraceReportCallback* callback) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace == nullptr) {
    return kSysErrorNoInstance;
  }
  trace->SetReportCallback(callback);
  return kSysOk;
}

void Trace::AddMessage(const char* file, int line, const char* function,
                       int trace_type, int level, int /*id*/,
                       const char* format, ...) {
  TraceImpl* trace = TraceImpl::Instance();
  // The filter comes first: a filtered message costs one comparison.
  if (trace == nullptr || !trace->Passes(trace_type, level)) {
    return;
  }
  va_list args;
  // Started only after the filter, so the early return leaves no va_list open.
  va_start(args, format);
  trace->AddMessageV(file, line, function, trace_type, level, format, args);
  va_end(args);
}

void Trace::TraceFxnIn(const char* function) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace != nullptr) {
    trace->AddFxnLine(kTraceTypeApi, true, function);
  }
}

void Trace::TraceFxnOut(const char* function) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace != nullptr) {
    trace->AddFxnLine(kTraceTypeApi, false, function);
  }
}

void Trace::TraceStatFxnIn(const char* function) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace != nullptr) {
    trace->AddFxnLine(kTraceTypeStat, true, function);
  }
}

// The exit line of this type carries no thread handle, unlike its entry line and the one from
// TraceFxnOut.
void Trace::TraceStatFxnOut(const char* function) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace != nullptr) {
    trace->AddFxnLine(kTraceTypeStat, false, function);
  }
}

void Trace::TraceApiIn(int mode, const char* format, ...) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace == nullptr) {
    return;
  }
  char line[kTraceLineSize];
  memset(line, 0, sizeof(line));
  if (mode == 1) {
    const ApiStamp t = ApiNow();
    // The time takes 12 characters, the blank 1 and "In:" 3, which makes 16, the same width as the
    // blank prefix of the other modes; the caller's text therefore starts in the same column.
    snprintf(line, sizeof(line) - 1, "%02d:%02d:%02d.%03d %-3s", t.hour,
             t.minute, t.second, t.millisecond, "In:");
  } else {
    snprintf(line, sizeof(line) - 1, "%-15s ", " ");
  }
  va_list args;
  va_start(args, format);
  trace->FinishApiLineV(kTraceTypeApi, line, format, args);
  va_end(args);
}

void Trace::TraceApiOut(int mode, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TaggedApiLine(kTraceTypeApi, mode, "%-15s ", "Out:", format, args);
  va_end(args);
}

void Trace::TraceApiConf(int mode, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TaggedApiLine(kTraceTypeApi, mode, "%-15s ", "Conf:", format, args);
  va_end(args);
}

void Trace::TraceStatIn(int mode, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Statistics lines use a narrower prefix of 8 columns and carry no time in either mode.
  TaggedApiLine(kTraceTypeStat, mode, "%-7s ", "In:", format, args);
  va_end(args);
}

int32_t Trace::DeliverOpsMsg(const char* name, const char* text) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace == nullptr) {
    return kSysErrorNoInstance;
  }
  return trace->DeliverOpsMsg(name, text);
}

int32_t Trace::DeliverDotMsg(const char* id, const char* json) {
  TraceImpl* trace = TraceImpl::Instance();
  if (trace == nullptr) {
    return kSysErrorNoInstance;
  }
  return trace->DeliverDotMsg(id, json);
}

void GetMaskStr(const char* source, char* dst, size_t dst_size) {
  if (source == nullptr || dst == nullptr) {
    return;
  }
  const size_t length = strlen(source);
  // The worst case is an empty pair of braces: "{}" grows by the four mask characters to "{****}",
  // and the terminator makes length + 5 bytes. Equality is refused as well, so a 16-byte buffer
  // takes at most 10 characters. On refusal dst keeps its old content.
  if (length + 5 >= dst_size) {
    return;
  }
  static constexpr char kMask[] = "****";
  // The copies below write no terminator; these zeros supply the one strcat_s needs to find the
  // end.
  memset(dst, 0, dst_size);
  const char* open = strchr(source, '{');
  const char* close = strrchr(source, '}');
  errno_t result = 0;
  // First opening and last closing brace: "a{b}c{d}e" becomes "a{****}e". A closing brace that
  // comes before the opening one falls to the other branch.
  if (open != nullptr && close != nullptr && open < close) {
    // Everything outside the outermost braces stays; between them the mask.
    const size_t head = static_cast<size_t>(open - source) + 1;
    memcpy(dst, source, head);
    result = strcat_s(dst, dst_size, kMask);
    if (result == 0) {
      result = strcat_s(dst, dst_size, close);
    }
  } else {
    // Rounds down, so the hidden part is the larger one: "abcde" becomes "ab****", and a single
    // character leaves only the mask.
    memcpy(dst, source, length / 2);
    result = strcat_s(dst, dst_size, kMask);
  }
  if (result != 0) {
    OXEV_TRACE(kTraceTypeError, kTraceError, -1, "strcat_s failed");
  }
}

}  // namespace oxe_engine
