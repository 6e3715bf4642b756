// Placeholders for the neighbours of the lifecycle and the run loop that have
// not landed yet (see oxe_engine_links.h for the rules they follow). Each one
// goes away when its module provides the real function of the same name.
#include <stddef.h>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_voice_engine.h"

namespace {
constexpr int32_t kProcessRateHz = 16000;
}  // namespace

// ---- conference mixer: no mixer exists, so nothing mixes or records ----
int32_t OXE_Conf_Create(void) { return 0; }
void OXE_Conf_Destroy(void) {}
int32_t OXE_Conference_GetHandle(void** handle) {
  if (handle != nullptr) {
    *handle = nullptr;
  }
  return OXE_CONF_ERR_NO_MIXER;
}
int32_t OXE_Conf_RegChannel(uint32_t) { return 0; }
void OXE_Conf_UnRegChannel(uint32_t) {}
int32_t OXE_Conf_Channel_Mix_Output(OXE_AudioFrame*) { return OXE_CONF_ERR_NO_MIXER; }
int32_t OXE_Conf_UpGetFrame(uint32_t, OXE_AudioFrame*) { return OXE_CONF_ERR_NO_MIXER; }
int32_t OXE_Conf_PutRecordAll(OXE_AudioFrame*) { return OXE_CONF_ERR_NO_MIXER; }
int32_t OXE_Conf_PutMicCheckFrame(OXE_AudioFrame*) { return OXE_CONF_ERR_NO_MIXER; }
int32_t OXE_Conf_GetUpMixOutput(int16_t** data, int32_t* rate) {
  if (data != nullptr) {
    *data = nullptr;
  }
  if (rate != nullptr) {
    *rate = 0;
  }
  return OXE_CONF_ERR_NO_MIXER;
}
int32_t OXE_Conf_GetChannelPlayoutStatus(uint32_t) { return 0; }
int32_t OXE_Conf_GetLocalPlayStatus(int32_t) { return 0; }
int32_t OXE_Conf_GetMicCheckStatus(void) { return 0; }
int32_t OXE_Conf_GetMicRecordStatus(void) { return 0; }

// ---- processing chain: no instance; the up frame passes unprocessed ----
int32_t OXE_Audio_Create(void) { return 0; }
void OXE_Audio_Destory(void) {}
void OXE_Audio_SetVqeVersion(int32_t) {}
void OXE_Audio_MarkMicFrame(void) {}
void OXE_Audio_VQEUp(OXE_AudioFrame*, OXE_AudioFrame*) {}
int32_t OXE_Audio_GetProcessRate(void) { return kProcessRateHz; }
int32_t OXE_Audio_StopPlay(void) { return 0; }
int32_t OXE_Audio_StopRecord(void) { return 0; }
int32_t OXE_Audio_GetUpVqmSwitch(void) { return 0; }
void OXE_Audio_UpdateUpEnergy(const OXE_AudioFrame*) {}

// ---- device layer: no device is open, nothing runs ----
int32_t OXE_AudDev_CreateStream(int32_t) { return 0; }
void OXE_AudDev_DestroyStreams(void) {}
int32_t OXE_AudDev_IsExternal(int32_t) { return 0; }
int32_t OXE_AudDev_IsRunning(int32_t) { return 0; }
void OXE_AudDev_RestartDevice(int32_t) {}
int32_t OXE_iOS_IsInterrupted(void) { return 0; }
void OXE_iOS_CheckOtherAudioAndReActive(void) {}
void DeviceNotifySetErrCode(int32_t, int32_t) {}
void DeviceNotifyErrCodeReport(int32_t, int32_t) {}
void OXE_Notify(int32_t, void*) {}
void OXE_NotifyCallBack_Remove(void) {}

// ---- quality monitor ----
int32_t OXE_VQM_CreateModule(void) { return OXE_ERR_NOTSUPPORT; }
void OXE_VQM_DeleteModule(void) {}
void OXE_VQM_ChannelStatusChange(uint32_t, int32_t) {}
void OXE_VQM_UpdateSendStat(uint32_t, int32_t) {}
void OXE_VQM_StoreUserInfo(uint32_t, void*) {}
void OXE_VQM_MeasureUpLevel(uint32_t, const OXE_AudioFrame*) {}

// ---- data hooks ----
int32_t OXE_ADHook_Init(const char*) { return OXE_ERR_NOTSUPPORT; }
void OXE_ADHook_UnInit(void) {}
void OXE_ADHook_ChannelClear(uint32_t, int32_t) {}
void OXE_ADHook_SetDefaultPathCheck(void) {}
void OXE_ADHook_Trace(uint32_t, int32_t, const int16_t*, int32_t, int32_t, int32_t) {}

// ---- complexity control ----
int32_t OXE_ComplexityControl_Create(void) { return 0; }
void OXE_ComplexityControl_Destroy(void) {}
int32_t OXE_ComplexityControl_Get(int32_t*) { return OXE_COMPLEXITY_ERR_NO_RECORD; }

// ---- channel and file entries ----
int32_t OXE_StopPlayingFile(int32_t) { return -1; }
int32_t OXE_StopListen(int32_t) { return -1; }
int32_t OXE_StopSend(int32_t) { return -1; }
int32_t OXE_StopPlayout(int32_t) { return -1; }
