// CRTCDataConfDownStream: the data conference's receive stream on top of
// the aux down stream's network half, resends and watches
// (rtc_dataconf_downstream.h).
#include "media/dataconf/rtc_dataconf_downstream.h"

#include <cstring>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_media_aux.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace dataconf_downstream {

uint32_t Low16(uint64_t value) { return static_cast<uint32_t>(value & 0xFFFFu); }

}  // namespace dataconf_downstream

CRTCDataConfDownStream::CRTCDataConfDownStream() : CRTCAuxDownStream(nullptr) {
  m_trackMark = kDataConfTrackMark;
  m_noAudioDeduction = WujGetGlobalInt32CfgWithDefVal(kMediaAuxCfgNoAudioDeduction, 0);
}

CRTCDataConfDownStream::~CRTCDataConfDownStream() {
  MEDIA_LOG(kLogInfo, "Enter");
  // A stream deleted while open: the glue's threads end here, while this
  // object's overrides still stand, not under the aux stream's destructor.
  if (Glue() != nullptr) {
    CloseTROXDownStream();
  }
  FreeTimer(&m_iFrameCountTimer);
  MEDIA_LOG(kLogInfo, "stop I frame timer success");
  // The aux stream's destructor frees the other timers, the glue and the
  // decoder wrapper, and empties the counts.
}

int32_t CRTCDataConfDownStream::OpenTROXDownStream(const DataConfDownStreamParams& params) {
  return OpenTROXDownStream(params, TakeOpenTurn());
}

uint32_t CRTCDataConfDownStream::TakeOpenTurn() { return m_sendSlot.TakeOpenTurn(nullptr, 0); }

int32_t CRTCDataConfDownStream::OpenTROXDownStream(const DataConfDownStreamParams& params, uint32_t turn) {
  MEDIA_LOG(kLogInfo, "OpenTROXDownStream, handle: %x", dataconf_downstream::Low16(params.decoder));
  if (!m_sendSlot.IsLatest(turn)) {
    MEDIA_LOG(kLogInfo, "opened or closed again since, open %u skipped", turn);
    return kDataConfOk;
  }
  AuxGlueConfig config = GlueConfigOf(params);
  config.maxWidth = params.maxWidth;
  config.maxHeight = params.maxHeight;
  const int32_t created = CreateGlue(config);
  if (created != kDataConfOk) {
    MEDIA_LOG(kLogError, "CreateTroxDownStream failed");
    return created;
  }
  if (!m_sendSlot.StoreIfLatest(turn, params.sendPktCb, params.userValue)) {
    // Closed or opened again while the network half was made: it goes at
    // once; the later request's own queued part does the rest.
    MEDIA_LOG(kLogInfo, "closed while opening, open %u undone", turn);
    CloseNetworkHalf();
    return kDataConfOk;
  }
  DecoderPtr decoder(
      CRTCDataConfDecoder::Create(reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(params.decoder)), 0, 0));
  // Started with no lock of ours held (see CRTCAuxDownStream::StartGlue).
  StartGlue(decoder);
  if (decoder == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCDataConfDecoder failed");
    CloseTROXDownStream();
    return kDataConfErr;
  }
  StartFirstFrameTimer();
  StartIFrameCountTimer();
  m_isStarted.store(1);
  return kDataConfOk;
}

int32_t CRTCDataConfDownStream::CloseTROXDownStream() {
  m_sendSlot.Clear();
  m_dataMsgSlot.Set(nullptr, 0);
  return CloseNetworkHalf();
}

int32_t CRTCDataConfDownStream::CloseNetworkHalf() {
  // Stops and frees the glue and the decoder wrapper, stops the resend and
  // first-frame timers and reports the key-frame counts not yet reported.
  // The key-frame count watch runs on: it covers 30 s from the open.
  CloseDownStreamTrox();
  return kDataConfOk;
}

void CRTCDataConfDownStream::ClearDownStreamCallback() {
  // Both: the send function carries the receiver's RTCP and TMMBR requests
  // to the application, which must hear nothing once the session's close
  // has returned, though the close itself runs later on the queue (and an
  // open queued before it finds its turn gone). A call from inside a
  // callback does not wait for itself.
  m_sendSlot.TakeCloseTurn();
  m_dataMsgSlot.Set(nullptr, 0);
}

int32_t CRTCDataConfDownStream::SetMsgCallback(uint32_t userId, DataConfFnMsgCallback callback) {
  MEDIA_LOG(kLogInfo, "SetMsgCallback, userId: %u, callback: %x", userId,
            dataconf_downstream::Low16(reinterpret_cast<uintptr_t>(callback)));
  m_dataMsgSlot.Set(callback, userId);
  return kDataConfOk;
}

void CRTCDataConfDownStream::SendApplicationTmmbr(uint32_t tmmbr) {
  m_tmmbrSendCount.store(0);
  SendAssignedTmmbr(tmmbr, 1);
}

void CRTCDataConfDownStream::SendApplicationExpectFrameRate(uint32_t frameRate) {
  ResetExpectFrameRateCount();
  SendExpectFrameRate(frameRate);
}

int32_t CRTCDataConfDownStream::GetDecodeFrameTimeTaken(uint32_t* ms) {
  GluePtr glue = Glue();
  if (glue == nullptr) {
    return kDataConfErr;
  }
  return glue->GetDecodeFrameTimeTaken(ms);
}

