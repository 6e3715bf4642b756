/*
 * Builds, runs and tears down one media session: an audio, a video, an auxiliary and a data
 * object, together with a strategy, SRTP holders and an empty-packet sender. Calls from outside
 * carry a media type or packet type, and a switch passes them to the matching object; the
 * auxiliary stream is also served by CRTCAuxManager, which the session does not own. Opening an
 * audio, video or auxiliary stream resumes its deliveries and closing stops them, while
 * StopDeliveries blocks later resumes until ReleaseResumes. A reference count holds the session,
 * and the destructor takes the parts down in an order that keeps shared holders valid for their
 * users.
 */
#include "media/session/rtc_media.h"

#include <new>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_srtp.h"
#include "media/common/media_fault_injection.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "media/session/rtc_media_manager.h"

namespace {

// The first calls of MEDIA_IsStreamClosed per session are logged, then one
// in every thousand.
constexpr uint32_t kClosedQueryLogFirst = 10;
constexpr uint32_t kClosedQueryLogAbove = 999;
// Once the count passes this value it starts again from 0, so the ten logged queries come round
// again after each wrap.
constexpr uint32_t kClosedQueryWrap = 1000;

// Send and receive direction words of the audio stream operations.
uint32_t AudioStreamDirection(uint32_t direction) {
  // Anything that is not the send direction becomes receive, so callers have to reject unknown
  // values before they convert.
  return static_cast<uint32_t>(direction == MEDIA_STREAM_DIR_SEND ? RTC_AUDIO_DIR_SEND
                                                                  : RTC_AUDIO_DIR_RECV);
}

// The pointer is used without a test: callers pass the address of a member or have checked it for
// null.
void LogSrtpSuites(const MEDIA_SRTP_PARAMS* params) {
  // Keys never reach a log line: the suite and the key length say enough.
  const MEDIA_SRTP_DIR_PARAMS* dirs[2] = {&params->stSend, &params->stRecv};
  for (const MEDIA_SRTP_DIR_PARAMS* dir : dirs) {
    MEDIA_LOG(kLogInfo, "ulSrtpKeyLen:%u, iCryptoSuiteType=%d", dir->ulSrtpKeyLen,
              dir->iCryptoSuiteType);
  }
}

}  // namespace

// A part that cannot be created is logged and left null, and the session is built all the same.
// That is why the methods below test each pointer before using it.
CMedia::CMedia(uint32_t sessionId, uint32_t sessionType)
    : m_uiSessionId(sessionId), m_uiSessionType(sessionType) {
  m_pVideo = CRTCVideo::Create(sessionId);
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "new m_pVideo failed");
  } else {
    // The callback is registered with the session id, not with a pointer to this object.
    m_pVideo->SetEventCbCallback(sessionId, MediaVideoEventCallback);
  }
  // The nothrow form returns null when memory runs out; plain new would throw out of the
  // constructor and the test below would never see a failure.
  m_pAudio = new (std::nothrow) CRTCAudio(sessionId);
  if (m_pAudio == nullptr) {
    MEDIA_LOG(kLogError, "new m_pAudio failed");
  } else {
    // Its deliveries hold the session while they run (none is held before
    // the count below is set: their hold fails until then).
    m_pAudio->SetDeliveryHolder(this);
  }
  m_pAux = CRTCAux::Create(sessionId);
  if (m_pAux == nullptr) {
    MEDIA_LOG(kLogError, "new m_pAux failed");
  }
  m_pData = CRTCData::Create(sessionId);
  if (m_pData == nullptr) {
    MEDIA_LOG(kLogError, "new m_pData failed");
  }
  m_pStrategy = Strategy::Create();
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "mediaNew m_pStrategy failed");
  }
  m_pVideoSrtp = CRTCVideoSrtp::Create();
  if (m_pVideoSrtp == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCVideoSrtp failed");
  } else {
    // Has to come after the video and auxiliary objects are made, because each is given its share
    // of the holder here and a null one is passed over.
    ShareVideoSrtp();
  }
  m_pAudioSrtp = new (std::nothrow) CRTCAudioSrtp();
  if (m_pAudioSrtp == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCAudioSrtp failed");
  }
  m_pEmptyPacket = CRtcEmptyPacketLoginc::Create(sessionId);
  if (m_pEmptyPacket == nullptr) {
    MEDIA_LOG(kLogError, "new CRtcEmptyPacketLoginc failed");
  }
  if (MediaRegisterStragyCb() != 0) {
    MEDIA_LOG(kLogError, "MediaRegisterStragyCb error");
  }
  // A session of type 0 works without TROX connections, and UpdateStream ignores video updates for
  // it. The video object must exist by now, as both connections are created with it.
  if (m_uiSessionType != 0) {
    CreateTROXConnection();
  }
  m_refCount.store(1);
}

