/*
 * Runs one session's video source on the engine: a camera, a BMP picture repeated by a thread, or
 * frames handed in by the application. EnableCapture opens, sets the hooks and starts;
 * DisableCapture undoes this, and a camera that fails to open or start gives way to the picture. A
 * camera is named by a CRC of its id string and can be opened once the process-wide registry knows
 * it, which GetCameraInfo sees to. Two sessions on one camera share an engine handle, so closing
 * first looks for the other user.
 */
#include "media/video/rtc_video_capture.h"

#include <cstring>
#include <map>
#include <new>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_callback.h"
#include "media/session/rtc_media_manager.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_engine_life.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/step_clock.h"
#include "support/commonlib/crc32.h"
#include "support/commonlib/image/bmp_image.h"
#include "support/commonlib/loghelper/log_privacy.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

namespace rtc_video_capture {

// Platform configuration items that choose the inner camera.
constexpr uint32_t kCfgInnerCameraCustom = 100;
constexpr uint32_t kCfgInnerCameraNumber = 101;
constexpr uint32_t kMaxCapabilityCount = 300;
constexpr uint32_t kMaxCapsForMaxCapture = 1024;
// Two ceilings for two uses: the mode search compares rates up to 60, while the mode handed out
// carries at most 30. A camera mode of 120 fps competes as 60 and is used as 30.
constexpr uint32_t kMaxModeFps = 60;
constexpr uint32_t kMaxChosenFps = 30;
constexpr uint32_t kMinWantedFps = 5;
constexpr uint32_t kCapOverTimeInterval = 33;
constexpr uint32_t kDefaultFrameIntervalMs = 33;
// The pass counter starts at 0 and the phase ends in the pass where it has reached 4, so the
// picture is pushed in five passes, 0 to 4.
constexpr uint32_t kStartPhaseFrames = 4;
// Counted from zero, so the second camera. OpenCapture falls back to the last one when there are
// fewer.
constexpr uint32_t kDefaultCameraIndex = 1;
constexpr uint32_t kBlackWidth = 1280;
constexpr uint32_t kBlackHeight = 720;
constexpr uint32_t kFrameRecordSize = 64;
// The engine's capture render hook points of the render formats I420 (100),
// RGBA (206) and BGRA (207).
constexpr uint32_t kHookCaptureRenderI420 = 11;
constexpr uint32_t kHookCaptureRenderRgba = 12;
constexpr uint32_t kHookCaptureRenderBgra = 15;

static_assert(sizeof(OXE_V_EXTERNAL_FRAME) == kFrameRecordSize, "the external frame is 64 bytes");

// Camera registry and the process-wide values beside it.
std::atomic<uint32_t> g_cameraCount{0};
std::atomic<uint32_t> g_forceImage{0};
// Guards the registry map and the entries it points to. Entries leave the lock as copies, for an
// update deletes the old entry.
CRTCMutex g_registryLock;
// One lock for the encode tables of all capture objects; the tables themselves belong to the
// objects.
CRTCMutex g_encodeTblLock;
// Built on first use, which avoids depending on the order of static construction across source
// files. The map owns its entries.
std::map<uint32_t, RtcCameraEntry*>& Registry() {
  static std::map<uint32_t, RtcCameraEntry*> registry;
  return registry;
}

// ---- default session operations ----
int32_t DefaultUpStreamCount(uint32_t mediaId) {
  // Holds the session for the length of the count. The answers 0 for an unknown session and -1 for
  // one without video have the same effect in the picture thread, which asks for more than 0.
  CMediaHold media(mediaId);
  if (!media) {
    MEDIA_LOG(kLogError, "mediaId(%d) invalid", static_cast<int32_t>(mediaId));
    return 0;
  }
  if (media->m_pVideo == nullptr) {
    return -1;
  }
  int32_t count = 0;
  for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
    const CRTCVideoUpStream* up = media->m_pVideo->GetUpStream(i);
    // A stream slot counts once it has an SSRC; a slot that exists with SSRC 0 is not sending yet.
    if (up != nullptr && up->GetSSRC() != 0) {
      ++count;
    }
  }
  return count;
}
CRTCVideoCapture* DefaultFindOtherCapture(uint32_t mediaId, CRTCVideoCapture* self) {
  // The lookup result has to be given back with ReleaseMediaObject, so the capture pointer is read
  // before the release.
  CMedia* media = GetAnotherMediaObjectByCameraInfo(mediaId, self);
  if (media == nullptr) {
    return nullptr;
  }
  // The other session's video object lives as long as that session; the
  // caller uses its capture on this session's queue only.
  CRTCVideoCapture* capture = media->m_pVideo != nullptr ? media->m_pVideo->GetCapture() : nullptr;
  ReleaseMediaObject(media);
  return capture;
}
void DefaultVideoEvent(uint32_t, uint32_t eventId, const void* data, uint32_t length) {
  MediaVideoEventCallback(eventId, 0, const_cast<void*>(data), length);
}
uint32_t DefaultPerformanceLevel() { return CRTCVideoCodecConfigSingleton::GetCodecPerformanceLevel(); }

const RtcCaptureSessionOps kDefaultSessionOps = {
    .GetVideoUpStreamCount = DefaultUpStreamCount,
    .FindOtherCapture = DefaultFindOtherCapture,
    .VideoEvent = DefaultVideoEvent,
    .GetCodecPerformanceLevel = DefaultPerformanceLevel,
};
// Swapped as one pointer, so a reader gets one complete table. A replacement table must outlive
// its use, since it is not copied.
std::atomic<const RtcCaptureSessionOps*> g_sessionOps{&kDefaultSessionOps};

void WaitFrameInterval(void*, uint32_t intervalMs) {
  // Widened to 64 bits before the multiplication, so a long interval in microseconds cannot
  // overflow 32 bits.
  platform::os::ClockSleepUs(static_cast<int64_t>(intervalMs) * 1000);
}
// The wait between two passes of the picture thread, replaceable so that a test can release the
// passes one at a time.
struct PassGateHolder {
  std::atomic<void (*)(void*, uint32_t)> await{WaitFrameInterval};
  std::atomic<void*> user{nullptr};
};
PassGateHolder g_passGate;

// Fills the engine's camera description from a registry entry.
void FillEngineCamera(const RtcCameraEntry& entry, OXE_V_CAMERA_INFO* camera) {
  // Cleared first and copied with one byte to spare, so both strings end within their fields
  // however long the entry's strings are.
  memset_s(camera, sizeof(*camera), 0, sizeof(*camera));
  strncpy_s(camera->szCameraID, sizeof(camera->szCameraID), entry.uniqueId,
            sizeof(camera->szCameraID) - 1);
  strncpy_s(camera->szCameraName, sizeof(camera->szCameraName), entry.name,
            sizeof(camera->szCameraName) - 1);
}

uint32_t Clamp(uint32_t v, uint32_t lo, uint32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One class of the mode search: the best index so far and its mode.
struct ModeClass {
  // -1 marks a class without a candidate; area and rate mean nothing until the index is set.
  int32_t index = -1;
  uint32_t area = 0;
  uint32_t fps = 0;
};
// Replaces the class's best when the candidate is strictly better.
void OfferMode(ModeClass* cls, int32_t index, uint32_t area, uint32_t fps, bool smallest,
               bool lowerFps) {
  // An empty class takes the first candidate. After that the area decides and the rate breaks a
  // tie; full equality keeps the earlier index, so the camera's own order is the last criterion.
  bool better = cls->index < 0;
  if (!better) {
    if (area != cls->area) {
      better = smallest ? area < cls->area : area > cls->area;
    } else {
      better = lowerFps ? fps < cls->fps : fps > cls->fps;
    }
  }
  if (better) {
    cls->index = index;
    cls->area = area;
    cls->fps = fps;
  }
}

}  // namespace rtc_video_capture

// Makes the number by which a camera is known: the same id string gives the same number. The top
// bit is cleared so that the value also fits a signed 32-bit integer, for example 0x80000001
// becomes 1. 0 is the answer for a missing id and is read elsewhere as no camera chosen.
uint32_t RtcCameraCrcId(const char* uniqueId) {
  if (uniqueId == nullptr || uniqueId[0] == '\0') {
    MEDIA_LOG(kLogError, "GetDeviceIDFromName, DeviceName=NULL");
    return 0;
  }
  const uint32_t crc = Crc32Register(reinterpret_cast<const uint8_t*>(uniqueId),
                                     strlen(uniqueId)) &
                       0x7FFFFFFFu;
  if (crc == 0) {
    MEDIA_LOG(kLogError, "GetDeviceIDFromName, iDeviceID = 0");
  }
  return crc;
}

const RtcCaptureSessionOps* RtcCaptureSession() { return rtc_video_capture::g_sessionOps.load(); }
// Null puts the default operations back.
void RtcCaptureSetSessionOpsForTesting(const RtcCaptureSessionOps* ops) {
  rtc_video_capture::g_sessionOps = ops != nullptr ? ops : &rtc_video_capture::kDefaultSessionOps;
}
void RtcCaptureSetPassGateForTesting(const RtcCapturePassGate* gate) {
  if (gate == nullptr) {
    rtc_video_capture::g_passGate.user = nullptr;
    rtc_video_capture::g_passGate.await = rtc_video_capture::WaitFrameInterval;
  } else {
    // The user value is stored before the function, so a thread that picks up the new function
    // finds its user value in place.
    rtc_video_capture::g_passGate.user = gate->user;
    rtc_video_capture::g_passGate.await = gate->AwaitNextPass;
  }
}

// ---- BMP pictures ----

