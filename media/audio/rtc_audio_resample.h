// PCM services the layer offers the application: resampling 10 ms frames
// through the engine's resampler, addressed by integer handles, mixing one
// mono 16-bit frame into another, and down-mixing interleaved channels to
// mono. The exported functions (Audio_ResampleCreate ... Audio_MultiToMono)
// are declared in media/api/rtc_media_api.h; every failure is logged and
// answers -1.
//
// Handles run 1, 2, 3 ... and are never reused. The handle table is one
// process-wide object under one lock; every operation holds it for its whole
// work, so closing a handle while another thread applies it waits for the
// apply instead of freeing the resampler under it.
#ifndef MEDIA_AUDIO_RTC_AUDIO_RESAMPLE_H
#define MEDIA_AUDIO_RTC_AUDIO_RESAMPLE_H

#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/session/media_codes.h"

// The frame type mixing and down-mixing require (16 kHz frames).
constexpr int32_t kAudioFrameType16k = 0;
constexpr int32_t kAudioBytesPerSample = 2;

// Test control: forgets every handle (closing their resamplers) and starts
// the numbering again at 1.
void AudioResampleResetForTesting();

#endif  // MEDIA_AUDIO_RTC_AUDIO_RESAMPLE_H
