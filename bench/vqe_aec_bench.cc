// Voice enhancement echo canceller, per frame: the whole capture-side frame
// with echo cancellation on (range(0) = rate, 16 or 48 kHz, range(1) = the
// residual echo suppression on or off; FFT 512 with the
// capture record's 30 NLMS and 12 Kalman partitions and the auxiliary unit),
// the echo canceller alone on band 0 (range(0) = FFT size), and its kernels
// table by table. The frame figures use the table chosen for this processor
// (RTC_SIMD=plain in the environment measures the plain one).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/simd/cpu_features.h"
#include "voice_enhance/aec/audio_vqe_voice_aec.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace {

constexpr uint32_t kFrames = 64;

std::vector<int16_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, 2000.0f);
  std::vector<int16_t> x(n);
  for (int16_t& v : x) v = static_cast<int16_t>(std::fmax(-32768.0f, std::fmin(32767.0f, g(rng))));
  return x;
}

void BM_VqeFrameWithAec(benchmark::State& state) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = static_cast<uint32_t>(state.range(0));
  p.aecSwitch = 1;
  p.aec.postFilterMode = static_cast<uint8_t>(state.range(1));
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
  const std::vector<int16_t> far = Noise(n * kFrames, 1);
  std::vector<int16_t> near(far.size());
  for (size_t t = 0; t < near.size(); ++t) near[t] = static_cast<int16_t>(t >= 320 ? far[t - 320] / 2 : 0);
  alignas(8) OXE_VqeDataTransit t{};
  std::vector<int16_t> ref(n + 8), mic(n + 8), out(n + 8);
  t.refGain = 100;
  t.channel[0] = ref.data();
  t.channel[1] = mic.data();
  t.channel[OXE_VQE_OUTPUT_BASE] = out.data();
  uint32_t f = 0;
  for (auto _ : state) {
    std::memcpy(ref.data(), far.data() + f * n, n * 2);
    std::memcpy(mic.data(), near.data() + f * n, n * 2);
    benchmark::DoNotOptimize(AudioVqeVoiceApply(mem.data(), &info, &t, scratch.data(),
                                                static_cast<uint32_t>(scratch.size() * 8)));
    f = (f + 1) % kFrames;
  }
}
// range(1): 1 with the residual echo suppression, as a call runs; 0 for the
// linear filters and their detectors alone.
BENCHMARK(BM_VqeFrameWithAec)->Args({16000, 1})->Args({48000, 1})->Args({16000, 0})->Args({48000, 0});

void BM_AecApply(benchmark::State& state) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = 16000;
  p.upFftSize = static_cast<uint16_t>(state.range(0));
  p.aecSwitch = 1;
  uint32_t bytes = 0, scratchBytes = 0;
  AudioVqeVoiceAecGetSize(&p, &bytes, &scratchBytes, 0);
  std::vector<uint64_t> mem(bytes / 8 + 1), scratch(scratchBytes / 8 + 1);
  if (AudioVqeVoiceAecInit(mem.data(), &p, 0) != 0 ||
      AudioVqeVoiceAecSetParam(mem.data(), &p, &p.aec, 0) != 0) {
    state.SkipWithError("echo canceller set-up failed");
    return;
  }
  const uint32_t n = p.upFftSize;
  const uint32_t h = n == 512 ? 160 : 256;
  std::mt19937 rng(3);
  std::normal_distribution<float> g(0.0f, 1e5f);
  std::vector<float> micSpec(n + 2), refTime(h), refSpec(n + 2), prio(n + 2), post(n + 2), timeOut(h);
  for (float& v : micSpec) v = g(rng);
  for (float& v : refTime) v = g(rng) * 0.01f;
  AudioVqeVoiceAecMicTable mic{};
  AudioVqeVoiceAecRefTable ref{};
  AudioVqeVoiceAecOutTable out{};
  mic.band[0][0] = micSpec.data();
  ref.time[0][0] = refTime.data();
  ref.spec[0] = refSpec.data();
  out.prio[0] = prio.data();
  out.post[0] = post.data();
  out.timeOut = timeOut.data();
  const AudioVqeVoiceAecIo io{&mic, &out, &ref};
  alignas(8) AudioVqeVoiceFrameInfo info{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(AudioVqeVoiceAecApply(mem.data(), nullptr, &io, &info, scratch.data()));
  }
}
BENCHMARK(BM_AecApply)->Arg(512)->Arg(1024);