int32_t RtcBmpParse(const uint8_t* image, size_t imageSize, uint8_t* buffer, uint32_t bufferLength,
                    RtcBmpInfo* info) {
  // `buffer` may be null: the picture thread calls once without one to learn the size and again
  // with one of that size. The other two pointers are required.
  if (image == nullptr || info == nullptr) {
    return kRtcCaptureErr;
  }
  // The capture's own floor (the sizes of the platform's two header records)
  // stays above what the format needs.
  if (imageSize <= kRtcBmpHeaderSize + 26) {
    MEDIA_LOG(
        kLogError,
        "err>file too short:%d <= sizeof(BITMAPFILEHEADER)(%u) + sizeof(BITMAPINFOHEADER)(%u)",
        static_cast<int32_t>(imageSize), 16u, 64u);
    return kRtcCaptureErr;
  }
  BmpHeader header;
  // Read apart from the decoding so that the header fields are at hand for the log lines, also
  // when the decoder refuses the picture.
  if (BmpReadHeader(image, imageSize, &header) != kBmpOk) {
    return kRtcCaptureErr;
  }
  MEDIA_LOG(kLogInfo, "BITMAPFILEHEADER:bfType:%d bfSize:%d bfReserved1:%d bfReserved2:%d",
            header.file.type, static_cast<int32_t>(header.file.file_size), header.file.reserved1,
            header.file.reserved2);
  MEDIA_LOG(kLogInfo,
            "BITMAPINFOHEADER:biSize:%d biWidth:%d biHeight:%d biPlanes:%d biBitCount:%d "
            "biCompression:%d biSizeImage:%d biXPelsPerMeter:%d biYPelsPerMeter:%d biClrUsed:%d "
            "biClrImportant:%d",
            static_cast<int32_t>(header.info.info_size), static_cast<int32_t>(header.info.width),
            static_cast<int32_t>(header.info.height), header.info.planes, header.info.bit_count,
            static_cast<int32_t>(header.info.compression), static_cast<int32_t>(header.info.image_size),
            static_cast<int32_t>(header.info.x_pels_per_meter),
            static_cast<int32_t>(header.info.y_pels_per_meter),
            static_cast<int32_t>(header.info.colors_used), static_cast<int32_t>(header.info.colors_important));
  const BmpLimits limits = {kRtcBmpMaxWidth, kRtcBmpMaxHeight};
  BmpPicture picture;
  // Two of the decoder's errors get a log line with the numbers behind them; the rest return the
  // same error without one.
  const int32_t ret = BmpDecode24(image, imageSize, limits, buffer, bufferLength, &picture);
  if (ret == kBmpErrFormat) {
    MEDIA_LOG(kLogError, "err>some param not ok:width(%d), height(%d), bitcount(%d)",
              static_cast<int32_t>(header.info.width), static_cast<int32_t>(header.info.height),
              header.info.bit_count);
    return kRtcCaptureErr;
  }
  if (ret == kBmpErrTruncated) {
    // Three bytes for a pixel: a picture of 1280 x 720 needs 2,764,800 bytes after the header.
    const uint32_t pixels = header.info.width * 3 * header.info.height;  // within the limits
    MEDIA_LOG(kLogError, "err>file too short:%u < minsize(%u)(bmpheader(%u) + bmpsize(%u)",
              static_cast<uint32_t>(imageSize), kRtcBmpHeaderSize + pixels, kRtcBmpHeaderSize,
              pixels);
    return kRtcCaptureErr;
  }
  if (ret != kBmpOk) {
    return kRtcCaptureErr;
  }
  // Filled on success alone. The picture thread relies on this: after a failed read the width is
  // still the 0 it started with, and that selects the default frame.
  info->width = picture.width;
  info->height = picture.height;
  info->bits = picture.bits;
  return kRtcCaptureOk;
}

// Measures the file by seeking to its end, reads it whole into memory and leaves the checks of its
// content to RtcBmpParse. Each early return closes the file, and the image memory is freed on both
// ways out after it was allocated.
int32_t VideoBmpReader(const char* path, uint8_t* buffer, uint32_t bufferLength, RtcBmpInfo* info) {
  FILE* file = QARN_Fopen(path, "rb");
  if (file == nullptr) {
    MEDIA_LOG(kLogError, "err>fopen err");
    return kRtcCaptureErr;
  }
  int32_t ret = QARN_Fseek(file, 0, SEEK_END);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>fseek err:%d", ret);
    QARN_Fclose(file);
    return kRtcCaptureErr;
  }
  const long length = QARN_Ftell(file);
  // A picture is at most 1920 x 1200 x 3 bytes; anything far larger is not one.
  constexpr long kMaxFile = 64L * 1024 * 1024;
  // Tested before the allocation, so a wrong file cannot ask for a huge block. The limit also
  // keeps the later conversions of the length within 32 bits.
  if (length < 0 || length > kMaxFile) {
    MEDIA_LOG(kLogError, "err>ftell err:%d", static_cast<int32_t>(length));
    QARN_Fclose(file);
    return kRtcCaptureErr;
  }
  if (length <= static_cast<long>(kRtcBmpHeaderSize + 26)) {
    MEDIA_LOG(
        kLogError,
        "err>file too short:%d <= sizeof(BITMAPFILEHEADER)(%u) + sizeof(BITMAPINFOHEADER)(%u)",
        static_cast<int32_t>(length), 16u, 64u);
    QARN_Fclose(file);
    return kRtcCaptureErr;
  }
  uint8_t* image = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
  if (image == nullptr) {
    MEDIA_LOG(kLogError, "err>mediaNew err:%u", static_cast<uint32_t>(length));
    QARN_Fclose(file);
    return kRtcCaptureErr;
  }
  // The measuring left the position at the end; without going back the read would return nothing.
  QARN_Fseek(file, 0, SEEK_SET);
  const size_t got = QARN_Fread(image, 1, static_cast<uint32_t>(length), file);
  // A short read counts as a failure, since the parser would otherwise work on bytes that were not
  // filled from the file.
  if (got != static_cast<size_t>(length)) {
    MEDIA_LOG(kLogError, "err>fread num(%d) != want num(%d)", static_cast<int32_t>(got),
              static_cast<int32_t>(length));
    QARN_Clearerr(file);
    QARN_Fclose(file);
    delete[] image;
    return kRtcCaptureErr;
  }
  QARN_Fclose(file);
  ret = RtcBmpParse(image, static_cast<size_t>(length), buffer, bufferLength, info);
  delete[] image;
  return ret;
}

// ---- construction ----

CRTCVideoCapture::CRTCVideoCapture() = default;

CRTCVideoCapture::~CRTCVideoCapture() {
  {
    // SetCaptureEncodeTbl swaps the table under the same lock.
    CRTCAutoLock hold(&rtc_video_capture::g_encodeTblLock);
    delete[] static_cast<uint8_t*>(m_pEncodeTbl);
    m_pEncodeTbl = nullptr;
  }
  if (m_hCapture.load() != nullptr) {
    // The picture thread works on a pointer to this object, so a started capture has to be shut
    // down, and its thread joined, before the members go.
    DisableCapture();
  }
}

// Takes ownership of `table`, which must come from new uint8_t[], as it is freed that way. The old
// table is freed before the new pointer is stored, so the table already held must not be passed
// again. Null drops the table.
void CRTCVideoCapture::SetCaptureEncodeTbl(uint32_t count, void* table) {
  CRTCAutoLock hold(&rtc_video_capture::g_encodeTblLock);
  m_uiEncodeTblCount = count;
  delete[] static_cast<uint8_t*>(m_pEncodeTbl);
  m_pEncodeTbl = table;
}

void CRTCVideoCapture::SetCaptureCapability(const RtcCaptureCapability* capability) {
  if (capability == nullptr) {
    MEDIA_LOG(kLogError, "pstCaptureCap is null.");
    return;
  }
  // Just the size and the rate are taken; the video type comes from the camera's mode. The wish
  // takes effect at the next open or UpdateCapture, not on the running capture.
  m_stWanted.uiWidth = capability->uiWidth;
  m_stWanted.uiHeight = capability->uiHeight;
  m_stWanted.uiFrameRate = capability->uiFrameRate;
}

void CRTCVideoCapture::GetCurrentCaptureCapability(RtcCaptureCapability* out) const {
  if (out != nullptr) {
    *out = m_stWanted;
  }
}

// ---- capture information ----

int32_t CRTCVideoCapture::SetCaptureInfo(const RtcCaptureInfo* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "err>>SetCaptureInfo failed, pstCaptureInfo is null");
    return kRtcCaptureErr;
  }
  // Has to be compared before the new value is stored a few lines below, or a change would go
  // unseen.
  const bool rotationChanged = info->ucRotation != m_iRotation;
  MEDIA_LOG(kLogInfo,
            "bRotationChanged = %d, m_iRotation%u, uiCameraRotation%u, m_iUserRotation%u, "
            "m_iUserRotation%u",
            rotationChanged ? 1 : 0, m_iRotation.load(), info->ucRotation, m_iUserRotation.load(),
            info->ucUserRotation);
  m_uiCameraCRCId = info->uiCameraCRCId;
  m_iRotation = info->ucRotation;
  m_iUserRotation = info->ucUserRotation;
  m_eCaptureType = info->uiCaptureType;
  m_usPictureFrameRate = info->usPictureFrameRate;
  m_uiDataFormat = info->uiDataFormat;
  m_uiMaxFrameRate = info->usMaxFrameRate;
  if (m_uiDataFormat == kRtcVideoDataFormatTexture ||
      m_uiDataFormat == kRtcVideoDataFormatTexture2) {
    const RtcCaptureSessionOps* ops = RtcCaptureSession();
    // Either of the two lowest bits of the performance level turns the flag on: level 5 gives 1,
    // level 4 gives 0.
    m_uiTextureFlag = (ops->GetCodecPerformanceLevel() & 0x3u) != 0 ? 1 : 0;
    const uint32_t flag = m_uiTextureFlag;
    // The flag is stored in either case; just the event depends on this test.
    if (Delivers()) {
      ops->VideoEvent(m_uiMediaId, kRtcEventCaptureTexture, &flag, sizeof(flag));
    }
  }
  strncpy_s(m_szPicturePath, sizeof(m_szPicturePath), info->szPicturePath,
            strnlen(info->szPicturePath, sizeof(m_szPicturePath) - 1));
  // A rotation change is the one thing applied to a running camera here. A change of type, camera
  // or picture needs a restart, which ShouldCaptureRestart tells.
  if (m_bCaptureStarted != 0 && m_eCaptureType == kRtcCaptureTypeCamera && rotationChanged) {
    // Sends the mode in use once more; the new rotation gets in because SetCaptureParam reads it
    // from the member stored above.
    const int32_t ret = SetCaptureParam(&m_stCurrentCap, 0);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "err>>SetCaptureInfo failed, SetCaptureParam ret = %d", ret);
    }
    return ret;
  }
  return kRtcCaptureOk;
}

int32_t CRTCVideoCapture::GetCaptureInfo(RtcCaptureInfo* out) const {
  if (out == nullptr) {
    MEDIA_LOG(kLogError, "err>>GetCaptureInfo failed, pstCaptureInfo is null");
    return kRtcCaptureErr;
  }
  // Marks the whole record as filled in.
  out->uiParamMask = 0xFFFFFFFFu;
  out->uiCameraCRCId = m_uiCameraCRCId;
  out->ucRotation = m_iRotation;
  out->ucUserRotation = m_iUserRotation;
  strncpy_s(out->szPicturePath, sizeof(out->szPicturePath), m_szPicturePath,
            strnlen(m_szPicturePath, sizeof(m_szPicturePath) - 1));
  out->usPictureFrameRate = m_usPictureFrameRate;
  out->usMaxFrameRate = static_cast<uint16_t>(m_uiMaxFrameRate);
  out->uiCaptureType = m_eCaptureType;
  out->uiDataFormat = m_uiDataFormat;
  return kRtcCaptureOk;
}

