// The capturer's hand-over slots and capture thread, pushed frames, the
// input manager's creation rules, the file facet's snapshots, pictures and
// time-out bounds, and the whole camera road: camera stand-in (Y4M, '420f')
// -> camera session -> capture driver -> capture module -> capturer -> a
// frame callback that writes Y4M, compared with the source.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/os/step_clock.h"
#include "platform/os/serial_queue.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "support/thread/rtc_latch.h"
#include "video_engine/common_video/jpeg/jpeg.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_ios.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_engine/tests/capture_fixture.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_file_impl.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace vie_capturer_test {
namespace {

using namespace oxe_engine;
namespace camera = platform::camera;

// The tests feed pictures in at one end and check what comes out at the other: they enter by
// OnIncomingCapturedFrame, by the external push interface or from a camera stepped by hand, cross
// to the capture thread, and are recorded by RecordingCallback. Because delivery runs on another
// thread, a test waits for a latch or for Count() before it reads the recorded vectors. The tests
// that register a callback keep it on the stack, so they deregister it before it leaves scope. The
// snapshot time-out and the camera test also move time by hand, so neither depends on how fast the
// machine is.
constexpr int32_t kCaptureId = kViECaptureIdBase;

// Records delivered frames; can hold the capture thread inside a delivery.
class RecordingCallback : public ViEFrameCallback {
 public:
  // The lock is dropped before the gate is waited for, so Count() on the test thread still answers
  // while a delivery is held. The wait has a time limit, so a test that fails before opening the
  // gate does not hold the capture thread for good.
  void DeliverFrame(int32_t, VideoFrame& frame, VideoFrame&, int32_t, int32_t, int32_t*) override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      stamps.push_back(frame.timeStamp);
      widths.push_back(frame.width);
      // The bytes are copied because the frame is only lent for the length of this call.
      if (keep) planes.emplace_back(frame.Buffer(), frame.Buffer() + frame.Length());
    }
    entered.CountDown();
    if (gate != nullptr) gate->Wait(rtc_testing::kPatienceMs);
  }
  void DeliverTextureFrame(int32_t, const ViETextureFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverPixelBufferFrame(int32_t, PixelBufferFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverCodedFrame(int32_t, const ViECodedFrame&, int32_t, int32_t) override {}
  void DelayChanged(int32_t, int32_t) override {}
  int32_t GetObserverValue(int32_t* value) override {
    *value = 0;
    return 0;
  }
  // Fails without writing the three outputs, so this callback states no wish about the frames it
  // gets.
  int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
  void ProviderDestroyed(int32_t) override {}
  // Tests poll this. Stamp, width and plane are added under one lock, so once Count() shows n, the
  // other vectors hold their n entries too and can be read without the lock, provided no more
  // frames are on their way.
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return stamps.size();
  }

  std::mutex mutex;
  std::vector<uint32_t> stamps;
  std::vector<uint32_t> widths;
  std::vector<std::vector<uint8_t>> planes;
  // Turns on the plane copies; the tests that compare pixels set it before they register the
  // callback, since the capture thread reads it.
  bool keep = false;
  // Opens at the first delivery; a test waits on it to know that the capture thread is inside
  // DeliverFrame.
  rtc_thread::Latch entered{1};
  // Borrowed, and null when deliveries are not to be held. The latch has to live until the
  // callback is deregistered.
  rtc_thread::Latch* gate = nullptr;
};

// The length is passed in rather than worked out from the size, so that a test can give one that
// does not match: 64 x 48 needs 4608 bytes, and one caller says 100.
ViECaptureFormat PushFormat(int32_t width, int32_t height, uint32_t length) {
  ViECaptureFormat format;
  format.width = width;
  format.height = height;
  format.rawType = 0;  // I420
  format.dataLength = length;
  return format;
}

class EngineCaptureTest : public capture_fixture::CaptureFixture<> {
 protected:
  // Creates the capturer under the fixed id and hands back both of its ends: the push interface
  // through the argument, the capturer as the result. The manager keeps the capturer; tests do not
  // delete it.
  ViECapturer* External(ViEExternalCapture** push) {
    const int32_t id = kCaptureId;
    EXPECT_EQ(manager_->CreateExternalCaptureDevice(push, &id, 0), 0);
    return manager_->ViECapturePtr(id);
  }

  // Shows which path ran where the return value cannot: a push to an unstarted capturer returns 0,
  // just as an accepted one does.
  vci_testing::TraceLines trace_;
};

