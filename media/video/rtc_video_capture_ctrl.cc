// Capture control of the video object: which camera, rotation, type, format
// and frame rates the session's capture uses, opening and closing it together
// with the local self-view and preview renders, following capability
// changes, and handing the capture's frames to the application's callbacks.
// Public operations post to "rtc_m_v" when called elsewhere.
#include <cstddef>
#include <cstring>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/session/media_msg.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_capture.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

namespace rtc_video_capture_ctrl {

// Raised by SendCaptureEvent as the answer to an open or close call. The capture raises its own
// result event, kRtcEventCaptureResult (1020), separately.
constexpr uint32_t kCaptureEvent = 1012;
constexpr uint32_t kCaptureAlarmId = 500;
constexpr uint32_t kCfgRenderCacheNum = 95;
constexpr int32_t kDefaultRenderCacheNum = 6;
constexpr uint32_t kPreprocessLogEvery = 100;
constexpr uint32_t kKeepLastFrame = 2;

// Change-mask bits of the capture information record.
constexpr uint32_t kMaskDeviceName = 0x2;
// Bits combine: a mask of 0x14 takes the rotation and the camera index from the request and leaves
// the other fields as the capture has them.
constexpr uint32_t kMaskRotation = 0x4;
constexpr uint32_t kMaskCaptureType = 0x8;
constexpr uint32_t kMaskCameraIndex = 0x10;
constexpr uint32_t kMaskImageFrameRate = 0x20;
constexpr uint32_t kMaskDataFormat = 0x40;
constexpr uint32_t kMaskMaxFrameRate = 0x80;

// Capture event words.
constexpr uint32_t kEventOpened = 1;
constexpr uint32_t kEventClosed = 0;
constexpr uint32_t kEventFailed = 3;
// From here on the values are second words, sent after kEventFailed. A busy engine on open gives
// {3, 111, 0}, another open failure {3, 2, 0}, a failed close {3, 4, 0}; success sends 0 as the
// second word.
constexpr uint32_t kEventOpenBusy = 111;
constexpr uint32_t kEventOpenFailed = 2;
constexpr uint32_t kEventCloseFailed = 4;

// The open-capture record (message 51) and the camera parameters (52).
struct OpenCaptureRecord {
  // Width, height and frame rate count as a set: when one of them is 0, OpenCapture ignores all
  // three and keeps the mode wanted before.
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiFrameRate;
  uint32_t uiRenderOutputFormat;
  // With 8-byte pointers this field sits at offset 16, which is where UpdateCapture reads the word
  // it logs as pfnPreprocessingOutput.
  CRTCVideo::FrameOutputFunc pfnPreprocessingOutput;
  CRTCVideo::FrameOutputFunc pfnRenderOutput;
  uint32_t uiReserved;
  uint32_t bNeedCallback;
};
// Holds only with 8-byte pointers: four words (16), two pointers (16) and two words (8) make 40.
static_assert(sizeof(OpenCaptureRecord) == 40, "the open-capture record is 40 bytes");
static_assert(sizeof(OpenCaptureRecord) == sizeof(MEDIA_CAPTURE_PARAMS) &&
                  offsetof(OpenCaptureRecord, bNeedCallback) ==
                      offsetof(MEDIA_CAPTURE_PARAMS, bNeedCallback),
              "the application's record is the one read here");
// The application's record is copied byte for byte into RtcCaptureInfo, so a field moved in one
// declaration alone would be read from the wrong place. These checks turn that into a build error.
static_assert(sizeof(RtcCaptureInfo) == sizeof(MEDIA_VIDEO_CAPTURE_INFO) &&
                  offsetof(RtcCaptureInfo, uiCameraCRCId) ==
                      offsetof(MEDIA_VIDEO_CAPTURE_INFO, uiCameraCRCId) &&
                  offsetof(RtcCaptureInfo, ucRotation) ==
                      offsetof(MEDIA_VIDEO_CAPTURE_INFO, ucRotation) &&
                  offsetof(RtcCaptureInfo, szPicturePath) ==
                      offsetof(MEDIA_VIDEO_CAPTURE_INFO, szPicturePath) &&
                  offsetof(RtcCaptureInfo, usMaxFrameRate) ==
                      offsetof(MEDIA_VIDEO_CAPTURE_INFO, usMaxFrameRate) &&
                  offsetof(RtcCaptureInfo, uiCaptureType) ==
                      offsetof(MEDIA_VIDEO_CAPTURE_INFO, uiCaptureType) &&
                  offsetof(RtcCaptureInfo, uiCameraIndex) ==
                      offsetof(MEDIA_VIDEO_CAPTURE_INFO, uiCameraIndex),
              "the application's capture record is the one read here");
// UpdateCapture posts this many bytes from the caller's pointer although it reads only the words
// at 0, 4, 8 and 16, so a caller must pass a full 40-byte record.
constexpr uint32_t kCameraParamsSize = 40;
// The count takes bytes 0 to 3, bytes 4 to 7 stay zero and the table pointer takes bytes 8 to 15.
constexpr uint32_t kEncodeTblRecordSize = 16;

// Copies the word out with memcpy, so the record needs no alignment and no matching type. There is
// no length here: the caller must know that at + 4 bytes exist.
uint32_t ReadWord(const void* record, size_t at) {
  uint32_t v = 0;
  memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof(v));
  return v;
}

