// The capture interface facet. Device operations check that the engine
// instance is initialised (12000) and go to the input manager; capturer
// operations find their capturer under the input manager's scoped access
// (which keeps it alive for the call) and forward to it. Failures are
// answered with -1 and a last error the base interface reads back.
#include <cstdint>
#include <mutex>
#include <optional>

#include "video_engine/system/trace.h"
#include "video_engine/video_capture/device_info_impl.h"
#include "video_engine/video_capture/video_capture.h"
#include "video_engine/video_engine/device_monitor_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_encoder.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace oxe_engine {

namespace {

constexpr size_t kCaptureFacetMaskSize = 1029;
// Raw-type index of 32-bit pictures pushed by the application.
constexpr int32_t kCaptureFacetRaw32 = 15;
// Encoder data types whose capture source takes the encoder's control.
constexpr int32_t kCaptureFacetControlSource = 2;
constexpr int32_t kCaptureFacetSurfaceSource = 3;

int32_t CaptureFacetTraceId(int32_t instance) { return ViETraceId(instance); }

struct MaskedText {
  explicit MaskedText(const char* text) {
    if (text != nullptr) GetMaskStr(text, value, sizeof(value));
  }
  char value[kCaptureFacetMaskSize] = {};
};

// Looks a capturer up for one operation and keeps it alive meanwhile; the
// missing capturer is traced and recorded (12301).
class CapturerCall {
 public:
  CapturerCall(ViESharedData& shared, int32_t captureId, bool blank = false,
               int32_t missingLevel = kTraceKeyError)
      : shared_(shared) {
    ViEInputManager* inputs = shared.input_manager();
    if (inputs != nullptr) {
      scoped_.emplace(*inputs);
      capturer_ = scoped_->Capture(captureId);
    }
    if (capturer_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, missingLevel, ViETraceId(shared.instance_id(), captureId),
                 blank ? " Capture device %d doesn't exist" : "Capture device %d doesn't exist",
                 captureId);
      shared.SetLastError(kViECaptureDeviceDoesNotExist);
    }
  }
  ViECapturer* operator->() const { return capturer_; }
  ViECapturer* get() const { return capturer_; }
  explicit operator bool() const { return capturer_ != nullptr; }
  // -1 with `error` recorded when `result` is not 0.
  int32_t Result(int32_t result, int32_t error) {
    if (result == 0) return 0;
    shared_.SetLastError(error);
    return -1;
  }

 private:
  ViESharedData& shared_;
  std::optional<ViEInputManagerScoped> scoped_;
  ViECapturer* capturer_ = nullptr;
};

// The record a facet input hook gets for a pushed frame; false when the
// caller said nothing about how many bytes may be read.
bool PushedFrameRecord(const uint8_t* data, const ViECaptureFormat& format, DataHookFrame* out) {
  const uint64_t pixels = static_cast<uint64_t>(static_cast<uint32_t>(format.width)) *
                          static_cast<uint32_t>(format.height);
  const uint64_t size = format.rawType == kCaptureFacetRaw32 ? pixels * 4 : pixels * 3 / 2;
  // The hook never gets more room than the caller's data holds.
  const uint64_t readable = size < format.dataLength ? size : format.dataLength;
  if (data == nullptr || readable == 0) return false;
  *out = DataHookFrame();
  out->type = format.rawType;
  out->codecType = kHookCodecNone;
  out->width = format.width;
  out->height = format.height;
  out->data = const_cast<uint8_t*>(data);
  out->size = static_cast<uint32_t>(readable);
  out->length = static_cast<uint32_t>(readable);
  return true;
}

}  // namespace

#define FACET_TRACE(level, ...) \
  OXEV_TRACE(kTraceTypeModule, (level), CaptureFacetTraceId(instance_id()), __VA_ARGS__)

ViECaptureImpl::ViECaptureImpl() = default;

ViECaptureImpl::~ViECaptureImpl() {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, CaptureFacetTraceId(instance_id()),
             "ViECaptureImpl::~ViECaptureImpl() Dtor");
}

bool ViECaptureImpl::DeviceReady(const char* operation, int32_t level) {
  if (operation != nullptr) FACET_TRACE(level, "%s", operation);
  if (Initialized() && input_manager() != nullptr) return true;
  SetLastError(kViENotInitialized);
  FACET_TRACE(kTraceKeyError, "ViE instance %d not initialized", instance_id());
  return false;
}

