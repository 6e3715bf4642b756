// The media message hub: how state changes reach the media queue threads.
//
// Work that changes running media state is not done on the caller's thread.
// The session's audio, video, auxiliary and data-conference objects post it
// as a media message to a named queue of the message bus ("rtc_m_a",
// "rtc_m_v", "media_dataconf_queue", "media_auxconf_queue"), whose single
// worker thread (named after the queue) carries the messages out one after
// another in sending order. CMediaMsg creates and removes those queues,
// builds and posts the messages, and answers whether the caller runs on a
// queue's thread. There is one hub, g_MediaMsg.
//
// A media message is a 16-byte head, three tagged 4-byte parameters, the
// tagged payload of n bytes and 4 zero bytes: n + 64 bytes, below 10,241.
//
// Messages aimed at a reference-counted object carry the object first in
// their payload and hold a reference on it until their handler is done
// (MediaObjectMsgAsynSend / CMediaMsgTargetHold); a refused post releases it
// at once. Such a message says in its header word how many counted
// references (IMediaMsgTarget pointers) lead its payload, so that the hub
// can release them itself when no procedure takes the message. Before a queue is removed the hub stops accepting posts to it and
// lets its worker finish what was already queued, so no posted message is
// dropped unhandled.
#ifndef MEDIA_SESSION_MEDIA_MSG_H
#define MEDIA_SESSION_MEDIA_MSG_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "support/msg/qarn_msg.h"

// Sent by CMediaMsg::Finish as the last message of each main queue.
constexpr uint32_t MEDIA_MSG_EXIT_MEDIAMSG = 113;

constexpr const char* kRtcAudioMsgQueue = "rtc_m_a";
constexpr const char* kRtcVideoMsgQueue = "rtc_m_v";
constexpr const char* kDataConfMsgQueue = "media_dataconf_queue";
constexpr const char* kAuxConfMsgQueue = "media_auxconf_queue";
constexpr uint32_t kRtcAudioMsgRecvId = 1;
constexpr uint32_t kRtcVideoMsgRecvId = 2;
constexpr uint32_t kDataConfMsgRecvId = 3;
// The hub's own receiver id on every media queue: the exit message goes
// there, behind everything queued, whatever procedures are registered.
constexpr uint32_t kMediaMsgHubRecvId = MEDIA_MSG_EXIT_MEDIAMSG;
// Every sender passes this as the send's spare word.
constexpr uint32_t kMediaMsgSpare = 3;

// Who a message's work is for, which decides how much of its queue it may
// take (the bus's lanes, qarn_msg.h). The application's requests (open,
// update, close, delete and what they set off) may fill a queue; work that
// received packets and the layer's own ticks set off, which can come
// without limit, is shed once the queue is half full, so it never crowds
// the requests out. Network work that only its latest record matters for
// is also coalesced at its poster (CMediaLatestWork), so a flood of reports
// leaves a message per kind, not one per report.
enum class MediaMsgLane : uint32_t {
  kRequest = QARN_MSG_LANE_REQUEST,
  kNetwork = QARN_MSG_LANE_SHED,
};

// Results of a send besides the bus's codes.
constexpr int32_t kMediaMsgTooLarge = -1;
constexpr int32_t kMediaMsgNoMemory = 1;

// Results of CMediaMsg::Init besides 0.
constexpr int32_t kMediaMsgSetupFailed = -1;
constexpr int32_t kMediaMsgStartTimeout = -2;
// Init polls the main queues' workers this many times, this far apart.
constexpr uint32_t kMediaMsgStartPolls = 500;
constexpr int32_t kMediaMsgStartPollMs = 10;

// How Init waits for the main queues' workers: their state (2 running) and
// the sleep between two polls. Tests replace both to run the wait on
// virtual time.
struct MediaMsgStartWait {
  uint32_t (*queueState)(const char* queue);
  int (*sleepMs)(int32_t ms);
};

// One tagged 4-byte parameter.
struct MediaMsgParam {
  uint32_t tag;     // 1, 2 or 3
  uint32_t length;  // 4
  uint32_t value;
};

// The fixed part ahead of the payload (little-endian words).
struct MediaMsgHead {
  uint32_t ulMsgID;
  uint32_t reserved1;   // 0
  uint32_t reserved2;   // 0
  uint32_t headerWord;  // counted references leading the payload (kMediaMsgTargets*)
  MediaMsgParam params[3];
  uint32_t payloadTag;  // 4
  uint32_t payloadLength;
};

