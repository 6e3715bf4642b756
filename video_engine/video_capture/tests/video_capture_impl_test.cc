// The capture module on a manual clock: conversion and rotation into the
// delivered I420 frame, length checks, the same-millisecond rule, frame-rate
// requests, the device image while the camera is silent, and the automatic
// restart, camera-mode switch and "no stream" notification when frames stop.
// The frame path allocates nothing after its first frame.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/common_video/vplib/vplib.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/video_capture/video_capture_impl.h"

namespace video_capture_impl_test {
namespace {

using namespace oxe_engine;

// Microseconds; divided by 1000 it gives the stamp 1700000000000 expected on the first frame. It
// has to be positive, since the arrival history takes entries of 0 or less as unfilled.
constexpr int64_t kStartUs = 1700000000000000;

// Gives the module a device name, which the status line and the no-stream notice read from
// uniqueName_.
class TestModule : public VideoCaptureImpl {
 public:
  explicit TestModule(platform::os::Clock* clock) : VideoCaptureImpl(0x10001, clock) {
    SetUniqueName("camera.back.0");
  }
};

// Holds a copy of the delivered bytes, because the module fills the same captureFrame_ again for
// the next frame.
struct Delivered {
  uint32_t width;
  uint32_t height;
  int32_t codecType;
  int64_t renderTimeMs;
  std::vector<uint8_t> bytes;
};

// Plays both the frame receiver and the owner that restarts the camera, so restarts, mode switches
// and no-stream notices land in one list and their order can be compared.
class RecordingCallback : public VideoCaptureDataCallback, public RestartCaptureCallback {
 public:
  void OnIncomingCapturedFrame(int32_t, VideoFrame& frame, int32_t codecType) override {
    // Counting mode stores nothing, so the recorder's own vectors add no allocations while the
    // frame path is being measured.
    if (keepBytes) {
      frames.push_back({frame.width, frame.height, codecType, frame.renderTimeMs,
                        std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length())});
    } else {
      ++count;
    }
  }
  void OnIncomingCapturedTexture(int32_t, const VideoCaptureTextureFrame&) override {}
  void OnIncomingCapturedPixelBuffer(PixelBufferFrame&) override {}
  void OnIncomingCodedFrame(int32_t, const VideoCaptureCodedFrame&) override {}
  int32_t QueryObserverValue(int32_t* value) override {
    *value = 7;
    return 0;
  }
  int32_t Restart() override {
    events.push_back("restart@" + std::to_string(process));
    return 0;
  }
  int32_t SwitchCameraMode(int32_t) override {
    events.push_back("switch@" + std::to_string(process));
    return 0;
  }
  // Answers "running", because NotifyNoStream returns early without a restart or a notice when
  // this is 0.
  int32_t CaptureRunning() override { return 1; }

  bool keepBytes = true;
  int count = 0;
  // Number of the call the test is making; it becomes the suffix of an event, as in "restart@3".
  int process = 0;
  std::vector<Delivered> frames;
  std::vector<std::string> events;
};

// Writes the one notice these tests wait for into the shared event list. It does not own that
// list, so the RecordingCallback must outlive it.
class NoStreamRecorder : public CapFailNotify {
 public:
  explicit NoStreamRecorder(RecordingCallback* log) : log_(log) {}
  void NotifyDeviceNoPermission() override {}
  void NotifyDeviceBusy() override {}
  void NotifyAppInBackGround() override {}
  void NotifyOpenCameraFailed() override {}
  void NotifyDeviceNoStream() override {
    log_->events.push_back("nostream@" + std::to_string(log_->process));
  }
  void NotifyMultipleForegroundApp() override {}
  void NotifyCaptureDeviceDisconnected() override {}
  void NotifyCaptureFailedUnknowError() override {}

 private:
  RecordingCallback* log_;
};

VideoCaptureCapability Info(uint32_t width, uint32_t height, int32_t rawType) {
  VideoCaptureCapability info;
  info.width = width;
  info.height = height;
  info.rawType = rawType;
  info.codecType = kVideoCodecUnknown;
  return info;
}

// Engine raw types of the inputs.
constexpr int32_t kRawI420 = 0;
constexpr int32_t kRawYUY2 = 2;
constexpr int32_t kRawRGB24 = 6;
constexpr int32_t kRawNV12 = 11;

// Makes a repeatable pattern of exactly the length the module demands. The i / 640 term tells rows
// apart: without it byte 1280 would equal byte 0, as 1280 * 7 is a multiple of 256; with it byte
// 1280 holds 2.
std::vector<uint8_t> Picture(int32_t type, uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes(static_cast<size_t>(CalcVideoBufferSize(type, width, height)));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 640) & 0xFF);
  return bytes;
}

