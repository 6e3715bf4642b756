// What every connection and stream of the video network layer shares: the
// factories' process-wide state (connection ids, the one-time transport
// initialisation), the connection base with its process thread, and the
// stream base that keeps a stream's transport parameters.
//
// A connection (send or receive) derives from LmrTroxCommonConnection: it
// owns one TroxConnection and a process thread ("TroxSendConnectionProc" or
// "TroxRecvConnectionProc") that runs the transport connection's Process
// and then sleeps 3 ms, until the connection is destroyed. A stream (up or
// down) embeds LmrTroxCommonStream as its last base: it keeps the records
// the transport stream is configured with and pushes them in one go.
#ifndef TRANSPORT_LUMORA_LMR_TROX_COMMON_H
#define TRANSPORT_LUMORA_LMR_TROX_COMMON_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os/step_clock.h"
#include "support/thread/rtc_lock.h"
#include "transport/lumora/lmr_interfaces.h"
#include "transport/lumora/lmr_log.h"
#include "transport/lumora/lmr_thread.h"
#include "transport/trox/trox_connection.h"
#include "transport/trox/trox_stream.h"

namespace Lumora {

// --- Process-wide connection ids: send 1, 3, 5, ...; receive 2, 4, 6, ...
// A connection's Initialize takes the next id and advances it by 2 only
// when it succeeded. The factories run Initialize under one creation lock,
// so two creations never take the same id. ---
constexpr uint32_t kFirstSendConnectionId = 1;
constexpr uint32_t kFirstRecvConnectionId = 2;
constexpr uint32_t kConnectionIdStep = 2;

uint32_t NextSendConnectionId();
void AdvanceSendConnectionId();
uint32_t NextRecvConnectionId();
void AdvanceRecvConnectionId();
// Back to 1 and 2; for tests that check the numbering.
void ResetConnectionIdsForTesting();

// --- Sleep overruns of the process and frame threads, counted across all
// of them; every 50th (starting with the first) is printed. ---
void ReportSleepOverrun(uint32_t wantedMs, int64_t realMs);
uint64_t SleepOverrunCount();

// Whether the transport library has been initialised (by the first factory
// call of the process).
bool IsTroxInitialized();

// --- How the factories make the concrete connections. Each maker
// allocates its connection without throwing (null when memory is short)
// and runs its Initialize, whose result goes to *result (0 success). The
// send and receive connection files define the two default makers; tests
// put stand-ins in their place. ---
typedef LmrTroxSendConnection* (*SendConnectionMaker)(uint32_t& connectionId, int isDataConf,
                                                      int32_t* result);
typedef LmrTroxRecvConnection* (*RecvConnectionMaker)(uint32_t& connectionId,
                                                      int enableAsyncInput, int isDataConf,
                                                      int32_t* result);
struct LmrConnectionMakers {
  SendConnectionMaker makeSend = nullptr;
  RecvConnectionMaker makeRecv = nullptr;
};
LmrTroxSendConnection* MakeSendConnectionImpl(uint32_t& connectionId, int isDataConf,
                                              int32_t* result);
LmrTroxRecvConnection* MakeRecvConnectionImpl(uint32_t& connectionId, int enableAsyncInput,
                                              int isDataConf, int32_t* result);
// Null restores the defaults. Not to be called while a factory runs.
void SetConnectionMakersForTesting(const LmrConnectionMakers* makers);

// Process turn timing.
constexpr uint32_t kProcessTurnSleepUs = 3000;
constexpr uint32_t kProcessTurnWantedMs = 3;
constexpr int64_t kProcessTurnOverrunMs = 13;  // a longer turn is an overrun
constexpr uint32_t kPacingNotifyIntervalMs = 20;
constexpr uint8_t kBweExtensionId = 1;

class LmrTroxCommonConnection : public ConnectionOutputCallback,
                                public ConnectionNotifyCallback {
 public:
  // `clock` paces the process turn and the thread's stop polling; null uses
  // platform::os::Clock::Process().
  explicit LmrTroxCommonConnection(platform::os::Clock* clock = nullptr);
  // Stops the process thread (derived connections stop it first) and, once
  // it has stopped, deletes the transport connection and the thread. A
  // thread that does not stop is left running with what it uses.
  ~LmrTroxCommonConnection() override;
  LmrTroxCommonConnection(const LmrTroxCommonConnection&) = delete;
  LmrTroxCommonConnection& operator=(const LmrTroxCommonConnection&) = delete;

  // Creates the transport connection, registers this object as its output
  // and event callback and starts the process thread named `threadName`.
  // `direction` 1 send, 2 receive. LMR_OK, LMR_ERR_TROX_CREATE (transport
  // connection or thread failed) or LMR_ERR_BAD_ARGUMENT (direction).
  int32_t Initialize(uint32_t connectionId, uint32_t direction, const char* threadName,
                     int isDataConf);

  // The connection's bandwidth parameters into the transport connection.
  // LMR_ERR_PARAM without a transport connection, else LMR_OK.
  int32_t PushBweParams(const LmrBweParams& params);
  // Pacing switch and bandwidths (kbit/s) into the transport connection.
  // LMR_ERR_PARAM without a transport connection, else LMR_OK.
  int32_t PushPacingParams(uint32_t pacing, uint32_t bandwidth, uint32_t maxBandwidth);
  // A received RTCP packet for `stream`: the transport connection's result,
  // or LMR_ERR_PARAM without a transport connection.
  int32_t PushRtcpPacket(TroxStream* stream, const LmrPacket& packet);

  // Asks the process thread to end and waits until it has: a turn still
  // running after the stop's bound is reported and waited for (it uses
  // this connection and its transport connection). Always true; idempotent.
  bool WaitForCommonConnetionThreadStop();

  // The process thread's run function; false for a null connection.
  static bool TroxConnectionProcessThreadFunc(void* connection);
  // One process turn: the transport connection's Process (unless the
  // connection is being destroyed), then a 3 ms sleep. Always true.
  bool TroxConnectionProcess();

  uint32_t ConnectionId() const { return m_connectionId; }
  bool IsStopping() const { return m_stopping.load(); }

 protected:
  // The transport connection Initialize creates; tests put a fake here.
  virtual TroxConnection* CreateTroxConnection(uint32_t connectionId,
                                               TroxConnectionDirection direction,
                                               bool isDataConf);

  uint32_t m_connectionId = 0;
  uint32_t m_nextStreamId = 1;
  TroxConnection* m_troxConnection = nullptr;
  ThreadWrapper* m_processThread = nullptr;
  std::atomic<bool> m_stopping{false};
  platform::os::Clock* m_clock;

 private:
  bool m_threadStopped = true;  // false while a started thread runs
};

// Default transport parameters of a new stream.
constexpr uint32_t kMainStreamPacingPriority = 2;
constexpr uint32_t kAuxStreamPacingPriority = 1;
constexpr uint32_t kDefaultArqTimeoutMs = 1000;
constexpr uint8_t kDefaultRefExtensionId = 4;
constexpr uint8_t kDefaultBweExtensionId = 1;
constexpr uint32_t kDefaultMaxDivideLength = 1200;
constexpr uint8_t kDefaultServiceStreamIdExtensionId = 5;

class LmrTroxCommonStream {
 public:
  // `troxStream` belongs to the transport connection, not to this object.
  LmrTroxCommonStream(uint32_t connectionId, uint32_t streamId, TroxStream* troxStream);
  virtual ~LmrTroxCommonStream() = default;
  LmrTroxCommonStream(const LmrTroxCommonStream&) = delete;
  LmrTroxCommonStream& operator=(const LmrTroxCommonStream&) = delete;

