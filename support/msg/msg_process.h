// One named queue of the message bus with its worker thread and handler
// table. Any thread pushes blocks; only the worker pops them and calls the
// handler registered for each block's receiving id, one block at a time in
// arrival order. MsgManager (msg_manager.h) owns the queues and builds the
// blocks; the flat QARN_MSG_ interface is in qarn_msg.h.
//
// A queued block lives in a MsgNode: a link word the queue uses, then the
// 88-byte MsgBlock header, then the payload, all in one allocation, so
// queueing costs no allocation beyond the block itself.
#ifndef SUPPORT_MSG_MSG_PROCESS_H
#define SUPPORT_MSG_MSG_PROCESS_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/step_clock.h"
#include "support/msg/qarn_msg.h"

// A block as the bus holds it; `block` is what handlers see.
struct MsgNode {
  MsgNode* next;
  MsgBlock block;
};

struct MsgNodeDeleter {
  void operator()(MsgNode* node) const;
};
using MsgNodePtr = std::unique_ptr<MsgNode, MsgNodeDeleter>;

// Allocates a zeroed node with room for `length` payload bytes, or null.
MsgNodePtr MsgNodeAllocate(uint32_t length);

class MsgProcess {
 public:
  // Queue states as QARN_MSG_GetState reports them.
  static constexpr int32_t kStateCreated = 1;  // created or stopping
  static constexpr int32_t kStateRunning = 2;
  // A handler running longer than this (strictly) is reported.
  static constexpr uint64_t kSlowHandlerMs = 3000;
  // The worker re-tests its state at least this often while idle.
  static constexpr int kIdleWaitMs = 500;

  // An empty queue in state 1. `clock`, read in milliseconds around each
  // handler call, times the handlers (null: the date, Clock::Wall(); tests
  // pass a ManualClock that outlives the queue).
  MsgProcess(const std::string& tagName, int32_t maxQueueLen,
             platform::os::Clock* clock = nullptr);
  // Stops the worker if it still runs and releases the queued blocks.
  ~MsgProcess();
  MsgProcess(const MsgProcess&) = delete;
  MsgProcess& operator=(const MsgProcess&) = delete;

  // Starts the worker thread. 0, or the thread creation's error.
  int Start();
  // Ends the worker and waits for it; blocks still queued stay unhandled.
  // 0; QARN_ERR_MSG_NODESTR when called on the worker itself (which could
  // never be joined from there; nothing changes).
  uint32_t Stop();

  // Adds or replaces (reporting the overwrite) the handler of `mid`. 0.
  uint32_t RegisterMid(uint32_t mid, QARN_MSG_Handler handler);
  // 0, or QARN_ERR_MSG_NOTFINDMID when `mid` has no entry.
  uint32_t UnRegisterMid(uint32_t mid);

  // Appends the block and takes it over: 0. When the queue holds what the
  // block's lane (QARN_MSG_LANE) allows, the block stays with the caller:
  // QARN_ERR_MSG_QUEUE_FULL (every 100th refusal of the process reported).
  // A request may fill the queue to its maximum, shed work half of it.
  uint32_t Push(MsgNodePtr& node, uint32_t lane = QARN_MSG_LANE_REQUEST);
  // How many blocks the queue takes on `lane`, counting those it holds.
  uint32_t LaneLimit(uint32_t lane) const;

  uint32_t GetQueueSize();
  int32_t GetState() const { return state_.load(); }
  // True when the caller is this queue's worker thread.
  bool IsWorkerThread() const;
  const std::string& TagName() const { return tagName_; }

  // Runs the handler of one block on the calling thread (the worker's step,
  // open for tests). 0, QARN_ERR_MSG_NOMSG or QARN_ERR_MSG_NOTFINDMID.
  uint32_t Dispatch(MsgBlock* block);

  // "<prefix>; appMsgid: ..., length: N" for a header; "pMsgBlock is
  // null;" for null.
  static std::string TraceBlock(const char* prefix, const MsgBlock* block);

  // Test control: the process-wide count of refused blocks back to 0.
  static void ResetRefusedCountForTesting();

 private:
  static void* ThreadMain(void* self);
  void Run();

  const std::string tagName_;
  const int32_t maxQueueLen_;
  platform::os::Clock* const clock_;

  std::mutex queueLock_;
  platform::os::ClockCondition queueSignal_;
  MsgNode* head_ = nullptr;  // guarded by queueLock_
  MsgNode* tail_ = nullptr;
  uint32_t count_ = 0;
  bool stopping_ = false;

  std::atomic<int32_t> state_{kStateCreated};
  pthread_t thread_{};
  bool threadStarted_ = false;  // touched by Start/Stop on the owner's thread
  std::atomic<bool> workerKnown_{false};
  std::atomic<pthread_t> workerId_{};

  std::mutex handlerLock_;
  std::vector<std::pair<uint32_t, QARN_MSG_Handler>> handlers_;

  // Header of the block whose handler runs, zero between dispatches; read by
  // senders for the queue-full report.
  std::mutex currentLock_;
  MsgBlock current_{};
};

#endif  // SUPPORT_MSG_MSG_PROCESS_H
