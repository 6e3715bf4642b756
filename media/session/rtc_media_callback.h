// Delivery of the layer's events to the application's callback.
//
// The audio, video and data-conference sides each hold one of the three
// event functions below (same shape as MediaEventFunc); all lead to
// HandleExternalEvent, which wraps the event into a MEDIA_EVENT on the stack
// and calls the callback registered with MEDIA_SetCallback synchronously on
// the raising thread. Nothing is queued, copied or retried: an event raised
// while no callback is registered is lost.
#ifndef MEDIA_SESSION_RTC_MEDIA_CALLBACK_H
#define MEDIA_SESSION_RTC_MEDIA_CALLBACK_H

#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/common/media_call_out.h"

// Delivers one event (any id; the event functions below filter ids of 2000
// and more). Events outside the quiet set are framed by "Enter"/"Leave" debug
// lines. True when a callback was registered to take it. Any thread. An
// event about one object (`of`) is not delivered once the object stopped
// delivering.
bool HandleExternalEvent(uint32_t eventId, uint32_t param, void* data, uint32_t length,
                         const MediaDeliveryMark* of = nullptr);

// True for the frequent events delivered without debug lines
// (0, 7, 10, 11, 20, 21, 38, 1009, 1504).
bool IsQuietMediaEvent(uint32_t eventId);

// The event functions of the audio object, the video objects and the
// data-conference side: pass ids below 2000 to HandleExternalEvent and drop
// the others. Always 0. Any thread.
int32_t MediaAudioEventCallback(uint32_t eventId, uint32_t param, void* data, uint32_t length);
int32_t MediaVideoEventCallback(uint32_t eventId, uint32_t param, void* data, uint32_t length);
int32_t MediaAuxEventCallback(uint32_t eventId, uint32_t param, void* data, uint32_t length);
// MediaVideoEventCallback for an event about one object of a session (its
// stream, its capture): nothing once the application closed it.
int32_t MediaVideoEventOf(const MediaDeliveryMark& of, uint32_t eventId, uint32_t param, void* data,
                          uint32_t length);
// The same where the object may be missing: null raises it as an event of
// the layer alone (MediaVideoEventCallback).
int32_t MediaVideoEventOf(const MediaDeliveryMark* of, uint32_t eventId, uint32_t param, void* data,
                          uint32_t length);

#endif  // MEDIA_SESSION_RTC_MEDIA_CALLBACK_H
