// CMediaAux: the queue "media_auxconf_queue" and the operations that run on
// its thread (opening, closing and steering the streams).
//
// A message's payload is the session pointer, a copy of the operation's
// parameters and 8 zero bytes; the message holds one use reference from
// posting until the procedure has run the operation.
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_aux_wb_manager.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/rtc_media_session_msg.h"
#include "support/securec/securec.h"

namespace {

// Keeps the low 16 bits of a pointer, enough to tell streams apart in a log line.
constexpr uint32_t kMediaAuxLow16 = 0xFFFFu;

// Parameter pair shared by the bandwidth, bitrate, frame rate and resolution messages. The order
// filled in by the sender must be the order RunMsg unpacks: ChangeResolution(1920, 1080) posts
// first = 1920 and second = 1080.
struct MediaAuxTwoWords {
  uint32_t first;
  uint32_t second;
};

// Payload of the page message, 16 bytes without padding. The leading 8 bytes are sent as 0 and
// RunMsg reads only the two ids behind them.
struct MediaAuxPageInd {
  uint64_t zero;
  uint32_t docId;
  uint32_t pageId;
};

}  // namespace

// ---- posting ----

SessionMsgPoster CMediaAux::MsgPoster() {
  // Bundles what the posting helpers need: the queue, this session as the target that is
  // referenced, its use count, the size limit and the store for merged network work. Both posting
  // methods below go through it.
  return SessionMsgPoster{kAuxConfMsgQueue, this, &m_useCount, kMediaAuxMaxMsgParams,
                          MEDIA_DATACONF_MSG_ASYN_SETBITRATE, &m_networkWork};
}

// The switch each queued operation starts with. A result of 0 means the work now belongs to the
// queue and the caller must return; 1 means the caller is already on the queue thread and must do
// the work itself. Since a failed post also gives 0, callers cannot learn of it here.
uint32_t CMediaAux::CheckMainThreadSendMsg(uint32_t msgId, const void* params, uint32_t size) {
  return PostUnlessOnQueue(IsAuxConfMsgThread() != 0, &m_msgLock, MsgPoster(), msgId, params, size,
                           kMediaAuxMsgRecvId);
}

int32_t CMediaAux::DataSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2, const void* params,
                                   uint32_t size, uint32_t recvId) {
  // Held over the whole post, so posts made through this method for one session do not interleave.
  CRTCAutoLock hold(&m_msgLock);
  return PostSessionMsg(MsgPoster(), msgId, param1, param2, params, size, recvId);
}

// Entry point on the queue thread. The session pointer from the message can be used because the
// message still holds its use reference; that reference is given back as the last step.
void CMediaAux::ProcessQARNMsg(MsgBlock* block) {
  SessionMsg msg;
  if (!OpenSessionMsg(block, &msg)) {
    return;
  }
  CMediaAux* session = static_cast<CMediaAux*>(msg.target);
  // Must come before RunMsg reads the parameters: for merged network work the message may have
  // been posted with older values than the latest ones kept in m_networkWork.
  TakeLatestSessionWork(&session->m_networkWork, &msg);
  const char* name = NameOfSessionMsg(msg.msgId);
  MEDIA_LOG(kLogInfo, "ProcessQARNMsg %s(%u) MediaId %u", name != nullptr ? name : "unknown", msg.msgId,
            session->SessionId());
  session->RunMsg(msg);
  // This may delete the session, so nothing after it may touch `session`.
  session->ReleaseRef("ProcessQARNMsg");
}

