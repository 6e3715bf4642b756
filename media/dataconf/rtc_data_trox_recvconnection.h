// The data side's receive glue onto the video network layer (Lumora):
//
// - CRTCDataTroxRecvConnection owns one receive connection of a media
//   session (aux or data conference). Received RTP and RTCP go into it; the
//   RTCP the receiver builds (key-frame and frame-rate requests, reports)
//   comes back to its owner for sending, and the receiver's bandwidth
//   estimate comes back as a TMMBR value.
// - CRTCDataTroxDownStream stands for one network down stream on that
//   connection: it configures and starts it, hands every reassembled frame
//   to the decoder wrapper, and forwards the stream's events to the down
//   stream that owns it.
//
// Ownership: the aux session makes one connection that its two down
// streams share (owner: the session); the data-conference session makes one
// for its down stream (owner: that stream). Each down stream makes its glue
// when it opens and deletes it when it closes; the connection outlives them.
#ifndef MEDIA_DATACONF_RTC_DATA_TROX_RECVCONNECTION_H
#define MEDIA_DATACONF_RTC_DATA_TROX_RECVCONNECTION_H

#include <cstdint>
#include <memory>

#include "media/common/media_lock.h"
#include "media/dataconf/rtc_dataconf_codes.h"
#include "media/dataconf/rtc_dataconf_decoder.h"
#include "transport/lumora/lmr_interfaces.h"

// What the glue reports to the down stream that owns a network down stream.
// Called on the network layer's threads.
class CRTCDataAuxDownStreamCallback {
 public:
  virtual ~CRTCDataAuxDownStreamCallback() = default;
  // The first frame since the stream was initialised reached the decoder.
  virtual void StopFirstFrameTimer() = 0;
  // The jitter buffer was re-initialised (`count` times so far).
  virtual void NotifyJBFull(uint32_t count) = 0;
  virtual void NotifyUserDefinedStreamId(uint64_t userStreamId) = 0;
  // The first word of `codecParams` is the codec type (1 H.264, 2 H.265).
  virtual void NotifyUserCodecType(uint32_t codecParams) = 0;
  // 1, 2 or 3.
  virtual void UpdateJBBufferUsedLevel(uint32_t level) = 0;
  // Mean decode-input time per frame.
  virtual void NotifyUpdateDecodeTimeTaken(uint32_t ms) = 0;
  // The receiver sent a key-frame request for `reason`.
  virtual void NotifySendIdrRequest(uint32_t reason) = 0;
  virtual void JbReinitDotdata(uint32_t value) = 0;
};

// What the receive connection hands its owner, on the connection's process
// thread.
class CRTCDataTroxRecvCallback {
 public:
  virtual ~CRTCDataTroxRecvCallback() = default;
  // One RTCP packet the receiver built (`reserved` 0, `kind` 1, `reserved2`
  // 0; `tag` is the layer's stream word, unused).
  virtual void DataRtcpSendProc(uint32_t reserved, uint32_t tag, uint32_t kind, const uint8_t* data,
                                uint32_t length, uint32_t reserved2) = 0;
  // The receive estimate (kbit/s) with the estimator's state; the state may
  // be null and is valid during the call only.
  virtual void ReportLocalTmmbr(const BweChangeInfo* recvNetState, uint32_t tmmbr) = 0;
};

class CRTCDataTroxRecvConnection : public Lumora::LmrRecvConnectionDataCallback,
                                   public Lumora::LmrRecvConnectionEventCallback {
 public:
  // Creates the layer's data-conference receive connection (asynchronous
  // input) and registers for its packets and bandwidth reports. A failed
  // creation leaves a glue whose operations log and do nothing.
  explicit CRTCDataTroxRecvConnection(CRTCDataTroxRecvCallback* owner);
  // Deletes the connection, which ends its threads.
  ~CRTCDataTroxRecvConnection() override;
  CRTCDataTroxRecvConnection(const CRTCDataTroxRecvConnection&) = delete;
  CRTCDataTroxRecvConnection& operator=(const CRTCDataTroxRecvConnection&) = delete;

  // Estimator start, minimum and maximum (kbit/s). 0.
  int32_t SetBweParams(uint32_t currBandwidth, uint32_t minBandwidth, uint32_t maxBandwidth);
  // One received packet for stream `streamId`; the layer's result is dropped.
  void InputPacket(uint32_t streamId, const uint8_t* data, uint32_t length, uint32_t isRtcp, uint8_t flag);
  // A new network down stream (its id in `streamId`); empty without a
  // connection.
  std::shared_ptr<Lumora::LmrTroxDownStream> CreateStream(uint32_t& streamId);
  // The layer's result; 9 without a connection.
  int32_t DeleteStream(uint32_t streamId);

  // LmrRecvConnectionDataCallback: only RTCP is passed on. 0 or -1.
  int32_t OnSendPacket(uint32_t connectionId, uint32_t tag, const Lumora::LmrPacket& packet) override;
  // LmrRecvConnectionEventCallback.
  void NotifyBandwidth(const BweChangeInfo& netState, uint32_t bandwidth) override;
  // The same with a possibly missing state; 0, or -1 without an owner.
  int32_t ReportBandwidth(const BweChangeInfo* netState, uint32_t bandwidth);

  uint32_t GetConnectionId() const { return m_connectionId; }
  bool HasConnection() const { return m_connection != nullptr; }

 private:
  uint32_t m_connectionId = 0;
  std::unique_ptr<Lumora::LmrTroxRecvConnection> m_connection;
  CRTCDataTroxRecvCallback* const m_owner;
};

