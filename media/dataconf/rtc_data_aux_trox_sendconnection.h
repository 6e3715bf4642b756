// The data side's send-connection glue: CRTCDataTroxSendConnection owns one
// media session's (aux or data conference) send connection of the video
// network layer. The connection's process thread paces every outgoing
// packet of the session's up stream and hands it back here; the glue passes
// RTP and RTCP to the up stream through CRTCDataTroxSendCallback, which
// protects it and calls the application's send function.
//
// The two interfaces below are what the glue needs of an up stream: the send
// procedures (this file's glue) and the key-frame and bit-rate requests of
// the up-stream glue (rtc_data_aux_trox_upstream.h). Both up streams of the
// data side implement them.
//
// The session creates the glue with its up stream as owner and deletes it
// with itself; the library connection (and its process thread) lives
// exactly as long as the glue. A glue whose connection could not be created
// stays usable: each operation logs and answers its neutral value.
#ifndef MEDIA_DATACONF_RTC_DATA_AUX_TROX_SENDCONNECTION_H
#define MEDIA_DATACONF_RTC_DATA_AUX_TROX_SENDCONNECTION_H

#include <cstdint>
#include <memory>

#include "media/dataconf/rtc_dataconf_codes.h"
#include "transport/lumora/lmr_interfaces.h"

// Outgoing packets of an up stream, on the send connection's process thread.
class CRTCDataTroxSendCallback {
 public:
  virtual ~CRTCDataTroxSendCallback() = default;
  // One RTCP packet of stream `streamId` (`reserved` 0, `isRtcp` 1, `flag` 0).
  virtual void DataRtcpSendProc(uint32_t reserved, uint32_t streamId, uint32_t isRtcp,
                                const uint8_t* data, uint32_t length, uint32_t flag) = 0;
  // One RTP packet (`isRtcp` 0, `flag` 0).
  virtual void DataRtpSendProc(uint32_t isRtcp, const uint8_t* data, uint32_t length,
                               uint32_t flag) = 0;
};

// Requests of the network layer for an up stream, on its notification threads.
class CRTCDataAuxUpStreamCallback {
 public:
  virtual ~CRTCDataAuxUpStreamCallback() = default;
  // The peer asked for a key frame; `reason` as the layer passed it.
  virtual void SendKeyFrame(uint32_t reason) = 0;
  // New encoder and total bit rates (kbit/s).
  virtual void SetBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) = 0;
};

class CRTCDataTroxSendConnection : public Lumora::LmrSendConnectionDataCallback,
                                   public Lumora::LmrSendConnectionEventCallback {
 public:
  // Creates the library's data-conference send connection and registers as
  // its data callback. `owner` (not owned) receives every packet.
  explicit CRTCDataTroxSendConnection(CRTCDataTroxSendCallback* owner);
  // Deletes the connection, which stops its process thread.
  ~CRTCDataTroxSendConnection() override;
  CRTCDataTroxSendConnection(const CRTCDataTroxSendConnection&) = delete;
  CRTCDataTroxSendConnection& operator=(const CRTCDataTroxSendConnection&) = delete;

  // One outgoing packet: type 1 to the owner's RTCP procedure, any other to
  // its RTP procedure. 0, or -1 without an owner.
  int32_t OnSendPacket(uint32_t connectionId, uint32_t streamId,
                       const Lumora::LmrPacket& packet) override;
  // Only logged: nothing registers for it.
  void NotifyBandwidth(const BweChangeInfo& netState, uint32_t bandwidth) override;

  // Bandwidth estimation start, minimum and maximum (kbit/s). 0.
  int32_t SetBweParams(uint32_t current, uint32_t minimum, uint32_t maximum);
  // The peer's packet for stream `streamId` (the streams pass RTCP, type 1).
  void RecvPacket(uint32_t streamId, const uint8_t* data, uint32_t length, uint32_t type,
                  uint8_t flag);
  // A new library up stream (its id in `streamId`); empty without a connection.
  std::shared_ptr<Lumora::LmrTroxUpStream> CreateStream(uint32_t& streamId);
  // The library's result; -1 without a connection.
  int32_t DeleteStream(uint32_t streamId);
  // The pacing mode (the streams pass 7). 0.
  int32_t SetPacingParams(int32_t value);

  uint32_t GetConnectionId() const { return connectionId; }
  bool HasConnection() const { return m_troxSendConnectionUptr != nullptr; }

 private:
  uint32_t connectionId = 0;
  std::unique_ptr<Lumora::LmrTroxSendConnection> m_troxSendConnectionUptr;
  CRTCDataTroxSendCallback* const m_sendCallback;
};

#endif  // MEDIA_DATACONF_RTC_DATA_AUX_TROX_SENDCONNECTION_H
