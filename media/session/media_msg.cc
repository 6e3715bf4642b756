#include "media/session/media_msg.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "media/common/media_call_out.h"
#include "media/common/media_lock.h"
#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

CMediaMsg g_MediaMsg;

namespace {

constexpr uint32_t kQueueReservedSize = 10485760;
constexpr int32_t kQueueMaxLen = 1024;
// The length the media queues are made with (tests shrink it).
std::atomic<int32_t> g_queueMaxLen{kQueueMaxLen};
constexpr uint32_t kQueueStateRunning = 2;
constexpr uint32_t kLastVideoMsgId = 90;
constexpr size_t kErrnoTextSize = 64;

// Posting and closing of one media queue. Senders hold the read side while
// they check `closing` and push, so once a closer has set `closing` under
// the write side and pushed the exit message, nothing can be queued behind
// it; the closer then waits until the worker has handled the exit message.
struct QueueGate {
  const char* name;
  uint32_t recvId;
  CRTCRWLock sendLock;
  bool closing = false;  // guarded by sendLock
  // Whether the hub's exit handler is registered on the queue, so that a
  // closer can wait for the exit message.
  std::atomic<bool> drainable{false};
  std::atomic<QARN_MSG_Handler> procedure{nullptr};
  std::atomic<MediaMsgDropHook> dropHook{nullptr};
  std::mutex exitLock;
  std::condition_variable exitHandled;
  uint64_t exitsSent = 0;     // guarded by exitLock
  uint64_t exitsHandled = 0;  // guarded by exitLock
};

enum GateIndex { kAudioGate = 0, kVideoGate, kDataConfGate, kAuxConfGate, kGateCount };

// Never destroyed: a timer or engine thread that outlives the layer (a
// session the application never deleted keeps its statistics timer) may
// still post while the process exits, and finds the gates closed rather
// than freed.
QueueGate* const g_gates = new QueueGate[kGateCount];
std::once_flag g_gatesNamed;

QueueGate* Gates() {
  std::call_once(g_gatesNamed, [] {
    g_gates[kAudioGate].name = kRtcAudioMsgQueue;
    g_gates[kAudioGate].recvId = kRtcAudioMsgRecvId;
    g_gates[kVideoGate].name = kRtcVideoMsgQueue;
    g_gates[kVideoGate].recvId = kRtcVideoMsgRecvId;
    g_gates[kDataConfGate].name = kDataConfMsgQueue;
    g_gates[kDataConfGate].recvId = kDataConfMsgRecvId;
    g_gates[kAuxConfGate].name = kAuxConfMsgQueue;
    g_gates[kAuxConfGate].recvId = kDataConfMsgRecvId;
  });
  return g_gates;
}

QueueGate* FindGate(const char* queueName) {
  if (queueName == nullptr) {
    return nullptr;
  }
  QueueGate* gates = Gates();
  for (int i = 0; i < kGateCount; ++i) {
    if (strcmp(gates[i].name, queueName) == 0) {
      return &gates[i];
    }
  }
  return nullptr;
}

std::atomic<QARN_MSG_Handler> g_audioProc{nullptr};
std::atomic<QARN_MSG_Handler> g_videoProc{nullptr};
std::atomic<QARN_MSG_Handler> g_dataProc{nullptr};
std::atomic<QARN_MSG_Handler> g_dataConfProc{nullptr};
std::atomic<QARN_MSG_Handler> g_auxConfProc{nullptr};
std::atomic<uint32_t (*)(const char*)> g_startState{nullptr};
std::atomic<int (*)(int32_t)> g_startSleep{nullptr};

void NoteExitHandled(QueueGate& gate) {
  MEDIA_LOG(kLogInfo, "MEDIA_MSG_EXIT_MEDIAMSG reached the end of %s", gate.name);
  std::lock_guard<std::mutex> hold(gate.exitLock);
  ++gate.exitsHandled;
  gate.exitHandled.notify_all();
}

void Forward(QARN_MSG_Handler procedure, MsgBlock* block, const MediaMsgView& view,
             const QueueGate& gate) {
  if (procedure == nullptr) {
    MEDIA_LOG(kLogError, "no procedure on %s, msg id(%u) dropped", gate.name, view.msgId);
    // Nobody else will give back what the message holds; the last one
    // deletes its object here, as a handler would.
    ReleaseMediaMsgTargets(view);
    const MediaMsgDropHook hook = gate.dropHook.load();
    if (hook != nullptr) hook(view);
    return;
  }
  procedure(block);
}

// The hub's handler of a queue whose messages all go to one procedure.
void ServeQueue(QueueGate& gate, MsgBlock* block) {
  MediaMsgView view;
  if (!ParseMediaMsg(block, &view)) {
    MEDIA_LOG(kLogError, "malformed media msg on %s", gate.name);
    return;
  }
  Forward(gate.procedure.load(), block, view, gate);
}

// Receives the exit message, which the hub sends to a receiver id of its
// own so that it arrives whatever procedures are registered.
void HubExitProc(MsgBlock* block) {
  QueueGate* gate = (block != nullptr) ? FindGate(block->recvTag) : nullptr;
  if (gate != nullptr) {
    NoteExitHandled(*gate);
  }
}

void AudioQueueProc(MsgBlock* block) { ServeQueue(Gates()[kAudioGate], block); }
void DataConfQueueProc(MsgBlock* block) { ServeQueue(Gates()[kDataConfGate], block); }
void AuxConfQueueProc(MsgBlock* block) { ServeQueue(Gates()[kAuxConfGate], block); }

QARN_MSG_Handler HubHandlerFor(const QueueGate* gate) {
  const QueueGate* gates = Gates();
  if (gate == &gates[kAudioGate]) {
    return AudioQueueProc;
  }
  if (gate == &gates[kVideoGate]) {
    return CMediaMsg::ProcessQARNMsg;
  }
  if (gate == &gates[kDataConfGate]) {
    return DataConfQueueProc;
  }
  return AuxConfQueueProc;
}

thread_local uint64_t t_refusals = 0;

// Builds the message from up to two payload pieces and posts it on `lane`
// (a QARN_MSG_LANE). The exit message of a closing queue passes the gate
// (`bypassGate`).
int32_t SendParts(uint32_t msgId, uint32_t headerWord, uint32_t param1, uint32_t param2,
                  uint32_t param3, const void* first, uint32_t firstLength, const void* second,
                  uint32_t secondLength, const char* sendQueue, uint32_t sendId,
                  const char* recvQueue, uint32_t recvId, uint32_t spare, bool bypassGate,
                  uint32_t lane) {
  if (first == nullptr) {
    firstLength = 0;
  }
  if (second == nullptr) {
    secondLength = 0;
  }
  const uint64_t payloadLength = static_cast<uint64_t>(firstLength) + secondLength;
  const uint64_t size = payloadLength + MediaMsgSize(0);
  if (size >= kMediaMsgSizeLimit) {
    MEDIA_LOG(kLogError, "msg size err(%u too large)",
              size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size));
    ++t_refusals;
    return kMediaMsgTooLarge;
  }
  uint8_t* message = new (std::nothrow) uint8_t[size];
  if (message == nullptr) {
    MEDIA_LOG(kLogError, "mediaNew fail!! size(%d)", static_cast<int32_t>(size));
    ++t_refusals;
    return kMediaMsgNoMemory;
  }
  memset(message, 0, size);
  MediaMsgHead head = {};
  head.ulMsgID = msgId;
  head.headerWord = headerWord;
  const uint32_t values[3] = {param1, param2, param3};
  for (uint32_t i = 0; i < 3; ++i) {
    head.params[i].tag = i + 1;
    head.params[i].length = 4;
    head.params[i].value = values[i];
  }
  head.payloadTag = 4;
  head.payloadLength = static_cast<uint32_t>(payloadLength);
  memcpy(message, &head, sizeof(head));
  uint8_t* payload = message + sizeof(head);
  const size_t room = size - sizeof(head);
  if (firstLength != 0) {
    CheckSafeFuncRet("CMediaMsg::MediaMsgAsynSend", "memcpy_s",
                     memcpy_s(payload, room, first, firstLength), 0);
  }
  if (secondLength != 0) {
    CheckSafeFuncRet("CMediaMsg::MediaMsgAsynSend", "memcpy_s",
                     memcpy_s(payload + firstLength, room - firstLength, second, secondLength),
                     0);
  }

