// CRTCVideoCapture: the media layer's side of one capture channel of the
// video engine.
//
// Every video and aux object owns one (through CRTCVideoBase). It chooses the
// camera and the camera mode to open, falls back to a still picture whenever
// the camera cannot be used, feeds the engine with frames it makes itself (a
// 24-bit BMP picture, or a black frame, pushed by its own "RTCVActiveCapture"
// thread) or that the application pushes (external frames), applies rotation
// and the processing switches, registers the owner's capture hooks and tells
// the application once how an open went (event 1020).
//
// Cameras are named by a 31-bit CRC of their unique id string; a
// process-wide registry maps that id to the camera's name and unique id.
//
// Threads: object operations run on the owner's "rtc_m_v" queue thread;
// InputExternData runs on the application's thread; the picture thread reads
// the handle, type, frame rate, session id and stop flag and is joined before
// the handle is deleted. The registry and the encode tables have their own
// mutexes.
//
// The engine is reached through OxeVideoEngine(); the session registry
// through RtcCaptureSessionOps (replaceable in tests); the picture thread
// waits between frames on the process clock, and tests may gate its passes
// (RtcCapturePassGate).
#ifndef MEDIA_VIDEO_RTC_VIDEO_CAPTURE_H
#define MEDIA_VIDEO_RTC_VIDEO_CAPTURE_H

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "media/common/media_call_out.h"
#include "media/video/rtc_video_codes.h"
#include "media/session/oxe_video_table.h"

// Result codes: rtc_video_codes.h.
constexpr int32_t kRtcCaptureCreateBusy = 7;     // engine answered 0xF00010
constexpr int32_t kRtcCaptureAllOutOfRange = 8;  // every mode outside the limits

// Engine codes the capture tells apart.
constexpr int32_t kOxeCaptureCreateBusy = 0xF00010;
constexpr int32_t kOxeCaptureParamsNotSet = 0xF00006;

// Capture types.
constexpr uint32_t kRtcCaptureTypeCamera = 0;
constexpr uint32_t kRtcCaptureTypePicture = 1;
constexpr uint32_t kRtcCaptureTypeExternal = 2;

// Video types of external frames.
constexpr uint32_t kRtcVideoTypeRgb24 = 201;
constexpr uint32_t kRtcVideoTypeI420 = 100;
constexpr uint32_t kRtcVideoTypeUnset = 999;
// Frames of this type carry their own orientation: no rotation set first.
constexpr uint32_t kRtcVideoTypeNoRotation = 400;

// Video events raised by the capture.
constexpr uint32_t kRtcEventCaptureTexture = 1016;
constexpr uint32_t kRtcEventCaptureResult = 1020;

// Limits of a usable camera mode and picture.
constexpr uint32_t kRtcCaptureMinSide = 96;
constexpr uint32_t kRtcCaptureMaxWidth = 3840;
constexpr uint32_t kRtcCaptureMaxHeight = 2160;
// The engine is never asked for more frames per second than this.
constexpr uint32_t kRtcCaptureEngineMaxFps = 15;

// ---- camera identifier ----
// The CRC-32 register (support/commonlib/crc32.h, before its final
// inversion) of the unique id's bytes, masked to 31 bits; 0 (no camera) for
// a null or empty id or a masked result of 0.
uint32_t RtcCameraCrcId(const char* uniqueId);

// ---- 24-bit BMP pictures (decoded by support/commonlib/image/bmp_image.h) ----
struct RtcBmpInfo {
  uint32_t width;
  uint32_t height;
  uint32_t bits;
};
constexpr uint32_t kRtcBmpHeaderSize = 54;
constexpr uint32_t kRtcBmpMaxWidth = 1920;
constexpr uint32_t kRtcBmpMaxHeight = 1200;
// A picture the capture sends, held in memory (untrusted bytes): more than
// 80 bytes, 24-bit bottom-up, 1..1920 x 1..1200, pixel rows (width x 3
// bytes, no padding) from byte 54; logs each header and the reason of a
// refusal. With a buffer of at least width x height x 3 bytes, copies the
// picture top row first. 0, or -1 for anything refused.
int32_t RtcBmpParse(const uint8_t* image, size_t imageSize, uint8_t* buffer, uint32_t bufferLength,
                    RtcBmpInfo* info);