void CMedia::ShareVideoSrtp() {
  // The video and auxiliary objects outlive the session while a queued
  // message or a timer holds them, and what runs then (a TMMBR resend, a
  // received report left waiting for busy tables) may protect or unprotect
  // with the holder: each of them owns it too.
  try {
    // If the shared pointer cannot allocate its bookkeeping, its constructor runs this deleter
    // before throwing, so the holder is already destroyed in the catch block and the raw pointer
    // must be cleared there. Otherwise the deleter runs on whichever thread drops the last share.
    std::shared_ptr<const void> keep(m_pVideoSrtp, [](const void* holder) {
      CRTCVideoSrtp::Destroy(static_cast<CRTCVideoSrtp*>(const_cast<void*>(holder)));
    });
    if (m_pVideo != nullptr) {
      m_pVideo->KeepSrtpHolder(keep);
    }
    if (m_pAux != nullptr) {
      m_pAux->KeepSrtpHolder(keep);
    }
    m_videoSrtpKeep = std::move(keep);
  } catch (const std::bad_alloc&) {
    // The holder was given back on the way out: the session has none.
    MEDIA_LOG(kLogError, "no memory to share the video SRTP holder");
    m_pVideoSrtp = nullptr;
  }
}

// The empty-packet sender goes first because its audio slot keeps the raw m_pAudio given to it in
// OpenAudioStream, and that object is released further down.
CMedia::~CMedia() {
  if (m_pEmptyPacket != nullptr) {
    CRtcEmptyPacketLoginc::Destroy(m_pEmptyPacket);
    m_pEmptyPacket = nullptr;
  }
  // The session's share of the video SRTP holder: it goes with the last of
  // the session, its video object and its auxiliary object.
  m_videoSrtpKeep.reset();
  // This raw pointer is just a view of the shared holder, so it is cleared and not destroyed;
  // destroying it here would free the holder under the objects that still share it.
  m_pVideoSrtp = nullptr;
  // The audio object may outlive the session (a queued message holds it):
  // it lets go of the SRTP holder, waiting for a packet being protected, before
  // the holder is freed here.
  if (m_pAudio != nullptr) {
    // Its deliveries, which may outlive the session with it, hold nothing
    // any more: none was let through since the deletion.
    m_pAudio->SetDeliveryHolder(nullptr);
    m_pAudio->DetachMediaSrtp();
  }
  if (m_pAudioSrtp != nullptr) {
    m_pAudioSrtp->OXE_DisableSvcSrtp(1);
    m_pAudioSrtp->OXE_DisableSvcSrtp(0);
    delete m_pAudioSrtp;
    m_pAudioSrtp = nullptr;
  }
  if (m_pVideo != nullptr) {
    m_pVideo->Release();
    m_pVideo = nullptr;
  }
  if (m_pAudio != nullptr) {
    m_pAudio->Release();
    m_pAudio = nullptr;
  }
  if (m_pStrategy != nullptr) {
    Strategy::Destroy(m_pStrategy);
    m_pStrategy = nullptr;
  }
  if (m_pAux != nullptr) {
    m_pAux->Release();
    m_pAux = nullptr;
  }
  if (m_pData != nullptr) {
    CRTCData::Destroy(m_pData);
    m_pData = nullptr;
  }
}

// Returns the count after the change: fetch_add gives the old value, so a count of 1 becomes 2 and
// 2 is returned.
int32_t CMedia::IncRef() { return m_refCount.fetch_add(1) + 1; }

// A result of 0 tells the caller it dropped the last reference; nothing is deleted here.
int32_t CMedia::DecRef() { return m_refCount.fetch_sub(1) - 1; }

// Takes a reference only while somebody else still has one. A plain IncRef could raise the count
// from 0 to 1 and revive a session whose deletion has begun.
bool CMedia::TryIncRef() {
  int32_t count = m_refCount.load();
  while (count > 0) {
    // On failure the exchange reloads count, so the loop tests the fresh value: if 1 was read and
    // another thread has dropped it to 0 meanwhile, the loop ends and false is returned. The weak
    // form may also fail for no reason, which costs just another turn.
    if (m_refCount.compare_exchange_weak(count, count + 1)) {
      return true;
    }
  }
  return false;
}

void CMedia::ReleaseMsgRef() { ReleaseMediaObject(this); }

// On failure the caller's id is left untouched, so the return value has to be checked before the
// id is used.
int32_t CMedia::CreateMediaObject(uint32_t* sessionId, uint32_t sessionType) {
  const uint32_t id = MediaManager().CreatMedia(nullptr, sessionType);
  if (id == kMediaIdNone) {
    MEDIA_LOG(kLogError, "Create media fail");
    return -1;
  }
  // The id is optional, but a caller that passes null still gets a session created and is not told
  // its id.
  if (sessionId != nullptr) {
    *sessionId = id;
  }
  return 0;
}

int32_t CMedia::MediaRegisterStragyCb() {
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null.");
    return -1;
  }
  // The strategy is given this session's raw pointer for its callback, so it must not call back
  // once the session is gone; the destructor destroys it.
  return static_cast<int32_t>(m_pStrategy->Strategy_RegisterCallBack(this, MediaStrategyCbProcess));
}