// Compares a new request with the stored values, so it has to be asked before SetCaptureInfo
// overwrites them. What is compared depends on the type: the camera id counts for a camera, path
// and frame rate for a picture, and for external frames the type alone.
uint32_t CRTCVideoCapture::ShouldCaptureRestart(const RtcCaptureInfo* info) const {
  if (info == nullptr) {
    return 0;
  }
  const uint32_t type = m_eCaptureType;
  if (info->uiCaptureType != type) {
    MEDIA_LOG(kLogInfo, "Need to restart capture, type change from (%d) to (%d)",
              static_cast<int32_t>(type), static_cast<int32_t>(info->uiCaptureType));
    return 1;
  }
  if (type == kRtcCaptureTypeCamera && info->uiCameraCRCId != m_uiCameraCRCId) {
    MEDIA_LOG(kLogInfo, "Need to restart capture, camera index change from (%u) to (%u)",
              m_uiCameraCRCId, info->uiCameraCRCId);
    return 1;
  }
  if (type == kRtcCaptureTypePicture) {
    if (strncmp(info->szPicturePath, m_szPicturePath, sizeof(m_szPicturePath)) != 0) {
      MEDIA_LOG(kLogInfo, "Need to restart capture, picture path change from (%s) to (%s)",
                LogPrivacyMaskString(m_szPicturePath, kMaskRuleDefault).c_str(),
                LogPrivacyMaskString(info->szPicturePath, kMaskRuleDefault).c_str());
      return 1;
    }
    if (info->usPictureFrameRate != m_usPictureFrameRate) {
      MEDIA_LOG(kLogInfo, "Need to restart capture, image frame rate change from (%u) to (%u)",
                static_cast<uint32_t>(m_usPictureFrameRate.load()),
                static_cast<uint32_t>(info->usPictureFrameRate));
      return 1;
    }
  }
  return 0;
}

// ---- hooks ----

int32_t CRTCVideoCapture::RegisterCaptureRenderCallBacks(uint64_t user, RtcCaptureHook callback,
                                                         uint32_t format) {
  // One user value serves both the render and the output hook, so the later registration sets it
  // for the two. Nothing reaches the engine here: EnableCapture or RegisterOutputsWhileStarted
  // attaches the stored callbacks.
  m_ulUserId = user;
  m_pfnRenderOutput = callback;
  m_RenderFormat = format;
  MEDIA_LOG(kLogInfo, "m_RenderFormat:%u", format);
  return kRtcCaptureOk;
}

int32_t CRTCVideoCapture::SetCaptureOutputCallback(uint64_t user, RtcCaptureHook callback) {
  m_ulUserId = user;
  m_pfnCaptureOutput = callback;
  return kRtcCaptureOk;
}

int32_t CRTCVideoCapture::ClearCaptureOutputCallback() {
  // Forgets the stored callback, so the next EnableCapture sets no output hook. The user value
  // stays, as the render hook uses it as well.
  m_pfnCaptureOutput = nullptr;
  return kRtcCaptureOk;
}

// For callbacks stored after the capture was started. Before that it succeeds without doing
// anything, because EnableCapture attaches them itself. Both hooks are tried even when the first
// fails, and one failure makes the result an error.
int32_t CRTCVideoCapture::RegisterOutputsWhileStarted() {
  if (m_bCaptureStarted == 0 || m_hCapture.load() == nullptr) {
    return kRtcCaptureOk;
  }
  int32_t ret = kRtcCaptureOk;
  if (m_pfnCaptureOutput != nullptr &&
      RegisterCaptureOutputCallback(m_ulUserId, m_pfnCaptureOutput) != kRtcCaptureOk) {
    ret = kRtcCaptureErr;
  }
  if (m_pfnRenderOutput != nullptr &&
      RegisterCaptureRenderOutputCallback(m_ulUserId, m_pfnRenderOutput) != kRtcCaptureOk) {
    ret = kRtcCaptureErr;
  }
  return ret;
}

int32_t CRTCVideoCapture::RegisterCaptureOutputCallback(uint64_t user, RtcCaptureHook callback) {
  // A null callback takes the hook off. The hook belongs to the engine handle, so two sessions
  // that share a handle also share this place.
  const int32_t ret = OxeVideoEngine()->DFX_SetHookCallback(m_hCapture.load(), user,
                                                            OXE_V_HOOK_CAPTURE_OUTPUT, callback);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_DFX_SetHookCallback:ret(%d)", ret);
    return kRtcCaptureErr;
  }
  MEDIA_LOG(kLogInfo, "RegisterCaptureOutputCallback %u OK", OXE_V_HOOK_CAPTURE_OUTPUT);
  MEDIA_LOG(kLogInfo, "RegisterCaptureOutputCallback ulUserId = %u", static_cast<uint32_t>(user));
  return kRtcCaptureOk;
}

int32_t CRTCVideoCapture::RegisterCaptureRenderOutputCallback(uint64_t user,
                                                              RtcCaptureHook callback) {
  // The engine has a separate hook point for each render format, so the format stored with the
  // callback picks the point: 206 goes to 12. An unknown format fails here, before the engine is
  // called.
  uint32_t hook = 0;
  switch (m_RenderFormat) {
    case 100:
      hook = rtc_video_capture::kHookCaptureRenderI420;
      break;
    case 206:
      hook = rtc_video_capture::kHookCaptureRenderRgba;
      break;
    case 207:
      hook = rtc_video_capture::kHookCaptureRenderBgra;
      break;
    default:
      MEDIA_LOG(kLogError, "m_RenderFormat[%d] is invalid,", static_cast<int32_t>(m_RenderFormat));
      return kRtcCaptureErr;
  }
  const int32_t ret =
      OxeVideoEngine()->DFX_SetHookCallback(m_hCapture.load(), user, hook, callback);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_DFX_SetHookCallback:ret(%d)", ret);
    return kRtcCaptureErr;
  }
  return kRtcCaptureOk;
}

// ---- open, start, stop, close ----

int32_t CRTCVideoCapture::EnableCapture() {
  // Makes a second call harmless: the open handle and a running picture thread are left as they
  // are.
  if (m_bCaptureStarted != 0) {
    MEDIA_LOG(kLogInfo, "Capture has been started.");
    return kRtcCaptureOk;
  }
  m_bSetStart = 1;
  // Two results are kept apart. The return value says whether a source is open at all, while
  // `openResult` keeps the camera's failure when the picture took its place. A busy camera with a
  // working picture gives 0 and the busy code.
  int32_t openResult = 0;
  int32_t ret = OpenCapture(&openResult);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "OpenCapture failed. res: %d", ret);
    return ret;
  }
  MEDIA_LOG(kLogInfo, "OpenCapture success.");
  // The hooks need the handle, so they follow the open, and they precede the start so that the
  // first frames already pass through them. A failure is logged and does not stop the capture.
  if (m_pfnCaptureOutput != nullptr) {
    RegisterCaptureOutputCallback(m_ulUserId, m_pfnCaptureOutput);
  }
  if (m_pfnRenderOutput != nullptr) {
    RegisterCaptureRenderOutputCallback(m_ulUserId, m_pfnRenderOutput);
  }
  ret = OxeVideoEngine()->Engine_SetMsgCallback(m_uiMediaId, OXE_V_MSG_CAMERA_FIRSTFRAME,
                                                m_hCapture.load(), NotifyMsgProcCallback);
  if (ret != 0) {
    RTCReportOxeInterfaceError(
        1, "OXE_V_Engine_SetMsgCallback OXE_V_MSG_CAMERA_FIRSTFRAME failed iRet:%d ", ret, __FILE__,
        __LINE__);
  }
  // On failure the engine capture has already been deleted in CallOxeCaptureStart, so the picture
  // can be opened afresh below.
  const int32_t startResult = StartCapture();
  if (startResult != 0) {
    MEDIA_LOG(kLogError, "StartCapture failed. res: %d", startResult);
    if (m_eCaptureType != kRtcCaptureTypeCamera) {
      return startResult;
    }
    // The camera opened but would not run: show the picture instead.
    m_eCaptureType = kRtcCaptureTypePicture;
    ret = OpenCapture(&openResult);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "OpenCapture failed. res: %d", ret);
      return ret;
    }
    ret = StartCapture();
    if (ret != 0) {
      MEDIA_LOG(kLogError, "StartCapture failed.");
      return ret;
    }
  }
  MEDIA_LOG(kLogInfo, "StartCapture success. m_bNeedCallBack: %u", m_bNeedCallBack);
  // Set once frames can flow. Another session looks at this flag before it shares the handle.
  m_bCaptureStarted = 1;
  // The application hears of the camera's failure even though the call succeeds with the picture;
  // a failed open goes before a failed start.
  CallBackErrorCode(openResult != 0 ? openResult : startResult);
  return kRtcCaptureOk;
}

// Serves the picture and the external type, as both use an engine capture without a camera.
// `openResult` is left alone so that a camera error stored there by OpenCapture survives the
// fallback.
int32_t CRTCVideoCapture::OpenPicture(int32_t* openResult) {
  (void)openResult;
  const int32_t ret = OpenPictureCapture();
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>>OpenCapture(type:%d) failed, ret=%d",
              static_cast<int32_t>(m_eCaptureType.load()), ret);
    m_eCaptureType = kRtcCaptureTypePicture;
  }
  return ret;
}

int32_t CRTCVideoCapture::OpenCapture(int32_t* openResult) {
  *openResult = 0;
  // Read once for the branches below. The member may change during the open, as each fallback sets
  // it to picture before the picture is opened.
  const uint32_t type = m_eCaptureType;
  if (type == kRtcCaptureTypePicture || type == kRtcCaptureTypeExternal) {
    return OpenPicture(openResult);
  }
  if (type != kRtcCaptureTypeCamera) {
    return kRtcCaptureOk;
  }
  // With encoded streams the inner camera is required. The check may replace the chosen camera id,
  // so it comes before the lookup of the device.
  if (Media_IsEncodedStreamEnabled() != 0 && CheckAndSwitchInnerCamera() == 0) {
    MEDIA_LOG(kLogError, "CheckIsInnerCamera fail use picture ");
    m_eCaptureType = kRtcCaptureTypePicture;
    return OpenPicture(openResult);
  }
  RtcCameraEntry entry;
  if (!GetDeviceInfoById(m_uiCameraCRCId, &entry)) {
    MEDIA_LOG(kLogError, "GetDeviceInfoById is null. m_uiCameraCRCId: %u", m_uiCameraCRCId);
    // Id 0 stands for no camera chosen, and a default is searched. An unknown id other than 0 gets
    // no substitute camera and ends in the picture.
    if (m_uiCameraCRCId == 0) {
      int32_t count = 0;
      if (GetCameraCount(&count) != 0) {
        count = 0;
      }
      uint32_t wanted = rtc_video_capture::kDefaultCameraIndex;
      if (Media_IsEncodedStreamEnabled() != 0 && GetInnerCamera(&wanted) != 0) {
        wanted = rtc_video_capture::kDefaultCameraIndex;
      }
      // Takes the wanted index or else the last camera: wanted 1 gives 1 with two cameras, 0 with
      // one camera and -1 with none, which is caught below.
      const int32_t index =
          static_cast<int32_t>(wanted) < count ? static_cast<int32_t>(wanted) : count - 1;
      if (index < 0) {
        MEDIA_LOG(kLogError, "Get default camera failed, uiDefaultIndex: %d", index);
      } else {
        RtcCameraInfo info = {};
        // Does more than read: it also puts the camera into the registry, and so the second lookup
        // below can find it.
        if (GetCameraInfo(index, &info) != 0) {
          MEDIA_LOG(kLogError, "Get default camera failed, index (%d) is invalid.", index);
        } else {
          m_uiCameraCRCId = info.uiCameraCRCId;
        }
      }
    }
    if (!GetDeviceInfoById(m_uiCameraCRCId, &entry)) {
      MEDIA_LOG(kLogError, "err>GetDeviceInfoById :ret(%d) m_uiCameraCRCId(%u)", -1,
                m_uiCameraCRCId);
      MEDIA_LOG(kLogError, "err>>GetDeviceInfoById:ret(%d) capture change:from %d to %d ", -1,
                static_cast<int32_t>(kRtcCaptureTypeCamera),
                static_cast<int32_t>(kRtcCaptureTypePicture));
      m_eCaptureType = kRtcCaptureTypePicture;
      return OpenPicture(openResult);
    }
  }
  OXE_V_CAMERA_INFO camera;
  rtc_video_capture::FillEngineCamera(entry, &camera);
  {
    // Stored before the open, because CreateCapture reads it back and FindSameCaptureHandle needs
    // a camera id to see a shared handle. The picture fallback clears it again.
    std::lock_guard<std::mutex> hold(m_currentCameraLock);
    strncpy_s(m_stCurrentCameraInfo.szCameraName, sizeof(m_stCurrentCameraInfo.szCameraName),
              entry.name, sizeof(m_stCurrentCameraInfo.szCameraName) - 1);
    strncpy_s(m_stCurrentCameraInfo.szCameraID, sizeof(m_stCurrentCameraInfo.szCameraID),
              entry.uniqueId, sizeof(m_stCurrentCameraInfo.szCameraID) - 1);
    NoteCurrentCameraLocked();
  }
  const int32_t ret = OpenCameraCapture(&camera);
  if (ret == 0) {
    return kRtcCaptureOk;
  }
  *openResult = ret;
  // The camera's code has gone into `openResult`; from here on the return value speaks for the
  // picture.
  MEDIA_LOG(kLogWarning, "err>>OpenCapture CAMERA to PICTURE");
  return OpenPicture(openResult);
}

