// AI noise reduction per 10 ms frame: the stage alone on one frame record
// (the network and the gains), the whole up core with it running
// (range(0) = rate), and its matrix-vector kernel (range(0): 0 plain, 1
// NEON) over the network's three products.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "voice_enhance/ainr/audio_vqe_voice_ainr.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/nnet/audio_vqe_voice_ai_kernels.h"

namespace {

// Builds a stand-alone model block of uniform random weights within ±0.08. The fixed seed gives
// every call the same block, so the three benchmarks work on equal data. The size constant is in
// bytes, hence the division by 4.
std::vector<float> Model() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-0.08f, 0.08f);
  std::vector<float> m(kAudioVqeVoiceAinrModelBytes / 4);
  for (float& v : m) v = u(rng);
  // Element 0 is set apart from the random weights; the kernel benchmark starts its first matrix
  // at element 1.
  m[0] = 40.0f;
  return m;
}

void BM_VqeAinrStage(benchmark::State& state) {
  const std::vector<float> model = Model();
  // Static storage outlives one call, and the library may call this function several times while
  // it settles the iteration count, so the object is initialised anew on each entry.
  alignas(8) static AudioVqeVoiceAinr ainr;
  AudioVqeVoiceAinrInit(&ainr, nullptr);
  if (AudioVqeVoiceAinrModelSetup(&ainr, model.data()) != 0) {
    state.SkipWithError("model set-up failed");
    return;
  }
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(-3000.0f, 3000.0f);
  // A 512-point real FFT has 257 complex bins, so a spectrum takes 2 * 257 = 514 floats.
  std::vector<float> primary(514), alternate(514), scratch(kAudioVqeVoiceAinrScratchFloats);
  alignas(8) static AudioVqeVoiceFrame work;
  // The record is static but the spectra are locals, so both slots must be pointed at the new
  // vectors on every call.
  work.slot[kAudioVqeVoiceMicSlot] = primary.data();
  work.slot[kAudioVqeVoiceAltSlot] = alternate.data();
  const AudioVqeVoiceSwitchRecord sw{0, 0, 1, 1};
  for (auto _ : state) {
    // Drawing 514 random values is kept out of the measured time; the alternate spectrum stays
    // zero.
    state.PauseTiming();
    for (float& v : primary) v = u(rng);
    state.ResumeTiming();
    benchmark::DoNotOptimize(AudioVqeVoiceAinrApply(&ainr, &sw, &work, 512, scratch.data()));
  }
}
BENCHMARK(BM_VqeAinrStage)->Unit(benchmark::kMicrosecond);

void BM_VqeCoreWithAinr(benchmark::State& state) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = static_cast<uint32_t>(state.range(0));
  AudioVqeVoiceSize size{};
  if (AudioVqeVoiceGetSize(&size, &p) != 0) {
    state.SkipWithError("size query failed");
    return;
  }
  // The extra word covers the remainder of the division: 1001 bytes give 126 words, or 1008 bytes.
  // Using uint64_t also keeps the memory aligned to 8 bytes.
  std::vector<uint64_t> mem(size.stateBytes / 8 + 1), scratch(size.scratchBytes / 8 + 1);
  alignas(8) AudioVqeVoiceFrameInfo info{};
  std::vector<float> model = Model();
  p.ainrBlock = model.data();
  // The steps run in this order, and a non-zero result stops the ones after it.
  if (AudioVqeVoiceInit(mem.data(), &info, size.stateBytes, &p) != 0 ||
      AudioVqeVoiceAinrParamInit(mem.data(), &p) != 0 ||
      AudioVqeVoiceSetSwitch(mem.data(), &p) != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  const uint32_t n = p.upSampleRate / 100;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> u(-3000, 3000);
  // Fifty 10 ms frames are drawn before timing starts, 8000 samples at 16 kHz (n = 160); the loop
  // then cycles through them.
  std::vector<int16_t> noise(n * 50);
  for (int16_t& v : noise) v = static_cast<int16_t>(u(rng));
  alignas(8) OXE_VqeDataTransit t{};
  std::vector<int16_t> ref(n + 8, 0), mic(n + 8), out(n + 8);
  t.refGain = 100;
  t.channel[0] = ref.data();
  t.channel[1] = mic.data();
  t.channel[OXE_VQE_OUTPUT_BASE] = out.data();
  uint32_t f = 0;
  for (auto _ : state) {
    std::memcpy(mic.data(), noise.data() + f * n, n * sizeof(int16_t));
    benchmark::DoNotOptimize(AudioVqeVoiceApply(mem.data(), &info, &t, scratch.data(),
                                                static_cast<uint32_t>(scratch.size() * 8)));
    f = (f + 1) % 50;
  }
}
BENCHMARK(BM_VqeCoreWithAinr)->Arg(16000)->Arg(48000)->Unit(benchmark::kMicrosecond);

void BM_VqeAinrKernels(benchmark::State& state) {
  const AudioVqeVoiceAiKernelTable& k =
      state.range(0) == 0 ? AudioVqeVoiceAiKernelsPlain() : AudioVqeVoiceAiKernelsNeon();
  const std::vector<float> w = Model();
  std::vector<float> x(257, 0.25f), h(100, 0.1f), y(300);
  const float* wx = w.data() + 1;
  // The offset constants count bytes, so they are divided by 4 to index floats.
  const float* wh = w.data() + kAudioVqeVoiceAinrRecurrentWeightsAt / 4;
  const float* wm = w.data() + kAudioVqeVoiceAinrMaskWeightsAt / 4;
  for (auto _ : state) {
    // The products are 300x257, 300x100 and 257x100; y has 300 elements to hold the longest
    // result.
    k.matVecF32(wx, 300, 257, x.data(), y.data());
    k.matVecF32(wh, 300, 100, h.data(), y.data());
    k.matVecF32(wm, 257, 100, h.data(), y.data());
    benchmark::DoNotOptimize(y.data());
  }
  state.SetLabel(state.range(0) ? "neon" : "plain");
}
BENCHMARK(BM_VqeAinrKernels)->Arg(0)->Arg(1);

}  // namespace
