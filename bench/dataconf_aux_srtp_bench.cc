// Aux SRTP per outgoing packet: one 1,200-byte screen-share RTP packet
// recorded for the sequence bookkeeping and protected by the aux SRTP
// context into a 2,000-byte stack buffer (what the aux up stream does for
// every packet), against a bare libsrtp protect of the same packet; and an
// outgoing sender report. The counter "allocs" is the heap allocations per
// packet (expected 0).
#include <cstring>

#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include "media/common/srtp_library.h"
#include "media/dataconf/rtc_aux_srtp.h"
#include "support/testing/alloc_counter.h"

namespace {

constexpr uint32_t kPacketLen = 1200;
constexpr uint32_t kSsrc = 0x0A0B0C0D;

AuxSrtpRecord Record() {
  AuxSrtpRecord record{};
  for (AuxSrtpDirRecord* dir : {&record.send, &record.recv}) {
    dir->suite = 1;
    dir->keyLen = 30;
    for (uint32_t i = 0; i < 30; ++i) dir->key[i] = static_cast<uint8_t>(i * 7 + 5);
  }
  return record;
}

void BuildRtp(uint8_t* packet, uint16_t seq) {
  packet[0] = 0x80;
  packet[1] = 106;
  packet[2] = static_cast<uint8_t>(seq >> 8);
  packet[3] = static_cast<uint8_t>(seq);
  std::memset(packet + 4, 0x11, 4);
  for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<uint8_t>(kSsrc >> (24 - 8 * i));
  std::memset(packet + 12, seq & 0xFF, kPacketLen - 12);
}

void BM_AuxSrtpProtectRtp(benchmark::State& state) {
  OXE_SvcSrtpInit();
  {
    CRTCDataConfAuxSrtp srtp;
    const AuxSrtpRecord record = Record();
    srtp.EnableSRTP(&record);
    uint8_t packet[kPacketLen];
    uint16_t seq = 0;
    rtc_testing::AllocScope allocs;
    for (auto _ : state) {
      BuildRtp(packet, seq++);
      uint8_t work[kAuxSrtpWorkBufferSize];
      const uint8_t* out = packet;
      uint32_t length = kPacketLen;
      int32_t result = srtp.SetUpStreamSeq(kSsrc, packet, length);
      result |= srtp.EncryptRtpPacket(kSsrc, work, sizeof(work), &out, &length);
      if (result != 0) {
        state.SkipWithError("protect failed");
        break;
      }
      benchmark::DoNotOptimize(out);
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocs.Count()), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketLen);
  }
  OXE_SvcSrtpUninit();
}
BENCHMARK(BM_AuxSrtpProtectRtp);

void BM_BareLibsrtpProtectRtp(benchmark::State& state) {
  OXE_SvcSrtpInit();
  uint8_t key[64] = {};
  for (uint32_t i = 0; i < 30; ++i) key[i] = static_cast<uint8_t>(i * 7 + 5);
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = ssrc_any_outbound;
  policy.key = key;
  policy.window_size = kAuxSrtpReplayWindow;
  policy.allow_repeat_tx = 1;
  srtp_t session = nullptr;
  srtp_create(&session, &policy);
  uint16_t seq = 0;
  for (auto _ : state) {
    uint8_t work[kAuxSrtpWorkBufferSize];
    BuildRtp(work, seq++);
    int length = static_cast<int>(kPacketLen);
    if (srtp_protect(session, work, &length) != srtp_err_status_ok) {
      state.SkipWithError("protect failed");
      break;
    }
    benchmark::DoNotOptimize(work);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketLen);
  srtp_dealloc(session);
  OXE_SvcSrtpUninit();
}
BENCHMARK(BM_BareLibsrtpProtectRtp);

void BM_AuxSrtpProtectRtcp(benchmark::State& state) {
  OXE_SvcSrtpInit();
  {
    CRTCDataConfAuxSrtp srtp;
    const AuxSrtpRecord record = Record();
    srtp.EnableSRTP(&record);
    uint8_t report[28] = {0x80, 200, 0, 6};
    for (int i = 0; i < 4; ++i) report[4 + i] = static_cast<uint8_t>(kSsrc >> (24 - 8 * i));
    rtc_testing::AllocScope allocs;
    for (auto _ : state) {
      uint8_t work[kAuxSrtpWorkBufferSize];
      const uint8_t* out = report;
      uint32_t length = sizeof(report);
      if (srtp.EncryptRtcpPacket(work, sizeof(work), &out, &length) != 0) {
        state.SkipWithError("protect failed");
        break;
      }
      benchmark::DoNotOptimize(out);
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocs.Count()), benchmark::Counter::kAvgIterations);
  }
  OXE_SvcSrtpUninit();
}
BENCHMARK(BM_AuxSrtpProtectRtcp);

}  // namespace
