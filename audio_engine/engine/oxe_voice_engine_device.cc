// The engine's entries on the engine as a whole: the capture and render
// entries the device layer (or the application in external mode) calls every
// 10 ms, device parameters and routes, volumes and levels, the switches of the
// processing chain and the voice enhancement, play-data and audio-data
// callbacks, and background music.
#include <string.h>

#include <atomic>

#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/device/oxe_audio_device_core_audio.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

constexpr int32_t kMaxRoute = 5;
constexpr int32_t kMaxSpeakerLevel = 100;
constexpr int32_t kDeviceVolumeFull = 255;
constexpr float kDeviceMaxScale = 10.0f;
constexpr uint32_t kExtCaptureLogEvery = 1000;
constexpr uint32_t kDeviceSlowCallMs = 500;
constexpr int32_t kMaxTnr = 4;
constexpr int32_t kPlayDataKindRender = 0;
constexpr int32_t kDevicePlayDataKindExternal = 1;
constexpr int32_t kPlayDataKindOther = 2;
constexpr int32_t kBgmRateLow = 16000;
constexpr int32_t kBgmRateHigh = 48000;

#define DEV_LOG(level, function, ...) OXE_LOG_FN(OXE_LOG_MEDIAENGINE, (level), (function), __VA_ARGS__)
#define FAIL(code, function, text) OXE_Engine_ReportError((code), (function), (text))

std::atomic<uint32_t> g_extCaptureCount{0};

bool DeviceInited() { return OXE_Engine_GetState() == OXE_STATE_INITED; }

bool DeviceRate(int32_t rate) {
  return rate == 8000 || rate == 16000 || rate == 44100 || rate == 48000;
}

bool DeviceScaleInRange(float value) { return value >= 0.0f && value <= kDeviceMaxScale; }

}  // namespace

void OXE_VoiceEngine_ClearExternalCaptureCount(void) { g_extCaptureCount.store(0); }
uint32_t OXE_VoiceEngine_GetExternalCaptureCount(void) { return g_extCaptureCount.load(); }

// ---------------------------------------------------- capture and render ----

int32_t OXE_PutCaptureFrame(OXE_AudioFrame* frame) {
  if (frame == nullptr || !DeviceInited() || frame->psData == nullptr) return -1;
  if (!DeviceRate(frame->iSampleRate)) return -1;
  // Exactly 10 ms of 16-bit mono: the engine's resamplers read that many
  // samples whatever the length says.
  if (frame->iLength != (frame->iSampleRate & 0xFFFF) / 50) return -1;
  return OXE_EngineRun_PutFrame(frame) == 0 ? 0 : -1;
}

int32_t OXE_GetRenderFrame(OXE_AudioFrame* frame) {
  if (frame == nullptr || !DeviceInited() || frame->psData == nullptr || !DeviceRate(frame->iSampleRate)) {
    return -1;
  }
  return OXE_EngineRun_GetFrame_New(frame);
}

