// The quality monitor's per-frame and per-packet work: level measurement of
// one 10 ms frame at a point (at 16 kHz directly, at 48 kHz through the
// conversion to 16 kHz) and the send and receive statistics reports.
#include <math.h>
#include <stdint.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "audio_engine/vqm/oxe_vqm.h"

namespace {

std::vector<int16_t> Signal(int n) {
  std::vector<int16_t> x(n);
  uint32_t seed = 777;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] = static_cast<int16_t>(5000 * sin(i * 0.05) + static_cast<int16_t>(seed >> 16) / 16);
  }
  return x;
}

// The module lives for the whole program; without channels no thread runs.
struct Module {
  Module() { OXE_VQM_CreateModule(); }
  ~Module() { OXE_VQM_DeleteModule(); }
};

void BM_VqmLevelFrame(benchmark::State& state) {
  static Module module;
  const int rate = static_cast<int>(state.range(0));
  const int n = rate / 100;
  const auto x = Signal(n * 100);
  size_t f = 0;
  for (auto _ : state) {
    OXE_VQM_CalcPcmLevel(&x[(f++ % 100) * n], n * 2, rate, OXE_VQM_POINT_MIC);
  }
}
BENCHMARK(BM_VqmLevelFrame)->Arg(16000)->Arg(48000);

void BM_VqmSendRecvStat(benchmark::State& state) {
  static Module module;
  OXE_VQM_RecvStat recv = {30, 0, 0};
  for (auto _ : state) {
    OXE_VQM_UpdateSendStat(0, 20);
    ++recv.uiRecvTotal;
    OXE_VQM_UpdateRecvStat(0, &recv, OXE_VQM_RECV_JITTER | OXE_VQM_RECV_TOTAL);
  }
}
BENCHMARK(BM_VqmSendRecvStat);

}  // namespace
