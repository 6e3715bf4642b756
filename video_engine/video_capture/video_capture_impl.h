// The engine-facing half of camera capture: one VideoCaptureImpl per opened
// camera. Frames arrive from the camera session as raw bytes (IncomingFrame)
// or pixel buffers (IncomingPixelBufferFrame); the module measures and
// limits the frame rate (two decimators), converts raw input to I420 with
// the requested rotation into its own reused frame, stamps its times and
// hands it to the registered data callback. Around that it keeps capture
// statistics, reports the frame rate and the no-picture alarm, delivers a
// still device image while the camera is silent, restarts the camera (or
// notifies "no stream") when no frames arrive, and forwards the camera
// session's failure notifications to the engine.
//
// The platform driver derives from this class and overrides the device
// operations; the defaults here stay for what it does not override.
//
// Threads: the camera session's delivery queue calls the frame entry points
// and the notifications; the module process thread calls
// TimeUntilNextProcess and Process; engine threads call the rest. The
// callback lock (recursive) guards the data, feedback and exposure
// callbacks, the rotation, the device image, the frame and the arrival
// history; the data callback and the feedback run while it is held, so a
// deregistration returns only once no frame is in flight. The failure and
// restart callbacks are read without a lock (atomic pointers) and the
// restart callback runs with no lock held, so it may stop and start the
// camera from inside. Statistics read without a lock are atomic.
//
// Time is microseconds from an injectable clock: the process clock
// (virtual time in step mode) unless a test passes its own. Frames are
// stamped with it as local capture ticks, not dates.
#ifndef VIDEO_ENGINE_VIDEO_CAPTURE_VIDEO_CAPTURE_IMPL_H
#define VIDEO_ENGINE_VIDEO_CAPTURE_VIDEO_CAPTURE_IMPL_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/video_capture/video_capture.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class VPMVideoDecimator;

// Arrival history length and the window of the history-based frame rate.
constexpr int kCaptureArrivalHistory = 90;
constexpr int64_t kCaptureRateWindowUs = 2000999;
// Length of the camera position text.
constexpr int kCapturePositionNameSize = 32;
// Device-image rates accepted.
constexpr int32_t kDeviceImageMinRate = 1;
constexpr int32_t kDeviceImageMaxRate = 60;

class VideoCaptureImpl : public VideoCaptureModule, public VideoCaptureExternal {
 public:
  // The capture module of the camera `uniqueId` (the platform driver), or
  // null; a camera input that could not be made stores -2 in *errorCode
  // (other failures leave it). `clock` (null: the process clock) must outlive
  // the module.
  static VideoCaptureModule* Create(int32_t id, const char* uniqueId, int32_t* errorCode,
                                    int32_t cameraMode, CapFailNotify* capFail,
                                    CapFailV2Notify* capFailV2,
                                    platform::os::Clock* clock = nullptr);
  // Destroys a module whose Release did not: null and modules with an
  // asynchronous destroy are left alone (traced).
  static void Destroy(VideoCaptureModule* module);

  // Module process thread.
  int32_t TimeUntilNextProcess() override;
  int32_t Process() override;
  const char* ModuleName() override { return "VideoCaptureImpl"; }

  int32_t RegisterCaptureDataCallback(VideoCaptureDataCallback* callback) override;
  int32_t DeRegisterCaptureDataCallback() override;
  int32_t RegisterCaptureFrameCallback(VideoCaptureDataCallback* callback,
                                       int32_t frameType) override;
  int32_t DeRegisterCaptureFrameCallback(int32_t frameType) override;
  int32_t RegisterCaptureCallback(VideoCaptureFeedBack* callback) override;
  int32_t RegisterCaptureFailCallback(CapFailNotify* callback) override;
  int32_t RegisterCaptureFailV2Callback(CapFailV2Notify* callback) override;
  int32_t DeRegisterCaptureCallback() override;
  int32_t DeRegisterCaptureFailCallback() override;
  int32_t DeRegisterCaptureFailV2Callback() override;
  int32_t RegisterRestartCaptureCallback(RestartCaptureCallback* callback) override;
  int32_t DeRegisterRestartCaptureCallback() override;

