// Local render control of the video object: the render information of the
// self-view (created with the object) and of the preview (created on the
// first request that names a window), a window's new size, and the engine
// message that reports the size of the rendered picture. Public operations
// post to "rtc_m_v" when called elsewhere.
#include <cstring>

#include "media/common/media_log.h"
#include "media/session/media_msg.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_capture.h"
#include "support/securec/securec.h"

namespace rtc_video_local_render {

constexpr uint32_t kMsgRenderSizeChanged = 500;

// Change-mask bits of the render information record.
constexpr uint32_t kMaskWindow = 0x1;
constexpr uint32_t kMaskRenderMode = 0x2;
constexpr uint32_t kMaskDisplayType = 0x4;
constexpr uint32_t kMaskStartImage = 0x8;
constexpr uint32_t kMaskMirror = 0x10;
constexpr uint32_t kMaskRotation = 0x20;
constexpr uint32_t kMaskOrientation = 0x40;
constexpr uint32_t kMaskFrameRate = 0x80;
// The start image path kept by a render.
constexpr size_t kStartImageKept = 512;

// Window resolution record (message 39).
struct WindowResolution {
  void* hWnd;
  uint32_t uiWidth;
  uint32_t uiHeight;
};
// Two 32-bit sizes behind an 8-byte pointer give 16 bytes with no padding; a target with 4-byte
// pointers would give 12 and stop the build here. SetWindowResolution copies exactly this many
// bytes out of an untyped record, so the layout must match what callers pass.
static_assert(sizeof(WindowResolution) == 16, "the window resolution record is 16 bytes");

// Windows are platform views held by reference; this platform's views need
// no reference counting, so retaining and releasing only leave a trace.
void RetainWindow(void* window) { MEDIA_LOG(kLogInfo, "CallObjectiveC_Retain : %p", window); }
void ReleaseWindow(void* window) { MEDIA_LOG(kLogInfo, "CallObjectiveC_Release : %p", window); }

// Keeps at most kStartImageKept characters plus the terminator, so dest needs 513 bytes. A
// 600-character path is cut to its first 512 instead of being refused, because strnlen caps the
// count passed on. A failed copy is only logged; callers get no result.
void CopyStartImage(char* dest, const char* src) {
  const errno_t err = strncpy_s(dest, kStartImageKept + 1, src, strnlen(src, kStartImageKept));
  if (err != 0) {
    MEDIA_LOG(kLogError, "SetCaptureInfo strcpy_s failed, err = %d", static_cast<int32_t>(err));
  }
}

}  // namespace rtc_video_local_render

// Off the message thread the request is only posted, so kRtcVideoOk then means queued, not
// applied. On the message thread the request is merged into what the self-view render currently
// has. The record must hold a full RtcVideoRenderInfo, since that many bytes are copied before
// anything else is looked at.
int32_t CRTCVideo::SetLclRenderInfo(const void* record) {
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "param is null");
    return kRtcVideoErr;
  }
  RtcVideoRenderInfo request;
  memcpy(&request, record, sizeof(request));
  if (IsRtcVideoMsgThread() == 0) {
    rtc_video_local_render::RetainWindow(request.hWindow);
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO, 0, 0, &request, sizeof(request));
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO");
  // Stays zeroed when there is no self-view render; SetLocalRenderInfoCommon then refuses the null
  // render and the call ends in kRtcVideoErr.
  RtcVideoRenderInfo current = {};
  if (m_pLclRender != nullptr) {
    m_pLclRender->GetRenderInfo(&current);
  }
  return SetLocalRenderInfoCommon(m_pLclRender, &request, &current);
}

// Same posting scheme as SetLclRenderInfo, but the render may not exist yet. A request with a
// window creates it, one without a window only changes a render that is already there.
int32_t CRTCVideo::SetPreviewLocalRenderInfo(const void* record) {
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "param is null");
    return kRtcVideoErr;
  }
  RtcVideoRenderInfo request;
  memcpy(&request, record, sizeof(request));
  if (IsRtcVideoMsgThread() == 0) {
    rtc_video_local_render::RetainWindow(request.hWindow);
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_PREVIEW_LCLRENDERINFO, 0, 0, &request,
                     sizeof(request));
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_SET_PREVIEW_LCLRENDERINFO");
  RtcVideoRenderInfo current = {};
  // The pointer itself decides here, not the window bit of uiParamMask; the bit matters only
  // later, when the fields are merged.
  if (request.hWindow != nullptr) {
    if (m_pPrevLclRender != nullptr) {
      m_pPrevLclRender->GetRenderInfo(&current);
    } else {
      m_pPrevLclRender = new (std::nothrow) CRTCVideoRender(kRtcRenderTypeLocal, nullptr);
      if (m_pPrevLclRender == nullptr) {
        MEDIA_LOG(kLogError, "CRTCVideoRender new failed");
        return kRtcVideoErr;
      }
      RtcVideoRenderInfo local = {};
      if (m_pLclRender != nullptr) {
        m_pLclRender->GetRenderInfo(&local);
      }
      // The order builds up three layers: the new render's own values, then the self-view's look
      // over them, then the fields the request masks in. With no self-view, local is all zero and
      // those zeros are what gets copied.
      m_pPrevLclRender->GetRenderInfo(&current);
      CopyRenderParamFromLocal(&local, &current);
    }
  } else {
    if (m_pPrevLclRender == nullptr) {
      MEDIA_LOG(kLogInfo, "preview render is null, no need to set param");
      // Taking the window away from a preview that was never created counts as success, and no
      // render is made for it.
      return kRtcVideoOk;
    }
    m_pPrevLclRender->GetRenderInfo(&current);
  }
  return SetLocalRenderInfoCommon(m_pPrevLclRender, &request, &current);
}

