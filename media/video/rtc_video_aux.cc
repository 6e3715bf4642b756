// The aux object's life, its message procedure and its stream requests:
// open and close, the up-stream table and the down-stream description,
// capture, SRTP switches and the statistics it owns.
#include "media/video/rtc_video_aux.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/video/rtc_video_capture.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "media/video/rtc_video_srtp.h"
#include "media/video/rtc_video_statistics_source.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

namespace rtc_video_aux {

constexpr uint32_t kSendQueueId = 0;
constexpr uint32_t kOwnerKindAux = 1;
constexpr uint32_t kCaptureTypeExternal = 2;
constexpr uint32_t kAuxScalePNum = 3;
constexpr uint32_t kAuxH264Param = 8;
constexpr uint32_t kAuxLayerMinBitrate = 64;
constexpr uint32_t kAlarmEnableCapture = 500;
constexpr uint32_t kMaxPayloadEntries = 2;

// Positions within a data up-stream entry.
constexpr uint32_t kUpSsrcAt = 0;
constexpr uint32_t kUpHeightAt = 4;
constexpr uint32_t kUpWidthAt = 6;
constexpr uint32_t kUpBitrateAt = 8;
constexpr uint32_t kUpFrameRateAt = 20;
constexpr uint32_t kUpFecModeAt = 32;
// The smallest entry those positions need.
constexpr uint32_t kUpEntryBytes = 36;

// Positions within a send codec entry of the stream parameters: the wanted
// capture mode.
constexpr uint32_t kCodecWidthAt = 8;
constexpr uint32_t kCodecHeightAt = 12;
constexpr uint32_t kCodecFrameRateAt = 16;

// Positions within a down-stream entry.
constexpr uint32_t kDownViewAt = 0;
constexpr uint32_t kDownSsrcAt = 8;
constexpr uint32_t kDownWidthAt = 12;
constexpr uint32_t kDownHeightAt = 16;
constexpr uint32_t kDownFifthAt = 20;
constexpr uint32_t kDownRenderModeAt = 24;  // then the render words in order
constexpr uint32_t kDownRenderWords = 10;
constexpr uint32_t kDownCombineAt = 96;
constexpr uint32_t kDownRenderWidthAt = 100;
constexpr uint32_t kDownLeftAt = 108;
constexpr uint32_t kDownMainAt = 124;
constexpr uint32_t kDownCombineCountAt = 128;
constexpr uint32_t kDownDecodeWidthAt = 132;

uint32_t U32At(const uint8_t* p, uint32_t at) {
  uint32_t v = 0;
  memcpy(&v, p + at, sizeof(v));
  return v;
}
uint16_t U16At(const uint8_t* p, uint32_t at) {
  uint16_t v = 0;
  memcpy(&v, p + at, sizeof(v));
  return v;
}

// The decoder's data hooks (user value: the track) towards the track's
// owner callbacks.
int32_t DecoderOutputHook(uint64_t user, uint64_t, void* data) {
  return VideoDecoderOutputCallback(reinterpret_cast<void*>(static_cast<uintptr_t>(user)), nullptr,
                                    static_cast<const RtcEngineDecodedFrame*>(data));
}
int32_t DecoderRenderOutputHook(uint64_t user, uint64_t, void* data) {
  return VideoDecoderRenderOutputCallback(reinterpret_cast<void*>(static_cast<uintptr_t>(user)),
                                          nullptr, static_cast<const RtcEngineDecodedFrame*>(data));
}

struct AuxMsgName {
  uint32_t id;
  const char* name;
  bool logsParams;  // the log names the parameter address
};

constexpr AuxMsgName kAuxMsgNames[] = {
    {MEDIA_MSG_ASYN_DATA_OPENSTREAM, "MEDIA_MSG_ASYN_DATA_OPENSTREAM", true},
    {MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM, "MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM", false},
    {MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM, "MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM", false},
    {MEDIA_MSG_ASYN_DATA_UPSTREAM, "MEDIA_MSG_ASYN_DATA_UPSTREAM", true},
    {MEDIA_MSG_ASYN_DATA_DOWNSTREAM, "MEDIA_MSG_ASYN_DATA_DOWNSTREAM", true},
    {MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR, "MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR", true},
    {MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR, "MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR",
     true},
    {MEDIA_MSG_ASYN_DATA_INSPECT, "MEDIA_MSG_ASYN_DATA_INSPECT", false},
    {MEDIA_MSG_ASYN_DATA_ENABLE_SRTP, "MEDIA_MSG_ASYN_DATA_ENABLE_SRTP", true},
    {MEDIA_MSG_ASYN_DATA_DISABLE_SRTP, "MEDIA_MSG_ASYN_DATA_DISABLE_SRTP", false},
};

const AuxMsgName* FindAuxMsg(uint32_t id) {
  for (const AuxMsgName& entry : kAuxMsgNames) {
    if (entry.id == id) {
      return &entry;
    }
  }
  return nullptr;
}

// A handler's record must be whole; a short one is logged and skipped.
bool HasRecord(const AuxMsgName* msg, uint32_t length, uint32_t needed) {
  if (length < needed) {
    MEDIA_LOG(kLogError, "%s record too short (%u < %u)", msg->name, length, needed);
    return false;
  }
  return true;
}

uint32_t ReadWord(const uint8_t* params, uint32_t length) {
  return (params != nullptr && length >= sizeof(uint32_t)) ? U32At(params, 0) : 0;
}

}  // namespace rtc_video_aux