// The mirror a render applies: none over a still picture.
void ApplyMirrorRule(const CRTCVideoCapture* capture, RtcVideoRenderInfo* info) {
  // Callers run this after EnableCapture, since a camera that cannot be used may have become a
  // still picture by then; the type read here is the one really running. It changes only the local
  // info; a render sees it once SetRenderInfo is called. A null capture counts as no picture and
  // keeps the cached mirror.
  const bool picture = capture != nullptr && capture->GetCaptureType() == kRtcCaptureTypePicture;
  info->ucMirrorType = picture ? 0 : info->ucCacheMirrorType;
}

}  // namespace rtc_video_capture_ctrl

void CRTCVideo::SendCaptureEvent(uint32_t first, uint32_t second, bool closeAnswer) {
  // Once the application closed the capture nothing more is said of it,
  // but the answer of that close it asked for.
  if (!closeAnswer && !m_captureDeliveries.Delivers()) {
    return;
  }
  // The third word is sent as 0 in all cases. The event goes through the session operations, so a
  // test that installs its own table receives it.
  const uint32_t words[3] = {first, second, 0};
  RtcCaptureSession()->VideoEvent(m_uiSessionId, rtc_video_capture_ctrl::kCaptureEvent, words,
                                  sizeof(words));
}

// Merges a request into `info`, which the caller has filled with the capture's present settings: a
// field is taken only when its mask bit is set. The result is therefore a complete record that can
// be compared and stored as a whole. The user rotation and the callback flag have no bit here;
// SetCaptureInfo passes the callback flag on itself.
int32_t CRTCVideo::ApplyCaptureInfoChanges(const RtcCaptureInfo* request, RtcCaptureInfo* info) {
  namespace ctrl = rtc_video_capture_ctrl;
  const uint32_t mask = request->uiParamMask;
  // Handled first because it is the one change that can refuse the request: a bad index returns
  // before a field of `info` has been touched.
  if ((mask & ctrl::kMaskCameraIndex) != 0) {
    RtcCameraInfo camera = {};
    if (CRTCVideoCapture::GetCameraInfo(static_cast<int32_t>(request->uiCameraIndex), &camera) !=
        0) {
      MEDIA_LOG_FUNC("UpdateCaptureInfo", kLogError, "Change camera failed, index (%u) is invalid.",
                     request->uiCameraIndex);
      return kRtcVideoErr;
    }
    MEDIA_LOG_FUNC("UpdateCaptureInfo", kLogInfo, " Change camera crc id from (%u) to (%u)",
                   info->uiCameraCRCId, camera.uiCameraCRCId);
    // The index is only a way to look the camera up. From here on the camera is known by its CRC
    // id, which is what ShouldCaptureRestart and the capture work with.
    info->uiCameraCRCId = camera.uiCameraCRCId;
  }
  if ((mask & ctrl::kMaskRotation) != 0) {
    MEDIA_LOG_FUNC("UpdateCaptureInfo", kLogInfo, " Change camera rotation from (%d) to (%d)",
                   info->ucRotation, request->ucRotation);
    info->ucRotation = request->ucRotation;
  }
  if ((mask & ctrl::kMaskCaptureType) != 0) {
    MEDIA_LOG_FUNC("UpdateCaptureInfo", kLogInfo, " Change camera type from (%d) to (%d)",
                   static_cast<int32_t>(info->uiCaptureType),
                   static_cast<int32_t>(request->uiCaptureType));
    info->uiCaptureType = request->uiCaptureType;
  }
  if ((mask & ctrl::kMaskDataFormat) != 0) {
    MEDIA_LOG_FUNC("UpdateCaptureInfo", kLogInfo, " Change camera data format from (%d) to (%d)",
                   static_cast<int32_t>(info->uiDataFormat),
                   static_cast<int32_t>(request->uiDataFormat));
    info->uiDataFormat = request->uiDataFormat;
  }
  if ((mask & ctrl::kMaskDeviceName) != 0) {
    // The request's text need not be terminated: take what fits.
    const errno_t err =
        strncpy_s(info->szPicturePath, sizeof(info->szPicturePath), request->szPicturePath,
                  strnlen(request->szPicturePath, sizeof(request->szPicturePath) - 1));
    // A failed copy is logged but does not refuse the request; the remaining fields are still
    // merged. The length passed above is at most 512, so text and terminator fit the 513-byte
    // field.
    if (err != 0) {
      MEDIA_LOG_FUNC("UpdateCaptureInfo", kLogError, "SetCaptureInfo failed, strcpy_s err = %d",
                     static_cast<int32_t>(err));
    }
  }
  if ((mask & ctrl::kMaskImageFrameRate) != 0) {
    MEDIA_LOG_FUNC("UpdateCaptureInfo", kLogInfo, " Change image frame rate from (%u) to (%u)",
                   static_cast<uint32_t>(info->usPictureFrameRate),
                   static_cast<uint32_t>(request->usPictureFrameRate));
    info->usPictureFrameRate = request->usPictureFrameRate;
  }
  if ((mask & ctrl::kMaskMaxFrameRate) != 0) {
    MEDIA_LOG_FUNC("UpdateCaptureInfo", kLogInfo,
                   " Change max capture frame rate from (%u) to (%u)",
                   static_cast<uint32_t>(info->usMaxFrameRate),
                   static_cast<uint32_t>(request->usMaxFrameRate));
    info->usMaxFrameRate = request->usMaxFrameRate;
  }
  return kRtcVideoOk;
}