// ---- devices ----

int32_t ViECaptureImpl::RefreshCaptureDevices() {
  if (!DeviceReady("RefreshCaptureDevices", kTraceInfo)) return -1;
  return input_manager()->RefreshCaptureDevices();
}

int32_t ViECaptureImpl::NumberOfCaptureDevices() {
  if (!DeviceReady("NumberOfCaptureDevices", kTraceDebug)) return -1;
  return input_manager()->NumberOfCaptureDevices();
}

int32_t ViECaptureImpl::AddExtCameraDev(int32_t first, int32_t second) {
  if (!DeviceReady("AddExtCameraDev", kTraceInfo)) return -1;
  return input_manager()->AddExtCameraDev(first, second);
}

int32_t ViECaptureImpl::GetCaptureDevice(uint32_t index, CameraBasicInfo* info) {
  FACET_TRACE(kTraceDebug, "(listNumber: %d)", static_cast<int32_t>(index));
  if (!DeviceReady(nullptr, kTraceDebug)) return -1;
  if (input_manager()->GetDeviceName(index, info) != 0) {
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViECaptureImpl::QueryCameraCapability(const char* unique_id, int32_t ignored,
                                              int32_t width, int32_t height,
                                              int32_t* frame_rate) {
  (void)ignored;
  if (!Initialized() || input_manager() == nullptr) {
    SetLastError(kViENotInitialized);
    FACET_TRACE(kTraceError, "ViE instance %d not initialized", instance_id());
    return -1;
  }
  if (input_manager()->QueryCameraCapability(unique_id, width, height, frame_rate) != 0) {
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViECaptureImpl::NumberOfCapabilities(const char* unique_id, uint32_t id_length) {
  if (unique_id != nullptr && id_length != 0) {
    FACET_TRACE(kTraceInfo, "captureDeviceName:%s", MaskedText(unique_id).value);
  }
  if (!DeviceReady(nullptr, kTraceInfo)) return -1;
  const int32_t count = input_manager()->NumberOfCaptureCapabilities(unique_id);
  if (count < 0) SetLastError(kViECaptureDeviceUnknownError);
  return count;
}

int32_t ViECaptureImpl::GetCaptureCapability(const char* unique_id, uint32_t id_length,
                                             uint32_t index, ViECaptureFormat* format) {
  if (!DeviceReady(nullptr, kTraceInfo)) return -1;
  if (unique_id == nullptr || id_length == 0 || format == nullptr) {
    SetLastError(kViECaptureDeviceInvalidArgument);
    FACET_TRACE(kTraceError, "err param");
    return -1;
  }
  if (input_manager()->GetCaptureCapability(unique_id, index, format) != 0) {
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViECaptureImpl::ShowCaptureSettingsDialogBox(const char* device_name, int32_t ignored,
                                                     int32_t a, int32_t b, int32_t c, int32_t d) {
  (void)ignored;
  FACET_TRACE(kTraceInfo, "captureId (captureDeviceName: %s)",
              device_name != nullptr ? MaskedText(device_name).value : "");
  // No initialised check: the dialog needs no engine state.
  ViEInputManager* inputs = input_manager();
  return inputs != nullptr ? inputs->DisplayCaptureSettingsDialogBox(device_name, a, b, c, d) : -1;
}

int32_t ViECaptureImpl::GetOrientation(const char* unique_id, int32_t* orientation) {
  FACET_TRACE(kTraceInfo, "captureDeviceName:%s",
              unique_id != nullptr ? MaskedText(unique_id).value : "");
  if (!Initialized() || input_manager() == nullptr) {
    SetLastError(kViENotInitialized);
    FACET_TRACE(kTraceKeyError, "%s - ViE instance %d not initialized", "", instance_id());
    return -1;
  }
  if (input_manager()->GetOrientation(unique_id, orientation) != 0) {
    FACET_TRACE(kTraceError, "GetOrientation failed");
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViECaptureImpl::GetCameraConnectType(const char* unique_id, int32_t* type) {
  if (!DeviceReady(nullptr, kTraceInfo)) return -1;
  return input_manager()->GetCameraConnectType(unique_id, type);
}

int32_t ViECaptureImpl::RegisterDeviceChangeCallback(VideoCaptureDeviceChange* callback) {
  DeviceMonitorImpl* monitor = device_monitor();
  if (monitor == nullptr) return -1;
  monitor->RegisterDeviceChangeCallback(callback);
  return 0;
}

int32_t ViECaptureImpl::DeregisterDeviceChangeCallback() {
  DeviceMonitorImpl* monitor = device_monitor();
  if (monitor == nullptr) return -1;
  monitor->DeregisterDeviceChangeCallback();
  return 0;
}

// ---- allocation ----

int32_t ViECaptureImpl::AllocationResult(int32_t result) {
  if (result == 0) return 0;
  SetLastError(result > 0 ? result : kViECaptureDeviceUnknownError);
  return -1;
}

int32_t ViECaptureImpl::AllocateCaptureDevice(const char* unique_id, uint32_t capacity,
                                              int32_t capture_id, int32_t camera_mode,
                                              int32_t start_timeout_ms, uint64_t stream_id) {
  if (!DeviceReady("AllocateCaptureDevice", kTraceInfo)) return -1;
  CapFailNotify* fail = nullptr;
  CapFailV2Notify* fail_v2 = nullptr;
  {
    std::lock_guard<std::mutex> hold(fail_lock_);
    fail = cap_fail_;
    fail_v2 = cap_fail_v2_;
  }
  const int32_t id = capture_id;
  const int32_t result = input_manager()->CreateCaptureDevice(
      unique_id, capacity, &id, camera_mode, fail, fail_v2, start_timeout_ms, stream_id);
  if (result != 0) {
    FACET_TRACE(kTraceKeyError, "CreateCaptureDevice failed, result:%d", result);
    SetLastError(result > 0 ? result : kViECaptureDeviceUnknownError);
    return result == kViECaptureDeviceAlreadyAllocated || result == kViECaptureDeviceNotAvailable
               ? result
               : -1;
  }
  // The callbacks now report failures of this capturer.
  if (fail != nullptr) fail->SetCaptureId(capture_id);
  if (fail_v2 != nullptr) fail_v2->SetCaptureId(capture_id);
  return 0;
}

int32_t ViECaptureImpl::AllocateExternalCaptureDevice(int32_t capture_id,
                                                      ViEExternalCapture** external,
                                                      uint64_t stream_id) {
  if (!DeviceReady("AllocateExternalCaptureDevice", kTraceInfo)) return -1;
  const int32_t id = capture_id;
  return AllocationResult(input_manager()->CreateExternalCaptureDevice(external, &id, stream_id));
}

int32_t ViECaptureImpl::AllocateCaptureDevice(VideoCaptureModule* module, int32_t capture_id,
                                              uint64_t stream_id) {
  if (!DeviceReady("AllocateCaptureDevice", kTraceInfo)) return -1;
  const int32_t id = capture_id;
  return AllocationResult(input_manager()->CreateCaptureDevice(module, &id, stream_id));
}

int32_t ViECaptureImpl::AllocateScreenCaptureDevice(int32_t capture_id, uint64_t stream_id) {
  if (!DeviceReady("AllocateScreenCaptureDevice", kTraceInfo)) return -1;
  const int32_t id = capture_id;
  return AllocationResult(input_manager()->CreateScreenCaptureDevice(&id, stream_id));
}

int32_t ViECaptureImpl::AllocateCaptureDevice(CaptureFrameSource* source, int32_t capture_id,
                                              uint64_t stream_id) {
  if (!DeviceReady("AllocateCaptureDevice", kTraceInfo)) return -1;
  const int32_t id = capture_id;
  return AllocationResult(input_manager()->CreateExternalCaptureDevice(source, &id, stream_id));
}

int32_t ViECaptureImpl::ReleaseCaptureDevice(int32_t capture_id) {
  FACET_TRACE(kTraceInfo, "(captureId: %d)", capture_id);
  {
    // The scoped hold ends before the destruction, which waits for every
    // hold on the manager.
    CapturerCall capturer(*this, capture_id);
    if (!capturer) return -1;
  }
  const int32_t result = input_manager()->DestroyCaptureDevice(capture_id);
  if (result != 0) {
    SetLastError(result);
    return -1;
  }
  return 0;
}

// ---- connection ----

int32_t ViECaptureImpl::ConnectCaptureDevice(int32_t capture_id, int32_t channel_id) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id(), channel_id),
             "(captureId: %d, videoChannel: %d)", capture_id, channel_id);
  ViEInputManagerScoped captures(*input_manager());
  ViECapturer* capturer = captures.Capture(capture_id);
  if (capturer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, ViETraceId(instance_id(), capture_id),
               "Capture device %d doesn't exist", capture_id);
    SetLastError(kViECaptureDeviceDoesNotExist);
    return -1;
  }
  ViEChannelManagerScoped channels(*channel_manager());
  ViEEncoder* encoder = channels.Encoder(channel_id);
  if (encoder == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, ViETraceId(instance_id(), channel_id),
               "Channel %d doesn't exist", channel_id);
    SetLastError(kViECaptureInvalidChannelId);
    return -1;
  }
  if (captures.FrameProvider(encoder) != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, ViETraceId(instance_id(), channel_id),
               "Channel %d already connected to a capture device.", channel_id);
    SetLastError(kViECaptureAlreadyConnected);
    return -1;
  }
  if (capturer->RegisterFrameCallback(channel_id, encoder) != 0) {
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  const int32_t data_type = encoder->GetDataType();
  if (data_type == kCaptureFacetControlSource) {
    // The encoder's frame-rate requests go to the camera (its capture
    // module); a capturer without one has no source to control.
    encoder->RegisterControlVideoSourceCB(capturer->CaptureModule());
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id(), channel_id),
               "RegisterControlVideoSourceCB");
  } else if (data_type == kCaptureFacetSurfaceSource) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id(), channel_id),
               "registerSurfaceSettingCallBack");
    encoder->RegisterSurfaceSettingCallBack(nullptr);
  }
  return 0;
}

