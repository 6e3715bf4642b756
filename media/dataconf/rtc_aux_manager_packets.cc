// CRTCAuxManager: what the aux stream needs to move packets (send function,
// FEC type, SRTP keys), the aux channel's empty and keep-alive packets, the
// data conference's own packets (kind 6) and the stream settings forwarded
// to the aux media session.
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/wuj_conf_entry_points.h"
#include "support/nettools/mediaSocket/stun_manager.h"
#include "support/securec/securec.h"

namespace {

// Empty packets: the first two bytes, then zeros and the up stream's SSRC.
constexpr uint8_t kEmptyPacketByte0 = 0x78;
constexpr uint8_t kEmptyPacketByte1 = 0x80;
constexpr uint32_t kEmptyRtpSize = 12;
constexpr uint32_t kEmptyRtcpSize = 8;
// The SSRC sits in bytes 8 to 11 of the 12-byte RTP packet and in bytes 4 to 7 of the 8-byte RTCP
// one. Sizes and offsets must change together, or WriteSsrc runs past the arrays in
// SendEmptyPacket.
constexpr uint32_t kEmptyRtpSsrcAt = 8;
constexpr uint32_t kEmptyRtcpSsrcAt = 4;
// Serves both as the room offered to the STUN builder and as the limit its answer is checked
// against.
constexpr uint32_t kStunBufferSize = 256;
// The conference's data channel kind of the packet registrations.
constexpr uint32_t kAuxDataChannel = 2;
// The smallest receive ceiling given to the session (kbit/s).
constexpr uint32_t kAuxMinRecvBandwidth = 3072;

// The shifts put the high byte first, which is network order whatever the host's endianness:
// 0x01020304 becomes 01 02 03 04. The caller must provide four writable bytes at the target.
void WriteSsrc(uint8_t* at, uint32_t ssrc) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
                            static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
  if (memcpy_s(at, sizeof(bytes), bytes, sizeof(bytes)) != EOK) {
    MEDIA_LOG_FUNC("SendEmptyPacket", kLogError, "memcpy_s failed");
  }
}

}  // namespace

// The function is kept in two atomics because the empty and keep-alive packets read
// m_emptyPktSendCallback, so storing just one would leave senders with different functions. The
// stores come before the session lookup, so the new function is kept even when there is no
// session.
int32_t CRTCAuxManager::UpdateSendRtpCallback(MEDIA_SEND_PACKET_FUNC send) {
  MEDIA_LOG(kLogInfo, "update sendPktCallback. func:%u",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(send)));
  m_sendPktCallback.store(send);
  m_emptyPktSendCallback.store(send);
  // A non-null result carries a use reference, so a path that gets a session must end in DecRef.
  CMediaAux* session = CMediaAux::GetMediaObject(m_streamSessionId.load());
  if (session != nullptr) {
    session->UpdateSendCb(send);
    session->DecRef();
  }
  return 0;
}

int32_t CRTCAuxManager::UpdateAntiType(uint32_t antiType) {
  MEDIA_LOG(kLogInfo, "update antiType.");
  m_antiType.store(antiType);
  CMediaAux* session = CMediaAux::GetMediaObject(m_streamSessionId.load());
  if (session != nullptr) {
    session->UpdateFec(antiType);
    session->DecRef();
  }
  return 0;
}

// m_recordLock is held only while the kept keys change and is free again before the session is
// called. WipeSrtpParam locks the same std::mutex itself and that mutex is not recursive, so
// calling it with the lock held would hang.
int32_t CRTCAuxManager::UpdateSrtpParam(uint32_t enable, const MEDIA_SRTP_PARAMS* params) {
  MEDIA_LOG(kLogInfo, "update srtp param. enable: %u", enable);
  m_srtpEnable.store(enable);
  MEDIA_SRTP_PARAMS copy{};
  if (enable != 0 && params != nullptr) {
    copy = *params;
    std::lock_guard<std::mutex> hold(m_recordLock);
    m_srtpParam = copy;
  } else {
    // Keys of a switched-off stream are kept nowhere: a rejoin while SRTP is
    // off needs none, and the next switch-on brings its own.
    WipeSrtpParam();
  }
  CMediaAux* session = CMediaAux::GetMediaObject(m_streamSessionId.load());
  if (session != nullptr) {
    session->ConfigSrtpInfo(enable, &copy);
    session->DecRef();
  }
  // The local may have held key material. OPENSSL_cleanse is used since a plain memset on a
  // variable about to go out of scope may be optimised away.
  OPENSSL_cleanse(&copy, sizeof(copy));
  return 0;
}