// Changes the capture's settings by reading the present ones, merging the request and storing the
// result. If a capture is open, or was asked to start, and the change affects what was opened, the
// new settings are stored between a close and a reopen. Called off the queue thread it posts the
// record and returns kRtcVideoOk, which says nothing about how the change will turn out.
int32_t CRTCVideo::SetCaptureInfo(const void* record) {
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "err>SetCaptureInfo error, pstCaptureInfo is null");
    return kRtcVideoErr;
  }
  if (m_pCapture == nullptr) {
    MEDIA_LOG(kLogError, "err>SetCaptureInfo error, m_pCapture is null");
    return kRtcVideoErr;
  }
  if (IsRtcVideoMsgThread() == 0) {
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO, 0, 0, record, sizeof(RtcCaptureInfo));
    return kRtcVideoOk;
  }
  RtcCaptureInfo request;
  memcpy(&request, record, sizeof(request));
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO");
  // Passed on before the merge and whatever the mask says, so it takes effect even when the
  // request is refused below.
  m_pCapture->SetNeedCallBack(request.bNeedCallBack);
  RtcCaptureInfo info = {};
  m_pCapture->GetCaptureInfo(&info);
  if (ApplyCaptureInfoChanges(&request, &info) != kRtcVideoOk) {
    return kRtcVideoErr;
  }
  // Both flags are read before the close, because the choice of whether to start the local render
  // again depends on the state the capture was in before it.
  const uint32_t started = m_pCapture->IsCaptureStarted();
  const uint32_t setStart = m_pCapture->IsSetStart();
  MEDIA_LOG(kLogInfo, "capture started:%d, setStart:%d", static_cast<int32_t>(started),
            static_cast<int32_t>(setStart));
  // A change of type, camera or picture needs a reopen. Other changes, or a capture that is
  // neither running nor meant to run, skip this block and are just stored at the end.
  if ((started != 0 || setStart != 0) && m_pCapture->ShouldCaptureRestart(&info) != 0) {
    const uint32_t renderStarted =
        m_pLclRender != nullptr && m_pLclRender->IsRenderStarted() != 0 ? 1 : 0;
    // The old capture must be down before the new settings go in. If it does not close, the
    // request is dropped and the stored settings stay as they were.
    if (HandleCloseCapture(renderStarted) != kRtcVideoOk) {
      MEDIA_LOG(kLogError, "SetCaptureInfo failed, HandleCloseCapture ret = %d", -1);
      return kRtcVideoErr;
    }
    int32_t ret = m_pCapture->SetCaptureInfo(&info);
    if (ret != 0) {
      MEDIA_LOG(kLogError, "SetCaptureInfo failed, ret = %d", ret);
      return ret;
    }
    // The render comes back if it was running, or if the capture had been asked to start but never
    // ran. Started 0 with setStart 1 gives 1; a running capture whose render was off gives 0, so a
    // self-view that was off is not switched on by a settings change.
    const uint32_t renderStart = renderStarted != 0 || (started == 0 && setStart != 0) ? 1 : 0;
    ret = HandleOpenCapture(renderStart);
    if (ret != 0) {
      MEDIA_LOG(kLogError,
                "SetCaptureInfo failed, HandleOpenCapture ret = %d,  shoudRenderStart:%d", ret,
                static_cast<int32_t>(renderStart));
    } else {
      MEDIA_LOG(kLogInfo, "SetCaptureInfo open capture success!");
    }
    return ret;
  }
  return m_pCapture->SetCaptureInfo(&info);
}