namespace vaux = rtc_video_aux;

// ---- life ----

CRTCAux* CRTCAux::Create(uint32_t sessionId) {
  CRTCAux* aux = new (std::nothrow) CRTCAux(sessionId);
  if (aux == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCAux failed");
  }
  return aux;
}

CRTCAux::CRTCAux(uint32_t sessionId) : m_uiSessionId(sessionId) {
  // Keep-alives, empty packets, alarms and payload hooks of this object
  // report the aux kind whether or not OpenStream ever runs.
  m_bIsAux = 1;
  m_pVideoDownSream = new (std::nothrow) CRTCVideoDownStream();
  if (m_pVideoDownSream == nullptr) {
    MEDIA_LOG(kLogInfo, "CRTCAux m_pVideoDownSream is null");
    return;
  }
  m_pVideoUpStream = new (std::nothrow) CRTCVideoUpStream();
  if (m_pVideoUpStream == nullptr) {
    MEDIA_LOG(kLogInfo, "CRTCAux m_pVideoUpStream is null");
    delete m_pVideoDownSream;
    m_pVideoDownSream = nullptr;
    return;
  }
  m_pStatsSource = RtcNewAuxStatsSource(this);
  m_pVideoStatistcs = m_pStatsSource != nullptr
                          ? new (std::nothrow) CRTCVideoStatistcs(this, vaux::kOwnerKindAux,
                                                                  m_pStatsSource)
                          : nullptr;
  if (m_pVideoStatistcs == nullptr) {
    MEDIA_LOG(kLogInfo, "CRTCAux m_pVideoStatistcs is null");
    delete m_pStatsSource;
    m_pStatsSource = nullptr;
    delete m_pVideoDownSream;
    m_pVideoDownSream = nullptr;
    delete m_pVideoUpStream;
    m_pVideoUpStream = nullptr;
    return;
  }
  m_pRtcpBlockData = new (std::nothrow) uint8_t[kRtcAuxRtcpBlockSize];
  if (m_pRtcpBlockData == nullptr) {
    MEDIA_LOG(kLogInfo, "CRTCAux m_pRtcpBlockData is null");
    delete m_pVideoDownSream;
    m_pVideoDownSream = nullptr;
    delete m_pVideoUpStream;
    m_pVideoUpStream = nullptr;
    delete m_pVideoStatistcs;
    m_pVideoStatistcs = nullptr;
    delete m_pStatsSource;
    m_pStatsSource = nullptr;
    return;
  }
  memset(m_pRtcpBlockData, 0, kRtcAuxRtcpBlockSize);
  // Made here so that received RTCP never allocates; a packet retries when
  // this failed.
  EnsureRtcpRecvRoom();
  if (m_pCapture != nullptr) {
    m_pCapture->SetSessionId(sessionId);
  }
}

CRTCAux::~CRTCAux() {
  MEDIA_LOG_FUNC("~CRTCAux", kLogInfo, "Enter");
  // The timer first: its callback sends through this object.
  FreeResendTimer();
  delete m_pVideoDownSream;
  m_pVideoDownSream = nullptr;
  delete m_pVideoUpStream;
  m_pVideoUpStream = nullptr;
  delete m_pVideoStatistcs;
  m_pVideoStatistcs = nullptr;
  delete m_pStatsSource;
  m_pStatsSource = nullptr;
  delete[] m_pRtcpBlockData;
  m_pRtcpBlockData = nullptr;
  delete[] m_pRtcpRecvBuf;
  m_pRtcpRecvBuf = nullptr;
  delete[] m_pRecvRtcpPkts;
  m_pRecvRtcpPkts = nullptr;
}

void CRTCAux::Release() {
  if (DecRef() == 0) {
    delete this;
  }
}

void CRTCAux::ReleaseMsgRef() { Release(); }

// ---- overrides ----

int32_t CRTCAux::SetEncBitrate(const uint32_t*) { return kRtcVideoOk; }

int32_t CRTCAux::InputExternData(void*) { return kRtcVideoOk; }

uint32_t CRTCAux::IsStatisticsInspecting() {
  return m_pVideoStatistcs != nullptr ? m_pVideoStatistcs->IsInspecting() : 0;
}

// ---- posting and the procedure ----

namespace rtc_video_aux {

// What received TMMBRs, the receive strategy and the statistics tick set
// off, rather than the application: on the network lane, shed once the
// queue is half full. The rates only count by their latest value, and a
// peer's TMMBRs can come without limit: one message of each waits and
// carries out the latest (CMediaLatestWork), on the request lane while a
// slot keeps it (bounded, never shed).
bool IsAuxNetworkWork(uint32_t msgId) {
  return msgId == MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR ||
         msgId == MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR || msgId == MEDIA_MSG_ASYN_DATA_INSPECT;
}
bool IsAuxLatestWork(uint32_t msgId) {
  return msgId == MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR ||
         msgId == MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR;
}

}  // namespace rtc_video_aux