// Result of DeleteStream without a connection.
constexpr int32_t kDataConfNoRecvConnection = 9;

class CRTCDataTroxDownStream : public Lumora::LmrDownStreamDataCallback,
                               public Lumora::LmrDownStreamEventCallback,
                               public Lumora::LmrPayloadDecrypt {
 public:
  // `recvConnection` and `owner` (not owned) outlive the glue.
  CRTCDataTroxDownStream(CRTCDataTroxRecvConnection* recvConnection, CRTCDataAuxDownStreamCallback* owner);
  // Deletes the network stream on the connection.
  ~CRTCDataTroxDownStream() override;
  CRTCDataTroxDownStream(const CRTCDataTroxDownStream&) = delete;
  CRTCDataTroxDownStream& operator=(const CRTCDataTroxDownStream&) = delete;

  // Creates the network stream and registers for its frames and events. 0
  // with its id in `streamId`, or -1.
  int32_t Initialize(uint32_t* streamId);
  // The layer's results; 1 (Start, Stop) or -1 (the others) once the
  // network stream is gone.
  int32_t Start();
  int32_t Stop();
  int32_t SetRtpParam(const Lumora::LmrDownRtpParam& params);
  int32_t SendIdrRequest();
  int32_t SendExpectFrameRate(uint32_t frameRate);
  // Frames go to `decoder` from now on (null: nowhere). The owner clears it
  // only after Stop has ended the frame thread.
  void ConnectDecoder(CRTCDataConfDecoder* decoder);
  // The decoder's mean hand-over time; -1 without a decoder.
  int32_t GetDecodeFrameTimeTaken(uint32_t* ms);
  // The stream's statistics; zeros once it is gone.
  Lumora::LmrDownStreamStatistics GetStatistics();
  // Switches the jitter buffer to the hard-terminal policy.
  void ChangeFramePolicy();

  // LmrDownStreamDataCallback: one reassembled frame, on the frame thread.
  void OnProcessedData(const Lumora::LmrProcessedFrame& frame) override;
  // The hand-over of one frame: 0, -1 without a decoder, or the decoder's.
  int32_t HandleProcessedData(const Lumora::LmrProcessedFrame& frame);
  // LmrDownStreamEventCallback: forwarded to the owner.
  void NotifyUserDefinedStreamId(uint32_t timestamp, uint64_t userStreamId) override;
  void NotifyUserStreamType(uint32_t streamType) override;
  void NotifyCodecTypeChanged(uint32_t codecType) override;
  void NotifyJbReinitCount(int32_t value) override;
  void NotifyJbUsedLevel(int32_t value) override;
  void NotifyDecodeTimeTaken(int32_t value) override;
  void NotifySendIdrRequest(uint32_t reason) override;
  void JbReinitDotdata(int32_t value) override;
  // LmrPayloadDecrypt: never registered, frames arrive as received.
  int32_t DecryptPayload(Lumora::LmrPayloadData& payload) override;

  uint32_t StreamId() const { return m_streamId.load(); }
  uint32_t FrameCount() const { return m_frameCount.load(); }

 private:
  // The network stream, copied under m_lock; the layer is always called on
  // the copy with no lock of ours held (its threads call back up here).
  std::shared_ptr<Lumora::LmrTroxDownStream> Lock();

  CRTCDataTroxRecvConnection* const m_recvConnection;
  std::atomic<uint32_t> m_streamId{0};
  std::atomic<uint32_t> m_frameCount{0};
  std::weak_ptr<Lumora::LmrTroxDownStream> m_downStream;  // under m_lock
  CRTCMutex m_lock;
  std::atomic<CRTCDataConfDecoder*> m_decoder{nullptr};
  CRTCDataAuxDownStreamCallback* const m_owner;
};

#endif  // MEDIA_DATACONF_RTC_DATA_TROX_RECVCONNECTION_H
