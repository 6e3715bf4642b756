// Cost of one line of the video network layer's log on the calling thread:
// level check, prefix (time, thread, function, line), text, ids, and the
// hand-over to the sink, with a spare line buffer reused. The sink only
// counts, so the figure is the layer's own share.
//
// BM_LmrLogStreamLine runs from 1 and 4 threads (the buffers' mutex and the
// sink lock are shared). BM_LmrLogFiltered is a line above the level, the
// common debug case on per-packet paths.
#include <atomic>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "transport/lumora/lmr_log.h"

namespace {

class CountingSink : public Lumora::VideoLogCallback {
 public:
  void OutputLog(uint32_t, const char*, uint32_t length) override {
    bytes.fetch_add(length, std::memory_order_relaxed);
  }
  std::atomic<uint64_t> bytes{0};
};

CountingSink& Sink() {
  static CountingSink* sink = [] {
    auto* s = new CountingSink();
    Lumora::SetVideoLogCallback(s);
    Lumora::SetDataConfLogCallback(s);
    Lumora::SetLogLevel(Lumora::kLmrLogInfo);
    return s;
  }();
  return *sink;
}

void BM_LmrLogStreamLine(benchmark::State& state) {
  Sink();
  uint32_t seq = 0;
  for (auto _ : state) {
    Lumora::LogPrintWithId(Lumora::kLmrLogInfo, __LINE__, "InputPacket", 3, 2, false,
                           "packet seq:%u length:%u", seq++, 1200u);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LmrLogStreamLine)->Threads(1)->Threads(4)->UseRealTime();

void BM_LmrLogFiltered(benchmark::State& state) {
  Sink();
  uint32_t seq = 0;
  for (auto _ : state) {
    Lumora::LogPrintWithId(Lumora::kLmrLogDebug, __LINE__, "InputPacket", 3, 2, false,
                           "packet seq:%u", seq++);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LmrLogFiltered);

}  // namespace
