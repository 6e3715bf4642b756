// Switching one direction between the device and external mode (the
// application delivers captured frames, or consumes rendered ones through the
// run loop's external render threads): stop that direction's stream, hand the
// device over or take it back, start or end external mode, rebuild the
// chain's rates when the direction's rate changed, and restart the stream.
#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

constexpr uint32_t kDefaultExternalRate = 48000;
constexpr uint32_t kDefaultExternalChannels = 1;

#define PARAMS_LOG(level, ...) OXE_LOG(OXE_LOG_AUDEV, (level), __VA_ARGS__)

uint32_t RateOf(const OXE_AudioDeviceParams* params) {
  return params->uiSampleRate != 0 ? params->uiSampleRate : kDefaultExternalRate;
}

// Under the up then the down lock: takes `rate` as the direction's device rate
// and rebuilds the chain when it changed.
void UpdateRate(bool capture, uint32_t rate) {
  OXE_Audio* audio = OXE_Audio_Get();
  if (audio == nullptr) return;
  OXE_OS_CriticalSection_Enter(audio->hCriticalUp);
  OXE_OS_CriticalSection_Enter(audio->hCriticalDown);
  std::atomic<uint32_t>& stored = capture ? audio->uiRecAudioRate : audio->uiPlayRate;
  if (rate != stored.load()) {
    if (capture) {
      PARAMS_LOG(OXE_LOG_INFO, " set device params update proc freq, samp(%d), rec(%d)", rate,
                 stored.load());
    } else {
      PARAMS_LOG(OXE_LOG_INFO, " set device params update proc freq, samp(%d), play(%d)", rate,
                 stored.load());
    }
    stored.store(rate);
    OXE_Audio_UpdateProcFreqHandles(audio);
  }
  OXE_OS_CriticalSection_Leave(audio->hCriticalDown);
  OXE_OS_CriticalSection_Leave(audio->hCriticalUp);
}

}  // namespace

int32_t OXE_Audio_SetDeviceParams(const OXE_AudioDeviceParams* params) {
  if (params == nullptr) return OXE_AUDIO_ERR_ARG;
  const int32_t extCapture = OXE_AudDev_IsExtCapture();
  const int32_t extRender = OXE_AudDev_IsExtRender();
  PARAMS_LOG(OXE_LOG_INFO,
             " set device params uiDevDir(%d) bEnableExternal(%d) isExtCapture(%d) isExtRender(%d)",
             params->uiDevDir, params->bEnableExternal, extCapture, extRender);
  const int32_t wanted = params->bEnableExternal != 0 ? 1 : 0;
  if (params->uiDevDir == OXE_DEV_RENDER && wanted != extRender) {
    return OXE_Audio_HandleRender(params);
  }
  if (params->uiDevDir == OXE_DEV_CAPTURE && wanted != extCapture) {
    return OXE_Audio_HandleCapture(params);
  }
  return 0;
}

int32_t OXE_Audio_HandleCapture_Enable(const OXE_AudioDeviceParams* /*params*/) {
  if (OXE_AudDev_IsExtRender() != 0) {
    PARAMS_LOG(OXE_LOG_INFO, " set device params: [0, 1] -> [1, 1]");
    OXE_AudDev_Shutdown_Capture();
    OXE_AudDev_Set_CurRender_To_Capture();
  } else {
    PARAMS_LOG(OXE_LOG_INFO, " set device params: [0, 0] -> [1, 0]");
    OXE_AudDev_ClearCaptureState();
    OXE_AudDev_SetExternal(OXE_DEV_CAPTURE);
  }
  return OXE_EngineRun_External_InitCapture();
}

int32_t OXE_Audio_HandleCapture_Disable(void) {
  if (OXE_AudDev_IsExtRender() == 0) {
    PARAMS_LOG(OXE_LOG_INFO, " set device params: [1, 0] -> [0, 0]");
    OXE_AudDev_Set_CurRender_To_Capture();
    return 0;
  }
  PARAMS_LOG(OXE_LOG_INFO, " set device params: [1, 1] -> [0, 1]");
  int32_t result = OXE_AudDev_System_Init(OXE_DEV_CAPTURE);
  if (result != 0) {
    PARAMS_LOG(OXE_LOG_ERR, " --- set device params, OXE_AudDev_System_Init err(%d)", result);
    return result;
  }
  result = OXE_AudDev_CreateStream(OXE_DEV_CAPTURE,
                                   OXE_AudDev_SetStreamParam(1, OXE_DEV_CAPTURE_AND_RENDER));
  if (result != 0) {
    PARAMS_LOG(OXE_LOG_ERR, " --- set device params, OXE_AudDev_CreateStream capture err(%d)", result);
  }
  return result;
}

