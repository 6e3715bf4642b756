// The video engine's process-wide loading, unloading and reloading, its log
// settings, configuration text, storage file and external codec engine, and
// the capability queries the exported functions forward.
//
// All engine calls go through the engine's entry table (OxeVideoEngine()).
// The process-wide values are written by one thread at a time (start-up,
// shut-down, "rtc_m_v"); they are atomics, and the texts sit behind one
// mutex, so the callbacks and queries on other threads read whole values.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/session/media_msg.h"
#include "media/session/oxe_video_table.h"
#include "media/session/rtc_media_callback.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_engine_life.h"
#include "platform/os/step_clock.h"
#include "support/commonlib/time_taken/time_taken.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kVideoTimeTakenManager = 0;
constexpr const char* kVideoInitTaskKey = "MEDIA_Init";
constexpr uint32_t kDefaultVideoLogLevel = 3;
// Room for 259 characters and the terminator. A directory that already uses all 259 fits only if
// it ends in "/", because an appended slash would need a 261st byte.
constexpr uint32_t kLogDirBufferSize = 260;
constexpr uint32_t kLogDirMaxChars = 259;
constexpr uint32_t kLogSizeShift = 20;
constexpr uint32_t kCpuLoadThreshold = 95;
constexpr uint32_t kAppVersionChars = 31;
constexpr uint32_t kAlgoMaskSuperResolution = 1;
constexpr uint32_t kAlgoMaskBackgroundProcess = 2;
constexpr int32_t kReloadPauseMs = 100;
// A reload caller waits this long, logging each second of it; the log's
// count is in 10 ms steps ("over: 1", "over: 101", ...), as operators search
// for those lines.
constexpr uint32_t kReloadWaitMs = 10000;
constexpr uint32_t kReloadLogEveryMs = 1000;
constexpr uint32_t kReloadLogStepMs = 10;
constexpr const char* kStorageFileName = "oxeStorageData.data";
constexpr uint32_t kEventBackgroundProcessAbility = 1025;

// Capability record positions (bytes).
constexpr uint32_t kCapsMaskAt = 4;
// The camera count takes one byte here. The pointer to the camera records starts four bytes later,
// at 16.
constexpr uint32_t kCapsCameraNumAt = 12;
constexpr uint32_t kCapsCameraArrayAt = 16;
// A codec entry is split in the record: its first 40 bytes go here and its last word to
// kCapsCodecLastWordAt. Entry 0 fills bytes 32 to 71 and 400 to 403, entry 1 fills 404 to 443 and
// 772 to 775.
constexpr uint32_t kCapsCodecEntryAt[2] = {32, 404};
constexpr uint32_t kCapsCodecLastWordAt[2] = {400, 772};
constexpr uint32_t kCodecEntryHead = 40;
constexpr uint32_t kCodecEntrySize = 44;
constexpr uint32_t kCapsSuperResolutionAt = 776;
constexpr uint32_t kCapsBackgroundProcessAt = 780;
constexpr uint32_t kCapsRenderModeAt = 784;
constexpr uint32_t kCapsCameraNameAt = 788;
constexpr uint32_t kCapsCameraNameSize = 256;
constexpr uint32_t kCapsDeviceIdAt = 1044;
// Request mask bits.
constexpr uint32_t kCapsCameras = 0x1;
constexpr uint32_t kCapsCodecs = 0x2;
constexpr uint32_t kCapsCameraName = 0x4;
constexpr uint32_t kCapsAlgoAbility = 0x8;
constexpr uint32_t kCapsBackgroundProcess = 0x10;
constexpr uint32_t kCapsRenderMode = 0x20;

// Set as the last step of a load and cleared only after a successful engine exit or by the test
// reset. A failed unload therefore still counts as loaded and can be tried again.
std::atomic<bool> g_videoLoaded{false};
// The reload callers waiting now, each by its own id: a finished reload
// releases only the caller that posted it.
std::mutex g_reloadLock;
std::condition_variable g_reloadDone;
// Guarded by g_reloadLock. The waiting caller adds and erases its own entry; the reload only sets
// the value of an entry it still finds.
std::map<uint32_t, bool> g_reloadWaits;  // id -> its reload finished
uint32_t g_lastReloadWait = 0;
std::atomic<uint32_t> g_reloadWaitMs{kReloadWaitMs};
// Outlives unloads. RTCSetLogPath writes it, and the next LoadVideo hands it to the engine.
std::atomic<uint32_t> g_videoLogLevel{kDefaultVideoLogLevel};
std::atomic<uint32_t> g_extCodecRegistered{0};
std::mutex g_textLock;
// Configuration text that arrived before the engine was loaded. It is held until a load applies it
// and is empty when nothing is waiting.
std::string g_keptConfig;
std::string g_storagePath;
std::atomic<int (*)(int32_t)> g_sleep{QARN_Sleep};

}  // namespace

// Screen mode of the process (rtc_video_settings.cc).
extern std::atomic<uint32_t> g_uiRtcVideoScreenMode;

// The engine's background-process ability, read at load.
std::atomic<uint32_t> g_uiBackgroundProcessAbilityMask{0};

