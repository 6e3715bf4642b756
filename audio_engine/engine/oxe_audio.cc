/*
 * Owns the engine's one audio instance: it builds the device link, locks, resamplers, voice
 * enhancement and clock compensation, publishes the result in g_audio, and takes it all down
 * again. Controls and getters reach the instance through an InstanceUse and fall back to a neutral
 * result or an error when none is published, so settings made before creation are lost. Starting
 * play or record first resets the processing state under the locks, then starts the device with
 * nothing held. Where locks nest, the order is hCriticalUp, hCriticalDown, hVQEUpLock,
 * hVQEDownLock, and new code must keep it to avoid deadlock.
 */
#include "audio_engine/engine/oxe_audio.h"

#include <stdio.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <new>

#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/engine/oxe_audio_internal.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_stream_send.h"
#include "audio_engine/utility/oxe_delay_monitor.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_resampler.h"
#include "audio_engine/vqm/oxe_howling_detect.h"
#include "audio_engine/vqm/oxe_voice_detect.h"
#include "platform/audio/audio_session.h"

namespace {

constexpr int32_t kVqeLogLevel = 4;
// Size of both text buffers handed to QZ_VQE_GetVersion, so one constant bounds the version and
// the build text.
constexpr uint32_t kVqeVersionLen = 65;
// The model type that, once loaded on a machine with ucNeon set, also switches howling detection
// and suppression on.
constexpr int32_t kAiHowlingType = 3;
// First and last of an inclusive range: types 6, 7 and 8 go to OXE_Audio_SetQzVqmPath and are not
// loaded as enhancement models.
constexpr int32_t kVqmPathTypeFirst = 6;
constexpr int32_t kVqmPathTypeLast = 8;
constexpr int32_t kNotifyAgcReport = 42;
// Bytes copied out of an AGC report; the notifier must supply at least this many readable bytes.
constexpr size_t kAgcReportBytes = 32;
constexpr int32_t kMaxPlayChannels = 2;

// The published instance. OXE_Audio_Create stores it once construction has succeeded and
// OXE_Audio_Destory swaps it for null, so a non-null value means a fully built object.
std::atomic<OXE_Audio*> g_audio{nullptr};

// The instance is reached from any thread: the application's calls, the
// media layer's level and statistics polls on the timer thread and its
// audio queue, the engine's own threads. Each reach holds a use across its
// touches of the instance; OXE_Audio_Destory unpublishes the instance and
// then waits until the uses that found it have ended before freeing it. A
// use that finds no instance touches nothing. Uses nest (a function that
// holds one may call another that takes one), and none waits while held.
std::atomic<uint32_t> g_uses{0};
// Tells ending uses that a destroyer is waiting. While it is false the last use out skips the
// mutex, which keeps the ordinary path down to atomic operations.
std::atomic<bool> g_draining{false};
std::mutex g_drainLock;
std::condition_variable g_drained;

// Scoped hold on the instance. audio() may be null and has to be tested; when it is not null, the
// pointer stays valid until this object is destroyed.
class InstanceUse {
 public:
  InstanceUse() {
    // Count first, load second. With the opposite order a thread could read the pointer, be paused
    // before counting itself, and resume after WaitUsesEnded had seen zero and the instance was
    // freed.
    g_uses.fetch_add(1);
    audio_ = g_audio.load();
  }
  ~InstanceUse() {
    // fetch_sub returns the value before the subtraction, so 1 means this was the last use. With
    // two uses in flight the first to end reads 2 and leaves without notifying.
    if (g_uses.fetch_sub(1) == 1 && g_draining.load()) {
      // Holding the mutex keeps the notification from falling between the waiter's test of g_uses
      // and its going to sleep, where it would be lost.
      std::lock_guard<std::mutex> hold(g_drainLock);
      g_drained.notify_all();
    }
  }
  InstanceUse(const InstanceUse&) = delete;
  InstanceUse& operator=(const InstanceUse&) = delete;
  OXE_Audio* audio() const { return audio_; }

