/*
 * Turns engine events into short texts or JSON and passes them to the trace facility for delivery.
 * ReportOpsWithCount checks the switch, thins out by key, formats the message, wraps it with
 * DotMsgWithDetails and sends it through DeliverDot. The fixed events instead build members with
 * DotArgsJosn and join them in DotEventArgs, which ends at the same DeliverDot. Text is built in
 * fixed stack buffers, and an event whose JSON does not fit is dropped whole, never sent cut. The
 * only shared state is the atomic switch and the locked counter map.
 */
#include "video_engine/system/ops_report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <json/json.h>

#include "support/securec/securec.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/frame_errors.h"
#include "video_engine/system/frame_trace.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"

namespace oxe_engine {

namespace {

constexpr int32_t kOpsTraceType = 4;
constexpr int32_t kOpsLevelError = 0;
constexpr size_t kOpsMsgSize = kOpsMsgMaxChars + 1;
constexpr size_t kOpsIdSize = 32;

// Every report fits one record of the trace's report ring whole.
static_assert(kOpsMsgMaxChars < kTraceReportTextSize, "message text");
// These sizes include the terminator, so equality is enough; the message limit above counts
// characters only and must be strictly smaller.
static_assert(kOpsDetailsSize <= kTraceReportTextSize, "event details");
static_assert(kOpsEventArgsSize <= kTraceReportTextSize, "event object");
static_assert(kOpsIdSize <= kTraceReportNameSize, "event id");

std::atomic<bool> g_ops_enabled{true};

// Per-key report counters with their own lock; made on first use and kept
// for the process's life.
struct OpsCounters {
  CriticalSectionWrapper* lock = CriticalSectionWrapper::Create();
  std::map<std::string, uint32_t, std::less<>> counts;
};

OpsCounters& Counters() {
  static OpsCounters* counters = new OpsCounters;
  return *counters;
}

// True when a report of this key is due now (and counts the call).
bool ReportDue(const char* key, uint32_t period) {
  if (key == nullptr || key[0] == '\0' || period == 0) {
    return true;
  }
  OpsCounters& counters = Counters();
  CriticalSectionScoped scoped(counters.lock);
  // The map's transparent comparison lets this lookup run without building a std::string; only a
  // new key allocates.
  auto it = counters.counts.find(std::string_view(key));
  if (it == counters.counts.end()) {
    counters.counts.emplace(key, 1u);
    return true;
  }
  // With period 3 the count goes 1, 2, 3 over calls one to three, and call four finds 3, reports
  // and restarts at 1. Keep one period per key: the test is for equality, so a count already above
  // a smaller period climbs unreported until it wraps to 0.
  if (it->second == 0 || it->second == period) {
    it->second = 1;
    return true;
  }
  ++it->second;
  return false;
}

// Formats at most 399 characters; a longer text is cut. False only for a
// format the formatter refuses.
bool FormatMessage(char* out, const char* format, va_list args) {
  out[0] = '\0';
  if (format == nullptr) {
    return false;
  }
  const int written = vsnprintf_s(out, kOpsMsgSize, kOpsMsgMaxChars, format, args);
  // The formatter answers negative for a cut text as well as for a refused format; a buffer filled
  // to exactly 399 characters marks the cut case, which is accepted.
  return written >= 0 || std::strlen(out) == kOpsMsgMaxChars;
}

void DeliverDot(int32_t event_id, const char* json) {
  char id[kOpsIdSize];
  if (snprintf_s(id, sizeof(id), sizeof(id) - 1, "%d", event_id) < 0) {
    return;
  }
  (void)Trace::DeliverDotMsg(id, json);
}

// Appends `text` escaped as the inside of a JSON string; false when it does
// not fit (the terminator included).
bool AppendJsonEscaped(char* out, size_t size, size_t* used, const char* text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    char escaped[7] = {0};
    size_t n = 0;
    if (*p == '"' || *p == '\\') {
      escaped[0] = '\\';
      escaped[1] = static_cast<char>(*p);
      n = 2;
    } else if (*p < 0x20) {
      std::memcpy(escaped, "\\u00", 4);
      escaped[4] = kHex[*p >> 4];
      escaped[5] = kHex[*p & 15];
      n = 6;
    } else {
      escaped[0] = static_cast<char>(*p);
      n = 1;
    }
    // An escape goes in whole or not at all, with one byte kept for the terminator. On failure the
    // output is left unterminated, so the caller has to reset it.
    if (*used + n >= size) {
      return false;
    }
    std::memcpy(out + *used, escaped, n);
    *used += n;
  }
  out[*used] = '\0';
  return true;
}

bool ArgsValid(const char* name, const char* out, int32_t size) {
  if (name == nullptr || out == nullptr || size <= 0) {
    OXEV_FRAME_TRACE(kOpsTraceType, kOpsLevelError, "%s", "DotArgsJosn is error!");
    return false;
  }
  return true;
}

int32_t ArgsFormatted(int written) {
  if (written < 0) {
    OXEV_FRAME_TRACE(kOpsTraceType, kOpsLevelError, "%s", "DotArgsJosn snprintf_s is error!");
    return kFrameError;
  }
  return kFrameOk;
}

}  // namespace