namespace {

const OxeVideoEngineApi* VideoEngine() { return OxeVideoEngine(); }

// The engine's log directory: the caller's with one trailing "/". False
// (and the directory left empty) when none was usable.
bool BuildLogDirectory(const char* directory, char* out, uint32_t outSize) {
  // Emptied first, so a failure further down leaves the caller with a valid empty string.
  out[0] = '\0';
  // Scans at most 260 characters, so a missing terminator cannot run the scan on. A result of 260
  // means the text is too long, 0 stands for null or empty, and 1 to 259 is accepted.
  const size_t length = directory != nullptr ? strnlen(directory, kLogDirMaxChars + 1) : 0;
  if (length == 0 || length > kLogDirMaxChars) {
    MEDIA_LOG(kLogError, "err>OXE log path err");
    return false;
  }
  MEDIA_LOG(kLogInfo, "OXE log path ok(lenght:%u)", static_cast<uint32_t>(length));
  char path[kLogDirBufferSize];
  if (strcpy_s(path, sizeof(path), directory) != EOK) {
    MEDIA_LOG(kLogError, "strcpy_s failed");
    return false;
  }
  // "/sdcard/log" becomes "/sdcard/log/", while "/sdcard/log/" stays as it is. With 259 characters
  // and no final slash the append does not fit and the function returns false.
  if (path[length - 1] != '/' && strncat_s(path, sizeof(path), "/", 1) != EOK) {
    MEDIA_LOG(kLogError, "strncat_s failed");
    return false;
  }
  if (sprintf_s(out, outSize, "%s", path) < 0) {
    MEDIA_LOG(kLogError, "sprintf_s failed");
    out[0] = '\0';
    return false;
  }
  return true;
}

// The fixed words of every start-up record the media layer builds.
void FillFixedWords(OXE_V_INIT_PARAMS* init) {
  init->bEnableOnlineDebug = 0;
  init->uiCpuLoadOptimization = 0;
  init->uiCpuLoadThreshold = kCpuLoadThreshold;
  init->bEnableAutoTestLog = 1;
}

// Thread body started by LoadVideo, which joins it before setting the loaded flag. Whoever sees
// the engine loaded therefore also sees the mask stored here. The engine's result is only logged;
// the record starts zeroed, so a query that fills in nothing stores 0.
void* RunGetAlgoAbility(void*) {
  OXE_V_ALGO_ABILITY ability = {};
  ability.uiAlgoMask = kAlgoMaskBackgroundProcess;
  TimeTakenSubEventStart(kVideoTimeTakenManager, kVideoInitTaskKey, "OXE_V_Engine_GetAlgoAbility");
  const int32_t ret = VideoEngine()->Engine_GetAlgoAbility(&ability);
  TimeTakenSubEventEnd(kVideoTimeTakenManager, kVideoInitTaskKey, "OXE_V_Engine_GetAlgoAbility");
  g_uiBackgroundProcessAbilityMask = ability.uiBackgroundProcessAbilityMask;
  MEDIA_LOG(kLogInfo,
            "OXE_V_Engine_GetAlgoAbility, ret = %d, g_uiBackgroundProcessAbilityMask = %d", ret,
            static_cast<int32_t>(ability.uiBackgroundProcessAbilityMask));
  return nullptr;
}

// Adapts the loader to the pthread signature. Unlike the ability query, this thread may still be
// running when LoadVideo returns.
void* RunLoadCodecConfig(void*) {
  CRTCVideoCodecConfigSingleton::LoadCodecConfigWhenInit();
  return nullptr;
}

// The codec-configuration loader reads the engine's table while it runs, so
// the engine is never unloaded under it: the load's thread stays joinable and
// the unload waits for it. Only the load and unload path (one thread at a
// time) touches these.
pthread_t g_codecLoader;
bool g_codecLoaderJoinable = false;

// Does nothing without a joinable thread. The flag is cleared after the join because joining the
// same pthread twice is undefined.
void JoinCodecLoader() {
  if (g_codecLoaderJoinable) {
    pthread_join(g_codecLoader, nullptr);
    g_codecLoaderJoinable = false;
  }
}

// One registration: the message, its handler, and the format of the failure report, which must
// hold exactly one %d for the engine's result.
struct MsgCallbackEntry {
  uint32_t msgType;
  OXE_V_MSG_CALLBACK callback;
  const char* failText;
};

void RegisterMsgCallbacks() {
  const MsgCallbackEntry entries[] = {
      {OXE_V_MSG_CAMERA_CHANGED, NotifyMsgProcCallback,
       "OXE_V_Engine_SetMsgCallback OXE_V_MSG_CAMERA_CHANGED failed iRet:%d "},
      {OXE_V_MSG_CAPTURE_FAIL_V2, NotifyMsgProcCallback,
       "OXE_V_Engine_SetMsgCallback OXE_V_MSG_CAPTURE_FAIL_V2 failed iRet:%d "},
      {OXE_V_MSG_LOG_REPORT, NotifyMsgProcCallback,
       "OXE_V_Engine_SetMsgCallback OXE_V_MSG_LOG_REPORT failed iRet:%d "},
      {OXE_V_MSG_LOG_REPORT_WITH_ARGS, NotifyMsgProcCallback,
       "OXE_V_Engine_SetMsgCallback OXE_V_MSG_LOG_REPORT_WITH_ARGS failed iRet:%d "},
      {OXE_V_MSG_SUPPORT_HARD_CODEC, VideoHardCodeCallBack,
       "OXE_V_Engine_SetMsgCallback VideoHardCodeCallBack failed iRet:%d "},
  };
  // A failed registration is reported and the loop goes on, so one refused message neither blocks
  // the others nor fails the load.
  for (const MsgCallbackEntry& entry : entries) {
    TimeTakenSubEventStart(kVideoTimeTakenManager, kVideoInitTaskKey, "OXE_V_Engine_SetMsgCallback");
    const int32_t ret = VideoEngine()->Engine_SetMsgCallback(0, entry.msgType, nullptr, entry.callback);
    TimeTakenSubEventEnd(kVideoTimeTakenManager, kVideoInitTaskKey, "OXE_V_Engine_SetMsgCallback");
    if (ret != 0) {
      RTCReportOxeInterfaceError(1, entry.failText, ret, __FILE__, __LINE__);
    }
  }
}

}  // namespace

