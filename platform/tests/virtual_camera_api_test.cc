// The camera setting a program chooses through the flat C calls reaches the
// capture sessions that start afterwards: a Y4M file's frames in order, the
// fill callback's pictures with the camera's id and time, per camera or for
// every camera, stepped or in real time; bad input answers its named code.
#include <stdlib.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/camera/camera_session.h"
#include "platform/camera/virtual_camera_api.h"

namespace virtual_camera_api_test {
namespace {

using namespace platform::camera;
namespace graphics = platform::graphics;

constexpr char kBack[] = "camera.back.0";
constexpr char kFront[] = "camera.front.1";

class CameraScratchDir {
 public:
  CameraScratchDir() {
    std::string pattern = "/tmp/virtual_camera_api_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? made : std::string();
  }
  ~CameraScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  CameraScratchDir(const CameraScratchDir&) = delete;
  CameraScratchDir& operator=(const CameraScratchDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct Seen {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t counter = 0;
  uint8_t firstLuma = 0;
  uint8_t firstU = 0;
  int64_t timeMs = 0;
};

// Keeps what each delivered frame showed ('420f': luma plane, then CbCr).
class KeepingDelegate : public CameraSampleDelegate {
 public:
  void OnCameraSampleBuffer(const CameraSampleBuffer& sample) override {
    graphics::PixelBuffer* buffer = sample.imageBuffer;
    Seen seen;
    seen.width = graphics::PixelBufferGetWidth(buffer);
    seen.height = graphics::PixelBufferGetHeight(buffer);
    seen.timeMs = sample.presentationTimeMs;
    graphics::PixelBufferLockBaseAddress(buffer);
    const uint8_t* luma = graphics::PixelBufferGetBaseAddressOfPlane(buffer, 0);
    const int32_t stride =
        static_cast<int32_t>(graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 0));
    seen.counter = ReadPatternCounter(luma, stride, seen.width);
    seen.firstLuma = luma[0];
    seen.firstU = graphics::PixelBufferGetBaseAddressOfPlane(buffer, 1)[0];
    graphics::PixelBufferUnlockBaseAddress(buffer);
    std::lock_guard<std::mutex> hold(lock_);
    frames_.push_back(seen);
    arrived_.notify_all();
  }
  std::vector<Seen> Frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
  }
  // Waits (generously) until `count` frames arrived.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::seconds(20),
                             [&] { return frames_.size() >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Seen> frames_;
};

// What the fill callback was told, and what it draws: luma = 10 + index,
// U = a value of the camera (so two cameras' pictures differ).
struct FillLog {
  std::mutex lock;
  std::vector<std::string> cameras;
  std::vector<uint32_t> indexes;
  std::vector<int64_t> times;
  int32_t declineIndex = -1;
  int32_t reentry = VCAMERA_OK;
};

int32_t FillPicture(void* user, const char* cameraId, uint32_t frameIndex, int64_t captureUs,
                    VCAMERA_I420* picture) {
  auto* log = static_cast<FillLog*>(user);
  {
    std::lock_guard<std::mutex> hold(log->lock);
    log->cameras.push_back(cameraId);
    log->indexes.push_back(frameIndex);
    log->times.push_back(captureUs);
    // A callback must not re-enter the settings it runs under.
    log->reentry = VCAMERA_ClearSource(nullptr);
    if (static_cast<int32_t>(frameIndex) == log->declineIndex) {
      log->declineIndex = -1;
      return 1;
    }
  }
  const uint8_t chroma = std::strcmp(cameraId, kFront) == 0 ? 200 : 60;
  for (int32_t r = 0; r < picture->iHeight; ++r) {
    std::memset(picture->pY + static_cast<size_t>(r) * picture->iStrideY,
                static_cast<int>(10 + frameIndex), static_cast<size_t>(picture->iWidth));
  }
  for (int32_t r = 0; r < picture->iHeight / 2; ++r) {
    std::memset(picture->pU + static_cast<size_t>(r) * picture->iStrideU, chroma,
                static_cast<size_t>(picture->iWidth / 2));
    std::memset(picture->pV + static_cast<size_t>(r) * picture->iStrideV, 128,
                static_cast<size_t>(picture->iWidth / 2));
  }
  return 0;
}

class VirtualCameraApiTest : public ::testing::Test {
 protected:
  void SetUp() override { CameraResetDevices(); }
  void TearDown() override {
    for (auto& session : sessions_) {
      session->StopRunning();
      session->SetSampleDelegate(nullptr);
    }
    sessions_.clear();
    EXPECT_EQ(VCAMERA_ClearSource(nullptr), VCAMERA_OK);
    EXPECT_EQ(VCAMERA_SetStepMode(0), VCAMERA_OK);
    CameraResetDevices();
  }
  // A session on `device` with an output and `delegate`, started.
  std::shared_ptr<CameraCaptureSession> Start(const char* device, KeepingDelegate* delegate) {
    std::shared_ptr<CameraCaptureSession> session = CameraCaptureSession::Create();
    EXPECT_NE(session, nullptr);
    if (session == nullptr) return nullptr;
    EXPECT_TRUE(session->AddInput(device));
    EXPECT_TRUE(session->AddOutput());
    session->SetSampleDelegate(delegate);
    session->StartRunning();
    sessions_.push_back(session);
    return session;
  }
  int32_t Running() {
    int32_t count = -1;
    EXPECT_EQ(VCAMERA_GetRunningCameras(&count), VCAMERA_OK);
    return count;
  }

