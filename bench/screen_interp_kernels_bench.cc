// The screen encoder's interpolation, block and residual kernels, plain row
// against vector row (arguments "neon" 0 and 1): luma quarter-sample
// positions, chroma eighth-sample fractions, block copies, the bi-prediction
// average and reconstruction / residual, per block size. On ARM the vector
// row is native NEON; elsewhere it runs over SIMDe's emulation, where its
// figures only show that the kernels run, not how fast they are.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace {

using namespace qze;

constexpr int32_t kStride = 64 + 16;
constexpr int32_t kMargin = 8;

// Block-shape entry of a square size.
int32_t SquareShape(int32_t n) { return n == 8 ? 1 : n == 16 ? 2 : n == 32 ? 3 : 4; }

struct Planes {
  std::vector<uint8_t> src;
  std::vector<uint8_t> dst;
  std::vector<int16_t> a16, b16;
  Planes() : src(static_cast<size_t>(kStride) * kStride), dst(64 * 64), a16(64 * 64), b16(64 * 64) {
    uint32_t s = 12345;
    for (auto& v : src) v = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24);
    for (auto& v : a16) v = static_cast<int16_t>(((s = s * 1103515245u + 12345u) >> 20) - 2048);
    for (auto& v : b16) v = static_cast<int16_t>(((s = s * 1103515245u + 12345u) >> 20) - 2048);
  }
  const uint8_t* block() const { return src.data() + kMargin * kStride + kMargin; }
};

void BM_LumaInterp(benchmark::State& state) {
  const int32_t pos = static_cast<int32_t>(state.range(0));
  const int32_t n = static_cast<int32_t>(state.range(1));
  const InterpFn fn = g_wrapLumaInterpPosXYKernel[state.range(2)][pos][SquareShape(n)];
  Planes p;
  for (auto _ : state) {
    fn(p.block(), kStride, p.dst.data(), n, n, n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_LumaInterp)
    ->ArgsProduct({{0, 2, 8, 10, 7}, {8, 16, 64}, {0, 1}})
    ->ArgNames({"pos", "size", "neon"});

void BM_ChromaInterp(benchmark::State& state) {
  const int32_t kind = static_cast<int32_t>(state.range(0));  // 0 X0, 1 XY, 2 XY 16-bit
  const int32_t n = static_cast<int32_t>(state.range(1));
  const int32_t row = static_cast<int32_t>(state.range(2));
  const int32_t shape = SquareShape(n);
  Planes p;
  for (auto _ : state) {
    if (kind == 0) {
      g_wrapChromaInterpPosX0Kernel[row][shape](p.block(), kStride, p.dst.data(), n, 3, n, n);
    } else if (kind == 1) {
      g_wrapChromaInterpPosXYKernel[row][shape](p.block(), kStride, p.dst.data(), n, 3, 5, n, n);
    } else {
      g_wrapChromaInterpPosXYS16Kernel[row][shape](p.block(), kStride, p.a16.data(), n, 3, 5, n, n);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_ChromaInterp)
    ->ArgsProduct({{0, 1, 2}, {8, 32}, {0, 1}})
    ->ArgNames({"xy", "size", "neon"});

void BM_BlockKernels(benchmark::State& state) {
  const int32_t kind = static_cast<int32_t>(state.range(0));  // 0 copy, 1 16-bit average, 2 add, 3 sub
  const int32_t n = static_cast<int32_t>(state.range(1));
  const int32_t row = static_cast<int32_t>(state.range(2));
  const int32_t shape = SquareShape(n);
  const int32_t square = shape;  // 8x8 .. 64x64: the same index in the square tables
  Planes p;
  for (auto _ : state) {
    switch (kind) {
      case 0:
        g_wrapCopyPixelKernel[row][shape](p.block(), kStride, p.dst.data(), n, n, n);
        break;
      case 1:
        g_wrapCalPixelAverageS16Kernel[row][shape](p.a16.data(), n, p.b16.data(), n, p.dst.data(), n, n, n);
        break;
      case 2:
        g_wrapAddPixelKernel[row][square](p.block(), kStride, p.a16.data(), n, p.dst.data(), n, n, n);
        break;
      default:
        g_wrapSubPixelKernel[row][square](p.block(), kStride, p.dst.data(), n, p.a16.data(), n, n, n);
        break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_BlockKernels)
    ->ArgsProduct({{0, 1, 2, 3}, {8, 32, 64}, {0, 1}})
    ->ArgNames({"kind", "size", "neon"});

}  // namespace