// ---- loading ----

int32_t CRTCVideo::LoadVideo(const RtcVideoLoadParams* params) {
  // Loads are not counted: a second one is refused, and a single unload ends the engine.
  if (g_videoLoaded.load()) {
    MEDIA_LOG(kLogError, "Video has been loaded");
    return kRtcVideoErr;
  }
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "pstInitParams is null");
    return kRtcVideoErr;
  }
  MEDIA_LOG(kLogInfo, "RTC Video,built at %s, %s", __DATE__, __TIME__);
  OXE_V_INIT_PARAMS* init = new (std::nothrow) OXE_V_INIT_PARAMS;
  if (init == nullptr) {
    MEDIA_LOG(kLogError, "mediaNew OXE_V_INIT_PARAMS failed");
    return kRtcVideoErr;
  }
  // Zeroing also leaves the directory and version texts as empty strings if nothing is copied into
  // them below.
  memset_s(init, sizeof(*init), 0, sizeof(*init));
  MEDIA_LOG(kLogInfo, "Log level for OXE:%d, size:%d", static_cast<int32_t>(params->uiLogLevel),
            static_cast<int32_t>(params->uiLogSizeMB));
  // Megabytes become bytes with the lowest bit set: 5 MB gives 5242880 | 1 = 5242881. The largest
  // size whose shift still fits 32 bits is 4095 MB.
  init->uiLogSize = (params->uiLogSizeMB << kLogSizeShift) | 1u;
  // The result is not needed: when no directory is usable the field is an empty string and the
  // load goes on with it.
  BuildLogDirectory(params->acLogDir, init->szLogDirectory, sizeof(init->szLogDirectory));
  FillFixedWords(init);
  if (params->pcAppVersion != nullptr) {
    // Takes at most 31 characters of the version. A failed copy is only logged.
    const int32_t res = strncpy_s(init->appVersion, sizeof(init->appVersion), params->pcAppVersion,
                                  kAppVersionChars);
    if (res != EOK) {
      MEDIA_LOG(kLogError, "secure func failed! res:%d", res);
    }
  }
  // The level comes from the kept value, not from params->uiLogLevel, which is only logged. A
  // level set through RTCSetLogPath thus survives a reload.
  init->eLogLevel = g_videoLogLevel.load();
  MEDIA_LOG(kLogInfo, "OXE log level:%d,size:%d", static_cast<int32_t>(init->eLogLevel),
            static_cast<int32_t>(init->uiLogSize));

  TimeTakenSubEventStart(kVideoTimeTakenManager, kVideoInitTaskKey, "OXE_V_Engine_Init");
  MEDIA_LOG(kLogInfo, "APP version to OXE:%s", init->appVersion);
  const int32_t ret = VideoEngine()->Engine_Init(init);
  if (Media_IsHardEncoderForced() != 0) {
    MEDIA_LOG(kLogInfo, "OXE log force hard encoding on this device");
    VideoEngine()->Encoder_SetForceHardEncode(1);
  }
  if (Media_IsHardDecoderForced() != 0) {
    MEDIA_LOG(kLogInfo, "OXE log force hard decoding on this device");
    VideoEngine()->Decoder_SetForceHardDecode(1);
  }
  TimeTakenSubEventEnd(kVideoTimeTakenManager, kVideoInitTaskKey, "OXE_V_Engine_Init");
  // Freed before the result is checked, so the failure return below does not leak the record.
  delete init;
  if (ret != 0) {
    RTCReportOxeInterfaceError(1, "err>OXE_V_Engine_Init:%d", ret, __FILE__, __LINE__);
    MEDIA_LOG(kLogError, "err>RTCInitOXEV:ret(%d)", kRtcVideoErr);
    return kRtcVideoErr;
  }

  std::string kept;
  {
    std::lock_guard<std::mutex> hold(g_textLock);
    // Copied out so that the lock is released before the call below. RTCDoSetOxeMediaConfig takes
    // g_textLock itself, and locking a std::mutex twice on one thread would deadlock.
    kept = g_keptConfig;
  }
  if (!kept.empty()) {
    RTCDoSetOxeMediaConfig(kept.c_str());
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Engine_Init ok");
  VideoEngine()->Engine_SetOptimalFlowEnable(1);
  MEDIA_LOG(kLogInfo, "RETURN");

  TimeTakenSubEventStart(kVideoTimeTakenManager, kVideoInitTaskKey, "OpenLog");
  CRTCTroxConnection::OpenConnectionLog();
  TimeTakenSubEventEnd(kVideoTimeTakenManager, kVideoInitTaskKey, "OpenLog");

  // Registered only after the engine's init has succeeded; UnloadVideoBase takes handlers off
  // again before the engine exits.
  RegisterMsgCallbacks();
  RegisterBPAbilityCallback();
  VideoEngine()->Engine_SetStorageCallback(nullptr, StorageDataCallback);

  MEDIA_LOG(kLogInfo, "start GetAlgoAbilityWhenInit and GetCameraWhenInit and LoadCodecConfig");
  pthread_t algoThread;
  // Started as hand-overs: in step mode the call's steps wait for them.
  const bool algoRuns =
      platform::os::ClockThreadCreate(&algoThread, nullptr, RunGetAlgoAbility, nullptr) == 0;
  // A loader left from an earlier load must be joined before its handle is overwritten, or that
  // thread could no longer be joined.
  JoinCodecLoader();
  if (platform::os::ClockThreadCreate(&g_codecLoader, nullptr, RunLoadCodecConfig, nullptr) == 0) {
    g_codecLoaderJoinable = true;
  } else {
    MEDIA_LOG(kLogError, "LoadCodecConfigWhenInit thread failed");
  }
  // Joining is allowed only if the thread was created; otherwise algoThread holds no valid handle.
  if (algoRuns) {
    pthread_join(algoThread, nullptr);
  } else {
    MEDIA_LOG(kLogError, "GetAlgoAbilityWhenInit thread failed");
  }
  g_videoLoaded = true;
  MEDIA_LOG(kLogInfo, "RETURN");
  return kRtcVideoOk;
}