// The same for a file; -1 also when the file cannot be read.
int32_t VideoBmpReader(const char* path, uint8_t* buffer, uint32_t bufferLength, RtcBmpInfo* info);

// ---- records exchanged with the application ----
// Capture information record (544 bytes; the video object's message 41
// carries it with a change mask in its first word).
struct RtcCaptureInfo {
  uint32_t uiParamMask;  // -1 from GetCaptureInfo, ignored by SetCaptureInfo
  uint32_t uiCameraCRCId;
  uint8_t ucRotation;
  uint8_t ucUserRotation;
  char szPicturePath[513];  // the capture keeps at most 255 characters
  uint16_t usPictureFrameRate;
  uint16_t usMaxFrameRate;
  uint32_t uiCaptureType;
  uint32_t bNeedCallBack;  // read by the video object only
  uint32_t uiDataFormat;
  uint32_t uiCameraIndex;  // read by the video object only
};
static_assert(sizeof(RtcCaptureInfo) == 544, "the capture information record is 544 bytes");
static_assert(offsetof(RtcCaptureInfo, usPictureFrameRate) == 524, "picture frame rate at 524");

// Camera information record (1,300 bytes) of GetCameraInfo.
struct RtcCameraInfo {
  uint8_t ucIndex;
  uint32_t uiOrientation;
  char szCameraName[256];
  char szCameraID[1024];
  uint32_t uiCameraCRCId;
  uint32_t uiCameraPosition;
  uint32_t uiConnectType;
};
constexpr uint32_t kRtcCameraInfoSize = 1300;
static_assert(sizeof(RtcCameraInfo) == kRtcCameraInfoSize,
              "the camera information record is 1,300 bytes");
// The camera in use.
struct RtcCurrentCameraInfo {
  char szCameraName[256];
  char szCameraID[256];
};
// Wanted or current camera mode.
struct RtcCaptureCapability {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiFrameRate;
  uint32_t uiVideoType;
};
// Processing switches.
struct MEDIA_VIDEO_PROCESS_SWITCH_INFO {
  uint32_t uiFlags;  // kRtcProcess* bits
  uint32_t enMode;
  char replaceImgPath[512];
  uint32_t bFaceBeauty;
  uint32_t bBrighten;
  uint32_t bMultFrameDenoise;
};
constexpr uint32_t kRtcProcessFaceBeauty = 0x2;
constexpr uint32_t kRtcProcessBackground = 0x4;
constexpr uint32_t kRtcProcessBrighten = 0x8;
constexpr uint32_t kRtcProcessDenoise = 0x10;
// A registered camera.
struct RtcCameraEntry {
  char name[256];
  char uniqueId[1024];
};

// Hook callback of the owner (pre-processing output or capture render).
typedef OXE_V_HOOK_CALLBACK RtcCaptureHook;

class CRTCVideoCapture;

// What the capture needs of the session registry. The default looks the
// sessions up; tests install their own.
struct RtcCaptureSessionOps {
  // The session's number of video up streams; -1 without a video object;
  // 0 (and a log line) for an unknown session.
  int32_t (*GetVideoUpStreamCount)(uint32_t mediaId);
  // The capture of another session than `mediaId` that uses the same camera
  // as `self`, or null.
  CRTCVideoCapture* (*FindOtherCapture)(uint32_t mediaId, CRTCVideoCapture* self);
  // Raises a video event of session `mediaId`.
  void (*VideoEvent)(uint32_t mediaId, uint32_t eventId, const void* data, uint32_t length);
  // The codec configuration's performance level.
  uint32_t (*GetCodecPerformanceLevel)();
};
const RtcCaptureSessionOps* RtcCaptureSession();
// Null restores the default.
void RtcCaptureSetSessionOpsForTesting(const RtcCaptureSessionOps* ops);