// Frame 1 is held inside its delivery, so frames 2 and 3 both arrive while the thread cannot take
// them. The later one wins and the stamps come out as 1, 3.
TEST_F(EngineCaptureTest, NewerFrameReplacesOneNotYetDelivered) {
  ViEExternalCapture* push = nullptr;
  ViECapturer* capturer = External(&push);
  ASSERT_NE(capturer, nullptr);
  RecordingCallback callback;
  rtc_thread::Latch gate(1);
  callback.gate = &gate;
  ASSERT_EQ(capturer->RegisterFrameCallback(0, &callback), 0);
  VideoFrame frame;
  std::vector<uint8_t> grey(64 * 48 * 3 / 2, 0x80);
  // Fills and stamps the frame anew on each call, so every hand-over starts from a whole picture
  // whatever the one before did with the buffer.
  auto hand = [&](uint32_t stamp) {
    ASSERT_EQ(frame.CopyBuffer(grey.data(), static_cast<uint32_t>(grey.size())), 0);
    frame.width = 64;
    frame.height = 48;
    frame.timeStamp = stamp;
    capturer->OnIncomingCapturedFrame(1, frame, kVideoCodecUnknown);
  };
  hand(1);
  // Without this wait frame 2 could replace frame 1 before the thread had taken it, and stamp 1
  // would be missing from the result.
  ASSERT_TRUE(callback.entered.Wait(rtc_testing::kPatienceMs)) << "the thread holds frame 1";
  hand(2);
  hand(3);  // replaces 2, which was not delivered
  gate.CountDown();
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return callback.Count() >= 2; }));
  // No frame is handed over after 3, so the stamps can be read here without the lock.
  EXPECT_EQ(callback.stamps, (std::vector<uint32_t>{1, 3}));
  capturer->DeregisterFrameCallback(&callback);
  // A null callback is refused with -1 and does not count as a successful removal.
  EXPECT_EQ(capturer->DeregisterFrameCallback(nullptr), -1);
}

// The capture path runs for each camera frame, here 1382400 bytes, so a hand-over that allocated
// every time would be costly. Fifty repeats of the same size must not allocate even once.
TEST_F(EngineCaptureTest, HandOffAllocatesNothingAfterWarmUp) {
  ViEExternalCapture* push = nullptr;
  ViECapturer* capturer = External(&push);
  ASSERT_NE(capturer, nullptr);
  VideoFrame frame;
  std::vector<uint8_t> picture(1280 * 720 * 3 / 2, 0x40);
  ASSERT_EQ(frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size())), 0);
  // Two hand-overs come before the counting starts, so that buffers which must grow to this
  // picture size do so outside the scope.
  capturer->OnIncomingCapturedFrame(1, frame, kVideoCodecUnknown);
  capturer->OnIncomingCapturedFrame(1, frame, kVideoCodecUnknown);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 50; ++i) capturer->OnIncomingCapturedFrame(1, frame, kVideoCodecUnknown);
  EXPECT_EQ(scope.Count(), 0u);
}

// A push before StartCapture is dropped without an error, while a push whose length is too short
// for its size is an error.
TEST_F(EngineCaptureTest, PushedFramesNeedAStartedCapturer) {
  ViEExternalCapture* push = nullptr;
  ViECapturer* capturer = External(&push);
  ASSERT_NE(push, nullptr);
  RecordingCallback callback;
  callback.keep = true;
  capturer->RegisterFrameCallback(0, &callback);
  std::vector<uint8_t> picture(64 * 48 * 3 / 2);
  // Neighbouring bytes differ by 3 and rows by 192, so a picture shifted by a byte or a row fails
  // the comparison below.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 3);
  const ViECaptureFormat format = PushFormat(64, 48, static_cast<uint32_t>(picture.size()));
  // The result is 0 although nothing is delivered; the trace line is the only sign of the drop
  // here, and the count at the end of the test confirms it.
  EXPECT_EQ(push->ViECaptureIncomingFrame(picture.data(), format), 0);
  EXPECT_TRUE(trace_.Saw("Capture has not stared !"));
  // Ten bytes cannot hold a 64 x 48 picture, and this is refused even though the capturer has not
  // been started.
  EXPECT_EQ(push->IncomingFrame(picture.data(), 10, 64, 48, 0, 0), -1);

  ASSERT_EQ(capturer->StartCapture(), 0);
  // The same picture and size as the accepted push, with a record that claims 100 bytes of the
  // 4608 needed.
  EXPECT_EQ(push->ViECaptureIncomingFrame(picture.data(), PushFormat(64, 48, 100)), -1)
      << "shorter than the picture";
  ASSERT_EQ(push->ViECaptureIncomingFrame(picture.data(), format), 0);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return callback.Count() == 1; }));
  // The first recorded plane set must be this push. Had the unstarted one been queued, a second
  // delivery would show in the count.
  EXPECT_EQ(callback.planes[0], picture) << "an I420 push arrives as it was sent";
  EXPECT_EQ(callback.Count(), 1u) << "the unstarted push delivered nothing";
  capturer->DeregisterFrameCallback(&callback);
}