// Hands out a copy made under the lock, so a reader cannot see half of an update. A later
// WipeSrtpParam does not reach copies already given out.
MEDIA_SRTP_PARAMS CRTCAuxManager::SrtpParam() const {
  std::lock_guard<std::mutex> hold(m_recordLock);
  return m_srtpParam;
}

void CRTCAuxManager::WipeSrtpParam() {
  std::lock_guard<std::mutex> hold(m_recordLock);
  OPENSSL_cleanse(&m_srtpParam, sizeof(m_srtpParam));
}

void CRTCAuxManager::SendEmptyPacket() {
  const MEDIA_SEND_PACKET_FUNC send = m_emptyPktSendCallback.load();
  const uint32_t roomId = m_qelRoomId.load();
  if (send == nullptr || roomId == 0) {
    return;
  }
  uint32_t ssrc = 0;
  {
    // The lock covers just this read and is not held while the send function runs.
    CRTCAutoLock hold(&m_auxInfoLock);
    ssrc = m_auxInfo.ssrc;
  }
  uint8_t rtp[kEmptyRtpSize];
  uint8_t rtcp[kEmptyRtcpSize];
  (void)memset_s(rtp, sizeof(rtp), 0, sizeof(rtp));
  (void)memset_s(rtcp, sizeof(rtcp), 0, sizeof(rtcp));
  rtp[0] = kEmptyPacketByte0;
  rtp[1] = kEmptyPacketByte1;
  rtcp[0] = kEmptyPacketByte0;
  rtcp[1] = kEmptyPacketByte1;
  // With SSRC 0x01020304 the RTP packet is 78 80, six zeros, then 01 02 03 04; the RTCP one is 78
  // 80, two zeros and the same four bytes.
  WriteSsrc(rtp + kEmptyRtpSsrcAt, ssrc);
  WriteSsrc(rtcp + kEmptyRtcpSsrcAt, ssrc);
  MediaCallApplication(send, roomId, MEDIA_PACKET_AUX_RTP, rtp, sizeof(rtp));
  MediaCallApplication(send, roomId, MEDIA_PACKET_AUX_RTCP, rtcp, sizeof(rtcp));
}

void CRTCAuxManager::SendKeepalivePacket() {
  const MEDIA_SEND_PACKET_FUNC send = m_emptyPktSendCallback.load();
  const uint32_t roomId = m_qelRoomId.load();
  if (send == nullptr || roomId == 0) {
    return;
  }
  char key[32];
  // The longest key is 9 characters of prefix, 10 digits and the terminator, 20 bytes in all, so
  // it fits without being cut.
  snprintf(key, sizeof(key), "stun_aux_%u", roomId);
  uint8_t packet[kStunBufferSize] = {};
  uint32_t length = kStunBufferSize;
  // length goes in as the buffer's capacity and is read afterwards as the packet's size.
  const int32_t ret = StunMgrBuildStunPacket(key, packet, &length);
  // The size is tested as well as the result, since a larger value would make the send read past
  // the end of packet.
  if (ret != 0 || length > kStunBufferSize) {
    MEDIA_LOG(kLogDebug, "build stun packet error! ret: %d", ret);
    return;
  }
  MediaCallApplication(send, roomId, MEDIA_PACKET_AUX_KEEPALIVE, packet, length);
}

// These two take no arguments and need no object, so they can be used as plain function pointers;
// they reach the manager through GetInstance.
void CRTCAuxManager::SendEmptyPacketProc() { GetInstance()->SendEmptyPacket(); }
void CRTCAuxManager::SendKeepalivePacketProc() { GetInstance()->SendKeepalivePacket(); }

// ---- the data conference's packets ----

int32_t CRTCAuxManager::RegSendPackageCallback(RtcDataSendPacketFunc send) {
  // Nothing is kept in the manager: the registration goes to the conference whose handle is stored
  // at this moment.
  return static_cast<int32_t>(
      WUJ_CONF(wuj_conf_data_reg_send_package_callback, m_confHandle.load(), kAuxDataChannel, send));
}

int32_t CRTCAuxManager::RegRecvPackageDecryptCallback(RtcDataDecryptPacketFunc decrypt) {
  return static_cast<int32_t>(
      WUJ_CONF(wuj_conf_data_reg_recv_package_decrypt_callback, m_confHandle.load(), kAuxDataChannel, decrypt));
}

