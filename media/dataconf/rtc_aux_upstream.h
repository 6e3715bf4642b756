// CRTCAuxUpStream: the sending half of the aux (screen-share) media session.
//
// While the local user shares, the screen-share component feeds pictures
// into a video-engine encoder channel. On open this stream registers for
// that channel's encoded frames, creates the network glue
// (CRTCDataConfTroxUpStream) over a Lumora up stream on the session's send
// connection, and pushes every frame there. The network library packetises,
// protects against loss and paces; its packets come back on the send
// connection's process thread ("TroxSendConnectionProc"), get the aux SRTP
// and leave through the session's send function as kind 4 (RTP) or 5
// (RTCP). The other way, key-frame requests and bit-rate changes of the
// network become messages to the session queue, TMMBR limits are capped at
// the negotiated maximum and answered with TMMBN, and a one-second QoS loop
// reports send statistics.
//
// Threads: open, close and the control operations run on the session queue
// ("media_auxconf_queue"); InputFrame on the engine's encoding thread; the
// send procedures on the network process thread. The up-stream lock guards
// the glue, the encoder lock the encoder wrapper; they are never held
// together. The message callback is called with no lock held (a callback
// slot): the session may close the stream from inside it, and clearing it
// waits for a message in flight on another thread.
//
// Protection is never skipped silently: once SRTP is asked for, a packet
// that cannot be protected is dropped and counted, never sent in the clear.
#ifndef MEDIA_DATACONF_RTC_AUX_UPSTREAM_H
#define MEDIA_DATACONF_RTC_AUX_UPSTREAM_H

#include <atomic>
#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/common/media_lock.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_aux_upstream_statistics.h"
#include "media/dataconf/rtc_data_aux_trox_sendconnection.h"
#include "media/video/rtc_video_rtcp.h"
#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_records.h"

class CRTCDataConfAuxSrtp;
class CRTCDataConfEncoder;
class CRTCDataConfTroxUpStream;

// Up-stream message ids (the message callback's second argument).
constexpr uint32_t MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME = 101;
constexpr uint32_t MEDIA_UPSTREAM_MSG_TMMBR_RECEIVED = 102;
// Tracking event of the first encoded frame after an open.
constexpr int32_t kAuxTrackFirstEncodedFrame = 24003;
// Room of the stack buffers of the packet path.
constexpr uint32_t kAuxUpPacketBuffer = 2000;
constexpr uint32_t kAuxUpTmmbnBuffer = 1500;
// Shorter RTP packets have no complete fixed header.
constexpr uint32_t kAuxRtpMinLength = 12;
// Packet kinds of the send function.
constexpr uint32_t kAuxPacketRtp = 4;
constexpr uint32_t kAuxPacketRtcp = 5;
// The send connection's pacing mode for the aux stream.
constexpr int32_t kAuxUpPacingMode = 7;

