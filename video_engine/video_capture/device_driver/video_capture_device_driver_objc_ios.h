// The platform half of the camera driver: one object per opened camera that
// owns the platform capture session (platform/camera) with one camera input
// and one video-data output. It selects the camera by unique id, chooses the
// preset that best matches a requested width, sets the frame rate, focus,
// exposure and white balance, and runs every start, stop, restart, preset
// change, preview set-up and teardown on the process-wide serial queue
// "session queue". Each camera frame becomes a frame of the owning capture
// module: a pixel-buffer frame (optimized path, only with a GPU device), the
// frame's bytes (traditional path) or, with beauty on, through the beauty
// process (see camera_beauty_process.h). Session notifications,
// interruptions, runtime errors and the application's background and
// foreground changes are handled here and become the owner's failure
// notifications and restarts.
//
// Lifetime: shared ownership. Every block queued on the session queue (and
// every application observer) holds the object, so it outlives the work it
// queued; the driver calls Reset and drops its reference.
//
// Locks: the object monitor (recursive) is held by every sample callback,
// by the start and stop requests, the dynamic preset change and the
// runtime-error restart; the capability lock by the preset search and
// every read or write of the capability. A frame takes a copy of the
// capability and leaves that lock before the hand-off to the owner: the
// module's process thread asks for the capability while holding the
// module's callback lock, which the hand-off takes, so holding both would
// deadlock the two threads (and the beauty thread, which takes the
// capability lock, could not stop while a size change waits for it).
// Reset clears the owner under the monitor, so a frame already on its way
// either reaches the owner before Reset returns or not at all. The failure
// and exposure notices and the beauty output read the owner under its own
// small lock (the GL thread must not wait for the monitor, which a stop
// holds while it waits for that thread) and pin it there with a call of
// the owner gate: the owner is called with no lock of this object held
// (the application's failure callback may delete this very capture).
// Reset clears the owner under that lock and then waits for the pinned
// calls on other threads; a call of its own thread (a destruction made
// from inside a notice) is not waited for: the engine completes such a
// deletion on another thread once the notice returned.
//
// Frames are handed over as one contiguous block of the frame size; a
// pixel buffer whose rows are padded, or whose chroma plane does not follow
// the luma plane, is copied plane by plane with its bytes per row into a
// staging buffer kept for the object's life (grown only when a frame needs
// more).
#ifndef VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_VIDEO_CAPTURE_DEVICE_DRIVER_OBJC_IOS_H
#define VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_VIDEO_CAPTURE_DEVICE_DRIVER_OBJC_IOS_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera/camera_session.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/video_capture/device_driver/camera_beauty_process.h"
#include "video_engine/video_capture/video_capture_defines.h"

