// The engine's channel functions that the audio streams need and the engine
// does not export yet, in one place. Each answers OXE_ERR_NOT_AVAILABLE, so
// what the streams would do with them does not happen and the failure is
// recorded as an engine-interface error:
// - data hooks (the application's audio data callbacks before encoding,
//   after encoding and before decoding): no hook is registered.
// When the engine provides one of them, the default table in
// rtc_audio_engine.cc points at it and its placeholder here goes.
#include <cstring>

#include "audio_engine/engine/oxe_voice_engine.h"
#include "media/audio/rtc_audio_engine.h"

namespace rtc_audio_pending {

int32_t AudioDataHookRegister(int32_t, int32_t, RTCAudioHookFunc, void*, int32_t) {
  return OXE_ERR_NOT_AVAILABLE;
}
int32_t AudioDataHookUnRegister(int32_t, int32_t) { return OXE_ERR_NOT_AVAILABLE; }

}  // namespace rtc_audio_pending
