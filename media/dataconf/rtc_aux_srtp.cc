/*
 * Switches SRTP on and off per direction for the aux streams and runs their RTP and RTCP packets
 * through one session holder. Enabling turns each direction's suite and key into holder parameters
 * and leaves that direction either on or refused. The packet calls read those atomic flags first:
 * off passes the packet through unchanged, refused rejects it, and on hands it to the holder.
 * Sending works on a copy in the caller's work buffer, receiving in place. The last up-stream
 * packet is noted separately, whether or not SRTP is on.
 */
#include "media/dataconf/rtc_aux_srtp.h"

#include <cstring>

#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "support/securec/securec.h"

namespace aux_srtp {

constexpr uint32_t kCipherAesCm = 1;
// Used only in the suite table; FillSrtpParams hands the holder 0 for it, not 2.
constexpr uint32_t kCipherNone = 2;
constexpr uint32_t kAuthHmacSha1 = 3;
constexpr uint32_t kEventRejoin = 1027;
constexpr uint32_t kSeqNone = kVideoSrtpSeqNone;

// One row of the application's crypto suites.
struct Suite {
  int32_t id;
  uint32_t cipher;
  uint32_t auth;
  uint32_t authKeyLen;
  // Both lengths are in bytes: a tagLen of 10 is the 80-bit tag, 4 the 32-bit one.
  uint32_t tagLen;
};

// Ids 1 and 2 are AES_CM_128_HMAC_SHA1_80 and _32; 3 and 4 the same
// authentication without encryption.
constexpr Suite kSuites[] = {
    {.id = 1, .cipher = kCipherAesCm, .auth = kAuthHmacSha1, .authKeyLen = 20, .tagLen = 10},
    {.id = 2, .cipher = kCipherAesCm, .auth = kAuthHmacSha1, .authKeyLen = 20, .tagLen = 4},
    {.id = 3, .cipher = kCipherNone, .auth = kAuthHmacSha1, .authKeyLen = 20, .tagLen = 10},
    {.id = 4, .cipher = kCipherNone, .auth = kAuthHmacSha1, .authKeyLen = 20, .tagLen = 4},
};

// Returns a pointer into the static table, so it stays valid and is not freed; null for an id
// outside 1 to 4.
const Suite* FindSuite(int32_t id) {
  for (const Suite& suite : kSuites) {
    if (suite.id == id) {
      return &suite;
    }
  }
  return nullptr;
}

// Runs before the record is filled, so fields that are not set read 0, and again after use, so the
// key does not stay on the stack.
void Wipe(OXE_V_SRTP_PARAMS* params) {
  (void)memset_s(params, sizeof(*params), 0, sizeof(*params));
}

}  // namespace aux_srtp

// A failed creation leaves the object usable without a holder: enabling is then refused and the
// calls that need sessions answer with an error.
CRTCDataConfAuxSrtp::CRTCDataConfAuxSrtp() : m_holder(CRTCVideoSrtp::Create()) {
  if (m_holder == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCVideoSrtp failed");
  }
}

// Takes ownership of the holder, since the destructor destroys it; the caller must not free it or
// share it with another instance.
CRTCDataConfAuxSrtp::CRTCDataConfAuxSrtp(CRTCVideoSrtp* holder) : m_holder(holder) {}

CRTCDataConfAuxSrtp::~CRTCDataConfAuxSrtp() {
  // The sessions must be closed first, while the holder still exists.
  DisableSRTP();
  CRTCVideoSrtp::Destroy(m_holder);
  m_holder = nullptr;
}

// Builds the holder's parameters for one direction and returns false when they must not be used.
// Suite 2 gives cipher 1, authentication 3, a 20-byte authentication key and a 4-byte tag; suite 3
// gives cipher 0 with a 10-byte tag; suite 5 is not in the table, so its types stay 0 and the
// result is false. The rest is filled in even then, so the caller has to check the result.
bool CRTCDataConfAuxSrtp::FillSrtpParams(const AuxSrtpDirRecord& dir, OXE_V_SRTP_PARAMS* out) {
  aux_srtp::Wipe(out);
  const aux_srtp::Suite* suite = aux_srtp::FindSuite(dir.suite);
  bool usable = suite != nullptr;
  if (suite != nullptr) {
    out->iCipherType = suite->cipher == aux_srtp::kCipherAesCm ? static_cast<int32_t>(aux_srtp::kCipherAesCm) : 0;
    out->iAuthType = suite->auth == aux_srtp::kAuthHmacSha1 ? static_cast<int32_t>(aux_srtp::kAuthHmacSha1) : 0;
    out->iAuthKeyLen = static_cast<int32_t>(suite->authKeyLen);
    out->iAuthTagLen = static_cast<int32_t>(suite->tagLen);
  }
  out->iCipherKeyLen = static_cast<int32_t>(dir.keyLen);
  // Fails when the key is longer than the destination array.
  if (memcpy_s(out->aucSrtpKey, sizeof(out->aucSrtpKey), dir.key, dir.keyLen) != EOK) {
    MEDIA_LOG(kLogError, "memcpy_s failed");
    (void)memset_s(out->aucSrtpKey, sizeof(out->aucSrtpKey), 0, sizeof(out->aucSrtpKey));
    usable = false;
  }
  out->uiReserved = 1;
  out->iMkiLen = static_cast<int32_t>(dir.mkiLen);
  // Only the low byte of the MKI value is kept: 0x1234 becomes 0x34.
  out->aucMki[0] = static_cast<uint8_t>(dir.mkiValue & 0xFFu);
  out->uiWindowSize = kAuxSrtpReplayWindow;
  return usable;
}

