// The pacer's per-packet path: a media packet queued by its stream
// (InputPacket) and sent in the next send turn (budget test, send-information
// stamp, hand-over to the retransmission cache, statistics, output). The
// clock is virtual and the level's bandwidth far above the offered load, so
// every packet leaves in the turn after it was queued and the figure is the
// pacer's own work per packet.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "transport/trox/buffer_pool.h"
#include "transport/trox/pacing_sender.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_connection.h"

namespace {

class NullOutput : public ConnectionOutputCallback {
 public:
  int32_t SendPacket(uint32_t, uint32_t, const TroxPacketInfo& packet) override {
    bytes += packet.length;
    return 0;
  }
  uint64_t bytes = 0;
};

class NullNack : public trox::NackPacketEnqueueCallback {
 public:
  int32_t EnqueueNackPacket(trox::RtpBufferWrapper*) override { return 0; }
};

void BM_PacerQueueAndSend(benchmark::State& state) {
  const int64_t perTurn = state.range(0);
  platform::os::ManualClock clock(10000 * 1000);
  trox::RtpBufferPool pool;  // outlives the pacer, which holds its packets
  pool.CreateStreamLock(0);
  NullOutput output;
  NullNack nack;
  trox::PacingSender pacer(1, &nack, &clock);
  pacer.RegisterOutputCallback(&output);
  TroxPacingParams params;
  params.pacing = 1;
  params.bw = 1000000;
  params.interval = 500;
  pacer.SetInitParam(params);
  TroxPacingPriorityParams priority;
  priority.mode = 7;  // all three budget rules
  pacer.SetPacingPriorityParams(TROX_PACING_PRIORITY_2, priority);
  pacer.SetStreamEnabled(0, TroxPacketId{1, 1, false}, true);
  pacer.SetStreamBandwidth(0, 1000000);

  uint16_t sn = 0;
  pacer.Process();
  for (auto _ : state) {
    for (int64_t i = 0; i < perTurn; ++i) {
      trox::RtpBufferWrapper* w = pool.AcquireBuffer(0);
      w->AddRef();
      trox::RtpPacket* p = w->buffer;
      p->streamIndex = 0;
      p->idConnectionId = 1;
      p->idStreamId = 1;
      p->sequenceNumber = sn++;
      p->timestamp = sn / 8;
      p->length = 1200;
      p->hasSendInfoExt = 1;
      p->mark = (sn % 8) == 0;
      pacer.InputPacket(w);
      w->Release();
    }
    clock.AdvanceMs(3);
    pacer.Process();
  }
  benchmark::DoNotOptimize(output.bytes);
  state.SetItemsProcessed(state.iterations() * perTurn);
}
BENCHMARK(BM_PacerQueueAndSend)->Arg(1)->Arg(16);

}  // namespace
