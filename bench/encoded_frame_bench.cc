// The receive side's encoded-frame buffer reuse: each frame is reset, its
// packets are copied in (checked copies that grow the buffer only when a
// frame is larger than any before), and a decoder-style growth request
// follows. Also the per-call update of a codec's timing statistics. Counting
// of heap allocations starts after the first frame.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "video_engine/video_coding/codec_timing_statistics.h"
#include "video_engine/video_coding/encoded_frame.h"

namespace {

using namespace oxe_engine;

// One frame of `packets` packets of 1200 bytes, sizes varying frame to frame
// below the first (largest) frame.
void BM_EncodedFrameReuse(benchmark::State& state) {
  const int packets = static_cast<int>(state.range(0));
  std::vector<uint8_t> packet(1200, 0x5A);
  VCMEncodedFrame frame;
  uint32_t i = 0;
  audio_bench::RunPerPacket(state, "copy failed", [&] {
    frame.Reset();
    const int count = i == 0 ? packets : packets - static_cast<int>(i % 3);
    if (frame.CopyPayload(packet.data(), 1200) != 0) return false;
    for (int p = 1; p < count; ++p) {
      if (frame.AppendPayload(packet.data(), 1200) != 0) return false;
    }
    if (frame.VerifyAndAllocate(frame._length + 64) != 0) return false;
    benchmark::DoNotOptimize(frame._buffer);
    ++i;
    return true;
  });
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packets) * 1200);
}
BENCHMARK(BM_EncodedFrameReuse)->Arg(2)->Arg(20)->Arg(100);

void BM_CodecTimingUpdate(benchmark::State& state) {
  CodecTimingStatistics stats;
  stats.SetSlowThresholdMs(30);
  int64_t now = 0;
  audio_bench::RunPerPacket(state, "", [&] {
    stats.Update(now, now + 5 + (now % 7));
    now += 33;
    benchmark::DoNotOptimize(stats.WindowAverageMs());
    return true;
  });
}
BENCHMARK(BM_CodecTimingUpdate);

}  // namespace
