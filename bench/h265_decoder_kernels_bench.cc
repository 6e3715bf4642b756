// The H.265 decoder object's kernels, plain against NEON (native on ARM,
// SIMDe's emulation elsewhere): the square block copies of the CTU layer
// and the border extension of a 1920x1080 luma plane.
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

}  // namespace
