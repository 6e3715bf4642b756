/*
 * Wraps each event raised by the audio, video and data-conference sides into a stack MEDIA_EVENT
 * and hands it to the one registered callback on the raising thread. The event functions share one
 * id filter and then one delivery routine, which picks a marked or a plain call. Callback and user
 * value are two process-wide atomics, so raising an event takes no lock here.
 */
#include "media/session/rtc_media_callback.h"

#include <atomic>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"

namespace {

// Registration: written by MEDIA_SetCallback, read by every raising thread.
std::atomic<MEDIA_EVENT_CALLBACK> g_eventCallback{nullptr};
std::atomic<uintptr_t> g_eventUserValue{0};

constexpr uint32_t kQuietEvents[] = {0, 7, 10, 11, 20, 21, 38, 1009, 1504};

int32_t ForwardBelowLimit(uint32_t eventId, uint32_t param, void* data, uint32_t length,
                          const MediaDeliveryMark* of = nullptr) {
  // An id at the limit or above is dropped and the caller still gets 0, so the result cannot tell
  // a delivery from a drop.
  if (eventId < MEDIA_EVENT_ID_LIMIT) {
    HandleExternalEvent(eventId, param, data, length, of);
  }
  return 0;
}

}  // namespace

bool IsQuietMediaEvent(uint32_t eventId) {
  for (uint32_t quiet : kQuietEvents) {
    if (quiet == eventId) {
      return true;
    }
  }
  return false;
}

bool HandleExternalEvent(uint32_t eventId, uint32_t param, void* data, uint32_t length,
                         const MediaDeliveryMark* of) {
  const bool quiet = IsQuietMediaEvent(eventId);
  if (!quiet) {
    MEDIA_LOG(kLogDebug, "Enter uiEventId(%d) uiUserID(%d) uiParamLen(%d)",
              static_cast<int32_t>(eventId), static_cast<int32_t>(param),
              static_cast<int32_t>(length));
  }
  // Lives for this call alone, and data is the raiser's own pointer, so a callback that needs
  // either later has to copy it before it returns.
  MEDIA_EVENT event;
  event.eventId = eventId;
  event.param = param;
  event.data = data;
  event.length = length;
  // Loaded once, so the null test and the call use the same pointer even if MEDIA_SetCallback runs
  // in between.
  MEDIA_EVENT_CALLBACK callback = g_eventCallback.load(std::memory_order_acquire);
  if (callback != nullptr) {
    const uintptr_t user = g_eventUserValue.load(std::memory_order_acquire);
    if (of != nullptr) {
      MediaDeliver(*of, callback, user, &event);
    } else {
      MediaCallApplication(callback, user, &event);
    }
  }
  if (!quiet) {
    MEDIA_LOG(kLogDebug, "Leave");
  }
  // Answers whether a callback was registered, not whether a marked event reached it.
  return callback != nullptr;
}

int32_t MediaAudioEventCallback(uint32_t eventId, uint32_t param, void* data, uint32_t length) {
  return ForwardBelowLimit(eventId, param, data, length);
}

int32_t MediaVideoEventCallback(uint32_t eventId, uint32_t param, void* data, uint32_t length) {
  return ForwardBelowLimit(eventId, param, data, length);
}

int32_t MediaAuxEventCallback(uint32_t eventId, uint32_t param, void* data, uint32_t length) {
  return ForwardBelowLimit(eventId, param, data, length);
}

int32_t MediaVideoEventOf(const MediaDeliveryMark& of, uint32_t eventId, uint32_t param, void* data,
                          uint32_t length) {
  return ForwardBelowLimit(eventId, param, data, length, &of);
}

int32_t MediaVideoEventOf(const MediaDeliveryMark* of, uint32_t eventId, uint32_t param, void* data,
                          uint32_t length) {
  return ForwardBelowLimit(eventId, param, data, length, of);
}

// A null callback ends delivery of later events; one already loaded by a raising thread may still
// be called after this returns.
extern "C" int32_t MEDIA_SetCallback(MEDIA_EVENT_CALLBACK callback, uintptr_t userValue) {
  MEDIA_LOG(kLogInfo, "Enter MEDIA_SetCallback(%u, %u)",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callback) & 0xFFFFu),
            static_cast<uint32_t>(userValue & 0xFFFFu));
  // The user value first, so a thread that sees the new callback also sees
  // its value.
  g_eventUserValue.store(userValue, std::memory_order_release);
  g_eventCallback.store(callback, std::memory_order_release);
  MEDIA_LOG(kLogInfo, "Leave");
  return 0;
}
