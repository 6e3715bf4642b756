// The retransmission cache of one send stream.
//
// Every RTP packet the pacer sends for the first time comes here
// (InputPacket, through the connection's EnqueueNackPacket) and stays
// available for a time that follows the round-trip time and the stream type.
// When the receiver's NACK arrives (RtcpReceiver, then the stream), the
// stream calls ResendArqPacket, which queues the requested packets again in
// the pacer's retransmission queue through the stream's DeliverArqPacket.
//
// Requests that cannot usefully be answered are refused: packets older than
// the last key frame are skipped, and a packet no longer cached, a packet too
// old to arrive in time, or a retransmission rate above 70% of the available
// bandwidth fails the whole request (-1), which the stream answers by asking
// the encoder for a key frame. A packet resent too recently is not resent
// again. With long-term references in use and high loss, a random share of
// requests for packets that matter for no reference is dropped.
//
// Threads: InputPacket and ExpireIncoming run on the connection's process
// thread, ResendArqPacket on the thread that handles received RTCP. Sending
// never waits for a NACK being processed: InputPacket only appends under the
// short incoming lock. The history lock is held through ResendArqPacket,
// including the DeliverArqPacket call (which only queues in the pacer).
// Lock order: history lock, then incoming lock.
#ifndef TRANSPORT_TROX_NACK_RESPONSE_H
#define TRANSPORT_TROX_NACK_RESPONSE_H

#include <atomic>
#include <cstdint>

#include "transport/trox/buffer_pool.h"
#include "transport/trox/critical_section.h"
#include "transport/trox/packet_ring.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"

namespace trox {

// Sequence number to cached packet: a direct-mapped table indexed by the low
// bits of the number, so finding, adding and removing are one slot each. The
// cached numbers are a sliding window of mostly consecutive numbers; when two
// live numbers would share a slot the table doubles (up to 65,536 slots, one
// per number) and never shrinks, so a steady stream does not allocate.
// Not thread-safe.
class SeqNumIndex {
 public:
  SeqNumIndex();
  ~SeqNumIndex();
  SeqNumIndex(const SeqNumIndex&) = delete;
  SeqNumIndex& operator=(const SeqNumIndex&) = delete;

  RtpBufferWrapper* Find(uint16_t sn) const;
  // Maps `sn` to `wrapper`, replacing an older mapping of `sn`; false when
  // the table would have to grow and no memory could be had.
  bool Put(uint16_t sn, RtpBufferWrapper* wrapper);
  // Removes the mapping of `sn` if it still names `wrapper`.
  void Erase(uint16_t sn, const RtpBufferWrapper* wrapper);
  uint32_t Size() const { return count_; }

 private:
  struct Slot {
    RtpBufferWrapper* wrapper;  // null: empty
    uint16_t sn;
  };
  bool Rehash(uint32_t capacity);

  Slot* slots_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
};

// Outcome counters copied into the stream's send statistics.
struct NackResponseStatistics {
  uint32_t resent = 0;
  uint32_t notFound = 0;
  uint32_t beforeKey = 0;
  uint32_t tooSoon = 0;
  uint32_t timeout = 0;
  uint32_t tooMany = 0;
};

class NackResponse {
 public:
  typedef uint64_t (*RandomFunc)();

  // `clock` (not owned) gives the steady time, `random` the draws of the
  // long-term-reference drop test; null means the process clock and
  // trox::RandomU64.
  explicit NackResponse(const TroxPacketId& id, platform::os::Clock* clock = nullptr,
                        RandomFunc random = nullptr);
  // Drops the references of every cached packet.
  ~NackResponse();
  NackResponse(const NackResponse&) = delete;
  NackResponse& operator=(const NackResponse&) = delete;

  // A timeout above 1000 ms replaces the current one; `streamType` (non-zero
  // for a main stream) selects the timeout and timing rules. Returns 0.
  int32_t SetParams(uint32_t timeoutMs, bool streamType);
  // Where retransmissions go (the stream); not owned.
  void SetPacketDeliverCallback(PacketDeliverCallback* callback);
  // New round-trip time (ms) and available bandwidth (kbit/s); recomputes the
  // timeout, overriding SetParams.
  void UpdateRtt(uint32_t rtt, uint32_t availBw);

  // A packet just sent for the first time; the cache takes its own
  // reference. Returns 0. Process thread.
  int32_t InputPacket(RtpBufferWrapper* wrapper);
  // Drops packets that waited longer than the timeout since they were sent.
  // Process thread.
  void ExpireIncoming();
  // Answers a NACK for `count` numbers of `sns`. 0, or -1 when a number is
  // not cached, a packet is too old or retransmissions would exceed the
  // bandwidth; the numbers after the failing one are not handled.
  int32_t ResendArqPacket(const uint16_t* sns, uint32_t count, float avgLossRate, bool useLtrf,
                          uint32_t ltrfStartMs);

  void GetStatistics(NackResponseStatistics* statistics);
  uint32_t GetTimeoutMs() const { return timeoutMs_; }
  // Packets available for retransmission (moved to history at the last NACK).
  uint32_t GetHistorySize();

 private:
  enum class Decision { kResend, kSkip, kFail };

  void MoveIncomingToHistory();
  void ExpireHistory(uint64_t now);
  bool BeDropped(const RtpPacket& packet, uint32_t dropRatio, uint64_t now, uint32_t ltrfStartMs,
                 bool useLtrf, float avgLossRate);
  Decision ChooseToResendArqPkt(RtpPacket& packet, uint64_t now);

  platform::os::Clock* const clock_;
  const RandomFunc random_;
  const TroxPacketId packetId_;

  CriticalSection incomingLock_;
  PacketRing incoming_;  // guarded by incomingLock_

  CriticalSection historyLock_;
  PacketRing transfer_;  // guarded by historyLock_; emptied at once
  PacketRing history_;   // guarded by historyLock_, oldest first
  SeqNumIndex bySn_;     // guarded by historyLock_

  std::atomic<PacketDeliverCallback*> deliverCallback_{nullptr};
  std::atomic<uint32_t> timeoutMs_{1000};
  std::atomic<uint32_t> rtt_{0};
  std::atomic<uint32_t> availBw_{0};
  std::atomic<int32_t> keySn_{-1};
  std::atomic<uint64_t> keyTimeMs_{0};
  std::atomic<uint32_t> streamType_{1};
  // A key frame sent restarts the rate window; the sending thread leaves the
  // time here and the NACK thread applies it.
  std::atomic<uint64_t> windowRestartMs_{0};
  uint32_t arqBytes_ = 0;            // guarded by historyLock_
  uint64_t arqWindowStartMs_ = 0;    // guarded by historyLock_
  uint64_t lastStatisticsMs_ = 0;    // guarded by historyLock_
  uint32_t requestCount_ = 0;        // guarded by historyLock_
  NackResponseStatistics counters_;  // guarded by historyLock_
};

}  // namespace trox

#endif  // TRANSPORT_TROX_NACK_RESPONSE_H
