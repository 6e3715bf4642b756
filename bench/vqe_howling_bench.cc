// Howling control per 10 ms frame: the microphone stage (network, delay
// search over every candidate, probability) and the output stage on a loaded
// howling object (range(0) = rate), and its kernels (range(0): 0 plain, 1
// NEON): the coherence of every candidate, and the 8-bit products and
// quantisation of the network's largest layer.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_api.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_setup.h"
#include "voice_enhance/nnet/audio_vqe_voice_ai_kernels.h"

namespace {

using L = AudioVoiceVqeHdBlockLayout;

// Random 8-bit weights, small float scales, biases and convolution weights.
std::vector<uint32_t> Block(uint32_t seed) {
  std::vector<uint32_t> words(kHdBlockBytes / 4 + 1);
  uint8_t* b = reinterpret_cast<uint8_t*>(words.data());
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> q(-127, 127);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  for (uint32_t at = 0; at < L::kDense1Bias; ++at) b[at] = static_cast<uint8_t>(q(rng));
  for (uint32_t at = L::kDense1Bias; at < L::kEnd; at += 4) {
    const float v = at >= L::kDenseScales && at < L::kConv1Weights ? 0.001f : u(rng);
    std::memcpy(b + at, &v, 4);
  }
  return words;
}

void BM_VqeHowlingFrame(benchmark::State& state) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = static_cast<uint32_t>(state.range(0));
  uint32_t bytes = 0, scratchBytes = 0;
  AudioVoiceVqeHdGetSize(&p, &bytes, &scratchBytes);
  std::vector<uint64_t> mem(bytes / 8 + 1);
  std::vector<float> scratch(scratchBytes / 4 + 16);
  const std::vector<uint32_t> b1 = Block(1), b2 = Block(2);
  if (AudioVoiceVqeHdInit(mem.data(), bytes, &p) != 0 ||
      AudioVoiceVqeHdSetParam(mem.data(), &p, b1.data(), b2.data()) != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  const uint32_t n = p.upSampleRate / 100;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-5000.0f, 5000.0f);
  std::uniform_int_distribution<int> s(-3000, 3000);
  std::vector<float> spec(514), mask(kHdMaskBins);
  std::vector<int16_t> out(n);
  float* work = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(scratch.data()) + 63) &
                                         ~uintptr_t{63});
  int16_t flag = 0;
  // Fill the history first so that every candidate is compared.
  for (int f = 0; f < 160; ++f) {
    for (int16_t& v : out) v = static_cast<int16_t>(s(rng));
    AudioVoiceVqeHdOutput(mem.data(), out.data(), n, 160, work);
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (float& v : spec) v = u(rng);
    for (int16_t& v : out) v = static_cast<int16_t>(s(rng));
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        AudioVoiceVqeHdApply(mem.data(), spec.data(), 512, &flag, mask.data(), 0, work));
    benchmark::DoNotOptimize(AudioVoiceVqeHdOutput(mem.data(), out.data(), n, 160, work));
  }
}
BENCHMARK(BM_VqeHowlingFrame)->Arg(16000)->Arg(48000)->Unit(benchmark::kMicrosecond);

void BM_VqeHowlingKernels(benchmark::State& state) {
  const AudioVqeVoiceAiKernelTable& k =
      state.range(0) == 0 ? AudioVqeVoiceAiKernelsPlain() : AudioVqeVoiceAiKernelsNeon();
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(0.1f, 100.0f);
  std::vector<float> x(2 * kHdSearchBins), y(2 * kHdSearchBins), pxx(kHdSearchBins),
      pyy(kHdSearchBins), cross(2 * kHdSearchBins * 141, 0.0f), in(kHdDense2In);
  for (float& v : x) v = u(rng);
  for (float& v : y) v = u(rng);
  for (float& v : pxx) v = u(rng) * u(rng);
  for (float& v : pyy) v = u(rng) * u(rng);
  for (float& v : in) v = u(rng) - 50.0f;
  std::vector<int8_t> w(kHdDense2In * kHdDense2Out, 3), q(kHdDense2In);
  std::vector<int32_t> acc(kHdDense2Out);
  AudioVqeVoiceCoherenceSums sums{};
  for (auto _ : state) {
    // Every candidate of the widest search, then the largest dense layer.
    for (int c = 0; c < 141; ++c) {
      k.crossCoherence(x.data(), y.data(), pxx.data(), pyy.data(),
                       cross.data() + 2 * kHdSearchBins * c, kHdSearchBins, 0.95f, 0.4f, &sums);
    }
    k.quantizeS8(in.data(), kHdDense2In, q.data());
    k.matVecS8(w.data(), kHdDense2Out, kHdDense2In, q.data(), acc.data());
    benchmark::DoNotOptimize(acc.data());
    benchmark::DoNotOptimize(sums);
  }
  state.SetLabel(state.range(0) ? "neon" : "plain");
}
BENCHMARK(BM_VqeHowlingKernels)->Arg(0)->Arg(1);

}  // namespace
