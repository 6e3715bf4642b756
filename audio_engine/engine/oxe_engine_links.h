// The calls the engine's lifecycle (oxe_voice_engine) and run loop
// (oxe_engine_run) make into their neighbours: the conference mixer, the
// processing chain, the device layer and its notifications, the streams, the
// channel transport, the quality monitor, the data hooks, the delay monitor,
// the codec table, the complexity control, and the channel entries that
// teardown runs.
//
// Every neighbour function is declared here with its own module's name and
// contract. Modules that have not landed yet are answered by placeholders
// (audio_engine/audio_engine_pending.cc) that never claim work they did not
// do:
// - a creation or registration with nothing to build answers 0 and leaves its
//   handle empty (null), so the lifecycle can run; every later use of that
//   handle takes the path its caller has for a missing module;
// - a call that would do audio, device, file or network work answers its
//   module's "missing" code, or OXE_ERR_NOT_AVAILABLE where the module has
//   none, and its caller takes its failure path;
// - queries answer "off" (not running, not playing, not interrupted).
// When a module lands, its real function replaces the placeholder of the same
// name (delete the placeholder) and its declaration moves to its own header.
//
// All calls go through one table, OXE_EngineLinks, so tests can stand in for a
// neighbour (a capture device that stalls, a transport that records what the
// send thread hands it) without the real module. The default table is filled
// field by field, by name (oxe_engine_links.cc).
#ifndef AUDIO_ENGINE_ENGINE_OXE_ENGINE_LINKS_H
#define AUDIO_ENGINE_ENGINE_OXE_ENGINE_LINKS_H

#include <stdint.h>

#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/engine/oxe_encoded_frame.h"
#include "audio_engine/utility/oxe_packet_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

// Codes of neighbouring modules that the engine passes through or tests and
// that no header of their own defines yet. The send stream's buffer overflow
// (0x4012) is OXE_STREAM_ERR_OVERFLOW (oxe_stream_send.h), the transport's
// 0x4301 is OXE_TRANSPORT_ERR_INVALID (oxe_transport.h) and "not supported"
// is the engine's OXE_ERR_NOTSUPPORT (oxe_voice_engine.h).
#define OXE_CONF_ERR_NO_MIXER 0x300C
#define OXE_STREAM_ERR_NOTHING_TO_ENCODE 0x4015
#define OXE_COMPLEXITY_ERR_NO_RECORD 0x1009
// Device error codes reported through the device notifications.
#define OXE_DEVERR_CAPTURE_STALL 0x2028
#define OXE_DEVERR_RESTART_LIMIT 0x2027
// Device directions and device-stream types.
#define OXE_DEV_CAPTURE 1
#define OXE_DEV_RENDER 2
#define OXE_DEV_CAPTURE_AND_RENDER 3
// Notification raised for each channel while capture is stalled.
#define OXE_NOTIFY_CAPTURE_STALL 36

// ---- conference mixer ----
int32_t OXE_Conf_Create(void);
void OXE_Conf_Destroy(void);
// 0 and the mixer in *handle, or 0x300C when none exists.
int32_t OXE_Conference_GetHandle(void** handle);
int32_t OXE_Conf_RegChannel(uint32_t channel);
void OXE_Conf_UnRegChannel(uint32_t channel);
// The capture frame (after the chain, or silence) for this send period.
int32_t OXE_Conf_Channel_Mix_Output(OXE_AudioFrame* frame);
// The channel's own up mix into `out`.
int32_t OXE_Conf_UpGetFrame(uint32_t channel, OXE_AudioFrame* out);
int32_t OXE_Conf_PutRecordAll(OXE_AudioFrame* frame);
int32_t OXE_Conf_PutMicCheckFrame(OXE_AudioFrame* frame);
// The mixer's last up output (mono 16-bit) and its rate; 0x300C without mixer.
int32_t OXE_Conf_GetUpMixOutput(int16_t** data, int32_t* rate);
int32_t OXE_Conf_GetChannelPlayoutStatus(uint32_t channel);  // 1 while playing
int32_t OXE_Conf_GetLocalPlayStatus(int32_t slot);           // slots 0..4
int32_t OXE_Conf_GetMicCheckStatus(void);
int32_t OXE_Conf_GetMicRecordStatus(void);

// ---- processing chain ----
int32_t OXE_Audio_Create(void);
void OXE_Audio_Destory(void);
void OXE_Audio_SetVqeVersion(int32_t version);
void OXE_Audio_MarkMicFrame(void);
void OXE_Audio_VQEUp(OXE_AudioFrame* in, OXE_AudioFrame* out);
int32_t OXE_Audio_GetProcessRate(void);
int32_t OXE_Audio_StopPlay(void);
int32_t OXE_Audio_StopRecord(void);
int32_t OXE_Audio_GetUpVqmSwitch(void);
void OXE_Audio_UpdateUpEnergy(const OXE_AudioFrame* frame);

// ---- device layer, audio session, device notifications ----
int32_t OXE_AudDev_CreateStream(int32_t type);
void OXE_AudDev_DestroyStreams(void);
int32_t OXE_AudDev_IsExternal(int32_t direction);
int32_t OXE_AudDev_IsRunning(int32_t direction);
void OXE_AudDev_RestartDevice(int32_t direction);
int32_t OXE_iOS_IsInterrupted(void);
void OXE_iOS_CheckOtherAudioAndReActive(void);
void DeviceNotifySetErrCode(int32_t direction, int32_t code);
// `failed` 0 reports the direction as working, 1 as failed.
void DeviceNotifyErrCodeReport(int32_t direction, int32_t failed);
void OXE_Notify(int32_t id, void* data);
void OXE_NotifyCallBack_Remove(void);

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

