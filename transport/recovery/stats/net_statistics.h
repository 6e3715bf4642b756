// Receive statistics of a stream of RTP packets.
//
// NetStatistics follows the received packets of one stream (counted by RTP
// sequence number) or of one connection (counted by the send-information
// sequence number and send time, for the receiver-side bandwidth estimator).
// Per packet it keeps a map of lost sequence numbers, which the NACK
// generation filters through FilterNackList, a relative one-way delay and a
// network jitter estimate. Once per statistics period (about a second,
// shorter for bursty sub-streams) the period's counters become the newest
// entry of 24-entry histories of loss, delay, jitter and rates; the
// receiver-side estimator reads those histories. NetAnalysis
// (net_analysis.h) adds the values of an RTCP receiver-report block.
//
// Everything lives in fixed-size rings and tables sized at construction:
// nothing allocates per packet. The lost map is a ring in sequence order
// (newest last) with a membership bitmap; it holds the newest
// kLostMapCapacity numbers and drops the oldest beyond that.
//
// Threads: IncomingPacket on the stream's input thread; CheckPeriod,
// IsPeriodEnded and FilterNackList on the connection's process thread;
// GetStatistics anywhere. Lock order: state lock, lost-map lock,
// invalid-SSRC lock.
#ifndef TRANSPORT_RECOVERY_STATS_NET_STATISTICS_H
#define TRANSPORT_RECOVERY_STATS_NET_STATISTICS_H

#include <atomic>
#include <cstdint>

#include "transport/trox/critical_section.h"
#include "transport/trox/rtp_header_parser.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_types.h"

namespace trox {

constexpr uint32_t kNetHistoryLength = 24;

// One value per statistics period, index 0 the newest.
struct NetHistories {
  int32_t netJitter[kNetHistoryLength] = {};
  int32_t aveDelay[kNetHistoryLength] = {};
  int32_t curDelay[kNetHistoryLength] = {};
  uint32_t recvPackets[kNetHistoryLength] = {};
  uint32_t lostCount[kNetHistoryLength] = {};
  uint64_t recvBits[kNetHistoryLength] = {};
  uint32_t duration[kNetHistoryLength] = {};
  uint32_t lostRate[kNetHistoryLength] = {};          // %
  uint32_t longTermLostRate[kNetHistoryLength] = {};  // %
  uint32_t sendBR[kNetHistoryLength] = {};            // kbit/s
  uint32_t recvBR[kNetHistoryLength] = {};
  uint32_t maxRecvBR[kNetHistoryLength] = {};
};

// The receive-statistics fields of the stream's statistics record.
struct NetReceiveFigures {
  uint64_t totalRecvBits = 0;
  uint32_t totalPacketNum = 0;
  uint32_t recvBitrate = 0;  // kbit/s, newest period
  uint32_t lostRate = 0;     // %, newest period
  uint32_t jitter = 0;       // ms, newest period
  uint32_t netValue = 0;     // packets declared lost since the last reset
  uint32_t maxLostBurst = 0;  // largest loss burst within one second
};

class NetStatistics {
 public:
  static constexpr uint32_t kSampleRingSize = 300;
  static constexpr uint32_t kJitterRingSize = 50;
  static constexpr uint32_t kJitterMaxRingSize = 100;
  static constexpr uint32_t kBurstHistory = 30;
  static constexpr uint32_t kLostMapCapacity = 1024;
  static constexpr uint32_t kInvalidSsrcCapacity = 512;

  // `clock` serves CheckPeriod and FilterNackList; null means the steady
  // clock. Not owned.
  explicit NetStatistics(platform::os::Clock* clock = nullptr);
  virtual ~NetStatistics();
  NetStatistics(const NetStatistics&) = delete;
  NetStatistics& operator=(const NetStatistics&) = delete;

  // One received packet: arrival in steady ms and its parsed header (length,
  // sequence numbers, send time, send-information element). Input thread.
  virtual void IncomingPacket(uint64_t arrivalMs, const RTPHeader& header);

  // Ends the statistics period when it is due (at the clock's now) and then
  // moves it into the histories. Process thread.
  virtual void CheckPeriod();

  // Back to waiting for a first packet, with empty maps and histories.
  // Total bits and packets are kept.
  virtual void Reinit();