namespace {

// Hands the session's connections to its video or auxiliary object (null:
// detach).
void RtcVideoSetConnection(CRTCVideo* video, CRTCTroxSendConnection* send,
                           CRTCTroxRecvConnection* recv) {
  if (video != nullptr) {
    video->SetConnection(send, recv);
  }
}
void RtcAuxSetConnection(CRTCAux* aux, CRTCTroxSendConnection* send, CRTCTroxRecvConnection* recv) {
  if (aux != nullptr) {
    aux->SetConnection(send, recv);
  }
}

}  // namespace

// Both connections are made before either is handed out, so the video and auxiliary objects do not
// see a pair with one half missing.
int32_t CMedia::CreateTROXConnection() {
  m_pSendConnection = CRTCTroxSendConnection::Create(m_pVideo);
  if (m_pSendConnection == nullptr) {
    MEDIA_LOG_FUNC("CreateTROXConnection", kLogError, "new CRTCSendConnection failed");
    return -1;
  }
  m_pRecvConnection = CRTCTroxRecvConnection::Create(m_pVideo);
  if (m_pRecvConnection == nullptr) {
    MEDIA_LOG_FUNC("CreateTROXConnection", kLogError, "new CRTCRecvConnection failed");
    return -1;
  }
  RtcVideoSetConnection(m_pVideo, m_pSendConnection, m_pRecvConnection);
  RtcAuxSetConnection(m_pAux, m_pSendConnection, m_pRecvConnection);
  return 0;
}

int32_t CMedia::DeleteTROXConnection() {
  // The video and auxiliary objects let go of the connections first: a
  // packet they send or receive meanwhile must find no connection rather
  // than one being destroyed.
  RtcVideoSetConnection(m_pVideo, nullptr, nullptr);
  RtcAuxSetConnection(m_pAux, nullptr, nullptr);
  // Pointers are cleared after destruction, so a second call, or a call on a session of type 0,
  // finds nothing to destroy.
  if (m_pSendConnection != nullptr) {
    CRTCTroxSendConnection::Destroy(m_pSendConnection);
    m_pSendConnection = nullptr;
  }
  if (m_pRecvConnection != nullptr) {
    CRTCTroxRecvConnection::Destroy(m_pRecvConnection);
    m_pRecvConnection = nullptr;
  }
  return 0;
}

// ---- streams ----

uint32_t CMedia::OpenStream(const MEDIA_STREAM_PARAMS* params) {
  if (params == nullptr) {
    return static_cast<uint32_t>(MEDIA_ERR_FAILED);
  }
  int32_t result = 0;
  switch (params->enMediaType) {
    case MEDIA_TYPE_AUDIO:
      result = OpenAudioStream(params);
      break;
    case MEDIA_TYPE_VIDEO:
      result = OpenVideoStream(params);
      break;
    case MEDIA_TYPE_AUX:
      result = OpenAuxStream(params);
      break;
    case MEDIA_TYPE_DATA:
      result = OpenDataStream(params);
      break;
    // An unknown media type opens nothing yet reports 0, and the empty-packet sender is started
    // for it as well.
    default:
      break;
  }
  // Started after the switch, when the audio, auxiliary or data code has already set up its slot.
  // This also happens when the open failed.
  if (m_pEmptyPacket != nullptr) {
    m_pEmptyPacket->Start();
  }
  // The cast keeps the bits of a negative code: -1 comes back as 4294967295, so a caller compares
  // with 0 or casts back to int32_t.
  return static_cast<uint32_t>(result);
}

int32_t CMedia::OpenAudioStream(const MEDIA_STREAM_PARAMS* params) {
  if (m_pAudio == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudio is null.");
    return MEDIA_ERR_FAILED;
  }
  // Resumed before the stream is opened, so that what the opening itself delivers is let through,
  // unless StopDeliveries is holding resumes back.
  ResumeDeliveries(m_pAudio->StreamDeliveries());
  m_pAudio->RTCAudioSetSendPktCallback(params->pfnSendPacket);
  if (m_pEmptyPacket != nullptr) {
    // The lambdas capture nothing and so can serve as plain function pointers; the audio object
    // reaches them through the user argument, which is why it must outlive the slot.
    m_pEmptyPacket->SetSendFunc(
        kEmptySlotAudio, [](void* user) { static_cast<CRTCAudio*>(user)->SendEmptyPacket(1); },
        [](void* user) { static_cast<CRTCAudio*>(user)->SendKeepalivePacket(); }, m_pAudio);
  }
  // The holder is attached before the SRTP settings are applied further down, and it stays with
  // the audio object until the destructor detaches it.
  m_pAudio->SetMediaSrtpPtr(m_pAudioSrtp);
  int32_t result = m_pAudio->RTCAudioOpenStream(m_uiSessionId, params);
  if (result != 0) {
    MEDIA_LOG(kLogError, "open stream failed, ret=%d", result);
  }
  // Done even after a failed open, so the SRTP state matches the latest parameters. With open 0
  // and SRTP 7 the result is 7; with open 5 and SRTP 0 it is 5.
  if (params->bSrtpEnable != 0) {
    LogSrtpSuites(&params->stSrtpParams);
    const int32_t srtp = m_pAudio->EnableAudioSRTP(&params->stSrtpParams);
    if (srtp != 0) {
      MEDIA_LOG(kLogError, "enable srtp failed, ret=%d", srtp);
    }
    // SRTP's result only where the open itself went well.
    if (result == 0) {
      result = srtp;
    }
  } else {
    // An earlier open may have enabled SRTP, so an open without it has to switch it off
    // explicitly.
    m_pAudio->DisableAudioSRTP();
  }
  return result;
}

