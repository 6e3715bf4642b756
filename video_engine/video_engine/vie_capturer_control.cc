// The capturer's control operations that the capture interface forwards to
// the capture module: encode parameters, preview, camera rotation, input
// hooks, exposure, statistics, the current format, the failure callbacks
// and the stream id. They run on API threads and take no capturer lock
// while the module works (the module calls back into the capturer under
// its own locks).
#include <cstdint>
#include <limits>
#include <mutex>

#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_capturer.h"

namespace oxe_engine {

namespace {

// The pulled-frame format of an external capturer that has no frame
// source: nothing configured.
constexpr int32_t kControlPulledRawType = kViERawTypeUnknown;

// Keeps a 64-bit time inside the 16-bit statistics fields: -5 becomes 0 and 70000 becomes 65535,
// where a plain cast would wrap 70000 to 4464.
uint16_t ClampToU16(int64_t value) {
  if (value < 0) return 0;
  if (value > std::numeric_limits<uint16_t>::max()) return std::numeric_limits<uint16_t>::max();
  return static_cast<uint16_t>(value);
}

}  // namespace

// Returns -1 from the enclosing method when there is no module, so it fits only members with an
// integer result. The do/while makes it a single statement, and the code after it may use module_
// unchecked.
#define CAPTURER_NEEDS_MODULE()                                                     \
  do {                                                                              \
    if (module_ == nullptr) {                                                       \
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "_captureModule is NULL!"); \
      return -1;                                                                    \
    }                                                                               \
  } while (0)

// The trace comes before the module check, so a call on a capturer without a module still shows in
// the log. params goes on as it came, and the module's answer is the result.
int32_t ViECapturer::SetCaptureEncodeParams(const CaptureEncodeParams* params) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "(captureId: %d)", Id());
  CAPTURER_NEEDS_MODULE();
  return module_->SetCaptureEncodeParams(params);
}

int32_t ViECapturer::SetCapturePreviewDisplayMode(int32_t mode) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "displayMode (%d)", mode);
  CAPTURER_NEEDS_MODULE();
  return module_->SetCapturePreviewDisplayMode(mode);
}

int32_t ViECapturer::SetCapturePreview(void* view) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "pView (0x%08llx)",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(view)));
  CAPTURER_NEEDS_MODULE();
  return module_->SetCapturePreview(view);
}

int32_t ViECapturer::RotateCamera(int32_t fixedLayout, int32_t rotatePreview) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "bFixedLayout:%d bRotatePreview:%d",
             fixedLayout, rotatePreview);
  CAPTURER_NEEDS_MODULE();
  return module_->RotateCamera(fixedLayout, rotatePreview);
}

int32_t ViECapturer::SetDeinterleave(int32_t value) {
  CAPTURER_NEEDS_MODULE();
  // Nothing from the module reaches the caller here: 0 only says that there was a module to take
  // the value.
  module_->SetDeinterleave(value);
  return 0;
}

int32_t ViECapturer::SetCapInputDataHook(DataHook* hook) {
  CAPTURER_NEEDS_MODULE();
  module_->SetCapInputDataHook(hook);
  return 0;
}

int32_t ViECapturer::SetCapInputPreRecord(DataHook* hook) {
  CAPTURER_NEEDS_MODULE();
  module_->SetCapInputPreRecord(hook);
  return 0;
}

int32_t ViECapturer::SetChrCapStatistics(const uint32_t* overTimeIntervalMs) {
  CAPTURER_NEEDS_MODULE();
  return module_->SetChrCapStatistics(overTimeIntervalMs);
}

int32_t ViECapturer::SetExposurePosition(float x, float y) {
  CAPTURER_NEEDS_MODULE();
  return module_->SetCameraExposurePosition(x, y);
}

int32_t ViECapturer::IsExposurePositionSupported() {
  // A missing module answers 0 and not -1, because the result is read as yes or no and -1 would
  // count as yes.
  if (module_ == nullptr) return 0;
  return module_->IsCameraExposurePositionSupported() != 0 ? 1 : 0;
}

