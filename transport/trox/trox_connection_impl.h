// The transport connection object behind TroxConnection: up to 63 streams
// in a slot table, the SSRC maps that route received RTP and RTCP to them,
// the pacer every outgoing packet leaves through, the packet pool, and on a
// receive connection the bandwidth estimator (or the learned-model hook).
//
// Locks: the table lock (shared for finding streams and the pacer's
// retransmission-cache hand-over; exclusive for stream creation and
// deletion) is taken before any stream's own lock. Packet input and the
// processing turn call into their streams without it, since those calls
// reach the layer above (frames, key-frame requests, statistics events),
// which may hold its own locks while it calls back in: a stream found
// under the table lock is pinned (its call gate) and DeleteStream destroys
// it once no other thread's call runs in it. So DeleteStream must not be
// called while holding a lock the stream's callbacks take, nor from one of
// them. The estimator's notices are likewise handed up after its lock was
// let go. The pacer and estimator turns of Process run before any stream's.
#ifndef TRANSPORT_TROX_TROX_CONNECTION_IMPL_H
#define TRANSPORT_TROX_TROX_CONNECTION_IMPL_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "transport/recovery/bwe/bandwidth_estimator.h"
#include "transport/recovery/bwe/rl_infer_bandwidth.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/critical_section.h"
#include "transport/trox/pacing_sender.h"
#include "transport/trox/rtcp_builder.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_connection.h"
#include "transport/trox/trox_stream_impl.h"