int32_t CRTCAuxManager::DataRecvPackage(const uint8_t* data, uint32_t length) {
  return static_cast<int32_t>(WUJ_CONF(wuj_conf_data_recv_package, m_confHandle.load(), data, length));
}

int32_t CRTCAuxManager::DataAddT120Header(uint32_t kind, uint8_t* buffer, uint32_t* length, uint32_t size) {
  return static_cast<int32_t>(WUJ_CONF(wuj_conf_data_add_t120_header, m_confHandle.load(),
                                       static_cast<int32_t>(kind), buffer, length, size));
}

// ---- stream settings ----

void CRTCAuxManager::SetRecvMaxBandwidth(uint32_t bandwidth, uint32_t storeOnly) {
  // Stored before any return, so a store-only call or one without a session still leaves the value
  // for OpenDownStreamTrox to read.
  m_recvMaxBandwidth.store(bandwidth);
  if (storeOnly != 0) {
    return;
  }
  CMediaAux* session = CMediaAux::GetMediaObject(m_streamSessionId.load());
  if (session == nullptr) {
    MEDIA_LOG(kLogError, "dataconf media is invalid");
    return;
  }
  // The floor applies to the session only: 2000 is passed on as 3072 and 5000 as 5000, while
  // m_recvMaxBandwidth keeps the number as given.
  const uint32_t ceiling = bandwidth > kAuxMinRecvBandwidth ? bandwidth : kAuxMinRecvBandwidth;
  const uint32_t record[2] = {ceiling, ceiling};
  (void)session->UpdateMaxRecvBandwidth(record);
  session->DecRef();
}

void CRTCAuxManager::SendKeyFrame(uint32_t reason) {
  MEDIA_LOG(kLogInfo, "in");
  CMediaAux* session = CMediaAux::GetMediaObject(m_streamSessionId.load());
  if (session == nullptr) {
    MEDIA_LOG(kLogError, "dataconf media is invalid");
    return;
  }
  (void)session->SendKeyFrame(reason);
  session->DecRef();
}

void CRTCAuxManager::UpdateNetLossType(uint32_t lossType) {
  MEDIA_LOG(kLogInfo, "in %d", static_cast<int32_t>(lossType));
  CMediaAux* session = CMediaAux::GetMediaObject(m_streamSessionId.load());
  if (session == nullptr) {
    MEDIA_LOG(kLogError, "dataconf media is invalid");
    return;
  }
  // Uses the same session call as UpdateAntiType but leaves m_antiType alone, so the change
  // reaches the running session and not the manager's stored type.
  session->UpdateFec(lossType);
  session->DecRef();
}

void CRTCAuxManager::ChangeFramePolicy(uint64_t userNo) {
  MEDIA_LOG(kLogInfo, "ChangeFramePolicy. userNo: %llu", static_cast<unsigned long long>(userNo));
  CMediaAux* session = CMediaAux::GetMediaObject(m_streamSessionId.load());
  if (session == nullptr) {
    MEDIA_LOG(kLogError, "dataconf media is invalid");
    return;
  }
  session->ChangeFramePolicy(session->GetSsrcByUserNo(userNo));
  session->DecRef();
}

void CRTCAuxManager::SetAuxDotFeq(uint32_t frequency) {
  CMediaAux* session = CMediaAux::GetMediaObject(m_streamSessionId.load());
  if (session == nullptr) {
    MEDIA_LOG(kLogError, "dataconf media is invalid");
    return;
  }
  (void)session->SetDotFeq(frequency);
  session->DecRef();
}

void CRTCAuxManager::GetQosData(void* records, uint32_t* count) {
  // Null arguments skip the lookup and leave session null, so one exit serves every error here and
  // no reference is left to release.
  CMediaAux* session =
      (records != nullptr && count != nullptr) ? CMediaAux::GetMediaObject(m_streamSessionId.load()) : nullptr;
  if (session == nullptr) {
    MEDIA_LOG(kLogError, "dataconf media, pCodecInfo or codecInfolength is null");
    return;
  }
  session->GetQosData(records, count);
  MEDIA_LOG(kLogInfo, "get qos data. codecInfolength: %u", *count);
  session->DecRef();
}

void CRTCAuxManager::StartAudioWaterMark() {
  // The audio side has no watermark on this platform.
  MEDIA_LOG(kLogInfo, "start audio watermark");
}

void CRTCAuxManager::StopAudioWaterMark() { MEDIA_LOG(kLogInfo, "stop audio watermark"); }