// The part shared by the final unload and the reload; `light` picks the engine's light exit, which
// the reload uses. An engine that is not loaded counts as success, so a reload in that state goes
// straight on to loading.
int32_t CRTCVideo::UnloadVideoBase(bool light) {
  if (!g_videoLoaded.load()) {
    MEDIA_LOG(kLogError, "Video has been unloaded!");
    return kRtcVideoOk;
  }
  // Must come before the engine exit, because the loader may still be using the engine's table.
  JoinCodecLoader();
  CRTCVideoCapture::ClearDeviceInfo();
  // A failure here ends the unload with the engine still loaded. Failures of the two removals
  // after it are reported, but the exit goes ahead.
  int32_t ret = VideoEngine()->Engine_SetMsgCallback(0, OXE_V_MSG_CAMERA_CHANGED, nullptr, nullptr);
  if (ret != 0) {
    RTCReportOxeInterfaceError(1, "OXE_V_Engine_SetMsgCallback null failed ! ret: %d", ret,
                               __FILE__, __LINE__);
    return ret;
  }
  ret = VideoEngine()->Engine_SetMsgCallback(0, OXE_V_MSG_CAPTURE_FAIL_V2, nullptr, nullptr);
  if (ret != 0) {
    RTCReportOxeInterfaceError(
        1, "OXE_V_Engine_SetMsgCallback OXE_V_MSG_CAPTURE_FAIL_V2 NULL failed iRet:%d ", ret,
        __FILE__, __LINE__);
  }
  ret = VideoEngine()->Engine_SetMsgCallback(0, OXE_V_MSG_SUPPORT_HARD_CODEC, nullptr, nullptr);
  if (ret != 0) {
    RTCReportOxeInterfaceError(
        1, "OXE_V_Engine_SetMsgCallback OXE_V_MSG_SUPPORT_HARD_CODEC failed iRet:%d ", ret,
        __FILE__, __LINE__);
  }
  {
    // Closes of the layer's channels made meanwhile wait for the exit to
    // end every channel's deliveries (they would find its calls refused).
    RtcEngineTeardown teardown;
    ret = light ? VideoEngine()->Engine_Exit_Light() : VideoEngine()->Engine_Exit();
  }
  if (ret != 0) {
    RTCReportOxeInterfaceError(1, "OXE_V_Engine_Exit failed ! ret: %d", ret, __FILE__, __LINE__);
    return ret;
  }
  g_videoLoaded = false;
  return kRtcVideoOk;
}

int32_t CRTCVideo::UnloadVideo() {
  // Cleared whatever the unload returns, so an external codec engine can be registered again
  // afterwards. A reload calls UnloadVideoBase directly and leaves this flag as it is.
  g_extCodecRegistered = 0;
  const int32_t ret = UnloadVideoBase(false);
  CRTCTroxConnection::CloseConnectionLog();
  return ret;
}

// Unload, pause, load, all on the calling thread. If the unload fails nothing is loaded, and its
// error is returned. `mode` is only logged and does not change the steps.
int32_t CRTCVideo::ReInitVideoDirect(uint32_t mode) {
  MEDIA_LOG(kLogInfo, "Enter ReInitVideoDirect, mode: %d", static_cast<int32_t>(mode));
  const int32_t unloadRet = UnloadVideoBase(true);
  if (unloadRet != 0) {
    MEDIA_LOG(kLogError, "unload video failed, ret=%d", unloadRet);
    return unloadRet;
  }
  // Called through a pointer so that tests can replace the 100 ms pause between exit and the new
  // init.
  g_sleep.load()(kReloadPauseMs);
  RtcVideoLoadParams load;
  memset(&load, 0, sizeof(load));
  MediaEngineLogParams logs;
  // The original load parameters are not kept, so directory and sizes come from the log module's
  // current settings.
  MediaLog_GetEngineLogParams(&logs);
  memcpy(load.acLogDir, logs.logDir, sizeof(load.acLogDir));
  // The copy above takes the whole array, terminator or not, so the last byte is forced to zero.
  load.acLogDir[sizeof(load.acLogDir) - 1] = '\0';
  load.uiLogLevel = logs.videoLogLevel;
  load.uiLogSizeMB = logs.videoLogSizeMB;
  const int32_t ret = LoadVideo(&load);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "Leave, load video failed, iRet=%d", ret);
  }
  return ret;
}

