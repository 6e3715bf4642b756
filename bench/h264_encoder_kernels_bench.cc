// H.264 encoder kernels on their hot paths, through the kernel table: SAD
// 16x16 (one and four candidates), SATD 8x8, SA8D 16x16, a 4x4 transform
// with quantisation, the 8x8 inverse transform, deblocking of one
// macroblock edge, chroma interpolation and averaging, two intra
// predictors, the half-sample filter of a 720p row, and the 8x8 scan and
// decimation score, the quantisation of a macroblock's sixteen 4x4 blocks
// and the centre half-sample filter of a partition. range(0) selects the
// plain table (0), the NEON table (1) or the x86 table of this processor's
// vector sets (2); a vector run is skipped while its slot still holds the
// plain kernel. Off ARM the NEON kernels run through SIMDe's emulation:
// those figures show correctness cost, not speed.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"
#include "support/simd/cpu_features.h"

namespace {

using qz264e::FDEC_STRIDE;
using qz264e::FENC_STRIDE;
using qz264e::KernelFxnTable;

const KernelFxnTable& Table(int64_t which) {
  static const KernelFxnTable plain = [] {
    KernelFxnTable t{};
    qz264e::KernelFillTable(&t, false);
    return t;
  }();
  static const KernelFxnTable withNeon = [] {
    KernelFxnTable t{};
    qz264e::KernelFillTable(&t, true);
    return t;
  }();
  static const KernelFxnTable withX86 = [] {
    KernelFxnTable t{};
    qz264e::KernelFillTable(&t, false);
    qz264e::KernelFillX86(&t, rtc_simd::SimdFeatures());
    return t;
  }();
  return which == 2 ? withX86 : (which == 1 ? withNeon : plain);
}

// Skips a vector run whose slot has no vector kernel yet; labels emulated runs.
template <typename F>
bool Use(benchmark::State& state, F plainEntry, F entry) {
  if (state.range(0) == 0) {
    state.SetLabel("plain");
    return true;
  }
  if (entry == plainEntry) {
    state.SkipWithError("no vector kernel in this slot yet");
    return false;
  }
  if (state.range(0) == 2) {
    state.SetLabel("x86");
    return true;
  }
  state.SetLabel(qz264e::KernelNeonNative() ? "neon" : "neon (SIMDe emulation)");
  return true;
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed, int32_t base, int32_t spread) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> d(-spread, spread);
  std::vector<uint8_t> v(n);
  for (auto& x : v) x = static_cast<uint8_t>(base + d(rng));
  return v;
}

void BM_Sad16x16(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  const auto fn = t.pixel.sad[qz264e::PIXEL_16x16];
  if (!Use(state, Table(0).pixel.sad[qz264e::PIXEL_16x16], fn)) return;
  const std::vector<uint8_t> fenc = Noise(16 * FENC_STRIDE, 1, 128, 60);
  const std::vector<uint8_t> ref = Noise(64 * 80, 2, 128, 60);
  int32_t x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn(fenc.data(), FENC_STRIDE, ref.data() + (x & 31) + 80 * ((x >> 5) & 31), 80));
    ++x;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sad16x16)->Arg(0)->Arg(1)->Arg(2);

void BM_Satd8x8(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  const auto fn = t.pixel.satd[qz264e::PIXEL_8x8];
  if (!Use(state, Table(0).pixel.satd[qz264e::PIXEL_8x8], fn)) return;
  const std::vector<uint8_t> fenc = Noise(16 * FENC_STRIDE, 3, 128, 60);
  const std::vector<uint8_t> ref = Noise(64 * 80, 4, 128, 60);
  int32_t x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn(fenc.data(), FENC_STRIDE, ref.data() + (x & 31) + 80 * ((x >> 5) & 31), 80));
    ++x;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Satd8x8)->Arg(0)->Arg(1)->Arg(2);

// Forward 4x4 transform of a residual and its quantisation (QP 26 inter
// multipliers and dead zone).
void BM_Dct4x4Quant(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  if (!Use(state, Table(0).dct.sub4x4_dct, t.dct.sub4x4_dct)) return;
  const std::vector<uint8_t> fenc = Noise(16 * FENC_STRIDE, 5, 128, 20);
  const std::vector<uint8_t> fdec = Noise(16 * FDEC_STRIDE, 6, 128, 20);
  // QP 26: the multipliers of qp % 6 == 2 scaled for qp / 6 == 4, and the
  // inter dead zone's offsets.
  uint16_t mf[16], bias[16];
  const int32_t base[3] = {10082, 4194, 6554};
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t u = i >> 2, v = i & 3;
    const int32_t cls = ((u | v) & 1) == 0 ? 0 : (((u & v) & 1) ? 1 : 2);
    mf[i] = static_cast<uint16_t>((base[cls] + 4) >> 3);
    const int32_t offset = ((11 << 10) + mf[i] / 2) / mf[i];
    bias[i] = static_cast<uint16_t>(offset < 32768 / mf[i] ? offset : 32768 / mf[i]);
  }
  int16_t dct[16];
  for (auto _ : state) {
    t.dct.sub4x4_dct(dct, fenc.data(), fdec.data());
    benchmark::DoNotOptimize(t.quant.quant_4x4(dct, mf, bias));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Dct4x4Quant)->Arg(0)->Arg(1)->Arg(2);

