// Per-packet cost of the receive statistics: a stream's NetAnalysis fed a
// steady stream with periodic loss, the period check every third packet.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "transport/recovery/stats/net_analysis.h"
#include "transport/trox/rtp_header_parser.h"
#include "platform/os/step_clock.h"

namespace {

void BM_NetAnalysisIncomingPacket(benchmark::State& state) {
  platform::os::ManualClock clock(100000 * 1000);
  trox::NetAnalysis analysis(&clock);
  trox::RTPHeader h;
  h.length = 1200;
  h.hasSendInfo = 1;
  uint64_t now = 100000;
  uint16_t seq = 0;
  uint32_t send = 0;
  uint32_t bytes = 0;
  uint32_t n = 0;
  for (auto _ : state) {
    ++n;
    now += 2;
    send += 2;
    bytes += 1200;
    ++seq;
    if (n % 50 == 0) continue;  // 2 % loss
    h.sequenceNumber = seq;
    h.sendInfoSeq = seq;
    h.sendTimeMs = send;
    h.timestamp = send * 90;
    h.byteCount = bytes;
    clock.SetMs(now);
    analysis.IncomingPacket(now, h);
    if (n % 3 == 0) analysis.CheckPeriod();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NetAnalysisIncomingPacket);

}  // namespace
