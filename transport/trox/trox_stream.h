// The transport stream interface, the records that cross it and its
// callback interfaces.
//
// A transport stream is one media stream of a transport connection: one SSRC
// pair, one codec, one set of RTP header extensions, one FEC scheme and
// either a retransmission cache (send) or a jitter buffer (receive). The
// video network layer's up and down streams configure it through TroxStream,
// hand it encoded frames or take assembled frames from it, and hear from it
// through StreamNotifyCallback. Inside the library the stream's packetiser,
// FEC encoder and retransmission cache deliver packets to it through
// trox::PacketDeliverCallback, and its jitter buffer reports through
// trox::JbEventProcessCallback. The connection (trox_connection.h) owns every
// stream; the stream object itself is trox::TroxStreamImpl.
#ifndef TRANSPORT_TROX_TROX_STREAM_H
#define TRANSPORT_TROX_TROX_STREAM_H

#include <cstdint>

#include "transport/trox/buffer_pool.h"
#include "transport/trox/rtp_packet.h"
#include "transport/trox/trox_types.h"

// Statistics and header records of the stream's receive path and reports.
struct TroxSendStatistic;
struct TroxReceiveStatistic;
struct TroxRTPHeaderInfo;
// One RTP packet's worth of a frame, as the packetiser plans it.
struct VideoRawPacket;

// --- Records passed to the stream (by reference). ---

struct TroxStreamAttr {
  uint32_t priority = 0;  // pacing priority 0..4
  uint32_t isMain = 0;    // 0 marks a sub-stream (handled as data conference)
};

struct TroxSsrc {
  uint32_t rtpSsrc = 0;
  uint32_t rtcpSsrc = 0;
};

// The enable fields switch RTP header extensions on; the id fields are their
// one-byte extension ids.
struct TroxRtpParams {
  int8_t payloadType = 0;
  uint32_t enableCvo = 0;
  uint8_t cvoId = 0;
  uint32_t enableRef = 0;
  uint8_t refId = 0;
  uint32_t enableBwe = 0;
  uint8_t bweId = 0;
  uint16_t initSeq = 0;
  uint32_t maxDivideLength = 0;  // largest RTP payload in bytes
  uint32_t enableServiceStreamId = 0;
  uint8_t serviceStreamId = 0;   // extension id of the service-stream-id element
};

struct TroxCodecParams {
  uint32_t codecType = TROX_CODEC_NONE;  // a TroxCodecType
  uint32_t enableE2EE = 0;
  uint32_t bitRate = 0;
  uint32_t enableLtrf = 0;  // long-term reference frames
  // Largest frame size a receive stream must handle.
  uint32_t maxWidth = 0;
  uint32_t maxHeight = 0;
};

struct TroxErrorCorrectionParams {
  uint32_t fecType = TROX_FEC_NONE;  // a TroxFecType
  uint32_t enableArq = 0;
  uint32_t arqTimeoutThres = 0;
  uint32_t redRate = 0;  // redundancy in percent
  uint32_t init = 0;
  uint32_t enableMulti = 0;
};

// policy: 0 built frames pushed, 1 packets of complete frames pushed,
// 2 packets pushed in sequence, 3 frames pulled with GetFrame.
struct TroxJitterBufferParams {
  uint32_t policy = 0;
  uint32_t thres = 0;  // not used
  uint8_t isHardTernimalNoCheck = 0;  // the depacketiser's reference check off
};

struct TroxRemoteReceiveInfo {
  uint32_t rttDelay = 0;  // ms
  uint32_t jitter = 0;
  uint32_t lostRate = 0;  // percent
};

// Which StreamNotifyCallback operations the stream calls.
struct StreamEventEnabled {
  uint32_t enableIdrRequestNotify = 0;
  uint32_t enableLtrNotify = 0;
  uint32_t reserved = 0;
  uint32_t enableBitrateNotify = 0;
  uint32_t enableServiceStreamIdNotify = 0;
};

// The parts a stream is built with (all zero for a default stream).
struct TroxStreamEnabled {
  uint32_t enableJb = 0;
  uint32_t enableFecDec = 0;
  uint32_t enableArqRequest = 0;  // only logged
  uint32_t enableBuild = 0;
  uint32_t enableDivide = 0;
  uint32_t enableFecEnc = 0;
  uint32_t enableArqResponse = 0;
  uint32_t enableRtcpBuild = 0;
  uint32_t enableRtcpParse = 0;
  uint32_t enableRtpBuild = 0;
  uint32_t enableRtpParse = 0;
};