 private:
  OXE_Audio* audio_ = nullptr;
};

// After the instance was unpublished: returns once no use holds it. Uses
// taken meanwhile find no instance and end at once, so the wait is bounded
// by the longest use in flight.
void WaitUsesEnded() {
  // Raised before the count is tested: a last use that ended earlier is seen as zero by the
  // predicate, and one that ends later sees the flag and notifies.
  g_draining.store(true);
  {
    std::unique_lock<std::mutex> hold(g_drainLock);
    g_drained.wait(hold, [] { return g_uses.load() == 0; });
  }
  g_draining.store(false);
}

#define AUDIO_LOG(level, ...) OXE_LOG(OXE_LOG_AUDEV, (level), __VA_ARGS__)

// Takes the address of the field so that it can be cleared as well, which keeps a later free or
// rebuild from closing the same resampler twice.
void FreeResampler(void** resampler) {
  pcm_resample_close(*resampler);
  *resampler = nullptr;
}

// Releases a finished instance as well as one that OXE_Audio_Create gave up on halfway. The caller
// must make sure that nobody else can still reach it: Fail runs before publication, and
// OXE_Audio_Destory waits for the uses to end.
void DestroyInstance(OXE_Audio* audio) {
  if (audio == nullptr) return;
  // The device is shut down ahead of the rest, while the locks, resamplers and queues that audio
  // processing works with still exist.
  OXE_AudDev_Shutdown();
  if (audio->pstVqeHandle != nullptr) {
    // A handle exists only if both VQE locks were created before it, so they can be entered here.
    // Holding both waits out a chain call in progress before the handle goes.
    OXE_OS_CriticalSection_Enter(audio->hVQEUpLock);
    OXE_OS_CriticalSection_Enter(audio->hVQEDownLock);
    QZ_VQE_Destroy(audio->pstVqeHandle);
    audio->pstVqeHandle = nullptr;
    OXE_OS_CriticalSection_Leave(audio->hVQEDownLock);
    OXE_OS_CriticalSection_Leave(audio->hVQEUpLock);
  }
  // These can go only after the enhancement has been destroyed and both locks have been left.
  OXE_OS_CriticalSection_Destroy(audio->hVQEUpLock);
  OXE_OS_CriticalSection_Destroy(audio->hVQEDownLock);
  FreeResampler(&audio->pCaptureResampler);
  FreeResampler(&audio->apPlayResampler[0]);
  FreeResampler(&audio->apPlayResampler[1]);
  OXE_ClkComp_Release(audio->pstClkComp);
  audio->pstClkComp = nullptr;
  OXE_OS_CriticalSection_Destroy(audio->hCriticalUp);
  OXE_OS_CriticalSection_Destroy(audio->hCriticalDown);
  OXE_OS_CriticalSection_Destroy(audio->hUpdateReSample);
  OXE_OS_CriticalSection_Destroy(audio->hDataCallbackLock);
  FreeResampler(&audio->apDataResampler[0]);
  FreeResampler(&audio->apDataResampler[1]);
  OXE_EnergyQue_Free(&audio->stCaptureEnergy);
  OXE_EnergyQue_Free(&audio->stPlayEnergy);
  delete audio;
  HowlingUninit();
  AUDIO_LOG(OXE_LOG_INFO, "howling uninit...");
}

// Lets each failing step in OXE_Audio_Create clean up and return its code in one statement. The
// instance is not published at that point, so there are no uses to wait for.
int32_t Fail(OXE_Audio* audio, int32_t code) {
  DestroyInstance(audio);
  return code;
}

// The voice enhancement's set-up; its failures are only logged and the
// chain then runs with calls that fail.
void CreateVqe(OXE_Audio* audio) {
  // Both directions are held because the handle being created and configured is shared by the
  // capture and the render side.
  oxe_engine::VqeLock hold(audio);
  // Registered before the handle exists, so the callback is in place by the time the enhancement
  // is initialised and can report.
  int32_t result = OXE_Vqe_RegNotifyCallback(OXE_VQE_NotifyCallBackProc);
  if (result != 0) {
    AUDIO_LOG(OXE_LOG_ERR,
              ". OXE_Audio_CreateHandles, OXE_VQE_NotifyCallBack_Register failed, ret status=%d",
              result);
  }
  result = QZ_VQE_LogConfig(kVqeLogLevel, OXE_Audio_LogOutPut);
  if (result != 0) AUDIO_LOG(OXE_LOG_ERR, "LogConfig error, nResult = %d\n", result);
  result = QZ_VQE_CreateHandle(&audio->pstVqeHandle);
  if (result != 0) AUDIO_LOG(OXE_LOG_ERR, "create handle error, nResult = %d\n", result);
  // Zero-filled, so the log line below prints empty text if the version call writes nothing.
  char version[kVqeVersionLen] = {0};
  char built[kVqeVersionLen] = {0};
  QZ_VQE_GetVersion(version, kVqeVersionLen, built, kVqeVersionLen);
  AUDIO_LOG(OXE_LOG_INFO, "new VQE Version: %s, release time: %s", version, built);
  result = QZ_VQE_Init(audio->pstVqeHandle, QZ_VQE_INIT_CONFIG(audio->uiProcRate.load(), 1, 1));
  if (result != 0) AUDIO_LOG(OXE_LOG_ERR, "init error, nResult = %d\n", result);
  result = QZ_VQE_SetScenarioType(audio->pstVqeHandle, OXE_AUDIO_VQE_SCENARIO);
  if (result != 0) AUDIO_LOG(OXE_LOG_ERR, "setScenarioType error, nResult = %d\n", result);
}

// Makes a resampler that works on blocks of 10 ms, which is rate / 100 samples: from 48000 to
// 16000 it takes 480 samples and gives 160. On failure the handle is null and *ok, if given,
// becomes false. *ok is not set to true here, so one flag can gather several calls.
void CreateResampler(void** out, uint32_t from, uint32_t to, bool* ok) {
  *out = nullptr;
  const int32_t result = pcm_resample_create(static_cast<int32_t>(from), static_cast<int32_t>(to),
                                             static_cast<int32_t>(from / 100),
                                             static_cast<int32_t>(to / 100), out);
  if (result != 0) {
    *out = nullptr;
    AUDIO_LOG(OXE_LOG_ERR, "pcm_resample_create err %d\n", result);
    if (ok != nullptr) *ok = false;
  }
}

// Adapts the energy getter to the level source's signature. With no instance the getter leaves
// energy untouched and the level is 0, so a packet sent during teardown still gets a valid value.
int32_t LevelFromEnergy(void) {
  uint8_t energy = 0;
  OXE_Audio_GetUpEnergy(&energy);
  return energy;
}

// Route mode, echo cancellation and noise reduction for `route`; the
// caller holds the VQE locks.
void ApplyRouteSettings(OXE_Audio* audio, int32_t route) {
  // Headphones give mode 1, Bluetooth mode 2, and any other route mode 0, including the -1 that
  // RouteInForce returns. Echo cancellation and noise reduction are turned on whichever mode
  // results.
  const uint32_t mode =
      route == OXE_ROUTE_HEADPHONES ? 1 : (route == OXE_ROUTE_BLUETOOTH ? 2 : 0);
  QZ_VQE_SetRouteMode(audio->pstVqeHandle, mode);
  const int32_t aec = QZ_VQE_SetAECStatus(audio->pstVqeHandle, 1);
  const int32_t nr = QZ_VQE_SetNRStatus(audio->pstVqeHandle, 1);
  AUDIO_LOG(OXE_LOG_INFO, "new vqe routeState %d, curRoute %d, aecRet %d, nrRet %d", mode, route,
            aec, nr);
}

// The route the capture chain starts on: the device's, as the route-change
// handler reads it; -1 when the device does not play (the application
// renders) or its route is not one of ours, which gives the default route
// mode.
int32_t RouteInForce(void) {
  int32_t route = -1;
  if (OXE_AudDev_GetPlayRoute(&route) != 0) return -1;
  return route;
}

// Packets carry the chain's capture energy as their audio level.
const OXE_StreamSendLevelSource kLevelSource = {LevelFromEnergy, OXE_Audio_IsEncodingEnabled};

}  // namespace