// The filter kernels over one FFT-1024 spectrum and the Kalman step and
// delay-search coherence over one FFT-512 partition, table by table
// (range(0): 0 plain, 1 NEON (emulated off ARM), 2 AVX2, 3 the table chosen
// for this processor); a table the processor cannot run is skipped.
const AudioVqeVoiceAecKernelTable* AecTable(benchmark::State& state) {
  switch (state.range(0)) {
    case 0:
      state.SetLabel("plain");
      return &AudioVqeVoiceKernelsPlain().aec;
    case 1:
      state.SetLabel("neon");
      return &AudioVqeVoiceKernelsNeon().aec;
    case 2:
      state.SetLabel("avx2");
      if (!rtc_simd::SimdHas(rtc_simd::SimdDetected(), rtc_simd::kSimdAvx2)) {
        state.SkipWithError("the processor lacks AVX2");
        return nullptr;
      }
      return &AudioVqeVoiceKernelsAvx2().aec;
    default:
      state.SetLabel("chosen");
      return &AudioVqeVoiceKernels().aec;
  }
}

void BM_AecKernels(benchmark::State& state) {
  const AudioVqeVoiceAecKernelTable* k = AecTable(state);
  if (k == nullptr) return;
  std::vector<float> w(1026, 0.25f), x(1026, 0.5f), y(1026, 0.0f);
  for (auto _ : state) {
    k->complexMulAcc(w.data(), x.data(), y.data(), 512);
    k->conjMulAcc(x.data(), w.data(), y.data(), 512);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_AecKernels)->DenseRange(0, 3);

// The filter output of the capture record's 30 NLMS partitions (FFT 512).
void BM_AecFilterSum(benchmark::State& state) {
  const AudioVqeVoiceAecKernelTable* k = AecTable(state);
  if (k == nullptr) return;
  constexpr uint32_t kParts = 30;
  constexpr uint32_t kStride = 514;
  std::vector<float> w(kParts * kStride, 0.25f), x(kParts * kStride, 0.5f), y(kStride, 0.0f);
  const float* xp[kParts];
  for (uint32_t p = 0; p < kParts; ++p) xp[p] = x.data() + p * kStride;
  for (auto _ : state) {
    k->filterSum(w.data(), kStride, xp, kParts, y.data(), 256);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_AecFilterSum)->DenseRange(0, 3);

// The NLMS update of the same 30 partitions with the updated filter's output
// in one pass.
void BM_AecUpdateFilterSum(benchmark::State& state) {
  const AudioVqeVoiceAecKernelTable* k = AecTable(state);
  if (k == nullptr) return;
  constexpr uint32_t kParts = 30;
  constexpr uint32_t kStride = 514;
  std::vector<float> w(kParts * kStride, 0.25f), x(kParts * kStride, 0.5f), y(kStride, 0.0f);
  std::vector<float> e(kStride, 1e-6f);
  const float* xp[kParts];
  for (uint32_t p = 0; p < kParts; ++p) xp[p] = x.data() + p * kStride;
  for (auto _ : state) {
    k->updateFilterSum(e.data(), w.data(), kStride, xp, kParts, y.data(), 256);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_AecUpdateFilterSum)->DenseRange(0, 3);

void BM_AecKalmanStep(benchmark::State& state) {
  const AudioVqeVoiceAecKernelTable* k = AecTable(state);
  if (k == nullptr) return;
  constexpr uint32_t kBins = 256;
  std::vector<float> w(2 * kBins, 0.25f), x(2 * kBins, 0.5f), e(2 * kBins, 0.1f);
  std::vector<float> p(kBins, 0.5f), psi(kBins, 1e-4f), fprod(kBins, 1.0f), mu(kBins, 0.01f);
  AudioVqeVoiceKalmanStep s{};
  s.w = w.data();
  s.p = p.data();
  s.psi = psi.data();
  s.fprod = fprod.data();
  s.x = x.data();
  s.e = e.data();
  s.mu = mu.data();
  s.crossover = 64;
  s.pMin[0] = 0.01f;
  s.pMin[1] = 0.001f;
  s.pMax = 0.99f;
  s.psiSmoothing = 0.02f;
  for (auto _ : state) {
    k->powerMulAcc(p.data(), x.data(), mu.data(), kBins);
    k->kalmanStep(&s, kBins);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK(BM_AecKalmanStep)->DenseRange(0, 3);

void BM_AecNlmsStepAndChoose(benchmark::State& state) {
  const AudioVqeVoiceAecKernelTable* k = AecTable(state);
  if (k == nullptr) return;
  constexpr uint32_t kBins = 256;
  std::vector<float> e(2 * kBins, 0.3f), eb(2 * kBins, 0.2f), out(2 * kBins), chosen(2 * kBins);
  std::vector<float> pxx(kBins, 2.0f), fast(kBins, 1.0f), slow(kBins, 1.0f);
  AudioVqeVoiceNlmsStep s{};
  s.e = e.data();
  s.pxx = pxx.data();
  s.fastPower = fast.data();
  s.slowPower = slow.data();
  s.out = out.data();
  s.parts = 30.0f;
  s.fastDecay = 0.85f;
  s.slowDecay = 0.98f;
  s.step = 0.1f;
  s.bound = 0.002f;
  s.eps = 1e-10f;
  for (auto _ : state) {
    k->nlmsStep(&s, kBins);
    k->chooseError(e.data(), eb.data(), 0, 0.5f, chosen.data(), kBins);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(chosen.data());
  }
}
BENCHMARK(BM_AecNlmsStepAndChoose)->DenseRange(0, 3);

void BM_AecCrossCoherence(benchmark::State& state) {
  const AudioVqeVoiceAecKernelTable* k = AecTable(state);
  if (k == nullptr) return;
  constexpr uint32_t kBins = 116;
  std::vector<float> mic(2 * kBins, 0.3f), x(2 * kBins, 0.5f), cross(2 * kBins, 0.0f);
  std::vector<float> pxx(kBins, 2.0f), micPower(kBins, 3.0f), coherence(kBins);
  uint32_t pass[(kBins + 31) / 32];
  AudioVqeVoiceCoherenceStep s{};
  s.passMask = pass;
  s.threshold = 0.5f;
  s.mic = mic.data();
  s.x = x.data();
  s.pxx = pxx.data();
  s.micPower = micPower.data();
  s.cross = cross.data();
  s.coherence = coherence.data();
  s.smoothing = 0.9f;
  s.eps = 1e-10f;
  for (auto _ : state) {
    k->crossCoherence(&s, kBins);
    benchmark::DoNotOptimize(coherence.data());
  }
}
BENCHMARK(BM_AecCrossCoherence)->DenseRange(0, 3);

// The residual echo suppression's per-bin passes of one FFT-512 frame (257
// bins): the smoothed spectra and coherence of its statistics, the log
// spectrum of one cepstrum, the sliding means of its detectors, the output
// limit, the Kalman step's floored reciprocal, the dither of quiet values
// and the echo estimate's choice.
void BM_AecSuppressionKernels(benchmark::State& state) {
  const AudioVqeVoiceAecKernelTable* k = AecTable(state);
  if (k == nullptr) return;
  constexpr uint32_t kBins = 257;
  std::vector<float> x(2 * kBins + 2, 0.5f), d(2 * kBins + 2, 0.3f), cross(2 * kBins + 2, 0.1f);
  std::vector<float> sxx(kBins, 1.0f), sdd(kBins, 2.0f), c(kBins), ln(2 * kBins + 2);
  std::vector<float> echo(2 * kBins + 2);
  std::vector<int16_t> dither(kBins);
  for (uint32_t i = 0; i < kBins; ++i) dither[i] = static_cast<int16_t>((i * 7919u) % 2001u) - 1000;
  for (auto _ : state) {
    k->smoothPower(sxx.data(), x.data(), 0.9f, 0.1f, kBins);
    k->smoothPower(sdd.data(), d.data(), 0.9f, 0.1f, kBins);
    k->smoothCross(cross.data(), x.data(), d.data(), 0.9f, 0.1f, kBins);
    k->coherence(cross.data(), sxx.data(), sdd.data(), 1e-10f, c.data(), kBins);
    k->lnPower(sxx.data(), 1e-10f, ln.data(), kBins);
    k->windowMeans(c.data(), 26, sdd.data(), kBins - 26);
    k->limitToMic(cross.data(), d.data(), 1e-10f, kBins);
    k->reciprocal(c.data(), 1e-10f, kBins);
    k->ditherBelow(x.data(), dither.data(), 1e-3f, 2.0f, kBins - 1);
    k->louderEcho(d.data(), x.data(), cross.data(), echo.data(), kBins);
    benchmark::DoNotOptimize(c.data());
    benchmark::DoNotOptimize(ln.data());
  }
}
BENCHMARK(BM_AecSuppressionKernels)->DenseRange(0, 3);

}  // namespace