// A 4:2:0 JPEG of a smooth gradient, made by the system's JPEG library.
std::vector<uint8_t> GradientJpeg(int w, int h, std::vector<uint8_t>* luma) {
  // Packed RGB, three bytes a pixel without row padding, which is what the zero pitch given to the
  // compressor means.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  luma->assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Half the sum of a horizontal and a vertical ramp. At 640 x 480 the top left is 0, the
      // middle (127 + 127) / 2 = 127 and the bottom right 254, so the value never leaves a byte.
      const uint8_t v = static_cast<uint8_t>((x * 255 / w + y * 255 / h) / 2);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // Equal red, green and blue make a grey whose JPEG luma is v itself, so the luma array is
      // the Y plane a decoder should give back.
      p[0] = p[1] = p[2] = v;
      (*luma)[static_cast<size_t>(y) * w + x] = v;
    }
  }
  tjhandle handle = tjInitCompress();
  // Starts as null with size 0, so the library allocates the output itself; that is why it is
  // freed with tjFree and not by the vector.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int status =
      tjCompress2(handle, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
  std::vector<uint8_t> jpeg;
  // If compression fails the vector stays empty, and the caller asserts on that.
  if (status == 0) jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return jpeg;
}

// The length in the record decides how many bytes are read. An I420 picture of this size would be
// 460800 bytes, far more than the JPEG holds, so a reader that went by width and height would run
// past its end.
TEST_F(EngineCaptureTest, PushedJpegIsTakenByItsOwnLength) {
  constexpr int kW = 640;
  constexpr int kH = 480;
  // The rawType under which a push is taken as JPEG; the default that PushFormat sets, 0, would
  // take the same bytes as I420.
  constexpr int32_t kEngineMjpeg = 10;
  ViEExternalCapture* push = nullptr;
  ViECapturer* capturer = External(&push);
  ASSERT_NE(push, nullptr);
  RecordingCallback callback;
  callback.keep = true;
  capturer->RegisterFrameCallback(0, &callback);
  ASSERT_EQ(capturer->StartCapture(), 0);
  std::vector<uint8_t> luma;
  const std::vector<uint8_t> jpeg = GradientJpeg(kW, kH, &luma);
  ASSERT_FALSE(jpeg.empty());
  // If the JPEG were as long as the I420 picture, the test could not tell which of the two lengths
  // was used.
  ASSERT_LT(jpeg.size(), static_cast<size_t>(kW) * kH * 3 / 2) << "a compressed picture is short";
  // Each refused picture is exactly as long as its record says, so a read
  // past it would stop the address sanitizer.
  struct Refused {
    const char* name;
    // Used both as the record's length and as the size of the buffer, so the two agree in each
    // refused case.
    uint32_t length;
  } refused[] = {
      {"no bytes", 0},
      {"a JPEG cut short", static_cast<uint32_t>(jpeg.size() / 2)},
      {"longer than any picture of its size", static_cast<uint32_t>(kW) * kH * 4 + 65537},
  };
  for (const Refused& r : refused) {
    // Takes the real JPEG's first bytes, then pads with zeros. The cut picture is its first half;
    // the long one is the whole JPEG followed by zeros up to 1228800 + 65537 = 1294337 bytes, so
    // it is refused for its length although it begins as a good JPEG.
    std::vector<uint8_t> bytes(jpeg.begin(), jpeg.begin() + std::min<size_t>(r.length, jpeg.size()));
    bytes.resize(r.length, 0);
    ViECaptureFormat format = PushFormat(kW, kH, r.length);
    format.rawType = kEngineMjpeg;
    EXPECT_EQ(push->ViECaptureIncomingFrame(bytes.empty() ? nullptr : bytes.data(), format), -1)
        << r.name;
  }
  std::vector<uint8_t> exact(jpeg);
  ViECaptureFormat format = PushFormat(kW, kH, static_cast<uint32_t>(exact.size()));
  format.rawType = kEngineMjpeg;
  ASSERT_EQ(push->ViECaptureIncomingFrame(exact.data(), format), 0);
  // A refused picture that was delivered after all would be the first one recorded, and would fail
  // the gradient comparison below.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return callback.Count() == 1; }));
  capturer->DeregisterFrameCallback(&callback);
  ASSERT_EQ(callback.widths[0], static_cast<uint32_t>(kW));
  ASSERT_GE(callback.planes[0].size(), luma.size());
  int worst = 0;
  // The luma comes first in the delivered picture, so its first 307200 bytes line up with the
  // gradient. The chroma is not compared.
  for (size_t i = 0; i < luma.size(); ++i) {
    worst = std::max(worst, std::abs(callback.planes[0][i] - luma[i]));
  }
  // JPEG at quality 80 is lossy, so samples may be off by a few levels; a picture cut short or
  // wrongly placed would miss by far more.
  EXPECT_LE(worst, 8) << "the decoded picture is the gradient sent";
}