namespace oxe_engine {

// Enters the up lock before the down lock, and the destructor leaves them in reverse. Code that
// holds only the down lock must not create a VqeLock, since two threads taking the pair in
// opposite orders can block each other for good.
VqeLock::VqeLock(OXE_Audio* audio) : audio_(audio) {
  OXE_OS_CriticalSection_Enter(audio_->hVQEUpLock);
  OXE_OS_CriticalSection_Enter(audio_->hVQEDownLock);
}

VqeLock::~VqeLock() {
  OXE_OS_CriticalSection_Leave(audio_->hVQEDownLock);
  OXE_OS_CriticalSection_Leave(audio_->hVQEUpLock);
}

}  // namespace oxe_engine

// Takes no use, so the returned pointer does not itself keep the instance from being destroyed.
OXE_Audio* OXE_Audio_Get(void) { return g_audio.load(); }

// Builds the instance in dependency order and publishes it near the end. A call made while an
// instance exists returns 0 and changes nothing. Any failure before publication goes through Fail,
// which releases what was made so far.
int32_t OXE_Audio_Create(void) {
  if (g_audio.load() != nullptr) return 0;
  OXE_Audio* audio = new (std::nothrow) OXE_Audio();
  if (audio == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_malloc ERROR");
    return OXE_AUDIO_ERR_CREATE;
  }
  // Defaults are set before the first step that can fail. Gains start at 1.0, and the last-used
  // gains match them, so there is no gain change pending at the first frame.
  audio->uiProcRate.store(OXE_AUDIO_PROC_RATE_DEFAULT);
  audio->fMicGain.store(1.0f);
  audio->fPlayGain.store(1.0f);
  audio->fLastMicGain = 1.0f;
  audio->fLastPlayGain = 1.0f;
  audio->ucUpVqm.store(1);
  audio->ucDownVqm.store(1);
  audio->ucEncoding.store(1);
  if (OXE_AudDev_System_Init(OXE_DEV_CAPTURE_AND_RENDER) != 0) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_AudDev_System_Init ERROR");
    return Fail(audio, OXE_AUDIO_ERR_CREATE);
  }
  audio->hCriticalUp = OXE_OS_CriticalSection_Create();
  if (audio->hCriticalUp == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_OS_CriticalSection_Create up ERROR");
    return Fail(audio, OXE_AUDIO_ERR_CREATE);
  }
  audio->hCriticalDown = OXE_OS_CriticalSection_Create();
  if (audio->hCriticalDown == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_OS_CriticalSection_Create down ERROR");
    return Fail(audio, OXE_AUDIO_ERR_CREATE);
  }
  audio->hUpdateReSample = OXE_OS_CriticalSection_Create();
  if (audio->hUpdateReSample == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_OS_CriticalSection_Create UpdateReSample ERROR");
    return Fail(audio, OXE_AUDIO_ERR_CREATE);
  }
  audio->hDataCallbackLock = OXE_OS_CriticalSection_Create();
  if (audio->hDataCallbackLock == nullptr) return Fail(audio, OXE_AUDIO_ERR_CREATE);
  uint32_t captureRate = 0;
  uint32_t renderRate = 0;
  // Asked only after the device system was initialised. The two rates decide which resamplers are
  // needed, and a failure has its own code, OXE_AUDIO_ERR_DEVFREQ, so the caller can tell it from
  // a failed allocation.
  if (OXE_AudDev_GetCapDevFreq(&captureRate) != 0 || OXE_AudDev_GetRdrDevFreq(&renderRate) != 0) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_AudDev_GetDevFreq ERROR");
    return Fail(audio, OXE_AUDIO_ERR_DEVFREQ);
  }
  audio->uiRecAudioRate.store(captureRate);
  audio->uiPlayRate.store(renderRate);
  const uint32_t procRate = audio->uiProcRate.load();
  AUDIO_LOG(OXE_LOG_INFO,
            "OXE_Audio_CreateHandles, pcm_resample_create proc freq(%d) rec freq(%d) play freq(%d)\n",
            procRate, captureRate, renderRate);
  bool ok = true;
  // Capture is converted from device rate to processing rate, playback the other way round. A
  // direction whose rates already agree gets no resampler: with processing at 16000, a 16000
  // capture device needs none while a 48000 render device does.
  if (captureRate != procRate) CreateResampler(&audio->pCaptureResampler, captureRate, procRate, &ok);
  // Skipped once the capture resampler has failed, since the instance is about to be released
  // anyway.
  if (ok && renderRate != procRate) {
    const int32_t playChannels = 1;
    if (playChannels > kMaxPlayChannels) AUDIO_LOG(OXE_LOG_ERR, "playChannels(%d) is invalid", playChannels);
    CreateResampler(&audio->apPlayResampler[0], procRate, renderRate, &ok);
  }
  if (!ok) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_Audio_CreateHandles ERROR:%d", OXE_AUDIO_ERR_CREATE);
    return Fail(audio, OXE_AUDIO_ERR_CREATE);
  }
  audio->hVQEUpLock = OXE_OS_CriticalSection_Create();
  if (audio->hVQEUpLock == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "creat hVQEUpCriticalSection err.\n");
    return Fail(audio, OXE_AUDIO_ERR_CREATE);
  }
  audio->hVQEDownLock = OXE_OS_CriticalSection_Create();
  if (audio->hVQEDownLock == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "creat hVQEDownCriticalSection err.\n");
    return Fail(audio, OXE_AUDIO_ERR_CREATE);
  }
  // Needs both VQE locks and the processing rate, and so comes after them. It reports nothing
  // back: creation goes on even when the enhancement could not be set up.
  CreateVqe(audio);
  const int32_t clk = OXE_CLK_Monitor_Init(&audio->pstClkComp, captureRate, procRate, OXE_AUDIO_CLK_FRAMES);
  if (clk != 0) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_ClkComp_Init err %d\n", clk);
    return Fail(audio, OXE_AUDIO_ERR_CREATE);
  }
  OXE_DelayMonitor_Init(renderRate, procRate);
  OXE_EnergyQue_Init(&audio->stCaptureEnergy);
  OXE_EnergyQue_Init(&audio->stPlayEnergy);
  HowlingInit(static_cast<int32_t>(procRate));
  AUDIO_LOG(OXE_LOG_INFO, "howling success...proc rate: %d, device rate (cap:%d, rdr:%d)", procRate,
            captureRate, renderRate);
  // 1 only when the session reports an arm64 processor. OXE_Audio_SetVqeAiPath reads it to decide
  // whether a loaded howling model is switched on.
  audio->ucNeon = platform::audio::Session().deviceInfo().cpuType == platform::audio::kCpuTypeArm64 ? 1 : 0;
  // Made after the last step that can fail, which is why Fail has no matching destroy and
  // OXE_Audio_Destory does.
  oxe_engine::OXE_Audio_BgmLockCreate();
  AUDIO_LOG(OXE_LOG_INFO, "machine is bSupportNeon %d", audio->ucNeon);
  // From here other threads can find the instance, so whatever they may touch has to be set up
  // above this line.
  g_audio.store(audio);
  // Goes through InstanceUse like any outside call and would do nothing before the store above. It
  // leaves capture enhancement enabled and playback enhancement disabled.
  OXE_Audio_SetVqeDisable(0, 1);
  // Installed once the instance is published, because both callbacks look it up through g_audio.
  oxe_engine::OXE_StreamSend_SetLevelSource(&kLevelSource);
  return 0;
}

