/*
 * Opens, moves and closes the media layer's log modules, and keeps failed engine calls as text. A
 * log record enters at MediaLog_ApplyMediaLog, which checks it and passes it to
 * MediaLog_SetMediaLogParams; that opens the logs when they are closed and moves them otherwise,
 * then tells the log targets the directory and level. The stored directory is the shared base of
 * the module paths, so it must be set before a module is opened. The error rings are separate
 * state with their own locks: reports add lines, and a notify joins them for an event callback.
 */
#include "media/common/media_log.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "support/commonlib/commlib_trace.h"
#include "support/securec/securec.h"

namespace {

constexpr const char* kConnectionModule = "qel_connection";
constexpr const char* kConnectionDataConfModule = "qel_connection_dataconf";
constexpr const char* kConnectionErrorModule = "qel_connection_error";
constexpr const char* kIoModule = "qel_io";
constexpr const char* kBackgroundProcessModule = "qel_background_process";

// A move uses these names, whatever file name the module was opened under.
constexpr const char* kMediaFile = "qel_media.txt";
constexpr const char* kConnectionFile = "qel_connection.txt";
constexpr const char* kConnectionDataConfFile = "qel_connection_dataconf.txt";
constexpr const char* kConnectionErrorFile = "qel_connection_error.txt";
constexpr const char* kIoFile = "qel_io.txt";
constexpr const char* kBackgroundProcessFile = "qel_background_process.txt";

constexpr int32_t kMediaBackups = 4;
constexpr int32_t kConnectionSizeKB = 2048;
constexpr int32_t kConnectionBackups = 4;
constexpr int32_t kConnectionDataConfBackups = 2;
constexpr int32_t kConnectionErrorSizeKB = 512;
constexpr int32_t kConnectionErrorBackups = 2;
constexpr int32_t kIoSizeKB = 2048;
constexpr int32_t kIoBackups = 2;
constexpr int32_t kIoDefaultLevel = 2;
constexpr int32_t kBackgroundProcessSizeKB = 512;
constexpr int32_t kBackgroundProcessBackups = 0;
constexpr int32_t kSupportLogSizeKB = 2048;
constexpr int32_t kSupportLogBackups = 1;
constexpr int32_t kDebugLevel = 3;

// The directory all six modules live in, guarded because the connection
// code of the video threads opens its logs while the application may move
// them.
std::mutex g_dirLock;
char g_logDir[kMediaLogPathSize] = {0};
std::atomic<bool> g_mediaLogOpen{false};
std::atomic<int32_t> g_mediaLogSizeKB{0};

std::atomic<IMediaLogTargets*> g_targets{nullptr};
std::atomic<IMediaLogTargets*> g_defaultTargets{nullptr};

// The installed targets, else the session layer's.
IMediaLogTargets* LogTargets() {
  IMediaLogTargets* targets = g_targets.load();
  return targets != nullptr ? targets : g_defaultTargets.load();
}

// Held while a record's fields are stored and while they are copied out, so a reader gets the
// fields of one record and not a mix of two. They are zero until a record is applied.
std::mutex g_engineParamsLock;
MediaEngineLogParams g_engineParams = {};

// Builds directory + `fileName` into `path`; the sum of the two
// bounds-checked results (0 when it fits).
int32_t BuildLogPath(const char* fileName, char (&path)[kMediaLogPathSize]) {
  std::lock_guard<std::mutex> hold(g_dirLock);
  const int32_t copied = strcpy_s(path, sizeof(path), g_logDir);
  // Nothing is put between the two parts, so the stored directory must end in '/': "/data/log/"
  // gives "/data/log/qel_io.txt", while "/data/log" would give "/data/logqel_io.txt".
  const int32_t joined = strcat_s(path, sizeof(path), fileName);
  return copied + joined;
}

// Replaces the stored directory; false (and unchanged) when it does not fit.
bool StoreLogDir(const char* directory, int32_t* secRet) {
  // strcpy_s can blank its destination when it fails, so the copy goes to a local buffer first and
  // the directory in use is only overwritten by a complete one.
  char candidate[kMediaLogPathSize] = {0};
  *secRet = strcpy_s(candidate, sizeof(candidate), directory);
  if (*secRet != EOK) {
    return false;
  }
  std::lock_guard<std::mutex> hold(g_dirLock);
  memcpy(g_logDir, candidate, sizeof(g_logDir));
  return true;
}

int32_t OpenModule(const char* module, const char* fileName, int32_t maxSizeKB,
                   int32_t backups, int32_t level) {
  if (fileName == nullptr) {
    return -1;
  }
  // The path is built before the running log is closed, so a path that doesn't fit leaves the
  // module as it was.
  char path[kMediaLogPathSize] = {0};
  const int32_t ret = BuildLogPath(fileName, path);
  if (ret != EOK) {
    MEDIA_LOG(kLogError, "strcpy_s fail:%d", ret);
    return -1;
  }
  UnInitLog(module);
  InitLog(module, path, maxSizeKB, backups, level);
  return 0;
}

int32_t MoveModule(const char* module, const char* fileName, const char* what) {
  char path[kMediaLogPathSize] = {0};
  const int32_t ret = BuildLogPath(fileName, path);
  if (ret != EOK) {
    MEDIA_LOG(kLogError, "strcpy_s fail:%d", ret);
    return -1;
  }
  MEDIA_LOG(kLogInfo, "%s", what);
  UpdateLogPath(module, path);
  return 0;
}

}  // namespace