int32_t ViECaptureImpl::DisconnectCaptureDevice(int32_t channel_id) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id(), channel_id),
             "(videoChannel: %d)", channel_id);
  // The managers' order (vie_shared_data.h): inputs before channels.
  ViEInputManagerScoped captures(*input_manager());
  ViEChannelManagerScoped channels(*channel_manager());
  ViEEncoder* encoder = channels.Encoder(channel_id);
  if (encoder == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, ViETraceId(instance_id(), channel_id),
               "Channel %d doesn't exist", channel_id);
    SetLastError(kViECaptureInvalidChannelId);
    return -1;
  }
  ViECapturer* capturer = captures.FrameProvider(encoder);
  if (capturer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyWarning, ViETraceId(instance_id(), channel_id),
               "No capture device connected to channel %d", channel_id);
    SetLastError(kViECaptureDeviceNotConnected);
    return -1;
  }
  if (capturer->Id() < kViECaptureIdBase || capturer->Id() > kViECaptureIdMax) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyWarning, ViETraceId(instance_id(), channel_id),
               " No capture device connected to channel %d", channel_id);
    SetLastError(kViECaptureDeviceNotConnected);
    return -1;
  }
  if (capturer->DeregisterFrameCallback(encoder) != 0) {
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  encoder->RegisterControlVideoSourceCB(nullptr);
  if (encoder->DeregisterSurfaceSetting() != 0) return -1;
  encoder->SetCaptureConnection(-1);
  return 0;
}