// On the video message thread the reload runs at once. Other threads post it to that thread and
// wait for at most the configured bound. For them kRtcVideoOk says that the reload ran, not that
// it succeeded: its result is only logged on the way.
int32_t CRTCVideo::ReInitVideoProcess(uint32_t mode) {
  // The message thread must not wait for a message that it would have to handle itself. Wait id 0
  // tells the reload that there is nobody to wake.
  if (IsRtcVideoMsgThread() != 0) {
    return ReInitVideoQueued(mode, 0);
  }
  MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_REINIT");
  uint32_t waitId = 0;
  {
    std::lock_guard<std::mutex> hold(g_reloadLock);
    waitId = ++g_lastReloadWait;
    // After 4294967295 the counter wraps to 0, which is skipped, so the next id is 1.
    if (waitId == 0) {
      waitId = ++g_lastReloadWait;  // 0 means nobody waits
    }
    // Entered before the message is posted. A reload that finishes before the wait begins still
    // finds the entry and marks it.
    g_reloadWaits[waitId] = false;
  }
  const uint32_t record[2] = {mode, waitId};
  VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_REINIT, 0, 0, record, sizeof(record));
  const uint32_t boundMs = g_reloadWaitMs.load();
  // Taken only after the message is sent. wait_for releases it during each slice, which lets the
  // reload thread mark the entry.
  std::unique_lock<std::mutex> hold(g_reloadLock);
  bool finished = false;
  // With the usual 10000 ms there are ten slices, logged as 1, 101 and so on up to 901. A bound of
  // 2500 ms gives slices of 1000, 1000 and 500.
  for (uint32_t waitedMs = 0; !finished && waitedMs < boundMs; waitedMs += kReloadLogEveryMs) {
    MEDIA_LOG(kLogInfo, "waiting for ReInitVideoDirect over: %u", waitedMs / kReloadLogStepMs + 1);
    const uint32_t sliceMs = std::min(kReloadLogEveryMs, boundMs - waitedMs);
    // The predicate is tested before sleeping and after each wake-up, so an early finish is not
    // missed and a wake-up meant for another caller does not end this wait.
    finished = g_reloadDone.wait_for(hold, std::chrono::milliseconds(sliceMs),
                                     [waitId] { return g_reloadWaits[waitId]; });
  }
  // Erased on success and on timeout alike. A reload that finishes after the timeout finds no
  // entry and wakes nobody.
  g_reloadWaits.erase(waitId);
  if (!finished) {
    MEDIA_LOG(kLogError, "waiting for ReInitVideoDirect timeout");
    return kRtcVideoErr;
  }
  MEDIA_LOG(kLogInfo, "ReInitVideoDirect over");
  return kRtcVideoOk;
}

// Runs the reload and then releases the caller with `waitId`, even when the reload failed, so that
// caller does not sit out its full wait.
int32_t CRTCVideo::ReInitVideoQueued(uint32_t mode, uint32_t waitId) {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_REINIT");
  // An open capture is closed before the engine under it is unloaded.
  if (m_bCaptureClosed.load() == 0) {
    CloseCapture(0);
  }
  const int32_t ret = ReInitVideoDirect(mode);
  if (waitId != 0) {
    std::lock_guard<std::mutex> hold(g_reloadLock);
    auto waiting = g_reloadWaits.find(waitId);
    if (waiting != g_reloadWaits.end()) {  // gone when its caller gave up
      waiting->second = true;
      g_reloadDone.notify_all();
    }
  }
  return ret;
}

// ---- log, configuration, storage ----

int32_t CRTCVideo::RTCSetLogPath(uint32_t sizeMB, const char* directory, int32_t level) {
  // The signed cast rejects 0 and also sizes above 2147483647, such as a negative number passed as
  // unsigned.
  if (directory == nullptr || static_cast<int32_t>(sizeMB) <= 0) {
    MEDIA_LOG(kLogError, "param invalid");
    return kRtcVideoErr;
  }
  // Levels are stored one higher than given: 2 becomes 3, the default. The value is kept before
  // the engine is asked, so it applies to the next load even if the call below fails.
  g_videoLogLevel = static_cast<uint32_t>(level + 1);
  OXE_V_INIT_PARAMS* init = new (std::nothrow) OXE_V_INIT_PARAMS;
  if (init == nullptr) {
    MEDIA_LOG(kLogError, "mediaNew OXE_V_INIT_PARAMS failed");
    return kRtcVideoErr;
  }
  memset_s(init, sizeof(*init), 0, sizeof(*init));
  init->eLogLevel = g_videoLogLevel.load();
  init->uiLogSize = (sizeMB << kLogSizeShift) | 1u;
  // Only a copy failure stops here. An empty or overlong directory also makes the helper return
  // false, but then level and size are still sent with an empty directory.
  if (!BuildLogDirectory(directory, init->szLogDirectory, sizeof(init->szLogDirectory)) &&
      strnlen(directory, kLogDirMaxChars + 1) > 0 &&
      strnlen(directory, kLogDirMaxChars + 1) <= kLogDirMaxChars) {
    // The directory fitted but could not be copied.
    delete init;
    return kRtcVideoErr;
  }
  FillFixedWords(init);
  MEDIA_LOG(kLogInfo, "OXE log level:%d,size:%d", static_cast<int32_t>(init->eLogLevel),
            static_cast<int32_t>(init->uiLogSize));
  TimeTakenSubEventStart(kVideoTimeTakenManager, kVideoInitTaskKey, "OXE_V_Engine_SetParams");
  const int32_t ret = VideoEngine()->Engine_SetParams(init);
  TimeTakenSubEventEnd(kVideoTimeTakenManager, kVideoInitTaskKey, "OXE_V_Engine_SetParams");
  delete init;
  if (ret != 0) {
    RTCReportOxeInterfaceError(1, "err>OXE_V_Engine_SetParams:%d", ret, __FILE__, __LINE__);
    return kRtcVideoErr;
  }
  MEDIA_LOG(kLogInfo, "RETURN");
  return kRtcVideoOk;
}

