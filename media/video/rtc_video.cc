// The video object's life: construction, reference counting, destruction,
// and the base operations it overrides.
#include "media/video/rtc_video.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "media/video/rtc_video_tmmbr.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace {

// The camera query runs once per process, for the first video object.
std::atomic<bool> g_cameraQueried{false};
constexpr uint32_t kOxeErrorEventId = 1030;
constexpr int32_t kDefaultCameraIndex = 1;

void* CameraQueryThread(void* run) {
  reinterpret_cast<void (*)()>(run)();
  return nullptr;
}

}  // namespace

// Process-wide CRC id of the default camera; written by the camera query.
std::atomic<uint32_t> g_uiCameraCRCId{0};

CRTCVideo* CRTCVideo::Create(uint32_t sessionId) {
  CRTCVideo* video = new (std::nothrow) CRTCVideo(sessionId);
  if (video == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCVideo failed");
  }
  return video;
}

CRTCVideo::CRTCVideo(uint32_t sessionId) : m_uiSessionId(sessionId) {
  memset_s(&m_stSendTmmbrTable, sizeof(m_stSendTmmbrTable), 0, sizeof(m_stSendTmmbrTable));
  m_pLclRender = new (std::nothrow) CRTCVideoRender(kRtcRenderTypeLocal, nullptr, 1);
  if (m_pLclRender == nullptr) {
    MEDIA_LOG(kLogError, "CRTCVideo m_pLclRender is null");
    return;
  }
  m_pVideoStatistcs = new (std::nothrow) CRTCVideoStatistcs(this, 0);
  if (m_pVideoStatistcs == nullptr) {
    MEDIA_LOG(kLogError, "CRTCVideo m_pVideoStatistcs is null");
    delete m_pLclRender;
    m_pLclRender = nullptr;
    return;
  }
  m_pRtcpBlockData = new (std::nothrow) uint8_t[kRtcVideoRtcpBlockSize];
  if (m_pRtcpBlockData == nullptr) {
    MEDIA_LOG(kLogError, "CRTCData m_pRtcpBlockData is null");
    delete m_pLclRender;
    m_pLclRender = nullptr;
    delete m_pVideoStatistcs;
    m_pVideoStatistcs = nullptr;
    return;
  }
  memset(m_pRtcpBlockData, 0, kRtcVideoRtcpBlockSize);
  if (m_pCapture != nullptr) {
    if (!g_cameraQueried.exchange(true)) {
      pthread_t thread;
      if (pthread_create(&thread, nullptr, CameraQueryThread,
                         reinterpret_cast<void*>(&CRTCVideo::GetCameraWhenInit)) == 0) {
        pthread_join(thread, nullptr);
      } else {
        MEDIA_LOG(kLogError, "GetCameraWhenInit thread failed");
      }
      m_pCapture->SetCameraCRCId(g_uiCameraCRCId.load());
    }
    m_pCapture->SetSessionId(sessionId);
  }
  for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
    m_pVideoUpStreams[i] = new (std::nothrow) CRTCVideoUpStream();
    if (m_pVideoUpStreams[i] == nullptr) {
      MEDIA_LOG(kLogError, "CRTCVideo pVideoUpStream is null");
    }
  }
  for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM; ++i) {
    m_pVideoDownStreams[i] = new (std::nothrow) CRTCVideoDownStream();
    if (m_pVideoDownStreams[i] == nullptr) {
      MEDIA_LOG(kLogError, "CRTCVideo pVideoDownStream is null");
    }
  }
  m_pVideoVirtualUpStream = new (std::nothrow) CRTCVideoUpStream();
  if (m_pVideoVirtualUpStream == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideoVirtualUpStream is null");
  }
  m_uiTmmbrDeductOff = static_cast<uint32_t>(WujGetGlobalInt32CfgWithDefVal(kCfgTmmbrDeductOff, 0));
}

