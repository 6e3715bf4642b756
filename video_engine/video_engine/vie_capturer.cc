#include "video_engine/video_engine/vie_capturer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "video_engine/common_video/vplib/vplib.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_capture/video_capture_impl.h"
#include "video_engine/video_processing/video_processing_module.h"

namespace oxe_engine {
namespace {

constexpr int64_t kCapturerWindowMs = 1000;
constexpr uint32_t kCapturerStartFailed = 111;
constexpr int32_t kCapturerCodecH264 = 2;
constexpr int32_t kCapturerCodecH265 = 7;
constexpr int32_t kCapturerOutputH264 = 2;
constexpr int32_t kCapturerOutputH265 = 3;
constexpr char kCapturerH264Prefix[] = "STB_V4L2_H264_YUV";
constexpr char kCapturerYuvPrefix[] = "STB_V4L2_YUV";

int32_t CapturerTraceId(int32_t engineId, int32_t captureId) {
  return ViETraceId(engineId, captureId);
}

// The rotation of a pushed frame's conversion from the engine's code.
bool RotationOfCode(int32_t code, int32_t* rotation) {
  switch (code) {
    case 0:
      *rotation = 0;
      return true;
    case 5:
      *rotation = -90;
      return true;
    case 10:
      *rotation = 180;
      return true;
    case 15:
      *rotation = 90;
      return true;
    default:
      return false;
  }
}

VideoCaptureCapability CapabilityOf(const CaptureDeviceSettings& settings) {
  VideoCaptureCapability capability;
  capability.width = static_cast<uint32_t>(settings.width);
  capability.height = static_cast<uint32_t>(settings.height);
  capability.maxFPS = static_cast<uint32_t>(settings.maxFrameRate);
  capability.rawType = settings.rawVideoType;
  capability.codecType = settings.codecType;
  capability.eCapSource = settings.capSource;
  capability.originalRatioWidth = static_cast<uint32_t>(settings.originalRatioWidth);
  capability.originalRatioHeight = static_cast<uint32_t>(settings.originalRatioHeight);
  return capability;
}

}  // namespace

ViECapturer::ViECapturer(int32_t captureId, int32_t engineId, ProcessThread* processThread,
                         uint64_t streamId, platform::os::Clock* clock, CaptureFrameSource* source)
    : ViEFrameProviderBase(captureId, engineId),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      traceId_(CapturerTraceId(engineId, captureId)),
      captureCs_(CriticalSectionWrapper::Create()),
      frameSlotCs_(CriticalSectionWrapper::Create()),
      processThread_(processThread),
      frameSource_(source),
      streamId_(streamId) {
  if (source == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_,
               "ViECapturer::ViECapturer(captureId: %d, engineId: %d) - Constructor", captureId,
               engineId);
  } else {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "captureId:%d engineId:%d", captureId,
               engineId);
    // Pulled frames have no module: the capturer is external from the
    // start, and its resampler comes with its preprocessor at once.
    external_ = true;
    resampler_ = VideoProcessingModule::Create(traceId_, streamId, 1);
  }
  captureThread_ = ThreadWrapper::Create(CaptureThreadFunction, this, kHighPriority,
                                         kCaptureThreadName);
  captureEvent_ = EventWrapper::Create();
  encodedEvent_ = EventWrapper::Create();
  const int64_t now = NowMs();
  beforeEncodeWindowStartMs_ = now;
  windowStartMs_ = now;
  captureFormat_.codecType = kVideoCodecUnknown;
  captureFormat_.rawType = 0;
}

ViECapturer* ViECapturer::CreateViECapture(int32_t captureId, int32_t engineId,
                                           VideoCaptureModule* module, ProcessThread* processThread,
                                           uint64_t streamId, platform::os::Clock* clock) {
  auto* capturer = new (std::nothrow) ViECapturer(captureId, engineId, processThread, streamId, clock);
  if (capturer == nullptr) return nullptr;
  if (capturer->InitWithModule(module) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, capturer->traceId_, "CreateViECapture failed");
    delete capturer;
    return nullptr;
  }
  return capturer;
}

ViECapturer* ViECapturer::CreateViECapture(int32_t captureId, int32_t engineId,
                                           const char* uniqueId, uint32_t noDeviceFlag,
                                           ProcessThread* processThread, int32_t* moduleResult,
                                           int32_t cameraMode, CapFailNotify* capFail,
                                           CapFailV2Notify* capFailV2, int32_t moduleValue,
                                           uint64_t streamId, platform::os::Clock* clock) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, CapturerTraceId(engineId, captureId),
             "captureId:%d engineId:%d, capFailNotify:0x%08llx", captureId, engineId,
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(capFail)));
  auto* capturer = new (std::nothrow) ViECapturer(captureId, engineId, processThread, streamId, clock);
  if (capturer == nullptr) return nullptr;
  capturer->capFail_ = capFail;
  capturer->capFailV2_ = capFailV2;
  if (capturer->InitWithDevice(uniqueId, noDeviceFlag, moduleResult, cameraMode, moduleValue) != 0) {
    delete capturer;
    return nullptr;
  }
  return capturer;
}

ViECapturer* ViECapturer::CreateViECapture(int32_t captureId, int32_t engineId,
                                           ProcessThread* processThread, uint64_t streamId,
                                           platform::os::Clock* clock) {
  return CreateViECapture(captureId, engineId, kViEScreenCaptureDevice, 1, processThread, nullptr,
                          0, nullptr, nullptr, 0, streamId, clock);
}