void CRTCVideo::SetDataFolder(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') {
    MEDIA_LOG(kLogError, "pPath is null");
    return;
  }
  std::string path(folder);
  // back() is valid only on a non-empty string, which the check above ensures. "/data/app" ends up
  // as "/data/app/oxeStorageData.data".
  if (path.back() != '/') {
    path += '/';
  }
  path += kStorageFileName;
  std::lock_guard<std::mutex> hold(g_textLock);
  g_storagePath = path;
}

// A loaded engine gets the text at once. Otherwise it replaces any text kept earlier, and the
// caller gets kRtcVideoErr although the next load will apply it.
int32_t CRTCVideo::RTCSetOxeMediaConfig(const char* config) {
  if (config == nullptr) {
    MEDIA_LOG(kLogError, "config is nullptr");
    return kRtcVideoErr;
  }
  MEDIA_LOG(kLogInfo, "set oxe config %s.", config);
  if (g_videoLoaded.load()) {
    return RTCDoSetOxeMediaConfig(config);
  }
  MEDIA_LOG(kLogInfo, "oxe video is not load");
  std::lock_guard<std::mutex> hold(g_textLock);
  g_keptConfig = config;
  return kRtcVideoErr;
}

int32_t CRTCVideo::RTCDoSetOxeMediaConfig(const char* config) {
  if (config == nullptr) {
    MEDIA_LOG(kLogError, "config is nullptr");
    return kRtcVideoErr;
  }
  MEDIA_LOG(kLogInfo, "do set oxe config %s.", config);
  TimeTakenSubEventStart(kVideoTimeTakenManager, kVideoInitTaskKey, "OXE_V_Engine_ExternalConfig");
  const int32_t ret =
      VideoEngine()->Engine_ExternalConfig(config, static_cast<uint32_t>(strlen(config)));
  TimeTakenSubEventEnd(kVideoTimeTakenManager, kVideoInitTaskKey, "OXE_V_Engine_ExternalConfig");
  {
    std::lock_guard<std::mutex> hold(g_textLock);
    // Cleared whether or not the engine took the text, so a refused configuration is not repeated
    // at the next load.
    g_keptConfig.clear();
  }
  if (ret != 0) {
    MEDIA_LOG(kLogError, "set oxe config failed");
    return kRtcVideoErr;
  }
  return kRtcVideoOk;
}

// ---- external codec engine ----

int32_t CRTCVideo::RegisterExtCodecEngine(void* engine) {
  if (g_extCodecRegistered.load() != 0) {
    MEDIA_LOG(kLogError, "has already registered extCodecEngine(%u)",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(engine)));
    return kRtcVideoErr;
  }
  const int32_t ret = VideoEngine()->Engine_RegisterCodecEngine(engine);
  if (ret != 0) {
    RTCReportOxeInterfaceError(1, "OXE_V_Engine_RegisterCodecEngine err, ret: %d", ret, __FILE__,
                               __LINE__);
    return kRtcVideoErr;
  }
  // Set only once the engine has accepted, so a refused registration can be repeated. The codec
  // configuration is then loaded again, after waiting for the load that may still run from
  // start-up.
  g_extCodecRegistered = 1;
  CRTCVideoCodecConfigSingleton::WaitLoadCodecConfigFinish("RegisterExtCodecEngine");
  CRTCVideoCodecConfigSingleton::LoadCodecConfig();
  return kRtcVideoOk;
}

int32_t CRTCVideo::UnRegisterExtCodecEngine() {
  if (g_extCodecRegistered.load() == 0) {
    MEDIA_LOG(kLogWarning, "No need unregister extCodecEngine");
    return kRtcVideoOk;
  }
  const int32_t ret = VideoEngine()->Engine_UnRegisterCodecEngine();
  if (ret != 0) {
    RTCReportOxeInterfaceError(1, "OXE_V_Engine_UnRegisterCodecEngine err, ret: %d", ret, __FILE__,
                               __LINE__);
    return kRtcVideoErr;
  }
  // On a refusal the function has already returned with the flag still set, so the removal can be
  // tried again.
  g_extCodecRegistered = 0;
  CRTCVideoCodecConfigSingleton::WaitLoadCodecConfigFinish("UnRegisterExtCodecEngine");
  CRTCVideoCodecConfigSingleton::LoadCodecConfig();
  return kRtcVideoOk;
}

// ---- queries ----

