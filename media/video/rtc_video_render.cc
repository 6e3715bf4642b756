// Video renders and the process-wide render registry.
#include "media/video/rtc_video_render.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "media/api/rtc_media_qel.h"
#include "media/common/media_log.h"
#include "media/video/rtc_video_engine_life.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/commonlib/loghelper/log_privacy.h"
#include "support/securec/securec.h"

namespace rtc_video_render {
namespace {

// CreateEngineRender hands only this mode and the next one on to the engine; any other configured
// mode is sent as 0.
constexpr uint32_t kRenderModeMergeA = 20;
constexpr uint32_t kRenderModeMergeB = 21;
constexpr uint32_t kRenderFrameRate = 20;
constexpr uint32_t kRenderLowFrameRate = 15;
// With this display type SetRenderParams has a second engine call to make, which carries the
// device orientation.
constexpr uint32_t kDisplayTypeDeviceOrientation = 6;
constexpr uint32_t kMirrorTypeY = 2;
// The configured rotation is a count of quarter turns, so 3 becomes 270 degrees; kMaxRotation
// bounds the count.
constexpr uint32_t kDegreesPerRotation = 90;
constexpr uint32_t kMaxRotation = 3;
constexpr uint32_t kStartImageFormat = 300;
constexpr int32_t kPrivacyMaskPath = 4;
constexpr uint32_t kInfoIdUnset = 0xFFFFFFFFu;

// Window -> render object and engine handle -> render object.
struct Registry {
  // Guards both maps: lookups take it shared, adding and removing take it exclusively.
  std::shared_mutex lock;
  // The pointers are borrowed. A render unlists itself in its destructor, so the maps neither
  // delete it nor keep it alive.
  std::map<void*, CRTCVideoRender*> byWindow;
  std::map<OXE_V_HANDLE, CRTCVideoRender*> byHandle;
};

Registry& TheRegistry() {
  // Built on first use, which the language makes thread-safe, so no render depends on the
  // initialization order of globals.
  static Registry registry;
  return registry;
}

// A template because the two maps differ in key type. It searches by value, not by key, since
// SetRenderInfo may have changed the render's window after it was listed. The cost is linear in
// the number of renders.
template <typename Map>
void EraseFirstOf(Map* map, const CRTCVideoRender* render) {
  for (auto it = map->begin(); it != map->end(); ++it) {
    if (it->second == render) {
      map->erase(it);
      // Leaves at once: the erased iterator may not be advanced, and one call removes at most one
      // entry.
      return;
    }
  }
}

void RegistryAdd(void* window, OXE_V_HANDLE handle, CRTCVideoRender* render) {
  Registry& registry = TheRegistry();
  std::unique_lock<std::shared_mutex> hold(registry.lock);
  // Assignment through the index operator replaces an entry already there, so the latest render to
  // be created on a window is the one found by it.
  registry.byWindow[window] = render;
  registry.byHandle[handle] = render;
}

// The flags let the destructor drop the window entry before the handle entry. When both are asked
// for, they go under one exclusive hold, so no lookup sees the render half removed.
void RegistryRemove(const CRTCVideoRender* render, bool windows, bool handles) {
  Registry& registry = TheRegistry();
  std::unique_lock<std::shared_mutex> hold(registry.lock);
  if (windows) {
    EraseFirstOf(&registry.byWindow, render);
  }
  if (handles) {
    EraseFirstOf(&registry.byHandle, render);
  }
}

// Keeps the low 32 bits of a pointer as a short tag for log lines: 0x7123456789 is logged as
// 0x23456789. Two objects can share a tag, so it must not be used as a key.
uint32_t LogId(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The line number is a parameter because __LINE__ written here would give this helper's line, not
// that of the failed step.
void ReportRenderError(const char* format, int32_t ret, int32_t line) {
  RTCReportOxeInterfaceError(1, format, ret, __FILE__, line);
}

// Writes a log line and nothing more: no reference to the window is taken, so its lifetime stays
// with whoever supplied it.
void RetainWindow(void* window) { MEDIA_LOG(kLogInfo, "CallObjectiveC_Retain : %p", window); }

}  // namespace
}  // namespace rtc_video_render

namespace rvr = rtc_video_render;

// ---- construction ----

CRTCVideoRender::CRTCVideoRender(uint32_t renderType, const RtcVideoCombineInfo* combine)
    : m_uiRenderType(renderType) {
  // Without combine data the member keeps its default. The values are copied, so the caller's
  // struct may go away afterwards.
  if (combine != nullptr) {
    m_stCombine = *combine;
  }
  MEDIA_LOG(kLogInfo, "combine: %u, this: %u", m_stCombine.isCombine, rvr::LogId(this));
}

CRTCVideoRender::CRTCVideoRender(uint32_t renderType, const RtcVideoCombineInfo* combine,
                                 uint32_t localRender)
    : CRTCVideoRender(renderType, combine) {
  // The delegated constructor has already run in full here, so its log line comes out before the
  // local flag is set.
  m_bLocalRender = localRender;
  MEDIA_LOG(kLogInfo, "bLocalRender: %d, this: %u", static_cast<int32_t>(localRender),
            rvr::LogId(this));
}

CRTCVideoRender::~CRTCVideoRender() {
  // The window entry goes first, so that another render's EnableRender no longer finds this object
  // as the window's holder while it is torn down. The handle entry stays for now, and the type can
  // still be looked up while DisableRender runs.
  rvr::RegistryRemove(this, true, false);
  MEDIA_LOG(kLogInfo, "Enter, %u", rvr::LogId(this));
  if (m_hRender != nullptr) {
    // Called from a destructor, this runs this class's own version, never one of a derived class.
    DisableRender();
  }
  // A render whose engine delete failed is still listed under its handle;
  // a destroyed object must never be found by an engine message.
  rvr::RegistryRemove(this, true, true);
  ReleaseWindow();
  MEDIA_LOG(kLogInfo, "Leave");
}

// The counterpart of RetainWindow: it logs and forgets the pointer, without touching the window
// itself. A second call does nothing.
void CRTCVideoRender::ReleaseWindow() {
  if (m_hWindow != nullptr) {
    MEDIA_LOG(kLogInfo, "CallObjectiveC_Release : %p", m_hWindow);
    m_hWindow = nullptr;
  }
}

// ---- the registry ----

CRTCVideoRender* CRTCVideoRender::FindRenderByWindow(void* window) {
  rvr::Registry& registry = rvr::TheRegistry();
  std::shared_lock<std::shared_mutex> hold(registry.lock);
  auto it = registry.byWindow.find(window);
  return it != registry.byWindow.end() ? it->second : nullptr;
}

// Hands out the type rather than the render, and reads it while the shared lock is held. The
// destructor needs the lock exclusively to unlist the object, so the render cannot disappear
// during the read. On false, the output is left as it was.
bool CRTCVideoRender::FindRenderTypeByHandle(OXE_V_HANDLE render, uint32_t* type) {
  rvr::Registry& registry = rvr::TheRegistry();
  std::shared_lock<std::shared_mutex> hold(registry.lock);
  auto it = registry.byHandle.find(render);
  if (it == registry.byHandle.end()) {
    return false;
  }
  // A null output turns the call into a plain test of whether the handle is listed.
  if (type != nullptr) {
    *type = it->second->getRenderType();
  }
  return true;
}

// ---- enabling ----

int32_t CRTCVideoRender::CreateEngineRender(uint64_t streamId, uint32_t noStreamId) {
  const OXE_V_RENDER_MODE mode =
      (m_eRenderMode == rvr::kRenderModeMergeA || m_eRenderMode == rvr::kRenderModeMergeB)
          ? static_cast<OXE_V_RENDER_MODE>(m_eRenderMode)
          : 0;
  OXE_V_RENDERCREATE_EX_PARAMS params = {};
  params.streamId = streamId;
  // The order of the tests matters. A local render with stream id 0 gets the local id even if
  // noStreamId is set; otherwise a nonzero noStreamId overrides the id passed in. A remote render
  // with id 42 keeps 42 when noStreamId is 0 and gets kRtcRenderNoStreamId when it is 1.
  if (m_bLocalRender != 0 && streamId == 0) {
    params.streamId = kRtcRenderLocalStreamId;
  } else if (noStreamId != 0) {
    params.streamId = kRtcRenderNoStreamId;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Render_Create:%u eRenderMode:%d, streamId: %llu, m_bLocalRender: %d",
            rvr::LogId(m_hWindow), static_cast<int32_t>(mode),
            static_cast<unsigned long long>(params.streamId),
            static_cast<int32_t>(m_bLocalRender));
  // Received in a local first, so that m_hRender only ever takes the handle of a successful
  // create.
  OXE_V_HANDLE handle = nullptr;
  const int32_t ret = OXE_V_Render_CreateEx_QEL(&handle, m_hWindow, mode, &params);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Render_Create(type:%d):ret(%d)",
              static_cast<int32_t>(m_uiRenderType), ret);
    return ret;
  }
  m_hRender = handle;
  MEDIA_LOG(kLogInfo, "OXE_V_Render_Create(type:%d) ok, hRender:%u hWindow:%u",
            static_cast<int32_t>(m_uiRenderType), rvr::LogId(m_hRender), rvr::LogId(m_hWindow));
  // Listed before the stream is attached, so lookups by window or handle find a render that has
  // not started yet. The failure paths that follow go through AbandonEngineRender for this reason.
  rvr::RegistryAdd(m_hWindow, m_hRender, this);
  return kRtcRenderOk;
}

