// The engine's PCM resampler on one 10 ms frame, for the conversions the
// processing chain and the mixer run every frame: device rate to processing
// rate and back, and the 44.1 kHz device paths.
#include <stdint.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio_engine/utility/oxe_resampler.h"

namespace {

void BM_Resample10ms(benchmark::State& state) {
  const int32_t in = static_cast<int32_t>(state.range(0));
  const int32_t out = static_cast<int32_t>(state.range(1));
  const int32_t inFrame = in / 100;
  const int32_t outFrame = out / 100;
  void* obj = nullptr;
  if (pcm_resample_create(in, out, inFrame, outFrame, &obj) != 0) {
    state.SkipWithError("create");
    return;
  }
  std::vector<int16_t> x(inFrame), y(outFrame);
  for (int32_t i = 0; i < inFrame; ++i) {
    x[i] = static_cast<int16_t>((i * 2654435761u) >> 20);
  }
  for (auto _ : state) {
    pcm_resample_apply(x.data(), y.data(), obj);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * inFrame);
  pcm_resample_close(obj);
}
BENCHMARK(BM_Resample10ms)
    ->Args({48000, 16000})
    ->Args({16000, 48000})
    ->Args({16000, 32000})
    ->Args({44100, 48000})
    ->Args({48000, 44100})
    ->Args({44100, 16000})
    ->Args({48000, 8000});

}  // namespace