  // Device operations: the defaults of a module without a platform driver.
  int32_t StartCapture(const VideoCaptureCapability& capability) override;
  int32_t RestartCapture() override { return kCaptureOk; }
  int32_t StopCapture() override { return kCaptureError; }
  int32_t StopCaptureOutput(int32_t) override { return kCaptureError; }
  int32_t SetDeviceImage(const VideoFrame& frame, int32_t frameRate) override;
  int32_t SetCaptureSessionPreset(const VideoCaptureCapability&) override { return kCaptureError; }
  int32_t SetCapturePreviewDisplayMode(int32_t) override { return kCaptureError; }
  int32_t SetCapturePreview(void*) override { return kCaptureError; }
  int32_t DynamicSetCaptureParams(const VideoCaptureCapability&) override { return kCaptureError; }
  const char* CurrentDeviceId() const override { return uniqueName_; }
  const VideoCaptureCapability* CurrentCapability() override { return &currentCapability_; }
  int32_t GetChrCapStatistics(VideoCaptureStatistics* statistics) override;
  int32_t SetChrCapStatistics(const uint32_t* overTimeIntervalMs) override;
  int32_t CaptureStarted() override { return 0; }
  int32_t QueryCaptureSettings(VideoCaptureCapability&) override { return kCaptureOk; }
  int32_t SetCaptureRotation(int32_t rotationCode) override;
  int32_t SetCaptureOrientation(int32_t, int32_t) override { return kCaptureOk; }
  const VideoCaptureCapability* CurrentDeviceCfgCap() override { return nullptr; }
  int32_t EnableCaptureFrameRateReport(int32_t on) override;
  int32_t EnableNoPictureReport(int32_t on) override;
  int32_t Release() override { return kCaptureError; }
  int32_t SetPreProcess(int32_t, float, float) override { return kCaptureOk; }
  int32_t OutputFormat() override { return kCaptureOutputRaw; }
  int32_t SetCameraExposurePosition(float, float) override { return kCaptureError; }
  int32_t IsCameraExposurePositionSupported() override { return 0; }
  int32_t RegisterCapExposureDidChanged(CapExposureDidChanged* callback) override;
  int32_t DeRegisterCapExposureDidChanged() override;
  int32_t HasAsyncDestroy() override { return 0; }
  void DisableAutoResume(int32_t disable) override;
  void SetStreamId(uint64_t streamId) override { streamId_.store(streamId); }
  int32_t SetDeviceName(const char*) override { return kCaptureOk; }
  int32_t RotateCamera(int32_t, int32_t) override { return kCaptureOk; }
  int32_t BindDeviceId(const char*) override { return kCaptureOk; }
  void SetDeinterleave(int32_t) override {}
  void SetCapInputDataHook(DataHook*) override {}
  void SetCapInputPreRecord(DataHook*) override {}
  int32_t SetCaptureEncodeParams(const CaptureEncodeParams*) override { return kCaptureOk; }

  // ControlVideoSourceCallback: the encoder side's frame-rate requests.
  int32_t CVS_SetFrameRate(uint16_t sourceId, uint32_t frameRate) override;
  // SurfaceSettingCallBack: no surface here.
  int32_t SurfaceSettingOperation1() override { return kCaptureError; }
  int32_t SurfaceSettingOperation2() override { return kCaptureError; }

  // VideoCaptureExternal.
  int32_t IncomingFrame(const uint8_t* data, uint32_t length,
                        const VideoCaptureCapability& frameInfo, int32_t lineDoubling,
                        int64_t captureTimeMs) override;
  int32_t IncomingFrameTexture(uint64_t texture, int32_t v0, int32_t v1, int32_t v2, int32_t v3,
                               int32_t v4) override;
  int32_t IncomingFrameCoded(const uint8_t* data, uint32_t length,
                             const VideoCaptureCapability& frameInfo, int32_t flag) override;
  int32_t QueryFrameObservers(int32_t* value) override;
  int32_t PreDecimatorDropFrame() override;
  int32_t SwitchCameraMode(int32_t mode) override;

  // Entries of the camera session.
  int32_t IncomingPixelBufferFrame(PixelBufferFrame& frame, const VideoCaptureCapability& frameInfo);
  void NotifyExposureDidChanged(float x, float y);
  // Threads waiting for an exposure notice in flight (tests sequence on it).
  int ExposureNoticeWaitersForTesting() { return exposureCalls_.WaitingForTesting(); }
  // Threads waiting for a failure notice in flight (tests sequence on it).
  int FailNoticeWaitersForTesting() { return failCalls_.WaitingForTesting(); }
  void NotifyDeviceNoPermission(const char* deviceId, int32_t length);
  void NotifyDeviceBusy(const char* deviceId, int32_t length);
  void NotifyAppInBackGround(const char* deviceId, int32_t length);
  void NotifyOpenCameraFailed(const char* deviceId, int32_t length);
  void NotifyDeviceNoStream(const char* deviceId, int32_t length);
  void NotifyMultipleForegroundApp(const char* deviceId, int32_t length);
  void NotifyCaptureDeviceDisconnected(const char* deviceId, int32_t length);
  void NotifyCaptureFailedUnknowError(const char* deviceId, int32_t length);

  // Restart bookkeeping used by the engine.
  void CountIncomingFrame();
  void NotifyNoStream();
  void ResetRestartTimes() { restartTimes_.store(0); }

  // The position text the camera session fills (32 bytes).
  char* PositionName() { return positionName_; }
  int32_t Id() const { return id_; }
  int32_t Rotation();
  // Test views.
  int32_t RestartTimes() const { return restartTimes_.load(); }
  int32_t SwitchModeTimes() const { return switchModeTimes_.load(); }
  int32_t LowFpsTimes() const { return lowFpsTimes_.load(); }
  uint32_t DecimatorTargetFrameRate();
  // Camera frames handed to the data callback so far.
  uint64_t HandedFrames() const { return handedFrames_.load(); }

 protected:
  // `clock` (null: the process clock) must outlive the module.
  explicit VideoCaptureImpl(int32_t id, platform::os::Clock* clock = nullptr);
  ~VideoCaptureImpl() override;
  VideoCaptureImpl(const VideoCaptureImpl&) = delete;
  VideoCaptureImpl& operator=(const VideoCaptureImpl&) = delete;