// Connects the stream in one of two ways: a plain render takes it directly, a combined one first
// tells the engine the window and picture sizes and then adds the stream with the merge flag.
// Returns the engine's code for the add.
int32_t CRTCVideoRender::AttachStream(OXE_V_HANDLE stream) {
  MEDIA_LOG(kLogInfo,
            "OXE_V_Render_AddStream:local render(%u), capture(%u), isCombine: %u, combineCount: %u",
            rvr::LogId(m_hRender), rvr::LogId(stream), m_stCombine.isCombine,
            m_stCombine.combineCount);
  if (m_stCombine.isCombine == 0) {
    return OXE_V_Render_AddStream_QEL(m_hRender, stream);
  }
  OXE_V_RENDER_MERGE_PARAMS merge = {};
  merge.renderWidth = m_stCombine.uiWindowWidth;
  merge.renderHeight = m_stCombine.uiWindowHeight;
  merge.decWidth = m_stCombine.uiPictureWidth;
  merge.decHeight = m_stCombine.uiPictureHeight;
  const int32_t mergeRet = OxeVideoEngine()->Render_SetWindowResolution_Ex(m_hRender, &merge);
  // A refused resolution is reported but does not stop the attach; the add below alone decides the
  // result.
  if (mergeRet != 0) {
    rvr::ReportRenderError("err>OXE_V_Render_SetStreamNum, ret(%d)", mergeRet, __LINE__);
  }
  OXE_V_RENDER_ADDSTREAM_EX_PARAMS add = {};
  add.bMerge = 1;
  const int32_t ret = OxeVideoEngine()->Render_AddStream_Ex(m_hRender, stream, &add);
  MEDIA_LOG(kLogInfo, "add stream ex.");
  return ret;
}

