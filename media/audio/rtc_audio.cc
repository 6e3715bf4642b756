// CRTCAudio: life cycle, references, SRTP switches and the engine's
// process-wide set-up.
#include "media/audio/rtc_audio.h"

#include <sched.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "media/audio/rtc_audio_engine_port.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_stats.h"
#include "media/common/media_log.h"
#include "support/commonlib/loghelper/log_privacy.h"
#include "support/commonlib/time_taken/time_taken.h"
#include "support/securec/securec.h"

namespace {

// Set in g_engineLoaded only when RTCAudioInit reaches its end; an attempt that stops earlier
// leaves it clear.
constexpr uint32_t kEngineLoadedBit = 1;
// In force until the first valid RTCSetLogPath call, which stores either the quiet or the verbose
// mode and never this one.
constexpr int32_t kDefaultEngineLogMode = 2;
constexpr int32_t kEngineLogModeQuiet = 1;
constexpr int32_t kEngineLogModeVerbose = 3;
constexpr int32_t kEngineKindWord = 6;
constexpr const char* kDefaultEngineLogPath = "D:\\rtc_log\\";
constexpr const char* kSelfBringVqeDevice = "IOSSelfBringVqe";
constexpr uint32_t kTimeTakenMediaManager = 0;
constexpr const char* kOxeErrorFile = "OXEApiCallError";
constexpr int32_t kOxeErrorLine = 29;
constexpr uint32_t kKiB = 1024;
constexpr int32_t kDefaultCodecCount = 2;

std::atomic<uint32_t> g_engineLoaded{0};
std::atomic<uint32_t> g_liveObjects{0};
std::atomic<int32_t> g_codecCount{kDefaultCodecCount};
std::atomic<MediaEventFunc> g_eventCallback{nullptr};
// The manager of the session constructed last, not owned here. RTCSetLogPath passes a new path to
// this manager alone.
std::atomic<IRTCAudioStreamMgr*> g_currentStreamMgr{nullptr};
std::atomic<int32_t> g_engineLogMode{kDefaultEngineLogMode};
std::atomic<uint32_t> g_spokesmanPeriodMs{kSpokesmanDefaultPeriodMs};
// Guards g_engineLogPath: unlike the atomics above, a character array could be read half copied.
std::mutex g_logPathLock;
char g_engineLogPath[kRtcAudioLogPathSize] = "D:\\rtc_log\\";

void SetEngineLogPath(const char* path) {
  std::lock_guard<std::mutex> hold(g_logPathLock);
  if (strcpy_s(g_engineLogPath, sizeof(g_engineLogPath), path) != EOK) {
    MEDIA_LOG(kLogError, "strcpy_s failed");
  }
}

// Times one engine call of `caller` as a watchdog sub-event.
class EngineCallTimer {
 public:
  // Starts the measurement that the destructor ends, so the enclosing braces decide what is timed.
  // The pointer `caller` is kept, not its text, and must outlive the object; string literals do.
  EngineCallTimer(const char* caller, const char* engineCall, int32_t line) : m_caller(caller) {
    TimeTakenStart(kTimeTakenMediaManager, caller, line, engineCall);
  }
  ~EngineCallTimer() { TimeTakenEnd(kTimeTakenMediaManager, m_caller); }
  EngineCallTimer(const EngineCallTimer&) = delete;
  EngineCallTimer& operator=(const EngineCallTimer&) = delete;

 private:
  const char* m_caller;
};

}  // namespace

// ---- life cycle ----

CRTCAudio::CRTCAudio(uint32_t sessionId) : m_uiSessionId(sessionId) {
  const RtcAudioStreamMgrFactory factory = RtcAudioGetStreamMgrFactory();
  m_pAudioStreamMgr = factory != nullptr ? factory() : nullptr;
  if (m_pAudioStreamMgr == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStreamMgr is NULL");
  } else {
    // The manager gets the address of a member. It stays valid because the destructor body deletes
    // the manager before the members are destroyed.
    m_pAudioStreamMgr->SetDeliveries(&m_streamDeliveries);
  }
  // Stored even when null, so a session without a manager also replaces the previous session's
  // entry.
  g_currentStreamMgr.store(m_pAudioStreamMgr);

  m_pAudioStatistcs = new (std::nothrow) CRTCAudioStatistcs(this);
  if (m_pAudioStatistcs == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudioStatistcs is NULL");
  }

  m_hRecvGetPktSem = new (std::nothrow) QARN_Sem{};
  if (m_hRecvGetPktSem == nullptr) {
    MEDIA_LOG(kLogError, "m_hRecvGetPktSem is NULL");
  } else if (QARN_SemInit(m_hRecvGetPktSem, 0, 0) != 0) {
    MEDIA_LOG(kLogError, "QARN_SemInit failed");
  } else {
    // Kept apart from the pointer because the semaphore's memory can exist while its
    // initialisation failed; the destructor may then free it but not call QARN_SemDestroy.
    m_bSemReady = true;
  }
  m_refCount.Set(1);
  g_liveObjects.fetch_add(1);
}