// One macroblock edge of luma (16 lines) with bS below 4, across a
// horizontal edge and across a vertical edge.
void BM_DeblockLumaEdge(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  if (!Use(state, Table(0).deblock.deblock_v_luma, t.deblock.deblock_v_luma)) return;
  const int32_t stride = 64;
  std::vector<uint8_t> pic = Noise(stride * 40, 7, 120, 4);
  const int8_t tc0[4] = {2, 3, 1, 4};
  const std::vector<uint8_t> copy = pic;
  int64_t n = 0;
  for (auto _ : state) {
    t.deblock.deblock_v_luma(pic.data() + 16 * stride + 16, stride, 40, 8, tc0);
    t.deblock.deblock_h_luma(pic.data() + 8 * stride + 32, stride, 40, 8, tc0);
    if ((++n & 1023) == 0) std::memcpy(pic.data(), copy.data(), pic.size());  // keep the edges unfiltered
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_DeblockLumaEdge)->Arg(0)->Arg(1)->Arg(2);

// The three half-sample planes of one 1280-sample row of a padded plane.
void BM_HpelFilter720pRow(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  if (!Use(state, Table(0).mc.hpel_filter, t.mc.hpel_filter)) return;
  const int32_t width = 1280, stride = 1280 + 64;
  const std::vector<uint8_t> src = Noise(static_cast<size_t>(stride) * 8, 8, 128, 100);
  std::vector<uint8_t> h(static_cast<size_t>(stride) * 8), v(h.size()), c(h.size());
  std::vector<int16_t> buf(static_cast<size_t>(width) + 64);
  const size_t origin = static_cast<size_t>(3 * stride + 32);
  for (auto _ : state) {
    t.mc.hpel_filter(h.data() + origin, v.data() + origin, c.data() + origin, src.data() + origin, stride, width, 1,
                     buf.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width);
}
BENCHMARK(BM_HpelFilter720pRow)->Arg(0)->Arg(1)->Arg(2);

void BM_ZigzagScan8x8(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  if (!Use(state, Table(0).zigzag.zigzag_scan_8x8_frame, t.zigzag.zigzag_scan_8x8_frame)) return;
  int16_t coef[64], level[64];
  for (int32_t i = 0; i < 64; ++i) coef[i] = static_cast<int16_t>(i * 37 - 900);
  for (auto _ : state) {
    t.zigzag.zigzag_scan_8x8_frame(level, coef);
    benchmark::DoNotOptimize(level);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZigzagScan8x8)->Arg(0)->Arg(1)->Arg(2);

void BM_DecimateScore16(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  if (!Use(state, Table(0).quant.decimate_score16, t.quant.decimate_score16)) return;
  int16_t levels[16] = {0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.quant.decimate_score16(levels));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecimateScore16)->Arg(0)->Arg(1)->Arg(2);

void BM_Sad16x16X4(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  const auto fn = t.pixel.sad_x4[qz264e::PIXEL_16x16];
  if (!Use(state, Table(0).pixel.sad_x4[qz264e::PIXEL_16x16], fn)) return;
  const std::vector<uint8_t> fenc = Noise(16 * FENC_STRIDE, 9, 128, 60);
  const std::vector<uint8_t> ref = Noise(64 * 80, 10, 128, 60);
  int32_t scores[4];
  int32_t x = 0;
  for (auto _ : state) {
    const uint8_t* c = ref.data() + (x & 31) + 80 * ((x >> 5) & 15) + 80;
    fn(fenc.data(), c - 80, c - 1, c + 1, c + 80, 80, scores);
    benchmark::DoNotOptimize(scores);
    ++x;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sad16x16X4)->Arg(0)->Arg(1)->Arg(2);

void BM_Sa8d16x16(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  const auto fn = t.pixel.sa8d[qz264e::PIXEL_16x16];
  if (!Use(state, Table(0).pixel.sa8d[qz264e::PIXEL_16x16], fn)) return;
  const std::vector<uint8_t> fenc = Noise(16 * FENC_STRIDE, 11, 128, 60);
  const std::vector<uint8_t> fdec = Noise(16 * FDEC_STRIDE, 12, 128, 60);
  for (auto _ : state) benchmark::DoNotOptimize(fn(fenc.data(), FENC_STRIDE, fdec.data(), FDEC_STRIDE));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sa8d16x16)->Arg(0)->Arg(1)->Arg(2);

// The 8x8 inverse transform added to a prediction, with the coefficients
// restored each time (the kernel consumes them).
void BM_AddIdct8x8(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  if (!Use(state, Table(0).dct.add8x8_idct8, t.dct.add8x8_idct8)) return;
  std::vector<uint8_t> fdec = Noise(8 * FDEC_STRIDE, 13, 128, 40);
  int16_t coef[64], work[64];
  for (int32_t i = 0; i < 64; ++i) coef[i] = static_cast<int16_t>((i * 53) % 400 - 200);
  for (auto _ : state) {
    std::memcpy(work, coef, sizeof(work));
    t.dct.add8x8_idct8(fdec.data(), work);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddIdct8x8)->Arg(0)->Arg(1)->Arg(2);

// Chroma interpolation of an 8x8 block of both planes at a fractional
// vector, and the average of two 16x16 predictions.
void BM_McChroma8x8(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  if (!Use(state, Table(0).mc.mc_chroma, t.mc.mc_chroma)) return;
  const int32_t stride = 96;
  const std::vector<uint8_t> ref = Noise(static_cast<size_t>(stride) * 40, 14, 128, 80);
  uint8_t dst[8 * 2 * 16];
  int32_t x = 0;
  for (auto _ : state) {
    t.mc.mc_chroma(dst, dst + 8, 16, ref.data() + 8 * stride + 16, stride, 3 + (x & 7), 5 - (x & 3), 8, 8);
    benchmark::ClobberMemory();
    ++x;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_McChroma8x8)->Arg(0)->Arg(1)->Arg(2);

void BM_Avg16x16(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  const auto fn = t.mc.avg[qz264e::PIXEL_16x16];
  if (!Use(state, Table(0).mc.avg[qz264e::PIXEL_16x16], fn)) return;
  const std::vector<uint8_t> a = Noise(16 * 48, 15, 128, 80), b = Noise(16 * 48, 16, 128, 80);
  uint8_t dst[16 * 16];
  for (auto _ : state) {
    fn(dst, 16, a.data(), 48, b.data(), 48, 32);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Avg16x16)->Arg(0)->Arg(1)->Arg(2);

// Intra prediction: 16x16 DC in the reconstruction buffer and the 8x8
// diagonal down-left over a filtered edge.
void BM_Predict16x16DcAnd8x8Ddl(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  if (!Use(state, Table(0).predict.predict_8x8[qz264e::I_PRED_4x4_DDL], t.predict.predict_8x8[qz264e::I_PRED_4x4_DDL])) {
    return;
  }
  std::vector<uint8_t> fdec = Noise(18 * FDEC_STRIDE, 17, 128, 60);
  const std::vector<uint8_t> edge = Noise(qz264e::PRED8x8_EDGE_SIZE, 18, 128, 60);
  uint8_t* block = fdec.data() + FDEC_STRIDE + 8;
  for (auto _ : state) {
    t.predict.predict_16x16[qz264e::I_PRED_16x16_DC](block);
    t.predict.predict_8x8[qz264e::I_PRED_4x4_DDL](block, edge.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_Predict16x16DcAnd8x8Ddl)->Arg(0)->Arg(1)->Arg(2);

// Transform and quantisation of a whole macroblock's luma residual, as the
// skip probe and the inter coder run it for every macroblock.
void BM_SubDct16x16Quant(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  if (!Use(state, Table(0).quant.quant_4x4x4, t.quant.quant_4x4x4)) return;
  const std::vector<uint8_t> fenc = Noise(16 * FENC_STRIDE, 21, 128, 6);
  const std::vector<uint8_t> fdec = Noise(16 * FDEC_STRIDE, 22, 128, 6);
  uint16_t mf[16], bias[16];
  for (int32_t i = 0; i < 16; ++i) {
    mf[i] = static_cast<uint16_t>(800 + 97 * i);
    bias[i] = static_cast<uint16_t>((32768 / mf[i]) / 3);
  }
  int16_t dct[16][16];
  for (auto _ : state) {
    t.dct.sub16x16_dct(dct, fenc.data(), fdec.data());
    int32_t flags = 0;
    for (int32_t q = 0; q < 4; ++q) flags |= t.quant.quant_4x4x4(dct + 4 * q, mf, bias) << (4 * q);
    benchmark::DoNotOptimize(flags);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubDct16x16Quant)->Arg(0)->Arg(1)->Arg(2);

// The centre half-sample filter of a 16x16 partition (17 x 17 outputs).
void BM_McHv22Partition(benchmark::State& state) {
  const auto& t = Table(state.range(0));
  if (!Use(state, Table(0).mc.mc_hv22, t.mc.mc_hv22)) return;
  const int32_t stride = 64;
  const std::vector<uint8_t> src = Noise(32 * stride, 23, 128, 100);
  std::vector<uint8_t> dst(32 * stride);
  for (auto _ : state) {
    t.mc.mc_hv22(src.data() + 4 * stride + 8, stride, dst.data(), stride, 17, 17);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_McHv22Partition)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