int32_t CRTCDataConfAuxSrtp::EnableSRTP(const MEDIA_SRTP_PARAMS* params) {
  if (params == nullptr) {
    // The cast picks the other overload; a bare nullptr would fit both and not compile.
    return EnableSRTP(static_cast<const AuxSrtpRecord*>(nullptr));
  }
  // The API parameters are copied byte for byte into the record, so both types must keep the same
  // field layout. The copy holds keys and is cleared on both ways out.
  AuxSrtpRecord record;
  if (memcpy_s(&record, sizeof(record), params, sizeof(*params)) != EOK) {
    // Keys that were not copied cannot be enabled: answered as a failure,
    // never as SRTP switched on.
    MEDIA_LOG(kLogError, "memcpy_s failed");
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    return kDataConfErr;
  }
  const int32_t result = EnableSRTP(&record);
  (void)memset_s(&record, sizeof(record), 0, sizeof(record));
  return result;
}

// Both directions are tried even if the first fails. With a valid send suite 1 and a receive suite
// 9, sending is on, receiving is refused and the call returns kDataConfErr.
int32_t CRTCDataConfAuxSrtp::EnableSRTP(const AuxSrtpRecord* record) {
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "pstSrtpParams is null!");
    return kDataConfErr;
  }
  if (m_enabled.load()) {
    // New keys must take effect: each direction is rebuilt below.
    MEDIA_LOG(kLogInfo, "has already enabled, rekey");
  }
  const int32_t sendResult = EnableSrtpInner(record->send, 1);
  const int32_t recvResult = EnableSrtpInner(record->recv, 0);
  // Set even after a failure, because DisableSRTP does its work only while this is true, and that
  // is what clears the refused flags.
  m_enabled = true;
  return sendResult == kDataConfOk && recvResult == kDataConfOk ? kDataConfOk : kDataConfErr;
}

// A send value of 0 selects the receive direction, any other the send direction. The outcome is
// either on with refused cleared, or off with refused set.
int32_t CRTCDataConfAuxSrtp::EnableSrtpInner(const AuxSrtpDirRecord& dir, uint32_t send) {
  MEDIA_LOG(kLogInfo, "enable srtp. bSend: %d. %d", static_cast<int32_t>(send), dir.suite);
  std::atomic<bool>& on = send != 0 ? m_sendOn : m_recvOn;
  std::atomic<bool>& refused = send != 0 ? m_sendRefused : m_recvRefused;

  OXE_V_SRTP_PARAMS params;
  const bool usable = FillSrtpParams(dir, &params);
  // The key itself never reaches the log.
  MEDIA_LOG(kLogInfo, "srtp key length: %u", dir.keyLen);
  int32_t result = kDataConfErr;
  if (!usable) {
    // An unknown suite would give sessions without encryption and without
    // authentication, and an oversized key a zero key: both would put the
    // share on the wire unprotected while the application asked for SRTP.
    MEDIA_LOG(kLogError, "srtp refused. bSend: %d, suite: %d, key length: %u",
              static_cast<int32_t>(send), dir.suite, dir.keyLen);
  } else if (m_holder == nullptr) {
    MEDIA_LOG(kLogError, "srtp refused without a holder. bSend: %d", static_cast<int32_t>(send));
  } else {
    // On a rekey the old sessions are closed before new ones are built from the new key.
    if (on.load()) {
      m_holder->OXE_DisableSvcSrtp(send);
      on = false;
    }
    result = m_holder->OXE_EnableSvcSrtp(&params, send);
    if (result != kVideoSrtpOk) {
      MEDIA_LOG(kLogError, "err>OXE_EnableSvcSrtp:ret(%u)", static_cast<uint32_t>(result));
    }
  }
  aux_srtp::Wipe(&params);

  if (result == kVideoSrtpOk) {
    refused = false;
    on = true;
    return kDataConfOk;
  }
  // Nothing of the old or a half-built set of sessions stays in use.
  if (m_holder != nullptr) {
    m_holder->OXE_DisableSvcSrtp(send);
  }
  on = false;
  refused = true;
  return kDataConfErr;
}

