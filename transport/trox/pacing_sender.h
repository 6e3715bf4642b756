// The pacer of one transport connection.
//
// Every RTP packet the connection sends (first transmissions, FEC packets and
// retransmissions) is queued here by its stream and leaves in the
// connection's processing turn (Process, every 3 ms on the process thread),
// spread over time so that each priority level (0..4, one PriorityQueue
// each) stays within its streams' bandwidth. Levels are served in order
// 0 to 4, retransmissions first within a level. At the moment of sending the
// pacer stamps the send-information extension (sequence, send time, bytes),
// hands each first-time packet to its stream's retransmission cache
// (NackPacketEnqueueCallback), counts everything per stream and, every
// notification interval, reports its queue state to the application. RTCP
// passes straight through (InputRtcpPacket), on the caller's thread.
//
// Threads: the Input* calls come from the packetising, retransmitting and
// RTCP threads; the configuration calls from the connection's callers;
// Process from the process thread. Each queue's lists have their own locks;
// `cacheLock` guards the queued-byte totals, `statsLock` the counters. No
// pacer lock is held across SendPacket or EnqueueNackPacket.
#ifndef TRANSPORT_TROX_PACING_SENDER_H
#define TRANSPORT_TROX_PACING_SENDER_H

#include <atomic>
#include <cstdint>

#include "transport/trox/buffer_pool.h"
#include "transport/trox/critical_section.h"
#include "transport/trox/priority_queue.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_connection.h"
#include "transport/trox/trox_types.h"

namespace trox {

class PacingSender {
 public:
  // `nackCallback` (the connection; not owned) takes each first-time packet
  // sent. `clock` (not owned) gives the steady time; null: the process clock.
  PacingSender(uint32_t connectionId, NackPacketEnqueueCallback* nackCallback,
               platform::os::Clock* clock = nullptr);
  ~PacingSender();
  PacingSender(const PacingSender&) = delete;
  PacingSender& operator=(const PacingSender&) = delete;

  void SetPacketId(const TroxPacketId& id);
  // Where packets leave; until one is set, packets are ignored.
  void RegisterOutputCallback(ConnectionOutputCallback* callback);
  // Pacing-status and clear notifications; null turns them off.
  void RegisterNotifyCallback(ConnectionNotifyCallback* callback);

  // Pacing on or off, the pacing bandwidth and the notification interval.
  // Reads the channel bandwidth (configuration item 2) for every level.
  void SetInitParam(const TroxPacingParams& params);
  void SetPacingPriorityParams(TroxPacingPriority priority, const TroxPacingPriorityParams& params);
  // Stream slot `index` (0..62) joins or leaves pacing; its record restarts
  // (priority 2, no bandwidth, statistics zero).
  void SetStreamEnabled(uint32_t index, const TroxPacketId& id, bool enabled);
  void SetStreamBandwidth(uint32_t index, uint32_t kbps);
  void SetStreamPriority(uint32_t index, TroxPacingPriority priority, bool isMain);
  // With `clearStream`, drops the stream's queued packets except those of the
  // frame being sent.
  void ClearStreamCache(uint32_t index, bool clearCache, bool clearStream);

  // Queues a media or FEC packet (takes a reference). Returns 0.
  int32_t InputPacket(RtpBufferWrapper* wrapper);
  // Queues a retransmission (takes a reference). Returns 0.
  int32_t InputArqPacket(RtpBufferWrapper* wrapper);
  // Sends an RTCP packet at once; the output callback's result, or 0.
  int32_t InputRtcpPacket(RtpBufferWrapper* wrapper);

  // The send turn. Process thread.
  void Process();

  // Connection totals: sent bytes and packets, send bit rate, target
  // bandwidth and queued bytes (the pool fields are the connection's).
  void GetStatistics(TroxConnectionStatistics& statistics);
  void GetStreamPacingStatistics(uint32_t index, TroxPacingCounters& counters,
                                 TroxPacingFrameStatistics& frames);