int32_t CRTCAux::DataSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2,
                                 const void* params, uint32_t length, uint32_t mode) {
  bool giveBack = false;
  int32_t ret = kRtcVideoErr;
  {
    CRTCAutoLock hold(&m_msgLock);
    ret = PostDataMsgLocked(msgId, param1, param2, params, length, mode, &giveBack);
  }
  // A poster without a reference of its own (a received report's notice)
  // may hold the last one once its post failed: the object goes here, with
  // no lock of its own held.
  if (giveBack) {
    Release();
  }
  return ret;
}

int32_t CRTCAux::PostDataMsgLocked(uint32_t msgId, uint32_t param1, uint32_t param2,
                                   const void* params, uint32_t length, uint32_t mode,
                                   bool* giveBack) {
  if (msgId == MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM) {
    m_bAcceptDataMsg = 0;
  } else if (msgId == MEDIA_MSG_ASYN_DATA_OPENSTREAM) {
    m_bAcceptDataMsg = 1;
  } else if (msgId == MEDIA_MSG_ASYN_DATA_INSPECT && m_bAcceptDataMsg.load() == 0) {
    MEDIA_LOG(kLogWarning, "Can't send any asyn msg for CRTCData obj has been deleted, ulMsgId=%d",
              static_cast<int32_t>(msgId));
    return kRtcVideoErr;
  }
  if (length >= kRtcAuxMaxMsgParams) {
    MEDIA_LOG(kLogError, "TAINTED_SCALAR fail!");
    return kRtcVideoErr;
  }
  MediaMsgLane lane = vaux::IsAuxNetworkWork(msgId) ? MediaMsgLane::kNetwork : MediaMsgLane::kRequest;
  bool latest = false;
  if (mode == kRtcAuxMsgModePost && vaux::IsAuxLatestWork(msgId)) {
    const CMediaLatestWork::Offered offered = m_networkWork.Offer(msgId, 0, params, length);
    if (offered == CMediaLatestWork::Offered::kMerged) {
      // A message of the kind waits and will carry this rate out.
      return kRtcVideoOk;
    }
    latest = offered == CMediaLatestWork::Offered::kPostKept;
    lane = CMediaLatestWork::LaneOf(offered);
  }
  const uint32_t blockSize = length + kRtcAuxMsgHeadBytes + kRtcAuxMsgTailBytes;
  uint8_t* block = new (std::nothrow) uint8_t[blockSize];
  if (block == nullptr) {
    MEDIA_LOG(kLogError, "CRTCData pTmpFuncParam is null");
    if (latest) {
      m_networkWork.Refused(msgId, 0);
    }
    return kRtcVideoErr;
  }
  memset(block, 0, blockSize);
  MEDIA_LOG(kLogDebug, "pstFuncParam->pVideo :%u ulBodySize(%u)",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) & 0xFFFF), length);
  IMediaMsgTarget* self = this;
  memcpy(block, &self, kRtcAuxMsgHeadBytes);
  if (length != 0 && params != nullptr) {
    const int32_t err = memcpy_s(block + kRtcAuxMsgHeadBytes, blockSize - kRtcAuxMsgHeadBytes,
                                 params, length);
    if (err != EOK) {
      MEDIA_LOG(kLogError, "DataSendAsynMsg memcpy_s failed, err = %d", err);
    }
  }
  int32_t ret = kRtcVideoOk;
  if (mode == kRtcAuxMsgModePost) {
    // As for the video object: never a reference raised from 0, which the
    // handler would give back by destroying this object a second time.
    if (!TryAddMsgRef()) {
      MEDIA_LOG(kLogWarning, "CRTCAux obj is being destroyed, ulMsgId=%u refused", msgId);
      delete[] block;
      if (latest) {
        m_networkWork.Refused(msgId, 0);
      }
      return kRtcVideoErr;
    }
    ret = g_MediaMsg.MediaMsgAsynSend(msgId, kMediaMsgOneTarget, param1, param2, 0, block, blockSize,
                                      kRtcVideoMsgQueue, vaux::kSendQueueId, kRtcVideoMsgQueue,
                                      kRtcVideoMsgRecvId, kMediaMsgSpare, lane);
    if (ret != 0) {
      *giveBack = true;
    }
  }
  delete[] block;
  if (ret != 0 && latest) {
    m_networkWork.Refused(msgId, 0);
  }
  return ret;
}

