#include "media/audio/rtc_audio_engine.h"

#include <atomic>

#include "audio_engine/engine/oxe_voice_engine.h"

namespace {

int32_t CreateChannel(int32_t* channel) {
  if (channel == nullptr) return OXE_ERR_INVALPARAM;
  uint32_t made = 0;
  const int32_t ret = OXE_CreateChannel(&made);
  if (ret == 0) *channel = static_cast<int32_t>(made);
  return ret;
}

RTCAudioEngineOps MakeDefault() {
  RTCAudioEngineOps ops = {};
  ops.pfnCreateChannel = &CreateChannel;
  ops.pfnDeleteChannel = &OXE_DeleteChannel;
  ops.pfnSetSendTransport = &OXE_SetSendTransport;
  ops.pfnStartSend = &rtc_audio_pending::StartSend;
  ops.pfnStopSend = &rtc_audio_pending::StopSend;
  ops.pfnStartListen = &rtc_audio_pending::StartListen;
  ops.pfnStopListen = &rtc_audio_pending::StopListen;
  ops.pfnStartPlayout = &rtc_audio_pending::StartPlayout;
  ops.pfnStopPlayout = &rtc_audio_pending::StopPlayout;
  ops.pfnSetSendCodec = &rtc_audio_pending::SetSendCodec;
  ops.pfnGetCurrentSendCodec = &rtc_audio_pending::GetCurrentSendCodec;
  ops.pfnSetRecvPayloadType = &rtc_audio_pending::SetRecvPayloadType;
  ops.pfnSetRTPTimeStampFormat = &rtc_audio_pending::SetRTPTimeStampFormat;
  ops.pfnGetNofCodecs = &rtc_audio_pending::GetNofCodecs;
  ops.pfnGetCodecInfor = &rtc_audio_pending::GetCodecInfor;
  ops.pfnSetChannelParams = &rtc_audio_pending::SetChannelParams;
  ops.pfnSetChannelDataType = &rtc_audio_pending::SetChannelDataType;
  ops.pfnSetChannelDataTypeOnly = &rtc_audio_pending::SetChannelDataTypeOnly;
  ops.pfnNetworkPacketRecv = &rtc_audio_pending::NetworkPacketRecv;
  ops.pfnPacketRecvEX = &rtc_audio_pending::PacketRecvEX;
  ops.pfnSetChannelInputVolumeScale = &rtc_audio_pending::SetChannelInputVolumeScale;
  ops.pfnSetChannelOutputVolumeScale = &rtc_audio_pending::SetChannelOutputVolumeScale;
  ops.pfnAudioDataHookRegister = &rtc_audio_pending::AudioDataHookRegister;
  ops.pfnAudioDataHookUnRegister = &rtc_audio_pending::AudioDataHookUnRegister;
  ops.pfnStartCapture = &rtc_audio_pending::StartCapture;
  ops.pfnExternalRecordingSendData = &rtc_audio_pending::ExternalRecordingSendData;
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