// Undoes CreateEngineRender when a later step of EnableRender fails. It returns kRtcRenderErr in
// every case, so the caller can return its result directly, and it leaves m_hRender null, so the
// next EnableRender starts with a new engine render.
int32_t CRTCVideoRender::AbandonEngineRender() {
  const int32_t ret = OXE_V_Render_Delete_QEL(m_hRender);
  if (ret == OXE_V_ERR_BAD_HANDLE) {
    // The engine has no render under the handle: the failed step took it
    // (an attach whose render module cannot be made deletes its render).
    // It is gone as after a delete, and the registry must not keep it: a
    // later engine render at the same address would be found through it.
    MEDIA_LOG(kLogInfo, "render %u already gone in the engine, hWindow:%u", rvr::LogId(m_hRender),
              rvr::LogId(m_hWindow));
    rvr::RegistryRemove(this, true, true);
  } else if (ret != 0) {
    rvr::ReportRenderError("err>OXE_V_Render_Delete(local render):ret(%d)", ret, __LINE__);
  } else {
    MEDIA_LOG(kLogInfo, "OXE_V_Render_Delete ok, hWindow:%u", rvr::LogId(m_hWindow));
    rvr::RegistryRemove(this, true, true);
  }
  m_hRender = nullptr;
  return kRtcRenderErr;
}