CRTCAudio::~CRTCAudio() {
  MEDIA_LOG(kLogInfo, "Enter");
  // Loaded once into a local, so that the pointer tested is the pointer passed on even if
  // RTCAudioSetEventCallback changes it in between.
  const MediaEventFunc callback = g_eventCallback.load();
  if (callback != nullptr) {
    RTCNotifyOxeInterfaceErrors(0, callback, MEDIA_EVENT_AUDIO_OXE_ERRORS);
  }
  // The threads hold references while they run, so by now they have left
  // their loops (or this is one of them, dropping the last reference at its
  // end); what is left is to reap them.
  KillRecvPktProcThread();
  // Both threads are reaped before the manager, the statistics and the semaphore are freed below,
  // since a thread still running could touch them.
  KillMaxSpokesmanThread();
  if (m_pAudioStreamMgr != nullptr) {
    IRTCAudioStreamMgr* expected = m_pAudioStreamMgr;
    // Clears the process-wide entry only if it still names this manager. When session B was
    // constructed after A, destroying A leaves B's entry in place.
    g_currentStreamMgr.compare_exchange_strong(expected, nullptr);
    delete m_pAudioStreamMgr;
    m_pAudioStreamMgr = nullptr;
    MEDIA_LOG(kLogInfo, "destroy audio stream manager done");
  }
  if (m_pAudioStatistcs != nullptr) {
    m_pAudioStatistcs->Stop();
    delete m_pAudioStatistcs;
    m_pAudioStatistcs = nullptr;
    MEDIA_LOG(kLogInfo, "destroy audio statistics done");
  }
  if (m_hRecvGetPktSem != nullptr) {
    if (m_bSemReady) {
      QARN_SemDestroy(m_hRecvGetPktSem);
    }
    delete m_hRecvGetPktSem;
    m_hRecvGetPktSem = nullptr;
  }
  g_liveObjects.fetch_sub(1);
  MEDIA_LOG(kLogInfo, "Leave");
}

uint32_t CRTCAudio::LiveObjectsForTesting() { return g_liveObjects.load(); }

void CRTCAudio::Release() {
  // The object may be gone once this returns, so a caller must not touch it afterwards. Deleting
  // here also requires that the object was made with new.
  if (m_refCount.DecRef() == 0) {
    delete this;
  }
}

int32_t CRTCAudio::IncRef() { return m_refCount.IncRef(); }

int32_t CRTCAudio::DecRef() {
  // A thread's reference is never the last while a close joins it (the
  // close's caller holds one); should it be, the destructor leaves that
  // thread detached instead of joining itself.
  const int32_t count = m_refCount.DecRef();
  // The count is returned from the local, because after the delete the member can no longer be
  // read.
  if (count == 0) {
    delete this;
  }
  return count;
}

void CRTCAudio::AddMsgRef() { m_refCount.IncRef(); }

void CRTCAudio::ReleaseMsgRef() { Release(); }

// Needs both a finished close and no inspection in progress, so an owner polling this does not
// take the streams as closed while the statistics are still at work. Without a statistics object
// the close alone decides.
uint32_t CRTCAudio::IsStreamClosed() {
  if (m_bStreamClosed.load() != 1) {
    return 0;
  }
  if (m_pAudioStatistcs != nullptr && m_pAudioStatistcs->IsInspecting() != 0) {
    return 0;
  }
  return 1;
}

// ---- SRTP ----

int32_t CRTCAudio::EnableSRTP(const RTCAudioSrtpParams* params) {
  // The count goes up before the base can load the SRTP object and down after its last use.
  // DetachMediaSrtp waits on it, so each path into the base's SRTP steps has to keep this bracket,
  // with no return in between.
  m_srtpUsers.fetch_add(1);
  const int32_t ret = CRTCAudioBase::EnableSRTP(params);
  m_srtpUsers.fetch_sub(1);
  return ret;
}