// ---- capturer control ----

int32_t ViECaptureImpl::SetDeinterleave(int32_t capture_id, int32_t value) {
  CapturerCall capturer(*this, capture_id, true);
  if (!capturer) return -1;
  capturer->SetDeinterleave(value);
  return 0;
}

int32_t ViECaptureImpl::StartCapture(int32_t capture_id) {
  FACET_TRACE(kTraceInfo, "(captureId: %d)", capture_id);
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  const int32_t result = capturer->StartCapture();
  if (result != 0) SetLastError(result == -1 ? kViECaptureDeviceStartFailed : result);
  return result;
}

int32_t ViECaptureImpl::StopCapture(int32_t capture_id) {
  CapturerCall capturer(*this, capture_id, true);
  if (!capturer) return -1;
  return capturer.Result(capturer->StopCapture(), kViECaptureUnknownError);
}

int32_t ViECaptureImpl::SetCaptureParams(int32_t capture_id, const ViECaptureFormat& format) {
  FACET_TRACE(kTraceInfo, "(captureId: %d)", capture_id);
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  const ViECaptureFormat copy = format;
  if (capturer->SetCaptureParam(copy) != 0) {
    FACET_TRACE(kTraceError, "Capture device %d SetCaptureParam(captureCapability) fail!",
                capture_id);
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViECaptureImpl::GetCaptureParams(int32_t capture_id, ViECaptureFormat* format) {
  FACET_TRACE(kTraceInfo, "(captureId: %d)", capture_id);
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  if (format == nullptr) {
    SetLastError(kViECaptureDeviceInvalidArgument);
    return -1;
  }
  capturer->GetCaptureFormat(format);
  return 0;
}

int32_t ViECaptureImpl::SetCaptureEncodeParams(int32_t capture_id,
                                               const CaptureEncodeParams& params) {
  FACET_TRACE(kTraceInfo, "(captureId: %d)", capture_id);
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  return capturer.Result(capturer->SetCaptureEncodeParams(&params),
                         kViECaptureDeviceUnknownError);
}

int32_t ViECaptureImpl::SetCaptureProcessParams(int32_t capture_id,
                                                const CaptureProcessParams& params) {
  FACET_TRACE(kTraceInfo, "(captureId: %d)", capture_id);
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  if (capturer->SetProcessParams(params) != 0) {
    FACET_TRACE(kTraceError, "Capture %d SetProcessParams fail!", capture_id);
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViECaptureImpl::SetCapturePreviewDisplayMode(int32_t capture_id, int32_t mode) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  if (capturer->SetCapturePreviewDisplayMode(mode) != 0) {
    FACET_TRACE(kTraceError, "Capture device %d SetCapturePreviewDisplayMode(%d) fail!",
                capture_id, mode);
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViECaptureImpl::SetCapturePreview(int32_t capture_id, void* view) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  if (capturer->SetCapturePreview(view) != 0) {
    FACET_TRACE(kTraceError, "Capture device %d SetCapturePreview(pView0x%08llx) fail!",
                capture_id, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(view)));
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViECaptureImpl::SetRotateCapturedFrames(int32_t capture_id, int32_t rotation,
                                                int32_t user_rotation) {
  FACET_TRACE(kTraceInfo, "(rotation: %d)", rotation);
  CapturerCall capturer(*this, capture_id, true);
  if (!capturer) return -1;
  return capturer.Result(capturer->SetRotateCapturedFrames(rotation, user_rotation),
                         kViECaptureDeviceUnknownError);
}

int32_t ViECaptureImpl::RotateCamera(int32_t capture_id, int32_t fixed_layout,
                                     int32_t rotate_preview) {
  FACET_TRACE(kTraceInfo, "bFixedLayout:%d bRotatePreview:%d", fixed_layout, rotate_preview);
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->RotateCamera(fixed_layout, rotate_preview);
  return 0;
}

int32_t ViECaptureImpl::RegisterObserver(int32_t capture_id, CaptureObserver& observer) {
  CapturerCall capturer(*this, capture_id, true);
  if (!capturer) return -1;
  if (capturer->IsObserverRegistered() != 0) {
    FACET_TRACE(kTraceError, "Observer already registered");
    SetLastError(kViECaptureObserverAlreadyRegistered);
    return -1;
  }
  return capturer.Result(capturer->RegisterObserver(&observer), kViECaptureDeviceUnknownError);
}

int32_t ViECaptureImpl::DeregisterObserver(int32_t capture_id) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  if (capturer->IsObserverRegistered() == 0) {
    SetLastError(kViECaptureObserverNotRegistered);
    return -1;
  }
  return capturer.Result(capturer->DeRegisterObserver(), kViECaptureDeviceUnknownError);
}

const char* ViECaptureImpl::CurrentDeviceId(int32_t capture_id) {
  CapturerCall capturer(*this, capture_id);
  return capturer ? capturer->CurrentDeviceId() : nullptr;
}

int32_t ViECaptureImpl::CurrentDeviceCfgCap(int32_t capture_id, ViECaptureFormat* format) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  return capturer.Result(capturer->CurrentDeviceCfgCap(format), kViECaptureDeviceCurrentFormat);
}

int32_t ViECaptureImpl::GetChrCapStatistics(int32_t capture_id, ViECaptureStatistics* statistics) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  return capturer->GetChrCapStatistics(statistics);
}

int32_t ViECaptureImpl::SetChrCapStatistics(int32_t capture_id, uint32_t over_time_interval_ms) {
  CapturerCall capturer(*this, capture_id, false, kTraceError);
  if (!capturer) return -1;
  return capturer->SetChrCapStatistics(&over_time_interval_ms);
}

int32_t ViECaptureImpl::SetCapDevCfgStatus(int32_t capture_id, int32_t status) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->SetCapDevCfgStatus(status);
  return 0;
}

// ---- pushed frames ----

int32_t ViECaptureImpl::ViECaptureIncomingFrame(int32_t capture_id, const uint8_t* data,
                                                const ViECaptureFormat& format) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  // A frame passed by handle has no pixels for the hooks.
  const bool byHandle = format.pixelBuffer != 0 && format.pixelBufferCount >= 1;
  if (!byHandle) {
    CallGate::Call call(hook_calls_);
    DataHook* hook = nullptr;
    DataHook* preRecord = nullptr;
    {
      std::lock_guard<std::mutex> hold(hooks_lock_);
      hook = input_hook_;
      preRecord = input_pre_record_;
    }
    DataHookFrame record;
    if ((hook != nullptr || preRecord != nullptr) && PushedFrameRecord(data, format, &record)) {
      if (hook != nullptr) {
        DataHookFrame copy = record;
        hook->OutputHookData(copy);
      }
      if (preRecord != nullptr) {
        DataHookFrame copy = record;
        preRecord->OutputHookData(copy);
      }
    }
  }
  const ViECaptureFormat copy = format;
  return capturer.Result(capturer->ViECaptureIncomingFrame(data, copy),
                         kViECaptureDeviceUnknownError);
}

