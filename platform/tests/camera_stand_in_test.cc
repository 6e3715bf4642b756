// The camera stand-in: frames flow only while the session runs with an
// output and a delegate; delivered pixel buffers carry the pattern's counter
// in every format, padded rows included; the Y4M reader refuses malformed
// headers; presets follow the input device; notifications reach the
// observer.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/camera/camera_session.h"

namespace camera_stand_in_test {
namespace {

using namespace platform::camera;
namespace graphics = platform::graphics;

struct SeenFrame {
  uint32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t rowBytes = 0;
  uint32_t counter = 0;
};

class RecordingDelegate : public CameraSampleDelegate {
 public:
  void OnCameraSampleBuffer(const CameraSampleBuffer& sample) override {
    SeenFrame seen;
    graphics::PixelBuffer* buffer = sample.imageBuffer;
    seen.format = graphics::PixelBufferGetPixelFormat(buffer);
    seen.width = graphics::PixelBufferGetWidth(buffer);
    seen.height = graphics::PixelBufferGetHeight(buffer);
    seen.rowBytes = graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 0);
    graphics::PixelBufferLockBaseAddress(buffer);
    const uint8_t* base = graphics::PixelBufferGetBaseAddressOfPlane(buffer, 0);
    if (seen.format == kCameraFormat2vuy) {
      // Luma samples sit at odd bytes: gather them into one row set.
      std::vector<uint8_t> luma(static_cast<size_t>(seen.width) * seen.height);
      for (int32_t r = 0; r < seen.height; ++r) {
        for (int32_t c = 0; c < seen.width; ++c) {
          luma[static_cast<size_t>(r) * seen.width + c] =
              base[static_cast<size_t>(r) * seen.rowBytes + 2 * c + 1];
        }
      }
      seen.counter = ReadPatternCounter(luma.data(), seen.width, seen.width);
    } else {
      seen.counter = ReadPatternCounter(base, static_cast<int32_t>(seen.rowBytes), seen.width);
    }
    graphics::PixelBufferUnlockBaseAddress(buffer);
    frames.push_back(seen);
  }
  std::vector<SeenFrame> frames;
};

class RecordingObserver : public CameraNotificationObserver {
 public:
  void OnCameraSessionNotification(const CameraNotification& notification) override {
    seen.push_back(notification);
  }
  std::vector<CameraNotification> seen;
};

class CameraStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CameraResetDevices();
    session_ = CameraCaptureSession::Create();
    ASSERT_NE(session_, nullptr);
    session_->SetNotificationObserver(&observer_);
  }
  void TearDown() override {
    session_->SetSampleDelegate(nullptr);
    session_->SetNotificationObserver(nullptr);
    session_.reset();
    CameraResetDevices();
  }
  void Configure(const std::string& device, int32_t preset) {
    ASSERT_TRUE(session_->AddInput(device));
    ASSERT_TRUE(session_->SetPreset(preset));
    ASSERT_TRUE(session_->AddOutput());
    session_->SetSampleDelegate(&delegate_);
  }

  std::shared_ptr<CameraCaptureSession> session_;
  RecordingDelegate delegate_;
  RecordingObserver observer_;
};

