// Cost of one DoLog record on the calling thread: module lookup, level check,
// line formatting into a pooled buffer and queueing. The file is written on
// the writer thread and is not part of the figure.
//
// BM_DoLog runs from 1 and 8 threads. The writer drains the queue between
// timed batches so that the queue limit (records beyond 40,000 waiting are
// dropped) does not turn the measurement into one of the drop path.
// BM_DoLogFiltered measures a level-filtered record, the common debug case.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "support/commonlib/loghelper/log_assister.h"

namespace {

const char kModule[] = "bench_log";

std::string SetUpModule() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/log_bench_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    const std::string file = std::string(dir != nullptr ? dir : "/tmp") + "/bench_log.txt";
    UnInitLog(kModule);
    InitLog(kModule, file.c_str(), 2048, 1, 2);
    return file;
  }();
  return path;
}

constexpr int kBatch = 2000;

void BM_DoLog(benchmark::State& state) {
  SetUpModule();
  int64_t records = 0;
  int i = 0;
  for (auto _ : state) {
    DoLog(kModule, 2, 0, __FUNCTION__, __FILE__, __LINE__, "record %d of thread %d, value %s", i,
          state.thread_index(), "abcdef");
    ++records;
    if (++i == kBatch) {
      i = 0;
      state.PauseTiming();
      (void)LogFlushForTest(10000);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_DoLog)->Threads(1)->Threads(8)->UseRealTime();

void BM_DoLogFiltered(benchmark::State& state) {
  SetUpModule();
  for (auto _ : state) {
    DoLog(kModule, 3, 0, __FUNCTION__, __FILE__, __LINE__, "debug %d", 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoLogFiltered)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
