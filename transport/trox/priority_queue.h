// One priority level of the pacer: its two packet queues and its send budget.
//
// PacingSender (pacing_sender.h) keeps five of these, levels 0 to 4, and runs
// each level's send loop in every processing turn. Retransmissions wait in
// their own queue and always leave before the level's other packets. The
// budget (PacingDecide) spreads a level's packets over time: it tracks the
// bytes sent in 10 ms slices (the last 200 closed slices are kept), smooths
// decreases of the level's bandwidth and applies up to three overshoot rules
// chosen by `mode` (1000 ms, 100 ms and 10 ms windows). Non-main levels
// (auxiliary streams) take their ratios from the channel bandwidth, and
// their key frames may take IDRratio times the bandwidth.
//
// Threads: packets are appended by the packetising and retransmitting
// threads and taken by the process thread; each queue has its own lock, held
// only to look at, append or remove. The budget state is touched only by the
// process thread; the configuration words set from other threads are atomic.
#ifndef TRANSPORT_TROX_PRIORITY_QUEUE_H
#define TRANSPORT_TROX_PRIORITY_QUEUE_H

#include <atomic>
#include <cstdint>

#include "transport/trox/buffer_pool.h"
#include "transport/trox/critical_section.h"
#include "transport/trox/packet_ring.h"
#include "transport/trox/trox_connection.h"
#include "transport/trox/trox_types.h"

namespace trox {

class PriorityQueue {
 public:
  static constexpr uint32_t kMaxSlices = 200;
  static constexpr uint64_t kSliceMs = 10;

  // One closed 10 ms slice.
  struct Slice {
    uint64_t startMs;
    uint64_t endMs;
    uint32_t bytes;
  };

  PriorityQueue();
  // Drops the references of every queued packet.
  ~PriorityQueue();
  PriorityQueue(const PriorityQueue&) = delete;
  PriorityQueue& operator=(const PriorityQueue&) = delete;

  // --- Configuration (any thread). ---
  void SetPacketId(const TroxPacketId& id) { packetId_ = id; }
  // Budgets apply only while enabled.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // kbit/s at or above which a non-main level gets the large ratios.
  void SetChannelBandwidth(uint32_t kbps) { channelBandwidth_ = kbps; }
  void SetParams(const TroxPacingPriorityParams& params);
  void SetIsMain(bool isMain) { isMain_ = isMain; }
  // Sum of the bandwidths of the level's enabled streams (kbit/s).
  void SetBandwidth(uint32_t kbps) { bandwidth_ = kbps; }
  uint32_t Bandwidth() const { return bandwidth_; }
  void SetUseIdrRatio(bool use) { useIdrRatio_ = use; }

  // --- Packets. Each queued entry holds one reference. ---
  // Appends; false (nothing queued, no reference kept) when out of memory.
  bool AppendNormal(RtpBufferWrapper* wrapper);
  bool AppendArq(RtpBufferWrapper* wrapper);
  // Takes the next packet to send, a retransmission first; its queue
  // reference passes to the caller. False when both queues are empty.
  bool TakeFront(RtpBufferWrapper** wrapper, bool* isArq);
  // Returns a taken packet to the front of its queue (budget said stop).
  void PutBackFront(RtpBufferWrapper* wrapper, bool isArq);
  // Removes the queued packets of stream slot `index` that do not belong to
  // the frame being sent: retransmissions whose timestamp differs from
  // `sendingTimestamp`, others whose timestamp is none of `sendingTimestamp`,
  // `holdTimestamp` and 0. For each removed packet calls
  // `removed(packet length)` and drops the queue's reference.
  template <typename OnRemoved>
  void RemoveStreamPackets(uint32_t index, uint32_t sendingTimestamp, uint32_t holdTimestamp,
                           OnRemoved removed);
  uint32_t QueuedPackets();

