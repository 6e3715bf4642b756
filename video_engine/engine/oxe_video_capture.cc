// Capture channel functions: a camera channel (the platform camera behind
// a capturer) or an external channel fed by the caller's frames, their
// parameters, start and stop, and the connection to encoder channels.
// OXE_V_Capture_InputData is the per-frame path of external video: it
// checks the frame against its own record before anything reads the
// pixels, traces nothing on success and copies nothing.
#include <cstring>
#include <new>

#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_capture_internal.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/rw_lock_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/video_codec_types.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capture_records.h"

namespace oxe_engine {

namespace {

constexpr int32_t kCameraStartTimeoutMs = 6000;
constexpr int32_t kMaxChannelsPerType = 2;
// Interface raw types of compressed pictures: their length is the stream's.
constexpr uint32_t kRawTypeMjpeg = 300;
constexpr uint32_t kRawTypeByHandle = 402;

// The encoder lock held shared for a scope, inside the caller's frame scope.
class EncoderTableShared {
 public:
  EncoderTableShared() : lock_(OxeFrameLock(OxeLock::kEncoder)) {
    if (lock_ != nullptr) lock_->AcquireShared();
  }
  ~EncoderTableShared() {
    if (lock_ != nullptr) lock_->ReleaseShared();
  }
  EncoderTableShared(const EncoderTableShared&) = delete;
  EncoderTableShared& operator=(const EncoderTableShared&) = delete;

 private:
  RWLockWrapper* lock_;
};

int32_t CountOfType(int32_t type) {
  int32_t count = 0;
  OXE_V_HANDLE* slots = OxeHandleTable(OxeTable::kCapture, &count);
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (slots[i] != nullptr && Cap(slots[i])->type == type) ++n;
  }
  return n;
}

int32_t CreateInternal(OXE_V_HANDLE* out, OXE_V_CAMERA_INFO* camera, uint64_t stream_id) {
  const int32_t slot = OxeFindFreeSlot(OxeTable::kCapture);
  if (slot < 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s No free capture channel id to create a new capture channel!", kCapTag);
    return OXE_V_ERR_NO_FREE_CHANNEL;
  }
  const int32_t type = camera != nullptr ? kOxeCaptureTypeCamera : kOxeCaptureTypeExternal;
  if (CountOfType(type) >= kMaxChannelsPerType) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s no free eCaptureType(%d) cature channel to create,the most can be created is:%d  ",
               kCapTag, type, kMaxChannelsPerType);
    return OXE_V_ERR_NO_FREE_CHANNEL;
  }
  OxeCaptureChannel* channel = new (std::nothrow) OxeCaptureChannel();
  if (channel == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s malloc() failed! pstCapHandle is NULL!",
               kCapFailTag);
    return OXE_V_ERR_NO_MEMORY;
  }
  channel->capture_id = kOxeCaptureIdBase + slot;
  channel->type = type;
  channel->stream_id = stream_id;
  int32_t result;
  if (camera != nullptr) {
    channel->camera = *camera;
    channel->camera.szCameraID[sizeof(channel->camera.szCameraID) - 1] = '\0';
    channel->camera.szCameraName[sizeof(channel->camera.szCameraName) - 1] = '\0';
    result = OxeCapture()->AllocateCaptureDevice(channel->camera.szCameraID,
                                                 sizeof(channel->camera.szCameraID),
                                                 channel->capture_id, OxeCameraMode(),
                                                 kCameraStartTimeoutMs, stream_id);
  } else {
    ViEExternalCapture* external = nullptr;
    result = OxeCapture()->AllocateExternalCaptureDevice(channel->capture_id, &external, stream_id);
  }
  if (result != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s Allocate CaptureDevice(eCaptureType:%d) failed!",
               kCapFailTag, type);
    delete channel;
    *out = nullptr;
    const int32_t error = OxeLastError();
    if (error == kViECaptureDeviceAlreadyAllocated || error == kViECaptureDeviceNotAvailable) {
      return static_cast<int32_t>(0xFF000002u);
    }
    return error;
  }
  OxeStoreHandle(OxeTable::kCapture, slot, channel);
  *out = channel;
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "hCapHandle", static_cast<void*>(channel));
  return OXE_V_OK;
}

