/*
 * Turns a session operation into one byte block on the posting thread and takes that block apart
 * again on the queue thread. PostUnlessOnQueue locks and calls PostSessionMsg, which first offers
 * network work to the session's table of latest records, then raises the use count and sends. On
 * delivery OpenSessionMsg has to run first, because TakeLatestSessionWork reads the id it stored
 * and may replace the parameters it pointed at. Both directions share the head and tail sizes, so
 * a layout change must reach both.
 */
#include "media/dataconf/rtc_media_session_msg.h"

#include <new>

#include "support/securec/securec.h"

namespace {

constexpr uint32_t kSessionMsgSendId = 0;
// Cuts the session address to its low 16 bits for the log: an address ending in 0x5678 is printed
// as 22136.
constexpr uint32_t kSessionMsgLow16 = 0xFFFFu;

struct SessionMsgName {
  uint32_t id;
  const char* name;
};

// Searched by id, not indexed, because the ids have gaps (5, 6 and 16). An id without a row here
// gets a null name, which a caller must test for before printing it.
constexpr SessionMsgName kSessionMsgNames[] = {
    {MEDIA_DATACONF_MSG_ASYN_OPEN_UPSTREAM, "MEDIA_DATACONF_MSG_ASYN_OPEN_UPSTREAM"},
    {MEDIA_DATACONF_MSG_ASYN_OPEN_DOWNSTREAM, "MEDIA_DATACONF_MSG_ASYN_OPEN_DOWNSTREAM"},
    {MEDIA_DATACONF_MSG_ASYN_CLOSE_UPSTREAM, "MEDIA_DATACONF_MSG_ASYN_CLOSE_UPSTREAM"},
    {MEDIA_DATACONF_MSG_ASYN_CLOSE_DOWNSTREAM, "MEDIA_DATACONF_MSG_ASYN_CLOSE_DOWNSTREAM"},
    {MEDIA_DATACONF_MSG_ASYN_SETASSIGNTMMBR, "MEDIA_DATACONF_MSG_ASYN_SETASSIGNTMMBR"},
    {MEDIA_DATACONF_MSG_ASYN_SETUPSTREAMTMMBR, "MEDIA_DATACONF_MSG_ASYN_SETUPSTREAMTMMBR"},
    {MEDIA_DATACONF_MSG_ASYN_SENDIDRREQUEST, "MEDIA_DATACONF_MSG_ASYN_SENDIDRREQUEST"},
    {MEDIA_DATACONF_MSG_ASYN_UPDATE_REDV_BANDWILD, "MEDIA_DATACONF_MSG_ASYN_UPDATE_REDV_BANDWILD"},
    {MEDIA_DATACONF_MSG_ASYN_FORCE_KEYFRAME, "MEDIA_DATACONF_MSG_ASYN_FORCE_KEYFRAME"},
    {MEDIA_DATACONF_MSG_ASYN_SETBITRATE, "MEDIA_DATACONF_MSG_ASYN_SETBITRATE"},
    {MEDIA_DATACONF_MSG_ASYN_AUX_START_SCREEN_SHARE, "MEDIA_DATACONF_MSG_ASYN_AUX_START_SCREEN_SHARE"},
    {MEDIA_AUX_MSG_ASYN_WB_CURRENT_PAGE_IND, "MEDIA_AUX_MSG_ASYN_WB_CURRENT_PAGE_IND"},
    {MEDIA_DATACONF_MSG_ASYN_SET_EXPECT_FRAME_RATE, "MEDIA_DATACONF_MSG_ASYN_SET_EXPECT_FRAME_RATE"},
    {MEDIA_AUX_MSG_ASYN_UPDATE_DOWN_STREAMS, "MEDIA_AUX_MSG_ASYN_UPDATE_DOWN_STREAMS"},
    {MEDIA_AUX_MSG_ASYN_CHANGE_RESOLUTION, "MEDIA_AUX_MSG_ASYN_CHANGE_RESOLUTION"},
    {MEDIA_AUX_MSG_ASYN_SET_DOT_PARAM, "MEDIA_AUX_MSG_ASYN_SET_DOT_PARAM"},
    {MEDIA_SESSION_MSG_ASYN_LAST_RELEASE, "MEDIA_SESSION_MSG_ASYN_LAST_RELEASE"},
};

}  // namespace

const char* NameOfSessionMsg(uint32_t id) {
  for (const SessionMsgName& entry : kSessionMsgNames) {
    if (entry.id == id) {
      return entry.name;
    }
  }
  return nullptr;
}

// Posting and delivery both ask this one test, so a kind added here is offered to the table and
// looked up there again.
bool IsSessionNetworkWork(uint32_t msgId) {
  return msgId == MEDIA_DATACONF_MSG_ASYN_SETUPSTREAMTMMBR || msgId == MEDIA_DATACONF_MSG_ASYN_FORCE_KEYFRAME ||
         msgId == MEDIA_DATACONF_MSG_ASYN_SETBITRATE;
}

