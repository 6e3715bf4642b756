// Video messages on "rtc_m_v": posting a request with a copy of its
// parameters (VideoSendAsynMsg), and the procedure that runs it on the
// queue thread (ProcessVideoMsg) with its sub-procedures by id range.
//
// The payload of a video message is the object pointer, the session pointer
// (with a session reference taken, null when the session was gone), the
// request's parameter bytes and 8 zero bytes. Both references are given back
// after the handler, or at once when the bus refuses the post.
//
// The application's requests may fill the queue; the work received reports
// and the object's timers set off goes on the network lane, shed once the
// queue is half full, and what of it only its latest record matters for
// waits as one message per kind (and up stream) whose handler carries out
// the latest record (CMediaLatestWork; bounded so, it is never shed), so
// that a peer's flood of reports leaves the queue to the application.
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/session/rtc_media_manager.h"
#include "media/video/rtc_video.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kVideoPointerBytes = 8;
constexpr uint32_t kVideoSendId = 0;

// Id ranges of the sub-procedures.
constexpr uint32_t kStreamFirst = 31, kStreamLast = 40;
constexpr uint32_t kSetParamFirst = 41, kSetParamLast = 50;
constexpr uint32_t kIoFirst = 51, kIoLast = 60;
constexpr uint32_t kStatisticFirst = 61, kStatisticLast = 70;
constexpr uint32_t kOtherFirst = 71, kOtherLast = 79;
constexpr uint32_t kRecvRtcpFirst = 81, kRecvRtcpLast = 90;

// Record sizes of the requests whose handlers read a fixed record.
constexpr uint32_t kDownStreamRecordSize = 3968;
constexpr uint32_t kRemoteStatusSize = 12;
constexpr uint32_t kWindowResolutionSize = 16;
constexpr uint32_t kCaptureRecordSize = 40;
constexpr uint32_t kNoCaptureEncoderSize = 32;

struct VideoMsgName {
  uint32_t id;
  const char* name;
};