// Picks the mode before it creates the engine capture, so a camera without a usable mode costs no
// handle. Each failure switches the type to picture and returns one of the capture's own codes,
// which OpenCapture passes on through `openResult`.
int32_t CRTCVideoCapture::OpenCameraCapture(OXE_V_CAMERA_INFO* camera) {
  m_stCurrentCap = {};
  RtcCaptureCapability mode = {};
  // This method answers 1 for success and 0 for failure, the reverse of the int32_t methods around
  // it.
  if (GetCameraCapability(&mode) == 0) {
    const int32_t code = m_bAllOutOfRange != 0 ? kRtcCaptureAllOutOfRange : kRtcCaptureNoMode;
    MEDIA_LOG(kLogError, "err>>GetCameraCapability:ret(%d), capture change:from %d to %d", code,
              static_cast<int32_t>(kRtcCaptureTypeCamera),
              static_cast<int32_t>(kRtcCaptureTypePicture));
    m_eCaptureType = kRtcCaptureTypePicture;
    return code;
  }
  int32_t ret = CreateCapture(camera);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>>OXE_V_Capture_Create:ret(%d), capture change:from %d to %d", ret,
              static_cast<int32_t>(kRtcCaptureTypeCamera),
              static_cast<int32_t>(kRtcCaptureTypePicture));
    m_eCaptureType = kRtcCaptureTypePicture;
    return ret == kOxeCaptureCreateBusy ? kRtcCaptureCreateBusy : kRtcCaptureCreateFailed;
  }
  AdjustChosenMode(&mode);
  // Kept so that a later rotation change can send the same mode again.
  m_stCurrentCap = mode;
  ret = SetCaptureParam(&mode, 0);
  if (ret != 0) {
    // Gives back the handle just made and clears the camera record, so the picture starts without
    // leftovers of the camera.
    CloseCapture();
    m_eCaptureType = kRtcCaptureTypePicture;
    return kRtcCaptureParamFailed;
  }
  return kRtcCaptureOk;
}

void CRTCVideoCapture::AdjustChosenMode(RtcCaptureCapability* mode) {
  if (mode->uiVideoType == kRtcVideoTypeUnset) {
    mode->uiVideoType = kRtcVideoTypeI420;
  }
  // Lowers the rate and does not raise it: wanted 15 with a mode of 30 gives 15, wanted 30 with a
  // mode of 24 stays at 24.
  if (m_stWanted.uiFrameRate != 0 && m_stWanted.uiFrameRate < mode->uiFrameRate) {
    MEDIA_LOG(kLogInfo, "mobile device:reduce framerate from %d to %d",
              static_cast<int32_t>(mode->uiFrameRate),
              static_cast<int32_t>(m_stWanted.uiFrameRate));
    mode->uiFrameRate = m_stWanted.uiFrameRate;
  }
}

void CRTCVideoCapture::ClearCurrentCamera() {
  std::lock_guard<std::mutex> hold(m_currentCameraLock);
  // With an empty camera id FindSameCaptureHandle answers 0, so a later delete really reaches the
  // engine.
  memset_s(&m_stCurrentCameraInfo, sizeof(m_stCurrentCameraInfo), 0, sizeof(m_stCurrentCameraInfo));
  NoteCurrentCameraLocked();
}

int32_t CRTCVideoCapture::OpenPictureCapture() {
  ClearCurrentCamera();
  // No camera is passed, which also skips the search for a session to share with.
  const int32_t ret = CreateCapture(nullptr);
  if (ret == 0) {
    return kRtcCaptureOk;
  }
  MEDIA_LOG(kLogError, "err>OXE_V_Capture_Create:ret(%d)", ret);
  return ret == kOxeCaptureCreateBusy ? kRtcCaptureCreateBusy : kRtcCaptureCreateFailed;
}

int32_t CRTCVideoCapture::CreateCapture(OXE_V_CAMERA_INFO* camera) {
  if (camera != nullptr) {
    CRTCVideoCapture* other =
        RtcCaptureSession()->FindOtherCapture(m_uiMediaId, const_cast<CRTCVideoCapture*>(this));
    // The other capture has to be a started camera with a handle. The handle is tested as well as
    // the flag, since a closing capture clears its handle before its started flag.
    if (other != nullptr && other != this && other->GetCaptureType() == kRtcCaptureTypeCamera &&
        other->IsCaptureStarted() != 0 && other->GetHandle() != nullptr) {
      // One camera, one engine capture: the sessions share it.
      m_hCapture = other->GetHandle();
      // No count of users is kept for the shared handle; DeleteCapture looks for the other session
      // instead.
      return kRtcCaptureOk;
    }
  }
  RtcCurrentCameraInfo current;
  GetCurrentCameraInfo(&current);
  MEDIA_LOG(kLogInfo, "szCameraID: [%s], szCameraName: [%s]",
            LogPrivacyMaskString(current.szCameraID, kMaskRuleDefault).c_str(),
            current.szCameraName);
  OXE_V_HANDLE handle = nullptr;
  const int32_t ret = OXE_V_Capture_Create_QEL(&handle, camera, 0);
  if (ret == 0) {
    // Stored on success alone, so a failed creation leaves the member unchanged.
    m_hCapture = handle;
  }
  return ret;
}

// Reports success without calling the engine while the other session still uses the handle. It
// does not clear m_hCapture; that is left to the callers, which do so after a success.
int32_t CRTCVideoCapture::DeleteCapture() {
  if (FindSameCaptureHandle() != 0) {
    return kRtcCaptureOk;
  }
  return OXE_V_Capture_Delete_QEL(m_hCapture.load());
}

uint32_t CRTCVideoCapture::FindSameCaptureHandle() const {
  const OXE_V_HANDLE handle = m_hCapture.load();
  RtcCurrentCameraInfo current;
  GetCurrentCameraInfo(&current);
  // Sharing exists for cameras alone, so without a handle or a current camera id there is nothing
  // to look for.
  if (handle == nullptr || current.szCameraID[0] == '\0') {
    return 0;
  }
  const CRTCVideoCapture* other =
      RtcCaptureSession()->FindOtherCapture(m_uiMediaId, const_cast<CRTCVideoCapture*>(this));
  return other != nullptr && other != this && other->GetHandle() == handle ? 1 : 0;
}

// Cleans up after a failed start by deleting the capture. The handle is forgotten if the deletion
// worked; otherwise it stays, so that a later CloseCapture can try again. The result is that of
// the start, not of the deletion.
int32_t CRTCVideoCapture::CallOxeCaptureStart() {
  const int32_t ret = OXE_V_Capture_Start_QEL(m_hCapture.load());
  if (ret == 0) {
    return kRtcCaptureOk;
  }
  MEDIA_LOG(kLogError, "err>OXE_V_Capture_Start:%d", ret);
  const int32_t del = DeleteCapture();
  if (del == 0) {
    m_hCapture = nullptr;
  } else {
    MEDIA_LOG(kLogError, "err>OXE_V_Capture_Delete:%d", del);
  }
  return ret;
}

int32_t CRTCVideoCapture::StartCapture() {
  const int32_t ret = CallOxeCaptureStart();
  // The engine feeds itself from a camera, and external frames come in through InputExternData, so
  // the picture is the one source that needs a thread.
  if (ret != 0 || m_eCaptureType != kRtcCaptureTypePicture) {
    return ret;
  }
  // Cleared before the thread exists: a flag left from the last stop would end the new thread at
  // its first test.
  m_bThreadStop = 0;
  if (QARN_PthreadCreate(&hCaptureThread, nullptr, RTCVActiveCapture, this) == 0) {
    // Says that there is a thread to join, not that it is still working: a thread that left early
    // because of a bad picture has to be joined too.
    m_bThreadRunning = true;
    MEDIA_LOG(kLogInfo, "pstMmv->hCaptureThread:0x%u",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&hCaptureThread)));
  } else {
    MEDIA_LOG(kLogError, "err>create RTCVActiveCapture failed");
  }
  return kRtcCaptureOk;
}

// For a camera the result is success even if the engine refused to stop, so DisableCapture goes on
// to close it. For the other types the engine's result is returned, after the thread has ended.
int32_t CRTCVideoCapture::StopCapture() {
  const OXE_V_HANDLE handle = m_hCapture.load();
  if (handle == nullptr) {
    MEDIA_LOG(kLogInfo, "Capture handle is null, don't need to stop");
    return kRtcCaptureOk;
  }
  const int32_t ret = OXE_V_Capture_Stop_QEL(handle);
  if (ret == 0) {
    MEDIA_LOG(kLogInfo, "OXE_V_Capture_Stop ok");
  } else {
    MEDIA_LOG(kLogError, "err>OXE_V_Capture_Stop: handle(%u) ret(%d)",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)), ret);
  }
  if (m_eCaptureType == kRtcCaptureTypeCamera) {
    return kRtcCaptureOk;
  }
  // The picture thread pushes into the handle: it ends before the handle goes.
  m_bThreadStop = 1;
  if (m_bThreadRunning) {
    // The thread tests the flag once a pass, so this can wait about one frame interval: 33 ms by
    // default, 1000 ms for a picture at 1 fps.
    QARN_PthreadJoin(hCaptureThread);
    m_bThreadRunning = false;
  }
  return ret;
}

