// memcpy_s against memcpy at packet-header, small-record and MTU sizes: the
// bounds checks must cost next to nothing on the successful path.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/securec/securec.h"

namespace {

void BM_memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<unsigned char> src(n, 0x5A), dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_memcpy_s(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<unsigned char> src(n, 0x5A), dst(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(memcpy_s(dst.data(), dst.size(), src.data(), n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

}  // namespace

BENCHMARK(BM_memcpy)->Arg(16)->Arg(64)->Arg(1500);
BENCHMARK(BM_memcpy_s)->Arg(16)->Arg(64)->Arg(1500);
