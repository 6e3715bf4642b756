// The aux (screen-share) receive path per packet:
// - one protected 1,200-byte RTP packet through the session's AuxRecvPacket
//   (copied into the receive buffer, unprotected in place, routed by SSRC
//   to an open share and handed to the receive connection), against a bare
//   libsrtp unprotect of the same packet;
// - one protected sender report through the RTCP split and routing.
// The counter "allocs" is the heap allocations per packet on the measuring
// thread: 0 expected for RTP; for RTCP the split's block array is the only
// allocation of the receive path itself.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include "bench/srtp_bench_util.h"
#include "media/common/srtp_library.h"
#include "media/dataconf/rtc_aux_srtp.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/testing/aux_open_share.h"
#include "media/session/oxe_video_table.h"
#include "support/testing/alloc_counter.h"

namespace {

constexpr uint32_t kPacketLen = 1200;
constexpr uint32_t kShareSsrc = 0x51A2E0F2;
constexpr uint32_t kKeyLen = 30;
// Protected packets made ahead of the timed loop (the replay window forbids
// replaying one); refilled with the timer paused.
constexpr uint32_t kRing = 2048;

uint8_t KeyByte(uint32_t i) { return static_cast<uint8_t>(i * 13 + 5); }

MEDIA_SRTP_PARAMS Keys() {
  MEDIA_SRTP_PARAMS keys{};
  for (MEDIA_SRTP_DIR_PARAMS* dir : {&keys.stSend, &keys.stRecv}) {
    dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
    dir->ulSrtpKeyLen = kKeyLen;
    for (uint32_t i = 0; i < kKeyLen; ++i) dir->acSrtpKey[i] = KeyByte(i);
  }
  return keys;
}

// The sharer's side: a libsrtp session protecting what the viewer receives.
struct Sender {
  Sender() {
    for (uint32_t i = 0; i < kKeyLen; ++i) key[i] = KeyByte(i);
    session = bench_srtp::MakeSession(key, ssrc_any_outbound, kAuxSrtpReplayWindow);
    ok = session != nullptr;
  }
  ~Sender() {
    if (session != nullptr) srtp_dealloc(session);
  }
  // Fills the ring with protected RTP packets of rising sequence numbers.
  bool FillRtp(std::vector<std::vector<uint8_t>>* ring, uint32_t* lengths) {
    for (uint32_t n = 0; n < kRing; ++n) {
      std::vector<uint8_t>& p = (*ring)[n];
      p.assign(kPacketLen + 16, 0);
      bench_srtp::BuildRtp(p.data(), kPacketLen, seq++, kShareSsrc, 0x22, 0x5C);
      int length = static_cast<int>(kPacketLen);
      if (srtp_protect(session, p.data(), &length) != srtp_err_status_ok) return false;
      lengths[n] = static_cast<uint32_t>(length);
    }
    return true;
  }
  bool FillRtcp(std::vector<std::vector<uint8_t>>* ring, uint32_t* lengths) {
    for (uint32_t n = 0; n < kRing; ++n) {
      std::vector<uint8_t>& p = (*ring)[n];
      p.assign(64 + 16, 0);
      const uint8_t sr[28] = {0x80, 200, 0, 6};
      std::memcpy(p.data(), sr, sizeof(sr));
      for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(kShareSsrc >> (24 - 8 * i));
      int length = 28;
      if (srtp_protect_rtcp(session, p.data(), &length) != srtp_err_status_ok) return false;
      lengths[n] = static_cast<uint32_t>(length);
    }
    return true;
  }
  uint8_t key[kKeyLen];
  srtp_t session = nullptr;
  bool ok = false;
  uint16_t seq = 1;
};

int32_t SwallowFrame(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME*) { return 0; }
long SinkSend(uint32_t, uint32_t, const uint8_t*, uint32_t) { return 0; }

// A session with SRTP on and one open share, as the viewer has it.
struct Viewer {
  Viewer() : session(7301) {
    engine = *OxeVideoDefaultEngine();
    engine.Decoder_InputData = SwallowFrame;
    OxeVideoSetEngineForTesting(&engine);
    session.UpdateSendCb(&SinkSend);
    const MEDIA_SRTP_PARAMS keys = Keys();
    session.ConfigSrtpInfo(1, &keys);
    aux_testing::OpenShareOnSlot(&session, 0, kShareSsrc, 5, 0x7001, 4000);
  }
  ~Viewer() { OxeVideoSetEngineForTesting(nullptr); }
  OxeVideoEngineApi engine;
  CMediaAux session;
};

template <bool kRtcp>
void RunReceive(benchmark::State& state) {
  OXE_SvcSrtpInit();
  {
    Sender sender;
    Viewer viewer;
    std::vector<std::vector<uint8_t>> ring(kRing);
    std::vector<uint32_t> lengths(kRing);
    auto fill = [&] { return kRtcp ? sender.FillRtcp(&ring, lengths.data()) : sender.FillRtp(&ring, lengths.data()); };
    const uint32_t kind = kRtcp ? kMediaAuxPacketRtcp : kMediaAuxPacketRtp;
    if (!sender.ok || !fill()) {
      state.SkipWithError("sender set-up failed");
    } else {
      // Warm-up: the receive context of the SSRC exists.
      viewer.session.AuxRecvPacket(kind, ring[0].data(), lengths[0], 0);
      uint32_t next = 1;
      size_t allocations = 0;
      const uint32_t droppedBefore = viewer.session.RecvDropped();
      for (auto _ : state) {
        if (next == kRing) {
          state.PauseTiming();
          if (!fill()) state.SkipWithError("protect failed");
          next = 0;
          state.ResumeTiming();
        }
        rtc_testing::AllocScope allocs;
        const int32_t result = viewer.session.AuxRecvPacket(kind, ring[next].data(), lengths[next], 0);
        allocations += allocs.Count();
        benchmark::DoNotOptimize(result);
        ++next;
      }
      if (viewer.session.RecvDropped() != droppedBefore) state.SkipWithError("packets were dropped");
      state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) /
                                                    static_cast<double>(state.iterations() > 0 ? state.iterations() : 1));
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kRtcp ? 28 : kPacketLen));
    }
  }
  OXE_SvcSrtpUninit();
}