int32_t CRTCAudio::EnableSRTP(const MEDIA_SRTP_PARAMS* params) {
  if (params == nullptr) {
    // The cast picks the overload for the base's record; a bare nullptr would fit both overloads
    // and not compile.
    return EnableSRTP(static_cast<const RTCAudioSrtpParams*>(nullptr));
  }
  // The application's record and the base's have one layout.
  static_assert(sizeof(MEDIA_SRTP_PARAMS) == sizeof(RTCAudioSrtpParams), "one SRTP record");
  static_assert(offsetof(MEDIA_SRTP_PARAMS, stRecv) == offsetof(RTCAudioSrtpParams, stRecv),
                "receive entry at one offset");
  static_assert(offsetof(MEDIA_SRTP_DIR_PARAMS, ulSrtpKeyLen) ==
                    offsetof(RTCAudioSrtpDirection, ulSrtpKeyLen),
                "key length at one offset");
  static_assert(offsetof(MEDIA_SRTP_DIR_PARAMS, ucFlag) == offsetof(RTCAudioSrtpDirection, ucFlag),
                "flag at one offset");
  RTCAudioSrtpParams copy;
  memcpy(&copy, params, sizeof(copy));
  const int32_t ret = EnableSRTP(&copy);
  // The copy holds key material, so it is wiped before the stack frame is left. memset_s is used
  // because a plain memset of a dying local may be optimised away.
  memset_s(&copy, sizeof(copy), 0, sizeof(copy));
  return ret;
}

int32_t CRTCAudio::DisableSRTP() {
  m_srtpUsers.fetch_add(1);
  const int32_t ret = CRTCAudioBase::DisableSRTP();
  m_srtpUsers.fetch_sub(1);
  return ret;
}

int32_t CRTCAudio::GuardedProtect(int32_t kind, uint8_t* data, int32_t* length, int32_t capacity) {
  m_srtpUsers.fetch_add(1);
  const int32_t ret = ProtectOutgoing(kind, data, length, capacity);
  m_srtpUsers.fetch_sub(1);
  return ret;
}

int32_t CRTCAudio::GuardedUnprotect(int32_t kind, const uint8_t* data, int32_t length,
                                    int32_t* outLength, uint32_t* rejoin, int32_t* srtpResult) {
  m_srtpUsers.fetch_add(1);
  const int32_t ret = UnprotectReceived(kind, data, length, outLength, rejoin, srtpResult);
  m_srtpUsers.fetch_sub(1);
  return ret;
}

void CRTCAudio::DetachMediaSrtp() {
  // The pointer is cleared before the wait: a thread that enters later finds null, and one that
  // loaded the old object is still counted. In the reverse order a thread could take the object
  // just after the count was seen at 0. Calling this from inside a counted step would never
  // return.
  SetMediaSrtpPtr(nullptr);
  while (m_srtpUsers.load() != 0) {
    sched_yield();
  }
}

// ---- engine set-up ----

void CRTCAudio::ReportOxeError(const char* name, int32_t code) {
  if (name == nullptr) {
    return;
  }
  char format[128];
  // Builds a format, not the final text: %%d comes out as %d for the code to fill in later. For
  // "OXE_Init" the result is "err>OXE_Init err! errorCode: (%d)".
  snprintf(format, sizeof(format), "err>%s err! errorCode: (%%d)", name);
  RTCReportOxeInterfaceError(0, format, code, kOxeErrorFile, kOxeErrorLine);
}