TEST_F(CameraStandInTest, FramesFlowOnlyWhileRunningWithOutputAndDelegate) {
  EXPECT_EQ(session_->StepFrames(3), 0) << "no input, output or start yet";
  Configure("camera.back.0", kCameraPreset640x480);
  EXPECT_EQ(session_->StepFrames(3), 0) << "not running";
  session_->StartRunning();
  EXPECT_EQ(session_->StepFrames(3), 3);
  session_->InjectInterruption(kCameraInterruptionInUseByAnotherClient);
  EXPECT_EQ(session_->StepFrames(2), 0) << "interrupted";
  session_->InjectInterruptionEnded();
  EXPECT_EQ(session_->StepFrames(2), 2);
  session_->StopRunning();
  EXPECT_EQ(session_->StepFrames(2), 0);
  ASSERT_EQ(delegate_.frames.size(), 5u);
  for (size_t i = 0; i < delegate_.frames.size(); ++i) {
    EXPECT_EQ(delegate_.frames[i].counter, i) << "frames keep their order and counter";
    EXPECT_EQ(delegate_.frames[i].width, 640);
    EXPECT_EQ(delegate_.frames[i].height, 480);
  }
  std::vector<int32_t> names;
  for (const CameraNotification& n : observer_.seen) names.push_back(n.name);
  EXPECT_EQ(names, (std::vector<int32_t>{kCameraNotificationDidStartRunning,
                                         kCameraNotificationWasInterrupted,
                                         kCameraNotificationInterruptionEnded,
                                         kCameraNotificationDidStopRunning}));
}

TEST_F(CameraStandInTest, FormatsAndPaddedRowsCarryThePattern) {
  struct Case {
    const char* name;
    uint32_t format;
    uint32_t padding;
    uint32_t rowBytes;
  };
  const Case cases[] = {
      {"420f packed", kCameraFormat420f, 0, 352},
      {"420v padded", kCameraFormat420v, 32, 384},
      {"2vuy packed", kCameraFormat2vuy, 0, 704},
      {"2vuy padded", kCameraFormat2vuy, 16, 720},
  };
  Configure("camera.front.1", kCameraPreset352x288);
  session_->StartRunning();
  for (const Case& c : cases) {
    delegate_.frames.clear();
    session_->SetDeliveredFormatOverride(c.format);
    session_->SetRowPadding(c.padding);
    ASSERT_EQ(session_->StepFrames(2), 2) << c.name;
    EXPECT_EQ(delegate_.frames[0].format, c.format) << c.name;
    EXPECT_EQ(delegate_.frames[0].rowBytes, c.rowBytes) << c.name;
    EXPECT_EQ(delegate_.frames[1].counter, delegate_.frames[0].counter + 1) << c.name;
  }
}

TEST_F(CameraStandInTest, PresetsFollowTheInputDeviceAndRuntimeErrorsStopTheSession) {
  CameraDeviceDescription lowOnly;
  lowOnly.uniqueId = "low";
  lowOnly.position = kCameraPositionBack;
  for (bool& p : lowOnly.presets) p = false;
  lowOnly.presets[kCameraPresetLow] = true;
  CameraSetDevices({lowOnly});
  EXPECT_FALSE(session_->CanSetPreset(kCameraPreset1920x1080)) << "no camera takes it";
  ASSERT_TRUE(session_->AddInput("low"));
  EXPECT_FALSE(session_->CanSetPreset(kCameraPreset1920x1080));
  EXPECT_TRUE(session_->CanSetPreset(kCameraPresetLow));
  EXPECT_FALSE(session_->AddInput("low")) << "one input at a time";

  session_->StartRunning();
  observer_.seen.clear();
  session_->InjectRuntimeError(kCameraErrorMediaServicesWereReset);
  EXPECT_FALSE(session_->IsRunning());
  ASSERT_EQ(observer_.seen.size(), 2u);
  EXPECT_EQ(observer_.seen[0].name, kCameraNotificationRuntimeError);
  EXPECT_EQ(observer_.seen[0].errorCode, kCameraErrorMediaServicesWereReset);
  EXPECT_EQ(observer_.seen[1].name, kCameraNotificationDidStopRunning);
}