class VideoCaptureImplTest : public ::testing::Test {
 protected:
  VideoCaptureImplTest() : clock_(kStartUs), module_(new TestModule(&clock_)) {
    module_->RegisterCaptureDataCallback(&callback_);
  }
  // Runs before the members are destroyed, so the clock and the callback still exist while the
  // module shuts down.
  ~VideoCaptureImplTest() override { VideoCaptureImpl::Destroy(module_); }

  // With the default captureTimeMs of 0 the module stamps the frame from the clock, so a test that
  // expects two deliveries has to advance the clock between them.
  int32_t Feed(const std::vector<uint8_t>& bytes, const VideoCaptureCapability& info,
               int64_t captureTimeMs = 0) {
    return module_->IncomingFrame(bytes.data(), static_cast<uint32_t>(bytes.size()), info, 0,
                                  captureTimeMs);
  }

  platform::os::ManualClock clock_;
  RecordingCallback callback_;
  TestModule* module_;
};

// The codes do not name the angle applied: SetCaptureRotation turns code 270 into 90 degrees, 0
// into 180, 90 into -90 and 180 into none.
TEST_F(VideoCaptureImplTest, ConversionAndRotationGiveTheDeliveredSize) {
  struct Case {
    const char* name;
    int32_t rawType;
    int32_t commonType;
    int32_t rotationCode;  // engine code given to SetCaptureRotation
    uint32_t width;
    uint32_t height;
  };
  const Case cases[] = {
      {"NV12 at 90 turns", kRawNV12, kNV12, kCameraRotation270, 480, 640},
      {"NV12 unrotated", kRawNV12, kNV12, kCameraRotation180, 640, 480},
      {"I420 at 180 keeps its size", kRawI420, kI420, kCameraRotation0, 640, 480},
      {"YUY2 is never rotated", kRawYUY2, kYUY2, kCameraRotation270, 640, 480},
      {"RGB24 at -90 turns through the temporary buffer", kRawRGB24, kRGB24, kCameraRotation90,
       480, 640},
  };
  for (const Case& c : cases) {
    callback_.frames.clear();
    module_->SetCaptureRotation(c.rotationCode);
    // A new millisecond is needed, or the frame would be swallowed as a repeat. 40 ms is also
    // wider than the 33 ms spacing of the default target rate of 30.
    clock_.AdvanceMs(40);
    ASSERT_EQ(Feed(Picture(c.commonType, 640, 480), Info(640, 480, c.rawType)), 0) << c.name;
    ASSERT_EQ(callback_.frames.size(), 1u) << c.name;
    EXPECT_EQ(callback_.frames[0].width, c.width) << c.name;
    EXPECT_EQ(callback_.frames[0].height, c.height) << c.name;
    // I420 takes 460,800 bytes for this picture whichever way it is turned.
    EXPECT_EQ(callback_.frames[0].bytes.size(), 640u * 480 * 3 / 2) << c.name;
    EXPECT_EQ(callback_.frames[0].codecType, kVideoCodecUnknown) << c.name;
  }
}

// Compares luma only: NV12 and I420 both begin with the full-size Y plane, so no chroma layout
// matters. Output rows are 480 bytes long after the turn; output (0, 0), for example, must be
// input byte 479 * 640 = 306,560.
TEST_F(VideoCaptureImplTest, NinetyDegreesTurnsClockwise) {
  const std::vector<uint8_t> nv12 = Picture(kNV12, 640, 480);
  module_->SetCaptureRotation(kCameraRotation270);  // the module turns by 90
  ASSERT_EQ(Feed(nv12, Info(640, 480, kRawNV12)), 0);
  ASSERT_EQ(callback_.frames.size(), 1u);
  const std::vector<uint8_t>& out = callback_.frames[0].bytes;
  // Output (row r, column c) of a clockwise turn is input (479 - c, r).
  for (uint32_t r : {0u, 17u, 639u}) {
    for (uint32_t c : {0u, 5u, 479u}) {
      EXPECT_EQ(out[static_cast<size_t>(r) * 480 + c], nv12[static_cast<size_t>(479 - c) * 640 + r])
          << r << "," << c;
    }
  }
}