// Stores the wanted mode and the application's callbacks in the capture, then opens it and starts
// the local renders. The mode and hooks go in before HandleOpenCapture because the start uses
// them. Off the queue thread the record is posted and the result comes only through the event, if
// the application asked for one.
int32_t CRTCVideo::OpenCapture(void* params) {
  namespace ctrl = rtc_video_capture_ctrl;
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "err>OpenCapture error, params is null");
    return kRtcVideoErr;
  }
  ctrl::OpenCaptureRecord record;
  memcpy(&record, params, sizeof(record));
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo,
              "Send Msg MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE m_uiSendSSRCStart %d m_uiSendSSRCEnd %d "
              "pfnPreprocessingOutput:%u bNeedCallback:%u",
              0, 0,
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record.pfnPreprocessingOutput)),
              record.bNeedCallback);
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE, 0, 0, &record, sizeof(record));
    return kRtcVideoOk;
  }
  CRTCVideoRender::SetRenderCacheNum(static_cast<uint32_t>(
      WujGetGlobalInt32CfgWithDefVal(ctrl::kCfgRenderCacheNum, ctrl::kDefaultRenderCacheNum)));
  // A record such as 1280 x 720 at 0 frames per second changes nothing here: it is logged and the
  // open goes on with the mode the capture already wants.
  if (record.uiWidth != 0 && record.uiHeight != 0 && record.uiFrameRate != 0) {
    if (m_pCapture != nullptr) {
      const RtcCaptureCapability wanted = {record.uiWidth, record.uiHeight, record.uiFrameRate, 0};
      m_pCapture->SetCaptureCapability(&wanted);
    }
  } else {
    MEDIA_LOG(kLogWarning, "warn>max encode width %u, height %u framerate:%u", record.uiWidth,
              record.uiHeight, record.uiFrameRate);
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE");
  // This object's address is the user value the engine hands back to the static callbacks. The
  // hooks must therefore be cleared before the object goes away, which CloseCaptureOfEndingSession
  // sees to.
  const uint64_t self = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
  // A null callback does not clear an earlier one; it leaves both the stored function and the hook
  // in place. The same holds for the render output below.
  if (record.pfnPreprocessingOutput != nullptr) {
    m_pfnPreprocessingOutput = record.pfnPreprocessingOutput;
    if (m_pCapture != nullptr) {
      m_pCapture->SetCaptureOutputCallback(self, VideoPreprocessinOutputCallback);
    }
  }
  if (record.pfnRenderOutput != nullptr) {
    m_pfnRenderOutput = record.pfnRenderOutput;
    m_uiRenderOutputFormat = record.uiRenderOutputFormat;
    if (m_pCapture != nullptr) {
      m_pCapture->RegisterCaptureRenderCallBacks(self, VideoRenderOutputCallback,
                                                 record.uiRenderOutputFormat);
    }
  }
  // A capture opened while it runs goes on running (the start below finds
  // it started and leaves it): the outputs this record names reach it here.
  if (m_pCapture != nullptr && m_pCapture->RegisterOutputsWhileStarted() != 0) {
    MEDIA_LOG(kLogError, "OpenCapture: the running capture did not take the new outputs");
  }
  const int32_t ret = HandleOpenCapture(1);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "HandleOpenCapture failed, ret = %d", ret);
  } else {
    MEDIA_LOG(kLogInfo, "HandleOpenCapture success");
  }
  // Just the value 1 asks for an answer. A result of kRtcCaptureCreateBusy (7) is told apart from
  // the other failures, so the application can see that the engine was busy.
  if (record.bNeedCallback == 1) {
    if (ret == 0) {
      SendCaptureEvent(ctrl::kEventOpened, 0);
    } else {
      SendCaptureEvent(ctrl::kEventFailed, ret == kRtcCaptureCreateBusy ? ctrl::kEventOpenBusy
                                                                        : ctrl::kEventOpenFailed);
    }
  }
  return ret;
}

