// CRTCDataConfUpStream: the sending half of a data-conference media session.
//
// It works like the aux up stream (frames of an encoder channel through the
// network glue onto the session's send connection) with these differences:
// no SRTP is applied, packets leave through the application's send callback
// with an RTP/RTCP flag instead of a packet kind, both callbacks carry their
// own user values and are cleared on close, the network library draws the
// SSRC and the first sequence number itself, a TMMBR limit is applied as
// received (no maximum is kept), and there is no QoS timer: statistics are
// read on request.
//
// Threads: open, close and the control operations run on the session queue
// ("media_dataconf_queue"); ClearUpStreamCallback and SetSendPktCallback
// (the application's turns, rtc_dataconf_send_turns.h) on the
// application's thread; InputFrame on the engine's encoding thread; the
// send procedures on the network process thread. Both callbacks are called
// with no lock held (callback slots): an application may close the stream,
// or send, from inside either of them on any thread. Clearing a slot waits
// for calls of it in flight on other threads, so once ClearUpStreamCallback
// has returned no packet reaches the application's callback.
#ifndef MEDIA_DATACONF_RTC_DATACONF_UPSTREAM_H
#define MEDIA_DATACONF_RTC_DATACONF_UPSTREAM_H

#include <atomic>
#include <cstdint>

#include "media/common/media_lock.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_aux_upstream_statistics.h"
#include "media/dataconf/rtc_data_aux_trox_sendconnection.h"
#include "media/dataconf/rtc_dataconf_send_turns.h"
#include "media/video/rtc_video_rtcp.h"
#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_records.h"

class CRTCDataConfEncoder;
class CRTCDataConfTroxUpStream;

// The application's open record of the up stream (72 bytes).
struct DataConfUpStreamParams {
  uint32_t startBandwidth;            // 0
  uint32_t maxBandwidth;              // 4
  DataConfSendPktCallback sendPktCb;  // 8
  uint64_t encoderHandle;             // 16
  uint64_t userValue;                 // 24: the send callback's first argument
  uint32_t encodeType;                // 32: 2 and 3 are H.265
  uint16_t payloadType;               // 36: the low byte is used
  uint16_t reserved0;                 // 38
  uint32_t lossType;                  // 40
  uint8_t reserved1[28];              // 44
};
static_assert(sizeof(DataConfUpStreamParams) == 72, "up-stream open record is 72 bytes");

// High-extension attribute 107 of the up stream: the service stream id the
// sent packets carry, and the header-extension id that carries it.
struct DataConfStreamInfo {
  uint8_t rtpHeadId;
  uint64_t streamId;
};

// Packet flags of the send callback.
constexpr uint32_t kDataConfPacketRtp = 0;
constexpr uint32_t kDataConfPacketRtcp = 1;

class CRTCDataConfUpStream : public CRTCDataTroxSendCallback, public CRTCDataAuxUpStreamCallback {
 public:
  explicit CRTCDataConfUpStream(uint32_t sessionId);
  // Closes a stream still open, so no encoded frame reaches a destroyed
  // stream.
  ~CRTCDataConfUpStream() override;
  CRTCDataConfUpStream(const CRTCDataConfUpStream&) = delete;
  CRTCDataConfUpStream& operator=(const CRTCDataConfUpStream&) = delete;

