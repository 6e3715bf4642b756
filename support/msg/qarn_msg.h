// The message bus: named queues of tagged messages, each served by a worker
// thread of its own. A sender copies its payload into a message block that is
// appended to the queue named by the receiving tag; the queue's worker calls
// the handler registered for the block's receiving message id. The media
// layer carries its state changes this way ("rtc_m_a", "rtc_m_v", ...).
//
// The bus writes no log of its own: every report goes to the log callback the
// media layer installs (QARN_MSG_SetLogCallback), at levels 1 information,
// 3 warning and 4 error. Every function may be called from any thread.
//
// Neighbours: msg_process.h is one queue with its worker, msg_manager.h the
// process-wide registry behind the QARN_MSG_ functions below.
#ifndef SUPPORT_MSG_QARN_MSG_H
#define SUPPORT_MSG_QARN_MSG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results of the bus (unsigned 32-bit; 0 is success). Codes without a
// producing operation are kept for their names in the diagnostic reports.
enum QARN_ERR_MSG {
  QARN_ERR_MSG_NOMEM = 419200001,          // a block or queue cannot be allocated
  QARN_ERR_MSG_NULLPTR = 419200002,        // null payload, zero length or null tag
  QARN_ERR_MSG_INVAL = 419200003,
  QARN_ERR_MSG_BADRECV = 419200004,
  QARN_ERR_MSG_TIMEOUT = 419200005,
  QARN_ERR_MSG_NOINIT = 419200006,
  QARN_ERR_MSG_NODESTR = 419200007,        // a queue destroyed from its own worker
  QARN_ERR_MSG_NOAPPNAME = 419200008,      // no queue under the tag
  QARN_ERR_MSG_REHANDLE = 419200009,
  QARN_ERR_MSG_TRACE = 419200010,          // slow handler, overwritten handler
  QARN_ERR_MSG_SENDERR = 419200011,
  QARN_ERR_MSG_BADFUNC = 419200012,
  QARN_ERR_MSG_NOTIFY = 419200013,
  QARN_ERR_MSG_NOTFIND = 419200014,
  QARN_ERR_MSG_NOMSG = 419200015,          // the worker was handed a null block
  QARN_ERR_MSG_NOTFINDMID = 419200016,     // no handler for the receiving id
  QARN_ERR_MSG_TAG_NOT_EXIST = 419200017,
  QARN_ERR_MSG_QUEUE_FULL = 419200018,     // the queue holds its maximum
  QARN_ERR_MSG_TAG_ALREADY_EXIST = 419200019,
  QARN_ERR_MSG_UNKOWN = 419200020,
};

// Length of the tag fields inside a block, terminator included.
#define QARN_MSG_TAG_LEN 32

// Header of a queued message; the payload of `length` bytes follows it
// directly in the same allocation (MsgBlockPayload).
typedef struct MsgBlock {
  uint32_t flag;                       // 0 for every block the bus builds
  uint32_t seqId;                      // the sender's sequence id
  uint32_t appMsgid;                   // first four payload bytes, host order
  char sendTag[QARN_MSG_TAG_LEN];      // sending queue's tag, terminated
  uint32_t sendMid;                    // sender's message id
  char recvTag[QARN_MSG_TAG_LEN];      // receiving queue's tag, terminated
  uint32_t recvMid;                    // selects the handler
  uint32_t length;                     // payload bytes behind the header
} MsgBlock;

#ifdef __cplusplus
static_assert(sizeof(MsgBlock) == 88, "the message header is 88 bytes");
#endif

static inline uint8_t* MsgBlockPayload(MsgBlock* block) { return (uint8_t*)(block + 1); }

// A message handler. The block is valid during the call only; it runs on the
// queue's worker thread with no lock of the bus held, so it may send
// messages (also to its own queue) and register or remove handlers.
typedef void (*QARN_MSG_Handler)(MsgBlock* block);

// The bus's log path: level (1 information, 3 warning, 4 error), the code's
// name (or the code in decimal), the reporting source file's base name, its
// line and the message text. Texts are valid during the call only.
typedef void (*QARN_MSG_LogCallback)(int32_t level, const char* errText, const char* fileName,
                                     int32_t line, const char* msgText);
// Statistics path: (event number, code). The bus's own reports carry event 0
// and so never reach it.
typedef void (*QARN_MSG_DotDataCallback)(uint32_t event, uint32_t code);

// Creates the queue `tagName` (its worker thread carries the name) holding at
// most `maxQueueLen` blocks. `reserved` is ignored. 0; 419200019 when the tag
// exists (the existing queue is untouched); 419200002 for a null tag;
// 419200001 when the queue or its thread cannot be made. The worker may still
// be starting on return: QARN_MSG_GetState gives 2 once it runs.
uint32_t QARN_MSG_Init(const char* tagName, uint32_t reserved, int32_t maxQueueLen);

