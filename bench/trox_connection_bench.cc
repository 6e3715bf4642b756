// The video transport per packet, 720p at about 2 Mbit/s with SEC3 and NACK
// on: the send road (NAL list, FEC plan, packetiser, RTP header, FEC
// encoder, pacer out) and the receive road of a connection (routing by
// SSRC under the shared lock, header parse, receive statistics, jitter
// buffer insert and FEC bookkeeping, completeness check and frame build,
// paced pull into the caller's buffer). Both allocate nothing after
// warm-up (tests/trox_connection_test.cc proves it).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "transport/trox/tests/trox_loopback.h"

namespace {

trox_loopback::LoopbackConfig Config720p() {
  trox_loopback::LoopbackConfig c;
  c.keyBytes = 40000;
  c.frameBytes = 8000;
  c.streamKbps = 2000;
  return c;
}

// Per packet sent: one frame per 11 pacer turns.
void BM_SendStreamPerPacket(benchmark::State& state) {
  trox_loopback::SendSide send(Config720p());
  send.keep = false;
  send.Prepare(120, 60);
  for (uint32_t i = 0; i < 120; ++i) send.SendFrame(i);  // warm-up
  uint32_t frame = 120;
  uint64_t packets = 0;
  for (auto _ : state) packets += send.SendFrame(frame++);
  state.SetItemsProcessed(static_cast<int64_t>(packets));
  state.counters["packets_per_frame"] =
      benchmark::Counter(static_cast<double>(packets) / static_cast<double>(state.iterations()));
}

// Per packet received, with the frame pulls the packets lead to.
void BM_ReceiveConnectionPerPacket(benchmark::State& state) {
  trox_loopback::SendSide send(Config720p());
  send.Prepare(300, 60);
  for (uint32_t i = 0; i < 300; ++i) send.SendFrame(i);
  std::vector<uint8_t> scratch(1500);
  std::unique_ptr<trox_loopback::ReceiveSide> recv;
  size_t i = 0;
  auto fresh = [&]() {
    recv.reset(new trox_loopback::ReceiveSide(Config720p()));
    i = 0;
  };
  fresh();
  for (auto _ : state) {
    recv->Receive(send.packets[i], scratch);
    if (++i == send.packets.size()) {
      state.PauseTiming();
      fresh();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_SendStreamPerPacket);
BENCHMARK(BM_ReceiveConnectionPerPacket);
