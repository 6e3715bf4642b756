// The video network layer's public interfaces: what the media layer's video,
// auxiliary and data-conference streams hold and implement.
//
// The media layer creates connections through the two factories
// (LmrTroxSendConnection::Create, LmrTroxRecvConnection::Create), creates
// streams on them, hands frames to up streams and received packets to
// receive connections, and gets back outgoing packets, assembled frames,
// events and log lines through the callback interfaces below, which it
// implements and registers. Interfaces are called only through their
// virtual tables, so the order of the virtual operations in each class is
// part of the contract: never reorder them or insert one in between.
//
// Where the rest lives: the log (lmr_log.h), threads and events
// (lmr_thread.h, lmr_event.h), the factories and the connection and stream
// bases (lmr_trox_common.h). The concrete connections and streams live in
// their own files; until they land, lumora_pending.cc stands in for the two
// factory makers of lmr_trox_common.h (MakeSendConnectionImpl,
// MakeRecvConnectionImpl) and answers "not available" (null). Delete it
// when the send and receive connections define them.
//
// Ownership: connections belong to the caller (virtual destructor). Streams
// are shared: the connection keeps one reference in its stream table until
// DeleteStream, the caller the other. Callback objects are never owned: the
// layer keeps plain pointers until a null one is registered or the object
// that holds them is destroyed.
#ifndef TRANSPORT_LUMORA_LMR_INTERFACES_H
#define TRANSPORT_LUMORA_LMR_INTERFACES_H

#include <cstdint>
#include <memory>

#include "transport/lumora/lmr_log.h"
#include "transport/recovery/bwe/bwe_types.h"
#include "transport/trox/trox_types.h"