int32_t ViECapturer::RegisterCapExposureDidChanged(CapExposureDidChanged* callback) {
  CAPTURER_NEEDS_MODULE();
  return module_->RegisterCapExposureDidChanged(callback);
}

int32_t ViECapturer::DeregisterCapExposureDidChanged() {
  CAPTURER_NEEDS_MODULE();
  return module_->DeRegisterCapExposureDidChanged();
}

int32_t ViECapturer::CurrentDeviceCfgCap(ViECaptureFormat* format) {
  if (format == nullptr) return -1;
  // Answered before the module check, so an external capturer succeeds without a module. Unknown
  // types with a 0 x 0 size tell the caller that nothing is configured.
  if (external_) {
    format->codecType = kVideoCodecUnknown;
    format->rawType = kControlPulledRawType;
    format->width = 0;
    format->height = 0;
    return 0;
  }
  CAPTURER_NEEDS_MODULE();
  const VideoCaptureCapability* current = module_->CurrentDeviceCfgCap();
  if (current == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "pstVideoCaptureCap is NULL");
    return -1;
  }
  format->rawType = current->rawType;
  format->codecType = current->codecType;
  format->width = static_cast<int32_t>(current->width);
  format->height = static_cast<int32_t>(current->height);
  // The types and the size are what the module reports, while the rate is the configured one.
  // formatLock_ is taken only at this point, so it is not held during the module call above.
  std::lock_guard<std::mutex> hold(formatLock_);
  format->maxFPS = captureFormat_.maxFPS;
  return 0;
}

int32_t ViECapturer::GetChrCapStatistics(ViECaptureStatistics* statistics) {
  if (statistics == nullptr) return -1;
  CAPTURER_NEEDS_MODULE();
  const int64_t count = processCount_.load();
  // 90 ms over 30 frames gives 3, the remainder being dropped. Before the first processed frame
  // the count is 0, and the test avoids a division by zero.
  statistics->avgProcessTimeMs = ClampToU16(count > 0 ? processTotalMs_.load() / count : 0);
  statistics->maxProcessTimeMs = ClampToU16(processMaxMs_.load());
  statistics->captureFrameRate = captureFrameRate_.load();
  statistics->outputFrameRate = statistics->captureFrameRate;
  const int64_t delay = captureDelayMs_.load();
  // The field is unsigned: a negative delay would otherwise appear as a huge one.
  statistics->captureDelayMs = delay > 0 ? static_cast<uint32_t>(delay) : 0;
  statistics->reserved[0] = 0;
  statistics->reserved[1] = 0;
  // The capturer's own fields are filled in by now, so they hold values even if the module answers
  // with an error.
  return module_->GetChrCapStatistics(&statistics->module);
}

int32_t ViECapturer::DeregisterCapFail() {
  {
    std::lock_guard<std::mutex> hold(capFailLock_);
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_,
               "ViECapturer::RegisterCapFail DeregisterCapFail:0x%08llx",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(capFail_)));
  }
  // capFailLock_ was released after the trace and is taken again only to clear the pointer, so the
  // module is called without it. A capturer without a module still clears its pointer, and a
  // repeated call also returns 0.
  if (module_ != nullptr) module_->DeRegisterCaptureFailCallback();
  std::lock_guard<std::mutex> hold(capFailLock_);
  capFail_ = nullptr;
  return 0;
}

int32_t ViECapturer::DeregisterCapFailV2() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_,
             "ViECapturer::RegisterCapFailV2 DeregisterCapFail enter!");
  // Same order as in DeregisterCapFail: the module drops its callback first, with capFailV2Lock_
  // not yet held, and then the capturer's own pointer is cleared.
  if (module_ != nullptr) module_->DeRegisterCaptureFailV2Callback();
  std::lock_guard<std::mutex> hold(capFailV2Lock_);
  capFailV2_ = nullptr;
  return 0;
}

void ViECapturer::SetStreamId(uint64_t streamId) {
  // Kept even without a module, because the processing modules read this value when they are
  // created later.
  streamId_.store(streamId);
  if (module_ != nullptr) module_->SetStreamId(streamId);
}

#undef CAPTURER_NEEDS_MODULE

}  // namespace oxe_engine
