// The platform form of the capture module: a VideoCaptureImpl bound to one
// camera through the camera session object. The device operations (start,
// stop, restart, presets, preview, orientation, exposure, current
// capability) become requests to the camera session, which feeds frames
// and failure notifications back into the module's entries. Made by
// VideoCaptureImpl::Create, destroyed by VideoCaptureImpl::Destroy.
//
// Engine threads call the operations; Init runs under the api lock. The
// current capability is a copy the driver takes from the session, so the
// module process thread reads a record the session never writes.
#ifndef VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_VIDEO_CAPTURE_DEVICE_DRIVER_IOS_H
#define VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_VIDEO_CAPTURE_DEVICE_DRIVER_IOS_H

#include <memory>

#include "video_engine/video_capture/video_capture_impl.h"

namespace oxe_engine {

class VideoCaptureIOSDeviceDriverObjC;
class VideoCaptureIOSDeviceInfoObjC;

class VideoCaptureIOSDeviceDriver : public VideoCaptureImpl {
 public:
  explicit VideoCaptureIOSDeviceDriver(int32_t id, platform::os::Clock* clock = nullptr);
  ~VideoCaptureIOSDeviceDriver() override;

  // 0, -1, or the session's -2 when the camera input could not be made.
  int32_t Init(int32_t id, const char* uniqueId);

  int32_t StartCapture(const VideoCaptureCapability& capability) override;
  int32_t RestartCapture() override;
  int32_t StopCapture() override;
  int32_t SetCaptureSessionPreset(const VideoCaptureCapability& capability) override;
  int32_t SetCapturePreviewDisplayMode(int32_t mode) override;
  int32_t SetCapturePreview(void* view) override;
  int32_t DynamicSetCaptureParams(const VideoCaptureCapability& capability) override;
  const VideoCaptureCapability* CurrentCapability() override;
  int32_t CaptureStarted() override;
  int32_t QueryCaptureSettings(VideoCaptureCapability&) override { return 0; }
  int32_t SetCaptureOrientation(int32_t rotationCode, int32_t cvoStatus) override;
  const VideoCaptureCapability* CurrentDeviceCfgCap() override;
  int32_t SetPreProcess(int32_t enable, float buffingLevel, float complexionAlpha) override;
  int32_t SetCameraExposurePosition(float x, float y) override;
  int32_t IsCameraExposurePositionSupported() override;

  // The camera session object (tests drive its platform session).
  std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> CameraSessionForTesting() const {
    return captureDevice_;
  }
  bool SwapFlagForTesting() const { return swapFlag_; }

 private:
  void SetSwapFlag(int32_t preset);

  std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> captureDevice_;
  std::unique_ptr<VideoCaptureIOSDeviceInfoObjC> deviceList_;
  int32_t captureStarted_ = 0;
  int32_t rotationCode_ = 0;
  bool swapFlag_ = false;
  VideoCaptureCapability adjustedCapability_;
  VideoCaptureCapability currentCopy_;
  bool newerPhone_ = false;
  float systemVersion_ = 0.0f;
  int32_t cvoStatus_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_VIDEO_CAPTURE_DEVICE_DRIVER_IOS_H