// Opens the capture and then connects what depends on it: the up streams first, the local renders
// after them. Both OpenCapture and SetCaptureInfo end here. When the capture does not open, it
// raises an alarm and returns before a stream or render is touched.
int32_t CRTCVideo::HandleOpenCapture(uint32_t renderStart) {
  namespace ctrl = rtc_video_capture_ctrl;
  if (m_pCapture == nullptr) {
    MEDIA_LOG(kLogError, "err->HandleOpenCapture failed, m_pCapture is null");
    return kRtcVideoErr;
  }
  // A result of 0 may also mean that the fallback picture runs in place of the camera, so the code
  // below asks the capture for its type and does not assume a camera.
  const int32_t ret = m_pCapture->EnableCapture();
  if (ret != 0) {
    char text[64] = {};
    snprintf(text, sizeof(text), "EnableCapture%d", ret);
    AlarmMsgNotify(ctrl::kCaptureAlarmId, "video_enable_capture", static_cast<uint32_t>(ret), text);
    MEDIA_LOG(kLogError, "EnableCapture failed, ret = %d, isRenderStart:%d", ret,
              static_cast<int32_t>(renderStart));
    return ret;
  }
  // Three separate passes, so that all streams in use hold the capture before the first of them is
  // updated. Streams without an SSRC are not in use and are skipped in each pass.
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    if (up != nullptr && up->GetSSRC() != 0) {
      up->SetCapture(m_pCapture);
    }
  }
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    if (up != nullptr && up->GetSSRC() != 0) {
      MEDIA_LOG(kLogInfo, "Update up stream.");
      up->UpdateUpStreamRightNow();
    }
  }
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    if (up != nullptr && up->GetSSRC() != 0) {
      // The counterpart of UpdateCapture(nullptr) in HandleCloseCapture: a stream detached by a
      // close gets its capture back here.
      up->UpdateCapture(m_pCapture);
      up->UpdateRtpStreamTypePadding(up->IsPictureUpStream() ? 1 : 0);
    }
  }
  // Trouble with a render is only logged. The capture is open and the streams are fed, so the open
  // still counts as a success without a self-view.
  if (renderStart != 0) {
    // Read after EnableCapture, since opening may have created a new engine channel and both
    // renders have to be bound to the present one.
    const OXE_V_HANDLE handle = m_pCapture->GetHandle();
    if (m_pLclRender == nullptr) {
      MEDIA_LOG(kLogWarning, "warn>Open stream warn, failed to enable render.");
    } else {
      RtcVideoRenderInfo info = {};
      m_pLclRender->GetRenderInfo(&info);
      ctrl::ApplyMirrorRule(m_pCapture, &info);
      if (m_uiLclRenderMode != info.eRenderMode) {
        info.eRenderMode = m_uiLclRenderMode;
        m_pLclRender->SetRenderInfo(&info);
      }
      m_pLclRender->SetLastFrameKeepMode(ctrl::kKeepLastFrame);
      if (m_pLclRender->EnableRender(handle, 0, 0) != 0) {
        MEDIA_LOG(kLogWarning, "warn>Open stream warn, failed to enable render.");
      }
    }
    if (m_pPrevLclRender != nullptr) {
      RtcVideoRenderInfo info = {};
      m_pPrevLclRender->GetRenderInfo(&info);
      ctrl::ApplyMirrorRule(m_pCapture, &info);
      // The mirror chosen above is in a local copy; writing it back before EnableRender makes the
      // preview start with it.
      m_pPrevLclRender->SetRenderInfo(&info);
      m_pPrevLclRender->SetLastFrameKeepMode(ctrl::kKeepLastFrame);
      if (m_pPrevLclRender->EnableRender(handle, 0, 0) != 0) {
        MEDIA_LOG(kLogWarning, "warn>Open stream warn, failed to enable prev render.");
      }
    }
    const uint64_t self = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
    MEDIA_LOG(kLogInfo, "start register local render notify userId:%llu.",
              static_cast<unsigned long long>(self));
    RegisterRenderStartNotifyMsgCallback(self);
  }
  // Reached only after a successful open; a failed one leaves the flag as it was.
  m_bCaptureClosed = 0;
  return kRtcVideoOk;
}