  const uint32_t seqId = QARN_MSG_GetSeqId();
  MEDIA_LOG(kLogDebug,
            "QARN_MSG_AsynSend seqId: [%u], ulMsgID = 0x%08x[%u], ulParam123 = [%u, %u, %u], "
            "from [%s] to [%s], from id [%u] to [%u], size: [%u]",
            seqId, msgId, msgId, param1, param2, param3, sendQueue != nullptr ? sendQueue : "",
            recvQueue != nullptr ? recvQueue : "", sendId, recvId, static_cast<uint32_t>(size));

  uint32_t ret = 0;
  QueueGate* gate = bypassGate ? nullptr : FindGate(recvQueue);
  if (gate != nullptr) {
    gate->sendLock.ReadLock();
  }
  if (gate != nullptr && gate->closing) {
    // The queue is being removed: refuse visibly rather than let the bus
    // drop the message with the queue.
    ret = QARN_ERR_MSG_NOAPPNAME;
  } else {
    (void)spare;
    ret = QARN_MSG_AsynSendLane(message, static_cast<uint32_t>(size), sendQueue, sendId,
                                recvQueue, recvId, lane, seqId);
  }
  if (gate != nullptr) {
    gate->sendLock.ReadUnlock();
  }
  if (ret != 0 && ret != QARN_ERR_MSG_NOAPPNAME) {
    ++t_refusals;
  }
  if (ret != 0) {
    const int err = QARN_GetErrno();
    char errText[kErrnoTextSize] = {0};
    QARN_StrError(errText, sizeof(errText), err);
    MEDIA_LOG(kLogError, "seqId: (%u), ret(%08x) system errno is %d: %s", seqId, ret, err,
              errText);
  }
  delete[] message;
  return static_cast<int32_t>(ret);
}

