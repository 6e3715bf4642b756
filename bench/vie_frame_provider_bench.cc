// One 1280x720 I420 picture fanned out by a frame provider to three
// consumers (say an encoder object, a local renderer and a snapshot), as the
// capturer does for every captured frame. Each consumer touches the frame
// and the shared scratch frame; the fan-out itself copies nothing, and
// allocs_per_frame counts the heap allocations after the first frame (the
// provider lock is taken once per frame to read the consumers, which are
// then called with it released, the frame marked on the provider's call
// gate in that same hold).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/vie_frame_provider_base.h"
#include "video_engine/video_engine/vie_frame_records.h"

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kPictureBytes = kWidth * kHeight * 3 / 2;

class Consumer : public oxe_engine::ViEFrameCallback {
 public:
  void DeliverFrame(int32_t, oxe_engine::VideoFrame& frame, oxe_engine::VideoFrame& extra,
                    int32_t, int32_t, int32_t* motion) override {
    sum_ += frame.Buffer()[frame.Length() / 2] + extra.rawType + *motion;
  }
  void DeliverTextureFrame(int32_t, const oxe_engine::ViETextureFrame&, int32_t, int32_t,
                           int32_t*) override {}
  void DeliverPixelBufferFrame(int32_t, oxe_engine::PixelBufferFrame&, int32_t, int32_t,
                               int32_t*) override {}
  void DeliverCodedFrame(int32_t, const oxe_engine::ViECodedFrame&, int32_t, int32_t) override {}
  void DelayChanged(int32_t, int32_t) override {}
  int32_t GetObserverValue(int32_t* value) override {
    *value = 0;
    return 0;
  }
  int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
  void ProviderDestroyed(int32_t) override {}
  int64_t sum_ = 0;
};

class Provider : public oxe_engine::ViEFrameProviderBase {
 public:
  Provider() : ViEFrameProviderBase(0, 0) {}
  int32_t FrameCallbackChanged() override { return 0; }
};

void BM_ProviderFanOut720pToThree(benchmark::State& state) {
  std::vector<uint8_t> picture(kPictureBytes, 90);
  oxe_engine::VideoFrame frame;
  if (frame.CopyBuffer(picture.data(), kPictureBytes) != 0) {
    state.SkipWithError("picture");
    return;
  }
  frame.width = kWidth;
  frame.height = kHeight;
  Consumer consumers[3];
  Provider provider;
  for (int i = 0; i < 3; ++i) {
    if (provider.RegisterFrameCallback(i, &consumers[i]) != 0) {
      state.SkipWithError("register");
      return;
    }
  }
  provider.DeliverFrame(frame, 1, 0);
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    provider.DeliverFrame(frame, 1, 0);
    benchmark::DoNotOptimize(consumers[2].sum_);
  }
  if (audio_bench::Counting()) {
    state.counters["allocs_per_frame"] =
        static_cast<double>(mallocs.Count()) / static_cast<double>(state.iterations());
  }
  for (Consumer& consumer : consumers) provider.DeregisterFrameCallback(&consumer);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProviderFanOut720pToThree);

}  // namespace
