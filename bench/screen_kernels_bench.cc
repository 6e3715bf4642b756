// The screen-content encoder's pixel kernels through their dispatch tables,
// row 0 (plain) against row 1 (NEON: native on ARM, SIMDe's emulation
// elsewhere, where the row-1 figures only show that the kernels run) and,
// for the families with x86-64 kernels, row 2 (the plain kernels off x86).
// The argument "row" picks the table row; the others pick the slot.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "codecs/screen_encoder/kernels/x86/distortion_avx2.h"
#include "codecs/screen_encoder/kernels/x86/distortion_sse2.h"
#include "support/simd/cpu_features.h"

namespace {

using namespace qze;

// Deterministic samples with screen-like runs and some texture.
std::vector<uint8_t> Samples(size_t n, uint32_t seed) {
  // The buffer repeats every 21 samples: seven at 235, then fourteen of noise. Samples 0 to 6 are
  // flat, 7 to 20 noisy, 21 to 27 flat again. The same seed gives the same bytes, so the rows of a
  // table are compared on equal input.
  std::vector<uint8_t> v(n);
  uint32_t s = seed;
  for (size_t i = 0; i < n; ++i) {
    // The unsigned product wraps modulo 2^32, which is well defined. The generator also advances
    // through the flat runs, so each noise value depends only on the seed and its index.
    s = s * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of a power-of-two congruential generator repeat
    // after very short periods.
    v[i] = static_cast<uint8_t>((i / 7) % 3 == 0 ? 235 : (s >> 24));
  }
  return v;
}

// Twice the widest block (64), so a block can start a few samples into a row and still end within
// that row.
constexpr int32_t kStride = 128;
// Ties a slot of the dispatch table to the block size handed to the kernel; the two must agree,
// since the slot is not derived from w and h.
struct ShapeArg {
  int32_t entry, w, h;
};
// The "shape" argument indexes this array and is not the table slot itself: shape 5 selects slot
// 8, a 16x8 block. Reordering the entries changes the meaning of the argument lists below, for
// SATD as well as SAD.
constexpr ShapeArg kSadShapes[] = {{0, 4, 4}, {1, 8, 8}, {2, 16, 16}, {3, 32, 32}, {4, 64, 64}, {8, 16, 8}};

// ------------------------------------------------------------ distortion

void BM_ScreenSad(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const ShapeArg s = kSadShapes[state.range(1)];
  // Different seeds keep the two blocks from being identical. The tallest block needs 64 of the 72
  // rows.
  const std::vector<uint8_t> a = Samples(kStride * 72, 1), b = Samples(kStride * 72, 2);
  // The pointer is fetched once, so the loop times the indirect call and not the table lookup.
  const CalSadFn f = g_wrapCalSadKernel[row][s.entry];
  // The second block starts one sample into its row, so its address differs in alignment from the
  // first. For 64x64 the last sample read is 1 + 63 * 128 + 63 = 8128, inside the 9216 allocated.
  for (auto _ : state) benchmark::DoNotOptimize(f(a.data(), kStride, b.data() + 1, kStride, s.w, s.h));
  state.SetItemsProcessed(state.iterations() * s.w * s.h);
}
BENCHMARK(BM_ScreenSad)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4, 5}})->ArgNames({"row", "shape"});

void BM_ScreenSadAtPositions(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const int pattern = static_cast<int>(state.range(1));
  const std::vector<uint8_t> a = Samples(kStride * 72, 3), b = Samples(kStride * 72, 4);
  uint32_t sad[8];
  const CalSadCostPosFn f = g_wrapCalSadCostPosKernel[row][pattern][2];  // 16x16
  for (auto _ : state) {
    // Starting two rows down and two samples in leaves valid memory above and to the left for
    // candidate positions around the block.
    f(a.data(), kStride, b.data() + 2 * kStride + 2, kStride, sad, 16, 16);
    benchmark::DoNotOptimize(sad);
  }
}
BENCHMARK(BM_ScreenSadAtPositions)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"row", "pattern"});

