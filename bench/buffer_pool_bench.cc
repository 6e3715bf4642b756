// Cost of the per-packet pool path: take a wrapper, hold it with two
// references (stream and pacer), give it back; and of a frame-sized burst
// that is taken whole and then returned.
#include <vector>

#include <benchmark/benchmark.h>

#include "transport/trox/buffer_pool.h"

namespace {

void BM_AcquireAddRefRelease(benchmark::State& state) {
  trox::RtpBufferPool pool;
  pool.CreateStreamLock(0);
  for (auto _ : state) {
    trox::RtpBufferWrapper* wrapper = pool.AcquireBuffer(0);
    wrapper->AddRef();
    wrapper->AddRef();
    benchmark::DoNotOptimize(wrapper->buffer);
    wrapper->Release();
    wrapper->Release();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AcquireAddRefRelease);

void BM_Burst(benchmark::State& state) {
  const int burst = static_cast<int>(state.range(0));
  trox::RtpBufferPool pool;
  pool.CreateStreamLock(0);
  std::vector<trox::RtpBufferWrapper*> held;
  held.reserve(burst);
  for (auto _ : state) {
    for (int i = 0; i < burst; ++i) {
      trox::RtpBufferWrapper* wrapper = pool.AcquireBuffer(0);
      wrapper->AddRef();
      held.push_back(wrapper);
    }
    for (trox::RtpBufferWrapper* wrapper : held) {
      wrapper->Release();
    }
    held.clear();
  }
  state.SetItemsProcessed(state.iterations() * burst);
}
// 100 packets fits the initial pool; 800 makes it grow once and then reuse.
BENCHMARK(BM_Burst)->Arg(100)->Arg(800);

}  // namespace
