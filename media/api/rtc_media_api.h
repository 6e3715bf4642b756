// The media layer's exported interface: what a meeting application calls to
// drive the layer, and the records it gets back through its event callback.
//
// Every function here has C linkage and is exported from librtcmedia. Records
// passed in by pointer belong to the caller and are read during the call
// only; records handed to the event callback live for the duration of the
// callback only. Results are media result codes: 0 success, 1 failure,
// 2 layer not initialised, 3 null pointer or invalid argument, -1 failure.
#ifndef MEDIA_API_RTC_MEDIA_API_H
#define MEDIA_API_RTC_MEDIA_API_H

#include <stdint.h>

#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- events ----

// Events the layer raises. The record's `param` and `data` are given per id.
enum MEDIA_EVENT_ID {
  MEDIA_EVENT_AUDIO_DOTDATA = 5,            // session id; audio statistics (4,808)
  MEDIA_EVENT_AUDIO_QOS_DOTDATA = 6,        // session id; audio statistics (4,808)
  MEDIA_EVENT_AUDIO_ALARM = 7,              // 0; MEDIA_ALARM_INFO
  MEDIA_EVENT_AUDIO_STREAM_NOTIFY = 9,      // 0; 16 bytes
  MEDIA_EVENT_AUDIO_UI_REPORT = 10,         // session id; audio statistics (4,808)
  MEDIA_EVENT_AUDIO_ACTIVE_SPEAKER = 11,    // session id; report (296)
  MEDIA_EVENT_AUDIO_FILE_PLAY_END = 14,     // 0; play index (4)
  MEDIA_EVENT_AUDIO_HOWLING_UP = 15,        // 0; 4 bytes
  MEDIA_EVENT_AUDIO_HOWLING_DOWN = 16,      // 0; 4 bytes
  MEDIA_EVENT_AUDIO_STREAM_STATE = 17,      // 0; 16 bytes
  MEDIA_EVENT_AUDIO_FIRST_KEY_PACKET = 18,  // 0; 64-bit key (8)
  MEDIA_EVENT_AUDIO_VOICE_DETECTED = 19,    // 0; none
  MEDIA_EVENT_AUDIO_MIC_LEVEL = 20,         // 0; level (4)
  MEDIA_EVENT_AUDIO_SPEAKER_LEVEL = 21,     // 0; level (4)
  MEDIA_EVENT_AUDIO_DEVICE_API_ERROR = 23,  // 0; 276 bytes
  MEDIA_EVENT_AUDIO_ANOMALY = 26,           // 0; MEDIA_REPORT_INFO
  MEDIA_EVENT_AUDIO_UNPROTECT_FLAG = 30,    // unprotection result; none
  MEDIA_EVENT_AUDIO_VQE_MODEL = 32,         // 0; 12 bytes
  MEDIA_EVENT_AUDIO_OXE_ERRORS = 33,        // 0; kept engine-interface errors
  MEDIA_EVENT_AUDIO_NETATE_ERROR = 34,      // 0; MEDIA_REPORT_INFO
  MEDIA_EVENT_AUDIO_MIC_RECORD_ERROR = 35,  // 0; 8 bytes
  MEDIA_EVENT_AUDIO_VAD = 36,               // voice-activity flag; none
  MEDIA_EVENT_AUDIO_FILE_PLAY_START = 38,   // 0; start result (4)
  MEDIA_EVENT_VIDEO_DECODE_SIZE = 1000,
  MEDIA_EVENT_VIDEO_UP_LAYERS = 1001,
  MEDIA_EVENT_VIDEO_STRATEGY_KIND7 = 1004,
  MEDIA_EVENT_VIDEO_ALARM = 1005,           // session id or 0; MEDIA_ALARM_INFO
  MEDIA_EVENT_VIDEO_CAPTURE_TYPE = 1007,
  MEDIA_EVENT_VIDEO_STATISTICS = 1009,
  MEDIA_EVENT_VIDEO_TMMBR_EFFECTIVE = 1010,
  MEDIA_EVENT_VIDEO_LOCAL_TMMBR = 1011,
  MEDIA_EVENT_VIDEO_CAPTURE_STATE = 1012,
  MEDIA_EVENT_VIDEO_STREAM_ID_CHANGED = 1013,
  MEDIA_EVENT_VIDEO_RENDER_SIZE = 1014,
  MEDIA_EVENT_VIDEO_RENDER_START = 1015,
  MEDIA_EVENT_VIDEO_HW_ENCODE = 1016,
  MEDIA_EVENT_VIDEO_HW_DECODE = 1017,
  MEDIA_EVENT_VIDEO_ENGINE_MSG = 1019,
  MEDIA_EVENT_VIDEO_ERROR_CODE = 1020,
  MEDIA_EVENT_VIDEO_RECV_STREAMS_UPDATED = 1021,  // null data; length is a flag
  MEDIA_EVENT_VIDEO_BG_RESULT = 1022,
  MEDIA_EVENT_VIDEO_BG_RESULT_RECORD = 1024,
  MEDIA_EVENT_VIDEO_ABILITY_MASK = 1025,
  MEDIA_EVENT_VIDEO_REPORT = 1026,          // 0; MEDIA_REPORT_INFO
  MEDIA_EVENT_SRTP_CHECK_FAILED = 1027,
  MEDIA_EVENT_DATA_SOCKET = 1028,
  MEDIA_EVENT_VIDEO_ENCODER_CREATED = 1029,
  MEDIA_EVENT_VIDEO_OXE_ERRORS = 1030,      // 0; kept engine-interface errors
  MEDIA_EVENT_VIDEO_TIME_TAKEN = 1031,      // 0; TimeTakenReport (2,328)
  MEDIA_EVENT_VIDEO_ENGINE_MSG_415 = 1033,
  MEDIA_EVENT_VIDEO_ENCODER_NO_CAPTURE = 1034,
  MEDIA_EVENT_VIDEO_FIRST_CAMERA_FRAME = 1035,
  MEDIA_EVENT_DATA_DECODER_DOTDATA = 1500,
  MEDIA_EVENT_AUX_ALARM = 1501,             // session id or 0; MEDIA_ALARM_INFO
  MEDIA_EVENT_DATA_UI_STATISTICS = 1504,
  MEDIA_EVENT_DATA_DOTDATA = 1505,
  MEDIA_EVENT_AUX_NOTIFY = 1801,            // 0; MEDIA_AUX_EVENT_INFO
};