namespace trox {

// Buffers the pool may hold per stream.
constexpr uint32_t kPoolBuffersPerStream = 5000;
// The slot of the connection's combined RTCP.
constexpr uint32_t kStreamSlots = kMaxStreamSlots - 1;

class TroxConnectionImpl : public TroxConnection,
                           public ConnectionProcessCallback,
                           public NackPacketEnqueueCallback,
                           public BweChangedCallback {
 public:
  // `clock` (not owned; null: steady) drives every timed part.
  TroxConnectionImpl(uint32_t connectionId, TroxConnectionDirection direction, bool isDataConf,
                     platform::os::Clock* clock = nullptr);
  ~TroxConnectionImpl() override;
  TroxConnectionImpl(const TroxConnectionImpl&) = delete;
  TroxConnectionImpl& operator=(const TroxConnectionImpl&) = delete;

  // --- TroxConnection ---
  int32_t SetBweParams(const TroxBweParams& params) override;
  int32_t SetPacingParams(const TroxPacingParams& params) override;
  int32_t SetPacingPriorityParams(TroxPacingPriority priority,
                                  const TroxPacingPriorityParams& params) override;
  TroxStream* CreateDefaultStream(uint32_t streamId, bool isDataConf) override;
  TroxStream* CreateStream(uint32_t streamId, bool isDataConf,
                           const TroxStreamEnabled& enabled) override;
  int32_t DeleteStream(TroxStream* stream) override;
  int32_t InputPacket(TroxStream* stream, const TroxPacketInfo& packet) override;
  int32_t RegisterOutputCallback(ConnectionOutputCallback* callback) override;
  int32_t RegisterEventCallback(const ConnectionEventEnabled& enabled,
                                ConnectionNotifyCallback* callback) override;
  int32_t Process(TroxStream* stream, uint32_t arg) override;
  int32_t GetStatistics(TroxConnectionStatistics& statistics) override;
  int32_t GetBweStatistics(TroxConnectionBweStatistics& statistics) override;
  int32_t RecvRtpSnWithInvalidSsrc(const uint8_t* data, uint32_t length) override;
  int32_t SetMutiStreamRTCPType(uint32_t type) override;
  int32_t ProcessStreams(uint32_t arg) override;

  // --- ConnectionProcessCallback ---
  int32_t InputPacket(RtpBufferWrapper* wrapper) override;
  int32_t InputArqPacket(RtpBufferWrapper* wrapper) override;
  int32_t InputRtcpPacket(RtpBufferWrapper* wrapper) override;
  int32_t RegisterStreamSsrc(TroxStream* stream, uint32_t ssrc) override;
  int32_t SetStreamBandwidth(uint32_t index, uint32_t kbps) override;
  int32_t ClearStreamCache(uint32_t index, bool clearCache, bool clearStream) override;
  int32_t SetStreamPriority(uint32_t index, TroxPacingPriority priority, bool isMain) override;
  int32_t GetStreamPacingStatistics(uint32_t index, TroxPacingCounters& counters,
                                    TroxPacingFrameStatistics& frames) override;

  // --- NackPacketEnqueueCallback ---
  int32_t EnqueueNackPacket(RtpBufferWrapper* wrapper) override;

  // --- BweChangedCallback ---
  void OnBweChanged(const BweChangeInfo& info, uint32_t bandwidth) override;
  void OnRlBweParamPrepared(const RecvNetState* netState,
                            const NetRecvStateForRl& rlState) override;

  // Inspection (tests).
  uint32_t StreamCount();
  int32_t SlotOf(TroxStream* stream);
  RtpBufferPool& pool() { return *pool_; }
  uint32_t NackTurns() const { return multiNackTurns_; }
  bool UsesLearnedModel() const { return useRlInfer_; }
  // The learned-model hook, where a host installs its model runner.
  RlInferBandWidth* learnedModel() { return rlInfer_.get(); }

 private:
  TroxStreamImpl* FindRtpStream(uint32_t ssrc);
  void EraseStreamSsrcs(std::map<uint32_t, TroxStreamImpl*>& map, TroxStreamImpl* stream);
  // Sends the NACK records the turn collected into nackRecords_.
  void ProvessMultiStreamNackEvent();
  bool StartMultiStreamRtcp(RtpBufferWrapper* wrapper, const StreamNackRecord& first,
                            uint32_t& used);
  int32_t InputRtp(TroxStreamImpl* stream, const TroxPacketInfo& packet);
  int32_t InputRtcp(TroxStreamImpl* stream, const TroxPacketInfo& packet);
  // Notices the estimator raised while it ran under its lock: handed to
  // the notify callback once the lock is let go.
  struct BweNotices {
    bool bandwidth = false;
    BweChangeInfo info;
    uint32_t kbps = 0;
    bool app = false;
    NetRecvStateForRl rl;
  };
  // Runs `work` on the estimator under its lock, then delivers what it
  // raised.
  template <typename Work>
  void RunEstimator(Work&& work);
  void DeliverBweNotices(const BweNotices& notices);
  // Table lock held exclusively: takes `stream` out of the table into
  // `doomed`. 0, or -1 when it is not one of this connection's.
  int32_t DetachStream(TroxStream* stream, std::unique_ptr<TroxStreamImpl>& doomed);
  // Waits for other threads' calls in `stream` to end, then destroys it.
  static void DestroyStream(std::unique_ptr<TroxStreamImpl> stream);

  uint32_t connectionId_;
  TroxConnectionDirection direction_;
  platform::os::Clock* clock_;
  TroxPacketId packetId_;
  // Set from the caller's thread, read by every process turn.
  std::atomic<uint32_t> pacingOn_{0};
  std::map<uint32_t, TroxStreamImpl*> ssrcToStreamRtp_;
  std::map<uint32_t, TroxStreamImpl*> ssrcToStreamRtcp_;
  std::vector<TroxStreamImpl*> streamList_;
  std::unique_ptr<TroxStreamImpl> streamTable_[kMaxStreamSlots];
  RwLock tableLock_;
  std::unique_ptr<RtpBufferPool> pool_;
  std::unique_ptr<PacingSender> pacer_;
  std::unique_ptr<BandwidthEstimator> estimator_;
  std::unique_ptr<RlInferBandWidth> rlInfer_;
  bool useRlInfer_ = false;
  ConnectionNotifyCallback* notify_ = nullptr;
  ConnectionEventEnabled eventEnabled_;
  // Counted on the receive thread, read by the statistics on any thread.
  std::atomic<uint64_t> receivedRtpBytes_{0};
  std::atomic<uint32_t> receivedRtpPackets_{0};
  std::atomic<uint32_t> multiStreamRtcpType_{0};
  uint32_t nackTurnCounter_ = 0;
  std::atomic<uint32_t> nackWaitTimes_{1};
  uint32_t multiNackTurns_ = 0;
  std::vector<StreamNackRecord> nackRecords_;
  NackItemList nackItems_;
  // Guards the SSRC maps: a stream re-keys them from the receive path,
  // where the table lock is only held shared.
  CriticalSection mapLock_;
  // The estimator takes packets on the receive threads and runs its turn
  // (with its callbacks) on the process thread; it serialises nothing
  // itself.
  CriticalSection bweLock_;
  BweNotices pendingBwe_;  // under bweLock_
};

}  // namespace trox

#endif  // TRANSPORT_TROX_TROX_CONNECTION_IMPL_H
