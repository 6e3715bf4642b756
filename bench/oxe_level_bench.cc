// Per 10 ms frame metering and detection on the capture and render paths:
// the activity detector, voice detection, the level meter, the energy value,
// the gain ramp and the mixer's loudest-three sum, at 16 and 48 kHz.
#include <math.h>
#include <stdint.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "audio_engine/vqm/oxe_pcm_level.h"
#include "audio_engine/vqm/oxe_vad.h"
#include "audio_engine/vqm/oxe_voice_detect.h"

namespace {

// A sine with noise on top; the fixed seed gives every run the same samples.
std::vector<int16_t> Signal(int n) {
  std::vector<int16_t> x(n);
  uint32_t seed = 12345;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The noise is cut to -2048..2047, so with the sine's 6000 the sum stays within about 8048 and
    // fits 16 bits.
    x[i] = static_cast<int16_t>(6000 * sin(i * 0.07) + static_cast<int16_t>(seed >> 16) / 16);
  }
  return x;
}

void BM_VadFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto x = Signal(n * 100);
  OXE_Vad_State st;
  OXE_Vad_Output out;
  OXE_Vad_Init(&st);
  size_t f = 0;
  for (auto _ : state) {
    // Walks 100 different frames and then wraps: with n = 160 the last one starts at 15840 and
    // ends at the buffer's 16000. The state carries over from frame to frame, the wrap included.
    OXE_Vad_GetSA(&st, &out, &x[(f++ % 100) * n], n);
    benchmark::DoNotOptimize(out.activityQ8);
  }
}
BENCHMARK(BM_VadFrame)->Arg(160)->Arg(480);

void BM_VoiceDetectFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto x = Signal(n * 100);
  VoiceDetect_Info info;
  VoiceDetect_InitRecord(&info, 150);
  size_t f = 0;
  for (auto _ : state) {
    // The last argument is the sample rate, as a 10 ms frame of 160 samples means 16000 Hz.
    VoiceDetect_Process(&info, &x[(f++ % 100) * n], n, n * 100);
    benchmark::DoNotOptimize(info.windowCount);
  }
}
BENCHMARK(BM_VoiceDetectFrame)->Arg(160)->Arg(480);

void BM_LevelEnergyGainFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto x = Signal(n);
  OXE_PCM_LevelMeter meter = {};
  OXE_EnergyQue q = {};
  OXE_EnergyQue_Init(&q);
  float g = 1.0f;
  int k = 0;
  for (auto _ : state) {
    OXE_PCM_CalcLevel(x.data(), &meter, n);
    PCM_EnergyNorm(x.data(), &q, n);
    // k is raised before the test, so the gains run 0.9, 1.1, 0.9, and consecutive frames never
    // ask for the same one.
    OXE_PCM_ApplyGain(x.data(), n, &g, (++k & 1) ? 0.9f : 1.1f, g);
    benchmark::DoNotOptimize(x.data());
  }
  OXE_EnergyQue_Free(&q);
}
BENCHMARK(BM_LevelEnergyGainFrame)->Arg(160)->Arg(480);

void BM_MixLoudestFrame(benchmark::State& state) {
  const int n = 480;
  const int inputs = static_cast<int>(state.range(0));
  const auto x = Signal(n * inputs);
  std::vector<OXE_PCM_MixInput> in(inputs);
  // Each input points at its own stretch of x (input 2 starts at sample 960), so x must outlive
  // the list.
  for (int k = 0; k < inputs; ++k) in[k] = {&x[k * n], 0, 0};
  // Sums are 32 bits wide because three full-scale samples reach 98301, past the 16-bit range.
  std::vector<int32_t> acc(n);
  for (auto _ : state) {
    OXE_PCM_MixLoudest(n, in.data(), acc.data(), inputs);
    benchmark::DoNotOptimize(acc.data());
  }
}
BENCHMARK(BM_MixLoudestFrame)->Arg(3)->Arg(18);

}  // namespace