// Stops posts to the queue, sends the exit message behind everything
// queued and waits until the worker has handled it. 0 or the send's result
// (the queue then accepts posts again).
int32_t DrainQueue(QueueGate& gate) {
  uint64_t target = 0;
  gate.sendLock.WriteLock();
  gate.closing = true;
  // Never refused for a full queue: it is the last message, and whatever
  // filled the queue must not keep the layer from shutting down.
  const int32_t ret = SendParts(MEDIA_MSG_EXIT_MEDIAMSG, 0, 0, 0, 0, nullptr, 0, nullptr, 0,
                                gate.name, kMediaMsgHubRecvId, gate.name, kMediaMsgHubRecvId,
                                kMediaMsgSpare, true, QARN_MSG_LANE_ALWAYS);
  if (ret != 0) {
    gate.closing = false;
  } else {
    std::lock_guard<std::mutex> hold(gate.exitLock);
    target = ++gate.exitsSent;
  }
  gate.sendLock.WriteUnlock();
  if (ret != 0) {
    return ret;
  }
  // Waiting on the queue's own worker would never end; the bus refuses to
  // remove a queue from its own worker anyway.
  if (gate.drainable.load() && QARN_MSG_IsCurrentThread(gate.name) == 0) {
    std::unique_lock<std::mutex> hold(gate.exitLock);
    gate.exitHandled.wait(hold, [&] { return gate.exitsHandled >= target; });
  }
  return 0;
}

// A queue was (re)created: it accepts posts, no exit message is pending, and
// the hub's exit handler is registered.
void OpenGate(QueueGate& gate) {
  const uint32_t ret = QARN_MSG_RegisterMIDByName(gate.name, kMediaMsgHubRecvId, HubExitProc);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "register exit handler of %s err. ret(%u)", gate.name, ret);
  }
  gate.drainable.store(ret == 0);
  gate.sendLock.WriteLock();
  gate.closing = false;
  gate.sendLock.WriteUnlock();
  std::lock_guard<std::mutex> hold(gate.exitLock);
  gate.exitsSent = 0;
  gate.exitsHandled = 0;
}