static_assert(sizeof(MediaMsgHead) == 60, "the media message head is 60 bytes");
static_assert(offsetof(MediaMsgHead, params) == 16, "parameters follow the 16-byte head");
static_assert(offsetof(MediaMsgHead, payloadLength) == 56, "payload length at 56");

// Header words: how many counted references (IMediaMsgTarget pointers, null
// ones skipped) lead the payload.
constexpr uint32_t kMediaMsgNoTargets = 0;
constexpr uint32_t kMediaMsgOneTarget = 1;
constexpr uint32_t kMediaMsgTwoTargets = 2;

// Whole size of a message with an n-byte payload: head, payload, 4 zero bytes.
constexpr uint32_t MediaMsgSize(uint32_t payloadLength) {
  return static_cast<uint32_t>(sizeof(MediaMsgHead)) + payloadLength + 4;
}
// A message must stay below this size.
constexpr uint32_t kMediaMsgSizeLimit = 10241;
constexpr uint32_t kMediaMsgMaxPayload = kMediaMsgSizeLimit - 1 - MediaMsgSize(0);
static_assert(MediaMsgSize(0) == 64, "a media message is n + 64 bytes");
static_assert(kMediaMsgMaxPayload == 10176, "payloads hold at most 10,176 bytes");
static_assert(sizeof(MsgBlock) + offsetof(MediaMsgHead, params[1].value) == 124,
              "parameter 2 at 124 of the delivered block");
static_assert(sizeof(MsgBlock) + sizeof(MediaMsgHead) == 148, "payload at 148 of the block");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "media messages are little-endian");

// A delivered media message, read from the bus block it arrived in. Valid
// while the block is (during the handler call).
struct MediaMsgView {
  uint32_t msgId;
  uint32_t headerWord;
  uint32_t param1;
  uint32_t param2;
  uint32_t param3;
  const uint8_t* payload;  // null when payloadLength is 0
  uint32_t payloadLength;
};

// Reads the media message of `block`; false when the block is null or too
// short for the lengths it claims.
bool ParseMediaMsg(const MsgBlock* block, MediaMsgView* out);

// What a media message needs of the object it targets: a counted reference.
// The audio, video and auxiliary objects implement it over their
// CRTCRefCount; ReleaseMsgRef deletes the object when the count reaches 0.
class IMediaMsgTarget {
 public:
  virtual void AddMsgRef() = 0;
  virtual void ReleaseMsgRef() = 0;

 protected:
  virtual ~IMediaMsgTarget() = default;
};

// Releases the counted references the message's header word announces
// (at most kMediaMsgTwoTargets, as far as the payload holds them): what the
// hub does with a message no procedure takes.
void ReleaseMediaMsgTargets(const MediaMsgView& view);

// What a queue's messages hold besides their targets (a step hand-over their
// poster counted, say), given back however their handling ends: the hub calls
// the queue's hook for each message of it that no procedure takes, after
// releasing the message's targets. Null: none.
using MediaMsgDropHook = void (*)(const MediaMsgView& view);
void SetMediaMsgDropHook(const char* queueName, MediaMsgDropHook hook);

// Handler side of an object message: the target and the call's parameters
// that follow it in the payload, and the message's reference on the target,
// released when the hold goes out of scope.
class CMediaMsgTargetHold {
 public:
  explicit CMediaMsgTargetHold(const MediaMsgView& view);
  ~CMediaMsgTargetHold();
  CMediaMsgTargetHold(const CMediaMsgTargetHold&) = delete;
  CMediaMsgTargetHold& operator=(const CMediaMsgTargetHold&) = delete;

  // Null when the payload holds no target.
  IMediaMsgTarget* target() const { return target_; }
  const uint8_t* params() const { return params_; }
  uint32_t paramsLength() const { return paramsLength_; }

 private:
  IMediaMsgTarget* target_ = nullptr;
  const uint8_t* params_ = nullptr;
  uint32_t paramsLength_ = 0;
};