void CRTCAux::ProcessDataMsg(MsgBlock* block) {
  MediaMsgView view;
  if (block == nullptr || !ParseMediaMsg(block, &view) || view.payload == nullptr ||
      view.payloadLength < kRtcAuxMsgHeadBytes) {
    MEDIA_LOG(kLogError, "ProcessQARNMsg input para error!");
    return;
  }
  IMediaMsgTarget* target = nullptr;
  memcpy(&target, view.payload, kRtcAuxMsgHeadBytes);
  if (target == nullptr) {
    MEDIA_LOG(kLogError, "pVideo is null!");
    return;
  }
  CRTCAux* aux = static_cast<CRTCAux*>(target);
  const vaux::AuxMsgName* msg = vaux::FindAuxMsg(view.msgId);
  if (msg == nullptr) {
    MEDIA_LOG(kLogError, "Error App Msg ID=0x%x", view.msgId);
    aux->ReleaseMsgRef();
    return;
  }
  const uint32_t rest = view.payloadLength - kRtcAuxMsgHeadBytes;
  uint32_t length = rest >= kRtcAuxMsgTailBytes ? rest - kRtcAuxMsgTailBytes : 0;
  const uint8_t* params = length != 0 ? view.payload + kRtcAuxMsgHeadBytes : nullptr;
  // Coalesced rates carry out the latest offered while the message waited.
  uint8_t latest[CMediaLatestWork::kMaxRecord];
  uint32_t latestLength = 0;
  if (vaux::IsAuxLatestWork(view.msgId) &&
      aux->m_networkWork.Take(view.msgId, 0, latest, sizeof(latest), &latestLength)) {
    params = latestLength != 0 ? latest : nullptr;
    length = latestLength;
  }
  if (msg->logsParams) {
    MEDIA_LOG(kLogInfo, "ProcessQARNMsg %s %u", msg->name,
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(params)));
  } else {
    MEDIA_LOG(kLogInfo, "ProcessQARNMsg %s", msg->name);
  }
  switch (view.msgId) {
    case MEDIA_MSG_ASYN_DATA_OPENSTREAM:
      if (vaux::HasRecord(msg, length, sizeof(MEDIA_STREAM_PARAMS))) {
        MEDIA_STREAM_PARAMS copy;
        memcpy(&copy, params, sizeof(copy));
        aux->OpenStream(&copy);
        memset_s(&copy, sizeof(copy), 0, sizeof(copy));
      }
      break;
    case MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM:
      aux->CloseUpStreamEvents();
      break;
    case MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM:
      aux->CloseDownStreamEvents();
      break;
    case MEDIA_MSG_ASYN_DATA_UPSTREAM:
      if (vaux::HasRecord(msg, length, kRtcAuxUpTableSize)) {
        aux->UpdateUpStream(params);
      }
      break;
    case MEDIA_MSG_ASYN_DATA_DOWNSTREAM:
      if (vaux::HasRecord(msg, length, kRtcAuxDownRecordSize)) {
        aux->UpdateDownStream(params);
      }
      break;
    case MEDIA_MSG_ASYN_DATA_UPDATE_UPSTREAM_TMMBR:
      aux->HandleTMMBRPacket(vaux::ReadWord(params, length));
      break;
    case MEDIA_MSG_ASYN_DATA_UPDATE_DOWNSTREAM_TMMBR:
      aux->UpdateDownStreamTmmbr(vaux::ReadWord(params, length));
      break;
    case MEDIA_MSG_ASYN_DATA_INSPECT:
      if (aux->m_pVideoStatistcs != nullptr) {
        aux->m_pVideoStatistcs->DataInspectProcess();
      }
      break;
    case MEDIA_MSG_ASYN_DATA_ENABLE_SRTP:
      if (vaux::HasRecord(msg, length, sizeof(MEDIA_SRTP_PARAMS))) {
        MEDIA_SRTP_PARAMS copy;
        memcpy(&copy, params, sizeof(copy));
        aux->EnableDataSRTP(&copy);
        memset_s(&copy, sizeof(copy), 0, sizeof(copy));
      }
      break;
    case MEDIA_MSG_ASYN_DATA_DISABLE_SRTP:
      aux->DisableDataSRTP();
      break;
    default:
      break;
  }
  // The message's reference; the object is deleted here when it was the
  // last one.
  aux->ReleaseMsgRef();
}

// ---- opening and closing ----

