// CRTCData: a session's data channel, the media layer's end of the data
// conference's packet stream (packet kind 6, kind 10 for keep-alives).
//
// Outgoing: the data conference hands each PDU to DataSendPacket, which
// protects the payload behind its T.120 header when data encryption is on,
// lets the auxiliary manager frame it and calls the process-wide packet
// send function. Incoming: the session hands kind-6 packets to RecvPacket
// (on to the data conference), which checks and decrypts them through
// DataDecryptPacket. The channel also sends the data stream's keep-alive:
// a STUN binding request for "stun_data_<session id>", or a one-byte "A"
// framed by a T.120 header.
//
// Protected payload (after the h-byte header): the payload encrypted with
// AES-128 in counter mode (the direction's cipher key, counter block = the
// direction's salt and two zero bytes), one key-indicator byte 1, and the
// first 10 bytes of HMAC-SHA1 over the encrypted payload. The keys are
// derived from the SRTP master keys of the stream (RFC 3711 key derivation,
// rate 0); no key value is part of the system.
//
// Threads: DataSendPacket on the data conference's engine thread,
// DataDecryptPacket on the receive thread, SendKeepalivePacket on the
// session request's thread. The switches and key sets are process-wide,
// written by InitDataEncrypt and SetIsStart; a re-key may come while packets
// flow: each packet is protected or checked under one hold of its
// direction's key lock, and a switch goes on only once its keys are ready.
// No allocation on the packet paths.
//
// Every packet of a direction is encrypted with the same key stream (the
// format's fixed counter block): see PrepareKeySet in rtc_data.cc for what
// that leaves unprotected.
#ifndef MEDIA_VIDEO_RTC_DATA_H
#define MEDIA_VIDEO_RTC_DATA_H

#include <cstdint>

#include "media/video/rtc_video_codes.h"
#include "media/api/rtc_media_api.h"
#include "media/dataconf/wuj_conf_records.h"

constexpr uint32_t kRtcDataPacketKind = 6;
constexpr uint32_t kRtcDataKeepalivePacketKind = 10;
constexpr uint32_t kRtcDataBufferSize = 1500;
constexpr uint32_t kRtcDataTrailerSize = 11;  // key indicator and tag
constexpr uint32_t kRtcDataTagSize = 10;
constexpr uint8_t kRtcDataKeyIndicator = 1;
constexpr uint32_t kRtcDataMouseType = 4;
constexpr uint32_t kRtcDataPlainStunType = 2;
constexpr uint32_t kRtcDataStunEvery = 100;
constexpr uint32_t kRtcDataKeepaliveLogEvery = 1000;
constexpr uint32_t kRtcDataSocketEvent = 1028;
// T.120 header kinds of the auxiliary manager.
constexpr uint32_t kRtcT120Data = 0;
constexpr uint32_t kRtcT120Keepalive = 1;

// Result codes: rtc_video_codes.h.

// The functions registered with the auxiliary manager.
typedef WujConfSendPktCallback RtcDataSendPacketFunc;
typedef WujConfDecryptCallback RtcDataDecryptPacketFunc;

class CRTCData {
 public:
  // Not started, packet type 2 (plain STUN keep-alives). Null when the
  // object cannot be allocated.
  static CRTCData* Create(uint32_t sessionId);
  static void Destroy(CRTCData* data);
  explicit CRTCData(uint32_t sessionId);

  // The process-wide packet send function (all data channels).
  void SetSendPktCallback(MEDIA_SEND_PACKET_FUNC send);
  void RegRecvDataPacket(void* callback, uintptr_t user);
  void SetSendPacketFunc(MEDIA_SEND_PACKET_FUNC send);
  void RegSendKeepAlive(void* send);
  void SetKeepaliveEnable(uint32_t enable);
  // 1 registers the send and decrypt functions with the auxiliary manager;
  // 0 removes them and switches data encryption off (keys kept).
  void SetIsStart(uint32_t start);
  void SetSendPktType(uint32_t type);
  // Stores both switches and, with encryption on, derives both key sets. 0;
  // -1 for a null record with encryption on or a failed derivation.
  int32_t InitDataEncrypt(uint32_t srtpEnable, uint32_t encryptMouse,
                          const MEDIA_SRTP_PARAMS* params);
  // The packet send function's result; -1 when not started or none is set.
  int32_t SendDataPacket(uint32_t kind, const uint8_t* data, uint32_t length);
  // Through the auxiliary send function: (session id, value1 as the packet
  // type, no bytes, value3). -1 when not started or none is set.
  int32_t SendPacket(uint32_t value1, uint32_t value2, uint32_t value3);
  // A received data packet, on to the data conference.
  void RecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);
  void SendKeepalivePacket();
  // Event 1028 with the 4-byte socket value.
  void SetDataSocket(int32_t socket);

  uint32_t GetSessionId() const { return m_uiSessionId; }
  uint32_t IsStarted() const { return m_bIsStart; }
  uint64_t GetKeepaliveCount() const { return m_ulKeepaliveCount; }
  uint32_t GetSendPktType() const { return m_uiSendPktType; }

  // Test control: switches, keys and the packet send function back to none.
  static void ResetProcessStateForTesting();

 private:
  uint32_t m_uiSessionId;
  uintptr_t m_uiRecvUser = 0;
  MEDIA_SEND_PACKET_FUNC m_pfnAuxSend = nullptr;
  void* m_pfnKeepAliveSend = nullptr;
  uint32_t m_bIsStart = 0;
  void* m_pfnRecv = nullptr;
  uint32_t m_bKeepaliveEnable = 0;
  uint64_t m_ulKeepaliveCount = 0;
  uint32_t m_uiSendPktType = kRtcDataPlainStunType;
};

// Registered with the auxiliary manager while a channel is started.
int32_t DataSendPacket(uint32_t id, uint32_t pktType, const uint8_t* data, uint32_t length,
                       uint32_t headerLength);
int32_t DataDecryptPacket(uint8_t* data, uint32_t* length, uint32_t headerLength,
                          uint8_t pktType);
// Checks and decrypts one protected payload of `length` bytes into `out`
// (capacity `*outLen`, set to the plain length). 0; 1 refused.
int32_t DataDecrypt(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* outLen);

#endif  // MEDIA_VIDEO_RTC_DATA_H
