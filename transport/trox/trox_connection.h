// Entry points of the transport library and the connection interface.
//
// The video network layer initialises the library once (TroxInit), creates
// one TroxConnection per send or receive connection, registers its output and
// event callbacks, creates the connection's streams (trox_stream.h) and calls
// Process every 3 ms from its process thread; all timed work of the
// connection and its streams runs inside that call. Packets leave only
// through ConnectionOutputCallback; events through ConnectionNotifyCallback.
// Inside the library the connection's streams, pacer and estimator reach it
// through trox::ConnectionProcessCallback, trox::NackPacketEnqueueCallback and
// trox::BweChangedCallback. The connection object is trox::TroxConnectionImpl.
#ifndef TRANSPORT_TROX_TROX_CONNECTION_H
#define TRANSPORT_TROX_TROX_CONNECTION_H

#include <cstdint>

#include "transport/recovery/bwe/bwe_types.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/trox_ext_alloc.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"

// --- Library entry. ---

struct TroxOps {
  trox::LogSink logCallback = nullptr;          // video log sink
  trox::LogSink dataConfLogCallback = nullptr;  // data-conference log sink
  uint32_t logLevel = trox::kLogError;
  TroxMallocFunc mallocFunc = nullptr;          // packet memory hooks; used
  TroxFreeFunc freeFunc = nullptr;              // only when both are set
};

// Resets the log line buffers, sets the log level and sinks and the
// allocation hooks. Returns 0. Called once per process before the first
// connection.
int32_t TroxInit(const TroxOps& ops);

// Lines above `level` are dropped from now on. Any thread.
void TroxSetLogLevel(uint32_t level);

// Whether the jitter buffers build frames that end without a marker bit;
// process-wide. Returns the jitter buffer's result.
int32_t TroxEnableNoMarkDecode(bool enable);

// --- Records crossing the connection. ---

enum TroxConnectionDirection : int32_t {
  TROX_CONNECTION_SEND = 1,
  TROX_CONNECTION_RECV = 2,
};

// One packet into or out of a connection.
struct TroxPacketInfo {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t length2 = 0;  // always equal to length
  uint32_t isRtcp = 0;
  uint32_t isRetransmission = 0;  // output only
  uint32_t isKeyFrame = 0;        // output only
  uint8_t isMain = 0;             // output only
};

struct TroxBweParams {
  uint32_t curBw = 0;  // kbit/s
  uint32_t minBw = 0;
  uint32_t maxBw = 0;
  int32_t type = 0;    // estimator type; 2 selects the learned model
  uint8_t extId = 0;   // extension id of the send-information element
  bool bDelaySensitiveNetwork = false;
};

struct TroxPacingParams {
  uint32_t pacing = 0;    // non-zero: pacing on
  uint32_t bw = 0;        // kbit/s
  uint32_t interval = 0;  // ms between pacing-status notifications
  uint32_t maxBw = 0;     // kbit/s
};

enum TroxPacingPriority : uint32_t {
  TROX_PACING_PRIORITY_0 = 0,
  TROX_PACING_PRIORITY_1 = 1,
  TROX_PACING_PRIORITY_2 = 2,
  TROX_PACING_PRIORITY_3 = 3,
  TROX_PACING_PRIORITY_4 = 4,
};
constexpr uint32_t kTroxPacingPriorityCount = 5;

// mode bits: 1 the 1000 ms budget, 2 the 100 ms budget, 4 the 10 ms budget.
struct TroxPacingPriorityParams {
  uint32_t mode = 0;
  float ratio1000 = 1.0f;
  float ratio100 = 1.0f;
  float ratio10 = 1.0f;
  float IDRratio = 1.0f;
};

// Each non-zero flag enables the ConnectionNotifyCallback operation.
struct ConnectionEventEnabled {
  uint32_t bandwidthNotify = 0;
  uint32_t appNotify = 0;
  uint32_t pacingNotify = 0;  // NotifyPacingStatus and NotifyClearStreamCache
};

// Filled by TroxConnection::GetStatistics.
struct TroxConnectionStatistics {
  uint64_t totalSentBytes = 0;  // all bytes handed to the output callback
  uint32_t sentPackets = 0;
  uint32_t sendBitrate = 0;      // kbit/s
  uint32_t targetBandwidth = 0;  // sum of the streams' pacing bandwidths
  uint32_t cachedBytes = 0;      // waiting in the pacer
  uint32_t streamCount = 0;
  uint32_t poolMax = 0;
  uint32_t poolFree = 0;
};