int32_t PostSessionMsg(const SessionMsgPoster& poster, uint32_t msgId, uint32_t param1, uint32_t param2,
                       const void* params, uint32_t size, uint32_t recvId) {
  if (size >= poster.maxParams) {
    MEDIA_LOG_FUNC("DataSendAsynMsg", kLogError, "TAINTED_SCALAR fail!");
    return -1;
  }
  MediaMsgLane lane = IsSessionNetworkWork(msgId) ? MediaMsgLane::kNetwork : MediaMsgLane::kRequest;
  CMediaLatestWork* latest = nullptr;
  // Limited to the receiver id that is really sent to below: an offer for another id would leave
  // the table counting on a message that never goes out.
  if (lane == MediaMsgLane::kNetwork && recvId == kDataConfMsgRecvId && poster.latest != nullptr) {
    const CMediaLatestWork::Offered offered = poster.latest->Offer(msgId, 0, params, size);
    if (offered == CMediaLatestWork::Offered::kMerged) {
      // A message of the kind waits and will carry this record out.
      return 0;
    }
    // Set only when the table kept the record. Each later failure must then call Refused, or the
    // table would still expect a waiting message and merge later records into it.
    latest = offered == CMediaLatestWork::Offered::kPostKept ? poster.latest : nullptr;
    lane = CMediaLatestWork::LaneOf(offered);
  }
  // For 12 bytes of parameters this gives 12 + 8 + 8 = 28. The block starts zeroed, which supplies
  // the tail and leaves zeros in place of parameters when params is null.
  const uint32_t bodySize = size + kSessionMsgHeadBytes + kSessionMsgTailBytes;
  uint8_t* body = new (std::nothrow) uint8_t[bodySize]();
  if (body == nullptr) {
    MEDIA_LOG_FUNC("DataSendAsynMsg", kLogError, "mediaNew fail!");
    if (latest != nullptr) {
      latest->Refused(msgId, 0);
    }
    return -1;
  }
  if (msgId != poster.quietMsgId) {
    MEDIA_LOG_FUNC("DataSendAsynMsg", kLogInfo, "pstFuncParam->pDataConf :%u ulBodySize(%u)",
                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(poster.target) & kSessionMsgLow16), size);
  }
  // Copies the pointer value, not the session; the 8 head bytes match a 64-bit pointer.
  memcpy(body, &poster.target, kSessionMsgHeadBytes);
  if (size != 0 && params != nullptr) {
    const int32_t err = memcpy_s(body + kSessionMsgHeadBytes, bodySize - kSessionMsgHeadBytes, params, size);
    if (err != EOK) {
      MEDIA_LOG_FUNC("DataSendAsynMsg", kLogError, "DataSendAsynMsg memcpy_s failed, err = %d", err);
    }
  }
  // Stays 0 for any other receiver id, although nothing is sent then.
  int32_t ret = 0;
  if (recvId == kDataConfMsgRecvId) {
    // Raised before the queue thread can take the message.
    poster.useCount->IncRef();
    ret = g_MediaMsg.MediaMsgAsynSend(msgId, kMediaMsgOneTarget, param1, param2, 0, body, bodySize, poster.queue,
                                      kSessionMsgSendId, poster.queue, recvId, kMediaMsgSpare, lane);
    if (ret != 0) {
      // Never the last reference: the poster holds one.
      poster.useCount->DecRef();
      if (latest != nullptr) {
        latest->Refused(msgId, 0);
      }
    }
  }
  delete[] body;
  return ret;
}

uint32_t PostUnlessOnQueue(bool onQueueThread, CRTCMutex* msgLock, const SessionMsgPoster& poster,
                           uint32_t msgId, const void* params, uint32_t size, uint32_t recvId) {
  if (onQueueThread) {
    return 1;
  }
  if (msgId != poster.quietMsgId) {
    MEDIA_LOG(kLogInfo, "Send Msg: %u", msgId);
  }
  // Spans the offer, the send and a possible Refused, so no other poster using this lock comes
  // between them.
  CRTCAutoLock hold(msgLock);
  PostSessionMsg(poster, msgId, 0, 0, params, size, recvId);
  return 0;
}

bool OpenSessionMsg(MsgBlock* block, SessionMsg* msg) {
  MediaMsgView view;
  if (block == nullptr || !ParseMediaMsg(block, &view) || view.payload == nullptr ||
      view.payloadLength < kSessionMsgHeadBytes) {
    MEDIA_LOG_FUNC("ProcessQARNMsg", kLogError, "ProcessQARNMsg input para error!");
    return false;
  }
  memcpy(&msg->target, view.payload, kSessionMsgHeadBytes);
  if (msg->target == nullptr) {
    MEDIA_LOG_FUNC("ProcessQARNMsg", kLogError, "pVideo is null!");
    return false;
  }
  msg->msgId = view.msgId;
  const uint32_t rest = view.payloadLength - kSessionMsgHeadBytes;
  // A 28-byte payload leaves 20 after the head and 12 without the tail. With fewer than 8 left the
  // length is 0, since the unsigned subtraction would wrap.
  msg->length = rest >= kSessionMsgTailBytes ? rest - kSessionMsgTailBytes : 0;
  // Points into the block without copying, so the block must outlive the use of params.
  msg->params = msg->length != 0 ? view.payload + kSessionMsgHeadBytes : nullptr;
  return true;
}

void TakeLatestSessionWork(CMediaLatestWork* table, SessionMsg* msg) {
  uint32_t length = 0;
  if (table != nullptr && IsSessionNetworkWork(msg->msgId) &&
      table->Take(msg->msgId, 0, msg->latest, sizeof(msg->latest), &length)) {
    // Points into the message itself, so a copied SessionMsg would still refer to the original's
    // buffer.
    msg->params = length != 0 ? msg->latest : nullptr;
    msg->length = length;
  }
}