int32_t CRTCDataConfAuxSrtp::DisableSRTP() {
  if (m_enabled.load()) {
    DisableSrtpInner(1);
    DisableSrtpInner(0);
    m_enabled = false;
  } else {
    MEDIA_LOG(kLogInfo, "has already disabled");
  }
  return kDataConfOk;
}

// Clears the refused flag as well, so after an explicit disable packets pass unprotected again
// instead of being rejected.
void CRTCDataConfAuxSrtp::DisableSrtpInner(uint32_t send) {
  MEDIA_LOG(kLogInfo, "Enter, bSend:%d", static_cast<int32_t>(send));
  if (m_holder != nullptr) {
    m_holder->OXE_DisableSvcSrtp(send);
  }
  (send != 0 ? m_sendOn : m_recvOn) = false;
  (send != 0 ? m_sendRefused : m_recvRefused) = false;
  MEDIA_LOG(kLogInfo, "Leave");
}

// Fails for a packet longer than the work buffer, which callers turn into a refusal.
int32_t CRTCDataConfAuxSrtp::CopyToWork(uint8_t* work, uint32_t capacity, const uint8_t* packet,
                                        uint32_t length) {
  if (work == nullptr || packet == nullptr || memcpy_s(work, capacity, packet, length) != EOK) {
    MEDIA_LOG(kLogError, "memcpy_s failed");
    return kDataConfSrtpRefused;
  }
  return kDataConfOk;
}

// When sending is off, kDataConfOk comes back with packet and length untouched. Otherwise the
// packet is protected in the work buffer and both are redirected to it, so the caller must send
// through them and keep the buffer alive until then. The capacity has to cover the packet plus its
// tag and any MKI: 100 bytes under suite 1 without MKI need 110.
int32_t CRTCDataConfAuxSrtp::EncryptRtpPacket(uint32_t ssrc, uint8_t* work, uint32_t capacity,
                                              const uint8_t** packet, uint32_t* length) {
  if (!m_sendOn.load()) {
    return m_sendRefused.load() ? kDataConfSrtpRefused : kDataConfOk;
  }
  if (packet == nullptr || length == nullptr ||
      CopyToWork(work, capacity, *packet, *length) != kDataConfOk) {
    return kDataConfSrtpRefused;
  }
  if (m_holder == nullptr) {
    return kDataConfSrtpRefused;
  }
  const uint32_t index = m_holder->GetSendSessionIndex(ssrc);
  int32_t protectedLength = static_cast<int32_t>(*length);
  const int32_t result =
      m_holder->OXE_SrtpProtectById(index, work, &protectedLength, static_cast<int32_t>(capacity));
  if (result != kVideoSrtpOk) {
    MEDIA_LOG(kLogError, "SRTPINFO protect fail, index:%u, result: %d!", index, result);
  }
  *packet = work;
  *length = static_cast<uint32_t>(protectedLength);
  return result;
}

int32_t CRTCDataConfAuxSrtp::EncryptRtcpPacket(uint8_t* work, uint32_t capacity,
                                               const uint8_t** packet, uint32_t* length) {
  // RTCP is protected as soon as either direction is on, so it is refused only when neither is on
  // and at least one was refused.
  if (!m_sendOn.load() && !m_recvOn.load()) {
    return m_sendRefused.load() || m_recvRefused.load() ? kDataConfSrtpRefused : kDataConfOk;
  }
  if (packet == nullptr || length == nullptr ||
      CopyToWork(work, capacity, *packet, *length) != kDataConfOk) {
    return kDataConfSrtpRefused;
  }
  if (m_holder == nullptr) {
    return kDataConfSrtpRefused;
  }
  // The smaller of the buffer size and the RTCP limit bounds the protected packet.
  const int32_t limit = capacity < static_cast<uint32_t>(kAuxSrtpRtcpLimit)
                            ? static_cast<int32_t>(capacity)
                            : kAuxSrtpRtcpLimit;
  int32_t protectedLength = static_cast<int32_t>(*length);
  const int32_t result = m_holder->OXE_SrtpProtectRtcp(work, &protectedLength, limit);
  if (result != kVideoSrtpOk) {
    MEDIA_LOG(kLogError, "OXE_SrtpProtectRtcp fail, iResult:%d !", result);
  }
  *packet = work;
  *length = static_cast<uint32_t>(protectedLength);
  return result;
}