// Unpublishes, waits, then frees, and that order must hold. It must not be called by a thread that
// is inside an InstanceUse: the count could not reach zero and the wait would not end.
int32_t OXE_Audio_Destory(void) {
  AUDIO_LOG(OXE_LOG_INFO, "OXE_Audio_Destory begin.");
  // The exchange gives the pointer to exactly one caller. A second or concurrent call gets null
  // and returns 0 without freeing anything.
  OXE_Audio* audio = g_audio.exchange(nullptr);
  if (audio == nullptr) return 0;
  // Detached before the free. A level request already under way is harmless, as it either holds a
  // use that is waited for below or finds no instance.
  oxe_engine::OXE_StreamSend_SetLevelSource(nullptr);
  WaitUsesEnded();
  DestroyInstance(audio);
  oxe_engine::OXE_Audio_BgmLockDestroy();
  return 0;
}

// Rebuilds what depends on the processing rate, using the rates stored in the instance, so a new
// uiProcRate must be stored before the call. Unlike creation it makes both resamplers even when
// the rates are equal. Failures are logged and the remaining steps still run.
void OXE_Audio_UpdateProcFreqHandles(OXE_Audio* audio) {
  if (audio == nullptr) return;
  const uint32_t procRate = audio->uiProcRate.load();
  const uint32_t captureRate = audio->uiRecAudioRate.load();
  const uint32_t renderRate = audio->uiPlayRate.load();
  AUDIO_LOG(OXE_LOG_INFO,
            "OXE_Audio_UpdateProcFreqHandles, pcm_resample_create proc freq(%d) rec freq(%d) play freq(%d)\n",
            procRate, captureRate, renderRate);
  FreeResampler(&audio->pCaptureResampler);
  CreateResampler(&audio->pCaptureResampler, captureRate, procRate, nullptr);
  // The compensator is tied to the capture and processing rates it was made with, so it is
  // replaced rather than reset.
  OXE_ClkComp_Release(audio->pstClkComp);
  audio->pstClkComp = nullptr;
  const int32_t clk = OXE_CLK_Monitor_Init(&audio->pstClkComp, captureRate, procRate, OXE_AUDIO_CLK_FRAMES);
  if (clk != 0) AUDIO_LOG(OXE_LOG_ERR, "OXE_ClkComp_Init err %d\n", clk);
  FreeResampler(&audio->apPlayResampler[0]);
  CreateResampler(&audio->apPlayResampler[0], procRate, renderRate, nullptr);
  {
    AUDIO_LOG(OXE_LOG_INFO, "Enter Lock!");
    // Keeps both directions out of the enhancement while scenario, rate and music mode change, so
    // neither runs with half of the new settings.
    oxe_engine::VqeLock hold(audio);
    int32_t result = QZ_VQE_SetScenarioType(audio->pstVqeHandle, OXE_AUDIO_VQE_SCENARIO);
    if (result == 0) {
      AUDIO_LOG(OXE_LOG_INFO, "[musicMode %u Scenario %u] successful!", 0u,
                static_cast<uint32_t>(OXE_AUDIO_VQE_SCENARIO));
    } else {
      AUDIO_LOG(OXE_LOG_ERR, "setScenarioType error, sReturn = %d\n", result);
    }
    result = QZ_VQE_Init(audio->pstVqeHandle, QZ_VQE_INIT_CONFIG(procRate, 1, 1));
    if (result == 0) {
      AUDIO_LOG(OXE_LOG_INFO, "qz vqe init success!");
    } else {
      AUDIO_LOG(OXE_LOG_ERR, ". OXE_Audio_UpdateProcFreqHandles, OXE_Vqe_Init ret sReturn %d", result);
    }
    result = QZ_VQE_SetMusicMode(audio->pstVqeHandle, 0);
    if (result == 0) {
      AUDIO_LOG(OXE_LOG_INFO, "qz vqe setMusic Mode success!");
    } else {
      AUDIO_LOG(OXE_LOG_ERR, "qz vqe setMusic Mode failed. ret %d", result);
    }
    AUDIO_LOG(OXE_LOG_INFO, "Leave Lock!");
  }
  // The record rate given to the enhancement must be given again.
  audio->uiRecordRate = 0;
  OXE_DelayMonitor_SetProcRate(0);
}

