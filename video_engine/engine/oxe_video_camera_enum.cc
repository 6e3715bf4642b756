// Camera enumeration of the flat interface: how many cameras, each one's
// description (what OXE_V_Capture_Create takes to open it), its capture
// modes and its orientation. No capture handle is involved; the capture
// table's lock keeps them apart from the capture functions.
#include <cstring>

#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace oxe_engine {

namespace {

// The highest count accepted as plausible: 100 cameras pass, 101 count as a failure.
constexpr int32_t kMaxCameraCount = 100;
constexpr int32_t kCameraPositionUnknown = 4;
// The id length the capability queries are given (the id field's size).
constexpr uint32_t kCameraIdLength = 1024;

// Runs body inside the frame every function here shares: enter, take the capture lock in the
// requested hold, run, trace the exit. The body runs only when both the entry and the lock scope
// report 0; otherwise their code is returned and the body's outputs stay untouched.
template <typename Body>
int32_t WithCaptureTable(const char* name, OxeHold hold, Body body) {
  const int32_t entered = OxeFrameEnter(name);
  // A refused entry returns before the scope exists, so neither the lock nor the exit trace is
  // reached.
  if (entered != 0) return entered;
  int32_t result;
  {
    // The inner block ends the scope before the exit trace, so that trace is written outside the
    // lock's scope.
    OxeApiScope scope(OxeLock::kCapture, hold);
    result = scope.result();
    if (result == 0) result = body();
  }
  Trace::TraceFxnOut(name);
  return result;
}

}  // namespace

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" {

int32_t OXE_V_Engine_GetCameraCount(uint32_t* puiCount) {
  if (puiCount == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "puiCount is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithCaptureTable("OXE_V_Engine_GetCameraCount", OxeHold::kExclusive, [&] {
    const int32_t count = OxeCapture()->NumberOfCaptureDevices();
    *puiCount = static_cast<uint32_t>(count);
    // The unsigned comparison catches both bad cases at once: a count of -1 becomes 4294967295,
    // which is above 100 just as 101 is.
    if (static_cast<uint32_t>(count) > static_cast<uint32_t>(kMaxCameraCount)) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "GetCameraCount failed!,*puiCount:%d", count);
      return count;
    }
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "*puiCount", *puiCount);
    return OXE_V_OK;
  });
}

int32_t OXE_V_Engine_EnumCamera(uint32_t uiIndex, OXE_V_CAMERA_INFO* pstCamera) {
  // Tested ahead of the pointer, so with the engine not initialized a null pstCamera yields the
  // entry's result instead of OXE_V_ERR_BAD_PARAM.
  if (!OxeEngineInitialized()) return OxeFrameEnter("OXE_V_Engine_EnumCamera");
  if (pstCamera == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstCamera is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithCaptureTable("OXE_V_Engine_EnumCamera", OxeHold::kShared, [&] {
    // Clears what an earlier call left in a reused record, so a field the query does not fill
    // reads as zero.
    memset(pstCamera, 0, sizeof(*pstCamera));
    CameraBasicInfo info;
    // The query gets the caller's own name and id buffers with their sizes, so both strings need
    // no copy afterwards; only position and connection are carried over by hand.
    info.name = pstCamera->szCameraName;
    info.nameCapacity = sizeof(pstCamera->szCameraName);
    info.uniqueId = pstCamera->szCameraID;
    info.uniqueIdCapacity = sizeof(pstCamera->szCameraID);
    // Preset so that a query that leaves the position alone reports 4, not the 0 from the memset.
    info.position = kCameraPositionUnknown;
    info.connection = 0;
    if (OxeCapture()->GetCaptureDevice(uiIndex, &info) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Get device index(%d) failed!", uiIndex);
      return OxeLastError();
    }
    pstCamera->ePosition = info.position;
    pstCamera->eConnectType = info.connection;
    return OXE_V_OK;
  });
}

int32_t OXE_V_Engine_GetCapabilityCount(OXE_V_CAMERA_INFO* pstCamera,
                                        uint32_t* piCapabilityCount) {
  // The id is looked at last, once both pointers are known to be non-null; an empty id is refused
  // because it selects no camera.
  if (pstCamera == nullptr || piCapabilityCount == nullptr || pstCamera->szCameraID[0] == '\0') {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               pstCamera == nullptr           ? "pstCamera is NULL!"
               : piCapabilityCount == nullptr ? "piCapabilityCount is NULL!"
                                              : "input captureId is invalid!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithCaptureTable("OXE_V_Engine_GetCapabilityCount", OxeHold::kExclusive, [&] {
    // Works on a private copy with a forced terminator: an id that fills the whole array without
    // one would otherwise be read past its end. The caller's record stays unmodified.
    char id[sizeof(pstCamera->szCameraID)];
    memcpy(id, pstCamera->szCameraID, sizeof(id));
    id[sizeof(id) - 1] = '\0';
    const int32_t count = OxeCapture()->NumberOfCapabilities(id, kCameraIdLength);
    // A negative count is itself the error code: the caller gets it as the result, with the output
    // set to 0.
    if (count < 0) {
      *piCapabilityCount = 0;
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "GetCapabilityCount() failed!");
      return count;
    }
    // Zero capabilities is reported as an anomaly but is not a failure: the call still returns
    // OXE_V_OK with a count of 0.
    if (count == 0) {
      // The name also comes from the caller, so it is terminated in a copy before the three %s
      // uses below.
      char name[sizeof(pstCamera->szCameraName)];
      memcpy(name, pstCamera->szCameraName, sizeof(name));
      name[sizeof(name) - 1] = '\0';
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "capabilityCount is zero  szCameraName:%s ", name);
      ReportOpsMsg("CAPTURE_TAG", "capabilityCount is zero  szCameraName:%s ", name);
      ReportOpsWithCount("", 0, kOpsEventCapture, 0, 0, 0, 0,
                         "capabilityCount is zero  szCameraName:%s ", name);
    }
    *piCapabilityCount = static_cast<uint32_t>(count);
    return OXE_V_OK;
  });
}

