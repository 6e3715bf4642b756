// CRTCAudioBase: the base of the session audio object. It holds the buffer
// that received audio is copied or unprotected into before demultiplexing,
// the send and receive SRTP switches and the session's CRTCAudioSrtp (not
// owned), turns the SRTP parameters the application negotiated into the SRTP
// object's records one direction at a time, and runs the SRTP step of both
// packet paths.
//
// SRTP fails closed. Once a direction has been asked for SRTP (EnableSRTP
// or EnableUnidirectionalSRTP), and until it is disabled, no RTP or RTCP
// packet of that direction goes on unprotected: a failed or refused enable,
// a missing SRTP object, a failed protect and a failed unprotect each drop
// the packet and count it. Unknown crypto suites and keys longer than the
// key field are refused, not turned into a session without protection.
//
// Threads: the enables and disables run on the media message thread;
// ProtectOutgoing on the sending threads (the engine's send thread for the
// send stream, the receive thread for receive-stream reports);
// UnprotectReceived on the packet-delivery thread under the audio object's
// receive lock, one packet at a time (it fills the packet buffer). The
// switches, the requests and the SRTP pointer are atomics; the SRTP object
// locks its own sessions.
#ifndef MEDIA_AUDIO_RTC_AUDIO_BASE_H
#define MEDIA_AUDIO_RTC_AUDIO_BASE_H

#include <atomic>
#include <cstdint>

#include "media/audio/rtc_audio_defs.h"
#include "media/audio/rtc_audio_srtp.h"

// SRTP directions.
constexpr uint32_t RTC_AUDIO_SRTP_SEND = 0;
constexpr uint32_t RTC_AUDIO_SRTP_RECV = 1;

// Crypto suites the audio side knows.
constexpr int32_t RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_80 = 1;
constexpr int32_t RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_32 = 2;

constexpr uint32_t RTC_AUDIO_SRTP_KEY_FIELD = 64;

// One direction of the application's SRTP parameters (80 bytes).
struct RTCAudioSrtpDirection {
  int32_t iCryptoSuiteType;
  char acSrtpKey[RTC_AUDIO_SRTP_KEY_FIELD];  // master key followed by master salt
  uint32_t ulSrtpKeyLen;                     // bytes of acSrtpKey in use
  uint32_t uiWindowSize;                     // replay window
  uint8_t ucFlag;
  uint8_t aucReserved[3];
};
static_assert(sizeof(RTCAudioSrtpDirection) == 80, "an SRTP direction record is 80 bytes");

// The application's SRTP parameters (the 164-byte block of the stream
// parameters): send direction, receive direction, a word not read here.
struct RTCAudioSrtpParams {
  RTCAudioSrtpDirection stSend;
  RTCAudioSrtpDirection stRecv;
  uint32_t uiReserved;
};
static_assert(sizeof(RTCAudioSrtpParams) == 164, "the SRTP parameters are 164 bytes");

class CRTCAudioBase {
 public:
  CRTCAudioBase();
  virtual ~CRTCAudioBase();
  CRTCAudioBase(const CRTCAudioBase&) = delete;
  CRTCAudioBase& operator=(const CRTCAudioBase&) = delete;

  // Both directions, send first; a failing send direction leaves the receive
  // direction untouched. 0 or -1.
  virtual int32_t EnableSRTP(const RTCAudioSrtpParams* params);
  // Both directions off. 0.
  virtual int32_t DisableSRTP();

  // `direction` RTC_AUDIO_SRTP_SEND or _RECV. Enabling an enabled direction
  // replaces its session. 0 or -1.
  int32_t EnableUnidirectionalSRTP(uint32_t direction, const RTCAudioSrtpDirection* record);
  int32_t DisableUnidirectionalSRTP(uint32_t direction);

  // Stores the session's SRTP object (null: none).
  void SetMediaSrtpPtr(CRTCAudioSrtp* srtp);
  CRTCAudioSrtp* GetMediaSrtpPtr() const { return m_pAudioSrtp.load(); }

  // The SRTP step of one outgoing packet of `kind` in `data` (`*length`
  // bytes, buffer of `capacity`), in place. RTC_AUDIO_SRTP_CLEAR when send
  // SRTP is not asked for (or the kind is not RTP or RTCP),
  // RTC_AUDIO_SRTP_DONE when protected (the length grew), RTC_AUDIO_SRTP_DROP
  // when the packet must not be sent.
  int32_t ProtectOutgoing(int32_t kind, uint8_t* data, int32_t* length, int32_t capacity);

  // The SRTP step of one received packet of `kind`: the packet is copied into
  // the packet buffer and, with receive SRTP asked for and a kind of RTP or
  // RTCP, unprotected there; `*outLength` is the length to demultiplex.
  // RTC_AUDIO_SRTP_CLEAR or RTC_AUDIO_SRTP_DONE: PacketBuffer() holds the
  // packet; RTC_AUDIO_SRTP_DROP: nothing may be demultiplexed. `*rejoin` (may
  // be null) is set to 1 when a run of failures asks the application to
  // rejoin; `*srtpResult` (may be null) gets the library's answer.
  int32_t UnprotectReceived(int32_t kind, const uint8_t* data, int32_t length, int32_t* outLength,
                            uint32_t* rejoin, int32_t* srtpResult);
  const uint8_t* PacketBuffer() const { return m_acRTPPacketBuffer; }

  uint32_t IsSendSrtpEnabled() const { return m_uiSendSrtp.load(); }
  uint32_t IsRecvSrtpEnabled() const { return m_uiRecvSrtp.load(); }
  // Packets dropped by the SRTP step since construction.
  uint32_t SendSrtpDrops() const { return m_sendDrops.load(); }
  uint32_t RecvSrtpDrops() const { return m_recvDrops.load(); }

 protected:
  uint8_t m_acRTPPacketBuffer[RTC_AUDIO_PACKET_BUFFER];
  std::atomic<uint32_t> m_uiSendSrtp{0};
  std::atomic<uint32_t> m_uiRecvSrtp{0};
  uint32_t m_uiReserved = 1;
  std::atomic<CRTCAudioSrtp*> m_pAudioSrtp{nullptr};

 private:
  std::atomic<uint32_t>& Switch(uint32_t direction);
  std::atomic<uint32_t>& Requested(uint32_t direction);
  int32_t DropSend(const char* why);
  int32_t DropRecv(const char* why);

  // A direction asked for SRTP and not disabled since.
  std::atomic<uint32_t> m_sendRequested{0};
  std::atomic<uint32_t> m_recvRequested{0};
  std::atomic<uint32_t> m_sendDrops{0};
  std::atomic<uint32_t> m_recvDrops{0};
};

#endif  // MEDIA_AUDIO_RTC_AUDIO_BASE_H