constexpr VideoMsgName kVideoMsgNames[] = {
    {MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM, "MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM"},
    {MEDIA_MSG_ASYN_VIDEO_UPSTREAM, "MEDIA_MSG_ASYN_VIDEO_UPSTREAM"},
    {MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM, "MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM"},
    {MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM, "MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM"},
    {MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM, "MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM"},
    {MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS, "MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS"},
    {MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM, "MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM"},
    {MEDIA_MSG_ASYN_VIDEO_CAMERA_STATUS_UPDATE, "MEDIA_MSG_ASYN_VIDEO_CAMERA_STATUS_UPDATE"},
    {MEDIA_MSG_ASYN_VIDEO_WINDOW_RESOLUTION, "MEDIA_MSG_ASYN_VIDEO_WINDOW_RESOLUTION"},
    {MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO, "MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO"},
    {MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO, "MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO"},
    {MEDIA_MSG_ASYN_VIDEO_SET_PREVIEW_LCLRENDERINFO,
     "MEDIA_MSG_ASYN_VIDEO_SET_PREVIEW_LCLRENDERINFO"},
    {MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y, "MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y"},
    {MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO, "MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO"},
    {MEDIA_MSG_ASYN_VIDEO_SET_VIDEO_VO, "MEDIA_MSG_ASYN_VIDEO_SET_VIDEO_VO"},
    {MEDIA_MSG_ASYN_VIDEO_SET_BWE_BANDWIDTH, "MEDIA_MSG_ASYN_VIDEO_SET_BWE_BANDWIDTH"},
    {MEDIA_MSG_ASYN_VIDEO_SET_MUTI_STREAM_RTCP_TYPE,
     "MEDIA_MSG_ASYN_VIDEO_SET_MUTI_STREAM_RTCP_TYPE"},
    {MEDIA_MSG_ASYN_VIDEO_SET_DOT_PARAM, "MEDIA_MSG_ASYN_VIDEO_SET_DOT_PARAM"},
    {MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE, "MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE"},
    {MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE, "MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE"},
    {MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE, "MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE"},
    {MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY,
     "MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY"},
    {MEDIA_MSG_ASYN_VIDEO_OPEN_NO_CAPTURE_ENCODER, "MEDIA_MSG_ASYN_VIDEO_OPEN_NO_CAPTURE_ENCODER"},
    {MEDIA_MSG_ASYN_VIDEO_ENABLE_CAMERA2, "MEDIA_MSG_ASYN_VIDEO_ENABLE_CAMERA2"},
    {MEDIA_MSG_ASYN_VIDEO_CAPTURE_ENCODE_TBL, "MEDIA_MSG_ASYN_VIDEO_CAPTURE_ENCODE_TBL"},
    {MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR, "MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR"},
    {MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR, "MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR"},
    {MEDIA_MSG_ASYN_VIDEO_INSPECT, "MEDIA_MSG_ASYN_VIDEO_INSPECT"},
    {MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR, "MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR"},
    {MEDIA_MSG_ASYN_VIDEO_REISSUE_IDR, "MEDIA_MSG_ASYN_VIDEO_REISSUE_IDR"},
    {MEDIA_MSG_ASYN_VIDEO_SELF_ENCODE_IDR, "MEDIA_MSG_ASYN_VIDEO_SELF_ENCODE_IDR"},
    {MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP, "MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP"},
    {MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP, "MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP"},
    {MEDIA_MSG_ASYN_VIDEO_REINIT, "MEDIA_MSG_ASYN_VIDEO_REINIT"},
    {MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO, "MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO"},
    {MEDIA_MSG_ASYN_VIDEO_SET_LOSS_MODE, "MEDIA_MSG_ASYN_VIDEO_SET_LOSS_MODE"},
    {MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME, "MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME"},
    {MEDIA_MSG_ASYN_VIDEO_CAMERA_CHECK, "MEDIA_MSG_ASYN_VIDEO_CAMERA_CHECK"},
    {MEDIA_MSG_ASYN_VIDEO_RELEASE_SESSION, "MEDIA_MSG_ASYN_VIDEO_RELEASE_SESSION"},
    {MEDIA_MSG_ASYN_VIDEO_RECV_RTCP, "MEDIA_MSG_ASYN_VIDEO_RECV_RTCP"},
    {MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE, "MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE"},
};

const char* VideoMsgNameOf(uint32_t id) {
  for (const VideoMsgName& entry : kVideoMsgNames) {
    if (entry.id == id) {
      return entry.name;
    }
  }
  return nullptr;
}

void LogUnknownVideoMsg(uint32_t msgId) { MEDIA_LOG(kLogError, "Error App Msg ID=0x%x", msgId); }

// Logs the handling of a known id; false (and "Error App Msg ID") for an id
// of the range that has no handler.
bool LogVideoHandling(uint32_t msgId, const CRTCVideo* video) {
  const char* name = VideoMsgNameOf(msgId);
  if (name == nullptr) {
    LogUnknownVideoMsg(msgId);
    return false;
  }
  MEDIA_LOG(kLogInfo, "ProcessQARNMsg %s MediaId %u", name, video->GetSessionId());
  return true;
}

// True when the request carries at least `size` bytes; a short record is
// logged and not handed on.
bool HasVideoRecord(uint32_t msgId, uint32_t length, uint32_t size) {
  if (length >= size) {
    return true;
  }
  MEDIA_LOG(kLogError, "msg(%u) param too short: %u < %u", msgId, length, size);
  return false;
}

uint32_t ReadVideoWord(const uint8_t* params, uint32_t length, uint32_t index) {
  uint32_t value = 0;
  if (params != nullptr && length >= (index + 1) * sizeof(uint32_t)) {
    memcpy(&value, params + index * sizeof(uint32_t), sizeof(value));
  }
  return value;
}

