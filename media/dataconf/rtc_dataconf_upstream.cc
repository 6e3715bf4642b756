// CRTCDataConfUpStream: open and close, the frame path into the network glue,
// the packet path out to the application's send callback, and the rate and
// key-frame control.
#include "media/dataconf/rtc_dataconf_upstream.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_data_aux_encoder.h"
#include "media/dataconf/rtc_data_aux_trox_upstream.h"
#include "media/dataconf/rtc_data_upstream_frames.h"
#include "media/dataconf/rtc_dataconf_codes.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "media/video/rtc_video_engine_life.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kDcUpFrameLogEvery = 100;
constexpr uint32_t kDcUpRtpLogEvery = 1000;
constexpr uint32_t kDcUpMinBandwidth = 256;
constexpr uint32_t kDcUpPacingMode = 7;
constexpr uint32_t kDcUpStreamType = 2;
constexpr uint32_t kDcUpTmmbnBuffer = 1500;
constexpr uint32_t kDcUpLow20 = 0xFFFFFu;
constexpr uint32_t kDcUpLow16 = 0xFFFFu;
constexpr uint32_t kDcUpLow8 = 0xFFu;
constexpr uint8_t kDcUpCodecH264 = 1;
constexpr uint8_t kDcUpCodecH265 = 2;

}  // namespace

CRTCDataConfUpStream::CRTCDataConfUpStream(uint32_t sessionId) : m_sessionId(sessionId) {}

CRTCDataConfUpStream::~CRTCDataConfUpStream() {
  if (m_troxUpStream != nullptr || m_encoder != nullptr) {
    CloseTROXUpStream();
  }
}

bool CRTCDataConfUpStream::HasNetworkStream() {
  CRTCAutoLock hold(&m_upStreamLock);
  return m_troxUpStream != nullptr;
}

void CRTCDataConfUpStream::SetSendConnection(CRTCDataTroxSendConnection* connection) {
  m_sendConnection.store(connection);
}

uint32_t CRTCDataConfUpStream::SetSendPktCallback(uint64_t userValue, DataConfSendPktCallback callback) {
  return m_sendSlot.TakeOpenTurn(callback, userValue);
}

int32_t CRTCDataConfUpStream::SetMsgCallback(uint64_t userId, AuxStreamMsgCallback callback) {
  m_msgSlot.Set(callback, userId);
  MEDIA_LOG_FUNC("SetMsgCallback", kLogInfo, "SetMsgCallback, userId: %u, callback: %x",
                 static_cast<uint32_t>(userId),
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callback) & kDcUpLow20));
  return kDataConfOk;
}

void CRTCDataConfUpStream::SetStreamInfo(const DataConfStreamInfo& info) {
  MEDIA_LOG_FUNC("SetStreamInfo", kLogInfo, "SetStreamInfo streamId:%llu, rtpHeadId: %u",
                 static_cast<unsigned long long>(info.streamId), static_cast<uint32_t>(info.rtpHeadId));
  m_userDefinedStreamId.store(info.streamId);
}

// ---- open and close ----

int32_t CRTCDataConfUpStream::OpenTROXUpStream(const DataConfUpStreamParams& params, uint32_t turn) {
  if (!m_sendSlot.StoreIfLatest(turn, params.sendPktCb, params.userValue)) {
    MEDIA_LOG_FUNC("OpenTROXUpStream", kLogInfo, "opened or closed again since, open %u skipped", turn);
    return kDataConfOk;
  }
  return OpenTROXUpStream(params);
}