// Filled by TroxConnection::GetBweStatistics.
struct TroxConnectionBweStatistics {
  uint64_t receivedRtpBytes = 0;
  uint32_t receivedRtpPackets = 0;
  uint32_t recvBR = 0;
  uint32_t currentEstimate = 0;
  uint32_t netState = 0;
  uint32_t lostRate = 0;
  uint32_t longTermLostRate = 0;
  uint32_t aveDelay = 0;
  uint32_t netJitter = 0;
  uint32_t streamCount = 0;
  uint32_t poolMax = 0;
  uint32_t poolFree = 0;
};

// The pacer's queue state (NotifyPacingStatus); one entry per enabled
// stream in stream-index order.
struct TroxPacingStreamStatus {
  uint32_t streamId = 0;
  uint32_t bandwidth = 0;  // kbit/s
  uint32_t cachedBytes = 0;
};
struct TroxPacingStatus {
  uint32_t connectionId = 0;
  uint32_t targetBandwidth = 0;
  uint32_t cachedBytes = 0;
  uint32_t count = 0;  // entries of `streams` in use
  TroxPacingStreamStatus streams[trox::kMaxStreamSlots] = {};
};

// A stream's queued packets were cleared (NotifyClearStreamCache).
struct TroxClearStreamCacheInfo {
  uint32_t connectionId = 0;
  uint32_t streamId = 0;
  uint32_t cleared = 1;
};

// The pacer's per-stream counters (GetStreamPacingStatistics).
struct TroxPacingCounters {
  uint32_t sendBitrate = 0;
  uint32_t normalInputs = 0;
  uint32_t fecInputs = 0;
  uint32_t arqInputs = 0;
  uint32_t normalOutputs = 0;
  uint32_t fecOutputs = 0;
  uint32_t arqOutputs = 0;
  uint32_t cachedBytes = 0;
};
struct TroxPacingFrameStatistics {
  uint32_t frameRate = 0;
  uint32_t frames = 0;
  uint32_t keyFrames = 0;
  uint32_t class1Frames = 0;
  uint32_t class0Frames = 0;
  uint64_t maxDelayMs = 0;  // time marker packets spent in the pacer
  uint64_t avgDelayMs = 0;
};

// --- Callbacks the video network layer implements. ---

class ConnectionOutputCallback {
 public:
  // One outgoing RTP or RTCP packet, with the ids of the stream that made it.
  // The callee copies the bytes before returning; the buffer is reused.
  // Called on the process thread (RTP) or the thread that builds RTCP.
  virtual int32_t SendPacket(uint32_t connectionId, uint32_t streamId,
                             const TroxPacketInfo& packet) = 0;
  // Never called.
  virtual int32_t Reserved() { return 0; }
  virtual ~ConnectionOutputCallback() = default;
};

// Connection events; each only when enabled in ConnectionEventEnabled.
// Called on the process thread.
class ConnectionNotifyCallback {
 public:
  virtual void NotifyBandwidth(const BweChangeInfo& info, uint32_t connectionId,
                               uint32_t bandwidth) {
    (void)info;
    (void)connectionId;
    (void)bandwidth;
  }
  // The learned model's input, for a host that runs the model itself;
  // `length` is its size in bytes.
  virtual void NotifyApp(uint32_t connectionId,
                         const trox::NetRecvStateForRl* state, uint32_t length) {
    (void)connectionId;
    (void)state;
    (void)length;
  }
  virtual int32_t NotifyPacingStatus(uint32_t connectionId,
                                     const TroxPacingStatus& status) {
    (void)connectionId;
    (void)status;
    return 0;
  }
  virtual void NotifyClearStreamCache(uint32_t connectionId,
                                      const TroxClearStreamCacheInfo& info) {
    (void)connectionId;
    (void)info;
  }
  virtual ~ConnectionNotifyCallback() = default;
};

// --- The connection interface. ---
//
// Results are 0 for success and -1 for failure unless stated. Stream
// creation and deletion, parameters and callbacks come from the video
// network layer's calling threads; InputPacket from the receive input
// threads; Process from the connection's process thread.
class TroxConnection {
 public:
  // A new connection, or null when memory is short.
  static TroxConnection* Create(uint32_t connectionId,
                                TroxConnectionDirection direction,
                                bool isDataConf);

