// The message format both data-conference side sessions (CMediaAux on
// "media_auxconf_queue", CMediaDataConf on "media_dataconf_queue") post to
// their queue thread: the session pointer (as the hub's counted target),
// a copy of the operation's parameters, 8 zero bytes. A posted message
// holds one use reference of its session from posting until the queue's
// procedure has run the operation; the hub gives it back itself when no
// procedure takes the message.
#ifndef MEDIA_DATACONF_RTC_MEDIA_SESSION_MSG_H
#define MEDIA_DATACONF_RTC_MEDIA_SESSION_MSG_H

#include <cstdint>
#include <cstring>

#include "media/common/media_lock.h"
#include "media/common/media_log.h"
#include "media/session/media_msg.h"
#include "support/msg/qarn_msg.h"

// Message ids of both queues: the ids 1 to 15 that both sessions serve mean
// the same operation on either; 7 is only the data-conference session's,
// 13, 14 and 17 to 19 only the aux session's. 20, on either, carries a
// session's last reference to its queue thread to be destroyed there
// (rtc_session_last_release.h).
enum MediaSessionMsgId : uint32_t {
  MEDIA_DATACONF_MSG_ASYN_OPEN_UPSTREAM = 1,
  MEDIA_DATACONF_MSG_ASYN_OPEN_DOWNSTREAM = 2,
  MEDIA_DATACONF_MSG_ASYN_CLOSE_UPSTREAM = 3,
  MEDIA_DATACONF_MSG_ASYN_CLOSE_DOWNSTREAM = 4,
  MEDIA_DATACONF_MSG_ASYN_SETASSIGNTMMBR = 7,
  MEDIA_DATACONF_MSG_ASYN_SETUPSTREAMTMMBR = 8,
  MEDIA_DATACONF_MSG_ASYN_SENDIDRREQUEST = 9,
  // "BANDWILD": spelled as the interface has it.
  MEDIA_DATACONF_MSG_ASYN_UPDATE_REDV_BANDWILD = 10,
  MEDIA_DATACONF_MSG_ASYN_FORCE_KEYFRAME = 11,
  MEDIA_DATACONF_MSG_ASYN_SETBITRATE = 12,
  MEDIA_DATACONF_MSG_ASYN_AUX_START_SCREEN_SHARE = 13,
  MEDIA_AUX_MSG_ASYN_WB_CURRENT_PAGE_IND = 14,
  MEDIA_DATACONF_MSG_ASYN_SET_EXPECT_FRAME_RATE = 15,
  MEDIA_AUX_MSG_ASYN_UPDATE_DOWN_STREAMS = 17,
  MEDIA_AUX_MSG_ASYN_CHANGE_RESOLUTION = 18,
  MEDIA_AUX_MSG_ASYN_SET_DOT_PARAM = 19,
  MEDIA_SESSION_MSG_ASYN_LAST_RELEASE = 20,
};
// The name of a message id for the log, or null for an unknown id.
const char* NameOfSessionMsg(uint32_t msgId);

// Session pointer ahead of the parameters and zero bytes behind them.
constexpr uint32_t kSessionMsgHeadBytes = 8;
constexpr uint32_t kSessionMsgTailBytes = 8;

// One session's side of a posting.
struct SessionMsgPoster {
  const char* queue;         // the session's queue (sender and receiver)
  IMediaMsgTarget* target;   // the session, as the hub's counted target
  CRTCRefCount* useCount;    // raised for the message's reference
  uint32_t maxParams;        // a parameter copy of this size or more is refused
  uint32_t quietMsgId;       // the frequent id whose posting is not logged
  CMediaLatestWork* latest;  // where the session coalesces its network work
};

// Work of the sessions that their up stream's network layer sets off per
// received report, not the application: the rate a peer's TMMBR asks for,
// the key frame a picture-loss or FIR report asks for, the bit-rate notice
// of each receiver report. Only its latest record counts, so one message
// of each waits and carries out the latest offered; kept so, it is
// bounded and goes on the request lane, and only what is posted
// uncoalesced goes on the network lane (shed once the queue is half full).
bool IsSessionNetworkWork(uint32_t msgId);

// Posts message `msgId` with a copy of `params` to receiver `recvId` (only
// the sessions' receiver id 3 posts): 0, -1 ("TAINTED_SCALAR fail!",
// "mediaNew fail!") or the bus's error. The caller holds its message lock.
int32_t PostSessionMsg(const SessionMsgPoster& poster, uint32_t msgId, uint32_t param1, uint32_t param2,
                       const void* params, uint32_t size, uint32_t recvId);

// The posting of an operation called from any thread: 1, posting nothing,
// when the caller is on the session's queue thread (`onQueueThread`; it runs
// the operation itself); otherwise posts `msgId` with a copy of `params` to
// receiver `recvId` under `msgLock` and answers 0 whatever the posting's
// result (a failure is logged).
uint32_t PostUnlessOnQueue(bool onQueueThread, CRTCMutex* msgLock, const SessionMsgPoster& poster,
                           uint32_t msgId, const void* params, uint32_t size, uint32_t recvId);

// One delivered message, opened: its id, its session and the parameter
// copy (null when empty).
struct SessionMsg {
  uint32_t msgId = 0;
  IMediaMsgTarget* target = nullptr;
  const uint8_t* params = nullptr;
  uint32_t length = 0;
  // The latest record of coalesced network work, which `params` then
  // points at.
  uint8_t latest[CMediaLatestWork::kMaxRecord];
};
// False, with "ProcessQARNMsg input para error!" or "pVideo is null!", for
// a message that names no session.
bool OpenSessionMsg(MsgBlock* block, SessionMsg* msg);
// For coalesced network work: points the message at the latest record the
// session's table kept for it (a message posted uncoalesced keeps its own).
void TakeLatestSessionWork(CMediaLatestWork* table, SessionMsg* msg);

// The parameter record of a message, when it holds at least sizeof(T)
// bytes (a short one is logged and not run).
template <typename T>
bool ReadSessionMsgRecord(const SessionMsg& msg, T* out) {
  if (msg.params == nullptr || msg.length < sizeof(T)) {
    MEDIA_LOG_FUNC("ProcessQARNMsg", kLogError, "msg(%u) param too short: %u < %u", msg.msgId, msg.length,
                   static_cast<uint32_t>(sizeof(T)));
    return false;
  }
  memcpy(out, msg.params, sizeof(T));
  return true;
}

#endif  // MEDIA_DATACONF_RTC_MEDIA_SESSION_MSG_H
