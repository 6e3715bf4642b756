// CMediaDataConf: construction, registry, use count, the queue and the
// stream operations (rtc_media_dataconf.h). The receive path is in
// rtc_media_dataconf_recv.cc.
#include "media/dataconf/rtc_media_dataconf.h"

#include <atomic>
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_data_aux_trox_sendconnection.h"
#include "media/dataconf/rtc_data_trox_recvconnection.h"
#include "media/dataconf/rtc_dataconf_downstream.h"
#include "media/dataconf/rtc_dataconf_upstream.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/session/rtc_media_manager.h"
#include "platform/os/heap_return.h"

namespace {

// Runs one conference session as a pair of streams, each tied to its own connection, with most
// control calls funnelled onto a single queue thread. A steering method called elsewhere copies
// its arguments into a message and returns; ProcessQARNMsg later unpacks it, and RunMsg calls
// either the same method again or, for opens and closes, its Run counterpart. Registrations,
// attributes and statistics skip the queue and act directly on the streams. The use count ties
// this together: construction sets it to 1, a handled message gives one back, and the release that
// reaches 0 starts destruction if the registry no longer holds the session. The factory pointer
// below is shared by all sessions and is atomic, so it can be swapped while another thread creates
// one.
std::atomic<CMediaDataConf::Factory> g_mediaDataConfFactory{nullptr};

// No message id is exempt from the posting lines of this queue.
constexpr uint32_t kMediaDataConfNoQuietMsg = 0;

// The ids this queue serves; the aux-only ids are unknown here.
constexpr uint32_t kMediaDataConfMsgIds[] = {
    MEDIA_DATACONF_MSG_ASYN_OPEN_UPSTREAM,      MEDIA_DATACONF_MSG_ASYN_OPEN_DOWNSTREAM,
    MEDIA_DATACONF_MSG_ASYN_CLOSE_UPSTREAM,     MEDIA_DATACONF_MSG_ASYN_CLOSE_DOWNSTREAM,
    MEDIA_DATACONF_MSG_ASYN_SETASSIGNTMMBR,     MEDIA_DATACONF_MSG_ASYN_SETUPSTREAMTMMBR,
    MEDIA_DATACONF_MSG_ASYN_SENDIDRREQUEST,     MEDIA_DATACONF_MSG_ASYN_UPDATE_REDV_BANDWILD,
    MEDIA_DATACONF_MSG_ASYN_FORCE_KEYFRAME,     MEDIA_DATACONF_MSG_ASYN_SETBITRATE,
    MEDIA_DATACONF_MSG_ASYN_SET_EXPECT_FRAME_RATE, MEDIA_SESSION_MSG_ASYN_LAST_RELEASE,
};

// Linear scan of the table above. RunMsg relies on it to turn away foreign ids before its switch,
// because the switch's default branch does real work and would otherwise treat an unknown id as a
// frame-rate request.
bool IsMediaDataConfMsg(uint32_t msgId) {
  for (uint32_t id : kMediaDataConfMsgIds) {
    if (id == msgId) return true;
  }
  return false;
}

// Payload for the operations that take two numbers. SetBitrate(1000, 1500) travels as first =
// 1000, second = 1500, and RunMsg hands them back in that order, so sender and reader must agree
// on the field order.
struct MediaDataConfTwoWords {
  uint32_t first;
  uint32_t second;
};

// What a queued open carries: the application's record and the open's
// turn (rtc_dataconf_send_turns.h).
struct MediaDataConfQueuedUpOpen {
  // Copied byte for byte into the message and out again, so anything a pointer inside it refers to
  // is not copied along with it.
  DataConfUpStreamParams params;
  uint32_t turn;
};
// The down stream's counterpart, kept as a separate type because the parameter records differ.
// RunMsg must read each open id with its own record type.
struct MediaDataConfQueuedDownOpen {
  DataConfDownStreamParams params;
  uint32_t turn;
};

}  // namespace

// ---- registry ----

void CMediaDataConf::SetFactoryForTesting(Factory factory) { g_mediaDataConfFactory.store(factory); }

// Can return null when memory runs out, since the allocation is non-throwing; a factory's result
// is passed on unchecked as well.
CMediaDataConf* CMediaDataConf::Make(uint32_t sessionId) {
  // Loaded once into a local, so the null check and the call use the same pointer even if the
  // factory is replaced in between.
  const Factory factory = g_mediaDataConfFactory.load();
  if (factory != nullptr) {
    return factory(sessionId);
  }
  return new (std::nothrow) CMediaDataConf(sessionId);
}

