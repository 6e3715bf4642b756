// Received SRTP and SRTCP of the video path: the first input byte picks the
// receive holder (plain, or with a 2-byte MKI in front of a 10-byte tag),
// whether the rest is RTP or RTCP, and how far the virtual clock moves; the
// rest is the packet. The holders keep their state across inputs, so slot
// binding up to exhaustion, the failure runs with their re-creations and the
// rejoin decisions are all reached. Success must leave a length within the
// packet.
//
// Mutated bytes almost never carry a valid tag, so each input also goes the
// way a peer's packet goes: the rest is taken as a plain packet, protected
// with the holder's own keys (the holders send with the keys they receive
// with) and then unprotected. What lies behind a valid tag (the roll-over
// bookkeeping, the MKI removal, the statistics) is explored that way; a
// packet that unprotects must come back as it was protected.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include "media/video/rtc_video_srtp.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/step_clock.h"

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

platform::os::ManualClock g_clock(1000 * 1000);

CRTCVideoSrtp* Holder(int which) {
  static CRTCVideoSrtp* holders[2] = {nullptr, nullptr};
  if (holders[0] == nullptr) {
    if (OXE_SvcSrtpInit() != 0) __builtin_trap();
    // Re-create failing sessions rather than only flag a rejoin.
    WujSetGlobalInt32Cfg(30, 1);
    for (int i = 0; i < 2; ++i) {
      holders[i] = CRTCVideoSrtp::Create();
      if (holders[i] == nullptr) __builtin_trap();
      holders[i]->SetClock(&g_clock);
      OXE_V_SRTP_PARAMS p = Params(i == 0 ? 0 : 2);
      if (holders[i]->OXE_EnableSvcSrtp(&p, 0) != 0) __builtin_trap();
      if (holders[i]->OXE_EnableSvcSrtp(&p, 1) != 0) __builtin_trap();
    }
  }
  return holders[which];
}

uint32_t SsrcOf(const uint8_t* packet, int32_t length) {
  return length >= 12 ? (static_cast<uint32_t>(packet[8]) << 24 | packet[9] << 16 |
                         packet[10] << 8 | packet[11])
                      : 0;
}

// The packet as received, tag and all.
void UnprotectAsReceived(CRTCVideoSrtp* srtp, bool rtcp, const uint8_t* data, size_t size) {
  static uint8_t buf[kBufSize];
  const int32_t inLen = static_cast<int32_t>(size);
  if (inLen > 0) memcpy(buf, data, size);
  int32_t len = inLen;
  int32_t ret;
  if (rtcp) {
    ret = srtp->OXE_SrtpUnprotectRtcp(buf, &len);
  } else {
    uint32_t rejoin = 0;
    ret = srtp->OXE_SrtpUnprotectById(srtp->srtpGetRecv(SsrcOf(buf, inLen)), buf, &len, &rejoin);
  }
  if (ret == 0 && (len < 0 || len > inLen)) __builtin_trap();
}

// The packet as a peer holding the same keys would send it.
void UnprotectWithValidTag(CRTCVideoSrtp* srtp, bool rtcp, const uint8_t* data, size_t size) {
  // Room behind the packet for the index, the MKI and the tag.
  constexpr size_t kTrailerRoom = 32;
  static uint8_t buf[kBufSize];
  if (size > kBufSize - kTrailerRoom) return;
  const int32_t plainLen = static_cast<int32_t>(size);
  if (plainLen > 0) memcpy(buf, data, size);
  int32_t len = plainLen;
  int32_t ret;
  if (rtcp) {
    if (srtp->OXE_SrtpProtectRtcp(buf, &len, kBufSize) != 0) return;
    ret = srtp->OXE_SrtpUnprotectRtcp(buf, &len);
  } else {
    const uint32_t ssrc = SsrcOf(buf, plainLen);
    const int32_t protectRet = srtp->OXE_SrtpProtectById(srtp->srtpGetSend(ssrc), buf, &len, kBufSize);
    // The send slot goes back, so that every SSRC of the inputs finds one.
    (void)srtp->OXE_SrtpReinitSendSession(ssrc);
    if (protectRet != 0) return;
    uint32_t rejoin = 0;
    ret = srtp->OXE_SrtpUnprotectById(srtp->srtpGetRecv(ssrc), buf, &len, &rejoin);
  }
  if (ret == 0 && (len != plainLen || memcmp(buf, data, size) != 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > static_cast<size_t>(kBufSize)) return 0;
  CRTCVideoSrtp* srtp = Holder(data[0] & 1);
  const bool rtcp = (data[0] & 2) != 0;
  g_clock.AdvanceMs((data[0] >> 2) * 100);
  UnprotectAsReceived(srtp, rtcp, data + 1, size - 1);
  UnprotectWithValidTag(srtp, rtcp, data + 1, size - 1);
  return 0;
}