// Opens the render from scratch: drop an engine render of its own, free the window, create, set
// the start image, attach the stream, set the parameters, start. A failed create returns the
// engine's code; a failed attach, parameter or start step deletes the new render and returns
// kRtcRenderErr.
int32_t CRTCVideoRender::EnableRender(OXE_V_HANDLE stream, uint64_t streamId,
                                      uint32_t noStreamId) {
  // Runs before the window lookup, so a render that is being reopened gives up its old engine
  // render first. One that is already running is therefore restarted, not left as it is.
  DeleteRenderIfExisted();
  CRTCVideoRender* holder = FindRenderByWindow(m_hWindow);
  if (holder != nullptr && holder != this) {
    // One window, one render: the previous holder gives the window up.
    const OXE_V_HANDLE held = holder->getRenderHandle();
    holder->DisableRender();
    // The handle was read before the disable because a successful DisableRender clears it in the
    // holder.
    MEDIA_LOG(kLogInfo, "Disable occupied renderOjb:%u hRender:%u, hWindow:%u.",
              rvr::LogId(holder), rvr::LogId(held), rvr::LogId(m_hWindow));
  }
  if (m_hRender == nullptr) {
    const int32_t ret = CreateEngineRender(streamId, noStreamId);
    if (ret != kRtcRenderOk) {
      return ret;
    }
  }
  // The start image is optional: a missing path, an unreadable file or an engine refusal is logged
  // and opening goes on.
  if (SetStartImage() != kRtcRenderOk) {
    MEDIA_LOG(kLogError, "err>SetStartImage:ret(%d)", kRtcRenderErr);
  }
  const int32_t attachRet = AttachStream(stream);
  if (attachRet != 0) {
    rvr::ReportRenderError("err>OXE_V_Render_AddStream(render,capture), ret(%d)", attachRet,
                           __LINE__);
    return AbandonEngineRender();
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Render_AddStream ok");
  const int32_t paramsRet = SetRenderParams();
  if (paramsRet != kRtcRenderOk) {
    MEDIA_LOG(kLogError, "err>LocalRenderSetParams:ret(%d)", paramsRet);
    MEDIA_LOG(kLogInfo, "OXE_V_Render_RemoveStream:render(%u)", rvr::LogId(m_hRender));
    // The stream is attached by now, so it is detached before the delete. A failure here is only
    // logged, since the render is deleted next anyway.
    const int32_t removeRet = OXE_V_Render_RemoveStream_QEL(m_hRender);
    if (removeRet != 0) {
      MEDIA_LOG(kLogError, "err>OXE_V_Render_RemoveStream(localrender,capture):ret(%d)",
                removeRet);
    } else {
      MEDIA_LOG(kLogInfo, "OXE_V_Render_RemoveStream ok");
    }
    MEDIA_LOG(kLogInfo, "OXE_V_Render_Delete hLclRender:%u", rvr::LogId(m_hRender));
    return AbandonEngineRender();
  }
  const int32_t startRet = OXE_V_Render_Start_QEL(m_hRender);
  if (startRet != 0) {
    rvr::ReportRenderError("err>OXE_V_Render_Start(render,capture):ret(%d)", startRet, __LINE__);
    return AbandonEngineRender();
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Render_Start ok");
  // Set last, once the engine runs. Until then SetRenderInfo only stores settings and
  // DisableRender returns early. A nonzero flag thus implies that m_hRender is set.
  m_bRenderStarted = 1;
  return kRtcRenderOk;
}

// Reads the whole image file into a temporary buffer and passes it to the engine undecoded. It
// needs an engine render, so it can only follow CreateEngineRender. Each early return below has to
// close the file and free whatever has been allocated by then.
int32_t CRTCVideoRender::SetStartImage() {
  if (m_hRender == nullptr) {
    MEDIA_LOG(kLogError, "m_hRender is null!");
    return kRtcRenderErr;
  }
  if (m_acStartImage[0] == '\0') {
    MEDIA_LOG(kLogError, "m_acStartImage is null!");
    return kRtcRenderErr;
  }
  // The path is masked before it reaches the log; new log lines here should not print
  // m_acStartImage directly.
  MEDIA_LOG(kLogInfo, "image file:%s",
            LogPrivacyMaskString(m_acStartImage, rvr::kPrivacyMaskPath).c_str());
  FILE* file = fopen(m_acStartImage, "rb");
  if (file == nullptr) {
    MEDIA_LOG(kLogError, "err>open file err");
    return kRtcRenderErr;
  }
  if (fseek(file, 0, SEEK_END) != 0) {
    MEDIA_LOG(kLogError, "err>fseek error");
    fclose(file);
    return kRtcRenderErr;
  }
  const long length = ftell(file);
  // Covers both an empty file and ftell's error value of -1, either of which would make a useless
  // size for the allocation below.
  if (length <= 0) {
    fclose(file);
    return kRtcRenderErr;
  }
  MEDIA_LOG(kLogInfo, "file length:%d", static_cast<int32_t>(length));
  if (fseek(file, 0, SEEK_SET) != 0) {
    MEDIA_LOG(kLogError, "err>fseek error");
    fclose(file);
    return kRtcRenderErr;
  }
  // The nothrow form is what makes the null test below meaningful; a plain new would throw with
  // the file still open.
  uint8_t* data = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
  if (data == nullptr) {
    MEDIA_LOG(kLogError, "err>mediaNew error");
    fclose(file);
    return kRtcRenderErr;
  }
  const size_t read = fread(data, 1, static_cast<size_t>(length), file);
  // A short read counts as failure, so the engine is never given a partly filled buffer.
  if (read != static_cast<size_t>(length)) {
    MEDIA_LOG(kLogError, "err>fread num(%d) != want num(%d)", static_cast<int32_t>(read),
              static_cast<int32_t>(length));
    clearerr(file);
    fclose(file);
    delete[] data;
    return kRtcRenderErr;
  }
  fclose(file);
  MEDIA_LOG(kLogInfo, "OXE_V_Render_SetStartImage hRender:%u", rvr::LogId(m_hRender));
  OXE_V_IMAGE_FRAME image = {};
  image.eFormat = rvr::kStartImageFormat;
  image.pcData = data;
  image.uiDataLen = static_cast<uint32_t>(length);
  const int32_t ret = OxeVideoEngine()->Render_SetStartImage(m_hRender, &image);
  // Freed before the result is examined, so success and failure share one release. The image data
  // exists only for the duration of the engine call.
  delete[] data;
  if (ret != 0) {
    rvr::ReportRenderError("err>OXE_V_Render_SetStartImage:%d", ret, __LINE__);
    return kRtcRenderErr;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Render_SetStartImage ok");
  return kRtcRenderOk;
}

// Builds the engine parameters from the stored settings and pushes them. EnableRender calls it
// before the start, DisableRender before the stop, and SetRenderInfo while the render runs, so a
// change here affects all three.
int32_t CRTCVideoRender::SetRenderParams() {
  OXE_V_RENDER_PARAMS params = {};
  params.eDisplayMode = m_uiDisplayType;
  // A count of 1, 2 or 3 gives 90, 180 or 270 degrees; 0 and anything above 3, such as 4, gives 0
  // instead of wrapping round.
  params.eRotateAngle = (m_uiRotation >= 1 && m_uiRotation <= rvr::kMaxRotation)
                            ? m_uiRotation * rvr::kDegreesPerRotation
                            : 0;
  params.bMirrorXAxis = 0;
  // Type 2 alone turns mirroring on; for other values both axes stay off.
  params.bMirrorYAxis = m_uiMirrorType == rvr::kMirrorTypeY ? 1 : 0;
  // The rate comes from the global configuration: 15 when the setting is 1, otherwise 20. The
  // stored m_uiFrameRate has no influence on it.
  params.uiFrameRate = WujGetGlobalInt32CfgWithDefVal(kCfgRenderLowFrameRate, 0) == 1
                           ? rvr::kRenderLowFrameRate
                           : rvr::kRenderFrameRate;
  params.eKeepLastFrame = kRtcKeepLastFrameKeep;
  params.renderDataType = m_bLocalRender;
  // This device class forces the data type to 1 for remote renders too; without it the type
  // follows the local flag set just above.
  if (WujGetGlobalInt32CfgWithDefVal(kCfgRenderDeviceClass, kCfgRenderDeviceClassDefault) ==
      kCfgRenderDeviceClassData) {
    params.renderDataType = 1;
  }
  params.bDataChannel = 0;
  MEDIA_LOG(kLogInfo, "local mirror type:%d [0:no, 1:x mirror, 2:y mirror]",
            static_cast<int32_t>(m_uiMirrorType));
  MEDIA_LOG(kLogInfo, "MOBILE OXE_V_Render_SetParams uiFrameRate(%ufps)", rvr::kRenderFrameRate);
  MEDIA_LOG(kLogInfo,
            "OXE_V_Render_SetParams hLclRender:%u, uiFrameRate:%u, eKeepLastFrame:%u, "
            "renderDataType:%d",
            rvr::LogId(m_hRender), params.uiFrameRate, params.eKeepLastFrame,
            static_cast<int32_t>(params.renderDataType));
  int32_t result = kRtcRenderOk;
  if (m_hRender != nullptr) {
    const int32_t ret = OXE_V_Render_SetParams_QEL(m_hRender, &params);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "err>OXE_V_Render_SetParams:ret(%d)", ret);
      return kRtcRenderErr;
    }
  } else {
    MEDIA_LOG(kLogInfo, "OXE_V_Render_SetParams, but render is null");
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Render_SetParams ok");
  // The orientation is not part of the parameter struct and needs an engine call of its own. Its
  // result becomes the method's result, so a refusal here makes EnableRender give up the whole
  // render.
  if (m_uiDisplayType == rvr::kDisplayTypeDeviceOrientation) {
    MEDIA_LOG(kLogInfo,
              "OXE_V_Render_SetHighExtAttribute remote RENDER_DEV_ORITATION  "
              "DevideOrientation(%u)",
              m_uiDevOrientation);
    uint32_t orientation = m_uiDevOrientation;
    result = OxeVideoEngine()->Render_SetHighExtAttribute(m_hRender, OXE_V_RENDER_DEV_ORITATION,
                                                          &orientation);
    if (result != 0) {
      MEDIA_LOG(kLogError, "err>OXE_V_Render_SetHighExtAttribute OXE_V_RENDER_DEV_ORITATION:ret(%d)",
                result);
    }
  }
  m_eKeepLastFrame = kRtcKeepLastFrameNone;
  return result;
}

// ---- disabling ----

int32_t CRTCVideoRender::DisableRender() {
  // Its messages end before the render's owner may go, also while the
  // engine is being torn down.
  RtcEngineChannelEnd ending;
  MEDIA_LOG(kLogInfo, "Enter");
  // Makes repeated calls harmless, and also the call on a render that was never opened.
  if (m_hRender == nullptr || m_bRenderStarted == 0) {
    MEDIA_LOG(kLogInfo,
              "Render is not enabled, don't need to disable.(m_hRender<%u>, m_bRenderStarted<%d>)",
              rvr::LogId(m_hRender), static_cast<int32_t>(m_bRenderStarted));
    return kRtcRenderOk;
  }
  m_eKeepLastFrame = kRtcKeepLastFrameKeep;
  const int32_t paramsRet = SetRenderParams();
  MEDIA_LOG(kLogInfo, "SetRenderParams ret(%d)", paramsRet);
  // Stop and detach failures are logged and the sequence goes on, because the delete is still
  // worth trying.
  int32_t ret = OXE_V_Render_Stop_QEL(m_hRender);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Render_Stop: ret(%d)", ret);
  } else {
    MEDIA_LOG(kLogInfo, "OXE_V_Render_Stop ok");
  }
  ret = OXE_V_Render_RemoveStream_QEL(m_hRender);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Render_RemoveStream ret(%d)", ret);
  } else {
    MEDIA_LOG(kLogInfo, "OXE_V_Render_RemoveStream ok");
  }
  ret = OXE_V_Render_Delete_QEL(m_hRender);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>OXE_V_Render_Delete: ret(%d)", ret);
    // Handle, started flag and registry entries are all kept when the delete fails, so a later
    // DisableRender goes through the sequence again.
    return kRtcRenderOk;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Render_Delete ok, hWindow:%u", rvr::LogId(m_hWindow));
  // Unlisted only after the engine delete, so the handle can still be looked up while the engine
  // is tearing the render down.
  rvr::RegistryRemove(this, true, true);
  m_hRender = nullptr;
  m_bRenderStarted = 0;
  return kRtcRenderOk;
}