int32_t CRTCDataConfDownStream::RecvPacket(uint32_t kind, const uint8_t* data, uint32_t length) {
  CRTCAuxDownStream::RecvPacket(kind != 0 ? 1 : 0, data, length);
  return kDataConfOk;
}

bool CRTCDataConfDownStream::SendToApplication(uint32_t kind, const uint8_t* data, uint32_t length,
                                               int32_t* result) {
  const bool called = m_sendSlot.Call(
      [&](int32_t (*send)(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t), uint64_t userValue) {
        *result = send(userValue, kind, data, length, 0);
      });
  if (!called) {
    MEDIA_LOG(kLogError, "m_pfnSendPktCb is nullptr");
  }
  return called;
}

void CRTCDataConfDownStream::DataRtcpSendProc(uint32_t, uint32_t, uint32_t kind, const uint8_t* data,
                                              uint32_t length, uint32_t) {
  int32_t result = 0;
  (void)SendToApplication(kind, data, length, &result);
}

void CRTCDataConfDownStream::ReportLocalTmmbr(const BweChangeInfo* recvNetState, uint32_t tmmbr) {
  uint32_t userId = 0;
  (void)m_dataMsgSlot.Peek(&userId);
  MEDIA_LOG(kLogInfo, "notify message MEDIA_DOWNSTREAM_MSG_BITRATE_REPORT, tmmbr: %u, userId: %u", tmmbr, userId);
  uint32_t reported = tmmbr;
  if (recvNetState == nullptr) {
    MEDIA_LOG(kLogError, "recvNetState == nullptr!");
    m_lastTmmbr.store(tmmbr);
  } else {
    const uint32_t previous = m_lastTmmbr.exchange(tmmbr);
    reported = DeductAudioOnWeakNet(*recvNetState, tmmbr, previous, m_noAudioDeduction, "dataconf");
  }
  uint8_t record[kMediaAuxTmmbrTrackSize];
  FillTmmbrTrackRecord(record, static_cast<uint16_t>(kDataConfTrackMark), recvNetState, reported);
  CRTCAuxManager::GetInstance()->NotifyCommonTrack(kMediaAuxTmmbrTrackKind, record, sizeof(record));
  SendMsg(MEDIA_DOWNSTREAM_MSG_BITRATE_REPORT, record);
}

void CRTCDataConfDownStream::UpdateJBBufferUsedLevel(uint32_t level) {
  MEDIA_LOG(kLogInfo, "UpdateJBBufferUsedLevel JBBufferUsedLevel: %u", level);
  uint32_t value = level;
  SendMsg(MEDIA_DOWNSTREAM_MSG_JB_USED_LEVEL, &value);
}

void CRTCDataConfDownStream::NotifyUpdateDecodeTimeTaken(uint32_t) {}

void CRTCDataConfDownStream::SendMsg(uint32_t msgId, void* value) {
  const bool called = m_dataMsgSlot.Call([&](void (*callback)(uint32_t, uint32_t, void*), uint32_t userId) {
    callback(userId, msgId, value);
  });
  if (!called) {
    MEDIA_LOG(kLogError, "m_pfnMsgCallback is nullptr");
  }
}

void CRTCDataConfDownStream::SendTmmbrPacket(const uint8_t* packet, uint32_t length) {
  int32_t result = 0;
  if (!SendToApplication(1, packet, length, &result)) {
    return;
  }
  if (result != 0) {
    MEDIA_LOG(kLogError, "err>m_pfnSendPktCb err: %d", result);
  }
}

void CRTCDataConfDownStream::OnExpectFrameRateTimeout(uint32_t frameRate) {
  uint32_t value = frameRate;
  SendMsg(MEDIA_DOWNSTREAM_MSG_EXPECT_FRAME_RATE_TIMEOUT, &value);
}

// ---- key-frame count watch ----

void CRTCDataConfDownStream::StartIFrameCountTimer() {
  MEDIA_LOG(kLogInfo, "start I frame count timer");
  QARN_RelTimer* timer =
      TimerOf(&m_iFrameCountTimer, WaitForIFrameCountProcess, "StartIFrameCountTimer", "create  I frame count timer!");
  if (timer == nullptr) {
    return;
  }
  if (Wheel().IsRunning(timer) != 0) {
    Wheel().Stop(timer);
  }
  if (Wheel().Start(timer, kDataConfIFrameCountWatchMs, this) != 0) {
    MEDIA_LOG(kLogError, "start timer error!");
    FreeTimer(&m_iFrameCountTimer);
  }
}

void CRTCDataConfDownStream::WaitForIFrameCountProcess(void* data) {
  MEDIA_LOG(kLogInfo, "time out");
  CRTCDataConfDownStream* stream = static_cast<CRTCDataConfDownStream*>(data);
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "send idr failed, pData is null!");
    return;
  }
  uint32_t count = 0;
  {
    std::lock_guard<std::mutex> hold(stream->m_idrLock);
    for (const auto& entry : stream->m_idrRequestCounts) count += entry.second;
  }
  MEDIA_LOG(kLogInfo, "count %u", count);
  if (count > kDataConfIFrameCountLimit) {
    CRTCAuxManager::GetInstance()->NotifyIFrameCountTimeout();
  }
}