// Expects `engine` zeroed by the caller, since a path or name that is empty or does not fit is
// skipped and its field left as it was.
int32_t CRTCAudio::RTCAudioOXEParamsInit(OXE_InitParams* engine,
                                         const RTC_AUDIO_INITPARAMS* params) {
  if (engine == nullptr || params == nullptr) {
    MEDIA_LOG(kLogError, "input param error");
    return kRtcAudioInitRecordErr;
  }
  engine->iParaNum = kEngineKindWord;
  const size_t logLength = strnlen(params->acLogPath, sizeof(params->acLogPath));
  // strnlen answers the full field size when no terminator is found, so the comparison with sizeof
  // rejects an unterminated path. An accepted path serves as log path and hook path, and is also
  // kept process-wide.
  if (logLength != 0 && logLength < OXE_PATH_LEN && logLength < sizeof(params->acLogPath)) {
    memcpy(engine->acLogPath, params->acLogPath, logLength);
    engine->acLogPath[logLength] = '\0';
    memcpy(engine->acHookPath, params->acLogPath, logLength);
    engine->acHookPath[logLength] = '\0';
    SetEngineLogPath(engine->acLogPath);
  }
  const size_t resourceLength = strnlen(params->acResourcePath, sizeof(params->acResourcePath));
  if (resourceLength < sizeof(params->acResourcePath)) {
    memcpy(engine->acCodecLibPath, params->acResourcePath, resourceLength);
    engine->acCodecLibPath[resourceLength] = '\0';
  }
  engine->pfnRegCodec = RtcAudioEngine()->RegCodecEntry;
  if (params->bSelfBringVqe != 0) {
    strcpy_s(engine->acDeviceName, sizeof(engine->acDeviceName), kSelfBringVqeDevice);
  }
  MEDIA_LOG(kLogInfo, "device name:%s", engine->acDeviceName);
  const size_t nameLength = strnlen(params->acDeviceName, sizeof(params->acDeviceName));
  // An empty or unterminated name keeps what was set above. A usable one overwrites it, so an
  // explicit device name wins over bSelfBringVqe.
  if (nameLength == 0 || nameLength >= sizeof(params->acDeviceName)) {
    return 0;
  }
  memcpy(engine->acDeviceName, params->acDeviceName, nameLength);
  engine->acDeviceName[nameLength] = '\0';
  MEDIA_LOG(kLogInfo, "device name:%s", engine->acDeviceName);
  return 0;
}

// A result of 0 does not mean that the engine runs: null parameters and engine failures answer 0
// too. IsEngineLoaded tells the difference.
int32_t CRTCAudio::RTCAudioInit(const RTC_AUDIO_INITPARAMS* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "pstInitParams is null!");
    return 0;
  }
  if ((g_engineLoaded.load() & kEngineLoadedBit) != 0) {
    return 0;
  }
  OXE_InitParams engine;
  memset(&engine, 0, sizeof(engine));
  const int32_t paramsRet = RTCAudioOXEParamsInit(&engine, params);
  if (paramsRet != 0) {
    MEDIA_LOG(kLogError, " OXEParamsInit error");
    return paramsRet;
  }
  MEDIA_LOG(kLogInfo, "RTC Audio,built at %s,%s", __DATE__, __TIME__);
  if (params->acResourcePath[0] != '\0') {
    char masked[sizeof(params->acResourcePath)] = {0};
    LogPrivacyMask(engine.acCodecLibPath, kMaskRuleName, masked, sizeof(masked));
    MEDIA_LOG(kLogInfo, "dll path(%s)", masked);
  }
  const RtcAudioEngineOps* ops = RtcAudioEngine();
  {
    // Log status and key-log callback are set before Init, so they are already in place while the
    // engine starts.
    EngineCallTimer timer("RTCAudioInit", "OXE_SetLogStatus", __LINE__);
    ops->SetLogStatus(1);
  }
  {
    EngineCallTimer timer("RTCAudioInit", "OXE_RegKeyLogCallback", __LINE__);
    ops->RegKeyLogCallback(nullptr, RTCAudioRegKeyLogCallback);
  }
  int32_t ret = 0;
  // Started and ended by hand because EngineCallTimer has no way to pass a threshold. The end must
  // come before the result is examined, as the failure path returns.
  TimeTakenStartWithThreshold(kTimeTakenMediaManager, "RTCAudioInit", __LINE__, "OXE_Init", 0);
  ret = ops->Init(&engine);
  TimeTakenEnd(kTimeTakenMediaManager, "RTCAudioInit");
  if (ret != 0) {
    ReportOxeError("OXE_Init", ret);
    MEDIA_LOG(kLogError, "OXE_Init failed!");
    return 0;
  }
  MEDIA_LOG(kLogInfo, "OXE_Init ok");
  {
    EngineCallTimer timer("RTCAudioInit", "OXE_SetCategoryByOXE", __LINE__);
    ops->SetCategoryByOXE(0);
  }
  {
    EngineCallTimer timer("RTCAudioInit", "OXE_SetDealInterruptByOXE", __LINE__);
    ops->SetDealInterruptByOXE(1);
  }
  int32_t codecs = 0;
  {
    EngineCallTimer timer("RTCAudioInit", "OXE_GetNofCodecs", __LINE__);
    ret = ops->GetNofCodecs(&codecs);
  }
  if (ret != 0) {
    ReportOxeError("OXE_GetNofCodecs", ret);
    MEDIA_LOG(kLogError, "OXE_GetNofCodecs error(%d)", ret);
    // Init has succeeded by now, so the engine is terminated before giving up; the loaded bit
    // stays clear and the next call begins again with Init.
    int32_t terminateRet = 0;
    {
      EngineCallTimer timer("RTCAudioInit", "OXE_Terminate", __LINE__);
      terminateRet = ops->Terminate();
    }
    MEDIA_LOG(kLogError, "OXE_Terminate(%d)", terminateRet);
    return 0;
  }
  g_codecCount.store(codecs);
  MEDIA_LOG(kLogInfo, "OXE_GetNofCodecs success,codec num(%d)", codecs);
  {
    EngineCallTimer timer("RTCAudioInit", "OXE_NotifyCallBack_Register", __LINE__);
    ret = ops->NotifyCallBackRegister(RTCAudioNotifyDispatch);
  }
  // Unlike the failures above, this one does not end the start-up: it is reported and the engine
  // still counts as loaded.
  if (ret != 0) {
    ReportOxeError("OXE_NotifyCallBack_Register", ret);
    MEDIA_LOG(kLogError, "err OXE_NotifyCallBack_Register");
  }
  RTCAudioInitCoreAlgorithmCaps();
  // fetch_or returns the value from before the change, so the bit is added again to log the new
  // state: 0 becomes 1.
  const uint32_t flags = g_engineLoaded.fetch_or(kEngineLoadedBit) | kEngineLoadedBit;
  MEDIA_LOG(kLogInfo, "AudioInit(%x) success", flags);
  return 0;
}