  // The following four run with the state lock held (from the period check)
  // or, for an owner that serialises every call itself, from that owner.
  // Clears the abnormal-input state, the loss totals and every history.
  virtual void ResetHistories();
  // The next packet is a first packet again; histories are cleared except
  // aveDelay, which keeps the delay baseline across a restart.
  virtual void ReinitForAbnormal();
  // Moves the period that just ended into the histories.
  virtual void UpdateNetStatistics();
  // Every history moves one place older; entry 0 keeps its value.
  virtual void ShiftHistories();

  void SetStreamAttr(bool isSubStream, const TroxPacketId& id);

  // Totals and the newest period's figures. Any thread.
  void GetStatistics(NetReceiveFigures& out);

  // Current network jitter (ms, at most 5000). Any thread.
  int32_t GetNetJitter() const { return netJitter_.load(std::memory_order_relaxed); }

  // Of the `count` numbers in `lost`, writes to `out` (room for
  // `outCapacity`) those that should be NACKed now: numbers unknown to the
  // lost map at once, known ones after waiting min(jitter, 300) ms for a
  // reordered arrival, and every time once NACKed before. Also lowers the
  // jitter to that bound. Returns the count written. Process thread.
  uint32_t FilterNackList(const uint16_t* lost, uint32_t count, uint16_t* out,
                          uint32_t outCapacity);

  // The period check alone at `nowMs`; when it answers true the period has
  // been moved into the histories. For an owner that serialises every call.
  bool IsPeriodEnded(uint64_t nowMs);

  // A packet that arrived with an SSRC matching no stream: when a gap later
  // shows its number missing, it counts as arrived if it was sent less than
  // 5000 ms before the newest packet. The newest kInvalidSsrcCapacity are
  // kept.
  void AddInvalidSsrcSeq(uint16_t seq, uint32_t sendTimeMs);

  // Read without a lock by the owner that serialises every call.
  const NetHistories& histories() const { return h_; }
  NetHistories& mutableHistoriesForTest() { return h_; }
  bool abnormal() const { return abnormal_; }
  // Packets of the period that ended last (0: a period without data).
  uint32_t lastPeriodPackets() const { return lastPeriodPackets_; }
  // Receive rate (kbit/s) of the last period alone, and the largest of the
  // averaged rate and recent burst rates.
  uint32_t curRecvBR() const { return curRecvBR_; }
  uint32_t curMaxRecvBR() const { return curMaxRecvBR_; }
  uint32_t totalLost() const { return totalLost_; }
  uint32_t lossWindowMs() const { return lossWindowMs_; }
  uint32_t lostMapSize();
  // Whether `seq` is in the lost map, and whether it was repaired.
  bool IsInLostMap(uint16_t seq, bool* repaired = nullptr);

 protected:
  // The loss window: the newest sample-ring entries that cover netJitter ms
  // are skipped, then older ones are taken until the window spans at least
  // 500 ms and more than 49 packets (at most 5000 ms or 200 entries).
  struct LossWindow {
    bool skipReached = false;
    uint32_t durationMs = 0;
    uint32_t packets = 0;
  };
  LossWindow ComputeLossWindow() const;
  // Lost-map entries whose loss time lies in the window before the last
  // sample time. `skipNewest` leaves the newest entry out and erases
  // entries more than 15000 ms old; `unrepaired` (may be null) gets those
  // not repaired.
  uint32_t CountLostInWindow(const LossWindow& w, bool skipNewest,
                             uint32_t* unrepaired);

  CriticalSection stateLock_;
  platform::os::Clock* clock_;
  TroxPacketId packetId_;
  bool isSubStream_ = false;
  bool useRtpSeq_ = false;
  bool hasSendInfo_ = false;
  uint32_t periodPackets_ = 0;

 private:
  struct Sample {
    uint32_t packets = 0;
    uint32_t durationMs = 0;
    uint32_t byteCount = 0;
    uint32_t sendTimeMs = 0;
    int64_t sumClamped = 0;
    int64_t sumRelative = 0;
  };
  struct TimedValue {
    uint64_t arrivalMs = 0;
    int64_t value = 0;
  };
  struct LostEntry {
    uint16_t seq = 0;
    uint16_t nackCount = 0;
    uint16_t lastSeqBeforeGap = 0;
    bool repaired = false;
    bool live = false;
    uint64_t lossTimeMs = 0;
    uint64_t lastNackMs = 0;
    uint32_t sendTimeMs = 0;
  };
  struct InvalidSsrcEntry {
    uint16_t seq = 0;
    bool live = false;
    uint32_t sendTimeMs = 0;
  };

