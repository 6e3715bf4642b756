// One decoded 1280x720 I420 picture through a render path's frame queue:
// copied into a spare frame, taken as the oldest waiting frame and handed
// back, as the per-stream render buffer does for every picture. The spare
// frames are warm, so the round trip allocates nothing.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/render_frame_queue.h"

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kPictureBytes = kWidth * kHeight * 3 / 2;

void BM_RenderQueueRoundTrip(benchmark::State& state) {
  std::vector<uint8_t> picture(kPictureBytes, 90);
  oxe_engine::VideoFrame decoded;
  if (decoded.CopyBuffer(picture.data(), kPictureBytes) != 0) {
    state.SkipWithError("picture");
    return;
  }
  decoded.width = kWidth;
  decoded.height = kHeight;
  oxe_engine::RenderFrameQueue queue;
  for (auto _ : state) {
    if (queue.InsertFrame(decoded) != 0) {
      state.SkipWithError("insert");
      break;
    }
    oxe_engine::VideoFrame* frame = queue.FrameToRender();
    if (frame == nullptr) {
      state.SkipWithError("take");
      break;
    }
    benchmark::DoNotOptimize(frame->Buffer());
    queue.ReturnFrame(frame);
  }
  state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_RenderQueueRoundTrip);

}  // namespace
