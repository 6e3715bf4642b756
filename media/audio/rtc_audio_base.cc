/*
 * Tracks for each direction a request flag and a switch, and decides from them whether a packet
 * passes in clear, goes through the SRTP object or is dropped. Enabling raises the request first,
 * translates the crypto suite through a table, hands a temporary parameter block to the SRTP
 * object and raises the switch last. Both packet paths read the two flags before anything else, so
 * a request without a switch means drop. Disabling clears both. Received packets are worked on in
 * the member buffer, outgoing ones in the caller's.
 */
#include "media/audio/rtc_audio_base.h"

#include <cstring>
#include <new>

#include <srtp2/crypto_types.h>

#include "media/common/media_log.h"
#include "support/securec/securec.h"

namespace {

struct SuiteEntry {
  int32_t suite;
  int32_t cipherType;
  int32_t authType;
  int32_t authKeyLen;
  int32_t authTagLen;
};

// Key and tag lengths are in bytes: the 80-bit tag is 10 and the 32-bit tag is 4. Without an MKI,
// a 172-byte RTP packet therefore grows to 182 or 176 bytes, room that the sender's buffer
// capacity has to cover.
constexpr SuiteEntry kSuites[] = {
    {RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_80, SRTP_AES_ICM_128, SRTP_HMAC_SHA1, 20, 10},
    {RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_32, SRTP_AES_ICM_128, SRTP_HMAC_SHA1, 20, 4},
};

const SuiteEntry* FindSuite(int32_t suite) {
  for (const SuiteEntry& entry : kSuites) {
    if (entry.suite == suite) return &entry;
  }
  return nullptr;
}

// RTP has a 12-byte fixed header, so 13 asks for at least one byte after it; 8 covers the RTCP
// header and the sender's SSRC.
constexpr int32_t kMinRtpLength = 13;
constexpr int32_t kMinRtcpLength = 8;
constexpr uint32_t kDropLogEvery = 100;

bool IsRtpOrRtcp(int32_t kind) { return kind == RTC_AUDIO_PKT_RTP || kind == RTC_AUDIO_PKT_RTCP; }

}  // namespace

CRTCAudioBase::CRTCAudioBase() { memset(m_acRTPPacketBuffer, 0, sizeof(m_acRTPPacketBuffer)); }

CRTCAudioBase::~CRTCAudioBase() = default;

// Any value other than send selects the receive flag, so callers must check the direction's range
// first.
std::atomic<uint32_t>& CRTCAudioBase::Switch(uint32_t direction) {
  return direction == RTC_AUDIO_SRTP_SEND ? m_uiSendSrtp : m_uiRecvSrtp;
}

std::atomic<uint32_t>& CRTCAudioBase::Requested(uint32_t direction) {
  return direction == RTC_AUDIO_SRTP_SEND ? m_sendRequested : m_recvRequested;
}

void CRTCAudioBase::SetMediaSrtpPtr(CRTCAudioSrtp* srtp) {
  // Only the low 16 bits of each pointer are logged, which keeps full addresses out of the log.
  MEDIA_LOG(kLogInfo, "pAudioSrtp:%u, m_pAudioSrtp:%u",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(srtp) & 0xFFFFu),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pAudioSrtp.load()) & 0xFFFFu));
  m_pAudioSrtp.store(srtp);
}

int32_t CRTCAudioBase::EnableSRTP(const RTCAudioSrtpParams* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "pstSrtpParams is null!");
    return RTC_AUDIO_FAIL;
  }
  if (EnableUnidirectionalSRTP(RTC_AUDIO_SRTP_SEND, &params->stSend) != RTC_AUDIO_OK) {
    return RTC_AUDIO_FAIL;
  }
  // There is no rollback: when the receive direction fails, the send direction stays enabled
  // although the call reports failure.
  if (EnableUnidirectionalSRTP(RTC_AUDIO_SRTP_RECV, &params->stRecv) != RTC_AUDIO_OK) {
    return RTC_AUDIO_FAIL;
  }
  return RTC_AUDIO_OK;
}

int32_t CRTCAudioBase::DisableSRTP() {
  DisableUnidirectionalSRTP(RTC_AUDIO_SRTP_SEND);
  DisableUnidirectionalSRTP(RTC_AUDIO_SRTP_RECV);
  return RTC_AUDIO_OK;
}