// Between two passes the picture thread waits one frame interval on the
// process clock (virtual time in step mode). A test may put a gate in that
// wait's place to let the passes run one at a time: the gate is called on
// the picture thread with the interval the thread would have waited, and
// the next pass runs once it returns.
struct RtcCapturePassGate {
  void (*AwaitNextPass)(void* user, uint32_t intervalMs);
  void* user;
};
// Null restores the wait on the process clock.
void RtcCaptureSetPassGateForTesting(const RtcCapturePassGate* gate);

class CRTCVideoCapture {
 public:
  CRTCVideoCapture();
  ~CRTCVideoCapture();
  CRTCVideoCapture(const CRTCVideoCapture&) = delete;
  CRTCVideoCapture& operator=(const CRTCVideoCapture&) = delete;

  void SetMediaId(uint32_t mediaId) { m_uiMediaId = mediaId; }
  // The owner's mark of whether its capture still delivers (the capture's
  // events are not raised once the application closed it); null: always.
  void SetDeliveries(const MediaDeliveryMark* deliveries) { m_deliveries = deliveries; }
  bool Delivers() const { return m_deliveries == nullptr || m_deliveries->Delivers(); }
  void SetCameraCRCId(uint32_t crcId) { m_uiCameraCRCId = crcId; }
  uint32_t GetCameraCRCId() const { return m_uiCameraCRCId; }
  uint32_t GetMediaId() const { return m_uiMediaId; }
  // Names the video object knew before the capture landed.
  void SetSessionId(uint32_t sessionId) { SetMediaId(sessionId); }
  uint32_t GetSessionId() const { return m_uiMediaId; }

  // Takes ownership of `table` (freed on replacement and destruction).
  void SetCaptureEncodeTbl(uint32_t count, void* table);
  uint32_t GetCaptureEncodeTblCount() const { return m_uiEncodeTblCount; }

  void SetCaptureCapability(const RtcCaptureCapability* capability);
  void GetCurrentCaptureCapability(RtcCaptureCapability* out) const;
  int32_t SetCaptureInfo(const RtcCaptureInfo* info);
  int32_t GetCaptureInfo(RtcCaptureInfo* out) const;
  // 1 when `info` changes what the capture opened (type, camera, picture).
  uint32_t ShouldCaptureRestart(const RtcCaptureInfo* info) const;
  int32_t RegisterCaptureRenderCallBacks(uint64_t user, RtcCaptureHook callback, uint32_t format);
  int32_t SetCaptureOutputCallback(uint64_t user, RtcCaptureHook callback);
  int32_t ClearCaptureOutputCallback();
  // Hands the outputs set above to the engine's capture when it is already
  // running (the capture opened again); a start hands them over itself.
  int32_t RegisterOutputsWhileStarted();
  void SetNeedCallBack(uint32_t flag) { m_bNeedCallBack = flag; }

  // Opens and starts: 0 while a capture runs (camera or fallback picture).
  int32_t EnableCapture();
  // Re-chooses the camera mode of a running capture.
  int32_t UpdateCapture();
  int32_t DisableCapture();
  int32_t ConnectEncoder(OXE_V_HANDLE encoder);
  int32_t DisconnectEncoder(OXE_V_HANDLE encoder);
  // 1 when another session's capture holds this capture's engine handle.
  uint32_t FindSameCaptureHandle() const;
  int32_t CameraCheck() { return kRtcCaptureOk; }
  uint8_t GetCaptureRotation() const { return m_iRotation; }
  // An application frame for an external capture (application's thread).
  int32_t InputExternData(const OXE_V_EXTERNAL_FRAME* frame);
  // The video object's frame record (the engine's external frame layout).
  int32_t InputExternFrame(void* frame) {
    return InputExternData(static_cast<const OXE_V_EXTERNAL_FRAME*>(frame));
  }
  int32_t SetProcessInfo(const MEDIA_VIDEO_PROCESS_SWITCH_INFO* info);
  // The processing switches as they sit in the video processing record.
  int32_t SetProcessInfo(const uint8_t* record, uint32_t length);
  int32_t SetCaptureRotation(uint32_t rotation);
  int32_t GetCurrentCameraInfo(RtcCurrentCameraInfo* out) const;
  uint32_t CheckAndSwitchInnerCamera();

