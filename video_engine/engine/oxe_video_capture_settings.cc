// Capture channel functions that configure a camera or read its figures:
// the preview view, what a camera that encodes by itself should produce,
// image processing (with the background picture directory checked before
// it reaches the capturer), the over-time report interval and the
// statistics.
#include <cstring>

#include "support/securec/securec.h"
#include "video_engine/engine/oxe_video_capture_internal.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/video_capture/video_capture.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capture_records.h"
#include "video_engine/video_engine/vie_capturer.h"

namespace oxe_engine {

// StatisticsBody copies the capturer's block over the caller's stChr with one memcpy, so the two
// layouts must stay in step. This catches a difference in size only; fields reordered within the
// same size would still compile and end up under the wrong names.
static_assert(sizeof(OXE_V_CAPTURE_CHR_BLOCK) == sizeof(ViECaptureStatistics),
              "the interface's capture statistics block is the capturer's");
// SetEncodeParams copies the resolution field by field. A word added to one side only fails here
// instead of being silently left out of that copy.
static_assert(sizeof(OXE_V_CAPTURE_ENCODE_RESOLUTION) == sizeof(CaptureEncodeResolution),
              "an encode resolution is six words on both sides");

namespace {

// Canonical background directories must leave room in the capturer's
// 512-byte path for the picture's file name.
constexpr size_t kCaptureBgPathLimit = 472;
// Wider than the 472-byte limit, so a directory that resolves to, say, 600 characters can still be
// held whole and then be turned down by the length check.
constexpr size_t kCaptureRealPathBuffer = 1024;
// Only these two background modes make the directory a requirement; with other modes its text is
// passed on without being resolved.
constexpr int32_t kCaptureBgPictureLow = 2;
constexpr int32_t kCaptureBgPictureHigh = 3;

// Compares with type 11 alone, so a channel of another type, such as the default external type 10,
// counts as no camera.
bool IsCamera(const OxeCaptureChannel& c) { return c.type == kOxeCaptureTypeCamera; }

// The interface's processing record into the capturer's (contrast and
// multi-frame denoise change places).
int32_t BuildProcessParams(const OXE_V_CAPTURE_PROCESS_PARAMS& p, CaptureProcessParams* out) {
  // The three leading switches go in by position, not by name: denoise, multi-frame denoise,
  // contrast. Keep the indexes when adding a switch.
  out->leading[0] = p.bDenoise;
  out->leading[1] = p.bMultFrameDenoise;
  out->leading[2] = p.bContrastEnhancement;
  out->faceBeauty = p.bFaceBeauty;
  out->buffingLevel = p.fBuffingLevel;
  out->complexionAlpha = p.fComplexionAlpha;
  out->brightening = p.bBrighten;
  out->backgroundMode = p.eBackgroundMode;
  out->abnormalDetect = p.bAbnormalDetect;
  out->qualityEvaluate = p.bQualityEvaluate;
  // For other modes the directory is not looked up on disk, so a missing or outdated one cannot
  // fail a call that only changes denoise or beauty.
  if (p.eBackgroundMode != kCaptureBgPictureLow && p.eBackgroundMode != kCaptureBgPictureHigh) {
    // Copied bounded: the caller's text need not be terminated.
    const size_t n = strnlen(p.szBRImgDirectory, sizeof(p.szBRImgDirectory) - 1);
    memcpy(out->backgroundFilePath, p.szBRImgDirectory, n);
    // n is at most one less than the source array's size, so the terminator fits as long as the
    // capturer's path array is no shorter than the caller's.
    out->backgroundFilePath[n] = '\0';
    return 0;
  }
  // Background pictures are read from this directory: it must resolve to an
  // existing canonical path that fits.
  char terminated[sizeof(p.szBRImgDirectory)];
  // OXE_RealPath takes a terminated string, so it gets a local copy. Text that fills the whole
  // array loses its last character to the terminator.
  const size_t n = strnlen(p.szBRImgDirectory, sizeof(terminated) - 1);
  memcpy(terminated, p.szBRImgDirectory, n);
  terminated[n] = '\0';
  char resolved[kCaptureRealPathBuffer] = {};
  // The length is measured only after the path has resolved. The + 1 counts the terminator: 471
  // characters make 472 and pass, 472 make 473 and are refused.
  if (OXE_RealPath(resolved, sizeof(resolved), terminated) != 0 ||
      strlen(resolved) + 1 > kCaptureBgPathLimit) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "stBackgroundProcess.szBRImgDirectory check failed");
    return OXE_V_ERR_BG_IMAGE_DIR;
  }
  // The resolved path is stored, not the caller's text, with its terminator included in the count.
  if (memcpy_s(out->backgroundFilePath, sizeof(out->backgroundFilePath), resolved,
               strlen(resolved) + 1) != 0) {
    OXEV_TRACE(kTraceTypeTrace, kTraceError, -1, "memcpy_s failed");
    return OXE_V_ERR_NO_MEMORY;
  }
  return 0;
}