void BM_ScreenSquareSums(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const int idx = static_cast<int>(state.range(1));
  // Index 0 gives 4 and index 4 gives 64, which uses all 64 rows of the buffers.
  const int32_t n = 4 << idx;
  const std::vector<uint8_t> a = Samples(kStride * 64, 5), b = Samples(kStride * 64, 6);
  for (auto _ : state) {
    uint32_t sum = 0, sumSq = 0;
    // Two kernels run per iteration, so the time is their sum, while the item count below takes
    // the block's samples once.
    benchmark::DoNotOptimize(g_wrapCalResiSquareSumKernel[row][idx](a.data(), kStride, b.data(), kStride, n, n));
    g_wrapCalSquareSumAndSumKernel[row][idx](a.data(), kStride, &sum, &sumSq, n, n);
    // Adding the two results keeps both in use; a wrap of the unsigned sum does no harm here.
    benchmark::DoNotOptimize(sum + sumSq);
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_ScreenSquareSums)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}})->ArgNames({"row", "size"});

// The residual, reconstruction, copy and variance of one square block: what
// each rate decision runs on its prediction.
void BM_ScreenBlockResidual(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const int idx = static_cast<int>(state.range(1));
  const int32_t n = 4 << idx;
  const std::vector<uint8_t> a = Samples(kStride * 64, 7), b = Samples(kStride * 64, 8);
  std::vector<int16_t> resi(64 * 64);
  std::vector<uint8_t> rec(64 * 64), copy(64 * 64);
  for (auto _ : state) {
    // The order matters: the residual is written here, added back to the same prediction b, the
    // result is copied, and the copy is then compared with a. The intermediate blocks are packed
    // with stride n, so 64 * 64 elements hold the largest size.
    g_wrapSubPixelKernel[row][idx](a.data(), kStride, b.data(), kStride, resi.data(), n, n, n);
    g_wrapAddPixelKernel[row][idx](b.data(), kStride, resi.data(), n, rec.data(), n, n, n);
    g_wrapCopyPixelKernel[row][idx](rec.data(), n, copy.data(), n, n, n);
    uint32_t sse = 0;
    benchmark::DoNotOptimize(g_wrapCalVarianceKernel[row][idx](a.data(), kStride, copy.data(), n, &sse, n, n));
    benchmark::DoNotOptimize(sse);
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_ScreenBlockResidual)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}})->ArgNames({"row", "size"});

// The significance search a rate estimate of a transform block starts
// with: a block of side n with a level in about one position in eight,
// the last one near the end of the scan (groups in raster order).
void BM_ScreenSignificanceSearch(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  std::vector<uint16_t> scan;
  for (int gy = 0; gy < n / 4; ++gy) {
    for (int gx = 0; gx < n / 4; ++gx) {
      // Each 4x4 group contributes 16 consecutive entries. With n = 8, gy = 1, gx = 0 and p = 5
      // the entry is (4 + 1) * 8 + 0 + 1 = 41. The largest value, 1023 at n = 32, fits in 16 bits.
      for (int p = 0; p < 16; ++p) scan.push_back(static_cast<uint16_t>((gy * 4 + p / 4) * n + gx * 4 + p % 4));
    }
  }
  std::vector<int16_t> levels(static_cast<size_t>(n) * n, 0);
  const std::vector<uint8_t> noise = Samples(levels.size(), 9);
  int32_t nonZero = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    // The index i counts along the scan, not in raster order. The second condition forces a level
    // at the third position from the end, so the block is never empty; the flat value 235 leaves a
    // remainder of 3 and sets none by itself.
    if (noise[i] % 8 == 0 || i + 3 == levels.size()) {
      // Both branches give a non-zero value (1 to 5, or -1), so nonZero matches the levels stored.
      // Noise 48, for example, gives 1 + 48 % 5 = 4.
      levels[scan[i]] = static_cast<int16_t>(noise[i] % 2 == 0 ? 1 + noise[i] % 5 : -1);
      ++nonZero;
    }
  }
  ResidualCodingInfo info{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_wrapSearchNonZeroOldKernel[row][0](scan.data(), levels.data(), &info, nonZero));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_ScreenSignificanceSearch)->ArgsProduct({{0, 2}, {4, 8, 16, 32}})->ArgNames({"row", "size"});