// One encoded frame (InputFrame) or one assembled frame (GetFrame).
struct TroxFrameInfo {
  uint8_t* data = nullptr;
  uint32_t bufferSize = 0;  // capacity of data; on input the frame length
  uint32_t length = 0;      // Annex B bytes
  uint32_t timestamp = 0;   // 90 kHz
  uint32_t refFrameTs = 0;  // frame referenced; 0 for none
  uint16_t rotation = 0;    // degrees, carried in the CVO extension
  uint8_t frameAttr = 0;    // carried for the media layer
  uint8_t frameFlags = 0;   // set by the jitter buffer on output
  uint8_t frameMark = 0;    // layer id, set by the packetiser
  uint32_t frameType = 0;   // 1 key frame, 2 and 3 other kinds, 0 otherwise
  uint32_t encodeInfo1 = 0;  // picture width
  uint32_t encodeInfo2 = 0;  // picture height (read by the FEC plan)
  uint32_t outputInfo = 0;   // set by the jitter buffer on output
  uint8_t isLtrf = 0;
  uint8_t markLtrf = 0;
  uint32_t ltrfInfo = 0;     // set by the jitter buffer on output
  uint8_t useLtrf = 0;
};

struct LtrEvent {
  uint32_t ltrfId = 0;
  uint32_t useLtrf = 0;  // flag
  uint32_t rtt = 0;      // ms
};

// A packet handed out by the jitter buffer's packet output. `packet` is a
// copy made with trox::ExtMalloc; the receiver of the call owns it.
struct TroxOutputPacket {
  trox::RtpPacket* packet = nullptr;
  uint32_t length = 0;
  uint32_t length2 = 0;
  uint8_t isMain = 0;
};

// --- Callbacks the video network layer implements. ---

// Events of one stream. Called on the connection's process thread, the
// receive input threads or the down stream's frame thread; the callee must
// not call back into the stream's configuration from inside.
class StreamNotifyCallback {
 public:
  virtual void NotifyIdrRequest(const TroxPacketId& id, uint32_t reason) {
    (void)id;
    (void)reason;
  }
  virtual void NotifyLtrEvent(const TroxPacketId& id, const LtrEvent* event) {
    (void)id;
    (void)event;
  }
  // Never called.
  virtual void NotifyReserved() {}
  virtual void NotifyBitrate(const TroxPacketId& id, uint32_t encodeBitrate,
                             uint32_t fecBitrate, uint32_t arqBitrate,
                             uint32_t mediaBitrate, uint32_t isSubStream) {
    (void)id;
    (void)encodeBitrate;
    (void)fecBitrate;
    (void)arqBitrate;
    (void)mediaBitrate;
    (void)isSubStream;
  }
  virtual void NotifyServiceStreamIdChanged(uint32_t timestamp,
                                            uint64_t serviceStreamId) {
    (void)timestamp;
    (void)serviceStreamId;
  }
  virtual void NotifyJbReinitCount(uint32_t count) { (void)count; }
  virtual void NotifyJbUsedLevel(uint32_t level) { (void)level; }
  virtual void NotifySendIdrRequest(uint32_t reason) { (void)reason; }
  virtual void JbReinitDotdata(int32_t reason) { (void)reason; }
  virtual void NotifySrRrStatistics(uint32_t lostRate, uint32_t rttMs,
                                    uint32_t redRate) {
    (void)lostRate;
    (void)rttMs;
    (void)redRate;
  }
  virtual ~StreamNotifyCallback() = default;
};

// The jitter buffer's output for its push policies. Called on the thread
// that runs the stream's process cycle, after it let go of the stream's
// lock (the callee may call into the stream), frames in the order they
// left; replacing the callback waits for a call of it in flight.
class StreamOutputCallback {
 public:
  // The callee copies what it keeps; the data stays with the jitter buffer
  // and is freed when the call returns.
  virtual void OutputFrame(const TroxPacketId& id, TroxFrameInfo& frame) = 0;
  // The callee takes ownership of packet.packet (release with trox::ExtFree).
  virtual void OutputPacket(const TroxPacketId& id, TroxOutputPacket& packet) = 0;
  virtual ~StreamOutputCallback() = default;
};

