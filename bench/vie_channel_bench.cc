// The decode channel's per-picture path at 720p: a decoded picture handed
// over by the coding module (FrameToRender) and one delivery pass of
// "DeliverToRender" to a render sink, plain and with the decoded-picture
// hook (the application's decoder output hook), the RGBA or the BGRA hook
// registered. The plain path exchanges buffers (three rotate, nothing is
// copied); allocs_per_picture counts heap allocations after the first
// pictures.
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_engine/vie_frame_records.h"

namespace {

using namespace oxe_engine;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kPictureBytes = kWidth * kHeight * 3 / 2;

// The deliver event of a pass run by the benchmark itself.
class BenchEvent : public EventWrapper {
 public:
  bool Set() override {
    signalled_ = true;
    return true;
  }
  bool Reset() override {
    signalled_ = false;
    return true;
  }
  EventTypeWrapper Wait(unsigned long) override {
    const bool was = signalled_;
    signalled_ = false;
    return was ? kEventSignaled : kEventTimeout;
  }
  bool StartTimer(bool, unsigned long) override { return false; }
  bool StopTimer() override { return true; }

 private:
  bool signalled_ = false;
};

class Sink : public ViEFrameCallback {
 public:
  void DeliverFrame(int32_t, VideoFrame& frame, VideoFrame&, int32_t, int32_t, int32_t*) override {
    sum += frame.Buffer()[frame.Length() / 2];
    ++pictures;
  }
  void DeliverTextureFrame(int32_t, const ViETextureFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverPixelBufferFrame(int32_t, PixelBufferFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverCodedFrame(int32_t, const ViECodedFrame&, int32_t, int32_t) override {}
  void DelayChanged(int32_t, int32_t) override {}
  int32_t GetObserverValue(int32_t* value) override {
    *value = 0;
    return 0;
  }
  int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
  void ProviderDestroyed(int32_t) override {}
  uint64_t sum = 0;
  uint64_t pictures = 0;
};

class Hook : public DataHook {
 public:
  void OutputHookData(DataHookFrame& frame) override { sum += frame.data[frame.length / 2]; }
  uint64_t sum = 0;
};

// 0 plain, 1 RGBA hook, 2 BGRA hook, 3 decoded-picture hook.
void BM_DecodeChannel720pToRenderSink(benchmark::State& state) {
  ViEChannelOptions options;
  options.deliverEvent = new BenchEvent();
  options.manualDelivery = true;
  ViEChannel channel(1, 1, 1, nullptr, kViEChannelDecoder, 0, options);
  if (channel.Init() != 0) {
    state.SkipWithError("init");
    return;
  }
  Sink sink;
  Hook hook;
  channel.RegisterFrameCallback(1, &sink);
  if (state.range(0) == 1) channel.RegisterDecodedDataRgbaHook(&hook);
  if (state.range(0) == 2) channel.RegisterDecodedDataBgraHook(&hook);
  if (state.range(0) == 3) channel.RegisterDecodedDataHook(&hook);
  VideoFrame decoded;  // the coding module's frame
  uint32_t n = 0;
  auto picture = [&]() {
    // What the decoder does: write the picture into the buffer it has.
    if (decoded.VerifyAndAllocate(kPictureBytes) != 0) return false;
    if (decoded.Buffer()[0] == 0) std::memset(decoded.Buffer(), 100, kPictureBytes);
    decoded.Buffer()[kPictureBytes / 2] = static_cast<uint8_t>(++n);
    decoded.SetLength(kPictureBytes);
    decoded.width = kWidth;
    decoded.height = kHeight;
    decoded.timeStamp = n;
    if (channel.FrameToRender(decoded) != 0) return false;
    channel.DeliverFrameToRender();
    return true;
  };
  // Three pictures fill the three buffers.
  for (int i = 0; i < 3; ++i) picture();
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    if (!picture()) {
      state.SkipWithError("picture");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (audio_bench::Counting()) {
    state.counters["allocs_per_picture"] =
        static_cast<double>(mallocs.Count()) / static_cast<double>(state.iterations());
  }
  benchmark::DoNotOptimize(sink.sum + hook.sum);
  channel.DeregisterFrameCallback(&sink);
}
BENCHMARK(BM_DecodeChannel720pToRenderSink)->ArgName("hook")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
