// The audio engine's channel functions as the audio streams and their
// manager call them: one table of function pointers, filled by field name.
//
// The default table calls the engine's own OXE_ functions (through small
// shims where the engine's signature differs from the entry's, as for the
// data hooks, whose engine record is adapted to the streams' one).
//
// Tests install a table of their own (a fake engine) with
// RTCAudio_SetEngineForTesting before they create streams.
#ifndef MEDIA_AUDIO_RTC_AUDIO_ENGINE_H
#define MEDIA_AUDIO_RTC_AUDIO_ENGINE_H

#include <cstdint>

#include "audio_engine/codec/oxe_codec_defs.h"
#include "audio_engine/engine/oxe_transport.h"

// The parameter block of the channel's user number.
struct RTCAudioChannelParams {
  uint64_t ullUserNo;
};

// One block of PCM at an engine data hook, as the engine hands it to a hook
// callback; the callback may lower uiDataLen.
struct RTCAudioHookRecord {
  int32_t iHookPoint;
  void* pUser;
  int32_t iSamples;
  int32_t iSampleRate;
  int32_t iMono;  // non-zero for a mono block
  int16_t* psData;
  uint32_t uiDataLen;    // bytes
  uint32_t uiBufferLen;  // bytes available
  uint64_t ullBlockValue;
};
typedef int32_t (*RTCAudioHookFunc)(RTCAudioHookRecord* record);

struct RTCAudioEngineOps {
  int32_t (*pfnCreateChannel)(int32_t* channel);
  int32_t (*pfnDeleteChannel)(int32_t channel);
  int32_t (*pfnSetSendTransport)(int32_t channel, OXE_SendEXProc proc, void* user);
  int32_t (*pfnStartSend)(int32_t channel);
  int32_t (*pfnStopSend)(int32_t channel);
  int32_t (*pfnStartListen)(int32_t channel);
  int32_t (*pfnStopListen)(int32_t channel);
  int32_t (*pfnStartPlayout)(int32_t channel);
  int32_t (*pfnStopPlayout)(int32_t channel);
  // `mode` may be null (no encode mode).
  int32_t (*pfnSetSendCodec)(int32_t channel, const OXE_CodecInst* codec,
                             const OXE_EncoderMode* mode);
  int32_t (*pfnGetCurrentSendCodec)(int32_t channel, OXE_CodecInst* codec, OXE_EncoderMode* mode);
  int32_t (*pfnSetRecvPayloadType)(int32_t channel, const OXE_CodecInst* codec);
  int32_t (*pfnSetRTPTimeStampFormat)(int32_t channel, int32_t format);
  int32_t (*pfnGetNofCodecs)(int32_t* count);
  int32_t (*pfnGetCodecInfor)(int32_t index, OXE_CodecInst* codec, OXE_EncoderMode* mode);
  int32_t (*pfnSetChannelParams)(int32_t channel, const RTCAudioChannelParams* params);
  int32_t (*pfnSetChannelDataType)(int32_t channel, int32_t dataType);
  int32_t (*pfnSetChannelDataTypeOnly)(int32_t channel, int32_t dataType);
  int32_t (*pfnNetworkPacketRecv)(int32_t channel, int32_t isRtcp);
  // `record` is an OXE_Packet's first `length` (4,248) bytes; the engine
  // copies what it needs during the call.
  int32_t (*pfnPacketRecvEX)(int32_t channel, const void* record, uint32_t length,
                             int32_t isRtcp);
  int32_t (*pfnSetChannelInputVolumeScale)(int32_t channel, float scale);
  int32_t (*pfnSetChannelOutputVolumeScale)(int32_t channel, float scale);
  int32_t (*pfnAudioDataHookRegister)(int32_t channel, int32_t hookPoint, RTCAudioHookFunc callback,
                                      void* user, int32_t reserved);
  int32_t (*pfnAudioDataHookUnRegister)(int32_t channel, int32_t hookPoint);
  int32_t (*pfnStartCapture)(void);
  // `captureTimeMs` is the block's capture time, 0 when the caller has none.
  int32_t (*pfnExternalRecordingSendData)(const int16_t* data, int32_t sampleRate,
                                          int32_t captureTimeMs, int32_t samples);
};

// The installed table (the default one unless a test installed its own).
// Any thread.
const RTCAudioEngineOps* RTCAudio_Engine();
// The default table.
const RTCAudioEngineOps* RTCAudio_DefaultEngine();
// Installs `ops` (null: the default table). The table must outlive its use;
// install it before streams are created.
void RTCAudio_SetEngineForTesting(const RTCAudioEngineOps* ops);


#endif  // MEDIA_AUDIO_RTC_AUDIO_ENGINE_H
