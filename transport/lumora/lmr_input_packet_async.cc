/*
 * Moves received packets from the producer's thread to an input thread through two circular lists
 * of preallocated entries, one for RTP and one for RTCP. Init builds both circles and starts the
 * thread. InputPacketAsync fills the entry at the write position, marks it and wakes the reader;
 * InputPacketProcess passes that entry to the callback, steps on and clears the mark. Each side
 * moves only its own position, though the producer also looks at the RTP read position to see when
 * that ring must grow. The destructor ends the thread before it frees the circles.
 */
#include "transport/lumora/lmr_input_packet_async.h"

#include <chrono>
#include <new>

#include "support/securec/securec.h"
#include "transport/lumora/lmr_log.h"

namespace Lumora {
namespace {

// A macro rather than a function, so that __LINE__ gives the line of the logging call.
#define ASYNC_LOG(level, function, ...) \
  ::Lumora::LogPrint((level), __LINE__, (function), __VA_ARGS__)

constexpr const char* kThreadName = "LmrInputPacketAsyncThread";

}  // namespace

LmrInputPacketAsync::LmrInputPacketAsync(uint32_t id, LmrInputPacketAsyncCallback* callback)
    : id_(id), asyncCallback_(callback) {}

// Answers null with nothing left allocated when either allocation fails, so callers never see an
// entry without a buffer.
LmrInputPacketAsync::Entry* LmrInputPacketAsync::NewEntry() {
  Entry* entry = new (std::nothrow) Entry();
  if (entry == nullptr) return nullptr;
  entry->buffer = new (std::nothrow) uint8_t[kAsyncEntryBytes]();
  if (entry->buffer == nullptr) {
    delete entry;
    return nullptr;
  }
  return entry;
}

void LmrInputPacketAsync::FreeEntry(Entry* entry) {
  delete[] entry->buffer;
  delete entry;
}

// Chains the entries through tail and closes the circle last. If an allocation fails, the entries
// made so far are closed into a circle and freed, so the caller gets a full circle or nothing.
LmrInputPacketAsync::Entry* LmrInputPacketAsync::InitList(int32_t count, int32_t* made) {
  Entry* head = nullptr;
  Entry* tail = nullptr;
  *made = 0;
  for (int32_t i = 0; i < count; ++i) {
    Entry* entry = NewEntry();
    if (entry == nullptr) {
      ASYNC_LOG(kLmrLogError, "InitRtpList", "malloc memory for recv list failed! id:%d",
                static_cast<int>(id_));
      if (head != nullptr) {
        tail->next.store(head);
        FreeList(head, *made);
      }
      *made = 0;
      return nullptr;
    }
    if (head == nullptr) {
      head = entry;
    } else {
      tail->next.store(entry);
    }
    tail = entry;
    ++*made;
  }
  if (tail != nullptr) tail->next.store(head);
  return head;
}

// Works from any entry of a circle. The link is read before its entry is deleted, and the walk
// ends on meeting head again, whose memory is already gone.
void LmrInputPacketAsync::FreeList(Entry* head, int32_t count) {
  Entry* entry = head;
  for (int32_t i = 0; i < count && entry != nullptr; ++i) {
    Entry* next = entry->next.load();
    FreeEntry(entry);
    if (next == head) break;
    entry = next;
  }
}

int32_t LmrInputPacketAsync::Init() {
  if (asyncCallback_ == nullptr) {
    ASYNC_LOG(kLmrLogError, "Init", "m_asyncCallback is nullptr id:%u", id_);
    return -1;
  }
  int32_t rtpMade = 0;
  int32_t rtcpMade = 0;
  Entry* rtp = InitList(kAsyncRtpInitialEntries, &rtpMade);
  // A list that could not be built has freed itself, so only a finished RTP circle is left to free
  // below.
  Entry* rtcp = rtp != nullptr ? InitList(kAsyncRtcpEntries, &rtcpMade) : nullptr;
  if (rtp == nullptr || rtcp == nullptr) {
    ASYNC_LOG(kLmrLogError, "Init", "InitRtpList failed id:%u", id_);
    if (rtp != nullptr) FreeList(rtp, rtpMade);
    return -1;
  }
  // Both positions of a ring start on the same empty entry. They are set before the thread starts,
  // because it reads them from its first turn.
  rtpRead_.store(rtp);
  rtpWrite_ = rtp;
  rtcpRead_.store(rtcp);
  rtcpWrite_ = rtcp;
  totalMallocRtpNum_.store(rtpMade);

  thread_ = ThreadWrapper::CreateThread(&LmrInputPacketAsync::InputPacketThreadFunc, this,
                                        kAsyncThreadPriority, kThreadName);
  if (thread_ == nullptr || !thread_->Start()) {
    ASYNC_LOG(kLmrLogError, "Init", "InputPacketAsyncThread start failed id:%u", id_);
    delete thread_;
    thread_ = nullptr;
    FreeList(rtp, rtpMade);
    FreeList(rtcp, rtcpMade);
    // With the positions null again, the destructor has nothing to free a second time.
    rtpRead_.store(nullptr);
    rtpWrite_ = nullptr;
    rtcpRead_.store(nullptr);
    rtcpWrite_ = nullptr;
    totalMallocRtpNum_.store(0);
    return -1;
  }
  ASYNC_LOG(kLmrLogInfo, "Init", "InputPacketAsyncThread start success threadId:%u id:%u", 0u,
            id_);
  return 0;
}

// Running out of memory part-way still helps: if 50 of the 128 entries could be made, those 50 are
// linked in and 50 is the answer, which the caller adds to its total.
int32_t LmrInputPacketAsync::AddMemoryQueue(Entry* after, Entry* before) {
  ASYNC_LOG(kLmrLogInfo, "AddMemoryQueue", "enter AddMemoryQueue! id:%d", static_cast<int>(id_));
  // The new entries are chained first and linked in with one release
  // store, so the consumer never follows a half-built chain.
  Entry* first = nullptr;
  Entry* last = nullptr;
  int32_t added = 0;
  while (added < kAsyncRtpGrowEntries) {
    Entry* entry = new (std::nothrow) Entry();
    if (entry == nullptr) {
      ASYNC_LOG(kLmrLogError, "AddMemoryQueue", "malloc tmpItem memory fail in AddMemoryQueue! id:%d",
                static_cast<int>(id_));
      break;
    }
    entry->buffer = new (std::nothrow) uint8_t[kAsyncEntryBytes]();
    if (entry->buffer == nullptr) {
      ASYNC_LOG(kLmrLogError, "AddMemoryQueue", "malloc data memory fail in AddMemoryQueue! id:%d",
                static_cast<int>(id_));
      delete entry;
      break;
    }
    if (first == nullptr) {
      first = entry;
    } else {
      last->next.store(entry, std::memory_order_relaxed);
    }
    last = entry;
    ++added;
  }
  if (added == 0) return 0;
  // The chain's end gets its link before the chain becomes reachable, so the circle is closed at
  // every moment.
  last->next.store(before, std::memory_order_relaxed);
  after->next.store(first, std::memory_order_release);
  if (added == kAsyncRtpGrowEntries) {
    ASYNC_LOG(kLmrLogInfo, "AddMemoryQueue", "leave AddMemoryQueue! getMallocNum:%d id:%d",
              static_cast<int>(added), static_cast<int>(id_));
  }
  return added;
}

void LmrInputPacketAsync::Wake() {
  // Taking the mutex orders this wake-up after the waiter's check of the
  // rings, so it is never lost.
  { std::lock_guard<std::mutex> guard(wakeMutex_); }
  wakeup_.notify_one();
}

// A refused packet leaves the write position where it was, so the next one of its kind tries the
// same entry.
int32_t LmrInputPacketAsync::InputPacketAsync(int32_t streamId, const LmrPacket& packet) {
  Entry* entry = nullptr;
  if (packet.packetType != 0) {
    if (rtcpWrite_ == nullptr) {
      Wake();
      return 0;
    }
    // The RTCP ring never grows and can use all 30 entries: with 30 packets not yet handed over,
    // the write position is back on a marked entry and the next packet is refused.
    entry = rtcpWrite_;
    // An entry still filled has not been handed over yet: the ring is full.
    if (entry->filled.load(std::memory_order_acquire) != 0) {
      ASYNC_LOG(kLmrLogWarning, "InputPacketAsync", "rtcp input packet occurs covering! id:%d",
                static_cast<int>(id_));
      return -1;
    }
  } else {
    if (rtpWrite_ == nullptr) {
      Wake();
      return 0;
    }
    // The RTP ring grows while one entry is still free. With 256 entries and 255 packets waiting,
    // the write position is on the last free entry and its link leads to the oldest unread one;
    // 128 new entries go between the two, which makes 384 and keeps the packets in order.
    if (rtpWrite_->next.load(std::memory_order_relaxed) ==
        rtpRead_.load(std::memory_order_acquire)) {
      ASYNC_LOG(kLmrLogWarning, "InputPacketAsync", "rtp input packet occurs covering! id:%d",
                static_cast<int>(id_));
      const int32_t total = totalMallocRtpNum_.load();
      // Full growth steps go from 256 up to 1920 (13 x 128 added); one more would make 2048, above
      // the limit of 2000, so the packet is refused.
      if (total + kAsyncRtpGrowEntries > kAsyncRtpEntryLimit) {
        ASYNC_LOG(kLmrLogError, "InputPacketAsync", "m_totalMallocRtpNum:%d too large id:%d",
                  static_cast<int>(total), static_cast<int>(id_));
        return -1;
      }
      const int32_t added =
          AddMemoryQueue(rtpWrite_, rtpWrite_->next.load(std::memory_order_relaxed));
      if (added == 0) {
        ASYNC_LOG(kLmrLogError, "InputPacketAsync", "rtp input AddMemoryQueue fail getMallocNum:%u id:%d",
                  0u, static_cast<int>(id_));
        return -1;
      }
      // After Init only the producer changes the total, so a separate load and store lose no
      // update.
      totalMallocRtpNum_.store(total + added);
      ASYNC_LOG(kLmrLogInfo, "InputPacketAsync",
                "AddMemoryQueue success! CurTotalMallocNum:%d, getMallocNum:%d id:%d",
                static_cast<int>(total + added), static_cast<int>(added), static_cast<int>(id_));
    }
    entry = rtpWrite_;
    // The reader steps past an entry before clearing its mark, so the mark can still be set here
    // for a moment; writing now would touch an entry not yet given back.
    if (entry->filled.load(std::memory_order_acquire) != 0) {
      ASYNC_LOG(kLmrLogWarning, "InputPacketAsync", "rtp input packet occurs covering! id:%d",
                static_cast<int>(id_));
      return -1;
    }
  }
  // memcpy_s fails when the length is above kAsyncEntryBytes, so a packet of 2001 bytes is
  // refused, not cut short.
  if (packet.data == nullptr ||
      memcpy_s(entry->buffer, kAsyncEntryBytes, packet.data, packet.length) != 0) {
    ASYNC_LOG(kLmrLogError, "InputPacketAsync", "memcpy_s error id:%d", static_cast<int>(id_));
    return -1;
  }
  entry->isMain = packet.isMain;
  entry->length = packet.length;
  entry->streamId = streamId;
  // The mark is set last: a reader that sees it also sees the bytes, length and stream id written
  // before it.
  entry->filled.store(1, std::memory_order_release);
  if (packet.packetType != 0) {
    rtcpWrite_ = entry->next.load(std::memory_order_relaxed);
  } else {
    rtpWrite_ = entry->next.load(std::memory_order_relaxed);
  }
  Wake();
  return 0;
}

// Runs on the input thread as the condition of its idle wait. That thread alone moves the read
// positions, so relaxed loads are enough for them; the marks come from the producer and need
// acquire.
bool LmrInputPacketAsync::HasWork() const {
  Entry* rtcp = rtcpRead_.load(std::memory_order_relaxed);
  Entry* rtp = rtpRead_.load(std::memory_order_relaxed);
  return (rtcp != nullptr && rtcp->filled.load(std::memory_order_acquire) != 0) ||
         (rtp != nullptr && rtp->filled.load(std::memory_order_acquire) != 0);
}

bool LmrInputPacketAsync::InputPacketProcess() {
  // The ring is chosen once per step, so a burst of RTP delays a new RTCP packet by no more than
  // the RTP packet being handed over.
  const bool rtcpTurn = [&] {
    Entry* e = rtcpRead_.load(std::memory_order_relaxed);
    return e != nullptr && e->filled.load(std::memory_order_acquire) != 0;
  }();
  std::atomic<Entry*>& readPos = rtcpTurn ? rtcpRead_ : rtpRead_;
  Entry* entry = readPos.load(std::memory_order_relaxed);
  // Reached with both rings found empty. A packet that arrives after that check is not missed,
  // since the wait tests HasWork under the mutex that Wake takes.
  if (entry == nullptr || entry->filled.load(std::memory_order_acquire) == 0) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    wakeup_.WaitForMs(lock, kAsyncIdleWaitMs,
                     [this] { return stopping_.load() || HasWork(); });
    return true;
  }
  LmrPacket packet;
  packet.data = entry->buffer;
  packet.length = entry->length;
  packet.packetType = rtcpTurn ? 1 : 0;
  packet.isMain = entry->isMain;
  const int32_t result = asyncCallback_->OnInputPacketAsync(entry->streamId, packet);
  // A failed hand-over is only logged: the entry is given back as after a success and the packet
  // is not tried again.
  if (result != 0) {
    if (rtcpTurn) {
      ASYNC_LOG(kLmrLogError, "InputPacketProcess", "OnInputPacketAsync rtcp failed:%d id:%d",
                static_cast<int>(result), static_cast<int>(id_));
    } else {
      ASYNC_LOG(kLmrLogError, "InputPacketProcess", "OnInputPacketAsync rtp failed:%d id:%d",
                static_cast<int>(result), static_cast<int>(id_));
    }
  }
  // Move on before giving the entry back: the producer refills an entry as
  // soon as its mark clears, and the reader must already be past it.
  readPos.store(entry->next.load(std::memory_order_acquire), std::memory_order_release);
  entry->filled.store(0, std::memory_order_release);
  return true;
}