void BM_AuxRecvRtpWithSrtp(benchmark::State& state) { RunReceive<false>(state); }
BENCHMARK(BM_AuxRecvRtpWithSrtp);

void BM_AuxRecvRtcpWithSrtp(benchmark::State& state) { RunReceive<true>(state); }
BENCHMARK(BM_AuxRecvRtcpWithSrtp);

void BM_LibsrtpUnprotectSamePacket(benchmark::State& state) {
  OXE_SvcSrtpInit();
  {
    Sender sender;
    uint8_t key[kKeyLen];
    for (uint32_t i = 0; i < kKeyLen; ++i) key[i] = KeyByte(i);
    srtp_t receiver = bench_srtp::MakeSession(key, ssrc_any_inbound, kAuxSrtpReplayWindow);
    std::vector<std::vector<uint8_t>> ring(kRing);
    std::vector<uint32_t> lengths(kRing);
    if (!sender.ok || receiver == nullptr ||
        !sender.FillRtp(&ring, lengths.data())) {
      state.SkipWithError("set-up failed");
    } else {
      uint32_t next = 0;
      uint8_t buffer[kMediaAuxRecvBufferSize];
      for (auto _ : state) {
        if (next == kRing) {
          state.PauseTiming();
          if (!sender.FillRtp(&ring, lengths.data())) state.SkipWithError("protect failed");
          next = 0;
          state.ResumeTiming();
        }
        // The same work as the session: one copy, then unprotect in place.
        std::memcpy(buffer, ring[next].data(), lengths[next]);
        int length = static_cast<int>(lengths[next]);
        if (srtp_unprotect(receiver, buffer, &length) != srtp_err_status_ok) {
          state.SkipWithError("srtp_unprotect failed");
          break;
        }
        benchmark::DoNotOptimize(buffer);
        ++next;
      }
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketLen);
    }
    if (receiver != nullptr) srtp_dealloc(receiver);
  }
  OXE_SvcSrtpUninit();
}
BENCHMARK(BM_LibsrtpUnprotectSamePacket);

}  // namespace
