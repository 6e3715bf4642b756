// Bare libsrtp sessions and RTP packets for the benchmarks that measure the
// aux SRTP paths against libsrtp itself.
#ifndef BENCH_SRTP_BENCH_UTIL_H
#define BENCH_SRTP_BENCH_UTIL_H

#include <cstdint>
#include <cstring>

#include <srtp2/srtp.h>

namespace bench_srtp {

// AES_CM_128_HMAC_SHA1_80 for RTP and RTCP with one master key (30 bytes
// read from `key`) for every SSRC of `direction`; null when libsrtp refuses.
inline srtp_t MakeSession(uint8_t* key, srtp_ssrc_type_t direction, unsigned long window,
                          bool allowRepeatTx = false) {
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = direction;
  policy.key = key;
  policy.window_size = window;
  policy.allow_repeat_tx = allowRepeatTx ? 1 : 0;
  srtp_t session = nullptr;
  return srtp_create(&session, &policy) == srtp_err_status_ok ? session : nullptr;
}

// A version-2 RTP packet of payload type 106: sequence `seq`, four
// timestamp bytes `stamp`, `ssrc`, then payload bytes `fill` up to `length`.
inline void BuildRtp(uint8_t* packet, uint32_t length, uint16_t seq, uint32_t ssrc, uint8_t stamp,
                     uint8_t fill) {
  packet[0] = 0x80;
  packet[1] = 106;
  packet[2] = static_cast<uint8_t>(seq >> 8);
  packet[3] = static_cast<uint8_t>(seq);
  std::memset(packet + 4, stamp, 4);
  for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  std::memset(packet + 12, fill, length - 12);
}

}  // namespace bench_srtp

#endif  // BENCH_SRTP_BENCH_UTIL_H