int32_t MediaLog_Init(int32_t level, int32_t maxSizeKB, const char* directory) {
  if (directory == nullptr) {
    return -1;
  }
  int32_t secRet = EOK;
  if (!StoreLogDir(directory, &secRet)) {
    MEDIA_LOG(kLogInfo, "secure func failed! secRet:%d", secRet);
    return -1;
  }
  // Kept for MediaLog_InitConnectionDataConfLog, which uses it as its size limit at debug level.
  g_mediaLogSizeKB.store(maxSizeKB);
  CommlibSetLogParams(level, kSupportLogSizeKB, kSupportLogBackups, directory);
  char path[kMediaLogPathSize] = {0};
  secRet = BuildLogPath(kMediaFile, path);
  if (secRet != EOK) {
    MEDIA_LOG(kLogInfo, "secure func failed! secRet:%d", secRet);
    return -1;
  }
  UnInitLog(MEDIA_LOG_MODULE);
  InitLog(MEDIA_LOG_MODULE, path, maxSizeKB, kMediaBackups, level);
  // Set only once the module is open. After a failure above, the flag keeps its old value, and if
  // it was false the next record tries a full set-up again.
  g_mediaLogOpen.store(true);
  return 0;
}

int32_t MediaLog_SetLogPath(int32_t level, const char* directory) {
  if (directory == nullptr) {
    return -1;
  }
  int32_t secRet = EOK;
  if (!StoreLogDir(directory, &secRet)) {
    MEDIA_LOG(kLogError, "SetLogPath strcpy fail");
    return -1;
  }
  CommlibSetLogParams(level, kSupportLogSizeKB, kSupportLogBackups, directory);
  char path[kMediaLogPathSize] = {0};
  if (BuildLogPath(kMediaFile, path) != EOK) {
    MEDIA_LOG(kLogError, "SetLogPath strcpy fail");
    return -1;
  }
  UpdateLogPath(MEDIA_LOG_MODULE, path);
  int32_t ret = UpdateConnectionLogPath();
  // A module that can't be moved doesn't stop the ones after it. A 240-character directory fits
  // "qel_media.txt" (253 in all) and "qel_io.txt", but the other four names exceed the 257
  // characters a path can hold, so ret ends at -4.
  ret += UpdateConnectionErrorLogPath();
  ret += UpdateConnectionLogPathDataConf();
  ret += UpdateIoLogPath();
  ret += UpdateBackgroundProcessLogPath();
  MEDIA_LOG(kLogInfo, "set log finished! ret(%d)", ret);
  return ret;
}

int32_t UpdateConnectionLogPath() {
  return MoveModule(kConnectionModule, kConnectionFile, "update connection log path");
}
int32_t UpdateConnectionErrorLogPath() {
  return MoveModule(kConnectionErrorModule, kConnectionErrorFile,
                    "update connection error log path");
}
int32_t UpdateConnectionLogPathDataConf() {
  return MoveModule(kConnectionDataConfModule, kConnectionDataConfFile,
                    "update connection dataconf log path");
}
int32_t UpdateIoLogPath() { return MoveModule(kIoModule, kIoFile, "update io log path"); }
int32_t UpdateBackgroundProcessLogPath() {
  return MoveModule(kBackgroundProcessModule, kBackgroundProcessFile,
                    "update background process log path");
}

