// The capture module's interfaces: what the engine's capturer calls on a
// capture module (VideoCaptureModule, with the frame entry points of
// VideoCaptureExternal), and what the module calls back in the engine
// (VideoCaptureDataCallback for frames, VideoCaptureFeedBack for the frame
// rate and the no-picture alarm, RestartCaptureCallback for automatic
// restarts). The failure and exposure notifications use the engine's
// CapFailNotify, CapFailV2Notify and CapExposureDidChanged.
//
// Results are 32-bit signed: 0 success, -1 failure, unless an operation
// says otherwise.
#ifndef VIDEO_ENGINE_VIDEO_CAPTURE_VIDEO_CAPTURE_H
#define VIDEO_ENGINE_VIDEO_CAPTURE_VIDEO_CAPTURE_H

#include <cstdint>

#include "video_engine/system/module.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_capture/video_capture_defines.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"

namespace oxe_engine {

class PixelBufferFrame;

constexpr int32_t kCaptureOk = 0;
constexpr int32_t kCaptureError = -1;
// Init's answer when the camera input could not be made.
constexpr int32_t kCaptureInputUnavailable = -2;

// Rotation codes of the engine (0, 90, 180 and 270 degrees).
constexpr int32_t kCameraRotation0 = 0;
constexpr int32_t kCameraRotation90 = 5;
constexpr int32_t kCameraRotation180 = 10;
constexpr int32_t kCameraRotation270 = 15;

// The module's output formats (OutputFormat): raw frames.
constexpr int32_t kCaptureOutputRaw = 1;

// Longest accepted unique id, bytes without the terminator.
constexpr uint32_t kVideoCaptureUniqueNameLength = 1024;

// Handed to OnIncomingCapturedTexture.
struct VideoCaptureTextureFrame {
  uint64_t texture = 0;
  int32_t values[5] = {};  // passed through from IncomingFrameTexture
  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  int64_t renderTimeMs = 0;
  int32_t reserved2 = 0;
  int64_t deliveryTimeMs = 0;
  int32_t reserved3 = 0;
};

// Handed to OnIncomingCodedFrame: a copy of the coded data, valid during the
// call.
struct VideoCaptureCodedFrame {
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  uint32_t length = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int64_t timeMs = 0;
  int32_t keyFrame = 0;
  int32_t isDataChannel = 0;
  uint32_t nativeWidth = 0;
  uint32_t nativeHeight = 0;
};

// One entry of the capture encode parameters: a resolution with its frame
// rate range and bit rate.
struct CaptureEncodeResolution {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t minFrameRate = 0;
  uint32_t maxFrameRate = 0;
  uint32_t bitRate = 0;
  uint32_t reserved = 0;  // passed on unread
};

// What a camera that encodes by itself would be asked to produce; handed to
// the module as it stands.
struct CaptureEncodeParams {
  CaptureEncodeResolution resolutions[4];
  int32_t encodeType = 0;
  int32_t capabilityType = 0;
};

// Capture statistics written by GetChrCapStatistics.
struct VideoCaptureStatistics {
  uint64_t outCapFrames = 0;
  uint64_t longIntervalCount = 0;
  uint32_t captureFrameRate = 0;
};

class VideoCaptureDataCallback {
 public:
  // `frame` is the module's own; the receiver may take its buffer by
  // swapping it with one of its own.
  virtual void OnIncomingCapturedFrame(int32_t id, VideoFrame& frame, int32_t codecType) = 0;
  virtual void OnIncomingCapturedTexture(int32_t id, const VideoCaptureTextureFrame& frame) = 0;
  virtual void OnIncomingCapturedPixelBuffer(PixelBufferFrame& frame) = 0;
  virtual void OnIncomingCodedFrame(int32_t id, const VideoCaptureCodedFrame& frame) = 0;
  // The largest value the receiver's frame observers report.
  virtual int32_t QueryObserverValue(int32_t* value) = 0;

 protected:
  virtual ~VideoCaptureDataCallback() {}
};

class VideoCaptureFeedBack {
 public:
  virtual void OnCaptureFrameRate(int32_t id, uint32_t frameRate) = 0;
  virtual void OnNoPictureAlarm(int32_t id, int32_t state) = 0;

 protected:
  virtual ~VideoCaptureFeedBack() {}
};

class RestartCaptureCallback {
 public:
  virtual int32_t Restart() = 0;
  virtual int32_t SwitchCameraMode(int32_t mode) = 0;
  // Non-zero while the owner's capture is started.
  virtual int32_t CaptureRunning() = 0;

 protected:
  virtual ~RestartCaptureCallback() {}
};

// Frame entry points of a capture module.
class VideoCaptureExternal {
 public:
  // `lineDoubling` 1 repeats every even row of the converted picture into
  // the odd row under it; `captureTimeMs` 0 means "stamp it now".
  virtual int32_t IncomingFrame(const uint8_t* data, uint32_t length,
                                const VideoCaptureCapability& frameInfo, int32_t lineDoubling,
                                int64_t captureTimeMs) = 0;
  virtual int32_t IncomingFrameTexture(uint64_t texture, int32_t v0, int32_t v1, int32_t v2,
                                       int32_t v3, int32_t v4) = 0;
  virtual int32_t IncomingFrameCoded(const uint8_t* data, uint32_t length,
                                     const VideoCaptureCapability& frameInfo, int32_t flag) = 0;
  virtual int32_t QueryFrameObservers(int32_t* value) = 0;
  // 1 when the pre-decimator drops the frame now arriving, else 0.
  virtual int32_t PreDecimatorDropFrame() = 0;
  virtual int32_t SwitchCameraMode(int32_t mode) = 0;