// One camera is created and stays open through the test. The refused attempts use a second id,
// which must still be free afterwards, and the count must stay at 1.
TEST_F(EngineCaptureTest, InputManagerCreationRules) {
  const int32_t id = kCaptureId;
  EXPECT_EQ(manager_->CreateCaptureDevice(nullptr, 1024, &id, 0, nullptr, nullptr, 0, 0),
            kViECaptureDeviceDoesNotExist);
  EXPECT_EQ(manager_->CreateCaptureDevice("camera.nowhere", 1024, &id, 0, nullptr, nullptr, 0, 0),
            kViECaptureDeviceDoesNotExist);
  ASSERT_EQ(manager_->CreateCaptureDevice("camera.back.0", 1024, &id, 0, nullptr, nullptr, 0, 0), 0);
  const int32_t second = kCaptureId + 1;
  EXPECT_EQ(manager_->CreateCaptureDevice("camera.back.0", 1024, &second, 0, nullptr, nullptr, 0, 0),
            kViECaptureDeviceAlreadyAllocated);
  // This id is not equal to the open camera's, yet it counts as taken, so two devices whose ids
  // share such a beginning cannot be open together.
  EXPECT_EQ(manager_->CreateCaptureDevice("camera.back.0.wide", 1024, &second, 0, nullptr, nullptr,
                                          0, 0),
            kViECaptureDeviceAlreadyAllocated)
      << "an id that begins with a taken camera's id";
  // The camera is listed but its input cannot be opened, which gives a third result, distinct from
  // an unknown device and from one taken by this engine.
  camera::CameraSetInputError("camera.front.1", camera::kCameraErrorDeviceInUseByAnotherApplication);
  EXPECT_EQ(manager_->CreateCaptureDevice("camera.front.1", 1024, &second, 0, nullptr, nullptr, 0, 0),
            kViECaptureDeviceNotAvailable);
  EXPECT_EQ(manager_->ViECapturePtr(4128), nullptr);
  // Three creations with this id were refused; none may have left an entry behind.
  EXPECT_EQ(manager_->ViECapturePtr(second), nullptr);
  int32_t number = 0;
  manager_->GetNum(&number);
  EXPECT_EQ(number, 1);
  int32_t degrees = 0;
  EXPECT_EQ(manager_->GetOrientation("camera.back.0", &degrees), 0);
  EXPECT_EQ(degrees, 270);
  // Starts at 9 so that the 0 afterwards shows that the call clears the output even when it fails.
  int32_t fps = 9;
  EXPECT_EQ(manager_->QueryCameraCapability("camera.back.0", 640, 480, &fps), -1);
  EXPECT_EQ(fps, 0);
  ViECaptureFormat format;
  EXPECT_EQ(manager_->GetCaptureCapability("camera.back.0", 3, &format), 0);
  EXPECT_EQ(format.width, 640);
  // An id that was never filled is reported as a missing device, and the attempt does not disturb
  // the capturer that is open.
  EXPECT_EQ(manager_->DestroyCaptureDevice(second), kViECaptureDeviceDoesNotExist);
  EXPECT_EQ(manager_->DestroyCaptureDevice(id), 0);
}

// A frame source that never has a frame.
class EmptySource : public CaptureFrameSource {
 public:
  // Leaves the buffer unwritten, so a capturer that pulls from it gets nothing to deliver.
  int32_t GetFrame(CaptureDeviceSettings*, uint8_t*, uint32_t) override { return -1; }
};

