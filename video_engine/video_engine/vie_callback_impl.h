// Adapters between the engine's event interfaces (vie_engine_callbacks.h)
// and the application's plain callback functions registered through the
// flat API. The API's hook functions create one adapter per registration,
// store the function and the user value in it and hand it to the engine
// object; each interface operation then calls the function with a fixed
// event code and a data pointer whose meaning the code gives (see the
// constants below).
//
// Threads: adapters run on the thread of the engine object that calls them.
// VIEBPAbnormalStatusCBImpl, VieAiAbilityUpdateCBImpl and DataHookImpl keep
// their function in a ViEHookSlot, so that their setters may run on an API
// thread while the engine calls them; the others are replaced by the API
// layer only while their engine object does not call them. No adapter calls
// the application with a lock held. A missing function makes an operation a
// no-op. Nothing here allocates per call.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_CALLBACK_IMPL_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_CALLBACK_IMPL_H

#include <cstdint>

#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"

namespace oxe_engine {

class CriticalSectionWrapper;

// The application's functions.
using ViEEventFn = void (*)(void* user, int32_t event, void* data);
using ViEGetBufFn = void* (*)(void* user, uint32_t size);
using ViETraceFn = void (*)(int32_t, int32_t, int32_t, int32_t trace_type, int32_t level,
                            int32_t flag, const char* text);

// Event codes.
constexpr int32_t kViEEventCapDeviceChange = 100;
constexpr int32_t kViEEventCapFirstFrame = 101;
constexpr int32_t kViEEventCapFail = 103;
constexpr int32_t kViEEventCapExposure = 104;
constexpr int32_t kViEEventCapFailV2 = 105;
constexpr int32_t kViEEventUpResample = 300;
constexpr int32_t kViEEventHardDecodeError = 305;
constexpr int32_t kViEEventDecoderSize = 400;
constexpr int32_t kViEEventDecoderIdrRequest = 401;
constexpr int32_t kViEEventDecoderFreeze = 407;
constexpr int32_t kViEEventDecoderPtChange = 410;
constexpr int32_t kViEEventRenderInfo = 500;
constexpr int32_t kViEEventRenderFail = 501;
constexpr int32_t kViEEventRenderDowngrade = 502;
constexpr int32_t kViEEventBgAbnormalStatus = 630;
constexpr int32_t kViEEventAiAbilityUpdate = 631;

// Capture failure reasons (data of kViEEventCapFail, carried in the pointer
// argument itself; reason word of the kViEEventCapFailV2 record).
constexpr int32_t kCapFailNoPermission = 100;
constexpr int32_t kCapFailBusy = 101;
constexpr int32_t kCapFailAppInBackground = 102;
constexpr int32_t kCapFailOpenCamera = 103;
constexpr int32_t kCapFailMultipleForegroundApp = 104;
constexpr int32_t kCapFailDeviceDisconnected = 105;
constexpr int32_t kCapFailUnknown = 109;
constexpr int32_t kCapFailNoStream = 110;

// Data of kViEEventCapFailV2: the camera id, always terminated.
constexpr int32_t kCameraIdAreaBytes = 1024;
struct ViECapFailV2Record {
  int32_t reason = 0;
  char cameraId[kCameraIdAreaBytes] = {};
};

// Data of kViEEventCapExposure.
struct ViEExposurePoint {
  float x = 0;
  float y = 0;
};

// Data of kViEEventRenderInfo.
struct ViERenderInfoRecord {
  uint32_t packedSize = 0;  // first + (second << 16)
  int32_t reserved = 0;
  uint64_t handle = 0;
};

class VideoCaptureDeviceChangeImpl : public VideoCaptureDeviceChange {
 public:
  VideoCaptureDeviceChangeImpl(void* user, ViEEventFn fn) : user_(user), fn_(fn) {}
  ~VideoCaptureDeviceChangeImpl() override;
  void OnCapDeviceChange() override;
  void OnCapDeviceChangeHandle(void* data) override;

 private:
  void* user_;
  ViEEventFn fn_;
};

// Event kViEEventCapFail with the reason as the data argument's value.
class CapFailNotifyImpl : public CapFailNotify {
 public:
  CapFailNotifyImpl(void* user, int32_t capture_id, ViEEventFn fn)
      : user_(user), capture_id_(capture_id), fn_(fn) {}
  ~CapFailNotifyImpl() override;
  void NotifyDeviceNoPermission() override;
  void NotifyDeviceBusy() override;
  void NotifyAppInBackGround() override;
  void NotifyOpenCameraFailed() override;
  void NotifyDeviceNoStream() override;
  void NotifyMultipleForegroundApp() override;
  void NotifyCaptureDeviceDisconnected() override;
  void NotifyCaptureFailedUnknowError() override;
  int32_t CaptureId() const override { return capture_id_; }
  void SetCaptureId(int32_t capture_id) override { capture_id_ = capture_id; }