int32_t CheckCameraParams(OXE_V_HANDLE handle, const OXE_V_CAPTURE_PARAMS& p) {
  struct Bound {
    uint32_t value;
    uint32_t low;
    uint32_t high;
    const char* format;
  };
  const Bound bounds[] = {
      {p.uiWidth, 90, 3840, "Capture channel(0x%p): input width(%d) is invalid!Range[%d, %d]"},
      {p.uiHeight, 90, 2160, "Capture channel(0x%p): input height(%d) is invalid!Range[%d, %d]"},
      {p.uiFrameRate, 2, 30, "Capture channel(0x%p): input fps(%d) is invalid!Range[%d, %d]"},
  };
  for (const Bound& b : bounds) {
    if (b.value < b.low || b.value > b.high) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, b.format, handle, b.value, b.low, b.high);
      return OXE_V_ERR_BAD_PARAM;
    }
  }
  return 0;
}

int32_t SetParamsBody(OXE_V_HANDLE handle, OxeCaptureChannel* channel, OXE_V_CAPTURE_PARAMS* p) {
  if (p->eCaptureSource != 1) p->eCaptureSource = 0;
  if (channel->type == kOxeCaptureTypeCamera) {
    const int32_t checked = CheckCameraParams(handle, *p);
    if (checked != 0) return checked;
    ViECaptureFormat format;
    format.width = static_cast<int32_t>(p->uiWidth);
    format.height = static_cast<int32_t>(p->uiHeight);
    format.maxFPS = static_cast<int32_t>(p->uiFrameRate);
    format.rawType = 0;
    format.codecType = kVideoCodecUnknown;
    format.reserved0 = 1;
    format.eCapSource = static_cast<int32_t>(p->eCaptureSource);
    format.originalRatioWidth = static_cast<int32_t>(p->originalRatioWidth);
    format.originalRatioHeight = static_cast<int32_t>(p->originalRatioHeight);
    if (OxeCapture()->SetCaptureParams(channel->capture_id, format) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Capture handle(0x%p) SetParams failed!!", handle);
      return OxeLastError();
    }
  }
  const uint32_t r = p->eRotationType;
  const int32_t rotation = (r == 0 || r == 90 || r == 180 || r == 270) ? static_cast<int32_t>(r) : 0;
  if (OxeCapture()->SetRotateCapturedFrames(channel->capture_id, rotation,
                                            static_cast<int32_t>(p->userRotation)) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Capture handle(0x%p) SetRotateCapturedFrames failed!!", handle);
    return OxeLastError();
  }
  channel->params = *p;
  channel->params_set = 1;
  return 0;
}

// The external frame's own checks: the record must describe bytes the
// caller has, and a size the engine takes.
int32_t CheckInputFrame(OXE_V_HANDLE handle, const OXE_V_EXTERNAL_FRAME& f) {
  if (f.eVideoFormat == kRawTypeByHandle) return 0;
  const bool by_buffer = f.pTexture != nullptr && f.uiTextureId >= 1;
  if (!by_buffer && (f.pData == nullptr || f.uiDataLen == 0)) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1,
               "pstFrame is NULL or pcData is NULL or uiDataLen = 0!");
    return OXE_V_ERR_BAD_PARAM;
  }
  // 64-bit: sides whose 32-bit product would wrap are refused too.
  const uint64_t area = static_cast<uint64_t>(f.uiWidth) * f.uiHeight;
  if (area < 90ull * 90 || area > 7680ull * 4320) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1,
               "Capture channel(0x%p): input width(%d) or height(%d) is invalid!Range[%d*%d, %d*%d]",
               handle, f.uiWidth, f.uiHeight, 90, 90, 7680, 4320);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (f.eVideoFormat < 100 || f.eVideoFormat > 401 || f.eVideoFormat == 203) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "Capture channel(0x%p): input rawType(%d) is invalid!",
               handle, f.eVideoFormat);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (!by_buffer && f.eVideoFormat != kRawTypeMjpeg && f.uiDataLen < area * 3 / 2) {
    // A raw picture shorter than its smallest (4:2:0) size would be read
    // past its end.
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "uiDataLen:%u is less than :%llu", f.uiDataLen,
               static_cast<unsigned long long>(area * 3 / 2));
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