int32_t CRTCVideoCapture::CloseCapture() {
  const OXE_V_HANDLE handle = m_hCapture.load();
  if (handle == nullptr) {
    MEDIA_LOG(kLogInfo, "Capture handle is null, don't need to close");
    return kRtcCaptureOk;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Capture_Delete &m_hCapture:(%u), m_hCapture:(%u)",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&m_hCapture)),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
  // A picture thread still running (a failed stop) must not outlive the handle.
  if (m_bThreadRunning) {
    m_bThreadStop = 1;
    QARN_PthreadJoin(hCaptureThread);
    m_bThreadRunning = false;
  }
  // Comes before the camera record is cleared. Without the camera id a shared handle would look
  // unshared and would be deleted under the other session.
  const int32_t ret = DeleteCapture();
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Capture_Delete:ret(%d)", ret);
    // The handle is kept when the engine refuses the deletion, so a later close still has
    // something to delete. The caller sees success either way.
    return kRtcCaptureOk;
  }
  ClearCurrentCamera();
  m_stCurrentCap = {};
  m_hCapture = nullptr;
  return kRtcCaptureOk;
}

int32_t CRTCVideoCapture::DisableCapture() {
  // The capture's hooks into its owner end before the owner may go, also
  // while the engine is being torn down.
  RtcEngineChannelEnd ending;
  MEDIA_LOG(kLogInfo, "Enter");
  m_bSetStart = 0;
  const OXE_V_HANDLE handle = m_hCapture.load();
  // Both are needed: a capture that was not started, or whose handle has gone, has nothing to undo
  // here.
  if (handle == nullptr || m_bCaptureStarted == 0) {
    MEDIA_LOG(
        kLogInfo,
        "Capture is not enabled, don't need to disable.(m_hCapture<%u>, m_bCaptureStarted<%d>)",
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)),
        static_cast<int32_t>(m_bCaptureStarted.load()));
    return kRtcCaptureOk;
  }
  if (FindSameCaptureHandle() != 0) {
    if (m_pfnCaptureOutput != nullptr) {
      // The callback stays on the shared handle, but with user 0 in place of this session's value.
      // The other session's registration follows below.
      RegisterCaptureOutputCallback(0, m_pfnCaptureOutput);
    }
    if (m_pfnRenderOutput != nullptr) {
      RegisterCaptureRenderOutputCallback(0, m_pfnRenderOutput);
    }
    MEDIA_LOG(kLogInfo,
              "There is another capture use the same handle, need to register another callback");
    CRTCVideoCapture* other =
        RtcCaptureSession()->FindOtherCapture(m_uiMediaId, const_cast<CRTCVideoCapture*>(this));
    if (other == nullptr) {
      MEDIA_LOG(kLogInfo, "pCapture is null.");
    } else if (other->IsCaptureStarted() != 0 && other->GetCaptureType() == kRtcCaptureTypeCamera) {
      // The hooks sit on the shared handle, and this session's values were there last. The other
      // session's own callbacks and user value are set again so that it goes on receiving frames.
      if (other->m_pfnCaptureOutput != nullptr) {
        other->RegisterCaptureOutputCallback(other->m_ulUserId, other->m_pfnCaptureOutput);
      }
      if (other->m_pfnRenderOutput != nullptr) {
        other->RegisterCaptureRenderOutputCallback(other->m_ulUserId, other->m_pfnRenderOutput);
      }
    } else {
      MEDIA_LOG(kLogInfo, "pCapture CaptureStarted is %d, CaptureType is %d.",
                static_cast<int32_t>(other->IsCaptureStarted()),
                static_cast<int32_t>(other->GetCaptureType()));
    }
    // The engine capture keeps running for the other session.
  } else {
    // The first-frame message is taken off before the stop, while the handle is still valid.
    OxeVideoEngine()->Engine_SetMsgCallback(m_uiMediaId, OXE_V_MSG_CAMERA_FIRSTFRAME, handle,
                                            nullptr);
    const int32_t ret = StopCapture();
    if (ret != 0) {
      MEDIA_LOG(kLogError, "StopCapture failed.");
      // Leaves the handle and the started flag as they are, so that the call can be repeated.
      return ret;
    }
    if (m_pfnCaptureOutput != nullptr) {
      // Done between stop and close, since the engine needs the handle to find the hooks.
      RegisterCaptureOutputCallback(m_ulUserId, nullptr);
    }
    if (m_pfnRenderOutput != nullptr) {
      RegisterCaptureRenderOutputCallback(m_ulUserId, nullptr);
    }
  }
  // A shared handle is only forgotten: DeleteCapture leaves it to the other.
  CloseCapture();
  m_bCaptureStarted = 0;
  MEDIA_LOG(kLogInfo, "Leave");
  return kRtcCaptureOk;
}

// Reports one result for one request: m_bNeedCallBack is cleared at the end even if the event was
// not delivered, so a late result is dropped and not saved for the next open.
void CRTCVideoCapture::CallBackErrorCode(int32_t code) {
  MEDIA_LOG(kLogInfo, "m_bNeedCallBack: %u, errorCode: %d", m_bNeedCallBack, code);
  if (m_bNeedCallBack == 0) {
    return;
  }
  // Four 32-bit words in the order the event's receiver reads them: 0, the camera id, the code and
  // the session id. Changing the order changes the event.
  const uint32_t record[4] = {0, m_uiCameraCRCId, static_cast<uint32_t>(code), m_uiMediaId.load()};
  // The result of an open the application closed again meanwhile is not
  // its news any more.
  if (Delivers()) {
    RtcCaptureSession()->VideoEvent(m_uiMediaId, kRtcEventCaptureResult, record, sizeof(record));
  }
  m_bNeedCallBack = 0;
}

// Belongs between a successful open and CloseCapture, for outside that span there is no handle to
// connect.
int32_t CRTCVideoCapture::ConnectEncoder(OXE_V_HANDLE encoder) {
  const OXE_V_HANDLE handle = m_hCapture.load();
  if (handle == nullptr || encoder == nullptr) {
    MEDIA_LOG(kLogError, "m_hCapture(%u)or hEncChannel(%u) is null.",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(encoder)));
  }
  const int32_t ret = OxeVideoEngine()->Capture_Connect(handle, encoder);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Capture_Connect(capture<%u>,encoder<%u>):ret(%d)",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(encoder)), ret);
  }
  return ret;
}

// Has to come before CloseCapture: the handle is read from the member at the time of the call, and
// closing clears it.
int32_t CRTCVideoCapture::DisconnectEncoder(OXE_V_HANDLE encoder) {
  const OXE_V_HANDLE handle = m_hCapture.load();
  if (handle == nullptr || encoder == nullptr) {
    MEDIA_LOG(kLogError, "m_hCapture(%u)or hEncChannel(%u) is null.",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(encoder)));
  }
  const int32_t ret = OxeVideoEngine()->Capture_Disconnect(handle, encoder);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Capture_Connect(capture<%u>,encoder<%u>):ret(%d)",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(encoder)), ret);
  }
  return ret;
}

// ---- camera modes ----

uint32_t CRTCVideoCapture::GetCameraCapability(RtcCaptureCapability* mode) {
  MEDIA_LOG(kLogInfo, "[input]ID:%u,%u x %u @ %ufps", m_uiCameraCRCId, m_stWanted.uiWidth,
            m_stWanted.uiHeight, m_stWanted.uiFrameRate);
  // Raised in the member itself, so a wanted rate of 0 becomes 5 for the search, for
  // AdjustChosenMode and for a later GetCurrentCaptureCapability.
  if (m_stWanted.uiFrameRate < rtc_video_capture::kMinWantedFps) {
    m_stWanted.uiFrameRate = rtc_video_capture::kMinWantedFps;
  }
  RtcCameraEntry entry;
  if (!GetDeviceInfoById(m_uiCameraCRCId, &entry)) {
    MEDIA_LOG(kLogError, "err>GetDeviceInfoById :ret(%d) m_uiCameraCRCId(%u)", -1, m_uiCameraCRCId);
    return 0;
  }
  OXE_V_CAMERA_INFO camera;
  rtc_video_capture::FillEngineCamera(entry, &camera);
  uint32_t count = 0;
  const int32_t ret = OxeVideoEngine()->Engine_GetCapabilityCount(&camera, &count);
  if (ret != 0 || count == 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Engine_GetCapabilityCount:ret(%d)", ret);
    // Resets what an earlier search may have left, so OpenCameraCapture reports a missing mode and
    // not modes out of range.
    m_bAllOutOfRange = 0;
    return 0;
  }
  if (count > rtc_video_capture::kMaxCapabilityCount) {
    MEDIA_LOG(kLogError, "err>camera caps num change:%d to %d", static_cast<int32_t>(count),
              static_cast<int32_t>(rtc_video_capture::kMaxCapabilityCount));
    // A longer list is cut and not refused; modes after the first 300 are not looked at.
    count = rtc_video_capture::kMaxCapabilityCount;
  }
  const int32_t index = FindBestCaptureIndex(&camera, count);
  if (index < 0) {
    MEDIA_LOG(kLogError, "err to find capability from capability list");
    return 0;
  }
  OXE_V_CAPABILITY cap = {};
  // The search returns an index alone, so the chosen mode is read from the engine a second time.
  const int32_t enumRet =
      OxeVideoEngine()->Engine_EnumCapability(&camera, static_cast<uint32_t>(index), &cap);
  if (enumRet != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Engine_EnumCapability:ret(%d)", enumRet);
  }
  mode->uiWidth = cap.uiWidth;
  mode->uiHeight = cap.uiHeight;
  mode->uiFrameRate = cap.uiFrameRate > rtc_video_capture::kMaxChosenFps
                          ? rtc_video_capture::kMaxChosenFps
                          : cap.uiFrameRate;
  mode->uiVideoType = cap.eRawType;
  MEDIA_LOG(kLogInfo, "[output]%u x %u @ %ufps, type:%u", mode->uiWidth, mode->uiHeight,
            mode->uiFrameRate, mode->uiVideoType);
  return 1;
}

