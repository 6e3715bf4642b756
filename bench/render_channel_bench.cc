// A 720p I420 picture drawn through each drawing channel onto a 720p view
// in stretch mode, presented and read back: the GPU channel over the
// graphics stand-in's CPU-run GPU (synchronous on the calling thread), and
// the OpenGL ES channel on Mesa (llvmpipe without a GPU), whose draw runs
// on the render main queue and is awaited per picture. The OpenGL ES case
// reports an error and stops when EGL cannot be opened.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/graphics/gl_context.h"
#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/render_view.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_render/metal_render_channel.h"
#include "video_engine/video_render/render_channel.h"
#include "video_engine/video_render/render_main_queue.h"

namespace {

using namespace oxe_engine;

constexpr uint32_t kW = 1280;
constexpr uint32_t kH = 720;

void Fill(VideoFrame* frame) {
  std::vector<uint8_t> bytes(kW * kH * 3 / 2);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) bytes[y * kW + x] = static_cast<uint8_t>(40 + (x + y) % 160);
  }
  for (size_t i = kW * kH; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(118 + i % 20);
  frame->CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  frame->width = kW;
  frame->height = kH;
  frame->rawType = kRawTypeI420;
}

void BM_GpuChannelDraw720p(benchmark::State& state) {
  platform::graphics::GpuDeviceSetCpuBacked(true);
  platform::SerialQueue* queue = AcquireRenderMainQueue();
  {
    platform::graphics::RenderView view(kW, kH);
    MetalRenderChannel channel(1);
    channel.InitView(&view);
    channel.SetDisplayMode(0, 0);
    channel.start();
    DrainRenderMainQueue();
    VideoFrame frame;
    Fill(&frame);
    for (auto _ : state) channel.RenderFrame(1, frame);
    state.counters["presented"] = static_cast<double>(view.PresentedCount());
  }
  ReleaseRenderMainQueue(queue);
  platform::graphics::GpuDeviceSetCpuBacked(false);
}
BENCHMARK(BM_GpuChannelDraw720p)->Unit(benchmark::kMillisecond);

void BM_GlesChannelDraw720p(benchmark::State& state) {
  if (!platform::graphics::GlAvailable()) {
    state.SkipWithError(platform::graphics::GlUnavailableReason());
    return;
  }
  platform::SerialQueue* queue = AcquireRenderMainQueue();
  {
    platform::graphics::RenderView view(kW, kH);
    render_channel channel(1);
    channel.InitView(&view);
    channel.SetDisplayMode(0, 0);
    channel.start();
    DrainRenderMainQueue();
    VideoFrame frame;
    Fill(&frame);
    for (auto _ : state) {
      channel.RenderFrame(1, frame);
      DrainRenderMainQueue();
    }
    state.counters["presented"] = static_cast<double>(view.PresentedCount());
  }
  ReleaseRenderMainQueue(queue);
}
BENCHMARK(BM_GlesChannelDraw720p)->Unit(benchmark::kMillisecond);

}  // namespace
