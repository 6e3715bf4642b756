// The camera road with processing, end to end: camera stand-in (Y4M
// 1280x720, '420f') -> camera session (with or without GL beauty) ->
// capture driver -> capture module -> capturer (original ratio 16x9,
// deflickering) -> the encoder's preprocessor to 640x360 -> Y4M file.
// Without beauty the output is a plain downscale of the camera's picture;
// with beauty only the pixels the skin table weights change, and the grey
// band stays exactly as it was.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/graphics/gl_context.h"
#include "platform/os/serial_queue.h"
#include "platform/testing/gles_required.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "video_engine/gl_filter/tests/gl_test_support.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_ios.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"
#include "video_engine/video_engine/tests/capture_fixture.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_input_manager.h"
#include "video_engine/video_engine/vie_preprocess.h"

namespace capture_to_preprocessor_test {
namespace {

using namespace oxe_engine;
namespace camera = platform::camera;

constexpr int32_t kW = 1280;
constexpr int32_t kH = 720;
constexpr int32_t kOutW = 640;
constexpr int32_t kOutH = 360;

struct Captured {
  uint32_t counter;
  int32_t result;
  std::vector<uint8_t> full;    // the capturer's frame
  std::vector<uint8_t> scaled;  // after the encoder's preprocessor
};

// Stands where the encoder object sits: every frame goes through the
// processing module's preprocessor on the capture thread.
class PreprocessingCallback : public ViEFrameCallback {
 public:
  // The preprocessor's rate windows run on `clock`, stepped with the camera.
  explicit PreprocessingCallback(platform::os::Clock* clock)
      : preprocessor_(CreateModulePreprocessor(1, 0, clock)) {
    preprocessor_->SetTargetResolution(kOutW, kOutH, 30);
  }
  void DeliverFrame(int32_t, VideoFrame& frame, VideoFrame&, int32_t, int32_t, int32_t*) override {
    Captured got;
    got.counter = camera::ReadPatternCounter(frame.Buffer(), static_cast<int32_t>(frame.width),
                                             static_cast<int32_t>(frame.width));
    got.full.assign(frame.Buffer(), frame.Buffer() + frame.Length());
    got.result = preprocessor_->PreprocessFrame(frame, &out_, 0);
    if (got.result == 0 && out_.width == kOutW && out_.height == kOutH) {
      got.scaled.assign(out_.Buffer(), out_.Buffer() + out_.Length());
    }
    std::lock_guard<std::mutex> hold(mutex);
    frames.push_back(std::move(got));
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

  std::mutex mutex;
  std::vector<Captured> frames;

 private:
  std::unique_ptr<ViEFramePreprocessor> preprocessor_;
  VideoFrame out_;
};

// A 2 x 2 average: the plain downscale the output is compared with.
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

// The beauty path works in RGB: a colour outside the RGB cube (bright
// luma with strong chroma) comes back clipped whatever the skin weight.
bool ClipsInRgb(uint8_t y, uint8_t u, uint8_t v) {
  const double cb = u - 128.0;
  const double cr = v - 128.0;
  const double rgb[3] = {y + 1.402 * cr, y - 0.344 * cb - 0.714 * cr, y + 1.772 * cb};
  for (double value : rgb) {
    if (value < 2.0 || value > 253.0) return true;
  }
  return false;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * a.size() / sum);
}

class CaptureToPreprocessorTest : public capture_fixture::CaptureFixture<::testing::TestWithParam<bool>> {};

TEST_P(CaptureToPreprocessorTest, CameraFramesReachTheEncoderSizeInOrder) {
  const bool beauty = GetParam();
  if (beauty) RTC_GL_OR_SKIP();
  rtc_testing::TempDir dir("capture_to_preprocessor");
  const std::string source = dir.File("camera.y4m");
  const std::string written = dir.File("encoder_input.y4m");
  constexpr uint32_t kFrames = 24;
  ASSERT_EQ(camera::WriteCameraPatternY4m(source, kW, kH, 30, kFrames), 0);

  const int32_t id = kViECaptureIdBase;
  ASSERT_EQ(manager_->CreateCaptureDevice("camera.back.0", 1024, &id, 0, nullptr, nullptr, 0, 0), 0);
  ViECapturer* capturer = manager_->ViECapturePtr(id);
  ASSERT_NE(capturer, nullptr);
  auto* driver = static_cast<VideoCaptureIOSDeviceDriver*>(capturer->CaptureModule());
  vcm_fakes::AtomicClock encoderClock(1700000000000);
  PreprocessingCallback callback(&encoderClock);
  ASSERT_EQ(capturer->RegisterFrameCallback(0, &callback), 0);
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
  params.faceBeauty = beauty ? 1 : 0;
  ASSERT_EQ(capturer->SetProcessParams(params), 0);
  ASSERT_EQ(capturer->StartCapture(), 0);
  DrainCameraSessionQueue();
  std::shared_ptr<camera::CameraCaptureSession> cam =
      driver->CameraSessionForTesting()->CaptureSessionForTesting();
  ASSERT_TRUE(cam->UseY4mSource(source, false));
  for (uint32_t i = 0; i < kFrames; ++i) {
    clock_.AdvanceUs(33333);
    encoderClock.AdvanceMs(i % 3 == 2 ? 34 : 33);
    cam->StepFrames(1);
    // The beauty process answers on its own thread (one frame late with
    // OpenGL ES 3): wait for what it owes before the next frame.
    const int64_t owed = static_cast<int64_t>(i) - (beauty ? 5 : 3);
    const uint64_t expected = owed > 0 ? static_cast<uint64_t>(owed) : 0;
    ASSERT_TRUE(rtc_testing::WaitUntil([&] {
      return capturer->DeliveredFrames() == driver->HandedFrames() &&
             driver->HandedFrames() >= expected;
    })) << "frame " << i;
  }
  capturer->DeregisterFrameCallback(&callback);
  EXPECT_EQ(capturer->StopCapture(), 0);
  EXPECT_EQ(capturer->EnableDeflickering(0), 0);

  std::vector<Captured> frames;
  {
    std::lock_guard<std::mutex> hold(callback.mutex);
    frames = callback.frames;
  }
  // Four frames go at the start (a fifth starts the beauty process, and
  // one more stays inside it).
  EXPECT_GE(frames.size(), kFrames - 4 - (beauty ? 2 : 0) - 1);
  FILE* out = std::fopen(written.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fprintf(out, "YUV4MPEG2 W%d H%d F30:1 C420jpeg\n", kOutW, kOutH);
  const std::vector<uint8_t> table = gl_test_support::SkinTable();
  // The GPU samples chroma between neighbouring samples: each cell of
  // four chroma samples gets the largest skin weight over its area (the
  // pattern's chroma is the same in every frame).
  std::vector<float> cellWeight;
  if (beauty) {
    std::vector<uint8_t> pattern(static_cast<size_t>(kW) * kH * 3 / 2);
    camera::GenerateCameraPattern(0, kW, kH, pattern.data());
    const uint8_t* pu = pattern.data() + kW * kH;
    const uint8_t* pv = pu + kW * kH / 4;
    cellWeight.assign(static_cast<size_t>(kW / 2) * (kH / 2), 0.0f);
    for (int32_t cr = 0; cr + 1 < kH / 2; ++cr) {
      for (int32_t cc = 0; cc + 1 < kW / 2; ++cc) {
        const size_t a = static_cast<size_t>(cr) * (kW / 2) + cc;
        const size_t b = a + kW / 2;
        float most = 0.0f;
        for (int i = 0; i <= 4; ++i) {
          for (int j = 0; j <= 4; ++j) {
            const float x = i / 4.0f;
            const float y = j / 4.0f;
            auto mix = [&](const uint8_t* p) {
              return (p[a] * (1 - x) + p[a + 1] * x) * (1 - y) + (p[b] * (1 - x) + p[b + 1] * x) * y;
            };
            most = std::max(most, gl_test_support::SkinWeight(table, mix(pu), mix(pv)));
          }
        }
        cellWeight[a] = most;
      }
    }
  }
  uint32_t previous = 0;
  int weightedChanged = 0;
  int thinned = 0;
  for (const Captured& got : frames) {
    EXPECT_GT(got.counter, previous) << "order kept";
    previous = got.counter;
    if (got.result == kPreprocessDropFrame) {
      ++thinned;
      continue;
    }
    ASSERT_EQ(got.scaled.size(), static_cast<size_t>(kOutW) * kOutH * 3 / 2)
        << "frame " << got.counter << " reaches the encoder at 640x360 (" << got.result << ")";
    std::fputs("FRAME\n", out);
    std::fwrite(got.scaled.data(), 1, got.scaled.size(), out);
    std::vector<uint8_t> expected(static_cast<size_t>(kW) * kH * 3 / 2);
    camera::GenerateCameraPattern(got.counter, kW, kH, expected.data());
    if (!beauty) {
      EXPECT_GE(Psnr(got.scaled, Halve(expected, kW, kH)), 40.0) << "frame " << got.counter;
      continue;
    }
    ASSERT_EQ(got.full.size(), expected.size());
    const uint8_t* u = expected.data() + kW * kH;
    const uint8_t* v = u + kW * kH / 4;
    for (int32_t r = camera::kPatternCounterBlock; r < kH; ++r) {
      for (int32_t c = 0; c < kW; ++c) {
        const size_t at = static_cast<size_t>(r) * kW + c;
        float weight = 0.0f;
        for (int32_t dr = -1; dr <= 0; ++dr) {
          for (int32_t dc = -1; dc <= 0; ++dc) {
            const int32_t cr = std::min(kH / 2 - 2, std::max(0, r / 2 + dr));
            const int32_t cc = std::min(kW / 2 - 2, std::max(0, c / 2 + dc));
            weight = std::max(weight, cellWeight[static_cast<size_t>(cr) * (kW / 2) + cc]);
          }
        }
        const int diff = std::abs(static_cast<int>(got.full[at]) - expected[at]);
        // Inside the grey band (its chroma edges blend with the rows
        // around it on the GPU) the picture is kept exactly.
        if (r >= kH / 4 + 4 && r < kH / 2 - 4) {
          ASSERT_EQ(diff, 0) << "grey band at " << c << "," << r;
        } else if (weight == 0.0f && !ClipsInRgb(expected[at], u[(r / 2) * (kW / 2) + c / 2],
                                                 v[(r / 2) * (kW / 2) + c / 2])) {
          // Only the rounding of the RGB round trip on the GPU.
          ASSERT_LE(diff, 2) << "no skin weight at " << c << "," << r << " frame " << got.counter;
        } else if (weight > 0.5f && diff > 0) {
          ++weightedChanged;
        }
      }
    }
  }
  std::fclose(out);
  EXPECT_LE(thinned, 2) << "30 fps in for a 30 fps target: the decimator thins little";
  if (beauty) {
    EXPECT_GT(weightedChanged, 0) << "beauty changed skin-weighted pixels";
  }
  camera::CameraFrameSource reread;
  ASSERT_EQ(reread.OpenY4m(written, false), camera::kCameraSourceOk);
}

INSTANTIATE_TEST_SUITE_P(BeautyOffAndOn, CaptureToPreprocessorTest, ::testing::Bool());

}  // namespace
}  // namespace capture_to_preprocessor_test
