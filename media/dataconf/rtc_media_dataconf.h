// CMediaDataConf: the media session of one data-conference video stream
// pair, driven by the application through the MEDIA_DataConf_ functions.
//
// It owns one up stream (CRTCDataConfUpStream) on its own send connection
// and one down stream (CRTCDataConfDownStream) on its own receive
// connection, and the scratch block of the RTCP parser. It is the aux
// session's twin (rtc_media_aux.h) with one receive stream instead of two
// slots, no SRTP and no user-number map.
//
// Threads: every operation that opens, closes or steers a stream runs on
// the thread of "media_dataconf_queue". Called on any other thread it
// copies its parameters behind the session pointer into a message, posts
// it (the message holds a use reference) and answers 0 at once; the queue's
// procedure runs the same operation again on its thread. Received packets
// are handled on the caller's thread; queries and registrations run on the
// caller's thread too.
//
// Lifetime: as the aux session's. The registry holds one reference from
// creation until DeleteMediaObject; each lookup and each posted message
// holds one; whoever brings the count to 0 after the session left the
// registry deletes it.
//
// Locks: the message lock (around posting) and the use-count lock nest only
// in that order. The receive lock guards only the parser's scratch block;
// no callback runs under it.
#ifndef MEDIA_DATACONF_RTC_MEDIA_DATACONF_H
#define MEDIA_DATACONF_RTC_MEDIA_DATACONF_H

#include <atomic>
#include <cstdint>

#include "media/common/media_lock.h"
#include "media/dataconf/rtc_media_session_msg.h"
#include "media/dataconf/rtc_session_last_release.h"
#include "media/session/media_msg.h"
#include "support/msg/qarn_msg.h"

class CRTCDataConfUpStream;
class CRTCDataConfDownStream;
class CRTCDataTroxSendConnection;
class CRTCDataTroxRecvConnection;
struct DataConfUpStreamParams;
struct DataConfDownStreamParams;

// Message ids of "media_dataconf_queue": MediaSessionMsgId 1 to 4, 7 to 12
// and 15 (rtc_media_session_msg.h); any other id is logged and ignored.


// A parameter copy of this size or more is refused before posting (at most
// 10,160 bytes travel).
constexpr uint32_t kMediaDataConfMaxMsgParams = 10161;
// Packet kind of RecvPacket that is RTCP; any other kind is media.
constexpr uint32_t kMediaDataConfKindRtcp = 1;
// SetMsgCallback's stream choice.
constexpr uint32_t kMediaDataConfMsgUp = 0;
constexpr uint32_t kMediaDataConfMsgDown = 1;
// High-extension attribute of the up stream that carries the stream
// information record (DataConfStreamInfo).
constexpr int32_t kMediaDataConfAttrStreamInfo = 107;

class CMediaDataConf : public IMediaMsgTarget {
 public:
  // ---- life cycle and registry (any thread) ----
  // Makes a session of a new id in the registry: 0 with the id, or -1
  // ("Create media dataconf fail") when none was made.
  static int32_t CreateMediaObject(uint32_t* sessionId);
  // Removes the id and drops the registry's reference. 0.
  static int32_t DeleteMediaObject(uint32_t sessionId);
  // The session with one use reference taken (DecRef when done), or null.
  static CMediaDataConf* GetMediaObject(uint32_t sessionId);
  // Opens the media layer's logs from the record of MEDIA_DataConf_Init,
  // as the aux side does. 0 or -1.
  static int32_t OpenMediaLog(const void* config);
  // The procedure of "media_dataconf_queue", registered for receiver id 3.
  static void ProcessQARNMsg(MsgBlock* block);

  // How the registry makes sessions: null restores the real one.
  using Factory = CMediaDataConf* (*)(uint32_t sessionId);
  static void SetFactoryForTesting(Factory factory);
  static CMediaDataConf* Make(uint32_t sessionId);

  // Streams, connections and scratch block; a part whose allocation fails
  // stays null and the operations that need it do nothing (or answer -1).
  explicit CMediaDataConf(uint32_t sessionId);
  ~CMediaDataConf() override;
  CMediaDataConf(const CMediaDataConf&) = delete;
  CMediaDataConf& operator=(const CMediaDataConf&) = delete;

  uint32_t SessionId() const { return m_sessionId; }
  int32_t IncRef();
  // Lowers the count; the DecRef that takes it to 0 after the session left
  // the registry deletes it.
  int32_t DecRef();
  // Closes what is still open on the connections, detaches the streams and
  // deletes both connections. 0.
  int32_t DeleteTROXConnection();