int32_t CMedia::OpenVideoStream(const MEDIA_STREAM_PARAMS* params) {
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null.");
    return MEDIA_ERR_FAILED;
  }
  ResumeDeliveries(m_pVideo->StreamDeliveries());
  m_pVideo->SetStreamCallbacks(m_uiSessionId, MediaVideoEventCallback, params->pfnSendPacket);
  // The same holder is given to the auxiliary object in OpenSessionAux, so the keys installed for
  // video serve both.
  m_pVideo->SetMediaSrtpPtr(m_pVideoSrtp);
  m_pVideo->SetStreamBandwidthStatistic(params->uiBandwidth);
  int32_t result = m_pVideo->OpenStream(params);
  if (result != 0) {
    MEDIA_LOG(kLogError, "open stream failed, ret=%d", result);
  }
  if (params->bSrtpEnable != 0) {
    LogSrtpSuites(&params->stSrtpParams);
    const int32_t srtp = m_pVideo->EnableVideoSRTP(&params->stSrtpParams);
    if (srtp != 0) {
      MEDIA_LOG(kLogError, "enable srtp failed, ret=%d", srtp);
    }
    // A video open that failed (no engine loaded) is not hidden by SRTP's
    // success.
    if (result == 0) {
      result = srtp;
    }
  } else {
    m_pVideo->DisableVideoSRTP();
  }
  // A strategy failure is logged and does not change the result: the stream counts as open if the
  // open and SRTP steps succeeded.
  if (MediaSetStrategyParams(params) != 0) {
    MEDIA_LOG(kLogError, "MediaSetStrategyParams error");
  }
  return result;
}

// Feeds two receivers: the manager reached through GetInstance, and then the session's own
// auxiliary object. Failures in either are not reported, and the result is 0.
int32_t CMedia::OpenAuxStream(const MEDIA_STREAM_PARAMS* params) {
  AuxSetSrtpInfo(params->bSrtpEnable, &params->stSrtpParams);
  // The manager is not per session, so the send function and loss type set here replace whatever
  // was set through it before, also by another session.
  CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
  manager->UpdateSendRtpCallback(params->pfnSendPacket);
  manager->UpdateAntiType(params->uiAntiLossType);
  OpenSessionAux(params);
  if (m_pEmptyPacket != nullptr) {
    // The two procedures are static and find their state without help, so the user argument is
    // null, unlike the audio slot's.
    m_pEmptyPacket->SetSendFunc(
        kEmptySlotAux, [](void*) { CRTCAuxManager::SendEmptyPacketProc(); },
        [](void*) { CRTCAuxManager::SendKeepalivePacketProc(); }, nullptr);
    m_pEmptyPacket->SetNeedSend(kEmptySlotAux, 1);
  }
  return 0;
}

void CMedia::OpenSessionAux(const MEDIA_STREAM_PARAMS* params) {
  if (m_pAux == nullptr) {
    return;
  }
  // The session's own shared-screen object sends its RTCP (TMMBR and TMMBN)
  // through the stream's send function and protects it, and unprotects what
  // it receives, with the session's SRTP holder, whose keys the video
  // stream installs.
  ResumeDeliveries(m_pAux->StreamDeliveries());
  m_pAux->SetStreamCallbacks(m_uiSessionId, MediaVideoEventCallback, params->pfnSendPacket);
  m_pAux->SetMediaSrtpPtr(m_pVideoSrtp);
  if (m_pAux->OpenStream(params) != 0) {
    MEDIA_LOG(kLogError, "open aux stream failed");
  }
  // Follows the open whether it succeeded or not, and turns SRTP off when the new parameters do
  // not ask for it.
  if (params->bSrtpEnable != 0) {
    m_pAux->EnableDataSRTP(&params->stSrtpParams);
  } else {
    m_pAux->DisableDataSRTP();
  }
}