// Resets the playback path once per start, then starts the output stream. The device is started
// even when there is no instance, and its result is what the caller gets.
int32_t OXE_Audio_StartPlay(void) {
  AUDIO_LOG(OXE_LOG_INFO, "--> OXE_Audio_StartPlay");
  // The use ends before the device is started: nothing held across it.
  {
    InstanceUse use;
    OXE_Audio* audio = use.audio();
    // A repeated start without a stop in between skips the reset, so playback that is already
    // running keeps its resampler and clock state. OXE_Audio_StopPlay clears the flag.
    if (audio != nullptr && audio->ucOutputResetDone.load() == 0) {
      OXE_OS_CriticalSection_Enter(audio->hCriticalUp);
      AUDIO_LOG(OXE_LOG_INFO,
                "--> OXE_Audio_ResetOutputProcess lock aft hCriticalUp bef hCriticalDown");
      // Both directions are held because the clock compensator reset below is also reset by
      // OXE_Audio_StartRecord, and the statistics getter reads it under hCriticalUp.
      OXE_OS_CriticalSection_Enter(audio->hCriticalDown);
      pcm_resample_reinit(audio->apPlayResampler[0]);
      OXE_ClkComp_Reset(audio->pstClkComp);
      // Rich media mode starts on when the engine has no channel sending or listening, and off
      // otherwise. OXE_Audio_EnableRichMedia can change it later.
      audio->bIsRichMeida.store(OXE_EngineRun_NoChannelSendingOrListening() != 0 ? 1 : 0);
      AUDIO_LOG(OXE_LOG_INFO, "richMode %d proceRate %d", audio->bIsRichMeida.load(),
                audio->uiProcRate.load());
      OXE_OS_CriticalSection_Leave(audio->hCriticalDown);
      AUDIO_LOG(OXE_LOG_INFO,
                "<-- OXE_Audio_ResetOutputProcess unlock aft hCriticalDown bef hCriticalUp "
                "bIsRichMeida %d",
                audio->bIsRichMeida.load());
      OXE_OS_CriticalSection_Leave(audio->hCriticalUp);
      audio->ucOutputResetDone.store(1);
    }
  }
  const int32_t result = OXE_AudDev_StartOutputStream();
  AUDIO_LOG(OXE_LOG_INFO, result == 0 ? "<-- OXE_Audio_StartPlay success." : "<-- OXE_Audio_StartPlay fail.");
  return result;
}

int32_t OXE_Audio_StopPlay(void) {
  AUDIO_LOG(OXE_LOG_INFO, "Enter OXE_Audio_StopPlay");
  // The stream is stopped before the flag is cleared. The flag is cleared even if the stop fails,
  // so the next start resets the playback path again.
  const int32_t result = OXE_AudDev_StopOutputStream();
  AUDIO_LOG(OXE_LOG_INFO, result == 0 ? "<-- OXE_Audio_StopPlay success." : "<-- OXE_Audio_StopPlay fail.");
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio != nullptr) audio->ucOutputResetDone.store(0);
  return result;
}

// Clears capture state left from the previous recording, then starts the input stream. There is no
// done flag as there is for play, so the reset runs on each call made while an instance exists.
int32_t OXE_Audio_StartRecord(void) {
  AUDIO_LOG(OXE_LOG_INFO, "OXE_Audio_StartRecord --> Enter");
  // The use ends before the device is started: nothing held across it.
  {
    InstanceUse use;
    OXE_Audio* audio = use.audio();
    if (audio != nullptr) {
      // Read before any lock is entered, so the device is not queried while the processing locks
      // are held.
      const int32_t route = RouteInForce();
      OXE_OS_CriticalSection_Enter(audio->hCriticalUp);
      OXE_OS_CriticalSection_Enter(audio->hCriticalDown);
      {
        oxe_engine::VqeLock hold(audio);
        // Drops audio buffered by the enhancement, so the end of an earlier capture does not leak
        // into the new one. A failure is logged and the start goes on.
        const int32_t result = QZ_VQE_Flush_Cache(audio->pstVqeHandle);
        if (result != 0) {
          AUDIO_LOG(OXE_LOG_ERR, ". OXE_Audio_ResetInputProcess, QZ_VQE_Flush_Cache ret status %d",
                    result);
        }
        // Every capture starts with the echo canceller and the noise
        // reduction on, set for the route in force. A route change sets them
        // too, but none may come: the session posts one only at its first
        // activation in the process, which an application that allows the
        // microphone before it makes the channel causes before the device
        // stream observes the session, and a later call in the process never
        // hears one. Nor is the device's voice-processing unit a canceller to
        // rely on (this platform's cancels nothing): without this, every call
        // over a loudspeaker sends the far talker's voice back.
        ApplyRouteSettings(audio, route);
      }
      // Runs under both direction locks but after the VQE locks were released, as neither the
      // resampler nor the compensator belongs to the enhancement.
      pcm_resample_reinit(audio->pCaptureResampler);
      OXE_ClkComp_Reset(audio->pstClkComp);
      OXE_OS_CriticalSection_Leave(audio->hCriticalDown);
      OXE_OS_CriticalSection_Leave(audio->hCriticalUp);
    }
  }
  const int32_t result = OXE_AudDev_StartInputStream();
  AUDIO_LOG(OXE_LOG_INFO, result == 0 ? "<-- OXE_Audio_StartRecord success." : "<-- OXE_Audio_StartRecord fail.");
  return result;
}

// Touches no instance state: leftovers of this capture are cleared by the next
// OXE_Audio_StartRecord.
int32_t OXE_Audio_StopRecord(void) {
  const int32_t result = OXE_AudDev_StopInputStream();
  AUDIO_LOG(OXE_LOG_INFO, result == 0 ? "<-- OXE_Audio_StopRecord success." : "<-- OXE_Audio_StopRecord fail.");
  return result;
}

// ------------------------------------------------------------- controls ----

int32_t OXE_Audio_SetVqeDisable(uint8_t upDisable, uint8_t downDisable) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio != nullptr) {
    audio->tUpVqeDisable.store(upDisable);
    audio->tDownVqeDisable.store(downDisable);
  }
  return 0;
}

void OXE_Audio_SetUpVqeStatus(int32_t status) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio != nullptr) audio->tUpVqeDisable.store(status == 0 ? 1 : 0);
}

void OXE_Audio_SetDownVqeStatus(int32_t status) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio != nullptr) audio->tDownVqeDisable.store(status == 0 ? 1 : 0);
}

// Reports 1 only if an instance exists and its disable flag is 0. Right after creation this gives
// 1 for up, while the down getter gives 0.
int32_t OXE_AUDIO_GetUpVqeStatus(void) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  return audio != nullptr && audio->tUpVqeDisable.load() == 0 ? 1 : 0;
}

int32_t OXE_AUDIO_GetDownVqeStatus(void) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  return audio != nullptr && audio->tDownVqeDisable.load() == 0 ? 1 : 0;
}

int32_t OXE_Audio_SetVqeVersion(int32_t version) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio != nullptr) audio->uiVqeVersion.store(static_cast<uint32_t>(version));
  return 0;
}

// Any non-zero value is stored as 1. Creation sets the flag to 1, so a choice made before there is
// an instance does not survive.
void OXE_Audio_EnableUpVQM(int32_t on) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio != nullptr) audio->ucUpVqm.store(on != 0 ? 1 : 0);
}

