// SRTP parameters of one direction for tests and benchmarks: AES-128 counter
// mode with an 80-bit HMAC-SHA1 tag and a 30-byte master key and salt whose
// bytes run first, first + step, first + 2 * step, ... so that peers and
// tests pick keys that differ. Recorded fuzz seeds and wire captures depend
// on the exact key, so each caller keeps its own pair.
#ifndef MEDIA_TESTING_SRTP_TEST_KEYS_H
#define MEDIA_TESTING_SRTP_TEST_KEYS_H

#include <cstdint>

#include "media/api/rtc_media_api.h"

namespace media_testing {

inline MEDIA_SRTP_DIR_PARAMS SrtpTestKeys(uint32_t step, uint32_t first) {
  MEDIA_SRTP_DIR_PARAMS params = {};
  params.iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
  params.ulSrtpKeyLen = 30;
  for (uint32_t i = 0; i < params.ulSrtpKeyLen; ++i) {
    params.acSrtpKey[i] = static_cast<uint8_t>(first + step * i);
  }
  return params;
}

}  // namespace media_testing

#endif  // MEDIA_TESTING_SRTP_TEST_KEYS_H