// The session is created before the output pointer is checked. With a null pointer the caller
// could never learn the id, so the new session is deleted again instead of staying in the registry
// with no one able to name it.
int32_t CMediaDataConf::CreateMediaObject(uint32_t* sessionId) {
  const uint32_t id = MediaManager().CreateMediaDataConf(nullptr);
  if (id == kMediaIdNone || sessionId == nullptr) {
    if (id != kMediaIdNone) {
      MediaManager().DeleteMediaDataConf(id);
    }
    MEDIA_LOG(kLogError, "Create media dataconf fail");
    return -1;
  }
  *sessionId = id;
  return 0;
}

// Answers 0 for any id, so the result does not tell whether a session was there.
int32_t CMediaDataConf::DeleteMediaObject(uint32_t sessionId) {
  MediaManager().DeleteMediaDataConf(sessionId);
  return 0;
}

CMediaDataConf* CMediaDataConf::GetMediaObject(uint32_t sessionId) {
  return MediaManager().GetMediaDataConf(sessionId);
}

int32_t CMediaDataConf::OpenMediaLog(const void* config) { return CMediaAux::OpenMediaLog(config); }

// ---- construction ----

CMediaDataConf::CMediaDataConf(uint32_t sessionId) : m_sessionId(sessionId) {
  // The streams come first because CreateTROXConnection passes their pointers to the connections.
  // A failed allocation is only logged: the constructor cannot report it, so later methods test
  // each part for null.
  m_upStream = new (std::nothrow) CRTCDataConfUpStream(sessionId);
  if (m_upStream == nullptr) {
    MEDIA_LOG(kLogError, "new m_pDataConfUpStream failed");
  }
  m_downStream = new (std::nothrow) CRTCDataConfDownStream();
  if (m_downStream == nullptr) {
    MEDIA_LOG(kLogError, "new m_pDataConfDownStream failed");
  }
  CreateTROXConnection();
  // The trailing parentheses zero the block, so the parser never starts on indeterminate bytes.
  m_rtcpBlock = new (std::nothrow) uint8_t[kMediaAuxRtcpBlockSize]();
  if (m_rtcpBlock == nullptr) {
    MEDIA_LOG(kLogError, "CRTCData m_pRtcpBlockData is null");
  }
  // This first reference is the registry's own. Lookups and messages add theirs on top of it.
  m_useCount.Set(1);
}

CMediaDataConf::~CMediaDataConf() {
  MEDIA_LOG_FUNC("~CMediaDataConf", kLogInfo, "Enter");
  // Normally gone already (the deleter runs it first); here for a
  // construction that failed half-way.
  DeleteTROXConnection();
  // The streams go after the connections, which were constructed with pointers to them.
  delete m_upStream;
  m_upStream = nullptr;
  delete m_downStream;
  m_downStream = nullptr;
  delete[] m_rtcpBlock;
  m_rtcpBlock = nullptr;
  MEDIA_LOG_FUNC("~CMediaDataConf", kLogInfo, "Leave");
}

// Links each pair in both directions: the connection gets its stream in the constructor, and the
// stream gets its connection through the setter. Either pointer may be null after a failed
// allocation, in which case that null is what the other side receives.
void CMediaDataConf::CreateTROXConnection() {
  m_sendConnection = new (std::nothrow) CRTCDataTroxSendConnection(m_upStream);
  if (m_sendConnection == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCSendConnection failed");
  }
  m_recvConnection = new (std::nothrow) CRTCDataTroxRecvConnection(m_downStream);
  if (m_recvConnection == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCRecvConnection failed");
  }
  if (m_upStream != nullptr) {
    m_upStream->SetSendConnection(m_sendConnection);
  }
  if (m_downStream != nullptr) {
    m_downStream->SetRecvConnection(m_recvConnection);
  }
}