  // ---- read access for the video object and tests ----
  OXE_V_HANDLE GetHandle() const { return m_hCapture.load(); }
  // Test control: an open engine channel of the given kind.
  void SetCaptureForTesting(OXE_V_HANDLE handle, uint32_t type) {
    m_hCapture = handle;
    m_eCaptureType = type;
  }
  // Test control: the capture counts as started (as EnableCapture leaves it).
  void SetStartedForTesting(bool started) { m_bCaptureStarted = started ? 1u : 0u; }
  // Test control: the camera the capture reports as its current one (as an
  // opened camera sets it); null for none.
  void SetCurrentCameraForTesting(const char* uniqueId, const char* name) {
    std::lock_guard<std::mutex> hold(m_currentCameraLock);
    m_stCurrentCameraInfo = {};
    if (uniqueId != nullptr) {
      snprintf(m_stCurrentCameraInfo.szCameraID, sizeof(m_stCurrentCameraInfo.szCameraID), "%s",
               uniqueId);
    }
    if (name != nullptr) {
      snprintf(m_stCurrentCameraInfo.szCameraName, sizeof(m_stCurrentCameraInfo.szCameraName),
               "%s", name);
    }
    NoteCurrentCameraLocked();
  }
  // Whether a camera is the current one (its id set), without the lock:
  // the per-frame look for a session on the same camera skips the copy
  // under the lock when there is none. May change at once, as the copy may.
  bool HasCurrentCamera() const { return m_hasCurrentCamera.load(std::memory_order_relaxed); }
  uint32_t GetCaptureType() const { return m_eCaptureType.load(); }
  uint32_t IsCaptureStarted() const { return m_bCaptureStarted.load(); }
  uint32_t IsSetStart() const { return m_bSetStart; }
  uint32_t GetTextureFlag() const { return m_uiTextureFlag; }
  uint32_t IsAllOutOfRange() const { return m_bAllOutOfRange; }
  uint64_t GetUserId() const { return m_ulUserId; }

  // ---- process-wide ----
  static int32_t GetCameraCount(int32_t* count);
  static int32_t GetCameraInfo(int32_t index, RtcCameraInfo* info);
  // The same into a 1,300-byte record.
  static int32_t GetCameraInfo(int32_t index, uint8_t* record) {
    return GetCameraInfo(index, reinterpret_cast<RtcCameraInfo*>(record));
  }
  static uint32_t GetDeviceIDFromName(const char* uniqueId) { return RtcCameraCrcId(uniqueId); }
  // Copies the registered camera; false when none has that id.
  static bool GetDeviceInfoById(uint32_t crcId, RtcCameraEntry* out);
  static void UpdateDeviceInfo(const char* uniqueId, const char* name);
  static void ClearDeviceInfo();
  static int32_t GetInnerCamera(uint32_t* index);
  static int32_t GetMaxCapture(uint32_t cameraIndex, uint32_t* maxHeight);
  static void EnableVideoMuteForceImage(uint32_t flag);
  // Test control: forget the camera count and registry.
  static void ResetProcessStateForTesting();

