// The calls the engine's lifecycle (oxe_voice_engine), run loop
// (oxe_engine_run), processing chain (oxe_audio, oxe_clk_compensate) and
// device module (oxe_audio_device_core_audio) make into their neighbours: the
// conference mixer, the processing chain, the device layer, the capture and
// render entries, device notifications, the streams, the channel transport,
// the quality monitor, the data hooks, the delay monitor, the codec table, the
// complexity control, and the channel entries that teardown runs.
//
// Modules declare their functions in their own headers (included below);
// the functions declared here are the ones whose modules have no header of
// their own for them.
//
// All calls go through one table, OXE_EngineLinks, so tests can stand in for a
// neighbour (a capture device that stalls, a transport that records what the
// send thread hands it, a notification sink) without the real module. The
// default table is filled field by field, by name (oxe_engine_links.cc).
#ifndef AUDIO_ENGINE_ENGINE_OXE_ENGINE_LINKS_H
#define AUDIO_ENGINE_ENGINE_OXE_ENGINE_LINKS_H

#include <stdint.h>

#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/device/oxe_audio_device_core_audio.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/engine/oxe_encoded_frame.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "audio_engine/vqm/oxe_complexity_control.h"

#ifdef __cplusplus
extern "C" {
#endif

// Codes of neighbouring modules that the engine passes through or tests and
// that no header of their own defines yet. The send stream's buffer overflow
// (0x4012) is OXE_STREAM_ERR_OVERFLOW (oxe_stream_send.h), the transport's
// 0x4301 is OXE_TRANSPORT_ERR_INVALID (oxe_transport.h), the mixer's codes
// are in oxe_conference.h, the device codes in oxe_audio_device_defs.h, and
// "not supported" is the engine's OXE_ERR_NOTSUPPORT (oxe_voice_engine.h).
#define OXE_STREAM_ERR_NOTHING_TO_ENCODE 0x4015
// Notification raised for each channel while capture is stalled.
#define OXE_NOTIFY_CAPTURE_STALL 36

// ---- capture and render entries (oxe_voice_engine_device.cc) ----
int32_t OXE_PutCaptureFrame(OXE_AudioFrame* frame);
int32_t OXE_GetRenderFrame(OXE_AudioFrame* frame);

// ---- device notifications and reports (oxe_notify.h) ----
// `device` is the notification layer's device number (OXE_DEVNOTIFY_*).
void DeviceNotifySetErrCode(int32_t device, int32_t code);
// `failed` 0 reports the device as working, 1 as failed.
void DeviceNotifyErrCodeReport(int32_t device, int32_t failed);
// Records an operating-system call's result for the device; its engine code
// goes to *out when non-zero and out is not null.
void DeviceNotifySetSysApiReslut(int32_t device, int32_t code, int32_t* out);
void DeviceNotifyIosCoreAudioErrCodeInit(void);
void DeviceNotifyRelease(void);
void OXE_Notify(int32_t id, void* data);
void OXE_NotifyCallBack_Remove(void);
// Operations report 5000: the microphone volume scale changed.
void OXE_OpsReport_MicVolumeScale(float scale);

// ---- streams ----
int32_t OXE_Stream_Create(void** pair, uint32_t channel);
void OXE_Stream_Free(void* pair);
// Prepares `frame` for encoding: up to `*count` encoder-ready frames in
// `frames`; 0x4015 when there is nothing to encode.
int32_t StreamSendRecordCallBackProc(void* pair, OXE_AudioFrame* frame,
                                     OXE_AudioFrame* frames, int32_t* count, int32_t flag);
int32_t OXE_Stream_PutFrame(void* pair, OXE_AudioFrame* frame);
void OXE_Stream_SetMuteMark(void* pair, uint8_t mark);
int32_t OXE_Stream_GetRtpPacket(void* pair, OXE_PacketPool* sendPool);
void OXE_Stream_ResetSend(void* pair);
int32_t OXE_Stream_SetComplexityMode(void* pair, int32_t mode);
// Shared music on (1) or off (0) for the pair's send stream
// (OXE_StreamSend_SetShareMusic): 0 and the encoder's rate, 0x4006 when the
// send codec is not Opus or has no encoder, or the codec's code.
int32_t OXE_Stream_SetShareMusic(void* pair, int32_t share, int32_t* sampleRate);

// ---- channel transport ----
int32_t OXE_Transport_Create(void** transport, uint32_t channel, OXE_PacketPool* recvPool);
void OXE_Transport_Free(void* transport);
int32_t OXE_Transport_StartSend(void* transport);
int32_t OXE_Transport_DataSend(void* transport, OXE_EncodedFrame* frame);

// ---- quality monitor (audio_engine/vqm/oxe_vqm.cc) ----
int32_t OXE_VQM_CreateModule(void);
void OXE_VQM_DeleteModule(void);
// Status 0 channel created, 1 channel deleted; the others are the channel
// functions' status changes (2 send started ... 7 playout stopped).
void OXE_VQM_ChannelStatusChange(uint32_t channel, int32_t status);
void OXE_VQM_UpdateSendStat(uint32_t channel, int32_t delayMs);
// The jitter buffer's report of one stored packet: its buffer delay (ms) and
// the cumulative received and lost packet counts.
void OXE_VQM_UpdateRecvDelay(uint32_t channel, uint32_t bufferDelayMs, uint32_t received,
                             uint32_t lost);
void OXE_VQM_StoreUserInfo(uint32_t channel, void* pair);
void OXE_VQM_MeasureUpLevel(uint32_t channel, const OXE_AudioFrame* frame);
// Counts one event (types 0 to 10) for the channel; channel 0 carries the
// device events.
void OXE_VQM_DiagnosesCount(uint32_t channel, int32_t type, int32_t value);
// Measures `bytes` of 16-bit samples at `rate` at level point 1 to 4.
void OXE_VQM_CalcPcmLevel(const int16_t* data, int32_t bytes, int32_t rate, int32_t point);
void OXE_VQM_SetAecDelay(int16_t delay);
void OXE_VQM_SetHeadSetMode(int16_t mode);

// ---- data hooks (audio_engine/utility/oxe_adhook.h) ----
int32_t OXE_ADHook_Init(const char* path);
void OXE_ADHook_UnInit(void);
// Channel 18 clears every channel.
void OXE_ADHook_ChannelClear(uint32_t channel, int32_t stillActive);
void OXE_ADHook_SetDefaultPathCheck(void);
// A PCM hook point: `samples` samples of `channels` channels at `rate`.
// Engine-wide points pass channel 0.
void OXE_ADHook_Trace(uint32_t channel, int32_t point, const int16_t* data, int32_t samples,
                      int32_t rate, int32_t channels);

// ---- delay monitor and RTP dumps ----
void OXE_DelayMonitor_Point(int32_t point, int32_t frameStamp);
int32_t OXE_DelayMonitor_IsEnabled(void);
int32_t OXE_RtpDump_Create(void** dump, uint32_t channel, int32_t index);
void OXE_RtpDump_Free(void* dump);

// ---- codec table (the complexity control: audio_engine/vqm/oxe_complexity_control.h) ----
// Empties the codec table: initialisation does it before registering, and
// teardown ("OXE_Terminate Delete OXE_Codec_Mgr_Delete OK!") after the streams
// are gone.
void OXE_Codec_Mgr_Clear(void);
int32_t OXE_Codec_Mgr_CallBackRegCodec(void);

// ---- stream statistics ----
struct OXE_ChannelStatistics;
// Fills the stream's and the jitter buffer's words of the statistics record.
void OXE_StreamGetChannelStats(void* pair, struct OXE_ChannelStatistics* stats);

// ---- channel and file entries run by the engine's teardown ----
// The file entry is in oxe_voice_engine_file.h, the channel entries in
// oxe_voice_engine.h.
int32_t OXE_StopPlayingFile(int32_t playIndex);

// The table every engine call into a neighbour goes through.
typedef struct OXE_EngineLinks {
  int32_t (*pfnConfCreate)(void);
  void (*pfnConfDestroy)(void);
  int32_t (*pfnConferenceGetHandle)(void**);
  int32_t (*pfnConfRegChannel)(uint32_t);
  void (*pfnConfUnRegChannel)(uint32_t);
  int32_t (*pfnConfChannelMixOutput)(OXE_AudioFrame*);
  int32_t (*pfnConfUpGetFrame)(uint32_t, OXE_AudioFrame*);
  int32_t (*pfnConfPutRecordAll)(OXE_AudioFrame*);
  int32_t (*pfnConfPutMicCheckFrame)(OXE_AudioFrame*);
  int32_t (*pfnConfGetUpMixOutput)(int16_t**, int32_t*);
  int32_t (*pfnConfGetChannelPlayoutStatus)(uint32_t);
  int32_t (*pfnConfGetLocalPlayStatus)(int32_t);
  int32_t (*pfnConfGetMicCheckStatus)(void);
  int32_t (*pfnConfGetMicRecordStatus)(void);

  int32_t (*pfnAudioCreate)(void);
  // Named after OXE_Audio_Destory, spelled as the interface has it.
  int32_t (*pfnAudioDestory)(void);
  int32_t (*pfnAudioSetVqeVersion)(int32_t);
  void (*pfnAudioMarkMicFrame)(void);
  void (*pfnAudioVQEUp)(OXE_AudioFrame*, OXE_AudioFrame*);
  int32_t (*pfnAudioGetProcessRate)(void);
  int32_t (*pfnAudioStopPlay)(void);
  int32_t (*pfnAudioStopRecord)(void);
  int32_t (*pfnAudioGetUpVqmSwitch)(void);
  void (*pfnAudioUpdateUpEnergy)(const int16_t*, int32_t);

  int32_t (*pfnAudDevCreateStream)(int32_t, const OXE_AudDevStreamParam*);
  void (*pfnAudDevDestroyStreams)(void);
  int32_t (*pfnAudDevIsExternal)(int32_t);
  int32_t (*pfnAudDevIsRunning)(int32_t);
  void (*pfnAudDevRestartDevice)(int32_t);
  int32_t (*pfnAudDevGetPlaybackDevLen)(uint32_t*);
  int32_t (*pfnAudDevGetRecordingDevLen)(uint32_t*);
  int32_t (*pfnIosIsInterrupted)(void);
  void (*pfnIosCheckOtherAudioAndReActive)(void);
  int32_t (*pfnIosGetClkLatencyParam)(void);
  int32_t (*pfnPutCaptureFrame)(OXE_AudioFrame*);
  int32_t (*pfnGetRenderFrame)(OXE_AudioFrame*);
  void (*pfnDeviceNotifySetErrCode)(int32_t, int32_t);
  void (*pfnDeviceNotifyErrCodeReport)(int32_t, int32_t);
  void (*pfnDeviceNotifySetSysApiResult)(int32_t, int32_t, int32_t*);
  void (*pfnDeviceNotifyErrCodeInit)(void);
  void (*pfnDeviceNotifyRelease)(void);
  void (*pfnNotify)(int32_t, void*);
  void (*pfnNotifyCallBackRemove)(void);
  void (*pfnOpsReportMicVolumeScale)(float);

  int32_t (*pfnStreamCreate)(void**, uint32_t);
  void (*pfnStreamFree)(void*);
  int32_t (*pfnStreamSendRecordCallBackProc)(void*, OXE_AudioFrame*, OXE_AudioFrame*, int32_t*,
                                             int32_t);
  int32_t (*pfnStreamPutFrame)(void*, OXE_AudioFrame*);
  void (*pfnStreamSetMuteMark)(void*, uint8_t);
  int32_t (*pfnStreamGetRtpPacket)(void*, OXE_PacketPool*);
  void (*pfnStreamResetSend)(void*);
  int32_t (*pfnStreamSetComplexityMode)(void*, int32_t);
  int32_t (*pfnStreamSetShareMusic)(void*, int32_t, int32_t*);

  int32_t (*pfnTransportCreate)(void**, uint32_t, OXE_PacketPool*);
  void (*pfnTransportFree)(void*);
  int32_t (*pfnTransportStartSend)(void*);
  int32_t (*pfnTransportDataSend)(void*, OXE_EncodedFrame*);

  int32_t (*pfnVqmCreateModule)(void);
  void (*pfnVqmDeleteModule)(void);
  void (*pfnVqmChannelStatusChange)(uint32_t, int32_t);
  void (*pfnVqmUpdateSendStat)(uint32_t, int32_t);
  void (*pfnVqmUpdateRecvDelay)(uint32_t, uint32_t, uint32_t, uint32_t);
  void (*pfnVqmStoreUserInfo)(uint32_t, void*);
  void (*pfnVqmMeasureUpLevel)(uint32_t, const OXE_AudioFrame*);
  void (*pfnVqmDiagnosesCount)(uint32_t, int32_t, int32_t);
  void (*pfnVqmCalcPcmLevel)(const int16_t*, int32_t, int32_t, int32_t);
  void (*pfnVqmSetAecDelay)(int16_t);
  void (*pfnVqmSetHeadSetMode)(int16_t);

  int32_t (*pfnADHookInit)(const char*);
  void (*pfnADHookUnInit)(void);
  void (*pfnADHookChannelClear)(uint32_t, int32_t);
  void (*pfnADHookSetDefaultPathCheck)(void);
  void (*pfnADHookTrace)(uint32_t, int32_t, const int16_t*, int32_t, int32_t, int32_t);

  void (*pfnDelayMonitorPoint)(int32_t, int32_t);
  int32_t (*pfnDelayMonitorIsEnabled)(void);
  int32_t (*pfnRtpDumpCreate)(void**, uint32_t, int32_t);
  void (*pfnRtpDumpFree)(void*);

  void (*pfnCodecMgrClear)(void);
  int32_t (*pfnCodecMgrCallBackRegCodec)(void);
  int32_t (*pfnComplexityControlCreate)(void);
  void (*pfnComplexityControlDestroy)(void);
  int32_t (*pfnComplexityControlGet)(int32_t*);

  int32_t (*pfnStopPlayingFile)(int32_t);
  int32_t (*pfnStopListen)(int32_t);
  int32_t (*pfnStopSend)(int32_t);
  int32_t (*pfnStopPlayout)(int32_t);
} OXE_EngineLinks;

// The table of the functions declared above, every field set.
const OXE_EngineLinks* OXE_EngineLinks_Default(void);
// The table in use; never null.
const OXE_EngineLinks* OXE_EngineLinks_Get(void);
// Installs `links` (kept by pointer; null restores the default). For tests:
// install while no engine thread runs.
void OXE_EngineLinks_Set(const OXE_EngineLinks* links);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_ENGINE_OXE_ENGINE_LINKS_H