// Unpacks the parameters and calls the same public method that posted them. Now on the queue
// thread, that method gets 1 from CheckMainThreadSendMsg and does the work instead of posting
// again. When a record cannot be read the operation is skipped, and ProcessQARNMsg still releases
// the reference. A new queued operation needs its message id here, with the same record type on
// both sides.
void CMediaAux::RunMsg(const SessionMsg& msg) {
  uint32_t word = 0;
  MediaAuxTwoWords two{};
  switch (msg.msgId) {
    case MEDIA_DATACONF_MSG_ASYN_OPEN_UPSTREAM: {
      AuxUpStreamParams record;
      if (ReadSessionMsgRecord(msg, &record)) OpenUpStream(&record);
      break;
    }
    case MEDIA_DATACONF_MSG_ASYN_OPEN_DOWNSTREAM: {
      AuxDownStreamParams record;
      if (ReadSessionMsgRecord(msg, &record)) OpenDownStreamTrox(&record);
      break;
    }
    case MEDIA_DATACONF_MSG_ASYN_CLOSE_UPSTREAM:
      CloseUpStream();
      break;
    case MEDIA_DATACONF_MSG_ASYN_CLOSE_DOWNSTREAM:
      CloseDownStreamAll();
      break;
    case MEDIA_DATACONF_MSG_ASYN_SETUPSTREAMTMMBR:
      if (ReadSessionMsgRecord(msg, &word)) SetUpStreamTmmbr(word);
      break;
    case MEDIA_DATACONF_MSG_ASYN_SENDIDRREQUEST:
      if (ReadSessionMsgRecord(msg, &word)) DownStreamSendIdrRequest(word);
      break;
    case MEDIA_DATACONF_MSG_ASYN_UPDATE_REDV_BANDWILD:
      if (ReadSessionMsgRecord(msg, &two)) {
        // UpdateMaxRecvBandwidth takes an array, so the pair is put back in its order: current,
        // then maximum.
        const uint32_t bandwidth[2] = {two.first, two.second};
        UpdateMaxRecvBandwidth(bandwidth);
      }
      break;
    case MEDIA_DATACONF_MSG_ASYN_FORCE_KEYFRAME:
      if (ReadSessionMsgRecord(msg, &word)) SendKeyFrame(word);
      break;
    case MEDIA_DATACONF_MSG_ASYN_SETBITRATE:
      if (ReadSessionMsgRecord(msg, &two)) SetBitrate(two.first, two.second);
      break;
    case MEDIA_DATACONF_MSG_ASYN_AUX_START_SCREEN_SHARE:
      AuxStartScreenShare();
      break;
    case MEDIA_AUX_MSG_ASYN_WB_CURRENT_PAGE_IND: {
      MediaAuxPageInd page{};
      if (ReadSessionMsgRecord(msg, &page)) HandleCurrentPageInd(page.docId, page.pageId);
      break;
    }
    case MEDIA_DATACONF_MSG_ASYN_SET_EXPECT_FRAME_RATE:
      if (ReadSessionMsgRecord(msg, &two)) DownStreamSendExpectFrameRateRequest(two.first, two.second);
      break;
    case MEDIA_AUX_MSG_ASYN_UPDATE_DOWN_STREAMS: {
      AuxDownStreamInfo list;
      if (ReadSessionMsgRecord(msg, &list)) UpdateDownStreams(&list);
      break;
    }
    case MEDIA_AUX_MSG_ASYN_CHANGE_RESOLUTION:
      if (ReadSessionMsgRecord(msg, &two)) ChangeResolution(two.first, two.second);
      break;
    case MEDIA_AUX_MSG_ASYN_SET_DOT_PARAM:
      if (ReadSessionMsgRecord(msg, &word)) SetDotFeq(word);
      break;
    default:
      // Ids without an operation only give their reference back.
      break;
  }
}

// ---- stream control ----

int32_t CMediaAux::OpenUpStream(const void* params) {
  // Checked before posting, because the post copies sizeof(AuxUpStreamParams) bytes from this
  // pointer. A null is therefore reported to the caller directly, even off the queue thread.
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "params is null");
    return -1;
  }
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_OPEN_UPSTREAM, params, sizeof(AuxUpStreamParams)) == 0) {
    return 0;
  }
  AuxUpStreamParams record;
  memcpy(&record, params, sizeof(record));
  MEDIA_LOG(kLogInfo, "OpenUpStream start, sessionId: %u", record.sessionId);
  if (m_upStream == nullptr) {
    // The posting caller already got 0, so failures found on the queue thread reach the aux
    // manager through this call; the return value is seen only by a direct caller on this thread.
    CRTCAuxManager::GetInstance()->OpenUpStreamFailed(kMediaAuxNoStream);
    return kMediaAuxNoStream;
  }
  // These two fields are filled from the session and replace whatever the caller put there. They
  // are read when the message runs, so a send function or FEC type set after posting but before
  // this point still takes effect.
  record.lossType = m_fecType.load();
  record.sendPacket = m_sendFunc.load();
  // Set before the open, so the stream has the SRTP contexts from the start.
  m_upStream->SetAuxSrtp(m_auxSrtp);
  const int32_t ret = m_upStream->OpenTROXUpStream(record);
  if (ret != 0) {
    CRTCAuxManager::GetInstance()->OpenUpStreamFailed(ret);
    return ret;
  }
  // Reached only after a successful open; a stream that failed to open gets no QoS timer.
  m_upStream->StartQosTimer();
  return 0;
}

int32_t CMediaAux::CloseUpStream() {
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_CLOSE_UPSTREAM, nullptr, 0) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "CloseUpStream start");
  if (m_upStream != nullptr) {
    m_upStream->CloseTROXUpStream();
  }
  return 0;
}