ViECapturer* ViECapturer::CreateViECapture(int32_t captureId, int32_t engineId,
                                           CaptureFrameSource* source, ProcessThread* processThread,
                                           uint64_t streamId, platform::os::Clock* clock) {
  const int32_t traceId = CapturerTraceId(engineId, captureId);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId, "Begin---- -->(captureId:%d engineId:%d)",
             captureId, engineId);
  auto* capturer = new (std::nothrow)
      ViECapturer(captureId, engineId, processThread, streamId, clock, source);
  if (capturer == nullptr) return nullptr;
  if (capturer->InitWithDevice(nullptr, 0, nullptr, 0, 0) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "ViECapturer  init failed!");
    delete capturer;
    return nullptr;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId, "End------");
  return capturer;
}

bool ViECapturer::StartThread() {
  unsigned int threadId = 0;
  if (captureThread_ == nullptr || captureEvent_ == nullptr || encodedEvent_ == nullptr ||
      !captureThread_->Start(threadId)) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "Could not start _vieCaptureThread");
    return false;
  }
  threadStarted_ = true;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "thread started: %u", threadId);
  return true;
}

int32_t ViECapturer::InitWithModule(VideoCaptureModule* module) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "Begin---- -->");
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "_captureModule is NULL!");
    return -1;
  }
  module_ = module;
  module_->RegisterCaptureDataCallback(this);
  if (processThread_ == nullptr || processThread_->RegisterModule(module_) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "RegisterModule failed!");
    module_->DeRegisterCaptureDataCallback();
    module_ = nullptr;
    return -1;
  }
  if (!StartThread()) return -1;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "End------ <--");
  return 0;
}

int32_t ViECapturer::InitWithDevice(const char* uniqueId, uint32_t noDeviceFlag,
                                    int32_t* moduleResult, int32_t cameraMode,
                                    int32_t moduleValue) {
  (void)moduleValue;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "cameraMode:%d", cameraMode);
  if (!StartThread()) return -1;
  if (uniqueId == nullptr) {
    if (noDeviceFlag == 0) external_ = true;
    {
      std::lock_guard<std::mutex> hold(capFailLock_);
      capFail_ = nullptr;
    }
    std::lock_guard<std::mutex> hold(capFailV2Lock_);
    capFailV2_ = nullptr;
    return 0;
  }
  if (capFail_ == nullptr) OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "_capFailNotify is NULL!");
  if (capFailV2_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "_capFailV2Notify is NULL!");
  }
  module_ = VideoCaptureImpl::Create(traceId_, uniqueId, moduleResult, cameraMode, capFail_,
                                     capFailV2_, clock_);
  if (module_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "_captureModule is NULL!");
    return -1;
  }
  const int32_t output = module_->OutputFormat();
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "OutputFormat:%d", output);
  if (output == kCapturerOutputH264) captureCodecType_ = kCapturerCodecH264;
  if (output == kCapturerOutputH265) captureCodecType_ = kCapturerCodecH265;
  if (std::strncmp(uniqueId, kCapturerH264Prefix, sizeof(kCapturerH264Prefix) - 1) == 0) {
    captureCodecType_ = kCapturerCodecH264;
  } else if (std::strncmp(uniqueId, kCapturerYuvPrefix, sizeof(kCapturerYuvPrefix) - 1) == 0) {
    captureCodecType_ = kVideoCodecUnknown;
  }
  if (captureCodecType_ != 0) {
    module_->RegisterCaptureFrameCallback(this, kCapturerCodecH264);
    module_->RegisterCaptureFrameCallback(this, kCapturerCodecH265);
  }
  module_->RegisterCaptureDataCallback(this);
  module_->RegisterCaptureCallback(this);
  module_->RegisterRestartCaptureCallback(this);
  const bool registered = processThread_ != nullptr && processThread_->RegisterModule(module_) == 0;
  if (!registered && captureCodecType_ != kCapturerCodecH264 &&
      captureCodecType_ != kVideoCodecUnknown) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "RegisterModule failed!");
    return -1;
  }
  module_->SetPreProcess(0, 0.5f, 0.5f);
  module_->SetDeviceName(uniqueId);
  return 0;
}

ViECapturer::~ViECapturer() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "Begin---- -->(captureId: %d, engineId: %d)",
             Id(), engine_id_);
  {
    std::lock_guard<std::mutex> hold(capFailLock_);
    capFail_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(capFailV2Lock_);
    capFailV2_ = nullptr;
  }
  if (captureThread_ != nullptr) {
    CriticalSectionScoped hold(captureCs_);
    captureThread_->SetNotAlive();
    if (captureEvent_ != nullptr) captureEvent_->Set();
  }
  if (module_ != nullptr) {
    if (processThread_ != nullptr) processThread_->DeRegisterModule(module_);
    module_->DeRegisterCaptureDataCallback();
    module_->DeRegisterCaptureCallback();
    module_->DeRegisterRestartCaptureCallback();
    if (captureCodecType_ != 0) {
      module_->DeRegisterCaptureFrameCallback(kCapturerCodecH264);
      module_->DeRegisterCaptureFrameCallback(kCapturerCodecH265);
    }
    module_->DeRegisterCaptureFailCallback();
    module_->DeRegisterCaptureFailV2Callback();
  }
  if (captureThread_ == nullptr || captureThread_->Stop()) {
    delete captureThread_;
    delete captureEvent_;
    delete encodedEvent_;
  } else {
    OXEV_TRACE(kTraceTypeApi, kTraceError, traceId_,
               "Not able to stop capture thread for device %d, leaking", Id());
  }
  if (module_ != nullptr) {
    const int32_t released = module_->Release();
    if (released < 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "_captureModule release ret %d", released);
      VideoCaptureImpl::Destroy(module_);
    }
    module_ = nullptr;
  }
  FreeProcessing();
  delete[] pullBuffer_;
  pullBuffer_ = nullptr;
  delete captureCs_;
  delete frameSlotCs_;
  incomingFrame_.FreeBuffer();
  deliverFrame_.FreeBuffer();
  encodedFrame_.FreeBuffer();
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "End------ <--");
}

