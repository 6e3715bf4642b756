// Seams of the session's neighbours that have not landed (media_pending.h).
//
// What does not run yet, and what callers see meanwhile:
// - camera video: the object exists (media/video/rtc_video.h); what it
//   cannot do yet is listed in media/video/rtc_video_pending.cc;
// - screen share over the media path (CRTCAux) has landed
//   (media/video/rtc_video_aux.h). The data channel is real (media/video/rtc_data.h), but its PDUs come
//   from and go to the data conference below;
// - send strategy: not created; strategy operations answer -1; the
//   empty-packet sender runs, but only the audio slot has functions
//   registered until the video objects land;
// - auxiliary manager (subsystem 17): real (media/dataconf/), with the
//   heart-beat monitor and the whiteboard share manager;
// - the aux media session (CMediaAux): real (media/dataconf/rtc_media_aux.h);
// - the data-conference media sessions (CMediaDataConf): real
//   (media/dataconf/rtc_media_dataconf.h).
#include "media/session/media_pending.h"

#include <atomic>

#include "media/common/media_log.h"

namespace {

// One line per neighbour and process, so a caller sees why nothing happens
// without the log filling up.
void NoteMissing(std::atomic<bool>* noted, const char* what) {
  if (!noted->exchange(true)) {
    MEDIA_LOG(kLogWarning, "%s is not available in this build", what);
  }
}

std::atomic<bool> g_deviceTestNoted{false};

std::atomic<uint32_t> g_videoTmmbrAudioDeducted{0};

}  // namespace

// ---- handing the session's transport connections to its objects ----
void RtcVideoSetConnection(CRTCVideo* video, CRTCTroxSendConnection* send,
                           CRTCTroxRecvConnection* recv) {
  if (video != nullptr) {
    video->SetConnection(send, recv);
  }
}
void RtcAuxSetConnection(CRTCAux* aux, CRTCTroxSendConnection* send,
                         CRTCTroxRecvConnection* recv) {
  if (aux != nullptr) {
    aux->SetConnection(send, recv);
  }
}

// ---- audio device tests ----
int32_t RtcAudioRecordDeviceTest(uint32_t, uint32_t) {
  NoteMissing(&g_deviceTestNoted, "the engine's audio device tests");
  return kMediaNotAvailable;
}
int32_t RtcAudioDeviceVolNotify(uint32_t, uint32_t) {
  NoteMissing(&g_deviceTestNoted, "the engine's audio device tests");
  return kMediaNotAvailable;
}
void RtcAudioSetDevTestType(uint32_t, uint32_t, uint32_t) {}

// ---- the session's audio rate for the video TMMBR ----
void SetVideoTmmbrAudioDeducted(uint32_t deducted) { g_videoTmmbrAudioDeducted = deducted; }
uint32_t IsVideoTmmbrAudioDeducted() { return g_videoTmmbrAudioDeducted.load(); }

// ---- session registry: camera sharing ----
CMedia* GetAnotherMediaObjectByCameraInfo(uint32_t, CRTCVideoCapture*) { return nullptr; }