// Takes down a main queue that start-up created but could not complete:
// posts are refused from now on, the procedures go, and the queue with its
// worker. Nothing is drained: a worker that never started would never
// handle an exit message, and start-up runs before any object posts.
void AbandonQueue(QueueGate& gate) {
  gate.sendLock.WriteLock();
  gate.closing = true;
  gate.sendLock.WriteUnlock();
  gate.drainable.store(false);
  QARN_MSG_UnRegMIDByName(gate.name, gate.recvId);
  QARN_MSG_UnRegMIDByName(gate.name, kMediaMsgHubRecvId);
  const uint32_t ret = QARN_MSG_Destroy(gate.name);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "QARN_MSG_Destroy %s err. ret(%u)", gate.name, ret);
  }
}

// Polls until both main queues' workers run: false when they did not
// within the limit.
bool WaitForMainWorkers() {
  uint32_t (*state)(const char*) = g_startState.load();
  int (*sleepFor)(int32_t) = g_startSleep.load();
  if (state == nullptr) {
    state = QARN_MSG_GetState;
  }
  if (sleepFor == nullptr) {
    sleepFor = QARN_Sleep;
  }
  uint32_t count = 0;
  while (state(kRtcAudioMsgQueue) != kQueueStateRunning ||
         state(kRtcVideoMsgQueue) != kQueueStateRunning) {
    if (count >= kMediaMsgStartPolls) {
      return false;
    }
    ++count;
    sleepFor(kMediaMsgStartPollMs);
  }
  MEDIA_LOG(kLogInfo, "wait media main msg init finish count: %u", count);
  return true;
}

// A removal was given up: the queue accepts posts again.
void ReopenGate(QueueGate& gate) {
  gate.sendLock.WriteLock();
  gate.closing = false;
  gate.sendLock.WriteUnlock();
}

// Creates a data-conference or auxiliary queue with its procedure.
int32_t InitSideQueue(CMediaMsg& hub, const char* queueName, QARN_MSG_Handler procedure) {
  if (QARN_MSG_GetState(queueName) == kQueueStateRunning) {
    return 0;
  }
  const uint32_t ret = QARN_MSG_Init(queueName, kQueueReservedSize, g_queueMaxLen.load());
  if (ret == QARN_ERR_MSG_TAG_ALREADY_EXIST) {
    // Created by an earlier call whose worker has not started yet.
    return 0;
  }
  if (ret != 0) {
    MEDIA_LOG(kLogError, "QARN_MSG_Init err. ret(%u)", ret);
    return kMediaMsgSetupFailed;
  }
  MEDIA_LOG(kLogInfo, "QARN_MSG_Init ok");
  OpenGate(*FindGate(queueName));
  if (hub.RegisterMainDataConfMsgProc(queueName, procedure) != 0) {
    MEDIA_LOG(kLogError, "RegisterMsgProc err. ret(%d)", 1);
    QARN_MSG_Destroy(queueName);
    return kMediaMsgSetupFailed;
  }
  MEDIA_LOG(kLogInfo, "RegisterMsgProc ok");
  return 0;
}

int32_t UnInitSideQueue(const char* queueName) {
  QueueGate& gate = *FindGate(queueName);
  if (QARN_MSG_GetState(queueName) == kQueueStateRunning) {
    DrainQueue(gate);
  }
  const uint32_t ret = QARN_MSG_UnRegMIDByName(queueName, kDataConfMsgRecvId);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "QARN_MSG_UnRegMIDByName err(Data) ret(%d)", static_cast<int32_t>(ret));
    ReopenGate(gate);
    return 1;
  }
  MEDIA_LOG(kLogInfo, "QARN_MSG_UnRegMIDByName ok(Data)");
  QARN_MSG_Destroy(queueName);
  MEDIA_LOG(kLogInfo, "Leave");
  return 0;
}