// Takes down what HandleOpenCapture set up, users first: the renders stop and the streams let go
// of the capture before DisableCapture ends the channel they were using. Render failures are
// logged and do not stop the close; only DisableCapture decides the result, and its error code is
// reduced to kRtcVideoErr.
int32_t CRTCVideo::HandleCloseCapture(uint32_t renderWasStarted) {
  if (renderWasStarted != 0) {
    const int32_t ret = m_pLclRender != nullptr ? m_pLclRender->DisableRender() : kRtcVideoErr;
    if (ret != 0) {
      MEDIA_LOG(kLogError, "SetCaptureInfo failed, DisableRender ret = %d", ret);
    }
  }
  // The preview does not depend on the argument: it is stopped whenever it is running, also when
  // the caller says the local render was not.
  if (m_pPrevLclRender != nullptr && m_pPrevLclRender->IsRenderStarted() != 0) {
    const int32_t ret = m_pPrevLclRender->DisableRender();
    if (ret != 0) {
      MEDIA_LOG(kLogError, "SetCaptureInfo failed, m_pPrevLclRender DisableRender ret = %d", ret);
    }
  }
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    if (up != nullptr && up->GetSSRC() != 0) {
      up->UpdateCapture(nullptr);
    }
  }
  const int32_t ret = m_pCapture != nullptr ? m_pCapture->DisableCapture() : kRtcVideoErr;
  if (ret != 0) {
    MEDIA_LOG(kLogError, "DisableCapture failed, ret = %d", ret);
    return kRtcVideoErr;
  }
  // Set only once the capture is really down, so IsCaptureClosed does not report a capture whose
  // close failed.
  m_bCaptureClosed = 1;
  return kRtcVideoOk;
}

// Closes the capture for the application. On the queue thread it first waits for deliveries under
// way, then closes, then answers if asked, so the closed event comes after the last frame callback
// has returned.
int32_t CRTCVideo::CloseCapture(uint32_t needCallback) {
  namespace ctrl = rtc_video_capture_ctrl;
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE Begin, bNeedCallback:%u",
              needCallback);
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE, 0, 0, &needCallback, sizeof(needCallback));
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE");
  // What the capture delivered before the application closed it has
  // returned before the capture reads as closed.
  WaitForCaptureDeliveries();
  const int32_t ret = CloseCaptureNow();
  if (ret != 0) {
    MEDIA_LOG(kLogError, "HandleCloseCapture failed, ret = %d", -1);
  } else {
    MEDIA_LOG(kLogInfo, "HandleCloseCapture success");
  }
  if (needCallback == 1) {
    // The last argument lets this event past the delivery check, which would otherwise hold it
    // back because the application has closed the capture. Success sends {0, 0, 0}, failure {3, 4,
    // 0}.
    SendCaptureEvent(ret == 0 ? ctrl::kEventClosed : ctrl::kEventFailed,
                     ret == 0 ? 0 : ctrl::kEventCloseFailed, true);
  }
  return ret;
}

int32_t CRTCVideo::CloseCaptureNow() {
  // A null capture also takes this way: HandleCloseCapture still stops the renders and then
  // returns kRtcVideoErr.
  if (m_pCapture == nullptr || m_pCapture->FindSameCaptureHandle() != 0) {
    // Another session still shows this camera: its frames keep flowing to the
    // application's callback.
    return HandleCloseCapture(1);
  }
  // The hook goes first and the stored callback last, so the function is not taken away while the
  // engine can still call for it.
  m_pCapture->ClearCaptureOutputCallback();
  const int32_t ret = HandleCloseCapture(1);
  m_pfnPreprocessingOutput = nullptr;
  return ret;
}

