// Stand-in for the platform's camera capture session with one camera input
// and one video-data output: presets, inputs and outputs, start and stop,
// the notifications the session posts (interrupted, interruption ended,
// runtime error, did start and did stop running), and the sample buffers
// the output hands to its delegate.
//
// There is no camera: frames come from a CameraFrameSource (the generated
// pattern at the preset's size by default, or a Y4M file) and are delivered
// as pixel buffers of the output's pixel format ('420f' by default, '420v'
// or '2vuy'), optionally with padded rows, on the session's delivery queue
// ("camera.delivery", standing in for the platform's global queue). Frames
// flow only while the session runs, is not interrupted and has an output
// with a delegate, and only when a test steps them (StepFrames) or in the
// real-time mode (one named producer thread at the active frame rate, for
// the example caller). Frame time stamps read the platform clock, so a test
// in virtual time sees the times it set.
//
// A program's camera setting (virtual_camera_api.h) is taken when the
// session starts running: its source (a Y4M file or the fill callback) and
// then either the real-time producer at the setting's rate or, in step mode,
// frames on VCAMERA_StepFrames; stopping the session ends both.
//
// Notifications go to the one observer, on the thread that caused them
// (StartRunning, StopRunning, the injecting test), outside the session's
// lock. Replacing the delegate or the observer waits until no call of the
// old one is in flight on another thread, so the owner may free it then.
//
// All functions may be called from any thread.
#ifndef PLATFORM_CAMERA_CAMERA_SESSION_H
#define PLATFORM_CAMERA_CAMERA_SESSION_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/graphics/pixel_buffer.h"
#include "platform/os/serial_queue.h"

namespace platform {
namespace camera {

// Notification names.
constexpr int32_t kCameraNotificationWasInterrupted = 1;
constexpr int32_t kCameraNotificationInterruptionEnded = 2;
constexpr int32_t kCameraNotificationRuntimeError = 3;
constexpr int32_t kCameraNotificationDidStartRunning = 4;
constexpr int32_t kCameraNotificationDidStopRunning = 5;
constexpr int32_t kCameraNotificationOther = 6;

// Interruption reasons.
constexpr uint32_t kCameraInterruptionNotAvailableInBackground = 1;
constexpr uint32_t kCameraInterruptionAudioDeviceInUse = 2;
constexpr uint32_t kCameraInterruptionInUseByAnotherClient = 3;
constexpr uint32_t kCameraInterruptionWithMultipleForegroundApps = 4;
constexpr uint32_t kCameraInterruptionSystemPressure = 5;

constexpr char kCameraDeliveryQueueLabel[] = "camera.delivery";
// Frames the real-time producer lets wait for the delegate when it does not
// discard late ones: the frame source's pool.
constexpr uint32_t kCameraMostFramesWaiting = 8;
constexpr char kCameraRealTimeThreadName[] = "camera.realtime";

struct CameraNotification {
  int32_t name = kCameraNotificationOther;
  bool hasReason = false;
  uint32_t reason = 0;
  bool hasError = false;
  int32_t errorCode = 0;
};

class CameraNotificationObserver {
 public:
  virtual void OnCameraSessionNotification(const CameraNotification& notification) = 0;

 protected:
  virtual ~CameraNotificationObserver() {}
};

// One captured frame: the pixel buffer (the delegate retains it to keep it)
// and its time on the platform clock.
struct CameraSampleBuffer {
  graphics::PixelBuffer* imageBuffer = nullptr;
  int64_t presentationTimeMs = 0;
  uint32_t frameIndex = 0;
};

class CameraSampleDelegate {
 public:
  virtual void OnCameraSampleBuffer(const CameraSampleBuffer& sample) = 0;

 protected:
  virtual ~CameraSampleDelegate() {}
};

class CameraCaptureSession : public std::enable_shared_from_this<CameraCaptureSession> {
 public:
  // Null when the delivery queue cannot be made.
  static std::shared_ptr<CameraCaptureSession> Create();
  ~CameraCaptureSession();
  CameraCaptureSession(const CameraCaptureSession&) = delete;
  CameraCaptureSession& operator=(const CameraCaptureSession&) = delete;

  // Presets: a preset is accepted when the input's device supports it or,
  // with no input yet, when some camera does.
  bool CanSetPreset(int32_t preset);
  bool SetPreset(int32_t preset);
  int32_t Preset();

  bool CanAddInput(const std::string& uniqueId);
  bool AddInput(const std::string& uniqueId);
  void RemoveInput(const std::string& uniqueId);
  std::string InputDevice();

  bool CanAddOutput();
  bool AddOutput();
  void RemoveOutput();
  bool HasOutput();
  // The output's delegate (null clears) and pixel format.
  void SetSampleDelegate(CameraSampleDelegate* delegate);
  void SetOutputPixelFormat(uint32_t format);
  // Whether the real-time producer discards a frame captured while an
  // earlier one still waits for, or is in, the delegate (the platform's
  // default, and what the capture driver asks for). Without it frames wait,
  // at most kCameraMostFramesWaiting; later ones are dropped for want of
  // buffers, as the platform's output drops them. Stepped frames are never
  // discarded: a step delivers what it asked for.
  void SetDiscardsLateFrames(bool discard);

