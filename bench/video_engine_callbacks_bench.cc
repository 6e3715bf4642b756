// The engine's per-frame callbacks into the media layer: a decoded frame
// turned into the application's 80-byte output record and handed to the
// owner's callback, and an encoded frame handed to its up stream. The
// application callback and the up stream's input only count, so the figure
// is the callbacks' own cost per frame; mallocs per frame are reported too.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_engine_callbacks.h"

namespace {

class BenchOwner : public CRTCVideoBase {
 public:
  uint32_t IsStatisticsInspecting() override { return 0; }
  void ReleaseMsgRef() override {}
};

uint64_t g_frames = 0;
void CountFrame(uint32_t, void*) { ++g_frames; }

void BM_DecodedFrameToApplication(benchmark::State& state) {
  BenchOwner owner;
  owner.SetDecoderOutputCallback(CountFrame, 12);
  CRTCVideoDownStream track;
  track.SetOwnerForTesting(&owner);
  track.SetSsrcForTesting(0x1234);
  RtcEngineDecodedFrame frame = {{1, 2, 3, 4}};
  VideoDecoderOutputCallback(&track, nullptr, &frame);
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    VideoDecoderOutputCallback(&track, nullptr, &frame);
    benchmark::DoNotOptimize(g_frames);
  }
  audio_bench::ReportPerPacket(state, mallocs);
}
BENCHMARK(BM_DecodedFrameToApplication);

void BM_EncodedFrameToUpStream(benchmark::State& state) {
  CRTCVideoUpStream up;
  uint8_t payload[1200] = {};
  EncodedDataCallbackRecord record = {};
  record.pData = payload;
  record.uiLength = sizeof(payload);
  const uint64_t user = reinterpret_cast<uintptr_t>(&up);
  VideoEncodedFrameCallback(user, &record);
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    VideoEncodedFrameCallback(user, &record);
    benchmark::ClobberMemory();
  }
  audio_bench::ReportPerPacket(state, mallocs);
}
BENCHMARK(BM_EncodedFrameToUpStream);

}  // namespace