// ---- control ------------------------------------------------------------

int32_t ViECapturer::StartCapture() {
  if (started_.load() != 0) return 0;
  if (external_ || module_ == nullptr) {
    if (!external_) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "_captureModule is NULL!");
      return -1;
    }
    if (frameSource_ != nullptr) {
      // Stored before the started flag: the capture thread pulls only
      // while started and then sees this configuration.
      std::lock_guard<std::mutex> hold(formatLock_);
      inputWidth_.store(captureFormat_.width);
      inputHeight_.store(captureFormat_.height);
      inputRawType_.store(captureFormat_.rawType);
    }
    started_.store(1);
    stopMark_.store(false);
    return 0;
  }
  CaptureDeviceSettings settings;
  {
    std::lock_guard<std::mutex> hold(formatLock_);
    settings.width = captureFormat_.width;
    settings.height = captureFormat_.height;
    settings.maxFrameRate = captureFormat_.maxFPS;
    settings.rawVideoType = captureFormat_.rawType;
    settings.reservedAfterCodec = captureFormat_.reservedAfterCodec;
    settings.capSource = captureFormat_.eCapSource;
    settings.originalRatioWidth = captureFormat_.originalRatioWidth;
    settings.originalRatioHeight = captureFormat_.originalRatioHeight;
  }
  if (captureCodecType_ != 0) settings.codecType = captureCodecType_;
  const int32_t result = module_->StartCapture(CapabilityOf(settings));
  if (result != 0) {
    ReportOpsWithCount(nullptr, 0, kOpsEventCapture, isData_.load(), streamId_.load(),
                       kCapturerStartFailed, result, "capture start failed, iRet:%d", result);
    return result;
  }
  started_.store(1);
  stopMark_.store(false);
  return 0;
}

int32_t ViECapturer::StopCapture() { return StopProc(); }

// Reported once per process: the first capture format that asks for a
// crop to an original ratio.
std::atomic<bool> g_resampleReported{false};

int32_t ViECapturer::SetCaptureParam(const ViECaptureFormat& format) {
  const int32_t size = CalcVideoBufferSize(MapRawVideoType(format.rawType),
                                           static_cast<uint32_t>(format.width),
                                           static_cast<uint32_t>(format.height));
  if (size < 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, traceId_, "size:%d <= 0", size);
    return -1;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_,
             "SetCaptureParam originalRatioWidth %d originalRatioHeight %d",
             format.originalRatioWidth, format.originalRatioHeight);
  if (format.originalRatioWidth != 0 && format.originalRatioHeight != 0 &&
      !g_resampleReported.exchange(true)) {
    ReportOpsWithCount(nullptr, 0, kOpsEventCapture, 0, streamId_.load(), 110, 0,
                       "capture need resample resultion (%d, %d) to (%d, %d)", format.width,
                       format.height, format.originalRatioWidth, format.originalRatioHeight);
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_,
               "capture need resample resultion (%d, %d) to (%d, %d)", format.width,
               format.height, format.originalRatioWidth, format.originalRatioHeight);
  }
  bool sameSize = false;
  {
    std::lock_guard<std::mutex> hold(formatLock_);
    sameSize = format.width == captureFormat_.width && format.height == captureFormat_.height;
    captureFormat_ = format;
  }
  if (module_ == nullptr) return 0;  // an external capturer only keeps the format
  CaptureDeviceSettings settings;
  if (started_.load() == 0 || sameSize) {
    settings.width = format.width;
    settings.height = format.height;
    settings.maxFrameRate = format.maxFPS;
    settings.originalRatioWidth = format.originalRatioWidth;
    settings.originalRatioHeight = format.originalRatioHeight;
    const int32_t result = module_->SetCaptureSessionPreset(CapabilityOf(settings));
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "no need to DynamicSetCaptureParams ");
    (void)result;
    return 0;
  }
  if (format.width != 0 && format.height != 0 && format.maxFPS != 0) {
    settings.width = format.width;
    settings.height = format.height;
    settings.maxFrameRate = format.maxFPS;
    settings.rawVideoType = format.rawType;
    settings.reservedAfterCodec = format.reservedAfterCodec;
    settings.originalRatioWidth = format.originalRatioWidth;
    settings.originalRatioHeight = format.originalRatioHeight;
  } else {
    int32_t w = 0;
    int32_t h = 0;
    int32_t fps = 0;
    GetPreferedFrameSettings(&w, &h, &fps);
    settings.width = w != 0 ? w : 352;
    settings.height = h != 0 ? h : 288;
    settings.maxFrameRate = fps != 0 ? fps : 30;
    settings.rawVideoType = 0;
    settings.codecType = 24;
  }
  settings.capSource = format.eCapSource;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "need to DynamicSetCaptureParams ");
  return module_->DynamicSetCaptureParams(CapabilityOf(settings));
}