 private:
  int32_t OpenCapture(int32_t* openResult);
  int32_t OpenPicture(int32_t* openResult);
  int32_t OpenCameraCapture(OXE_V_CAMERA_INFO* camera);
  int32_t OpenPictureCapture();
  int32_t CreateCapture(OXE_V_CAMERA_INFO* camera);
  int32_t DeleteCapture();
  int32_t StartCapture();
  int32_t CallOxeCaptureStart();
  int32_t StopCapture();
  int32_t CloseCapture();
  void CallBackErrorCode(int32_t code);
  uint32_t GetCameraCapability(RtcCaptureCapability* mode);
  int32_t FindBestCaptureIndex(OXE_V_CAMERA_INFO* camera, uint32_t count);
  int32_t UpdateCameraCapture();
  void AdjustChosenMode(RtcCaptureCapability* mode);
  int32_t SetCaptureParam(const RtcCaptureCapability* mode, uint32_t restart);
  void SetCameraAngle(OXE_V_CAPTURE_PARAMS* params) const;
  int32_t RegisterCaptureOutputCallback(uint64_t user, RtcCaptureHook callback);
  int32_t RegisterCaptureRenderOutputCallback(uint64_t user, RtcCaptureHook callback);
  void ClearCurrentCamera();
  static void* RTCVActiveCapture(void* arg);
  void CaptureData(OXE_V_EXTERNAL_FRAME* frame);

  // Written on the video thread; read also by the other sessions' capture
  // threads, which look for a session on the same camera (a leaf lock).
  mutable std::mutex m_currentCameraLock;
  RtcCurrentCameraInfo m_stCurrentCameraInfo = {};  // under m_currentCameraLock
  // Whether its id is set; written under m_currentCameraLock.
  std::atomic<bool> m_hasCurrentCamera{false};
  void NoteCurrentCameraLocked() {
    m_hasCurrentCamera.store(m_stCurrentCameraInfo.szCameraID[0] != '\0',
                             std::memory_order_relaxed);
  }
  std::atomic<OXE_V_HANDLE> m_hCapture{nullptr};
  std::atomic<uint32_t> m_eCaptureType{kRtcCaptureTypePicture};
  std::atomic<uint32_t> m_bCaptureStarted{0};  // read by InputExternData
  uint32_t m_bSetStart = 0;
  uint32_t m_uiCameraCRCId = 0;
  RtcCaptureCapability m_stWanted = {1080, 720, 30, 0};
  uint32_t m_uiDataFormat = kRtcVideoTypeUnset;
  uint32_t m_uiTextureFlag = 0;
  uint32_t m_uiMaxFrameRate = 30;
  char m_szPicturePath[256] = {};
  std::atomic<uint16_t> m_usPictureFrameRate{10};
  uint32_t m_bMultFrameDenoise = 0;
  uint32_t bFaceBeauty = 0;
  uint32_t m_bBrighten = 0;
  uint32_t enMode = 0;
  char replaceImgPath[512] = {};
  // Written on the video thread ("rtc_m_v"), read by the preprocess hook on
  // the capture's thread for every picture.
  std::atomic<uint8_t> m_iRotation{0};
  std::atomic<uint8_t> m_iUserRotation{0};
  RtcCaptureCapability m_stCurrentCap = {};
  uint32_t m_uiEncodeTblCount = 3;
  void* m_pEncodeTbl = nullptr;
  uint64_t m_ulUserId = 0;
  RtcCaptureHook m_pfnCaptureOutput = nullptr;
  uint32_t m_RenderFormat = kRtcVideoTypeUnset;
  RtcCaptureHook m_pfnRenderOutput = nullptr;
  std::atomic<uint32_t> m_bThreadStop{0};
  std::atomic<uint32_t> m_uiMediaId{0};
  const MediaDeliveryMark* m_deliveries = nullptr;  // set once, by the owner
  pthread_t hCaptureThread = {};
  bool m_bThreadRunning = false;
  uint32_t m_bNeedCallBack = 0;
  uint32_t m_bAllOutOfRange = 0;
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_CAPTURE_H