int32_t OXE_V_Engine_EnumCapability(OXE_V_CAMERA_INFO* pstCameraInfo, uint32_t iIndex,
                                    OXE_V_CAPABILITY* pstCaptureCapbility) {
  if (pstCameraInfo == nullptr || pstCameraInfo->szCameraID[0] == '\0' ||
      pstCaptureCapbility == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               pstCameraInfo == nullptr                ? "pstCamera is NULL!"
               : pstCameraInfo->szCameraID[0] == '\0' ? "input captureId is invalid!"
                                                       : "pstCaptureCapbility is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithCaptureTable("OXE_V_Engine_EnumCapability", OxeHold::kShared, [&] {
    char id[sizeof(pstCameraInfo->szCameraID)];
    memcpy(id, pstCameraInfo->szCameraID, sizeof(id));
    id[sizeof(id) - 1] = '\0';
    ViECaptureFormat format;
    format.codecType = 24;
    format.reserved0 = 1;
    // The index is not checked here but handed on as given. Every failure becomes
    // OXE_V_ERR_UNSUPPORTED; the engine's last error is fetched and its value dropped.
    if (OxeCapture()->GetCaptureCapability(id, kCameraIdLength, iIndex, &format) != 0) {
      (void)OxeLastError();
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "GetCaptureCapability() failed!");
      return OXE_V_ERR_UNSUPPORTED;
    }
    // Written only after the query succeeded, so a failed call leaves the caller's capability as
    // it was.
    pstCaptureCapbility->uiWidth = static_cast<uint32_t>(format.width);
    pstCaptureCapbility->uiHeight = static_cast<uint32_t>(format.height);
    pstCaptureCapbility->uiFrameRate = static_cast<uint32_t>(format.maxFPS);
    // Starts at 0, which is what eRawType reports should the conversion store nothing.
    int32_t api_type = 0;
    OXE_Video_RawVideoTypeConversionFrom(format.rawType, &api_type);
    pstCaptureCapbility->eRawType = static_cast<uint32_t>(api_type);
    return OXE_V_OK;
  });
}

int32_t OXE_V_Engine_GetOrientation(OXE_V_CAMERA_INFO* pstCamera, int32_t* piOrientation) {
  if (piOrientation == nullptr || pstCamera == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               piOrientation == nullptr ? "piOrientation is NULL!\n" : "pstCamera is NULL!\n");
    return OXE_V_ERR_BAD_PARAM;
  }
  return WithCaptureTable("OXE_V_Engine_GetOrientation", OxeHold::kShared, [&] {
    char id[sizeof(pstCamera->szCameraID)];
    memcpy(id, pstCamera->szCameraID, sizeof(id));
    // This query takes no length, so the terminator is the only end the id has.
    id[sizeof(id) - 1] = '\0';
    // Received in a local, so *piOrientation keeps its old value when the query fails.
    int32_t orientation = 0;
    if (OxeCapture()->GetOrientation(id, &orientation) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, " getOrientation fail!");
      return OxeLastError();
    }
    *piOrientation = orientation;
    return OXE_V_OK;
  });
}

}  // extern "C"