int32_t CMedia::OpenDataStream(const MEDIA_STREAM_PARAMS* params) {
  MEDIA_LOG(kLogInfo, "open data stream. encryptMouse: %u", params->encryptMouse);
  if (m_pData == nullptr) {
    MEDIA_LOG(kLogError, "m_pData error");
    return MEDIA_ERR_FAILED;
  }
  // Encryption and the send function are set before SetIsStart(1), so that the data object is not
  // marked started without them.
  m_pData->InitDataEncrypt(params->bSrtpEnable, params->encryptMouse, &params->stSrtpParams);
  m_pData->SetSendPktCallback(params->pfnSendPacket);
  m_pData->SetIsStart(1);
  m_pData->SetKeepaliveEnable(params->bKeepaliveEnable);
  m_pData->SetSendPktType(params->uiSendPktType);
  if (m_pEmptyPacket != nullptr) {
    m_pEmptyPacket->SetNeedSend(kEmptySlotData, 1);
  }
  return 0;
}

int32_t CMedia::AuxSetSrtpInfo(uint32_t srtpEnable, const MEDIA_SRTP_PARAMS* params) {
  if (params == nullptr) {
    return MEDIA_ERR_FAILED;
  }
  // The suites are logged before srtpEnable is looked at, so these lines appear for an unencrypted
  // stream too and do not prove that SRTP is on.
  LogSrtpSuites(params);
  // UpdateSrtpParam takes a pointer it may write through, so it gets a local copy and the caller's
  // const parameters stay as they were.
  MEDIA_SRTP_PARAMS copy = *params;
  return CRTCAuxManager::GetInstance()->UpdateSrtpParam(srtpEnable, &copy);
}

// Ends the marks without touching m_resumesHeld, unlike StopDeliveries.
void CMedia::EndDeliveries() {
  if (m_pAudio != nullptr) {
    m_pAudio->StreamDeliveries().End();
  }
  if (m_pVideo != nullptr) {
    m_pVideo->EndDeliveries();
  }
  if (m_pAux != nullptr) {
    m_pAux->EndDeliveries();
  }
}

void CMedia::ResumeDeliveries(MediaDeliveryMark& mark) {
  std::lock_guard<std::mutex> hold(m_resumeLock);
  // The test and the resume share one lock, so StopDeliveries cannot set the flag between them and
  // then have its stop undone by a late resume.
  if (!m_resumesHeld) mark.Resume();
}

// Lifts the ban and resumes nothing by itself; a stream delivers again when its next open calls
// ResumeDeliveries.
void CMedia::ReleaseResumes() {
  std::lock_guard<std::mutex> hold(m_resumeLock);
  m_resumesHeld = false;
}

void CMedia::StopDeliveries() {
  {
    // The flag is set before any mark is stopped. An open running at the same time has either
    // resumed already, and is stopped below, or finds the flag and leaves its mark alone. The
    // inner block drops the lock before the stops.
    std::lock_guard<std::mutex> hold(m_resumeLock);
    m_resumesHeld = true;
  }
  if (m_pAudio != nullptr) {
    m_pAudio->StreamDeliveries().Stop();
  }
  // Both pointers are cast to the common base because the braced list needs a single element type;
  // a null one stays null and is skipped.
  for (CRTCVideoBase* video : {static_cast<CRTCVideoBase*>(m_pVideo),
                               static_cast<CRTCVideoBase*>(m_pAux)}) {
    if (video != nullptr) {
      video->StreamDeliveries().Stop();
      video->CaptureDeliveries().Stop();
    }
  }
}

// Audio has one mark, while the video and auxiliary objects have two each, for stream and for
// capture, so up to five are asked and the first that delivers ends the search.
bool CMedia::AnyDelivers() const {
  if (m_pAudio != nullptr && m_pAudio->StreamDeliveries().Delivers()) {
    return true;
  }
  for (const CRTCVideoBase* video : {static_cast<const CRTCVideoBase*>(m_pVideo),
                                     static_cast<const CRTCVideoBase*>(m_pAux)}) {
    if (video != nullptr &&
        (video->StreamDeliveries().Delivers() || video->CaptureDeliveries().Delivers())) {
      return true;
    }
  }
  return false;
}

void CMedia::WaitForDeliveries() {
  // The audio mark is waited for only when Delivers() is false. The video and auxiliary waits
  // below are called without such a test.
  if (m_pAudio != nullptr && !m_pAudio->StreamDeliveries().Delivers()) {
    MediaWaitForDeliveriesElsewhere(m_pAudio->StreamDeliveries());
  }
  for (CRTCVideoBase* video : {static_cast<CRTCVideoBase*>(m_pVideo),
                               static_cast<CRTCVideoBase*>(m_pAux)}) {
    if (video != nullptr) {
      video->WaitForStreamDeliveries();
      video->WaitForCaptureDeliveries();
    }
  }
}

