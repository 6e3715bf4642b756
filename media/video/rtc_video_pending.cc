// Seams of what the video object calls and what has not landed
// (rtc_video_pending.h), and the video object's operations whose work
// belongs to those neighbours.
//
// What does not run yet, and what callers see meanwhile:
// - capture (no camera list: the default-camera query logs that there is no
//   camera; application frames are not taken), renders (the local render is
//   an empty placeholder so the object builds), statistics (counters kept,
//   no inspection ever runs);
// - up streams and receive tracks: every slot exists and stays idle (SSRC
//   0); bit-rate notices and key-frame requests answer "not available";
// - codec configuration: no texture support, no capability entries, loading
//   and reloading do nothing;
// - engine callbacks, background-process ability, camera names: the
//   callbacks accept and ignore, the ability is none, no camera is known;
// - transport connection logs: nothing is opened;
// - the video object's stream opening and closing, capture, render, TMMBR,
//   receive-path and encoder operations: they answer -1 (not available) or
//   do nothing, and their messages are logged once and dropped.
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

std::atomic<bool> g_captureNoted{false};
std::atomic<bool> g_streamNoted{false};
std::atomic<bool> g_recvNoted{false};
std::atomic<bool> g_renderNoted{false};
std::atomic<bool> g_handlerNoted{false};
std::atomic<bool> g_operationNoted{false};

int32_t VideoOperationMissing() {
  NoteVideoSeamMissing(&g_operationNoted, "video stream, capture and render operations");
  return kMediaNotAvailable;
}


}  // namespace

// ---- capture ----
int32_t CRTCVideoCapture::InputExternFrame(void*) {
  NoteVideoSeamMissing(&g_captureNoted, "video capture (CRTCVideoCapture)");
  return kMediaNotAvailable;
}
int32_t CRTCVideoCapture::GetCameraCount(int32_t* count) {
  NoteVideoSeamMissing(&g_captureNoted, "video capture (CRTCVideoCapture)");
  if (count != nullptr) {
    *count = 0;
  }
  return kMediaNotAvailable;
}
int32_t CRTCVideoCapture::SetProcessInfo(const uint8_t*, uint32_t) {
  NoteVideoSeamMissing(&g_captureNoted, "video capture (CRTCVideoCapture)");
  return kMediaNotAvailable;
}
int32_t CRTCVideoCapture::GetCameraInfo(int32_t, uint8_t*) { return kMediaNotAvailable; }
void CRTCVideoCapture::ClearDeviceInfo() {}

// ---- renders ----
CRTCVideoRender* CRTCVideoRender::CreateLocal() { return new (std::nothrow) CRTCVideoRender(); }
CRTCVideoRender::CRTCVideoRender(uint32_t, const RtcVideoCombineInfo&) {}
int32_t CRTCVideoRenderBase::EnableRender(OXE_V_HANDLE, uint32_t, uint32_t) {
  NoteVideoSeamMissing(&g_renderNoted, "video rendering");
  return kRtcVideoErr;
}
int32_t CRTCVideoRenderBase::DisableRender() { return kRtcVideoOk; }
uint32_t CRTCVideoRenderBase::IsRenderStarted() { return 0; }
int32_t CRTCVideoRenderBase::GetRenderInfo(RtcVideoRenderInfo* out) {
  if (out == nullptr) {
    return kRtcVideoErr;
  }
  memset(out, 0, sizeof(*out));
  out->iId = -1;
  return kRtcVideoOk;
}
int32_t CRTCVideoRenderBase::SetRenderInfo(const RtcVideoRenderInfo*) {
  NoteVideoSeamMissing(&g_renderNoted, "video rendering");
  return kRtcVideoErr;
}
int32_t CRTCVideoRenderBase::GetRenderStatistics(void*) { return kRtcVideoErr; }
uint32_t CRTCVideoRenderBase::ShouldRenderRestart(const RtcVideoRenderInfo*) { return 0; }
void CRTCVideoRenderBase::getWindowHandle(void**) {}
void CRTCVideoRenderBase::DeleteRenderIfExisted() {}
int32_t CRTCVideoRenderBase::RegisterRenderMsgCallback(uint64_t, OXE_V_MSG_CALLBACK) {
  return kRtcVideoErr;
}
void CRTCVideoRenderBase::SetCombineInfo(const RtcVideoCombineInfo&) {}