// The forced variant used when reopening. Unlike DisableRender it does not ask whether the render
// was started, pushes no parameters, and clears the handle and the flag even if the delete fails,
// so EnableRender can go on to create a new one.
void CRTCVideoRender::DeleteRenderIfExisted() {
  if (m_hRender == nullptr) {
    return;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Render_RemoveStream:render=%u, render type=%d",
            rvr::LogId(m_hRender), static_cast<int32_t>(m_uiRenderType));
  int32_t ret = OXE_V_Render_Stop_QEL(m_hRender);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>>OXE_V_Render_Stop: ret(%d)", ret);
  }
  ret = OXE_V_Render_RemoveStream_QEL(m_hRender);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "err>>OXE_V_Render_RemoveStream: ret(%d)", ret);
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Render_Delete:render=%u, reopen render", rvr::LogId(m_hRender));
  ret = OXE_V_Render_Delete_QEL(m_hRender);
  if (ret != 0) {
    rvr::ReportRenderError("err>>OXE_V_Render_Delete: ret(%d)", ret, __LINE__);
  } else {
    MEDIA_LOG(kLogInfo, "OXE_V_Render_Delete ok, hWindow:%u", rvr::LogId(m_hWindow));
    rvr::RegistryRemove(this, true, true);
  }
  m_hRender = nullptr;
  m_bRenderStarted = 0;
}