// Closing a stream whose audio or video object is missing is an error, but a missing auxiliary or
// data object, or an unknown type, gives 0.
int32_t CMedia::CloseStream(uint32_t mediaType) {
  // The close's work runs on the media queues after this returns (after
  // the delivery the caller may be in); the application hears nothing more
  // of the stream from here on.
  switch (mediaType) {
    case MEDIA_TYPE_AUDIO:
      if (m_pAudio == nullptr) {
        MEDIA_LOG(kLogError, "m_pAudio is null.");
        return MEDIA_ERR_FAILED;
      }
      m_pAudio->StreamDeliveries().Stop();
      m_pAudio->RTCAudioCloseStream();
      // Disabled behind the close on the audio queue, so that the streams
      // stop before their packets could leave unprotected; the holder stays
      // attached until the session ends (a later open enables it again).
      m_pAudio->DisableAudioSRTP();
      return 0;
    case MEDIA_TYPE_VIDEO:
      // Nobody is sent to any more: close the encoders, forget the bit rates.
      if (m_pStrategy != nullptr) {
        const SvcWatchRequest none{};
        m_pStrategy->StrategySetAllUpStream(&none);
        m_pStrategy->StrategyResetParams();
      }
      if (m_pVideo == nullptr) {
        MEDIA_LOG(kLogError, "m_pVideo is null.");
        return MEDIA_ERR_FAILED;
      }
      // With this fault injected the close reports 0 while the deliveries go on and the stream
      // stays open.
      if (MediaFaultInjected(MediaFault::kLateDelivery)) return 0;
      m_pVideo->StreamDeliveries().Stop();
      // With this fault injected the deliveries are already stopped but the stream itself is not
      // closed, and 0 is still reported.
      if (MediaFaultInjected(MediaFault::kRefusedRequest)) return 0;
      m_pVideo->CloseStream();
      m_pVideo->DisableVideoSRTP();
      return 0;
    case MEDIA_TYPE_AUX:
      if (m_pAux != nullptr) {
        m_pAux->StreamDeliveries().Stop();
        m_pAux->CloseStream();
        m_pAux->DisableDataSRTP();
      }
      // Outside the test above because OpenAuxStream turns this slot on even when the session has
      // no auxiliary object. The data slot is turned on only with a data object, so its reset can
      // sit inside the test.
      SetNeedSend(kEmptySlotAux, 0);
      return 0;
    case MEDIA_TYPE_DATA:
      if (m_pData != nullptr) {
        m_pData->SetIsStart(0);
        SetNeedSend(kEmptySlotData, 0);
      }
      return 0;
    default:
      return 0;
  }
}

int32_t CMedia::InterruptStream(uint32_t mediaType, uint32_t direction) {
  if (mediaType != MEDIA_TYPE_AUDIO) {
    MEDIA_LOG(kLogError, "not support yet");
    return MEDIA_ERR_FAILED;
  }
  if (m_pAudio == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudio is null.");
    return MEDIA_ERR_FAILED;
  }
  // Needed because AudioStreamDirection turns any unknown value into receive, which would
  // interrupt the wrong direction without an error.
  if (direction != MEDIA_STREAM_DIR_SEND && direction != MEDIA_STREAM_DIR_RECV) {
    MEDIA_LOG(kLogError, "MEDIA_STREAM_DIR_E error");
    return MEDIA_ERR_FAILED;
  }
  return m_pAudio->RTCAudioInterruptStream(AudioStreamDirection(direction));
}

int32_t CMedia::ResumeStream(uint32_t mediaType, uint32_t direction) {
  if (mediaType != MEDIA_TYPE_AUDIO) {
    MEDIA_LOG(kLogError, "not support yet");
    return MEDIA_ERR_FAILED;
  }
  if (m_pAudio == nullptr) {
    MEDIA_LOG(kLogError, "m_pAudio is null.");
    return MEDIA_ERR_FAILED;
  }
  if (direction != MEDIA_STREAM_DIR_SEND && direction != MEDIA_STREAM_DIR_RECV) {
    MEDIA_LOG(kLogError, "MEDIA_STREAM_DIR_E error %d", static_cast<int32_t>(direction));
    return MEDIA_ERR_FAILED;
  }
  return m_pAudio->RTCAudioResumeStream(AudioStreamDirection(direction));
}

