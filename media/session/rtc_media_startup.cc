// Start-up and shut-down of the media layer: MEDIA_Init, MEDIA_Uninit and
// the static members of CMedia behind them, the engine's render hook and the
// configuration-change callbacks.
#include <atomic>
#include <cstring>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_engine_port.h"
#include "media/common/media_log.h"
#include "media/common/srtp_library.h"
#include "media/dataconf/rtc_aux_monitor.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_callback.h"
#include "media/session/rtc_media_device_test.h"
#include "media/session/rtc_media_manager.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/heap_return.h"
#include "support/commonlib/loghelper/log_writer.h"
#include "support/commonlib/time_taken/time_taken.h"
#include "support/msg/qarn_os.h"
#include "support/msg/rel_timer.h"
#include "support/thread/callback_slot.h"

namespace {

constexpr uint32_t kTimeTakenMediaManager = 0;
constexpr uint32_t kTimeTakenAuxManager = 4;
constexpr const char* kInitTaskKey = "MEDIA_Init";
// The render hook logs one call in 2,048.
constexpr uint32_t kNetAteLogMask = 0x7FF;
// Room for the device name, terminator included; longer names reach the
// engine empty.
constexpr size_t kDeviceNameRoom = 31;
constexpr uint32_t kGlobalCfgEnableDefault = 1;
constexpr uint32_t kAgcMaxGainDefault = 0;

// Written by MEDIA_Init / MEDIA_Uninit on the control thread, read by every
// export on any thread.
std::atomic<uint32_t> g_initialized{0};
// Whether the last MEDIA_Init started the SRTP library: only that start is
// undone at shut-down (the library counts its starts; stopping one this
// layer never made would stop another user's).
std::atomic<bool> g_srtpStarted{false};
// Counts render-hook calls; only thins out its log lines.
std::atomic<uint32_t> g_netAteCount{0};
// The configuration items followed with change callbacks, ascending.
constexpr uint32_t kFollowedCfgItems[] = {kCfgAudioGlobalEnable, kCfgAudioAgcMaxGain};
// Handed to the store as the callbacks' user pointer (never read).
char g_cfgCallbackTag = 0;

int CreateThread(pthread_t* thread, void* (*start)(void*), void* arg) {
  return QARN_PthreadCreate(thread, nullptr, start, arg);
}

MediaStartupHooks g_startupHooks = {OXE_SvcSrtpInit, OXE_SvcSrtpUninit, CreateThread};

void* AudioInitThread(void* arg) {
  CMedia::SetMediaAudioInit(static_cast<const MEDIA_INIT_PARAMS*>(arg));
  return nullptr;
}

void WakeSessionAudio(CMedia* media, void*) {
  CRTCAudio* audio = media->GetAudio();
  if (audio != nullptr) {
    audio->WakeRecvPktProc();
  }
}

void StoreCfgCallback(uint32_t itemId, void* user) {
  CMedia::StaticWujCfgGlobalCallback(itemId, user);
}

// Copies a fixed-size text field of the caller's record, which need not be
// terminated. False (and an empty target) when it does not fit `room`.
bool CopyBoundedText(char* target, size_t room, const char* source, size_t sourceSize) {
  const size_t length = strnlen(source, sourceSize);
  if (length >= room) {
    target[0] = '\0';
    return false;
  }
  memcpy(target, source, length);
  target[length] = '\0';
  return true;
}

}  // namespace

bool MediaIsInitialized() { return g_initialized.load() != 0; }

void MediaSetStartupHooksForTesting(const MediaStartupHooks* hooks) {
  g_startupHooks.srtpInit =
      (hooks != nullptr && hooks->srtpInit != nullptr) ? hooks->srtpInit : OXE_SvcSrtpInit;
  g_startupHooks.srtpUninit =
      (hooks != nullptr && hooks->srtpUninit != nullptr) ? hooks->srtpUninit : OXE_SvcSrtpUninit;
  g_startupHooks.createThread =
      (hooks != nullptr && hooks->createThread != nullptr) ? hooks->createThread : CreateThread;
}

void ReportOXEfunctionTime(TimeTakenReport* report) {
  if (report == nullptr) {
    return;
  }
  MediaVideoEventCallback(MEDIA_EVENT_VIDEO_TIME_TAKEN, 0, report,
                          static_cast<uint32_t>(sizeof(TimeTakenReport)));
}

