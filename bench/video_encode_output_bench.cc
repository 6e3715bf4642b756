// The encoded output of the encoder fed by the application: each encoded
// frame turned into the application's 64-byte record and handed to its
// encoded-output function, on the engine's encoder thread. The function
// only counts, so the figure is the hook's own cost per frame; mallocs per
// frame are reported too (they must stay 0).
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_engine_callbacks.h"

namespace {

uint64_t g_frames = 0;
int32_t CountEncoded(void*) {
  ++g_frames;
  return 0;
}

void BM_EncodedFrameToApplication(benchmark::State& state) {
  CRTCVideo* video = CRTCVideo::Create(1);
  if (video == nullptr) {
    state.SkipWithError("no video object");
    return;
  }
  video->SetFrameOutputsForTesting(nullptr, nullptr, CountEncoded);
  uint8_t payload[1200] = {};
  EncodedDataCallbackRecord record = {};
  record.pData = payload;
  record.uiLength = sizeof(payload);
  record.uiFrameType = 1;
  record.uiWidth = 1280;
  record.uiHeight = 720;
  const uint64_t user = reinterpret_cast<uintptr_t>(video);
  VideoEncodeOutputCallback(user, &record);
  {
    audio_bench::MallocScope mallocs;
    for (auto _ : state) {
      VideoEncodeOutputCallback(user, &record);
      benchmark::DoNotOptimize(g_frames);
    }
    audio_bench::ReportPerPacket(state, mallocs);
  }
  video->Release();
}
BENCHMARK(BM_EncodedFrameToApplication);

}  // namespace