int32_t OXE_External_Recording_SendData(const int16_t* data, int32_t sampleRate,
                                        int64_t captureTimeMs, int32_t samples) {
  static const char kName[] = "OXE_External_Recording_SendData";
  int32_t code = 0;
  const char* text = nullptr;
  if (!DeviceInited()) {
    code = OXE_ERR_UNINITIALIZE;
    text = "OXE_External_Recording_SendData---OXE UnInitialize";
  } else if (data == nullptr) {
    code = OXE_ERR_INVALPARAM;
    text = "OXE_External_Recording_SendData, INVALID PARAM";
  } else if (OXE_AudDev_IsExtCapture() == 0) {
    code = OXE_ERR_UNINITIALIZE;
    text = "OXE_External_Recording_SendData---not External capture";
  } else if (OXE_AudDev_IsCapRunning() == 0) {
    code = OXE_ERR_UNINITIALIZE;
    text = "OXE_External_Recording_SendData---capture is not running";
  }
  if (code != 0) {
    g_extCaptureCount.store(0);
    return FAIL(code, kName, text);
  }
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = const_cast<int16_t*>(data);
  frame.iLength = samples * 2;
  frame.iSampleRate = sampleRate;
  frame.iBitsPerSample = 16;
  frame.iChannels = 1;
  frame.llCaptureTime = captureTimeMs;
  const uint32_t count = g_extCaptureCount.fetch_add(1) + 1;
  if (count % kExtCaptureLogEvery == 0) {
    OXE_LOG_FN(OXE_LOG_AUDEV, OXE_LOG_INFO, kName, "Ext Capture Times %u", count);
  }
  if (OXE_PutCaptureFrame(&frame) != 0) return -1;
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_StartCapture(void) {
  static const char kName[] = "OXE_StartCapture";
  DEV_LOG(OXE_LOG_API, kName, "--> OXE_StartCapture");
  DEV_LOG(OXE_LOG_API, kName, "--> OXE_iOS_ReCreateAudioUnitWithInput");
  if (OXE_iOS_ReCreateAudioUnitWithInput(0) != 0) {
    DEV_LOG(OXE_LOG_API, kName, "OXE_iOS_ReCreateAudioUnitWithInput failed");
    return -1;
  }
  g_extCaptureCount.store(0);
  return 0;
}

int32_t OXE_SetAudioDeviceParams(const OXE_AudioDeviceParams* params) {
  static const char kName[] = "OXE_SetAudioDeviceParams";
  DEV_LOG(OXE_LOG_INFO, kName, "Call beg: OXE_SetAudioDeviceParams()");
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetAudioDeviceParams---OXE UnInitialize");
  if (params == nullptr) {
    return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetAudioDeviceParams---invalid input param");
  }
  DEV_LOG(OXE_LOG_INFO, kName,
          "--> OXE_SetAudioDeviceParams device dir(%d),bEnableExternal(%d),iSampleRate(%d), iChannels(%d)",
          params->uiDevDir, params->bEnableExternal, params->uiSampleRate, params->uiChannels);
  OXE_OS_CriticalSection* init = OXE_Engine_GetInitLock();
  OXE_OS_CriticalSection_Enter(init);
  const int32_t result = OXE_Audio_SetDeviceParams(params);
  OXE_OS_CriticalSection_Leave(init);
  if (result != 0) {
    FAIL(result, kName, "OXE_SetAudioDeviceParams, OXE_Audio_SetDeviceParams");
    return result;
  }
  DEV_LOG(OXE_LOG_INFO, kName, "Call end: OXE_SetAudioDeviceParams");
  return 0;
}

int32_t OXE_RegPlayDataCallBack(int32_t type, OXE_PlayDataCallBackFunc callback, void* user) {
  static const char kName[] = "OXE_RegPlayDataCallBack";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_RegPlayDataCallBack, callback type(%d) pCallBack()", type);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_RegPlayDataCallBack---OXE UnInitialize");
  if (type == kPlayDataKindRender || type == kPlayDataKindOther ||
      (type == kDevicePlayDataKindExternal && OXE_AudDev_IsExtRender() != 0)) {
    OXE_EngineRun_SetPlayDataCallBack(type, callback, user);
  }
  return 0;
}