int32_t ViECapturer::FrameCallbackChanged() {
  if (capDevCfgStatus_.load() == 0 || started_.load() == 0 || module_ == nullptr) return 0;
  {
    std::lock_guard<std::mutex> hold(formatLock_);
    if (captureFormat_.width != 0 && captureFormat_.height != 0 && captureFormat_.maxFPS != 0) {
      return 0;
    }
  }
  const VideoCaptureCapability* current = module_->CurrentCapability();
  VideoCaptureCapability capability;
  if (current != nullptr) capability = *current;
  int32_t w = 0;
  int32_t h = 0;
  int32_t fps = 0;
  GetPreferedFrameSettings(&w, &h, &fps);
  if (w == 0 || h == 0 || fps == 0) return 0;
  const bool differs = static_cast<uint32_t>(w) != capability.width ||
                       static_cast<uint32_t>(h) != capability.height ||
                       static_cast<uint32_t>(fps) != capability.maxFPS;
  if (differs || capability.codecType != 24) {
    StopProc();
    StartCapture();
  }
  return 0;
}


int32_t ViECapturer::StopProc() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "(captureId: %d)", Id());
  if (started_.load() == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "capture already stopped");
    return 0;
  }
  // Marked first: a picture's pass under way (this thread's own, when one
  // of its callbacks stops the capture) raises nothing more.
  stopMark_.store(true);
  if (module_ != nullptr) {
    const int32_t result =
        captureCodecType_ != 0 ? module_->StopCaptureOutput(captureCodecType_) : module_->StopCapture();
    if (result != 0) {
      // Still capturing: its pictures go on reaching the application.
      stopMark_.store(false);
      return result;
    }
  }
  started_.store(0);
  {
    // The first frame after every restart is announced again.
    std::lock_guard<std::mutex> hold(hooksLock_);
    firstFrameWidth_ = 0;
    firstFrameHeight_ = 0;
  }
  return 0;
}

int32_t ViECapturer::Started() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "Started");
  if (external_ || module_ == nullptr) return started_.load();
  return module_->CaptureStarted();
}

int32_t ViECapturer::Restart() {
  if (module_ == nullptr) {
    OXEV_TRACE(kTraceTypeCapture, kTraceError, traceId_, "_captureModule is NULL!");
    return -1;
  }
  const int32_t result = module_->RestartCapture();
  if (result == 0) {
    started_.store(1);
    stopMark_.store(false);
  }
  return result;
}

void ViECapturer::SetCaptureFormat(const ViECaptureFormat& format) {
  std::lock_guard<std::mutex> hold(formatLock_);
  captureFormat_ = format;
}

void ViECapturer::GetCaptureFormat(ViECaptureFormat* format) {
  if (format == nullptr) return;
  std::lock_guard<std::mutex> hold(formatLock_);
  *format = captureFormat_;
}

int32_t ViECapturer::SetCaptureDeviceImage(const VideoFrame& frame) {
  if (module_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "_captureModule is NULL!");
    return -1;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "SetCaptureDeviceImage");
  const uint32_t w = frame.width;
  const uint32_t h = frame.height;
  if (w % 16 == 0) return module_->SetDeviceImage(frame, 1);
  // The module takes widths that are multiples of 16: the picture is
  // centred in a wider one with black luma and neutral chroma around it.
  const uint32_t pw = (w + 15u) & ~15u;
  const uint32_t ph = (h + 1u) & ~1u;
  const uint32_t cw = (w + 1) / 2;
  const uint32_t ch = (h + 1) / 2;
  if (frame.Length() < w * h + 2 * cw * ch) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "SetCaptureDeviceImage short frame");
    return -1;
  }
  const uint32_t size = pw * ph * 3 / 2;
  VideoFrame padded;
  if (padded.VerifyAndAllocate(size) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, traceId_, "VerifyAndAllocate() failed!size=%d",
               static_cast<int32_t>(size));
    return -1;
  }
  uint8_t* dst = padded.Buffer();
  std::memset(dst, 0, pw * ph);
  std::memset(dst + pw * ph, 128, pw * ph / 2);
  const uint8_t* src = frame.Buffer();
  const uint32_t lumaMargin = (pw - w) / 2;
  const uint32_t chromaMargin = (pw - w) / 4;
  for (uint32_t r = 0; r < h; ++r) std::memcpy(dst + r * pw + lumaMargin, src + r * w, w);
  for (int plane = 0; plane < 2; ++plane) {
    const uint8_t* s = src + w * h + plane * cw * ch;
    uint8_t* d = dst + pw * ph + plane * (pw / 2) * (ph / 2);
    for (uint32_t r = 0; r < ch && r < ph / 2; ++r) {
      std::memcpy(d + r * (pw / 2) + chromaMargin, s + r * cw, std::min(cw, pw / 2 - chromaMargin));
    }
  }
  padded.SetLength(size);
  padded.width = pw;
  padded.height = ph;
  padded.rawType = frame.rawType;
  const int32_t result = module_->SetDeviceImage(padded, 1);
  padded.FreeBuffer();
  return result;
}

