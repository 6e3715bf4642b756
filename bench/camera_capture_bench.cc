// The camera's per-frame path in the engine: the capture module turning a
// 720p NV12 camera frame into I420 (with and without a 90-degree turn) in
// its reused frame, and the capturer taking a frame from the module by
// swapping buffers under its slot lock. Each runs on a virtual clock that
// moves 33 ms a frame, so no frame is thinned by the decimators.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "video_engine/common_video/vplib/vplib.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/video_capture/video_capture_impl.h"
#include "video_engine/video_engine/vie_capturer.h"

namespace {

using namespace oxe_engine;

class BenchModule : public VideoCaptureImpl {
 public:
  explicit BenchModule(platform::os::Clock* clock) : VideoCaptureImpl(1, clock) {}
};

class CountingCallback : public VideoCaptureDataCallback {
 public:
  void OnIncomingCapturedFrame(int32_t, VideoFrame& frame, int32_t) override {
    bytes += frame.Length();
  }
  void OnIncomingCapturedTexture(int32_t, const VideoCaptureTextureFrame&) override {}
  void OnIncomingCapturedPixelBuffer(PixelBufferFrame&) override {}
  void OnIncomingCodedFrame(int32_t, const VideoCaptureCodedFrame&) override {}
  int32_t QueryObserverValue(int32_t* value) override {
    *value = 0;
    return 0;
  }
  uint64_t bytes = 0;
};

void BM_CaptureModuleNv12To720pI420(benchmark::State& state) {
  platform::os::ManualClock clock(1700000000000000);
  auto* module = new BenchModule(&clock);
  CountingCallback callback;
  module->RegisterCaptureDataCallback(&callback);
  // Engine code 15 turns by 90 degrees; 10 leaves the frame as it is.
  module->SetCaptureRotation(state.range(0) != 0 ? kCameraRotation270 : kCameraRotation180);
  std::vector<uint8_t> nv12(1280 * 720 * 3 / 2);
  for (size_t i = 0; i < nv12.size(); ++i) nv12[i] = static_cast<uint8_t>(i * 13);
  VideoCaptureCapability info;
  info.width = 1280;
  info.height = 720;
  info.rawType = 11;
  for (auto _ : state) {
    clock.AdvanceUs(33334);
    module->IncomingFrame(nv12.data(), static_cast<uint32_t>(nv12.size()), info, 0, 0);
  }
  benchmark::DoNotOptimize(callback.bytes);
  state.SetItemsProcessed(state.iterations());
  VideoCaptureImpl::Destroy(module);
}
BENCHMARK(BM_CaptureModuleNv12To720pI420)->Arg(0)->Arg(1)->ArgName("rotate90");

void BM_CapturerHandOff(benchmark::State& state) {
  platform::os::ManualClock clock(1700000000000000);
  int32_t result = 0;
  ViECapturer* capturer = ViECapturer::CreateViECapture(4097, 1, nullptr, 0, nullptr, &result, 0,
                                                        nullptr, nullptr, 0, 0, &clock);
  VideoFrame frame;
  std::vector<uint8_t> picture(1280 * 720 * 3 / 2, 0x40);
  frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
  for (auto _ : state) {
    capturer->OnIncomingCapturedFrame(1, frame, kVideoCodecUnknown);
    if (frame.Buffer() == nullptr) frame.VerifyAndAllocate(static_cast<uint32_t>(picture.size()));
    frame.SetLength(static_cast<uint32_t>(picture.size()));
  }
  state.SetItemsProcessed(state.iterations());
  delete capturer;
}
BENCHMARK(BM_CapturerHandOff);

}  // namespace