int32_t CRTCAux::OpenStream(const MEDIA_STREAM_PARAMS* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "err>Open stream error, pstChanParam is null");
    return kRtcVideoErr;
  }
  const MEDIA_VIDEO_CODEC_PARAMS& codec = params->unCodec.stVideo;
  if (IsRtcVideoMsgThread() == 0) {
    m_uiStreamValue = params->uiBandwidth;
    // The payload-type map and the receive codec lists are read by the up
    // stream and track opens on "rtc_m_v": the open's work below writes
    // them there, in the queue's order, rather than this thread under them.
    SetSendSSRCRange(params->uiSendSsrcStart, params->uiSendSsrcEnd);
    m_bUpStreamClosed = 0;
    m_bDownStreamClosed = 0;
    m_uiRecvBandwidth = params->uiBweBandwidth != 0 ? params->uiBweBandwidth : params->uiBandwidth;
    MEDIA_LOG(kLogInfo,
              "Send Msg MEDIA_MSG_ASYN_DATA_OPENSTREAM m_uiSendSSRCStart %d m_uiSendSSRCEnd %d",
              static_cast<int32_t>(m_uiSendSSRCStart.load()),
              static_cast<int32_t>(m_uiSendSSRCEnd.load()));
    return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_OPENSTREAM, 0, 0, params, sizeof(*params),
                           kRtcAuxMsgModePost) == 0
               ? kRtcVideoOk
               : kRtcVideoErr;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_DATA_OPENSTREAM");
  m_bIsAux = 1;
  const uint32_t sendCount = codec.usSendCodecNum < vaux::kMaxPayloadEntries
                                 ? codec.usSendCodecNum
                                 : vaux::kMaxPayloadEntries;
  for (uint32_t i = 0; i < sendCount; ++i) {
    m_ssrcMap.erase(codec.astSendCodec[i].uiProtocolType);
    m_ssrcMap.emplace(codec.astSendCodec[i].uiProtocolType, codec.astSendCodec[i].usPayloadType);
  }
  const uint32_t recvCount = codec.usRecvCodecNum < vaux::kMaxPayloadEntries
                                 ? codec.usRecvCodecNum
                                 : vaux::kMaxPayloadEntries;
  m_usValueListCount = static_cast<uint16_t>(recvCount);
  for (uint32_t i = 0; i < recvCount; ++i) {
    m_ausValueListA[i] = static_cast<uint16_t>(codec.astRecvCodec[i].uiProtocolType);
    m_ausValueListB[i] = codec.astRecvCodec[i].usPayloadType;
  }
  if (m_pCapture != nullptr) {
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(&codec.astSendCodec[0]);
    RtcCaptureCapability wanted = {};
    wanted.uiWidth = vaux::U32At(entry, vaux::kCodecWidthAt);
    wanted.uiHeight = vaux::U32At(entry, vaux::kCodecHeightAt);
    wanted.uiFrameRate = vaux::U32At(entry, vaux::kCodecFrameRateAt);
    if (wanted.uiWidth != 0 && wanted.uiHeight != 0 && wanted.uiFrameRate != 0) {
      m_pCapture->SetCaptureCapability(&wanted);
    } else {
      MEDIA_LOG(kLogWarning, "warn>max encode width %u, height %u framerate:%u", wanted.uiWidth,
                wanted.uiHeight, wanted.uiFrameRate);
    }
    RtcCaptureInfo info;
    memset(&info, 0, sizeof(info));
    info.uiCaptureType = vaux::kCaptureTypeExternal;
    m_pCapture->SetCaptureInfo(&info);
  }
  m_uiPacketLossMode = params->uiAntiLossType;
  if (m_pMediaBWCtrl != nullptr) {
    m_pMediaBWCtrl->Reset();
  }
  StartEmptyPktSend();
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->Start();
  }
  return kRtcVideoOk;
}

int32_t CRTCAux::CloseStream() {
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM Begin");
    m_bDownStreamClosed = 0;
    m_bUpStreamClosed = 0;
    DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM, 0, 0, nullptr, 0, kRtcAuxMsgModePost);
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM Begin");
    DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM, 0, 0, nullptr, 0, kRtcAuxMsgModePost);
  } else {
    // On the queue thread the close runs here: nothing later would run it.
    m_bAcceptDataMsg = 0;
    CloseUpStreamEvents();
    CloseDownStreamEvents();
  }
  MEDIA_LOG(kLogInfo, "CloseStream End");
  return kRtcVideoOk;
}

void CRTCAux::CloseUpStreamEvents() {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM");
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->Stop();
  }
  HandleCloseCapture();
  {
    CRTCAutoLock hold(&m_streamLock);
    CloseUpStream();
  }
  StopEmptyPktSend();
  WaitForStreamDeliveries();
  m_bUpStreamClosed = 1;
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_DATA_CLOSE_UPSTREAM end");
}

void CRTCAux::CloseStreamsOfEndingSession() {
  bool upOpen = false;
  bool downOpen = false;
  {
    CRTCAutoLock hold(&m_streamLock);
    upOpen = m_pVideoUpStream != nullptr && m_pVideoUpStream->GetSSRC() != 0;
    downOpen = m_pVideoDownSream != nullptr && m_pVideoDownSream->GetSSRC() != 0;
  }
  if (upOpen) {
    CloseUpStreamEvents();
  }
  if (downOpen) {
    CloseDownStreamEvents();
  }
}

void CRTCAux::CloseDownStreamEvents() {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_DATA_CLOSE_DOWNSTREAM");
  if (m_pVideoDownSream == nullptr) {
    return;
  }
  {
    CRTCAutoLock hold(&m_streamLock);
    if (m_pVideoDownSream->GetSSRC() != 0) {
      TrackChange change(this);
      m_pVideoDownSream->CloseDownStream();
    }
  }
  WaitForStreamDeliveries();
  m_bDownStreamClosed = 1;
}

void CRTCAux::CloseUpStream() {
  if (m_pVideoUpStream == nullptr || m_pVideoUpStream->GetSSRC() == 0) {
    return;
  }
  const uint32_t ssrc = m_pVideoUpStream->GetSSRC();
  {
    UpChange change(this);
    m_pVideoUpStream->CloseUpStream();
  }
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  if ((ssrc < m_uiSendSSRCStart.load() || ssrc > m_uiSendSSRCEnd.load()) && srtp != nullptr) {
    if (srtp->OXE_SrtpReinitSendSession(ssrc) != kVideoSrtpOk) {
      MEDIA_LOG(kLogWarning, "SSRC(%d) not found, OXE_SrtpReinitSendSession fail!",
                static_cast<int32_t>(ssrc));
    }
    if (srtp->OXE_LastPktSnReInit(ssrc) != kVideoSrtpOk) {
      MEDIA_LOG(kLogWarning, "SSRC(%d) not found, OXE_LastPktSnReInit fail!",
                static_cast<int32_t>(ssrc));
    }
  }
  MEDIA_LOG(kLogInfo, "Delete UpStream Ssrc(%d)", static_cast<int32_t>(ssrc));
}

// ---- capture ----