// ---- channel transport ----
int32_t OXE_Transport_Create(void** transport, uint32_t channel, OXE_PacketPool* recvPool);
void OXE_Transport_Free(void* transport);
int32_t OXE_Transport_StartSend(void* transport);
int32_t OXE_Transport_DataSend(void* transport, OXE_EncodedFrame* frame);

// ---- quality monitor ----
int32_t OXE_VQM_CreateModule(void);
void OXE_VQM_DeleteModule(void);
// Status 0 channel created, 1 channel deleted.
void OXE_VQM_ChannelStatusChange(uint32_t channel, int32_t status);
void OXE_VQM_UpdateSendStat(uint32_t channel, int32_t delayMs);
void OXE_VQM_StoreUserInfo(uint32_t channel, void* pair);
void OXE_VQM_MeasureUpLevel(uint32_t channel, const OXE_AudioFrame* frame);

// ---- data hooks ----
int32_t OXE_ADHook_Init(const char* path);
void OXE_ADHook_UnInit(void);
// Channel 18 clears every channel.
void OXE_ADHook_ChannelClear(uint32_t channel, int32_t stillActive);
void OXE_ADHook_SetDefaultPathCheck(void);
void OXE_ADHook_Trace(uint32_t channel, int32_t point, const int16_t* data, int32_t samples,
                      int32_t rate, int32_t channels);

// ---- delay monitor and RTP dumps ----
void OXE_DelayMonitor_Point(int32_t point, int32_t frameStamp);
int32_t OXE_DelayMonitor_IsEnabled(void);
int32_t OXE_RtpDump_Create(void** dump, uint32_t channel, int32_t index);
void OXE_RtpDump_Free(void* dump);

// ---- codec table and complexity control ----
// Empties the codec table: initialisation does it before registering, and
// teardown ("OXE_Terminate Delete OXE_Codec_Mgr_Delete OK!") after the streams
// are gone.
void OXE_Codec_Mgr_Clear(void);
int32_t OXE_Codec_Mgr_CallBackRegCodec(void);
int32_t OXE_ComplexityControl_Create(void);
void OXE_ComplexityControl_Destroy(void);
int32_t OXE_ComplexityControl_Get(int32_t* level);

// ---- channel and file entries run by the engine's teardown ----
int32_t OXE_StopPlayingFile(int32_t playIndex);
int32_t OXE_StopListen(int32_t channel);
int32_t OXE_StopSend(int32_t channel);
int32_t OXE_StopPlayout(int32_t channel);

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
  void (*pfnAudioDestory)(void);
  void (*pfnAudioSetVqeVersion)(int32_t);
  void (*pfnAudioMarkMicFrame)(void);
  void (*pfnAudioVQEUp)(OXE_AudioFrame*, OXE_AudioFrame*);
  int32_t (*pfnAudioGetProcessRate)(void);
  int32_t (*pfnAudioStopPlay)(void);
  int32_t (*pfnAudioStopRecord)(void);
  int32_t (*pfnAudioGetUpVqmSwitch)(void);
  void (*pfnAudioUpdateUpEnergy)(const OXE_AudioFrame*);

  int32_t (*pfnAudDevCreateStream)(int32_t);
  void (*pfnAudDevDestroyStreams)(void);
  int32_t (*pfnAudDevIsExternal)(int32_t);
  int32_t (*pfnAudDevIsRunning)(int32_t);
  void (*pfnAudDevRestartDevice)(int32_t);
  int32_t (*pfnIosIsInterrupted)(void);
  void (*pfnIosCheckOtherAudioAndReActive)(void);
  void (*pfnDeviceNotifySetErrCode)(int32_t, int32_t);
  void (*pfnDeviceNotifyErrCodeReport)(int32_t, int32_t);
  void (*pfnNotify)(int32_t, void*);
  void (*pfnNotifyCallBackRemove)(void);

  int32_t (*pfnStreamCreate)(void**, uint32_t);
  void (*pfnStreamFree)(void*);
  int32_t (*pfnStreamSendRecordCallBackProc)(void*, OXE_AudioFrame*, OXE_AudioFrame*, int32_t*,
                                             int32_t);
  int32_t (*pfnStreamPutFrame)(void*, OXE_AudioFrame*);
  void (*pfnStreamSetMuteMark)(void*, uint8_t);
  int32_t (*pfnStreamGetRtpPacket)(void*, OXE_PacketPool*);
  void (*pfnStreamResetSend)(void*);
  int32_t (*pfnStreamSetComplexityMode)(void*, int32_t);

  int32_t (*pfnTransportCreate)(void**, uint32_t, OXE_PacketPool*);
  void (*pfnTransportFree)(void*);
  int32_t (*pfnTransportStartSend)(void*);
  int32_t (*pfnTransportDataSend)(void*, OXE_EncodedFrame*);

  int32_t (*pfnVqmCreateModule)(void);
  void (*pfnVqmDeleteModule)(void);
  void (*pfnVqmChannelStatusChange)(uint32_t, int32_t);
  void (*pfnVqmUpdateSendStat)(uint32_t, int32_t);
  void (*pfnVqmStoreUserInfo)(uint32_t, void*);
  void (*pfnVqmMeasureUpLevel)(uint32_t, const OXE_AudioFrame*);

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