// Ids from this value on are never delivered.
#define MEDIA_EVENT_ID_LIMIT 2000u

// One event as the callback sees it.
typedef struct tagMEDIA_EVENT {
  uint32_t eventId;
  uint32_t param;   // per-event value (session id, error code, flag)
  void* data;       // the event's payload, or null
  uint32_t length;  // payload bytes (event 1021: a flag)
} MEDIA_EVENT;

// The application's event callback. It runs synchronously on whichever
// thread raised the event, possibly on several threads at once; the record
// and its payload are valid during the call only.
typedef void (*MEDIA_EVENT_CALLBACK)(uintptr_t userValue, const MEDIA_EVENT* event);

// Alarm of a device or engine (events 7, 1005 and 1501).
typedef struct tagMEDIA_ALARM_INFO {
  uint32_t alarmType;
  uint32_t reserved;    // 0
  int32_t errorCode;
  char key[32];         // NUL-terminated, e.g. "audio_mic_record"
  char info[512];       // NUL-terminated text, e.g. "%s err:%d"
} MEDIA_ALARM_INFO;

// Keyed text report (events 26, 34 and 1026).
typedef struct tagMEDIA_REPORT_INFO {
  char key[32];         // e.g. "netate_error"
  char info[5120];
} MEDIA_REPORT_INFO;

// Data-conference and auxiliary notification (event 1801). A non-null
// payload block is allocated by the data-conference side for each event.
typedef struct tagMEDIA_AUX_EVENT_INFO {
  uint32_t auxEventType;
  uint32_t value;
  uint32_t value2;
  void* payload;
  uint32_t payloadLength;
} MEDIA_AUX_EVENT_INFO;

#ifdef __cplusplus
static_assert(sizeof(MEDIA_ALARM_INFO) == 556, "the alarm record is 556 bytes");
static_assert(sizeof(MEDIA_REPORT_INFO) == 5152, "the report record is 5,152 bytes");
static_assert(sizeof(void*) != 8 || sizeof(MEDIA_AUX_EVENT_INFO) == 32,
              "the auxiliary event record is 32 bytes on 64-bit targets");
#endif

// Registers the event callback and the value passed back as its first
// argument; null stops delivery. May be called before MEDIA_Init. Any thread,
// but register before creating sessions and do not change it while events
// may flow. Always 0.
RTC_EXPORT int32_t MEDIA_SetCallback(MEDIA_EVENT_CALLBACK callback, uintptr_t userValue);

// ---- media logs ----

typedef struct tagMEDIA_LOG_PARAMS {
  char logPath[256];        // log directory (pathKind 0), at most 227 characters
  uint32_t audioLogLevel;   // kept for the audio engine's initialisation
  uint32_t audioLogSizeKB;
  int8_t audioLogMode;
  uint32_t videoLogLevel;   // kept for the video engine's loading
  uint32_t videoLogSizeMB;
  uint32_t logEnable;       // non-zero: apply the record
  uint8_t pathKind;         // 0: logPath; 1: pathPointer
  const char* pathPointer;  // directory text when pathKind is 1
  uint8_t logLevel;         // 0..3 (other values mean 0)
  uint32_t logSizeMB;       // size limit of "qel_media" in MB
} MEDIA_LOG_PARAMS;

// Opens the media logs in the record's directory (first call) or moves them
// there and sets the level (later calls). 3 for a null record or, with
// logEnable set, a logPath of 228 characters or more (pathKind 0) or a null
// pathPointer (pathKind 1); else the result of applying the record (0, or -1
// when "qel_media" could not be opened). Application thread.
RTC_EXPORT int32_t MEDIA_SetMediaLog(const MEDIA_LOG_PARAMS* params);

// ---- process-wide video switches (read when streams open) ----

RTC_EXPORT int32_t MEDIA_SetEnableEncodedStream(uint32_t enable);
RTC_EXPORT int32_t MEDIA_SetHardCodecForced(uint32_t isForced);
RTC_EXPORT int32_t MEDIA_SetH265Disabled(uint32_t isDisabled);
// Mode 0 selects the default resolution mode; any other mode leaves it.
RTC_EXPORT int32_t MEDIA_SetVideoResolutionMode(uint32_t mode);
RTC_EXPORT int32_t MEDIA_SetKeyFrameInterval(uint32_t keyFrameInterval);
RTC_EXPORT int32_t MEDIA_SetSupportHdSvc(uint32_t isSupport);
RTC_EXPORT int32_t MEDIA_SetEnableFHD(uint32_t enable);
RTC_EXPORT int32_t MEDIA_SetKorvixCodeTableType(uint32_t type);
// Non-zero closes the "qel_io" log, zero (re)opens it. Always 0.
RTC_EXPORT int32_t Media_SetEnableCHRParam(uint32_t enable);

#ifdef __cplusplus
}
#endif

#endif  // MEDIA_API_RTC_MEDIA_API_H