int32_t CRTCDataConfUpStream::OpenTROXUpStream(const DataConfUpStreamParams& params) {
  static const char* const kFunc = "OpenTROXUpStream";
  CRTCDataTroxSendConnection* connection = m_sendConnection.load();
  if (connection == nullptr) {
    MEDIA_LOG_FUNC(kFunc, kLogError, "send connection is null");
    return kDataConfNoNetObject;
  }
  // An open of an open stream replaces its network half: the old glue
  // would otherwise go on sending, and stay for good.
  if (m_troxUpStream != nullptr || m_encoder != nullptr) {
    CloseNetworkHalf();
  }
  // The glue is created and deleted only on the session queue, so this
  // thread calls it without the up-stream lock (the network layer may call
  // back into this stream from inside these calls); the lock keeps the
  // frame and statistics readers of other threads from a glue in creation
  // or deletion.
  CRTCDataConfTroxUpStream* glue = new (std::nothrow) CRTCDataConfTroxUpStream(connection, this);
  if (glue == nullptr) {
    MEDIA_LOG_FUNC(kFunc, kLogError, "m_pTroxUpstream is nullptr");
    return kDataConfNoNetObject;
  }
  {
    CRTCAutoLock hold(&m_upStreamLock);
    m_troxUpStream = glue;
  }
  uint32_t streamId = 0;
  const int32_t ret = glue->Initialize(&streamId);
  if (ret != kDataConfOk) {
    // The glue stays until the close that follows a failed open.
    MEDIA_LOG_FUNC(kFunc, kLogError, "Initialize failed. res: %d", ret);
    return ret;
  }
  m_streamId.store(streamId);
  {
    CRTCAutoLock hold(&m_encoderLock);
    m_encoder =
        CRTCDataConfEncoder::Create(reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(params.encoderHandle)));
    if (m_encoder == nullptr) {
      MEDIA_LOG_FUNC(kFunc, kLogError, "new CRTCDataConfEncoder failed");
      return kDataConfErr;
    }
  }
  glue->ConnectEncoder(m_encoder);
  MEDIA_LOG_FUNC(kFunc, kLogInfo, "register callback: %u",
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) & kDcUpLow16));
  {
    CRTCAutoLock hold(&m_encoderLock);
    m_encoder->RegisterEncoderDataCallBack(this, &CRTCDataConfUpStream::DataConfEncodedFrameCallback);
  }

  Lumora::LmrUpRtpParam rtp;
  rtp.ssrc = 0;  // the network library draws the SSRC of this stream type
  rtp.payloadType = static_cast<uint8_t>(params.payloadType & kDcUpLow8);
  rtp.codecType = (params.encodeType == 2 || params.encodeType == 3) ? kDcUpCodecH265 : kDcUpCodecH264;
  rtp.enableE2EE = 0;
  rtp.isInitSeq = 0;
  rtp.initSeq = 0;
  rtp.fecType = ConvertAntiTypeToLmr(params.lossType);
  rtp.streamType = kDcUpStreamType;
  rtp.enablePadding = 0;
  rtp.enableServiceStreamId = 1;
  MEDIA_LOG_FUNC(kFunc, kLogInfo, "encodeType: %d, payloadType: %d, lossType: %d, initSeq: %u",
                 static_cast<int32_t>(params.encodeType), static_cast<int32_t>(rtp.payloadType),
                 static_cast<int32_t>(params.lossType), 0u);
  if (glue->SetRtpParam(rtp) != kDataConfOk) {
    MEDIA_LOG_FUNC(kFunc, kLogError, "Associate send connection(%u) failed.", connection->GetConnectionId());
  }
  glue->SetUserDefinedStreamID(m_userDefinedStreamId.load());
  if (glue->SetBandwidth(params.startBandwidth) != kDataConfOk) {
    MEDIA_LOG_FUNC(kFunc, kLogError, "Associate send connection(%u) failed.", connection->GetConnectionId());
  }
  glue->SetBweBandWidthParams(params.startBandwidth, params.maxBandwidth);
  connection->SetBweParams(params.startBandwidth, kDcUpMinBandwidth, params.maxBandwidth);
  connection->SetPacingParams(kDcUpPacingMode);
  glue->Start();
  return kDataConfOk;
}

void CRTCDataConfUpStream::ClearUpStreamCallback() {
  MEDIA_LOG_FUNC("ClearUpStreamCallback", kLogInfo, "start");
  // Waits for a packet in flight on another thread: once this returns, none
  // reaches the application (an open queued before this close finds its
  // turn gone). A call from inside the callback does not wait for itself.
  m_sendSlot.TakeCloseTurn();
  m_msgSlot.Set(nullptr, 0);
}