int32_t CRTCAux::HandleOpenCapture() {
  const int32_t ret = m_pCapture != nullptr ? m_pCapture->EnableCapture() : kRtcVideoErr;
  if (ret != 0) {
    AlarmMsgNotify(vaux::kAlarmEnableCapture, "video_enable_capture", static_cast<uint32_t>(ret),
                   "EnableCapture");
    MEDIA_LOG(kLogError, "EnableCapture failed, ret = %d", ret);
  }
  return ret;
}

int32_t CRTCAux::HandleCloseCapture() {
  const int32_t ret = m_pCapture != nullptr ? m_pCapture->DisableCapture() : kRtcVideoErr;
  if (ret != 0) {
    MEDIA_LOG(kLogError, "DisableCapture failed, ret = %d", ret);
  }
  return ret;
}

uint32_t CRTCAux::GetCaptureFrameRate() {
  if (m_pCapture == nullptr) {
    return 0;
  }
  RtcCaptureCapability wanted = {};
  m_pCapture->GetCurrentCaptureCapability(&wanted);
  return wanted.uiFrameRate;
}

// ---- the up stream ----

int32_t CRTCAux::UpdateUpStream(const void* table) {
  if (table == nullptr) {
    MEDIA_LOG(kLogError, "UpdateUpStream pstResTable is null!");
    return kRtcVideoErr;
  }
  if (m_pVideoUpStream == nullptr) {
    MEDIA_LOG(kLogWarning, "m_pVideoUpStream is null");
    return kRtcVideoErr;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(table);
  const uint32_t count = vaux::U32At(bytes, kRtcAuxUpTableCountAt);
  if (count >= 2) {
    MEDIA_LOG(kLogError, "pstDownStreams count[%u] is error, only support one data!", count);
    return kRtcVideoErr;
  }
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_DATA_UPSTREAM");
    return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPSTREAM, 0, 0, table, kRtcAuxUpTableSize,
                           kRtcAuxMsgModePost) == 0
               ? kRtcVideoOk
               : kRtcVideoErr;
  }
  HandleUpStreamTable(bytes);
  return kRtcVideoOk;
}

void CRTCAux::HandleUpStreamTable(const uint8_t* table) {
  const uint8_t* entry = table + kRtcAuxUpTableEntryAt;
  const uint32_t count = vaux::U32At(table, kRtcAuxUpTableCountAt);
  MEDIA_LOG(kLogInfo, "up stream info:[%u][%u][%u][%u]", vaux::U32At(entry, vaux::kUpSsrcAt),
            static_cast<uint32_t>(vaux::U16At(entry, vaux::kUpWidthAt)),
            static_cast<uint32_t>(vaux::U16At(entry, vaux::kUpHeightAt)),
            vaux::U32At(entry, vaux::kUpFrameRateAt));
  CRTCAutoLock hold(&m_streamLock);
  if (count == 1) {
    m_uiH265Mode = vaux::U32At(table, kRtcAuxUpTableH265ModeAt);
    {
      UpChange change(this);
      if (m_pVideoUpStream->GetSSRC() != 0) {
        m_pVideoUpStream->CloseUpStream();
      }
      HandleOpenCapture();
      RTCAddUpStream(entry);
    }
    StopEmptyPktSend();
  } else {
    CloseUpStream();
    StartEmptyPktSend();
  }
  MEDIA_LOG(kLogInfo, "UpdateUpStream process success");
}