// Runs with the capture lock held and the handle already checked. It fills the caller's record
// from three sources: the device's current configuration, the channel's stored parameters and the
// capturer's counters. The first three failure returns leave the record untouched; a failure of
// the last query comes after the sizes are written.
int32_t StatisticsBody(OXE_V_HANDLE handle, OxeCaptureChannel* c, OXE_V_CAPTURE_STATISTICS* out) {
  if (!IsCamera(*c)) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Capture channel(0x%p) not support GetChrStatistics with capture type(%d)!", handle,
               c->type);
    return OXE_V_ERR_BAD_HANDLE;
  }
  if (c->started == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Capture channel(0x%p)  is not start!", handle);
    return OXE_V_ERR_NOT_STARTED;
  }
  ViECaptureFormat current;
  if (OxeCapture()->CurrentDeviceCfgCap(c->capture_id, &current) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "CurrentDeviceCfgCap() failed!");
    return OxeLastError();
  }
  // Starts at 0, so that is the raw type reported if the conversion writes nothing.
  int32_t api_type = 0;
  OXE_Video_RawVideoTypeConversionFrom(current.rawType, &api_type);
  out->eRawType = api_type;
  // The plain width, height and frame rate are those stored on the channel; the uiCur pair below
  // is what the device is running with now, and the two may differ.
  out->uiWidth = c->params.uiWidth;
  out->uiHeight = c->params.uiHeight;
  out->uiFrameRate = c->params.uiFrameRate;
  out->uiCurWidth = static_cast<uint32_t>(current.width);
  out->uiCurHeight = static_cast<uint32_t>(current.height);
  ViECaptureStatistics block;
  if (OxeCapture()->GetChrCapStatistics(c->capture_id, &block) != 0) {
    // The sizes above stay filled in although the call fails; these counters are cleared so that
    // the caller does not read old values in them.
    out->stChr.usAvgProcessTimeMs = 0;
    out->stChr.usMaxProcessTimeMs = 0;
    memset(&out->stChr.uiCaptureFrameRate, 0, 16);
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "GetChrCapStatistics() failed!");
    return OxeLastError();
  }
  memcpy(&out->stChr, &block, sizeof(block));
  return OXE_V_OK;
}

}  // namespace

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" {

// A null view is refused before the frame is entered, so it is answered as a bad parameter even
// when the handle is bad too, and no lock is taken.
int32_t OXE_V_Capture_SetVideoPreview(OXE_V_HANDLE hCapHandle, void* pView) {
  if (pView == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pView is NULL, hCapHandle(%x)",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(hCapHandle)));
    return OXE_V_ERR_BAD_PARAM;
  }
  // The lambda captures by reference, which holds because WithCapture runs it before returning and
  // never stores it.
  return WithCapture("OXE_V_Capture_SetVideoPreview", hCapHandle, OxeHold::kExclusive,
                     [&](OxeCaptureChannel* c) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-40s0x%p", "*pView", pView);
    if (!IsCamera(*c)) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "eCaptureType (%d)!, hCapHandle(%d)", c->type,
                 static_cast<int>(reinterpret_cast<uintptr_t>(hCapHandle)));
      return OXE_V_ERR_BAD_HANDLE;
    }
    if (OxeCapture()->SetCapturePreview(c->capture_id, pView) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Capture handle(0x%p) SetCapturePreview failed!!",
                 hCapHandle);
      return OxeLastError();
    }
    return OXE_V_OK;
  });
}

int32_t OXE_V_Capture_SetEncodeParams(OXE_V_HANDLE hCapHandle,
                                      OXE_V_CAPTURE_ENCODE_PARAMS* pstCapEncodeParams) {
  if (pstCapEncodeParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstCapEncodeParams is NULL, hCapHandle(0x%p)",
               hCapHandle);
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithCapture("OXE_V_Capture_SetEncodeParams", hCapHandle, OxeHold::kExclusive,
                     [&](OxeCaptureChannel* c) {
    const OXE_V_CAPTURE_ENCODE_PARAMS& p = *pstCapEncodeParams;
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%d\r\n%-37s%d", "eCaptureEncodeType",
               p.eCaptureEncodeType, "eCaptureCapabilityType", p.eCaptureCapabilityType);
    CaptureEncodeParams params;
    // All four entries are copied as given, with no range check here; entries the caller left at
    // zero go through as zeros.
    for (uint32_t i = 0; i < 4; ++i) {
      const OXE_V_CAPTURE_ENCODE_RESOLUTION& r = p.stEncodeResolution[i];
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1,
                 "stEncodeResolution[%u]:  resolution[%u*%u] framerate[%u~%u] bitRate[%u]", i,
                 r.uiWidth, r.uiHeight, r.uiMinFrameRate, r.uiMaxFrameRate, r.uiBitRate);
      params.resolutions[i].width = r.uiWidth;
      params.resolutions[i].height = r.uiHeight;
      params.resolutions[i].minFrameRate = r.uiMinFrameRate;
      params.resolutions[i].maxFrameRate = r.uiMaxFrameRate;
      params.resolutions[i].bitRate = r.uiBitRate;
      params.resolutions[i].reserved = r.uiReserved;
    }
    params.encodeType = p.eCaptureEncodeType;
    params.capabilityType = p.eCaptureCapabilityType;
    // Tested only after the request has been traced, so a call on an external channel still shows
    // in the log although nothing reaches the capturer.
    if (!IsCamera(*c)) return OXE_V_OK;
    if (OxeCapture()->SetCaptureEncodeParams(c->capture_id, params) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Capture handle(0x%p) SetParams failed!!",
                 hCapHandle);
      return OxeLastError();
    }
    return OXE_V_OK;
  });
}