void SetOpsReportEnabled(bool enabled) { g_ops_enabled.store(enabled); }

bool OpsReportEnabled() { return g_ops_enabled.load(); }

void ReportOpsMsg(const char* name, const char* format, ...) {
  if (TraceImpl::Instance() == nullptr) {
    return;
  }
  char text[kOpsMsgSize];
  va_list args;
  va_start(args, format);
  const bool formatted = FormatMessage(text, format, args);
  va_end(args);
  if (!formatted) {
    return;
  }
  // The receiver embeds the text in structured messages of its own.
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '{' || *p == '}') {
      *p = ' ';
    }
  }
  (void)Trace::DeliverOpsMsg(name, text);
}

void ReportOpsWithCount(const char* key, uint32_t period, int32_t event_id, int32_t is_data,
                        uint64_t stream_id, uint32_t error_code, int64_t detail_error_code,
                        const char* format, ...) {
  // Tested before counting, so calls made while reporting is off do not use up a key's turn.
  if (!OpsReportEnabled() || TraceImpl::Instance() == nullptr) {
    return;
  }
  // Decided before formatting, which spares suppressed calls that cost. A due call whose format is
  // then refused has still used its turn.
  if (!ReportDue(key, period)) {
    return;
  }
  char message[kOpsMsgSize];
  va_list args;
  va_start(args, format);
  const bool formatted = FormatMessage(message, format, args);
  va_end(args);
  if (!formatted) {
    OXEV_FRAME_TRACE(kOpsTraceType, kOpsLevelError, "%s", "sprintf_s failed.");
    return;
  }
  char details[kOpsDetailsSize];
  if (DotMsgWithDetails(is_data, stream_id, error_code, detail_error_code, message, details,
                        sizeof(details)) != kOpsReportOk) {
    return;
  }
  DeliverDot(event_id, details);
}

int32_t DotMsgWithDetails(int32_t is_data, uint64_t stream_id, uint32_t error_code,
                          int64_t detail_error_code, const char* message, char* out,
                          size_t out_size) {
  if (message == nullptr || out == nullptr || out_size == 0) {
    return kOpsReportTooLong;
  }
  Json::Value root(Json::objectValue);
  root["msg"] = message;
  root["streamId"] = Json::UInt64(stream_id);
  root["errorCode"] = Json::UInt(error_code);
  root["detailErrorCode"] = Json::Int64(detail_error_code);
  root["isData"] = Json::Int(is_data);
  Json::StreamWriterBuilder builder;
  const std::string json = Json::writeString(builder, root);
  // The length is checked after escaping, so a message within 399 characters can still be too
  // long: 200 bytes of 0x01 take six characters each, 1200 in all, against the 1023 that a
  // 1024-byte buffer holds.
  if (json.size() >= out_size ||
      snprintf_s(out, out_size, out_size - 1, "%s", json.c_str()) < 0) {
    OXEV_FRAME_TRACE(kOpsTraceType, kOpsLevelError, "%s",
                     "DotMsgWithDetails snprintf_s msg is error!");
    out[0] = '\0';
    return kOpsReportTooLong;
  }
  return kOpsReportOk;
}

int32_t DotArgsJosn(const char* name, int32_t value, char* out, int32_t size) {
  if (!ArgsValid(name, out, size)) {
    return kFrameError;
  }
  const size_t cap = static_cast<size_t>(size);
  return ArgsFormatted(snprintf_s(out, cap, cap - 1, "\"%s\":%d", name, value));
}

int32_t DotArgsJosn(const char* name, int64_t value, char* out, int32_t size) {
  if (!ArgsValid(name, out, size)) {
    return kFrameError;
  }
  const size_t cap = static_cast<size_t>(size);
  return ArgsFormatted(
      snprintf_s(out, cap, cap - 1, "\"%s\":%lld", name, static_cast<long long>(value)));
}

