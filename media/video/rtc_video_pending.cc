// Seams of what the video object calls and what has not landed
// (rtc_video_pending.h), and the video object's operations whose work
// belongs to those neighbours.
//
// What does not run yet, and what callers see meanwhile:
// - the largest camera capture height of the video object answers -1.
#include "media/video/rtc_video_pending.h"

#include <atomic>
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/session/media_codes.h"
#include "media/video/rtc_video.h"

namespace {

void NoteVideoSeamMissing(std::atomic<bool>* noted, const char* what) {
  if (!noted->exchange(true)) {
    MEDIA_LOG(kLogWarning, "%s is not available in this build", what);
  }
}

std::atomic<bool> g_handlerNoted{false};
std::atomic<bool> g_operationNoted{false};

int32_t VideoOperationMissing() {
  NoteVideoSeamMissing(&g_operationNoted, "video stream, capture and render operations");
  return kMediaNotAvailable;
}

}  // namespace

void RtcVideoHandlerMissing(const char* name) {
  NoteVideoSeamMissing(&g_handlerNoted, "video stream, capture and render message handlers");
  MEDIA_LOG(kLogDebug, "%s: no handler yet", name != nullptr ? name : "?");
}

// ---- video object operations whose work belongs to other neighbours ----
int32_t CRTCVideo::GetMaxCapture(void*, int32_t) { return VideoOperationMissing(); }