void BM_ScreenBilinearSad(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const int32_t w = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t> ref = Samples(kStride * 72, 7), src = Samples(kStride * 72, 8);
  int32_t frac = 0;
  for (auto _ : state) {
    // As 5 and 16 share no factor, all 16 fraction pairs come up before one repeats: 5, 10, 15, 4
    // and so on, split into (1,1), (2,2), (3,3), (1,0). The time is thus an average over the
    // fractions.
    frac = (frac + 5) & 15;
    benchmark::DoNotOptimize(g_wrapBilinearSadKernel[row][0](ref.data() + 2 * kStride + 2, kStride, src.data(), kStride,
                                                             w, 16, frac >> 2, frac & 3));
  }
  state.SetItemsProcessed(state.iterations() * w * 16);
}
BENCHMARK(BM_ScreenBilinearSad)->ArgsProduct({{0, 1}, {12, 16, 64}})->ArgNames({"row", "width"});

// ---------------------------------------------------------- interpolation

// A 16x16 luma prediction at a quarter-sample position (fraction x * 4 + y:
// 2 vertical only, 8 horizontal only, 5 and 10 both directions).
void BM_ScreenLumaInterp(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const int pos = static_cast<int>(state.range(1));
  const std::vector<uint8_t> ref = Samples(kStride * 80, 11);
  std::vector<uint8_t> dst(kStride * 64);
  const InterpFn f = g_wrapLumaInterpPosXYKernel[row][pos][2];  // 16x16
  for (auto _ : state) {
    // The four rows above and four samples to the left give an interpolation filter real
    // neighbours to read before the block.
    f(ref.data() + 4 * kStride + 4, kStride, dst.data(), kStride, 16, 16);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * 16 * 16);
}
BENCHMARK(BM_ScreenLumaInterp)->ArgsProduct({{0, 1, 2}, {2, 5, 8, 10}})->ArgNames({"row", "pos"});

// -------------------------------------------------------------- analysis

void BM_ScreenSatd(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const ShapeArg s = kSadShapes[state.range(1)];
  const std::vector<uint8_t> a = Samples(kStride * 64, 9), b = Samples(kStride * 64, 10);
  // SATD shares the SAD signature and slot numbering, so the same shape table serves both.
  const CalSadFn f = g_wrapCalSatdKernel[row][s.entry];
  for (auto _ : state) benchmark::DoNotOptimize(f(a.data(), kStride, b.data(), kStride, s.w, s.h));
  state.SetItemsProcessed(state.iterations() * s.w * s.h);
}
BENCHMARK(BM_ScreenSatd)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 4}})->ArgNames({"row", "shape"});

// The two x86-64 SATD kernels the x86 row chooses between (0 SSE2, 1 AVX2).
void BM_ScreenSatdX86(benchmark::State& state) {
  // This test must come before the kernel is called: AVX2 instructions fault on a processor
  // without them. SSE2 needs no test, being part of the x86-64 baseline.
  if (state.range(0) == 1 && !rtc_simd::SimdHas(rtc_simd::SimdFeatures(), rtc_simd::kSimdAvx2)) {
    state.SkipWithError("no AVX2 here");
    // SkipWithError only marks the run as failed and does not leave the function, so the return is
    // needed.
    return;
  }
  // Calling the kernels by name bypasses the table, so both can be timed on one machine.
  const CalSadFn f = state.range(0) == 1 ? CalSatdAvx2 : CalSatdSse2;
  const ShapeArg s = kSadShapes[state.range(1)];
  const std::vector<uint8_t> a = Samples(kStride * 64, 9), b = Samples(kStride * 64, 10);
  for (auto _ : state) benchmark::DoNotOptimize(f(a.data(), kStride, b.data(), kStride, s.w, s.h));
  state.SetItemsProcessed(state.iterations() * s.w * s.h);
}
BENCHMARK(BM_ScreenSatdX86)->ArgsProduct({{0, 1}, {1, 2, 4, 5}})->ArgNames({"avx2", "shape"});

