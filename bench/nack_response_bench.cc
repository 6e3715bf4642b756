// The retransmission cache's per-packet path: every packet sent enters the
// cache (InputPacket), and a NACK of two numbers arrives every 30 packets
// (moving the new packets to the history, expiring the old ones, looking the
// numbers up and resending them). Virtual clock, 1,000 packets per second.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "transport/trox/buffer_pool.h"
#include "transport/trox/nack_response.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_stream.h"

namespace {

class CountingDeliver : public trox::PacketDeliverCallback {
 public:
  int32_t DeliverRawPacket(VideoRawPacket&) override { return 0; }
  int32_t DeliverFecPacket(trox::RtpBufferWrapper*) override { return 0; }
  int32_t DeliverArqPacket(trox::RtpBufferWrapper*) override {
    ++resent;
    return 0;
  }
  uint64_t resent = 0;
};

void BM_NackCacheInputAndResend(benchmark::State& state) {
  platform::os::ManualClock clock(10000 * 1000);
  trox::RtpBufferPool pool;  // outlives the cache, which holds its packets
  pool.CreateStreamLock(0);
  CountingDeliver deliver;
  trox::NackResponse cache(TroxPacketId{1, 1, false}, &clock);
  cache.SetPacketDeliverCallback(&deliver);
  cache.UpdateRtt(100, 1000000);
  uint16_t sn = 0;
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) {
      trox::RtpBufferWrapper* w = pool.AcquireBuffer(0);
      w->AddRef();
      w->buffer->sequenceNumber = sn++;
      w->buffer->length = 1200;
      cache.InputPacket(w);
      w->Release();
      clock.AdvanceMs(1);
    }
    const uint16_t lost[2] = {static_cast<uint16_t>(sn - 25), static_cast<uint16_t>(sn - 12)};
    cache.ResendArqPacket(lost, 2, 0.0f, false, 0);
  }
  benchmark::DoNotOptimize(deliver.resent);
  state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_NackCacheInputAndResend);

}  // namespace
