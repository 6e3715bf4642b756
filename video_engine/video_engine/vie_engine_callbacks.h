// The interfaces through which the engine's objects report events to their
// owner: capture failures and first frame, device changes, decoder and
// render notifications, background-processing status, buffer requests and
// the data hooks that hand frames out. The API layer implements them with
// the adapters of vie_callback_impl.h (calls of the application's plain
// functions) and with the frame dump recorder of data_pre_recode.h; the
// engine objects only hold pointers to them and call them on their own
// threads.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_ENGINE_CALLBACKS_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_ENGINE_CALLBACKS_H

#include <cstdint>

namespace oxe_engine {

// Picture forms of DataHookFrame::type.
constexpr int32_t kHookTypeI420 = 0;
constexpr int32_t kHookTypeYUY2 = 2;
constexpr int32_t kHookTypeRgb = 5;     // B,G,R,A bytes (RGB hook)
constexpr int32_t kHookTypeRgba = 15;   // R,G,B,A bytes
constexpr int32_t kHookTypeTexture = 17;
constexpr int32_t kHookTypeBgra = 19;   // B,G,R,A bytes (BGRA hook)
constexpr int32_t kHookTypeEncoded = 99;
// codecType of a picture (no codec).
constexpr int32_t kHookCodecNone = 24;

// The record handed to every data hook. The hook reads it and may change
// the fields its hook kind allows (codec type of received data; width,
// height and length of decoded data). Fields not used by a form are 0.
struct DataHookFrame {
  int32_t type = 0;
  int32_t codecType = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* data = nullptr;  // null for a texture
  uint32_t size = 0;        // bytes available at data
  uint32_t length = 0;      // bytes of valid data, never above size
  int64_t timeStamp = 0;    // ms
  uintptr_t texture = 0;
  int32_t textureId = 0;
};

class DataHook {
 public:
  virtual void OutputHookData(DataHookFrame& frame) = 0;
  virtual ~DataHook() {}
};

class VideoCaptureDeviceChange {
 public:
  virtual void OnCapDeviceChange() = 0;
  virtual void OnCapDeviceChangeHandle(void* data) = 0;
  virtual ~VideoCaptureDeviceChange() {}
};

class CapFirFrame {
 public:
  virtual void NotifyCapFirFrame() = 0;
  virtual ~CapFirFrame() {}
};

class CapFailNotify {
 public:
  virtual void NotifyDeviceNoPermission() = 0;
  virtual void NotifyDeviceBusy() = 0;
  virtual void NotifyAppInBackGround() = 0;
  virtual void NotifyOpenCameraFailed() = 0;
  virtual void NotifyDeviceNoStream() = 0;
  virtual void NotifyMultipleForegroundApp() = 0;
  virtual void NotifyCaptureDeviceDisconnected() = 0;
  virtual void NotifyCaptureFailedUnknowError() = 0;
  // The capturer whose failures this callback reports (-1: none yet); the
  // capture interface sets it when it allocates a camera.
  virtual int32_t CaptureId() const { return -1; }
  virtual void SetCaptureId(int32_t capture_id) { (void)capture_id; }
  virtual ~CapFailNotify() {}
};

// As CapFailNotify, with the id text of the camera concerned (`length`
// bytes; need not be terminated).
class CapFailV2Notify {
 public:
  virtual void NotifyDeviceNoPermission(const char* camera_id, int32_t length) = 0;
  virtual void NotifyDeviceBusy(const char* camera_id, int32_t length) = 0;
  virtual void NotifyAppInBackGround(const char* camera_id, int32_t length) = 0;
  virtual void NotifyOpenCameraFailed(const char* camera_id, int32_t length) = 0;
  virtual void NotifyDeviceNoStream(const char* camera_id, int32_t length) = 0;
  virtual void NotifyMultipleForegroundApp(const char* camera_id, int32_t length) = 0;
  virtual void NotifyCaptureDeviceDisconnected(const char* camera_id, int32_t length) = 0;
  virtual void NotifyCaptureFailedUnknowError(const char* camera_id, int32_t length) = 0;
  virtual int32_t SetCaptureId(int32_t capture_id) = 0;
  virtual int32_t GetCaptureId() const = 0;
  virtual ~CapFailV2Notify() {}
};

class CapExposureDidChanged {
 public:
  virtual void NotifyExposureDidChanged(float x, float y) = 0;
  virtual ~CapExposureDidChanged() {}
};

class ViEDecoderSizeChange {
 public:
  virtual void DecoderSizeChange(int32_t id, uint32_t first, uint32_t second) = 0;
  virtual ~ViEDecoderSizeChange() {}
};

class ViEDecoderFreeze {
 public:
  virtual void DecoderFreeze(int32_t id, uint32_t freeze_time) = 0;
  virtual ~ViEDecoderFreeze() {}
};

class ViEDecoderPTChange {
 public:
  virtual void DecoderPtChange(int32_t id, int32_t codec_type, uint32_t payload_type) = 0;
  virtual ~ViEDecoderPTChange() {}
};

class ViEDecoderIDRRequest {
 public:
  virtual void DecoderIDRRequest() = 0;
  virtual ~ViEDecoderIDRRequest() {}
};

class ViEHardDecodeErrorNotify {
 public:
  virtual void HardDecodeErrorNotify() = 0;
  virtual ~ViEHardDecodeErrorNotify() {}
};

class ViEUpResample {
 public:
  virtual void UpResample() = 0;
  virtual ~ViEUpResample() {}
};

class RenderRdrInfoCallback {
 public:
  virtual void RenderRdrInfoChange(int32_t id, uint32_t first, uint32_t second) = 0;
  virtual ~RenderRdrInfoCallback() {}
};

class RenderFailNotify {
 public:
  virtual void RenderFail(int32_t reason) = 0;
  virtual ~RenderFailNotify() {}
};

class RenderDowngradeNotify {
 public:
  virtual void RenderDowngrade(int32_t value) = 0;
  virtual ~RenderDowngradeNotify() {}
};

class VIEBPAbnormalStatusCB {
 public:
  virtual void OnAbnormalStatus(int32_t status) = 0;
  virtual ~VIEBPAbnormalStatusCB() {}
};

class AiAbilityUpdateCB {
 public:
  virtual void OnAiAbilityUpdate(int32_t ability) = 0;
  virtual ~AiAbilityUpdateCB() {}
};

class GetBufPtrCallback {
 public:
  virtual void* GetBufPtr(uint32_t size) = 0;
  virtual ~GetBufPtrCallback() {}
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_ENGINE_CALLBACKS_H
