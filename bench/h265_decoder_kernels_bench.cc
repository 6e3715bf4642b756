// The H.265 decoder object's kernels, plain against NEON (native on ARM,
// SIMDe's emulation elsewhere, where the NEON figures only show that the
// entries run): the square block copies of the CTU layer, the border
// extension of a 1920x1080 luma plane, the residual kernels (dequantisation,
// inverse transforms, transform skip), intra prediction and reference
// smoothing, SAO of a 64x64 block, inter interpolation, weighted prediction
// and deblocking.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/h265_decoder/qz265d_kernel_table.h"

namespace {

QZ265D_KernelTable Table(bool neon) {
  QZ265D_KernelTable t{};
  QZ265D_FillKernelTablePlain(&t);
  if (neon) {
    QZ265D_FillKernelTableNeon(&t);
  }
  return t;
}

void BM_H265DecoderCopy2d(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(1) != 0);
  const int32_t size = static_cast<int32_t>(state.range(0));
  const int32_t stride = 2176;
  std::vector<uint8_t> src(static_cast<size_t>(stride) * size, 7);
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    t.Copy2d(src.data(), dst.data(), size, size, stride);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_H265DecoderCopy2d)->ArgsProduct({{16, 32, 64}, {0, 1}})->ArgNames({"size", "neon"});

void BM_H265DecoderPadPlane(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(false);
  const int32_t width = 1920;
  const int32_t height = 1080;
  const int32_t stride = width + 256;
  std::vector<uint8_t> plane(static_cast<size_t>(stride) * (height + 160), 3);
  uint8_t* origin = plane.data() + 80 * stride + 128;
  for (auto _ : state) {
    t.PadPlane(static_cast<int32_t>(state.range(0)), origin, width, height, stride, 128, 80);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_H265DecoderPadPlane)->Arg(0)->Arg(1)->ArgName("rowsPadded");

// Coefficient blocks as residual decoding leaves them: a few nonzero levels
// in the low frequencies (dense: every level nonzero).
std::vector<int16_t> Levels(int32_t n, bool dense) {
  std::mt19937 random(static_cast<uint32_t>(n));
  std::vector<int16_t> c(static_cast<size_t>(n) * n, 0);
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      if (dense || (x < n / 4 + 1 && y < n / 4 + 1)) {
        c[static_cast<size_t>(y * n + x)] = static_cast<int16_t>(static_cast<int32_t>(random() % 401) - 200);
      }
    }
  }
  return c;
}

// Inverse transform and reconstruction; range(0) is the entry (0 DST 4x4,
// 1..4 DCT 4..32), range(1) dense levels, range(2) the NEON table.
void BM_H265DecoderItransRecon(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(2) != 0);
  const int32_t entry = static_cast<int32_t>(state.range(0));
  const int32_t n = entry <= 1 ? 4 : (4 << (entry - 1));
  const std::vector<int16_t> levels = Levels(n, state.range(1) != 0);
  std::vector<int16_t> coeffs(levels.size());
  std::vector<uint8_t> dst(static_cast<size_t>(n) * 2176, 128);
  const ItransReconKernel kernel = state.range(2) != 0 ? t.ItransRecon[entry] : t.ItransReconPortable[entry];
  for (auto _ : state) {
    coeffs = levels;  // the kernels may use the block as scratch
    kernel(2176, coeffs.data(), dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_H265DecoderItransRecon)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}, {0, 1}})
    ->ArgNames({"entry", "dense", "neon"});

void BM_H265DecoderDequant(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(2) != 0);
  const int32_t size = static_cast<int32_t>(state.range(0));
  const int32_t n = 4 << size;
  const std::vector<int16_t> levels = Levels(n, true);
  std::vector<int16_t> coeffs(levels.size());
  const std::vector<uint16_t> factors(levels.size(), 16 * 51);
  for (auto _ : state) {
    coeffs = levels;
    if (state.range(1) != 0) {
      t.DequantScalingList[size](n * n, factors.data(), 4, coeffs.data());
    } else {
      t.DequantFlat[size](n * n, 51 << 4, coeffs.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_H265DecoderDequant)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})->ArgNames({"size", "lists", "neon"});

