// The screen encoder's intra prediction, transform and quantisation kernels,
// plain row against vector row (NEON: native on ARM, SIMDe's emulation
// elsewhere, where the vector figures say nothing about speed); the
// transforms and quantisers also against the x86-64 row (row 2). One block per iteration;
// the size argument is the block's side.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace {

using namespace qze;

int SizeIndex(int64_t n) { return n == 4 ? 0 : (n == 8 ? 1 : (n == 16 ? 2 : 3)); }

struct Refs {
  uint8_t top[1 + 64], left[1 + 64];
  Refs() {
    for (int i = 0; i < 65; ++i) {
      top[i] = static_cast<uint8_t>(37 + 3 * i);
      left[i] = static_cast<uint8_t>(200 - 2 * i);
    }
    left[0] = top[0];
  }
  uint8_t* t() { return top + 1; }
  uint8_t* l() { return left + 1; }
};

// Prediction kernels: 0 planar, 1 DC, 10 horizontal, 26 vertical (luma, so
// with the edge filters where the size has them).
void BM_ScreenIntraPredict(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const int row = static_cast<int>(state.range(2));
  const int s = SizeIndex(n);
  Refs refs;
  std::vector<uint8_t> dst(static_cast<size_t>(n) * n);
  for (auto _ : state) {
    switch (mode) {
      case 0: g_wrapPlanarPredKernel[row][s](refs.t(), refs.l(), n, dst.data()); break;
      case 1: g_wrapDCPredKernel[row][s](0, refs.t(), refs.l(), n, dst.data()); break;
      case 10: g_wrapHorPredKernel[row][s](0, refs.t(), refs.l(), n, dst.data()); break;
      default: g_wrapVerPredKernel[row][s](0, refs.t(), refs.l(), n, dst.data()); break;
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_ScreenIntraPredict)
    ->ArgsProduct({{4, 8, 16, 32}, {0, 1, 10, 26}, {0, 1}})
    ->ArgNames({"size", "mode", "vector"});

// Planar and the general angular kernel (a horizontal and a vertical mode
// with fractional positions, one projecting from the other array) per table
// row, 2 the x86-64 row.
void BM_ScreenIntraAngular(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const int row = static_cast<int>(state.range(2));
  const int s = SizeIndex(n);
  uint8_t top[64 + 1 + 64], left[64 + 1 + 64];
  for (int i = 0; i < 129; ++i) {
    top[i] = static_cast<uint8_t>(37 + 3 * i);
    left[i] = static_cast<uint8_t>(200 - i);
  }
  std::vector<uint8_t> dst(static_cast<size_t>(n) * n);
  for (auto _ : state) {
    if (mode == 0) {
      g_wrapPlanarPredKernel[row][s](top + 65, left + 65, n, dst.data());
    } else {
      g_wrapAnglePredKernel[row][s](0, mode, top + 65, left + 65, n, dst.data());
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_ScreenIntraAngular)
    ->ArgsProduct({{4, 8, 16, 32}, {0, 7, 15, 29}, {0, 2}})
    ->ArgNames({"size", "mode", "row"});

void BM_ScreenIntraFilterRefs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int row = static_cast<int>(state.range(1));
  const int s = n == 8 ? 0 : (n == 16 ? 1 : 2);
  Refs base, work;
  for (auto _ : state) {
    std::memcpy(&work, &base, sizeof(Refs));
    // Planar: every size filters; no strong smoothing, so the three-tap path.
    g_wrapIntraPredModeKernel[row][s](0, 0, work.l(), work.t());
    benchmark::DoNotOptimize(work.top);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 4 * n);
}
BENCHMARK(BM_ScreenIntraFilterRefs)->ArgsProduct({{8, 16, 32}, {0, 1}})->ArgNames({"size", "vector"});

void BM_ScreenFastAngle4x4(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  uint8_t block[64 * 4];
  for (int i = 0; i < 256; ++i) block[i] = static_cast<uint8_t>(i * 7);
  int32_t hor = 0, ver = 0;
  for (auto _ : state) {
    g_wrapCalcFastAng4x4[row][0](block, 64, &hor, &ver);
    benchmark::DoNotOptimize(hor);
    benchmark::DoNotOptimize(ver);
  }
}
BENCHMARK(BM_ScreenFastAngle4x4)->Arg(0)->Arg(1)->ArgName("vector");

std::vector<int16_t> Residual(int n) {
  std::vector<int16_t> r(static_cast<size_t>(n) * n);
  uint32_t s = 12345;
  for (int16_t& v : r) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<int16_t>(static_cast<int>((s >> 16) % 511) - 255);
  }
  return r;
}

// Forward then (kind 1) inverse transform in place; kind 2 is the 4x4 DST.
void BM_ScreenTransform(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool inverse = state.range(1) != 0;
  const int row = static_cast<int>(state.range(2));
  const int s = SizeIndex(n);
  const std::vector<int16_t> input = Residual(n);
  std::vector<int16_t> coef(input.size());
  g_wrapTrDctKernel[0][s](input.data(), n, coef.data(), n, 8);
  std::vector<int16_t> out(input.size());
  const TransformFn fn = inverse ? g_wrapInvTrDctKernel[row][s] : g_wrapTrDctKernel[row][s];
  const int16_t* in = inverse ? coef.data() : input.data();
  for (auto _ : state) {
    fn(in, n, out.data(), n, 8);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_ScreenTransform)
    ->ArgsProduct({{4, 8, 16, 32}, {0, 1}, {0, 1, 2}})
    ->ArgNames({"size", "inverse", "row"});

void BM_ScreenDst4x4(benchmark::State& state) {
  const bool inverse = state.range(0) != 0;
  const int row = static_cast<int>(state.range(1));
  const std::vector<int16_t> input = Residual(4);
  std::vector<int16_t> out(16);
  const TransformFn fn = inverse ? g_wrapInvTrDst4x4Kernel[row][0] : g_wrapTrDst4x4Kernel[row][0];
  for (auto _ : state) {
    fn(input.data(), 4, out.data(), 4, 8);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScreenDst4x4)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"inverse", "vector"});

// Quantisation at QP 32 of a transformed residual, then dequantisation of
// the levels (kind 1).
void BM_ScreenQuantize(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool inverse = state.range(1) != 0;
  const int row = static_cast<int>(state.range(2));
  const int s = SizeIndex(n);
  const std::vector<int16_t> input = Residual(n);
  std::vector<int16_t> coef(input.size()), level(input.size()), back(input.size());
  g_wrapTrDctKernel[0][s](input.data(), n, coef.data(), n, 8);
  const int log2n = s + 2;
  const int shift = 21 + 32 / 6 - log2n;
  const int offset = 171 << (shift - 9);
  uint32_t nz = 0;
  g_wrapQuantizeKernel[0][s](coef.data(), n, level.data(), 18396, offset, shift, &nz, n);
  for (auto _ : state) {
    if (inverse) {
      g_wrapInvQuantizeKernel[row][s](level.data(), n, back.data(), 57 << (32 / 6), log2n - 1, n);
      benchmark::DoNotOptimize(back.data());
    } else {
      nz = 0;
      g_wrapQuantizeKernel[row][s](coef.data(), n, level.data(), 18396, offset, shift, &nz, n);
      benchmark::DoNotOptimize(nz);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_ScreenQuantize)
    ->ArgsProduct({{4, 8, 16, 32}, {0, 1}, {0, 1, 2}})
    ->ArgNames({"size", "inverse", "row"});

}  // namespace