// Counts frames of the real-time producer and wakes a waiting test.
class CountingDelegate : public CameraSampleDelegate {
 public:
  void OnCameraSampleBuffer(const CameraSampleBuffer& sample) override {
    graphics::PixelBuffer* buffer = sample.imageBuffer;
    graphics::PixelBufferLockBaseAddress(buffer);
    const uint32_t counter = ReadPatternCounter(
        graphics::PixelBufferGetBaseAddressOfPlane(buffer, 0),
        static_cast<int32_t>(graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 0)),
        graphics::PixelBufferGetWidth(buffer));
    graphics::PixelBufferUnlockBaseAddress(buffer);
    std::lock_guard<std::mutex> hold(mutex_);
    counters_.push_back(counter);
    arrived_.notify_all();
  }
  bool AwaitFrames(size_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return arrived_.wait_for(hold, std::chrono::seconds(20),
                             [&] { return counters_.size() >= count; });
  }
  std::vector<uint32_t> Counters() {
    std::lock_guard<std::mutex> hold(mutex_);
    return counters_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<uint32_t> counters_;
};

TEST_F(CameraStandInTest, RealTimeModeProducesFramesUntilStopped) {
  CountingDelegate counting;
  Configure("camera.back.0", kCameraPreset352x288);
  session_->SetSampleDelegate(&counting);
  session_->StartRunning();
  EXPECT_FALSE(session_->StartRealTime(0.0)) << "a rate of 0 is refused";
  ASSERT_TRUE(session_->StartRealTime(200.0));
  EXPECT_FALSE(session_->StartRealTime(200.0)) << "one producer at a time";
  ASSERT_TRUE(counting.AwaitFrames(5));
  session_->StopRealTime();
  session_->StepFrames(0);  // delivers what the producer queued before it stopped
  const std::vector<uint32_t> produced = counting.Counters();
  EXPECT_EQ(produced.size(), session_->DeliveredFrames());
  for (size_t i = 0; i < produced.size(); ++i) EXPECT_EQ(produced[i], i) << "in order";
  ASSERT_EQ(session_->StepFrames(1), 1) << "stepping again after the producer stopped";
  EXPECT_EQ(counting.Counters().back(), produced.size());
  ASSERT_TRUE(session_->StartRealTime(200.0)) << "a stopped producer can start again";
  session_->StopRealTime();
  session_->StepFrames(0);
  session_->SetSampleDelegate(nullptr);
}

// Holds the delivery queue in its first call until released, as an
// application busy with a picture does; counts the frames it was given.
class BlockingDelegate : public CameraSampleDelegate {
 public:
  void OnCameraSampleBuffer(const CameraSampleBuffer& sample) override {
    graphics::PixelBuffer* buffer = sample.imageBuffer;
    graphics::PixelBufferLockBaseAddress(buffer);
    const uint32_t counter = ReadPatternCounter(
        graphics::PixelBufferGetBaseAddressOfPlane(buffer, 0),
        static_cast<int32_t>(graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 0)),
        graphics::PixelBufferGetWidth(buffer));
    graphics::PixelBufferUnlockBaseAddress(buffer);
    std::unique_lock<std::mutex> hold(mutex_);
    counters_.push_back(counter);
    entered_.notify_all();
    released_.wait(hold, [this] { return release_; });
  }
  bool AwaitFirst() {
    std::unique_lock<std::mutex> hold(mutex_);
    return entered_.wait_for(hold, std::chrono::seconds(20), [&] { return !counters_.empty(); });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(mutex_);
    release_ = true;
    released_.notify_all();
  }
  std::vector<uint32_t> Counters() {
    std::lock_guard<std::mutex> hold(mutex_);
    return counters_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable entered_;
  std::condition_variable released_;
  bool release_ = false;
  std::vector<uint32_t> counters_;
};

