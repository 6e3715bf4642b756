// The data-conference session's receive path per packet
// (CMediaDataConf::RecvPacket, no SRTP on this path):
// - one 1,200-byte RTP packet handed in the caller's buffer to the open
//   down stream and its receive connection;
// - one receiver report through the RTCP split and handed whole to the
//   down stream.
// The counter "allocs" is the heap allocations per packet on the measuring
// thread: for RTCP the split's block array is the session's only one.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/srtp_bench_util.h"
#include "media/dataconf/rtc_dataconf_downstream.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/dataconf/testing/dataconf_stream_params.h"
#include "media/session/oxe_video_table.h"
#include "support/testing/alloc_counter.h"

namespace {

constexpr uint32_t kPacketLen = 1200;
constexpr uint32_t kSharerSsrc = 0x51A2E0F3;

int32_t SwallowFrame(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME*) { return 0; }
int32_t SinkSend(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t) { return 0; }

// A session outside the registry with its down stream open.
struct Receiver {
  Receiver() : session(7401) {
    engine = *OxeVideoDefaultEngine();
    engine.Decoder_InputData = SwallowFrame;
    OxeVideoSetEngineForTesting(&engine);
    DataConfDownStreamParams down = aux_testing::DataConfDownParams(0x7002, &SinkSend, 0);
    down.codecs[0].payloadType = 0x22;
    down.antiLossType = 2;  // none
    ok = session.DownStream()->OpenTROXDownStream(down) == 0;
  }
  ~Receiver() {
    session.DownStream()->CloseTROXDownStream();
    OxeVideoSetEngineForTesting(nullptr);
  }
  OxeVideoEngineApi engine;
  CMediaDataConf session;
  bool ok = false;
};

template <bool kRtcp>
void RunReceive(benchmark::State& state) {
  Receiver receiver;
  std::vector<uint8_t> packet(kPacketLen + 16, 0);
  uint32_t length = 0;
  if (kRtcp) {
    const uint8_t rr[32] = {0x81, 201, 0, 7, 0x0A, 0x0B, 0x0C, 0x0D,
                            static_cast<uint8_t>(kSharerSsrc >> 24), static_cast<uint8_t>(kSharerSsrc >> 16),
                            static_cast<uint8_t>(kSharerSsrc >> 8), static_cast<uint8_t>(kSharerSsrc)};
    std::memcpy(packet.data(), rr, sizeof(rr));
    length = sizeof(rr);
  }
  if (!receiver.ok) {
    state.SkipWithError("down stream did not open");
    return;
  }
  uint16_t seq = 1;
  size_t allocations = 0;
  const uint32_t droppedBefore = receiver.session.RecvDropped();
  for (auto _ : state) {
    if (!kRtcp) {
      state.PauseTiming();
      bench_srtp::BuildRtp(packet.data(), kPacketLen, seq++, kSharerSsrc, 0x22, 0x5C);
      length = kPacketLen;
      state.ResumeTiming();
    }
    rtc_testing::AllocScope allocs;
    const int32_t result = receiver.session.RecvPacket(kRtcp ? kMediaDataConfKindRtcp : 0, packet.data(), length, 0);
    allocations += allocs.Count();
    benchmark::DoNotOptimize(result);
  }
  if (receiver.session.RecvDropped() != droppedBefore) state.SkipWithError("packets were dropped");
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) /
                                                static_cast<double>(state.iterations() > 0 ? state.iterations() : 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

void BM_DataConfRecvRtp(benchmark::State& state) { RunReceive<false>(state); }
BENCHMARK(BM_DataConfRecvRtp);

void BM_DataConfRecvRtcp(benchmark::State& state) { RunReceive<true>(state); }
BENCHMARK(BM_DataConfRecvRtcp);

}  // namespace
