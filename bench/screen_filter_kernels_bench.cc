// The screen encoder's deblocking and SAO kernels, plain against NEON, per
// slot over one 64x64 luma CTU (32x32 for chroma deblocking): every inner
// 8-sample edge of the CTU in one direction, SAO band and edge offsets
// applied to the whole CTU, and the statistics the SAO decision gathers;
// and the in-loop filters of a 1080p picture run through either table row.
// range(0) selects the plain (0) or the NEON (1) kernel, for the SAO kernels
// also the x86 row (2, SSE2 edge classes); the NEON luma and
// chroma vertical-edge kernels are reached directly, as no table row holds
// them. Off ARM the NEON kernels run through SIMDe's emulation: those
// figures show correctness cost, not speed.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/kernels/neon/deblock_neon.h"
#include "codecs/screen_encoder/kernels/neon/sao_neon.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "codecs/screen_encoder/testing/filter_picture.h"
#include "support/simd/cpu_features.h"
#include "support/simd/neon.h"

namespace {

using namespace qze;

constexpr int32_t kCtu = 64;
constexpr int32_t kMargin = 8;
constexpr int32_t kStride = kCtu + 2 * kMargin;

void Label(benchmark::State& state) {
  if (state.range(0) == 0) {
    state.SetLabel("plain");
  } else if (state.range(0) == kKernelX86) {
    state.SetLabel(RTC_SIMD_X86 ? "x86" : "x86 row (plain here)");
  } else {
    state.SetLabel(RTC_NEON_NATIVE ? "neon" : "neon (SIMDe emulation)");
  }
}

// A CTU with its margin: flat 8x8 blocks of different levels with small
// noise, so that edges show steps for the deblocking and every edge class
// occurs for SAO.
std::vector<uint8_t> Blocks(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> level(40, 215), noise(-2, 2);
  std::vector<int32_t> levels(static_cast<size_t>((kStride / 8 + 1) * (kStride / 8 + 1)));
  for (int32_t& l : levels) l = level(rng);
  std::vector<uint8_t> v(static_cast<size_t>(kStride) * kStride);
  for (int32_t y = 0; y < kStride; ++y) {
    for (int32_t x = 0; x < kStride; ++x) {
      v[static_cast<size_t>(y) * kStride + x] =
          static_cast<uint8_t>(levels[static_cast<size_t>((y / 8) * (kStride / 8 + 1) + x / 8)] + noise(rng));
    }
  }
  return v;
}

uint8_t* Origin(std::vector<uint8_t>& v) { return v.data() + kMargin * kStride + kMargin; }

// Arguments: row, direction (0 vertical edges, 1 horizontal).
void BM_DeblockLuma(benchmark::State& state) {
  Label(state);
  const bool neon = state.range(0) != 0;
  const int32_t dir = static_cast<int32_t>(state.range(1));
  const DeblockLumaFn fn = dir == 0 ? (neon ? DeblockingFilterLumaVer8x8NeonAArch64 : DeblockingFilterLumaVer8x8)
                                    : (neon ? DeblockingFilterLumaHor8x8NeonAArch64 : DeblockingFilterLumaHor8x8);
  const std::vector<uint8_t> pristine = Blocks(1);
  std::vector<uint8_t> work = pristine;
  const uint32_t beta[2] = {38, 38};
  const int32_t tc[2] = {3, 3};
  const int32_t keep[2] = {0, 0};
  for (auto _ : state) {
    std::memcpy(work.data(), pristine.data(), work.size());
    uint8_t* o = Origin(work);
    for (int32_t e = 8; e < kCtu; e += 8) {
      for (int32_t s = 0; s < kCtu; s += 8) {
        fn(dir == 0 ? o + s * kStride + e : o + e * kStride + s, kStride, beta, tc, keep, keep);
      }
    }
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * 7 * 8);  // 8-line edge segments
}
BENCHMARK(BM_DeblockLuma)->ArgsProduct({{0, 1}, {0, 1}});

// Arguments: row, direction; the 32x32 chroma block of the CTU.
void BM_DeblockChroma(benchmark::State& state) {
  Label(state);
  const bool neon = state.range(0) != 0;
  const int32_t dir = static_cast<int32_t>(state.range(1));
  const DeblockChromaFn fn = dir == 0
                                 ? (neon ? DeblockingFilterChromaVer4x4NeonAArch64 : DeblockingFilterChromaVer4x4)
                                 : g_wrapDeblockingFilterChromaKernel[neon ? 1 : 0][1];
  const std::vector<uint8_t> pristine = Blocks(2);
  std::vector<uint8_t> work = pristine;
  for (auto _ : state) {
    std::memcpy(work.data(), pristine.data(), work.size());
    uint8_t* o = Origin(work);
    for (int32_t e = 8; e < kCtu / 2; e += 8) {
      for (int32_t s = 0; s < kCtu / 2; s += 4) {
        fn(dir == 0 ? o + s * kStride + e : o + e * kStride + s, kStride, 4, 1, 1);
      }
    }
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * 3 * 8);  // 4-line edge segments
}
BENCHMARK(BM_DeblockChroma)->ArgsProduct({{0, 1}, {0, 1}});

// Arguments: row, type (0..3 edge classes, 4 band), applied to a 64x64 CTU.
void BM_SaoApply(benchmark::State& state) {
  Label(state);
  const int32_t row = static_cast<int32_t>(state.range(0));
  const int32_t type = static_cast<int32_t>(state.range(1));
  const SaoEdgeOffsetFn edge[4] = {g_wrapSAOEdgeOffset0Kernel[row][0], g_wrapSAOEdgeOffset90Kernel[row][0],
                                   g_wrapSAOEdgeOffset135Kernel[row][0], g_wrapSAOEdgeOffset45Kernel[row][0]};
  std::vector<uint8_t> src = Blocks(3);
  std::vector<uint8_t> dst = src;
  const int8_t edgeTable[5] = {3, 1, 0, -1, -3};
  int8_t bands[32] = {};
  bands[10] = 2;
  bands[11] = -1;
  bands[12] = 3;
  bands[13] = -2;
  for (auto _ : state) {
    if (type == 4) {
      g_wrapSAOBandOffsetKernel[row][0](Origin(dst), kStride, bands, kCtu, kCtu);
    } else {
      edge[type](Origin(src), kStride, Origin(dst), kStride, edgeTable, kCtu, kCtu);
    }
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kCtu * kCtu);
}
BENCHMARK(BM_SaoApply)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}});