int32_t InputBody(OXE_V_HANDLE handle, OxeCaptureChannel* channel, const OXE_V_EXTERNAL_FRAME& f) {
  if (channel->type != kOxeCaptureTypeExternal) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1,
               "Current capture type(%d) is not OXE_V_CAPTURE_EXTERNAL!", channel->type);
    return OXE_V_ERR_BAD_HANDLE;
  }
  if (channel->started == 0) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "Capture channel(0x%p) has not started!", handle);
    return OXE_V_ERR_NOT_STARTED;
  }
  ViECaptureFormat format;
  format.width = static_cast<int32_t>(f.uiWidth);
  format.height = static_cast<int32_t>(f.uiHeight);
  int32_t engine_type = kViERawTypeUnknown;
  RawVideoTypeConversionTo(static_cast<int32_t>(f.eVideoFormat), &engine_type);
  format.rawType = engine_type;
  format.codecType = kVideoCodecUnknown;
  format.reserved0 = 1;
  if (f.pTexture != nullptr && f.uiTextureId >= 1) {
    format.pixelBuffer = reinterpret_cast<uint64_t>(f.pTexture);
    format.pixelBufferCount = static_cast<int32_t>(f.uiTextureId);
    format.rotation = static_cast<int32_t>(f.eRotation);
  } else {
    // The caller's real length for every type: a compressed picture's
    // length is its stream's, never one made up from its size.
    format.dataLength = f.uiDataLen;
  }
  const uint32_t r = f.eRotation;
  const uint32_t rotation = (r == 90 || r == 180 || r == 270) ? r : 0;
  if (rotation != channel->last_rotation) {
    OxeCapture()->SetRotateCapturedFrames(channel->capture_id, static_cast<int32_t>(rotation), 0);
    channel->last_rotation = rotation;
  }
  if (OxeCapture()->ViECaptureIncomingFrame(channel->capture_id, f.pData, format) != 0) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "Input data to Video capture(0x%p) failed!", handle);
    return OxeLastError();
  }
  return 0;
}

int32_t ConnectBody(OXE_V_HANDLE cap, OxeCaptureChannel* channel, OXE_V_HANDLE enc) {
  const int32_t checked = FindEncbDeletedInVideoEngine(enc);
  if (checked != 0) return checked;
  if (channel->connected >= kOxeCaptureMaxEncoders) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pstCapHandle(0x%p) just support connect %d!",
               kCapTag, cap, kOxeCaptureMaxEncoders);
    return OXE_V_ERR_NO_FREE_CHANNEL;
  }
  const int32_t channel_id = *static_cast<const int32_t*>(enc);
  if (OxeCapture()->ConnectCaptureDevice(channel->capture_id, channel_id) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s ConnectCaptureDevice(CapHandle:0x%p, EncHandle:0x%p) failed!", kCapFailTag, cap,
               enc);
    return OxeLastError();
  }
  if (RegisterConnectCap(cap, enc) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s RegisterConnectCap(CapHandle:0x%p, EncHandle:0x%p) failed!", kCapTag, cap, enc);
    return 0;
  }
  for (OXE_V_HANDLE& entry : channel->encoders) {
    if (entry == nullptr) {
      entry = enc;
      ++channel->connected;
      return 0;
    }
  }
  return OXE_V_ERR_ALREADY_CONNECTED;
}

}  // namespace