// Sorts the usable modes into eight classes and returns the best mode of the first class that has
// one. In pairs, same aspect ratio before other: large enough and fast enough; large enough and as
// fast as the engine can use; too small but fast enough; the rest. Large modes compete for the
// smallest area, the others for the largest.
int32_t CRTCVideoCapture::FindBestCaptureIndex(OXE_V_CAMERA_INFO* camera, uint32_t count) {
  const uint32_t W = m_stWanted.uiWidth;
  const uint32_t H = m_stWanted.uiHeight;
  const uint32_t F = m_stWanted.uiFrameRate;
  // When the wanted rate is within the engine's limit this equals F, and the second pair of
  // classes stays empty.
  const uint32_t lowF = F < kRtcCaptureEngineMaxFps ? F : kRtcCaptureEngineMaxFps;
  rtc_video_capture::ModeClass classes[8];
  uint32_t outOfRange = 0;
  for (uint32_t i = 0; i < count; ++i) {
    OXE_V_CAPABILITY cap = {};
    const int32_t ret = OxeVideoEngine()->Engine_EnumCapability(camera, i, &cap);
    // Modes of 4 fps or less are passed over like unreadable ones and do not count as out of
    // range.
    if (ret != 0 || cap.uiFrameRate <= 4) {
      MEDIA_LOG(kLogError, "err>OXE_V_Engine_EnumCapability:ret(%d)", ret);
      continue;
    }
    const uint32_t w = cap.uiWidth;
    const uint32_t h = cap.uiHeight;
    uint32_t f = cap.uiFrameRate;
    MEDIA_LOG(kLogInfo, "%dx%d @ %dfps,codec type:%d", static_cast<int32_t>(w),
              static_cast<int32_t>(h), static_cast<int32_t>(f), static_cast<int32_t>(cap.eRawType));
    if (w < kRtcCaptureMinSide || w > kRtcCaptureMaxWidth || h < kRtcCaptureMinSide ||
        h > kRtcCaptureMaxHeight) {
      MEDIA_LOG(kLogError, "err>wrong params");
      ++outOfRange;
      continue;
    }
    // Rates above 60 are treated as equal, so between such modes area and list order decide.
    if (f > rtc_video_capture::kMaxModeFps) {
      f = rtc_video_capture::kMaxModeFps;
    }
    // Square modes are left out, also without counting as out of range.
    if (w == h) {
      continue;
    }
    // Compares w/h with W/H by cross-multiplying, which needs no division and loses nothing to
    // rounding: for 1280 x 720 wanted and 1920 x 1080 offered both products are 1,382,400.
    const bool sameAspect = W * h == H * w;  // 32-bit products, as the limits keep them small
    const uint32_t area = w * h;
    const bool large = w >= W && h >= H;
    const uint32_t other = sameAspect ? 0 : 1;
    // Wanted 1280 x 720 at 15, offered 640 x 480, 1280 x 720 and 1920 x 1080, each at 30: the
    // first is too small and goes to class 5, the other two to class 0, where the smaller area
    // wins. The answer is index 1.
    if (large && f >= F) {
      rtc_video_capture::OfferMode(&classes[0 + other], static_cast<int32_t>(i), area, f, true,
                                   true);
    } else if (large && f >= lowF) {
      rtc_video_capture::OfferMode(&classes[2 + other], static_cast<int32_t>(i), area, f, true,
                                   false);
    } else if (!large && f >= F) {
      rtc_video_capture::OfferMode(&classes[4 + other], static_cast<int32_t>(i), area, f, false,
                                   true);
    } else {
      rtc_video_capture::OfferMode(&classes[6 + other], static_cast<int32_t>(i), area, f, false,
                                   false);
    }
  }
  MEDIA_LOG(kLogInfo, "captureCapabilityOutRangeNum: %d, uiCapabilityNum:%u",
            static_cast<int32_t>(outOfRange), count);
  // True if each enumerated mode failed the size limits. Two modes out of range and one square
  // mode give 0, and the error is then a missing mode.
  m_bAllOutOfRange = outOfRange == count ? 1 : 0;
  // Class order outweighs size and rate: a poor fit in class 0 still beats a good one in class 1.
  for (uint32_t c = 0; c < 8; ++c) {
    if (classes[c].index >= 0) {
      MEDIA_LOG(kLogInfo, "found capability from OXE, index class:%u", c);
      return classes[c].index;
    }
  }
  return -1;
}

int32_t CRTCVideoCapture::UpdateCapture() {
  // Not an error: the wanted mode is stored already, and the next open will use it.
  if (m_bCaptureStarted == 0) {
    MEDIA_LOG(kLogInfo, "Capture has not been started.");
    return kRtcCaptureOk;
  }
  const int32_t ret = UpdateCameraCapture();
  MEDIA_LOG(kLogInfo, ret == 0 ? "UpdateCapture success." : "UpdateCapture failed.");
  return ret;
}

int32_t CRTCVideoCapture::UpdateCameraCapture() {
  // Cleared first, so a failed search leaves no mode that is no longer valid. The handle is kept
  // throughout, and with it the hooks set on it.
  m_stCurrentCap = {};
  RtcCaptureCapability mode = {};
  if (GetCameraCapability(&mode) == 0) {
    return kRtcCaptureErr;
  }
  AdjustChosenMode(&mode);
  m_stCurrentCap = mode;
  const int32_t ret = SetCaptureParam(&mode, 1);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>CaptureSetParams:ret(%d)", ret);
  }
  return ret;
}

void CRTCVideoCapture::SetCameraAngle(OXE_V_CAPTURE_PARAMS* params) const {
  if (m_eCaptureType != kRtcCaptureTypeCamera) {
    params->eRotationType = 0;
    return;
  }
  const uint8_t rotation = m_iRotation.load();
  // Values 0 to 3 count quarter turns, so 3 becomes 270. Larger values are taken as an angle
  // already and passed on unchanged.
  if (rotation > 3) {
    MEDIA_LOG(kLogInfo, "UC use camera orient nego result");
    params->eRotationType = rotation;
  } else {
    params->eRotationType = static_cast<uint32_t>(rotation) * 90u;
  }
}

// Sends size, rate, rotation and processing switches to the engine for the current handle.
// `restart` and the old parameters decide nothing but log lines: the new parameters are set on the
// running capture either way. Failing to set them is an error, failing to set the extra ones after
// them is just logged.
int32_t CRTCVideoCapture::SetCaptureParam(const RtcCaptureCapability* mode, uint32_t restart) {
  OXE_V_CAPTURE_PARAMS params = {};
  params.uiWidth = rtc_video_capture::Clamp(mode->uiWidth, kRtcCaptureMinSide, kRtcCaptureMaxWidth);
  params.uiHeight =
      rtc_video_capture::Clamp(mode->uiHeight, kRtcCaptureMinSide, kRtcCaptureMaxHeight);
  // The smallest of three rates wins: the mode's, the application's maximum and, below, the
  // engine's limit.
  params.uiFrameRate = mode->uiFrameRate < m_uiMaxFrameRate ? mode->uiFrameRate : m_uiMaxFrameRate;
  MEDIA_LOG(kLogInfo, "ios capture framerate(%ufps) limit to 15fps!", params.uiFrameRate);
  if (params.uiFrameRate > kRtcCaptureEngineMaxFps) {
    params.uiFrameRate = kRtcCaptureEngineMaxFps;
  }
  // With null no switch changes; the stored ones are sent again, which brings in switches set
  // before the handle existed.
  SetProcessInfo(static_cast<const MEDIA_VIDEO_PROCESS_SWITCH_INFO*>(nullptr));
  SetCameraAngle(&params);
  OXE_V_CAPTURE_PARAMS old = {};
  int32_t ret = OxeVideoEngine()->Capture_GetParams(m_hCapture.load(), &old);
  // A new capture has no parameters yet, so that code is expected and not logged as an error.
  if (ret != 0 && ret != kOxeCaptureParamsNotSet) {
    MEDIA_LOG(kLogError, "err>OXE_V_Capture_GetParams:ret(%d)", ret);
  }
  MEDIA_LOG(kLogInfo, "old resolution is %ux%u@%ufps", old.uiWidth, old.uiHeight, old.uiFrameRate);
  if ((old.uiHeight < params.uiHeight || old.uiWidth < params.uiWidth ||
       old.uiFrameRate < params.uiFrameRate || restart != 0) &&
      m_bCaptureStarted != 0) {
    MEDIA_LOG(kLogInfo, "resolution change bigger! need restart");
    MEDIA_LOG(kLogInfo, "resolution change bigger! but not need restart for ios/oh");
  }
  MEDIA_LOG(kLogInfo, "Capture Rotation choose %d, Rotation:%d,iRet:%d",
            static_cast<int32_t>(params.eRotationType), m_iRotation.load(), ret);
  MEDIA_LOG(kLogInfo, "Capture Param is %ux%u @%ufps, CaptureSource %d", params.uiWidth,
            params.uiHeight, params.uiFrameRate, 0);
  ret = OXE_V_Capture_SetParams_QEL(m_hCapture.load(), &params);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Capture_SetParams:%d", ret);
    return ret;
  }
  OXE_V_CAPTURE_CHR_PARAMS chr = {};
  chr.uiCapOverTimeInterval = rtc_video_capture::kCapOverTimeInterval;
  ret = OxeVideoEngine()->Capture_SetChrParams(m_hCapture.load(), &chr);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Capture_SetChrParams:%d", ret);
  }
  return kRtcCaptureOk;
}

int32_t CRTCVideoCapture::SetCaptureRotation(uint32_t rotation) {
  if (rotation == m_iRotation) {
    return kRtcCaptureOk;
  }
  OXE_V_CAPTURE_PARAMS params = {};
  // The present parameters are read, changed in one field and written back, so that size and rate
  // survive the rotation change.
  int32_t ret = OxeVideoEngine()->Capture_GetParams(m_hCapture.load(), &params);
  if (ret != 0 && ret != kOxeCaptureParamsNotSet) {
    MEDIA_LOG(kLogError, "err>OXE_V_Capture_GetParams:ret(%d)", ret);
    return ret;
  }
  if (rotation <= 3) {
    params.eRotationType = rotation * 90u;
  }
  ret = OXE_V_Capture_SetParams_QEL(m_hCapture.load(), &params);
  // Remembered after the engine has accepted it; a refused rotation is therefore tried again by
  // the next call.
  if (ret == 0) {
    m_iRotation = static_cast<uint8_t>(rotation);
  }
  return ret;
}

// ---- processing switches ----

int32_t CRTCVideoCapture::SetProcessInfo(const uint8_t* record, uint32_t length) {
  if (record == nullptr || length < sizeof(MEDIA_VIDEO_PROCESS_SWITCH_INFO)) {
    return kRtcCaptureErr;
  }
  // Copied into a proper structure, since the bytes may not be aligned for it. The last path byte
  // is then forced to zero because the path comes from outside and may lack its end.
  MEDIA_VIDEO_PROCESS_SWITCH_INFO info;
  memcpy(&info, record, sizeof(info));
  info.replaceImgPath[sizeof(info.replaceImgPath) - 1] = '\0';
  return SetProcessInfo(&info);
}

