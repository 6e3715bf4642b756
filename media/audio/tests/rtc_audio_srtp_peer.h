// An independent SRTP end for the audio tests: a bare libsrtp session with
// the AES-CM-128 / HMAC-SHA1 policy of the negotiated suite and the same
// master key, so what the audio path protects is checked by libsrtp itself
// and what libsrtp protects is offered to the audio path.
#ifndef MEDIA_AUDIO_TESTS_RTC_AUDIO_SRTP_PEER_H
#define MEDIA_AUDIO_TESTS_RTC_AUDIO_SRTP_PEER_H

#include <cstdint>
#include <cstring>
#include <vector>

#include <srtp2/srtp.h>

#include "media/audio/rtc_audio_base.h"

namespace rtc_audio_testing {

// The key of one direction: 16 key bytes and 14 salt bytes.
inline RTCAudioSrtpDirection SrtpDirection(int32_t suite, uint8_t seed, uint32_t keyLength = 30) {
  RTCAudioSrtpDirection d;
  memset(&d, 0, sizeof(d));
  d.iCryptoSuiteType = suite;
  for (uint32_t i = 0; i < sizeof(d.acSrtpKey); ++i) {
    d.acSrtpKey[i] = static_cast<char>(seed + i * 13);
  }
  d.ulSrtpKeyLen = keyLength;
  d.uiWindowSize = 128;
  return d;
}

class SrtpPeer {
 public:
  // `outbound` protects, otherwise unprotects; `tag80` selects the 80-bit
  // tag suite.
  SrtpPeer(const RTCAudioSrtpDirection& key, bool outbound, bool tag80 = true) {
    memcpy(key_, key.acSrtpKey, sizeof(key_));
    srtp_policy_t policy;
    memset(&policy, 0, sizeof(policy));
    if (tag80) {
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    } else {
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
    }
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    policy.key = key_;
    policy.window_size = 128;
    policy.next = nullptr;
    ok_ = srtp_create(&session_, &policy) == srtp_err_status_ok;
  }
  ~SrtpPeer() {
    if (ok_) srtp_dealloc(session_);
  }
  SrtpPeer(const SrtpPeer&) = delete;
  SrtpPeer& operator=(const SrtpPeer&) = delete;
  bool ok() const { return ok_; }
  srtp_t Raw() const { return session_; }

  // In place; false when libsrtp refuses.
  bool Protect(std::vector<uint8_t>* packet, bool rtcp = false) {
    int len = static_cast<int>(packet->size());
    packet->resize(packet->size() + SRTP_MAX_TRAILER_LEN);
    const srtp_err_status_t s = rtcp ? srtp_protect_rtcp(session_, packet->data(), &len)
                                     : srtp_protect(session_, packet->data(), &len);
    packet->resize(static_cast<size_t>(len));
    return s == srtp_err_status_ok;
  }
  bool Unprotect(std::vector<uint8_t>* packet, bool rtcp = false) {
    int len = static_cast<int>(packet->size());
    const srtp_err_status_t s = rtcp ? srtp_unprotect_rtcp(session_, packet->data(), &len)
                                     : srtp_unprotect(session_, packet->data(), &len);
    if (s != srtp_err_status_ok) return false;
    packet->resize(static_cast<size_t>(len));
    return true;
  }

 private:
  uint8_t key_[64];
  srtp_t session_ = nullptr;
  bool ok_ = false;
};

}  // namespace rtc_audio_testing

#endif  // MEDIA_AUDIO_TESTS_RTC_AUDIO_SRTP_PEER_H