int32_t FindCapbDeletedInVideoEngine(OXE_V_HANDLE handle) {
  if (!OxeChannelsReachable()) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s OXE Video Engine is not inited!", kCapTag);
    return OXE_V_ERR_NOT_INITED;
  }
  if (handle == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s hCapHandle is NULL!", kCapTag);
    return OXE_V_ERR_BAD_HANDLE;
  }
  if (OxeFindHandle(OxeTable::kCapture, handle) < 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s hCapHandle(0x%p) has been deleted by another thread, or hCapHandle is not "
               "invalid capture handle.",
               kCapTag, handle);
    return OXE_V_ERR_BAD_HANDLE;
  }
  return 0;
}

int32_t VideoCapture_Disconnect_Internal(OXE_V_HANDLE capture, OXE_V_HANDLE encoder) {
  int32_t checked = FindCapbDeletedInVideoEngine(capture);
  if (checked == 0) checked = FindEncbDeletedInVideoEngine(encoder);
  if (checked != 0) return checked;
  OxeCaptureChannel* channel = Cap(capture);
  for (OXE_V_HANDLE& entry : channel->encoders) {
    if (entry != encoder) continue;
    const int32_t channel_id = *static_cast<const int32_t*>(encoder);
    if (OxeCapture()->DisconnectCaptureDevice(channel_id) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
                 "%s DisconnectCaptureDevice(CapHandle:0x%p, EncHandle:0x%p) failed!", kCapFailTag,
                 capture, encoder);
      return OxeLastError();
    }
    ClearConnectCap(encoder);
    entry = nullptr;
    --channel->connected;
    return 0;
  }
  OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s hEncHandle(0x%p) is not connect with capHandle(0x%p)!",
             kCapTag, encoder, capture);
  return kViECaptureDeviceNotConnected;
}

static int32_t StopInternal(OXE_V_HANDLE handle) {
  OxeCaptureChannel* channel = Cap(handle);
  if (channel->started == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "hCapHandle(0x%p) has not started before!", handle);
    return 0;
  }
  if (OxeCapture()->StopCapture(channel->capture_id) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Capture handle(0x%p) stop failed!!", handle);
    return OxeLastError();
  }
  channel->started = 0;
  return 0;
}

OxeCaptureChannel* VideoCapture_Take_Internal(OXE_V_HANDLE handle, int32_t* result) {
  *result = FindCapbDeletedInVideoEngine(handle);
  if (*result != 0) return nullptr;
  OxeCaptureChannel* channel = Cap(handle);
  // The connections are records of both channels, kept under the encoder
  // lock (the caller's).
  for (OXE_V_HANDLE entry : channel->encoders) {
    if (entry != nullptr) VideoCapture_Disconnect_Internal(handle, entry);
  }
  OxeStoreHandle(OxeTable::kCapture, OxeFindHandle(OxeTable::kCapture, handle), nullptr);
  OxeDeletionBegin();
  return channel;
}

