#include "video_engine/video_engine/vie_callback_impl.h"

#include <cstdint>
#include <cstring>

#include "support/securec/securec.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/video_engine/video_engine_errors.h"

#define VIE_CB_TRACE(level, ...) OXEV_TRACE(::oxe_engine::kTraceTypeModule, (level), 0, __VA_ARGS__)

namespace oxe_engine {

namespace {

// One capture-failure kind: its reason code and the trace after the event.
struct CapFailKind {
  int32_t reason;
  const char* text;  // one %d: the reason
  int level;
};

enum CapFailIndex {
  kFailNoPermission,
  kFailBusy,
  kFailAppInBackground,
  kFailOpenCameraFailed,
  kFailNoStream,
  kFailMultipleForegroundApp,
  kFailDeviceDisconnected,
  kFailUnknownError,
};

constexpr CapFailKind kCapFailKinds[] = {
    {kCapFailNoPermission, "NotifyDeviceNoPermission, type:%d", kTraceWarning},
    {kCapFailBusy, "NotifyDeviceBusy, type:%d", kTraceWarning},
    {kCapFailAppInBackground, "NotifyAppInBackGround:%d", kTraceWarning},
    {kCapFailOpenCamera, "NotifyOpenCameraFailed:%d", kTraceWarning},
    {kCapFailNoStream, "NotifyDeviceNoStream:%d", kTraceWarning},
    {kCapFailMultipleForegroundApp, "NotifyMultipleForegroundApp:%d", kTraceInfo},
    {kCapFailDeviceDisconnected, "NotifyCaptureDeviceDisconnected:%d", kTraceInfo},
    {kCapFailUnknown, "NotifyCaptureFailedUnknowError:%d", kTraceError},
};

void* ValueAsPointer(int32_t value) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

}  // namespace

// --- Capture device change -------------------------------------------------

VideoCaptureDeviceChangeImpl::~VideoCaptureDeviceChangeImpl() {
  user_ = nullptr;
  fn_ = nullptr;
}

void VideoCaptureDeviceChangeImpl::OnCapDeviceChange() {
  VIE_CB_TRACE(kTraceDebug, "start");
  if (fn_ != nullptr) fn_(user_, kViEEventCapDeviceChange, nullptr);
  VIE_CB_TRACE(kTraceDebug, "end");
}

void VideoCaptureDeviceChangeImpl::OnCapDeviceChangeHandle(void* data) {
  VIE_CB_TRACE(kTraceDebug, "OnCapDeviceChangeHandle start");
  if (fn_ != nullptr) fn_(user_, kViEEventCapDeviceChange, data);
  VIE_CB_TRACE(kTraceDebug, "OnCapDeviceChangeHandle end");
}

// --- Capture failures --------------------------------------------------------

CapFailNotifyImpl::~CapFailNotifyImpl() {
  user_ = nullptr;
  fn_ = nullptr;
}

void CapFailNotifyImpl::Notify(int kind) {
  const CapFailKind& k = kCapFailKinds[kind];
  if (fn_ != nullptr) fn_(user_, kViEEventCapFail, ValueAsPointer(k.reason));
  OXEV_TRACE(kTraceTypeModule, k.level, 0, k.text, k.reason);
}

void CapFailNotifyImpl::NotifyDeviceNoPermission() { Notify(kFailNoPermission); }
void CapFailNotifyImpl::NotifyDeviceBusy() { Notify(kFailBusy); }
void CapFailNotifyImpl::NotifyAppInBackGround() { Notify(kFailAppInBackground); }
void CapFailNotifyImpl::NotifyOpenCameraFailed() { Notify(kFailOpenCameraFailed); }
void CapFailNotifyImpl::NotifyDeviceNoStream() { Notify(kFailNoStream); }
void CapFailNotifyImpl::NotifyMultipleForegroundApp() { Notify(kFailMultipleForegroundApp); }
void CapFailNotifyImpl::NotifyCaptureDeviceDisconnected() { Notify(kFailDeviceDisconnected); }
void CapFailNotifyImpl::NotifyCaptureFailedUnknowError() { Notify(kFailUnknownError); }

CapFailV2NotifyImpl::~CapFailV2NotifyImpl() {
  user_ = nullptr;
  fn_ = nullptr;
}

void CapFailV2NotifyImpl::Notify(int kind, const char* camera_id, int32_t length) {
  const CapFailKind& k = kCapFailKinds[kind];
  ViECapFailV2Record record;
  record.reason = k.reason;
  memset_s(record.cameraId, sizeof(record.cameraId), 0, sizeof(record.cameraId));
  if (fn_ == nullptr || camera_id == nullptr) {
    VIE_CB_TRACE(kTraceError, "_pfnHook or cameraId is null!");
  } else if (length >= 1) {
    // The last byte stays 0: the id reaches the application terminated. A
    // longer id is not cut (a cut id could name another camera); the event
    // then carries an empty id.
    if (memcpy_s(record.cameraId, sizeof(record.cameraId) - 1, camera_id,
                 static_cast<size_t>(length)) != 0) {
      memset_s(record.cameraId, sizeof(record.cameraId), 0, sizeof(record.cameraId));
      VIE_CB_TRACE(kTraceError, "cameraId copy failed!");
    }
  }
  if (fn_ == nullptr) return;
  fn_(user_, kViEEventCapFailV2, &record);
  if (kind == kFailNoPermission) {
    VIE_CB_TRACE(kTraceWarning, "NotifyDeviceNoPermission, type:%d   %s", k.reason,
                 record.cameraId);
  } else {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, k.text, k.reason);
  }
}

