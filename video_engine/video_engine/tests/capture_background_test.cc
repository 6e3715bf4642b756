// The camera road with the virtual background, end to end, on the GPU
// stand-in: camera stand-in (Y4M 1280x720) -> camera session (optimized
// path: the camera's own NV12 pixel buffers) -> capture module -> capturer
// (original ratio 16x9, deflickering, background blur with the generated
// segmentation model) -> processing module -> preprocessor to 640x360 ->
// Y4M file. With the model's mask "person everywhere" the output is a plain
// downscale of the camera's picture; with "nobody" it is the blurred
// picture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv/convert_from_argb.h>

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/pixel_buffer.h"
#include "platform/os/serial_queue.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "video_engine/system/metal_device.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_ios.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"
#include "video_engine/video_engine/tests/capture_fixture.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_input_manager.h"
#include "video_engine/video_processing/background_segment_apple.h"
#include "video_engine/video_processing/mnn_manager_apple.h"
#include "video_engine/video_processing/testing/onnx_test_model.h"
#include "video_engine/video_processing/tests/gpu_test_frames.h"
#include "video_engine/video_processing/video_processing_module.h"

namespace capture_background_test {
namespace {

using namespace oxe_engine;
namespace camera = platform::camera;
namespace gfx = platform::graphics;

constexpr int32_t kW = 1280;
constexpr int32_t kH = 720;
constexpr int32_t kOutW = 640;
constexpr int32_t kOutH = 360;

struct Scaled {
  uint32_t counter;
  std::vector<uint8_t> i420;  // 640x360
};

// Stands where the encoder object sits: every pixel-buffer frame goes
// through a processing module's preprocessor (GPU resampler to 640x360,
// BGRA out), read back as full-range I420.
class EncoderSide : public ViEFrameCallback {
 public:
  EncoderSide() : module_(VideoProcessingModule::Create(1, 0, 1)) {
    module_->SetTargetResolution(kOutW, kOutH, 30);
  }
  ~EncoderSide() override { VideoProcessingModule::Destroy(&module_); }
  void DeliverFrame(int32_t, VideoFrame&, VideoFrame&, int32_t, int32_t, int32_t*) override {
    ++i420Frames;
  }
  void DeliverTextureFrame(int32_t, const ViETextureFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverPixelBufferFrame(int32_t, PixelBufferFrame& frame, int32_t, int32_t,
                               int32_t*) override {
    Scaled got;
    got.counter = 0;
    if (frame.PixelBufferRefLockAddress() == 0) {
      got.counter = camera::ReadPatternCounter(
          gfx::PixelBufferGetBaseAddressOfPlane(frame.m_pixelBuffer, 0),
          static_cast<int32_t>(gfx::PixelBufferGetBytesPerRowOfPlane(frame.m_pixelBuffer, 0)),
          frame.m_width);
      frame.PixelBufferRefUnlockAddress();
    }
    const int32_t result = module_->PreprocessPixelBufferFrame(&frame, &out_);
    if (result != 0 || out_.m_pixelBuffer == nullptr) {
      ++dropped;
      return;
    }
    const std::vector<uint8_t> bgra = gpu_test_frames::ReadBgra(out_.m_pixelBuffer);
    got.i420.resize(static_cast<size_t>(kOutW) * kOutH * 3 / 2);
    uint8_t* y = got.i420.data();
    uint8_t* u = y + kOutW * kOutH;
    uint8_t* v = u + kOutW * kOutH / 4;
    libyuv::ARGBToJ420(bgra.data(), kOutW * 4, y, kOutW, u, kOutW / 2, v, kOutW / 2, kOutW, kOutH);
    std::lock_guard<std::mutex> hold(mutex);
    frames.push_back(std::move(got));
  }
  void DeliverCodedFrame(int32_t, const ViECodedFrame&, int32_t, int32_t) override {}
  void DelayChanged(int32_t, int32_t) override {}
  int32_t GetObserverValue(int32_t* value) override {
    *value = 0;
    return 0;
  }
  int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
  void ProviderDestroyed(int32_t) override {}

  std::mutex mutex;
  std::vector<Scaled> frames;
  int dropped = 0;
  int i420Frames = 0;

 private:
  VideoProcessingModule* module_;
  PixelBufferFrame out_;
};

// A 2 x 2 average of each plane.
std::vector<uint8_t> Halve(const std::vector<uint8_t>& i420, int32_t w, int32_t h) {
  std::vector<uint8_t> out;
  const uint8_t* plane = i420.data();
  for (int p = 0; p < 3; ++p) {
    const int32_t pw = p == 0 ? w : w / 2;
    const int32_t ph = p == 0 ? h : h / 2;
    for (int32_t r = 0; r < ph / 2; ++r) {
      for (int32_t c = 0; c < pw / 2; ++c) {
        const int sum = plane[2 * r * pw + 2 * c] + plane[2 * r * pw + 2 * c + 1] +
                        plane[(2 * r + 1) * pw + 2 * c] + plane[(2 * r + 1) * pw + 2 * c + 1];
        out.push_back(static_cast<uint8_t>((sum + 2) / 4));
      }
    }
    plane += pw * ph;
  }
  return out;
}

// The encoder side reads the GPU's BGRA picture back as full-range I420:
// the reference takes the same road (the GPU's full-range matrix, each
// channel clipped), so colours the camera pattern puts outside the RGB
// cube compare like for like.
std::vector<uint8_t> ThroughRgb(const std::vector<uint8_t>& i420) {
  std::vector<uint8_t> bgra(static_cast<size_t>(kOutW) * kOutH * 4);
  const uint8_t* y = i420.data();
  const uint8_t* u = y + kOutW * kOutH;
  const uint8_t* v = u + kOutW * kOutH / 4;
  auto clip = [](float value) {
    return static_cast<uint8_t>(std::lround(std::min(255.0f, std::max(0.0f, value))));
  };
  for (int32_t r = 0; r < kOutH; ++r) {
    for (int32_t c = 0; c < kOutW; ++c) {
      const float luma = y[r * kOutW + c];
      const float cu = u[(r / 2) * (kOutW / 2) + c / 2] - 128.0f;
      const float cv = v[(r / 2) * (kOutW / 2) + c / 2] - 128.0f;
      uint8_t* px = &bgra[(static_cast<size_t>(r) * kOutW + c) * 4];
      px[0] = clip(luma + 1.765f * cu);
      px[1] = clip(luma - 0.343f * cu - 0.711f * cv);
      px[2] = clip(luma + 1.4f * cv);
      px[3] = 255;
    }
  }
  std::vector<uint8_t> out(i420.size());
  uint8_t* oy = out.data();
  uint8_t* ou = oy + kOutW * kOutH;
  uint8_t* ov = ou + kOutW * kOutH / 4;
  libyuv::ARGBToJ420(bgra.data(), kOutW * 4, oy, kOutW, ou, kOutW / 2, ov, kOutW / 2, kOutW, kOutH);
  return out;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / sum);
}

// Sum of absolute horizontal luma steps: how sharp a picture is.
double Sharpness(const uint8_t* y, int32_t w, int32_t h) {
  double sum = 0.0;
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 1; c < w; ++c) sum += std::abs(y[r * w + c] - y[r * w + c - 1]);
  }
  return sum;
}

