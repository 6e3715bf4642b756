// Process-wide audio switches that the exported functions forward. Encoding
// and voice detection switch the engine (only the value 1 means on); the
// other three are accepted and logged only, having no effect on this
// platform. Any thread.
#ifndef MEDIA_AUDIO_RTC_AUDIO_PROPERTY_H
#define MEDIA_AUDIO_RTC_AUDIO_PROPERTY_H

#include <cstdint>

#include "media/api/rtc_media_api.h"

// 0, or -1 when the engine refused.
int32_t AudioEnableEncoding(int32_t enable);
int32_t VoiceEnableDetect(int32_t enable);
// Always 0.
int32_t EnableOriginalVoice(int32_t enable, const MEDIA_ORIGINAL_VOICE_OPTION* option);
int32_t SetOutputDevicesRawPlay(int32_t enable);
int32_t SetBGMCaptureExcludeApp(int32_t enable);

#endif  // MEDIA_AUDIO_RTC_AUDIO_PROPERTY_H