// Takes over the fields whose flag is set and leaves the others, then sends the full set of
// switches to the engine. A record with just the brighten flag keeps face beauty, background and
// denoise as they were. Null takes over nothing and just sends.
int32_t CRTCVideoCapture::SetProcessInfo(const MEDIA_VIDEO_PROCESS_SWITCH_INFO* info) {
  if (info != nullptr) {
    if ((info->uiFlags & kRtcProcessFaceBeauty) != 0) {
      bFaceBeauty = info->bFaceBeauty;
      MEDIA_LOG(kLogInfo, "SetProcessInfo bFaceBeauty:%d", static_cast<int32_t>(bFaceBeauty));
    }
    if ((info->uiFlags & kRtcProcessBackground) != 0) {
      enMode = info->enMode;
      strncpy_s(replaceImgPath, sizeof(replaceImgPath), info->replaceImgPath,
                strnlen(info->replaceImgPath, sizeof(info->replaceImgPath) - 1));
      DoLog("qel_background_process", kLogInfo, kLogModeRaw, __FUNCTION__, __FILE__, __LINE__,
            "SetProcessInfo stBackgroundProcess enMode:%d replaceImgPath:%s",
            static_cast<int32_t>(enMode),
            LogPrivacyMaskString(replaceImgPath, kMaskRuleDefault).c_str());
    }
    if ((info->uiFlags & kRtcProcessBrighten) != 0) {
      m_bBrighten = info->bBrighten;
      MEDIA_LOG(kLogInfo, "SetProcessInfo m_bBrighten:%d", static_cast<int32_t>(m_bBrighten));
    }
    if ((info->uiFlags & kRtcProcessDenoise) != 0) {
      m_bMultFrameDenoise = info->bMultFrameDenoise;
      MEDIA_LOG(kLogInfo, "SetProcessInfo m_bMultFrameDenoise:%d",
                static_cast<int32_t>(m_bMultFrameDenoise));
    }
  }
  const OXE_V_HANDLE handle = m_hCapture.load();
  // Success, because the switches are stored and SetCaptureParam sends them once a camera is open.
  if (handle == nullptr) {
    MEDIA_LOG(kLogInfo, "SetProcessInfo m_hCapture = null");
    return kRtcCaptureOk;
  }
  OXE_V_CAPTURE_PROCESS_PARAMS params = {};
  params.bMultFrameDenoise = static_cast<int32_t>(m_bMultFrameDenoise);
  params.bFaceBeauty = static_cast<int32_t>(bFaceBeauty);
  params.fBuffingLevel = 0.5f;
  params.fComplexionAlpha = 0.5f;
  params.bBrighten = static_cast<int32_t>(m_bBrighten);
  // A picture gets no background processing. The member keeps the chosen mode, so it applies again
  // when a camera is back.
  params.eBackgroundMode =
      m_eCaptureType == kRtcCaptureTypePicture ? 0 : static_cast<int32_t>(enMode);
  strncpy_s(params.szBRImgDirectory, sizeof(params.szBRImgDirectory), replaceImgPath,
            strnlen(replaceImgPath, sizeof(replaceImgPath) - 1));
  const int32_t ret = OxeVideoEngine()->Capture_SetProcessParams(handle, &params);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Capture_SetProcessParams:%d", ret);
    return kRtcCaptureErr;
  }
  return kRtcCaptureOk;
}

// ---- external frames ----

int32_t CRTCVideoCapture::InputExternData(const OXE_V_EXTERNAL_FRAME* frame) {
  // External frames are taken while a capture of that type runs; otherwise they are refused, not
  // queued.
  if (frame == nullptr || m_bCaptureStarted == 0 || m_eCaptureType != kRtcCaptureTypeExternal) {
    MEDIA_LOG(kLogError, "InputExternData failed, capture is not started");
    return kRtcCaptureErr;
  }
  // Starts from zero and takes five fields, so whatever else the application's record holds does
  // not reach the engine. The pixels are not copied here, just their address.
  OXE_V_EXTERNAL_FRAME input = {};
  input.eVideoFormat = frame->eVideoFormat;
  input.uiWidth = frame->uiWidth;
  input.uiHeight = frame->uiHeight;
  input.pData = frame->pData;
  input.uiDataLen = frame->uiDataLen;
  const uint8_t rotation = m_iRotation;
  if (input.eVideoFormat != kRtcVideoTypeNoRotation && rotation <= 3) {
    // The application's frame says nothing of its orientation: the capture's
    // own quarter-turn rotation applies. A negotiated orientation in degrees
    // (above 3) is left as the engine has it.
    SetCaptureRotation(rotation);
  }
  const int32_t ret = OxeVideoEngine()->Capture_InputData(m_hCapture.load(), &input);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "OXE_V_Capture_InputData failed, ret = %d", ret);
  }
  return ret;
}

// ---- the picture thread ----

void* CRTCVideoCapture::RTCVActiveCapture(void* arg) {
  // The argument is the capture itself, which has to live until the thread is joined.
  CRTCVideoCapture* self = static_cast<CRTCVideoCapture*>(arg);
  MEDIA_LOG(kLogInfo, "RTCVActiveCapture enter");
  QARN_PthreadSetName("RTCVActiveCapture");
  // Read once, so that the buffer is prepared for one type even if the member changes meanwhile.
  const uint32_t type = self->m_eCaptureType;
  switch (type) {
    case kRtcCaptureTypeCamera:
      MEDIA_LOG(kLogInfo, "capture type:camera");
      MEDIA_LOG(kLogError, "err>wrong capture type:%d", static_cast<int32_t>(type));
      return nullptr;
    case kRtcCaptureTypePicture:
      MEDIA_LOG(kLogInfo, "capture type:picture");
      break;
    case kRtcCaptureTypeExternal:
      MEDIA_LOG(kLogInfo, "capture type:extern");
      break;
    default:
      MEDIA_LOG(kLogInfo, "capture type:unknown");
      break;
  }
  OXE_V_EXTERNAL_FRAME frame = {};
  if (type == kRtcCaptureTypePicture) {
    RtcBmpInfo info = {};
    // The first of two reads: without a buffer it just finds out the size. If it fails, `info`
    // keeps its zeros and the default size is used.
    if (VideoBmpReader(self->m_szPicturePath, nullptr, 0, &info) != 0) {
      MEDIA_LOG(kLogError, "err>VideoBmpReader err, use default frame");
      frame.eVideoFormat = kRtcVideoTypeRgb24;
      frame.uiWidth = rtc_video_capture::kBlackWidth;
      frame.uiHeight = rtc_video_capture::kBlackHeight;
    } else {
      // Both sides must be multiples of 16: 1280 x 720 passes, as 720 is 45 times 16, while 1920 x
      // 1080 fails, as 1080 leaves 8. Such a picture ends the thread and does not fall back to the
      // default frame.
      if (info.width < kRtcCaptureMinSide || info.width > kRtcCaptureMaxWidth ||
          info.width % 16 != 0 || info.height < kRtcCaptureMinSide ||
          info.height > kRtcCaptureMaxHeight || info.height % 16 != 0) {
        MEDIA_LOG(kLogError, "err>bmp width or height error:%dx%d",
                  static_cast<int32_t>(info.width), static_cast<int32_t>(info.height));
        return nullptr;
      }
      frame.eVideoFormat = kRtcVideoTypeRgb24;
      frame.uiWidth = info.width;
      frame.uiHeight = info.height;
    }
    frame.uiDataLen = frame.uiWidth * frame.uiHeight * 3;
    MEDIA_LOG(kLogInfo, "bmp type:%d,%dx%d", static_cast<int32_t>(frame.eVideoFormat),
              static_cast<int32_t>(frame.uiWidth), static_cast<int32_t>(frame.uiHeight));
    // The parentheses fill the buffer with zeros, which makes the default frame black.
    frame.pData = new (std::nothrow) uint8_t[frame.uiDataLen]();
    if (frame.pData == nullptr) {
      MEDIA_LOG(kLogError, "err>mediaNew bmp buffer err");
      return nullptr;
    }
    // A width of 0 means that the first read failed, so the black frame is kept and the file is
    // not tried again.
    if (info.width != 0 &&
        VideoBmpReader(self->m_szPicturePath, frame.pData, frame.uiDataLen, &info) != 0) {
      MEDIA_LOG(kLogError, "err>VideoBmpReader err");
      delete[] frame.pData;
      return nullptr;
    }
  }
  // Hands over the pixel buffer as well; CaptureData frees it when the loop ends.
  self->CaptureData(&frame);
  MEDIA_LOG(kLogInfo, "RTCVActiveCapture leave");
  return nullptr;
}

// Pushes the same frame until m_bThreadStop is set: in each pass at the start, later about once a
// second while the session is sending, or in each pass again when the forced image is on.
void CRTCVideoCapture::CaptureData(OXE_V_EXTERNAL_FRAME* frame) {
  uint32_t interval = rtc_video_capture::kDefaultFrameIntervalMs;
  if (m_eCaptureType == kRtcCaptureTypePicture && m_usPictureFrameRate != 0) {
    // 15 fps gives 66 ms. A rate above 1000 would give 0, which the next test raises to 1, since
    // the interval is also a divisor below.
    interval = 1000u / m_usPictureFrameRate;
    if (interval == 0) {
      interval = 1;
    }
  }
  // Passes in about one second: 30 for 33 ms. After the start phase the counter runs from 0 to
  // this value and begins again, so a frame goes out every 31 passes, or 1023 ms.
  const uint32_t passes = 1000u / interval;
  bool startPhase = true;
  uint32_t c = 0;
  uint32_t failures = 0;
  const RtcCaptureSessionOps* ops = RtcCaptureSession();
  while (m_bThreadStop.load() == 0) {
    // Asked anew in each pass, because streams may come and go while the thread runs. The handle
    // is read anew for the same reason.
    const int32_t upStreams = ops->GetVideoUpStreamCount(m_uiMediaId);
    const OXE_V_HANDLE handle = m_hCapture.load();
    if (handle != nullptr && (startPhase || (c == passes && upStreams > 0) ||
                              rtc_video_capture::g_forceImage.load() != 0)) {
      if (startPhase) {
        MEDIA_LOG(kLogInfo, "OXE_V_Capture_InputData begin");
      }
      const int32_t ret = OxeVideoEngine()->Capture_InputData(handle, frame);
      // A per-frame path: a refusing engine is logged every 100th time.
      if (ret != 0 && (failures++ % 100) == 0) {
        MEDIA_LOG(kLogError, "err>>OXE_V_Capture_InputData,ret(%d)", ret);
      }
    }
    // After the pass with c at 4 the counter restarts from 0, so the first slow push comes a full
    // cycle after the start phase.
    if (startPhase && c + 1 > rtc_video_capture::kStartPhaseFrames) {
      startPhase = false;
      c = 0;
    } else {
      ++c;
      if (c > passes) {
        c = 0;
      }
    }
    // The stop flag is tested after this wait and not during it.
    rtc_video_capture::g_passGate.await.load()(rtc_video_capture::g_passGate.user.load(), interval);
  }
  // Null for external frames, where the deletion does nothing.
  delete[] frame->pData;
  frame->pData = nullptr;
  MEDIA_LOG(kLogInfo, "[MEMORY]memory mediaDeleted");
}

// ---- camera enumeration and registry ----

int32_t CRTCVideoCapture::GetCameraCount(int32_t* count) {
  // A count other than 0 is answered from the cache without asking the engine.
  if (count == nullptr) {
    return kRtcCaptureErr;
  }
  int32_t ret = 0;
  uint32_t cached = rtc_video_capture::g_cameraCount.load();
  if (cached == 0) {
    ret = OXE_V_Engine_GetCameraCount_QEL(&cached);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "err>OXE_V_Engine_GetCameraCount:ret(%d)", ret);
      // A failure is stored as 0, which means unknown, so the next call asks again. `count` is
      // written in this case too, with 0.
      cached = 0;
    }
    rtc_video_capture::g_cameraCount = cached;
  }
  *count = static_cast<int32_t>(cached);
  MEDIA_LOG(kLogInfo, "GetCameraCount:%d", *count);
  return ret;
}