void CapFailV2NotifyImpl::NotifyDeviceNoPermission(const char* id, int32_t length) {
  Notify(kFailNoPermission, id, length);
}
void CapFailV2NotifyImpl::NotifyDeviceBusy(const char* id, int32_t length) {
  Notify(kFailBusy, id, length);
}
void CapFailV2NotifyImpl::NotifyAppInBackGround(const char* id, int32_t length) {
  Notify(kFailAppInBackground, id, length);
}
void CapFailV2NotifyImpl::NotifyOpenCameraFailed(const char* id, int32_t length) {
  Notify(kFailOpenCameraFailed, id, length);
}
void CapFailV2NotifyImpl::NotifyDeviceNoStream(const char* id, int32_t length) {
  Notify(kFailNoStream, id, length);
}
void CapFailV2NotifyImpl::NotifyMultipleForegroundApp(const char* id, int32_t length) {
  Notify(kFailMultipleForegroundApp, id, length);
}
void CapFailV2NotifyImpl::NotifyCaptureDeviceDisconnected(const char* id, int32_t length) {
  Notify(kFailDeviceDisconnected, id, length);
}
void CapFailV2NotifyImpl::NotifyCaptureFailedUnknowError(const char* id, int32_t length) {
  Notify(kFailUnknownError, id, length);
}

// --- First frame, exposure ---------------------------------------------------

CapFirFrameImpl::~CapFirFrameImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void CapFirFrameImpl::NotifyCapFirFrame() {
  if (fn_ == nullptr) {
    VIE_CB_TRACE(kTraceError, "NotifyCapFirFrame fail _pfnHook is NULL");
    return;
  }
  fn_(user_, kViEEventCapFirstFrame, nullptr);
  VIE_CB_TRACE(kTraceDebug, "NotifyCapFirFrame end");
}

CapExposureDidChangedImpl::~CapExposureDidChangedImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void CapExposureDidChangedImpl::NotifyExposureDidChanged(float x, float y) {
  if (fn_ == nullptr) {
    VIE_CB_TRACE(kTraceError, "NotifyExposureDidChanged fail _pfnHook is NULL");
    return;
  }
  ViEExposurePoint point;
  point.x = x;
  point.y = y;
  fn_(user_, kViEEventCapExposure, &point);
}

// --- Decoder notifications ---------------------------------------------------