  // Stream type 1 (main): pacing priority 2, main; 2 (auxiliary): priority
  // 1, not main, log lines to the data-conference sink; others change
  // nothing. LMR_OK.
  int32_t SetAttrParams(uint32_t streamType);
  // Send and receive SSRC records both become {rtpSsrc, rtcpSsrc}. LMR_OK.
  int32_t SetSsrcParams(uint32_t rtpSsrc, uint32_t rtcpSsrc);
  // Pushes RTP, attribute, codec, error-correction and both SSRC records
  // into the transport stream, stopping at the first refusal: LMR_OK or
  // LMR_ERR_TROX_PARAM_REFUSED.
  int32_t SetAllParamsToTrox();

  uint32_t ConnectionId() const { return m_connectionId; }
  uint32_t StreamId() const { return m_streamId; }
  bool IsAux() const { return m_isAux.load(); }

 protected:
  const uint32_t m_connectionId;
  const uint32_t m_streamId;
  TroxStream* m_troxStream;
  std::atomic<bool> m_started{false};
  TroxErrorCorrectionParams m_errorCorrectionParams;
  TroxCodecParams m_codecParams;
  TroxStreamAttr m_streamAttr;
  TroxSsrc m_sendSsrc;
  TroxSsrc m_recvSsrc;
  TroxRtpParams m_rtpParams;
  uint64_t m_userStreamId = 0;
  // Serialises the stream's configuration calls.
  rtc_thread::RecursiveMutex m_streamLock;
  std::atomic<bool> m_isAux{false};
  bool m_logFirstFrame = true;
};

}  // namespace Lumora

// A stream's log line, with its ids, routed by its auxiliary flag. For use
// inside members of classes derived from LmrTroxCommonStream.
#define LMR_STREAM_LOG(level, ...) \
  LMR_LOG_ID((level), m_connectionId, m_streamId, m_isAux.load(), __VA_ARGS__)

#endif  // TRANSPORT_LUMORA_LMR_TROX_COMMON_H