// ---- hooks and callbacks ----

int32_t ViECaptureImpl::RegisterCapDataHook(int32_t capture_id, DataHook* hook) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->RegisterCapDataHook(hook);
  return 0;
}

int32_t ViECaptureImpl::RegisterCapDataRenderHook(int32_t capture_id, DataHook* hook,
                                                  int32_t format) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->RegisterCapDataRenderHook(hook, format);
  return 0;
}

int32_t ViECaptureImpl::RegisterCapFirFrame(int32_t capture_id, CapFirFrame* callback) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->RegisterCapFirFrame(callback);
  return 0;
}

int32_t ViECaptureImpl::DeregisterCapFirFrame(int32_t capture_id) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->DeregisterCapFirFrame();
  return 0;
}

int32_t ViECaptureImpl::RegisterCapExposureDidChanged(int32_t capture_id,
                                                      CapExposureDidChanged* callback) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->RegisterCapExposureDidChanged(callback);
  return 0;
}

int32_t ViECaptureImpl::DeregisterCapExposureDidChanged(int32_t capture_id) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->DeregisterCapExposureDidChanged();
  return 0;
}

int32_t ViECaptureImpl::RegisterCapFail(CapFailNotify* callback) {
  FACET_TRACE(kTraceRoutineInfo, "ViECaptureImpl::RegisterCapFail");
  {
    std::lock_guard<std::mutex> hold(fail_lock_);
    cap_fail_ = callback;
  }
  if (input_manager() != nullptr) input_manager()->RegisterCapFail(callback);
  return 0;
}

