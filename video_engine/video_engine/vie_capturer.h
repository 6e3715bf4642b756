// The engine object behind one capture id. A capturer stands for one frame
// source: a camera driven by a capture module, or frames pushed by the
// application (an external capturer). Producers never deliver raw frames
// themselves: they leave the frame in a hand-over slot (by swapping buffers
// under a short lock; a newer frame replaces one not yet delivered) and set
// the capture event; the capture thread "ViECaptureThread" takes it and
// hands it to every registered frame callback (encoders, renderers,
// snapshots) through the frame-provider base. Pushed frames are converted
// to I420 on the pushing thread. A capturer made over an application frame
// source (CaptureFrameSource) pulls each frame on its capture thread instead
// and delivers it there. FrameToRender delivers a frame on the caller's
// thread; the delivery lock keeps it from overlapping the capture thread's
// deliveries.
//
// Capture-side processing (vie_capturer_processing.cc) runs on the capture
// thread before the fan-out: I420 frames are cropped to the original
// ratio, deflickered and denoised, handed to the captured-data and render
// hooks; pixel-buffer frames get the virtual background, face beauty and
// brightening; the first frame of each size is announced.
//
// Threads: the capture module's delivery thread (data, feedback and
// restart callbacks), the application's pushing thread, engine API threads
// and the capture thread. The frame-slot lock guards the slots and is
// never held while frame callbacks run; the observer lock guards the
// observer; each failure callback has its own lock.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_CAPTURER_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_CAPTURER_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_capture/video_capture.h"
#include "video_engine/video_coding/vcm_receive_callbacks.h"
#include "video_engine/video_engine/vie_capture_records.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_engine/vie_frame_provider_base.h"
#include "video_engine/video_engine/vie_frame_records.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class EventWrapper;
class ProcessThread;
class ThreadWrapper;
class VideoDetect;
class VideoProcessingModule;
struct FrameStats;

// The capture-side processing parameters handed down by the capture
// interface.
struct CaptureProcessParams {
  int32_t leading[3] = {0, 0, 0};
  int32_t faceBeauty = 0;
  float buffingLevel = 0.5f;
  float complexionAlpha = 0.5f;
  int32_t brightening = 0;
  int32_t backgroundMode = 0;  // 0 off, 1 blur, 2 and 3 a picture file
  char backgroundFilePath[512] = {};
  int32_t abnormalDetect = 0;
  int32_t qualityEvaluate = 0;
};

// Render formats of the capture-render hook.
constexpr int32_t kCaptureRenderI420 = 0;
constexpr int32_t kCaptureRenderARGB = 19;
constexpr int32_t kCaptureRenderABGR = 15;

// The capturer's statistics block: its own figures, completed by the
// capture module's.
struct ViECaptureStatistics {
  uint16_t avgProcessTimeMs = 0;  // all-time, per processed I420 frame
  uint16_t maxProcessTimeMs = 0;
  uint32_t captureFrameRate = 0;  // frames in the last one-second window
  uint32_t outputFrameRate = 0;   // the same figure
  uint32_t captureDelayMs = 0;    // hand-over to processing
  uint32_t reserved[2] = {0, 0};
  VideoCaptureStatistics module;
};

// The capture module's name for the screen.
constexpr char kViEScreenCaptureDevice[] = "screen_capture";

// Capture-event wait of the capture thread.
constexpr unsigned long kViECaptureWaitMs = 100;
// Longest wait of a coded frame for the coded slot.
constexpr unsigned long kViEEncodedSlotWaitMs = 5000;
// Largest I420 frame the raw slot grows to.
constexpr uint32_t kViECaptureMaxFrameBytes = 0x7FFFFFEF;
// Room above a compressed picture's 32-bit raw size for its stream's
// headers and tables: a longer pushed JPEG is refused.
constexpr uint64_t kViECaptureJpegHeaderRoom = 65536;
// Frames per processing-time report.
constexpr int32_t kViECaptureTimeReportFrames = 500;

