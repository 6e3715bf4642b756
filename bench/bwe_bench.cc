// The bandwidth estimator's two paths on a receiving connection: every
// received RTP packet (header parse and receive statistics), and the
// statistics period's feedback step (receiver judgement, merge, sender
// rate, report). Virtual time; packets carry the send-information element.
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "transport/recovery/bwe/bandwidth_estimator.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_connection.h"

namespace {

constexpr uint8_t kExtId = 3;
constexpr uint32_t kBytes = 1200;

class NullCallback : public trox::BweChangedCallback {
 public:
  void OnBweChanged(const BweChangeInfo&, uint32_t bandwidth) override { last = bandwidth; }
  void OnRlBweParamPrepared(const trox::RecvNetState*, const trox::NetRecvStateForRl&) override {}
  uint32_t last = 0;
};

void Write(uint8_t* p, uint16_t seq, uint32_t sendMs) {
  p[0] = 0x90;
  p[1] = 96;
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  p[12] = 0xBE;
  p[13] = 0xDE;
  p[15] = 3;
  p[16] = static_cast<uint8_t>(kExtId << 4 | 10);
  p[17] = 0x03;
  p[18] = static_cast<uint8_t>(seq >> 8);
  p[19] = static_cast<uint8_t>(seq);
  p[20] = static_cast<uint8_t>(sendMs >> 24);
  p[21] = static_cast<uint8_t>(sendMs >> 16);
  p[22] = static_cast<uint8_t>(sendMs >> 8);
  p[23] = static_cast<uint8_t>(sendMs);
}

struct Bench {
  Bench() : clock(10000 * 1000), estimator(1, 0, &clock) {
    std::memset(packet, 0, sizeof(packet));
    estimator.RegisterBweChangedCallback(&callback);
    TroxBweParams params;
    params.curBw = 1000;
    params.minBw = 64;
    params.maxBw = 5000;
    params.extId = kExtId;
    estimator.SetParams(params);
    info.data = packet;
    info.length = kBytes;
    info.length2 = kBytes;
  }
  void Packet() {
    Write(packet, seq, static_cast<uint32_t>(now));
    ++seq;
    estimator.IncomingPacket(info, 0, now, false);
    now += 10;
  }
  platform::os::ManualClock clock;
  NullCallback callback;
  trox::BandwidthEstimator estimator;
  uint8_t packet[kBytes];
  TroxPacketInfo info;
  uint16_t seq = 0;
  uint64_t now = 10000;
};

void BM_BweIncomingPacket(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.Packet();
    if ((b.seq & 127) == 0) b.estimator.Process(b.now);  // keep periods turning over
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BweIncomingPacket);

// One feedback step: a period of 100 packets is in, and the turn that ends it
// judges the network, steps the sender's rate and reports.
void BM_BwePeriodFeedback(benchmark::State& state) {
  Bench b;
  for (int i = 0; i < 300; ++i) {
    b.Packet();
    b.estimator.Process(b.now);
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 100; ++i) b.Packet();
    b.now += 1001;
    state.ResumeTiming();
    b.estimator.Process(b.now);
  }
  benchmark::DoNotOptimize(b.callback.last);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BwePeriodFeedback);

}  // namespace
