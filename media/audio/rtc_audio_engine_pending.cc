// The engine entries that the audio streams need and the engine does not
// have yet, in one place. Each answers OXE_ERR_NOT_AVAILABLE and leaves its
// outputs empty, so the failure is recorded as an engine-interface error and
// what the streams would do with the answer does not happen:
// - data hooks (register and unregister): the application's audio data
//   callbacks are never called.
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