int32_t CRTCAudio::RTCAudioSetOXELog(uint32_t logSwitch, uint32_t fileSizeKB) {
  MEDIA_LOG(kLogInfo, "OnSetLog(%d,%d)", static_cast<int32_t>(logSwitch),
            static_cast<int32_t>(fileSizeKB));
  const RtcAudioEngineOps* ops = RtcAudioEngine();
  int32_t ret = 0;
  {
    EngineCallTimer timer("RTCAudioSetOXELog", "OXE_SetLogStatus", __LINE__);
    ret = ops->SetLogStatus(logSwitch != 0 ? 1 : 0);
  }
  MEDIA_LOG(kLogInfo, "OXE_SetLogStatus(%d) ret(%d)", logSwitch != 0 ? 1 : 0, ret);
  // The engine takes bytes: 1024 KB becomes 1,048,576. The mode sent with it is the one last
  // stored by RTCSetLogPath, or the default.
  const uint32_t sizeBytes = fileSizeKB * kKiB;
  ret = ops->SetLogFile(g_engineLogMode.load(), sizeBytes);
  if (ret == 0) {
    MEDIA_LOG(kLogInfo, "OXE_SetLogFile(%d) , fileSize(%u), ret(%d)", g_engineLogMode.load(),
              sizeBytes, ret);
  } else {
    MEDIA_LOG(kLogError, "OXE_SetLogFile(%d) , fileSize(%u), ret(%d)", g_engineLogMode.load(),
              sizeBytes, ret);
  }
  return 0;
}

int32_t CRTCAudio::RTCAudioInitWithLog(const RTC_AUDIO_INITPARAMS* params) {
  // The result is not consulted: the log settings are applied whether the engine was just started,
  // was already loaded or failed to start.
  RTCAudioInit(params);
  if (params != nullptr) {
    RTCAudioSetOXELog(params->uiLogSwitch, params->uiLogFileSizeKB);
  }
  return 0;
}