// May run twice: DestroyNow calls it, then the destructor does. The second call finds both
// pointers null and returns at once. If just one connection was ever created, the full path still
// runs, and deleting the null one has no effect.
int32_t CMediaDataConf::DeleteTROXConnection() {
  if (m_sendConnection == nullptr && m_recvConnection == nullptr) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "delete TROXConnection");
  // A session deleted while its streams are open: their network halves
  // live on the connections, so they close while the connections exist;
  // then the streams forget them, so a late call never reaches a deleted
  // connection.
  if (m_upStream != nullptr) {
    // The callbacks are cleared before the close, so closing the network half cannot call into an
    // application that is already letting the session go.
    if (m_upStream->HasNetworkStream()) {
      m_upStream->ClearUpStreamCallback();
      m_upStream->CloseTROXUpStream();
    }
    m_upStream->SetSendConnection(nullptr);
  }
  if (m_downStream != nullptr) {
    if (m_downStream->IsStarted()) {
      m_downStream->CloseTROXDownStream();
    }
    m_downStream->SetRecvConnection(nullptr);
  }
  delete m_sendConnection;
  m_sendConnection = nullptr;
  delete m_recvConnection;
  m_recvConnection = nullptr;
  return 0;
}

// ---- use count ----

int32_t CMediaDataConf::IncRef() { return m_useCount.IncRef(); }

// Like every release here it may end in destruction, so a caller must not touch the session after
// giving up its own reference.
int32_t CMediaDataConf::DecRef() { return ReleaseRef("DecRef"); }

void CMediaDataConf::ReleaseMsgRef() { ReleaseRef("ProcessQARNMsg"); }

// Shared end of DecRef, ReleaseMsgRef and the queue procedure; func only names the caller in the
// log. Going from 2 to 1 returns 1 and nothing more happens. Going from 1 to 0 starts destruction,
// unless the registry still lists this session.
int32_t CMediaDataConf::ReleaseRef(const char* func) {
  // Kept in a local so that the result can still be returned after Destroy, when members may no
  // longer be read.
  const int32_t count = m_useCount.DecRef();
  if (count != 0) {
    return count;
  }
  MEDIA_LOG_FUNC(func, kLogInfo, "ref is zero, try to delete object");
  // Asks with both the id and the pointer, so the question is about this very object and not
  // merely whether the id is in use.
  if (MediaManager().HoldsMediaDataConf(m_sessionId, this)) {
    // The registry's own reference was miscounted; its delete takes the
    // session later.
    return count;
  }
  MEDIA_LOG_FUNC(func, kLogInfo, "media is deleted, delete object");
  SessionLastRelease<CMediaDataConf>::Destroy(this);
  return count;
}

// Carries no parameters: the message id alone says what is to be done, and the target session
// travels with the message.
int32_t CMediaDataConf::PostLastRelease() {
  return DataSendAsynMsg(MEDIA_SESSION_MSG_ASYN_LAST_RELEASE, 0, 0, nullptr, 0, kDataConfMsgRecvId);
}

// The connections are taken down while the object is still whole. After the delete no member may
// be used, and the heap call that follows is a free function that needs none.
void CMediaDataConf::DestroyNow() {
  DeleteTROXConnection();
  delete this;
  // What the session held goes back to the system, not to the arena of the
  // thread that happened to destroy it.
  platform::os::ReturnFreedHeap();
}

// ---- queue ----

SessionMsgPoster CMediaDataConf::MsgPoster() {
  return SessionMsgPoster{kDataConfMsgQueue, this, &m_useCount, kMediaDataConfMaxMsgParams,
                          kMediaDataConfNoQuietMsg, &m_networkWork};
}

// Callers read the result as a branch: 0 means the work was handed off and they must return,
// anything else means they are on the queue thread and must do it now. A failed post also gives 0,
// so a caller cannot see that its request was lost.
uint32_t CMediaDataConf::CheckMainThreadSendMsg(uint32_t msgId, const void* params, uint32_t size) {
  return PostUnlessOnQueue(IsDataConfMsgThread() != 0, &m_msgLock, MsgPoster(), msgId, params, size,
                           kDataConfMsgRecvId);
}

// Posts without looking at the current thread, so a message sent from the queue thread itself is
// queued too and does not run inline. The lock is held until the post is done.
int32_t CMediaDataConf::DataSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2, const void* params,
                                        uint32_t size, uint32_t recvId) {
  CRTCAutoLock hold(&m_msgLock);
  return PostSessionMsg(MsgPoster(), msgId, param1, param2, params, size, recvId);
}

