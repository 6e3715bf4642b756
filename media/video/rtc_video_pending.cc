// Seams of what the video object calls and what has not landed
// (rtc_video_pending.h), and the video object's operations whose work
// belongs to those neighbours.
//
// What does not run yet, and what callers see meanwhile:
// - capture (no camera list: the default-camera query logs that there is no
//   camera; application frames are not taken), statistics (counters kept,
//   no inspection ever runs);
// - up streams and receive tracks: every slot exists and stays idle (SSRC
//   0); bit-rate notices and key-frame requests answer "not available";
//   received RTP and RTCP reach the video object's receive path, which hands
//   them to tracks and streams that answer "not available";
// - background-process ability, camera names: the ability is none, no
//   camera is known;
// - the TMMBR exchange: received TMMBR/TMMBN and the receive-side estimate
//   are dropped;
// - the video object's stream opening and closing, capture, render, TMMBR
//   and encoder operations: they answer -1 (not available) or do nothing,
//   and their messages are logged once and dropped.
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

std::atomic<bool> g_streamNoted{false};
std::atomic<bool> g_renderNoted{false};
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
void VideoEncodeOutputCallback(uint64_t, const EncodedDataCallbackRecord*) {}

// ---- capture hooks of the video object ----
int32_t VideoPreprocessinOutputCallback(uint64_t, uint64_t, void*) { return 0; }
int32_t VideoRenderOutputCallback(uint64_t, uint64_t, void*) { return 0; }

// ---- camera names ----
int32_t RtcVideoGetCameraNameById(uint32_t, char*, uint32_t) { return kMediaNotAvailable; }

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

// ---- operations forwarded by the session that other files build ----
int32_t CRTCVideo::SetVideoH264Hardware(uint32_t) { return VideoOperationMissing(); }
int32_t CRTCVideo::EnableVideoMuteForceImage(uint32_t) { return VideoOperationMissing(); }