// The procedures of the media queues, installed by the objects that own
// them before the queues are created. Each gets the bus block during the
// call only. A message for a missing procedure is logged and dropped, and
// the references it holds are released.
struct MediaMsgProcs {
  QARN_MSG_Handler audio;     // "rtc_m_a": the audio object's messages
  QARN_MSG_Handler video;     // "rtc_m_v", ids up to 90
  QARN_MSG_Handler data;      // "rtc_m_v", auxiliary and data ids from 91
  QARN_MSG_Handler dataConf;  // "media_dataconf_queue"
  QARN_MSG_Handler auxConf;   // "media_auxconf_queue"
};

class CMediaMsg {
 public:
  CMediaMsg() = default;
  virtual ~CMediaMsg();

  // Installs the queue procedures (any thread; takes effect for the next
  // message).
  static void SetMsgProcs(const MediaMsgProcs& procs);
  // Sets the data-conference queue's procedure unless one is set already,
  // so a process that starts only the data conference still has its
  // queued session operations (creation, deferred deletion) handled.
  static void SetDataConfProcIfUnset(QARN_MSG_Handler procedure);

  // Test control: the length of the media queues created from now on (0
  // restores 1,024), so that a test fills one with few messages.
  static void SetQueueLengthForTesting(int32_t length);
  // Test control: how Init waits for the workers. Null members restore the
  // bus's QARN_MSG_GetState and QARN_Sleep.
  static void SetStartWaitForTesting(const MediaMsgStartWait& wait);

  // Creates "rtc_m_a" and "rtc_m_v" with their procedures and waits (at most
  // kMediaMsgStartPolls polls of kMediaMsgStartPollMs) for both workers. 0,
  // also when both already run; kMediaMsgSetupFailed when a queue or
  // procedure could not be set up; kMediaMsgStartTimeout when the workers did
  // not start in time. On either failure the queues this call created are
  // removed again, so a later call starts afresh. At start-up, before any
  // object can post.
  int32_t Init();
  // Ends each main queue: refuses new posts, lets the worker finish what is
  // queued up to the exit message, removes the procedure and the queue.
  // The exit message is never refused for a full queue. 0, or the failing
  // send's result (no memory: the queues then stay). Not from a media
  // queue's own thread.
  int32_t Finish();
  int32_t DataConfInit();
  int32_t AuxInit();
  // 0; 1 when the procedure could not be unregistered (the queue stays).
  int32_t DataConfUnInit();
  int32_t AuxUnInit();

  // 0, or 1 on a bus error.
  int32_t RegisterMainAudioMsgProc();
  int32_t RegisterMainVideoMsgProc();
  int32_t RegisterMainDataConfMsgProc(const char* queueName, QARN_MSG_Handler procedure);
  int32_t UnRegisterMainAudioMsgProc();
  int32_t UnRegisterMainVideoMsgProc();

  // Builds a media message and posts a copy to `recvQueue`; any thread. The
  // header word is kMediaMsgNoTargets or says how many counted references
  // lead the payload. The payload length counts only with a payload. 0 queued; -1 when the message
  // would be 10,241 bytes or more; 1 out of memory; otherwise the bus's code
  // (419200008 also while the queue is being removed). The caller's buffer is
  // free on return.
  int32_t MediaMsgAsynSend(uint32_t msgId, uint32_t headerWord, uint32_t param1, uint32_t param2,
                           uint32_t param3, const void* payload, uint32_t payloadLength,
                           const char* sendQueue, uint32_t sendId, const char* recvQueue,
                           uint32_t recvId, uint32_t spare,
                           MediaMsgLane lane = MediaMsgLane::kRequest);

  // Posts a message whose payload is `target` followed by `params`, holding a
  // reference on `target` until the handler's CMediaMsgTargetHold ends; when
  // the post is refused the reference is released before returning. Results
  // as MediaMsgAsynSend; 419200002 for a null target.
  int32_t MediaObjectMsgAsynSend(uint32_t msgId, uint32_t param1, uint32_t param2,
                                 uint32_t param3, IMediaMsgTarget* target, const void* params,
                                 uint32_t paramsLength, const char* queue, uint32_t recvId,
                                 MediaMsgLane lane = MediaMsgLane::kRequest);

  // The procedure of "rtc_m_v": ids up to 90 to the video procedure, larger
  // ids to the auxiliary and data procedure.
  static void ProcessQARNMsg(MsgBlock* block);
};

extern CMediaMsg g_MediaMsg;

// Posts of this thread that a queue refused (full, or no memory), on any
// lane; a queue being removed at shut-down does not count (the shut-down
// ends what the work was for). An application's call compares the count
// before and after its work (CMediaRefusalWatch), so that it never answers
// 0 for work that will not be done.
uint64_t MediaMsgRefusalsOnThisThread();