// Work that received packets and the object's own ticks set off, rather
// than the application: it goes on the network lane, which a queue sheds
// once half full, so that it can never crowd out the application's
// requests. A statistics tick, a TMMBR resend or a key-frame reissue lost
// that way comes again (the next tick, the peer's next report). The kinds
// coalesced below go on the request lane instead while a slot keeps them
// (one waiting message each: bounded, and a decision a request set off is
// never shed).
bool IsVideoNetworkWork(uint32_t msgId) {
  switch (msgId) {
    case MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR:
    case MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR:
    case MEDIA_MSG_ASYN_VIDEO_INSPECT:
    case MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR:
    case MEDIA_MSG_ASYN_VIDEO_REISSUE_IDR:
    case MEDIA_MSG_ASYN_VIDEO_SELF_ENCODE_IDR:
    case MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE:
      return true;
    default:
      return false;
  }
}

// The network work that only its latest record matters for, which a
// receiver report can set off each time (the strategy's rates for the up
// streams and the receive tracks, the network layer's bit-rate notice per
// up stream): coalesced, so that a flood of reports leaves one waiting
// message per kind (and up stream) rather than one per report. The key
// tells the up streams' notices apart (their record leads with the network
// stream id).
bool IsVideoLatestWork(uint32_t msgId) {
  return msgId == MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR ||
         msgId == MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR ||
         msgId == MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE;
}

uint32_t VideoLatestWorkKey(uint32_t msgId, const uint8_t* params, uint32_t length) {
  return msgId == MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE ? ReadVideoWord(params, length, 0) : 0;
}

}  // namespace

int32_t CRTCVideo::VideoSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2,
                                    const void* params, uint32_t length) {
  bool giveBack = false;
  int32_t ret = kRtcVideoErr;
  {
    CRTCAutoLock hold(&m_msgLock);
    ret = PostVideoMsgLocked(msgId, param1, param2, params, length, &giveBack);
  }
  // A poster that reached this object without a reference of its own (an
  // encoder's notice) may hold the last one once its post failed: the
  // object goes here, with no lock of its own held.
  if (giveBack) {
    Release();
  }
  return ret;
}