int32_t OXE_Audio_HandleRender_Enable(const OXE_AudioDeviceParams* params) {
  if (OXE_AudDev_IsExtCapture() != 0) {
    PARAMS_LOG(OXE_LOG_INFO, " set device params: [1, 0] -> [1, 1]");
    OXE_AudDev_Shutdown_Render();
    OXE_AudDev_Set_CurCapture_To_Render();
  } else {
    PARAMS_LOG(OXE_LOG_INFO, " set device params: [0, 0] -> [0, 1]");
    OXE_AudDev_ClearRenderState();
    OXE_AudDev_SetExternal(OXE_DEV_RENDER);
  }
  const uint32_t channels = params->uiChannels != 0 ? params->uiChannels : kDefaultExternalChannels;
  return OXE_EngineRun_External_InitRender(static_cast<int32_t>(RateOf(params)),
                                           static_cast<int32_t>(channels));
}

int32_t OXE_Audio_HandleRender_Disable(void) {
  if (OXE_AudDev_IsExtCapture() == 0) {
    PARAMS_LOG(OXE_LOG_INFO, " set device params: [0, 1] -> [0, 0]");
    OXE_EngineRun_External_Shutdown_Render();
    OXE_AudDev_Set_CurCapture_To_Render();
    return 0;
  }
  PARAMS_LOG(OXE_LOG_INFO, " set device params: [1, 1] -> [1, 0]");
  OXE_EngineRun_External_Shutdown_Render();
  int32_t result = OXE_AudDev_System_Init(OXE_DEV_RENDER);
  if (result != 0) {
    PARAMS_LOG(OXE_LOG_ERR, " --- set device params, OXE_AudDev_System_Init err(%d)", result);
    return result;
  }
  result = OXE_AudDev_CreateStream(OXE_DEV_RENDER,
                                   OXE_AudDev_SetStreamParam(1, OXE_DEV_CAPTURE_AND_RENDER));
  if (result != 0) {
    PARAMS_LOG(OXE_LOG_ERR, " --- set device params, OXE_AudDev_CreateStream render err(%d)", result);
  }
  return result;
}

int32_t OXE_Audio_HandleCapture(const OXE_AudioDeviceParams* params) {
  uint32_t rate = RateOf(params);
  const int32_t wasRunning = OXE_AudDev_IsCapRunning();
  PARAMS_LOG(OXE_LOG_INFO, " set device params bCapDevRunning(%d)", wasRunning);
  if (wasRunning != 0) OXE_AudDev_StopInputStream();
  int32_t result = 0;
  if (params->bEnableExternal != 0) {
    result = OXE_Audio_HandleCapture_Enable(params);
    if (result != 0) {
      PARAMS_LOG(OXE_LOG_ERR, " --- set device params, OXE_EngineRun_External_InitCapture err(%d)",
                 result);
      OXE_Audio_Destory();
    }
  } else {
    result = OXE_Audio_HandleCapture_Disable();
    if (result != 0) OXE_Audio_Destory();
    if (result == 0 && OXE_AudDev_GetCapDevFreq(&rate) != 0) rate = 0;
  }
  if (OXE_Audio_Get() != nullptr && rate != 0) UpdateRate(true, rate);
  if (wasRunning != 0 && OXE_Audio_Get() != nullptr) OXE_AudDev_StartInputStream();
  return result;
}

int32_t OXE_Audio_HandleRender(const OXE_AudioDeviceParams* params) {
  uint32_t rate = RateOf(params);
  const int32_t wasRunning = OXE_AudDev_IsRdrRunning();
  PARAMS_LOG(OXE_LOG_INFO, " set device params bRdrDevRunning(%d)", wasRunning);
  if (wasRunning != 0) OXE_AudDev_StopOutputStream();
  int32_t result = 0;
  if (params->bEnableExternal != 0) {
    result = OXE_Audio_HandleRender_Enable(params);
    if (result != 0) {
      PARAMS_LOG(OXE_LOG_ERR, " --- set device params, OXE_EngineRun_External_InitRender err(%d)",
                 result);
      OXE_AudDev_Shutdown();
    }
  } else {
    result = OXE_Audio_HandleRender_Disable();
    if (result != 0) OXE_Audio_Destory();
    if (result == 0 && OXE_AudDev_GetRdrDevFreq(&rate) != 0) rate = 0;
  }
  if (OXE_Audio_Get() != nullptr && rate != 0) UpdateRate(false, rate);
  if (wasRunning != 0 && OXE_Audio_Get() != nullptr) OXE_AudDev_StartOutputStream();
  return result;
}
