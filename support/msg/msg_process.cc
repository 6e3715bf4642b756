#include "support/msg/msg_process.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "support/msg/qarn_os.h"

namespace {

// Refused blocks of all queues; every 100th refusal is reported.
std::atomic<uint32_t> g_refusedCount{0};

void ProcessReport(int32_t level, uint32_t code, int32_t line, const char* text) {
  QARN_MSG_ReportError(level, code, __FILE__, line, text, 0);
}

}  // namespace

void MsgNodeDeleter::operator()(MsgNode* node) const { ::operator delete(node); }

MsgNodePtr MsgNodeAllocate(uint32_t length) {
  const size_t size = sizeof(MsgNode) + static_cast<size_t>(length);
  void* raw = ::operator new(size, std::nothrow);
  if (raw == nullptr) return MsgNodePtr();
  std::memset(raw, 0, size);
  return MsgNodePtr(new (raw) MsgNode{});
}

MsgProcess::MsgProcess(const std::string& tagName, int32_t maxQueueLen,
                       platform::os::Clock* clock)
    : tagName_(tagName),
      maxQueueLen_(maxQueueLen),
      clock_(clock != nullptr ? clock : platform::os::Clock::Wall()) {}

MsgProcess::~MsgProcess() {
  if (threadStarted_) Stop();
  MsgNode* node = head_;
  while (node != nullptr) {
    MsgNode* next = node->next;
    MsgNodeDeleter()(node);
    node = next;
  }
}

int MsgProcess::Start() {
  if (threadStarted_) return 0;
  int rc = QARN_PthreadCreate(&thread_, nullptr, &MsgProcess::ThreadMain, this);
  if (rc == 0) threadStarted_ = true;
  return rc;
}

uint32_t MsgProcess::Stop() {
  if (threadStarted_ && IsWorkerThread()) return QARN_ERR_MSG_NODESTR;
  {
    // Under the lock so the worker cannot miss the wake-up between its test
    // of the state and its wait.
    std::lock_guard<std::mutex> lock(queueLock_);
    stopping_ = true;
    state_.store(kStateCreated);
  }
  queueSignal_.notify_all();
  if (threadStarted_) {
    QARN_PthreadJoin(thread_);
    threadStarted_ = false;
  }
  return 0;
}

bool MsgProcess::IsWorkerThread() const {
  return workerKnown_.load() && pthread_equal(workerId_.load(), pthread_self()) != 0;
}

void* MsgProcess::ThreadMain(void* self) {
  static_cast<MsgProcess*>(self)->Run();
  return nullptr;
}

void MsgProcess::Run() {
  QARN_PthreadSetName(tagName_.c_str());
  workerId_.store(pthread_self());
  workerKnown_.store(true);
  std::unique_lock<std::mutex> lock(queueLock_);
  // A stop may come before the worker ever ran; it must not be undone here.
  if (!stopping_) state_.store(kStateRunning);
  for (;;) {
    while (head_ == nullptr && !stopping_) {
      queueSignal_.WaitOnceForMs(lock, kIdleWaitMs);
    }
    if (stopping_) return;  // queued blocks are released with the queue
    MsgNodePtr node(head_);
    head_ = head_->next;
    if (head_ == nullptr) tail_ = nullptr;
    --count_;
    node->next = nullptr;
    lock.unlock();
    Dispatch(&node->block);
    node.reset();
    lock.lock();
  }
}

uint32_t MsgProcess::Dispatch(MsgBlock* block) {
  if (block == nullptr) {
    ProcessReport(3, QARN_ERR_MSG_NOMSG, __LINE__, "msg block is null");
    return QARN_ERR_MSG_NOMSG;
  }
  QARN_MSG_Handler handler = nullptr;
  {
    std::lock_guard<std::mutex> lock(handlerLock_);
    for (const auto& entry : handlers_) {
      if (entry.first == block->recvMid) {
        handler = entry.second;
        break;
      }
    }
  }
  if (handler == nullptr) {
    ProcessReport(3, QARN_ERR_MSG_NOTFINDMID, __LINE__, TraceBlock("not find mid", block).c_str());
    return QARN_ERR_MSG_NOTFINDMID;
  }
  {
    std::lock_guard<std::mutex> lock(currentLock_);
    current_ = *block;
  }
  const uint64_t begin = static_cast<uint64_t>(clock_->NowMs());
  handler(block);
  {
    std::lock_guard<std::mutex> lock(currentLock_);
    current_ = MsgBlock{};
  }
  const uint64_t end = static_cast<uint64_t>(clock_->NowMs());
  if (end > begin && end - begin > kSlowHandlerMs) {
    char head[48];
    std::snprintf(head, sizeof(head), "use time: %" PRIu64, end - begin);
    ProcessReport(3, QARN_ERR_MSG_TRACE, __LINE__, TraceBlock(head, block).c_str());
  }
  return 0;
}