int32_t CRTCAudioBase::EnableUnidirectionalSRTP(uint32_t direction,
                                                const RTCAudioSrtpDirection* record) {
  // The SRTP object's flag runs opposite to the direction constants: send is direction 0 but flag
  // 1, receive is direction 1 but flag 0.
  const uint32_t send = direction == RTC_AUDIO_SRTP_SEND ? 1u : 0u;
  MEDIA_LOG(kLogInfo, "Enter, bSend:%d", static_cast<int32_t>(send));
  if (direction != RTC_AUDIO_SRTP_SEND && direction != RTC_AUDIO_SRTP_RECV) return RTC_AUDIO_FAIL;
  // From here on this direction carries nothing unprotected until disabled.
  Requested(direction).store(1);
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "pstSrtpParams is null!");
    return RTC_AUDIO_FAIL;
  }
  const SuiteEntry* suite = FindSuite(record->iCryptoSuiteType);
  if (suite == nullptr) {
    MEDIA_LOG(kLogError, "err>unknown crypto suite %d refused", record->iCryptoSuiteType);
    return RTC_AUDIO_FAIL;
  }
  if (record->ulSrtpKeyLen > kAudioSrtpKeySize) {
    MEDIA_LOG(kLogError, "memcpy_s failed: key length %u above %u", record->ulSrtpKeyLen,
              kAudioSrtpKeySize);
    return RTC_AUDIO_FAIL;
  }
  OXE_SRTP_PARAMS* params = new (std::nothrow) OXE_SRTP_PARAMS();
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "err>mediaNew OXE_SRTP_PARAMS err.");
    return RTC_AUDIO_FAIL;
  }
  params->iCipherType = suite->cipherType;
  params->iCipherKeyLen = static_cast<int32_t>(record->ulSrtpKeyLen);
  params->iAuthType = suite->authType;
  params->iAuthKeyLen = suite->authKeyLen;
  params->iAuthTagLen = suite->authTagLen;
  if (record->ulSrtpKeyLen > 0 &&
      memcpy_s(params->aucSrtpKey, sizeof(params->aucSrtpKey), record->acSrtpKey,
               record->ulSrtpKeyLen) != EOK) {
    MEDIA_LOG(kLogError, "memcpy_s failed");
  }
  params->uiWindowSize = record->uiWindowSize;
  params->ucFlag = record->ucFlag;

  int32_t result = 0;
  // Loaded once, so that the disable and the enable below reach the same object even if the
  // pointer is replaced meanwhile.
  CRTCAudioSrtp* srtp = m_pAudioSrtp.load();
  if (srtp != nullptr) {
    // A running session is closed before its replacement is set up. While the switch is 0 the
    // request is still 1, so packets are dropped, and they keep being dropped if the new session
    // fails.
    if (Switch(direction).load() == 1) {
      srtp->OXE_DisableSvcSrtp(send);
      Switch(direction).store(0);
    }
    result = srtp->OXE_EnableSvcSrtp(params, send);
  }
  (void)memset_s(params, sizeof(*params), 0, sizeof(*params));
  // The block holds a copy of the key, so it is wiped before being freed, and the result is
  // checked only afterwards so that failures wipe it too. The SRTP object must not keep this
  // pointer beyond the enable call.
  delete params;
  if (result != 0) {
    MEDIA_LOG(kLogError, "err>OXE_EnableSvcSrtp:ret(%u)", static_cast<uint32_t>(result));
    return RTC_AUDIO_FAIL;
  }
  // Also reached when no SRTP object is set, since the result then stays 0; the packet paths drop
  // on the null pointer in that state.
  Switch(direction).store(1);
  return RTC_AUDIO_OK;
}

int32_t CRTCAudioBase::DisableUnidirectionalSRTP(uint32_t direction) {
  const uint32_t send = direction == RTC_AUDIO_SRTP_SEND ? 1u : 0u;
  MEDIA_LOG(kLogInfo, "Enter, bSend:%d", static_cast<int32_t>(send));
  // An unknown direction changes nothing and still counts as success, whereas enabling one fails.
  if (direction != RTC_AUDIO_SRTP_SEND && direction != RTC_AUDIO_SRTP_RECV) return RTC_AUDIO_OK;
  CRTCAudioSrtp* srtp = m_pAudioSrtp.load();
  if (srtp != nullptr) srtp->OXE_DisableSvcSrtp(send);
  // Packets pass in clear only once both flags are 0, so the direction stays closed until the
  // second store.
  Switch(direction).store(0);
  Requested(direction).store(0);
  MEDIA_LOG(kLogInfo, "Leave");
  return RTC_AUDIO_OK;
}

int32_t CRTCAudioBase::DropSend(const char* why) {
  // fetch_add returns the count before this drop, so drops 1, 101, 201 and so on are logged and a
  // steady failure cannot flood the log.
  if (m_sendDrops.fetch_add(1) % kDropLogEvery == 0) {
    MEDIA_LOG(kLogError, "%s: outgoing packet dropped (%u so far)", why, m_sendDrops.load());
  }
  return RTC_AUDIO_SRTP_DROP;
}