ViEDecoderSizeChangeImpl::~ViEDecoderSizeChangeImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void ViEDecoderSizeChangeImpl::DecoderSizeChange(int32_t, uint32_t first, uint32_t second) {
  VIE_CB_TRACE(kTraceDebug, "%s", "");
  uint32_t packed = first + (second << 16);
  if (fn_ != nullptr) fn_(user_, kViEEventDecoderSize, &packed);
  VIE_CB_TRACE(kTraceDebug, "%s", "");
}

ViEDecoderFreezeImpl::~ViEDecoderFreezeImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void ViEDecoderFreezeImpl::DecoderFreeze(int32_t, uint32_t freeze_time) {
  VIE_CB_TRACE(kTraceDebug, "start uiFreezeTime:%d", static_cast<int32_t>(freeze_time));
  uint32_t value = freeze_time;
  if (fn_ != nullptr) fn_(user_, kViEEventDecoderFreeze, &value);
  VIE_CB_TRACE(kTraceDebug, "end");
}

ViEDecoderPtChangeImpl::~ViEDecoderPtChangeImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void ViEDecoderPtChangeImpl::DecoderPtChange(int32_t, int32_t codec_type,
                                             uint32_t payload_type) {
  VIE_CB_TRACE(kTraceDebug, "start codecType:%d payloadType:%u", codec_type, payload_type);
  uint8_t byte = static_cast<uint8_t>(payload_type & 0xFFu);
  if (fn_ != nullptr) fn_(user_, kViEEventDecoderPtChange, &byte);
  VIE_CB_TRACE(kTraceDebug, "end");
}

ViEDecoderIDRRequestImpl::~ViEDecoderIDRRequestImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void ViEDecoderIDRRequestImpl::DecoderIDRRequest() {
  VIE_CB_TRACE(kTraceDebug, "start,_hDecoderHandle:0x%p", handle_);
  if (fn_ != nullptr) fn_(user_, kViEEventDecoderIdrRequest, handle_);
  VIE_CB_TRACE(kTraceDebug, "end");
}

ViEHardDecodeErrorNotifyImpl::~ViEHardDecodeErrorNotifyImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void ViEHardDecodeErrorNotifyImpl::HardDecodeErrorNotify() {
  if (fn_ != nullptr) fn_(user_, kViEEventHardDecodeError, handle_);
}

ViEUpResampleImpl::~ViEUpResampleImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void ViEUpResampleImpl::UpResample() {
  VIE_CB_TRACE(kTraceDebug, "start");
  if (handle_ != nullptr && fn_ != nullptr) fn_(user_, kViEEventUpResample, nullptr);
  VIE_CB_TRACE(kTraceDebug, "end");
}

// --- Render notifications ----------------------------------------------------

RenderRdrInfoChangeImpl::~RenderRdrInfoChangeImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void RenderRdrInfoChangeImpl::RenderRdrInfoChange(int32_t, uint32_t first, uint32_t second) {
  if (fn_ == nullptr) return;
  ViERenderInfoRecord record;
  record.packedSize = first + (second << 16);
  record.handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle_));
  fn_(user_, kViEEventRenderInfo, &record);
}

RenderFailNotifyImpl::~RenderFailNotifyImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void RenderFailNotifyImpl::RenderFail(int32_t reason) {
  int32_t value = reason;
  if (fn_ != nullptr) fn_(user_, kViEEventRenderFail, &value);
}

RenderDowngradeNotifyImpl::~RenderDowngradeNotifyImpl() {
  handle_ = nullptr;
  fn_ = nullptr;
}

void RenderDowngradeNotifyImpl::RenderDowngrade(int32_t value) {
  int32_t word = value;
  if (fn_ != nullptr) fn_(user_, kViEEventRenderDowngrade, &word);
}

// --- Hook slot and the adapters that use it ----------------------------------

ViEHookSlot::ViEHookSlot(void* user, ViEEventFn fn)
    : cs_(CriticalSectionWrapper::Create()), user_(user), fn_(fn) {}