// --- The stream interface. ---
//
// Results are 0 for success and -1 for failure unless stated. Configuration
// calls come from the video network layer's calling threads; InputFrame from
// the up stream's caller; GetFrame from the down stream's frame thread.
class TroxStream {
 public:
  virtual int32_t SetAttr(const TroxStreamAttr& attr) = 0;
  virtual int32_t SetRtpParams(const TroxRtpParams& params) = 0;
  virtual int32_t SetSendSsrc(const TroxSsrc& ssrc) = 0;
  virtual int32_t SetReceiveSsrc(const TroxSsrc& ssrc) = 0;
  virtual int32_t SetCodecParams(const TroxCodecParams& params) = 0;
  virtual int32_t SetJitterBufferParams(const TroxJitterBufferParams& params) = 0;
  virtual int32_t UpdateFecEncParams(const TroxErrorCorrectionParams& params) = 0;
  virtual int32_t SetErrorCorrectionParams(
      const TroxErrorCorrectionParams& params) = 0;
  // Both in kbit/s.
  virtual void SetSendBandwidth(uint32_t encodeBitrate, uint32_t streamBitrate) = 0;
  virtual int32_t SetPacingClear(uint32_t clearCache, uint32_t clearStream) = 0;
  virtual void SetRemoteRecvInfo(const TroxRemoteReceiveInfo& info) = 0;
  // The packetiser may rewrite the frame's frameType and frameMark.
  virtual int32_t InputFrame(TroxFrameInfo& frame) = 0;
  // Does nothing.
  virtual int32_t Reserved() { return -1; }
  virtual void SendFir(uint32_t reason) = 0;
  virtual void SendExpectFrameRate(uint32_t frameRate) = 0;
  virtual int32_t RegisterDataOutputCallback(StreamOutputCallback* callback) = 0;
  virtual int32_t RegisterEventCallback(const StreamEventEnabled& enabled,
                                        StreamNotifyCallback* callback) = 0;
  virtual int32_t GetSendStatistics(TroxSendStatistic& statistics) = 0;
  virtual int32_t GetReceiveStatistics(TroxReceiveStatistic& statistics) = 0;
  // In: data and bufferSize of the caller's buffer; out: the frame.
  virtual int32_t GetFrame(TroxFrameInfo& frame) = 0;
  // Reads only [data, data + length).
  virtual void GetRtpPacketHeader(const uint8_t* data, uint32_t length,
                                  TroxRTPHeaderInfo& header) = 0;
  virtual int32_t SetIsZero(uint32_t isZero) = 0;
  virtual int32_t SetBweBandwidthParams(uint32_t minBw, uint32_t maxBw) = 0;
  virtual void SetTotalTmmbr(uint32_t tmmbr) = 0;
  virtual ~TroxStream() = default;
};

namespace trox {

// The stream's side given to its packetiser, FEC encoder and retransmission
// cache. Called on the thread that runs the component (InputFrame's caller,
// the process thread, or the thread that handles a received NACK).
class PacketDeliverCallback {
 public:
  // One media packet of a frame, in order.
  virtual int32_t DeliverRawPacket(VideoRawPacket& packet) = 0;
  // A parity packet; the caller keeps its own reference.
  virtual int32_t DeliverFecPacket(RtpBufferWrapper* wrapper) = 0;
  // A retransmission; the caller keeps its own reference.
  virtual int32_t DeliverArqPacket(RtpBufferWrapper* wrapper) = 0;
  virtual ~PacketDeliverCallback() = default;
};

// The stream's side given to its jitter buffer.
class JbEventProcessCallback {
 public:
  virtual void RequestKeyFrame(uint32_t reason) = 0;
  virtual void NotifyJbReinitCount(uint32_t count) = 0;
  virtual void NotifyJbUsedLevel(uint32_t level) = 0;
  virtual void JbReinitDotdata(int32_t reason) = 0;
  virtual ~JbEventProcessCallback() = default;
};

}  // namespace trox

#endif  // TRANSPORT_TROX_TROX_STREAM_H
