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
// - auxiliary manager and data conference (subsystem 17): every call is
//   accepted and does nothing; those with a result answer -1.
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
std::atomic<bool> g_dataConfNoted{false};
std::atomic<bool> g_auxManagerNoted{false};

std::atomic<uint32_t> g_videoTmmbrAudioDeducted{0};

int32_t AuxManagerMissing() {
  NoteMissing(&g_auxManagerNoted, "the data conference (CRTCAuxManager)");
  return kMediaNotAvailable;
}

CRTCAuxManager g_auxManager;
CRTCAuxMonitor g_auxMonitor;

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

// ---- auxiliary manager ----
CRTCAuxManager* CRTCAuxManager::GetInstance() { return &g_auxManager; }
void CRTCAuxManager::AuxMainThreadTimeoutNotify(TimeTakenReport*) { AuxManagerMissing(); }
void CRTCAuxManager::AuxInit() { AuxManagerMissing(); }
void CRTCAuxManager::AuxUninit() {}
void CRTCAuxManager::AuxSetLogParams(const MEDIA_LOG_PARAMS*) {}
void CRTCAuxManager::SetAuxUpStreamSsrc(uint32_t) {}
int32_t CRTCAuxManager::UpdateSendRtpCallback(MEDIA_SEND_PACKET_FUNC) {
  return AuxManagerMissing();
}
int32_t CRTCAuxManager::UpdateAntiType(uint32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::UpdateSrtpParam(uint32_t, const MEDIA_SRTP_PARAMS*) {
  return AuxManagerMissing();
}
int32_t CRTCAuxManager::AuxRecvPacket(uint32_t, const uint8_t*, uint32_t) {
  return AuxManagerMissing();
}
int32_t CRTCAuxManager::DataRecvPackage(const uint8_t*, uint32_t) { return AuxManagerMissing(); }
void CRTCAuxManager::RegSendPackageCallback(RtcDataSendPacketFunc) { AuxManagerMissing(); }
void CRTCAuxManager::RegRecvPackageDecryptCallback(RtcDataDecryptPacketFunc) { AuxManagerMissing(); }
int32_t CRTCAuxManager::DataAddT120Header(uint32_t, uint8_t*, uint32_t*, uint32_t) {
  return AuxManagerMissing();
}
int32_t CRTCAuxManager::NotifyCommonTrack(uint32_t, const void*, uint32_t) {
  return AuxManagerMissing();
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

// ---- auxiliary fronts and data-conference sessions ----
int32_t CRTCAuxManager::UpdateUpStream(const void*) { return AuxManagerMissing(); }
void CRTCAuxManager::UpdateDownStream(const void*) { AuxManagerMissing(); }
void CRTCAuxManager::UnInitSession(uint32_t) { AuxManagerMissing(); }
void CRTCAuxManager::LeaveConf() { AuxManagerMissing(); }
void CRTCAuxManager::AuxSetInitParam(const void*) { AuxManagerMissing(); }
void* CRTCAuxManager::GetConfHandle() { return nullptr; }
int32_t CRTCAuxManager::AuxJoinConf() { return AuxManagerMissing(); }
void CRTCAuxManager::AuxReInit() {}
void CRTCAuxManager::AuxJoinConfNotifyUI(uint32_t) {}
void CRTCAuxManager::AuxGetNegotiateData(void*) { AuxManagerMissing(); }
void CRTCAuxManager::AuxInitSession(const void*) { AuxManagerMissing(); }
void CRTCAuxManager::GetStartShareParams(void*) { AuxManagerMissing(); }
int32_t CRTCAuxManager::SetCpuDetectResult(const void*) { return AuxManagerMissing(); }
void CRTCAuxManager::SetAnnoNameDisplay(const void*) {}
int32_t CRTCAuxManager::SetRecordCallback(void*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::SetCastShareParam(const void*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::SetASRenderViewSize(void*, int32_t, int32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::GetPaintProp(void*, int32_t*, int32_t*, int32_t*) {
  return AuxManagerMissing();
}
int32_t CRTCAuxManager::SetPaintProp(void*, int32_t, int32_t, int32_t) { return AuxManagerMissing(); }
void CRTCAuxManager::SetForegroundAnnoWindow() {}
int32_t CRTCAuxManager::GetShareRenderScaleOffset(void*, float*, float*, float*, float*) {
  return AuxManagerMissing();
}
int32_t CRTCAuxManager::GetRemotePPIVal(void*, float*, float*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::SetSharePreview(void*) { return AuxManagerMissing(); }
void CRTCAuxManager::ChangeResolution(const void*, uint32_t) {}
int32_t CRTCAuxManager::UpdateViewDataInfo(const void*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::GetScreenData(void*) { return AuxManagerMissing(); }
void CRTCAuxManager::GetQosData(void*, uint32_t*) {}
int32_t CRTCAuxManager::SetAnnoPen(int32_t, int32_t, int32_t, int32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::SetAnnoBrush(int32_t, int32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::DrawAnnotationStart(void*, int32_t, int32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::DrawAnnotationUpdate(void*, int32_t, int32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::DrawAnnotationDone(void*, uint32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::EndAnnoShare(void*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::NativeSDKFunc(void*) { return AuxManagerMissing(); }
void CRTCAuxManager::SendKeyFrame(uint32_t) {}
void CRTCAuxManager::UpdateNetLossType(uint32_t) {}
int32_t CRTCAuxManager::PrepareDataShare(const void*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::ReleasePreparedDataShare() { return AuxManagerMissing(); }
int32_t CRTCAuxManager::UpdateDisplayInfo(const void*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::SetSkipPrivacyWindowInfo(void*, uint32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::SetAudioMixInfo(const void*) { return AuxManagerMissing(); }
void CRTCAuxManager::UpdateConfRunningMode(int32_t) {}
int32_t CRTCAuxManager::UpdateShareRenderFrameMode(int32_t) { return AuxManagerMissing(); }
CRTCAuxMonitor* CRTCAuxMonitor::GetInstance() { return &g_auxMonitor; }
void CRTCAuxMonitor::AuxStartHeartBeatTimer() {}
void CRTCAuxMonitor::AuxStopHeartBeatTimer() {}
int32_t CMediaAux::OpenMediaLog(const void*) { return kMediaNotAvailable; }

int32_t CMediaDataConf::OpenMediaLog(const void*) { return kMediaNotAvailable; }
int32_t CMediaDataConf::CreateMediaObject(uint32_t*) {
  NoteMissing(&g_dataConfNoted, "data-conference media sessions (CMediaDataConf)");
  return kMediaNotAvailable;
}
int32_t CMediaDataConf::DeleteMediaObject(uint32_t) { return kMediaNotAvailable; }
CMediaDataConf* CMediaDataConf::GetMediaObject(uint32_t) { return nullptr; }
void CMediaDataConf::DecRef() {}
int32_t CMediaDataConf::OpenUpStream(const void*) { return kMediaNotAvailable; }
int32_t CMediaDataConf::CloseUpStream() { return kMediaNotAvailable; }
int32_t CMediaDataConf::OpenDownStream(const void*) { return kMediaNotAvailable; }
int32_t CMediaDataConf::CloseDownStream() { return kMediaNotAvailable; }
int32_t CMediaDataConf::RecvPacket(uint32_t, const uint8_t*, uint32_t, uint32_t) {
  return kMediaNotAvailable;
}
int32_t CMediaDataConf::UpStreamChrStatistics(void*) { return kMediaNotAvailable; }
int32_t CMediaDataConf::DownStreamChrStatistics(void*) { return kMediaNotAvailable; }
int32_t CMediaDataConf::UpdateMaxRecvBandwidth(const uint32_t*) { return kMediaNotAvailable; }
int32_t CMediaDataConf::SetDownStreamAssignedTMMBR(uint32_t) { return kMediaNotAvailable; }
int32_t CMediaDataConf::DownStreamSendIdrRequest() { return kMediaNotAvailable; }
int32_t CMediaDataConf::DownStreamSendExpectFrameRateRequest(uint32_t) {
  return kMediaNotAvailable;
}
int32_t CMediaDataConf::DownStreamGetDecodeFrameTimeTaken(uint32_t*) { return kMediaNotAvailable; }
int32_t CMediaDataConf::SetUpStreamHighExtAttribute(int32_t, void*) { return kMediaNotAvailable; }
int32_t CMediaDataConf::SetDownStreamHighExtAttribute(int32_t, void*) { return kMediaNotAvailable; }
int32_t CMediaDataConf::SetMsgCallback(uint32_t, void*, uint32_t) { return kMediaNotAvailable; }

// ---- the session's audio rate for the video TMMBR ----
void SetVideoTmmbrAudioDeducted(uint32_t deducted) { g_videoTmmbrAudioDeducted = deducted; }
uint32_t IsVideoTmmbrAudioDeducted() { return g_videoTmmbrAudioDeducted.load(); }

// ---- session registry: camera sharing ----
CMedia* GetAnotherMediaObjectByCameraInfo(uint32_t, CRTCVideoCapture*) { return nullptr; }
