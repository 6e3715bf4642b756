// Received SRTP and SRTCP of the audio path: the first input byte picks the
// receive holder (plain, or with a 4-byte MKI after a 10-byte tag) and
// whether the rest is RTP or RTCP; the rest is the packet. The holders keep
// their state across inputs, so block binding, the failure runs with their
// re-creations and the counter search are all reached. An answer of success
// must leave a length within the packet.
//
// Mutated bytes almost never carry a valid tag, so each input also goes the
// way a peer's packet goes: the rest is taken as a plain packet, protected
// by a sending holder with the receiving holder's keys, and unprotected.
// What lies behind a valid tag is explored that way; a packet that
// unprotects must come back as it was protected.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include "media/audio/rtc_audio_srtp.h"
#include "platform/os/step_clock.h"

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

platform::os::ManualClock g_clock(1000 * 1000);

CRTCAudioSrtp* Holder(int which) {
  static CRTCAudioSrtp* holders[2] = {nullptr, nullptr};
  if (holders[0] == nullptr) {
    if (OXE_SvcSrtpInit() != 0) __builtin_trap();
    for (int i = 0; i < 2; ++i) {
      holders[i] = new CRTCAudioSrtp();
      holders[i]->SetClock(&g_clock);
      OXE_SRTP_PARAMS p = Params(i == 0 ? 0 : 4);
      if (holders[i]->OXE_EnableSvcSrtp(&p, 0) != 0) __builtin_trap();
    }
  }
  return holders[which];
}

// The peer of receive holder `which`: the same keys on the sending side. A
// sending holder serves one local SSRC; a packet of another SSRC starts its
// sending afresh.
CRTCAudioSrtp* Sender(int which, uint32_t ssrc) {
  static CRTCAudioSrtp* senders[2] = {nullptr, nullptr};
  static uint32_t ssrcs[2] = {0, 0};
  if (senders[which] == nullptr) {
    senders[which] = new CRTCAudioSrtp();
  } else if (ssrcs[which] == ssrc) {
    return senders[which];
  } else {
    senders[which]->OXE_DisableSvcSrtp(1);
  }
  OXE_SRTP_PARAMS p = Params(which == 0 ? 0 : 4);
  if (senders[which]->OXE_EnableSvcSrtp(&p, 1) != 0) __builtin_trap();
  ssrcs[which] = ssrc;
  return senders[which];
}

uint32_t SsrcOf(const uint8_t* packet, int32_t length) {
  return length >= 12 ? (static_cast<uint32_t>(packet[8]) << 24 | packet[9] << 16 |
                         packet[10] << 8 | packet[11])
                      : 0;
}

// The packet as received, tag and all.
void UnprotectAsReceived(CRTCAudioSrtp* srtp, bool rtcp, const uint8_t* data, size_t size) {
  static uint8_t buf[kBufSize];
  const int32_t inLen = static_cast<int32_t>(size);
  if (inLen > 0) memcpy(buf, data, size);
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
}

// The packet as the peer would send it.
void UnprotectWithValidTag(int which, bool rtcp, const uint8_t* data, size_t size) {
  // Room behind the packet for the index, the MKI and the tag.
  constexpr size_t kTrailerRoom = 32;
  static uint8_t buf[kBufSize];
  if (size > kBufSize - kTrailerRoom) return;
  const int32_t plainLen = static_cast<int32_t>(size);
  if (plainLen > 0) memcpy(buf, data, size);
  CRTCAudioSrtp* sender = Sender(which, rtcp ? 0 : SsrcOf(buf, plainLen));
  int32_t len = plainLen;
  const int32_t protectRet = rtcp ? sender->OXE_SrtpProtectRtcp(buf, &len, kBufSize)
                                  : sender->OXE_SrtpProtectRtp(buf, &len, kBufSize);
  if (protectRet != 0) return;
  CRTCAudioSrtp* receiver = Holder(which);
  int32_t ret;
  if (rtcp) {
    ret = receiver->OXE_SrtpUnprotectRtcp(buf, &len);
  } else {
    uint32_t rejoin = 0;
    int32_t result = 0;
    ret = receiver->OXE_SrtpUnprotectRtp(buf, &len, &rejoin, &result);
  }
  if (ret == 0 && (len != plainLen || memcmp(buf, data, size) != 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > static_cast<size_t>(kBufSize)) return 0;
  const int which = data[0] & 1;
  const bool rtcp = (data[0] & 2) != 0;
  g_clock.AdvanceMs(data[0] >> 2);
  UnprotectAsReceived(Holder(which), rtcp, data + 1, size - 1);
  UnprotectWithValidTag(which, rtcp, data + 1, size - 1);
  return 0;
}