int32_t CRTCVideo::PostVideoMsgLocked(uint32_t msgId, uint32_t param1, uint32_t param2,
                                      const void* params, uint32_t length, bool* giveBack) {
  if (msgId == MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM || msgId == MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM) {
    m_bAcceptStreamMsg = msgId == MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM ? 1 : 0;
    m_bUpStreamClosed = 0;
    m_bDownStreamClosed = 0;
  } else if ((msgId == MEDIA_MSG_ASYN_VIDEO_INSPECT ||
              msgId == MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR ||
              msgId == MEDIA_MSG_ASYN_VIDEO_REISSUE_IDR) &&
             m_bAcceptStreamMsg.load() == 0) {
    MEDIA_LOG(kLogWarning, "Can't send any asyn msg for CRTCVideo obj has been deleted, ulMsgId=%d",
              static_cast<int32_t>(msgId));
    return kRtcVideoErr;
  }
  if (length >= kRtcVideoMaxMsgParams) {
    MEDIA_LOG(kLogError, "TAINTED_SCALAR fail!");
    return kRtcVideoErr;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(params);
  const uint32_t key = IsVideoLatestWork(msgId) ? VideoLatestWorkKey(msgId, bytes, length) : 0;
  MediaMsgLane lane = IsVideoNetworkWork(msgId) ? MediaMsgLane::kNetwork : MediaMsgLane::kRequest;
  bool latest = false;
  if (IsVideoLatestWork(msgId)) {
    const CMediaLatestWork::Offered offered = m_networkWork.Offer(msgId, key, params, length);
    if (offered == CMediaLatestWork::Offered::kMerged) {
      // A message of the kind waits and will carry this record out.
      return kRtcVideoOk;
    }
    latest = offered == CMediaLatestWork::Offered::kPostKept;
    lane = CMediaLatestWork::LaneOf(offered);
  }
  // The message's reference, taken before anything is built: the up
  // streams' encoders and timers post here without a reference of their
  // own, also while the destructor takes those streams apart. A post then
  // would raise the count from 0, and its handler would destroy this object
  // a second time, on the video thread.
  if (!TryAddMsgRef()) {
    MEDIA_LOG(kLogWarning, "CRTCVideo obj is being destroyed, ulMsgId=%u refused", msgId);
    if (latest) {
      m_networkWork.Refused(msgId, key);
    }
    return kRtcVideoErr;
  }
  const uint32_t blockSize = length + kRtcVideoMsgHeadBytes + kRtcVideoMsgTailBytes;
  uint8_t* block = new (std::nothrow) uint8_t[blockSize];
  if (block == nullptr) {
    MEDIA_LOG(kLogError, "mediaNew fail!");
    if (latest) {
      m_networkWork.Refused(msgId, key);
    }
    *giveBack = true;
    return kRtcVideoErr;
  }
  memset(block, 0, blockSize);
  MEDIA_LOG(kLogDebug, "pstFuncParam->pVideo :%u ulBodySize(%u)",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)), blockSize);
  // Both references travel as counted targets, so that the hub can give
  // them back should the message find no procedure.
  IMediaMsgTarget* self = this;
  memcpy(block, &self, kVideoPointerBytes);
  // The session is held also once deleted: the work uses what it owns
  // (connections, SRTP holder), freed only with its last reference.
  CMedia* media = MediaManager().HoldSessionOf(m_uiSessionId, this);
  IMediaMsgTarget* session = media;
  memcpy(block + kVideoPointerBytes, &session, kVideoPointerBytes);
  if (length != 0 && params != nullptr &&
      memcpy_s(block + kRtcVideoMsgHeadBytes, blockSize - kRtcVideoMsgHeadBytes, params, length) !=
          EOK) {
    MEDIA_LOG(kLogError, "memcpy_s failed");
  }
  const int32_t ret = g_MediaMsg.MediaMsgAsynSend(msgId, kMediaMsgTwoTargets, param1, param2, 0,
                                                  block, blockSize, kRtcVideoMsgQueue, kVideoSendId,
                                                  kRtcVideoMsgQueue, kRtcVideoMsgRecvId,
                                                  kMediaMsgSpare, lane);
  if (ret != 0) {
    if (latest) {
      m_networkWork.Refused(msgId, key);
    }
    if (media != nullptr) {
      ReleaseMediaObject(media);
    }
    *giveBack = true;
  }
  delete[] block;
  return ret;
}