void CMediaDataConf::ProcessQARNMsg(MsgBlock* block) {
  SessionMsg msg;
  // A block that does not open yields no session to work on, so nothing is run and no reference is
  // released here.
  if (!OpenSessionMsg(block, &msg)) {
    return;
  }
  // The pointer is still valid because the message has held a use reference since it was posted.
  CMediaDataConf* session = static_cast<CMediaDataConf*>(msg.target);
  // Must come before RunMsg: when newer network work was merged into this waiting message, the
  // newer values replace the ones it was posted with.
  TakeLatestSessionWork(&session->m_networkWork, &msg);
  session->RunMsg(msg);
  // Gives back the message's reference and has to stay last, as it may be the one that destroys
  // the session.
  session->ReleaseRef("ProcessQARNMsg");
}

// Executes one message on the queue thread. Steering methods are simply called again; their thread
// check now lets them through to the real work. Opens and closes go to the Run methods instead,
// because the public ones would take a new turn and so make the queued turn out of date.
void CMediaDataConf::RunMsg(const SessionMsg& msg) {
  uint32_t word = 0;
  MediaDataConfTwoWords two{};
  MediaDataConfQueuedUpOpen up{};
  MediaDataConfQueuedDownOpen down{};
  const bool served = IsMediaDataConfMsg(msg.msgId);
  if (!served) {
    MEDIA_LOG_FUNC("ProcessQARNMsg", kLogError, "unkown msg id: %u", msg.msgId);
    return;
  }
  MEDIA_LOG_FUNC("ProcessQARNMsg", kLogInfo, "%s MediaId %u", NameOfSessionMsg(msg.msgId), m_sessionId);
  switch (msg.msgId) {
    case MEDIA_DATACONF_MSG_ASYN_OPEN_UPSTREAM:
      // The record is used only if it could be read from the message; otherwise the open is
      // dropped and the zeroed local is never acted on. The other cases with parameters follow the
      // same pattern.
      if (ReadSessionMsgRecord(msg, &up)) RunOpenUpStream(up.params, up.turn);
      break;
    case MEDIA_DATACONF_MSG_ASYN_OPEN_DOWNSTREAM:
      if (ReadSessionMsgRecord(msg, &down)) RunOpenDownStream(down.params, down.turn);
      break;
    case MEDIA_DATACONF_MSG_ASYN_CLOSE_UPSTREAM:
      RunCloseUpStream();
      break;
    case MEDIA_DATACONF_MSG_ASYN_CLOSE_DOWNSTREAM:
      RunCloseDownStream();
      break;
    case MEDIA_DATACONF_MSG_ASYN_SETASSIGNTMMBR:
      if (ReadSessionMsgRecord(msg, &word)) SetDownStreamAssignedTMMBR(word);
      break;
    case MEDIA_DATACONF_MSG_ASYN_SETUPSTREAMTMMBR:
      if (ReadSessionMsgRecord(msg, &word)) SetUpStreamTmmbr(word);
      break;
    case MEDIA_DATACONF_MSG_ASYN_SENDIDRREQUEST:
      DownStreamSendIdrRequest();
      break;
    case MEDIA_DATACONF_MSG_ASYN_UPDATE_REDV_BANDWILD:
      if (ReadSessionMsgRecord(msg, &two)) {
        // The public method takes a pointer to two consecutive words, so the pair is laid out as
        // an array again.
        const uint32_t pair[2] = {two.first, two.second};
        UpdateMaxRecvBandwidth(pair);
      }
      break;
    case MEDIA_DATACONF_MSG_ASYN_FORCE_KEYFRAME:
      if (ReadSessionMsgRecord(msg, &word)) SendKeyFrame(word);
      break;
    case MEDIA_DATACONF_MSG_ASYN_SETBITRATE:
      if (ReadSessionMsgRecord(msg, &two)) SetBitrate(two.first, two.second);
      break;
    default:  // MEDIA_DATACONF_MSG_ASYN_SET_EXPECT_FRAME_RATE
      if (ReadSessionMsgRecord(msg, &word)) DownStreamSendExpectFrameRateRequest(word);
      break;
  }
}

// ---- stream control ----

// Each open and close takes the stream's next turn on the caller's thread,
// before anything is queued: what runs later on the queue for an earlier
// turn neither opens nor stores a send function (rtc_dataconf_send_turns.h).

