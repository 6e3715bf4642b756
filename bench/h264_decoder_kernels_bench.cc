// H.264 decoder kernels on their hot paths, plain against NEON (native on
// ARM, SIMDe's emulation elsewhere, where the figures show the cost of
// correctness checking, not speed) and against the x86 rows: quarter-sample
// interpolation of a 16x16 block at a half and a centre position, 8x8
// chroma interpolation, the 4x4 inverse transform with addition and the
// loop filters of macroblock edges. range(0) selects the plain (0), NEON
// (1), x86 (2: every set-up the processor has) or SSE2-only (3) table.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/neon.h"

namespace {

const QZ264D_KernelTable& Table(benchmark::State& state) {
  switch (state.range(0)) {
    case 0:
      state.SetLabel("plain");
      return qz264d::plain_kernel_table();
    case 2:
      state.SetLabel("x86");
      return qz264d::x86_kernel_table();
    case 3:
      state.SetLabel("sse2");
      return qz264d::x86_sse2_kernel_table();
    default:
      state.SetLabel(RTC_NEON_NATIVE ? "neon" : "neon (SIMDe emulation)");
      return qz264d::neon_kernel_table();
  }
}

const std::vector<int64_t> kTables = {0, 1, 2, 3};

std::vector<uint8_t> Noise(size_t n, uint32_t seed, int32_t base, int32_t spread) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> d(-spread, spread);
  std::vector<uint8_t> v(n);
  for (auto& x : v) x = static_cast<uint8_t>(base + d(rng));
  return v;
}

constexpr int32_t kStride = 96;

// range(1): the position index 4y + x (2: half sample, 10: centre, 5: a
// quarter position that averages two planes).
void BM_Qpel16(benchmark::State& state) {
  const QZ264D_KernelTable& t = Table(state);
  const auto fn = t.qpel[0][state.range(1)];
  const std::vector<uint8_t> src = Noise(static_cast<size_t>(kStride) * 48, 1, 128, 100);
  std::vector<uint8_t> dst(static_cast<size_t>(kStride) * 16);
  for (auto _ : state) {
    fn(dst.data(), src.data() + 8 * kStride + 16, kStride);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_Qpel16)->ArgsProduct({kTables, {2, 5, 10}})->ArgNames({"table", "pos"});

void BM_ChromaMc8(benchmark::State& state) {
  const QZ264D_KernelTable& t = Table(state);
  const std::vector<uint8_t> src = Noise(static_cast<size_t>(kStride) * 24, 2, 128, 100);
  std::vector<uint8_t> dst(static_cast<size_t>(kStride) * 8);
  int32_t x = 0;
  for (auto _ : state) {
    t.chroma_mc[0](dst.data(), src.data() + 4 * kStride + 8, kStride, 8, 1 + (x & 3), 7 - (x & 3));
    benchmark::ClobberMemory();
    ++x;
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ChromaMc8)->ArgsProduct({kTables})->ArgName("table");

void BM_Idct4x4Add(benchmark::State& state) {
  const QZ264D_KernelTable& t = Table(state);
  std::vector<uint8_t> dst = Noise(static_cast<size_t>(kStride) * 4, 3, 128, 60);
  int16_t coef[16], work[16];
  for (int32_t i = 0; i < 16; ++i) coef[i] = static_cast<int16_t>((i * 71) % 300 - 150);
  for (auto _ : state) {
    std::memcpy(work, coef, sizeof(work));
    t.idct4x4_add(dst.data(), work, kStride);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Idct4x4Add)->ArgsProduct({kTables})->ArgName("table");

// One vertical and one horizontal macroblock edge; range(1): 0 luma bS
// below 4, 1 chroma bS below 4, 2 luma bS 4, 3 chroma bS 4.
void BM_LoopFilterEdges(benchmark::State& state) {
  const QZ264D_KernelTable& t = Table(state);
  const int64_t kind = state.range(1);
  std::vector<uint8_t> pic = Noise(static_cast<size_t>(kStride) * 40, 4, 120, 4);
  const std::vector<uint8_t> copy = pic;
  const int8_t tc0[4] = {2, 3, 1, 4};
  uint8_t* v = pic.data() + 8 * kStride + 32;
  uint8_t* h = pic.data() + 16 * kStride + 16;
  int64_t n = 0;
  for (auto _ : state) {
    switch (kind) {
      case 0:
        t.lf_luma_vedge(v, kStride, 40, 8, tc0);
        t.lf_luma_hedge(h, kStride, 40, 8, tc0);
        break;
      case 1:
        t.lf_chroma_vedge(v, kStride, 40, 8, tc0);
        t.lf_chroma_hedge(h, kStride, 40, 8, tc0);
        break;
      case 2:
        t.lf_luma_strong_vedge(v, kStride, 40, 8);
        t.lf_luma_strong_hedge(h, kStride, 40, 8);
        break;
      default:
        t.lf_chroma_strong_vedge(v, kStride, 40, 8);
        t.lf_chroma_strong_hedge(h, kStride, 40, 8);
        break;
    }
    if ((++n & 1023) == 0) std::memcpy(pic.data(), copy.data(), pic.size());  // keep the edges unfiltered
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_LoopFilterEdges)->ArgsProduct({kTables, {0, 1, 2, 3}})->ArgNames({"table", "edge"});

}  // namespace