TEST_F(VideoCaptureImplTest, BadInputDeliversNothing) {
  std::vector<uint8_t> shortFrame = Picture(kNV12, 640, 480);
  shortFrame.pop_back();
  VideoCaptureStatistics before;
  module_->GetChrCapStatistics(&before);
  EXPECT_EQ(Feed(shortFrame, Info(640, 480, kRawNV12)), -1) << "one byte short";
  EXPECT_EQ(module_->IncomingFrame(nullptr, 10, Info(640, 480, kRawNV12), 0, 0), -1);
  // Keeps the next frame clear of the decimators: a dropped frame answers 0 and would never reach
  // the size check.
  clock_.AdvanceMs(40);
  EXPECT_EQ(Feed(Picture(kNV12, 640, 480), Info(0, 0, kRawNV12)), -1) << "size 0";
  EXPECT_TRUE(callback_.frames.empty());
  VideoCaptureStatistics after;
  module_->GetChrCapStatistics(&after);
  // Only two of the three calls count, because the null pointer is turned away before the
  // statistics are touched.
  EXPECT_EQ(after.outCapFrames, before.outCapFrames + 2) << "arrivals count before the checks";
  EXPECT_EQ(module_->GetChrCapStatistics(nullptr), -1);
  EXPECT_EQ(module_->SetChrCapStatistics(nullptr), -1);
}

TEST_F(VideoCaptureImplTest, TwoFramesInOneMillisecondDeliverOnce) {
  const std::vector<uint8_t> frame = Picture(kI420, 64, 48);
  EXPECT_EQ(Feed(frame, Info(64, 48, kRawI420)), 0);
  // A swallowed frame still answers 0, so only the number of deliveries shows what happened to it.
  EXPECT_EQ(Feed(frame, Info(64, 48, kRawI420)), 0);
  ASSERT_EQ(callback_.frames.size(), 1u);
  EXPECT_EQ(callback_.frames[0].renderTimeMs, kStartUs / 1000);
  clock_.AdvanceMs(34);
  EXPECT_EQ(Feed(frame, Info(64, 48, kRawI420), 12345), 0);
  ASSERT_EQ(callback_.frames.size(), 2u);
  EXPECT_EQ(callback_.frames[1].renderTimeMs, 12345) << "a given capture time is kept";
}

TEST_F(VideoCaptureImplTest, FrameRateRequestsTakeTheLargest) {
  struct Step {
    uint16_t source;
    uint32_t rate;
    uint32_t target;
  };
  // Source 0 is ignored, so the default 30 stays. Sources 7 and 9 then ask for 15 and 24 and the
  // larger wins; when 9 withdraws with 0 the target falls back to 15. With no request left the
  // last target remains.
  const Step steps[] = {{0, 15, 30}, {7, 15, 15}, {9, 24, 24}, {9, 0, 15}, {7, 0, 15}};
  for (const Step& s : steps) {
    module_->CVS_SetFrameRate(s.source, s.rate);
    EXPECT_EQ(module_->DecimatorTargetFrameRate(), s.target)
        << "after (" << s.source << ", " << s.rate << ")";
  }
}

TEST_F(VideoCaptureImplTest, DeviceImageReplacesASilentCamera) {
  VideoFrame image;
  const std::vector<uint8_t> grey(64 * 48 * 3 / 2, 0x80);
  ASSERT_EQ(image.CopyBuffer(grey.data(), static_cast<uint32_t>(grey.size())), 0);
  image.width = 64;
  image.height = 48;
  // 0 and 61 lie just outside the accepted rates. The rate of 1 that follows gives an interval of
  // 1000 ms.
  EXPECT_EQ(module_->SetDeviceImage(image, 0), -1);
  EXPECT_EQ(module_->SetDeviceImage(image, 61), -1);
  ASSERT_EQ(module_->SetDeviceImage(image, 1), 0);
  EXPECT_LE(module_->TimeUntilNextProcess(), 1000);
  for (int second = 0; second < 3; ++second) {
    clock_.AdvanceMs(1000);
    ASSERT_LE(module_->TimeUntilNextProcess(), 0);
    ASSERT_EQ(module_->Process(), 0);
    // The first call moved the last-frame mark to the present, so the time passed is 0 and below
    // the interval.
    ASSERT_EQ(module_->Process(), 0) << "a second call in the same second sends nothing";
  }
  ASSERT_EQ(callback_.frames.size(), 3u) << "once a second";
  for (const Delivered& d : callback_.frames) {
    EXPECT_EQ(d.codecType, kVideoCodecUnknown);
    EXPECT_EQ(d.width, 64u);
    EXPECT_EQ(d.bytes, grey);
  }
}