int32_t DotArgsJosn(const char* name, const char* value, char* out, int32_t size) {
  if (!ArgsValid(name, out, size) || value == nullptr) {
    // ArgsValid has already traced the other bad arguments; this traces only a null value, giving
    // one trace per failure.
    if (value == nullptr && name != nullptr && out != nullptr && size > 0) {
      OXEV_FRAME_TRACE(kOpsTraceType, kOpsLevelError, "%s", "DotArgsJosn is error!");
    }
    return kFrameError;
  }
  const size_t cap = static_cast<size_t>(size);
  int written = snprintf_s(out, cap, cap - 1, "\"%s\":\"", name);
  if (written < 0) {
    return ArgsFormatted(written);
  }
  size_t used = static_cast<size_t>(written);
  // Room is needed for the closing quote and the terminator: with a capacity of 10, 8 used
  // characters fit and 9 do not.
  if (!AppendJsonEscaped(out, cap, &used, value) || used + 1 >= cap) {
    out[0] = '\0';
    return ArgsFormatted(-1);
  }
  out[used] = '"';
  out[used + 1] = '\0';
  return kFrameOk;
}

void DotEventArgs(int32_t event_id, int32_t count, const char* const* parts) {
  char object[kOpsEventArgsSize];
  size_t used = 0;
  object[used++] = '{';
  bool first = true;
  for (int32_t i = 0; parts != nullptr && i < count; ++i) {
    if (parts[i] == nullptr) {
      continue;
    }
    // Commas go between members that are present, so a missing last part
    // leaves no dangling comma.
    const size_t length = std::strlen(parts[i]);
    const size_t comma = first ? 0 : 1;
    // The extra 1 is the closing brace, and the comparison leaves a byte for the terminator.
    if (used + comma + length + 1 >= sizeof(object)) {
      return;  // longer than 4095 characters: not reported
    }
    if (comma != 0) {
      object[used++] = ',';
    }
    std::memcpy(object + used, parts[i], length);
    used += length;
    first = false;
  }
  object[used++] = '}';
  object[used] = '\0';
  DeliverDot(event_id, object);
}

void DotTimeOutEvent(int32_t scene, int64_t tag, int32_t time_out_type, int32_t deal_time,
                     const char* info) {
  char scene_part[kOpsNumberPartSize];
  char type_part[kOpsNumberPartSize];
  char time_part[kOpsNumberPartSize];
  char info_part[kOpsTextPartSize];
  char tag_part[kOpsNumberPartSize];
  // One member that does not fit drops the whole event. In 1024 bytes `info` has room for 1014
  // characters after escaping, beside its name, quotes and terminator. The five parts together
  // stay far below the object's 4096 bytes.
  if (DotArgsJosn("scene", scene, scene_part, kOpsNumberPartSize) != kFrameOk ||
      DotArgsJosn("timeOutType", time_out_type, type_part, kOpsNumberPartSize) != kFrameOk ||
      DotArgsJosn("dealTime", deal_time, time_part, kOpsNumberPartSize) != kFrameOk ||
      DotArgsJosn("info", info != nullptr ? info : "", info_part, kOpsTextPartSize) !=
          kFrameOk ||
      DotArgsJosn("tag", tag, tag_part, kOpsNumberPartSize) != kFrameOk) {
    return;
  }
  const char* parts[] = {scene_part, type_part, time_part, info_part, tag_part};
  DotEventArgs(kOpsEventTimeOut, 5, parts);
}

void DotAbnormalEvent(int32_t reason, const char* detail, const char* remarks) {
  char reason_part[kOpsNumberPartSize];
  char detail_part[kOpsTextPartSize];
  char remarks_part[kOpsTextPartSize];
  // Unlike `info` in the time-out event, a null `detail` or `remarks` is not replaced by an empty
  // text: the member fails and nothing is reported.
  if (DotArgsJosn("reason", reason, reason_part, kOpsNumberPartSize) != kFrameOk ||
      DotArgsJosn("detail", detail, detail_part, kOpsTextPartSize) != kFrameOk ||
      DotArgsJosn("remarks", remarks, remarks_part, kOpsTextPartSize) != kFrameOk) {
    return;
  }
  const char* parts[] = {reason_part, detail_part, remarks_part};
  DotEventArgs(kOpsEventAbnormal, 3, parts);
}

void ResetOpsReportCounters() {
  OpsCounters& counters = Counters();
  CriticalSectionScoped scoped(counters.lock);
  // With its entry gone, each key reports again on its next call.
  counters.counts.clear();
}

}  // namespace oxe_engine
