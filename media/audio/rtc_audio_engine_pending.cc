// The engine's channel functions that the audio streams need and the engine
// does not have yet, in one place. Each answers OXE_ERR_NOT_AVAILABLE and
// leaves its outputs empty, so what the streams would do with the engine
// does not happen and the failure is recorded as an engine-interface error:
// - sending, listening and playout (start and stop): nothing is captured,
//   sent, received or played;
// - codecs (send codec, its query, the codec list, the receive payload type,
//   the timestamp format): the channel keeps no codec;
// - channel parameters and data types: not applied;
// - received packets (the arrival notice and the ordered packet record): not
//   taken in, so nothing is decoded;
// - channel gains, data hooks, capture start and external capture data.
// When the engine provides one of them, the default table in
// rtc_audio_engine.cc points at it and its placeholder here goes.
#include <cstring>

#include "audio_engine/engine/oxe_voice_engine.h"
#include "media/audio/rtc_audio_engine.h"

namespace rtc_audio_pending {

int32_t StartSend(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t StopSend(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t StartListen(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t StopListen(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t StartPlayout(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t StopPlayout(int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t SetSendCodec(int32_t, const OXE_CodecInst*, const OXE_EncoderMode*) {
  return OXE_ERR_NOT_AVAILABLE;
}
int32_t GetCurrentSendCodec(int32_t, OXE_CodecInst* codec, OXE_EncoderMode* mode) {
  if (codec != nullptr) memset(codec, 0, sizeof(*codec));
  if (mode != nullptr) memset(mode, 0, sizeof(*mode));
  return OXE_ERR_NOT_AVAILABLE;
}
int32_t SetRecvPayloadType(int32_t, const OXE_CodecInst*) { return OXE_ERR_NOT_AVAILABLE; }
int32_t SetRTPTimeStampFormat(int32_t, int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t GetNofCodecs(int32_t* count) {
  if (count != nullptr) *count = 0;
  return OXE_ERR_NOT_AVAILABLE;
}
int32_t GetCodecInfor(int32_t, OXE_CodecInst* codec, OXE_EncoderMode* mode) {
  if (codec != nullptr) memset(codec, 0, sizeof(*codec));
  if (mode != nullptr) memset(mode, 0, sizeof(*mode));
  return OXE_ERR_NOT_AVAILABLE;
}
int32_t SetChannelParams(int32_t, const RTCAudioChannelParams*) { return OXE_ERR_NOT_AVAILABLE; }
int32_t SetChannelDataType(int32_t, int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t SetChannelDataTypeOnly(int32_t, int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t NetworkPacketRecv(int32_t, int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t PacketRecvEX(int32_t, const void*, uint32_t, int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t SetChannelInputVolumeScale(int32_t, float) { return OXE_ERR_NOT_AVAILABLE; }
int32_t SetChannelOutputVolumeScale(int32_t, float) { return OXE_ERR_NOT_AVAILABLE; }
int32_t AudioDataHookRegister(int32_t, int32_t, RTCAudioHookFunc, void*, int32_t) {
  return OXE_ERR_NOT_AVAILABLE;
}
int32_t AudioDataHookUnRegister(int32_t, int32_t) { return OXE_ERR_NOT_AVAILABLE; }
int32_t StartCapture(void) { return OXE_ERR_NOT_AVAILABLE; }
int32_t ExternalRecordingSendData(const int16_t*, int32_t, int32_t, int32_t) {
  return OXE_ERR_NOT_AVAILABLE;
}

}  // namespace rtc_audio_pending