  std::vector<std::shared_ptr<CameraCaptureSession>> sessions_;
};

TEST_F(VirtualCameraApiTest, Y4mSourceReachesTheSessionFramesInOrder) {
  CameraScratchDir dir;
  const std::string path = dir.File("camera.y4m");
  ASSERT_EQ(WriteCameraPatternY4m(path, 320, 96, 25, 4), 0);
  ASSERT_EQ(VCAMERA_SetStepMode(1), VCAMERA_OK);
  ASSERT_EQ(VCAMERA_SetSourceY4m(kBack, path.c_str(), 0.0), VCAMERA_OK);
  KeepingDelegate delegate;
  std::shared_ptr<CameraCaptureSession> session = Start(kBack, &delegate);
  ASSERT_EQ(Running(), 1) << "the session took the setting when it started";
  int32_t delivered = 0;
  ASSERT_EQ(VCAMERA_StepFrames(6, &delivered), VCAMERA_OK);
  EXPECT_EQ(delivered, 6);
  const std::vector<Seen> frames = delegate.Frames();
  ASSERT_EQ(frames.size(), 6u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].width, 320) << "the file's size, not the preset's";
    EXPECT_EQ(frames[i].height, 96);
    EXPECT_EQ(frames[i].counter, i % 4) << "frame " << i << ": the file, looped";
  }
  session->StopRunning();
  EXPECT_EQ(Running(), 0);
  ASSERT_EQ(VCAMERA_StepFrames(2, &delivered), VCAMERA_OK);
  EXPECT_EQ(delivered, 0) << "a stopped session is no longer stepped";
}

TEST_F(VirtualCameraApiTest, CallbackDrawsEachCamerasPicturesAtTheCamerasTime) {
  FillLog log;
  log.declineIndex = 1;
  ASSERT_EQ(VCAMERA_SetStepMode(1), VCAMERA_OK);
  ASSERT_EQ(VCAMERA_SetSourceCallback(nullptr, FillPicture, &log, 64, 48, 30.0), VCAMERA_OK);
  KeepingDelegate back;
  KeepingDelegate front;
  Start(kBack, &back);
  Start(kFront, &front);
  ASSERT_EQ(Running(), 2) << "the setting for every camera reaches both";
  int32_t delivered = 0;
  ASSERT_EQ(VCAMERA_StepFrames(3, &delivered), VCAMERA_OK);
  EXPECT_EQ(delivered, 5) << "the first camera's frame 1 was declined once";
  for (KeepingDelegate* delegate : {&back, &front}) {
    const std::vector<Seen> frames = delegate->Frames();
    ASSERT_EQ(frames.size(), delegate == &back ? 2u : 3u);
    EXPECT_EQ(frames[0].width, 64);
    EXPECT_EQ(frames[0].height, 48);
    EXPECT_EQ(frames[0].firstLuma, 10) << "frame 0 drawn by the callback";
    EXPECT_EQ(frames[1].firstLuma, 11) << "the declined index is asked for again";
    EXPECT_EQ(frames[0].firstU, delegate == &front ? 200 : 60)
        << "the callback was told which camera it draws for";
  }
  std::lock_guard<std::mutex> hold(log.lock);
  EXPECT_EQ(log.reentry, VCAMERA_ERR_STATE) << "a setter inside the callback is refused";
  ASSERT_EQ(log.times.size(), 6u);
  for (size_t i = 1; i < log.times.size(); ++i) {
    EXPECT_GE(log.times[i], log.times[i - 1]) << "capture times run forward";
  }
  EXPECT_GT(log.times[0], 0);
}

TEST_F(VirtualCameraApiTest, OwnSettingWinsAndCamerasWithoutOneStayAsTheyWere) {
  FillLog log;
  ASSERT_EQ(VCAMERA_SetStepMode(1), VCAMERA_OK);
  ASSERT_EQ(VCAMERA_SetSourceCallback(kFront, FillPicture, &log, 32, 32, 15.0), VCAMERA_OK);
  KeepingDelegate back;
  std::shared_ptr<CameraCaptureSession> plain = Start(kBack, &back);
  EXPECT_EQ(Running(), 0) << "no setting for the back camera";
  EXPECT_EQ(plain->StepFrames(1), 1) << "the stand-in's own pattern still flows when asked";
  EXPECT_EQ(back.Frames().at(0).width, CameraPresetInfoOf(kCameraPresetMedium)->width)
      << "the default preset's size";
  KeepingDelegate front;
  Start(kFront, &front);
  EXPECT_EQ(Running(), 1);
  ASSERT_EQ(VCAMERA_ClearSource(kFront), VCAMERA_OK);
  EXPECT_EQ(Running(), 1) << "a running session keeps the source it took";
}

TEST_F(VirtualCameraApiTest, RealTimeProducerRunsUntilTheSessionStops) {
  FillLog log;
  ASSERT_EQ(VCAMERA_SetSourceCallback(kBack, FillPicture, &log, 32, 16, 100.0), VCAMERA_OK);
  KeepingDelegate delegate;
  std::shared_ptr<CameraCaptureSession> session = Start(kBack, &delegate);
  ASSERT_TRUE(delegate.WaitFor(3)) << "frames flow on their own in real time";
  int32_t delivered = 0;
  EXPECT_EQ(VCAMERA_StepFrames(1, &delivered), VCAMERA_ERR_STATE) << "not in step mode";
  session->StopRunning();
  EXPECT_EQ(Running(), 0) << "the producer was stopped and joined with the session";
}

// What the platform posts on the session's queue.
class KeepingObserver : public CameraNotificationObserver {
 public:
  void OnCameraSessionNotification(const CameraNotification& notification) override {
    std::lock_guard<std::mutex> hold(lock_);
    seen_.push_back(notification);
    arrived_.notify_all();
  }
  // Waits (generously) for a runtime error; its code, or 0 when none came.
  int32_t WaitForRuntimeError() {
    std::unique_lock<std::mutex> hold(lock_);
    int32_t code = 0;
    arrived_.wait_for(hold, std::chrono::seconds(20), [&] {
      for (const CameraNotification& n : seen_) {
        if (n.name == kCameraNotificationRuntimeError && n.hasError) code = n.errorCode;
      }
      return code != 0;
    });
    return code;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<CameraNotification> seen_;
};

// Unplugging a camera reaches the sessions of that camera only, as the
// platform's runtime error with the disconnection code, and their frames
// stop.
TEST_F(VirtualCameraApiTest, AnUnpluggedCameraReportsItsErrorAndStops) {
  FillLog log;
  ASSERT_EQ(VCAMERA_SetStepMode(1), VCAMERA_OK);
  ASSERT_EQ(VCAMERA_SetSourceCallback(nullptr, FillPicture, &log, 32, 32, 30.0), VCAMERA_OK);
  EXPECT_EQ(VCAMERA_InjectRuntimeError(kBack, VCAMERA_ERROR_DEVICE_WAS_DISCONNECTED),
            VCAMERA_ERR_STATE)
      << "no session of the camera runs";
  KeepingDelegate back;
  KeepingDelegate front;
  KeepingObserver backSeen;
  KeepingObserver frontSeen;
  Start(kBack, &back)->SetNotificationObserver(&backSeen);
  Start(kFront, &front)->SetNotificationObserver(&frontSeen);
  ASSERT_EQ(VCAMERA_InjectRuntimeError(kBack, VCAMERA_ERROR_DEVICE_WAS_DISCONNECTED), VCAMERA_OK);
  EXPECT_EQ(backSeen.WaitForRuntimeError(), kCameraErrorDeviceWasDisconnected);
  int32_t delivered = 0;
  ASSERT_EQ(VCAMERA_StepFrames(2, &delivered), VCAMERA_OK);
  EXPECT_EQ(back.Frames().size(), 0u) << "the unplugged camera gives no frames";
  EXPECT_EQ(front.Frames().size(), 2u) << "the other camera runs on";
  ASSERT_EQ(VCAMERA_InjectRuntimeError(nullptr, -11819), VCAMERA_OK) << "every camera";
  EXPECT_EQ(frontSeen.WaitForRuntimeError(), -11819);
  for (auto& session : sessions_) session->SetNotificationObserver(nullptr);
}

TEST_F(VirtualCameraApiTest, BadInputAnswersItsCode) {
  CameraScratchDir dir;
  const std::string good = dir.File("good.y4m");
  ASSERT_EQ(WriteCameraPatternY4m(good, 64, 48, 30, 1), 0);
  const std::string tenBit = dir.File("ten_bit.y4m");
  const std::string notY4m = dir.File("not.y4m");
  {
    FILE* file = std::fopen(tenBit.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("YUV4MPEG2 W64 H48 F30:1 C420p10\nFRAME\n", file);
    std::fclose(file);
    file = std::fopen(notY4m.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("RIFF....WAVEfmt ", file);
    std::fclose(file);
  }
  void* window = nullptr;
  ASSERT_EQ(VCAMERA_CreateWindow(64, 48, &window), VCAMERA_OK);
  int other = 0;
  struct Case {
    const char* name;
    int32_t result;
    int32_t expected;
  };
  const Case cases[] = {
      {"null Y4M path", VCAMERA_SetSourceY4m(nullptr, nullptr, 0.0), VCAMERA_ERR_ARGUMENT},
      {"Y4M rate too high", VCAMERA_SetSourceY4m(nullptr, good.c_str(), 1000.0),
       VCAMERA_ERR_ARGUMENT},
      {"missing Y4M", VCAMERA_SetSourceY4m(nullptr, dir.File("none.y4m").c_str(), 0.0),
       VCAMERA_ERR_FILE},
      {"10-bit Y4M", VCAMERA_SetSourceY4m(nullptr, tenBit.c_str(), 0.0), VCAMERA_ERR_FILE},
      {"not a Y4M", VCAMERA_SetSourceY4m(nullptr, notY4m.c_str(), 0.0), VCAMERA_ERR_FILE},
      {"null fill", VCAMERA_SetSourceCallback(nullptr, nullptr, nullptr, 64, 48, 30.0),
       VCAMERA_ERR_ARGUMENT},
      {"odd width", VCAMERA_SetSourceCallback(nullptr, FillPicture, nullptr, 63, 48, 30.0),
       VCAMERA_ERR_ARGUMENT},
      {"huge height", VCAMERA_SetSourceCallback(nullptr, FillPicture, nullptr, 64, 9000, 30.0),
       VCAMERA_ERR_ARGUMENT},
      {"zero rate", VCAMERA_SetSourceCallback(nullptr, FillPicture, nullptr, 64, 48, 0.0),
       VCAMERA_ERR_ARGUMENT},
      {"step while not stepping", VCAMERA_StepFrames(1, nullptr), VCAMERA_ERR_STATE},
      {"negative step", VCAMERA_StepFrames(-1, nullptr), VCAMERA_ERR_ARGUMENT},
      {"null running count", VCAMERA_GetRunningCameras(nullptr), VCAMERA_ERR_ARGUMENT},
      {"null window out", VCAMERA_CreateWindow(64, 48, nullptr), VCAMERA_ERR_ARGUMENT},
      {"empty window", VCAMERA_CreateWindow(0, 48, &window), VCAMERA_ERR_ARGUMENT},
      {"callback on a foreign window", VCAMERA_SetRenderCallback(&other, nullptr, nullptr),
       VCAMERA_ERR_WINDOW},
      {"Y4M on a null window", VCAMERA_SetRenderY4m(nullptr, good.c_str(), 30),
       VCAMERA_ERR_WINDOW},
      {"counts of a foreign window", VCAMERA_GetRenderCounts(&other, nullptr, nullptr, nullptr),
       VCAMERA_ERR_WINDOW},
      {"destroy a foreign window", VCAMERA_DestroyWindow(&other), VCAMERA_ERR_WINDOW},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(window, nullptr) << "a refused window leaves the handle null";
  ASSERT_EQ(VCAMERA_CreateWindow(64, 48, &window), VCAMERA_OK);
  EXPECT_EQ(VCAMERA_SetRenderY4m(window, "", 30), VCAMERA_ERR_ARGUMENT);
  EXPECT_EQ(VCAMERA_SetRenderY4m(window, good.c_str(), 0), VCAMERA_ERR_ARGUMENT);
  EXPECT_EQ(VCAMERA_SetRenderY4m(window, nullptr, 0), VCAMERA_OK) << "null closes";
  EXPECT_EQ(VCAMERA_DestroyWindow(window), VCAMERA_OK);
  EXPECT_EQ(VCAMERA_DestroyWindow(window), VCAMERA_ERR_WINDOW) << "only once";
  // Nothing was stored by the refused calls: a session takes no setting.
  KeepingDelegate delegate;
  Start(kBack, &delegate);
  EXPECT_EQ(Running(), 0);
}

}  // namespace
}  // namespace virtual_camera_api_test