void OXE_Audio_EnableDownVQM(int32_t on) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio != nullptr) audio->ucDownVqm.store(on != 0 ? 1 : 0);
}

int32_t OXE_Audio_IsUpVqmEnabled(void) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  return audio != nullptr ? audio->ucUpVqm.load() : 0;
}

int32_t OXE_Audio_IsDownVqmEnabled(void) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  return audio != nullptr ? audio->ucDownVqm.load() : 0;
}

void OXE_Audio_EnableEncoding(int32_t on) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio != nullptr) audio->ucEncoding.store(on != 0 ? 1 : 0);
}

// Also serves as the second callback of kLevelSource, so it can be called from the sending path
// and must stay cheap and free of waiting.
int32_t OXE_Audio_IsEncodingEnabled(void) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  return audio != nullptr ? audio->ucEncoding.load() : 0;
}

// A fixed answer of 1 that needs no instance; a null out is accepted.
int32_t OXE_Audio_GetDownNRStatus(uint32_t* out) {
  if (out != nullptr) *out = 1;
  return 0;
}

void OXE_Audio_SetVqeTnrStatus(int32_t status) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio == nullptr) return;
  // Guards ucAiNrStatus together with the call it stands for, so two callers cannot leave the
  // remembered value and the enhancement's setting in disagreement.
  OXE_OS_CriticalSection_Enter(audio->hVQEUpLock);
  // An unchanged status is not sent to the enhancement again.
  if (static_cast<uint8_t>(status) != audio->ucAiNrStatus) {
    audio->ucAiNrStatus = static_cast<uint8_t>(status);
    OXE_Vqe_SetAINRStatus(audio->pstVqeHandle, static_cast<uint8_t>(status));
  }
  OXE_OS_CriticalSection_Leave(audio->hVQEUpLock);
}

int32_t OXE_Audio_SetHowlingSupStatus(int32_t status) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio == nullptr) return 0;
  OXE_OS_CriticalSection_Enter(audio->hVQEUpLock);
  // Tested under the lock because creating the handle can fail while the instance still goes live,
  // and such an instance has nothing to switch.
  if (audio->pstVqeHandle != nullptr) {
    OXE_Vqe_SetAiHowlingStatus(audio->pstVqeHandle, static_cast<uint8_t>(status));
  }
  OXE_OS_CriticalSection_Leave(audio->hVQEUpLock);
  return 0;
}

void OXE_Audio_EnableHowlingCheck(int32_t direction, int32_t on) {
  OXE_Howling_SetCheckStatus(direction, on);
  // Direction 1 alone also switches suppression in the enhancement; for other directions just the
  // check status changes.
  if (direction == 1) OXE_Audio_SetHowlingSupStatus(on);
}

void OXE_Audio_EnableVoiceDetect(int32_t on) {
  if (on != 0) {
    InitAndStartVoiceDetect();
  } else {
    StopVoiceDetect();
  }
}

// The argument is a route, not an on/off status. The pair of locks is taken here because
// ApplyRouteSettings expects its caller to hold them.
void OXE_Audio_SetVQEStatus(int32_t route) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio == nullptr) return;
  oxe_engine::VqeLock hold(audio);
  ApplyRouteSettings(audio, route);
}

void OXE_Audio_EnableRichMedia(uint8_t on) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  // The early return spares both locks when nothing would change.
  if (audio == nullptr || audio->bIsRichMeida.load() == on) return;
  // The mode is written under both locks, here and in OXE_Audio_StartPlay, so code holding either
  // one sees a steady value for as long as it holds it.
  OXE_OS_CriticalSection_Enter(audio->hCriticalUp);
  OXE_OS_CriticalSection_Enter(audio->hCriticalDown);
  audio->bIsRichMeida.store(on);
  OXE_OS_CriticalSection_Leave(audio->hCriticalDown);
  OXE_OS_CriticalSection_Leave(audio->hCriticalUp);
  AUDIO_LOG(OXE_LOG_INFO, "richMode %d", on);
}

// The scale is stored as given, without a range check. 1.0 is unity, which is also what the getter
// returns when there is no instance.
void OXE_Audio_SetMicVolumeScale(float scale) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio != nullptr) audio->fMicGain.store(scale);
}

float OXE_Audio_GetMicVolumeScale(void) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  return audio != nullptr ? audio->fMicGain.load() : 1.0f;
}

void OXE_Audio_SetSpeakerVolumeScale(float scale) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio != nullptr) audio->fPlayGain.store(scale);
}

float OXE_Audio_GetSpeakerVolumeScale(void) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  return audio != nullptr ? audio->fPlayGain.load() : 1.0f;
}

// The level is read as 16 bits and widened for the caller. On an error *out is left as it was.
int32_t OXE_Audio_GetInputLevel(int32_t* out) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (out == nullptr || audio == nullptr) return OXE_AUDIO_ERR_ARG;
  int16_t level = 0;
  OXE_PCM_GetLevel(&audio->stCaptureLevel, &level);
  *out = level;
  return 0;
}

int32_t OXE_Audio_GetOutputLevel(int32_t* out) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (out == nullptr || audio == nullptr) return OXE_AUDIO_ERR_ARG;
  int16_t level = 0;
  OXE_PCM_GetLevel(&audio->stPlayLevel, &level);
  *out = level;
  return 0;
}

// Leaves *out untouched on an argument error, and LevelFromEnergy relies on this to fall back to
// 0.
int32_t OXE_Audio_GetUpEnergy(uint8_t* out) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (out == nullptr || audio == nullptr) return OXE_AUDIO_ERR_ARG;
  return OXE_PCM_GetEnergyNorm(&audio->stCaptureEnergy, out);
}

void OXE_Audio_UpEnergyNorm(const int16_t* samples, int32_t count) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio == nullptr || samples == nullptr) return;
  PCM_EnergyNorm(samples, &audio->stCaptureEnergy, count);
}

int32_t OXE_Audio_GetProcRate(uint32_t* out) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (out == nullptr || audio == nullptr) return OXE_AUDIO_ERR_ARG;
  *out = audio->uiProcRate.load();
  return 0;
}