  // ---- from the session ----
  void SetSendConnection(CRTCDataTroxSendConnection* connection);
  // An open of the application's: its turn, with the send function stored
  // at once so that the opened stream's first packet already goes out.
  uint32_t SetSendPktCallback(uint64_t userValue, DataConfSendPktCallback callback);
  int32_t SetMsgCallback(uint64_t userId, AuxStreamMsgCallback callback);
  void SetStreamInfo(const DataConfStreamInfo& info);
  // 0; 1002 without a send connection or when the glue cannot be made; -1
  // without an encoder wrapper; the glue's failure code when its Lumora
  // stream cannot be made.
  // A network half left open by an earlier open is closed first.
  int32_t OpenTROXUpStream(const DataConfUpStreamParams& params);
  // The queued part of the open of `turn`: 0 and nothing opened (nor the
  // send function stored) when the application opened or closed the stream
  // again since; else the send function stored again and OpenTROXUpStream.
  int32_t OpenTROXUpStream(const DataConfUpStreamParams& params, uint32_t turn);
  // A close of the application's: a turn, and both callbacks emptied at
  // once (the caller's thread, before the close is queued).
  void ClearUpStreamCallback();
  // The queued part of a close: the network half and the encoder wrapper
  // go; the callbacks are left as the application's latest turn left them.
  int32_t CloseNetworkHalf();
  // Both: callbacks emptied whatever the turns (the stream goes).
  int32_t CloseTROXUpStream();
  void InputRtcpPacket(const uint8_t* data, uint32_t length);
  // Answers a TMMBR with one TMMBN entry through the send callback (RTCP).
  void SendTMMBNPacket(const RtcpTmmbrItem* entry);
  // Applies `tmmbr` unchanged: message 102, then the glue's SetBandwidth
  // (its result; -1 without a glue).
  int32_t SetUpStreamTmmbr(uint32_t tmmbr);
  void NotifyReceivedIdrRequest(uint32_t reason);
  void SetEncBitrate(uint32_t encoderBitrate, uint32_t totalBitrate);
  void GetStreamChrStatistics(UpStreamChrStatistics* record);

  // ---- from the engine's encoding thread ----
  void InputFrame(const EncodedDataCallbackRecord& record);
  static void DataConfEncodedFrameCallback(uint64_t user, const EncodedDataCallbackRecord* record);

  // ---- CRTCDataTroxSendCallback (network process thread) ----
  void DataRtcpSendProc(uint32_t reserved, uint32_t streamId, uint32_t isRtcp, const uint8_t* data,
                        uint32_t length, uint32_t flag) override;
  void DataRtpSendProc(uint32_t isRtcp, const uint8_t* data, uint32_t length, uint32_t flag) override;
  // ---- CRTCDataAuxUpStreamCallback (network threads): to the session queue ----
  void SendKeyFrame(uint32_t reason) override;
  void SetBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) override;

  bool HasNetworkStream();
  uint32_t StreamId() const { return m_streamId.load(); }
  uint64_t UserDefinedStreamId() const { return m_userDefinedStreamId.load(); }
  uint32_t FrameCount() const { return m_frameCount.load(); }
  uint32_t RtpCount() const { return m_rtpCount.load(); }
  // Received RTCP packets handed to the stream, and their bytes.
  uint32_t RtcpInCount() const { return m_rtcpInCount.load(); }
  uint64_t RtcpInBytes() const { return m_rtcpInBytes.load(); }

 private:
  void NotifyReceivedTmmbr(uint32_t value);
  void NotifyMessage(uint32_t msgId, uint32_t value);
  // Sends one packet through the send callback (no lock held); the
  // callback's result, or 1 when there is no callback.
  int32_t SendPacket(uint32_t isRtcp, const uint8_t* data, uint32_t length);

  std::atomic<CRTCDataTroxSendConnection*> m_sendConnection{nullptr};
  CRTCDataConfTroxUpStream* m_troxUpStream = nullptr;  // under m_upStreamLock
  CRTCDataConfEncoder* m_encoder = nullptr;            // under m_encoderLock
  std::atomic<uint32_t> m_streamId{0};
  DataConfSendTurns m_sendSlot;
  rtc_thread::CallbackSlot<void(uint64_t, uint32_t, void*), uint64_t> m_msgSlot;
  std::atomic<uint64_t> m_userDefinedStreamId{0};
  std::atomic<uint32_t> m_frameCount{0};
  std::atomic<uint32_t> m_rtpCount{0};
  std::atomic<uint32_t> m_rtcpInCount{0};
  std::atomic<uint64_t> m_rtcpInBytes{0};
  CRTCMutex m_upStreamLock;
  CRTCMutex m_encoderLock;
  const uint32_t m_sessionId;
};

#endif  // MEDIA_DATACONF_RTC_DATACONF_UPSTREAM_H
