// Audio SRTP per 20 ms packet: one holder protects an RTP packet of an 80-byte
// Opus frame, a second holder with the same key unprotects it, as the two
// ends of a call do every 20 ms; with and without a 4-byte MKI. RTCP is timed
// the same way.
#include <cstring>

#include <benchmark/benchmark.h>
#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include "media/audio/rtc_audio_srtp.h"

namespace {

// Times a protect and unprotect pair on one thread, with both ends keyed alike. Each benchmark
// builds its Ends before the timed loop, so key set-up is not measured. Every pass rebuilds the
// clear packet in one stack buffer, and both calls then work on that buffer in place.
constexpr int32_t kBufSize = 1500;

OXE_SRTP_PARAMS Params(int32_t mkiLen) {
  OXE_SRTP_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.iCipherType = SRTP_AES_ICM_128;
  p.iCipherKeyLen = 30;
  p.iAuthType = SRTP_HMAC_SHA1;
  p.iAuthKeyLen = 20;
  p.iAuthTagLen = 10;
  // The cast keeps the low byte, so i = 23 gives 256 and stores 0.
  for (uint32_t i = 0; i < 30; ++i) p.aucSrtpKey[i] = static_cast<uint8_t>(i * 11 + 3);
  p.iMkiLen = mkiLen;
  for (int32_t i = 0; i < mkiLen; ++i) p.aucMki[i] = static_cast<uint8_t>(i + 1);
  return p;
}

int32_t BuildRtp(uint8_t* buf, uint16_t seq) {
  buf[0] = 0x80;
  buf[1] = 111;
  buf[2] = static_cast<uint8_t>(seq >> 8);
  buf[3] = static_cast<uint8_t>(seq);
  // Derived from seq alone, so it returns to 0 when seq wraps: 65535 gives 62913600, then 0.
  uint32_t ts = seq * 960u;
  for (int i = 0; i < 4; ++i) buf[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
  buf[8] = 0x12;
  buf[9] = 0x34;
  buf[10] = 0x56;
  buf[11] = 0x78;
  memset(buf + 12, seq & 0xFF, 80);
  return 92;
}

// Both holders take the same parameters; the second argument, 1 for sender and 0 for receiver,
// must match between enable and disable.
struct Ends {
  CRTCAudioSrtp sender;
  CRTCAudioSrtp receiver;
  explicit Ends(int32_t mkiLen) {
    OXE_SvcSrtpInit();
    OXE_SRTP_PARAMS p = Params(mkiLen);
    sender.OXE_EnableSvcSrtp(&p, 1);
    receiver.OXE_EnableSvcSrtp(&p, 0);
  }
  ~Ends() {
    sender.OXE_DisableSvcSrtp(1);
    receiver.OXE_DisableSvcSrtp(0);
  }
};

void BM_AudioSrtpRtpRoundTrip(benchmark::State& state) {
  Ends ends(static_cast<int32_t>(state.range(0)));
  uint8_t buf[kBufSize];
  uint16_t seq = 0;
  for (auto _ : state) {
    // A fresh sequence number each pass matters because libsrtp's replay check rejects a repeated
    // one.
    int32_t len = BuildRtp(buf, seq++);
    int32_t ret = ends.sender.OXE_SrtpProtectRtp(buf, &len, kBufSize);
    // OR keeps a failure from either call, so one test covers both.
    ret |= ends.receiver.OXE_SrtpUnprotectRtp(buf, &len, nullptr, nullptr);
    if (ret != 0) {
      state.SkipWithError("round trip failed");
      break;
    }
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AudioSrtpRtpRoundTrip)->Arg(0)->Arg(4);

void BM_AudioSrtpRtcpRoundTrip(benchmark::State& state) {
  Ends ends(0);
  uint8_t buf[kBufSize];
  for (auto _ : state) {
    memset(buf, 0, 32);
    buf[0] = 0x81;
    buf[1] = 201;
    // RTCP length counts 32-bit words minus one: 32 / 4 - 1 = 7.
    buf[3] = 7;
    int32_t len = 32;
    int32_t ret = ends.sender.OXE_SrtpProtectRtcp(buf, &len, kBufSize);
    ret |= ends.receiver.OXE_SrtpUnprotectRtcp(buf, &len);
    if (ret != 0) {
      state.SkipWithError("round trip failed");
      break;
    }
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AudioSrtpRtcpRoundTrip);

}  // namespace