// The type behind pParams depends on the media type and direction, and nothing here checks it: a
// sender of the wrong record has it read as the right one. An unknown direction is logged and
// still gives 0.
int32_t CMedia::UpdateStream(const MEDIA_STREAM_UPDATE* update) {
  if (update == nullptr) {
    return MEDIA_ERR_FAILED;
  }
  switch (update->enMediaType) {
    case MEDIA_TYPE_AUDIO:
      if (m_pAudio == nullptr) {
        MEDIA_LOG(kLogError, "m_pAudio is null.");
        return MEDIA_ERR_FAILED;
      }
      m_pAudio->RTCAudioUpdateStream(update);
      return 0;
    case MEDIA_TYPE_AUX:
      if (m_pAux == nullptr) {
        MEDIA_LOG(kLogError, "Update data stream, but m_pData is null");
        return MEDIA_ERR_FAILED;
      }
      if (update->enDirection == MEDIA_STREAM_DIR_RECV) {
        // The session's strategy side hears of the request first, then the auxiliary object; the
        // video branch below keeps the same order.
        MediaSetDataDownStream(update->pParams);
        m_pAux->UpdateDownStream(update->pParams);
      } else if (update->enDirection == MEDIA_STREAM_DIR_SEND) {
        m_pAux->UpdateUpStream(update->pParams);
      } else {
        MEDIA_LOG(kLogError,
                  "Undefined Media Stream Direction error, unknow media stream direction!");
      }
      return 0;
    case MEDIA_TYPE_VIDEO:
      // Type 0 sessions have no TROX connections, so the update is accepted and dropped, even when
      // the video object is missing.
      if (m_uiSessionType == 0) {
        return 0;
      }
      if (m_pVideo == nullptr) {
        MEDIA_LOG(kLogError, "m_pVideo is null.");
        return MEDIA_ERR_FAILED;
      }
      if (update->enDirection == MEDIA_STREAM_DIR_RECV) {
        MediaSetAllDownStream(update->pParams);
        m_pVideo->UpdateDownStreams(update->pParams);
      } else if (update->enDirection == MEDIA_STREAM_DIR_SEND) {
        UpdateVideoSend(static_cast<const MEDIA_VIDEO_UP_UPDATE*>(update->pParams));
      } else {
        MEDIA_LOG(kLogError,
                  "Undefined Media Stream Direction error, unknow media stream direction!");
      }
      return 0;
    default:
      return 0;
  }
}

// Uses m_pVideo without testing it, so it may be called only after UpdateStream has made sure it
// exists. The two flags are independent, and with both set the encoder setting is applied before
// the watch request.
void CMedia::UpdateVideoSend(const MEDIA_VIDEO_UP_UPDATE* update) {
  if (update == nullptr) {
    MEDIA_LOG(kLogError, "video send update is null");
    return;
  }
  if ((update->uiFlags & MEDIA_VIDEO_UP_APPLY_ENCODER) != 0) {
    m_pVideo->SetAdvancedEncoderConfig(update->uiEncoderMirror);
  }
  if ((update->uiFlags & MEDIA_VIDEO_UP_APPLY_WATCH) != 0) {
    // The camera capability is refreshed first, so the watch request that follows is handled with
    // current values.
    m_pVideo->UpdateCameraCapability();
    MediaSetAllUpStream(&update->stRequest);
  }
}

uint32_t CMedia::IsStreamClosed(uint32_t mediaType) {
  // fetch_add returns the count before this query: 0 to 9 are logged, 10 to 999 are silent, and
  // 1000 is logged and sets the count back to 0.
  const uint32_t before = m_uiClosedQueryCount.fetch_add(1);
  if (before < kClosedQueryLogFirst || before > kClosedQueryLogAbove) {
    MEDIA_LOG(kLogInfo, "IsStreamClosed called, uiSessionId=%u, enMediaType=%d", m_uiSessionId,
              static_cast<int32_t>(mediaType));
    if (before + 1 > kClosedQueryWrap) {
      m_uiClosedQueryCount.store(0);
    }
  }
  switch (mediaType) {
    case MEDIA_TYPE_AUDIO:
      // A missing object counts as closed, so a caller that polls until the stream has closed does
      // not wait for something that was never there.
      return m_pAudio != nullptr ? m_pAudio->IsStreamClosed() : 1;
    case MEDIA_TYPE_VIDEO:
      return m_pVideo != nullptr ? m_pVideo->IsStreamClosed() : 1;
    case MEDIA_TYPE_AUX:
      return m_pAux != nullptr ? m_pAux->IsStreamClosed() : 1;
    // The data stream has no case of its own and is therefore reported closed, whether or not it
    // is started.
    default:
      return 1;
  }
}

