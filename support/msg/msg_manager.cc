#include "support/msg/msg_manager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <thread>

#include "support/securec/securec.h"
#include "support/msg/qarn_lock_hold.h"

namespace {

void Report(int32_t level, uint32_t code, int32_t line, const char* text) {
  QARN_MSG_ReportError(level, code, __FILE__, line, text, 0);
}

}  // namespace

MsgManager& MsgManager::Instance() {
  // Placed in static storage and never destroyed: queue workers and senders
  // may still use it while the process exits.
  alignas(MsgManager) static unsigned char storage[sizeof(MsgManager)];
  static MsgManager* const instance = new (storage) MsgManager();
  return *instance;
}

MsgManager::MsgManager() { QARN_RwLockInit(&lock_); }

uint32_t MsgManager::CreateMsgProcess(const char* tagName, int32_t maxQueueLen) {
  if (tagName == nullptr) return QARN_ERR_MSG_NULLPTR;
  QARN_RwLockWrLock(&lock_);
  if (registry_.find(std::string_view(tagName)) != registry_.end()) {
    QARN_RwLockWrUnlock(&lock_);
    return QARN_ERR_MSG_TAG_ALREADY_EXIST;
  }
  std::unique_ptr<MsgProcess> queue(new (std::nothrow)
                                        MsgProcess(tagName, maxQueueLen, clock_.load()));
  if (queue == nullptr || queue->Start() != 0) {
    QARN_RwLockWrUnlock(&lock_);
    char text[96];
    std::snprintf(text, sizeof(text), "MsgManager::CreateMsgProcess failed. tagName: %s", tagName);
    Report(4, QARN_ERR_MSG_NOMEM, __LINE__, text);
    return QARN_ERR_MSG_NOMEM;
  }
  registry_.emplace(tagName, std::move(queue));
  QARN_RwLockWrUnlock(&lock_);
  return 0;
}

uint32_t MsgManager::DestroyMsgProcess(const char* tagName) {
  if (tagName == nullptr) return QARN_ERR_MSG_NULLPTR;
  std::string text = std::string("MsgManager::DestroyMsgProcess. tagName: ") + tagName;
  Report(3, 0, __LINE__, text.c_str());
  QARN_RwLockWrLock(&lock_);
  Report(3, 0, __LINE__, "MsgManager::DestroyMsgProcess. lock");
  auto it = registry_.find(std::string_view(tagName));
  if (it == registry_.end()) {
    Report(3, 0, __LINE__, "MsgManager::DestroyMsgProcess. unlock");
    QARN_RwLockWrUnlock(&lock_);
    return QARN_ERR_MSG_NOAPPNAME;
  }
  if (it->second->IsWorkerThread()) {
    // Its worker would have to join itself; the queue stays as it is.
    Report(4, QARN_ERR_MSG_NODESTR, __LINE__,
           "MsgManager::DestroyMsgProcess. called on the queue's own worker thread");
    Report(3, 0, __LINE__, "MsgManager::DestroyMsgProcess. unlock");
    QARN_RwLockWrUnlock(&lock_);
    return QARN_ERR_MSG_NODESTR;
  }
  std::unique_ptr<MsgProcess> queue = std::move(it->second);
  registry_.erase(it);
  QARN_RwLockWrUnlock(&lock_);
  queue->Stop();
  Report(3, 0, __LINE__, "MsgManager::DestroyMsgProcess. unlock");
  queue.reset();
  return 0;
}

uint32_t MsgManager::RegisterMid(const char* tagName, uint32_t mid, QARN_MSG_Handler handler) {
  if (tagName == nullptr) return QARN_ERR_MSG_NULLPTR;
  qarn::ReadHold hold(&lock_);
  auto it = registry_.find(std::string_view(tagName));
  if (it == registry_.end()) return QARN_ERR_MSG_NOAPPNAME;
  return it->second->RegisterMid(mid, handler);
}

uint32_t MsgManager::UnRegisterMid(const char* tagName, uint32_t mid) {
  if (tagName == nullptr) return QARN_ERR_MSG_NULLPTR;
  qarn::ReadHold hold(&lock_);
  auto it = registry_.find(std::string_view(tagName));
  if (it == registry_.end()) return QARN_ERR_MSG_NOAPPNAME;
  return it->second->UnRegisterMid(mid);
}

uint32_t MsgManager::GetState(const char* tagName) {
  if (tagName == nullptr) return QARN_ERR_MSG_NULLPTR;
  qarn::ReadHold hold(&lock_);
  auto it = registry_.find(std::string_view(tagName));
  if (it == registry_.end()) return QARN_ERR_MSG_NOAPPNAME;
  return static_cast<uint32_t>(it->second->GetState());
}

uint32_t MsgManager::IsCurrentThread(const char* tagName) {
  if (tagName == nullptr) return 0;
  qarn::ReadHold hold(&lock_);
  auto it = registry_.find(std::string_view(tagName));
  if (it == registry_.end()) return 0;
  return it->second->IsWorkerThread() ? 1 : 0;
}

uint32_t MsgManager::GetQueueSize(const char* tagName) {
  if (tagName == nullptr) return 0;
  qarn::ReadHold hold(&lock_);
  auto it = registry_.find(std::string_view(tagName));
  if (it == registry_.end()) return 0;
  return it->second->GetQueueSize();
}