  // Keeps a copy of the unique id as the module's name (null clears).
  int32_t SetUniqueName(const char* uniqueId);
  int64_t NowUs() { return clock_->NowUs(); }
  int64_t NowMs() { return clock_->NowMs(); }

  const int32_t id_;
  platform::os::Clock* const clock_;
  char* uniqueName_ = nullptr;
  char positionName_[kCapturePositionNameSize] = {};
  CriticalSectionWrapper* apiCs_;
  VideoCaptureCapability requestedCapability_;

 private:
  typedef void (CapFailNotify::*FailFn)();
  typedef void (CapFailV2Notify::*FailV2Fn)(const char*, int32_t);

  void UpdateArrivalStatistics(const VideoCaptureCapability& frameInfo, int64_t nowUs);
  void RecordIncomingFrameTime(int64_t nowUs);
  int32_t CalculateCaptureFrameRate(int64_t nowUs);
  int32_t DecimateRawFrame();
  int32_t ConvertRawFrame(const uint8_t* data, uint32_t length,
                          const VideoCaptureCapability& frameInfo, int32_t lineDoubling);
  void DoubleLines(uint32_t width, uint32_t height);
  void ProcessNoPictureAlarm();
  int32_t ProcessStatusLine(int64_t nowUs);
  int32_t ProcessDeviceImage(int64_t nowUs);
  void TryResumForNoFrame(int32_t fps);
  bool ShouldSwitchCameraMode();
  void ReportCaptureEvent(const char* text, uint32_t errorCode);
  void Notify(const char* name, FailFn fn, FailV2Fn fnV2, const char* deviceId, int32_t length);
  void NotifyNoStreamToOwner();

  CriticalSectionWrapper* callbackCs_;
  CriticalSectionWrapper* frameCallbackCs_;
  CriticalSectionWrapper* frameRateCs_;

  VideoCaptureCapability currentCapability_;
  VideoFrame captureFrame_;
  VPMVideoDecimator* preDecimator_ = nullptr;
  VPMVideoDecimator* videoDecimator_ = nullptr;

  int64_t lastProcessTimeUs_;
  int64_t lastFrameRateReportUs_;
  int64_t lastStatusTimeUs_;
  int32_t frameRateReport_ = 0;
  int32_t noPictureReport_ = 0;
  int32_t lastNoPictureState_ = 0;

  VideoCaptureDataCallback* dataCallback_ = nullptr;
  VideoCaptureFeedBack* feedback_ = nullptr;
  // The failure notices are read and called with no lock held; a
  // replacement or removal returns once no notice is in flight (or leaves
  // that wait to the registration's scope), so the flat interface may
  // free the adapter it removed.
  std::atomic<CapFailNotify*> failCallback_{nullptr};
  std::atomic<CapFailV2Notify*> failV2Callback_{nullptr};
  CallGate failCalls_;
  std::atomic<RestartCaptureCallback*> restartCallback_{nullptr};
  // The exposure notice: read under its own lock (a leaf) and called with
  // no lock held; a replacement returns once no notice to the replaced
  // callback is in flight (or leaves that wait to the registration's scope).
  std::mutex exposureLock_;
  CapExposureDidChanged* exposureCallback_ = nullptr;  // under exposureLock_
  CallGate exposureCalls_;
  std::map<int32_t, VideoCaptureDataCallback*> frameCallbacks_;

  VideoFrame startImage_;
  int64_t deviceImageIntervalMs_ = 0;
  int64_t lastOneSecondMarkUs_ = 0;
  int64_t arrivalHistoryUs_[kCaptureArrivalHistory] = {};
  int32_t rotation_ = 0;
  uint8_t* tmpBuffer_ = nullptr;
  uint32_t tmpBufferSize_ = 0;
  int64_t lastFrameTimeUs_;
  int64_t lastRenderTimeMs_ = -1;

  std::map<int64_t, uint32_t> frameRateRequests_;
  std::atomic<uint64_t> outCapFrames_{0};
  std::atomic<uint64_t> longIntervalCount_{0};
  std::atomic<uint32_t> overTimeIntervalMs_{0};
  int64_t previousFrameTimeUs_;
  int32_t hasPreviousFrame_ = 0;
  std::atomic<uint32_t> captureFrameRate_{0};
  int64_t secondStartUs_;
  uint16_t framesThisSecond_ = 0;

  std::atomic<int32_t> restartTimes_{0};
  std::atomic<int32_t> switchModeTimes_{0};
  std::atomic<int32_t> lowFpsTimes_{0};
  int64_t lastPreDropReportMs_ = 0;
  int64_t preDropCount_ = 0;
  std::atomic<bool> disableAutoResume_{false};
  std::atomic<int32_t> noOutputReported_{0};
  std::atomic<uint64_t> streamId_{0};
  std::atomic<int32_t> isDataChannel_{0};
  std::atomic<uint64_t> handedFrames_{0};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CAPTURE_VIDEO_CAPTURE_IMPL_H