  void FirstPacket(uint64_t a, uint16_t seq, const RTPHeader& header);
  void UpdateBurst(uint64_t a, uint64_t bits);
  bool UpdateLostMap(uint64_t a, uint16_t seq, const RTPHeader& header);
  void AddDelaySample(uint64_t a, uint16_t seq, uint32_t sendTime,
                      const RTPHeader& header, bool retransmission);
  void UpdateNetJitter(uint64_t a, uint32_t sendTime, bool retransmission);
  void CheckSanity(uint64_t a, uint16_t seq, uint32_t sendTime,
                   const RTPHeader& header, uint16_t prevSeq,
                   uint32_t prevSend, uint64_t prevArrival);
  bool PeriodDue(uint64_t nowMs);
  void UpdateLoss();
  void UpdateRates();
  void FillFirstPeriod();
  void ResetJitterState();

  // Lost map, under lostLock_.
  int32_t FindLost(uint16_t seq) const;  // ring offset from head, or -1
  void EraseLostAt(uint32_t offset);
  void InsertLost(const LostEntry& e);
  void DropOldestLost(uint32_t slots);
  void ClearLostMap();
  // Invalid-SSRC set, under invalidLock_.
  bool CheckLostPacketByInvalidSsrc(uint16_t seq);
  void CleanLostPacketByInvalidSsrc();

  CriticalSection lostLock_;
  CriticalSection invalidLock_;

  uint64_t totalBits_ = 0;
  uint32_t totalPackets_ = 0;
  bool haveLast_ = false;
  uint16_t lastSeq_ = 0;
  uint32_t lastSendMs_ = 0;
  uint64_t lastArrivalMs_ = 0;
  int64_t relDelay_ = 0;
  bool periodStarted_ = false;
  uint64_t periodStartMs_ = 0;
  uint32_t periodDurationMs_ = 0;
  uint64_t periodBits_ = 0;
  uint32_t periodLost_ = 0;
  uint32_t lastPeriodPackets_ = 0;
  uint64_t lastCheckMs_ = 0;
  uint32_t sendInfoTimeMs_ = 0;
  uint32_t sendInfoBytes_ = 0;

  // Delay samples.
  Sample ring_[kSampleRingSize];
  uint32_t ringIndex_ = 0;
  uint64_t lastSampleMs_ = 0;
  uint32_t samplePackets_ = 0;
  int64_t sampleSumClamped_ = 0;
  int64_t sampleSumRelative_ = 0;

  // Jitter.
  bool jitterInit_ = false;
  uint64_t jLastArrivalMs_ = 0;
  uint32_t jLastSendMs_ = 0;
  TimedValue jRing_[kJitterRingSize];
  uint32_t jCount_ = 0;
  uint32_t jIndex_ = 0;  // oldest entry
  TimedValue jMaxRing_[kJitterMaxRingSize];
  uint32_t jMaxCount_ = 0;
  uint32_t jMaxIndex_ = 0;
  uint64_t jDecayMs_ = 0;
  int64_t maxJ_ = 0;
  int64_t smoothJ_ = 0;
  std::atomic<int32_t> netJitter_{0};

  // Bursts.
  bool subStreamSeen_ = false;
  uint64_t burstBits_ = 0;
  uint32_t burstPackets_ = 0;
  uint64_t burstLastMs_ = 0;
  uint64_t burstStartMs_ = 0;
  uint32_t burstRate_[kBurstHistory] = {};
  uint64_t burstStart_[kBurstHistory] = {};

  NetHistories h_;
  uint32_t curRecvBR_ = 0;
  uint32_t curMaxRecvBR_ = 50000;
  uint32_t totalLost_ = 0;
  uint32_t maxLostBurst_ = 0;
  uint64_t lostBurstWindowMs_ = 0;
  uint32_t lossWindowMs_ = 0;
  uint32_t abnormalCount_ = 0;
  bool abnormal_ = false;

  // Lost map: ring in sequence order, oldest at lostHead_.
  LostEntry lost_[kLostMapCapacity];
  uint32_t lostHead_ = 0;
  uint32_t lostSlots_ = 0;  // occupied slots, erased ones included
  uint32_t lostLive_ = 0;
  uint64_t lostBits_[65536 / 64] = {};

  InvalidSsrcEntry invalid_[kInvalidSsrcCapacity];
  uint32_t invalidNext_ = 0;
  uint32_t invalidLive_ = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_STATS_NET_STATISTICS_H