int32_t OXE_EnableMicCheck(int32_t enable) {
  static const char kName[] = "OXE_EnableMicCheck";
  DEV_LOG(OXE_LOG_INFO, kName, "OXE_EnableMicCheck enter. Enable=%d", enable);
  OXE_Conf_SetMicCheck(enable == 1 ? 1 : 0);
  if (enable == 1) {
    OXE_EngineRun_StartProcessThread();
    int32_t result = OXE_Audio_StartRecord();
    if (result == 0) {
      DEV_LOG(OXE_LOG_INFO, kName, "OXE_EnableMicCheck Call OXE_Audio_StartRecord success");
    } else {
      DEV_LOG(OXE_LOG_ERR_KEY, kName, "OXE_EnableMicCheck Call OXE_Audio_StartRecord failed! ret=%d", result);
    }
    result = OXE_Audio_StartPlay();
    if (result == 0) {
      DEV_LOG(OXE_LOG_INFO, kName, "OXE_EnableMicCheck Call OXE_Audio_StartPlay success");
    } else {
      DEV_LOG(OXE_LOG_ERR_KEY, kName, "OXE_EnableMicCheck Call OXE_Audio_StartPlay failed! ret=%d", result);
    }
  } else {
    if (OXE_EngineRun_CheckToStopRecord() == 1) {
      DEV_LOG(OXE_LOG_INFO, kName, "OXE_EnableMicCheck Call OXE_Audio_StopRecord.");
      OXE_Audio_StopRecord();
    } else {
      DEV_LOG(OXE_LOG_INFO, kName, "OXE_EnableMicCheck not stop record. InputDevRecord is running for others.");
    }
    if (OXE_EngineRun_CheckToStopPlay() == 1) {
      DEV_LOG(OXE_LOG_INFO, kName, "OXE_EnableMicCheck Call OXE_Audio_StopPlay.");
      OXE_Audio_StopPlay();
    } else {
      DEV_LOG(OXE_LOG_INFO, kName, "OXE_EnableMicCheck not stop play. OutputDevPlay is running for others.");
    }
    if (OXE_EngineRun_CheckToStopProcess() == 1) OXE_EngineRun_StopProcessThread();
  }
  DEV_LOG(OXE_LOG_INFO, kName, "OXE_EnableMicCheck leave");
  return 0;
}

// --------------------------------------------------------------- routes ----

int32_t OXE_SetAudioRoute(int32_t route) {
  static const char kName[] = "OXE_SetAudioRoute";
  DEV_LOG(OXE_LOG_API, kName, "--> OXE_SetAudioRoute(RouteMode = %d)", route);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetAudioRoute---OXE UnInitialize");
  if (route < 0 || route > kMaxRoute) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetAudioRoute---INVALID PARAM");
  if (OXE_AudDev_IsExtRender() != 0) {
    DEV_LOG(OXE_LOG_INFO, kName, "OXE_SetAudioRoute---External render");
    return 0;
  }
  const int32_t result = OXE_AudDev_SetAudioRoute(route);
  if (result != 0) {
    // The I/O unit carries the override out and still answers "not
    // supported": the error is told, the entry succeeds.
    FAIL(result, kName, "OXE_SetAudioRoute---OXE_AudDev_SetAudioRoute");
  }
  DEV_LOG(OXE_LOG_API, kName, "<-- OXE_SetAudioRoute");
  return 0;
}

int32_t OXE_SetAudioDefaultRoute(int32_t route) {
  static const char kName[] = "OXE_SetAudioDefaultRoute";
  DEV_LOG(OXE_LOG_API, kName, "--> OXE_SetAudioDefaultRoute(RouteMode = %d)", route);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetAudioDefaultRoute---OXE UnInitialize");
  if (route < 0 || route > kMaxRoute) {
    return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetAudioDefaultRoute---INVALID PARAM");
  }
  if (OXE_AudDev_IsExtRender() != 0) {
    DEV_LOG(OXE_LOG_INFO, kName, "OXE_SetAudioDefaultRoute---External AudioDevice");
    return 0;
  }
  if (OXE_AudDev_SetAudioDefaultRoute(route) != 0) {
    FAIL(OXE_AUDDEV_ERR_STREAM, kName, "OXE_SetAudioDefaultRoute---OXE_AudDev_SetAudioDefaultRoute");
  }
  return 0;
}