 protected:
  virtual ~VideoCaptureExternal() {}
};

// A capture module: the engine registers its callbacks, starts and stops
// the camera and runs the module's Process on the module process thread.
// Operations that only a platform driver implements answer as noted.
class VideoCaptureModule : public Module,
                           public ControlVideoSourceCallback,
                           public SurfaceSettingCallBack {
 public:
  virtual int32_t RegisterCaptureDataCallback(VideoCaptureDataCallback* callback) = 0;
  virtual int32_t DeRegisterCaptureDataCallback() = 0;
  virtual int32_t RegisterCaptureFrameCallback(VideoCaptureDataCallback* callback,
                                               int32_t frameType) = 0;
  virtual int32_t DeRegisterCaptureFrameCallback(int32_t frameType) = 0;
  virtual int32_t RegisterCaptureCallback(VideoCaptureFeedBack* callback) = 0;
  virtual int32_t RegisterCaptureFailCallback(CapFailNotify* callback) = 0;
  virtual int32_t RegisterCaptureFailV2Callback(CapFailV2Notify* callback) = 0;
  virtual int32_t DeRegisterCaptureCallback() = 0;
  virtual int32_t DeRegisterCaptureFailCallback() = 0;
  virtual int32_t DeRegisterCaptureFailV2Callback() = 0;
  virtual int32_t RegisterRestartCaptureCallback(RestartCaptureCallback* callback) = 0;
  virtual int32_t DeRegisterRestartCaptureCallback() = 0;

  virtual int32_t StartCapture(const VideoCaptureCapability& capability) = 0;
  virtual int32_t RestartCapture() = 0;
  virtual int32_t StopCapture() = 0;
  virtual int32_t StopCaptureOutput(int32_t outputFormat) = 0;
  virtual int32_t SetDeviceImage(const VideoFrame& frame, int32_t frameRate) = 0;
  virtual int32_t SetCaptureSessionPreset(const VideoCaptureCapability& capability) = 0;
  virtual int32_t SetCapturePreviewDisplayMode(int32_t mode) = 0;
  virtual int32_t SetCapturePreview(void* view) = 0;
  virtual int32_t DynamicSetCaptureParams(const VideoCaptureCapability& capability) = 0;
  virtual const char* CurrentDeviceId() const = 0;
  virtual const VideoCaptureCapability* CurrentCapability() = 0;
  virtual int32_t GetChrCapStatistics(VideoCaptureStatistics* statistics) = 0;
  virtual int32_t SetChrCapStatistics(const uint32_t* overTimeIntervalMs) = 0;
  virtual int32_t CaptureStarted() = 0;
  virtual int32_t QueryCaptureSettings(VideoCaptureCapability& settings) = 0;
  virtual int32_t SetCaptureRotation(int32_t rotationCode) = 0;
  virtual int32_t SetCaptureOrientation(int32_t rotationCode, int32_t cvoStatus) = 0;
  virtual const VideoCaptureCapability* CurrentDeviceCfgCap() = 0;
  virtual int32_t EnableCaptureFrameRateReport(int32_t on) = 0;
  virtual int32_t EnableNoPictureReport(int32_t on) = 0;
  // -1: the owner destroys the module with VideoCaptureImpl::Destroy.
  virtual int32_t Release() = 0;
  virtual int32_t SetPreProcess(int32_t enable, float buffingLevel, float complexionAlpha) = 0;
  virtual int32_t OutputFormat() = 0;
  virtual int32_t SetCameraExposurePosition(float x, float y) = 0;
  virtual int32_t IsCameraExposurePositionSupported() = 0;
  virtual int32_t RegisterCapExposureDidChanged(CapExposureDidChanged* callback) = 0;
  virtual int32_t DeRegisterCapExposureDidChanged() = 0;
  virtual int32_t HasAsyncDestroy() = 0;
  virtual void DisableAutoResume(int32_t disable) = 0;
  virtual void SetStreamId(uint64_t streamId) = 0;
  virtual int32_t SetDeviceName(const char* name) = 0;
  // Settings a camera of this platform does not act on: each answers as
  // noted and keeps nothing.
  virtual int32_t RotateCamera(int32_t fixedLayout, int32_t rotatePreview) = 0;
  // Called by the engine after initialisation with the camera's unique id.
  virtual int32_t BindDeviceId(const char* uniqueId) = 0;
  virtual void SetDeinterleave(int32_t value) = 0;
  virtual void SetCapInputDataHook(DataHook* hook) = 0;
  virtual void SetCapInputPreRecord(DataHook* hook) = 0;
  virtual int32_t SetCaptureEncodeParams(const CaptureEncodeParams* params) = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CAPTURE_VIDEO_CAPTURE_H