  // --- Budget (process thread). ---
  // Opens the first slice, or closes the open one once it is 10 ms old.
  void UpdateSlice(uint64_t now);
  void AddSliceBytes(uint32_t bytes) { sliceBytes_ += static_cast<int32_t>(bytes); }
  // True: the packet may go now; false: stop this level for this turn.
  bool PacingDecide(uint64_t now, bool keyFrame);

  // --- Inspection, for statistics and tests. ---
  float EffectiveBw() const { return effectiveBw_; }
  int32_t SmoothedBw() const { return smoothedBw_; }
  float Ratio10() const { return ratio10_; }
  float Ratio100() const { return ratio100_; }
  float Ratio1000() const { return ratio1000_; }
  uint32_t SliceCount() const { return sliceCount_; }

 private:
  const Slice& SliceAt(uint32_t i) const { return slices_[(sliceHead_ + i) % kMaxSlices]; }
  void PacingDecideForDataConf();
  bool Within1000Ms(uint64_t now);
  void UpdateGroups100();
  bool Within100Ms() const;

  CriticalSection normalLock_;
  CriticalSection arqLock_;
  PacketRing normalQueue_;  // guarded by normalLock_
  PacketRing arqQueue_;     // guarded by arqLock_

  std::atomic<bool> enabled_{false};
  std::atomic<bool> isMain_{true};
  std::atomic<bool> useIdrRatio_{true};
  std::atomic<uint32_t> mode_{1};
  std::atomic<uint32_t> bandwidth_{2500};
  std::atomic<uint32_t> channelBandwidth_{3072};
  std::atomic<float> ratio10_{1.0f};
  std::atomic<float> ratio100_{1.0f};
  std::atomic<float> ratio1000_{1.0f};
  std::atomic<float> idrRatio_{1.0f};

  // Process thread only.
  uint64_t sliceStartMs_ = 0;
  int32_t sliceBytes_ = 0;
  float effectiveBw_ = 2500.0f;
  int32_t smoothedBw_ = 0;
  uint64_t dropTimeMs_ = 0;
  Slice slices_[kMaxSlices] = {};  // newest first from sliceHead_
  uint32_t sliceHead_ = 0;
  uint32_t sliceCount_ = 0;
  // The newest `windowCount_` slices started within the last 1000 ms.
  uint32_t windowCount_ = 0;
  uint64_t windowBytes_ = 0;
  uint64_t lastWindowMs_ = 0;
  // The 100 ms rule's groups of closed slices, newest first.
  struct Group {
    uint64_t bytes;
    uint64_t span;
  };
  static constexpr uint32_t kGroupRuleMaxGroups = 10;
  Group groups_[kGroupRuleMaxGroups] = {};
  uint32_t groupCount_ = 0;
  bool newestSliceZeroSpan_ = false;

  TroxPacketId packetId_;
};

template <typename OnRemoved>
void PriorityQueue::RemoveStreamPackets(uint32_t index, uint32_t sendingTimestamp,
                                        uint32_t holdTimestamp, OnRemoved removed) {
  {
    CriticalSectionLock hold(&arqLock_);
    arqQueue_.RemoveIf([&](RtpBufferWrapper* w) {
      const RtpPacket* p = w->buffer;
      if (p == nullptr || p->streamIndex != index || p->timestamp == sendingTimestamp) {
        return false;
      }
      removed(p->length);
      w->Release();
      return true;
    });
  }
  CriticalSectionLock hold(&normalLock_);
  normalQueue_.RemoveIf([&](RtpBufferWrapper* w) {
    const RtpPacket* p = w->buffer;
    if (p == nullptr || p->streamIndex != index || p->timestamp == holdTimestamp ||
        p->timestamp == 0 || p->timestamp == sendingTimestamp) {
      return false;
    }
    removed(p->length);
    w->Release();
    return true;
  });
}

}  // namespace trox

#endif  // TRANSPORT_TROX_PRIORITY_QUEUE_H