int32_t OXE_GetAudioRoute(int32_t* route) {
  static const char kName[] = "OXE_GetAudioRoute";
  DEV_LOG(OXE_LOG_API, kName, "--> OXE_GetAudioRoute()");
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetAudioRoute---OXE UnInitialize");
  if (route == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetAudioRoute---INVALID PARAM");
  if (OXE_AudDev_IsExtRender() != 0) {
    DEV_LOG(OXE_LOG_INFO, kName, "OXE_GetAudioRoute---External Render");
    return 0;
  }
  if (OXE_AudDev_GetAudioRoute(route) != 0) {
    FAIL(OXE_AUDDEV_ERR_STREAM, kName, "OXE_GetAudioRoute---OXE_AudDev_GetAudioRoute failed");
  }
  DEV_LOG(OXE_LOG_API, kName, "<-- OXE_GetAudioRoute(piRouteMode = %d)", *route);
  return 0;
}

int32_t OXE_SetEnableAudioRouteManager(int32_t enable) {
  static const char kName[] = "OXE_SetEnableAudioRouteManager";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_SetEnableAudioRouteManager(enbale = %d)", enable);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetEnableAudioRouteManager---OXE UnInitialize");
  if (OXE_AudDev_IsExtRender() != 0) {
    DEV_LOG(OXE_LOG_INFO, kName, "OXE_SetEnableAudioRouteManager---External render");
  } else {
    DEV_LOG(OXE_LOG_INFO, kName, "OXE_SetEnableAudioRouteManager only support android mobile platform");
    DEV_LOG(OXE_LOG_INFO, kName, "<-- OXE_SetEnableAudioRouteManager, iRet=%d", 0);
  }
  return 0;
}

int32_t OXE_SetRouteMode(int32_t mode) {
  static const char kName[] = "OXE_SetRouteMode";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_SetRouteMode(mode = %d)", mode);
  DEV_LOG(OXE_LOG_INFO, kName, "<-- OXE_SetRouteMode, iRet=%d", 0);
  return 0;
}

int32_t OXE_SetCategoryByOXE(int32_t on) {
  static const char kName[] = "OXE_SetCategoryByOXE";
  DEV_LOG(OXE_LOG_INFO, kName, "--> setByOXE = %d", on);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetCategoryByOXE---OXE UnInitialize");
  OXE_iOS_SetCategoryByEngine(on != 0 ? 1 : 0);
  return 0;
}

int32_t OXE_SetDealInterruptByOXE(int32_t on) {
  static const char kName[] = "OXE_SetDealInterruptByOXE";
  DEV_LOG(OXE_LOG_INFO, kName, "--> dealByOXE = %d", on);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetDealInterruptByOXE---OXE UnInitialize");
  OXE_iOS_SetDealInterruptByEngine(on != 0 ? 1 : 0);
  return 0;
}

// -------------------------------------------------- volumes and levels ----

int32_t OXE_SetSpeakerVolume(int32_t level) {
  static const char kName[] = "OXE_SetSpeakerVolume";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_SetSpeakerVolume(ucLevel = %d)", level);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetSpeakerVolume---OXE UnInitialize");
  if (level < 0 || level > kMaxSpeakerLevel) {
    return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetSpeakerVolume---INVALID PARAM");
  }
  if (OXE_AudDev_IsExtRender() != 0) {
    DEV_LOG(OXE_LOG_INFO, kName, "OXE_SetSpeakerVolume---External render");
    return 0;
  }
  if (OXE_AudDev_SetSpeakerVolume(level * kDeviceVolumeFull / kMaxSpeakerLevel) != 0) {
    FAIL(OXE_AUDDEV_ERR_STREAM, kName, "OXE_SetSpeakerVolume---OXE_SetSpeakerVolume");
  }
  return 0;
}

int32_t OXE_SetMicVolumeScale(float level) {
  static const char kName[] = "OXE_SetMicVolumeScale";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_SetMicVolumeScale(fLevel = %f)", static_cast<double>(level));
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetMicVolumeScale---OXE UnInitialize");
  if (!DeviceScaleInRange(level)) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetMicVolumeScale---INVALID PARAM");
  OXE_EngineLinks_Get()->pfnOpsReportMicVolumeScale(level);
  OXE_Audio_SetMicVolumeScale(level);
  return 0;
}