  virtual int32_t SetBweParams(const TroxBweParams& params) = 0;
  virtual int32_t SetPacingParams(const TroxPacingParams& params) = 0;
  virtual int32_t SetPacingPriorityParams(
      TroxPacingPriority priority, const TroxPacingPriorityParams& params) = 0;
  // CreateStream with all parts off.
  virtual TroxStream* CreateDefaultStream(uint32_t streamId, bool isDataConf) = 0;
  // The stream (owned by the connection), or null.
  virtual TroxStream* CreateStream(uint32_t streamId, bool isDataConf,
                                   const TroxStreamEnabled& enabled) = 0;
  // -1 when the stream is not one of this connection's.
  virtual int32_t DeleteStream(TroxStream* stream) = 0;
  // A received packet; with `stream` null an RTP packet is routed by SSRC.
  virtual int32_t InputPacket(TroxStream* stream, const TroxPacketInfo& packet) = 0;
  virtual int32_t RegisterOutputCallback(ConnectionOutputCallback* callback) = 0;
  virtual int32_t RegisterEventCallback(const ConnectionEventEnabled& enabled,
                                        ConnectionNotifyCallback* callback) = 0;
  // One processing turn; the video network layer passes null and all bits
  // set.
  virtual int32_t Process(TroxStream* stream, uint32_t arg) = 0;
  virtual int32_t GetStatistics(TroxConnectionStatistics& statistics) = 0;
  // Without an estimator the estimator's fields are left as given.
  virtual int32_t GetBweStatistics(TroxConnectionBweStatistics& statistics) = 0;
  // A received RTP packet whose SSRC matched no stream; reads only
  // [data, data + length).
  virtual int32_t RecvRtpSnWithInvalidSsrc(const uint8_t* data,
                                           uint32_t length) = 0;
  virtual int32_t SetMutiStreamRTCPType(uint32_t type) = 0;
  // The per-stream part of the processing turn.
  virtual int32_t ProcessStreams(uint32_t arg) = 0;
  virtual ~TroxConnection() = default;
};

namespace trox {

// The connection's side given to every stream. Called on the threads the
// stream runs on.
class ConnectionProcessCallback {
 public:
  // Queue a media or FEC packet in the pacer. The pacer takes its own
  // reference; the caller keeps and later drops its own.
  virtual int32_t InputPacket(RtpBufferWrapper* wrapper) = 0;
  // Queue a retransmission (same references as InputPacket).
  virtual int32_t InputArqPacket(RtpBufferWrapper* wrapper) = 0;
  // Send an RTCP packet at once; the caller keeps its reference.
  virtual int32_t InputRtcpPacket(RtpBufferWrapper* wrapper) = 0;
  // Route received RTP and RTCP with `ssrc` to `stream`.
  virtual int32_t RegisterStreamSsrc(TroxStream* stream, uint32_t ssrc) = 0;
  virtual int32_t SetStreamBandwidth(uint32_t index, uint32_t kbps) = 0;
  virtual int32_t ClearStreamCache(uint32_t index, bool clearCache,
                                   bool clearStream) = 0;
  virtual int32_t SetStreamPriority(uint32_t index, TroxPacingPriority priority,
                                    bool isMain) = 0;
  virtual int32_t GetStreamPacingStatistics(
      uint32_t index, TroxPacingCounters& counters,
      TroxPacingFrameStatistics& frames) = 0;
  virtual ~ConnectionProcessCallback() = default;
};

// The connection's side given to the pacer: each first-time RTP packet the
// pacer sends goes to its stream's retransmission cache. The callee takes
// its own reference. Called on the process thread.
class NackPacketEnqueueCallback {
 public:
  virtual int32_t EnqueueNackPacket(RtpBufferWrapper* wrapper) = 0;
  virtual ~NackPacketEnqueueCallback() = default;
};

// The connection's side given to the bandwidth estimator. Called on the
// process thread, inside the estimator's turn.
class BweChangedCallback {
 public:
  // A new estimate in kbit/s.
  virtual void OnBweChanged(const BweChangeInfo& info, uint32_t bandwidth) = 0;
  // The input for the learned model; `netState` may be null.
  virtual void OnRlBweParamPrepared(const RecvNetState* netState,
                                    const NetRecvStateForRl& rlState) = 0;
  virtual ~BweChangedCallback() = default;
};

}  // namespace trox

#endif  // TRANSPORT_TROX_TROX_CONNECTION_H