namespace oxe_engine {

class VideoCaptureImpl;

// Pixel formats of the camera.
constexpr uint32_t kCameraPixelFormat420f = 0x34323066u;
constexpr uint32_t kCameraPixelFormat2vuy = 0x32767579u;
// Raw types the session writes into its capability.
constexpr int32_t kCameraRawTypeUYVY = 3;
constexpr int32_t kCameraRawTypeNV12 = 11;
constexpr int32_t kCameraRawTypeUnknown = 99;
// Frames dropped after every start, and after every restart on the
// traditional path.
constexpr int32_t kCameraDropAfterStart = 4;
constexpr int32_t kCameraSkipAfterRestart = 10;
// The stop of the beauty process: polls of 10 ms.
constexpr int32_t kBeautyStopPolls = 500;
constexpr int32_t kBeautyStopPollMs = 10;
// Label of the process-wide session queue.
constexpr char kCameraSessionQueueLabel[] = "session queue";
// Display modes of the preview.
constexpr int32_t kPreviewModeStretch = 0;
constexpr int32_t kPreviewModeFit = 1;
constexpr int32_t kPreviewModeFill = 2;
// No preset (the platform's nil).
constexpr int32_t kNoCameraPreset = -1;

class VideoCaptureIOSDeviceDriverObjC
    : public std::enable_shared_from_this<VideoCaptureIOSDeviceDriverObjC>,
      public platform::camera::CameraSampleDelegate,
      public platform::camera::CameraNotificationObserver {
 public:
  // Null without an owner, without a camera (NotifyOpenCameraFailed first)
  // or without camera permission (NotifyDeviceNoPermission first).
  static std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> initWith(VideoCaptureImpl* owner,
                                                                   const std::string& deviceId);
  ~VideoCaptureIOSDeviceDriverObjC() override;
  VideoCaptureIOSDeviceDriverObjC(const VideoCaptureIOSDeviceDriverObjC&) = delete;
  VideoCaptureIOSDeviceDriverObjC& operator=(const VideoCaptureIOSDeviceDriverObjC&) = delete;

  // 0; -1 failure; -2 the camera input could not be made.
  int32_t setCaptureDeviceByDeviceId(const char* uniqueId);
  // A preset index (platform/camera), or kNoCameraPreset.
  int32_t getBestMatchCapbility(const VideoCaptureCapability& requested);
  int32_t setCaptureSessionPreset(int32_t preset, uint32_t fps);
  int32_t dynamicSetCapturePreset(int32_t preset, uint32_t fps);
  void setOriginalRatioSize(uint32_t width, uint32_t height);
  int32_t setRequestCapbility(const VideoCaptureCapability& capability);
  int32_t setCamera3AMode();
  void setCameraExposurePosition(double x, double y);
  int32_t isCameraExposurePositionSupported();
  int32_t startCapturePreset(int32_t preset, uint32_t fps);
  int32_t stopCapture();
  int32_t restartCapture();
  // Writes "Back Camera" or "Front Camera" into the driver's 32-byte text.
  int32_t getCurrentDevicePosition(char* buffer);
  // A copy of the capability in force, taken under the capability lock.
  void getCaptureDeviceCurrentCapability(VideoCaptureCapability* out);
  int32_t SetPreProcess(int32_t enable);
  int32_t SetCapturePreviewDisplayMode(int32_t mode);
  int32_t SetCapturePreview(void* view);
  void reset();

  // Platform callbacks.
  void OnCameraSampleBuffer(const platform::camera::CameraSampleBuffer& sample) override;
  void OnCameraSessionNotification(const platform::camera::CameraNotification& n) override;
  void applicationWillEnterForeground();
  void applicationDidEnterBackground();

  // The queue every session operation runs on (process-wide; null while no
  // camera session object exists).
  static platform::SerialQueue* SessionQueue();
  // The same with a reference for the caller (who releases it), so it
  // stays valid even when the last camera session object goes meanwhile.
  static platform::SerialQueue* RetainSessionQueue();

  // Test views.
  std::shared_ptr<platform::camera::CameraCaptureSession> CaptureSessionForTesting();
  int32_t CapturingForTesting() const { return capturing_.load(); }
  bool CameraOpenForTesting();
  int32_t DropNumForTesting();
  bool PreviewLayerForTesting();
  // Threads waiting in a reset for a notice or beauty frame in flight.
  int OwnerCallWaitersForTesting() { return ownerCalls_.WaitingForTesting(); }

 private:
  VideoCaptureIOSDeviceDriverObjC() = default;
  void initializeVariables();
  int32_t initializeCaptureDevices();
  bool isCameraAvaiable();
  int32_t checkAVAuthStatus();
  bool hasAVAuth();
  void NotifyOwner(void (VideoCaptureImpl::*notify)(const char*, int32_t));
  // The owner, pinned by a call of the owner gate in `pin`, or null.
  VideoCaptureImpl* PinOwner(std::optional<CallGate::Call>& pin);
  void parseAVError(int32_t code);
  int32_t changeCapturePosition(int64_t position);
  void initCaptureSession();
  void setCameraFouseMode(const std::string& uniqueId);
  bool isAddInputOK();
  bool isAddOutputOK();
  void setVideoOrientation();
  int32_t MakeInputFor(const platform::camera::CameraDeviceDescription& device);
  void setCaptureFPS(uint32_t fps);
  void QueueOnSessionQueue(std::function<void()> block);
  void startCaptureInBackground();
  void stopCaptureInBackground();
  void restartCaptureInBackground();
  void SetCapturePreviewInBackground(void* view);
  void sessionRemoveInBackground(bool cameraWasOpen);
  void HandleNotification(const platform::camera::CameraNotification& n);
  void HandleInterruption(uint32_t reason);
  void HandleRuntimeError(int32_t code);
  void handleRecoverableCaptureSessionRuntimeError();
  void optimizedFlowWithSampleBuffer(const platform::camera::CameraSampleBuffer& sample);
  void traditionalFlowWithSampleBuffer(const platform::camera::CameraSampleBuffer& sample);
  bool CheckSizeChange(int32_t width, int32_t height, uint32_t format, bool* resized);
  const uint8_t* PackFrame(platform::graphics::PixelBuffer* buffer, uint32_t format,
                           int32_t width, int32_t height);
  void DeliverTraditional(const uint8_t* bytes, const VideoCaptureCapability& capability,
                          int32_t frameSize);
  void MeasureFrameRate();
  void startPreProcess(int32_t width, int32_t height);
  void stopPreProcess();
  static void BeautyOutput(void* context, const uint8_t* pixels, int32_t width, int32_t height);

  std::recursive_mutex monitor_;
  std::mutex capabilityLock_;
  std::mutex ownerLock_;
  CallGate ownerCalls_;  // the owner's notices and beauty frames in flight
  std::atomic<int32_t> capturing_{0};
  int32_t restart_ = 0;
  int32_t restartCaptureFrameCount_ = 0;
  int32_t captureInitialized_ = 0;
  uint32_t acturalRawTypeIos_ = kCameraPixelFormat420f;
  VideoCaptureCapability actualCapability_;
  VideoCaptureCapability requestCapability_;
  int32_t frameSize_ = 0;
  int32_t lastCurrentWidth_ = 0;
  int32_t lastCurrentHeight_ = 0;
  VideoCaptureImpl* owner_ = nullptr;
  std::shared_ptr<platform::camera::CameraCaptureSession> captureSession_;
  std::string captureVideoDeviceInput_;  // unique id of the input in use
  std::string captureVideoDeviceFront_;
  std::string captureVideoDeviceBack_;
  std::atomic<int64_t> captureDevicePosition_{0};
  bool captureVideoDataOutput_ = false;
  bool captureConnection_ = false;
  platform::graphics::TextureCache* textureCache_ = nullptr;
  std::vector<platform::camera::CameraDeviceDescription> captureDevices_;
  int32_t captureDeviceCount_ = 0;
  char captureDeviceNameUTF8_[256] = {};
  char captureDeviceUniqueIDUTF8_[1024] = {};
  bool canSetSessionPreset_[platform::camera::kCameraPresetCount] = {};
  void* capturePreview_ = nullptr;
  bool cameraOpenStatus_ = false;
  bool previewLayer_ = false;
  int32_t previewDisplayMode_ = kPreviewModeFill;
  std::atomic<bool> enablePreProcess_{false};
  std::atomic<bool> startedPreProcess_{false};
  PixelBufferFrame capturedPixelBufferFrame_;
  CameraBeautyProcess* cameraProcess_ = nullptr;
  bool beautyUnavailableLogged_ = false;
  std::atomic<bool> startCaptureSessionOnEnteringForeground_{false};
  int32_t bOptimizedFlow_ = 0;
  uint32_t originalRatioWidth_ = 0;
  uint32_t originalRatioHeight_ = 0;
  int32_t dropNum_ = kCameraDropAfterStart;
  std::string deviceId_;
  std::vector<uint8_t> staging_;
  uint64_t foregroundObserver_ = 0;
  uint64_t backgroundObserver_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_VIDEO_CAPTURE_DEVICE_DRIVER_OBJC_IOS_H
