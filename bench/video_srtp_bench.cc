// Video SRTP per packet: one holder protects a 1,200-byte video RTP packet
// with a send slot, a second holder with the same key unprotects it with a
// receive slot, as the two ends of a call do for every packet; with and
// without a 1-byte MKI. SRTCP is timed the same way.
#include <cstring>

#include <benchmark/benchmark.h>
#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include "bench/audio_bench_malloc.h"
#include "media/video/rtc_video_srtp.h"

namespace {

constexpr int32_t kBufSize = 2000;
constexpr uint32_t kSsrc = 0x12345678;

OXE_V_SRTP_PARAMS Params(int32_t mkiLen) {
  OXE_V_SRTP_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.iCipherType = SRTP_AES_ICM_128;
  p.iCipherKeyLen = 30;
  p.iAuthType = SRTP_HMAC_SHA1;
  p.iAuthKeyLen = 20;
  p.iAuthTagLen = 10;
  for (uint32_t i = 0; i < 30; ++i) p.aucSrtpKey[i] = static_cast<uint8_t>(i * 13 + 5);
  p.iMkiLen = mkiLen;
  for (int32_t i = 0; i < mkiLen; ++i) p.aucMki[i] = static_cast<uint8_t>(i + 1);
  p.uiWindowSize = 1024;
  return p;
}

int32_t BuildRtp(uint8_t* buf, uint16_t seq) {
  buf[0] = 0x80;
  buf[1] = 96;
  buf[2] = static_cast<uint8_t>(seq >> 8);
  buf[3] = static_cast<uint8_t>(seq);
  uint32_t ts = seq * 3000u;
  for (int i = 0; i < 4; ++i) buf[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) buf[8 + i] = static_cast<uint8_t>(kSsrc >> (24 - 8 * i));
  memset(buf + 12, seq & 0xFF, 1188);
  return 1200;
}

struct Ends {
  CRTCVideoSrtp sender;
  CRTCVideoSrtp receiver;
  explicit Ends(int32_t mkiLen) {
    OXE_SvcSrtpInit();  // a second start in one process only answers an error
    OXE_V_SRTP_PARAMS p = Params(mkiLen);
    sender.OXE_EnableSvcSrtp(&p, 1);
    receiver.OXE_EnableSvcSrtp(&p, 0);
  }
};

void BM_VideoSrtpRtpRoundTrip(benchmark::State& state) {
  Ends ends(static_cast<int32_t>(state.range(0)));
  uint8_t buf[kBufSize];
  uint16_t seq = 0;
  const uint32_t sendSlot = ends.sender.GetSendSessionIndex(kSsrc);
  const uint32_t recvSlot = ends.receiver.GetRecvSessionIndex(kSsrc);
  // The first packet, not counted, creates libsrtp's per-SSRC streams.
  audio_bench::RunPerPacket(state, "round trip failed", [&] {
    int32_t len = BuildRtp(buf, seq++);
    int32_t ret = ends.sender.OXE_SrtpProtectById(sendSlot, buf, &len, kBufSize);
    ret |= ends.receiver.OXE_SrtpUnprotectById(recvSlot, buf, &len, nullptr);
    benchmark::DoNotOptimize(buf);
    return ret == 0;
  });
}
BENCHMARK(BM_VideoSrtpRtpRoundTrip)->Arg(0)->Arg(1);

void BM_VideoSrtpRtcpRoundTrip(benchmark::State& state) {
  Ends ends(0);
  uint8_t buf[kBufSize];
  audio_bench::RunPerPacket(state, "round trip failed", [&] {
    memset(buf, 0, 32);
    buf[0] = 0x81;
    buf[1] = 201;
    buf[3] = 7;
    for (int i = 0; i < 4; ++i) buf[4 + i] = static_cast<uint8_t>(kSsrc >> (24 - 8 * i));
    int32_t len = 32;
    int32_t ret = ends.sender.OXE_SrtpProtectRtcp(buf, &len, kBufSize);
    ret |= ends.receiver.OXE_SrtpUnprotectRtcp(buf, &len);
    benchmark::DoNotOptimize(buf);
    return ret == 0;
  });
}
BENCHMARK(BM_VideoSrtpRtcpRoundTrip);

// libsrtp alone on the same packets, without the holder: what the library
// (and the crypto library under it) allocates per packet by itself, so the
// holder's own figure above can be told apart.
void BM_LibsrtpRawRtpRoundTrip(benchmark::State& state) {
  OXE_SvcSrtpInit();
  OXE_V_SRTP_PARAMS p = Params(0);
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.key = p.aucSrtpKey;
  policy.window_size = 1024;
  policy.ssrc.type = ssrc_any_outbound;
  srtp_t tx = nullptr;
  srtp_t rx = nullptr;
  srtp_create(&tx, &policy);
  policy.ssrc.type = ssrc_any_inbound;
  srtp_create(&rx, &policy);
  uint8_t buf[kBufSize];
  uint16_t seq = 0;
  audio_bench::RunPerPacket(state, "round trip failed", [&] {
    int len = BuildRtp(buf, seq++);
    int ret = srtp_protect(tx, buf, &len);
    ret |= srtp_unprotect(rx, buf, &len);
    benchmark::DoNotOptimize(buf);
    return ret == 0;
  });
  srtp_dealloc(tx);
  srtp_dealloc(rx);
}
BENCHMARK(BM_LibsrtpRawRtpRoundTrip);

}  // namespace