uint32_t MsgProcess::LaneLimit(uint32_t lane) const {
  const uint32_t max = maxQueueLen_ > 0 ? static_cast<uint32_t>(maxQueueLen_) : 0;
  switch (lane) {
    case QARN_MSG_LANE_SHED:
      return max / 2;
    case QARN_MSG_LANE_ALWAYS:
      return UINT32_MAX;
    default:
      return max;
  }
}

uint32_t MsgProcess::Push(MsgNodePtr& node, uint32_t lane) {
  const uint32_t limit = LaneLimit(lane);
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (count_ < limit) {
      MsgNode* raw = node.release();
      raw->next = nullptr;
      if (tail_ == nullptr) {
        head_ = raw;
      } else {
        tail_->next = raw;
      }
      tail_ = raw;
      ++count_;
      queueSignal_.notify_one();
      return 0;
    }
  }
  const uint32_t before = g_refusedCount.fetch_add(1);
  if (before % 100 == 0) {
    MsgBlock busy;
    {
      std::lock_guard<std::mutex> lock(currentLock_);
      busy = current_;
    }
    std::string text =
        TraceBlock(lane == QARN_MSG_LANE_SHED ? "queue half full, shed." : "queue full.", &busy);
    char count[40];
    std::snprintf(count, sizeof(count), ", count: %" PRIu32, before + 1);
    text += count;
    ProcessReport(3, QARN_ERR_MSG_QUEUE_FULL, __LINE__, text.c_str());
  }
  return QARN_ERR_MSG_QUEUE_FULL;
}

uint32_t MsgProcess::GetQueueSize() {
  std::lock_guard<std::mutex> lock(queueLock_);
  return count_;
}

uint32_t MsgProcess::RegisterMid(uint32_t mid, QARN_MSG_Handler handler) {
  bool overwritten = false;
  {
    std::lock_guard<std::mutex> lock(handlerLock_);
    for (auto& entry : handlers_) {
      if (entry.first == mid) {
        entry.second = handler;
        overwritten = true;
        break;
      }
    }
    if (!overwritten) handlers_.emplace_back(mid, handler);
  }
  if (overwritten) {
    char text[160];
    std::snprintf(text, sizeof(text),
                  "Already registered; The callback function is overwritten. tagName: [%s], mid: "
                  "%" PRIu32,
                  tagName_.c_str(), mid);
    ProcessReport(3, QARN_ERR_MSG_TRACE, __LINE__, text);
  }
  return 0;
}

uint32_t MsgProcess::UnRegisterMid(uint32_t mid) {
  std::lock_guard<std::mutex> lock(handlerLock_);
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (it->first == mid) {
      handlers_.erase(it);
      return 0;
    }
  }
  return QARN_ERR_MSG_NOTFINDMID;
}

std::string MsgProcess::TraceBlock(const char* prefix, const MsgBlock* block) {
  if (block == nullptr) return "pMsgBlock is null;";
  char text[320];
  // Tags are printed bounded: a handler may have scribbled over a field.
  std::snprintf(text, sizeof(text),
                "%s; appMsgid: %" PRIu32 ", recvTag: [%.*s], recvMid: %" PRIu32
                ", sendTag: [%.*s], sendMid: %" PRIu32 ", flag: %" PRIu32 ", seqId: %" PRIu32
                ", length: %" PRIu32,
                prefix != nullptr ? prefix : "", block->appMsgid, QARN_MSG_TAG_LEN,
                block->recvTag, block->recvMid, QARN_MSG_TAG_LEN, block->sendTag,
                block->sendMid, block->flag, block->seqId, block->length);
  return text;
}

void MsgProcess::ResetRefusedCountForTesting() { g_refusedCount.store(0); }