bool LmrInputPacketAsync::InputPacketThreadFunc(void* object) {
  if (object == nullptr) return false;
  return static_cast<LmrInputPacketAsync*>(object)->InputPacketProcess();
}

LmrInputPacketAsync::~LmrInputPacketAsync() {
  ASYNC_LOG(kLmrLogInfo, "~LmrInputPacketAsync", "~LmrInputPacketAsync enter id:%u", id_);
  if (thread_ != nullptr) {
    thread_->SetNotAlive();
    // Set before Wake, because the idle wait tests this flag and would otherwise go on for the
    // rest of its 30 ms.
    stopping_.store(true);
    Wake();
    // A late input thread (its receiver still busy with a packet) goes on
    // reading the rings and this object: they are freed only once it ended.
    StopWaitingForLate(thread_, "InputPacketAsync");
    ASYNC_LOG(kLmrLogInfo, "~LmrInputPacketAsync", "InputPacketThread stop success id:%u", id_);
  }
  // The read position is as good a start as any in a circle, and the total includes the grown
  // entries, so the whole ring is freed, with packets still waiting in it.
  FreeList(rtpRead_.load(), totalMallocRtpNum_.load());
  FreeList(rtcpRead_.load(), kAsyncRtcpEntries);
  rtpRead_.store(nullptr);
  rtcpRead_.store(nullptr);
  ASYNC_LOG(kLmrLogInfo, "~LmrInputPacketAsync", "Clear packet list success id:%u", id_);
  ASYNC_LOG(kLmrLogInfo, "~LmrInputPacketAsync", "~LmrInputPacketAsync leave id:%u", id_);
  delete thread_;
  thread_ = nullptr;
}

}  // namespace Lumora