namespace Lumora {

// --- Result codes of the public operations (each operation answers only
// the codes its comment lists). ---
enum LmrResult : int32_t {
  LMR_OK = 0,
  // A parameter check failed, parameters could not be pushed into the
  // transport stream, a request was rate-limited, or no transport connection.
  LMR_ERR_PARAM = 1,
  LMR_ERR_ZERO_BANDWIDTH = 2,       // frame dropped: stream bandwidth 0
  LMR_ERR_TROX_PARAM_REFUSED = 3,   // the transport stream refused a parameter
  LMR_ERR_FRAME_ANALYSIS = 4,       // frame analysis failed; key frame requested
  LMR_ERR_ALREADY_STARTED = 5,
  LMR_ERR_NOT_STARTED = 6,
  LMR_ERR_ROUTE = 7,                // packet could not be routed
  LMR_ERR_TROX_CREATE = 8,          // the transport library refused to create
  LMR_ERR_BAD_ARGUMENT = 9,         // bad argument, unknown id, copy or thread failure
  LMR_ERR_NO_TARGET = -1,           // no callback or stream to hand a packet to
};

// --- Values used at the boundary. ---
enum LmrPacketType : uint32_t { LMR_PACKET_RTP = 0, LMR_PACKET_RTCP = 1 };
enum LmrStreamType : uint32_t { LMR_STREAM_MAIN = 1, LMR_STREAM_AUX = 2 };
// Any other value is taken as QZV_FEC_NONE.
enum LmrFecType : uint32_t { QZV_FEC_NONE = 0, QZV_FEC_SEC3 = 1, QZV_FEC_RERS = 2 };
// Frame types 2 and 3 are the encoder's two non-key kinds; others carry 0.
enum LmrFrameType : uint32_t {
  LMR_FRAME_UNKNOWN = 0,
  LMR_FRAME_KEY = 1,
  LMR_FRAME_NON_KEY_1 = 2,
  LMR_FRAME_NON_KEY_2 = 3,
};
enum LmrPacketCarryInfoType : uint32_t {
  LMR_CARRY_USER_STREAM_ID = 1,
  LMR_CARRY_STREAM_TYPE = 2,
};
// Other dynamic-parameter types are logged and ignored.
enum LmrDynamicParamType : uint32_t { LMR_DYNAMIC_PARAM_JB = 0 };

// --- Records crossing the boundary. ---

// One packet in either direction; the bytes are valid during the call only.
struct LmrPacket {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t packetType = LMR_PACKET_RTP;
  // Outgoing: 1 main stream (or connection-wide RTCP of a video connection),
  // 0 auxiliary. Ignored on input.
  uint8_t isMain = 0;
};

struct LmrBweParams {
  uint32_t currBandwidth = 0;  // kbit/s
  uint32_t miniBandwidth = 0;
  uint32_t maxBandwidth = 0;
  uint8_t delayBasedBwe = 0;   // 1: delay-based estimation
};

struct LmrConnectionEventEnabled {
  uint32_t enableBandwidthChangeNotify = 0;
};

struct LmrUpStreamEventEnabled {
  uint32_t enableReceivedIdrRequestNotify = 0;
  uint32_t enableLtrNotify = 0;
  uint32_t enableBitrateNotify = 0;
  uint32_t enableDropFrameNotify = 0;
};

struct LmrDownStreamEventEnabled {
  uint32_t enableUserDefinedStreamIdNotify = 0;
  uint32_t enableUserStreamTypeNotify = 0;
};

struct LmrUpRtpParam {
  uint32_t ssrc = 0;  // 0 on an auxiliary stream: a random one is written back
  uint8_t payloadType = 0;  // 1..127
  uint32_t codecType = TROX_CODEC_NONE;
  uint8_t enableE2EE = 0;
  uint8_t isInitSeq = 0;
  uint16_t initSeq = 0;
  uint32_t fecType = QZV_FEC_NONE;
  uint32_t streamType = 0;
  uint8_t enablePadding = 0;
  uint8_t enableServiceStreamId = 0;
};

struct LmrCodecPt {
  int8_t payloadType = 0;  // 1..127
  int32_t codecType = 0;   // not 0
};

struct LmrDownRtpParam {
  uint32_t rtpSsrc = 0;
  uint32_t rtcpSsrc = 0;
  uint32_t enableE2EE = 0;
  uint32_t fecType = QZV_FEC_NONE;
  uint32_t streamType = 0;
  uint32_t maxWidth = 0;
  uint32_t maxHeight = 0;
  uint32_t codecPtArrSize = 0;
  const LmrCodecPt* codecPtArr = nullptr;  // the caller's, read during the call
};

struct LmrRtpDynamicParam {
  uint32_t rtcpSsrc = 0;
};

struct LmrDynamicParam {
  uint32_t type = LMR_DYNAMIC_PARAM_JB;
};

// One encoded frame (Annex B) for an up stream.
struct LmrFrameInfo {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t timestamp = 0;  // 90 kHz
  uint8_t frameFlags = 0;  // delivered unchanged to the receiver
  uint32_t frameType = LMR_FRAME_UNKNOWN;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t isLtrf = 0;
  uint8_t markLtrf = 0;
  uint8_t useLtrf = 0;
};

// One assembled frame; `data` is valid during OnProcessedData only.
struct LmrProcessedFrame {
  uint32_t frameType = LMR_FRAME_UNKNOWN;
  uint8_t frameFlags = 0;
  uint32_t timestamp = 0;
  uint32_t length = 0;
  uint8_t* data = nullptr;
};

// In-place encryption or decryption; the hook never writes past `capacity`.
struct LmrPayloadData {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t capacity = 0;
};

struct LmrLtrEvent {
  uint32_t useLtrf = 0;
  uint32_t ltrfId = 0;
  uint32_t rtt = 0;  // ms
};

struct LmrSendConnectionStatistics {
  uint64_t totalSentBytes = 0;
  uint32_t sentPackets = 0;
  uint32_t sendBitrate = 0;
  uint32_t cachedBytes = 0;
  uint32_t streamCount = 0;
  uint32_t poolMax = 0;
  uint32_t poolFree = 0;
  uint32_t targetBandwidth = 0;
};

struct LmrRecvConnectionStatistics {
  uint64_t receivedRtpBytes = 0;
  uint32_t receivedRtpPackets = 0;
  uint32_t recvBR = 0;
  uint32_t netState = 0;
  uint32_t lostRate = 0;
  uint32_t longTermLostRate = 0;
  uint32_t aveDelay = 0;
  uint32_t netJitter = 0;
  uint32_t streamCount = 0;
  uint32_t poolMax = 0;
  uint32_t poolFree = 0;
  uint32_t estimatedBandwidth = 0;
};

struct LmrUpStreamStatistics {
  uint32_t lostRate = 0;  // percent
  uint32_t cumulativeLost = 0;
  uint32_t highestSeq = 0;
  uint32_t jitter = 0;  // ms
  uint32_t rtt = 0;     // ms
  uint32_t packetRate = 0;
  uint32_t sendBitrate = 0;  // kbit/s
  uint32_t codecType = 0;
  uint64_t totalPacketNum = 0;
  uint64_t totalSendBits = 0;
  uint32_t redRate = 0;
  uint32_t redRate2 = 0;
  uint32_t redRate3 = 0;
  uint64_t firRecvCount = 0;
  uint64_t frameCount = 0;
  uint32_t streamBitrate = 0;
  uint32_t encodeBitrate = 0;
  uint32_t keyFrameCount = 0;
  uint32_t otherFrameCount = 0;
  uint32_t sendFrameRate = 0;
  uint32_t inputFrameRate = 0;
  uint32_t cachedBytes = 0;
  uint32_t inputFrameCount = 0;
  uint32_t normalInput = 0;
  uint32_t fecInput = 0;
  uint32_t retransInput = 0;
  uint32_t fecOutput = 0;
  uint32_t retransOutput = 0;
  uint32_t nackNotFound = 0;
  uint32_t nackTooOld = 0;
  uint32_t nackTooRecent = 0;
  uint32_t nackTimeout = 0;
  uint32_t nackNoBandwidth = 0;
  uint32_t configuredRedRate = 0;
  uint32_t firstSeq = 0;
  uint32_t cachedBytes2 = 0;
  uint64_t slowSendCount = 0;
};

constexpr uint32_t kLmrRefAnalysisCounters = 5;

struct LmrDownStreamStatistics {
  uint32_t recvBitrate = 0;
  uint32_t lostRate = 0;
  uint32_t rtt = 0;
  uint32_t jitter = 0;
  uint32_t codecType = 0;
  uint32_t readyFrameCount = 0;
  uint32_t unknownPayloadCount = 0;
  uint64_t totalRecvBits = 0;
  uint64_t totalPacketNum = 0;
  uint32_t failedBuildCount = 0;
  uint32_t outputMark01Frames = 0;
  uint64_t outputMark23Total = 0;
  uint32_t netValue = 0;
  uint32_t redRate = 0;
  uint32_t recoverRate = 0;
  uint32_t JBListpacketNum = 0;
  uint32_t notRecvPktCnt = 0;
  uint64_t notRecvPktTotalTime = 0;
  uint32_t nackRequestCnt = 0;
  uint32_t sendKeyRequestCnt = 0;
  uint32_t jbJitter = 0;
  uint32_t frameRate = 0;
  uint32_t recvMark23Frames = 0;
  uint32_t recvMark1Frames = 0;
  uint32_t recvMark0Frames = 0;
  uint32_t outputFrames = 0;
  uint32_t listFrameCount = 0;
  uint64_t outputGapTotal = 0;
  uint32_t outputGapCount = 0;
  uint32_t refFrameErrorCnt = 0;
  uint32_t forcedKeyOutputs = 0;
  uint32_t forcedStructureOutputs = 0;
  uint64_t lastOkOutputAge = 0;
  uint32_t examinedFrameResult = 0;
  uint32_t outputMark23Frames = 0;
  uint32_t outputMark1Frames = 0;
  uint32_t outputMark0Frames = 0;
  uint32_t firSentCount = 0;
  uint64_t recvFrames = 0;
  uint32_t keyFrameCount = 0;
  uint32_t firstSeq = 0;
  uint32_t abnormalPacketCount = 0;
  uint32_t ssrcCnt = 0;
  uint32_t refAnalysisCounters[kLmrRefAnalysisCounters] = {};
  uint32_t jbFullCount = 0;
  uint32_t jbReinitCount = 0;
};

// --- Callback interfaces the media layer implements. Every notification
// has an empty default body. This layer calls them with none of its locks
// held, so a callback may take the media object's own lock or call back
// into the object that called it; registering null (or another callback)
// waits for a call of the previous one in flight on another thread, so the
// media layer must not hold, while it deregisters, a lock its callback
// takes. ---

class LmrSendConnectionDataCallback {
 public:
  // Every outgoing RTP packet and every RTCP packet of the send side, on the
  // connection's process thread. Answers the send result (LMR_ERR_NO_TARGET
  // when the media layer cannot send).
  virtual int32_t OnSendPacket(uint32_t connectionId, uint32_t streamId,
                               const LmrPacket& packet) = 0;
  virtual ~LmrSendConnectionDataCallback() = default;
};

class LmrSendConnectionEventCallback {
 public:
  // Stored by the send connection but never called.
  virtual void NotifyBandwidth(const BweChangeInfo& netState, uint32_t bandwidth) {
    (void)netState;
    (void)bandwidth;
  }
  virtual ~LmrSendConnectionEventCallback() = default;
};

class LmrRecvConnectionDataCallback {
 public:
  // Every RTCP packet the receive side builds, on the process thread.
  virtual int32_t OnSendPacket(uint32_t connectionId, uint32_t streamId,
                               const LmrPacket& packet) = 0;
  virtual ~LmrRecvConnectionDataCallback() = default;
};

class LmrRecvConnectionEventCallback {
 public:
  // A new receive-side estimate (kbit/s) on the process thread, only while
  // enableBandwidthChangeNotify is set; `netState` is valid during the call.
  virtual void NotifyBandwidth(const BweChangeInfo& netState, uint32_t bandwidth) {
    (void)netState;
    (void)bandwidth;
  }
  virtual ~LmrRecvConnectionEventCallback() = default;
};

// Up-stream notifications, each only with its enable flag (none for
// NotifySrRrStatistics).
class LmrUpStreamEventCallback {
 public:
  virtual void NotifyReceivedIdrRequest(uint32_t requestCode) { (void)requestCode; }
  virtual void NotifyLtrEvent(const LmrLtrEvent& event) { (void)event; }
  // kbit/s: encoder bitrate (header overhead already deducted) and the media
  // share of the stream bandwidth.
  virtual void NotifyBitrate(uint32_t encoderBitrate, uint32_t mediaBitrate) {
    (void)encoderBitrate;
    (void)mediaBitrate;
  }
  virtual void NotifyDropFrame() {}
  virtual void NotifySrRrStatistics(uint32_t lostRate, uint32_t rttMs, uint32_t redRate,
                                    uint32_t headerRateKbps) {
    (void)lostRate;
    (void)rttMs;
    (void)redRate;
    (void)headerRateKbps;
  }
  virtual ~LmrUpStreamEventCallback() = default;
};

class LmrDownStreamDataCallback {
 public:
  virtual ~LmrDownStreamDataCallback() = default;
  // Every frame the jitter buffer releases, on the down stream's frame
  // thread; the frame buffer is reused for the next frame.
  virtual void OnProcessedData(const LmrProcessedFrame& frame) = 0;
};

class LmrDownStreamEventCallback {
 public:
  virtual void NotifyUserDefinedStreamId(uint32_t timestamp, uint64_t userStreamId) {
    (void)timestamp;
    (void)userStreamId;
  }
  virtual void NotifyUserStreamType(uint32_t streamType) { (void)streamType; }
  virtual void NotifyCodecTypeChanged(uint32_t codecType) { (void)codecType; }
  virtual void NotifyJbReinitCount(int32_t value) { (void)value; }
  virtual void NotifyJbUsedLevel(int32_t value) { (void)value; }
  // Reserved: never called by this layer.
  virtual void NotifyDecodeTimeTaken(int32_t value) { (void)value; }
  // 0 the media layer asked, 1 no key frame arrived, others from the jitter
  // buffer.
  virtual void NotifySendIdrRequest(uint32_t reason) { (void)reason; }
  virtual void JbReinitDotdata(int32_t value) { (void)value; }
  virtual ~LmrDownStreamEventCallback() = default;
};

class LmrPayloadEncrypt {
 public:
  virtual ~LmrPayloadEncrypt() = default;
  // In place; sets payload.length, never above payload.capacity.
  virtual int32_t EncryptPayload(LmrPayloadData& payload) = 0;
};

class LmrPayloadDecrypt {
 public:
  virtual ~LmrPayloadDecrypt() = default;
  virtual int32_t DecryptPayload(LmrPayloadData& payload) = 0;
};

// --- Streams. ---

class LmrUpStream {
 public:
  // Always LMR_OK.
  virtual int32_t SetBandwidth(uint32_t encodeBitrate, uint32_t streamBitrate) = 0;
  // LMR_OK or LMR_ERR_ALREADY_STARTED.
  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;
  virtual void RegisterEventCallback(const LmrUpStreamEventEnabled& enabled,
                                     LmrUpStreamEventCallback* callback) = 0;
  virtual void RegisterPayloadEncrypt(LmrPayloadEncrypt* encrypt) = 0;
  // LMR_OK for the two carry-info types, LMR_ERR_PARAM otherwise.
  virtual int32_t CarryInfoInSendingPackets(uint32_t carry, uint32_t packetCarryInfoType,
                                            uint64_t value) = 0;
  virtual int32_t SetBweBandwidthParams(uint32_t maxBandwidth, uint32_t minBandwidth) = 0;
  virtual void SetTotalTmmbr(uint32_t totalTmmbr) = 0;
  virtual ~LmrUpStream() = default;
};

class LmrTroxUpStream : public LmrUpStream {
 public:
  // LMR_OK, LMR_ERR_ZERO_BANDWIDTH, LMR_ERR_FRAME_ANALYSIS, LMR_ERR_NOT_STARTED,
  // LMR_ERR_TROX_CREATE or LMR_ERR_BAD_ARGUMENT.
  virtual int32_t InputFrame(const LmrFrameInfo& frame) = 0;
  // Reads only fecType.
  virtual int32_t UpdateFecEncParams(const LmrUpRtpParam& param) = 0;
  // May write a drawn SSRC back into `param`.
  virtual int32_t SetRtpParam(LmrUpRtpParam& param) = 0;
  virtual LmrUpStreamStatistics GetStatistics() = 0;
};

class LmrDownStream {
 public:
  // LMR_OK sent, LMR_ERR_PARAM within 1000 ms of the last.
  virtual int32_t SendIdrRequest() = 0;
  // LMR_OK sent, LMR_ERR_PARAM within 500 ms of the last.
  virtual int32_t SendExpectFrameRate(uint32_t frameRate) = 0;
  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;
  virtual void RegisterEventCallback(const LmrDownStreamEventEnabled& enabled,
                                     LmrDownStreamEventCallback* callback) = 0;
  virtual void RegisterDataOutputCallback(LmrDownStreamDataCallback* callback) = 0;
  virtual void RegisterPayloadDecrypt(LmrPayloadDecrypt* decrypt) = 0;
  virtual ~LmrDownStream() = default;
};

class LmrTroxDownStream : public LmrDownStream {
 public:
  virtual int32_t SetRtpParam(const LmrDownRtpParam& param) = 0;
  virtual int32_t SetRtpDynamicParam(const LmrRtpDynamicParam& param) = 0;
  virtual LmrDownStreamStatistics GetStatistics() = 0;
  virtual void SetDynamicParam(const LmrDynamicParam& param) = 0;
  // Has no effect.
  virtual void SetIsZero(uint32_t isZero) { (void)isZero; }
};

// --- Connections. ---

class LmrSendConnection {
 public:
  // The peer's RTCP for a stream: LMR_OK, or LMR_ERR_ROUTE (not RTCP,
  // stream id 0, unknown stream).
  virtual int32_t InputPacket(uint32_t streamId, const LmrPacket& packet) = 0;
  virtual int32_t SetBweParams(const LmrBweParams& params) = 0;
  virtual void RegisterDataCallback(LmrSendConnectionDataCallback* callback) = 0;
  virtual void RegisterEventCallback(const LmrConnectionEventEnabled& enabled,
                                     LmrSendConnectionEventCallback* callback) = 0;
  virtual void SetMutiStreamRTCPType(uint32_t type) = 0;
  virtual ~LmrSendConnection() = default;
};

class LmrTroxSendConnection : public LmrSendConnection {
 public:
  // A working connection with its id written (odd: 1, 3, 5, ...), or null
  // with the id 0. The caller owns it.
  static LmrTroxSendConnection* Create(uint32_t& connectionId, int isDataConf);