// For callers that want a plain value: the default is filled in first and survives when
// OXE_Audio_GetProcRate fails for lack of an instance.
int32_t OXE_Audio_GetProcessRate(void) {
  uint32_t rate = OXE_AUDIO_PROC_RATE_DEFAULT;
  OXE_Audio_GetProcRate(&rate);
  return static_cast<int32_t>(rate);
}

// Copies the clock compensator's counters as one consistent snapshot. The structure is written
// only once both the compensator and its monitor are known to exist, so on an error the caller's
// data is unchanged.
int32_t OXE_Audio_GetClkBufStatistics(OXE_ClkBufStatistics* out) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio == nullptr || out == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_Audio_GetClkBufStatistics failed, Audio Handle is NULL");
    return OXE_AUDIO_ERR_ARG;
  }
  // Keeps a start of play or record from resetting the compensator during the copy. The monitor's
  // own lock is taken inside this one, never the other way round here.
  OXE_OS_CriticalSection_Enter(audio->hCriticalUp);
  OXE_ClkComp* clk = audio->pstClkComp;
  int32_t result = 0;
  if (clk == nullptr) {
    AUDIO_LOG(OXE_LOG_INFO, "OXE_Audio_GetClkBufStatistics failed, pstClkComp is NULL");
    result = OXE_AUDIO_ERR_ARG;
  } else if (clk->pstMonitor == nullptr) {
    AUDIO_LOG(OXE_LOG_INFO, "OXE_Audio_GetClkBufStatistics failed, psClkMonitor is NULL");
    result = OXE_AUDIO_ERR_ARG;
  } else {
    memset(out, 0, sizeof(*out));
    OXE_ClkCompMonitor* m = clk->pstMonitor;
    OXE_OS_CriticalSection_Enter(m->hLock);
    out->uiCurrentMs = m->uiCurrentMs;
    out->uiMaxMs = m->uiMaxMs;
    out->uiRecordingLatency = m->uiRecording;
    out->uiPlaybackLatency = m->uiPlayback;
    out->uiMaxTarget = m->uiMaxTarget;
    out->uiWrites = m->uiWrites;
    out->uiReads = m->uiReads;
    out->uiOverflows = m->uiOverflows;
    out->uiUnderflows = m->uiUnderflows;
    out->uiAdjustments = m->uiAdjustments;
    out->iLargestAdjust = m->iLargestAdjust;
    out->iSmallestAdjust = m->iSmallestAdjust;
    out->iSumAdjust = m->iSumAdjust;
    out->uiSecondAdjustments = m->uiSecondAdjustments;
    // Reading has a side effect: this flag is raised in the monitor under its lock, so an
    // additional caller is not a passive observer.
    m->ucResetMaxima = 1;
    OXE_OS_CriticalSection_Leave(m->hLock);
    out->uiHowlingSpectrumCount = 0;
  }
  OXE_OS_CriticalSection_Leave(audio->hCriticalUp);
  return result;
}

// Checks the path and logs it; no file is opened and nothing is kept in the instance.
int32_t OXE_Audio_SetQzVqmPath(const char* path, int32_t dataType) {
  if (path == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_Audio_SetQzVqmPath aiPath is NULL");
    return -1;
  }
  // The scan is bounded, so an unterminated path is not read past the limit. A result equal to the
  // limit means no terminator was found, and the longest accepted path is OXE_AUDIO_PATH_LEN - 1
  // characters.
  const size_t length = strnlen(path, OXE_AUDIO_PATH_LEN);
  if (length >= OXE_AUDIO_PATH_LEN) {
    AUDIO_LOG(OXE_LOG_ERR, "OXE_Audio_SetQzVqmPath len err %d", static_cast<int32_t>(length));
    return -1;
  }
  AUDIO_LOG(OXE_LOG_INFO, " -> inAiPath=%s, dataType=%d", path, dataType);
  AUDIO_LOG(OXE_LOG_INFO, "<- success out");
  return 0;
}

// Reads a whole model file into memory and hands it to the enhancement. Returns -1 for a null
// path, a missing handle, or a file that cannot be opened, sized or read in full; otherwise the
// result of the load.
int32_t OXE_Audio_SetVqeAiPath(const char* path, int32_t dataType) {
  AUDIO_LOG(OXE_LOG_INFO, "dataType=%d", dataType);
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (path == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "inAiPath is NULL");
    return -1;
  }
  if (audio == nullptr || audio->pstVqeHandle == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "pstAudio->pstVqeHandle is NULL !");
    return -1;
  }
  if (dataType >= kVqmPathTypeFirst && dataType <= kVqmPathTypeLast) {
    OXE_Audio_SetQzVqmPath(path, dataType);
    return 0;
  }
  char copy[OXE_AUDIO_PATH_LEN];
  if (OXE_OS_StrCpy(copy, sizeof(copy), path) != 0) {
    AUDIO_LOG(OXE_LOG_ERR, "strcpy_s error !");
    return -1;
  }
  FILE* file = fopen(copy, "rb");
  if (file == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "filepath is error !");
    return -1;
  }
  // Stays -1 if the seek fails, and ftell also gives -1 on failure, so the single test below
  // covers both along with an empty file. That test also rewinds the file for reading.
  long size = -1;
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  if (size <= 0 || fseek(file, 0, SEEK_SET) != 0) {
    fclose(file);
    AUDIO_LOG(OXE_LOG_ERR, "filesize is error !");
    return -1;
  }
  uint8_t* buffer = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
  if (buffer == nullptr) {
    fclose(file);
    AUDIO_LOG(OXE_LOG_ERR, "malloc  error !");
    return -1;
  }
  const size_t read = fread(buffer, 1, static_cast<size_t>(size), file);
  fclose(file);
  AUDIO_LOG(OXE_LOG_INFO, "inAiPath=%s, dataType=%d, fileSize=%d", copy, dataType, static_cast<int32_t>(size));
  int32_t result = -1;
  // A short read leaves result at -1, so a truncated model does not reach the enhancement and the
  // call ends through the error log.
  if (read == static_cast<size_t>(size)) {
    // Taken after the file has been read, so slow storage does not hold up either audio direction.
    // The lock ends with this block.
    oxe_engine::VqeLock hold(audio);
    QZ_VQE_AIParams params;
    memset(&params, 0, sizeof(params));
    params.aiType = static_cast<int16_t>(dataType);
    params.buffer = buffer;
    params.buffLen = static_cast<int32_t>(size);
    result = QZ_VQE_LoadAIParams(audio->pstVqeHandle, &params);
  }
  if (result != 0) {
    AUDIO_LOG(OXE_LOG_ERR, "error is %d!", result);
  } else if (dataType == kAiHowlingType && audio->ucNeon != 0) {
    SetAiHowling(1);
    // Enters hVQEUpLock itself, after the VqeLock above has been released. Its own InstanceUse
    // nests inside the one held here.
    OXE_Audio_SetHowlingSupStatus(1);
    AUDIO_LOG(OXE_LOG_INFO, "OXE_VQE_SETPARAMS_HOWLING success ");
  } else {
    AUDIO_LOG(OXE_LOG_INFO, "not enable aihowlingdetect ");
  }
  delete[] buffer;
  return result;
}