int32_t OXE_GetMicVolumeScale(float* level) {
  static const char kName[] = "OXE_GetMicVolumeScale";
  const uint32_t start = OXE_OS_GetTickMs();
  DEV_LOG(OXE_LOG_DETAIL, kName, "--> ()");
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (level == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "INVALID PARAM");
  *level = OXE_Audio_GetMicVolumeScale();
  const uint32_t cost = OXE_GetCostTime(start);
  if (cost > kDeviceSlowCallMs) {
    DEV_LOG(OXE_LOG_INFO, kName, "<-- (pfLevel = %d) , costTime %dms", static_cast<int32_t>(*level),
            static_cast<int32_t>(cost));
  }
  return 0;
}

int32_t OXE_SetSpeakerVolumeScale(float level) {
  static const char kName[] = "OXE_SetSpeakerVolumeScale";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_SetSpeakerVolumeScale(fLevel = %f)", static_cast<double>(level));
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetSpeakerVolumeScale---OXE UnInitialize");
  if (!DeviceScaleInRange(level)) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetSpeakerVolumeScale---INVALID PARAM");
  OXE_Audio_SetSpeakerVolumeScale(level);
  return 0;
}

int32_t OXE_GetSpeakerVolumeScale(float* level) {
  static const char kName[] = "OXE_GetSpeakerVolumeScale";
  DEV_LOG(OXE_LOG_DETAIL, kName, "--> ()");
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (level == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "INVALID PARAM");
  *level = OXE_Audio_GetSpeakerVolumeScale();
  DEV_LOG(OXE_LOG_DETAIL, kName, "<-- (pfLevel = %f)", static_cast<double>(*level));
  return 0;
}