  void BeginConfiguration();
  void CommitConfiguration();
  // Both post their notification; a second start or stop posts none (a
  // start of an interrupted session forces it to run again).
  void StartRunning();
  void StopRunning();
  bool IsRunning();

  void SetNotificationObserver(CameraNotificationObserver* observer);

  // Test controls.
  // Frames from the pattern at the preset's size (the default), or from a
  // Y4M file; false when the file cannot be read.
  void UsePatternSource();
  bool UseY4mSource(const std::string& path, bool loop);
  // Frames of this size instead of the preset's (0 x 0: the preset's).
  void SetPatternSizeOverride(int32_t width, int32_t height);
  // Pixel format of delivered frames regardless of the output's setting
  // (0: the output's), and padding bytes after every row.
  void SetDeliveredFormatOverride(uint32_t format);
  void SetRowPadding(uint32_t extraRowBytes);
  // Produces `count` frames and waits until the delegate has had them;
  // answers how many were delivered (0 while frames do not flow).
  int32_t StepFrames(int32_t count);
  // Posts the notifications the platform would.
  void InjectRuntimeError(int32_t errorCode);
  void InjectInterruption(uint32_t reason);
  void InjectInterruptionEnded();
  // Pictures drawn by a program's fill callback (virtual_camera_api.h) at
  // width x height; false for a null callback or a bad size.
  bool UseCallbackSource(VCAMERA_FILL_FUNC fill, void* user, int32_t width, int32_t height);
  // Frames at `fps` on a producer thread until StopRealTime.
  bool StartRealTime(double fps);
  void StopRealTime();
  // Times StartRunning actually started the session.
  int32_t StartCount();
  // Frames delivered so far.
  uint32_t DeliveredFrames();
  // Frames handed to the delivery queue and not yet through the delegate.
  uint32_t FramesWaiting();
  // Real-time frames not produced because earlier ones still waited (late
  // frames discarded, or no buffer left), and producer periods skipped
  // because the producer itself was held back past them.
  uint64_t DiscardedLateFrames();
  uint64_t MissedPeriods();
  SerialQueue* DeliveryQueue() const { return delivery_; }
  // One line of the session's state, for a test's failure message.
  std::string DescribeForTesting();

 private:
  CameraCaptureSession() = default;
  void Post(const CameraNotification& notification);
  bool FramesFlowLocked() const;
  // `realTime`: a frame of the producer, discarded when it would be late.
  int32_t ProduceAndPost(int32_t count, bool realTime);
  static void DeliverTask(void* context);
  void DeliveryDone();
  void Deliver(graphics::PixelBuffer* buffer, int64_t timeMs, uint32_t index);
  bool PresetSupportedLocked(int32_t preset) const;
  void RealTimeLoop(double fps);
  void TakeVirtualSetting();
  void DropVirtualSetting();

  std::mutex mutex_;
  std::condition_variable idle_;
  int32_t preset_ = kCameraPresetMedium;
  std::string input_;
  bool hasOutput_ = false;
  uint32_t outputFormat_ = kCameraFormat420f;
  uint32_t formatOverride_ = 0;
  uint32_t padding_ = 0;
  bool running_ = false;
  bool interrupted_ = false;
  int32_t startCount_ = 0;
  uint32_t delivered_ = 0;
  bool discardsLate_ = true;
  uint32_t waiting_ = 0;
  uint64_t discardedLate_ = 0;
  uint64_t missedPeriods_ = 0;
  CameraSampleDelegate* delegate_ = nullptr;
  CameraNotificationObserver* observer_ = nullptr;
  int32_t delegateCalls_ = 0;
  std::thread::id deliveringThread_;
  // Held across each observer call, so replacing the observer waits for it.
  std::recursive_mutex notifyMutex_;
  CameraFrameSource source_;
  bool patternSource_ = true;
  // The session took a virtual camera setting at its start (and runs its
  // producer thread or is stepped) until it stops.
  bool virtualActive_ = false;
  int32_t overrideWidth_ = 0;
  int32_t overrideHeight_ = 0;
  SerialQueue* delivery_ = nullptr;
  std::thread realTime_;
  bool realTimeStop_ = false;
  // A producer thread was started and not yet joined (read by tests).
  bool producing_ = false;
  std::condition_variable realTimeWake_;
};

// Test control: the session made last in this process (null once it is
// gone), for a test that drives a camera it only reaches through the
// engine's flat interface.
std::shared_ptr<CameraCaptureSession> CameraLatestSessionForTesting();
// The state of every capture session alive in this process.
std::string CameraSessionsDescribeForTesting();

}  // namespace camera
}  // namespace platform

#endif  // PLATFORM_CAMERA_CAMERA_SESSION_H