// While the application holds the delivery queue, the real-time producer
// keeps no growing backlog: with late frames discarded (the platform's
// default) none waits behind the one being handled, without it at most the
// pool's worth; every frame that was made is delivered, in order, once the
// application goes on. A backlog of held pictures made the camera allocate
// a new 1280x720 buffer for every frame past its pool.
TEST_F(CameraStandInTest, RealTimeFramesDoNotPileUpBehindABusyDelegate) {
  struct Case {
    const char* name;
    bool discard;
    uint32_t mostWaiting;  // the frame in the delegate included
  };
  const Case cases[] = {
      {"late frames discarded", true, 1},
      {"late frames kept", false, kCameraMostFramesWaiting},
  };
  for (const Case& c : cases) {
    auto session = CameraCaptureSession::Create();
    ASSERT_NE(session, nullptr);
    BlockingDelegate blocking;
    ASSERT_TRUE(session->AddInput("camera.back.0"));
    ASSERT_TRUE(session->SetPreset(kCameraPreset352x288));
    ASSERT_TRUE(session->AddOutput());
    session->SetSampleDelegate(&blocking);
    session->SetDiscardsLateFrames(c.discard);
    session->StartRunning();
    ASSERT_TRUE(session->StartRealTime(200.0)) << c.name;
    ASSERT_TRUE(blocking.AwaitFirst()) << c.name;
    // Twenty frames' time with the delegate held: at least twenty more
    // frames were due and none could be delivered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (session->DiscardedLateFrames() < 20 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_GE(session->DiscardedLateFrames(), 20u) << c.name;
    EXPECT_LE(session->FramesWaiting(), c.mostWaiting) << c.name;
    blocking.Release();
    session->StopRealTime();
    session->StepFrames(0);  // delivers what waited
    EXPECT_EQ(session->FramesWaiting(), 0u) << c.name;
    const std::vector<uint32_t> seen = blocking.Counters();
    EXPECT_EQ(seen.size(), session->DeliveredFrames()) << c.name;
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i) << c.name << ": in order";
    session->StopRunning();
    session->SetSampleDelegate(nullptr);
  }
}