uint32_t CMedia::SetMediaAudioInit(const MEDIA_INIT_PARAMS* params) {
  if (params == nullptr || params->bAudioEnable == 0) {
    return 0;
  }
  RTC_AUDIO_INITPARAMS init;
  memset(&init, 0, sizeof(init));
  if (!CopyBoundedText(init.acDeviceName, kDeviceNameRoom, params->acDeviceName,
                       sizeof(params->acDeviceName))) {
    CheckSafeFuncRet("CMedia::SetMediaGlobalConfigs acDeviceName", "strcpy_s", ERANGE, 0);
  }
  MediaEngineLogParams logs;
  MediaLog_GetEngineLogParams(&logs);
  init.uiLogSwitch = logs.audioLogLevel;
  init.uiLogFileSizeKB = logs.audioLogSizeKB;
  init.uiLogMode = static_cast<uint32_t>(logs.audioLogMode);
  if (!CopyBoundedText(init.acLogPath, sizeof(init.acLogPath), logs.logDir, sizeof(logs.logDir))) {
    CheckSafeFuncRet("CMedia::SetMediaGlobalConfigs acLogPath", "strcpy_s", ERANGE, 0);
  }
  CRTCAudio::RTCAudioInitWithLog(&init);
  CRTCAudio::RTCAudioSetEventCallback(MediaAudioEventCallback);
  return 0;
}

namespace {
// What the last MEDIA_Init asked of the video engine and how its load went,
// for MEDIA_GetVideoState.
std::atomic<uint32_t> g_videoRequested{0};
std::atomic<int32_t> g_videoLoadResult{0};
}  // namespace

uint32_t CMedia::SetMediaVideoInit(const MEDIA_INIT_PARAMS* params) {
  g_videoRequested.store(params != nullptr && params->bVideoEnable != 0 ? 1u : 0u);
  g_videoLoadResult.store(0);
  if (params == nullptr || params->bVideoEnable == 0) {
    return 0;
  }
  RtcVideoLoadParams load;
  memset(&load, 0, sizeof(load));
  MediaEngineLogParams logs;
  MediaLog_GetEngineLogParams(&logs);
  CopyBoundedText(load.acLogDir, sizeof(load.acLogDir), logs.logDir, sizeof(logs.logDir));
  load.uiLogLevel = logs.videoLogLevel;
  load.uiLogSizeMB = logs.videoLogSizeMB;
  load.pcAppVersion = params->acAppVersion;
  const int32_t ret = CRTCVideo::LoadVideo(&load);
  g_videoLoadResult.store(ret);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "Leave, load video failed, iRet=%d", ret);
  }
  return static_cast<uint32_t>(ret);
}

uint32_t CMedia::SetMediaGlobalConfigs(const MEDIA_INIT_PARAMS* params) {
  // The audio engine starts on a thread of its own while the video engine
  // loads here. A thread that cannot start is a failed step, not an
  // exception through the C interface.
  pthread_t audioThread{};
  const bool audioThreadRuns = g_startupHooks.createThread(&audioThread, AudioInitThread,
                                                    const_cast<MEDIA_INIT_PARAMS*>(params)) == 0;
  if (!audioThreadRuns) {
    MEDIA_LOG(kLogError, "create audio init thread failed");
  }
  (void)SetMediaVideoInit(params);
  // SRTP is started whatever is enabled: the data conference and the screen
  // share protect their packets with it too, and an application that uses
  // only them would otherwise have every protected packet refused.
  const int32_t srtpRet = g_startupHooks.srtpInit();
  if (srtpRet != 0) {
    MEDIA_LOG(kLogError, "OXE_SvcSrtpInit failed, iRet=%d", srtpRet);
  }
  g_srtpStarted.store(srtpRet == 0);
  // The video load's own failure is only logged here; MEDIA_GetVideoState
  // answers it.
  uint32_t result = static_cast<uint32_t>(srtpRet);

  TimeTakenSubEventStart(kTimeTakenMediaManager, kInitTaskKey, "MediaAudioInit");
  if (audioThreadRuns) {
    QARN_PthreadJoin(audioThread);
  }
  TimeTakenSubEventEnd(kTimeTakenMediaManager, kInitTaskKey, "MediaAudioInit");

  TimeTakenSubEventStart(kTimeTakenMediaManager, kInitTaskKey, "g_MediaMsg->Init");
  MediaMsgProcs procs = {};
  procs.audio = CRTCAudio::ProcessQARNMsg;
  procs.video = CRTCVideo::ProcessVideoMsg;
  procs.data = CRTCAux::ProcessDataMsg;
  procs.auxConf = CMediaAux::ProcessQARNMsg;
  procs.dataConf = CMediaDataConf::ProcessQARNMsg;
  CMediaMsg::SetMsgProcs(procs);
  g_MediaMsg.Init();
  TimeTakenSubEventEnd(kTimeTakenMediaManager, kInitTaskKey, "g_MediaMsg->Init");

  TimeTakenSubEventStart(kTimeTakenMediaManager, kInitTaskKey, "OXE_RegisterNetateProc");
  RtcAudioEngine()->RegisterNetateProc(nullptr, CMedia::NetAteNotify);
  TimeTakenSubEventEnd(kTimeTakenMediaManager, kInitTaskKey, "OXE_RegisterNetateProc");

  for (uint32_t item : kFollowedCfgItems) {
    WujGlobalCfgAddCallback(item, StoreCfgCallback, &g_cfgCallbackTag);
  }
  if (!audioThreadRuns && params->bAudioEnable != 0 && result == 0) {
    result = MEDIA_FAILURE;
  }
  return result;
}

