#include "media/audio/rtc_audio_engine.h"

#include <atomic>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_file.h"
#include "audio_engine/utility/oxe_adhook.h"

namespace {

// Shims where the engine's entry and the table's shape differ.

int32_t CreateChannel(int32_t* channel) {
  if (channel == nullptr) return OXE_ERR_INVALPARAM;
  uint32_t made = 0;
  const int32_t ret = OXE_CreateChannel(&made);
  if (ret == 0) *channel = static_cast<int32_t>(made);
  return ret;
}

// The engine's codec entries write their corrections into the record they
// are given (library defaults for FEC and loss, a default Opus rate); the
// streams hand read-only records, so the engine gets a copy.
int32_t SetSendCodec(int32_t channel, const OXE_CodecInst* codec, const OXE_EncoderMode* mode) {
  if (codec == nullptr) return OXE_SetSendCodec(channel, nullptr, mode);
  OXE_CodecInst copy = *codec;
  return OXE_SetSendCodec(channel, &copy, mode);
}

int32_t SetRecvPayloadType(int32_t channel, const OXE_CodecInst* codec) {
  if (codec == nullptr) return OXE_SetRecvPayloadType(channel, nullptr);
  OXE_CodecInst copy = *codec;
  return OXE_SetRecvPayloadType(channel, &copy);
}

int32_t SetChannelParams(int32_t channel, const RTCAudioChannelParams* params) {
  return OXE_SetChannelParams(channel, params != nullptr ? &params->ullUserNo : nullptr);
}

// Data hooks: the engine calls one adapter, which hands the block on in the
// streams' record to the function they registered (always the stream
// manager's hook callback) and takes back a shortened length.
std::atomic<RTCAudioHookFunc> g_hookTarget{nullptr};

int32_t HookAdapter(OXE_ADHookData* data) {
  const RTCAudioHookFunc target = g_hookTarget.load();
  if (target == nullptr || data == nullptr) return 0;
  RTCAudioHookRecord record;
  record.iHookPoint = data->iHookId;
  record.pUser = data->pUser;
  record.iSamples = data->iSamples;
  record.iSampleRate = data->iSampleRate;
  // PCM hook points carry a rate and 16-bit mono samples; the codec points
  // carry a payload without one.
  record.iMono = data->iSampleRate != 0 ? 1 : 0;
  record.psData = static_cast<int16_t*>(data->pData);
  record.uiDataLen = data->iLength > 0 ? static_cast<uint32_t>(data->iLength) : 0;
  record.uiBufferLen = data->iLength2 > 0 ? static_cast<uint32_t>(data->iLength2) : 0;
  record.ullBlockValue = static_cast<uint64_t>(data->llValue);
  const int32_t ret = target(&record);
  if (record.uiDataLen <= record.uiBufferLen) data->iLength = static_cast<int32_t>(record.uiDataLen);
  return ret;
}

int32_t AudioDataHookRegister(int32_t channel, int32_t hookPoint, RTCAudioHookFunc callback,
                              void* user, int32_t reserved) {
  if (callback == nullptr) return OXE_ERR_INVALPARAM;
  g_hookTarget.store(callback);
  return OXE_AudioDataHook_Register(channel, hookPoint, HookAdapter, user, reserved);
}

// The streams pass no capture time (0): the engine then has none to carry.
int32_t ExternalRecordingSendData(const int16_t* data, int32_t sampleRate, int32_t captureTimeMs,
                                  int32_t samples) {
  return OXE_External_Recording_SendData(data, sampleRate, captureTimeMs, samples);
}

RTCAudioEngineOps MakeDefault() {
  RTCAudioEngineOps ops = {};
  ops.pfnCreateChannel = &CreateChannel;
  ops.pfnDeleteChannel = &OXE_DeleteChannel;
  ops.pfnSetSendTransport = &OXE_SetSendTransport;
  ops.pfnStartSend = &OXE_StartSend;
  ops.pfnStopSend = &OXE_StopSend;
  ops.pfnStartListen = &OXE_StartListen;
  ops.pfnStopListen = &OXE_StopListen;
  ops.pfnStartPlayout = &OXE_StartPlayout;
  ops.pfnStopPlayout = &OXE_StopPlayout;
  ops.pfnSetSendCodec = &SetSendCodec;
  ops.pfnGetCurrentSendCodec = &OXE_GetCurrentSendCodec;
  ops.pfnSetRecvPayloadType = &SetRecvPayloadType;
  ops.pfnSetRTPTimeStampFormat = &OXE_SetRTPTimeStampFormat;
  ops.pfnGetNofCodecs = &oxe_engine::OXE_Codec_GetCount;
  ops.pfnGetCodecInfor = &oxe_engine::OXE_Codec_GetCodecInfo;
  ops.pfnSetChannelParams = &SetChannelParams;
  ops.pfnSetChannelDataType = &OXE_SetChannelDataType;
  ops.pfnSetChannelDataTypeOnly = &OXE_SetChannelDataTypeOnly;
  ops.pfnNetworkPacketRecv = &OXE_NetworkPacketRecv;
  ops.pfnPacketRecvEX = &OXE_PacketRecvEX;
  ops.pfnSetChannelInputVolumeScale = &OXE_SetChannelInputVolumeScale;
  ops.pfnSetChannelOutputVolumeScale = &OXE_SetChannelOutputVolumeScale;
  ops.pfnAudioDataHookRegister = &AudioDataHookRegister;
  ops.pfnAudioDataHookUnRegister = &OXE_AudioDataHook_UnRegister;
  ops.pfnStartCapture = &OXE_StartCapture;
  ops.pfnExternalRecordingSendData = &ExternalRecordingSendData;
  return ops;
}

std::atomic<const RTCAudioEngineOps*> g_installed{nullptr};

}  // namespace

const RTCAudioEngineOps* RTCAudio_DefaultEngine() {
  static const RTCAudioEngineOps kDefault = MakeDefault();
  return &kDefault;
}

const RTCAudioEngineOps* RTCAudio_Engine() {
  const RTCAudioEngineOps* ops = g_installed.load(std::memory_order_acquire);
  return ops != nullptr ? ops : RTCAudio_DefaultEngine();
}

void RTCAudio_SetEngineForTesting(const RTCAudioEngineOps* ops) {
  g_installed.store(ops, std::memory_order_release);
}