namespace {

// What reaches the application from the capture ends here: the camera
// stops, the renders let the stream go, the hooks and notices are removed.
// The removals store under the input manager's lock, and a hook or notice
// in flight on the capture thread may create or delete a capture, which
// takes that lock exclusive: each wait is left to the deletion's scope,
// made once every removal released it.
void CaptureCut(OXE_V_HANDLE handle, void* record) {
  OxeCaptureChannel* channel = Cap(record);
  if (channel->started != 0 && StopInternal(handle) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Stop capture channel failed, handle=0x%p!", handle);
  }
  // The render records change under the render lock held exclusive, which
  // a thread inside a render function holds shared: that thread leaves it
  // to the release. So does a thread inside a decoder's input (a deletion
  // from its hooks or outputs): it holds the decoder family shared, which
  // the render functions take after the render lock (a stream's check when
  // it is added), so the render lock taken here would close a cycle.
  if (!OxeHoldsShared(OxeLock::kRender) && !OxeHoldsShared(OxeLock::kDecoder)) {
    OxeDetachRendersOf(handle);
    channel->renders_detached = 1;
  }
  OxeCaptureCallbacksRemove(handle);
  // The failure callbacks are the engine's, shared by the cameras: this
  // camera gives them back (a notice of it queued behind the one that led
  // here finds none).
  if (channel->type == kOxeCaptureTypeCamera) (void)OxeCapture()->DetachCapFails(channel->capture_id);
}

// The capturer goes (its thread is joined, its camera's module and driver
// destroyed), then what the removed callbacks used, then the record.
int32_t CaptureRelease(OXE_V_HANDLE handle, void* record) {
  OxeCaptureChannel* channel = Cap(record);
  if (channel->renders_detached == 0) OxeDetachRendersOf(handle);
  int32_t result = 0;
  if (OxeCapture()->ReleaseCaptureDevice(channel->capture_id) != 0) result = OxeLastError();
  OxeCaptureCallbacksFree(handle);
  delete channel;
  OxeDeletionEnd();
  return result;
}

}  // namespace

int32_t VideoCapture_Finish_Internal(OXE_V_HANDLE handle, OxeCaptureChannel* channel) {
  return OxeFinishDeletion(handle, channel, &CaptureCut, &CaptureRelease);
}

int32_t VideoCapture_Delete_Internal(OXE_V_HANDLE* handle) {
  int32_t result = 0;
  OxeCaptureChannel* channel = VideoCapture_Take_Internal(*handle, &result);
  if (channel == nullptr) return result;
  result = VideoCapture_Finish_Internal(*handle, channel);
  *handle = nullptr;
  return result;
}

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" {

int32_t OXE_V_Capture_Create(OXE_V_HANDLE* phCapHandle, OXE_V_CAMERA_INFO* pstCameraInfo,
                             OXE_V_CAMERA_TYPE eCameraType) {
  const int32_t entered = OxeFrameEnter("OXE_V_Capture_Create");
  if (entered != 0) return entered;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kCapture, OxeHold::kExclusive);
    result = scope.result();
    if (result == 0 && phCapHandle == nullptr) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s phCapHandle is NULL!", kCapTag);
      result = OXE_V_ERR_BAD_PARAM;
    }
    if (result == 0) {
      if (eCameraType != 0) {
        OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1,
                   "szCameraType param only android platform has supported, other platform change "
                   "to default!");
      }
      OxeInstallChannelTeardown();
      result = CreateInternal(phCapHandle, pstCameraInfo, 0);
    }
  }
  Trace::TraceFxnOut("OXE_V_Capture_Create");
  return result;
}

int32_t OXE_V_Capture_Delete(OXE_V_HANDLE hCapHandle) {
  OxeCaptureChannel* taken = nullptr;
  const int32_t result = WithCapture("OXE_V_Capture_Delete", hCapHandle, OxeHold::kExclusive,
                     [&](OxeCaptureChannel*) {
    // Disconnecting its encoders writes their records: under the encoder
    // lock, as the connection functions do, so an encoder deleted at the
    // same time cannot disconnect the same pair.
    EncoderTableShared encoders;
    int32_t taking = 0;
    taken = VideoCapture_Take_Internal(hCapHandle, &taking);
    return taking;
  });
  // Finished without the frame locks: stopping waits for the capture
  // thread, whose callbacks may call the engine.
  return taken != nullptr ? VideoCapture_Finish_Internal(hCapHandle, taken) : result;
}