class CMediaRefusalWatch {
 public:
  CMediaRefusalWatch() : before_(MediaMsgRefusalsOnThisThread()) {}
  // Whether a post of this thread was refused since the watch began.
  bool Refused() const { return MediaMsgRefusalsOnThisThread() != before_; }

 private:
  uint64_t before_;
};

// Network work that only its latest record matters for (a rate decision
// derived from reports, a bit-rate notice, a key-frame request): at most one
// message per kind and key waits in the queue, and an offer that finds one
// waiting replaces the record it will carry out. A flood of reports then
// leaves one message per kind instead of one per report, and allocates
// nothing for the reports it merges. The poster owns one table for the
// kinds it coalesces (a few at a time: when every slot waits, an offer of
// a new kind posts uncoalesced, carrying its own record).
//
// Coalesced work is bounded (a slot each), so it is posted on the request
// lane and never shed: a decision a request set off (the receive rates of
// an update) must not be lost to ticks that filled the network's half.
// Work posted uncoalesced is unbounded and goes on the network lane.
//
// Threads: Offer and Refused from any thread; Take in the handler on the
// queue's thread. One lock guards the table, taken only by posts and
// handlers of coalesced kinds.
class CMediaLatestWork {
 public:
  static constexpr uint32_t kSlots = 8;
  static constexpr uint32_t kMaxRecord = 424;

  CMediaLatestWork() = default;
  CMediaLatestWork(const CMediaLatestWork&) = delete;
  CMediaLatestWork& operator=(const CMediaLatestWork&) = delete;

  enum class Offered {
    kMerged,      // a waiting message will carry this record out: post nothing
    kPostKept,    // post the message; a slot keeps the latest record for it
    kPostOwn,     // post it uncoalesced (no slot free, or too long a record)
  };
  // Keeps `record` as the latest of (msgId, key) and tells the caller what
  // to post.
  Offered Offer(uint32_t msgId, uint32_t key, const void* record, uint32_t length);
  // The lane for a post Offer asked for: the request lane for a kept kind
  // (bounded, never shed), the network lane for one posted uncoalesced.
  static MediaMsgLane LaneOf(Offered offered) {
    return offered == Offered::kPostKept ? MediaMsgLane::kRequest : MediaMsgLane::kNetwork;
  }
  // The post Offer asked for was refused: the next offer posts again.
  void Refused(uint32_t msgId, uint32_t key);
  // In the message's handler: copies the latest record of (msgId, key) and
  // lets the next offer post. False (nothing copied) when none waits: the
  // message was posted uncoalesced and carries its own record.
  bool Take(uint32_t msgId, uint32_t key, void* record, uint32_t capacity, uint32_t* length);
  // Offers that a waiting message took over (for tests and counters).
  uint64_t Merged() const { return merged_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    bool waiting = false;
    uint32_t msgId = 0;
    uint32_t key = 0;
    uint32_t length = 0;
    uint8_t record[kMaxRecord];
  };
  Slot* FindLocked(uint32_t msgId, uint32_t key);

  std::mutex lock_;
  Slot slots_[kSlots];
  std::atomic<uint64_t> merged_{0};
};

// 1 when the caller may do that queue's work in place: on the queue's
// worker thread and not inside one of the application's functions there;
// else 0, and the caller posts the work to the queue. A call the
// application makes from inside a delivery on the queue's thread (an event
// raised there) is thus carried out after the delivery and the message
// that raised it returned: the work may wait for other threads' deliveries
// (deleting an encoder waits for a decoder's frame in flight elsewhere),
// which the delivery in progress must not.
uint32_t IsRtcAudioMsgThread();
uint32_t IsRtcVideoMsgThread();
uint32_t IsDataConfMsgThread();
uint32_t IsAuxConfMsgThread();
// Messages waiting in "rtc_m_a" / "rtc_m_v".
uint32_t GetRtcAudioMsgRemain();
uint32_t GetRtcVideoMsgRemain();

// The bus's log callback: its levels 1, 3 and 4 become information, warning
// and error lines on "qel_media".
void QarnMsgLogCallback(int32_t type, const char* errText, const char* fileName, int32_t line,
                        const char* msgText);

#endif  // MEDIA_SESSION_MEDIA_MSG_H
