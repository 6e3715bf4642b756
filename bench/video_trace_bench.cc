// The engine's trace call, on every engine path: the cost of a message the
// configured level filters out (one comparison before any formatting) and of
// one that is formatted with its header and copied into a bank slot. The
// written case hands the bank to a counting line callback every 500 lines,
// as the writer thread would, so the figure includes delivery. Mallocs per
// call are reported and must stay 0 after warm-up.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"

namespace {

class CountingSink : public oxe_engine::TraceCallback {
 public:
  void Print(int, int, char*, int length, bool) override { bytes += length; }
  uint64_t bytes = 0;
};

void BM_TraceFilteredOut(benchmark::State& state) {
  oxe_engine::Trace::SetLevel(1);
  const int id = oxe_engine::ViETraceId(1, 3);
  OXEV_TRACE(4, oxe_engine::kTraceInfo, id, "warm %d", 0);
  audio_bench::MallocScope mallocs;
  int frame = 0;
  for (auto _ : state) {
    OXEV_TRACE(4, oxe_engine::kTraceInfo, id, "frame %d ts %u", ++frame,
               90000u);
    benchmark::ClobberMemory();
  }
  audio_bench::ReportPerPacket(state, mallocs);
  oxe_engine::Trace::SetLevel(0);
}
BENCHMARK(BM_TraceFilteredOut);

void BM_TraceWritten(benchmark::State& state) {
  CountingSink sink;
  oxe_engine::TraceImpl* trace = oxe_engine::TraceImpl::Instance();
  oxe_engine::Trace::SetTraceCallback(&sink);
  oxe_engine::Trace::SetLevel(4);
  const int id = oxe_engine::ViETraceId(1, 3);
  OXEV_TRACE(4, oxe_engine::kTraceInfo, id, "warm %d", 0);
  trace->DeliverPending();
  audio_bench::MallocScope mallocs;
  int frame = 0;
  for (auto _ : state) {
    OXEV_TRACE(4, oxe_engine::kTraceInfo, id,
               "frame %d ts %u size %dx%d type %s", ++frame, 90000u, 1280,
               720, "delta");
    if (frame % 500 == 0) trace->DeliverPending();
  }
  audio_bench::ReportPerPacket(state, mallocs);
  trace->DeliverPending();
  oxe_engine::Trace::SetTraceCallback(nullptr);
  oxe_engine::Trace::SetLevel(0);
  benchmark::DoNotOptimize(sink.bytes);
}
BENCHMARK(BM_TraceWritten);

}  // namespace