// Second step of opening a remote share. UpdateDownStreams must have run first: it enters the user
// number in the map and opens the aux side of a slot, and both are needed to find that slot here.
int32_t CMediaAux::OpenDownStreamTrox(const void* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "params is null");
    return -1;
  }
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_OPEN_DOWNSTREAM, params, sizeof(AuxDownStreamParams)) == 0) {
    return 0;
  }
  AuxDownStreamParams record;
  memcpy(&record, params, sizeof(record));
  const uint32_t ssrc = GetSsrcByUserNo(record.userNo);
  MEDIA_LOG(kLogInfo, "OpenDownStream start. qel sessionId: %u, ssrc: %u", record.sessionId, ssrc);
  // AuxRtcpSendProc hands this value to the send callback with each RTCP packet. It is 0 until the
  // first call gets here.
  m_userValue.store(record.sessionId);
  CRTCAuxDownStream* slot = GetDownStreamBySsrc(ssrc);
  // A slot that carries the SSRC but whose aux side is not open is refused just like a missing
  // one.
  if (slot == nullptr || !slot->AuxOpened()) {
    MEDIA_LOG(kLogError, "not found down stream. or status false.");
    return -1;
  }
  MEDIA_LOG(kLogInfo, "enableEncrypt=%u", m_enableEncrypt.load());
  record.sendPacket = m_sendFunc.load();
  slot->SetAuxSrtp(m_auxSrtp);
  const int32_t ret = slot->OpenDownStreamTrox(record);
  // The up stream gets the same user value as the session, so both sides send under one id.
  if (m_upStream != nullptr) {
    m_upStream->SetSendUserValue(record.sessionId);
  }
  slot->StartQosTimer();
  return ret;
}

int32_t CMediaAux::CloseDownStreamAll() {
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_CLOSE_DOWNSTREAM, nullptr, 0) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "CloseDownStream start");
  // Null and free slots are skipped inside CloseDownStream, so closing twice does no harm.
  for (CRTCAuxDownStream* slot : m_slots) {
    CloseDownStream(slot);
  }
  return 0;
}

int32_t CMediaAux::UpdateDownStreams(const void* list) {
  if (list == nullptr) {
    MEDIA_LOG(kLogError, "pstDownStreams is null!");
    return -1;
  }
  AuxDownStreamInfo record;
  // Copied at once, so the log line and the post below use the same values.
  memcpy(&record, list, sizeof(record));
  if (IsAuxConfMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_AUX_MSG_ASYN_UPDATE_DOWN_STREAMS, uiStreamNum(%u),seq(%u)",
              record.streamNum, record.seq);
  }
  if (CheckMainThreadSendMsg(MEDIA_AUX_MSG_ASYN_UPDATE_DOWN_STREAMS, &record, sizeof(record)) == 0) {
    return 0;
  }
  UpdateDownStreamsProc(record);
  return 0;
}

// The two words are copied before posting, so the caller's array need not outlive the call.
int32_t CMediaAux::UpdateMaxRecvBandwidth(const uint32_t* bandwidth) {
  if (bandwidth == nullptr) {
    MEDIA_LOG(kLogError, "bandwidth is null");
    return -1;
  }
  const MediaAuxTwoWords record{bandwidth[0], bandwidth[1]};
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_UPDATE_REDV_BANDWILD, &record, sizeof(record)) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "UpdateMaxRecvBandwidth start, bandwidth: %u", record.second);
  for (CRTCAuxDownStream* slot : m_slots) {
    if (slot != nullptr) {
      slot->UpdateMaxRecvBandwidth(record.first, record.second);
    }
  }
  return 0;
}

// The -1 for a missing up stream is seen only on the queue thread. The receive path calls this
// from another thread and gets 0 as soon as the message is posted.
int32_t CMediaAux::SetUpStreamTmmbr(uint32_t tmmbr) {
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_SETUPSTREAMTMMBR, &tmmbr, sizeof(tmmbr)) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "set up stream tmmbr: %u", tmmbr);
  return m_upStream != nullptr ? m_upStream->SetUpStreamTmmbr(tmmbr) : -1;
}

int32_t CMediaAux::DownStreamSendIdrRequest(uint32_t ssrc) {
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_SENDIDRREQUEST, &ssrc, sizeof(ssrc)) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "send idr request from dataconf. ssrc: %u", ssrc);
  // The slot is looked up when the message runs, not when it is posted. If the share was closed in
  // between, the request is dropped without an error.
  CRTCAuxDownStream* slot = GetDownStreamBySsrc(ssrc);
  if (slot != nullptr) {
    slot->SendIdrRequest();
  }
  return 0;
}