int32_t CRTCAux::RTCAddUpStream(const uint8_t* entry) {
  static_assert(kRtcAuxUpTableEntryAt + vaux::kUpEntryBytes <= kRtcAuxUpTableH265ModeAt,
                "the entry lies inside the table");
  if (entry == nullptr || m_pVideoUpStream == nullptr) {
    return kRtcVideoErr;
  }
  const uint32_t codecKind = m_ausValueListA[0];
  const auto found = m_ssrcMap.find(codecKind);
  if (found == m_ssrcMap.end()) {
    MEDIA_LOG(kLogError, "Can't find payload type of encode type : %d",
              static_cast<int32_t>(codecKind));
    return kRtcVideoErr;
  }
  const uint32_t ssrc = vaux::U32At(entry, vaux::kUpSsrcAt);
  VideoUpStreamOpenParams open;
  memset(&open, 0, sizeof(open));
  open.uiScalePNum = vaux::kAuxScalePNum;
  open.uiPayloadType = found->second;
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  if (srtp != nullptr) {
    open.uiInitSeq = m_bSendSrtpEnabled.load() != 0 ? srtp->OXE_SrtpGetLastSendSn(ssrc)
                                                     : srtp->OXE_GetUpStreamLastPktSnBySSRC(ssrc);
  }
  open.bHardEncoder = 0;
  open.bAuxStream = 1;
  open.uiH265Mode = m_uiH265Mode;
  open.uiArsMode = 0;
  open.uiResizeMode = m_uiResizeMode;
  open.uiKeyInterval = Media_GetKeyFrameInterval();
  open.pSendConnection = m_sendConnection.load();
  open.pCapture = m_pCapture;
  open.pOwner = this;
  open.bVbr = 1;
  open.uiH264Param = vaux::kAuxH264Param;
  open.emEncProtocol = codecKind;
  open.pfnEncodedFrame = VideoEncodedFrameCallback;
  open.pfnPayloadEncrypt = m_pfnEncryptAfterEncoder.load();
  open.pfnEncoderMsg = nullptr;
  open.uiFecMode = vaux::U32At(entry, vaux::kUpFecModeAt);
  open.bPadding = m_uiPaddingSwitch;
  // The receive paths are kept from the stream while it opens (UpChange).
  open.pTablesLock = nullptr;

  VideoResolutionSet& set = open.stResSet;
  set.uiSsrc = ssrc;
  set.usHeight = vaux::U16At(entry, vaux::kUpHeightAt);
  set.usWidth = vaux::U16At(entry, vaux::kUpWidthAt);
  const uint16_t entryBitrate = vaux::U16At(entry, vaux::kUpBitrateAt);
  set.usMaxBitRate = entryBitrate != 0 ? entryBitrate : static_cast<uint16_t>(m_uiStreamValue.load());
  const uint32_t entryRate = vaux::U32At(entry, vaux::kUpFrameRateAt);
  set.usFrameRate = static_cast<uint16_t>(entryRate != 0 ? entryRate : GetCaptureFrameRate());
  set.uiNum = 1;
  set.astRes[0].usHeight = set.usHeight;
  set.astRes[0].usWidth = set.usWidth;
  set.astRes[0].usMinFrameRate = 1;
  set.astRes[0].usMaxFrameRate = set.usFrameRate;
  set.astRes[0].usMaxBitRate = set.usMaxBitRate;
  set.astRes[0].usMinBitRate = static_cast<uint16_t>(vaux::kAuxLayerMinBitrate);
  MEDIA_LOG(kLogInfo, "Add UpStream Ssrc(%d) farme(%u) maxBandwidth(%u)",
            static_cast<int32_t>(ssrc), static_cast<uint32_t>(set.usFrameRate),
            static_cast<uint32_t>(set.usMaxBitRate));
  m_pVideoUpStream->OpenUpStream(open);
  return kRtcVideoOk;
}

void CRTCAux::SetAdvancedEncoderConfig(uint32_t mirrorY) {
  if (m_pVideoUpStream != nullptr) {
    m_pVideoUpStream->SetAdvancedEncoderConfig(mirrorY);
  }
}

// ---- the receive track ----

int32_t CRTCAux::UpdateDownStream(const void* record) {
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "pstDownStreams is null!");
    return kRtcVideoErr;
  }
  if (m_pVideoDownSream == nullptr) {
    MEDIA_LOG(kLogWarning, "m_pVideoDownSream is null");
    return kRtcVideoErr;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  const uint32_t count = vaux::U32At(bytes, 0);
  MEDIA_LOG(kLogInfo, "_count(%u)", count);
  if (count >= 2) {
    MEDIA_LOG(kLogError, "pstDownStreams count[%u] is error, only support one data!", count);
    return kRtcVideoErr;
  }
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_DATA_DOWNSTREAM");
    if (count == 1) {
      const uint8_t* entry = bytes + kRtcAuxDownEntryAt;
      void* view = nullptr;
      memcpy(&view, entry + vaux::kDownViewAt, sizeof(view));
      MEDIA_LOG(kLogInfo, "down stream info: %u %u*%u %u", vaux::U32At(entry, vaux::kDownSsrcAt),
                vaux::U32At(entry, vaux::kDownWidthAt), vaux::U32At(entry, vaux::kDownHeightAt),
                vaux::U32At(entry, vaux::kDownFifthAt));
      // The platform keeps views alive by counting; this platform's views
      // are owned by the application, so only the hand-over is logged.
      MEDIA_LOG(kLogInfo, "CallObjectiveC_Retain : %p", view);
    }
    return DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_DOWNSTREAM, 0, 0, record, kRtcAuxDownRecordSize,
                           kRtcAuxMsgModePost) == 0
               ? kRtcVideoOk
               : kRtcVideoErr;
  }
  HandleDownStreamRecord(bytes);
  return kRtcVideoOk;
}

