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
#include "bench/srtp_bench_util.h"
#include "media/dataconf/rtc_aux_srtp.h"
#include "support/testing/alloc_counter.h"

namespace {

constexpr uint32_t kPacketLen = 1200;
constexpr uint32_t kSsrc = 0x0A0B0C0D;

// Both directions get the same 30 key bytes, i * 7 + 5: 5, 12, up to 208 for i = 29, which still
// fits a byte. The bare libsrtp benchmark fills its key by the same formula, so the two runs
// protect with equal keys.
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
  bench_srtp::BuildRtp(packet, kPacketLen, seq, kSsrc, 0x11, static_cast<uint8_t>(seq & 0xFF));
}

void BM_AuxSrtpProtectRtp(benchmark::State& state) {
  OXE_SvcSrtpInit();
  {
    // The inner block ends the context's life before OXE_SvcSrtpUninit runs, so its sessions are
    // never torn down after the library.
    CRTCDataConfAuxSrtp srtp;
    const AuxSrtpRecord record = Record();
    srtp.EnableSRTP(&record);
    uint8_t packet[kPacketLen];
    uint16_t seq = 0;
    // Opened after EnableSRTP, so allocations of the key setup stay out of the per-packet count.
    rtc_testing::AllocScope allocs;
    for (auto _ : state) {
      BuildRtp(packet, seq++);
      uint8_t work[kAuxSrtpWorkBufferSize];
      // out and length go in describing the plain packet and are passed by address, so the call
      // can point out at the protected bytes and change the length. Both are set anew for each
      // packet.
      const uint8_t* out = packet;
      uint32_t length = kPacketLen;
      // The sequence number is recorded before the packet is encrypted. OR-ing the results lets
      // one check catch a failure of either step.
      int32_t result = srtp.SetUpStreamSeq(kSsrc, packet, length);
      result |= srtp.EncryptRtpPacket(kSsrc, work, sizeof(work), &out, &length);
      if (result != 0) {
        state.SkipWithError("protect failed");
        // SkipWithError does not leave a range-for loop by itself, so the break is needed.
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
  srtp_t session = bench_srtp::MakeSession(key, ssrc_any_outbound, kAuxSrtpReplayWindow, true);
  if (session == nullptr) {
    state.SkipWithError("srtp_create failed");
    OXE_SvcSrtpUninit();
    return;
  }
  uint16_t seq = 0;
  for (auto _ : state) {
    uint8_t work[kAuxSrtpWorkBufferSize];
    // srtp_protect encrypts in place, so the plain packet is rebuilt in work on each pass;
    // otherwise the last pass's ciphertext would be protected again.
    BuildRtp(work, seq++);
    // Reset per packet because srtp_protect raises it by the bytes it appends.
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
    // A sender report without report blocks: 200 is the packet type, and 6 is the length in 32-bit
    // words minus one, (6 + 1) * 4 = 28 bytes.
    uint8_t report[28] = {0x80, 200, 0, 6};
    // Writes the SSRC in network byte order: shifts of 24, 16, 8 and 0 put 0A 0B 0C 0D into bytes
    // 4 to 7.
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
