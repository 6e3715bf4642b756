// The microphone howling detector on one 10 ms frame: resampling to 16 kHz,
// one 256-point FFT, up to 150 spectral similarities and the recurrence
// search, on a howling tone (the full path) and on speech-like noise.
#include <math.h>
#include <stdint.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "audio_engine/vqm/oxe_howling_detect.h"

namespace {

void BM_HowlingDetectFrame(benchmark::State& state) {
  const int32_t rate = static_cast<int32_t>(state.range(0));
  const bool tone = state.range(1) != 0;
  const int32_t n = rate / 100;
  std::vector<int16_t> x(n * 200);
  uint32_t seed = 99;
  for (size_t i = 0; i < x.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] = tone ? static_cast<int16_t>(10000 * sin(2 * M_PI * 1000.0 * i / rate))
                : static_cast<int16_t>(static_cast<int16_t>(seed >> 16) / 4);
  }
  OXE_Howling_Detector* d = OXE_Howling_Create();
  if (d == nullptr || OXE_Howling_Init(d, rate, 10) != 1) {
    state.SkipWithError("init");
    OXE_Howling_Free(d);
    return;
  }
  std::vector<int16_t> out(n);
  size_t f = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(OXE_Howling_Detect(d, &x[(f++ % 200) * n], out.data()));
  }
  OXE_Howling_Free(d);
}
BENCHMARK(BM_HowlingDetectFrame)
    ->Args({16000, 1})
    ->Args({48000, 1})
    ->Args({16000, 0})
    ->Args({8000, 1});

}  // namespace
