// Asynchronous input of one receive stream: the media layer's receive
// thread copies each packet into a ring and returns at once; the stream's
// own thread, "LmrInputPacketAsyncThread", hands the packets on in order,
// every waiting RTCP packet before the next RTP packet.
//
// Two rings of fixed 2000-byte entries: RTP starts with 256 entries and
// grows by 128 when a burst would overwrite unread packets, up to 1920;
// RTCP has 30. A packet that finds its ring full is dropped (-1).
//
// One producer thread (InputPacketAsync) and one consumer (the input
// thread) per object; the rings are shared without a lock: an entry's
// filled mark and a new entry's link are published with release stores
// and read with acquire loads. Nothing is allocated per packet; the ring
// grows in blocks only.
#ifndef TRANSPORT_LUMORA_LMR_INPUT_PACKET_ASYNC_H
#define TRANSPORT_LUMORA_LMR_INPUT_PACKET_ASYNC_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/os/step_clock.h"
#include "transport/lumora/lmr_interfaces.h"
#include "transport/lumora/lmr_thread.h"

namespace Lumora {

// Receives the queued packets, on the stream's input thread. `packet`
// (packetType 1 for RTCP, 0 for RTP) is valid during the call only.
class LmrInputPacketAsyncCallback {
 public:
  virtual int32_t OnInputPacketAsync(int32_t streamId, LmrPacket& packet) = 0;
  virtual ~LmrInputPacketAsyncCallback() = default;
};

constexpr uint32_t kAsyncEntryBytes = 2000;
constexpr int32_t kAsyncRtpInitialEntries = 256;
constexpr int32_t kAsyncRtpGrowEntries = 128;
constexpr int32_t kAsyncRtpEntryLimit = 2000;  // growth past this is refused
constexpr int32_t kAsyncRtcpEntries = 30;
constexpr uint32_t kAsyncIdleWaitMs = 30;
constexpr uint32_t kAsyncThreadPriority = 3;

class LmrInputPacketAsync {
 public:
  // `callback` is not owned and must outlive this object.
  LmrInputPacketAsync(uint32_t id, LmrInputPacketAsyncCallback* callback);
  // Stops the input thread and frees the rings; queued packets are
  // discarded. A hand-over still in its receiver is waited for, however
  // long it takes (reported each time the stop's bound passes).
  ~LmrInputPacketAsync();
  LmrInputPacketAsync(const LmrInputPacketAsync&) = delete;
  LmrInputPacketAsync& operator=(const LmrInputPacketAsync&) = delete;

  // Builds both rings and starts the input thread. 0 or -1.
  int32_t Init();

  // Copies `packet` (packetType non-zero: RTCP) into its ring, with
  // `streamId` and isMain kept for the hand-over. 0, or -1 when the packet
  // is dropped (ring full, over 2000 bytes). The producer thread only.
  int32_t InputPacketAsync(int32_t streamId, const LmrPacket& packet);

  // Entries of the RTP ring (grows from 256 up to 1920).
  int32_t TotalMallocRtpNum() const { return totalMallocRtpNum_.load(); }

  // One step of the input thread: hands over one packet, or waits up to
  // 30 ms for one. Always true (the thread ends when told to stop).
  bool InputPacketProcess();

 private:
  struct Entry {
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    std::atomic<uint8_t> filled{0};
    uint8_t isMain = 0;
    int32_t streamId = 0;
    std::atomic<Entry*> next{nullptr};
  };

  static bool InputPacketThreadFunc(void* object);
  static Entry* NewEntry();
  static void FreeEntry(Entry* entry);
  // A circle of `count` entries, or null.
  Entry* InitList(int32_t count, int32_t* made);
  static void FreeList(Entry* head, int32_t count);
  // Links up to 128 new entries between `after` and `before`; the number
  // linked (0 when none could be made).
  int32_t AddMemoryQueue(Entry* after, Entry* before);
  void Wake();
  bool HasWork() const;

  uint32_t id_;
  LmrInputPacketAsyncCallback* asyncCallback_;
  std::atomic<Entry*> rtpRead_{nullptr};
  Entry* rtpWrite_ = nullptr;
  std::atomic<Entry*> rtcpRead_{nullptr};
  Entry* rtcpWrite_ = nullptr;
  std::atomic<int32_t> totalMallocRtpNum_{0};
  ThreadWrapper* thread_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::mutex wakeMutex_;
  platform::os::ClockCondition wakeup_;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_INPUT_PACKET_ASYNC_H