int32_t ViECapturer::RegisterObserver(CaptureObserver* observer) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "RegisterObserver");
  {
    std::lock_guard<std::mutex> hold(observerLock_);
    if (observer_ != nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "Observer already registered");
      return -1;
    }
    observer_ = observer;
  }
  // The module reports under its callback lock and the reports take the
  // observer lock: the module is switched with the observer lock left.
  if (module_ != nullptr) {
    module_->RegisterCaptureCallback(this);
    module_->EnableNoPictureReport(1);
    module_->EnableCaptureFrameRateReport(1);
  }
  return 0;
}

int32_t ViECapturer::DeRegisterObserver() {
  {
    std::lock_guard<std::mutex> hold(observerLock_);
    if (observer_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "No observer registered");
      return -1;
    }
  }
  if (module_ != nullptr) {
    module_->EnableNoPictureReport(0);
    module_->EnableCaptureFrameRateReport(0);
    module_->DeRegisterCaptureCallback();
  }
  std::lock_guard<std::mutex> hold(observerLock_);
  observer_ = nullptr;
  return 0;
}

int32_t ViECapturer::IsObserverRegistered() {
  std::lock_guard<std::mutex> hold(observerLock_);
  return observer_ != nullptr ? 1 : 0;
}

const char* ViECapturer::CurrentDeviceId() const {
  return module_ != nullptr ? module_->CurrentDeviceId() : nullptr;
}

int32_t ViECapturer::DeregisterFrameCallback(const ViEFrameCallback* callback) {
  if (callback == nullptr) return -1;
  return ViEFrameProviderBase::DeregisterFrameCallback(callback);
}

int32_t ViECapturer::QueryObserverValue(int32_t* value) { return GetLargestObserverValue(value); }

void ViECapturer::OnCaptureFrameRate(int32_t id, uint32_t frameRate) {
  OXEV_TRACE(kTraceTypeCapture, kTraceDebug, traceId_, "id:%d frameRate:%d", id,
             static_cast<int32_t>(frameRate));
  std::lock_guard<std::mutex> hold(observerLock_);
  if (observer_ != nullptr) observer_->CapturedFrameRate(Id(), static_cast<uint8_t>(frameRate));
}

void ViECapturer::OnNoPictureAlarm(int32_t id, int32_t state) {
  OXEV_TRACE(kTraceTypeCapture, kTraceInfo, traceId_, "OnNoPictureAlarm:%d", state);
  std::lock_guard<std::mutex> hold(observerLock_);
  if (observer_ != nullptr) observer_->NoPictureAlarm(id, state != 0);
}

// ---- hand-over ----------------------------------------------------------

void ViECapturer::OnIncomingCapturedFrame(int32_t id, VideoFrame& frame, int32_t codecType) {
  (void)id;
  externalInputActive_.store(0);
  if (codecType == kVideoCodecUnknown) {
    CriticalSectionScoped hold(frameSlotCs_);
    incomingFrame_.SwapFrame(frame);
    const int64_t now = NowMs();
    if (now - beforeEncodeWindowStartMs_ >= kCapturerWindowMs) {
      incomingFrame_.beforeEncodeTimeMs = now;
      beforeEncodeWindowStartMs_ = now;
    } else {
      incomingFrame_.beforeEncodeTimeMs = 0;
    }
  } else {
    frameSlotCs_->Enter();
    if (encodedFrame_.Length() != 0) {
      frameSlotCs_->Leave();
      encodedEvent_->Reset();
      OXEV_TRACE(kTraceTypeCapture, kTraceWarning, traceId_,
                 "(captureId: %d) encoded frame not yet delivered.", Id());
      if (encodedEvent_->Wait(kViEEncodedSlotWaitMs) != kEventSignaled) {
        OXEV_TRACE(kTraceTypeCapture, kTraceInfo, traceId_, "wait timeout");
      }
      frameSlotCs_->Enter();
      if (encodedFrame_.Length() != 0) {
        frameSlotCs_->Leave();
        return;
      }
    }
    encodedFrame_.SwapFrame(frame);
    frameSlotCs_->Leave();
  }
  texturePending_.store(false);
  captureEvent_->Set();
}

void ViECapturer::OnIncomingCapturedTexture(int32_t id, const VideoCaptureTextureFrame& frame) {
  (void)id;
  {
    CriticalSectionScoped hold(frameSlotCs_);
    textureFrame_ = ViETextureFrame();
    textureFrame_.nativeHandle = frame.texture;
    textureFrame_.arrivalTimeMs = frame.renderTimeMs;
    texturePending_.store(true);
  }
  captureEvent_->Set();
}

void ViECapturer::OnIncomingCapturedPixelBuffer(PixelBufferFrame& frame) {
  {
    CriticalSectionScoped hold(frameSlotCs_);
    incomingPixelBuffer_ = frame;
    pixelBufferPending_.store(true);
    handedPixelBuffers_.fetch_add(1);
  }
  captureEvent_->Set();
}

void ViECapturer::OnIncomingCodedFrame(int32_t id, const VideoCaptureCodedFrame& frame) {
  (void)id;
  ViECodedFrame coded;
  coded.buffer = frame.data;
  coded.capacity = frame.capacity;
  coded.length = frame.length;
  coded.captureTimeMs = frame.timeMs;
  coded.frameType = frame.keyFrame;
  coded.width = frame.width;
  coded.height = frame.height;
  {
    CriticalSectionScoped hold(frameSlotCs_);
    codedFrame_ = coded;
  }
  // The coded copy is valid during this call only: delivered here.
  DeliverCodedFrame(coded, 0, 0);
}

// ---- pushed frames ------------------------------------------------------