int32_t UnRegisterGate(QueueGate& gate, const char* errText, const char* okText) {
  const uint32_t ret = QARN_MSG_UnRegMIDByName(gate.name, gate.recvId);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "%s ret(%d)", errText, static_cast<int32_t>(ret));
    return 1;
  }
  MEDIA_LOG(kLogInfo, "%s", okText);
  return 0;
}

}  // namespace

bool ParseMediaMsg(const MsgBlock* block, MediaMsgView* out) {
  if (block == nullptr || out == nullptr || block->length < MediaMsgSize(0)) {
    return false;
  }
  const uint8_t* bytes = MsgBlockPayload(const_cast<MsgBlock*>(block));
  MediaMsgHead head;
  memcpy(&head, bytes, sizeof(head));
  if (head.payloadLength > block->length - MediaMsgSize(0)) {
    return false;
  }
  out->msgId = head.ulMsgID;
  out->headerWord = head.headerWord;
  out->param1 = head.params[0].value;
  out->param2 = head.params[1].value;
  out->param3 = head.params[2].value;
  out->payloadLength = head.payloadLength;
  out->payload = head.payloadLength != 0 ? bytes + sizeof(head) : nullptr;
  return true;
}

void SetMediaMsgDropHook(const char* queueName, MediaMsgDropHook hook) {
  QueueGate* gate = FindGate(queueName);
  if (gate != nullptr) gate->dropHook.store(hook);
}

void ReleaseMediaMsgTargets(const MediaMsgView& view) {
  const uint32_t count =
      view.headerWord < kMediaMsgTwoTargets ? view.headerWord : kMediaMsgTwoTargets;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = i * static_cast<uint32_t>(sizeof(IMediaMsgTarget*));
    if (view.payload == nullptr || view.payloadLength < at + sizeof(IMediaMsgTarget*)) {
      return;
    }
    IMediaMsgTarget* target = nullptr;
    memcpy(&target, view.payload + at, sizeof(target));
    if (target != nullptr) {
      target->ReleaseMsgRef();
    }
  }
}

CMediaMsgTargetHold::CMediaMsgTargetHold(const MediaMsgView& view) {
  if (view.payload == nullptr || view.payloadLength < sizeof(IMediaMsgTarget*)) {
    return;
  }
  memcpy(&target_, view.payload, sizeof(target_));
  paramsLength_ = view.payloadLength - static_cast<uint32_t>(sizeof(target_));
  params_ = paramsLength_ != 0 ? view.payload + sizeof(target_) : nullptr;
}

CMediaMsgTargetHold::~CMediaMsgTargetHold() {
  if (target_ != nullptr) {
    target_->ReleaseMsgRef();
  }
}

CMediaMsg::~CMediaMsg() = default;

void CMediaMsg::SetMsgProcs(const MediaMsgProcs& procs) {
  g_audioProc.store(procs.audio);
  g_videoProc.store(procs.video);
  g_dataProc.store(procs.data);
  g_dataConfProc.store(procs.dataConf);
  g_auxConfProc.store(procs.auxConf);
  Gates()[kAudioGate].procedure.store(procs.audio);
}

void CMediaMsg::SetDataConfProcIfUnset(QARN_MSG_Handler procedure) {
  QARN_MSG_Handler none = nullptr;
  g_dataConfProc.compare_exchange_strong(none, procedure);
}

void CMediaMsg::SetQueueLengthForTesting(int32_t length) {
  g_queueMaxLen.store(length > 0 ? length : kQueueMaxLen);
}

void CMediaMsg::SetStartWaitForTesting(const MediaMsgStartWait& wait) {
  g_startState.store(wait.queueState);
  g_startSleep.store(wait.sleepMs);
}