class CaptureBackgroundTest
    : public capture_fixture::CaptureFixture<::testing::TestWithParam<onnx_test_model::MaskKind>> {
 protected:
  void SetUp() override {
    gfx::GpuDeviceSetCpuBacked(true);
    gfx::GpuBundleSetShaderLibraryPresent(true);
    MetalDevice::RebuildForTesting();
    ASSERT_NE(MetalDevice::Instance()->GetDevice(), nullptr);
    StartCapture();
  }
  void TearDown() override {
    StopCapture();
    UnloadSegResources();
    gfx::GpuDeviceSetCpuBacked(false);
    gfx::GpuBundleSetShaderLibraryPresent(false);
    MetalDevice::RebuildForTesting();
  }

  rtc_testing::TempDir dir_{"capture_background"};
};

TEST_P(CaptureBackgroundTest, CameraFramesReachTheEncoderSizeWithTheBackground) {
  const bool person = GetParam() == onnx_test_model::MaskKind::kPerson;
  onnx_test_model::ModelOptions options;
  options.mask = GetParam();
  const std::string model = dir_.File("segment_model.onnx");
  ASSERT_TRUE(onnx_test_model::WriteFile(model, onnx_test_model::BuildModel(options)));
  ASSERT_EQ(LoadSegResources(model.c_str(), dir_.path().c_str(), kSegModeCpuOnly), 0);
  const std::string source = dir_.File("camera.y4m");
  const std::string written = dir_.File("encoder_input.y4m");
  constexpr uint32_t kFrames = 16;
  ASSERT_EQ(camera::WriteCameraPatternY4m(source, kW, kH, 30, kFrames), 0);

  const int32_t id = kViECaptureIdBase;
  ASSERT_EQ(manager_->CreateCaptureDevice("camera.back.0", 1024, &id, 0, nullptr, nullptr, 0, 0), 0);
  ViECapturer* capturer = manager_->ViECapturePtr(id);
  ASSERT_NE(capturer, nullptr);
  auto* driver = static_cast<VideoCaptureIOSDeviceDriver*>(capturer->CaptureModule());
  EncoderSide encoder;
  ASSERT_EQ(capturer->RegisterFrameCallback(0, &encoder), 0);
  ViECaptureFormat format;
  format.width = kW;
  format.height = kH;
  format.maxFPS = 30;
  format.rawType = 11;
  format.originalRatioWidth = 16;
  format.originalRatioHeight = 9;
  capturer->SetCaptureFormat(format);
  ASSERT_EQ(capturer->EnableDeflickering(1), 0);
  CaptureProcessParams params;
  params.backgroundMode = kBackgroundBlur;
  ASSERT_EQ(capturer->SetProcessParams(params), 0);
  ASSERT_EQ(capturer->StartCapture(), 0);
  platform::SerialQueue* queue = VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue();
  platform::SerialQueueDrain(queue);
  platform::SerialQueueRelease(queue);
  std::shared_ptr<camera::CameraCaptureSession> cam =
      driver->CameraSessionForTesting()->CaptureSessionForTesting();
  ASSERT_TRUE(cam->UseY4mSource(source, false));
  for (uint32_t i = 0; i < kFrames; ++i) {
    clock_.AdvanceUs(33333);
    cam->StepFrames(1);
    // One slot: the frame is handed over on the session's queue and passed
    // on by the capture thread before the next one comes.
    platform::SerialQueue* session = VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue();
    platform::SerialQueueDrain(session);
    platform::SerialQueueRelease(session);
    ASSERT_TRUE(rtc_testing::WaitUntil(
        [&] { return capturer->DeliveredFrames() == capturer->HandedPixelBuffers(); }))
        << "frame " << i;
  }
  capturer->DeregisterFrameCallback(&encoder);
  EXPECT_EQ(capturer->StopCapture(), 0);
  EXPECT_EQ(capturer->EnableDeflickering(0), 0);

  std::vector<Scaled> frames;
  {
    std::lock_guard<std::mutex> hold(encoder.mutex);
    frames = encoder.frames;
  }
  EXPECT_EQ(encoder.i420Frames, 0) << "the optimized path hands pixel buffers only";
  // Four frames go at the start; the 30 fps target keeps all but a few.
  EXPECT_EQ(frames.size() + encoder.dropped, kFrames - 4);
  EXPECT_LE(encoder.dropped, 2);
  ASSERT_GE(frames.size(), kFrames - 4 - 2);
  FILE* out = std::fopen(written.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fprintf(out, "YUV4MPEG2 W%d H%d F30:1 C420jpeg\n", kOutW, kOutH);
  uint32_t previous = 0;
  const size_t luma = static_cast<size_t>(kOutW) * kOutH;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Scaled& got = frames[i];
    std::fputs("FRAME\n", out);
    std::fwrite(got.i420.data(), 1, got.i420.size(), out);
    // The counter is stamped into the picture: the blur of "nobody" wipes
    // it, so the order is read where the frame is kept.
    const uint32_t counter = person ? got.counter : previous + 1;
    if (person && i > 0) {
      EXPECT_GT(counter, previous) << "order kept";
    }
    previous = counter;
    std::vector<uint8_t> source420(static_cast<size_t>(kW) * kH * 3 / 2);
    camera::GenerateCameraPattern(person ? counter : 4 + static_cast<uint32_t>(i), kW, kH,
                                  source420.data());
    const std::vector<uint8_t> plain = ThroughRgb(Halve(source420, kW, kH));
    if (person) {
      EXPECT_GE(Psnr(got.i420.data(), plain.data(), luma), 40.0) << "luma, frame " << counter;
      EXPECT_GE(Psnr(got.i420.data(), plain.data(), got.i420.size()), 40.0)
          << "whole picture, frame " << counter;
    } else {
      // The blurred picture: not the plain downscale, softer (the
      // pattern's ramps stay ramps under a blur, its edges do not), its
      // level kept.
      EXPECT_LT(Psnr(got.i420.data(), plain.data(), luma), 35.0) << "frame " << i;
      EXPECT_LT(Sharpness(got.i420.data(), kOutW, kOutH),
                0.75 * Sharpness(plain.data(), kOutW, kOutH))
          << "frame " << i;
      double meanGot = 0.0;
      double meanPlain = 0.0;
      for (size_t k = 0; k < luma; ++k) {
        meanGot += got.i420[k];
        meanPlain += plain[k];
      }
      EXPECT_NEAR(meanGot / luma, meanPlain / luma, 3.0) << "frame " << i;
    }
  }
  std::fclose(out);
  camera::CameraFrameSource reread;
  ASSERT_EQ(reread.OpenY4m(written, false), camera::kCameraSourceOk);
}

INSTANTIATE_TEST_SUITE_P(PersonAndNobody, CaptureBackgroundTest,
                         ::testing::Values(onnx_test_model::MaskKind::kPerson,
                                           onnx_test_model::MaskKind::kNobody),
                         [](const ::testing::TestParamInfo<onnx_test_model::MaskKind>& info) {
                           return info.param == onnx_test_model::MaskKind::kPerson
                                      ? std::string("PersonEverywhere")
                                      : std::string("Nobody");
                         });

}  // namespace
}  // namespace capture_background_test