int32_t ViECaptureImpl::RegisterCapFailV2(CapFailV2Notify* callback) {
  FACET_TRACE(kTraceRoutineInfo, "ViECaptureImpl::RegisterCapFailV2");
  {
    std::lock_guard<std::mutex> hold(fail_lock_);
    cap_fail_v2_ = callback;
  }
  if (input_manager() != nullptr) input_manager()->RegisterCapFailV2(callback);
  return 0;
}

int32_t ViECaptureImpl::DetachCapFails(int32_t capture_id) {
  // The module's removals leave their waits for a notice in flight to the
  // caller's scope (made once the input manager's lock is released).
  DeferredGateWaits waits;
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->DeregisterCapFail();
  capturer->DeregisterCapFailV2();
  return 0;
}

int32_t ViECaptureImpl::DeregisterCapFail() {
  FACET_TRACE(kTraceRoutineInfo, "ViECaptureImpl::DeregisterCapFail()");
  CapFailNotify* kept = nullptr;
  {
    std::lock_guard<std::mutex> hold(fail_lock_);
    kept = cap_fail_;
  }
  if (kept == nullptr || input_manager() == nullptr) return 0;
  {
    // Every camera allocated while the callback was kept holds it, not
    // only the last one: each gives it back before the caller may free it.
    ViEInputManagerScoped captures(*input_manager());
    for (int32_t id = kViECaptureIdBase; id <= kViECaptureIdLookupMax; ++id) {
      ViECapturer* capturer = captures.Capture(id);
      if (capturer != nullptr) capturer->DeregisterCapFail();
    }
  }
  input_manager()->DeregisterCapFail();
  std::lock_guard<std::mutex> hold(fail_lock_);
  if (cap_fail_ == kept) cap_fail_ = nullptr;
  return 0;
}