int32_t CMediaMsg::Init() {
  if (QARN_MSG_GetState(kRtcAudioMsgQueue) == kQueueStateRunning &&
      QARN_MSG_GetState(kRtcVideoMsgQueue) == kQueueStateRunning) {
    return 0;
  }
  if (QARN_MSG_SetLogCallback(QarnMsgLogCallback) != 0) {
    MEDIA_LOG(kLogInfo, "set qarn log callback error");
  }
  QueueGate* gates = Gates();
  uint32_t ret = QARN_MSG_Init(kRtcAudioMsgQueue, kQueueReservedSize, g_queueMaxLen.load());
  if (ret != 0) {
    MEDIA_LOG(kLogError, "QARN_MSG_Init err. ret(%u)", ret);
    return kMediaMsgSetupFailed;
  }
  MEDIA_LOG(kLogInfo, "QARN_MSG_Init ok");
  OpenGate(gates[kAudioGate]);
  if (RegisterMainAudioMsgProc() != 0) {
    MEDIA_LOG(kLogError, "RegisterMsgProc err. ret(%d)", 1);
    AbandonQueue(gates[kAudioGate]);
    return kMediaMsgSetupFailed;
  }
  MEDIA_LOG(kLogInfo, "RegisterMsgProc ok");

  // From here a failure also takes the audio queue down: half a hub would
  // answer the next Init with success without a video queue.
  ret = QARN_MSG_Init(kRtcVideoMsgQueue, kQueueReservedSize, g_queueMaxLen.load());
  if (ret != 0) {
    MEDIA_LOG(kLogError, "QARN_MSG_Init err:%u", ret);
    AbandonQueue(gates[kAudioGate]);
    return kMediaMsgSetupFailed;
  }
  MEDIA_LOG(kLogInfo, "QARN_MSG_Init ok");
  OpenGate(gates[kVideoGate]);
  if (RegisterMainVideoMsgProc() != 0) {
    MEDIA_LOG(kLogError, "RegisterMainVideoMsgProc err. ret(%d)", 1);
    AbandonQueue(gates[kVideoGate]);
    AbandonQueue(gates[kAudioGate]);
    return kMediaMsgSetupFailed;
  }
  MEDIA_LOG(kLogInfo, "RegisterMainVideoMsgProc ok");

  if (!WaitForMainWorkers()) {
    MEDIA_LOG(kLogError, "media msg thread init extra 5s!");
    AbandonQueue(gates[kVideoGate]);
    AbandonQueue(gates[kAudioGate]);
    return kMediaMsgStartTimeout;
  }
  return 0;
}

int32_t CMediaMsg::Finish() {
  QueueGate* gates = Gates();
  int32_t ret = DrainQueue(gates[kAudioGate]);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "MediaMsgAsynSend MEDIA_MSG_EXIT_MEDIAMSG failed. ret(%d)", ret);
    return ret;
  }
  UnRegisterMainAudioMsgProc();
  QARN_MSG_Destroy(kRtcAudioMsgQueue);

  ret = DrainQueue(gates[kVideoGate]);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "MediaMsgAsynSend MEDIA_MSG_EXIT_MEDIAMSG failed. ret(%d)", ret);
    return ret;
  }
  UnRegisterMainVideoMsgProc();
  QARN_MSG_Destroy(kRtcVideoMsgQueue);
  MEDIA_LOG(kLogInfo, "Leave");
  return 0;
}

int32_t CMediaMsg::DataConfInit() {
  return InitSideQueue(*this, kDataConfMsgQueue, g_dataConfProc.load());
}

int32_t CMediaMsg::AuxInit() { return InitSideQueue(*this, kAuxConfMsgQueue, g_auxConfProc.load()); }

int32_t CMediaMsg::DataConfUnInit() { return UnInitSideQueue(kDataConfMsgQueue); }

int32_t CMediaMsg::AuxUnInit() { return UnInitSideQueue(kAuxConfMsgQueue); }

int32_t CMediaMsg::RegisterMainAudioMsgProc() {
  QueueGate& gate = Gates()[kAudioGate];
  const uint32_t ret = QARN_MSG_RegisterMIDByName(gate.name, gate.recvId, AudioQueueProc);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "QARN_MSG_RegisterMIDByName err(audio) ret(%d)",
              static_cast<int32_t>(ret));
    return 1;
  }
  return 0;
}