// Makes a new preview look like the self-view. The window and the frame rate are left out, so the
// preview keeps its own until the request sets them.
void CRTCVideo::CopyRenderParamFromLocal(const RtcVideoRenderInfo* local,
                                         RtcVideoRenderInfo* preview) {
  MEDIA_LOG(kLogInfo, "copy render param from local");
  preview->eRenderMode = local->eRenderMode;
  preview->ucDisplayType = local->ucDisplayType;
  preview->ucCacheMirrorType = local->ucCacheMirrorType;
  preview->ucMirrorType = local->ucMirrorType;
  preview->ucRotation = local->ucRotation;
  preview->ucDevOrientation = local->ucDevOrientation;
  rtc_video_local_render::CopyStartImage(preview->acStartImage, local->acStartImage);
}

// Merges the masked fields into current, then writes it to the render in one of three ways: in
// place while running, by disable, write and enable when the change needs a restart, or written
// first and enabled only if the capture runs. The size notification is registered only after an
// enable.
int32_t CRTCVideo::SetLocalRenderInfoCommon(CRTCVideoRender* render,
                                            const RtcVideoRenderInfo* request,
                                            RtcVideoRenderInfo* current) {
  namespace lr = rtc_video_local_render;
  if (render == nullptr || request == nullptr || current == nullptr) {
    MEDIA_LOG(kLogError, "param is null");
    return kRtcVideoErr;
  }
  // Only fields whose bit is set are taken over. A mask of 0x12, for example, changes the render
  // mode (0x2) and the mirror fields (0x10) and leaves window, rotation and the rest as current
  // had them.
  const uint32_t mask = request->uiParamMask;
  if ((mask & lr::kMaskWindow) != 0) {
    current->hWindow = request->hWindow;
  }
  if ((mask & lr::kMaskRenderMode) != 0) {
    current->eRenderMode = request->eRenderMode;
    // One member serves both renders: a preview request updates it just as a self-view request
    // does, so it holds the latest mode requested for either.
    m_uiLclRenderMode = request->eRenderMode;
  }
  if ((mask & lr::kMaskDisplayType) != 0) {
    current->ucDisplayType = request->ucDisplayType;
  }
  if ((mask & lr::kMaskMirror) != 0) {
    current->ucCacheMirrorType = request->ucCacheMirrorType;
    // A still picture is shown as it is: the request is kept for later.
    const bool picture =
        m_pCapture != nullptr && m_pCapture->GetCaptureType() == kRtcCaptureTypePicture;
    // With a picture capture, a request for mirror type 1 writes 0 here, while ucCacheMirrorType
    // still carries the value the request gave for it.
    current->ucMirrorType = picture ? 0 : request->ucMirrorType;
  }
  if ((mask & lr::kMaskRotation) != 0) {
    current->ucRotation = request->ucRotation;
  }
  if ((mask & lr::kMaskOrientation) != 0) {
    current->ucDevOrientation = request->ucDevOrientation;
  }
  if ((mask & lr::kMaskFrameRate) != 0) {
    current->ucFrameRate = request->ucFrameRate;
  }
  if ((mask & lr::kMaskStartImage) != 0) {
    lr::CopyStartImage(current->acStartImage, request->acStartImage);
  }
  const OXE_V_HANDLE capture = m_pCapture != nullptr ? m_pCapture->GetHandle() : nullptr;
  if (render->IsRenderStarted() != 0) {
    // A change the running render can absorb is written without interrupting it. This path returns
    // early, as no enable took place and the notification needs no new registration.
    if (render->ShouldRenderRestart(current) == 0) {
      const int32_t ret = render->SetRenderInfo(current);
      lr::ReleaseWindow(request->hWindow);
      return ret;
    }
    // The render has to be stopped before the new values go in. If stopping fails, nothing has
    // been written; if a later step fails, the method returns without enabling the render again.
    int32_t ret = render->DisableRender();
    if (ret != 0) {
      MEDIA_LOG(kLogError, "SetCaptureInfo failed, DisableRender ret = %d", ret);
      return ret;
    }
    ret = render->SetRenderInfo(current);
    lr::ReleaseWindow(request->hWindow);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "SetCaptureInfo failed, SetRenderInfo ret = %d", ret);
      return ret;
    }
    ret = render->EnableRender(capture, 0, 0);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "SetCaptureInfo failed, EnableRender ret = %d", ret);
      return ret;
    }
  } else {
    const int32_t written = render->SetRenderInfo(current);
    lr::ReleaseWindow(request->hWindow);
    // Without a running capture there is nothing to show, so the settings are stored in the render
    // and the result of that write is the answer.
    if (m_pCapture == nullptr || m_pCapture->IsCaptureStarted() == 0) {
      return written;
    }
    const int32_t ret = render->EnableRender(capture, 0, 0);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "SetCaptureInfo failed, EnableRender ret = %d", ret);
      return ret;
    }
  }
  // The object's address travels as an integer user value, the same form the engine's other video
  // hooks cast back to a CRTCVideo pointer.
  const uint64_t self = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
  MEDIA_LOG(kLogInfo, "start register local render notify userId:%llu.",
            static_cast<unsigned long long>(self));
  RegisterRenderStartNotifyMsgCallback(self);
  return kRtcVideoOk;
}

