// The audio engine's neighbours that have not landed yet, in one place. Each
// placeholder follows the rules of oxe_engine_links.h: a creation with nothing
// to build answers 0 and leaves its handle empty; a call that would do audio,
// device, file or network work answers its module's "missing" code, or
// OXE_ERR_NOT_AVAILABLE where the module has none; a query answers "off". A
// module that lands deletes its section here and provides the real functions
// of the same names.
//
// What does not run yet, and what callers see meanwhile:
// - notifications, device error reports and operations reports: nothing
//   reaches the application (tests watch them through the engine's neighbour
//   table);
// - voice quality monitor (diagnoses, levels, channel statistics, user
//   lists, echo-canceller delay and headset reports): creation answers
//   OXE_ERR_NOT_AVAILABLE, what it would count or measure is dropped;
// - data hooks: initialisation answers OXE_ERR_NOT_AVAILABLE, nothing is
//   traced;
// - the file layer (playing files into the mix, microphone and record-all
//   recording): no context ever has a file, reads and writes answer "no
//   file", starting a file answers OXE_ERR_NOT_AVAILABLE;
// - complexity control: no record, so channels keep complexity 0;
// - the stream's words of the channel statistics (only the receive-pool high
//   mark is filled) and the Opus application switch for shared music
//   (OXE_Open_BGM_Share and OXE_Close_BGM_Share answer OXE_ERR_NOT_AVAILABLE
//   after switching the remix);
// - stopping file playback at teardown: OXE_ERR_NOT_AVAILABLE;
// - telephone events on the send side (in-band DTMF and RFC 4733 events):
//   a digit is refused with OXE_ERR_NOT_AVAILABLE.
#include <stddef.h>

#include "audio_engine/conference/oxe_multimedia_seams.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_stream_send.h"
#include "audio_engine/engine/oxe_voice_engine.h"

namespace {
constexpr int32_t kDefaultRecordRate = 8000;
}  // namespace

// ---- notifications and reports ----
void DeviceNotifySetErrCode(int32_t, int32_t) {}
void DeviceNotifyErrCodeReport(int32_t, int32_t) {}
void DeviceNotifySetSysApiReslut(int32_t, int32_t, int32_t*) {}
void DeviceNotifyIosCoreAudioErrCodeInit(void) {}
void DeviceNotifyRelease(void) {}
void OXE_Notify(int32_t, void*) {}
void OXE_NotifyCallBack_Remove(void) {}
void OXE_OpsReport_MicVolumeScale(float) {}

// ---- voice quality monitor ----
int32_t OXE_VQM_CreateModule(void) { return OXE_ERR_NOT_AVAILABLE; }
void OXE_VQM_DeleteModule(void) {}
void OXE_VQM_ChannelStatusChange(uint32_t, int32_t) {}
void OXE_VQM_UpdateSendStat(uint32_t, int32_t) {}
void OXE_VQM_StoreUserInfo(uint32_t, void*) {}
void OXE_VQM_MeasureUpLevel(uint32_t, const OXE_AudioFrame*) {}
void OXE_VQM_MeasureDownLevel(uint32_t, const OXE_AudioFrame*) {}
void OXE_VQM_DiagnosesCount(uint32_t, int32_t, int32_t) {}
void OXE_VQM_CalcPcmLevel(const int16_t*, int32_t, int32_t, int32_t) {}
void OXE_VQM_SetAecDelay(int16_t) {}
void OXE_VQM_SetHeadSetMode(int16_t) {}

// ---- data hooks ----
int32_t OXE_ADHook_Init(const char*) { return OXE_ERR_NOT_AVAILABLE; }
void OXE_ADHook_UnInit(void) {}
void OXE_ADHook_ChannelClear(uint32_t, int32_t) {}
void OXE_ADHook_SetDefaultPathCheck(void) {}
void OXE_ADHook_Trace(uint32_t, int32_t, const int16_t*, int32_t, int32_t, int32_t) {}

// ---- file layer: no context has a file ----
int32_t OXE_MultiMedia_ReadPlayingFile(OXE_PlayCommon*, OXE_AudioFrame*) {
  return OXE_FILE_ERR_NO_FILE;
}
int32_t OXE_MultiMedia_RecordSound(OXE_PlayCommon*, const OXE_AudioFrame*) {
  return OXE_FILE_ERR_NO_FILE;
}
int32_t OXE_MultiMedia_StartPlayingFileCommon(OXE_PlayCommon*, const void*, int32_t) {
  return OXE_ERR_NOT_AVAILABLE;
}
int32_t OXE_MultiMedia_StopPlayingFileCommon(OXE_PlayCommon* context) {
  if (context != nullptr) {
    context->pstFile = nullptr;
    context->iState = OXE_PLAY_STOPPED;
  }
  return 0;
}
int32_t OXE_MultiMedia_GetRecordFreq(int32_t* rate) {
  if (rate != nullptr) *rate = kDefaultRecordRate;
  return 0;
}

// ---- complexity control ----
int32_t OXE_ComplexityControl_Create(void) { return 0; }
void OXE_ComplexityControl_Destroy(void) {}
int32_t OXE_ComplexityControl_Get(int32_t*) { return OXE_COMPLEXITY_ERR_NO_RECORD; }

// ---- stream statistics and the shared-music codec switch ----
void OXE_StreamGetChannelStats(void*, struct OXE_ChannelStatistics*) {}
int32_t OXE_EngineRun_CodecExchangeBgmMode(int32_t) { return OXE_ERR_NOT_AVAILABLE; }

// ---- file entries ----
int32_t OXE_StopPlayingFile(int32_t) { return OXE_ERR_NOT_AVAILABLE; }

// ---- telephone events on the send side ----
namespace oxe_engine {
int32_t OXE_StreamSend_PutDigit(OXE_StreamSend*, int32_t, int32_t) {
  return OXE_ERR_NOT_AVAILABLE;
}
}  // namespace oxe_engine
