// memcpy_s against memcpy at packet-header, small-record and MTU sizes: the
// bounds checks must cost next to nothing on the successful path. Also
// memset_s against memset, and strcpy_s (whose texts of up to 32 bytes are
// copied without the general block copy) against strcpy.
#include <cstring>
#include <string>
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

void BM_memset(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<unsigned char> dst(n);
  for (auto _ : state) {
    std::memset(dst.data(), 0, n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_memset_s(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<unsigned char> dst(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(memset_s(dst.data(), dst.size(), 0, n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// Text of range(0) characters into a 260-byte path buffer.
void BM_strcpy(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'p');
  char dst[260];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strcpy(dst, text.c_str()));
    benchmark::ClobberMemory();
  }
}

void BM_strcpy_s(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'p');
  char dst[260];
  for (auto _ : state) {
    benchmark::DoNotOptimize(strcpy_s(dst, sizeof dst, text.c_str()));
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_memcpy)->Arg(16)->Arg(64)->Arg(1500);
BENCHMARK(BM_memcpy_s)->Arg(16)->Arg(64)->Arg(1500);
BENCHMARK(BM_memset)->Arg(16)->Arg(1500);
BENCHMARK(BM_memset_s)->Arg(16)->Arg(1500);
BENCHMARK(BM_strcpy)->Arg(15)->Arg(31)->Arg(200);
BENCHMARK(BM_strcpy_s)->Arg(15)->Arg(31)->Arg(200);