ViEHookSlot::~ViEHookSlot() {
  // Going away: the wait is made here, whatever scope is open.
  Store(nullptr, nullptr);
  calls_.WaitForCallsElsewhere();
  delete cs_;
}

void ViEHookSlot::Set(void* user, ViEEventFn fn) {
  Store(user, fn);
  calls_.WaitForCallsElsewhereOrDefer();
}

void ViEHookSlot::Store(void* user, ViEEventFn fn) {
  CriticalSectionScoped cs(cs_);
  user_ = user;
  fn_ = fn;
}

bool ViEHookSlot::Call(int32_t event, void* data) {
  CallGate::Call call(calls_);
  ViEEventFn fn = nullptr;
  void* user = nullptr;
  {
    CriticalSectionScoped cs(cs_);
    fn = fn_;
    user = user_;
  }
  if (fn == nullptr) return false;
  fn(user, event, data);
  return true;
}

bool ViEHookSlot::HasFunction() {
  CriticalSectionScoped cs(cs_);
  return fn_ != nullptr;
}

VIEBPAbnormalStatusCBImpl::VIEBPAbnormalStatusCBImpl() : hook_(nullptr, nullptr) {}

VIEBPAbnormalStatusCBImpl::~VIEBPAbnormalStatusCBImpl() = default;

void VIEBPAbnormalStatusCBImpl::OnAbnormalStatus(int32_t status) {
  int32_t value = status;
  hook_.Call(kViEEventBgAbnormalStatus, &value);
}

void VIEBPAbnormalStatusCBImpl::SetCallback(void* user, ViEEventFn fn) { hook_.Set(user, fn); }

VieAiAbilityUpdateCBImpl::VieAiAbilityUpdateCBImpl() : hook_(nullptr, nullptr) {}

VieAiAbilityUpdateCBImpl::~VieAiAbilityUpdateCBImpl() = default;

void VieAiAbilityUpdateCBImpl::OnAiAbilityUpdate(int32_t ability) {
  int32_t value = ability;
  hook_.Call(kViEEventAiAbilityUpdate, &value);
}

void VieAiAbilityUpdateCBImpl::SetCallback(void* user, ViEEventFn fn) { hook_.Set(user, fn); }

// --- Buffers, trace, storage -------------------------------------------------

GetBufPtrCallbackImpl::~GetBufPtrCallbackImpl() {
  user_ = nullptr;
  fn_ = nullptr;
}

void* GetBufPtrCallbackImpl::GetBufPtr(uint32_t size) {
  if (fn_ == nullptr) {
    VIE_CB_TRACE(kTraceInfo, "_pfnGetBufPtrCallback is NULL");
    return nullptr;
  }
  return fn_(user_, size);
}

void TraceCallbackImpl::Print(int trace_type, int level, char* text, int length, bool flag) {
  if (text == nullptr || length < 0) return;
  text[length] = '\0';
  if (fn_ != nullptr) fn_(0, 0, 0, trace_type, level, flag ? 1 : 0, text);
}

namespace {

struct StorageHolder {
  ViEEventFn fn = nullptr;
  void* user = nullptr;
};

StorageHolder g_storage;

CriticalSectionWrapper* StorageLock() {
  // Made on first use, thread-safely; lives until exit.
  static CriticalSectionWrapper* lock = CriticalSectionWrapper::Create();
  return lock;
}

}  // namespace

int32_t SetStorageCallback(void* user, ViEEventFn fn) {
  CriticalSectionScoped cs(StorageLock());
  g_storage.user = user;
  g_storage.fn = fn;
  return kViEOk;
}

void GetStorageCallback(void** user, ViEEventFn* fn) {
  CriticalSectionScoped cs(StorageLock());
  if (user != nullptr) *user = g_storage.user;
  if (fn != nullptr) *fn = g_storage.fn;
}

}  // namespace oxe_engine

#undef VIE_CB_TRACE