void CRTCVideo::GetAlgoInfo(void* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "GetAlgoInfo, pAlgoInfo is null");
    return;
  }
  // The engine fills a local record, and only the two texts are copied to the caller; the caller's
  // mask stays untouched.
  OXE_V_ALGO_INFO local = {};
  local.uiAlgoMask = kAlgoMaskBackgroundProcess;
  VideoEngine()->Engine_GetAlgoInfo(&local);
  // The engine's texts may come back unterminated: never read past them.
  local.szVersion[sizeof(local.szVersion) - 1] = '\0';
  local.szName[sizeof(local.szName) - 1] = '\0';
  OXE_V_ALGO_INFO* out = static_cast<OXE_V_ALGO_INFO*>(info);
  // EOK is 0, so the sum differs from it when either copy fails. With two failures the logged
  // number is the sum of both codes.
  const int32_t ret = strcpy_s(out->szVersion, sizeof(out->szVersion), local.szVersion) +
                      strcpy_s(out->szName, sizeof(out->szName), local.szName);
  if (ret != EOK) {
    MEDIA_LOG(kLogError, "secure func failed. ret:%d", ret);
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Engine_GetAlgoInfo, mask:%d, version:[%s], name:[%s]",
            static_cast<int32_t>(local.uiAlgoMask), local.szVersion, local.szName);
}

int32_t CRTCVideo::SetGlobalCameraMode(uint32_t) { return 1; }

// Only switches the I/O log, in the inverse sense: a non-zero flag closes it and 0 opens it.
int32_t CRTCVideo::SetCHRParams(int32_t flag) {
  MEDIA_LOG(kLogInfo, "SetCHRParams: %d", flag);
  return flag != 0 ? MediaLog_CloseIoLog() : OpenIoLog();
}

// Frees the camera array that GetVideoCaps stores in the record, not the record itself. The
// uint8_t cast matches the new[] there, and null is allowed.
void CRTCVideo::FreeVideoCaps(void* caps) { delete[] static_cast<uint8_t*>(caps); }

// Fills only the sections whose bits are set in the mask the caller wrote into the record. A
// failed section does not stop the later ones. The result turns to an error for a failed camera
// allocation or camera name lookup; a failed camera count or codec query is only logged.
int32_t CRTCVideo::GetVideoCaps(void* capsRecord) {
  if (capsRecord == nullptr) {
    MEDIA_LOG(kLogError, "GetVideoCaps fail, pstVideoCapsInfo is null");
    return kRtcVideoErr;
  }
  uint8_t* caps = static_cast<uint8_t*>(capsRecord);
  uint32_t mask = 0;
  // Fields are moved with memcpy because the record is handled as raw bytes, which avoids
  // alignment and aliasing trouble.
  memcpy(&mask, caps + kCapsMaskAt, sizeof(mask));
  int32_t result = kRtcVideoOk;

  if ((mask & kCapsCameras) != 0) {
    int32_t count = 0;
    const int32_t countRet = CRTCVideoCapture::GetCameraCount(&count);
    if (countRet != 0) {
      MEDIA_LOG(kLogError, "GetCameraCount fail, iRet:%d", countRet);
      MEDIA_LOG(kLogError, "GetVideoCaps fail, GetCameraCaps faile %d", countRet);
      count = 0;
    }
    // One record per camera the capture layer could describe.
    const int32_t limit = count > UINT8_MAX ? UINT8_MAX : count;
    uint8_t* records = limit > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(limit) *
                                                               kRtcCameraInfoSize]
                                 : nullptr;
    uint32_t found = 0;
    for (int32_t index = 0; index < limit && records != nullptr; ++index) {
      // Records are packed without gaps: if camera 1 of 0, 1 and 2 fails, camera 2 is written to
      // slot 1 and the count is 2. A slot's position is therefore not the camera index.
      if (CRTCVideoCapture::GetCameraInfo(index, records + found * kRtcCameraInfoSize) != 0) {
        MEDIA_LOG(kLogError, "GetCameraInfo fail, index(%d)", index);
        continue;
      }
      ++found;
    }
    if (limit > 0 && records == nullptr) {
      MEDIA_LOG(kLogError, "GetVideoCaps fail, mediaNew pstCapture failed");
      MEDIA_LOG(kLogError, "GetVideoCaps fail, GetCameraCaps faile %d", kRtcVideoErr);
      result = kRtcVideoErr;
    }
    if (found == 0) {
      MEDIA_LOG(kLogInfo, "Get no camera.");
      delete[] records;
      records = nullptr;
    }
    caps[kCapsCameraNumAt] = static_cast<uint8_t>(found);
    // Ownership of the array passes to the caller, who releases it with FreeVideoCaps. The old
    // pointer value is overwritten, so an array from an earlier call has to be freed first.
    // Without cameras the pointer is null.
    memcpy(caps + kCapsCameraArrayAt, &records, sizeof(records));
  }
  if ((mask & kCapsCodecs) != 0) {
    RtcVideoCodecCaps entries[2] = {};
    static_assert(sizeof(RtcVideoCodecCaps) == kCodecEntrySize, "a codec entry is 44 bytes");
    const int32_t ret = CRTCVideoCodecConfigSingleton::GetVideoCodecCaps(entries);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "GetVideoCaps fail, GetCodecCaps failed %d", ret);
    } else {
      for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t* entry = reinterpret_cast<const uint8_t*>(&entries[i]);
        memcpy(caps + kCapsCodecEntryAt[i], entry, kCodecEntryHead);
        memcpy(caps + kCapsCodecLastWordAt[i], entry + kCodecEntryHead, sizeof(uint32_t));
      }
    }
  }
  if ((mask & kCapsCameraName) != 0) {
    uint32_t deviceId = 0;
    memcpy(&deviceId, caps + kCapsDeviceIdAt, sizeof(deviceId));
    // The caller puts the device id into the record beforehand. An id of 0 skips the lookup,
    // leaves the name bytes alone and is not an error.
    if (deviceId != 0) {
      char name[kCapsCameraNameSize] = {};
      const int32_t ret = RtcVideoGetCameraNameById(deviceId, name, sizeof(name));
      if (ret != 0) {
        MEDIA_LOG(kLogError, "GetVideoCaps fail, GetCameraInfoByDeviceId failed %d", ret);
        result = kRtcVideoErr;
      } else {
        memcpy(caps + kCapsCameraNameAt, name, sizeof(name));
        // This is byte 788 + 256 - 1 = 1043, the last one before the device id at 1044.
        caps[kCapsCameraNameAt + kCapsCameraNameSize - 1] = '\0';
      }
    }
  }
  if ((mask & kCapsAlgoAbility) != 0) {
    OXE_V_ALGO_ABILITY ability = {};
    ability.uiAlgoMask = kAlgoMaskSuperResolution;
    VideoEngine()->Engine_GetAlgoAbility(&ability);
    // Keeps the low eight bits but writes a full 32-bit word, so 0x1FF is reported as 0xFF.
    const uint32_t superResolution = ability.uiSuperResolutionAbilityMask & 0xFF;
    memcpy(caps + kCapsSuperResolutionAt, &superResolution, sizeof(superResolution));
  }
  if ((mask & kCapsBackgroundProcess) != 0) {
    const uint32_t best = FindBestBackGroundProcessAbility();
    memcpy(caps + kCapsBackgroundProcessAt, &best, sizeof(best));
    // The record gets the single best ability, while the event carries the whole mask read at
    // load. A plain copy is needed because the callback takes the address of a value, not of an
    // atomic.
    uint32_t ability = g_uiBackgroundProcessAbilityMask.load();
    MediaVideoEventCallback(kEventBackgroundProcessAbility, GetCallbackSessionId(), &ability,
                            sizeof(ability));
  }
  if ((mask & kCapsRenderMode) != 0) {
    const uint32_t mode = static_cast<uint32_t>(VideoEngine()->Render_GetOptimalMode());
    memcpy(caps + kCapsRenderModeAt, &mode, sizeof(mode));
  }
  return result;
}