int32_t CMediaDataConf::OpenUpStream(const void* params) {
  // Checked on the caller's thread, the last place where a null argument can still be reported.
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "params is null");
    return -1;
  }
  MediaDataConfQueuedUpOpen queued{};
  // Copied at once, so the caller may reuse or free its record as soon as this returns, even
  // though the open runs later.
  memcpy(&queued.params, params, sizeof(queued.params));
  // Stored before the open is queued, so the first packet of the opened
  // stream already finds its way out.
  if (m_upStream != nullptr) {
    queued.turn = m_upStream->SetSendPktCallback(queued.params.userValue, queued.params.sendPktCb);
  }
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_OPEN_UPSTREAM, &queued, sizeof(queued)) == 0) {
    return 0;
  }
  // Reached only on the queue thread, where the caller gets the open's real result. From any other
  // thread the answer was 0 before the open had been tried.
  return RunOpenUpStream(queued.params, queued.turn);
}

// Since a queued open has no caller left to answer, a failure is also reported through the aux
// manager. A missing up stream counts as a failure with -1.
int32_t CMediaDataConf::RunOpenUpStream(const DataConfUpStreamParams& record, uint32_t turn) {
  MEDIA_LOG_FUNC("OpenUpStream", kLogInfo, "OpenUpStream start, userId: %llu",
                 static_cast<unsigned long long>(record.userValue));
  const int32_t ret = m_upStream != nullptr ? m_upStream->OpenTROXUpStream(record, turn) : -1;
  if (ret != 0) {
    CRTCAuxManager::GetInstance()->OpenUpStreamFailed(ret);
  }
  return ret;
}

int32_t CMediaDataConf::OpenDownStream(const void* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "params is null");
    return -1;
  }
  MediaDataConfQueuedDownOpen queued{};
  memcpy(&queued.params, params, sizeof(queued.params));
  // Without a down stream the turn stays 0 from the initializer, which does no harm:
  // RunOpenDownStream then answers -1 without looking at it.
  if (m_downStream != nullptr) {
    queued.turn = m_downStream->TakeOpenTurn();
  }
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_OPEN_DOWNSTREAM, &queued, sizeof(queued)) == 0) {
    return 0;
  }
  return RunOpenDownStream(queued.params, queued.turn);
}

// Unlike the up stream's open, a failure here is only returned, so for a queued open the result
// goes no further than RunMsg, which ignores it.
int32_t CMediaDataConf::RunOpenDownStream(const DataConfDownStreamParams& record, uint32_t turn) {
  MEDIA_LOG_FUNC("OpenDownStream", kLogInfo, "OpenDownStream start.");
  return m_downStream != nullptr ? m_downStream->OpenTROXDownStream(record, turn) : -1;
}

int32_t CMediaDataConf::CloseUpStream() {
  // A stream that was never created counts as closed, so the answer is 0 and nothing is posted.
  if (m_upStream == nullptr) {
    return 0;
  }
  // Done before posting and on the caller's thread. Left to the queue, callbacks could still reach
  // the application after this method had returned.
  m_upStream->ClearUpStreamCallback();
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_CLOSE_UPSTREAM, nullptr, 0) == 0) {
    return 0;
  }
  return RunCloseUpStream();
}

// Closes only the network half; the callbacks were already cleared by CloseUpStream when the close
// was requested.
int32_t CMediaDataConf::RunCloseUpStream() {
  MEDIA_LOG_FUNC("CloseUpStream", kLogInfo, "CloseUpStream start");
  return m_upStream != nullptr ? m_upStream->CloseNetworkHalf() : 0;
}

int32_t CMediaDataConf::CloseDownStream() {
  if (m_downStream == nullptr) {
    return 0;
  }
  // Same order as in CloseUpStream, and for the same reason: callbacks stop now, the network half
  // closes when the queue gets to it.
  m_downStream->ClearDownStreamCallback();
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_CLOSE_DOWNSTREAM, nullptr, 0) == 0) {
    return 0;
  }
  return RunCloseDownStream();
}

int32_t CMediaDataConf::RunCloseDownStream() {
  MEDIA_LOG_FUNC("CloseDownStream", kLogInfo, "CloseDownStream start");
  return m_downStream != nullptr ? m_downStream->CloseNetworkHalf() : 0;
}

