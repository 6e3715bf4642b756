// The video network layer per packet, 720p at about 2 Mbit/s with SEC3,
// NACK, the padding block and the service-stream-id element on: the send
// road (up stream frame input, transport send path, the send connection's
// packet rewrites and its hand-over to the media layer's callback) and the
// receive road (receive connection routing, the down stream's inspection,
// the transport receive path and the down stream's frame turns). Both
// allocate nothing after warm-up (lmr_end_to_end_test.cc proves it).
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "transport/lumora/tests/lmr_layer_roads.h"

namespace {

// Per packet handed to the send callback: one frame per 11 turns.
void BM_UpStreamToSendCallback(benchmark::State& state) {
  lmr_roads::SendRoad send;
  send.keep = false;
  send.Prepare(120, 60);
  // Warm-up: until the retransmission history stops growing the pool.
  for (uint32_t i = 0; i < 1500; ++i) send.SendFrame(i);
  uint32_t frame = 1500;
  uint64_t packets = 0;
  for (auto _ : state) packets += send.SendFrame(frame++);
  state.SetItemsProcessed(static_cast<int64_t>(packets));
}

// Per packet given to the receive connection, with the frame turns of its
// down stream.
void BM_RecvConnectionToDownStream(benchmark::State& state) {
  lmr_roads::SendRoad send;
  send.Prepare(300, 60);
  for (uint32_t i = 0; i < 300; ++i) send.SendFrame(i);
  std::unique_ptr<lmr_roads::ReceiveRoad> recv(new lmr_roads::ReceiveRoad());
  size_t i = 0;
  for (auto _ : state) {
    recv->Receive(send.packets[i]);
    if (++i == send.packets.size()) {
      state.PauseTiming();
      recv.reset(new lmr_roads::ReceiveRoad());
      i = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_UpStreamToSendCallback);
BENCHMARK(BM_RecvConnectionToDownStream);
