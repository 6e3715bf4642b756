// Seams of what the video object calls and what has not landed
// (rtc_video_pending.h), and the video object's operations whose work
// belongs to those neighbours.
//
// What does not run yet, and what callers see meanwhile:
// - stream opening, closing and updates and the TMMBR/TMMBN exchange: the
//   operations answer -1 (not available) and their messages are logged once
//   and dropped; received TMMBR/TMMBN and the receive-side estimate are
//   dropped; the up streams and receive tracks exist but nothing opens them.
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

std::atomic<bool> g_recvNoted{false};
std::atomic<bool> g_handlerNoted{false};
std::atomic<bool> g_operationNoted{false};

int32_t VideoOperationMissing() {
  NoteVideoSeamMissing(&g_operationNoted, "video stream, capture and render operations");
  return kMediaNotAvailable;
}


}  // namespace

// ---- receive tracks ----


// ---- receive paths and encoder output ----
// Tracks have no transport stream yet, so nothing reaches the receive
// connection.

// ---- TMMBR exchange ----
void RtcVideoReportLocalTmmbr(CRTCVideo*, const BweChangeInfo*, uint32_t) {
  NoteVideoSeamMissing(&g_recvNoted, "the video TMMBR exchange");
}
void RtcVideoHandleTmmbr(CRTCVideo*, const RtcpTmmbrFeedback*) {
  NoteVideoSeamMissing(&g_recvNoted, "the video TMMBR exchange");
}
void RtcVideoHandleTmmbn(CRTCVideo*, const RtcpTmmbrFeedback*) {
  NoteVideoSeamMissing(&g_recvNoted, "the video TMMBR exchange");
}

void RtcVideoHandlerMissing(const char* name) {
  NoteVideoSeamMissing(&g_handlerNoted, "video stream, capture and render message handlers");
  MEDIA_LOG(kLogDebug, "%s: no handler yet", name != nullptr ? name : "?");
}

// ---- video object operations whose work belongs to other neighbours ----
int32_t CRTCVideo::GetMaxCapture(void*, int32_t) { return VideoOperationMissing(); }
int32_t CRTCVideo::OpenStream(const MEDIA_STREAM_PARAMS*) { return VideoOperationMissing(); }
int32_t CRTCVideo::CloseStream() { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateDownStreams(const void*) { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateRmoteStreamStatus(const void*) { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateDownStreamCameraStatus(int32_t, int32_t) { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateUpStream(const MediaSvcResolutionTable*) { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateUpStreamTmmbr(const SvcUpTmmbrTable*) { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateDownStreamTmmbr(const SvcDownTmmbrTable*) { return VideoOperationMissing(); }