void BM_H265DecoderTransformSkip(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(1) != 0);
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<int16_t> levels = Levels(n, true);
  std::vector<int16_t> coeffs(levels);
  std::vector<uint8_t> dst(static_cast<size_t>(n) * 2176, 128);
  for (auto _ : state) {
    t.TransformSkipRecon(2176, coeffs.data(), dst.data(), n, n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_H265DecoderTransformSkip)->ArgsProduct({{4, 32}, {0, 1}})->ArgNames({"n", "neon"});

// One intra block; range(1) the mode (0 planar, 1 DC, 10, 26, an angular
// mode of each direction with a negative angle, and 2, 18, 34).
void BM_H265DecoderIntraPred(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(2) != 0);
  const int32_t size = static_cast<int32_t>(state.range(0));
  const int32_t mode = static_cast<int32_t>(state.range(1));
  const int32_t n = 4 << size;
  std::mt19937 random(3);
  std::vector<uint8_t> aboveBuf(100);
  std::vector<uint8_t> leftBuf(100);
  for (size_t i = 0; i < aboveBuf.size(); ++i) {
    aboveBuf[i] = static_cast<uint8_t>(random());
    leftBuf[i] = static_cast<uint8_t>(random());
  }
  uint8_t* above = aboveBuf.data() + 34;
  uint8_t* left = leftBuf.data() + 34;
  left[-1] = above[-1];
  std::vector<uint8_t> dst(static_cast<size_t>(n) * 2176);
  for (auto _ : state) {
    switch (mode) {
      case 0:
        t.IntraPlanar[size](above, left, 2176, dst.data());
        break;
      case 1:
        t.IntraDc[size](0, 1, above, left, 2176, dst.data());
        break;
      case 2:
        t.IntraMode2[size](0, above, left, 2176, dst.data());
        break;
      case 10:
        t.IntraHor[size](0, 1, above, left, 2176, dst.data());
        break;
      case 18:
        t.IntraMode18[size](0, above, left, 2176, dst.data());
        break;
      case 26:
        t.IntraVer[size](0, 1, above, left, 2176, dst.data());
        break;
      case 34:
        t.IntraMode34[size](0, above, left, 2176, dst.data());
        break;
      default:
        t.IntraAngular[size](0, mode, above, left, 2176, dst.data());
        break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_H265DecoderIntraPred)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 7, 10, 14, 18, 22, 26, 30, 34}, {0, 1}})
    ->ArgNames({"size", "mode", "neon"});

void BM_H265DecoderIntraRefFilter(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(1) != 0);
  const int32_t size = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> aboveBuf(100, 90);
  std::vector<uint8_t> leftBuf(100, 70);
  uint8_t* above = aboveBuf.data() + 34;
  uint8_t* left = leftBuf.data() + 34;
  for (auto _ : state) {
    // Mode 2 is smoothed at every size; strong smoothing off, the [1 2 1] filter.
    t.IntraRefFilter[size](0, 2, left, above);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_H265DecoderIntraRefFilter)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"size", "neon"});

// SAO of a 64x64 luma block; range(0) 0 band, 1..4 edge class 0..3.
void BM_H265DecoderSao(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(1) != 0);
  const int32_t stride = 2176;
  std::mt19937 random(9);
  std::vector<uint8_t> source(static_cast<size_t>(stride) * 66);
  for (auto& v : source) {
    v = static_cast<uint8_t>(random());
  }
  std::vector<uint8_t> plane(source);
  SaoParams params{};
  params.SaoBandPosition[0] = 12;
  params.SaoEoClass[0] = static_cast<uint8_t>(state.range(0) > 0 ? state.range(0) - 1 : 0);
  const int8_t offsets[5] = {0, 3, 1, -1, -3};
  for (int k = 0; k < 5; ++k) {
    params.SaoOffsetVal[0][k] = offsets[k];
  }
  const uint8_t* src = source.data() + stride + 1;
  uint8_t* dst = plane.data() + stride + 1;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      t.SaoBand(dst, stride, &params, 64, 64, 0);
    } else {
      t.SaoEdge(dst, src, stride, &params, 0, 64, 64, 0);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_H265DecoderSao)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->ArgNames({"type", "neon"});


// Inter prediction, weighting and deblocking, plain against NEON. The
// reference is a padded plane so every fraction reads real samples.
constexpr int32_t kRefStride = 192;
constexpr int32_t kRefRows = 96;
constexpr int32_t kPredStride = 64;

std::vector<uint8_t> Reference() {
  std::vector<uint8_t> ref(static_cast<size_t>(kRefStride) * kRefRows);
  uint32_t v = 12345;
  for (uint8_t& s : ref) {
    v = v * 1103515245u + 12345u;
    s = static_cast<uint8_t>(v >> 24);
  }
  return ref;
}

