// The data side's up-stream glue: CRTCDataConfTroxUpStream stands between an
// up stream of the data side (aux or data conference) and its network-layer
// up stream. It forwards configuration and encoded frames to the layer's
// stream, and turns the stream's notices into calls on the encoder control
// (LTR feedback, frame drops) and on the owning up stream (key-frame
// requests, bit-rate changes, which the owner re-posts to its session queue).
//
// Ownership: the glue holds the layer's stream only weakly (the send
// connection keeps it) and promotes the reference for each call, so a
// concurrent DeleteStream cannot free the stream under a call. The encoder
// and the owner are not owned.
//
// Threads: the notices arrive on the network layer's threads. The encoder is
// reached through a callback slot: ConnectEncoder(null) returns only when no
// notice is still inside a call to the old encoder, so the owner may delete
// its encoder right after it (it must not hold a lock the encoder's calls
// take while it disconnects). The destructor deregisters from the stream's
// notices the same way before deleting the stream.
#ifndef MEDIA_DATACONF_RTC_DATA_AUX_TROX_UPSTREAM_H
#define MEDIA_DATACONF_RTC_DATA_AUX_TROX_UPSTREAM_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/common/media_callback_slot.h"
#include "media/dataconf/rtc_data_aux_trox_sendconnection.h"
#include "media/dataconf/rtc_dataconf_codes.h"
#include "media/video/rtc_video_encoder.h"
#include "transport/lumora/lmr_interfaces.h"

// Every notice's log line is written for the first and then every 20th.
constexpr uint32_t kDataTroxBitrateLogEvery = 20;
// One encoder drop per this many drop requests.
constexpr uint32_t kDataTroxDropDivisor = 2;

class CRTCDataConfTroxUpStream : public Lumora::LmrUpStreamEventCallback,
                                 public Lumora::LmrPayloadEncrypt {
 public:
  // `sendConnection` and `owner` (either may be null) are not owned.
  CRTCDataConfTroxUpStream(CRTCDataTroxSendConnection* sendConnection,
                           CRTCDataAuxUpStreamCallback* owner);
  // Stops the stream's notices, then deletes the stream on the connection.
  ~CRTCDataConfTroxUpStream() override;
  CRTCDataConfTroxUpStream(const CRTCDataConfTroxUpStream&) = delete;
  CRTCDataConfTroxUpStream& operator=(const CRTCDataConfTroxUpStream&) = delete;

  // Creates the layer's stream and registers for its four notices. 0 with
  // the stream id in `outStreamId`; 1002 without a connection or stream
  // (`outStreamId` untouched). Once per object.
  int32_t Initialize(uint32_t* outStreamId);
  // The encoder the notices steer; null disconnects (see the file comment).
  void ConnectEncoder(CRTCConnectionEncoder* encoder);

  // ---- forwarded to the layer's stream: -1 when it is gone ----
  int32_t SetRtpParam(Lumora::LmrUpRtpParam& params);
  // Carries `userStreamId` in every packet (carried-information type 1).
  int32_t SetUserDefinedStreamID(uint64_t userStreamId);
  // The same value as encoder and as stream bit rate; the stream's result.
  int32_t SetBandwidth(uint32_t bandwidth);
  // The stream's result is not passed on.
  int32_t SetBweBandWidthParams(uint32_t current, uint32_t maximum);
  int32_t UpdateFecEncParams(const Lumora::LmrUpRtpParam& params);
  int32_t Start();
  int32_t Stop();
  // One encoded frame; -1 when the stream refuses it. Per frame: no log on
  // success.
  int32_t InputFrame(const Lumora::LmrFrameInfo& frame);
  // All zero when the stream is gone.
  Lumora::LmrUpStreamStatistics GetStatistics();

  // ---- the stream's notices, with their results ----
  int32_t HandleReceivedIdrRequest(uint32_t reason);
  int32_t HandleLtrEvent(const Lumora::LmrLtrEvent& event);
  int32_t HandleBitrate(uint32_t encoderBitrate, uint32_t totalBitrate);
  int32_t HandleDropFrame();

  void NotifyReceivedIdrRequest(uint32_t reason) override { (void)HandleReceivedIdrRequest(reason); }
  void NotifyLtrEvent(const Lumora::LmrLtrEvent& event) override { (void)HandleLtrEvent(event); }
  void NotifyBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) override {
    (void)HandleBitrate(encoderBitrate, totalBitrate);
  }
  void NotifyDropFrame() override { (void)HandleDropFrame(); }
  void NotifySrRrStatistics(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  // Never registered as the stream's hook: payloads pass unencrypted here.
  int32_t EncryptPayload(Lumora::LmrPayloadData&) override { return kDataConfOk; }

  uint32_t StreamId() const { return streamId; }
  uint64_t DropCount() const { return m_dropCount.load(); }

 private:
  CRTCDataTroxSendConnection* const m_sendConnection;
  uint32_t streamId = 0;
  std::weak_ptr<Lumora::LmrTroxUpStream> m_troxUpStream;
  MediaCallbackSlot<CRTCConnectionEncoder> m_encoder;
  const uint32_t m_dropDivisor = kDataTroxDropDivisor;
  std::atomic<uint64_t> m_dropCount{0};
  CRTCDataAuxUpStreamCallback* const m_owner;
  std::atomic<uint32_t> m_bitrateCount{0};
};

#endif  // MEDIA_DATACONF_RTC_DATA_AUX_TROX_UPSTREAM_H
