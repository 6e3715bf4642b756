// Seams of what the video object calls and what has not landed
// (rtc_video_pending.h), and the video object's operations whose work
// belongs to those neighbours.
//
// What does not run yet, and what callers see meanwhile:
// - capture (no camera list: the default-camera query logs that there is no
//   camera; application frames are not taken), renders (the local render is
//   an empty placeholder so the object builds), statistics (counters kept,
//   no inspection ever runs);
// - up streams and receive tracks: every slot exists; an open or update
//   gives it the identity of its entry and a close takes it back, and each
//   records what it was asked; no encoder, decoder or transport stream runs,
//   so bit-rate notices, key-frame requests and transport settings answer
//   "not available";
// - codec configuration: no texture support, no capability entries, loading
//   and reloading do nothing;
// - engine callbacks, background-process ability, camera names: the
//   callbacks accept and ignore, the ability is none, no camera is known;
// - transport connection logs: nothing is opened;
// - the codec configuration's encoder choice per resolution: "not
//   available" (the caller keeps its software defaults); the engine's frame
//   callbacks towards the streams: "not available";
// - the send path's choice of the receive tracks' RTCP sender (the largest
//   up stream) is done here until the send path lands;
// - the session's audio rate for the TMMBR deduction is 0 (session seam);
// - the video object's capture, render, receive-path and encoder operations:
//   they answer -1 (not available) or do nothing, and their messages are
//   logged once and dropped.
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
int32_t CRTCVideoUpStream::OpenUpStream(const VideoUpStreamOpenParams* params) {
  if (params == nullptr || m_bOpen) {
    return kMediaNotAvailable;
  }
  m_bOpen = true;
  m_stResSet = params->stResSet;
  m_record.lastOpen = *params;
  ++m_record.opens;
  return 0;
}
int32_t CRTCVideoUpStream::CloseUpStream() {
  if (m_bOpen) {
    ++m_record.closes;
  }
  m_bOpen = false;
  m_stResSet = VideoResolutionSet{};
  m_uiTroxStreamId = 0;
  return 0;
}
int32_t CRTCVideoUpStream::UpdateUpStream(const VideoUpStreamUpdateParams* params) {
  if (params == nullptr) {
    return kMediaNotAvailable;
  }
  ++m_record.updates;
  m_record.lastUpdate = *params;
  if (params->stResSet.uiSsrc != 0) {
    m_stResSet = params->stResSet;
  }
  return 1;
}
bool CRTCVideoUpStream::IsResSetChanged(const VideoResolutionSet* set) const {
  return set != nullptr &&
         (set->usWidth != m_stResSet.usWidth || set->usHeight != m_stResSet.usHeight ||
          set->uiNum != m_stResSet.uiNum || set->bEnableLtrf != m_stResSet.bEnableLtrf ||
          set->uiForceUpdate != 0);
}
void CRTCVideoUpStream::SVCUpdateUpStreamEncInfo(const VideoResolutionSet*) {
  ++m_record.encInfoRefreshes;
}
int32_t CRTCVideoUpStream::UpdateRtpStreamTypePadding(uint32_t value) {
  m_record.lastPadding = value;
  return VideoStreamSeamMissing();
}
int32_t CRTCVideoUpStream::SetUpStreamTmmbr(uint32_t encodeBitrate, uint32_t tmmbr) {
  ++m_record.tmmbrCalls;
  m_record.lastEncodeBitrate = encodeBitrate;
  m_record.lastTmmbr = tmmbr;
  return VideoStreamSeamMissing();
}
void CRTCVideoUpStream::SetTotalTmmbr(uint32_t value) { m_record.totalTmmbr = value; }
int32_t CRTCVideoUpStream::UpdateUpStreamRightNow() { return VideoStreamSeamMissing(); }
int32_t CRTCVideoUpStream::InputExternData(void*) { return VideoStreamSeamMissing(); }