int32_t ViECapturer::IncomingFrame(const uint8_t* data, uint32_t length, uint32_t width,
                                   uint32_t height, int32_t rawType, uint64_t captureTime) {
  (void)data;
  (void)length;
  (void)rawType;
  OXEV_TRACE(kTraceTypeCapture, kTraceDebug, traceId_,
             "ExternalCapture::IncomingFrame width %d, height %d, captureTime %u",
             static_cast<int32_t>(width), static_cast<int32_t>(height),
             static_cast<uint32_t>(captureTime));
  OXEV_TRACE(kTraceTypeCapture, kTraceError, traceId_, "_externalCaptureModule is NULL");
  return -1;
}

namespace {

// Whether a pushed picture's length fits its kind: a raw picture must hold
// its whole size; a compressed one is as long as its stream, which is never
// empty and is bounded by the picture's 32-bit raw size plus room for the
// stream's headers and tables.
bool PushedLengthFits(int32_t type, const ViECaptureFormat& format, int32_t expected) {
  if (type != kMJPEG) return format.dataLength >= static_cast<uint32_t>(expected);
  const uint64_t bound = static_cast<uint64_t>(format.width) * static_cast<uint64_t>(format.height) * 4 +
                         kViECaptureJpegHeaderRoom;
  return format.dataLength != 0 && format.dataLength <= bound;
}

}  // namespace

int32_t ViECapturer::ViECaptureIncomingFrame(const uint8_t* data, const ViECaptureFormat& format) {
  const int64_t now = NowMs();
  ViECaptureFormat description = format;
  if (pushWindowStartMs_ == 0) pushWindowStartMs_ = now;
  ++pushFrames_;
  externalInputActive_.store(1);
  description.captureTimeKind = kCaptureTimeAbsolute;
  if (now - pushWindowStartMs_ > kCapturerWindowMs) {
    OXEV_TRACE(kTraceTypeTrace, kTraceInfo, traceId_,
               "[EXTCap_Status] id(%x) format(%d) W(%u) H(%u) Len(%u) FPS(%llu)", Id(),
               description.rawType, static_cast<uint32_t>(description.width),
               static_cast<uint32_t>(description.height), description.dataLength,
               static_cast<unsigned long long>(pushFrames_));
    pushWindowStartMs_ = now;
    pushFrames_ = 0;
  }
  if (started_.load() == 0) {
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, traceId_, "Capture has not stared !");
    return 0;
  }
  if (description.rawType == kViERawTypeRedeliver) {
    {
      CriticalSectionScoped hold(frameSlotCs_);
      incomingFrame_.rawType = kViERawTypeRedeliver;
    }
    captureEvent_->Set();
    return 0;
  }
  if (description.pixelBuffer != 0 && description.pixelBufferCount >= 1) {
    VideoCaptureTextureFrame texture;
    texture.texture = description.pixelBuffer;
    texture.renderTimeMs = now;
    OnIncomingCapturedTexture(Id(), texture);
    return 0;
  }
  const int32_t type = MapRawVideoType(description.rawType);
  const int32_t expected = CalcVideoBufferSize(type, static_cast<uint32_t>(description.width),
                                               static_cast<uint32_t>(description.height));
  if (data == nullptr || expected <= 0 || !PushedLengthFits(type, description, expected)) {
    OXEV_TRACE(kTraceTypeCapture, kTraceError, traceId_, "uiDataLen:%u is less than :%d",
               description.dataLength, expected);
    return -1;
  }
  {
    CriticalSectionScoped hold(frameSlotCs_);
    // A compressed picture is read by its own length, a raw one by its size.
    appBufferCapacity_ = type == kMJPEG ? description.dataLength : static_cast<uint32_t>(expected);
    if (ViECaptureConvertFrame(data, description) < 0) {
      OXEV_TRACE(kTraceTypeCapture, kTraceError, traceId_, "ViECaptureConvertFrame failed!");
      return -1;
    }
    if (now - beforeEncodeWindowStartMs_ >= kCapturerWindowMs) {
      incomingFrame_.beforeEncodeTimeMs = now;
      beforeEncodeWindowStartMs_ = now;
    } else {
      incomingFrame_.beforeEncodeTimeMs = 0;
    }
  }
  captureEvent_->Set();
  return 0;
}

