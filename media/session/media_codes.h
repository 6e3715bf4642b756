// The media layer's result codes in one place.
//
// What the application sees is MEDIA_RESULT of media/api/rtc_media_api.h
// (0 success, 1 failure, 2 not initialised, 3 null argument, -1 failure or
// unknown session, by function). Inside the layer the session audio object,
// the PCM services and the statistics sources answer the codes below; the
// message hub's own codes are in media_msg.h.
#ifndef MEDIA_SESSION_MEDIA_CODES_H
#define MEDIA_SESSION_MEDIA_CODES_H

#include <cstdint>

#include "media/api/rtc_media_api.h"

// The answer of an operation whose component is not there: the failure the
// caller gets from a missing object.
constexpr int32_t kMediaNotAvailable = -1;

// The session audio object's operations.
constexpr int32_t kRtcAudioOk = 0;
constexpr int32_t kRtcAudioErr = -1;
// RTCAudioInit: the engine record could not be built.
constexpr int32_t kRtcAudioInitRecordErr = 1;

// The PCM services (Audio_Resample*, Audio_AudioMix, Audio_MultiToMono).
constexpr int32_t kAudioResampleOk = 0;
constexpr int32_t kAudioResampleErr = -1;

#endif  // MEDIA_SESSION_MEDIA_CODES_H