// ---- up streams ----
static int32_t VideoStreamSeamMissing() {
  NoteVideoSeamMissing(&g_streamNoted, "video up streams (CRTCVideoUpStream)");
  return kMediaNotAvailable;
}
int32_t CRTCVideoUpStream::NotifyBitrateSync(uint32_t, uint32_t) { return VideoStreamSeamMissing(); }
int32_t CRTCVideoUpStream::SendKeyFrame() { return VideoStreamSeamMissing(); }
int32_t CRTCVideoUpStream::SendKeyFrameWithoutTROX() { return VideoStreamSeamMissing(); }
void CRTCVideoUpStream::SetAdvancedEncoderConfig(uint32_t) {}
int32_t CRTCVideoUpStream::UpdateFecType(uint32_t) { return VideoStreamSeamMissing(); }
int32_t CRTCVideoUpStream::SetVideoPreProcessResizeMode(uint32_t) { return VideoStreamSeamMissing(); }
void CRTCVideoUpStream::SetNoCaptureResolution(uint32_t, uint32_t, uint32_t, uint32_t) {}
int32_t CRTCVideoUpStream::OpenUpStreamWithoutSSRCNoCapture(RtcEncodeOutputFunc, void*) {
  return VideoStreamSeamMissing();
}
int32_t CRTCVideoUpStream::CloseUpStream() { return 0; }
int32_t CRTCVideoUpStream::UpdateUpStreamRightNow() { return VideoStreamSeamMissing(); }
int32_t CRTCVideoUpStream::InputExternData(void*) { return VideoStreamSeamMissing(); }

// ---- receive paths and encoder output ----
void RtcVideoRecvRtpPacket(void*, const uint8_t*, uint32_t) {
  NoteVideoSeamMissing(&g_recvNoted, "the video receive path");
}
void RtcVideoRecvRtcpPacket(void*, const uint8_t*, uint32_t) {
  NoteVideoSeamMissing(&g_recvNoted, "the video receive path");
}
int32_t VideoEncodeOutputCallback(void*, const void*) { return 0; }

// ---- codec configuration ----
uint32_t RtcVideoCodecTextureSupport() { return 0; }
uint32_t RtcVideoIsSupportH264HardDecoder() { return 0; }
void LoadCodecConfigWhenInit() {}
void RtcVideoReloadCodecConfig(const char*) {}
void RtcVideoCodecSetExtraInfo(uint32_t) {}
int32_t RtcVideoGetCodecCaps(uint8_t[2][44]) { return kMediaNotAvailable; }

// ---- engine callbacks, background processing, camera names ----
int32_t NotifyMsgProcCallback(uint64_t, uint32_t, void*) { return 0; }
int32_t VideoHardCodeCallBack(uint64_t, uint32_t, void*) { return 0; }
int32_t StorageDataCallback(void*, uint32_t*) { return 0; }
int32_t RegisterBPAbilityCallback() { return kMediaNotAvailable; }
uint32_t FindBestBackGroundProcessAbility() { return 0; }
int32_t RtcVideoGetCameraNameById(uint32_t, char*, uint32_t) { return kMediaNotAvailable; }

void RtcVideoHandlerMissing(const char* name) {
  NoteVideoSeamMissing(&g_handlerNoted, "video stream, capture and render message handlers");
  MEDIA_LOG(kLogDebug, "%s: no handler yet", name != nullptr ? name : "?");
}

// ---- transport connection logs ----
void CRTCTroxConnection::OpenConnectionLog() {}
void CRTCTroxConnection::CloseConnectionLog() {}

// ---- video object operations whose work belongs to other neighbours ----
int32_t CRTCVideo::UpdateCpuLevel(uint32_t) { return VideoOperationMissing(); }
int32_t CRTCVideo::GetMaxCapture(void*, int32_t) { return VideoOperationMissing(); }
int32_t CRTCVideo::OpenStream(const MEDIA_STREAM_PARAMS*) { return VideoOperationMissing(); }
int32_t CRTCVideo::CloseStream() { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateDownStreams(const void*) { return VideoOperationMissing(); }
void CRTCVideo::UpdateCameraCapability() {}
int32_t CRTCVideo::OpenCapture(void*) { return VideoOperationMissing(); }
int32_t CRTCVideo::CameraCheck(uint32_t) { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateCapture(void*) { return VideoOperationMissing(); }
// Nothing can be open, so closing leaves the capture closed.
int32_t CRTCVideo::CloseCapture(uint32_t) {
  m_bCaptureClosed = 1;
  return VideoOperationMissing();
}
uint32_t CRTCVideo::IsCaptureClosed() { return m_bCaptureClosed.load(); }
int32_t CRTCVideo::UpdateRmoteStreamStatus(const void*) { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateDownStreamCameraStatus(int32_t, int32_t) { return VideoOperationMissing(); }
void CRTCVideo::SetWindowResolution(void*) {}
int32_t CRTCVideo::UpdateUpStream(const MediaSvcResolutionTable*) { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateUpStreamTmmbr(const SvcUpTmmbrTable*) { return VideoOperationMissing(); }
int32_t CRTCVideo::UpdateDownStreamTmmbr(const SvcDownTmmbrTable*) { return VideoOperationMissing(); }
