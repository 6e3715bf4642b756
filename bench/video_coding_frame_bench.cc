// The video coding module's per-frame bookkeeping: the frame dropper's
// fill, leak and decision on the send side, the time-stamp ring and the
// decoder statistics on the receive side, the quality-mode buffer, and the
// resolution selector per bit-rate update. Virtual time; counting of heap
// allocations starts after the first frame.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "platform/os/step_clock.h"
#include "video_engine/video_coding/decode_statistics.h"
#include "video_engine/video_coding/exp_filter.h"
#include "video_engine/video_coding/frame_dropper.h"
#include "video_engine/video_coding/qm_select.h"
#include "video_engine/video_coding/select_resolution.h"
#include "video_engine/video_coding/timestamp_ring.h"

namespace {

using namespace oxe_engine;

// One sent frame: encoded size into the bucket, one interval out, decision.
void BM_FrameDropperPerFrame(benchmark::State& state) {
  VCMFrameDropper dropper;
  dropper.SetRates(800.0f, 30.0f);
  for (int w = 0; w < 100; ++w) {  // warm-up: the dropping branch's first trace line
    dropper.Fill(20000u, true);
    dropper.Leak(30);
    dropper.DropFrame();
  }
  uint32_t i = 0;
  audio_bench::RunPerPacket(state, "", [&] {
    const bool key = (i % 300) == 0;
    dropper.Fill(key ? 30000u : 3000u + (i * 7919u) % 2000u, !key);
    dropper.Leak(30);
    benchmark::DoNotOptimize(dropper.DropFrame());
    ++i;
    return true;
  });
}
BENCHMARK(BM_FrameDropperPerFrame);

void BM_ExpFilterApply(benchmark::State& state) {
  VCMExpFilter filter(0.9f, 1000.0f);
  float sample = 1.0f;
  audio_bench::RunPerPacket(state, "", [&] {
    benchmark::DoNotOptimize(filter.Apply(2.0f, sample));
    sample += 0.5f;
    if (sample > 900.0f) sample = 1.0f;
    return true;
  });
}
BENCHMARK(BM_ExpFilterApply);

// One received frame: its timing record into the ring before the decode and
// out again with the picture, then the statistics of a successful decode
// and the check that runs before every decode.
void BM_DecodePathPerFrame(benchmark::State& state) {
  platform::os::ManualClock clock(1700000000000000);
  VCMTimestampRing ring(15);
  VCMDecodeStatistics stats(1, &clock);
  stats.SetCalculateFreezeTimeFlag(1);
  int record = 0;
  uint32_t ts = 0;
  uint32_t n = 0;
  audio_bench::RunPerPacket(state, "", [&] {
    stats.PeriodCheckFreezeTimeStatInfo();
    ts += 3000;
    ring.Add(ts, &record);
    clock.AdvanceMs((n % 100) == 99 ? 400 : 33);  // a little freeze now and then
    benchmark::DoNotOptimize(ring.Pop(ts));
    VCMDecodedFrameFacts f;
    f.timestamp = ts;
    f.lengthBytes = 4000;
    f.sizeBytes = 4000;
    f.keyFrame = (n % 300) == 0;
    f.codecType = 1;
    f.decodedWidth = 1280;
    f.decodedHeight = 720;
    stats.OnDecodeSucceeded(f);
    if ((n % 30) == 29) stats.UpdateFrameRateStatistics();
    if ((n % 1000) == 999) {
      char list[VCMDecodeStatistics::kListSize];
      stats.GetFreezeFrameList(list, sizeof(list));  // keep the list from filling
    }
    ++n;
    return true;
  });
}
BENCHMARK(BM_DecodePathPerFrame);

void BM_QmUpdateEncodedSize(benchmark::State& state) {
  platform::os::ManualClock clock(1000000);
  VCMQmResolution qm(&clock);
  qm.Initialize(1280, 720, 0, 0, 1500.0f, 30.0f);
  uint32_t i = 0;
  audio_bench::RunPerPacket(state, "", [&] {
    qm.UpdateEncodedSize(6000u + (i++ * 7919u) % 2000u);
    return true;
  });
}
BENCHMARK(BM_QmUpdateEncodedSize);

// One bit-rate update through an 11-row table, alternating rates so rows
// change.
void BM_SelectResolutionPerUpdate(benchmark::State& state) {
  platform::os::ManualClock clock(1700000000000000);
  SelectResolution selector(&clock);
  VideoScopeTable t;
  t.rows = VideoScopeTable::kMaxRows;
  for (uint32_t r = 0; r < t.rows; ++r) {
    t.width[r] = 160 * (r + 1);
    t.height[r] = 90 * (r + 1);
    t.minFrameRate[r] = 10;
    t.maxFrameRate[r] = 30;
    t.minBitRate[r] = 150 * (r + 1);
    t.maxBitRate[r] = 400 * (r + 1);
  }
  selector.SetMaxResolution(1920, 1080);
  selector.SetScopeTable(t, 1);
  uint32_t i = 0;
  audio_bench::RunPerPacket(state, "", [&] {
    uint32_t b = 200 + (i++ * 331u) % 4000u, w, h, f;
    clock.AdvanceMs(1000);
    benchmark::DoNotOptimize(selector.GetResolution(&b, &w, &h, &f, 0));
    return true;
  });
}
BENCHMARK(BM_SelectResolutionPerUpdate);

}  // namespace