// The application's observer of a capturer.
class CaptureObserver {
 public:
  virtual void CapturedFrameRate(int32_t captureId, uint8_t frameRate) = 0;
  virtual void NoPictureAlarm(int32_t captureId, bool alarm) = 0;

 protected:
  virtual ~CaptureObserver() {}
};

// The push interface handed to the application for an external capturer.
class ViEExternalCapture {
 public:
  // No external capture module is ever attached: -1.
  virtual int32_t IncomingFrame(const uint8_t* data, uint32_t length, uint32_t width,
                                uint32_t height, int32_t rawType, uint64_t captureTime) = 0;
  // A pushed frame described by `format`: 0 or -1.
  virtual int32_t ViECaptureIncomingFrame(const uint8_t* data, const ViECaptureFormat& format) = 0;

 protected:
  virtual ~ViEExternalCapture() {}
};

// An application's source of frames, pulled by the capture thread of a
// capturer made over it (not owned).
class CaptureFrameSource {
 public:
  // Writes the next frame into `buffer` (at most `capacity` bytes) and its
  // width, height, raw video type and codec type into `settings`: 0. Any
  // other value: no frame is ready.
  virtual int32_t GetFrame(CaptureDeviceSettings* settings, uint8_t* buffer,
                           uint32_t capacity) = 0;

 protected:
  virtual ~CaptureFrameSource() {}
};

// Longest wait of the pull loop after the source had no frame; the capture
// event cuts it short.
constexpr unsigned long kViEPullRetryWaitMs = 1;