// Replaces the send function and some transport settings in place. It does not resume deliveries
// or call an open, which is what keeps a closed stream closed.
int32_t CMedia::MediaTransModeSwitch(const MEDIA_STREAM_PARAMS* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "MediaTransModeSwitch error, chanParam is null");
    return MEDIA_ERR_FAILED;
  }
  switch (params->enMediaType) {
    case MEDIA_TYPE_AUDIO:
      if (m_pAudio == nullptr) {
        MEDIA_LOG(kLogError, "m_pAudio is null.");
        return MEDIA_ERR_FAILED;
      }
      // A switch carries an open stream over to the new transport; it
      // never reopens one the application closed (only MEDIA_OpenStream
      // does), not even while the close's work is still queued.
      m_pAudio->RTCAudioSetSendPktCallback(params->pfnSendPacket);
      m_pAudio->SetDisableRed(params->bDisableRed);
      m_pAudio->SetJitterBufferParams(&params->stJitterBufferParams);
      // Comes after the new send function is set, so that this empty packet is meant for the new
      // transport and not the old one.
      m_pAudio->SendEmptyPacket(0);
      m_pAudio->SetRecvingRTPDataFlag(0);
      m_pAudio->SetTransModeFlag(1);
      return 0;
    case MEDIA_TYPE_VIDEO:
      if (m_pVideo == nullptr) {
        MEDIA_LOG(kLogError, "m_pVideo is null.");
        return MEDIA_ERR_FAILED;
      }
      // As for audio: a closed stream stays closed.
      m_pVideo->SetStreamCallbacks(m_uiSessionId, MediaVideoEventCallback, params->pfnSendPacket);
      m_pVideo->UpdatePacketLossMode(params->uiAntiLossType);
      return 0;
    case MEDIA_TYPE_AUX:
      CRTCAuxManager::GetInstance()->UpdateSendRtpCallback(params->pfnSendPacket);
      CRTCAuxManager::GetInstance()->UpdateAntiType(params->uiAntiLossType);
      if (m_pAux != nullptr) {
        m_pAux->SetStreamCallbacks(m_uiSessionId, MediaVideoEventCallback, params->pfnSendPacket);
      }
      return 0;
    case MEDIA_TYPE_DATA:
      // No log or error when the data object is missing: the switch simply has nothing to carry
      // over.
      if (m_pData != nullptr) {
        m_pData->SetSendPktType(params->uiSendPktType);
        m_pData->SetSendPktCallback(params->pfnSendPacket);
      }
      return 0;
    default:
      MEDIA_LOG(kLogError, "not found media type: %d", static_cast<int32_t>(params->enMediaType));
      return 0;
  }
}

// ---- received packets ----

void CMedia::MediaRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length) {
  switch (pktType) {
    case MEDIA_PACKET_AUDIO_RTP:
    case MEDIA_PACKET_AUDIO_RTCP:
    case MEDIA_PACKET_AUDIO_MUTED_SSRCS:
      // Arrival is noted before the object is looked up, so the empty-packet sender learns that
      // the peer is reachable even if the packet is then dropped.
      NotifyRecvPacket(kEmptySlotAudio);
      if (m_pAudio == nullptr) {
        MEDIA_LOG(kLogError, "m_pAudio is null.");
        return;
      }
      m_pAudio->RTCAudioRecvPacket(pktType, data, length);
      return;
    case MEDIA_PACKET_VIDEO_RTP:
    case MEDIA_PACKET_VIDEO_RTCP:
      NotifyRecvPacket(kEmptySlotVideo);
      if (m_pVideo == nullptr) {
        MEDIA_LOG(kLogError, "m_pVideo is null.");
        return;
      }
      m_pVideo->RecvPacket(pktType, data, length);
      return;
    case MEDIA_PACKET_AUX_RTP:
    case MEDIA_PACKET_AUX_RTCP:
      NotifyRecvPacket(kEmptySlotAux);
      if (m_pAux != nullptr) {
        m_pAux->RecvPacket(pktType, data, length);
      }
      return;
    case MEDIA_PACKET_DATA:
      NotifyRecvPacket(kEmptySlotData);
      if (m_pData != nullptr) {
        m_pData->RecvPacket(pktType, data, length);
      }
      return;
    // Keepalive packets end here: their arrival is recorded for the slot and the contents are not
    // passed on.
    case MEDIA_PACKET_AUDIO_KEEPALIVE:
      NotifyRecvPacket(kEmptySlotAudio);
      return;
    case MEDIA_PACKET_VIDEO_KEEPALIVE:
      NotifyRecvPacket(kEmptySlotVideo);
      return;
    case MEDIA_PACKET_AUX_KEEPALIVE:
      NotifyRecvPacket(kEmptySlotAux);
      return;
    case MEDIA_PACKET_DATA_KEEPALIVE:
      NotifyRecvPacket(kEmptySlotData);
      return;
    // An unknown type is logged and dropped without being counted as an arrival for any slot.
    default:
      MEDIA_LOG(kLogError, "Unknown pktType(%d)", static_cast<int32_t>(pktType));
      return;
  }
}

// ---- helpers ----

void CMedia::SetMediaDotConfig(const MEDIA_DOT_CFG* config) {
  if (m_pVideo != nullptr) {
    m_pVideo->SetVideoDotConfig(config);
  }
  if (m_pAudio != nullptr) {
    m_pAudio->SetAudioDotConfig(config);
  }
}

// This helper and the two below turn into no-ops when the empty-packet sender could not be
// created, so their callers need no test.
void CMedia::SetNeedSend(uint32_t slot, uint32_t needSend) {
  if (m_pEmptyPacket != nullptr) {
    m_pEmptyPacket->SetNeedSend(slot, needSend);
  }
}

void CMedia::NotifyRecvPacket(uint32_t slot) {
  if (m_pEmptyPacket != nullptr) {
    m_pEmptyPacket->NotifyRecvPacket(slot);
  }
}

void CMedia::RestartFastSend(uint32_t slot) {
  if (m_pEmptyPacket != nullptr) {
    m_pEmptyPacket->RestartFastSend(slot);
  }
}