int32_t CMediaAux::DownStreamSendExpectFrameRateRequest(uint32_t ssrc, uint32_t frameRate) {
  const MediaAuxTwoWords record{ssrc, frameRate};
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_SET_EXPECT_FRAME_RATE, &record, sizeof(record)) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "send expect frame rate request from dataconf. ssrc: %u, frame rate: %u", ssrc, frameRate);
  CRTCAuxDownStream* slot = GetDownStreamBySsrc(ssrc);
  if (slot != nullptr) {
    // The count is reset before sending, so this request starts from a fresh count instead of one
    // left by an earlier request.
    slot->ResetExpectFrameRateCount();
    slot->SendExpectFrameRate(frameRate);
  }
  return 0;
}

int32_t CMediaAux::SendKeyFrame(uint32_t reason) {
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_FORCE_KEYFRAME, &reason, sizeof(reason)) == 0) {
    return 0;
  }
  // For the log only. A pointer ending in 0x3456 prints as 13398, and a null up stream prints as
  // 0.
  const uint32_t stream = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_upStream) & kMediaAuxLow16);
  if (m_upStream != nullptr && m_upStream->IsOpen()) {
    MEDIA_LOG(kLogInfo, "send key frame. reason: %u, auxUpStream: %u", reason, stream);
    m_upStream->NotifyReceivedIdrRequest(reason);
  } else {
    MEDIA_LOG(kLogError, "upstream is not open. reason: %u, auxUpStream: %u", reason, stream);
  }
  return 0;
}

// Without an up stream the rates are dropped and the result is still 0; they are not kept for a
// later open.
int32_t CMediaAux::SetBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) {
  const MediaAuxTwoWords record{encoderBitrate, totalBitrate};
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_SETBITRATE, &record, sizeof(record)) == 0) {
    return 0;
  }
  if (m_upStream != nullptr) {
    m_upStream->SetEncBitrate(encoderBitrate, totalBitrate);
  }
  return 0;
}

int32_t CMediaAux::AuxStartScreenShare() {
  // Logged ahead of the thread check, so a posted call shows up twice: once from the caller and
  // once from the queue thread.
  MEDIA_LOG(kLogInfo, "AuxStartScreenShare");
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_AUX_START_SCREEN_SHARE, nullptr, 0) == 0) {
    return 0;
  }
  return CRTCAuxManager::GetInstance()->StartScreenShare();
}

int32_t CMediaAux::HandleCurrentPageInd(uint32_t docId, uint32_t pageId) {
  MEDIA_LOG(kLogInfo, "HandleCurrentPageInd");
  const MediaAuxPageInd record{0, docId, pageId};
  if (CheckMainThreadSendMsg(MEDIA_AUX_MSG_ASYN_WB_CURRENT_PAGE_IND, &record, sizeof(record)) == 0) {
    return 0;
  }
  // Passes the ids to the whiteboard manager; the session keeps no copy of the page.
  CRTCAuxWbManager::GetInstance()->HandleCurrentPageInd(docId, pageId);
  return 0;
}

int32_t CMediaAux::ChangeResolution(uint32_t width, uint32_t height) {
  MEDIA_LOG(kLogInfo, "ChangeResolution");
  const MediaAuxTwoWords record{width, height};
  if (CheckMainThreadSendMsg(MEDIA_AUX_MSG_ASYN_CHANGE_RESOLUTION, &record, sizeof(record)) == 0) {
    return 0;
  }
  // Only reports the new size to the aux manager; no stream of this session is touched here.
  CRTCAuxManager::GetInstance()->ReportResolutionChanged(width, height);
  return 0;
}

int32_t CMediaAux::SetDotFeq(uint32_t frequency) {
  if (CheckMainThreadSendMsg(MEDIA_AUX_MSG_ASYN_SET_DOT_PARAM, &frequency, sizeof(frequency)) == 0) {
    return 0;
  }
  // Kept in the session too, so DotFrequency() answers with the new value even when there is no up
  // stream or slot.
  m_dotFrequency.store(frequency);
  if (m_upStream != nullptr) {
    // A static method: the value applies to the up stream class, not to this session's stream
    // alone, while each slot below gets its own call.
    CRTCAuxUpStream::SetDotFeq(frequency);
  }
  for (CRTCAuxDownStream* slot : m_slots) {
    if (slot != nullptr) {
      slot->SetDotFeq(frequency);
    }
  }
  return 0;
}