int32_t OXE_GetInputLevel(int32_t* level) {
  static const char kName[] = "OXE_GetInputLevel";
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetInputLevel---OXE UnInitialize");
  if (level == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetInputLevel---INVALID PARAM");
  OXE_Audio_GetInputLevel(level);
  return 0;
}

int32_t OXE_GetOutputLevel(int32_t* level) {
  static const char kName[] = "OXE_GetOutputLevel";
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetOutputLevel---OXE UnInitialize");
  if (level == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetOutputLevel---INVALID PARAM");
  OXE_Audio_GetOutputLevel(level);
  return 0;
}

int32_t OXE_GetRecAndPlayStats(OXE_ClkBufStatistics* stats) {
  static const char kName[] = "OXE_GetRecAndPlayStats";
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetRecAndPlayStats---OXE UnInitialize");
  if (stats == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetRecAndPlayStats---INVALID PARAM");
  if (OXE_Audio_GetClkBufStatistics(stats) != 0) {
    FAIL(OXE_AUDIO_ERR_ARG, kName, "OXE_GetRecAndPlayStats, OXE_Audio_GetClkBufStatistics failed ");
  }
  stats->uiCaptureCount =
      OXE_AudDev_IsExtCapture() != 0 ? g_extCaptureCount.load() : OXE_AudDev_GetCaptureTimes();
  stats->uiRenderCount =
      OXE_AudDev_IsExtRender() != 0 ? OXE_EngineRun_GetExtRenderCount() : OXE_AudDev_GetRenderTimes();
  return 0;
}

// ------------------------------------------- chain and enhancement switches ----

int32_t OXE_EnableEncoding(int32_t enable) {
  static const char kName[] = "OXE_EnableEncoding";
  DEV_LOG(OXE_LOG_INFO, kName, "Call beg: OXE_EnableEncoding, bEnable=%d", enable);
  if (OXE_Engine_GetState() == OXE_STATE_UNINIT) {
    return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_EnableEncoding, OXE UnInitialize");
  }
  OXE_OS_CriticalSection* init = OXE_Engine_GetInitLock();
  OXE_OS_CriticalSection_Enter(init);
  OXE_Audio_EnableEncoding(enable);
  OXE_EngineRun_SetEncodingEnabled(enable != 0 ? 1 : 0);
  OXE_OS_CriticalSection_Leave(init);
  DEV_LOG(OXE_LOG_INFO, kName, "Call end OXE_EnableEncoding");
  return 0;
}

int32_t OXE_SetUpVqeStatus(int32_t status, const OXE_UpVqeParam* param) {
  static const char kName[] = "OXE_SetUpVqeStatus";
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  DEV_LOG(OXE_LOG_API, kName, "<-- upVqeEnable=%d, tnr=%d, hc=%d", status,
          param != nullptr ? param->iTnr : 0, param != nullptr ? param->iHc : 0);
  OXE_Audio_SetUpVqeStatus(status);
  return 0;
}

int32_t OXE_GetUpVqeStatus(uint8_t* enable, const OXE_UpVqeParam* param) {
  static const char kName[] = "OXE_GetUpVqeStatus";
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (enable == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "pEnable, INVALID PARAM");
  if (param == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "param, INVALID PARAM");
  *enable = static_cast<uint8_t>(OXE_AUDIO_GetUpVqeStatus());
  DEV_LOG(OXE_LOG_INFO, kName, "<-- OXE_GetUpVqeStatus upVqeEnable=%d, tnr=%d, hc=%d", *enable,
          param->iTnr, param->iHc);
  return 0;
}

int32_t OXE_SetDownVqeStatus(int32_t status, uint64_t anrAgc) {
  static const char kName[] = "OXE_SetDownVqeStatus";
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetDownVqeStatus---OXE UnInitialize");
  DEV_LOG(OXE_LOG_API, kName, "<-- OXE_SetDownVqeStatus downVqeEnable = %d, anr = %d, agc = %d", status,
          static_cast<int32_t>(anrAgc & 0xFFFFFFFFu), static_cast<int32_t>(anrAgc >> 32));
  DEV_LOG(OXE_LOG_INFO, kName, "not support to set down vqe status!");
  OXE_Audio_SetDownVqeStatus(status);
  return 0;
}

int32_t OXE_GetdownVqeStatus(uint8_t* enable, uint32_t* pair) {
  static const char kName[] = "OXE_GetdownVqeStatus";
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetdownVqeStatus, OXE UnInitialize");
  if (enable == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetdownVqeStatus -- pEnable, INVALID PARAM");
  if (pair == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetdownVqeStatus -- param, INVALID PARAM");
  *enable = static_cast<uint8_t>(OXE_AUDIO_GetDownVqeStatus());
  OXE_GetDownNRStatus(&pair[0]);
  OXE_GetDownAGCStatus();
  DEV_LOG(OXE_LOG_INFO, kName, "<-- OXE_GetdownVqeStatus downVqeEnable = %d, anr = %d, agc = %d", *enable,
          static_cast<int32_t>(pair[0]), static_cast<int32_t>(pair[1]));
  return 0;
}

int32_t OXE_GetDownNRStatus(uint32_t* status) {
  static const char kName[] = "OXE_GetDownNRStatus";
  DEV_LOG(OXE_LOG_INFO, kName, "Call beg: OXE_GetNRStatus()");
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_GetDownNRStatus, OXE UnInitialize");
  if (status == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_GetDownNRStatus, INVALID PARAM");
  OXE_Audio_GetDownNRStatus(status);
  DEV_LOG(OXE_LOG_INFO, kName, "Call end: OXE_GetDownNRStatus(%d)", static_cast<int32_t>(*status));
  return 0;
}

int32_t OXE_GetDownAGCStatus(void) {
  static const char kName[] = "OXE_GetDownAGCStatus";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_GetDownAGCStatus()");
  DEV_LOG(OXE_LOG_INFO, kName, "<-- OXE_GetDownAGCStatus unsupported, Use system VQE");
  return 0;
}

int32_t OXE_SetVqeVersion(int32_t version) {
  static const char kName[] = "OXE_SetVqeVersion";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_SetVqeVersion(version = %d)", version);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetVqeVersion---OXE UnInitialize");
  DEV_LOG(OXE_LOG_INFO, kName, "<-- OXE_SetVqeVersion(version = %d) not support", version);
  return 0;
}

int32_t OXE_EnableVQM(int32_t direction, int32_t enable) {
  static const char kName[] = "OXE_EnableVQM";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_EnableVQM(iDirection %d bEnable = %d)", direction, enable);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_EnableUpVQM---OXE UnInitialize");
  if (direction != 0) {
    OXE_Audio_EnableUpVQM(enable);
  } else {
    OXE_Audio_EnableDownVQM(enable);
  }
  return 0;
}

int32_t OXE_SetTNRStatus(int32_t status) {
  static const char kName[] = "OXE_SetTNRStatus";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_SetTNRStatus(%d)", status);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_SetTNRStatus---OXE UnInitialize");
  if (status < 0 || status > kMaxTnr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_SetTNRStatus, INVALID PARAM");
  OXE_Audio_SetVqeTnrStatus(status);
  DEV_LOG(OXE_LOG_INFO, kName, "<-- OXE_SetTNRStatus");
  return 0;
}

int32_t OXE_EnableHowlingCheck(int32_t direction, int32_t enable) {
  static const char kName[] = "OXE_EnableHowlingCheck";
  DEV_LOG(OXE_LOG_INFO, kName, "iDirection(%d), iEnable=%d", direction, enable);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_EnableHowlingCheck---OXE UnInitialize");
  OXE_Audio_EnableHowlingCheck(direction, enable);
  return 0;
}

int32_t OXE_EnableVoiceDetect(int32_t enable) {
  static const char kName[] = "OXE_EnableVoiceDetect";
  DEV_LOG(OXE_LOG_INFO, kName, "--> OXE_EnableVoiceDetect(%d)", enable);
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_EnableVoiceDetect, OXE UnInitialize");
  OXE_Audio_EnableVoiceDetect(enable != 0 ? 1 : 0);
  DEV_LOG(OXE_LOG_INFO, kName, "<-- OXE_EnableVoiceDetect");
  return 0;
}

int32_t OXE_VqeSetParamPath(const OXE_VqeParamPath* param) {
  static const char kName[] = "OXE_VqeSetParamPath";
  DEV_LOG(OXE_LOG_API, kName, "-->Call beg: OXE_VqeSetParamPath");
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE_VqeSetParamPath---OXE UnInitialize");
  if (param == nullptr) return FAIL(OXE_ERR_INVALPARAM, kName, "OXE_VqeSetParamPath, INVALID PARAM");
  OXE_OS_CriticalSection* api = OXE_Engine_GetApiLock();
  OXE_OS_CriticalSection_Enter(api);
  int32_t result = 0;
  if (param->iMode == 1) {
    char path[OXE_PATH_LEN];
    const size_t length = strnlen(param->acPath, OXE_PATH_LEN - 1);
    memcpy(path, param->acPath, length);
    path[length] = '\0';
    if (OXE_Audio_SetVqeAiPath(path, param->iDataType) != 0) {
      result = FAIL(1, kName, "OXE_VqeSetParamPath, AI PARAM SET ERROR ");
    } else {
      DEV_LOG(OXE_LOG_INFO, kName, "OXE_VqeSetParamPath setAiPath success !");
    }
  } else {
    DEV_LOG(OXE_LOG_INFO, kName, "OXE_Audio_ReleaseVqeAiParam Release success!");
  }
  OXE_OS_CriticalSection_Leave(api);
  DEV_LOG(OXE_LOG_API, kName, "<--Call End: OXE_VqeSetParamPath");
  return result;
}

// ----------------------------------------- background music, data callbacks ----

int32_t OXE_Open_BGM_Share(void) {
  static const char kName[] = "OXE_Open_BGM_Share";
  DEV_LOG(OXE_LOG_API, kName, "[BGM]open share BGM start");
  OXE_OS_CriticalSection* api = OXE_Engine_GetApiLock();
  OXE_OS_CriticalSection_Enter(api);
  OXE_Audio_StartBgmRemix();
  const int32_t result = OXE_EngineRun_CodecExchangeBgmMode(1);
  if (result != 0) DEV_LOG(OXE_LOG_ERR, kName, "[BGM]codec exchange BGM mode failed with %d.", result);
  OXE_OS_CriticalSection_Leave(api);
  DEV_LOG(OXE_LOG_API, kName, "[BGM]open share BGM end.");
  return result;
}

int32_t OXE_Close_BGM_Share(void) {
  static const char kName[] = "OXE_Close_BGM_Share";
  DEV_LOG(OXE_LOG_API, kName, "[BGM]close share BGM start");
  OXE_OS_CriticalSection* api = OXE_Engine_GetApiLock();
  OXE_OS_CriticalSection_Enter(api);
  OXE_Audio_StopBgmRemix();
  const int32_t result = OXE_EngineRun_CodecExchangeBgmMode(0);
  if (result != 0) {
    DEV_LOG(OXE_LOG_ERR, kName, "[BGM]OXE_Close_BGM_Share, codec exchange BGM mode failed with %d.", result);
  }
  OXE_OS_CriticalSection_Leave(api);
  DEV_LOG(OXE_LOG_API, kName, "[BGM]close share BGM end.");
  return result;
}

int32_t OXE_FeedAudioMixData(OXE_AudioFrame* frame) {
  if (frame == nullptr || frame->psData == nullptr) return -1;
  if ((frame->iSampleRate != kBgmRateHigh && frame->iSampleRate != kBgmRateLow) ||
      frame->iChannels != 1 || frame->iBitsPerSample != 16) {
    return -1;
  }
  // The resampler reads rate / 100 samples whatever the length says: any
  // other length is refused rather than read past.
  if (frame->iLength != 2 * frame->iSampleRate / 100) return -1;
  OXE_Audio_PutBgmCaptureData(frame);
  return 0;
}

int32_t OXE_Register_AudioData_Callback(int32_t position, const OXE_AudioDataFormat* format,
                                        OXE_AudioDataCallbackFunc callback) {
  static const char kName[] = "OXE_Register_AudioData_Callback";
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  if (format == nullptr || callback == nullptr) {
    DEV_LOG(OXE_LOG_INFO, kName, "input param error.");
    return -1;
  }
  DEV_LOG(OXE_LOG_INFO, kName, "enPos=%d, iFrequency=%d, iChannels=%d, iBitPerSample=%d", position,
          format->iFrequency, format->iChannels, format->iBitPerSample);
  if (position == OXE_AUDIO_DATA_PROCESSED || position == OXE_AUDIO_DATA_RAW) {
    OXE_AudioDataCallbackCfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.iSampleRate = format->iFrequency;
    cfg.iSampleFormat = format->iBitPerSample;
    OXE_Audio_Set_Data_CallBack(position, &cfg, callback);
  }
  return 0;
}

int32_t OXE_UnRegister_AudioData_Callback(int32_t position) {
  static const char kName[] = "OXE_UnRegister_AudioData_Callback";
  if (!DeviceInited()) return FAIL(OXE_ERR_UNINITIALIZE, kName, "OXE UnInitialize");
  DEV_LOG(OXE_LOG_INFO, kName, "enter");
  if (position == OXE_AUDIO_DATA_PROCESSED || position == OXE_AUDIO_DATA_RAW) {
    OXE_Audio_Set_Data_CallBack(position, nullptr, nullptr);
  }
  return 0;
}
