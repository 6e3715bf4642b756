// The set-up the engine's capture tests share: the camera stand-in's devices
// reset, a process thread and an input manager on a manual clock;
// torn down in reverse, with the camera session queue drained so that no
// camera block outlives the test. A test's own set-up runs around
// StartCapture and StopCapture (or keeps the default SetUp and TearDown).
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_TESTS_CAPTURE_FIXTURE_H
#define VIDEO_ENGINE_VIDEO_ENGINE_TESTS_CAPTURE_FIXTURE_H

#include <memory>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/os/serial_queue.h"
#include "platform/os/step_clock.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace capture_fixture {

// `Base` is ::testing::Test or a ::testing::TestWithParam.
template <class Base = ::testing::Test>
class CaptureFixture : public Base {
 protected:
  void SetUp() override { StartCapture(); }
  void TearDown() override { StopCapture(); }

  void StartCapture() {
    platform::camera::CameraResetDevices();
    process_ = oxe_engine::ProcessThread::CreateProcessThread();
    process_->Start();
    manager_ = std::make_unique<oxe_engine::ViEInputManager>(1, &clock_);
    manager_->SetModuleProcessThread(process_);
  }
  void StopCapture() {
    manager_.reset();
    if (process_ != nullptr) {  // a set-up that failed early started none
      process_->Stop();
      oxe_engine::ProcessThread::DestroyProcessThread(process_);
      process_ = nullptr;
    }
    DrainCameraSessionQueue();
    platform::camera::CameraResetDevices();
  }
  // Waits until the camera session queue has run what was posted to it.
  static void DrainCameraSessionQueue() {
    platform::SerialQueue* queue = oxe_engine::VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue();
    if (queue == nullptr) return;
    platform::SerialQueueDrain(queue);
    platform::SerialQueueRelease(queue);
  }

  platform::os::ManualClock clock_{1700000000000000};
  oxe_engine::ProcessThread* process_ = nullptr;
  std::unique_ptr<oxe_engine::ViEInputManager> manager_;
};

}  // namespace capture_fixture

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_TESTS_CAPTURE_FIXTURE_H