// Describes the camera at an index and, as a side effect, registers it, so calling this for an
// index is what makes its id usable for GetDeviceInfoById.
int32_t CRTCVideoCapture::GetCameraInfo(int32_t index, RtcCameraInfo* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "deviceInfo is null!");
    return kRtcCaptureErr;
  }
  OXE_V_CAMERA_INFO camera = {};
  int32_t ret = OXE_V_Engine_EnumCamera_QEL(static_cast<uint32_t>(index), &camera);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "OXE_V_Engine_EnumCamera fail! ret(%d)", ret);
    return kRtcCaptureErr;
  }
  // The engine's strings are closed by hand, since the length functions below rely on an end
  // within the field.
  camera.szCameraName[sizeof(camera.szCameraName) - 1] = '\0';
  camera.szCameraID[sizeof(camera.szCameraID) - 1] = '\0';
  strncpy_s(info->szCameraName, sizeof(info->szCameraName), camera.szCameraName,
            strnlen(camera.szCameraName, sizeof(info->szCameraName) - 1));
  strncpy_s(info->szCameraID, sizeof(info->szCameraID), camera.szCameraID,
            strnlen(camera.szCameraID, sizeof(info->szCameraID) - 1));
  // Computed from the copied string, the same one given to UpdateDeviceInfo, so the id returned
  // here is the key in the registry.
  info->uiCameraCRCId = RtcCameraCrcId(info->szCameraID);
  info->ucIndex = static_cast<uint8_t>(index);
  int32_t orientation = 0;
  // If this fails the call still succeeds, and the caller's record keeps the orientation it came
  // with.
  ret = OxeVideoEngine()->Engine_GetOrientation(&camera, &orientation);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Engine_GetOrientation:ret(%d)", ret);
  } else {
    info->uiOrientation = static_cast<uint32_t>(orientation);
  }
  UpdateDeviceInfo(info->szCameraID, info->szCameraName);
  MEDIA_LOG(kLogInfo, "index(%u)name(%s)ID(%u)cameraPosition(%d)connectType(%d)",
            static_cast<uint32_t>(info->ucIndex), info->szCameraName, info->uiCameraCRCId,
            static_cast<int32_t>(info->uiCameraPosition),
            static_cast<int32_t>(info->uiConnectType));
  return kRtcCaptureOk;
}

// Gives out a copy made under the lock, because an update or a clear may delete the entry right
// afterwards. With a null `out` it just tells whether the id is known.
bool CRTCVideoCapture::GetDeviceInfoById(uint32_t crcId, RtcCameraEntry* out) {
  CRTCAutoLock hold(&rtc_video_capture::g_registryLock);
  auto it = rtc_video_capture::Registry().find(crcId);
  if (it == rtc_video_capture::Registry().end()) {
    return false;
  }
  if (out != nullptr) {
    *out = *it->second;
  }
  return true;
}

void CRTCVideoCapture::UpdateDeviceInfo(const char* uniqueId, const char* name) {
  if (uniqueId == nullptr) {
    return;
  }
  const uint32_t crcId = RtcCameraCrcId(uniqueId);
  // Built in full before the lock is taken, so the lock covers just the exchange of the pointers.
  RtcCameraEntry* entry = new (std::nothrow) RtcCameraEntry();
  if (entry == nullptr) {
    MEDIA_LOG(kLogError, "UpdateDeviceInfo new info failed");
    return;
  }
  strncpy_s(entry->uniqueId, sizeof(entry->uniqueId), uniqueId,
            strnlen(uniqueId, sizeof(entry->uniqueId) - 1));
  if (name != nullptr) {
    strncpy_s(entry->name, sizeof(entry->name), name, strnlen(name, sizeof(entry->name) - 1));
  }
  {
    CRTCAutoLock hold(&rtc_video_capture::g_registryLock);
    // A new id makes an empty slot here, and deleting its null pointer does nothing; a known id
    // has its old entry freed and replaced.
    RtcCameraEntry*& slot = rtc_video_capture::Registry()[crcId];
    delete slot;
    slot = entry;
  }
  MEDIA_LOG(kLogInfo, "UpdateDeviceInfo uiDeviceCRCId: %u, deviceName: %s", crcId, entry->name);
}

void CRTCVideoCapture::ClearDeviceInfo() {
  CRTCAutoLock hold(&rtc_video_capture::g_registryLock);
  for (auto& item : rtc_video_capture::Registry()) {
    delete item.second;
  }
  rtc_video_capture::Registry().clear();
  MEDIA_LOG(kLogInfo, "ClearDeviceInfo success");
}

// Finds the first camera that counts as the inner one, in the engine's order. Without
// configuration it is one with "Internal" in its id; with the custom item set, the configured
// number decides.
int32_t CRTCVideoCapture::GetInnerCamera(uint32_t* index) {
  if (index == nullptr) {
    return kRtcCaptureErr;
  }
  int32_t count = 0;
  if (GetCameraCount(&count) != 0 || count <= 0) {
    return kRtcCaptureErr;
  }
  const int32_t custom =
      WujGetGlobalInt32CfgWithDefVal(rtc_video_capture::kCfgInnerCameraCustom, 0);
  char pattern[32] = {};
  if (custom != 0) {
    // The number 2 gives "camera 2". The pattern is in small letters because the id is lowered
    // before the comparison.
    snprintf(pattern, sizeof(pattern), "camera %d",
             WujGetGlobalInt32CfgWithDefVal(rtc_video_capture::kCfgInnerCameraNumber, 0));
  }
  OXE_V_CAMERA_INFO camera;
  for (int32_t i = 0; i < count; ++i) {
    memset_s(&camera, sizeof(camera), 0, sizeof(camera));
    // A camera that cannot be read is passed over, and the search goes on with the next.
    if (OXE_V_Engine_EnumCamera_QEL(static_cast<uint32_t>(i), &camera) != 0) {
      continue;
    }
    camera.szCameraID[sizeof(camera.szCameraID) - 1] = '\0';
    camera.szCameraName[sizeof(camera.szCameraName) - 1] = '\0';
    bool match = false;
    if (custom != 0) {
      char lower[sizeof(camera.szCameraID)];
      for (size_t k = 0; k < sizeof(lower); ++k) {
        const char ch = camera.szCameraID[k];
        lower[k] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        // Leaves after the terminator has been copied, so `lower` is a complete string. The end is
        // certain to be found, for the last byte of the id was set to zero above.
        if (ch == '\0') {
          break;
        }
      }
      match = strstr(lower, pattern) != nullptr;
      MEDIA_LOG(kLogInfo, "index(%u)name(%s)custom(%s)", static_cast<uint32_t>(i),
                camera.szCameraName, pattern);
    } else {
      match = strstr(camera.szCameraID, "Internal") != nullptr;
      MEDIA_LOG(kLogInfo, "index(%u)name(%s)", static_cast<uint32_t>(i), camera.szCameraName);
    }
    if (match) {
      *index = static_cast<uint32_t>(i);
      return kRtcCaptureOk;
    }
  }
  return kRtcCaptureErr;
}

// Answers 1 when the capture's camera is an inner one, either already or after switching
// m_uiCameraCRCId to the one found. On 0 the id is unchanged and OpenCapture shows the picture.
uint32_t CRTCVideoCapture::CheckAndSwitchInnerCamera() {
  RtcCameraEntry entry;
  if (GetDeviceInfoById(m_uiCameraCRCId, &entry) && strstr(entry.name, "Internal") != nullptr) {
    return 1;
  }
  uint32_t index = 0;
  RtcCameraInfo info = {};
  // The second call also registers the camera, so OpenCapture finds the new id in its lookup.
  if (GetInnerCamera(&index) == 0 && GetCameraInfo(static_cast<int32_t>(index), &info) == 0) {
    m_uiCameraCRCId = info.uiCameraCRCId;
    return 1;
  }
  MEDIA_LOG(kLogError, "Get default camera failed, index (%u) is invalid.", index);
  return 0;
}

// Finds the greatest height among the camera's modes, looking at no more than 1024 of them. The
// engine is asked for the number of cameras directly, not through the cache. The size limits of
// the mode search are not applied.
int32_t CRTCVideoCapture::GetMaxCapture(uint32_t cameraIndex, uint32_t* maxHeight) {
  if (maxHeight == nullptr) {
    return kRtcCaptureErr;
  }
  uint32_t count = 0;
  const int32_t ret = OXE_V_Engine_GetCameraCount_QEL(&count);
  if (ret != 0 || count == 0) {
    MEDIA_LOG(kLogError, "OXE_V_Engine_GetCameraCount fail! ret(%d)", ret);
    return kRtcCaptureErr;
  }
  if (cameraIndex >= count) {
    MEDIA_LOG(kLogError, "err>input param error, capture ID:%d", static_cast<int32_t>(cameraIndex));
    return kRtcCaptureErr;
  }
  OXE_V_CAMERA_INFO camera = {};
  if (OXE_V_Engine_EnumCamera_QEL(cameraIndex, &camera) != 0) {
    return kRtcCaptureErr;
  }
  uint32_t caps = 0;
  if (OxeVideoEngine()->Engine_GetCapabilityCount(&camera, &caps) != 0) {
    return kRtcCaptureErr;
  }
  if (caps > rtc_video_capture::kMaxCapsForMaxCapture) {
    MEDIA_LOG(kLogError, "err>camera caps num change:%d to %d", static_cast<int32_t>(caps),
              static_cast<int32_t>(rtc_video_capture::kMaxCapsForMaxCapture));
    caps = rtc_video_capture::kMaxCapsForMaxCapture;
  }
  uint32_t best = 0;
  for (uint32_t i = 0; i < caps; ++i) {
    OXE_V_CAPABILITY cap = {};
    // Modes that cannot be read are skipped; if none can be read the answer is 0, with success.
    if (OxeVideoEngine()->Engine_EnumCapability(&camera, i, &cap) == 0 && cap.uiHeight > best) {
      best = cap.uiHeight;
    }
  }
  *maxHeight = best;
  return kRtcCaptureOk;
}

void CRTCVideoCapture::EnableVideoMuteForceImage(uint32_t flag) {
  // Process-wide: with a value other than 0, the picture threads of all sessions push in each
  // pass, whether or not a stream is sending.
  rtc_video_capture::g_forceImage = flag;
  MEDIA_LOG(kLogInfo, "EnableVideoMuteForceImage enabled: %u", flag);
}

int32_t CRTCVideoCapture::GetCurrentCameraInfo(RtcCurrentCameraInfo* out) const {
  if (out == nullptr) {
    MEDIA_LOG(kLogError, "err>>GetCameraInfo failed, pstCameraInfo is null");
    return kRtcCaptureErr;
  }
  // Copied under the lock, so name and id belong to the same camera even while another thread
  // opens or closes one.
  std::lock_guard<std::mutex> hold(m_currentCameraLock);
  *out = m_stCurrentCameraInfo;
  return kRtcCaptureOk;
}

// Clears the cached count, the forced image and the registry. Operations or a pass gate set for a
// test stay in place and have their own way back, by passing null.
void CRTCVideoCapture::ResetProcessStateForTesting() {
  rtc_video_capture::g_cameraCount = 0;
  rtc_video_capture::g_forceImage = 0;
  ClearDeviceInfo();
}