// Args: table index (4 * xFrac + yFrac), block size, 16-bit output, neon.
void BM_H265DecoderLumaInter(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(3) != 0);
  const int32_t index = static_cast<int32_t>(state.range(0));
  const int32_t size = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t> ref = Reference();
  const uint8_t* src = ref.data() + 8 * kRefStride + 8;
  std::vector<uint8_t> dst(static_cast<size_t>(kPredStride) * 64);
  std::vector<int16_t> dst16(static_cast<size_t>(kPredStride) * 64);
  for (auto _ : state) {
    if (state.range(2) != 0) {
      t.inter.LumaInterPredW16Fxn[index](dst16.data(), kPredStride, src, kRefStride, size, size);
    } else {
      t.inter.LumaInterPredFxn[index](dst.data(), kPredStride, src, kRefStride, size, size);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_H265DecoderLumaInter)
    ->ArgsProduct({{0, 2, 8, 10}, {8, 64}, {0, 1}, {0, 1}})
    ->ArgNames({"index", "size", "w16", "neon"});

// Args: table index, block size, neon. The first list is a 16-bit block.
void BM_H265DecoderLumaBi(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(2) != 0);
  const int32_t index = static_cast<int32_t>(state.range(0));
  const int32_t size = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t> ref = Reference();
  const uint8_t* src = ref.data() + 8 * kRefStride + 8;
  std::vector<int16_t> first(static_cast<size_t>(kPredStride) * 64, 4000);
  std::vector<uint8_t> dst(static_cast<size_t>(kPredStride) * 64);
  for (auto _ : state) {
    t.inter.LumaBiPredFxn[index](dst.data(), kPredStride, src, kRefStride, first.data(), size, size, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_H265DecoderLumaBi)->ArgsProduct({{0, 10}, {8, 64}, {0, 1}})->ArgNames({"index", "size", "neon"});

// Args: kind (copy, horizontal, vertical, both), width (height 8 or 32),
// form (0 8-bit, 1 16-bit, 2 bi), neon.
void BM_H265DecoderChromaInter(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(3) != 0);
  const int32_t kind = static_cast<int32_t>(state.range(0));
  const int32_t w = static_cast<int32_t>(state.range(1));
  const int32_t h = w < 8 ? 8 : w;
  const std::vector<uint8_t> ref = Reference();
  const uint8_t* src = ref.data() + 8 * kRefStride + 8;
  std::vector<int16_t> first(static_cast<size_t>(kPredStride) * 64, 4000);
  std::vector<int16_t> dst16(static_cast<size_t>(kPredStride) * 64);
  std::vector<uint8_t> dst(static_cast<size_t>(kPredStride) * 64);
  for (auto _ : state) {
    switch (state.range(2)) {
      case 0:
        t.inter.ChromaInterPredFxn[kind](dst.data(), kPredStride, src, kRefStride, w, h, 3, 5);
        break;
      case 1:
        t.inter.ChromaInterPredW16Fxn[kind](dst16.data(), kPredStride, src, kRefStride, w, h, 3, 5);
        break;
      default:
        t.inter.ChromaBiPredFxn[kind](dst.data(), kPredStride, src, kRefStride, first.data(), w, h, 3, 5);
        break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_H265DecoderChromaInter)
    ->ArgsProduct({{0, 3}, {6, 32}, {0, 1, 2}, {0, 1}})
    ->ArgNames({"kind", "width", "form", "neon"});

// Args: bi, neon; a 64x64 block of denominator 6.
void BM_H265DecoderWeighted(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(1) != 0);
  std::vector<int16_t> s0(static_cast<size_t>(kPredStride) * 64, 5000);
  std::vector<int16_t> s1(static_cast<size_t>(kPredStride) * 64, -300);
  std::vector<uint8_t> dst(static_cast<size_t>(kPredStride) * 64);
  for (auto _ : state) {
    if (state.range(0) != 0) {
      t.WeightedBiPredLuma(6, 70, 50, 3, -2, dst.data(), kPredStride, s0.data(), s1.data(), kPredStride, 64, 64, 1,
                           0);
    } else {
      t.WeightedPredLuma(6, 70, 3, dst.data(), kPredStride, s0.data(), kPredStride, 64, 64, 1);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_H265DecoderWeighted)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"bi", "neon"});

// Args: edge (0 luma vertical, 1 luma horizontal, 2 chroma vertical,
// 3 chroma horizontal), neon. Every 8-sample edge unit of a 64x64 block
// with weak-filter strengths, on a restored copy each time.
void BM_H265DecoderDeblock(benchmark::State& state) {
  const QZ265D_KernelTable t = Table(state.range(1) != 0);
  const int32_t edge = static_cast<int32_t>(state.range(0));
  const int32_t stride = 80;
  std::vector<uint8_t> plane(static_cast<size_t>(stride) * 80);
  for (size_t i = 0; i < plane.size(); ++i) {
    plane[i] = static_cast<uint8_t>(100 + ((i % stride) / 8) * 3 + (i % 3));
  }
  const std::vector<uint8_t> original = plane;
  const int32_t beta[2] = {38, 38};
  const int32_t tc[2] = {6, 6};
  const int32_t no[2] = {0, 0};
  for (auto _ : state) {
    plane = original;
    for (int32_t a = 8; a < 64; a += 8) {
      for (int32_t b = 0; b < 64; b += 8) {
        uint8_t* q0 = edge % 2 == 0 ? plane.data() + (b + 8) * stride + a + 8 : plane.data() + (a + 8) * stride + b + 8;
        switch (edge) {
          case 0:
            t.DeblockLumaVer(q0, stride, beta, tc, no, no);
            break;
          case 1:
            t.DeblockLumaHor(q0, stride, beta, tc, no, no);
            break;
          case 2:
            t.DeblockChromaVer(q0, stride, tc, no, no);
            break;
          default:
            t.DeblockChromaHor(q0, stride, tc, no, no);
            break;
        }
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 56);
}
BENCHMARK(BM_H265DecoderDeblock)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->ArgNames({"edge", "neon"});

}  // namespace