int32_t CRTCDataConfUpStream::CloseTROXUpStream() {
  MEDIA_LOG_FUNC("CloseTROXUpStream", kLogInfo, "start");
  m_sendSlot.Clear();
  m_msgSlot.Set(nullptr, 0);
  return CloseNetworkHalf();
}

int32_t CRTCDataConfUpStream::CloseNetworkHalf() {
  // The encoder's frames end before the glue and the wrapper go, also
  // while the video engine is being torn down.
  RtcEngineChannelEnd ending;
  static const char* const kFunc = "CloseTROXUpStream";
  // Stopped and disconnected first, so the network's notices no longer
  // reach the encoder wrapper that goes next. Only this thread changes the
  // glue pointer, so it reads it without the lock.
  if (m_troxUpStream != nullptr) {
    m_troxUpStream->Stop();
    m_troxUpStream->ConnectEncoder(nullptr);
  }
  MEDIA_LOG_FUNC(kFunc, kLogInfo, "delete object");
  {
    CRTCAutoLock hold(&m_encoderLock);
    if (m_encoder != nullptr) {
      m_encoder->DeregisterEncoderDataCallback();
      delete m_encoder;
      m_encoder = nullptr;
    }
  }
  CRTCDataConfTroxUpStream* glue = nullptr;
  {
    CRTCAutoLock hold(&m_upStreamLock);
    glue = m_troxUpStream;
    m_troxUpStream = nullptr;
  }
  // Deleted outside the lock: deleting the network stream waits for the
  // network layer, whose threads must not wait on the lock meanwhile.
  delete glue;
  m_frameCount.store(0);
  return kDataConfOk;
}

// ---- statistics and settings ----

void CRTCDataConfUpStream::GetStreamChrStatistics(UpStreamChrStatistics* record) {
  MEDIA_LOG(kLogInfo, "GetUpStreamChrStatistics start");
  if (record == nullptr ||
      !ReadUpStreamChrStatistics(&m_encoderLock, &m_encoder, &m_upStreamLock, &m_troxUpStream, record)) {
    return;
  }
  MEDIA_LOG(kLogInfo, "GetUpStreamChrStatistics end. bitrate: %u", record->uiSendBitRate);
}

void CRTCDataConfUpStream::SetEncBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) {
  CRTCAutoLock hold(&m_encoderLock);
  if (m_encoder != nullptr) {
    m_encoder->SetEncBitrate(encoderBitrate, totalBitrate);
  }
}

// ---- TMMBR, TMMBN and key frames ----

int32_t CRTCDataConfUpStream::SetUpStreamTmmbr(uint32_t tmmbr) {
  MEDIA_LOG(kLogInfo, "SetUpStreamTmmbr tmmbr:%d", static_cast<int32_t>(tmmbr));
  // On the session queue, the glue's only writer: no lock across the call,
  // in which the network layer may notify new rates.
  if (m_troxUpStream == nullptr) {
    MEDIA_LOG(kLogWarning, "SetUpStreamTmmbr failure. m_pTroxUpstream has already destroyed");
    return kDataConfErr;
  }
  NotifyReceivedTmmbr(tmmbr);
  return m_troxUpStream->SetBandwidth(tmmbr);
}

void CRTCDataConfUpStream::NotifyMessage(uint32_t msgId, uint32_t value) {
  const bool called = m_msgSlot.Call([&](void (*callback)(uint64_t, uint32_t, void*), uint64_t userId) {
    callback(userId, msgId, &value);
  });
  if (!called) {
    MEDIA_LOG(kLogError, "m_pfnMsgCallback is nullptr");
  }
}

void CRTCDataConfUpStream::NotifyReceivedTmmbr(uint32_t value) {
  MEDIA_LOG(kLogInfo, "notify message NotifyReceivedTmmbr, %u", value);
  NotifyMessage(MEDIA_UPSTREAM_MSG_TMMBR_RECEIVED, value);
}

void CRTCDataConfUpStream::NotifyReceivedIdrRequest(uint32_t reason) {
  MEDIA_LOG(kLogInfo, "notify message MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME");
  NotifyMessage(MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME, reason);
}

