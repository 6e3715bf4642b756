// Voice enhancement frame path: QZ_VQE_Apply per 10 ms frame with every
// stage off (reported also as a fraction of real time), the FFT table by
// table, and the band kernels in their plain and NEON versions.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/simd/cpu_features.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/schedule/qz_vqe_api.h"

namespace {

void BM_QzVqeApply(benchmark::State& state) {
  const uint32_t rate = static_cast<uint32_t>(state.range(0));
  QZ_VQE_Handle* h = nullptr;
  if (QZ_VQE_CreateHandle(&h) != 0 || QZ_VQE_Init(h, QZ_VQE_INIT_CONFIG(rate, 1, 1)) != 0) {
    state.SkipWithError("voice enhancement set-up failed");
    return;
  }
  QZ_VQE_SetScenarioType(h, 3);
  const uint32_t n = rate / 100;
  std::vector<int16_t> mic(n), ref(n);
  uint32_t t = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < n; ++i, ++t) {
      mic[i] = static_cast<int16_t>(8000.0 * std::sin(0.05 * t));
      ref[i] = static_cast<int16_t>(4000.0 * std::sin(0.031 * t));
    }
    state.ResumeTiming();
    QZ_VQE_ApplyBuffers b{mic.data(), n * 2, nullptr, 0, ref.data(), n * 2};
    benchmark::DoNotOptimize(QZ_VQE_Apply(h, &b));
  }
  // Seconds of processing per second of audio.
  state.counters["realtime_fraction"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 0.010,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  QZ_VQE_Destroy(h);
}
BENCHMARK(BM_QzVqeApply)->Arg(16000)->Arg(48000);

const AudioVqeVoiceKernelTables& Table(int64_t neon) {
  return neon ? AudioVqeVoiceKernelsNeon() : AudioVqeVoiceKernelsPlain();
}

// Forward and inverse real FFT; range(0) = N, range(1) = 0 plain, 1 NEON
// (emulated off ARM), 2 AVX2, 3 the table chosen for this processor.
void BM_VqeFftPair(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  static const char* const kNames[] = {"plain", "neon", "avx2", "chosen"};
  state.SetLabel(kNames[state.range(1)]);
  if (state.range(1) == 2 && !rtc_simd::SimdHas(rtc_simd::SimdDetected(), rtc_simd::kSimdAvx2)) {
    state.SkipWithError("the processor lacks AVX2");
    return;
  }
  const AudioVqeVoiceKernelTables* tables[] = {
      &AudioVqeVoiceKernelsPlain(), &AudioVqeVoiceKernelsNeon(), &AudioVqeVoiceKernelsAvx2(),
      &AudioVqeVoiceKernels()};
  const AudioVqeVoiceFftKernelTable& k = tables[state.range(1)]->fft;
  std::vector<uint8_t> mem(AudioVqeVoiceFftMemSize(n));
  std::vector<uint8_t> scratch(AudioVqeVoiceFftScratchSize(n));
  AudioVqeVoiceFftObject fft{};
  AudioVqeVoiceFftInit(n, &fft, mem.data(), static_cast<uint32_t>(mem.size()));
  std::vector<float> x(n + 2);
  for (uint32_t i = 0; i < n; ++i) x[i] = std::sin(0.1f * i) * 1000.0f;
  std::vector<float> spec(n + 2);
  for (auto _ : state) {
    AudioVqeVoiceFftWith(k, spec.data(), x.data(), &fft, scratch.data());
    AudioVqeVoiceIfftWith(k, x.data(), spec.data(), &fft, scratch.data());
    for (uint32_t i = 0; i < n; ++i) x[i] *= 1.0f / static_cast<float>(n);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VqeFftPair)->ArgsProduct({{512, 1024}, {0, 1, 2, 3}});

// One frame's band work at 48 kHz: twelve sparse filters over 160 values
// (analysis and synthesis), the analysis window and the overlap-add.
void BM_VqeBandKernels(benchmark::State& state) {
  const AudioVqeVoiceBandKernelTable& k = Table(state.range(0)).band;
  std::vector<float> ext(176), y(160), acc(160, 0.0f);
  std::vector<float> line(480), win(480), out(480);
  for (size_t i = 0; i < ext.size(); ++i) ext[i] = std::cos(0.2f * i);
  for (size_t i = 0; i < 480; ++i) {
    line[i] = std::sin(0.01f * i);
    win[i] = std::sin(3.14159265f * i / 480.0f);
  }
  const float h[4] = {-0.00496888f, 0.16547118f, 0.00425496f, -0.00047749f};
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t f = 0; f < 12; ++f) {
        k.sparseFir(ext.data(), y.data(), h, f / 3, 160);
        k.scaleAdd(acc.data(), 1.7320508f, y.data(), 160);
      }
    }
    for (int band = 0; band < 3; ++band) {
      k.windowMul(line.data(), win.data(), out.data(), 480);
      k.overlapAdd(line.data(), out.data(), win.data(), 480);
    }
    benchmark::ClobberMemory();
  }
  state.SetLabel(state.range(0) ? "neon" : "plain");
}
BENCHMARK(BM_VqeBandKernels)->Arg(0)->Arg(1);

}  // namespace