extern "C" int32_t MEDIA_GetVideoState(MEDIA_VIDEO_STATE* pstState) {
  if (pstState == nullptr) {
    MEDIA_LOG(kLogError, "Leave.pstState is null!");
    return MEDIA_FAILURE;
  }
  memset(pstState, 0, sizeof(*pstState));
  pstState->bInitialized = MediaIsInitialized() ? 1u : 0u;
  pstState->bRequested = g_videoRequested.load();
  pstState->bLoaded = CRTCVideo::IsVideoLoaded() ? 1u : 0u;
  pstState->iLoadResult = g_videoLoadResult.load();
  return MEDIA_SUCCESS;
}

uint32_t CMedia::UninitMediaService() {
  // The sessions the application left open stop delivering first, while
  // the queues still take what a delivery let through meanwhile hands them
  // (a close, a deletion made inside it): their receive and render threads
  // may outlive the engines' teardown, and the application hears nothing
  // of the layer once this returned.
  MediaManager().StopAllDeliveries();
  RtcAudioEngine()->RegisterNetateProc(nullptr, nullptr);
  const int32_t finishRet = g_MediaMsg.Finish();
  if (finishRet != 0) {
    MEDIA_LOG(kLogError, "finish media thread failed, ret=%d", finishRet);
    return static_cast<uint32_t>(finishRet);
  }
  // The sessions whose last reference came inside a callback while the
  // queues were stopping go now, while the engines are still there.
  MediaManager().ReleaseOrphans();
  if (g_srtpStarted.exchange(false)) {
    g_startupHooks.srtpUninit();
  }
  const int32_t unloadRet = CRTCVideo::UnloadVideo();
  if (unloadRet != 0) {
    MEDIA_LOG(kLogError, "unload video failed, ret=%d", unloadRet);
    return static_cast<uint32_t>(unloadRet);
  }
  CRTCAudio::RTCUnloadAudio();
  MEDIA_LOG(kLogInfo, "UninitMediaService done.");
  MediaLog_UnInit();
  return 0;
}

void CMedia::NetAteNotify(void* user) {
  const uint32_t count = g_netAteCount.load(std::memory_order_relaxed);
  const bool logged = (count & kNetAteLogMask) == 0;
  const unsigned long long userId =
      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(user));
  if (logged) {
    MEDIA_LOG(kLogInfo, "enter. userid:%llu, count:%d", userId, static_cast<int32_t>(count));
  }
  MediaManager().VisitAll(WakeSessionAudio, nullptr);
  if (logged) {
    MEDIA_LOG(kLogInfo, "leave. userid:%llu, count:%d", userId, static_cast<int32_t>(count));
  }
  g_netAteCount.store(count + 1, std::memory_order_relaxed);
}