// Covers the two other ways to make a capturer: from the screen, which needs a matching entry in
// the device list, and from a frame source, which has no device at all.
TEST_F(EngineCaptureTest, InputManagerScreenAndPulledForms) {
  const int32_t id = kCaptureId;
  int32_t number = -1;
  EXPECT_EQ(manager_->CreateScreenCaptureDevice(&id, 7), kViECaptureDeviceUnknownError)
      << "no screen-capture module among the devices";
  manager_->GetNum(&number);
  EXPECT_EQ(number, 0) << "a failed creation leaves the map as it was";

  // The screen is added to the present list, because CameraSetDevices is given the whole list and
  // the cameras should stay in it.
  std::vector<camera::CameraDeviceDescription> devices = camera::CameraDevices();
  camera::CameraDeviceDescription screen;
  screen.uniqueId = kViEScreenCaptureDevice;
  screen.name = "Screen";
  devices.push_back(screen);
  camera::CameraSetDevices(devices);
  // The same id works now, which also shows that the failed attempt did not reserve it.
  ASSERT_EQ(manager_->CreateScreenCaptureDevice(&id, 7), 0);
  ViECapturer* capturer = manager_->ViECapturePtr(id);
  ASSERT_NE(capturer, nullptr);
  // The screen capturer has a capture device behind it, so it is not external and can name its
  // device, unlike the pulled one further down.
  EXPECT_FALSE(capturer->IsExternal());
  ASSERT_NE(capturer->CurrentDeviceId(), nullptr);
  EXPECT_STREQ(capturer->CurrentDeviceId(), kViEScreenCaptureDevice);
  const int32_t second = kCaptureId + 1;
  EXPECT_EQ(manager_->CreateCaptureDevice(kViEScreenCaptureDevice, 1024, &second, 0, nullptr,
                                          nullptr, 0, 0),
            kViECaptureDeviceAlreadyAllocated)
      << "the screen is a device like the cameras";

  EmptySource source;
  // The source is borrowed from this stack frame; the capturer is destroyed below before the
  // source goes out of scope.
  ASSERT_EQ(manager_->CreateExternalCaptureDevice(&source, &second, 9), 0);
  ViECapturer* pulled = manager_->ViECapturePtr(second);
  ASSERT_NE(pulled, nullptr);
  EXPECT_TRUE(pulled->IsExternal());
  // There is no device and so no capture module, yet starting succeeds. Code that uses
  // CaptureModule() has to allow for null.
  EXPECT_EQ(pulled->CaptureModule(), nullptr);
  EXPECT_EQ(pulled->StartCapture(), 0);
  manager_->GetNum(&number);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(manager_->DestroyCaptureDevice(second), 0);
  EXPECT_EQ(manager_->DestroyCaptureDevice(id), 0);

  EXPECT_EQ(manager_->AddExtCameraDev(1, 2), 0);
  EXPECT_EQ(manager_->DisplayCaptureSettingsDialogBox("camera.back.0", 0, 0, 0, 0), -1)
      << "no settings dialog on this platform";
}

// A renderer that keeps what the file facet hands it.
class FakeRenderer : public ViEFileRenderTarget, public ViEFileRenderers {
 public:
  // Reports success with 16 bytes but a size of 0 x 0, so the facet has to notice the empty size
  // itself and cannot rely on the return value.
  int32_t GetLastRenderedFrame(int32_t, VideoFrame& frame) override {
    const std::vector<uint8_t> bytes(16, 1);
    frame.CopyBuffer(bytes.data(), 16);
    frame.width = 0;
    frame.height = 0;
    return 0;
  }
  int32_t SetRenderStartImage(const VideoFrame&) override { return 0; }
  // Keeps the time-out as it arrives here, after the facet has applied its bounds.
  int32_t SetTimeoutImage(const VideoFrame&, int32_t timeoutMs) override {
    timeouts.push_back(timeoutMs);
    return 0;
  }
  // The renderer's own address serves as its window handle; any other handle, null included, finds
  // no renderer.
  ViEFileRenderTarget* RendererForWindow(void* window) override {
    return window == this ? this : nullptr;
  }
  std::vector<int32_t> timeouts;
};