// Records the presentation times of the real-time producer's frames.
class TimingDelegate : public CameraSampleDelegate {
 public:
  void OnCameraSampleBuffer(const CameraSampleBuffer& sample) override {
    std::lock_guard<std::mutex> hold(mutex_);
    timesMs_.push_back(sample.presentationTimeMs);
    arrived_.notify_all();
  }
  bool AwaitFrames(size_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return arrived_.wait_for(hold, std::chrono::seconds(20),
                             [&] { return timesMs_.size() >= count; });
  }
  std::vector<int64_t> TimesMs() {
    std::lock_guard<std::mutex> hold(mutex_);
    return timesMs_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<int64_t> timesMs_;
};

// A picture source that takes fifteen periods of a 50 fps camera over its
// fourth picture, as a producer held back on a busy machine.
constexpr int kSlowFillFrame = 3;
constexpr auto kSlowFillTime = std::chrono::milliseconds(300);
int32_t SlowFourthFill(void*, const char*, uint32_t frameIndex, int64_t, VCAMERA_I420*) {
  if (frameIndex == kSlowFillFrame) {
    const auto until = std::chrono::steady_clock::now() + kSlowFillTime;
    while (std::chrono::steady_clock::now() < until) {
    }
  }
  return 0;
}

// A producer held back past its periods goes on from where it is: the
// frames it missed are not made up in a burst after it (they would reach
// the encoder back to back, stamped a millisecond or two apart).
TEST_F(CameraStandInTest, RealTimeProducerHeldBackDoesNotMakeUpMissedFrames) {
  TimingDelegate timing;
  Configure("camera.back.0", kCameraPreset352x288);
  session_->SetSampleDelegate(&timing);
  ASSERT_TRUE(session_->UseCallbackSource(SlowFourthFill, nullptr, 352, 288));
  session_->StartRunning();
  ASSERT_TRUE(session_->StartRealTime(50.0));
  constexpr size_t kAfter = 10;  // frames looked at after the one that follows the slow one
  ASSERT_TRUE(timing.AwaitFrames(kSlowFillFrame + 2 + kAfter));
  session_->StopRealTime();
  session_->StepFrames(0);
  session_->SetSampleDelegate(nullptr);
  EXPECT_GE(session_->MissedPeriods(), 10u);
  // The frame after the slow one comes at once; the ten after it keep the
  // camera's period (200 ms for ten; a burst would bring them within a few
  // milliseconds of each other). A busy machine can only space them more.
  const std::vector<int64_t> times = timing.TimesMs();
  const size_t first = kSlowFillFrame + 1;
  EXPECT_GE(times[first + kAfter] - times[first], 100) << "the missed frames came in a burst";
}

TEST(CameraFrameSourceTest, Y4mHeadersAreChecked) {
  struct Case {
    const char* header;
    bool ok;
  };
  const Case cases[] = {
      {"YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg", true},
      {"YUV4MPEG2 W640 H480", true},
      {"YUV4MPEG W640 H480", false},
      {"YUV4MPEG2 W641 H480", false},
      {"YUV4MPEG2 W640", false},
      {"YUV4MPEG2 W99999999999 H480", false},
      {"YUV4MPEG2 W640 H480 C444", false},
      {"YUV4MPEG2 W640 H480 F30:0", false},
      {"YUV4MPEG2 W640x H480", false},
  };
  for (const Case& c : cases) {
    int32_t w = 0;
    int32_t h = 0;
    double fps = 0;
    EXPECT_EQ(ParseY4mHeader(c.header, std::strlen(c.header), &w, &h, &fps) == kCameraSourceOk,
              c.ok)
        << c.header;
  }
}

TEST(CameraFrameSourceTest, Y4mFileLoopsOrEnds) {
  char name[] = "/tmp/camera_clip_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string path = name;
  ASSERT_EQ(WriteCameraPatternY4m(path, 64, 48, 30, 3), 0);
  for (bool loop : {false, true}) {
    CameraFrameSource source;
    ASSERT_EQ(source.OpenY4m(path, loop), kCameraSourceOk);
    EXPECT_EQ(source.Width(), 64);
    EXPECT_DOUBLE_EQ(source.FileFps(), 30.0);
    std::vector<uint32_t> counters;
    for (int i = 0; i < 5; ++i) {
      graphics::PixelBuffer* buffer = nullptr;
      const int32_t result = source.NextFrame(kCameraFormat420f, 0, &buffer);
      if (result != kCameraSourceOk) {
        EXPECT_EQ(result, kCameraSourceEnd);
        break;
      }
      graphics::PixelBufferLockBaseAddress(buffer);
      counters.push_back(
          ReadPatternCounter(graphics::PixelBufferGetBaseAddressOfPlane(buffer, 0), 64, 64));
      graphics::PixelBufferUnlockBaseAddress(buffer);
      graphics::PixelBufferRelease(buffer);
    }
    EXPECT_EQ(counters, loop ? (std::vector<uint32_t>{0, 1, 2, 0, 1})
                             : (std::vector<uint32_t>{0, 1, 2}));
  }
  std::remove(path.c_str());
}

// Pictures come from a pool: a buffer everybody released is written again
// (no picture allocated, cleared and freed per frame), a buffer still held
// is never handed out or overwritten, and a pool whose buffers are all held
// hands out new ones, each with its own picture.
TEST(CameraFrameSourceTest, ReleasedBuffersAreWrittenAgainAndHeldOnesNever) {
  CameraFrameSource source;
  ASSERT_EQ(source.OpenPattern(64, 48), kCameraSourceOk);
  const auto next = [&source](uint32_t extraRowBytes) {
    graphics::PixelBuffer* buffer = nullptr;
    EXPECT_EQ(source.NextFrame(kCameraFormat420f, extraRowBytes, &buffer), kCameraSourceOk);
    return buffer;
  };
  const auto counterOf = [](graphics::PixelBuffer* buffer) {
    graphics::PixelBufferLockBaseAddress(buffer);
    const uint32_t counter = ReadPatternCounter(
        graphics::PixelBufferGetBaseAddressOfPlane(buffer, 0),
        static_cast<int32_t>(graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 0)), 64);
    graphics::PixelBufferUnlockBaseAddress(buffer);
    return counter;
  };