int32_t OXE_V_Capture_Start(OXE_V_HANDLE hCapHandle) {
  return WithCapture("OXE_V_Capture_Start", hCapHandle, OxeHold::kExclusive,
                     [&](OxeCaptureChannel* channel) {
    if (channel->started != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "hCapHandle(0x%p) has started already!", hCapHandle);
      return OXE_V_OK;
    }
    if (channel->type == kOxeCaptureTypeCamera && channel->params_set == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s hCapHandle(0x%p) has not set params!", kCapTag,
                 hCapHandle);
      return OXE_V_ERR_PARAMS_NOT_SET;
    }
    if (OxeCapture()->StartCapture(channel->capture_id) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s Capture handle(0x%p) start failed!!",
                 kCapFailTag, hCapHandle);
      return OxeLastError();
    }
    channel->started = 1;
    return OXE_V_OK;
  });
}

int32_t OXE_V_Capture_Stop(OXE_V_HANDLE hCapHandle) {
  return WithCapture("OXE_V_Capture_Stop", hCapHandle, OxeHold::kExclusive,
                     [&](OxeCaptureChannel*) { return StopInternal(hCapHandle); });
}

int32_t OXE_V_Capture_SetParams(OXE_V_HANDLE hCapHandle, OXE_V_CAPTURE_PARAMS* pstCapParams) {
  if (pstCapParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstCapParams is NULL, hCapHandle(0x%p)", hCapHandle);
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithCapture("OXE_V_Capture_SetParams", hCapHandle, OxeHold::kExclusive,
                     [&](OxeCaptureChannel* channel) {
    return SetParamsBody(hCapHandle, channel, pstCapParams);
  });
}

int32_t OXE_V_Capture_GetParams(OXE_V_HANDLE hCapHandle, OXE_V_CAPTURE_PARAMS* pstCapParams) {
  if (pstCapParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstCapParams is NULL, hCapHandle(0x%p)", hCapHandle);
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithCapture("OXE_V_Capture_GetParams", hCapHandle, OxeHold::kShared,
                     [&](OxeCaptureChannel* channel) {
    if (channel->params_set == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE_V_Capture_SetParams first");
      return OXE_V_ERR_PARAMS_NOT_SET;
    }
    *pstCapParams = channel->params;
    return OXE_V_OK;
  });
}

int32_t OXE_V_Capture_Connect(OXE_V_HANDLE hCapHandle, OXE_V_HANDLE hEncHandle) {
  return WithCapture("OXE_V_Capture_Connect", hCapHandle, OxeHold::kExclusive,
                     [&](OxeCaptureChannel* channel) {
    // The encoder table is read under its lock, taken after the capture's.
    EncoderTableShared encoders;
    return ConnectBody(hCapHandle, channel, hEncHandle);
  });
}

int32_t OXE_V_Capture_Disconnect(OXE_V_HANDLE hCapHandle, OXE_V_HANDLE hEncHandle) {
  return WithCapture("OXE_V_Capture_Disconnect", hCapHandle, OxeHold::kExclusive,
                     [&](OxeCaptureChannel*) {
    EncoderTableShared encoders;
    return VideoCapture_Disconnect_Internal(hCapHandle, hEncHandle);
  });
}

int32_t OXE_V_Capture_InputData(OXE_V_HANDLE hCapHandle, OXE_V_EXTERNAL_FRAME* pstFrame) {
  if (hCapHandle == nullptr) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "hCapHandle is NULL!");
    return OXE_V_ERR_BAD_HANDLE;
  }
  if (pstFrame == nullptr) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "pstFrame is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  const int32_t checked = CheckInputFrame(hCapHandle, *pstFrame);
  if (checked != 0) return checked;
  if (!OxeEngineInitialized()) return OxeFrameEnter("OXE_V_Capture_InputData");
  OxeApiScope scope(OxeLock::kCapture, OxeHold::kShared);
  if (scope.result() != 0) return scope.result();
  const int32_t found = FindCapbDeletedInVideoEngine(hCapHandle);
  if (found != 0) return found;
  return InputBody(hCapHandle, Cap(hCapHandle), *pstFrame);
}

}  // extern "C"