// Arguments: row, type (0..3 edge classes, 4 band): the statistics of one
// 64x64 CTU, as the SAO decision gathers them.
void BM_SaoStatistics(benchmark::State& state) {
  Label(state);
  const int32_t row = static_cast<int32_t>(state.range(0));
  const int32_t type = static_cast<int32_t>(state.range(1));
  const StatSaoEdgeFn edge[4] = {g_wrapStatSaoEdge0Kernel[row][0], g_wrapStatSaoEdge90Kernel[row][0],
                                 g_wrapStatSaoEdge135Kernel[row][0], g_wrapStatSaoEdge45Kernel[row][0]};
  std::vector<uint8_t> rec = Blocks(4);
  std::vector<uint8_t> org = Blocks(5);
  std::vector<int16_t> diff(static_cast<size_t>(kCtu) * kCtu);
  for (int32_t y = 0; y < kCtu; ++y) {
    for (int32_t x = 0; x < kCtu; ++x) {
      diff[static_cast<size_t>(y) * kCtu + x] =
          static_cast<int16_t>(Origin(org)[y * kStride + x] - Origin(rec)[y * kStride + x]);
    }
  }
  int32_t sums[33];
  uint16_t counts[33];
  for (auto _ : state) {
    std::memset(sums, 0, sizeof(sums));
    std::memset(counts, 0, sizeof(counts));
    if (type == 4) {
      g_wrapStatSaoBandKernel[row][0](diff.data(), kCtu, Origin(rec), kStride, sums, counts, kCtu, kCtu);
    } else {
      edge[type](Origin(org), kStride, Origin(rec), kStride, sums, counts, kCtu, kCtu);
    }
    benchmark::DoNotOptimize(sums);
    benchmark::DoNotOptimize(counts);
  }
  state.SetItemsProcessed(state.iterations() * kCtu * kCtu);
}
BENCHMARK(BM_SaoStatistics)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}});

// Arguments: row, CU size. Deblocking, SAO decision and SAO filtering of a
// 1920x1080 desktop picture with the process's kernel row set to the
// argument; "fps" is pictures per second on one row thread.
void BM_LoopFilters1080p(benchmark::State& state) {
  Label(state);
  const uint32_t saved = QZE_GetKernelType();
  QZE_ForceVectorRowForTesting(state.range(0) != 0);
  QZE_InitKernelType(state.range(0) == 0 ? 1u : 0u);
  qze_testing::FilterPicture::Options o;
  o.width = 1920;
  o.height = 1080;
  o.cuSize = static_cast<int32_t>(state.range(1));
  o.qp = 32;
  qze_testing::FilterPicture pic(o);
  for (auto _ : state) {
    pic.FilterPictureOnce();
    benchmark::DoNotOptimize(pic.saoParams().data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  QZE_ForceVectorRowForTesting(saved != 0);
  QZE_InitKernelType(saved == 0 ? 1u : 0u);
}
BENCHMARK(BM_LoopFilters1080p)->ArgsProduct({{0, 1}, {8, 16}})->Unit(benchmark::kMillisecond);

}  // namespace