// ---- process-wide state for the callbacks and tests ----

bool CRTCVideo::IsVideoLoaded() { return g_videoLoaded.load(); }

std::string CRTCVideo::GetStorageFilePath() {
  std::lock_guard<std::mutex> hold(g_textLock);
  return g_storagePath;
}

uint32_t CRTCVideo::GetKeptLogLevel() { return g_videoLogLevel.load(); }

std::string CRTCVideo::GetKeptConfig() {
  std::lock_guard<std::mutex> hold(g_textLock);
  return g_keptConfig;
}

uint32_t CRTCVideo::GetScreenMode() { return g_uiRtcVideoScreenMode.load(); }

void CRTCVideo::ResetProcessStateForTesting() {
  // Joined first, so a loader from the previous test cannot run on while the state is being reset.
  JoinCodecLoader();
  g_videoLoaded = false;
  g_reloadWaitMs = kReloadWaitMs;
  g_videoLogLevel = kDefaultVideoLogLevel;
  g_extCodecRegistered = 0;
  g_uiRtcVideoScreenMode = 0;
  g_uiBackgroundProcessAbilityMask = 0;
  ResetBackgroundProcessForTesting();
  std::lock_guard<std::mutex> hold(g_textLock);
  g_keptConfig.clear();
  g_storagePath.clear();
  g_sleep = QARN_Sleep;
}

void CRTCVideo::SetSleepForTesting(int (*sleepMs)(int32_t ms)) {
  // Null restores the real sleep, so the pointer that ReInitVideoDirect calls is never null.
  g_sleep = sleepMs != nullptr ? sleepMs : QARN_Sleep;
}

void CRTCVideo::SetReloadWaitForTesting(uint32_t ms) {
  // 0 restores the 10 second bound. A wait already under way keeps the bound it read at its start.
  g_reloadWaitMs = ms != 0 ? ms : kReloadWaitMs;
}

// The two global switches the session forwards: the codec configuration
// keeps the H.264 hardware switch, the capture module the still image sent
// while the camera is muted. Neither can fail.
int32_t CRTCVideo::SetVideoH264Hardware(uint32_t enable) {
  CRTCVideoCodecConfigSingleton::SetVideoH264HW(enable);
  return kRtcVideoOk;
}

int32_t CRTCVideo::EnableVideoMuteForceImage(uint32_t enable) {
  CRTCVideoCapture::EnableVideoMuteForceImage(enable);
  return kRtcVideoOk;
}

// MEDIA_GetMaxCapture's record is the 32-bit height it fills; its number
// is the camera index (a negative one is past every camera).
int32_t CRTCVideo::GetMaxCapture(void* value, int32_t iValue) {
  // Negative indexes must be refused before the cast below, which would turn -1 into 4294967295.
  if (value == nullptr || iValue < 0) {
    MEDIA_LOG(kLogError, "err>input param error, capture ID:%d", iValue);
    return kRtcVideoErr;
  }
  return CRTCVideoCapture::GetMaxCapture(static_cast<uint32_t>(iValue),
                                         static_cast<uint32_t*>(value));
}