void CMedia::StaticWujCfgGlobalCallback(uint32_t itemId, void* buffer) {
  if (buffer == nullptr) {
    MEDIA_LOG(kLogError, "pBuff is nullptr");
    return;
  }
  if (itemId == kCfgAudioGlobalEnable) {
    uint32_t value = kGlobalCfgEnableDefault;
    WujGetGlobalCfg(itemId, &value, sizeof(value));
    MEDIA_LOG(kLogInfo, "enable(%u)", value);
    CRTCAudio::RTCAudioSetGlobalCfgEnable(value);
  } else if (itemId == kCfgAudioAgcMaxGain) {
    uint32_t value = kAgcMaxGainDefault;
    WujGetGlobalCfg(itemId, &value, sizeof(value));
    MEDIA_LOG(kLogInfo, "agcMaxGain(%u)", value);
    CRTCAudio::RTCAudioSetAgcMaxGain(value);
  }
}

extern "C" uint32_t MEDIA_Init(const MEDIA_INIT_PARAMS* pstMediaInit) {
  MEDIA_LOG(kLogInfo, "Enter");
  TimeTakenRegisterReport(kTimeTakenMediaManager, ReportOXEfunctionTime);
  TimeTakenRegisterReport(kTimeTakenAuxManager, CRTCAuxMonitor::AuxMainThreadTimeoutNotify);
  if (pstMediaInit == nullptr) {
    MEDIA_LOG(kLogError, "Leave.pstMediaInit is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  if (MediaIsInitialized()) {
    MEDIA_LOG(kLogInfo, "Leave.Already initialized");
    return MEDIA_SUCCESS;
  }
  // Before the engines' threads allocate: the memory each call frees goes
  // back to the system instead of piling up in the threads' arenas (see
  // heap_return.h).
  platform::os::HoldHeapThresholds();
  // The sessions a shutdown left stopped deliver again once opened.
  MediaManager().VisitAll([](CMedia* media, void*) { media->ReleaseResumes(); }, nullptr);
  TimeTakenStartWithThreshold(kTimeTakenMediaManager, kInitTaskKey, __LINE__, "", 0);
  const uint32_t ret = CMedia::SetMediaGlobalConfigs(pstMediaInit);
  TimeTakenEnd(kTimeTakenMediaManager, kInitTaskKey);
  CRTCAuxManager::GetInstance()->AuxInit();
  g_initialized.store(1);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "MEDIA_Init fail");
    return MEDIA_FAILURE;
  }
  MEDIA_LOG(kLogInfo, "Leave");
  return MEDIA_SUCCESS;
}

extern "C" uint32_t MEDIA_Uninit(void) {
  MEDIA_LOG(kLogInfo, "Enter");
  // Shutting down waits for every thread of the layer, the one this
  // delivery runs on included, and frees what the delivery is using: from
  // inside one it is refused, whatever the state, and nothing changes. The
  // application shuts down from its own thread.
  if (rtc_thread::InsideCallOut()) {
    MEDIA_LOG(kLogError, "Leave.Called from inside a callback of the layer");
    return static_cast<uint32_t>(MEDIA_ERR_IN_CALLBACK);
  }
  if (!MediaIsInitialized()) {
    MEDIA_LOG(kLogError, "Leave.Media has not init");
    return static_cast<uint32_t>(MEDIA_ERR_FAILED);
  }
  // The level polls run on the process timer thread and read the audio
  // engine's meters: they end (a poll in flight waited for) before the
  // engine's instance goes, and raise no level event after the shut-down.
  MediaStopLevelTimers();
  const uint32_t ret = CMedia::UninitMediaService();
  // A restart of the data conference drives the aux manager: it ends
  // before the manager is taken down.
  CRTCAuxMonitor::GetInstance()->AuxStopHeartBeatTimer();
  CRTCAuxMonitor::GetInstance()->JoinRestartThread();
  CRTCAuxManager::GetInstance()->AuxUninit();
  g_initialized.store(0);
  MEDIA_LOG(kLogInfo, "Leave");
  // The unloaded library leaves no thread: the watchdog's check thread, the
  // process timer wheel's and the log writer (after writing every line
  // queued) end here and start again with the next use.
  TimeTaken::Instance().StopCheckThread();
  // The check thread may have started a restart before it ended: it finds
  // no conference and ends at once.
  CRTCAuxMonitor::GetInstance()->JoinRestartThread();
  RelTimerWheel::StopProcessThread();
  LogManager::Instance().StopWriter();
  platform::os::ReturnFreedHeap();
  return ret;
}