// Decrypts in place. The length is updated only on success; after a failure the buffer's content
// must not be used, as the holder has worked on it directly.
int32_t CRTCDataConfAuxSrtp::DecryptRtpPacket(uint32_t ssrc, uint8_t* packet, uint32_t* length) {
  if (!m_recvOn.load()) {
    return m_recvRefused.load() ? kDataConfSrtpRefused : kDataConfOk;
  }
  if (m_holder == nullptr || packet == nullptr || length == nullptr) {
    return kDataConfSrtpRefused;
  }
  const uint32_t index = m_holder->GetRecvSessionIndex(ssrc);
  int32_t plainLength = static_cast<int32_t>(*length);
  uint32_t rejoin = 0;
  const int32_t result = m_holder->OXE_SrtpUnprotectById(index, packet, &plainLength, &rejoin);
  // Raised whether or not the packet was accepted, with the holder's result as the event's value.
  // The callback runs on the receiving thread before this call returns.
  if (rejoin != 0) {
    MediaVideoEventCallback(aux_srtp::kEventRejoin, static_cast<uint32_t>(result), nullptr, 0);
  }
  if (result == kVideoSrtpOk) {
    *length = static_cast<uint32_t>(plainLength);
  }
  return result;
}

// Uses the same either-direction rule as EncryptRtcpPacket, so both ends of the RTCP path switch
// together.
int32_t CRTCDataConfAuxSrtp::DecryptRtcpPacket(uint8_t* packet, uint32_t* length) {
  if (!m_sendOn.load() && !m_recvOn.load()) {
    return m_sendRefused.load() || m_recvRefused.load() ? kDataConfSrtpRefused : kDataConfOk;
  }
  if (m_holder == nullptr || packet == nullptr || length == nullptr) {
    return kDataConfSrtpRefused;
  }
  int32_t plainLength = static_cast<int32_t>(*length);
  const int32_t result = m_holder->OXE_SrtpUnprotectRtcp(packet, &plainLength);
  if (result != kVideoSrtpOk) {
    MEDIA_LOG(kLogError, "SRTPINFO OXE_SrtpUnprotectRtcp fail, buflen:%u, ret:%u", *length,
              static_cast<uint32_t>(result));
    return result;
  }
  if (plainLength > kAuxSrtpRtcpLimit) {
    MEDIA_LOG(kLogError, "rtcpBufLen not right, rtcpBufLen:%d", plainLength);
  }
  *length = static_cast<uint32_t>(plainLength);
  return kDataConfOk;
}

// Hands the packet to the holder first and lists the SSRC only after that succeeded, so
// GetUpStreamSeq does not ask for a stream that has no stored packet.
int32_t CRTCDataConfAuxSrtp::SetUpStreamSeq(uint32_t ssrc, const uint8_t* packet, uint32_t length) {
  if (m_holder == nullptr) {
    return kDataConfErr;
  }
  const uint32_t index = m_holder->GetUpStreamPktIndex(ssrc);
  const int32_t result = m_holder->OXE_SetUpStreamLastPktSnBySSRC(index, packet, length);
  if (result != kVideoSrtpOk) {
    MEDIA_LOG(kLogError, "OXE_SetUpStreamLastPktSnBySSRC fail, index:%u, result: %d!", index, result);
    return result;
  }
  // Looks for the SSRC in the whole table before claiming an entry, so later packets of a stream
  // do not take another one.
  for (std::atomic<uint32_t>& entry : m_seqSsrcs) {
    if (entry.load(std::memory_order_acquire) == ssrc) {
      return kDataConfOk;
    }
  }
  for (std::atomic<uint32_t>& entry : m_seqSsrcs) {
    uint32_t expected = 0;
    // An entry of 0 is free. With entries 7, 0 and SSRC 9, the first exchange fails and sets
    // expected to 7, the second stores 9. If another thread has just stored 9 there, expected
    // becomes 9 and the loop also stops.
    if (entry.compare_exchange_strong(expected, ssrc, std::memory_order_acq_rel) || expected == ssrc) {
      break;
    }
  }
  return kDataConfOk;
}

// Answers 0 without a holder and kSeqNone for an SSRC that is not listed, so callers can tell the
// two apart.
uint32_t CRTCDataConfAuxSrtp::GetUpStreamSeq(uint32_t ssrc) {
  if (m_holder == nullptr) {
    return 0;
  }
  for (const std::atomic<uint32_t>& entry : m_seqSsrcs) {
    // SSRC 0 is excluded because it would match a free entry.
    if (ssrc != 0 && entry.load(std::memory_order_acquire) == ssrc) {
      return m_holder->OXE_GetUpStreamLastPktSnBySSRC(ssrc);
    }
  }
  return aux_srtp::kSeqNone;
}
