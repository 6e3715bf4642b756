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
// - auxiliary manager (subsystem 17): set-up, join, session, media paths,
//   packets and the heart-beat monitor are real (media/dataconf/); the
//   conference messages, share control and call wrappers are accepted and
//   do nothing (those with a result answer -1), except the heartbeat answer;
// - the aux media session (CMediaAux): none is made; every step that needs
//   one logs "dataconf media is invalid".
#include "media/session/media_pending.h"

#include <atomic>
#include <map>
#include <mutex>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_calls.h"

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
std::atomic<bool> g_auxSessionNoted{false};

std::atomic<uint32_t> g_videoTmmbrAudioDeducted{0};

int32_t AuxManagerMissing() {
  NoteMissing(&g_auxManagerNoted, "the aux share control and call wrappers (CRTCAuxManager)");
  return kMediaNotAvailable;
}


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

// ---- the aux manager's conference messages, share control and call
// wrappers (the rest of CRTCAuxManager is media/dataconf/) ----
// Until they land, the conference's messages are dropped except the
// heartbeat answer, which the monitor's watch needs.
void CRTCAuxManager::ReceiveMsg(uint64_t, uint32_t msgId, int32_t, uint64_t, const void*, uint32_t) {
  if (msgId == kAuxHeartBeatAnswer) {
    CRTCAuxMonitor::GetInstance()->AuxSendHeartBeat();
  }
}
void CRTCAuxManager::SetAuxUpStreamSsrc(uint32_t ssrc) {
  CRTCAutoLock hold(&m_auxInfoLock);
  m_auxInfo.ssrc = ssrc;
}
int32_t CRTCAuxManager::UpdateUpStream(const void*) { return AuxManagerMissing(); }
void CRTCAuxManager::UpdateDownStream(const void*) { AuxManagerMissing(); }
void CRTCAuxManager::AuxReOpenDownStream() { AuxManagerMissing(); }
bool CRTCAuxManager::IsAuxUpStreamOpen() { return false; }
bool CRTCAuxManager::HasAuxRecvShare() { return false; }
int32_t CRTCAuxManager::AuxRecvPacket(uint32_t, const uint8_t*, uint32_t) {
  return AuxManagerMissing();
}
int32_t CRTCAuxManager::NotifyCommonTrack(uint32_t, const void*, uint32_t) {
  return AuxManagerMissing();
}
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
int32_t CRTCAuxManager::SetAnnoPen(int32_t, int32_t, int32_t, int32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::SetAnnoBrush(int32_t, int32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::DrawAnnotationStart(void*, int32_t, int32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::DrawAnnotationUpdate(void*, int32_t, int32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::DrawAnnotationDone(void*, uint32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::EndAnnoShare(void*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::NativeSDKFunc(void*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::PrepareDataShare(const void*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::ReleasePreparedDataShare() { return AuxManagerMissing(); }
int32_t CRTCAuxManager::UpdateDisplayInfo(const void*) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::SetSkipPrivacyWindowInfo(void*, uint32_t) { return AuxManagerMissing(); }
int32_t CRTCAuxManager::SetAudioMixInfo(const void*) { return AuxManagerMissing(); }
void CRTCAuxManager::UpdateConfRunningMode(int32_t) {}
int32_t CRTCAuxManager::UpdateShareRenderFrameMode(int32_t) { return AuxManagerMissing(); }

// The whiteboard share manager has not landed: nothing keeps the handle.
void SetWbConfHandle(uint64_t) {}

// ---- the aux media session ----
namespace {

std::atomic<CMediaAux::Factory> g_mediaAuxFactory{nullptr};
std::mutex g_mediaAuxLock;
std::map<uint32_t, CMediaAux*> g_mediaAuxRegistry;
uint32_t g_mediaAuxNextId = 1;

}  // namespace

int32_t CMediaAux::CreateMediaObject(uint32_t* sessionId) {
  const Factory factory = g_mediaAuxFactory.load();
  CMediaAux* session = nullptr;
  std::lock_guard<std::mutex> hold(g_mediaAuxLock);
  const uint32_t id = g_mediaAuxNextId;
  if (factory != nullptr) {
    session = factory(id);
  }
  if (session == nullptr || sessionId == nullptr) {
    delete session;
    NoteMissing(&g_auxSessionNoted, "the aux media session (CMediaAux)");
    MEDIA_LOG(kLogError, "Create media dataconf fail");
    return kMediaNotAvailable;
  }
  ++g_mediaAuxNextId;
  g_mediaAuxRegistry[id] = session;
  *sessionId = id;
  return 0;
}

void CMediaAux::DeleteMediaObject(uint32_t sessionId) {
  CMediaAux* session = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_mediaAuxLock);
    const auto found = g_mediaAuxRegistry.find(sessionId);
    if (found == g_mediaAuxRegistry.end()) {
      return;
    }
    session = found->second;
    g_mediaAuxRegistry.erase(found);
  }
  session->DecRef();
}

CMediaAux* CMediaAux::GetMediaObject(uint32_t sessionId) {
  std::lock_guard<std::mutex> hold(g_mediaAuxLock);
  const auto found = g_mediaAuxRegistry.find(sessionId);
  if (found == g_mediaAuxRegistry.end()) {
    return nullptr;
  }
  found->second->IncRef();
  return found->second;
}

int32_t CMediaAux::OpenMediaLog(const void*) { return kMediaNotAvailable; }
int32_t CMediaAux::IncRef() { return m_useCount.fetch_add(1) + 1; }
int32_t CMediaAux::DecRef() {
  const int32_t count = m_useCount.fetch_sub(1) - 1;
  if (count == 0) {
    delete this;
  }
  return count;
}
void CMediaAux::SetFactoryForTesting(Factory factory) { g_mediaAuxFactory.store(factory); }

void CMediaAux::UpdateSendCb(MEDIA_SEND_PACKET_FUNC) {}
void CMediaAux::UpdateFec(uint32_t) {}
void CMediaAux::ConfigSrtpInfo(uint32_t, const MEDIA_SRTP_PARAMS*) {}
int32_t CMediaAux::OpenUpStream(const void*) { return kMediaNotAvailable; }
int32_t CMediaAux::CloseUpStream() { return kMediaNotAvailable; }
int32_t CMediaAux::OpenDownStreamTrox(const void*) { return kMediaNotAvailable; }
int32_t CMediaAux::CloseDownStreamAll() { return kMediaNotAvailable; }
int32_t CMediaAux::UpdateDownStreams(const void*) { return kMediaNotAvailable; }
int32_t CMediaAux::UpdateMaxRecvBandwidth(const uint32_t*) { return kMediaNotAvailable; }
int32_t CMediaAux::SendKeyFrame(uint32_t) { return kMediaNotAvailable; }
int32_t CMediaAux::DownStreamSendIdrRequest(uint32_t) { return kMediaNotAvailable; }
int32_t CMediaAux::DownStreamSendExpectFrameRateRequest(uint32_t, uint32_t) { return kMediaNotAvailable; }
int32_t CMediaAux::AuxStartScreenShare() { return kMediaNotAvailable; }
int32_t CMediaAux::HandleCurrentPageInd(uint32_t, uint32_t) { return kMediaNotAvailable; }
int32_t CMediaAux::ChangeResolution(uint32_t, uint32_t) { return kMediaNotAvailable; }
int32_t CMediaAux::SetDotFeq(uint32_t) { return kMediaNotAvailable; }
void CMediaAux::ChangeFramePolicy(uint32_t) {}
void CMediaAux::UpStreamBandWidthChanged(uint32_t) {}
void CMediaAux::GetQosData(void*, uint32_t* count) {
  if (count != nullptr) {
    *count = 0;
  }
}
int32_t CMediaAux::AuxRecvPacket(uint32_t, const uint8_t*, uint32_t, uint32_t) { return kMediaNotAvailable; }
uint32_t CMediaAux::GetSsrcByUserNo(uint64_t) { return 0; }
bool CMediaAux::IsDecChannelChanged(uint32_t, uint64_t, uint32_t, uint32_t) { return true; }
bool CMediaAux::IsUpStreamOpen() { return false; }
bool CMediaAux::IsDownStreamStarted() { return false; }
uint32_t CMediaAux::GetUpStreamBandwidth() { return 0; }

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