void CRTCVideo::CloseCaptureOfEndingSession() {
  // The capture's hooks and the local renders' messages reach this object
  // on the engine's threads (their user value is this object): they end
  // here, while the object is whole, and not in the capture's destructor,
  // which runs once this object is taken apart. A session deleted without
  // MEDIA_CloseCapture, or right after it (before its work ran), comes here
  // with its camera still running.
  const bool captureOpen =
      m_pCapture != nullptr &&
      (m_pCapture->GetHandle() != nullptr || m_pCapture->IsCaptureStarted() != 0);
  // Checked apart from the capture, because a render can still be running, and sending messages to
  // this object, when the capture is already down.
  const bool rendering = (m_pLclRender != nullptr && m_pLclRender->IsRenderStarted() != 0) ||
                         (m_pPrevLclRender != nullptr && m_pPrevLclRender->IsRenderStarted() != 0);
  if (!captureOpen && !rendering) {
    return;
  }
  MEDIA_LOG(kLogInfo, "session %u ends with its capture open", m_uiSessionId);
  // CloseCapture will not do here: off the queue thread it would only post the work, which might
  // then run too late for an object about to be destroyed.
  if (CloseCaptureNow() != kRtcVideoOk) {
    MEDIA_LOG(kLogError, "session %u: its capture did not close", m_uiSessionId);
  }
}

// The flag is atomic, so other threads may ask without going through the queue.
uint32_t CRTCVideo::IsCaptureClosed() { return m_bCaptureClosed.load(); }

// Asks for a new camera mode while the capture is in use. The mode is stored as the wanted one; a
// camera then chooses again through HandleUpdateCapture, while a picture or external capture just
// keeps the values for a later open.
int32_t CRTCVideo::UpdateCapture(void* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "err>UpdateCapture error, params is null");
    return kRtcVideoErr;
  }
  const uint32_t width = rtc_video_capture_ctrl::ReadWord(params, 0);
  const uint32_t height = rtc_video_capture_ctrl::ReadWord(params, 4);
  const uint32_t frameRate = rtc_video_capture_ctrl::ReadWord(params, 8);
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo,
              "Send Msg MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE uiWidth %u uiHeight %u "
              "pfnPreprocessingOutput:%u",
              width, height, rtc_video_capture_ctrl::ReadWord(params, 16));
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE, 0, 0, params,
                     rtc_video_capture_ctrl::kCameraParamsSize);
    return kRtcVideoOk;
  }
  // Stays all zero without a capture, so only a request of 0 x 0 at 0 would then count as
  // unchanged.
  RtcCaptureCapability current = {};
  if (m_pCapture != nullptr) {
    m_pCapture->GetCurrentCaptureCapability(&current);
  }
  // Compared with the mode in use, not the one last asked for. If the camera runs at 640 x 480
  // after a request for 1280 x 720, repeating that request is a change and makes the camera choose
  // again.
  if (width == current.uiWidth && height == current.uiHeight && frameRate == current.uiFrameRate) {
    MEDIA_LOG(kLogWarning, "capture param is no change");
    return kRtcVideoOk;
  }
  // An incomplete mode is not stored, but a camera still goes on to HandleUpdateCapture below and
  // chooses again from the mode wanted before.
  if (width != 0 && height != 0 && frameRate != 0) {
    // Without a capture, HandleUpdateCapture raises the alarm and returns kRtcVideoErr, so the
    // failure is reported like one from the engine.
    if (m_pCapture == nullptr) {
      const int32_t ret = HandleUpdateCapture();
      MEDIA_LOG(kLogInfo, "UpdateCapture End, result:%d", ret);
      return ret;
    }
    const RtcCaptureCapability wanted = {width, height, frameRate, 0};
    m_pCapture->SetCaptureCapability(&wanted);
  }
  if (m_pCapture != nullptr && m_pCapture->GetCaptureType() != kRtcCaptureTypeCamera) {
    MEDIA_LOG(kLogInfo, "only update capture param");
    return kRtcVideoOk;
  }
  const int32_t ret = HandleUpdateCapture();
  MEDIA_LOG(kLogInfo, "UpdateCapture End, result:%d", ret);
  return ret;
}