int32_t ViECapturer::ViECaptureConvertFrame(const uint8_t* data, const ViECaptureFormat& format) {
  const int32_t type = MapRawVideoType(format.rawType);
  const uint32_t width = static_cast<uint32_t>(format.width);
  const uint32_t height = static_cast<uint32_t>(format.height);
  // A JPEG's decoder reads the stream's own length, which the caller's
  // buffer holds; a raw picture needs its whole size.
  const uint32_t inputSize = type == kMJPEG ? format.dataLength
                                            : static_cast<uint32_t>(CalcVideoBufferSize(type, width, height));
  if (appBufferCapacity_ != 0 && appBufferCapacity_ < inputSize) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "Wrong incoming frame length.");
    return -1;
  }
  // Once per format: a line per frame would fill the trace at the frame rate.
  if (format.width != tracedPushWidth_ || format.height != tracedPushHeight_ ||
      format.reserved1 != tracedPushStride_ || format.rawType != tracedPushType_) {
    OXEV_TRACE(kTraceTypeModule, kTraceDebug, traceId_,
               "width:%d, height:%d, stride:%d, type:%d, buffer length:%d", format.width,
               format.height, format.reserved1, format.rawType,
               static_cast<int32_t>(format.dataLength));
    tracedPushWidth_ = format.width;
    tracedPushHeight_ = format.height;
    tracedPushStride_ = format.reserved1;
    tracedPushType_ = format.rawType;
  }
  uint32_t needed = 0;
  if (CalcI420BufferSize(width, height, &needed) != 0 || needed == 0 ||
      needed > kViECaptureMaxFrameBytes || incomingFrame_.VerifyAndAllocate(needed) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "Failed to Verify And Allocate.");
    return -1;
  }
  int32_t rotation = 0;
  if (!RotationOfCode(rotationCode_.load(), &rotation)) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "convertedRotation=%d.is invalid!",
               rotationCode_.load());
    return -1;
  }
  if (rotation != 0 && type != kI420 && type != kYV12 && !rotationUnsupportedLogged_) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, traceId_, "rawvideotype:%d not support rotate:%d",
               format.rawType, rotation);
    rotationUnsupportedLogged_ = true;
  }
  const int32_t converted = ConvertVideoTypeToI420(type, data, width, height, incomingFrame_.Buffer(),
                                                   0, rotation, format.dataLength);
  if (converted <= 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_,
               "Failed to convert capture frame from type %d to I420", format.rawType);
    return -1;
  }
  const int64_t now = NowMs();
  incomingFrame_.rawType = format.rawType;
  incomingFrame_.carriedValue0 = format.reserved0;
  incomingFrame_.carriedValue1 = format.reserved1;
  if (static_cast<uint32_t>(converted) <= incomingFrame_.Size()) {
    incomingFrame_.SetLength(static_cast<uint32_t>(converted));
  }
  incomingFrame_.captureTimeMs = static_cast<uint64_t>(format.captureTimeMs);
  incomingFrame_.captureTimeKind = format.captureTimeKind;
  incomingFrame_.timeStamp = static_cast<uint32_t>(now);
  incomingFrame_.renderTimeMs = now;
  const bool swap = (rotation == 90 || rotation == -90) &&
                    (type == kI420 || type == kYV12 || type == kNV21);
  incomingFrame_.width = swap ? height : width;
  incomingFrame_.height = swap ? width : height;
  return converted;
}

// ---- capture thread -----------------------------------------------------

bool ViECapturer::CaptureThreadFunction(void* obj) {
  auto* capturer = static_cast<ViECapturer*>(obj);
  if (capturer->frameSource_ != nullptr) return capturer->ViECapturePullProcess();
  return capturer->ViECaptureProcess();
}

bool ViECapturer::ViECaptureProcess() {
  if (captureEvent_->Wait(kViECaptureWaitMs) == kEventSignaled) DeliverPending();
  return true;
}

bool ViECapturer::ViECapturePullProcess() {
  if (started_.load() != 0 && ViECaptureGetFrame() != 0) {
    // Nothing to pull: a short wait before asking again, cut short by the
    // capture event (a pushed frame, or the wake-up of destruction).
    if (captureEvent_->Wait(kViEPullRetryWaitMs) == kEventSignaled) DeliverPending();
    return true;
  }
  return ViECaptureProcess();
}

int32_t ViECapturer::ViECaptureGetFrame() {
  if (frameSource_ == nullptr) return 0;
  const int32_t width = inputWidth_.load();
  const int32_t height = inputHeight_.load();
  const int32_t rawType = inputRawType_.load();
  // The buffer fits the configured picture; frames no larger than it are
  // accepted below, so the source never writes past it.
  const int32_t needed = CalcVideoBufferSize(MapRawVideoType(rawType), static_cast<uint32_t>(width),
                                             static_cast<uint32_t>(height));
  if (needed > 0 && static_cast<uint32_t>(needed) > pullBufferCapacity_) {
    uint8_t* grown = new (std::nothrow) uint8_t[static_cast<uint32_t>(needed)];
    if (grown != nullptr) {
      delete[] pullBuffer_;
      pullBuffer_ = grown;
      pullBufferCapacity_ = static_cast<uint32_t>(needed);
    }
  }
  CaptureDeviceSettings settings;
  if (frameSource_->GetFrame(&settings, pullBuffer_, pullBufferCapacity_) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, Id(), "there is no frame from app !");
    return -1;
  }
  if (settings.rawVideoType != rawType) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, Id(), "Config rawType(%d) != callback rawType(%d)!",
               rawType, settings.rawVideoType);
    return -1;
  }
  if (width < settings.width) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, Id(), "Config _inputWidth(%d) < callback width(%d)!",
               width, settings.width);
    return -1;
  }
  if (height < settings.height) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, Id(),
               "Config _inputHeight(%d) != callback height(%d)!", height, settings.height);
    return -1;
  }
  ViECaptureFormat description;
  description.width = settings.width;
  description.height = settings.height;
  description.rawType = settings.rawVideoType;
  description.codecType = settings.codecType;
  description.captureTimeMs = 0;
  description.captureTimeKind = kCaptureTimeAbsolute;
  // The converter checks the picture against the bytes it may read: the
  // whole buffer the source wrote into.
  description.dataLength = pullBufferCapacity_;
  {
    CriticalSectionScoped hold(frameSlotCs_);
    if (started_.load() == 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, Id(), "ViECapture thread has stoped");
      return -1;
    }
    appBufferCapacity_ = pullBufferCapacity_;
    if (ViECaptureConvertFrame(pullBuffer_, description) < 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, Id(), "ViECaptureConvertFrame failed");
      return -1;
    }
  }
  captureEvent_->Set();
  return 0;
}