int32_t CRTCAudio::RTCSetLogPath(int32_t fileSizeKB, const char* path, int32_t level) {
  if (path == nullptr || fileSizeKB <= 0) {
    MEDIA_LOG(kLogError, "param invalid");
    return kRtcAudioErr;
  }
  MEDIA_LOG(kLogInfo, "set log path");
  RtcAudioEngineLogParam record;
  memset(&record, 0, sizeof(record));
  record.iKind = kRtcAudioEngineLogParamKind;
  const size_t length = strnlen(path, OXE_PATH_LEN);
  // A path of OXE_PATH_LEN characters or more is not copied: the record's path stays empty and the
  // process-wide one unchanged, while mode and size are still sent.
  if (length < OXE_PATH_LEN) {
    size_t engineLength = length;
    // Drops one of two equal trailing separators for the engine only: "/log//" has length 6 and is
    // sent as the 5 characters "/log/". A single trailing separator stays, and the process-wide
    // copy keeps the path as given.
    if (length >= 2 && ((path[length - 1] == '\\' && path[length - 2] == '\\') ||
                        (path[length - 1] == '/' && path[length - 2] == '/'))) {
      engineLength = length - 1;
    }
    memcpy(record.acLogPath, path, engineLength);
    record.acLogPath[engineLength] = '\0';
    SetEngineLogPath(path);
  }
  // Levels 0 and 1 give mode 1, level 2 and above give mode 3. The mode is stored before the
  // engine is asked, so it holds for later calls even if SetParam fails.
  const int32_t mode = level < 2 ? kEngineLogModeQuiet : kEngineLogModeVerbose;
  g_engineLogMode.store(mode);
  record.iLogMode = mode;
  record.uiFileSize = static_cast<uint32_t>(fileSizeKB) * kKiB;
  const int32_t ret = RtcAudioEngine()->SetParam(&record);
  char masked[OXE_PATH_LEN] = {0};
  Media_FilterSensitiveWord(record.acLogPath, masked, sizeof(masked));
  if (ret == 0) {
    MEDIA_LOG(kLogInfo, "OXE_SetLogFile(%s), logLevel(%d) , fileSize(%u), ret(%d)", masked, level,
              record.uiFileSize, ret);
  } else {
    MEDIA_LOG(kLogError, "OXE_SetLogFile(%s), logLevel(%d) , fileSize(%u), ret(%d)", masked, level,
              record.uiFileSize, ret);
  }
  IRTCAudioStreamMgr* manager = g_currentStreamMgr.load();
  if (manager != nullptr) {
    manager->SetLogPath(path);
  }
  return ret;
}

int32_t CRTCAudio::RTCUnloadAudio() {
  if (g_engineLoaded.load() == 0) {
    return 0;
  }
  if ((g_engineLoaded.load() & kEngineLoadedBit) != 0) {
    const int32_t ret = RtcAudioEngine()->Terminate();
    MEDIA_LOG(kLogInfo, "OXE_Terminate(%d)", ret);
    if (ret != 0) {
      ReportOxeError("OXE_Terminate", ret);
    }
  }
  // Cleared even when Terminate failed, so the next RTCAudioInit runs the whole start-up again.
  g_engineLoaded.store(0);
  return 0;
}

bool CRTCAudio::IsEngineLoaded() { return (g_engineLoaded.load() & kEngineLoadedBit) != 0; }

void CRTCAudio::RTCAudioSetEventCallback(MediaEventFunc callback) {
  g_eventCallback.store(callback);
}

MediaEventFunc CRTCAudio::GetEventCallback() { return g_eventCallback.load(); }

void CRTCAudio::RTCAudioSetNotifyTime(uint32_t notifyTimeMs) {
  MEDIA_LOG(kLogInfo, "pstAudioCaps->stAudioParams.uiNotifyTime(%d)",
            static_cast<int32_t>(notifyTimeMs));
  if (notifyTimeMs == g_spokesmanPeriodMs.load()) {
    return;
  }
  uint32_t period = notifyTimeMs;
  // Clamps to 100 to 10,000 ms: 50 becomes 100 and 20,000 becomes 10,000. 0 passes through
  // unchanged, as the report loop has its own short wait for it.
  if (period != 0 && period < kSpokesmanMinPeriodMs) {
    period = kSpokesmanMinPeriodMs;
  } else if (period > kSpokesmanMaxPeriodMs) {
    period = kSpokesmanMaxPeriodMs;
  }
  g_spokesmanPeriodMs.store(period);
}

uint32_t CRTCAudio::GetSpokesmanPeriodMs() { return g_spokesmanPeriodMs.load(); }

void CRTCAudio::GetEngineLogPath(char* out, uint32_t size) {
  if (out == nullptr || size == 0) {
    return;
  }
  std::lock_guard<std::mutex> hold(g_logPathLock);
  // If the path does not fit into `size` bytes with its terminator, the caller gets an empty
  // string, not a shortened path.
  if (strcpy_s(out, size, g_engineLogPath) != EOK) {
    out[0] = '\0';
  }
}

int32_t CRTCAudio::GetEngineLogMode() { return g_engineLogMode.load(); }

// Resets the stored values only and does not terminate the engine. The live-object count and the
// current manager are left alone, since they belong to objects that may still exist.
void CRTCAudio::ResetProcessStateForTesting() {
  g_engineLoaded.store(0);
  g_codecCount.store(kDefaultCodecCount);
  g_eventCallback.store(nullptr);
  g_engineLogMode.store(kDefaultEngineLogMode);
  g_spokesmanPeriodMs.store(kSpokesmanDefaultPeriodMs);
  SetEngineLogPath(kDefaultEngineLogPath);
}