uint32_t MsgManager::NewSeqId() {
  const uint32_t spread =
      static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  return seq_.fetch_add(1) + 1 + spread;
}

uint32_t MsgManager::BuildMsgBlock(const void* payload, uint32_t length, const char* sendTag,
                                   uint32_t sendMid, const char* recvTag, uint32_t recvMid,
                                   uint32_t seqId, MsgNodePtr* out) {
  if (payload == nullptr || length == 0 || sendTag == nullptr || recvTag == nullptr) {
    return QARN_ERR_MSG_NULLPTR;
  }
  const size_t total = sizeof(MsgBlock) + static_cast<size_t>(length);
  MsgNodePtr node = MsgNodeAllocate(length);
  if (node == nullptr) {
    char text[48];
    std::snprintf(text, sizeof(text), "new size: %zu", total);
    Report(3, QARN_ERR_MSG_NOMEM, __LINE__, text);
    return QARN_ERR_MSG_NOMEM;
  }
  MsgBlock* block = &node->block;
  int failed = memset_s(block, total, 0, total);
  block->flag = 0;
  block->seqId = seqId;
  // The sender's own message id leads its payload; a payload shorter than
  // four bytes contributes what it has and the rest stays zero.
  std::memcpy(&block->appMsgid, payload, length < sizeof(uint32_t) ? length : sizeof(uint32_t));
  block->sendMid = sendMid;
  block->recvMid = recvMid;
  block->length = length;
  failed += strcpy_s(block->sendTag, sizeof(block->sendTag), sendTag);
  failed += strcpy_s(block->recvTag, sizeof(block->recvTag), recvTag);
  failed += memcpy_s(MsgBlockPayload(block), length, payload, length);
  if (failed != 0) {
    char text[200];
    std::snprintf(text, sizeof(text),
                  "sec func failed! pszSendApp: [%s], pszRecvApp: [%s], ulLength:  %" PRIu32,
                  sendTag, recvTag, length);
    Report(4, static_cast<uint32_t>(failed), __LINE__, text);
  }
  *out = std::move(node);
  return 0;
}

uint32_t MsgManager::AsynSend(const void* payload, uint32_t length, const char* sendTag,
                              uint32_t sendMid, const char* recvTag, uint32_t recvMid,
                              uint32_t seqId, uint32_t lane) {
  MsgNodePtr node;
  uint32_t rc = BuildMsgBlock(payload, length, sendTag, sendMid, recvTag, recvMid, seqId, &node);
  if (rc != 0) return rc;
  {
    qarn::ReadHold hold(&lock_);
    auto it = registry_.find(std::string_view(recvTag));
    if (it != registry_.end()) return it->second->Push(node, lane);
  }
  Report(3, QARN_ERR_MSG_NOAPPNAME, __LINE__,
         MsgProcess::TraceBlock("not find tag", &node->block).c_str());
  return QARN_ERR_MSG_NOAPPNAME;
}

// ---- the flat interface ----

extern "C" uint32_t QARN_MSG_Init(const char* tagName, uint32_t /*reserved*/,
                                  int32_t maxQueueLen) {
  return MsgManager::Instance().CreateMsgProcess(tagName, maxQueueLen);
}

extern "C" uint32_t QARN_MSG_Destroy(const char* tagName) {
  return MsgManager::Instance().DestroyMsgProcess(tagName);
}

extern "C" uint32_t QARN_MSG_RegisterMIDByName(const char* tagName, uint32_t mid,
                                               QARN_MSG_Handler handler) {
  return MsgManager::Instance().RegisterMid(tagName, mid, handler);
}

extern "C" uint32_t QARN_MSG_UnRegMIDByName(const char* tagName, uint32_t mid) {
  return MsgManager::Instance().UnRegisterMid(tagName, mid);
}

extern "C" uint32_t QARN_MSG_GetState(const char* tagName) {
  return MsgManager::Instance().GetState(tagName);
}

extern "C" uint32_t QARN_MSG_IsCurrentThread(const char* tagName) {
  return MsgManager::Instance().IsCurrentThread(tagName);
}

extern "C" uint32_t QARN_MSG_GetQueueSize(const char* tagName) {
  return MsgManager::Instance().GetQueueSize(tagName);
}

extern "C" uint32_t QARN_MSG_GetSeqId(void) { return MsgManager::Instance().NewSeqId(); }

extern "C" uint32_t QARN_MSG_AsynSend(const void* payload, uint32_t length, const char* sendTag,
                                      uint32_t sendMid, const char* recvTag, uint32_t recvMid,
                                      uint32_t /*reserved*/, uint32_t seqId) {
  return MsgManager::Instance().AsynSend(payload, length, sendTag, sendMid, recvTag, recvMid,
                                         seqId);
}

extern "C" uint32_t QARN_MSG_AsynSendLane(const void* payload, uint32_t length,
                                          const char* sendTag, uint32_t sendMid,
                                          const char* recvTag, uint32_t recvMid, uint32_t lane,
                                          uint32_t seqId) {
  return MsgManager::Instance().AsynSend(payload, length, sendTag, sendMid, recvTag, recvMid,
                                         seqId, lane);
}