int32_t OXE_V_Capture_SetProcessParams(OXE_V_HANDLE hCapHandle,
                                       OXE_V_CAPTURE_PROCESS_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstParams is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithCapture("OXE_V_Capture_SetProcessParams", hCapHandle, OxeHold::kExclusive,
                     [&](OxeCaptureChannel* c) {
    const OXE_V_CAPTURE_PROCESS_PARAMS& p = *pstParams;
    // The directory is logged as an address and not as text, since it need not be terminated.
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1,
               "%-37s%d\r\n%-37s%d\r\n%-37s%d\r\n%-37s%d\r\n%-37s%d\r\n%-37s%d\r\n%-37s0x%08llx"
               "\r\n%-37s%d\r\n%-37s%d",
               "bDenoise", p.bDenoise, "bContrastEnhancement", p.bContrastEnhancement,
               "bMultFrameDenoise", p.bMultFrameDenoise, "bFaceBeauty", p.bFaceBeauty,
               "bBrighten", p.bBrighten, "eBackgroundMode", p.eBackgroundMode, "szBRImgDirectory",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p.szBRImgDirectory)),
               "bAbnormalDetect", p.bAbnormalDetect, "bQualityEvaluate", p.bQualityEvaluate);
    CaptureProcessParams params;
    // Built completely before the capturer is called: a refused directory returns here and none of
    // the other switches in the request take effect. The path lookup runs with the capture lock
    // held exclusively.
    const int32_t built = BuildProcessParams(p, &params);
    if (built != 0) return built;
    // There is no camera test in this function; the capture interface decides for a channel of
    // either type.
    if (OxeCapture()->SetCaptureProcessParams(c->capture_id, params) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Capture handle(0x%p) SetParams failed!!",
                 hCapHandle);
      return OxeLastError();
    }
    return OXE_V_OK;
  });
}

// Does by hand what WithCapture does for the setters, because its trace lines depend on a switch.
// It holds the capture lock shared, as it changes nothing on the channel.
int32_t OXE_V_Capture_GetChrStatistics(OXE_V_HANDLE hCapHandle,
                                       OXE_V_CAPTURE_STATISTICS* pstCapStatistics) {
  static const char* const kName = "OXE_V_Capture_GetChrStatistics";
  if (pstCapStatistics == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstState is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  // Read every second: traced only while the statistics log is on.
  const bool traced = OxeAutoTestLog();
  if (traced) Trace::TraceStatFxnIn(kName);
  if (!OxeEngineInitialized()) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE Video Engine is not inited!");
    return OXE_V_ERR_NOT_INITED;
  }
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kCapture, OxeHold::kShared);
    result = scope.result();
    if (result == 0 && traced) {
      Trace::TraceStatIn(1, "%-32s0x%p\r\n        %-32s0x%08llx", "hCapHandle", hCapHandle,
                         "pstCapStatistics",
                         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pstCapStatistics)));
    }
    // The handle must be found in the table before StatisticsBody dereferences it, and both happen
    // under one hold of the lock so that the record cannot be taken out in between.
    if (result == 0) result = FindCapbDeletedInVideoEngine(hCapHandle);
    if (result == 0) result = StatisticsBody(hCapHandle, Cap(hCapHandle), pstCapStatistics);
  }
  // The exit line is written only on success; a failed read leaves an entry line without one.
  if (traced && result == 0) Trace::TraceStatFxnOut(kName);
  return result;
}

int32_t OXE_V_Capture_SetChrParams(OXE_V_HANDLE hCapHandle, OXE_V_CAPTURE_CHR_PARAMS* pstCapParams) {
  if (pstCapParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstCapParams is NULL, hCapHandle(0x%p)", hCapHandle);
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithCapture("OXE_V_Capture_SetChrParams", hCapHandle, OxeHold::kExclusive,
                     [&](OxeCaptureChannel* c) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "uiCapOverTimeInterval",
               pstCapParams->uiCapOverTimeInterval);
    if (!IsCamera(*c)) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "eCaptureType (%d) is not support!, hCapHandle(0x%p)",
                 c->type, hCapHandle);
      return OXE_V_ERR_BAD_HANDLE;
    }
    // Despite its name, this call sets the report interval. The value is passed on unchecked, zero
    // included.
    if (OxeCapture()->SetChrCapStatistics(c->capture_id, pstCapParams->uiCapOverTimeInterval) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "SetChrCapStatistics failed!");
      return OxeLastError();
    }
    return OXE_V_OK;
  });
}

}  // extern "C"