  // ---- queue plumbing ----
  // 1 on the queue thread (the caller does the work); otherwise posts the
  // message and answers 0, whatever the post's result.
  uint32_t CheckMainThreadSendMsg(uint32_t msgId, const void* params, uint32_t size);
  // This session's side of a posting to its queue.
  SessionMsgPoster MsgPoster();
  int32_t DataSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2, const void* params, uint32_t size,
                          uint32_t recvId);

  // ---- stream control (queued: 0 at once off the queue thread) ----
  // `params` is a DataConfUpStreamParams. Its send function and user value
  // are stored on the caller's thread before anything is queued.
  int32_t OpenUpStream(const void* params);
  // `params` is a DataConfDownStreamParams.
  int32_t OpenDownStream(const void* params);
  // Both clear the stream's callbacks on the caller's thread before the
  // close is queued: nothing reaches the application once they returned.
  // Every open and close takes the stream's next turn on the caller's
  // thread: an open still queued when a later open or close is made opens
  // nothing when it runs (rtc_dataconf_send_turns.h).
  int32_t CloseUpStream();
  int32_t CloseDownStream();
  // {bandwidth, maximum bit rate}.
  int32_t UpdateMaxRecvBandwidth(const uint32_t* bandwidthAndMaxBitrate);
  int32_t SetDownStreamAssignedTMMBR(uint32_t tmmbr);
  int32_t SetUpStreamTmmbr(uint32_t tmmbr);
  int32_t DownStreamSendIdrRequest();
  int32_t DownStreamSendExpectFrameRateRequest(uint32_t frameRate);
  // Key-frame requests and bit rates of the network for the up stream.
  int32_t SendKeyFrame(uint32_t reason);
  int32_t SetBitrate(uint32_t encoderBitrate, uint32_t totalBitrate);

  // ---- receive path (caller's thread) ----
  // Kind 1 is RTCP: parsed for feedback and handed whole to the up stream
  // (`toUpStream` non-zero) or the down stream. Any other kind is media
  // for the down stream, refused ("only support rtcp") with `toUpStream`
  // set. The bytes are handed on in the caller's buffer. Always 0.
  int32_t RecvPacket(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t toUpStream);
  void DataConfSvcDecoderRecvRtcpPacket(const uint8_t* data, uint32_t length, uint32_t toUpStream);

  // ---- direct operations (caller's thread) ----
  // `direction` 0 up, 1 down; `callback` is the stream's message callback
  // and `userId` its first argument. 0, or -1 ("register msg failed") for
  // another direction or a missing stream.
  int32_t SetMsgCallback(uint32_t direction, void* callback, uint32_t userId);
  // Ids 101 to 106 are logged; 107 hands a DataConfStreamInfo to the up
  // stream. 0, or -1 for a null value of a known id.
  int32_t SetUpStreamHighExtAttribute(int32_t type, void* data);
  // Ids 101 to 104 are logged. 0, or -1 for a null value of a known id.
  int32_t SetDownStreamHighExtAttribute(int32_t type, void* data);
  // The down stream's decode time per frame into `out` (left as it was
  // without a down stream). The down stream's answer, -1 without one.
  int32_t DownStreamGetDecodeFrameTimeTaken(uint32_t* out);
  // Fill an UpStreamChrStatistics / a DownStreamChrStatistics. 0 or -1.
  int32_t UpStreamChrStatistics(void* out);
  int32_t DownStreamChrStatistics(void* out);

  // Parts, for tests.
  CRTCDataConfUpStream* UpStream() const { return m_upStream; }
  CRTCDataConfDownStream* DownStream() const { return m_downStream; }
  CRTCDataTroxSendConnection* SendConnection() const { return m_sendConnection; }
  CRTCDataTroxRecvConnection* RecvConnection() const { return m_recvConnection; }
  int32_t UseCountForTesting() { return m_useCount.Get(); }
  // Network work merged into a message already waiting (CMediaLatestWork).
  uint64_t MergedNetworkWorkForTesting() const { return m_networkWork.Merged(); }
  // Received packets dropped (media meant for the up stream, RTCP the
  // parser refused, or one without bytes).
  uint32_t RecvDropped() const { return m_recvDropped.load(); }

 private:
  friend class CMediaManager;
  friend class SessionLastRelease<CMediaDataConf>;

  // The destruction at the last reference (rtc_session_last_release.h).
  int32_t PostLastRelease();
  void DestroyNow();

  void AddMsgRef() override { IncRef(); }
  void ReleaseMsgRef() override;
  int32_t ReleaseRef(const char* func);
  void RunMsg(const SessionMsg& msg);
  // The queued parts of the stream control, on the queue thread.
  int32_t RunOpenUpStream(const DataConfUpStreamParams& record, uint32_t turn);
  int32_t RunOpenDownStream(const DataConfDownStreamParams& record, uint32_t turn);
  int32_t RunCloseUpStream();
  int32_t RunCloseDownStream();
  void CreateTROXConnection();

  const uint32_t m_sessionId;
  CRTCDataConfUpStream* m_upStream = nullptr;
  CRTCDataConfDownStream* m_downStream = nullptr;
  CRTCRefCount m_useCount;
  CRTCDataTroxSendConnection* m_sendConnection = nullptr;
  CRTCDataTroxRecvConnection* m_recvConnection = nullptr;
  CRTCMutex m_msgLock;
  // The network work the up stream sets off per received report: one
  // message of each kind waits, carrying the latest.
  CMediaLatestWork m_networkWork;
  CRTCMutex m_recvLock;
  uint8_t* m_rtcpBlock = nullptr;  // under m_recvLock while parsing
  std::atomic<uint32_t> m_recvDropped{0};
  CMediaDataConf* m_nextOrphan = nullptr;
};

#endif  // MEDIA_DATACONF_RTC_MEDIA_DATACONF_H
