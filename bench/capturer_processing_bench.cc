// The joined per-frame paths between camera and encoder: the encoder
// object's preprocessor (the processing module scaling a 720p frame to
// 640x360 into the encoder's frame), and the capturer handing a 720p frame
// from its slot through its processing (crop to 4:3, deflicker, denoise,
// render hook converting to ARGB) to a frame callback, measured to the
// callback on the capture thread. Virtual clocks move 33 ms a frame.
#include <atomic>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/os/step_clock.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_preprocess.h"

namespace {

using namespace oxe_engine;

void FillFrame(VideoFrame* frame, uint32_t w, uint32_t h) {
  std::vector<uint8_t> picture(w * h * 3 / 2);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + i / 1280);
  frame->CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
  frame->width = w;
  frame->height = h;
  frame->rawType = 0;
}

void BM_EncoderPreprocessor720pTo360p(benchmark::State& state) {
  platform::os::ManualClock clock(int64_t{1700000000000} * 1000);
  ViEFramePreprocessor* preprocessor = CreateModulePreprocessor(1, 0, &clock);
  preprocessor->SetTargetResolution(640, 360, 30);
  VideoFrame in;
  FillFrame(&in, 1280, 720);
  VideoFrame out;
  int64_t kept = 0;
  for (auto _ : state) {
    clock.AdvanceMs(33);
    kept += preprocessor->PreprocessFrame(in, &out, 0) == 0 ? 1 : 0;
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations());
  delete preprocessor;
}
BENCHMARK(BM_EncoderPreprocessor720pTo360p);

class CountingCallback : public ViEFrameCallback {
 public:
  void DeliverFrame(int32_t, VideoFrame&, VideoFrame&, int32_t, int32_t, int32_t*) override {
    frames.fetch_add(1);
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
  std::atomic<uint64_t> frames{0};
};

class NullHook : public DataHook {
 public:
  void OutputHookData(DataHookFrame& frame) override { bytes += frame.length; }
  uint64_t bytes = 0;
};

// Arg 0: no processing; 1: crop, deflicker, denoise and an ARGB render hook.
void BM_CapturerProcessing720p(benchmark::State& state) {
  platform::os::ManualClock clock(1700000000000000);
  int32_t moduleResult = 0;
  ViECapturer* capturer = ViECapturer::CreateViECapture(
      0x1001, 1, nullptr, 0, nullptr, &moduleResult, 0, nullptr, nullptr, 0, 0, &clock);
  CountingCallback callback;
  capturer->RegisterFrameCallback(0, &callback);
  NullHook hook;
  if (state.range(0) != 0) {
    ViECaptureFormat format;
    format.originalRatioWidth = 4;
    format.originalRatioHeight = 3;
    capturer->SetCaptureFormat(format);
    capturer->EnableDeflickering(1);
    capturer->EnableDenoising(1);
    capturer->RegisterCapDataRenderHook(&hook, kCaptureRenderARGB);
  }
  VideoFrame frame;
  for (auto _ : state) {
    state.PauseTiming();
    FillFrame(&frame, 1280, 720);
    clock.AdvanceUs(33333);
    const uint64_t before = callback.frames.load();
    state.ResumeTiming();
    capturer->OnIncomingCapturedFrame(1, frame, kVideoCodecUnknown);
    while (callback.frames.load() == before) {
    }
  }
  state.SetItemsProcessed(state.iterations());
  capturer->DeregisterFrameCallback(&callback);
  delete capturer;
}
BENCHMARK(BM_CapturerProcessing720p)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