  // For tests and the benchmark: the level's queue.
  PriorityQueue& QueueForTesting(uint32_t priority) { return queues_[priority % kLevels]; }

 private:
  static constexpr uint32_t kLevels = kTroxPacingPriorityCount;
  static constexpr uint32_t kStreams = kMaxStreamSlots;

  struct StreamRecord {
    std::atomic<uint32_t> enabled{0};
    std::atomic<uint32_t> connectionId{0};
    std::atomic<uint32_t> streamId{0};
    std::atomic<uint32_t> bandwidth{0};
    uint32_t cachedBytes = 0;  // cacheLock_
    std::atomic<uint8_t> clearStream{0};
    std::atomic<uint8_t> clearCache{0};
    std::atomic<uint32_t> holdTimestamp{0};  // always 0: nothing is held
    std::atomic<uint32_t> sendingTimestamp{0};
    std::atomic<uint32_t> priority{2};
    // Frame statistics, statsLock_.
    uint32_t framesInWindow = 0;
    uint32_t frameRate = 0;
    uint32_t frames = 0;
    uint32_t keyFrames = 0;
    uint32_t class1Frames = 0;
    uint32_t class0Frames = 0;
    uint64_t frameWindowStartMs = 0;
    uint64_t maxDelayMs = 0;
    uint64_t avgDelayMs = 0;
    uint32_t delaySumMs = 0;
    uint32_t sendBitrate = 0;
  };
  enum Kind { kNormal = 0, kFec = 1, kArq = 2 };

  void ProcessQueue(PriorityQueue& queue);
  void SendRtpPacket(RtpBufferWrapper* wrapper, bool retransmission);
  void UpdateSendStatistics(const RtpPacket& packet, bool retransmission, uint64_t now);
  void UpdateFrameStatistics(StreamRecord& stream, uint8_t frameMark, uint64_t delay, uint64_t now);
  void RecordStatistics(uint64_t now);
  void NotifyProcess();
  void CalcBandwidth();
  void AddCached(uint32_t index, int64_t bytes);
  bool ValidIndex(uint32_t index) const { return index < kStreams; }

  platform::os::Clock* const clock_;
  StreamRecord streams_[kStreams];
  const uint32_t connectionId_;
  NackPacketEnqueueCallback* const nackCallback_;
  std::atomic<ConnectionOutputCallback*> outputCallback_{nullptr};
  std::atomic<ConnectionNotifyCallback*> notifyCallback_{nullptr};
  std::atomic<bool> pacingEnabled_{true};
  std::atomic<uint32_t> totalBandwidth_{0};
  std::atomic<uint32_t> bw_{0};
  std::atomic<uint32_t> maxBw_{0};
  uint32_t cachedBytes_ = 0;  // cacheLock_
  std::atomic<uint32_t> notifyIntervalMs_{500};
  uint64_t lastNotifyMs_ = 0;
  uint32_t sendInfoSeq_ = 0;
  uint64_t sendInfoBytes_ = 0;
  // Send totals and counters, statsLock_.
  uint32_t sentPackets_ = 0;
  uint64_t totalSentBytes_ = 0;
  uint32_t sendBitrate_ = 0;
  uint32_t windowBytes_ = 0;
  uint64_t windowStartMs_ = 0;
  uint64_t lastStatisticsMs_ = 0;
  uint32_t inputCounts_[kStreams][3] = {};
  uint32_t outputCounts_[kStreams][3] = {};
  uint32_t secondInputs_[kStreams][2] = {};
  uint32_t secondBytes_[kStreams] = {};

  CriticalSection cacheLock_;
  CriticalSection statsLock_;
  CriticalSection configLock_;  // stream records' configuration, CalcBandwidth
  PriorityQueue queues_[kLevels];
  TroxPacketId packetId_;
};

}  // namespace trox

#endif  // TRANSPORT_TROX_PACING_SENDER_H