 private:
  void Notify(int kind);
  void* user_;
  int32_t capture_id_;
  ViEEventFn fn_;
};

// Event kViEEventCapFailV2 with a ViECapFailV2Record. A camera id longer
// than the record holds is not cut: the event carries an empty id.
class CapFailV2NotifyImpl : public CapFailV2Notify {
 public:
  CapFailV2NotifyImpl(void* user, int32_t capture_id, ViEEventFn fn)
      : user_(user), capture_id_(capture_id), fn_(fn) {}
  ~CapFailV2NotifyImpl() override;
  void NotifyDeviceNoPermission(const char* camera_id, int32_t length) override;
  void NotifyDeviceBusy(const char* camera_id, int32_t length) override;
  void NotifyAppInBackGround(const char* camera_id, int32_t length) override;
  void NotifyOpenCameraFailed(const char* camera_id, int32_t length) override;
  void NotifyDeviceNoStream(const char* camera_id, int32_t length) override;
  void NotifyMultipleForegroundApp(const char* camera_id, int32_t length) override;
  void NotifyCaptureDeviceDisconnected(const char* camera_id, int32_t length) override;
  void NotifyCaptureFailedUnknowError(const char* camera_id, int32_t length) override;
  int32_t SetCaptureId(int32_t capture_id) override {
    capture_id_ = capture_id;
    return capture_id_;
  }
  int32_t GetCaptureId() const override { return capture_id_; }

 private:
  void Notify(int kind, const char* camera_id, int32_t length);
  void* user_;
  int32_t capture_id_;
  ViEEventFn fn_;
};

// The adapters below store the API handle of their decoder, capture or
// render object (or another non-null marker), the function and the user
// value.
class CapFirFrameImpl : public CapFirFrame {
 public:
  CapFirFrameImpl(void* handle, ViEEventFn fn, void* user) : handle_(handle), fn_(fn), user_(user) {}
  ~CapFirFrameImpl() override;
  void NotifyCapFirFrame() override;
  void SetHook(void* user, ViEEventFn fn) {
    user_ = user;
    fn_ = fn;
  }

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

class CapExposureDidChangedImpl : public CapExposureDidChanged {
 public:
  CapExposureDidChangedImpl(void* handle, ViEEventFn fn, void* user)
      : handle_(handle), fn_(fn), user_(user) {}
  ~CapExposureDidChangedImpl() override;
  void NotifyExposureDidChanged(float x, float y) override;
  void SetHook(void* user, ViEEventFn fn) {
    user_ = user;
    fn_ = fn;
  }

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

// Data: the 32-bit word first + (second << 16).
class ViEDecoderSizeChangeImpl : public ViEDecoderSizeChange {
 public:
  ViEDecoderSizeChangeImpl(void* handle, ViEEventFn fn, void* user)
      : handle_(handle), fn_(fn), user_(user) {}
  ~ViEDecoderSizeChangeImpl() override;
  void DecoderSizeChange(int32_t id, uint32_t first, uint32_t second) override;

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

// Data: the 32-bit freeze time.
class ViEDecoderFreezeImpl : public ViEDecoderFreeze {
 public:
  ViEDecoderFreezeImpl(void* handle, ViEEventFn fn, void* user)
      : handle_(handle), fn_(fn), user_(user) {}
  ~ViEDecoderFreezeImpl() override;
  void DecoderFreeze(int32_t id, uint32_t freeze_time) override;

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

// Data: one byte, the payload type's low 8 bits.
class ViEDecoderPtChangeImpl : public ViEDecoderPTChange {
 public:
  ViEDecoderPtChangeImpl(void* handle, ViEEventFn fn, void* user)
      : handle_(handle), fn_(fn), user_(user) {}
  ~ViEDecoderPtChangeImpl() override;
  void DecoderPtChange(int32_t id, int32_t codec_type, uint32_t payload_type) override;

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

// Data: the decoder's handle.
class ViEDecoderIDRRequestImpl : public ViEDecoderIDRRequest {
 public:
  ViEDecoderIDRRequestImpl(void* handle, ViEEventFn fn, void* user)
      : handle_(handle), fn_(fn), user_(user) {}
  ~ViEDecoderIDRRequestImpl() override;
  void DecoderIDRRequest() override;

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

// Data: the decoder's handle.
class ViEHardDecodeErrorNotifyImpl : public ViEHardDecodeErrorNotify {
 public:
  ViEHardDecodeErrorNotifyImpl(void* handle, ViEEventFn fn, void* user)
      : handle_(handle), fn_(fn), user_(user) {}
  ~ViEHardDecodeErrorNotifyImpl() override;
  void HardDecodeErrorNotify() override;

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

// No data; called only with both a handle and a function.
class ViEUpResampleImpl : public ViEUpResample {
 public:
  ViEUpResampleImpl(void* handle, ViEEventFn fn, void* user)
      : handle_(handle), fn_(fn), user_(user) {}
  ~ViEUpResampleImpl() override;
  void UpResample() override;

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

// Data: a ViERenderInfoRecord.
class RenderRdrInfoChangeImpl : public RenderRdrInfoCallback {
 public:
  RenderRdrInfoChangeImpl(void* handle, ViEEventFn fn, void* user)
      : handle_(handle), fn_(fn), user_(user) {}
  ~RenderRdrInfoChangeImpl() override;
  void RenderRdrInfoChange(int32_t id, uint32_t first, uint32_t second) override;

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

// Data: the 32-bit reason.
class RenderFailNotifyImpl : public RenderFailNotify {
 public:
  RenderFailNotifyImpl(void* handle, ViEEventFn fn, void* user)
      : handle_(handle), fn_(fn), user_(user) {}
  ~RenderFailNotifyImpl() override;
  void RenderFail(int32_t reason) override;

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

// Data: the 32-bit value.
class RenderDowngradeNotifyImpl : public RenderDowngradeNotify {
 public:
  RenderDowngradeNotifyImpl(void* handle, ViEEventFn fn, void* user)
      : handle_(handle), fn_(fn), user_(user) {}
  ~RenderDowngradeNotifyImpl() override;
  void RenderDowngrade(int32_t value) override;