int32_t MediaLog_InitConnectionLog(int32_t level, const char* fileName) {
  return OpenModule(kConnectionModule, fileName, kConnectionSizeKB, kConnectionBackups, level);
}

// MediaLog_Init must have run first, as level 3 takes the size it stored. After a set-up with
// 10240 KB, level 3 gives 10240 and level 2 gives 2048.
int32_t MediaLog_InitConnectionDataConfLog(int32_t level, const char* fileName) {
  // A debug-level data-conference log may grow as large as the media log.
  const int32_t sizeKB = (level == kDebugLevel) ? g_mediaLogSizeKB.load() : kConnectionSizeKB;
  return OpenModule(kConnectionDataConfModule, fileName, sizeKB, kConnectionDataConfBackups,
                    level);
}

int32_t MediaLog_InitConnectionErrorLog(const char* fileName) {
  return OpenModule(kConnectionErrorModule, fileName, kConnectionErrorSizeKB,
                    kConnectionErrorBackups, kLogError);
}

int32_t MediaLog_InitIoLog(int32_t level, const char* fileName) {
  return OpenModule(kIoModule, fileName, kIoSizeKB, kIoBackups, level);
}

int32_t MediaLog_InitBackgroundProcessLog(int32_t level, const char* fileName) {
  return OpenModule(kBackgroundProcessModule, fileName, kBackgroundProcessSizeKB,
                    kBackgroundProcessBackups, level);
}

int32_t OpenIoLog() {
  MEDIA_LOG(kLogInfo, "CreateIoLog");
  const int32_t ret = MediaLog_InitIoLog(kIoDefaultLevel, kIoFile);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "CMedia::SetMediaLogParams, call Wendle_Open Failed, ret: %d", -1);
    return -1;
  }
  return 0;
}

int32_t MediaLog_CloseIoLog() {
  UnInitLog(kIoModule);
  return 0;
}

int32_t MediaLog_UnInit() {
  UnInitLog(kConnectionModule);
  UnInitLog(kConnectionDataConfModule);
  UnInitLog(kConnectionErrorModule);
  UnInitLog(kIoModule);
  UnInitLog(MEDIA_LOG_MODULE);
  UnInitLog(kBackgroundProcessModule);
  // The next enabled record then goes through MediaLog_Init again. The stored directory is kept,
  // so MediaLog_GetLogPath still answers it.
  g_mediaLogOpen.store(false);
  return 0;
}

bool MediaLog_IsOpen() { return g_mediaLogOpen.load(); }

void MediaLog_GetLogPath(char* out, uint32_t outSize) {
  if (out == nullptr || outSize == 0) {
    return;
  }
  std::lock_guard<std::mutex> hold(g_dirLock);
  if (strcpy_s(out, outSize, g_logDir) != EOK) {
    // A buffer that is too small gets an empty string, never a shortened path that could be taken
    // for a real directory.
    out[0] = '\0';
  }
}

void MediaLog_SetTargets(IMediaLogTargets* targets) { g_targets.store(targets); }

void MediaLog_SetDefaultTargets(IMediaLogTargets* targets) { g_defaultTargets.store(targets); }