void CRTCAux::HandleDownStreamRecord(const uint8_t* record) {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_DATA_DOWNSTREAM");
  CRTCAutoLock hold(&m_streamLock);
  const uint32_t count = vaux::U32At(record, 0);
  const uint32_t trackSsrc = m_pVideoDownSream->GetSSRC();
  TrackChange change(this);
  if (trackSsrc != 0 && count == 0) {
    m_pVideoDownSream->CloseDownStream();
    MEDIA_LOG(kLogInfo, "step out UpdateDownStream ");
    return;
  }
  const uint8_t* entry = record + kRtcAuxDownEntryAt;
  if (count == 1) {
    const uint32_t ssrc = vaux::U32At(entry, vaux::kDownSsrcAt);
    VideoDownStreamParams params;
    memset(&params, 0, sizeof(params));
    memcpy(&params.hWindow, entry + vaux::kDownViewAt, sizeof(params.hWindow));
    params.uiSsrc = ssrc;
    params.uiWidth = vaux::U32At(entry, vaux::kDownWidthAt);
    params.uiHeight = vaux::U32At(entry, vaux::kDownHeightAt);
    params.uiRenderValue = vaux::U32At(entry, vaux::kDownFifthAt);
    uint32_t words[vaux::kDownRenderWords];
    memcpy(words, entry + vaux::kDownRenderModeAt, sizeof(words));
    params.eRenderMode = words[0];
    params.uiRmtDisplayType = words[1];
    params.uiRmtRotateType = words[2];
    params.uiRmtMirrorType = words[3];
    params.uiDevideOrientation = words[4];
    params.uiFinishLabel = words[5];
    params.bForceRestartRender = words[6];
    params.uiFrameSkipMode = words[7];
    params.uiRenderFrameRate = words[8];
    params.stCombineInfo.isCombine = vaux::U32At(entry, vaux::kDownCombineAt);
    params.stCombineInfo.renderWidth = vaux::U32At(entry, vaux::kDownRenderWidthAt);
    params.stCombineInfo.left = vaux::U32At(entry, vaux::kDownLeftAt);
    params.stCombineInfo.isMain = vaux::U32At(entry, vaux::kDownMainAt);
    params.stCombineInfo.combineCount = vaux::U32At(entry, vaux::kDownCombineCountAt);
    params.stCombineInfo.decodeWidth = vaux::U32At(entry, vaux::kDownDecodeWidthAt);
    if (trackSsrc != 0 && trackSsrc != ssrc) {
      // A new stream: this message closes, the next one with the SSRC opens.
      m_pVideoDownSream->CloseDownStream();
      m_uiDownStreamTmmbr = 0;
    } else if (trackSsrc != 0) {
      m_pVideoDownSream->UpdateDownStream(&params);
    } else {
      OpenDownTrack(&params);
    }
  }
  void* view = nullptr;
  memcpy(&view, entry + vaux::kDownViewAt, sizeof(view));
  MEDIA_LOG(kLogInfo, "CallObjectiveC_Release : %p", view);
  MEDIA_LOG(kLogInfo, "step out UpdateDownStream ");
}

void CRTCAux::OpenDownTrack(const VideoDownStreamParams* params) {
  VideoDownStreamBasicParams basic;
  memset(&basic, 0, sizeof(basic));
  basic.pusPayloadTypes = m_ausValueListB;
  basic.pusCodecKinds = m_ausValueListA;
  basic.usPayloadCount = m_usValueListCount;
  basic.uiDecoderValue = m_uiRecvBandwidth.load();
  basic.uiMainUpStreamSsrc = 0;
  basic.auiDecoderCallbackIds[0] = m_uiDecoderDataFormat.load();
  basic.auiDecoderCallbackIds[1] = 0;
  basic.uiDecoderValue2 = m_uiPairSecond;
  basic.recvConnection = m_recvConnection.load();
  basic.uiStreamKind = kRtcDownStreamKindAux;
  basic.owner = this;
  basic.pfnRenderMsgCallback = NotifyMsgProcCallback;
  basic.apfnDecoderCallbacks[0] = vaux::DecoderOutputHook;
  basic.apfnDecoderCallbacks[1] =
      m_pfnDecoderRenderOutput.load() != nullptr ? vaux::DecoderRenderOutputHook : nullptr;
  basic.pfnPayloadDecrypt = m_pfnDecryptBeforeDecoder.load();
  basic.uiFecMode = m_uiPacketLossMode.load();
  m_pVideoDownSream->SetDownStreamBasicParams(&basic);
  VideoDownTrackCreateInfo created;
  memset(&created, 0, sizeof(created));
  m_pVideoDownSream->OpenDownStream(params, &created);
  const uint32_t tmmbr = m_uiDownStreamTmmbr.load();
  if (tmmbr != 0) {
    UpdateDownStreamTmmbr(tmmbr);
  }
}

// ---- SRTP switches ----

int32_t CRTCAux::EnableDataSRTP(const MEDIA_SRTP_PARAMS* params) {
  if (IsRtcVideoMsgThread() == 0) {
    if (params == nullptr) {
      return kRtcVideoErr;
    }
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_DATA_ENABLE_SRTP");
    m_bSrtpIdle = 0;
    DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_ENABLE_SRTP, 0, 0, params, sizeof(*params),
                    kRtcAuxMsgModePost);
    return kRtcVideoOk;
  }
  // The keys belong to the session's SRTP holder, shared with the video
  // object; this object only switches its use on.
  m_bSendSrtpEnabled = 1;
  m_bRecvSrtpEnabled = 1;
  m_bSrtpIdle = 1;
  return kRtcVideoOk;
}

int32_t CRTCAux::DisableDataSRTP() {
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_DATA_DISABLE_SRTP");
    m_bSrtpIdle = 0;
    DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_DISABLE_SRTP, 0, 0, nullptr, 0, kRtcAuxMsgModePost);
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_DATA_DISABLE_SRTP");
  m_bSendSrtpEnabled = 0;
  m_bRecvSrtpEnabled = 0;
  m_bSrtpIdle = 1;
  return kRtcVideoOk;
}

// ---- statistics ----

void CRTCAux::SetDownStreamTmmbrStatistic(uint32_t tmmbr) {
  m_uiDownStreamTmmbr = tmmbr;
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->SetDownStreamTmmbr(tmmbr);
  }
}

void CRTCAux::SetDataTmmbrStatistic(uint32_t tmmbr) {
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->SetDataTmmbr(tmmbr);
  }
}