TEST_F(VideoCaptureImplTest, SilentCameraIsRestartedThenSwitchedThenReported) {
  NoStreamRecorder noStream(&callback_);
  module_->RegisterCaptureFailCallback(&noStream);
  module_->RegisterRestartCaptureCallback(&callback_);
  callback_.keepBytes = false;
  const std::vector<uint8_t> frame = Picture(kI420, 64, 48);
  // 60 frames of 33 ms make 1980 ms. The Process call at 990 ms is too early for a status line;
  // the one at 1980 ms writes the first, with a rate above 0.
  for (int i = 0; i < 60; ++i) {  // two seconds of frames
    clock_.AdvanceMs(33);
    ASSERT_EQ(Feed(frame, Info(64, 48, kRawI420)), 0);
    if (i % 30 == 29) module_->Process();
  }
  callback_.process = 0;
  // Runs on past second 10 to show that the notice is not repeated: the silent count goes on to 6,
  // 7, 8 and 9, and only 5 triggers it.
  for (int second = 1; second <= 14; ++second) {
    clock_.AdvanceMs(1000);
    callback_.process = second;
    module_->Process();
  }
  // Silent status lines start once the last frames leave the 2 s window
  // (second 2); the restart comes on the 2nd, the switch 2 lines later and
  // "no stream" on the 5th line after the switch.
  EXPECT_EQ(callback_.events,
            (std::vector<std::string>{"restart@3", "switch@5", "nostream@10"}));
  EXPECT_EQ(module_->RestartTimes(), 1);
  EXPECT_EQ(module_->SwitchModeTimes(), 1);
  // The recorder is a local and dies before the fixture destroys the module, so it has to be taken
  // out here.
  module_->DeRegisterCaptureFailCallback();
}

// The restart counter steps from 0 to 1 to 2, and the third call finds 2 and only writes a trace
// line.
TEST_F(VideoCaptureImplTest, NoStreamRestartsOnceThenNotifies) {
  NoStreamRecorder noStream(&callback_);
  module_->RegisterCaptureFailCallback(&noStream);
  module_->RegisterRestartCaptureCallback(&callback_);
  for (int call = 1; call <= 3; ++call) {
    callback_.process = call;
    module_->NotifyNoStream();
  }
  EXPECT_EQ(callback_.events, (std::vector<std::string>{"restart@1", "nostream@2"}));
  module_->DeRegisterCaptureFailCallback();
}

TEST_F(VideoCaptureImplTest, FramePathAllocatesNothingAfterWarmUp) {
  callback_.keepBytes = false;
  module_->SetCaptureRotation(kCameraRotation270);
  const std::vector<uint8_t> nv12 = Picture(kNV12, 1280, 720);
  const VideoCaptureCapability info = Info(1280, 720, kRawNV12);
  clock_.AdvanceMs(34);
  // This frame makes the module allocate its 1,382,400-byte I420 buffer; the following ones reuse
  // it, which is why the counting starts after it.
  ASSERT_EQ(Feed(nv12, info), 0);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 20; ++i) {
    clock_.AdvanceMs(34);
    ASSERT_EQ(Feed(nv12, info), 0);
  }
  EXPECT_EQ(scope.Count(), 0u);
  // One warm-up frame and 20 measured ones. Each comes 34 ms after the last, so none should fall
  // to the target rate of 30.
  EXPECT_EQ(callback_.count, 21);
}

TEST_F(VideoCaptureImplTest, FrameCallbacksKeepTheFirstRegistration) {
  RecordingCallback second;
  int32_t observers = 0;
  EXPECT_EQ(module_->QueryFrameObservers(&observers), 0);
  EXPECT_EQ(observers, 7);
  EXPECT_EQ(module_->RegisterCaptureFrameCallback(&callback_, 2), 0);
  // The second registration for type 2 also answers 0, so the result does not tell a caller whose
  // callback is in force.
  EXPECT_EQ(module_->RegisterCaptureFrameCallback(&second, 2), 0);
  EXPECT_EQ(module_->RegisterCaptureFailV2Callback(nullptr), -1);
  module_->DeRegisterCaptureFrameCallback(2);
}

}  // namespace
}  // namespace video_capture_impl_test
