/*
 * Turns an application's switch value into a call picked from the engine table and folds the
 * engine's answer into 0 or -1; the remaining setters use their arguments for the log line and
 * nothing else.
 */
#include "media/audio/rtc_audio_property.h"

#include "media/audio/rtc_audio_engine_port.h"
#include "media/common/media_log.h"

namespace {

constexpr int32_t kSwitchOn = 1;

// A value such as 2 or -1 reaches the engine as 0 and so switches off; a nonzero engine result
// comes back as -1.
int32_t EngineSwitch(int32_t (*engineCall)(int32_t), int32_t enable) {
  MEDIA_LOG(kLogInfo, "bEnable=%d", enable);
  return engineCall(enable == kSwitchOn ? 1 : 0) == 0 ? 0 : -1;
}

}  // namespace

int32_t AudioEnableEncoding(int32_t enable) {
  return EngineSwitch(RtcAudioEngine()->EnableEncoding, enable);
}

int32_t VoiceEnableDetect(int32_t enable) {
  return EngineSwitch(RtcAudioEngine()->EnableVoiceDetect, enable);
}

int32_t EnableOriginalVoice(int32_t enable, const MEDIA_ORIGINAL_VOICE_OPTION* option) {
  // A null option is logged as aec 0 and hq 0.
  const int32_t aec = option != nullptr ? option->iAec : 0;
  const int32_t hq = option != nullptr ? option->iHq : 0;
  MEDIA_LOG(kLogInfo, "bEnable=%d, aec: %d, hq: %d", enable, aec, hq);
  return 0;
}

int32_t SetOutputDevicesRawPlay(int32_t enable) {
  MEDIA_LOG(kLogInfo, "bEnable=%d", enable);
  return 0;
}

int32_t SetBGMCaptureExcludeApp(int32_t enable) {
  MEDIA_LOG(kLogInfo, "bEnable=%d", enable);
  return 0;
}
