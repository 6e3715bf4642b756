// Received SRTP and SRTCP of the video path: the first input byte picks the
// receive holder (plain, or with a 2-byte MKI in front of a 10-byte tag),
// whether the rest is RTP or RTCP, and how far the virtual clock moves; the
// rest is the packet. The holders keep their state across inputs, so slot
// binding up to exhaustion, the failure runs with their re-creations and the
// rejoin decisions are all reached. Success must leave a length within the
// packet.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include "media/video/rtc_video_srtp.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace {

constexpr int32_t kBufSize = 2000;

OXE_V_SRTP_PARAMS Params(int32_t mkiLen) {
  OXE_V_SRTP_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.iCipherType = SRTP_AES_ICM_128;
  p.iCipherKeyLen = 30;
  p.iAuthType = SRTP_HMAC_SHA1;
  p.iAuthKeyLen = 20;
  p.iAuthTagLen = 10;
  for (uint32_t i = 0; i < 30; ++i) p.aucSrtpKey[i] = static_cast<uint8_t>(i * 29 + 7);
  p.iMkiLen = mkiLen;
  for (int32_t i = 0; i < mkiLen; ++i) p.aucMki[i] = static_cast<uint8_t>(0xB0 + i);
  p.uiWindowSize = 128;
  return p;
}

uint64_t g_now = 1000;
uint64_t Clock() { return g_now; }

CRTCVideoSrtp* Holder(int which) {
  static CRTCVideoSrtp* holders[2] = {nullptr, nullptr};
  if (holders[0] == nullptr) {
    if (OXE_SvcSrtpInit() != 0) __builtin_trap();
    // Re-create failing sessions rather than only flag a rejoin.
    WujSetGlobalInt32Cfg(30, 1);
    for (int i = 0; i < 2; ++i) {
      holders[i] = CRTCVideoSrtp::Create();
      if (holders[i] == nullptr) __builtin_trap();
      holders[i]->SetClock(Clock);
      OXE_V_SRTP_PARAMS p = Params(i == 0 ? 0 : 2);
      if (holders[i]->OXE_EnableSvcSrtp(&p, 0) != 0) __builtin_trap();
    }
  }
  return holders[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > static_cast<size_t>(kBufSize)) return 0;
  CRTCVideoSrtp* srtp = Holder(data[0] & 1);
  const bool rtcp = (data[0] & 2) != 0;
  g_now += static_cast<uint64_t>(data[0] >> 2) * 100;
  static uint8_t buf[kBufSize];
  const int32_t inLen = static_cast<int32_t>(size - 1);
  if (inLen > 0) memcpy(buf, data + 1, size - 1);
  int32_t len = inLen;
  int32_t ret;
  if (rtcp) {
    ret = srtp->OXE_SrtpUnprotectRtcp(buf, &len);
  } else {
    uint32_t ssrc = inLen >= 12 ? (static_cast<uint32_t>(buf[8]) << 24 | buf[9] << 16 |
                                   buf[10] << 8 | buf[11])
                                : 0;
    uint32_t rejoin = 0;
    ret = srtp->OXE_SrtpUnprotectById(srtp->srtpGetRecv(ssrc), buf, &len, &rejoin);
  }
  if (ret == 0 && (len < 0 || len > inLen)) __builtin_trap();
  return 0;
}
