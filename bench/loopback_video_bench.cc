// The example caller's work per picture: drawing a side's camera pattern
// (also the reference each shown picture is measured against), reading the
// stamp of a shown picture, and measuring a shown picture against the far
// input (also a lower layer through the scaled copy); and the PNG snapshot
// of a shown picture it writes every 2 s. Per frame of a 30 fps call each
// must take a small share of 33 ms: on the two cores of a 1280x720 call
// this work competes with the coder and the drawing.
#include <benchmark/benchmark.h>

#include <string>

#include "examples/loopback_call/video_files.h"
#include "examples/loopback_call/video_pattern.h"
#include "examples/loopback_call/video_quality.h"
#include "support/testing/temp_dir.h"

namespace {

using loopback::I420Frame;

void BM_DrawPattern(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  I420Frame f;
  uint32_t n = 0;
  for (auto _ : state) {
    loopback::DrawPatternFrame('A', n++, w, h, &f);
    benchmark::DoNotOptimize(f.data.data());
  }
}
BENCHMARK(BM_DrawPattern)->Args({640, 360})->Args({1280, 720});

void BM_ReadStamp(benchmark::State& state) {
  I420Frame f;
  loopback::DrawPatternFrame('B', 12345, 1280, 720, &f);
  uint32_t got = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(loopback::ReadFrameNumber(f, &got));
  }
}
BENCHMARK(BM_ReadStamp);

void BM_Psnr(benchmark::State& state) {
  const int32_t div = static_cast<int32_t>(state.range(0));
  I420Frame ref, shown, scratch;
  loopback::DrawPatternFrame('A', 1, 640, 360, &ref);
  I420Frame next;
  loopback::DrawPatternFrame('A', 2, 640, 360, &next);
  loopback::ScaleI420(next, 640 / div, 360 / div, &shown);
  for (auto _ : state) {
    benchmark::DoNotOptimize(loopback::PsnrI420(ref, shown, &scratch));
  }
}
// 1: the full picture; 2: a lower layer, measured through the scaled input.
BENCHMARK(BM_Psnr)->Arg(1)->Arg(2);

// A 1280x720 snapshot: the conversion to RGB and the PNG file, compressed
// for the smallest file (0) or for speed (1, what the snapshots use).
void BM_SnapshotPng720p(benchmark::State& state) {
  rtc_testing::TempDir dir("loopback_video_bench");
  const std::string path = dir.File("snapshot.png");
  I420Frame f;
  loopback::DrawPatternFrame('A', 77, 1280, 720, &f);
  std::vector<uint8_t> rgb;
  std::string error;
  for (auto _ : state) {
    loopback::I420ToRgb(f, &rgb);
    if (!loopback::WriteRgbPng(path, f.width, f.height, rgb, &error, state.range(0) == 1)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
}
BENCHMARK(BM_SnapshotPng720p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
