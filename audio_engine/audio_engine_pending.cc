// The audio engine's neighbours that have not landed yet, in one place. Each
// placeholder follows the rules of oxe_engine_links.h: a creation with nothing
// to build answers 0 and leaves its handle empty; a call that would do audio,
// device, file or network work answers its module's "missing" code, or
// OXE_ERR_NOT_AVAILABLE where the module has none; a query answers "off". A
// module that lands deletes its section here and provides the real functions
// of the same names.
//
// What does not run yet, and what callers see meanwhile:
// - conference mixer, up and down paths: OXE_CONF_ERR_NO_MIXER; nothing is
//   mixed, so nothing is sent and the render pull plays silence;
// - processing chain, capture and render side: frames pass unprocessed at
//   16 kHz, the quality-monitor switches are off;
// - device layer, audio session and device notifications: no device opens,
//   nothing runs, no notification reaches the application;
// - voice quality monitor (diagnoses, levels, channel statistics, user
//   lists): creation answers OXE_ERR_NOT_AVAILABLE, what it would count or
//   measure is dropped;
// - data hooks: initialisation answers OXE_ERR_NOT_AVAILABLE, nothing is
//   traced;
// - complexity control: no record, so channels keep complexity 0;
// - channel and file entries that teardown runs (stop playing a file, stop
//   listening, sending, playout): OXE_ERR_NOT_AVAILABLE;
// - telephone events on the send side (in-band DTMF and RFC 4733 events):
//   a digit is refused with OXE_ERR_NOT_AVAILABLE.
#include <stddef.h>
#include <string.h>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_stream_send.h"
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
int32_t OXE_ConfDown_PutFrame(uint32_t, OXE_AudioFrame*) { return OXE_CONF_ERR_NO_MIXER; }
int32_t OXE_ConfDown_GetFrame(OXE_AudioFrame*) { return OXE_CONF_ERR_NO_MIXER; }

// ---- processing chain: no instance; frames pass unprocessed ----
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
int32_t OXE_Audio_GetDownVqmSwitch(void) { return 0; }

void OXE_Audio_VQEDown(OXE_AudioFrame* in, OXE_AudioFrame* out) {
  if (in == nullptr || out == nullptr || in->psData == nullptr || out->psData == nullptr) {
    return;
  }
  int32_t bytes = in->iLength;
  if (bytes < 0 || bytes > OXE_RENDER_BUFFER_BYTES) {
    bytes = OXE_RENDER_BUFFER_BYTES;
  }
  if (in->psData != out->psData) {
    memcpy(out->psData, in->psData, static_cast<size_t>(bytes));
  }
  out->iLength = bytes;
  out->iSampleRate = in->iSampleRate;
  out->iBitsPerSample = in->iBitsPerSample;
  out->iChannels = in->iChannels;
}

// ---- device layer, audio session, notifications: nothing runs ----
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

// ---- voice quality monitor ----
int32_t OXE_VQM_CreateModule(void) { return OXE_ERR_NOT_AVAILABLE; }
void OXE_VQM_DeleteModule(void) {}
void OXE_VQM_ChannelStatusChange(uint32_t, int32_t) {}
void OXE_VQM_UpdateSendStat(uint32_t, int32_t) {}
void OXE_VQM_StoreUserInfo(uint32_t, void*) {}
void OXE_VQM_MeasureUpLevel(uint32_t, const OXE_AudioFrame*) {}
void OXE_VQM_MeasureDownLevel(uint32_t, const OXE_AudioFrame*) {}

// ---- data hooks ----
int32_t OXE_ADHook_Init(const char*) { return OXE_ERR_NOT_AVAILABLE; }
void OXE_ADHook_UnInit(void) {}
void OXE_ADHook_ChannelClear(uint32_t, int32_t) {}
void OXE_ADHook_SetDefaultPathCheck(void) {}
void OXE_ADHook_Trace(uint32_t, int32_t, const int16_t*, int32_t, int32_t, int32_t) {}

// ---- complexity control ----
int32_t OXE_ComplexityControl_Create(void) { return 0; }
void OXE_ComplexityControl_Destroy(void) {}
int32_t OXE_ComplexityControl_Get(int32_t*) { return OXE_COMPLEXITY_ERR_NO_RECORD; }

// ---- channel and file entries ----
int32_t OXE_StopPlayingFile(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t OXE_StopListen(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t OXE_StopSend(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t OXE_StopPlayout(int32_t) { return OXE_ERR_NOT_AVAILABLE; }

// ---- telephone events on the send side ----
namespace oxe_engine {
int32_t OXE_StreamSend_PutDigit(OXE_StreamSend*, int32_t, int32_t) {
  return OXE_ERR_NOT_AVAILABLE;
}
}  // namespace oxe_engine
