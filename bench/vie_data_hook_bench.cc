// The engine's hooks into the application, per frame: a frame handed to the
// application's data-hook function as its 64-byte record (read under the
// hook's lock, called with it released and marked on the hook's call gate),
// and one status event through a hook slot. The application's function only
// counts, so the figures are the hooks' own cost; mallocs per call are
// reported and must stay 0.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/vie_callback_impl.h"

namespace {

uint64_t g_hooked = 0;
void CountHook(void*, int32_t, void*) { ++g_hooked; }

void BM_DataHookFrame(benchmark::State& state) {
  int handle = 0;
  oxe_engine::DataHookImpl hook(&handle, &CountHook, 1, nullptr);
  static uint8_t picture[640 * 360 * 3 / 2] = {};
  oxe_engine::DataHookFrame frame;
  frame.width = 640;
  frame.height = 360;
  frame.data = picture;
  frame.size = sizeof(picture);
  frame.length = sizeof(picture);
  hook.OutputHookData(frame);
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    hook.OutputHookData(frame);
    benchmark::DoNotOptimize(g_hooked);
  }
  audio_bench::ReportPerPacket(state, mallocs);
}
BENCHMARK(BM_DataHookFrame);

void BM_HookSlotEvent(benchmark::State& state) {
  oxe_engine::ViEHookSlot slot(nullptr, &CountHook);
  int32_t status = 1;
  slot.Call(1, &status);
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    slot.Call(1, &status);
    benchmark::DoNotOptimize(g_hooked);
  }
  audio_bench::ReportPerPacket(state, mallocs);
}
BENCHMARK(BM_HookSlotEvent);

}  // namespace
