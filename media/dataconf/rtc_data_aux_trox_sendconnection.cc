/*
 * Joins an up stream to a send connection of the network library in both directions. Outgoing
 * packets arrive in OnSendPacket, are split by type and go to the owner; received packets enter
 * through RecvPacket and are wrapped in the library's record. Stream creation, pacing and
 * bandwidth settings are forwarded to the same connection. That connection is made once, in the
 * constructor, and not retried, so each forwarding method tests for it first.
 */
#include "media/dataconf/rtc_data_aux_trox_sendconnection.h"

#include "media/common/media_log.h"

namespace data_aux_send_connection {

constexpr int isDataConf = 1;

}  // namespace data_aux_send_connection

CRTCDataTroxSendConnection::CRTCDataTroxSendConnection(CRTCDataTroxSendCallback* owner)
    : m_sendCallback(owner) {
  m_troxSendConnectionUptr.reset(
      Lumora::LmrTroxSendConnection::Create(connectionId, data_aux_send_connection::isDataConf));
  if (m_troxSendConnectionUptr != nullptr) {
    // The initialiser list has already stored the owner, so a packet handed back on the process
    // thread right after this call finds it.
    m_troxSendConnectionUptr->RegisterDataCallback(this);
  } else {
    MEDIA_LOG(kLogError, "m_troxSendConnectionUptr is nullptr");
  }
}

CRTCDataTroxSendConnection::~CRTCDataTroxSendConnection() {
  MEDIA_LOG_FUNC("~CRTCDataTroxSendConnection", kLogInfo, "Enter destructor connectionId:%u", connectionId);
  // The explicit reset ends the process thread while m_sendCallback is still alive. Left to member
  // destruction, it would come after that later-declared member had gone.
  m_troxSendConnectionUptr.reset();
  MEDIA_LOG_FUNC("~CRTCDataTroxSendConnection", kLogInfo, "Leave destructor connectionId:%u", connectionId);
}

int32_t CRTCDataTroxSendConnection::OnSendPacket(uint32_t, uint32_t streamId,
                                                 const Lumora::LmrPacket& packet) {
  if (m_sendCallback == nullptr) {
    MEDIA_LOG(kLogError, "m_sendCallback is nullptr");
    return kDataConfErr;
  }
  // Only the RTCP route carries the stream id; an RTP packet reaches the owner without it. The
  // data pointer is passed on in both cases, not a copy.
  if (packet.packetType == Lumora::LMR_PACKET_RTCP) {
    m_sendCallback->DataRtcpSendProc(0, streamId, 1, packet.data, packet.length, 0);
  } else {
    m_sendCallback->DataRtpSendProc(0, packet.data, packet.length, 0);
  }
  return kDataConfOk;
}

void CRTCDataTroxSendConnection::NotifyBandwidth(const BweChangeInfo&, uint32_t bandwidth) {
  MEDIA_LOG(kLogInfo, "bandwidth:%u", bandwidth);
}

int32_t CRTCDataTroxSendConnection::SetBweParams(uint32_t current, uint32_t minimum, uint32_t maximum) {
  MEDIA_LOG(kLogInfo, "SetBweParams send currBandwidth:%u miniBandwidth:%u maxBandwidth:%u", current,
            minimum, maximum);
  // Without a connection the values are dropped and the answer is still kDataConfOk, as in
  // SetPacingParams; DeleteStream answers kDataConfErr instead.
  if (m_troxSendConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxSendConnectionUptr is nullptr");
    return kDataConfOk;
  }
  Lumora::LmrBweParams params;
  params.currBandwidth = current;
  params.miniBandwidth = minimum;
  params.maxBandwidth = maximum;
  params.delayBasedBwe = 0;
  m_troxSendConnectionUptr->SetBweParams(params);
  return kDataConfOk;
}

void CRTCDataTroxSendConnection::RecvPacket(uint32_t streamId, const uint8_t* data, uint32_t length,
                                            uint32_t type, uint8_t flag) {
  if (m_troxSendConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxSendConnectionUptr is nullptr");
    return;
  }
  Lumora::LmrPacket packet;
  // The layer's record carries a mutable pointer; a received packet is only
  // read on its way in.
  packet.data = const_cast<uint8_t*>(data);
  packet.length = length;
  packet.packetType = type;
  packet.isMain = flag;
  // The record is a local that points into the caller's buffer, so `data` must stay valid at least
  // until this call returns.
  m_troxSendConnectionUptr->InputPacket(streamId, packet);
}

std::shared_ptr<Lumora::LmrTroxUpStream> CRTCDataTroxSendConnection::CreateStream(uint32_t& streamId) {
  MEDIA_LOG(kLogInfo, "CreateStream");
  if (m_troxSendConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxSendConnectionUptr is nullptr");
    // `streamId` is not written on this path, so a caller should preset it, as
    // CRTCDataConfTroxUpStream::Initialize does with 0.
    return nullptr;
  }
  return m_troxSendConnectionUptr->CreateStream(streamId);
}

int32_t CRTCDataTroxSendConnection::DeleteStream(uint32_t streamId) {
  MEDIA_LOG(kLogInfo, "DeleteStream streamId:%u", streamId);
  if (m_troxSendConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxSendConnectionUptr is nullptr");
    return kDataConfErr;
  }
  return m_troxSendConnectionUptr->DeleteStream(streamId);
}

int32_t CRTCDataTroxSendConnection::SetPacingParams(int32_t value) {
  if (m_troxSendConnectionUptr == nullptr) {
    MEDIA_LOG(kLogError, "m_troxSendConnectionUptr is nullptr");
    return kDataConfOk;
  }
  m_troxSendConnectionUptr->SetPacingParams(value);
  return kDataConfOk;
}
