// The engine's per-frame picture copies at 1280x720 I420: a captured picture
// packed from strided planes into a frame, a deep frame copy (the encoder's
// staging and the render stream's start and timeout images), and the buffer
// exchange the decode channel uses to hand pictures on. Buffers are warm, so
// every iteration runs without allocating.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "video_engine/system/video_frame.h"

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kPictureBytes = kWidth * kHeight * 3 / 2;

void BM_CopyFromI420Planes(benchmark::State& state) {
  // Camera-style planes with padded rows.
  const int32_t stride = kWidth + 64;
  std::vector<uint8_t> y(stride * kHeight, 16), u(stride / 2 * kHeight / 2, 128),
      v(stride / 2 * kHeight / 2, 128);
  oxe_engine::VideoFrame frame;
  for (auto _ : state) {
    if (frame.CopyFromI420Planes(kWidth, kHeight, y.data(), stride, u.data(), stride / 2,
                                 v.data(), stride / 2) != 0) {
      state.SkipWithError("copy");
      break;
    }
    benchmark::DoNotOptimize(frame.Buffer());
  }
  state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_CopyFromI420Planes);

void BM_CopyFrame(benchmark::State& state) {
  std::vector<uint8_t> picture(kPictureBytes, 77);
  oxe_engine::VideoFrame source;
  oxe_engine::VideoFrame copy;
  if (source.CopyBuffer(picture.data(), kPictureBytes) != 0) {
    state.SkipWithError("source");
    return;
  }
  source.width = kWidth;
  source.height = kHeight;
  for (auto _ : state) {
    if (copy.CopyFrame(source) != 0) {
      state.SkipWithError("copy");
      break;
    }
    benchmark::DoNotOptimize(copy.Buffer());
  }
  state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_CopyFrame);

void BM_SwapFrame(benchmark::State& state) {
  oxe_engine::VideoFrame pending;
  oxe_engine::VideoFrame last;
  if (pending.VerifyAndAllocate(kPictureBytes) != 0 || last.VerifyAndAllocate(kPictureBytes) != 0) {
    state.SkipWithError("allocate");
    return;
  }
  for (auto _ : state) {
    pending.SwapFrame(last);
    benchmark::DoNotOptimize(pending.Buffer());
  }
}
BENCHMARK(BM_SwapFrame);

}  // namespace