// Removes the queue, stops its worker and waits for it to end; blocks still
// queued are released unhandled. 0; 419200008 for an unknown tag; 419200007
// when called on the queue's own worker thread (the queue is left running);
// 419200002 for a null tag.
uint32_t QARN_MSG_Destroy(const char* tagName);

// Registers `handler` for receiving id `mid` on the queue, replacing (and
// reporting) an earlier handler for the id. 0; 419200008 unknown tag;
// 419200002 null tag.
uint32_t QARN_MSG_RegisterMIDByName(const char* tagName, uint32_t mid, QARN_MSG_Handler handler);

// Removes the handler of `mid`. 0; 419200008 unknown tag; 419200016 when the
// id has no handler; 419200002 null tag.
uint32_t QARN_MSG_UnRegMIDByName(const char* tagName, uint32_t mid);

// The queue's state: 1 created or stopping, 2 running; 419200008 for an
// unknown tag; 419200002 for a null tag.
uint32_t QARN_MSG_GetState(const char* tagName);

// 1 when the caller runs on the queue's worker thread; 0 otherwise, for an
// unknown or null tag, and before the worker has started.
uint32_t QARN_MSG_IsCurrentThread(const char* tagName);

// Blocks waiting in the queue; 0 for an unknown or null tag.
uint32_t QARN_MSG_GetQueueSize(const char* tagName);

// A new sequence id: successive ids of one thread differ by one; ids of
// different threads are spread apart.
uint32_t QARN_MSG_GetSeqId(void);

// How much of the receiving queue a block may take. A queue holds its
// senders' requests, which must never be lost to work that arrives without
// limit (what received packets set off), so such work gets a share of the
// queue only and is refused first.
typedef enum QARN_MSG_LANE {
  // A request: refused once the queue holds its maximum.
  QARN_MSG_LANE_REQUEST = 0,
  // Work the sender can do without (it comes again or its latest value is
  // kept elsewhere): refused once the queue holds half its maximum, so that
  // the other half stays for requests.
  QARN_MSG_LANE_SHED = 1,
  // Never refused for the queue's length: for a message of which at most a
  // few can wait (a closer's last message), which must not fail because
  // the queue is busy.
  QARN_MSG_LANE_ALWAYS = 2,
} QARN_MSG_LANE;

// Copies `length` bytes of `payload` into a new block and appends it to the
// queue `recvTag`; never waits for a handler. `reserved` is ignored. 0 when
// queued; 419200002 for a null payload, zero length or null tag; 419200001
// when the block cannot be allocated; 419200008 when no queue has the tag
// (reported); 419200018 when the queue is full (every 100th refusal of the
// process reported). A refused block is released; nothing stays half-sent.
// Tags of 32 characters or more do not fit the block's fields: the field is
// left empty and a level-4 report names the failure, but the block is still
// delivered to the queue named by the whole receiving tag.
uint32_t QARN_MSG_AsynSend(const void* payload, uint32_t length, const char* sendTag,
                           uint32_t sendMid, const char* recvTag, uint32_t recvMid,
                           uint32_t reserved, uint32_t seqId);
// QARN_MSG_AsynSend with the block's lane (QARN_MSG_LANE; QARN_MSG_AsynSend
// sends on QARN_MSG_LANE_REQUEST): 419200018 when the queue holds what the
// lane allows; an unknown lane is a request's.
uint32_t QARN_MSG_AsynSendLane(const void* payload, uint32_t length, const char* sendTag,
                               uint32_t sendMid, const char* recvTag, uint32_t recvMid,
                               uint32_t lane, uint32_t seqId);

// Installs the log callback (null removes it). 0.
uint32_t QARN_MSG_SetLogCallback(QARN_MSG_LogCallback callback);
// Installs the statistics callback (null removes it). 0.
uint32_t QARN_MSG_SetDotDataCallback(QARN_MSG_DotDataCallback callback);

// Hands one report to the installed callbacks: the log callback gets the
// level, the code's name, the base name of `file` (empty for null), the line
// and `text`; a non-zero `event` also goes to the statistics callback.
void QARN_MSG_ReportError(int32_t level, uint32_t code, const char* file, int32_t line,
                          const char* text, uint32_t event);

// The name of a bus code ("QARN_ERR_MSG_QUEUE_FULL"), or null when the code
// has none.
const char* QARN_MSG_ErrorName(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif  // SUPPORT_MSG_QARN_MSG_H