class ViECapturer : public ViEFrameProviderBase,
                    public ViEExternalCapture,
                    public VideoCaptureDataCallback,
                    public VCMReceiveCallback,
                    public VideoCaptureFeedBack,
                    public RestartCaptureCallback {
 public:
  // Module form: the capturer drives `module` (not owned).
  static ViECapturer* CreateViECapture(int32_t captureId, int32_t engineId,
                                       VideoCaptureModule* module, ProcessThread* processThread,
                                       uint64_t streamId, platform::os::Clock* clock = nullptr);
  // Device form: makes the capture module of `uniqueId`; a null id with
  // `noDeviceFlag` 0 makes an external capturer for pushed frames.
  static ViECapturer* CreateViECapture(int32_t captureId, int32_t engineId, const char* uniqueId,
                                       uint32_t noDeviceFlag, ProcessThread* processThread,
                                       int32_t* moduleResult, int32_t cameraMode,
                                       CapFailNotify* capFail, CapFailV2Notify* capFailV2,
                                       int32_t moduleValue, uint64_t streamId,
                                       platform::os::Clock* clock = nullptr);
  // Screen capture: the device form over the capture module named
  // kViEScreenCaptureDevice (null when the platform has no such module).
  static ViECapturer* CreateViECapture(int32_t captureId, int32_t engineId,
                                       ProcessThread* processThread, uint64_t streamId,
                                       platform::os::Clock* clock = nullptr);
  // Pulled frames: an external capturer whose capture thread asks
  // `source` (not owned) for each frame.
  static ViECapturer* CreateViECapture(int32_t captureId, int32_t engineId,
                                       CaptureFrameSource* source, ProcessThread* processThread,
                                       uint64_t streamId, platform::os::Clock* clock = nullptr);
  ~ViECapturer() override;

  int32_t StartCapture();
  int32_t StopCapture();
  int32_t Started();
  // The stored capture format (copied whole).
  void SetCaptureFormat(const ViECaptureFormat& format);
  void GetCaptureFormat(ViECaptureFormat* format);
  // The still picture the module sends while the camera is silent.
  int32_t SetCaptureDeviceImage(const VideoFrame& frame);
  int32_t RegisterObserver(CaptureObserver* observer);
  void SetDataFlag(int32_t isData) { isData_.store(isData); }
  void SetRotationCode(int32_t code) { rotationCode_.store(code); }
  const char* CurrentDeviceId() const;

  // Stores the format and hands it to the module: as the session preset
  // while stopped or at the same size, as a dynamic change otherwise.
  int32_t SetCaptureParam(const ViECaptureFormat& format);
  void SetCapDevCfgStatus(int32_t status) { capDevCfgStatus_.store(status); }

  // Capture-side processing switches.
  int32_t SetProcessParams(const CaptureProcessParams& params);
  int32_t EnableDenoising(int32_t enable);
  int32_t EnableDeflickering(int32_t enable);
  // Rotation in degrees to the module's rotation code (270: 15, 180: 10,
  // 90: 5, other: 0); the orientation is only traced.
  int32_t SetRotateCapturedFrames(int32_t rotation, int32_t orientation);
  int32_t DeRegisterObserver();
  int32_t IsObserverRegistered();
  // Hooks and the first-frame callback (not owned). Each frame's hook step
  // reads them once, under the hooks lock (a leaf), and calls them with
  // that lock released; a setter returns once no call of what it replaced
  // is in flight on another thread. It takes no lock a hook in flight
  // holds (the capture lock is held around a frame's hooks), and inside a
  // DeferredGateWaits scope of its thread it leaves that wait to the scope
  // (the flat interface registers under its capture lock, which a hook in
  // flight may take).
  int32_t RegisterCapDataHook(DataHook* hook);
  int32_t SetCapOutPreRecord(DataHook* hook) { return RegisterCapDataHook(hook); }
  int32_t DeregisterCapDataHook();
  int32_t RegisterCapDataRenderHook(DataHook* hook, int32_t format);
  int32_t DeregisterCapDataRenderHook();
  int32_t RegisterCapFirFrame(CapFirFrame* callback);
  int32_t DeregisterCapFirFrame();
  // Threads waiting for a hook call or a first-frame notice in flight
  // (tests sequence on them).
  int HookWaitersForTesting() { return hookCalls_.WaitingForTesting(); }
  int FirstFrameWaitersForTesting() { return firstFrameGate_.WaitingForTesting(); }
  // Control forwarded to the capture module (API threads). Each answers
  // the module's result, or -1 ("_captureModule is NULL!") without one.
  int32_t SetCaptureEncodeParams(const CaptureEncodeParams* params);
  int32_t SetCapturePreviewDisplayMode(int32_t mode);
  int32_t SetCapturePreview(void* view);
  int32_t RotateCamera(int32_t fixedLayout, int32_t rotatePreview);
  int32_t SetDeinterleave(int32_t value);
  int32_t SetCapInputDataHook(DataHook* hook);
  int32_t SetCapInputPreRecord(DataHook* hook);
  int32_t SetChrCapStatistics(const uint32_t* overTimeIntervalMs);
  int32_t SetExposurePosition(float x, float y);
  // 1 when the camera takes an exposure point; 0 otherwise or without a
  // module.
  int32_t IsExposurePositionSupported();
  int32_t RegisterCapExposureDidChanged(CapExposureDidChanged* callback);
  int32_t DeregisterCapExposureDidChanged();
  // The format the camera now delivers: codec type, raw type and size from
  // the module (an external capturer: codec type 24 and the unset pulled
  // format), the frame rate from the stored format. -1 when the module
  // knows none.
  int32_t CurrentDeviceCfgCap(ViECaptureFormat* format);
  // Processing times, frame rate and capture delay, then the module's
  // figures. -1 for null or without a module.
  int32_t GetChrCapStatistics(ViECaptureStatistics* statistics);
  // Stop using the failure callbacks given at creation (module and
  // capturer); 0.
  int32_t DeregisterCapFail();
  int32_t DeregisterCapFailV2();
  // The stream id of reports, handed to the module too.
  void SetStreamId(uint64_t streamId);
  void SetIsData(int32_t isData) { SetDataFlag(isData); }

  // Test views of the processing module's lifetime.
  bool HasImageProcessingModule();
  int32_t ImageProcessingUses();
  VideoCaptureModule* CaptureModule() const { return module_; }
  bool IsExternal() const { return external_; }

  // ViEFrameProviderBase.
  int32_t DeregisterFrameCallback(const ViEFrameCallback* callback) override;
  // Restarts the capture when the frame callbacks now prefer another size
  // or rate than the module delivers (only with a configuration status
  // set, while started, and without a full stored format).
  int32_t FrameCallbackChanged() override;

  // ViEExternalCapture.
  int32_t IncomingFrame(const uint8_t* data, uint32_t length, uint32_t width, uint32_t height,
                        int32_t rawType, uint64_t captureTime) override;
  int32_t ViECaptureIncomingFrame(const uint8_t* data, const ViECaptureFormat& format) override;

  // VideoCaptureDataCallback.
  void OnIncomingCapturedFrame(int32_t id, VideoFrame& frame, int32_t codecType) override;
  void OnIncomingCapturedTexture(int32_t id, const VideoCaptureTextureFrame& frame) override;
  void OnIncomingCapturedPixelBuffer(PixelBufferFrame& frame) override;
  void OnIncomingCodedFrame(int32_t id, const VideoCaptureCodedFrame& frame) override;
  int32_t QueryObserverValue(int32_t* value) override;

  // VCMReceiveCallback: the I420 delivery of `frame` on the calling
  // thread; 0.
  int32_t FrameToRender(VideoFrame& frame) override;

  // VideoCaptureFeedBack.
  void OnCaptureFrameRate(int32_t id, uint32_t frameRate) override;
  void OnNoPictureAlarm(int32_t id, int32_t state) override;

  // RestartCaptureCallback.
  int32_t Restart() override;
  int32_t SwitchCameraMode(int32_t) override { return 0; }
  int32_t CaptureRunning() override { return started_.load(); }

  // Test views.
  uint64_t DeliveredFrames() const { return deliveredFrames_.load(); }
  uint64_t HandedPixelBuffers() const { return handedPixelBuffers_.load(); }
  bool CaptureThreadRunning() const { return threadStarted_; }

 private:
  ViECapturer(int32_t captureId, int32_t engineId, ProcessThread* processThread, uint64_t streamId,
              platform::os::Clock* clock, CaptureFrameSource* source = nullptr);
  int32_t InitWithModule(VideoCaptureModule* module);
  int32_t InitWithDevice(const char* uniqueId, uint32_t noDeviceFlag, int32_t* moduleResult,
                         int32_t cameraMode, int32_t moduleValue);
  bool StartThread();
  static bool CaptureThreadFunction(void* obj);
  bool ViECaptureProcess();
  // The delivery step after the capture event was seen.
  void DeliverPending();
  bool ViECapturePullProcess();
  // One frame from the frame source into the incoming raw slot: 0, or -1
  // when there was none or it does not fit the configuration.
  int32_t ViECaptureGetFrame();
  void DeliverI420Frame(VideoFrame& frame);
  void DeliverPixelBuffer(PixelBufferFrame& frame);
  void UpdateWindowStatistics(int64_t nowMs);
  int32_t ViECaptureConvertFrame(const uint8_t* data, const ViECaptureFormat& format);
  int32_t StopProc();
  // Processing (vie_capturer_processing.cc), capture thread.
  int32_t IncImageProcRefCount();
  int32_t DecImageProcRefCount();
  // The frame to deliver (the resampled one or `frame`), or null to drop.
  VideoFrame* ProcessI420(VideoFrame& frame);
  VideoFrame* ResampleToOriginalRatio(VideoFrame& frame);
  // The hooks one frame's step calls, read once.
  struct CaptureHooks {
    DataHook* data = nullptr;
    DataHook* render = nullptr;
    int32_t renderFormat = kCaptureRenderI420;
  };
  CaptureHooks ReadHooks();
  void RunI420Hooks(VideoFrame& frame);
  void ProcessPixelBuffer(PixelBufferFrame& frame);
  void PixelBufferHooks(PixelBufferFrame& frame);
  // The render hook's record of an I420 picture by the render format;
  // `pixelBuffer` picks the failure text of the pixel-buffer path.
  void RenderHookPicture(const CaptureHooks& hooks, const uint8_t* data, uint32_t size,
                         uint32_t length, uint32_t width, uint32_t height, int64_t timeMs,
                         bool pixelBuffer);
  void DirectI420Hooks(VideoFrame& frame);
  void UpdateProcessTime(int64_t spentMs, bool allTime);
  // Under the hooks lock: the first-frame callback to notify of a new size
  // (recorded as notified), or null.
  CapFirFrame* CheckFirstFrame(uint32_t width, uint32_t height, bool pixelBuffer);
  // After the frame was handed on: checks under the hooks lock and makes
  // the notice with no lock held.
  void CheckFirstFrameLocked(uint32_t width, uint32_t height, bool pixelBuffer);
  void CheckBlackFrame(const VideoFrame& frame);
  void BlackCaptureEventReport(int32_t isResume);
  void FreeProcessing();
  int64_t NowMs() { return clock_->NowMs(); }

  platform::os::Clock* const clock_;
  const int32_t traceId_;
  CriticalSectionWrapper* captureCs_;
  CriticalSectionWrapper* frameSlotCs_;
  ProcessThread* processThread_;
  VideoCaptureModule* module_ = nullptr;
  ThreadWrapper* captureThread_ = nullptr;
  bool threadStarted_ = false;
  EventWrapper* captureEvent_ = nullptr;
  EventWrapper* encodedEvent_ = nullptr;

  VideoFrame incomingFrame_;
  VideoFrame deliverFrame_;
  VideoFrame encodedFrame_;
  ViETextureFrame textureFrame_;
  ViECodedFrame codedFrame_;
  PixelBufferFrame incomingPixelBuffer_;
  PixelBufferFrame deliverPixelBuffer_;
  std::atomic<bool> pixelBufferPending_{false};
  std::atomic<bool> texturePending_{false};

  bool external_ = false;
  std::atomic<int32_t> started_{0};
  // Set by a stop before anything else of it, cleared by a start: the
  // passes of the capture's pictures end at once (PassMark).
  std::atomic<bool> stopMark_{false};
  std::atomic<int32_t> rotationCode_{0};
  uint32_t appBufferCapacity_ = 0;
  // Pulled frames: the source, the configuration StartCapture takes from
  // the stored format, and the buffer the source writes into (capture
  // thread only; it only grows).
  CaptureFrameSource* const frameSource_;
  std::atomic<int32_t> inputWidth_{0};
  std::atomic<int32_t> inputHeight_{0};
  std::atomic<int32_t> inputRawType_{kViERawTypeUnknown};
  uint8_t* pullBuffer_ = nullptr;
  uint32_t pullBufferCapacity_ = 0;
  // Held through every delivery (capture thread and FrameToRender): the
  // processing state, statistics and resampler have one user at a time.
  std::mutex deliveryLock_;
  std::atomic<int32_t> externalInputActive_{0};
  std::atomic<int32_t> isData_{0};
  bool rotationUnsupportedLogged_ = false;
  int32_t captureCodecType_ = 0;

  std::mutex observerLock_;
  CaptureObserver* observer_ = nullptr;
  std::mutex formatLock_;
  ViECaptureFormat captureFormat_;
  std::mutex capFailLock_;
  CapFailNotify* capFail_ = nullptr;
  std::mutex capFailV2Lock_;
  CapFailV2Notify* capFailV2_ = nullptr;

  // Statistics, written by the capture thread (window start for the
  // before-encode stamp: by the module's delivery thread under the slot lock).
  int64_t beforeEncodeWindowStartMs_;
  int64_t windowStartMs_;
  int32_t windowFrames_ = 0;
  std::atomic<uint32_t> captureFrameRate_{0};
  std::atomic<int64_t> captureDelayMs_{0};
  int64_t windowProcessTotalMs_ = 0;
  int64_t windowProcessMaxMs_ = 0;
  int32_t windowProcessCount_ = 0;
  // All-time figures, read by GetChrCapStatistics on API threads.
  std::atomic<int64_t> processTotalMs_{0};
  std::atomic<int64_t> processMaxMs_{0};
  std::atomic<int64_t> processCount_{0};
  std::atomic<uint64_t> deliveredFrames_{0};
  std::atomic<uint64_t> handedPixelBuffers_{0};
  int64_t pushWindowStartMs_ = 0;

  // Processing state. The modules and statistics are under captureCs_,
  // which no hook runs under (a hook's engine calls take it); the hooks and
  // the first-frame record under hooksLock_; the hooks' buffers belong to
  // the delivery (deliveryLock_); the switches are plain words that
  // SetProcessParams writes and the capture thread reads.
  VideoProcessingModule* resampler_ = nullptr;  // with a preprocessor
  VideoProcessingModule* imageProc_ = nullptr;
  int32_t imageProcUses_ = 0;
  FrameStats* deflickerStats_ = nullptr;
  int32_t denoising_ = 0;
  uint32_t resampleSourceWidth_ = 0;
  uint32_t resampleSourceHeight_ = 0;
  std::mutex hooksLock_;
  CallGate hookCalls_;  // a frame's hook step in flight, made with hooksLock_ released
  DataHook* dataHook_ = nullptr;                // under hooksLock_
  DataHook* renderHook_ = nullptr;              // under hooksLock_
  int32_t renderFormat_ = kCaptureRenderI420;  // under hooksLock_
  uint8_t* renderBuffer_ = nullptr;  // reused while the size allows
  uint32_t renderBufferSize_ = 0;
  // The pixel-buffer hooks' I420 picture, reused while the size stays.
  uint8_t* hookBuffer_ = nullptr;
  uint32_t hookBufferSize_ = 0;
  CapFirFrame* firstFrame_ = nullptr;  // under hooksLock_
  CallGate firstFrameGate_;            // notices in flight, made with no lock held
  // The pushed frames' format last traced (under frameSlotCs_).
  int32_t tracedPushWidth_ = -1;
  int32_t tracedPushHeight_ = -1;
  int32_t tracedPushStride_ = -1;
  int32_t tracedPushType_ = -1;
  uint32_t firstFrameWidth_ = 0;   // under hooksLock_
  uint32_t firstFrameHeight_ = 0;  // under hooksLock_
  std::atomic<int32_t> faceBeauty_{0};
  float buffingLevel_ = 0.5f;
  float complexionAlpha_ = 0.5f;
  std::atomic<int32_t> brightening_{0};
  std::atomic<int32_t> backgroundMode_{0};
  std::atomic<int32_t> abnormalDetect_{0};
  std::atomic<int32_t> qualityEvaluate_{0};
  std::atomic<int32_t> maskAvailable_{0};
  std::atomic<int32_t> capDevCfgStatus_{0};
  // Black-frame detection (capture thread).
  VideoDetect* blackDetector_ = nullptr;
  int64_t blackLastCheckMs_ = 0;
  uint32_t blackTick_ = 0;
  int32_t blackFrameCount_ = 0;
  int32_t blackFlag_ = 0;
  int32_t blackWidth_ = 0;
  int32_t blackHeight_ = 0;
  int32_t blackIsData_ = 0;
  uint64_t pushFrames_ = 0;
  std::atomic<uint64_t> streamId_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_CAPTURER_H