void CRTCDataConfUpStream::SendTMMBNPacket(const RtcpTmmbrItem* entry) {
  if (entry == nullptr) {
    return;
  }
  uint8_t packet[kDcUpTmmbnBuffer] = {0};
  uint32_t length = 0;
  if (!BuildTmmbnAnswer(*entry, packet, sizeof(packet), &length)) {
    return;
  }
  int32_t err = 0;
  const bool called = m_sendSlot.Call(
      [&](int32_t (*send)(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t), uint64_t userValue) {
        err = send(userValue, kDataConfPacketRtcp, packet, length, 0);
      });
  if (!called) {
    return;
  }
  if (err != 0) {
    MEDIA_LOG(kLogError, "err>m_pfnSendPktCb err: %d", err);
  } else {
    MEDIA_LOG(kLogInfo, "Send tmmbn success!");
  }
}

void CRTCDataConfUpStream::InputRtcpPacket(const uint8_t* data, uint32_t length) {
  m_rtcpInCount.fetch_add(1);
  m_rtcpInBytes.fetch_add(length);
  CRTCDataTroxSendConnection* connection = m_sendConnection.load();
  if (connection != nullptr) {
    connection->RecvPacket(m_streamId.load(), data, length, 1, 0);
  }
}

void CRTCDataConfUpStream::SendKeyFrame(uint32_t reason) {
  CallMediaSession<CMediaDataConf>(m_sessionId, [reason](CMediaDataConf& session) { session.SendKeyFrame(reason); });
}

void CRTCDataConfUpStream::SetBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) {
  CallMediaSession<CMediaDataConf>(m_sessionId, [encoderBitrate, totalBitrate](CMediaDataConf& session) {
    session.SetBitrate(encoderBitrate, totalBitrate);
  });
}

// ---- frames ----

void CRTCDataConfUpStream::DataConfEncodedFrameCallback(uint64_t user, const EncodedDataCallbackRecord* record) {
  if (user == 0 || record == nullptr) {
    return;
  }
  reinterpret_cast<CRTCDataConfUpStream*>(static_cast<uintptr_t>(user))->InputFrame(*record);
}

void CRTCDataConfUpStream::InputFrame(const EncodedDataCallbackRecord& record) {
  PushEncodedFrame(&m_upStreamLock, &m_troxUpStream, record);
  // Counted first: the first-frame report is attempted once per open, even
  // when its text cannot be allocated.
  const uint32_t count = m_frameCount.fetch_add(1) + 1;
  if (count % kDcUpFrameLogEvery == 1) {
    MEDIA_LOG(kLogDebug, "frame count: %u", count);
  }
  if (count == 1) {
    ReportFirstEncodedFrameEvent(kAuxTrackFirstEncodedFrame, m_streamId.load());
  }
}

// ---- packets ----

int32_t CRTCDataConfUpStream::SendPacket(uint32_t isRtcp, const uint8_t* data, uint32_t length) {
  // Called with no lock held; ClearUpStreamCallback still waits for a
  // packet in flight on another thread.
  int32_t result = 1;
  const bool called = m_sendSlot.Call(
      [&](int32_t (*send)(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t), uint64_t userValue) {
        result = send(userValue, isRtcp, data, length, 0);
      });
  if (!called) {
    MEDIA_LOG(kLogError, "m_pfnSendPktCb is nullptr");
  }
  return result;
}

void CRTCDataConfUpStream::DataRtpSendProc(uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  const uint32_t before = m_rtpCount.fetch_add(1);
  if (before % kDcUpRtpLogEvery == 0) {
    MEDIA_LOG(kLogInfo, "send rtp count: %u", before + 1);
  }
  SendPacket(kDataConfPacketRtp, data, length);
}

void CRTCDataConfUpStream::DataRtcpSendProc(uint32_t, uint32_t, uint32_t, const uint8_t* data, uint32_t length,
                                            uint32_t) {
  SendPacket(kDataConfPacketRtcp, data, length);
}
