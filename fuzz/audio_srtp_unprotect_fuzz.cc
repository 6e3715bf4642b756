// Received SRTP and SRTCP of the audio path: the first input byte picks the
// receive holder (plain, or with a 4-byte MKI after a 10-byte tag) and
// whether the rest is RTP or RTCP; the rest is the packet. The holders keep
// their state across inputs, so block binding, the failure runs with their
// re-creations and the counter search are all reached. An answer of success
// must leave a length within the packet.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include "media/audio/rtc_audio_srtp.h"

namespace {

constexpr int32_t kBufSize = 1500;

OXE_SRTP_PARAMS Params(int32_t mkiLen) {
  OXE_SRTP_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.iCipherType = SRTP_AES_ICM_128;
  p.iCipherKeyLen = 30;
  p.iAuthType = SRTP_HMAC_SHA1;
  p.iAuthKeyLen = 20;
  p.iAuthTagLen = 10;
  for (uint32_t i = 0; i < 30; ++i) p.aucSrtpKey[i] = static_cast<uint8_t>(i * 37 + 1);
  p.iMkiLen = mkiLen;
  for (int32_t i = 0; i < mkiLen; ++i) p.aucMki[i] = static_cast<uint8_t>(0xA0 + i);
  return p;
}

uint64_t g_now = 1000;
uint64_t Clock() { return g_now; }

CRTCAudioSrtp* Holder(int which) {
  static CRTCAudioSrtp* holders[2] = {nullptr, nullptr};
  if (holders[0] == nullptr) {
    if (OXE_SvcSrtpInit() != 0) __builtin_trap();
    for (int i = 0; i < 2; ++i) {
      holders[i] = new CRTCAudioSrtp();
      holders[i]->SetClock(Clock);
      OXE_SRTP_PARAMS p = Params(i == 0 ? 0 : 4);
      if (holders[i]->OXE_EnableSvcSrtp(&p, 0) != 0) __builtin_trap();
    }
  }
  return holders[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > static_cast<size_t>(kBufSize)) return 0;
  CRTCAudioSrtp* srtp = Holder(data[0] & 1);
  bool rtcp = (data[0] & 2) != 0;
  g_now += data[0] >> 2;
  static uint8_t buf[kBufSize];
  int32_t inLen = static_cast<int32_t>(size - 1);
  memcpy(buf, data + 1, size - 1);
  int32_t len = inLen;
  int32_t ret;
  if (rtcp) {
    ret = srtp->OXE_SrtpUnprotectRtcp(buf, &len);
  } else {
    uint32_t rejoin = 0;
    int32_t result = 0;
    ret = srtp->OXE_SrtpUnprotectRtp(buf, &len, &rejoin, &result);
  }
  if (ret == 0 && (len < 0 || len > inLen)) __builtin_trap();
  return 0;
}