// Binds the size message to the self-view's render handle, whichever render was just enabled.
// Failures are logged or reported but not returned, so SetLocalRenderInfoCommon still answers
// kRtcVideoOk.
void CRTCVideo::RegisterRenderStartNotifyMsgCallback(uint64_t user) {
  if (m_pLclRender == nullptr) {
    MEDIA_LOG(
        kLogError,
        "err>OXE_V_Engine_SetMsgCallback(OXE_V_MSG_RENDER_SIZE_CHANGED):m_pLclRender is null");
    return;
  }
  const int32_t ret = OxeVideoEngine()->Engine_SetMsgCallback(
      user, rtc_video_local_render::kMsgRenderSizeChanged, m_pLclRender->getRenderHandle(),
      NotifyMsgProcCallback);
  if (ret != 0) {
    RTCReportOxeInterfaceError(
        1, "err>OXE_V_Engine_SetMsgCallback(OXE_V_MSG_RENDER_SIZE_CHANGED) local:ret(%d)", ret,
        __FILE__, __LINE__);
    return;
  }
  MEDIA_LOG(kLogInfo,
            "OXE_V_Engine_SetMsgCallback(OXE_V_MSG_RENDER_SIZE_CHANGED)local success, userId:%llu",
            static_cast<unsigned long long>(user));
}

void CRTCVideo::SetWindowResolution(void* record) {
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "wndResolutionParam is null");
    return;
  }
  rtc_video_local_render::WindowResolution param;
  memcpy(&param, record, sizeof(param));
  // For the log only: the cast keeps the low 32 bits, so a view at 0x100002000 is printed as 8192.
  // The comparison further down uses the full pointer.
  const uint32_t wnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param.hWnd));
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_WINDOW_RESOLUTION Begin, wnd:%u, w:%u, h:%u",
              wnd, param.uiWidth, param.uiHeight);
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_WINDOW_RESOLUTION, 0, 0, &param, sizeof(param));
    return;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_WINDOW_RESOLUTION Begin, wnd:%u, w:%u, h:%u",
            wnd, param.uiWidth, param.uiHeight);
  if (m_pLclRender == nullptr) {
    MEDIA_LOG(kLogError, "m_pLclRender is null");
    return;
  }
  void* window = nullptr;
  m_pLclRender->getWindowHandle(&window);
  // The size is applied only if it names the window the self-view has now; a posted message may
  // arrive after the window was replaced. The null test keeps a null hWnd from matching a render
  // without a window.
  if (window != nullptr && window == param.hWnd) {
    m_pLclRender->SetWindowResolution(param.uiWidth, param.uiHeight);
    return;
  }
  MEDIA_LOG(kLogError, "hWnd error! hWnd: %u", wnd);
}

// The pointer checks come before the thread check, so they run on the calling thread and again
// when the message is handled. Handling it only writes log lines and changes no render or capture
// state.
void CRTCVideo::SetVideoPreview(const void* record) {
  if (m_pLclRender == nullptr || m_pCapture == nullptr || record == nullptr) {
    MEDIA_LOG(kLogError,
              "m_pLclRender or pstVideoRenderInfo is null. lcl: %u, capture: %u, renderInfo: %u",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pLclRender)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pCapture)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)));
    return;
  }
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_VIDEO_VO");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_VIDEO_VO, 0, 0, record, sizeof(RtcVideoRenderInfo));
    return;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_SET_VIDEO_VO");
  // No device class of this platform takes the preview view into the capture.
  MEDIA_LOG(kLogInfo, "SetVideoPreview isAndroidSmartRooms false");
}

// Answers directly on the calling thread instead of posting, as the caller needs the figures on
// return. The out pointer must refer to an OXE_V_RENDER_STATISTICS and is passed on unchecked.
int32_t CRTCVideo::GetLocalRenderStatistics(void* out) {
  if (m_pLclRender == nullptr) {
    return kRtcVideoErr;
  }
  return m_pLclRender->GetRenderStatistics(static_cast<OXE_V_RENDER_STATISTICS*>(out));
}
