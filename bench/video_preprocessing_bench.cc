// Capture-side and encoder-side preprocessing of one 1280x720 I420 frame:
// the resizer and the spatial resampler to 640x360 (and to 640x480, a
// ratio libyuv's box filter scales row by row), the frame preprocessor
// with and without the mirror, the luma statistics and the deflicker on a
// flickering stream (correction every frame). Each must stay far inside
// the 33 ms of a 720p30 frame; together they aim at under 5 ms on one
// core. Every benchmark also reports the heap allocations per frame after
// the first (malloc counted, libyuv's included).
#include <cstdint>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "platform/os/step_clock.h"
#include "video_engine/common_video/resize.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_processing/frame_preprocessor.h"
#include "video_engine/video_processing/video_processing_module.h"

namespace {

using namespace oxe_engine;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

// A camera-like picture: gradients and texture, luma offset by `light`.
void CameraFrame(VideoFrame& frame, int light, uint32_t index) {
  if (frame.VerifyAndAllocate(kWidth * kHeight * 3 / 2) != 0) return;
  uint8_t* p = frame.Buffer();
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const int v = 40 + static_cast<int>((x + index * 3) % 160) / 2 + static_cast<int>(y / 8) + light +
                    static_cast<int>(((x * 7) ^ (y * 13)) & 15);
      p[y * kWidth + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  for (uint32_t i = kWidth * kHeight; i < kWidth * kHeight * 3 / 2; ++i) {
    p[i] = static_cast<uint8_t>(110 + (i % 40));
  }
  frame.SetLength(kWidth * kHeight * 3 / 2);
  frame.width = kWidth;
  frame.height = kHeight;
  frame.rawType = kRawTypeI420;
}

// Runs `per_frame` once per iteration and reports frames and the mallocs
// per frame after the first.
template <class PerFrame>
void RunFrames(benchmark::State& state, const char* error, PerFrame per_frame) {
  std::optional<audio_bench::MallocScope> mallocs;
  for ([[maybe_unused]] auto _ : state) {
    if (!per_frame()) {
      state.SkipWithError(error);
      return;
    }
    if (!mallocs) mallocs.emplace();
  }
  state.SetItemsProcessed(state.iterations());
  if (mallocs && audio_bench::Counting()) {
    state.counters["mallocs_per_frame"] =
        static_cast<double>(mallocs->Count()) / static_cast<double>(state.iterations());
  }
}

void BM_ResizerZoom(benchmark::State& state) {
  const int32_t dw = static_cast<int32_t>(state.range(0));
  const int32_t dh = static_cast<int32_t>(state.range(1));
  VideoFrame in;
  CameraFrame(in, 0, 0);
  VideoFrame out;
  out.VerifyAndAllocate(static_cast<uint32_t>(dw * dh * 3 / 2));
  int32_t length = 0;
  std::vector<uint8_t> memory;
  void* handle = nullptr;
  if (RESIZE_QuerryMem(4, kWidth, kHeight, kWidth, dw, dh, dw, &length, 0) != kResizeOk) {
    state.SkipWithError("query");
    return;
  }
  memory.resize(static_cast<size_t>(length));
  if (RESIZE_Create(&handle, 0, 4, kWidth, kHeight, kWidth, dw, dh, dw, memory.data(), length,
                    nullptr, 0) != kResizeOk) {
    state.SkipWithError("create");
    return;
  }
  uint8_t* src[3] = {in.Buffer(), in.Buffer() + kWidth * kHeight,
                     in.Buffer() + kWidth * kHeight * 5 / 4};
  uint8_t* dst[3] = {out.Buffer(), out.Buffer() + dw * dh, out.Buffer() + dw * dh * 5 / 4};
  RunFrames(state, "zoom", [&] { return RESIZE_Zoom(handle, src, dst, 0) == kResizeOk; });
}
BENCHMARK(BM_ResizerZoom)->Args({640, 360})->Args({640, 480});

void BM_SpatialResampler(benchmark::State& state) {
  VPMSimpleSpatialResampler resampler;
  resampler.SetResampleMode(static_cast<int32_t>(state.range(2)));
  resampler.SetTargetFrameSize(static_cast<uint32_t>(state.range(0)),
                               static_cast<uint32_t>(state.range(1)));
  VideoFrame in;
  CameraFrame(in, 0, 0);
  VideoFrame out;
  RunFrames(state, "resample", [&] { return resampler.ResampleFrame(in, out, 1) == 0; });
}
// Resizer path to 640x360 and 640x480; fixed-factor path (fit and halve).
BENCHMARK(BM_SpatialResampler)->Args({640, 360, 2})->Args({640, 480, 2})->Args({640, 360, 0});

void BM_FramePreprocessor(benchmark::State& state) {
  VPMFramePreprocessor preprocessor;
  // Frames arrive at the camera's 30 a second on a virtual clock, so the
  // decimator keeps every one and each iteration scales a frame.
  platform::os::ManualClock clock(1000000000);
  preprocessor.SetClock(&clock);
  preprocessor.SetTargetResolution(640, 360, 30, nullptr);
  preprocessor.EnableMirrorLeftRight(static_cast<int32_t>(state.range(0)));
  VideoFrame in;
  CameraFrame(in, 0, 0);
  RunFrames(state, "preprocess", [&] {
    VideoFrame* out = nullptr;
    clock.AdvanceMs(33);
    return preprocessor.PreprocessFrame(&in, &out, 1) == 0 && out != nullptr;
  });
}
BENCHMARK(BM_FramePreprocessor)->Arg(0)->Arg(1);

void BM_FrameStats(benchmark::State& state) {
  VideoFrame in;
  CameraFrame(in, 0, 0);
  FrameStats stats;
  RunFrames(state, "stats", [&] { return VideoProcessingModule::GetFrameStats(&stats, in) == 0; });
}
BENCHMARK(BM_FrameStats);

// 100 Hz light at 30 frames per second flickers at 10 Hz in the picture:
// bright, dark, middle, bright ... The deflicker detects it after its
// window fills and then corrects every frame.
void BM_Deflicker(benchmark::State& state) {
  VideoProcessingModule* module = VideoProcessingModule::Create(1, 1, 0);
  ProcessParams params = {};
  params.flags = kProcessDeflickering;
  params.deflickeringEnable = 1;
  module->SetProcessParams(&params);
  const int lights[3] = {0, 17, -17};
  std::vector<VideoFrame> frames(3);
  for (int i = 0; i < 3; ++i) CameraFrame(frames[i], lights[i], 0);
  VideoFrame work;
  FrameStats stats;
  uint32_t index = 0;
  auto one = [&] {
    work.CopyFrame(frames[index % 3]);
    work.timeStamp = index * 3000;
    ++index;
    return VideoProcessingModule::GetFrameStats(&stats, work) == 0 &&
           module->DeflickerFrame(work, &stats) == 0;
  };
  for (int i = 0; i < 40; ++i) one();  // fill the detection window
  RunFrames(state, "deflicker", one);
  VideoProcessingModule::Destroy(&module);
}
BENCHMARK(BM_Deflicker);

}  // namespace