  graphics::PixelBuffer* first = next(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(graphics::PixelBufferRetainCount(first), 2) << "the caller's and the pool's";
  graphics::PixelBufferRelease(first);
  for (uint32_t frame = 1; frame < 6; ++frame) {
    graphics::PixelBuffer* again = next(0);
    EXPECT_EQ(again, first) << "frame " << frame << ": the released buffer is written again";
    EXPECT_EQ(counterOf(again), frame);
    graphics::PixelBufferRelease(again);
  }
  // Another padding is another buffer (the first picture filled the pool
  // with the first kind: this one is made past it).
  graphics::PixelBuffer* padded = next(16);
  EXPECT_NE(padded, first);
  EXPECT_EQ(graphics::PixelBufferGetBytesPerRowOfPlane(padded, 0), 64u + 16u);
  EXPECT_EQ(counterOf(padded), 6u);
  graphics::PixelBufferRelease(padded);

  // Twenty held at once: all different, each keeping its own picture while
  // the pool runs out and the camera goes on.
  std::vector<graphics::PixelBuffer*> held;
  for (int i = 0; i < 20; ++i) held.push_back(next(0));
  for (size_t i = 0; i < held.size(); ++i) {
    ASSERT_NE(held[i], nullptr);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(held[i], held[j]) << i << " and " << j;
    EXPECT_EQ(counterOf(held[i]), 7u + i);
  }
  for (graphics::PixelBuffer* buffer : held) graphics::PixelBufferRelease(buffer);
  graphics::PixelBuffer* reused = next(0);
  EXPECT_EQ(reused, first) << "released again, the pool's buffers are reused";
  EXPECT_EQ(counterOf(reused), 27u);
  graphics::PixelBufferRelease(reused);
}

// A fill callback draws into the source's own picture, which is zero at
// every open: what an earlier callback drew (here at the same size, where
// the memory could be kept) never shows through one that leaves it alone.
TEST(CameraFrameSourceTest, CallbackPictureStartsZeroAtEveryOpen) {
  const VCAMERA_FILL_FUNC paint = [](void*, const char*, uint32_t, int64_t,
                                     VCAMERA_I420* picture) -> int32_t {
    for (int32_t r = 0; r < picture->iHeight; ++r) {
      std::memset(picture->pY + r * picture->iStrideY, 0xAB, static_cast<size_t>(picture->iWidth));
    }
    return 0;
  };
  const VCAMERA_FILL_FUNC untouched = [](void*, const char*, uint32_t, int64_t,
                                         VCAMERA_I420*) -> int32_t { return 0; };
  CameraFrameSource source;
  for (const auto& [fill, luma] : {std::pair<VCAMERA_FILL_FUNC, uint8_t>{untouched, 0},
                                   {paint, 0xAB}, {untouched, 0}}) {
    ASSERT_EQ(source.OpenCallback(fill, nullptr, "camera.test", 64, 48), kCameraSourceOk);
    graphics::PixelBuffer* buffer = nullptr;
    ASSERT_EQ(source.NextFrame(kCameraFormat420f, 0, &buffer), kCameraSourceOk);
    graphics::PixelBufferLockBaseAddress(buffer);
    const uint8_t* y = graphics::PixelBufferGetBaseAddressOfPlane(buffer, 0);
    const uint32_t stride = graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 0);
    size_t other = 0;
    for (int32_t r = 0; r < 48; ++r) {
      for (int32_t c = 0; c < 64; ++c) other += y[r * stride + c] != luma ? 1 : 0;
    }
    graphics::PixelBufferUnlockBaseAddress(buffer);
    graphics::PixelBufferRelease(buffer);
    EXPECT_EQ(other, 0u) << "luma samples other than " << int{luma};
  }
}

}  // namespace
}  // namespace camera_stand_in_test