void CRTCVideo::ProcessVideoMsg(MsgBlock* block) {
  MediaMsgView view;
  if (block == nullptr || !ParseMediaMsg(block, &view) || view.payload == nullptr ||
      view.payloadLength < kRtcVideoMsgHeadBytes) {
    MEDIA_LOG(kLogError, "ProcessQARNMsg input para error!");
    return;
  }
  IMediaMsgTarget* target = nullptr;
  IMediaMsgTarget* media = nullptr;
  memcpy(&target, view.payload, kVideoPointerBytes);
  memcpy(&media, view.payload + kVideoPointerBytes, kVideoPointerBytes);
  if (target == nullptr) {
    MEDIA_LOG(kLogError, "pVideo is null!");
    if (media != nullptr) {
      media->ReleaseMsgRef();
    }
    return;
  }
  CRTCVideo* video = static_cast<CRTCVideo*>(target);
  const uint32_t msgId = view.msgId;
  const uint8_t* params =
      view.payloadLength > kRtcVideoMsgHeadBytes ? view.payload + kRtcVideoMsgHeadBytes : nullptr;
  const uint32_t rest = view.payloadLength - kRtcVideoMsgHeadBytes;
  uint32_t length = rest >= kRtcVideoMsgTailBytes ? rest - kRtcVideoMsgTailBytes : 0;
  // Coalesced work carries out the latest record offered while it waited.
  uint8_t latest[CMediaLatestWork::kMaxRecord];
  uint32_t latestLength = 0;
  if (IsVideoLatestWork(msgId) &&
      video->m_networkWork.Take(msgId, VideoLatestWorkKey(msgId, params, length), latest,
                                sizeof(latest), &latestLength)) {
    params = latestLength != 0 ? latest : nullptr;
    length = latestLength;
  }

  if (msgId == MEDIA_MSG_ASYN_VIDEO_RECV_RTCP) {
    // The packet's length travels as numeric parameter 1; never more than
    // the block holds.
    ProcessVideoRecvRtcpMsg(msgId, video, params, view.param1 < length ? view.param1 : length);
  } else {
    MEDIA_LOG(kLogDebug, "Msg ID=0x%x", msgId);
    if (msgId >= kStreamFirst && msgId <= kStreamLast) {
      ProcessVideoStreamMsg(msgId, video, params, length);
    } else if (msgId >= kSetParamFirst && msgId <= kSetParamLast) {
      ProcessVideoSetParamMsg(msgId, video, params, length);
    } else if (msgId >= kIoFirst && msgId <= kIoLast) {
      ProcessVideoIOManagerMsg(msgId, video, params, length);
    } else if (msgId >= kStatisticFirst && msgId <= kStatisticLast) {
      ProcessVideoStatisticMsg(msgId, video, params, length);
    } else if (msgId >= kOtherFirst && msgId <= kOtherLast) {
      ProcessVideoOtherMsg(msgId, video, params, length);
    } else if (msgId >= kRecvRtcpFirst && msgId <= kRecvRtcpLast) {
      ProcessVideoRecvRtcpMsg(msgId, video, params, length);
    } else {
      LogUnknownVideoMsg(msgId);
    }
  }
  // Received reports that waited for the tables this message held (a
  // receive track's open) go now, before anything queued behind it.
  video->RouteWaitingRtcpOnVideoThread();
  // The message's references: the object first (deleted here when it was
  // the last one), then the session.
  video->ReleaseMsgRef();
  if (media != nullptr) {
    media->ReleaseMsgRef();
  }
}