int32_t CRTCAudioBase::DropRecv(const char* why) {
  if (m_recvDrops.fetch_add(1) % kDropLogEvery == 0) {
    MEDIA_LOG(kLogError, "%s: received packet dropped (%u so far)", why, m_recvDrops.load());
  }
  return RTC_AUDIO_SRTP_DROP;
}

int32_t CRTCAudioBase::ProtectOutgoing(int32_t kind, uint8_t* data, int32_t* length,
                                       int32_t capacity) {
  if (!IsRtpOrRtcp(kind)) return RTC_AUDIO_SRTP_CLEAR;
  if (m_sendRequested.load() == 0 && m_uiSendSrtp.load() == 0) return RTC_AUDIO_SRTP_CLEAR;
  CRTCAudioSrtp* srtp = m_pAudioSrtp.load();
  // Past the clear check, a switch of 0 means that only the request is set: an enable failed or is
  // still in progress.
  if (m_uiSendSrtp.load() == 0) return DropSend("send SRTP asked for but not set up");
  if (srtp == nullptr) return DropSend("m_pAudioSrtp is null.");
  if (data == nullptr || length == nullptr) return DropSend("no packet");
  const int32_t ret = kind == RTC_AUDIO_PKT_RTP ? srtp->OXE_SrtpProtectRtp(data, length, capacity)
                                                : srtp->OXE_SrtpProtectRtcp(data, length, capacity);
  if (ret != 0) return DropSend(kind == RTC_AUDIO_PKT_RTP ? "OXE_SrtpProtectRtp fail"
                                                          : "OXE_SrtpProtectRtcp fail");
  return RTC_AUDIO_SRTP_DONE;
}

int32_t CRTCAudioBase::UnprotectReceived(int32_t kind, const uint8_t* data, int32_t length,
                                         int32_t* outLength, uint32_t* rejoin,
                                         int32_t* srtpResult) {
  // Zeroed up front so that every drop reports an empty packet. The other two outputs are not
  // written on the early drops or the clear path, so the caller should initialise them.
  if (outLength != nullptr) *outLength = 0;
  if (data == nullptr || outLength == nullptr || length < 0) return DropRecv("no packet");
  const bool protectedKind = IsRtpOrRtcp(kind);
  const bool srtpOn = m_recvRequested.load() != 0 || m_uiRecvSrtp.load() != 0;
  // Guards both copies below, the clear one included; negative lengths were already refused, so
  // the casts to size_t cannot wrap.
  if (length > static_cast<int32_t>(sizeof(m_acRTPPacketBuffer))) {
    return DropRecv("memcpy buffer failed.");
  }
  if (!srtpOn || !protectedKind) {
    // An empty packet is accepted here and returns as clear with length 0.
    if (length > 0) memcpy(m_acRTPPacketBuffer, data, static_cast<size_t>(length));
    *outLength = length;
    return RTC_AUDIO_SRTP_CLEAR;
  }
  CRTCAudioSrtp* srtp = m_pAudioSrtp.load();
  if (m_uiRecvSrtp.load() == 0) return DropRecv("receive SRTP asked for but not set up");
  if (srtp == nullptr) return DropRecv("m_pAudioSrtp is null.");
  const int32_t minimum = kind == RTC_AUDIO_PKT_RTP ? kMinRtpLength : kMinRtcpLength;
  if (length < minimum) return DropRecv("m_acRTPPacketBuffer is null or plen too short");
  memcpy(m_acRTPPacketBuffer, data, static_cast<size_t>(length));
  // A local length keeps a failed unprotect from showing through the caller's output, which stays
  // 0.
  int32_t unprotected = length;
  int32_t ret;
  if (kind == RTC_AUDIO_PKT_RTP) {
    ret = srtp->OXE_SrtpUnprotectRtp(m_acRTPPacketBuffer, &unprotected, rejoin, srtpResult);
  } else {
    // RTCP never touches the rejoin output, and its return code doubles as the library result.
    ret = srtp->OXE_SrtpUnprotectRtcp(m_acRTPPacketBuffer, &unprotected);
    if (srtpResult != nullptr) *srtpResult = ret;
  }
  if (ret != 0) {
    return DropRecv(kind == RTC_AUDIO_PKT_RTP ? "OXE_SrtpUnprotectRtp fail"
                                              : "OXE_SrtpUnprotectRtcp fail");
  }
  *outLength = unprotected;
  return RTC_AUDIO_SRTP_DONE;
}