class CRTCAuxUpStream : public CRTCDataTroxSendCallback,
                        public CRTCDataAuxUpStreamCallback,
                        public IAuxUpStreamStatisticsSource {
 public:
  explicit CRTCAuxUpStream(uint32_t sessionId);
  // Closes a stream still open (so no frame reaches a destroyed stream).
  ~CRTCAuxUpStream() override;
  CRTCAuxUpStream(const CRTCAuxUpStream&) = delete;
  CRTCAuxUpStream& operator=(const CRTCAuxUpStream&) = delete;

  // ---- from the session ----
  void SetSendConnection(CRTCDataTroxSendConnection* connection);
  void SetAuxSrtp(CRTCDataConfAuxSrtp* srtp) { m_auxSrtp.store(srtp); }
  // 0; -1 without a send connection or encoder wrapper; 1002 when the glue
  // or its Lumora stream cannot be made.
  int32_t OpenTROXUpStream(const AuxUpStreamParams& params);
  int32_t CloseTROXUpStream();
  void UpdateSendCb(MEDIA_SEND_PACKET_FUNC send) { m_sendFunc.store(send); }
  void SetSendUserValue(uint32_t value) { m_userValue.store(value); }
  void UpdateFec(uint32_t lossType);
  void UpStreamBandWidthChanged(uint32_t bandwidth);
  uint32_t GetMaxBwe() const { return m_maxBwe.load(); }
  // Caps `tmmbr` at maxBwe, reports the applied value (message 102) and
  // sets it on the glue: the glue's result, -1 without one.
  int32_t SetUpStreamTmmbr(uint32_t tmmbr);
  // Answers a TMMBR with one TMMBN entry (SRTP, kind 5).
  void SendTMMBNPacket(const RtcpTmmbrItem* entry);
  // RTCP of the peer for this stream, into the send connection.
  void InputRtcpPacket(const uint8_t* data, uint32_t length);
  // Message 101 with the reason to the message callback.
  void NotifyReceivedIdrRequest(uint32_t reason);
  void SetEncBitrate(uint32_t encoderBitrate, uint32_t totalBitrate);

  // ---- QoS (one-second timer, tracking lines: rtc_aux_upstream_statistics.h) ----
  void StartQosTimer() { m_qos.StartQosTimer(); }
  void StopQosTimer() { m_qos.StopQosTimer(); }
  // Fills one AuxCodecQosInfo from the latest QoS second.
  void GetEncoderQosInfo(AuxCodecQosInfo* info);
  // Seconds between tracking lines, process-wide.
  static void SetDotFeq(uint32_t seconds) { CRTCAuxUpStreamQos::SetDotFeq(seconds); }
  // IAuxUpStreamStatisticsSource (the QoS timer's thread).
  void GetStreamChrStatistics(UpStreamChrStatistics* record) override;
  uint32_t GetQosStreamId() override { return m_streamId.load(); }
  CRTCAuxUpStreamQos& Qos() { return m_qos; }

  // ---- from the engine's encoding thread ----
  void InputFrame(const EncodedDataCallbackRecord& record);
  static void AuxEncodedFrameCallback(uint64_t user, const EncodedDataCallbackRecord* record);

  // ---- CRTCDataTroxSendCallback (network process thread) ----
  void DataRtcpSendProc(uint32_t reserved, uint32_t streamId, uint32_t isRtcp, const uint8_t* data,
                        uint32_t length, uint32_t flag) override;
  void DataRtpSendProc(uint32_t isRtcp, const uint8_t* data, uint32_t length, uint32_t flag) override;
  // ---- CRTCDataAuxUpStreamCallback (network threads): to the session queue ----
  void SendKeyFrame(uint32_t reason) override;
  void SetBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) override;

  bool IsOpen() const { return m_open.load() != 0; }
  // The network glue exists (also after a failed open, until the close).
  bool HasNetworkStream();
  uint32_t Ssrc() const { return m_ssrc.load(); }
  uint32_t StreamId() const { return m_streamId.load(); }
  uint32_t FrameCount() const { return m_frameCount.load(); }
  uint32_t RtpCount() const { return m_rtpCount.load(); }
  // Packets dropped because protection was asked for and failed.
  uint32_t ProtectFailCount() const { return m_protectFailCount.load(); }
  // RTCP packets of the peer handed to this stream.
  uint32_t RtcpInCount() const { return m_rtcpInCount.load(); }

 private:
  // Protects and sends one packet of `kind`; false when it was dropped.
  bool AuxRtpSendProc(MEDIA_SEND_PACKET_FUNC send, const uint8_t* data, uint32_t length);
  bool AuxRtcpSendProc(MEDIA_SEND_PACKET_FUNC send, const uint8_t* data, uint32_t length);
  void NotifyReceivedTmmbr(uint32_t value);
  // The message callback with `value`, called with no lock held.
  void NotifyMessage(uint32_t msgId, uint32_t value);
  void CountProtectFailure(const char* what);

  std::atomic<CRTCDataTroxSendConnection*> m_sendConnection{nullptr};
  CRTCDataConfTroxUpStream* m_troxUpStream = nullptr;  // under m_upStreamLock
  CRTCDataConfEncoder* m_encoder = nullptr;            // under m_encoderLock
  std::atomic<uint32_t> m_streamId{0};
  rtc_thread::CallbackSlot<void(uint64_t, uint32_t, void*)> m_msgSlot;
  uint64_t m_userDefinedStreamId = 0;
  std::atomic<uint32_t> m_frameCount{0};
  std::atomic<uint32_t> m_rtpCount{0};
  std::atomic<uint32_t> m_protectFailCount{0};
  std::atomic<uint32_t> m_rtcpInCount{0};
  CRTCMutex m_upStreamLock;
  CRTCMutex m_encoderLock;
  std::atomic<MEDIA_SEND_PACKET_FUNC> m_sendFunc{nullptr};
  std::atomic<CRTCDataConfAuxSrtp*> m_auxSrtp{nullptr};
  std::atomic<uint32_t> m_userValue{0};
  const uint32_t m_sessionId;
  std::atomic<uint32_t> m_maxBwe{0};
  std::atomic<uint32_t> m_open{0};
  std::atomic<uint32_t> m_ssrc{0};
  CRTCAuxUpStreamQos m_qos{this};
};

#endif  // MEDIA_DATACONF_RTC_AUX_UPSTREAM_H