int32_t ViECaptureImpl::DeregisterCapFailV2() {
  FACET_TRACE(kTraceRoutineInfo, "ViECaptureImpl::DeregisterCapFailV2()");
  CapFailV2Notify* kept = nullptr;
  {
    std::lock_guard<std::mutex> hold(fail_lock_);
    kept = cap_fail_v2_;
  }
  if (kept == nullptr || input_manager() == nullptr) return 0;
  {
    ViEInputManagerScoped captures(*input_manager());
    for (int32_t id = kViECaptureIdBase; id <= kViECaptureIdLookupMax; ++id) {
      ViECapturer* capturer = captures.Capture(id);
      if (capturer != nullptr) capturer->DeregisterCapFailV2();
    }
  }
  input_manager()->DeregisterCapFailV2();
  std::lock_guard<std::mutex> hold(fail_lock_);
  if (cap_fail_v2_ == kept) cap_fail_v2_ = nullptr;
  return 0;
}

int32_t ViECaptureImpl::DeregisterCapDataHook(int32_t capture_id) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->DeregisterCapDataHook();
  return 0;
}

int32_t ViECaptureImpl::DeregisterCapDataRenderHook(int32_t capture_id) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->DeregisterCapDataRenderHook();
  return 0;
}

int32_t ViECaptureImpl::SetCapOutPreRecord(int32_t capture_id, DataHook* hook) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  capturer->SetCapOutPreRecord(hook);
  return 0;
}

int32_t ViECaptureImpl::SetCapInputDataHook(int32_t capture_id, DataHook* hook, int32_t mode) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  if (mode == 1) {
    {
      std::lock_guard<std::mutex> hold(hooks_lock_);
      input_hook_ = hook;
    }
    // Left to the registration's scope when one is open (the flat
    // interface frees what the replaced hook used after it).
    hook_calls_.WaitForCallsElsewhereOrDefer();
  } else {
    capturer->SetCapInputDataHook(hook);
  }
  return 0;
}

int32_t ViECaptureImpl::SetCapInputPreRecord(int32_t capture_id, DataHook* hook, int32_t mode) {
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  if (mode == 1) {
    {
      std::lock_guard<std::mutex> hold(hooks_lock_);
      input_pre_record_ = hook;
    }
    // Left to the registration's scope when one is open (the flat
    // interface frees what the replaced hook used after it).
    hook_calls_.WaitForCallsElsewhereOrDefer();
  } else {
    capturer->SetCapInputPreRecord(hook);
  }
  return 0;
}

int32_t ViECaptureImpl::SetExposurePosition(int32_t capture_id, double x, double y) {
  FACET_TRACE(kTraceInfo, "(captureId: %d)", capture_id);
  CapturerCall capturer(*this, capture_id);
  if (!capturer) return -1;
  if (capturer->SetExposurePosition(static_cast<float>(x), static_cast<float>(y)) != 0) {
    FACET_TRACE(kTraceError, "Capture device %d SetExposurePosition fail!", capture_id);
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int32_t ViECaptureImpl::IsExposurePositionSupported(int32_t capture_id) {
  FACET_TRACE(kTraceInfo, "(captureId: %d)", capture_id);
  CapturerCall capturer(*this, capture_id);
  return capturer ? capturer->IsExposurePositionSupported() : 0;
}

int32_t ViECaptureImpl::CaptureLookup(int32_t capture_id, int32_t value) {
  (void)value;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id(), capture_id), "%s",
             "getVideoCapturer");
  CapturerCall capturer(*this, capture_id);
  return capturer ? 0 : -1;
}

void ViECaptureImpl::SetStreamId(int32_t capture_id, uint64_t stream_id) {
  CapturerCall capturer(*this, capture_id);
  if (capturer) capturer->SetStreamId(stream_id);
}

}  // namespace oxe_engine