// Checks the limits the facet puts on what it is given: time-outs, windows, picture types, capture
// ids and the room for a decoded picture. The picture only points at the raw vector, which
// therefore outlives it.
TEST_F(EngineCaptureTest, FileFacetPicturesAndBounds) {
  FakeRenderer renderer;
  ViEFileImpl file(1, manager_.get(), &renderer);
  std::vector<uint8_t> raw(64 * 48 * 3 / 2, 0x70);
  ViEPicture picture;
  picture.data = raw.data();
  picture.size = static_cast<uint32_t>(raw.size());
  picture.width = 64;
  picture.height = 48;
  picture.type = kViEPictureI420;
  // The time-out is kept between 33 and 10000 ms: 0 and 32 are raised to 33, 33 passes unchanged
  // and 20000 is lowered to 10000.
  for (int32_t asked : {0, 32, 33, 20000}) {
    ASSERT_EQ(file.SetRenderTimeoutImage(&renderer, picture, asked), 0);
  }
  EXPECT_EQ(renderer.timeouts, (std::vector<int32_t>{33, 33, 33, 10000}));
  // A window without a renderer fails under the same error code as an unusable picture.
  EXPECT_EQ(file.SetRenderTimeoutImage(nullptr, picture, 100), -1);
  EXPECT_EQ(file.LastError(), kViEFileBadPicture);

  ViEPicture snapshot;
  EXPECT_EQ(file.GetRenderSnapshot(0, &renderer, snapshot), -1) << "a 0 x 0 frame";
  EXPECT_TRUE(trace_.Saw("size 0 to malloc "));

  ViEPicture none = picture;
  none.type = kViEPictureNone;
  // No capturer exists under this id either, but the error names the picture, so the picture is
  // checked first. With a good picture the next call gets as far as the id and reports that.
  EXPECT_EQ(file.SetCaptureDeviceImage(kCaptureId, none), -1);
  EXPECT_EQ(file.LastError(), kViEFileBadPicture);
  EXPECT_EQ(file.SetCaptureDeviceImage(kCaptureId, picture), -1);
  EXPECT_EQ(file.LastError(), kViEFileInvalidCapture);

  // A JPEG to decode, made from the raw picture.
  std::vector<uint8_t> work(raw);
  ImageBuffer image;
  image.width = 64;
  image.height = 48;
  image.buffer = work.data();
  image.size = static_cast<uint32_t>(work.size());
  JpegEncoder encoder;
  // The encoder writes the JPEG over the raw picture in the same buffer and puts its length in
  // image.size, which is why jpeg below points at work.
  ASSERT_EQ(encoder.EncodeYuv(image), 0);
  ViEPicture jpeg;
  jpeg.data = work.data();
  jpeg.size = image.size;
  jpeg.type = kViEPictureJpeg;
  std::vector<uint8_t> out(raw.size());
  ViEPicture decoded;
  decoded.data = out.data();
  // On the way in, size is the room available. A 64 x 48 picture needs 4608 bytes, so 4607 must be
  // refused before anything is written past the end.
  decoded.size = static_cast<uint32_t>(out.size() - 1);
  EXPECT_EQ(file.DecodeJpgFile(jpeg, decoded), -1) << "one byte short";
  EXPECT_EQ(file.LastError(), kViEFileBadPicture);
  decoded.size = static_cast<uint32_t>(out.size());
  ASSERT_EQ(file.DecodeJpgFile(jpeg, decoded), 0);
  // The JPEG record was given no width, so the 64 has to come from the JPEG data itself.
  EXPECT_EQ(decoded.width, 64u);
  EXPECT_EQ(decoded.size, raw.size());
}

