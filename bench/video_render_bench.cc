// The render path per decoded picture: a 720p picture through the incoming
// stream to its channel, plain, mirrored in software, rotated in software
// and shown to a render hook (the presentation's copy); and frame merging of four 640x360 streams into a 1920x1080
// splice frame (one round: each stream's picture scaled into its quarter,
// then the splice frame through the renderer to its stream, as the merge
// thread does 20 times a second).
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_engine/vie_frame_merge_base.h"
#include "video_engine/video_engine/vie_renderer.h"
#include "video_engine/video_render/incoming_video_stream.h"
#include "video_engine/video_render/video_render.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace {

using namespace oxe_engine;

// A channel that only takes the picture, as a drawing channel's hand-over
// does.
class TakingChannel : public VideoRenderChannel {
 public:
  int32_t RenderFrame(uint32_t, VideoFrame& frame) override {
    benchmark::DoNotOptimize(frame.Buffer());
    return 0;
  }
  int32_t RenderFrameExt(uint32_t, int32_t, VideoFrame&) override { return 0; }
  int32_t RenderPixelBufferFrame(uint32_t, PixelBufferFrame&) override { return 0; }
  int32_t RenderTextureFrame(uint32_t, const ViETextureFrame&) override { return 0; }
  int32_t DisplayImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return 0; }
  int32_t DisplayYuvImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return 0; }
  int32_t SetStartImage(const VideoFrame&) override { return 0; }
  int32_t SetDisplayMode(int32_t, int32_t) override { return 0; }
  int32_t GetFrame(uint32_t) override { return 0; }
  int32_t SetKeepLastFrame(int32_t) override { return 0; }
  int32_t InitView(void*) override { return 0; }
  int32_t start() override { return 0; }
  int32_t stop() override { return 0; }
  int32_t set_image(uint32_t, int32_t, float, float, float, float) override { return 0; }
  int32_t SetNeedRemainFrame(int32_t) override { return 0; }
};

void FillPicture(VideoFrame* frame, uint32_t width, uint32_t height) {
  uint32_t size = 0;
  CalcI420BufferSize(width, height, &size);
  frame->VerifyAndAllocate(size);
  frame->SetLength(size);
  frame->width = width;
  frame->height = height;
  frame->rawType = kRawTypeI420;
  for (uint32_t i = 0; i < size; ++i) frame->Buffer()[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
}

// A render hook that reads the picture it is shown, as an application's
// recorder would start to.
class ReadingHook : public DataHook {
 public:
  void OutputHookData(DataHookFrame& frame) override {
    benchmark::DoNotOptimize(frame.data[frame.length / 2]);
  }
};

// Argument: 0 plain, 1 software mirror, 2 software rotation by 90, 3 a
// render hook.
void BM_IncomingStream720p(benchmark::State& state) {
  TakingChannel channel;
  ReadingHook hook;
  IncomingVideoStream stream(1, 1, 0);
  stream.SetRenderCallback(&channel);
  stream.Start();
  if (state.range(0) == 1) stream.MirrorRenderStream(1, 0, 1);
  if (state.range(0) == 2) stream.SetStreamRotation(90);
  if (state.range(0) == 3) stream.SetOutputHooks(&hook, nullptr);
  VideoFrame frame;
  FillPicture(&frame, 1280, 720);
  for (auto _ : state) {
    frame.width = 1280;
    frame.height = 720;
    frame.orientation = 0;
    stream.RenderFrame(1, frame);
  }
  state.SetItemsProcessed(state.iterations());
  stream.SetOutputHooks(nullptr, nullptr);
}
BENCHMARK(BM_IncomingStream720p)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

VideoRenderChannel* BenchChannel(uint32_t) { return new TakingChannel(); }
bool BenchNoGpu() { return false; }

void BM_MergeFour360pInto1080p(benchmark::State& state) {
  RenderChannelCreators creators;
  creators.createGlesChannel = &BenchChannel;
  creators.createGpuChannel = &BenchChannel;
  creators.gpuAvailable = &BenchNoGpu;
  InstallRenderChannelCreators(&creators);
  static int window;
  VideoRender* module = CreateVideoRender(1, &window, kRenderTypeOpenGLES, 0);
  ViERenderer* renderer = new ViERenderer(0, module, nullptr);
  module->SetVieRenderer(renderer);
  renderer->SetStreamId(9);
  renderer->Init();
  renderer->StartRender();
  renderer->SetRenderFrameRate(1000);  // the bench calls faster than 20 per second
  {
    ViEFrameMergeBase::SetWindowResolution(1280, 720, 1920, 1080);
    ViEFrameMergeBase channels[4] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}};
    ViEFrameMergeBase::MergeSetUp();
    const MergePosition positions[4] = {
        {0, 0, 640, 360}, {640, 0, 640, 360}, {0, 360, 640, 360}, {640, 360, 640, 360}};
    VideoFrame pictures[4];
    for (VideoFrame& p : pictures) FillPicture(&p, 640, 360);
    VideoFrame splice;
    VideoFrame scratch;
    for (auto _ : state) {
      for (int i = 0; i < 4; ++i) channels[i].DeliverFrameEx(&pictures[i], &positions[i], 0);
      ViEFrameMergeBase::CopySpliceFrame(&splice);
      int32_t motion = -1;
      renderer->DeliverFrame(9, splice, scratch, 0, 0, &motion);
    }
    state.SetItemsProcessed(state.iterations());
  }
  DestroyVideoRender(module);
  InstallRenderChannelCreators(nullptr);
}
BENCHMARK(BM_MergeFour360pInto1080p);

// What the merge thread adds to each merged picture it hands out (one every
// 50 ms): the copy of the 1080p splice picture it delivers without the
// merge lock. The copy's buffer is kept, so nothing is allocated.
void BM_MergeThreadSpliceCopy1080p(benchmark::State& state) {
  constexpr uint32_t kBytes = 1920 * 1080 * 3 / 2;
  VideoFrame splice;
  if (splice.VerifyAndAllocate(kBytes) != 0) {
    state.SkipWithError("allocation");
    return;
  }
  std::memset(splice.Buffer(), 100, kBytes);
  splice.SetLength(kBytes);
  splice.width = 1920;
  splice.height = 1080;
  VideoFrame delivering;
  delivering.CopyFrame(splice);
  for (auto _ : state) {
    delivering.CopyFrame(splice);
    benchmark::DoNotOptimize(delivering.Buffer());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_MergeThreadSpliceCopy1080p);

}  // namespace
