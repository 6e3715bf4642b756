// The engine's operations (DFX) reports to the application: short name/text
// messages (ReportOpsMsg) and numbered events whose details travel as JSON
// text (ReportOpsWithCount, DotEventArgs and the fixed time-out and abnormal
// events). They all leave through the report callback registered with the
// trace facility: the report is queued, and the trace's writer thread hands
// it on with no lock of the facility or of the engine held (a report is
// often made under a channel's or the channel manager's lock, and the
// application may call the engine from its callback). Without a trace
// instance or a report callback nothing is queued (and nothing is kept for
// a callback registered later); a report that finds the queue full is
// dropped, never waited for.
//
// Repeated events can be thinned out per key: with a key and a period, a key
// reports on its 1st, (period + 1)th, (2 x period + 1)th ... call.
//
// Any thread may report. The per-key counters have their own lock.
// Reports format text and JSON and may allocate: they belong on error and
// state-change paths, not on per-frame paths.
#ifndef VIDEO_ENGINE_SYSTEM_OPS_REPORT_H
#define VIDEO_ENGINE_SYSTEM_OPS_REPORT_H

#include <cstddef>
#include <cstdint>

namespace oxe_engine {

// Event ids of the engine's reports.
constexpr int32_t kOpsEventSendBlackVideo = 4000;  // black-picture state, video stream
constexpr int32_t kOpsEventSendBlackData = 4001;   // black-picture state, data stream
constexpr int32_t kOpsEventTimeOut = 4003;
constexpr int32_t kOpsEventAbnormal = 4004;
constexpr int32_t kOpsEventRecvBlack = 4005;  // black state of a decoded stream
constexpr int32_t kOpsEventCapture = 4010;    // capture restarts, errors, mode switches
constexpr int32_t kOpsEventEncoder = 4011;
constexpr int32_t kOpsEventDecoder = 4012;
constexpr int32_t kOpsEventBackground = 4014;

// Longest formatted message text (characters, terminator excluded).
constexpr size_t kOpsMsgMaxChars = 399;
// Size of the JSON detail buffer of DotMsgWithDetails.
constexpr size_t kOpsDetailsSize = 1024;
// Size of the object DotEventArgs builds.
constexpr size_t kOpsEventArgsSize = 4096;
// Buffer sizes of the parts of the fixed events.
constexpr int32_t kOpsNumberPartSize = 128;
constexpr int32_t kOpsTextPartSize = 1024;

// The operations-report switch: on at load; the engine's configuration item
// "enableOpsUpload" sets it. While off, ReportOpsWithCount does nothing.
void SetOpsReportEnabled(bool enabled);
bool OpsReportEnabled();

// Formats at most 399 characters, replaces every backslash, "{" and "}" by a
// blank, and hands (name, text) to the report callback's OnOpsMsg.
void ReportOpsMsg(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A numbered event with JSON details ("msg", "streamId", "errorCode",
// "detailErrorCode", "isData"), thinned out per key when `key` is non-empty
// and `period` non-zero; see the header comment.
void ReportOpsWithCount(const char* key, uint32_t period, int32_t event_id, int32_t is_data,
                        uint64_t stream_id, uint32_t error_code, int64_t detail_error_code,
                        const char* format, ...) __attribute__((format(printf, 8, 9)));

// Builds the JSON details of a report into `out` (kOpsDetailsSize bytes for
// the engine's callers). 0, or -1 when the text does not fit (traced) or an
// argument is null.
int32_t DotMsgWithDetails(int32_t is_data, uint64_t stream_id, uint32_t error_code,
                          int64_t detail_error_code, const char* message, char* out,
                          size_t out_size);

// One JSON member into `out`: "name":value for numbers, "name":"value" for
// texts (the text escaped as a JSON string). 0, or -1 (traced) for a null
// name, text or buffer, a size not above 0, or a member that does not fit.
int32_t DotArgsJosn(const char* name, int32_t value, char* out, int32_t size);
int32_t DotArgsJosn(const char* name, int64_t value, char* out, int32_t size);
int32_t DotArgsJosn(const char* name, const char* value, char* out, int32_t size);

// Joins `count` members made by DotArgsJosn into one object and reports it
// as event `event_id`; null parts are left out. With no parts the object is
// "{}". An object longer than 4095 characters is not reported.
void DotEventArgs(int32_t event_id, int32_t count, const char* const* parts);

// Event 4003 with "scene", "timeOutType", "dealTime", "info" (empty when
// null) and "tag", in this order.
void DotTimeOutEvent(int32_t scene, int64_t tag, int32_t time_out_type, int32_t deal_time,
                     const char* info);
// Event 4004 with "reason", "detail" and "remarks".
void DotAbnormalEvent(int32_t reason, const char* detail, const char* remarks);

// Test control: forgets every per-key counter.
void ResetOpsReportCounters();

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_OPS_REPORT_H