CRTCVideo::~CRTCVideo() {
  MEDIA_LOG_FUNC("~CRTCVideo", kLogInfo, "Enter");
  const MediaEventFunc eventCb = m_pfnEventCb.load();
  if (eventCb != nullptr) {
    RTCNotifyOxeInterfaceErrors(1, eventCb, kOxeErrorEventId);
  }
  // Whatever still reaches this object on the engine's threads ends before
  // any of it goes: the capture's hooks (the capture itself is the base's,
  // destroyed after this body), then the streams' encoders and decoders.
  // The session's teardown has normally done this already.
  CloseCaptureOfEndingSession();
  for (CRTCVideoUpStream*& up : m_pVideoUpStreams) {
    delete up;
    up = nullptr;
  }
  for (CRTCVideoDownStream*& down : m_pVideoDownStreams) {
    delete down;
    down = nullptr;
  }
  delete m_pVideoVirtualUpStream;
  m_pVideoVirtualUpStream = nullptr;
  delete m_pLclRender;
  m_pLclRender = nullptr;
  delete m_pVideoStatistcs;
  m_pVideoStatistcs = nullptr;
  if (m_hSelfEncodeIDRTimer != nullptr) {
    MEDIA_LOG_FUNC("~CRTCVideo", kLogInfo, " ~CRTCVideo stop && free m_hSelfEncodeIDRTimer");
    QARN_StopRelTimer(m_hSelfEncodeIDRTimer);
    QARN_FreeRelTimer(m_hSelfEncodeIDRTimer);
    m_hSelfEncodeIDRTimer = nullptr;
  }
  if (hTmmbrResendTimer != nullptr) {
    RtcVideoTmmbrTimer()->stop(hTmmbrResendTimer);
    RtcVideoTmmbrTimer()->release(hTmmbrResendTimer);
    hTmmbrResendTimer = nullptr;
  }
  delete[] m_pRtcpBlockData;
  m_pRtcpBlockData = nullptr;
  delete m_pPrevLclRender;
  m_pPrevLclRender = nullptr;
  MEDIA_LOG_FUNC("~CRTCVideo", kLogInfo, "Leave");
}

void CRTCVideo::Release() {
  if (DecRef() == 0) {
    delete this;
  }
}

void CRTCVideo::ReleaseMsgRef() { Release(); }

// Runs once per process on a thread of its own, joined by the constructor.
void CRTCVideo::GetCameraWhenInit() {
  int32_t count = 0;
  if (CRTCVideoCapture::GetCameraCount(&count) != 0) {
    count = 0;
  }
  // The encoded-stream mode would pick the inner camera's index; the
  // capture layer that reports it has not landed, so the default stays.
  int32_t index = kDefaultCameraIndex;
  if (index >= count) {
    index = count - 1;
  }
  if (index < 0) {
    MEDIA_LOG(kLogError, "Get default camera failed, uiDefaultIndex: %d", index);
  } else {
    uint8_t record[kRtcCameraInfoSize] = {};
    if (CRTCVideoCapture::GetCameraInfo(index, record) != 0) {
      MEDIA_LOG(kLogError, "Get default camera failed, index (%d) is invalid.", index);
    }
    uint32_t crcId = 0;
    memcpy(&crcId, record + offsetof(RtcCameraInfo, uiCameraCRCId), sizeof(crcId));
    g_uiCameraCRCId = crcId;
    MEDIA_LOG(kLogInfo, "GetCameraInfo, g_uiCameraCRCId = %u", crcId);
  }
  MEDIA_LOG(kLogInfo, "GetCameraWhenInit, cameraCount = %d", count);
}

// ---- overrides ----

CRTCVideoUpStream* CRTCVideo::FindUpStreamByTroxId(uint32_t id) {
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    if (up != nullptr && up->GetTroxStreamId() == id) {
      return up;
    }
  }
  return nullptr;
}

void CRTCVideo::ReissueIDR(uint32_t troxStreamId) {
  // Always through the queue, also from the video thread: the key-frame
  // pacing calls it from transport threads and must not wait.
  MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_REISSUE_IDR");
  VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_REISSUE_IDR, 0, 0, &troxStreamId, sizeof(troxStreamId));
}

void CRTCVideo::ReissueIDRNow(uint32_t troxStreamId) {
  CRTCAutoLock hold(&m_streamLock);
  CRTCVideoUpStream* up = FindUpStreamByTroxId(troxStreamId);
  if (up != nullptr) {
    up->SendKeyFrame();
  }
}

int32_t CRTCVideo::SetEncBitrate(const uint32_t* record) {
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE pInfo is null");
    return kRtcVideoErr;
  }
  // Always through the queue, also from the video thread: the network
  // layer's bit-rate notice arrives with the layer's up-stream locks held,
  // and the stream tables' lock is taken before those locks when the video
  // thread updates or closes an up stream. Applying the decision here would
  // take the two in the opposite order.
  MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE");
  VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE, 0, 0, record, 3 * sizeof(uint32_t));
  return kRtcVideoOk;
}

int32_t CRTCVideo::SetEncBitrateNow(const uint32_t* record) {
  CRTCAutoLock hold(&m_streamLock);
  CRTCVideoUpStream* up = FindUpStreamByTroxId(record[0]);
  if (up == nullptr) {
    return kRtcVideoOk;
  }
  return up->NotifyBitrateSync(record[1], record[2]);
}

int32_t CRTCVideo::InputExternData(void* frame) {
  if (m_pVideoVirtualUpStream == nullptr) {
    return kRtcVideoErr;
  }
  m_pVideoVirtualUpStream->InputExternData(frame);
  return kRtcVideoOk;
}

uint32_t CRTCVideo::IsStatisticsInspecting() {
  return m_pVideoStatistcs != nullptr ? m_pVideoStatistcs->IsInspecting() : 0;
}