int32_t OXE_Audio_SetVqeParamPath(void) { return 0; }

// Sets or clears the tap at one position. A null cfg wipes the stored format and frees the
// resampler, while the callback is stored as given in either case, so removing a tap takes null
// for both.
void OXE_Audio_Set_Data_CallBack(int32_t position, const OXE_AudioDataCallbackCfg* cfg,
                                 OXE_AudioDataCallback callback) {
  InstanceUse use;
  OXE_Audio* audio = use.audio();
  if (audio == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "g_pstAudio is null.");
    return;
  }
  if (position < 0 || position >= OXE_AUDIO_DATA_CALLBACKS) return;
  // Format, resampler and callback change together under this lock, so a reader that holds it
  // cannot pair a new callback with an old format.
  OXE_OS_CriticalSection_Enter(audio->hDataCallbackLock);
  OXE_AudioDataCallbackCfg& stored = audio->astDataCfg[position];
  if (cfg != nullptr) {
    // A resampler built for another rate is useless. Going from 48000 to 16000 frees it, the same
    // rate again keeps it, and a stored rate of 0 means that no format was set before.
    if (stored.iSampleRate != 0 && stored.iSampleRate != cfg->iSampleRate) {
      FreeResampler(&audio->apDataResampler[position]);
    }
    stored = *cfg;
  } else {
    memset(&stored, 0, sizeof(stored));
    FreeResampler(&audio->apDataResampler[position]);
  }
  audio->apfnDataCallback[position] = callback;
  OXE_OS_CriticalSection_Leave(audio->hDataCallbackLock);
  AUDIO_LOG(OXE_LOG_INFO, "enPos=%d", position);
}

// Block sizes are fixed at 10 ms, so OXE_Audio_ApplyResample must be given inRate / 100 samples
// and room for outRate / 100: 160 in and 480 out for 16000 to 48000.
int32_t OXE_Audio_OpenResample(int32_t inRate, int32_t outRate, void** handle) {
  return pcm_resample_create(inRate, outRate, inRate / 100, outRate / 100, handle);
}

int32_t OXE_Audio_ApplyResample(void* handle, const int16_t* in, int16_t* out) {
  return pcm_resample_apply(in, out, handle);
}

void OXE_Audio_ReinitResample(void* handle) { pcm_resample_reinit(handle); }

// count is samples per channel, so dest needs room for 2 * count. Left {1, 2} and right {3, 4}
// with count 2 give {1, 3, 2, 4}. A null pointer leaves dest untouched.
void OXE_Audio_Interleave(int16_t* dest, const int16_t* left, const int16_t* right, int32_t count) {
  if (dest == nullptr || left == nullptr || right == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    dest[2 * i] = left[i];
    dest[2 * i + 1] = right[i];
  }
}

// Passes the enhancement's notifications on to the engine. It touches no instance state and so
// takes no use. A missing value is logged as an error for the types that copy one, while an
// unknown type is just noted.
void OXE_VQE_NotifyCallBackProc(const OXE_VqeNotify* notify) {
  if (notify == nullptr) {
    AUDIO_LOG(OXE_LOG_ERR, "pstParams null");
    return;
  }
  int32_t result = 0;
  switch (notify->type) {
    case OXE_VQE_NOTIFY_AEC_DELAY:
      if (notify->value == nullptr) {
        result = -1;
      } else {
        int16_t delay = 0;
        // Copied rather than read through a cast pointer, so the value needs no particular type or
        // alignment.
        memcpy(&delay, notify->value, sizeof(delay));
        OXE_EngineLinks_Get()->pfnVqmSetAecDelay(delay);
      }
      break;
    case OXE_VQE_NOTIFY_HOWLING:
      // The pointer is passed on without a null test here, unlike in the other cases.
      NotifyHowlingUp(notify->value);
      break;
    case OXE_VQE_NOTIFY_AGC_REPORT:
      if (notify->value == nullptr) {
        result = -1;
      } else {
        uint8_t report[kAgcReportBytes];
        // The engine is given a local copy, valid only during the call; a receiver that needs the
        // report later must copy it.
        memcpy(report, notify->value, sizeof(report));
        OXE_EngineLinks_Get()->pfnNotify(kNotifyAgcReport, report);
      }
      break;
    case OXE_VQE_NOTIFY_HEADSET:
      if (notify->value == nullptr) {
        result = -1;
      } else {
        int16_t mode = 0;
        memcpy(&mode, notify->value, sizeof(mode));
        OXE_EngineLinks_Get()->pfnVqmSetHeadSetMode(mode);
      }
      break;
    default:
      AUDIO_LOG(OXE_LOG_INFO, "pstParams->notifyCallBackType %d, pFun NULL", static_cast<int32_t>(notify->type));
      return;
  }
  if (result != 0) {
    AUDIO_LOG(OXE_LOG_ERR, "pFun Err, pstParams->notifyCallBackType %d", static_cast<int32_t>(notify->type));
  }
}

// The enhancement's log sink, set by QZ_VQE_LogConfig. The level is printed as a number and each
// line goes out at info level, so the engine's own level filter does not tell enhancement errors
// from its chatter.
void OXE_Audio_LogOutPut(uint32_t level, const char* line) {
  AUDIO_LOG(OXE_LOG_INFO, "VQE TEST %d %s", static_cast<int32_t>(level), line != nullptr ? line : "");
}