int32_t CMediaMsg::RegisterMainVideoMsgProc() {
  QueueGate& gate = Gates()[kVideoGate];
  const uint32_t ret = QARN_MSG_RegisterMIDByName(gate.name, gate.recvId, ProcessQARNMsg);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "QARN_MSG_RegisterMIDByName err(video) ret(%d)",
              static_cast<int32_t>(ret));
    return 1;
  }
  MEDIA_LOG(kLogInfo, "QARN_MSG_RegisterMIDByName ok(video)");
  return 0;
}

int32_t CMediaMsg::RegisterMainDataConfMsgProc(const char* queueName, QARN_MSG_Handler procedure) {
  QueueGate* gate = FindGate(queueName);
  uint32_t ret = 0;
  if (gate != nullptr && gate->recvId == kDataConfMsgRecvId) {
    // The hub serves the queue itself so that it can drain it on removal.
    gate->procedure.store(procedure);
    ret = QARN_MSG_RegisterMIDByName(queueName, kDataConfMsgRecvId, HubHandlerFor(gate));
  } else {
    ret = QARN_MSG_RegisterMIDByName(queueName, kDataConfMsgRecvId, procedure);
  }
  if (ret != 0) {
    MEDIA_LOG(kLogError, "QARN_MSG_RegisterMIDByName err(dataconf) ret(%d)",
              static_cast<int32_t>(ret));
    return 1;
  }
  return 0;
}

int32_t CMediaMsg::UnRegisterMainAudioMsgProc() {
  return UnRegisterGate(Gates()[kAudioGate], "QARN_MSG_UnRegMIDByName err(audio)",
                        "QARN_MSG_UnRegMIDByName ok(audio)");
}

int32_t CMediaMsg::UnRegisterMainVideoMsgProc() {
  return UnRegisterGate(Gates()[kVideoGate], "QARN_MSG_UnRegMIDByName err(Video)",
                        "QARN_MSG_UnRegMIDByName ok(Video)");
}

int32_t CMediaMsg::MediaMsgAsynSend(uint32_t msgId, uint32_t headerWord, uint32_t param1,
                                    uint32_t param2, uint32_t param3, const void* payload,
                                    uint32_t payloadLength, const char* sendQueue,
                                    uint32_t sendId, const char* recvQueue, uint32_t recvId,
                                    uint32_t spare, MediaMsgLane lane) {
  return SendParts(msgId, headerWord, param1, param2, param3, payload, payloadLength, nullptr, 0,
                   sendQueue, sendId, recvQueue, recvId, spare, false,
                   static_cast<uint32_t>(lane));
}

int32_t CMediaMsg::MediaObjectMsgAsynSend(uint32_t msgId, uint32_t param1, uint32_t param2,
                                          uint32_t param3, IMediaMsgTarget* target,
                                          const void* params, uint32_t paramsLength,
                                          const char* queue, uint32_t recvId,
                                          MediaMsgLane lane) {
  if (target == nullptr) {
    MEDIA_LOG(kLogError, "msg id(%u) without target", msgId);
    return static_cast<int32_t>(QARN_ERR_MSG_NULLPTR);
  }
  target->AddMsgRef();
  const int32_t ret =
      SendParts(msgId, kMediaMsgOneTarget, param1, param2, param3, &target, sizeof(target), params,
                paramsLength, queue, 0, queue, recvId, kMediaMsgSpare, false,
                static_cast<uint32_t>(lane));
  if (ret != 0) {
    target->ReleaseMsgRef();
  }
  return ret;
}

void CMediaMsg::ProcessQARNMsg(MsgBlock* block) {
  MediaMsgView view;
  if (block == nullptr || !ParseMediaMsg(block, &view)) {
    MEDIA_LOG(kLogError, "ProcessQARNMsg input para error!");
    return;
  }
  if (view.msgId <= kLastVideoMsgId) {
    Forward(g_videoProc.load(), block, view, Gates()[kVideoGate]);
  } else {
    Forward(g_dataProc.load(), block, view, Gates()[kVideoGate]);
  }
}