// ---- information ----

int32_t CRTCVideoRender::SetRenderInfo(const RtcVideoRenderInfo* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "err>>SetRenderInfo failed, pstRenderInfo is null");
    return kRtcRenderErr;
  }
  // Setting the same window again must not release it, hence the comparison.
  if (info->hWindow != m_hWindow) {
    ReleaseWindow();
    m_hWindow = info->hWindow;
    rvr::RetainWindow(m_hWindow);
  }
  m_eRenderMode = info->eRenderMode;
  m_uiDisplayType = info->ucDisplayType;
  m_uiCacheMirrorType = info->ucCacheMirrorType;
  m_uiMirrorType = info->ucMirrorType;
  m_uiRotation = info->ucRotation;
  m_uiDevOrientation = info->ucDevOrientation;
  m_uiFrameRate = info->ucFrameRate;
  MEDIA_LOG(kLogInfo,
            "m_uiMirrorType:%d,uiCacheMirrorType:%d, windows: %u, uiFrameRate:%u, "
            "m_eRenderMode: %d, DisplayType: %u, bLocalRender: %d",
            static_cast<int32_t>(m_uiMirrorType), static_cast<int32_t>(m_uiCacheMirrorType),
            rvr::LogId(m_hWindow), m_uiFrameRate, static_cast<int32_t>(m_eRenderMode),
            m_uiDisplayType, static_cast<int32_t>(m_bLocalRender));
  // The application's path field need not be terminated: copy at most what
  // fits and stop at the field's end.
  const size_t pathLength = strnlen(info->acStartImage, sizeof(info->acStartImage));
  // One byte is kept for the terminator: if the buffer held 256 bytes, a path of 300 characters
  // would be cut to 255.
  const size_t copy = pathLength < sizeof(m_acStartImage) - 1 ? pathLength
                                                               : sizeof(m_acStartImage) - 1;
  const errno_t copyRet =
      strncpy_s(m_acStartImage, sizeof(m_acStartImage), info->acStartImage, copy);
  // A failed copy is logged only; the other settings are already stored and still take effect.
  if (copyRet != EOK) {
    MEDIA_LOG_FUNC("CRTCVideoRender::SetRenderInfo", kLogError, "secure func failed! ret:%d",
                   static_cast<int32_t>(copyRet));
  }
  if (m_bRenderStarted != 0) {
    // The result is that of the engine update, so an error here does not mean the settings were
    // not stored.
    return SetRenderParams();
  }
  return kRtcRenderOk;
}