int32_t CRTCVideo::HandleUpdateCapture() {
  const int32_t ret = m_pCapture != nullptr ? m_pCapture->UpdateCapture() : kRtcVideoErr;
  if (ret == 0) {
    return kRtcVideoOk;
  }
  // Uses the same alarm id and name as a failed open; the numeric code is the argument that tells
  // failures apart.
  AlarmMsgNotify(rtc_video_capture_ctrl::kCaptureAlarmId, "video_enable_capture",
                 static_cast<uint32_t>(ret), "EnableCapture");
  MEDIA_LOG(kLogError, "EnableCapture failed, ret = %d", ret);
  return ret;
}

void CRTCVideo::UpdateCameraCapability() {
  if (IsRtcVideoMsgThread() == 0) {
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY, 0, 0, nullptr, 0);
    return;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY");
}

int32_t CRTCVideo::CameraCheck(uint32_t isStart) {
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_CAMERA_CHECK isStart:%u", isStart);
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CAMERA_CHECK, 0, 0, &isStart, sizeof(isStart));
    return kRtcVideoOk;
  }
  if (m_pCapture == nullptr) {
    MEDIA_LOG(kLogError, "capture is null!");
    return kRtcVideoErr;
  }
  return m_pCapture->CameraCheck();
}

void CRTCVideo::SetCaptureEncodeTbl(uint32_t count, void* table) {
  if (IsRtcVideoMsgThread() == 0) {
    // Only the pointer travels in the message, not the table, so the table must stay alive until
    // the queue thread has taken it.
    uint8_t record[rtc_video_capture_ctrl::kEncodeTblRecordSize] = {};
    memcpy(record, &count, sizeof(count));
    memcpy(record + 8, &table, sizeof(table));
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CAPTURE_ENCODE_TBL, 0, 0, record, sizeof(record));
    return;
  }
  if (m_pCapture == nullptr) {
    MEDIA_LOG(kLogError, "ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_CAPTURE_ENCODE_TBL, param error!");
    return;
  }
  // The capture owns the table from here on and frees it when another replaces it or when it is
  // destroyed; the caller must not free it or use it again.
  m_pCapture->SetCaptureEncodeTbl(count, table);
}

// Answers on the calling thread without posting, since the caller needs the result at once; the
// capture guards this record with its own lock. `out` must have room for an RtcCurrentCameraInfo,
// two texts of 256 bytes.
int32_t CRTCVideo::GetCurrentCameraInfo(void* out) {
  if (out == nullptr || m_pCapture == nullptr) {
    MEDIA_LOG(kLogError, "err>>GetCameraInfo failed, pstCameraInfo is null");
    return kRtcVideoErr;
  }
  return m_pCapture->GetCurrentCameraInfo(static_cast<RtcCurrentCameraInfo*>(out));
}

// Hands one frame to the application and measures how long its callback takes, as a slow callback
// holds up the thread that delivers the frames.
void CRTCVideo::HandleVideoPreprocessinOutputCallback(FrameOutputFunc callback, void* frame) {
  if (callback == nullptr) {
    return;
  }
  const uint64_t start = QARN_GetTimeMs();
  // A frame that was not delivered is left out of both the time and the count, so it cannot lower
  // the average.
  if (!MediaDeliver(m_captureDeliveries, callback, m_uiSessionId, frame)) {
    return;
  }
  m_ullPreprocessCbTime += QARN_GetTimeMs() - start;
  ++m_uiPreprocessCbCount;
  // The average covers the last 100 delivered frames in whole milliseconds: 250 ms in total is
  // logged as 2. Both sums then start again from 0, so each log line stands for its own 100
  // frames.
  if (m_uiPreprocessCbCount >= rtc_video_capture_ctrl::kPreprocessLogEvery) {
    const uint32_t format = frame != nullptr ? rtc_video_capture_ctrl::ReadWord(frame, 0) : 0;
    MEDIA_LOG(
        kLogInfo,
        "pVideo->m_uiUserID = %d, [m_pfnPreprocessingOutput-time] avgProcessTime(%lld), "
        "format(%d)",
        static_cast<int32_t>(m_uiSessionId),
        static_cast<long long>(m_ullPreprocessCbTime / rtc_video_capture_ctrl::kPreprocessLogEvery),
        static_cast<int32_t>(format));
    m_ullPreprocessCbTime = 0;
    m_uiPreprocessCbCount = 0;
  }
}