void BM_ScreenCtuGradients(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const std::vector<uint8_t> org = Samples(64 * 64, 11);
  std::vector<int16_t> gx(64 * 64), gy(64 * 64), gp(64 * 64);
  // The structure holds raw pointers into the vectors above, which must not be resized or
  // destroyed while it is in use.
  SobelGradientArgs args{org.data(), 0, 0, 1920, 1080, gx.data(), gy.data(), gp.data()};
  for (auto _ : state) {
    g_wrapCalcCtuSobelGradient[row][0](&args);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScreenCtuGradients)->Arg(0)->Arg(1)->ArgName("row");

void BM_ScreenBlockStatistics(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const std::vector<uint8_t> y = Samples(kStride * 16, 12);
  const std::vector<uint8_t> v = Samples(kStride * 8, 13);
  std::vector<int16_t> coef(32 * 32);
  // Every third coefficient is set to its own index, up to 1023. Index 0 stores a zero, so 341 of
  // the 1024 are non-zero.
  for (size_t i = 0; i < coef.size(); i += 3) coef[i] = static_cast<int16_t>(i);
  uint32_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_wrapPREProcGetCuMadi[row][0](y.data(), kStride));
    benchmark::DoNotOptimize(g_wrapPREProcSkinDetection[row][0](y.data(), kStride, v.data(), &count));
    benchmark::DoNotOptimize(g_wrapStatNonZeroKernel[row][3](coef.data(), 32));
  }
}
BENCHMARK(BM_ScreenBlockStatistics)->Arg(0)->Arg(1)->ArgName("row");

void BM_ScreenHistogramSort(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const int32_t n = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t> keys = Samples(256, 14), colours = Samples(256, 15), counts = Samples(256, 16);
  std::vector<uint8_t> a(256), b(256), c(256);
  for (auto _ : state) {
    // The arrays are restored before each call; otherwise later iterations could start from data
    // already sorted. The copies are timed too, 256 bytes each whatever n is, which weighs more on
    // the small case.
    a = keys;
    b = colours;
    c = counts;
    g_wrapBubbleSortToNewHistColorAndHistCountQ4[row][0](a.data(), b.data(), c.data(), n);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScreenHistogramSort)->ArgsProduct({{0, 1}, {8, 64}})->ArgNames({"row", "n"});

void BM_ScreenHalfResolution(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const int32_t srcStride = 1920, dstStride = 960;
  const std::vector<uint8_t> src = Samples(static_cast<size_t>(srcStride) * 64, 17);
  std::vector<uint8_t> dst(static_cast<size_t>(dstStride) * 32);
  // These are the output dimensions: half the 1920-sample stride and half the 64 source rows. The
  // item count likewise counts output samples.
  const uint32_t size[2] = {960, 32};
  for (auto _ : state) {
    g_wrapFrameInitLowresCoreNew[row][0](src.data(), dst.data(), srcStride, dstStride, size);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 960 * 32);
}
BENCHMARK(BM_ScreenHalfResolution)->Arg(0)->Arg(1)->ArgName("row");

void BM_ScreenCuGradients(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const std::vector<uint8_t> b = Samples(kStride * 10, 18);
  uint16_t acc[8];
  for (auto _ : state) {
    // The accumulators are cleared before each of the two calls, so neither starts from the
    // other's totals; the clearing is part of the measured time.
    for (uint16_t& e : acc) e = 0;
    // The 8x8 block starts at row 1, column 1 of the ten rows, which leaves one row of neighbours
    // above and below and samples on both sides.
    benchmark::DoNotOptimize(g_wrapCalGradInHorDirForCu8x8[row][0](b.data() + kStride + 1, kStride, 0, acc));
    for (uint16_t& e : acc) e = 0;
    benchmark::DoNotOptimize(g_wrapCalGradInVerDirForCu8x8[row][0](b.data() + kStride + 1, kStride, 0, acc));
  }
}
BENCHMARK(BM_ScreenCuGradients)->Arg(0)->Arg(1)->ArgName("row");

}  // namespace