int32_t CRTCVideoRender::GetRenderInfo(RtcVideoRenderInfo* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "err>>GetRenderInfo failed, renderInfo is null");
    return kRtcRenderErr;
  }
  // Cleared first, so that fields not filled in below, padding included, reach the caller as zero.
  memset(info, 0, sizeof(*info));
  info->uiParamMask = rvr::kInfoIdUnset;
  info->hWindow = m_hWindow;
  info->eRenderMode = m_eRenderMode;
  // The members are wider than the struct's fields. Values that came in through SetRenderInfo were
  // read from these same fields and fit back unchanged.
  info->ucDisplayType = static_cast<uint8_t>(m_uiDisplayType);
  info->ucCacheMirrorType = static_cast<uint8_t>(m_uiCacheMirrorType);
  info->ucMirrorType = static_cast<uint8_t>(m_uiMirrorType);
  info->ucRotation = static_cast<uint8_t>(m_uiRotation);
  // Copies the entire buffer with its terminator. This relies on the struct's path field being at
  // least as large as m_acStartImage, so the two sizes must be changed together.
  memcpy(info->acStartImage, m_acStartImage, sizeof(m_acStartImage));
  info->ucDevOrientation = static_cast<uint8_t>(m_uiDevOrientation);
  info->ucFrameRate = static_cast<uint8_t>(m_uiFrameRate);
  MEDIA_LOG(kLogInfo, "m_uiMirrorType:%d,cache=%d,m_uiFrameRate=%u,m_eRenderMode=%d",
            static_cast<int32_t>(m_uiMirrorType), static_cast<int32_t>(m_uiCacheMirrorType),
            m_uiFrameRate, static_cast<int32_t>(m_eRenderMode));
  return kRtcRenderOk;
}

// Fails without an engine render; otherwise the engine's own code is returned, not one of the
// kRtcRender values.
int32_t CRTCVideoRender::GetRenderStatistics(OXE_V_RENDER_STATISTICS* stats) {
  if (m_hRender == nullptr) {
    return kRtcRenderErr;
  }
  return OxeVideoEngine()->Render_GetRenderStatistics(m_hRender, stats);
}

// Tells whether new settings need the render reopened, which is the case only when the window
// differs. It must be asked before SetRenderInfo is given the same settings, because that stores
// the new window and the comparison would then find no change.
uint32_t CRTCVideoRender::ShouldRenderRestart(const RtcVideoRenderInfo* info) {
  // Missing settings count as a null window, so they ask for a restart unless this render has no
  // window either.
  void* window = info != nullptr ? info->hWindow : nullptr;
  if (window != m_hWindow) {
    MEDIA_LOG(kLogInfo, "Need to restart render, m_hWindow change from (%u) to (%x)",
              rvr::LogId(m_hWindow), rvr::LogId(window));
    return 1;
  }
  MEDIA_LOG(kLogInfo, "set m_eKeepLastFrame: %d", static_cast<int32_t>(kRtcKeepLastFrameKeep));
  // The "no restart" answer has a side effect: it also changes the stored last-frame mode, so this
  // is not a pure query.
  m_eKeepLastFrame = kRtcKeepLastFrameKeep;
  return 0;
}

void CRTCVideoRender::getWindowHandle(void** window) {
  if (window != nullptr) {
    *window = m_hWindow;
  }
}