namespace {

uint32_t DoesQueueWorkHere(const char* queue) {
  return QARN_MSG_IsCurrentThread(queue) != 0 && !MediaInsideApplicationCall() ? 1u : 0u;
}

}  // namespace

uint64_t MediaMsgRefusalsOnThisThread() { return t_refusals; }

CMediaLatestWork::Slot* CMediaLatestWork::FindLocked(uint32_t msgId, uint32_t key) {
  for (Slot& slot : slots_) {
    if (slot.waiting && slot.msgId == msgId && slot.key == key) {
      return &slot;
    }
  }
  return nullptr;
}

CMediaLatestWork::Offered CMediaLatestWork::Offer(uint32_t msgId, uint32_t key, const void* record,
                                                  uint32_t length) {
  if (length > kMaxRecord || (record == nullptr && length != 0)) {
    return Offered::kPostOwn;
  }
  std::lock_guard<std::mutex> hold(lock_);
  Slot* slot = FindLocked(msgId, key);
  const Offered offered = slot == nullptr ? Offered::kPostKept : Offered::kMerged;
  if (slot == nullptr) {
    for (Slot& free : slots_) {
      if (!free.waiting) {
        slot = &free;
        break;
      }
    }
    if (slot == nullptr) {
      // Every slot waits: this kind goes uncoalesced, with its own record.
      return Offered::kPostOwn;
    }
    slot->waiting = true;
    slot->msgId = msgId;
    slot->key = key;
  } else {
    merged_.fetch_add(1, std::memory_order_relaxed);
  }
  if (length != 0) {
    memcpy(slot->record, record, length);
  }
  slot->length = length;
  return offered;
}

void CMediaLatestWork::Refused(uint32_t msgId, uint32_t key) {
  std::lock_guard<std::mutex> hold(lock_);
  Slot* slot = FindLocked(msgId, key);
  if (slot != nullptr) {
    slot->waiting = false;
  }
}

bool CMediaLatestWork::Take(uint32_t msgId, uint32_t key, void* record, uint32_t capacity,
                            uint32_t* length) {
  std::lock_guard<std::mutex> hold(lock_);
  Slot* slot = FindLocked(msgId, key);
  if (slot == nullptr) {
    return false;
  }
  slot->waiting = false;
  if (slot->length > capacity || (record == nullptr && slot->length != 0)) {
    return false;
  }
  if (slot->length != 0) {
    memcpy(record, slot->record, slot->length);
  }
  if (length != nullptr) {
    *length = slot->length;
  }
  return true;
}

uint32_t IsRtcAudioMsgThread() { return DoesQueueWorkHere(kRtcAudioMsgQueue); }
uint32_t IsRtcVideoMsgThread() { return DoesQueueWorkHere(kRtcVideoMsgQueue); }
uint32_t IsDataConfMsgThread() { return DoesQueueWorkHere(kDataConfMsgQueue); }
uint32_t IsAuxConfMsgThread() { return DoesQueueWorkHere(kAuxConfMsgQueue); }
uint32_t GetRtcAudioMsgRemain() { return QARN_MSG_GetQueueSize(kRtcAudioMsgQueue); }
uint32_t GetRtcVideoMsgRemain() { return QARN_MSG_GetQueueSize(kRtcVideoMsgQueue); }

void QarnMsgLogCallback(int32_t type, const char* errText, const char* fileName, int32_t line,
                        const char* msgText) {
  const char* err = errText != nullptr ? errText : "";
  const char* file = fileName != nullptr ? fileName : "";
  const char* msg = msgText != nullptr ? msgText : "";
  switch (type) {
    case 3:
      MEDIA_LOG(kLogWarning, "qarn warn, errno:%s, file: %s, line:%d, msg:%s", err, file, line,
                msg);
      break;
    case 4:
      MEDIA_LOG(kLogError, "qarn error, errno:%s, file: %s, line:%d, msg:%s", err, file, line,
                msg);
      break;
    default:
      MEDIA_LOG(kLogInfo, "qarn info, errno:%s, file: %s, line:%d, msg:%s", err, file, line, msg);
      break;
  }
}
