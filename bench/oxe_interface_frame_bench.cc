// What the interface frame adds to every data-path call of the flat
// interface (decoder and capture input): the engine lock and the family's
// lock taken shared, the initialised test under them and a scan of the
// family's handle table (the decoder's 29 slots, the handle in the last
// one; the capture's 4). Target: under 2 us a call, no allocation.
#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_engine_frame.h"

namespace {

bool StartEngine() {
  static bool started = [] {
    OXE_V_INIT_PARAMS params;
    memset(&params, 0, sizeof(params));
    char pattern[] = "/tmp/oxe_frame_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    snprintf(params.szLogDirectory, sizeof(params.szLogDirectory), "%s", dir ? dir : "/tmp");
    params.eLogLevel = 1;
    return OXE_V_Engine_Init(&params) == 0;
  }();
  return started;
}

int g_bench_records[2];

void PlaceHandles() {
  int32_t count = 0;
  {
    oxe_engine::OxeApiScope scope(oxe_engine::OxeLock::kDecoder, oxe_engine::OxeHold::kExclusive);
    oxe_engine::OxeHandleTable(oxe_engine::OxeTable::kDecoder, &count)[count - 1] =
        &g_bench_records[0];
  }
  oxe_engine::OxeApiScope scope(oxe_engine::OxeLock::kCapture, oxe_engine::OxeHold::kExclusive);
  oxe_engine::OxeHandleTable(oxe_engine::OxeTable::kCapture, &count)[count - 1] =
      &g_bench_records[1];
}

void BM_FrameDecoderInput(benchmark::State& state) {
  if (!StartEngine()) {
    state.SkipWithError("engine did not start");
    return;
  }
  PlaceHandles();
  for (auto _ : state) {
    oxe_engine::OxeApiScope scope(oxe_engine::OxeLock::kDecoder, oxe_engine::OxeHold::kShared);
    benchmark::DoNotOptimize(scope.result());
    benchmark::DoNotOptimize(
        oxe_engine::OxeFindHandle(oxe_engine::OxeTable::kDecoder, &g_bench_records[0]));
  }
}
BENCHMARK(BM_FrameDecoderInput)->ThreadRange(1, 4)->UseRealTime();

void BM_FrameCaptureInput(benchmark::State& state) {
  if (!StartEngine()) {
    state.SkipWithError("engine did not start");
    return;
  }
  PlaceHandles();
  for (auto _ : state) {
    oxe_engine::OxeApiScope scope(oxe_engine::OxeLock::kCapture, oxe_engine::OxeHold::kShared);
    benchmark::DoNotOptimize(scope.result());
    benchmark::DoNotOptimize(
        oxe_engine::OxeFindHandle(oxe_engine::OxeTable::kCapture, &g_bench_records[1]));
  }
}
BENCHMARK(BM_FrameCaptureInput)->ThreadRange(1, 4)->UseRealTime();

}  // namespace