// ---- receive tracks ----
void CRTCVideoDownStream::SetProcessInfo(const uint8_t* record, uint32_t length) {
  constexpr uint32_t kSuperResolutionAt = 4156;
  if (record != nullptr && length >= kSuperResolutionAt + sizeof(uint32_t)) {
    memcpy(&m_uiLastSuperResolution, record + kSuperResolutionAt, sizeof(uint32_t));
    ++m_uiProcessInfoCount;
  }
}
int32_t CRTCVideoDownStream::SetDownStreamBasicParams(const VideoDownStreamBasicParams* params) {
  if (params != nullptr) {
    m_record.basic = *params;
  }
  return 0;
}
int32_t CRTCVideoDownStream::OpenDownStream(const VideoDownStreamParams* params,
                                            const uint8_t* processRecord) {
  constexpr uint32_t kParamMaskAt = 3620;
  constexpr uint32_t kSuperResolutionAt = 4156;
  if (params == nullptr || m_bOpen) {
    return 1;
  }
  m_bOpen = true;
  m_stParams = *params;
  ++m_record.opens;
  if (processRecord != nullptr) {
    memcpy(&m_record.lastParamMask, processRecord + kParamMaskAt, sizeof(uint32_t));
    memcpy(&m_record.lastSuperResolution, processRecord + kSuperResolutionAt, sizeof(uint32_t));
  }
  return 0;
}
int32_t CRTCVideoDownStream::UpdateDownStream(const VideoDownStreamParams* params) {
  if (params == nullptr) {
    return 1;
  }
  ++m_record.updates;
  m_stParams = *params;
  return 0;
}
int32_t CRTCVideoDownStream::CloseDownStream() {
  if (m_bOpen) {
    ++m_record.closes;
  }
  m_bOpen = false;
  m_stParams = VideoDownStreamParams{};
  return 0;
}
uint32_t CRTCVideoDownStream::GetMaxWidthOrHeight() const {
  return m_stParams.uiWidth > m_stParams.uiHeight ? m_stParams.uiWidth : m_stParams.uiHeight;
}
int32_t CRTCVideoDownStream::SetEnableRecvRemoteStream(bool enable) {
  m_record.enableRecv = enable ? 1 : 0;
  ++m_record.enableRecvCalls;
  return 0;
}
int32_t CRTCVideoDownStream::SetStreamStatus(uint32_t status) {
  m_record.streamStatus = status;
  return kMediaNotAvailable;
}
int32_t CRTCVideoDownStream::UpdateCameraStatus(uint32_t open) {
  m_record.cameraOpen = open;
  return kMediaNotAvailable;
}
int32_t CRTCVideoDownStream::UpdateDownStreamRtcpSsrc(uint32_t ssrc) {
  m_record.rtcpSsrc = ssrc;
  return 0;
}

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
void LoadCodecConfigWhenInit() {}
void RtcVideoReloadCodecConfig(const char*) {}
void RtcVideoCodecSetExtraInfo(uint32_t) {}
int32_t RtcVideoGetCodecCaps(uint8_t[2][44]) { return kMediaNotAvailable; }
int32_t GetEncoderConfig(uint32_t, uint32_t, uint32_t, RtcVideoEncoderConfig*) {
  return kMediaNotAvailable;
}

// ---- engine callbacks, background processing, camera names ----
int32_t NotifyMsgProcCallback(uint64_t, uint32_t, void*) { return 0; }
int32_t VideoEncodedFrameCallback(void*, void*) { return kMediaNotAvailable; }
int32_t VideoDecoderOutputCallback(void*, uint32_t, void*) { return kMediaNotAvailable; }
int32_t VideoDecoderRenderOutputCallback(void*, uint32_t, void*) { return kMediaNotAvailable; }
int32_t VideoEncryptAfterEncoderCallback(void*, uint32_t, void*) { return kMediaNotAvailable; }
int32_t VideoDecryptBeforeDecoderCallback(void*, uint32_t, void*) { return kMediaNotAvailable; }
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
void CRTCVideo::SetWindowResolution(void*) {}

// ---- send-path operation the stream updates call ----
// The largest up stream becomes the RTCP sender of every receive track.
void CRTCVideo::SVCUpdateDownStreamEncSsrc() {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t ssrc = 0;
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    if (up != nullptr && up->GetSSRC() != 0 && up->GetResSet().usWidth >= width &&
        up->GetResSet().usHeight >= height) {
      width = up->GetResSet().usWidth;
      height = up->GetResSet().usHeight;
      ssrc = up->GetSSRC();
    }
  }
  MEDIA_LOG(kLogInfo, "update downstream enc ssrc:%u", ssrc);
  for (CRTCVideoDownStream* down : m_pVideoDownStreams) {
    if (down != nullptr && down->GetSSRC() != 0) {
      down->UpdateDownStreamRtcpSsrc(ssrc);
    }
  }
}