int32_t ViECapturer::FrameToRender(VideoFrame& frame) {
  std::lock_guard<std::mutex> hold(deliveryLock_);
  PassMark pass(stopMark_);
  DeliverI420Frame(frame);
  return 0;
}

void ViECapturer::DeliverPending() {
  // One delivery at a time: FrameToRender may deliver on another thread.
  std::lock_guard<std::mutex> delivering(deliveryLock_);
  // Every callback of the picture (the capture's hooks, then those of the
  // renders and encoders it feeds) asks the capture's stop mark first.
  PassMark pass(stopMark_);
  if (texturePending_.exchange(false)) {
    ViETextureFrame texture;
    {
      CriticalSectionScoped hold(frameSlotCs_);
      texture = textureFrame_;
    }
    DeliverTextureFrame(texture, 0, 0);
  }
  bool redeliver = false;
  bool haveRaw = false;
  {
    CriticalSectionScoped hold(frameSlotCs_);
    if (incomingFrame_.rawType == kViERawTypeRedeliver) {
      // The slot's picture again, as a copy: a push may refill the slot
      // while the callbacks read it.
      redeliver = incomingFrame_.Length() != 0 && deliverFrame_.CopyFrame(incomingFrame_) == 0;
    } else if (pixelBufferPending_.exchange(false)) {
      deliverPixelBuffer_ = incomingPixelBuffer_;
    } else if (incomingFrame_.Length() != 0) {
      incomingFrame_.SwapFrame(deliverFrame_);
      incomingFrame_.SetLength(0);
      haveRaw = true;
    }
  }
  if (redeliver) {
    DeliverFrame(deliverFrame_, 1, 0);
    CheckFirstFrameLocked(deliverFrame_.width, deliverFrame_.height, false);
    deliveredFrames_.fetch_add(1);
  } else if (deliverPixelBuffer_.m_pixelBuffer != nullptr) {
    DeliverPixelBuffer(deliverPixelBuffer_);
    deliverPixelBuffer_.SetPixelBuffer(nullptr);
    deliverPixelBuffer_.ReleaseCVTextures();
  } else if (haveRaw) {
    DeliverI420Frame(deliverFrame_);
  }
}

void ViECapturer::UpdateWindowStatistics(int64_t nowMs) {
  ++windowFrames_;
  const int64_t elapsed = nowMs - windowStartMs_;
  if (elapsed >= kCapturerWindowMs) {
    captureFrameRate_.store(static_cast<uint32_t>(windowFrames_ * 1000 / elapsed));
    windowFrames_ = 0;
    windowStartMs_ = nowMs;
  }
}

void ViECapturer::UpdateProcessTime(int64_t spentMs, bool allTime) {
  windowProcessTotalMs_ += spentMs;
  if (spentMs > windowProcessMaxMs_) windowProcessMaxMs_ = spentMs;
  if (allTime) {
    if (spentMs > processMaxMs_.load()) processMaxMs_.store(spentMs);
    processTotalMs_.fetch_add(spentMs);
    processCount_.fetch_add(1);
  }
  if (++windowProcessCount_ >= kViECaptureTimeReportFrames) {
    OXEV_TRACE(kTraceTypeTrace, kTraceInfo, traceId_,
               "[PreProcess-Time]id(%d) avg time(%lld) max time(%lld)", Id(),
               static_cast<long long>(windowProcessTotalMs_ / kViECaptureTimeReportFrames),
               static_cast<long long>(windowProcessMaxMs_));
    windowProcessTotalMs_ = 0;
    windowProcessMaxMs_ = 0;
    windowProcessCount_ = 0;
  }
}

void ViECapturer::DeliverI420Frame(VideoFrame& frame) {
  const int64_t start = NowMs();
  if (frame.beforeEncodeTimeMs != 0) {
    captureDelayMs_.store(start - frame.beforeEncodeTimeMs);
    frame.beforeEncodeTimeMs = start;
  }
  if (external_ && frame.carriedValue0 != 0) {
    // Data frames of an external capturer are not processed: the hooks
    // see them as they came.
    DirectI420Hooks(frame);
    DeliverFrame(frame, 1, 0);
    CheckFirstFrameLocked(frame.width, frame.height, false);
    deliveredFrames_.fetch_add(1);
    return;
  }
  VideoFrame* deliver = ProcessI420(frame);
  if (deliver == nullptr) return;  // no background mask yet: dropped
  UpdateWindowStatistics(start);
  UpdateProcessTime(NowMs() - start, true);
  DeliverFrame(*deliver, 1, 0);
  CheckFirstFrameLocked(deliver->width, deliver->height, false);
  // Counted last: whoever waits for the count sees the whole delivery.
  deliveredFrames_.fetch_add(1);
}

void ViECapturer::DeliverPixelBuffer(PixelBufferFrame& frame) {
  const int64_t start = NowMs();
  ProcessPixelBuffer(frame);
  const int32_t before = windowFrames_;
  UpdateWindowStatistics(start);
  frame.m_timeStampForDelayCount = windowFrames_ < before ? start : 0;
  UpdateProcessTime(NowMs() - start, false);
  DeliverPixelBufferFrame(frame, 0, 0);
  CheckFirstFrameLocked(static_cast<uint32_t>(frame.m_width), static_cast<uint32_t>(frame.m_height),
                        true);
  deliveredFrames_.fetch_add(1);
}

}  // namespace oxe_engine