void CRTCVideo::ProcessVideoStreamMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                      uint32_t length) {
  if (!LogVideoHandling(msgId, video)) {
    return;
  }
  switch (msgId) {
    case MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM:
      if (HasVideoRecord(msgId, length, sizeof(MEDIA_STREAM_PARAMS))) {
        MEDIA_STREAM_PARAMS copy;
        memcpy(&copy, params, sizeof(copy));
        video->OpenStream(&copy);
        memset_s(&copy, sizeof(copy), 0, sizeof(copy));
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_UPSTREAM:
      if (HasVideoRecord(msgId, length, sizeof(MediaSvcResolutionTable))) {
        MediaSvcResolutionTable copy;
        memcpy(&copy, params, sizeof(copy));
        video->UpdateUpStream(&copy);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM:
      if (HasVideoRecord(msgId, length, kDownStreamRecordSize)) {
        video->UpdateDownStreams(params);
      }
      break;
    case MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS:
      if (HasVideoRecord(msgId, length, kRemoteStatusSize)) {
        video->UpdateRmoteStreamStatus(params);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_CAMERA_STATUS_UPDATE:
      video->UpdateDownStreamCameraStatus(static_cast<int32_t>(ReadVideoWord(params, length, 1)),
                                          static_cast<int32_t>(ReadVideoWord(params, length, 0)));
      break;
    case MEDIA_MSG_ASYN_VIDEO_WINDOW_RESOLUTION:
      if (HasVideoRecord(msgId, length, kWindowResolutionSize)) {
        uint8_t copy[kWindowResolutionSize];
        memcpy(copy, params, sizeof(copy));
        video->SetWindowResolution(copy);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM:
      video->CloseUpStreamEvents();
      break;
    case MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM:
      video->CloseDownStreamEvents();
      break;
    case MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM:
      video->CloseUpStream(ReadVideoWord(params, length, 0));
      break;
    default:
      LogUnknownVideoMsg(msgId);
      break;
  }
}

void CRTCVideo::ProcessVideoSetParamMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                        uint32_t length) {
  if (!LogVideoHandling(msgId, video)) {
    return;
  }
  switch (msgId) {
    case MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y:
      video->SetAdvancedEncoderConfig(ReadVideoWord(params, length, 0));
      break;
    case MEDIA_MSG_ASYN_VIDEO_SET_MUTI_STREAM_RTCP_TYPE:
      video->SetMutiStreamRTCPType(ReadVideoWord(params, length, 0));
      break;
    case MEDIA_MSG_ASYN_VIDEO_SET_DOT_PARAM:
      if (HasVideoRecord(msgId, length, sizeof(MEDIA_DOT_CFG))) {
        MEDIA_DOT_CFG copy;
        memcpy(&copy, params, sizeof(copy));
        video->SetVideoDotConfig(&copy);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_SET_BWE_BANDWIDTH:
      video->SetBWEParam(video->m_uiRecvBandwidth.load());
      break;
    case MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO:
      if (HasVideoRecord(msgId, length, kRtcVideoProcessInfoSize)) {
        video->SetVideoProcessInfo(params);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO:
      if (HasVideoRecord(msgId, length, sizeof(RtcCaptureInfo))) {
        video->SetCaptureInfo(params);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO:
      if (HasVideoRecord(msgId, length, sizeof(RtcVideoRenderInfo))) {
        video->SetLclRenderInfo(params);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_SET_PREVIEW_LCLRENDERINFO:
      if (HasVideoRecord(msgId, length, sizeof(RtcVideoRenderInfo))) {
        video->SetPreviewLocalRenderInfo(params);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_SET_VIDEO_VO:
      if (HasVideoRecord(msgId, length, sizeof(RtcVideoRenderInfo))) {
        video->SetVideoPreview(params);
      }
      break;
    default:
      LogUnknownVideoMsg(msgId);
      break;
  }
}

void CRTCVideo::ProcessVideoIOManagerMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                         uint32_t length) {
  if (msgId == MEDIA_MSG_ASYN_VIDEO_ENABLE_CAMERA2) {
    MEDIA_LOG(kLogInfo, "ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_ENABLE_CAMERA2 MediaId %u, enableCamera2: %u",
              video->GetSessionId(), ReadVideoWord(params, length, 0));
    return;
  }
  if (!LogVideoHandling(msgId, video)) {
    return;
  }
  switch (msgId) {
    case MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE:
    case MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE:
      if (HasVideoRecord(msgId, length, kCaptureRecordSize)) {
        uint8_t copy[kCaptureRecordSize];
        memcpy(copy, params, sizeof(copy));
        if (msgId == MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE) {
          video->OpenCapture(copy);
        } else {
          video->UpdateCapture(copy);
        }
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE:
      video->CloseCapture(ReadVideoWord(params, length, 0));
      break;
    case MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY:
      video->UpdateCameraCapability();
      break;
    case MEDIA_MSG_ASYN_VIDEO_OPEN_NO_CAPTURE_ENCODER:
      if (HasVideoRecord(msgId, length, kNoCaptureEncoderSize)) {
        uint8_t copy[kNoCaptureEncoderSize];
        memcpy(copy, params, sizeof(copy));
        video->OpenNoCaptureEncoder(copy);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_CAPTURE_ENCODE_TBL:
      if (params == nullptr || length < 16) {
        MEDIA_LOG(kLogError, "ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_CAPTURE_ENCODE_TBL, param error!");
      } else {
        uint32_t count = 0;
        void* table = nullptr;
        memcpy(&count, params, sizeof(count));
        memcpy(&table, params + 8, sizeof(table));
        video->SetCaptureEncodeTbl(count, table);
      }
      break;
    default:
      LogUnknownVideoMsg(msgId);
      break;
  }
}

void CRTCVideo::ProcessVideoStatisticMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                         uint32_t length) {
  if (!LogVideoHandling(msgId, video)) {
    return;
  }
  switch (msgId) {
    case MEDIA_MSG_ASYN_VIDEO_UPDATE_UPSTREAM_TMMBR:
      if (HasVideoRecord(msgId, length, sizeof(SvcUpTmmbrTable))) {
        SvcUpTmmbrTable copy;
        memcpy(&copy, params, sizeof(copy));
        video->UpdateUpStreamTmmbr(&copy);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_UPDATE_DOWNSTREAM_TMMBR:
      if (HasVideoRecord(msgId, length, sizeof(SvcDownTmmbrTable))) {
        SvcDownTmmbrTable copy;
        memcpy(&copy, params, sizeof(copy));
        video->UpdateDownStreamTmmbr(&copy);
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_INSPECT:
      if (video->m_pVideoStatistcs != nullptr) {
        video->m_pVideoStatistcs->VideoInspectProcess();
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_REISSUE_IDR:
      video->ReissueIDRNow(ReadVideoWord(params, length, 0));
      break;
    case MEDIA_MSG_ASYN_VIDEO_SELF_ENCODE_IDR:
      video->SendKeyFrameWithoutTrox();
      break;
    case MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR:
      if (HasVideoRecord(msgId, length, sizeof(SvcDownTmmbrTable))) {
        SvcDownTmmbrTable copy;
        memcpy(&copy, params, sizeof(copy));
        video->ResendTMMBRPacket(&copy);
      }
      break;
    default:
      LogUnknownVideoMsg(msgId);
      break;
  }
}

void CRTCVideo::ProcessVideoOtherMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                     uint32_t length) {
  if (!LogVideoHandling(msgId, video)) {
    return;
  }
  switch (msgId) {
    case MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP:
      if (HasVideoRecord(msgId, length, sizeof(MEDIA_SRTP_PARAMS))) {
        MEDIA_SRTP_PARAMS copy;
        memcpy(&copy, params, sizeof(copy));
        video->EnableVideoSRTP(&copy);
        memset_s(&copy, sizeof(copy), 0, sizeof(copy));
      }
      break;
    case MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP:
      video->DisableVideoSRTP();
      break;
    case MEDIA_MSG_ASYN_VIDEO_RELEASE_SESSION:
      break;
    case MEDIA_MSG_ASYN_VIDEO_REINIT: {
      const uint32_t mode = ReadVideoWord(params, length, 0);
      video->ReInitVideoQueued(mode, ReadVideoWord(params, length, 1));
      MEDIA_LOG(kLogInfo, "ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_REINIT, mode(%d)",
                static_cast<int32_t>(mode));
      break;
    }
    case MEDIA_MSG_ASYN_VIDEO_SET_LOSS_MODE:
      video->UpdatePacketLossMode(ReadVideoWord(params, length, 0));
      break;
    case MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME:
      video->SendKeyFrame();
      break;
    case MEDIA_MSG_ASYN_VIDEO_CAMERA_CHECK:
      video->CameraCheck(ReadVideoWord(params, length, 0));
      break;
    case MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO:
      if (HasVideoRecord(msgId, length, kRtcVideoExtraInfoSize)) {
        video->SetVideoExtraInfo(params);
      }
      break;
    default:
      LogUnknownVideoMsg(msgId);
      break;
  }
}

void CRTCVideo::ProcessVideoRecvRtcpMsg(uint32_t msgId, CRTCVideo* video, const uint8_t* params,
                                        uint32_t length) {
  if (!LogVideoHandling(msgId, video)) {
    return;
  }
  if (msgId == MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE) {
    if (params == nullptr || length < 3 * sizeof(uint32_t)) {
      MEDIA_LOG(kLogError, "MEDIA_MSG_ASYN_VIDEO_SET_ENC_BITRATE pInfo is null");
      return;
    }
    uint32_t record[3];
    memcpy(record, params, sizeof(record));
    video->SetEncBitrateNow(record);
    return;
  }
  // A received RTCP packet.
  if (params != nullptr) {
    video->VideoSvcDecoderRecvRtcpPacket(params, length);
  }
}