 private:
  void* handle_;
  ViEEventFn fn_;
  void* user_;
};

// An application function with its user value that an API thread may
// replace while engine threads call it. Call reads both under the slot's
// lock and calls the function with the lock released, so the function may
// take its own locks and call back into the engine (this slot's setter
// included); Set returns once no call of the function it replaced is in
// flight on another thread, so the application may free its user data then
// (inside a DeferredGateWaits scope of the calling thread, the scope makes
// that wait: what the old function uses is freed after it).
class ViEHookSlot {
 public:
  ViEHookSlot(void* user, ViEEventFn fn);
  ~ViEHookSlot();
  ViEHookSlot(const ViEHookSlot&) = delete;
  ViEHookSlot& operator=(const ViEHookSlot&) = delete;

  void Set(void* user, ViEEventFn fn);
  // Calls the function with (user, event, data); false without a function.
  bool Call(int32_t event, void* data);
  // Whether a function is set now (to skip preparing a call nobody takes).
  bool HasFunction();
  // Setters waiting now for calls in flight (tests).
  int SettersWaitingForTesting() { return calls_.WaitingForTesting(); }

 private:
  void Store(void* user, ViEEventFn fn);

  CriticalSectionWrapper* cs_;
  void* user_;
  ViEEventFn fn_;
  CallGate calls_;
};

// Data: the 32-bit status.
class VIEBPAbnormalStatusCBImpl : public VIEBPAbnormalStatusCB {
 public:
  VIEBPAbnormalStatusCBImpl();
  ~VIEBPAbnormalStatusCBImpl() override;
  void OnAbnormalStatus(int32_t status) override;
  void SetCallback(void* user, ViEEventFn fn);

 private:
  ViEHookSlot hook_;
};

// Data: the 32-bit ability.
class VieAiAbilityUpdateCBImpl : public AiAbilityUpdateCB {
 public:
  VieAiAbilityUpdateCBImpl();
  ~VieAiAbilityUpdateCBImpl() override;
  void OnAiAbilityUpdate(int32_t ability) override;
  void SetCallback(void* user, ViEEventFn fn);

 private:
  ViEHookSlot hook_;
};

class GetBufPtrCallbackImpl : public GetBufPtrCallback {
 public:
  GetBufPtrCallbackImpl(void* user, ViEGetBufFn fn) : user_(user), fn_(fn) {}
  ~GetBufPtrCallbackImpl() override;
  // The application's buffer for `size` bytes; null without a function.
  void* GetBufPtr(uint32_t size) override;

 private:
  void* user_;
  ViEGetBufFn fn_;
};

// Hands each trace line to the application's trace function.
class TraceCallbackImpl : public TraceCallback {
 public:
  explicit TraceCallbackImpl(ViETraceFn fn) : fn_(fn) {}
  ~TraceCallbackImpl() override { fn_ = nullptr; }
  // Null text or a negative length does nothing; otherwise the text is
  // terminated at `length` (the trace's line buffer has room for it).
  void Print(int trace_type, int level, char* text, int length, bool flag) override;

 private:
  ViETraceFn fn_;
};

// The process-wide holder of the application's storage function: kept for
// the application, read by no engine component. Always 0.
int32_t SetStorageCallback(void* user, ViEEventFn fn);
// What the holder has (for the API layer and tests).
void GetStorageCallback(void** user, ViEEventFn* fn);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_CALLBACK_IMPL_H
