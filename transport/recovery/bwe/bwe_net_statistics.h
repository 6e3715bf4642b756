// Per-period receive statistics of one connection's RTP packets, as the
// receiver-side bandwidth estimator judges them.
//
// Packets are counted by the sequence numbers and send times of the
// send-information header element, which number every packet of the
// connection. Once per statistics period (about a second) the counters of
// the period become the newest entry of 24-entry histories (index 0 the
// newest): loss, one-way queuing delay, jitter and rates. The estimator
// (receiver_estimator.h) reads these histories and adds its own on top.
//
// This is the estimator's own compact accounting: no lost-sequence map and
// no NACK filtering, which belong to the per-stream receive statistics.
// Everything lives in fixed arrays; nothing allocates after construction.
#ifndef TRANSPORT_RECOVERY_BWE_BWE_NET_STATISTICS_H
#define TRANSPORT_RECOVERY_BWE_BWE_NET_STATISTICS_H

#include <cstdint>

namespace trox {

constexpr uint32_t kBweHistoryLength = 24;

// The histories of the statistics periods, newest first.
struct BweNetHistories {
  int32_t netJitter[kBweHistoryLength] = {};
  int32_t aveDelay[kBweHistoryLength] = {};
  int32_t curDelay[kBweHistoryLength] = {};
  uint32_t recvPackets[kBweHistoryLength] = {};
  uint32_t lostCount[kBweHistoryLength] = {};
  uint64_t recvBits[kBweHistoryLength] = {};
  uint32_t duration[kBweHistoryLength] = {};
  uint32_t lostRate[kBweHistoryLength] = {};
  uint32_t longTermLostRate[kBweHistoryLength] = {};
  uint32_t sendBR[kBweHistoryLength] = {};
  uint32_t recvBR[kBweHistoryLength] = {};
  uint32_t maxRecvBR[kBweHistoryLength] = {};
};

class BweNetStatistics {
 public:
  BweNetStatistics();

  // One received packet: arrival in steady ms, its counting sequence number,
  // the sender's send time in ms (wraps at 2^32) and its length in bytes.
  // Caller serialises with IsPeriodEnded.
  void IncomingPacket(uint64_t arrivalMs, uint16_t seq, uint32_t sendTimeMs,
                      uint32_t bytes);

  // A packet that arrived with an SSRC matching no stream: when a gap later
  // reveals its number missing, it counts as received, not lost, provided
  // it was sent less than 5 s before the newest packet. The newest 256 such
  // numbers are kept.
  void AddInvalidSsrcSeq(uint16_t seq, uint32_t sendTimeMs);

  // True when a statistics period ended at `nowMs`; the period's counters
  // have then been moved into the histories and a new period started.
  bool IsPeriodEnded(uint64_t nowMs);

  // Forgets the packet and period state so that the next packet starts
  // afresh, and clears every history except aveDelay, which keeps the
  // delay baseline across a restart.
  void ReinitForAbnormal();
  // Clears the histories and the abnormal-input state.
  void ResetHistories();

  bool abnormal() const { return abnormal_; }
  // Packets of the period that ended last (0: a period without data).
  uint32_t lastPeriodPackets() const { return lastPeriodPackets_; }
  const BweNetHistories& histories() const { return h_; }
  // Lets tests put hand-made histories in place.
  BweNetHistories& mutableHistoriesForTest() { return h_; }
  // Receive rate of the last period alone (kbit/s).
  uint32_t curRecvBR() const { return curRecvBR_; }

 private:
  void UpdateHistories();
  void ShiftHistories();

  struct InvalidSsrcSeq {
    uint16_t seq = 0;
    uint32_t sendTimeMs = 0;
    bool used = false;
  };
  static constexpr uint32_t kInvalidSsrcCapacity = 256;
  // Takes `seq` out of the invalid-SSRC set when it is there and recent.
  bool TakeInvalidSsrcSeq(uint16_t seq);
  void CleanInvalidSsrcSeqs();

  BweNetHistories h_;
  InvalidSsrcSeq invalid_[kInvalidSsrcCapacity];
  uint32_t invalidNext_ = 0;
  bool havePacket_ = false;
  uint16_t lastSeq_ = 0;
  uint32_t lastSendMs_ = 0;
  uint64_t lastArrivalMs_ = 0;
  int64_t relDelay_ = 0;  // relative one-way delay since the first packet
  uint64_t periodStartMs_ = 0;
  uint32_t periodPackets_ = 0;
  uint64_t periodBits_ = 0;
  uint32_t periodLost_ = 0;
  uint32_t delaySamples_ = 0;
  int64_t sumRelDelay_ = 0;
  int64_t sumClampedChange_ = 0;
  uint32_t jitterQ4_ = 0;  // smoothed |delay change|, scaled by 16
  uint32_t abnormalCount_ = 0;
  bool abnormal_ = false;
  uint32_t curRecvBR_ = 0;
  uint32_t lastPeriodPackets_ = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_BWE_BWE_NET_STATISTICS_H
