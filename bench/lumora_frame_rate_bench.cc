// Cost of the up stream's input frame-rate counter per frame: one Update
// (on the frame input path) and one GetFrameRate (statistics query) over a
// full 90-frame window, on the system clock.
#include <benchmark/benchmark.h>

#include "transport/lumora/lmr_video_frame_rate.h"

namespace {

void BM_VideoFrameRateUpdate(benchmark::State& state) {
  Lumora::VideoFrameRate rate(1000);
  for (int i = 0; i < 100; ++i) {
    rate.Update();
  }
  for (auto _ : state) {
    rate.Update();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VideoFrameRateUpdate);

void BM_VideoFrameRateQuery(benchmark::State& state) {
  Lumora::VideoFrameRate rate(1000);
  for (auto _ : state) {
    rate.Update();
    benchmark::DoNotOptimize(rate.GetFrameRate());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VideoFrameRateQuery);

}  // namespace