  // The new stream (id from 1 upwards, never reused), or empty with id 0.
  virtual std::shared_ptr<LmrTroxUpStream> CreateStream(uint32_t& streamId) = 0;
  // LMR_OK or LMR_ERR_BAD_ARGUMENT (unknown id).
  virtual int32_t DeleteStream(uint32_t streamId) = 0;
  virtual LmrSendConnectionStatistics GetStatistics() = 0;
  // LMR_OK or LMR_ERR_PARAM (no transport connection).
  virtual int32_t SetPacingParams(int32_t pacingMode) = 0;
};

class LmrRecvConnection {
 public:
  // LMR_OK, LMR_ERR_ROUTE or LMR_ERR_BAD_ARGUMENT.
  virtual int32_t InputPacket(uint32_t streamId, const LmrPacket& packet) = 0;
  virtual int32_t SetBweParams(const LmrBweParams& params) = 0;
  virtual void RegisterDataCallback(LmrRecvConnectionDataCallback* callback) = 0;
  virtual void RegisterEventCallback(const LmrConnectionEventEnabled& enabled,
                                     LmrRecvConnectionEventCallback* callback) = 0;
  // A received RTP packet whose SSRC matches no stream; reads only
  // [data, data + length).
  virtual int32_t RecvRtpSnWithInvalidSsrc(const uint8_t* data, uint32_t length) = 0;
  virtual int32_t SetMutiStreamRTCPType(uint32_t type) = 0;
  virtual ~LmrRecvConnection() = default;
};

class LmrTroxRecvConnection : public LmrRecvConnection {
 public:
  // A working connection with its id written (even: 2, 4, 6, ...), or null
  // with the id 0. The caller owns it.
  static LmrTroxRecvConnection* Create(uint32_t& connectionId, int enableAsyncInput,
                                       int isDataConf);

  virtual std::shared_ptr<LmrTroxDownStream> CreateStream(uint32_t& streamId) = 0;
  virtual int32_t DeleteStream(uint32_t streamId) = 0;
  virtual LmrRecvConnectionStatistics GetStatistics() = 0;
};

// Forwards to the transport library: whether jitter buffers build frames
// that end without a marker bit. Process-wide.
void EnableNoMarkDecode(int flag);

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_INTERFACES_H