void MediaLog_GetEngineLogParams(MediaEngineLogParams* out) {
  if (out == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> hold(g_engineParamsLock);
  *out = g_engineParams;
}

int32_t MediaLog_SetMediaLogParams(const MEDIA_LOG_PARAMS* params) {
  MEDIA_LOG(kLogInfo, "Enter");
  if (params == nullptr) {
    return -1;
  }
  // A record with logging off changes nothing here: logs that are already open stay open, at their
  // old place and level.
  if (params->logEnable == 0) {
    return 0;
  }
  // The directory as the engines and the modules need it: with its '/'.
  const char* source = (params->pathKind == 1) ? params->pathPointer : params->logPath;
  if (source == nullptr) {
    MEDIA_LOG(kLogError, "log path is null");
    return -1;
  }
  char directory[sizeof(params->logPath)] = {0};
  const size_t length = (params->pathKind == 1) ? strnlen(source, sizeof(directory))
                                                : strnlen(source, sizeof(params->logPath));
  // Room for the '/' and the terminator.
  if (length + 2 > sizeof(directory)) {
    MEDIA_LOG(kLogError, "log path too long: %zu", length);
    return -1;
  }
  memcpy(directory, source, length);
  // The test for 0 must come first, because length - 1 would wrap round. "/data/log" gains a '/',
  // "/data/log/" stays as it is, and an empty path becomes "/". The terminator comes from the
  // zeroed buffer.
  if (length == 0 || directory[length - 1] != '/') {
    directory[length] = '/';
  }

  // A level of 4 or more is not capped at 3 but becomes 0.
  const int32_t level = (params->logLevel < 4) ? params->logLevel : 0;
  // Read once, so the calls below reach the same object even if the targets are replaced
  // meanwhile.
  IMediaLogTargets* targets = LogTargets();
  if (MediaLog_IsOpen()) {
    MEDIA_LOG(kLogInfo, "Change log param");
    // Needed as a separate step, because MediaLog_SetLogPath hands the level only to the support
    // log. The record's logSizeMB is not applied while the log is open.
    UpdateLogLevel(MEDIA_LOG_MODULE, level);
    const int32_t ret = MediaLog_SetLogPath(level, directory);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "Failed, ret: %d", ret);
    }
  } else {
    // Multiplied in 64 bits so that a large size can't wrap: 4 MB gives 4096 KB, while 3,000,000
    // MB gives 3,072,000,000 KB and is cut to INT32_MAX.
    const uint64_t sizeKB = static_cast<uint64_t>(params->logSizeMB) * 1024u;
    const int32_t ret = MediaLog_Init(
        level, sizeKB > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sizeKB), directory);
    if (targets != nullptr) {
      targets->SetConnectionLogLevel(level);
    }
    if (ret != 0) {
      MEDIA_LOG(kLogError, "call Wendle_Open Failed!");
      return -1;
    }
    // A failure here is only logged; "qel_media" is open by now, and the rest of the record is
    // still applied.
    if (MediaLog_InitBackgroundProcessLog(level, kBackgroundProcessFile) != 0) {
      MEDIA_LOG(kLogError, "call Wendle_Open Failed!");
    }
    MEDIA_LOG(kLogInfo, "RTC Media, built at %s,%s", __DATE__, __TIME__);
  }

  if (targets != nullptr) {
    targets->SetVideoLogPath(params->videoLogSizeMB, directory, level);
    targets->SetAudioLogPath(params->audioLogSizeKB, directory, level);
  }
  {
    std::lock_guard<std::mutex> hold(g_engineParamsLock);
    memcpy(g_engineParams.logDir, directory, sizeof(g_engineParams.logDir));
    g_engineParams.audioLogLevel = params->audioLogLevel;
    g_engineParams.audioLogSizeKB = params->audioLogSizeKB;
    g_engineParams.audioLogMode = params->audioLogMode;
    g_engineParams.videoLogLevel = params->videoLogLevel;
    g_engineParams.videoLogSizeMB = params->videoLogSizeMB;
  }
  MEDIA_LOG(kLogInfo, "Leave, logLevel: %d", level);
  return 0;
}

int32_t MediaLog_ApplyMediaLog(const MEDIA_LOG_PARAMS* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "Leave.Invaild params");
    return 3;
  }
  if (params->logEnable != 0) {
    // An inline path of at most 227 characters passes. With an added '/' and the longest module
    // file name (27 characters) that makes 255, which still fits a path buffer. A path given by
    // pointer is tested only for null here; its length is checked in MediaLog_SetMediaLogParams.
    const bool badPath = (params->pathKind == 1)
                             ? params->pathPointer == nullptr
                             : strnlen(params->logPath, sizeof(params->logPath)) >= 228;
    if (badPath) {
      MEDIA_LOG(kLogError, "Leave.Invaild params");
      return 3;
    }
  }
  const int32_t ret = MediaLog_SetMediaLogParams(params);
  IMediaLogTargets* targets = LogTargets();
  if (targets != nullptr) {
    // Called whatever ret is, and also for a record with logging off.
    targets->AuxSetLogParams(params);
  }
  MEDIA_LOG(kLogInfo, "Leave");
  return ret;
}

// ---- engine-interface errors ----

