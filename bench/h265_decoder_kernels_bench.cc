// The H.265 decoder object's kernels, plain against NEON (native on ARM,
// SIMDe's emulation elsewhere): the square block copies of the CTU layer,
// the border extension of a 1920x1080 luma plane, inter interpolation,
// weighted prediction and deblocking.
#include <cstdint>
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