// A snapshot registers itself as a frame callback, waits for one frame and leaves again. The
// number of registered callbacks therefore tells the test when the snapshot is ready for a frame
// and whether it has gone.
TEST_F(EngineCaptureTest, CaptureSnapshotTakesTheNextFrameOrTimesOut) {
  ViEExternalCapture* push = nullptr;
  ViECapturer* capturer = External(&push);
  ASSERT_EQ(capturer->StartCapture(), 0);
  ViEFileImpl file(1, manager_.get(), nullptr);

  // Nothing arrives: the wait ends at 5000 ms of platform time.
  platform::os::ResetVirtualClockUs(INT64_C(100000000));
  // Written by the snapshot threads and read only after their join, so it needs no lock.
  int32_t result = 0;
  std::thread waiter([&] {
    ViEPicture picture;
    result = file.GetCaptureDeviceSnapshot(kCaptureId, picture);
  });
  // Time may move only once the snapshot sleeps with its deadline at 100 s + 5 s. Moved earlier,
  // it would shift the start of the wait and the deadline with it.
  ASSERT_TRUE(platform::os::ClockAwaitSleeperUntilUs(INT64_C(105000000), rtc_testing::kPatienceMs));
  // Brings the clock to 104.999 s, one millisecond short of the deadline; the next step of 1 ms
  // reaches it.
  platform::os::AdvanceVirtualClockMs(4999);
  // The capturer's own thread may sleep on the clock too: the snapshot's
  // waiter is the one with the 5 s deadline.
  EXPECT_TRUE(platform::os::ClockAwaitSleeperUntilUs(INT64_C(105000000), rtc_testing::kPatienceMs))
      << "still waiting just before 5 s";
  platform::os::AdvanceVirtualClockMs(1);
  waiter.join();
  // The rest of the test waits for real deliveries and does not steer time.
  platform::os::ClearVirtualClock();
  EXPECT_EQ(result, -1);
  // A callback left behind after the time-out would belong to a call that has already returned.
  EXPECT_EQ(capturer->NumberOfRegisteredFrameCallbacks(), 0) << "the snapshot left";

  // A frame arrives: raw and JPEG pictures.
  std::vector<uint8_t> picture(64 * 48 * 3 / 2, 0x55);
  for (int32_t type : {kViEPictureI420, kViEPictureJpeg}) {
    ViEPicture taken;
    taken.type = type;
    std::thread taker([&] { result = file.GetCaptureDeviceSnapshot(kCaptureId, taken); });
    // A frame pushed before the snapshot has registered would reach nobody, and the snapshot would
    // then wait for a frame that never comes.
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return capturer->NumberOfRegisteredFrameCallbacks() == 1; }));
    ASSERT_EQ(push->ViECaptureIncomingFrame(
                  picture.data(), PushFormat(64, 48, static_cast<uint32_t>(picture.size()))),
              0);
    taker.join();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(taken.width, 64u);
    if (type == kViEPictureI420) {
      EXPECT_EQ(std::vector<uint8_t>(taken.data, taken.data + taken.size), picture);
    } else {
      ASSERT_GT(taken.size, 2u);
      EXPECT_LT(taken.size, picture.size());
      // FF D8 is the marker every JPEG begins with, so the type asked for decided the form of the
      // picture.
      EXPECT_EQ(taken.data[0], 0xFF);
      EXPECT_EQ(taken.data[1], 0xD8);
    }
    // The facet supplied the picture's memory, so it is given back in each round; the pointer is
    // cleared so that it cannot be used again.
    file.ReleasePictureData(taken);
    EXPECT_EQ(taken.data, nullptr);
  }

  // Noise in a small picture: its JPEG (the tables alone are larger than
  // the 384 bytes of I420) cannot take the picture's place. The snapshot
  // fails, writes nothing past the picture and hands back nothing to free.
  std::vector<uint8_t> noise(16 * 16 * 3 / 2);
  // Steps of 151 modulo 256 give 7, 158, 53, 204 and so on, values that jump about and compress
  // badly.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 151 + 7);
  ViEPicture tooLarge;
  tooLarge.type = kViEPictureJpeg;
  std::thread taker([&] { result = file.GetCaptureDeviceSnapshot(kCaptureId, tooLarge); });
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return capturer->NumberOfRegisteredFrameCallbacks() == 1; }));
  ASSERT_EQ(push->ViECaptureIncomingFrame(
                noise.data(), PushFormat(16, 16, static_cast<uint32_t>(noise.size()))),
            0);
  taker.join();
  // The frame did arrive, so this -1 comes from the encoding and not from the time-out.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(tooLarge.data, nullptr);
  EXPECT_EQ(tooLarge.size, 0u);
}

// Compares all samples of the three planes together. Pictures of different size, or empty ones,
// give 0 and so fail a minimum; equal pictures give 99, which avoids dividing by zero. If every
// sample is off by 1, the result is 10 * log10(65025), about 48.1 dB.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * a.size() / sum);
}