namespace {

// The lock guards the slots and both counters. A counter modulo 5 names the slot being filled, so
// going from 4 to 5 returns to slot 0 and its old text.
struct OxeErrorRing {
  // Every slot has its full room from the start, so recording a failure
  // (an engine query failing every second, say) allocates nothing.
  OxeErrorRing() {
    for (std::string& slot : slots) slot.reserve(kOxeErrorSlotChars);
  }
  std::mutex lock;
  std::string slots[kOxeErrorSlots];
  uint32_t counter = 0;
  // Reports of the data kind share the video ring's slots but walk them
  // with a counter of their own.
  uint32_t dataCounter = 0;
};

OxeErrorRing g_audioRing;
OxeErrorRing g_videoRing;

constexpr size_t kReportBufferSize = 2048;

// The caller must hold ring.lock. Example: counter is 4, slot 4 holds 2000 characters and the line
// has 60. As 2061 is over the limit, counter becomes 5 and selects slot 0; if that still holds
// 1990 characters from the round before, it is cleared and the line becomes its only content.
void AppendToRing(OxeErrorRing& ring, uint32_t& counter, const char* line, size_t length) {
  if (ring.slots[counter % kOxeErrorSlots].size() + length + 1 >= kOxeErrorSlotChars) {
    ++counter;
  }
  std::string& slot = ring.slots[counter % kOxeErrorSlots];
  if (slot.size() + length + 1 > kOxeErrorSlotChars - 1) {
    slot.clear();
  }
  slot.append(line, length);
}

}  // namespace

void RTCReportOxeInterfaceError(int32_t kind, const char* format, int32_t code,
                                const char* fileName, int32_t line) {
  if (code == 0) {
    return;
  }
  char report[kReportBufferSize] = {0};
  char detail[kReportBufferSize] = {0};
  if (sprintf_s(report, sizeof(report), "[%s:%d]", fileName != nullptr ? fileName : "", line) <
      0) {
    MEDIA_LOG(kLogError, "sprintf_s failed");
  }
  // With a null format, detail stays empty and the report still carries the file and line.
  if (format == nullptr || sprintf_s(detail, sizeof(detail), format, code) < 0) {
    MEDIA_LOG(kLogError, "sprintf_s failed");
  }
  if (strcat_s(report, sizeof(report), detail) != EOK) {
    MEDIA_LOG(kLogError, "strcat_s failed");
  }
  MEDIA_LOG(kLogError, "%s", report);

  char ringLine[kReportBufferSize + 64];
  const int written = snprintf(ringLine, sizeof(ringLine), "<%s> %s\r\n", GetLocalTimeString(), report);
  if (written < 0) {
    return;
  }
  // snprintf answers the length the full text would have had, so after a cut it can exceed the
  // buffer; the limit keeps the append inside ringLine.
  const size_t length = std::min(static_cast<size_t>(written), sizeof(ringLine) - 1);

  OxeErrorRing& ring = (kind == 0) ? g_audioRing : g_videoRing;
  // Formatting and logging are finished by now, so the lock is held only for the append.
  std::lock_guard<std::mutex> hold(ring.lock);
  // Kinds 1 and 2 both write to the video ring, but 2 moves dataCounter. Both counters start at 0,
  // so the two share a slot until one of them moves on.
  uint32_t& counter = (kind == 0 || kind == 1) ? ring.counter : ring.dataCounter;
  AppendToRing(ring, counter, ringLine, length);
}

void RTCNotifyOxeInterfaceErrors(int32_t video, MediaEventFunc eventFunction, uint32_t eventId) {
  OxeErrorRing& ring = (video == 0) ? g_audioRing : g_videoRing;
  std::string joined;
  {
    std::lock_guard<std::mutex> hold(ring.lock);
    // Slots are joined by position, not by age: once the ring has wrapped, slot 0 can hold newer
    // lines than slot 1, and only the time stamps show the order.
    for (const std::string& slot : ring.slots) {
      if (joined.size() >= kOxeErrorNotifyChars) {
        break;
      }
      joined += slot;
    }
  }
  // The loop tests the size before adding a slot, so the last one added can pass the limit.
  if (joined.size() > kOxeErrorNotifyChars) {
    joined.resize(kOxeErrorNotifyChars);
  }
  // Called after the lock is released, so the callback may itself report an engine error without
  // locking the same mutex twice. The text belongs to this function and is gone once it returns,
  // so a receiver that needs it longer must copy it.
  if (eventFunction != nullptr && !joined.empty()) {
    eventFunction(eventId, 0, joined.data(), static_cast<uint32_t>(joined.size()));
  }
}

void RTCResetOxeInterfaceErrorsForTesting() {
  for (OxeErrorRing* ring : {&g_audioRing, &g_videoRing}) {
    // Text and counters of a ring are reset under one hold, so a report from another thread lands
    // wholly before or wholly after it.
    std::lock_guard<std::mutex> hold(ring->lock);
    for (std::string& slot : ring->slots) {
      slot.clear();
    }
    ring->counter = 0;
    ring->dataCounter = 0;
  }
}
