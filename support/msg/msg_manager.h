// The process-wide registry of message queues behind the QARN_MSG_
// functions (qarn_msg.h): maps each tag to its MsgProcess, creates and
// destroys queues, forwards handler registrations, builds blocks from a
// sender's payload and hands out sequence ids.
//
// Create and destroy take the registry's write lock; every lookup, including
// the whole push of a send, takes its read lock, so sends to different queues
// run in parallel. A queue is stopped and joined after the write lock was
// released, so its handlers can still send while a destroy waits for them.
#ifndef SUPPORT_MSG_MSG_MANAGER_H
#define SUPPORT_MSG_MSG_MANAGER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "support/msg/msg_process.h"
#include "support/msg/qarn_os.h"

class MsgManager {
 public:
  // The one registry of the process, created on first use, never destroyed.
  static MsgManager& Instance();

  uint32_t CreateMsgProcess(const char* tagName, int32_t maxQueueLen);
  uint32_t DestroyMsgProcess(const char* tagName);
  uint32_t RegisterMid(const char* tagName, uint32_t mid, QARN_MSG_Handler handler);
  uint32_t UnRegisterMid(const char* tagName, uint32_t mid);
  uint32_t GetState(const char* tagName);
  uint32_t IsCurrentThread(const char* tagName);
  uint32_t GetQueueSize(const char* tagName);
  uint32_t NewSeqId();
  uint32_t AsynSend(const void* payload, uint32_t length, const char* sendTag, uint32_t sendMid,
                    const char* recvTag, uint32_t recvMid, uint32_t seqId,
                    uint32_t lane = QARN_MSG_LANE_REQUEST);

  // Builds the block of a send into `out`. 0; QARN_ERR_MSG_NULLPTR for a null
  // payload, zero length or null tag; QARN_ERR_MSG_NOMEM. A tag that does
  // not fit its field is reported and the block still built.
  static uint32_t BuildMsgBlock(const void* payload, uint32_t length, const char* sendTag,
                                uint32_t sendMid, const char* recvTag, uint32_t recvMid,
                                uint32_t seqId, MsgNodePtr* out);

  // Test control: the clock that times handlers of queues created from now
  // on; it outlives them. Null restores the default (the date,
  // Clock::Wall()).
  void SetClockForTesting(platform::os::Clock* clock) { clock_.store(clock); }

 private:
  MsgManager();
  ~MsgManager() = delete;

  QARN_RwLock lock_;
  std::map<std::string, std::unique_ptr<MsgProcess>, std::less<>> registry_;
  std::atomic<uint32_t> seq_{0};
  std::atomic<platform::os::Clock*> clock_{nullptr};  // null: MsgProcess's default
};

#endif  // SUPPORT_MSG_MSG_MANAGER_H
