// The media layer's log modules and its store of engine-interface errors.
//
// The layer logs through the program-wide log facility into six modules of
// its own ("qel_media", "qel_connection", "qel_connection_dataconf",
// "qel_connection_error", "qel_io", "qel_background_process"), all kept in one
// directory that the application chooses with MEDIA_SetMediaLog. The
// functions here open, move and close those modules; MEDIA_LOG writes to
// "qel_media".
//
// Failed engine calls are kept as time-stamped lines in two rings of five
// slots (audio and video); the audio and video objects hand the joined ring
// to the application as events 33 and 1030 when they are destroyed.
//
// Log set-up is called from the application's thread one call at a time; the
// directory and the rings are nevertheless guarded so the engine threads can
// report and the connection code can open its logs at any time.
#ifndef MEDIA_COMMON_MEDIA_LOG_H
#define MEDIA_COMMON_MEDIA_LOG_H

#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/common/media_utils.h"
#include "support/commonlib/loghelper/log_assister.h"

#define MEDIA_LOG_MODULE "qel_media"

// One record on "qel_media" from the calling function.
#define MEDIA_LOG(level, ...) \
  DoLog(MEDIA_LOG_MODULE, (level), kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
// The same under an explicit function name.
#define MEDIA_LOG_FUNC(func, level, ...) \
  DoLog(MEDIA_LOG_MODULE, (level), kLogModeRaw, (func), __FILE__, __LINE__, __VA_ARGS__)

// Keeps a failed engine call of `kind` (0 audio, 1 video) in the ring with
// the line "err>" + the function's name + " err! errorCode: (%d)".
#define MEDIA_REPORT_OXE_ERR(kind, func, code) \
  RTCReportOxeInterfaceError((kind), "err>" #func " err! errorCode: (%d)", (code), __FILE__, __LINE__)

// Size of a module's path buffer: directory and file name, terminator included.
constexpr uint32_t kMediaLogPathSize = 258;

// ---- log modules (0 success, non-zero failure; failures are logged) ----

// Stores the directory and size, starts or moves the "support" log there and
// (re)opens "qel_media" with `maxSizeKB` and 4 backups. -1 for a null
// directory or a path that does not fit.
int32_t MediaLog_Init(int32_t level, int32_t maxSizeKB, const char* directory);
// Moves all six modules to `directory`. -1 for null or a "qel_media" path that
// does not fit; otherwise 0 or minus the number of the other five that failed.
int32_t MediaLog_SetLogPath(int32_t level, const char* directory);
int32_t UpdateConnectionLogPath();
int32_t UpdateConnectionErrorLogPath();
int32_t UpdateConnectionLogPathDataConf();
int32_t UpdateIoLogPath();
int32_t UpdateBackgroundProcessLogPath();
// (Re)open one module in the log directory under `fileName`.
int32_t MediaLog_InitConnectionLog(int32_t level, const char* fileName);
int32_t MediaLog_InitConnectionDataConfLog(int32_t level, const char* fileName);
int32_t MediaLog_InitConnectionErrorLog(const char* fileName);
int32_t MediaLog_InitIoLog(int32_t level, const char* fileName);
int32_t MediaLog_InitBackgroundProcessLog(int32_t level, const char* fileName);
// Opens "qel_io" at level 2.
int32_t OpenIoLog();
int32_t MediaLog_CloseIoLog();
// Closes the six modules (never "support") and clears the open flag. 0.
int32_t MediaLog_UnInit();

bool MediaLog_IsOpen();
// Copies the log directory into `out` (terminated; empty before set-up).
void MediaLog_GetLogPath(char* out, uint32_t outSize);

// ---- MEDIA_SetMediaLog ----

// What applying a log record needs of the engines and the auxiliary side,
// which register their implementation at start-up. Calls run on the
// application's thread inside MEDIA_SetMediaLog.
class IMediaLogTargets {
 public:
  virtual ~IMediaLogTargets() = default;
  // Print level of the video and data transport connection logs.
  virtual void SetConnectionLogLevel(int32_t level) = 0;
  virtual void SetVideoLogPath(uint32_t videoLogSizeMB, const char* directory, int32_t level) = 0;
  virtual void SetAudioLogPath(uint32_t audioLogSizeKB, const char* directory, int32_t level) = 0;
  virtual void AuxSetLogParams(const MEDIA_LOG_PARAMS* params) = 0;
};
// Installs the targets (null: none); the object must outlive its use.
// Installed targets take the place of the defaults (tests).
void MediaLog_SetTargets(IMediaLogTargets* targets);
// The session layer's targets (the engines, the connections and the
// auxiliary manager), used when none are installed.
void MediaLog_SetDefaultTargets(IMediaLogTargets* targets);
// The body of MEDIA_SetMediaLog: the record's checks (3 for a bad record),
// then the log set-up and the targets. 0, or -1 when the media log could
// not be opened.
int32_t MediaLog_ApplyMediaLog(const MEDIA_LOG_PARAMS* params);

// The log fields the engines' initialisation reads, as kept by the last
// applied record.
struct MediaEngineLogParams {
  char logDir[256];
  uint32_t audioLogLevel;
  uint32_t audioLogSizeKB;
  int32_t audioLogMode;
  uint32_t videoLogLevel;
  uint32_t videoLogSizeMB;
};
void MediaLog_GetEngineLogParams(MediaEngineLogParams* out);

// Applies an already checked record: opens the logs on the first call, moves
// them and sets the level later. 0; -1 when "qel_media" could not be opened
// or the directory does not fit.
int32_t MediaLog_SetMediaLogParams(const MEDIA_LOG_PARAMS* params);

// ---- engine-interface errors ----

// Ring capacity: slots per ring, characters per slot, characters delivered.
constexpr uint32_t kOxeErrorSlots = 5;
constexpr uint32_t kOxeErrorSlotChars = 2048;
constexpr uint32_t kOxeErrorNotifyChars = 10240;

// Logs "[file:line]" + format(code) as an error on "qel_media" and keeps it,
// time-stamped, in the audio ring (kind 0) or the video ring (other kinds).
// Code 0 does nothing. Any thread.
void RTCReportOxeInterfaceError(int32_t kind, const char* format, int32_t code,
                                const char* fileName, int32_t line);
// Joins the audio ring (video 0) or the video ring, slot 0 to 4, stopping
// once 10,240 characters are reached, and hands it to `eventFunction` as
// (eventId, 0, text, length) without a terminator when not empty. The ring is
// kept. Any thread.
void RTCNotifyOxeInterfaceErrors(int32_t video, MediaEventFunc eventFunction, uint32_t eventId);
// Test control: both rings emptied, counters at 0.
void RTCResetOxeInterfaceErrorsForTesting();

#endif  // MEDIA_COMMON_MEDIA_LOG_H