// The callback is registered for the handle held at the time of the call, so EnableRender has to
// come first. Reopening creates another engine render, for which this call has not been made.
void CRTCVideoRender::RegisterRenderMsgCallback(uint64_t userId, OXE_V_MSG_CALLBACK callback) {
  const int32_t ret = OxeVideoEngine()->Engine_SetMsgCallback(
      userId, OXE_V_MSG_RENDER_SIZE_CHANGED, m_hRender, callback);
  if (ret != 0) {
    rvr::ReportRenderError(
        "err>OXE_V_Engine_SetMsgCallback(OXE_V_MSG_RENDER_SIZE_CHANGED):ret(%d)", ret, __LINE__);
  } else {
    MEDIA_LOG(kLogInfo, "OXE_V_Engine_SetMsgCallback(OXE_V_MSG_RENDER_SIZE_CHANGED) success");
  }
}

// Takes no render handle: the number is passed to the engine as a whole, not for this render
// alone.
int32_t CRTCVideoRender::SetRenderCacheNum(uint32_t number) {
  MEDIA_LOG(kLogInfo, "num:%d", static_cast<int32_t>(number));
  return OxeVideoEngine()->Render_SetD3DCacheDeviceNum(number);
}

// Only stores the mode; no engine call is made here.
void CRTCVideoRender::SetLastFrameKeepMode(uint32_t mode) {
  MEDIA_LOG(kLogInfo, "set m_eKeepLastFrame: %d", static_cast<int32_t>(mode));
  m_eKeepLastFrame = mode;
}

// ---- the combined stand-in ----

namespace rtc_video_render {
namespace {
void LogCombineNothing() { MEDIA_LOG(kLogInfo, "combine render. do nothing."); }
}  // namespace
}  // namespace rtc_video_render

// Reports success although no engine render is created, so callers treat a combined render like
// any other. Success here must not be taken to mean that a handle exists.
int32_t CRTCVideoRenderCombine::EnableRender(OXE_V_HANDLE, uint64_t, uint32_t) {
  rvr::LogCombineNothing();
  return kRtcRenderOk;
}
int32_t CRTCVideoRenderCombine::DisableRender() {
  rvr::LogCombineNothing();
  return kRtcRenderOk;
}
// Answers 0 even after a successful EnableRender, as nothing is started.
uint32_t CRTCVideoRenderCombine::IsRenderStarted() {
  rvr::LogCombineNothing();
  return 0;
}
// Returns success without writing to the struct, so a caller that reads it afterwards has to
// initialize it first.
int32_t CRTCVideoRenderCombine::GetRenderInfo(RtcVideoRenderInfo*) {
  rvr::LogCombineNothing();
  return kRtcRenderOk;
}
int32_t CRTCVideoRenderCombine::SetRenderInfo(const RtcVideoRenderInfo*) {
  rvr::LogCombineNothing();
  return kRtcRenderOk;
}
// The statistics are likewise left untouched despite the success code.
int32_t CRTCVideoRenderCombine::GetRenderStatistics(OXE_V_RENDER_STATISTICS*) {
  rvr::LogCombineNothing();
  return kRtcRenderOk;
}
// A window change never leads to a restart here, as there is no engine render to reopen.
uint32_t CRTCVideoRenderCombine::ShouldRenderRestart(const RtcVideoRenderInfo*) {
  rvr::LogCombineNothing();
  return 0;
}
// The output pointer is not written, not even with null; the caller's variable keeps its previous
// value.
void CRTCVideoRenderCombine::getWindowHandle(void**) { rvr::LogCombineNothing(); }
void CRTCVideoRenderCombine::DeleteRenderIfExisted() { rvr::LogCombineNothing(); }
void CRTCVideoRenderCombine::RegisterRenderMsgCallback(uint64_t, OXE_V_MSG_CALLBACK) {
  rvr::LogCombineNothing();
}
// Callers have to be ready for a null handle, even after EnableRender returned success.
OXE_V_HANDLE CRTCVideoRenderCombine::getRenderHandle() {
  rvr::LogCombineNothing();
  return nullptr;
}
// The answer is fixed and does not depend on how the object was constructed.
uint32_t CRTCVideoRenderCombine::getRenderType() {
  rvr::LogCombineNothing();
  return kRtcRenderTypeRemote;
}

// Records the size without an engine call. The sizes AttachStream sends for a merge come from the
// combine data, not from these two members.
int32_t CRTCVideoRender::SetWindowResolution(uint32_t width, uint32_t height) {
  MEDIA_LOG(kLogInfo, "render window resolution %u x %u", width, height);
  m_uiWindowWidth = width;
  m_uiWindowHeight = height;
  return 0;
}
