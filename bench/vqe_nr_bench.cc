// Voice enhancement capture pipeline with its new stages, per 10 ms frame:
// the whole pipeline through QZ_VQE_Apply in the documented set-up (echo
// canceller with residual echo suppression and PMWF noise reduction;
// range(0) = rate), the core with only the noise reduction on (range(0) =
// rate), and the noise reduction gain kernels table by table.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/simd/cpu_features.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/schedule/qz_vqe_api.h"

namespace {

constexpr uint32_t kFrames = 200;

std::vector<int16_t> Noise(size_t n, float sigma, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, sigma);
  std::vector<int16_t> x(n);
  for (int16_t& v : x) v = static_cast<int16_t>(std::fmax(-32768.0f, std::fmin(32767.0f, g(rng))));
  return x;
}

// Far end and a microphone with its echo (45 ms, a short decay) and noise.
void CallSignals(uint32_t rate, std::vector<int16_t>* far, std::vector<int16_t>* mic) {
  const uint32_t n = rate / 100;
  *far = Noise(n * kFrames, 3000.0f, 1);
  const std::vector<int16_t> noise = Noise(far->size(), 30.0f, 2);
  mic->assign(far->size(), 0);
  const size_t delay = rate * 45 / 1000;
  for (size_t t = 0; t < mic->size(); ++t) {
    float e = 0.0f;
    for (size_t j = 0; j < 4; ++j) {
      if (t >= delay + j * 7) e += 0.4f * std::pow(0.5f, static_cast<float>(j)) * (*far)[t - delay - j * 7];
    }
    (*mic)[t] = static_cast<int16_t>(e + noise[t]);
  }
}

void BM_VqeCapturePipeline(benchmark::State& state) {
  const uint32_t rate = static_cast<uint32_t>(state.range(0));
  QZ_VQE_Handle* h = nullptr;
  if (QZ_VQE_CreateHandle(&h) != 0 || QZ_VQE_Init(h, QZ_VQE_INIT_CONFIG(rate, 1, 1)) != 0) {
    state.SkipWithError("voice enhancement set-up failed");
    return;
  }
  QZ_VQE_SetScenarioType(h, 0);
  QZ_VQE_SetAECStatus(h, 1);
  QZ_VQE_SetNRStatus(h, 1);
  std::vector<int16_t> far, mic;
  CallSignals(rate, &far, &mic);
  const uint32_t n = rate / 100;
  std::vector<int16_t> m(n), r(n);
  uint32_t f = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(far.begin() + f * n, far.begin() + (f + 1) * n, r.begin());
    std::copy(mic.begin() + f * n, mic.begin() + (f + 1) * n, m.begin());
    f = (f + 1) % kFrames;
    state.ResumeTiming();
    QZ_VQE_ApplyBuffers b{m.data(), n * 2, nullptr, 0, r.data(), n * 2};
    benchmark::DoNotOptimize(QZ_VQE_Apply(h, &b));
  }
  QZ_VQE_Destroy(h);
}
BENCHMARK(BM_VqeCapturePipeline)->Arg(16000)->Arg(48000)->Unit(benchmark::kMicrosecond);

void BM_VqeNoiseReductionOnly(benchmark::State& state) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = static_cast<uint32_t>(state.range(0));
  p.pmwfSwitch = 1;
  p.ainrSwitch = 0;
  AudioVqeVoiceSize size{};
  if (AudioVqeVoiceGetSize(&size, &p) != 0) {
    state.SkipWithError("size query failed");
    return;
  }
  std::vector<uint64_t> mem(size.stateBytes / 8 + 1), scratch(size.scratchBytes / 8 + 1);
  alignas(8) AudioVqeVoiceFrameInfo info{};
  if (AudioVqeVoiceInit(mem.data(), &info, size.stateBytes, &p) != 0) {
    state.SkipWithError("initialisation failed");
    return;
  }
  const uint32_t n = p.upSampleRate / 100;
  const std::vector<int16_t> noise = Noise(n * kFrames, 500.0f, 3);
  alignas(8) OXE_VqeDataTransit t{};
  std::vector<int16_t> ref(n + 8, 0), mic(n + 8), out(n + 8);
  t.refGain = 100;
  t.channel[0] = ref.data();
  t.channel[1] = mic.data();
  t.channel[OXE_VQE_OUTPUT_BASE] = out.data();
  uint32_t f = 0;
  for (auto _ : state) {
    std::copy(noise.begin() + f * n, noise.begin() + (f + 1) * n, mic.begin());
    benchmark::DoNotOptimize(AudioVqeVoiceApply(mem.data(), &info, &t, scratch.data(),
                                                static_cast<uint32_t>(scratch.size() * 8)));
    f = (f + 1) % kFrames;
  }
}
BENCHMARK(BM_VqeNoiseReductionOnly)->Arg(16000)->Arg(48000)->Unit(benchmark::kMicrosecond);

// The gain kernels over one FFT-1024 band (512 bins), table by table
// (range(0): 0 plain, 1 NEON (emulated off ARM), 2 AVX2, 3 the table chosen
// for this processor); a table the processor cannot run is skipped.
void BM_VqeNrKernels(benchmark::State& state) {
  static const char* const kNames[] = {"plain", "neon", "avx2", "chosen"};
  state.SetLabel(kNames[state.range(0)]);
  if (state.range(0) == 2 && !rtc_simd::SimdHas(rtc_simd::SimdDetected(), rtc_simd::kSimdAvx2)) {
    state.SkipWithError("the processor lacks AVX2");
    return;
  }
  const AudioVqeVoiceKernelTables* tables[] = {
      &AudioVqeVoiceKernelsPlain(), &AudioVqeVoiceKernelsNeon(), &AudioVqeVoiceKernelsAvx2(),
      &AudioVqeVoiceKernels()};
  const AudioVqeVoiceNrKernelTable& k = tables[state.range(0)]->nr;
  std::vector<float> xi(512), g(512), spec(1026, 0.5f);
  for (size_t i = 0; i < xi.size(); ++i) xi[i] = 0.01f * static_cast<float>(i);
  for (auto _ : state) {
    k.wienerGain(xi.data(), 0.0316f, g.data(), 512);
    k.applyGain(spec.data(), g.data(), 512);
    benchmark::DoNotOptimize(spec.data());
  }
}
BENCHMARK(BM_VqeNrKernels)->DenseRange(0, 3);

}  // namespace