// Expects two readable words; only the pointer itself is checked. They are copied before posting,
// so the caller's array need not outlive the call.
int32_t CMediaDataConf::UpdateMaxRecvBandwidth(const uint32_t* bandwidthAndMaxBitrate) {
  if (bandwidthAndMaxBitrate == nullptr) {
    MEDIA_LOG(kLogError, "bandwidth is null");
    return -1;
  }
  const MediaDataConfTwoWords record{bandwidthAndMaxBitrate[0], bandwidthAndMaxBitrate[1]};
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_UPDATE_REDV_BANDWILD, &record, sizeof(record)) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "UpdateMaxRecvBandwidth start");
  // The -1 for a missing down stream is visible only to a caller on the queue thread; others have
  // already been given 0.
  return m_downStream != nullptr ? m_downStream->UpdateMaxRecvBandwidth(record.first, record.second) : -1;
}

// Answers 0 even when there is no down stream to apply the value to, unlike SetUpStreamTmmbr,
// which gives -1 on the queue thread in that case.
int32_t CMediaDataConf::SetDownStreamAssignedTMMBR(uint32_t tmmbr) {
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_SETASSIGNTMMBR, &tmmbr, sizeof(tmmbr)) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "set down stream tmmbr: %u", tmmbr);
  if (m_downStream != nullptr) {
    m_downStream->SendApplicationTmmbr(tmmbr);
  }
  return 0;
}

int32_t CMediaDataConf::SetUpStreamTmmbr(uint32_t tmmbr) {
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_SETUPSTREAMTMMBR, &tmmbr, sizeof(tmmbr)) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "set up stream tmmbr: %u", tmmbr);
  return m_upStream != nullptr ? m_upStream->SetUpStreamTmmbr(tmmbr) : -1;
}

// Needs no parameters, so the message is posted with a null pointer and size 0, and RunMsg reads
// no record for it.
int32_t CMediaDataConf::DownStreamSendIdrRequest() {
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_SENDIDRREQUEST, nullptr, 0) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "send idr request from dataconf");
  if (m_downStream != nullptr) {
    m_downStream->SendIdrRequest();
  }
  return 0;
}

int32_t CMediaDataConf::DownStreamSendExpectFrameRateRequest(uint32_t frameRate) {
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_SET_EXPECT_FRAME_RATE, &frameRate, sizeof(frameRate)) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "set expect frame rate: %u", frameRate);
  if (m_downStream != nullptr) {
    m_downStream->SendApplicationExpectFrameRate(frameRate);
  }
  return 0;
}

// Passes a key-frame request on to the up stream. The reason is forwarded unchanged, and without
// an up stream the request is dropped with answer 0.
int32_t CMediaDataConf::SendKeyFrame(uint32_t reason) {
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_FORCE_KEYFRAME, &reason, sizeof(reason)) == 0) {
    return 0;
  }
  MEDIA_LOG(kLogInfo, "send key frame. reason: %u", reason);
  if (m_upStream != nullptr) {
    m_upStream->NotifyReceivedIdrRequest(reason);
  }
  return 0;
}

// The field order of the record matches the parameter order, which RunMsg depends on when it calls
// this method again with first and second.
int32_t CMediaDataConf::SetBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) {
  const MediaDataConfTwoWords record{encoderBitrate, totalBitrate};
  if (CheckMainThreadSendMsg(MEDIA_DATACONF_MSG_ASYN_SETBITRATE, &record, sizeof(record)) == 0) {
    return 0;
  }
  if (m_upStream != nullptr) {
    m_upStream->SetEncBitrate(encoderBitrate, totalBitrate);
  }
  return 0;
}

// ---- direct operations ----

int32_t CMediaDataConf::SetMsgCallback(uint32_t direction, void* callback, uint32_t userId) {
  if (direction == kMediaDataConfMsgUp && m_upStream != nullptr) {
    // The untyped pointer is cast according to the direction, and nothing can verify it. A
    // callback registered with the wrong direction would later be called through the wrong
    // function type.
    return m_upStream->SetMsgCallback(userId, reinterpret_cast<AuxStreamMsgCallback>(callback));
  }
  if (direction == kMediaDataConfMsgDown && m_downStream != nullptr) {
    return m_downStream->SetMsgCallback(userId, reinterpret_cast<DataConfFnMsgCallback>(callback));
  }
  // Reached for an unknown direction and also for a known one whose stream is null, since each
  // condition above tests both.
  MEDIA_LOG(kLogError, "register msg failed");
  return -1;
}