// Each source frame carries a counter in its pixels. A delivered frame can thus be matched with
// its source even though some frames are dropped on the way.
TEST_F(EngineCaptureTest, CameraToCapturerEndToEnd) {
  rtc_testing::TempDir dir;
  const std::string source = dir.File("camera.y4m");
  const std::string written = dir.File("delivered.y4m");
  constexpr uint32_t kFrames = 60;
  ASSERT_EQ(camera::WriteCameraPatternY4m(source, 640, 480, 30, kFrames), 0);

  const int32_t id = kCaptureId;
  ASSERT_EQ(manager_->CreateCaptureDevice("camera.back.0", 1024, &id, 0, nullptr, nullptr, 0, 0), 0);
  ViECapturer* capturer = manager_->ViECapturePtr(id);
  ASSERT_NE(capturer, nullptr);
  // The cast is unchecked; it relies on this capturer having been created from a camera, since a
  // pulled one has no module.
  auto* driver = static_cast<VideoCaptureIOSDeviceDriver*>(capturer->CaptureModule());
  std::shared_ptr<camera::CameraCaptureSession> cam;
  RecordingCallback callback;
  callback.keep = true;
  ASSERT_EQ(capturer->RegisterFrameCallback(0, &callback), 0);
  ViECaptureFormat format;
  format.width = 640;
  format.height = 480;
  format.maxFPS = 30;
  format.rawType = 11;
  // Set before StartCapture, so that the camera is started with this size and rate.
  capturer->SetCaptureFormat(format);
  ASSERT_EQ(capturer->StartCapture(), 0);
  platform::SerialQueue* queue = VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue();
  // Lets the work that StartCapture put on the session queue finish before the camera session is
  // fetched; the release then balances the retain.
  platform::SerialQueueDrain(queue);
  platform::SerialQueueRelease(queue);
  cam = driver->CameraSessionForTesting()->CaptureSessionForTesting();
  ASSERT_TRUE(cam->UseY4mSource(source, false));

  for (uint32_t i = 0; i < kFrames; ++i) {
    // 33333 us is one frame period at 30 fps. The clock moves before each frame, so no two frames
    // share a time.
    clock_.AdvanceUs(33333);
    // When the driver keeps a frame back, neither counter moves, so the wait below ends at once
    // instead of timing out.
    cam->StepFrames(1);
    // One slot: wait until the capture thread has passed the frame on.
    ASSERT_TRUE(rtc_testing::WaitUntil(
        [&] { return capturer->DeliveredFrames() == driver->HandedFrames(); }));
  }
  // After this no further plane is added, so the vectors can be read without the lock.
  capturer->DeregisterFrameCallback(&callback);
  EXPECT_EQ(capturer->StopCapture(), 0);

  // The callback's frames as a Y4M file, read back and compared.
  FILE* out = std::fopen(written.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  // Y4M stores 4:2:0 planes in the order Y, U, V without padding, as the recorded I420 pictures
  // do, so each can be written unchanged.
  std::fprintf(out, "YUV4MPEG2 W640 H480 F30:1 C420jpeg\n");
  for (const std::vector<uint8_t>& plane : callback.planes) {
    std::fputs("FRAME\n", out);
    std::fwrite(plane.data(), 1, plane.size(), out);
  }
  std::fclose(out);
  camera::CameraFrameSource delivered;
  ASSERT_EQ(delivered.OpenY4m(written, false), camera::kCameraSourceOk);
  const size_t count = callback.planes.size();
  for (size_t i = 0; i < count; ++i) {
    platform::graphics::PixelBuffer* frame = nullptr;
    // A recorded picture of the wrong length would put the next FRAME line in the wrong place, and
    // reading would fail here. Each buffer is released at once, since only its readability
    // matters.
    ASSERT_EQ(delivered.NextFrame(camera::kCameraFormat420f, 0, &frame), camera::kCameraSourceOk);
    platform::graphics::PixelBufferRelease(frame);
  }

  // Four frames go at the start; 30 fps in, 30 fps out: none is thinned.
  EXPECT_GE(count, kFrames - 4 - 2);
  // At most 60 - 4 = 56 frames can arrive; the lower bound of 54 leaves room for two more to be
  // lost.
  EXPECT_LE(count, kFrames - 4);
  uint32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::vector<uint8_t>& got = callback.planes[i];
    const uint32_t counter = camera::ReadPatternCounter(got.data(), 640, 640);
    if (i > 0) {
      // Strictly greater, so a frame delivered twice fails as well as one out of order; gaps are
      // allowed.
      EXPECT_GT(counter, previous) << "order kept at " << i;
    }
    previous = counter;
    std::vector<uint8_t> expected(640 * 480 * 3 / 2);
    // The expected picture is made from the counter and not from the index, so a dropped frame
    // does not shift the comparisons after it.
    camera::GenerateCameraPattern(counter, 640, 480, expected.data());
    // 45 dB allows a mean squared error of about 2, enough for rounding in the conversions but not
    // for a wrong plane or range.
    EXPECT_GE(Psnr(got, expected), 45.0) << "frame " << counter;
    EXPECT_EQ(callback.widths[i], 640u);
  }
}

}  // namespace
}  // namespace vie_capturer_test