int32_t CMediaDataConf::SetUpStreamHighExtAttribute(int32_t type, void* data) {
  constexpr int32_t kFirstLogged = 101;
  // Ids outside the range, and 103 within it, are accepted silently before data is looked at. So
  // 103 with a null pointer answers 0, while 104 with a null pointer answers -1.
  if (type < kFirstLogged || type > kMediaDataConfAttrStreamInfo || type == 103) {
    return 0;
  }
  if (data == nullptr) {
    MEDIA_LOG(kLogError, "param is null, type: %d", type);
    return -1;
  }
  switch (type) {
    case 101:
    case 105:
      // Each id fixes how many bytes are read from data: one here, four for 102 and 106, two for
      // 104, and a whole record for 107. The caller's buffer must be at least that large.
      MEDIA_LOG(kLogInfo, "param: %u", static_cast<uint32_t>(*static_cast<const uint8_t*>(data)));
      break;
    case 102: {
      float value = 0;
      // Copied with memcpy because an untyped pointer need not be aligned for a float; the other
      // multi-byte values are read the same way.
      memcpy(&value, data, sizeof(value));
      MEDIA_LOG(kLogInfo, "param: %f", static_cast<double>(value));
      break;
    }
    case 104: {
      uint16_t value = 0;
      memcpy(&value, data, sizeof(value));
      MEDIA_LOG(kLogInfo, "param: %u", static_cast<uint32_t>(value));
      break;
    }
    case 106: {
      uint32_t value = 0;
      memcpy(&value, data, sizeof(value));
      MEDIA_LOG(kLogInfo, "param: %u", value);
      break;
    }
    default: {  // 107
      // Logs only the low 16 bits of the pointer, enough to tell calls apart: an address ending in
      // 1234abcd prints as abcd.
      MEDIA_LOG(kLogInfo, "pInParam %x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data) & 0xFFFFu));
      DataConfStreamInfo info;
      memcpy(&info, data, sizeof(info));
      if (m_upStream != nullptr) {
        m_upStream->SetStreamInfo(info);
      }
      break;
    }
  }
  return 0;
}

int32_t CMediaDataConf::SetDownStreamHighExtAttribute(int32_t type, void* data) {
  constexpr int32_t kFirstLogged = 101;
  constexpr int32_t kLastLogged = 104;
  if (type < kFirstLogged || type > kLastLogged) {
    return 0;
  }
  if (data == nullptr) {
    MEDIA_LOG(kLogError, "param is null, type: %d", type);
    return -1;
  }
  uint32_t value = 0;
  // Only 102 carries a four-byte value; 101, 103 and 104 are read as a single byte. Reading four
  // bytes for those could run past the caller's variable.
  if (type == 102) {
    memcpy(&value, data, sizeof(value));
  } else {
    value = *static_cast<const uint8_t*>(data);
  }
  MEDIA_LOG(kLogInfo, "param: %u", value);
  return 0;
}

int32_t CMediaDataConf::DownStreamGetDecodeFrameTimeTaken(uint32_t* out) {
  if (out == nullptr || m_downStream == nullptr) {
    return -1;
  }
  const int32_t ret = m_downStream->GetDecodeFrameTimeTaken(out);
  MEDIA_LOG(kLogInfo, "timeTaken: %u", *out);
  return ret;
}

int32_t CMediaDataConf::UpStreamChrStatistics(void* out) {
  if (out == nullptr || m_upStream == nullptr) {
    return -1;
  }
  // The struct keyword is required: inside the class the plain name finds this method, which hides
  // the record type of the same name. The caller must pass storage for exactly that record, as the
  // cast cannot check it.
  m_upStream->GetStreamChrStatistics(static_cast<struct UpStreamChrStatistics*>(out));
  return 0;
}

int32_t CMediaDataConf::DownStreamChrStatistics(void* out) {
  if (out == nullptr || m_downStream == nullptr) {
    return -1;
  }
  // Needs the struct keyword for the same reason as the up stream's version, and likewise trusts
  // the caller to pass the matching record type.
  m_downStream->GetStreamChrStatistics(static_cast<struct DownStreamChrStatistics*>(out));
  return 0;
}
