// A session's video set-up: the operations that hand the application's
// capture, render, callback, processing and preview records to the session's
// video, auxiliary and data objects, and MEDIA_SetVideoCaps, which applies a
// whole video caps record part by part.
#include "media/session/rtc_media_video_caps.h"

#include <atomic>
#include <cstring>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"
#include "support/securec/securec.h"

namespace rtc_media_video_caps {
namespace {

constexpr int32_t kCapsOk = MEDIA_SUCCESS;
constexpr int32_t kCapsFailed = MEDIA_ERR_FAILED;
// SetVideoPreview's answer when the session has no video object.
constexpr int32_t kPreviewNoVideo = MEDIA_FAILURE;
// The value the preview and CPU auto-control lines carry before their own.
constexpr int32_t kCapsLogTag = 1024;

// How log lines name a function: its low 16 address bits.
template <typename Fn>
uint32_t FuncWord(Fn fn) {
  // Only the low 16 bits reach the log: 0x12345678 gives 0x5678, which %u prints as 22136. A null
  // function gives 0.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn) & 0xFFFFu);
}

// A view handle the render can use; a null one is logged and passed on as
// null so the render is set up without a view.
void* IsWindowHandle(void* handle) {
  // A null view is reported but is not a failure: the part goes on, and its answer comes from the
  // target alone.
  if (handle == nullptr) {
    MEDIA_LOG_FUNC("IsWindowHandle", kLogError, "Render is wrong: %u", Low16(handle));
  }
  return handle;
}

// The render record the video object receives: the view only when there is
// one, the start image copied within its bounds, the byte after the display
// type carrying the mirror type.
void CopyRenderInfo(const MEDIA_VIDEO_RENDER_INFO& in, MEDIA_VIDEO_RENDER_INFO* out) {
  // Both callers pass an uninitialised local, so the record is cleared first; what is not copied
  // below then reaches the video object as zero and not as stack content.
  std::memset(out, 0, sizeof(*out));
  out->uiParamMask = in.uiParamMask;
  out->hRenderHandle = IsWindowHandle(in.hRenderHandle);
  out->eRenderMode = in.eRenderMode;
  out->uiDisplayType = in.uiDisplayType;
  out->ucMirrorCopy = in.uiMirrorType;
  out->uiMirrorType = in.uiMirrorType;
  out->uiRotateType = in.uiRotateType;
  out->uiDevideOrientation = in.uiDevideOrientation;
  const errno_t ret = strcpy_s(out->startImage, sizeof(out->startImage), in.startImage);
  if (ret != EOK) {
    CheckSafeFuncRet("MEDIA_SetVideoCaps", "strcpy_s", ret, 0);
  }
}

// Prints the record as the application gave it, before CopyRenderInfo rebuilds it. The prefix ends
// with the start of a field name, which is why the format puts uiParamMask directly after %s.
void LogRenderInfo(const char* prefix, const MEDIA_VIDEO_RENDER_INFO& r) {
  // The start image is the application's text: bounded even when it is not
  // terminated.
  MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo,
                 "%suiParamMask(%u) hRenderHandle(%u) eRenderMode(%d) uiDisplayType(%u) "
                 "uiMirrorType(%u) uiRotateType(%u) uiDevideOrientation(%u) startImage:%.*s",
                 prefix, r.uiParamMask, Low16(r.hRenderHandle), static_cast<int32_t>(r.eRenderMode),
                 r.uiDisplayType, r.uiMirrorType, r.uiRotateType, r.uiDevideOrientation,
                 static_cast<int>(sizeof(r.startImage)), r.startImage);
}

// The count is logged as given, but rows are read only up to the table's capacity, so an oversized
// count shows in the log without a read past astTbl. The limit is local to the log; the table goes
// on to its target unchanged.
void LogResTbl(const MEDIA_VIDEO_RES_TBL& t) {
  MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo, "SetVideoResTbl, enTblType[%u] usTblNum[%u]",
                 t.enTblType, t.usTblNum);
  const uint32_t rows = t.usTblNum < MEDIA_VIDEO_RES_TBL_MAX_NUM ? t.usTblNum : MEDIA_VIDEO_RES_TBL_MAX_NUM;
  for (uint32_t i = 0; i < rows; ++i) {
    const MEDIA_VIDEO_RES_TBL_ENTRY& e = t.astTbl[i];
    MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo,
                   "tbl[%u], [%u]*[%u] [%u] bandwidth[%u - %u] FS[%u - %u] [%u]", i, e.usWidth,
                   e.usHeight, e.uiResolutionClass, e.usMinBitrate, e.usMaxBitrate,
                   e.ucMinFrameRate, e.ucMaxFrameRate, e.usBandwidthThreshold);
  }
}

// Logs a non-zero answer and stops nothing. When a later part answers 0, this line is the only
// trace left of the earlier failure.
void LogFailure(const char* operation, int32_t ret) {
  if (ret != 0) {
    MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogError, "%s failed, ret %d", operation, ret);
  }
}

// ---- the default targets: the session's own operations ----
int32_t ProcessResource(const void* info) { return CMedia::MediaSetProcessResourceInfo(info); }
// The table holds ordinary function pointers that take the session as first argument, and a member
// function cannot be stored in one, hence these adapters. They add no checks: what happens without
// a video object is decided in the members.
int32_t CaptureInfo(CMedia* m, const MEDIA_VIDEO_CAPTURE_INFO* i) { return m->SetVideoCaptureInfo(i); }
int32_t LclRenderInfo(CMedia* m, const MEDIA_VIDEO_RENDER_INFO* i) { return m->SetVideoLclRenderInfo(i); }
int32_t PreviewLclRenderInfo(CMedia* m, const MEDIA_VIDEO_RENDER_INFO* i) {
  return m->SetVideoPreviewLclRenderInfo(i);
}
int32_t ResTblInfo(CMedia* m, const MEDIA_VIDEO_RES_TBL* t) { return m->SetVideoResTblInfo(t); }
int32_t VideoCallbackInfo(CMedia* m, const MEDIA_VIDEO_CALLBACK_INFO* i) {
  return m->SetVideoCallbackInfo(i);
}
int32_t DataCallbackInfo(CMedia* m, const MEDIA_DATA_CALLBACK_INFO* i) {
  return m->SetDataCallbackInfo(i);
}
int32_t VideoProcessInfo(CMedia* m, const MEDIA_VIDEO_PROCESS_INFO* i) {
  return m->SetVideoProcessInfo(i);
}
int32_t VideoExtraInfo(CMedia* m, const MEDIA_VIDEO_EXTRA_INFO* i) { return m->SetVideoExtraInfo(i); }
void PaddingSwitch(CMedia* m, uint32_t value) { m->SetPaddingSwitch(value); }
// SetVideoPreview does answer, but this table entry returns void, so the answer is dropped here
// and only a direct caller of the member sees kPreviewNoVideo.
void VideoPreview(CMedia* m, const MEDIA_VIDEO_RENDER_INFO* i) { m->SetVideoPreview(i); }
void CpuAutoControl(CMedia* m, uint32_t value) { m->SetCpuAutoControlStrategy(value); }

// A new part needs an entry in MediaVideoCapsTargets, an adapter above and a line here. Entries
// are called without a null test, so one left out would crash as soon as its mask bit is set; a
// test's table has to fill the parts it exercises for the same reason.
const MediaVideoCapsTargets kSessionTargets = {
    .processResource = ProcessResource,
    .captureInfo = CaptureInfo,
    .lclRenderInfo = LclRenderInfo,
    .previewLclRenderInfo = PreviewLclRenderInfo,
    .resTblInfo = ResTblInfo,
    .videoCallbackInfo = VideoCallbackInfo,
    .dataCallbackInfo = DataCallbackInfo,
    .videoProcessInfo = VideoProcessInfo,
    .videoExtraInfo = VideoExtraInfo,
    .paddingSwitch = PaddingSwitch,
    .videoPreview = VideoPreview,
    .cpuAutoControl = CpuAutoControl,
};

// MEDIA_SetVideoCaps loads this once per call and keeps to that table, so a switch during a call
// takes effect from the next one. Only the pointer is kept: a replacement table must outlive the
// calls that may have loaded it.
std::atomic<const MediaVideoCapsTargets*> g_targets{&kSessionTargets};

// The parts that answer: each part present is applied after its log
// line; every one runs whatever the previous answered, and the last answer
// is the one that survives.
int32_t ApplyAnsweringParts(CMedia* media, const MEDIA_VIDEO_CAPS& caps,
                            const MediaVideoCapsTargets& t, int32_t result) {
  // If capture answers 5 and the video callbacks then answer 0, the caller gets 0; with the
  // answers the other way round it gets 5. When none of these parts is present the incoming result
  // is returned as it came, so a record with only the padding bit yields kCapsOk.
  const uint32_t mask = caps.uiParamMask;
  if ((mask & MEDIA_VIDEO_CAPS_DEVICE_MASK) != 0) {
    const MEDIA_VIDEO_CAPTURE_INFO& d = caps.stVideoDevice;
    MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo,
                   "SetVideoCaptureInfo, stVideoDevice.uiParamMask(%d) enCaptureType(%d) "
                   "enCameraPosition(%u) uiCameraCRCId(%u) uiCameraRotation(%u) "
                   "uiUserRotation(%u) usMaxCaptureFrameRate(%u)",
                   static_cast<int32_t>(d.uiParamMask), static_cast<int32_t>(d.uiCaptureType),
                   d.uiCameraIndex, d.uiCameraCRCId, static_cast<uint32_t>(d.ucRotation),
                   static_cast<uint32_t>(d.ucUserRotation), static_cast<uint32_t>(d.usMaxFrameRate));
    // The capture record goes on by address, as do the resolution table and the extra info; the
    // render, callback and process records are handed over as local copies.
    result = t.captureInfo(media, &d);
    LogFailure("SetVideoCaptureInfo", result);
  }
  if ((mask & MEDIA_VIDEO_CAPS_LCL_RENDER_MASK) != 0) {
    LogRenderInfo("SetVideoLclRenderInfo, stVideoLclRender.", caps.stVideoLclRender);
    // The copy lives only in this block, so the target has to take over what it wants to keep
    // before it returns. The same holds for the other local copies below.
    MEDIA_VIDEO_RENDER_INFO copy;
    CopyRenderInfo(caps.stVideoLclRender, &copy);
    result = t.lclRenderInfo(media, &copy);
    LogFailure("SetVideoLclRenderInfo", result);
  }
  // One record, stVideoLclRender, serves three mask bits: the two render parts here and the
  // preview in ApplySilentParts. With both render bits set it is copied afresh for each, and the
  // local render is applied before the preview's local render.
  if ((mask & MEDIA_VIDEO_CAPS_PREVIEW_LCL_RENDER_MASK) != 0) {
    LogRenderInfo("SetVideoPreviewLclRenderInfo, stVideoLclRender.", caps.stVideoLclRender);
    MEDIA_VIDEO_RENDER_INFO copy;
    CopyRenderInfo(caps.stVideoLclRender, &copy);
    result = t.previewLclRenderInfo(media, &copy);
    LogFailure("SetVideoPreviewLclRenderInfo", result);
  }
  if ((mask & MEDIA_VIDEO_CAPS_RES_TBL_MASK) != 0) {
    LogResTbl(caps.stVideoResTbl);
    result = t.resTblInfo(media, &caps.stVideoResTbl);
    LogFailure("SetVideoResTblInfo", result);
  }
  if ((mask & MEDIA_VIDEO_CAPS_VIDEO_CALLBACK_MASK) != 0) {
    const MEDIA_VIDEO_CALLBACK_INFO copy = caps.stVideoCallback;
    MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo,
                   "SetVideoCallbackInfo, uiParamMask(%u) uiExtDataFormat(%d) "
                   "pfnDecoderPostProcOutput(%u) pfnDecoderRenderOutput(%u) "
                   "pfnEncryptAfterEncode(%u) pfnDecryptBeforeDecode(%u)",
                   copy.uiParamMask, static_cast<int32_t>(copy.uiExtDataFormat),
                   FuncWord(copy.pfnDecoderPostProcOutput), FuncWord(copy.pfnDecoderRenderOutput),
                   FuncWord(copy.pfnEncryptAfterEncode), FuncWord(copy.pfnDecryptBeforeDecode));
    result = t.videoCallbackInfo(media, &copy);
    LogFailure("SetVideoCallbackInfo", result);
  }
  if ((mask & MEDIA_VIDEO_CAPS_DATA_CALLBACK_MASK) != 0) {
    // Not const, unlike the video callbacks' copy: the format may be filled in below, and that
    // change has to stay out of the application's record.
    MEDIA_DATA_CALLBACK_INFO copy = caps.stDataCallback;
    MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo,
                   "SetDataCallbackInfo, uiParamMask(%u) pfnDecoderOutput(%u) "
                   "pfnEncryptAfterEncode(%u) pfnDecryptBeforeDecode(%u)",
                   copy.uiParamMask, FuncWord(copy.pfnDecoderOutput),
                   FuncWord(copy.pfnEncryptAfterEncode), FuncWord(copy.pfnDecryptBeforeDecode));
    // An output function without a data format gets the default one.
    if (copy.uiDataFormat == 0 && copy.pfnDecoderOutput != nullptr) {
      // A format of 0 stays 0 when there is no output function. The test looks at the pointer and
      // not at uiParamMask; whether the function is installed at all is decided by the mask in
      // SetDataCallbackInfo.
      copy.uiDataFormat = MEDIA_DATA_DEFAULT_DATA_FORMAT;
    }
    result = t.dataCallbackInfo(media, &copy);
    LogFailure("SetDataCallbackInfo", result);
  }
  // With the resource bit set this part acts twice: MEDIA_SetVideoCaps has already given aucRest
  // to the process, and here the whole record, that bit included, goes to the session.
  if ((mask & MEDIA_VIDEO_CAPS_PROCESS_MASK) != 0) {
    MEDIA_VIDEO_PROCESS_INFO copy;
    const errno_t ret = memcpy_s(&copy, sizeof(copy), &caps.stVideoProcess, sizeof(caps.stVideoProcess));
    if (ret != EOK) {
      CheckSafeFuncRet("MEDIA_SetVideoCaps", "memcpy_s", ret, 0);
    }
    MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo, "stVideoProcess.uiParamMask(%u)",
                   copy.uiParamMask);
    result = t.videoProcessInfo(media, &copy);
    LogFailure("SetVideoProcessInfo", result);
  }
  if ((mask & MEDIA_VIDEO_CAPS_EXTRA_INFO_MASK) != 0) {
    MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo, "stVideoExtraInfo isAndroidNativeWnd:%u",
                   caps.stVideoExtraInfo.isAndroidNativeWnd);
    result = t.videoExtraInfo(media, &caps.stVideoExtraInfo);
    if (result != 0) {
      MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogError, "SetVideoExtraInfo failed, ret(%d)\n", result);
    }
  }
  return result;
}

// The parts without an answer of their own, applied after the others.
void ApplySilentParts(CMedia* media, const MEDIA_VIDEO_CAPS& caps, const MediaVideoCapsTargets& t) {
  // These targets return nothing, so a part that could not be applied, for example because the
  // session has no video object, does not show in MEDIA_SetVideoCaps's answer.
  const uint32_t mask = caps.uiParamMask;
  if ((mask & MEDIA_VIDEO_CAPS_PADDING_MASK) != 0) {
    MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo, "set padding switch:%u", caps.paddingSwitch);
    t.paddingSwitch(media, caps.paddingSwitch);
  }
  if ((mask & MEDIA_VIDEO_CAPS_PREVIEW_MASK) != 0) {
    // The number after the name is the fixed tag, not an answer, and the view is cut to its low 32
    // bits: 0x112345678 is logged as 12345678.
    MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo, "SetVideoPreview: %d, view: %x", kCapsLogTag,
                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(caps.stVideoLclRender.hRenderHandle)));
    // Unlike the two render parts, the preview gets the application's record itself and not one
    // rebuilt by CopyRenderInfo.
    t.videoPreview(media, &caps.stVideoLclRender);
  }
  if ((mask & MEDIA_VIDEO_CAPS_CPU_AUTO_CONTROL_MASK) != 0) {
    MEDIA_LOG_FUNC("MEDIA_SetVideoCaps", kLogInfo, "cpu auto control: %d, result: %d", kCapsLogTag,
                   static_cast<int32_t>(caps.cpuAutoControl));
    t.cpuAutoControl(media, caps.cpuAutoControl);
  }
}

}  // namespace
}  // namespace rtc_media_video_caps

using rtc_media_video_caps::kCapsFailed;
using rtc_media_video_caps::kCapsOk;

const MediaVideoCapsTargets* MediaVideoCapsDefaultTargets() {
  return &rtc_media_video_caps::kSessionTargets;
}

void MediaSetVideoCapsTargetsForTesting(const MediaVideoCapsTargets* targets) {
  rtc_media_video_caps::g_targets =
      targets != nullptr ? targets : &rtc_media_video_caps::kSessionTargets;
}

// ---- session operations ----

int32_t CMedia::SetVideoCaptureInfo(const MEDIA_VIDEO_CAPTURE_INFO* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "SetCameraInfo error, pstCameraInfo is null");
    return kCapsFailed;
  }
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null.");
    return kCapsFailed;
  }
  return m_pVideo->SetCaptureInfo(info);
}

int32_t CMedia::SetVideoLclRenderInfo(const MEDIA_VIDEO_RENDER_INFO* info) {
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null.");
    return kCapsFailed;
  }
  return m_pVideo->SetLclRenderInfo(info);
}

int32_t CMedia::SetVideoPreviewLclRenderInfo(const MEDIA_VIDEO_RENDER_INFO* info) {
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null.");
    return kCapsFailed;
  }
  return m_pVideo->SetPreviewLocalRenderInfo(info);
}

int32_t CMedia::SetVideoCallbackInfo(const MEDIA_VIDEO_CALLBACK_INFO* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "SetVideoCallbackInfo error, pstCallbackInfo is null");
    return kCapsFailed;
  }
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is nullptr");
    return kCapsFailed;
  }
  // The mask, not the pointer, decides what changes: a function whose bit is clear is left as the
  // video object has it, and a set bit with a null function passes the null on. Both output
  // callbacks share uiExtDataFormat.
  const uint32_t mask = info->uiParamMask;
  if ((mask & MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK) != 0) {
    m_pVideo->SetDecoderOutputCallback(info->pfnDecoderPostProcOutput, info->uiExtDataFormat);
  }
  if ((mask & MEDIA_VIDEO_CBK_DECODE_RENDER_OUTPUT_MASK) != 0) {
    MEDIA_LOG(kLogInfo, "SetVideoCallbackInfo VIDEO_CBK_DECODE_RENDER_OUTPUT_MASK");
    m_pVideo->SetDecoderRenderOutputCallback(info->pfnDecoderRenderOutput, info->uiExtDataFormat);
  }
  if ((mask & MEDIA_VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK) != 0) {
    MEDIA_LOG(kLogInfo, "SetVideoCallbackInfo VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK");
    m_pVideo->SetEncryptAfterEncoderCallback(info->pfnEncryptAfterEncode);
  }
  if ((mask & MEDIA_VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK) != 0) {
    MEDIA_LOG(kLogInfo, "SetVideoCallbackInfo VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK");
    m_pVideo->SetDecryptBeforeDecoderCallback(info->pfnDecryptBeforeDecode);
  }
  return kCapsOk;
}

int32_t CMedia::SetDataCallbackInfo(const MEDIA_DATA_CALLBACK_INFO* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "SetDataCallbackInfo error, pstCallbackInfo is null");
    return kCapsFailed;
  }
  // Data callbacks belong to the auxiliary object, so a session with video but without m_pAux
  // fails here, while one with only m_pAux succeeds.
  if (m_pAux == nullptr) {
    MEDIA_LOG(kLogError, "m_pAux is null.");
    return kCapsFailed;
  }
  // The bits are the MEDIA_VIDEO_CBK ones, shared with the video callbacks; the render output bit
  // has no data counterpart and is ignored. A zero uiDataFormat is passed on as it is, because the
  // default is filled in earlier, by ApplyAnsweringParts.
  const uint32_t mask = info->uiParamMask;
  if ((mask & MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK) != 0) {
    m_pAux->SetDecoderOutputCallback(info->pfnDecoderOutput, info->uiDataFormat);
  }
  if ((mask & MEDIA_VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK) != 0) {
    MEDIA_LOG(kLogInfo, "SetDataCallbackInfo DATA_CBK_ENCRYPT_AFTER_ENCODER_MASK");
    m_pAux->SetEncryptAfterEncoderCallback(info->pfnEncryptAfterEncode);
  }
  if ((mask & MEDIA_VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK) != 0) {
    MEDIA_LOG(kLogInfo, "SetDataCallbackInfo DATA_CBK_DECRYPT_BEFORE_DECODER_MASK");
    m_pAux->SetDecryptBeforeDecoderCallback(info->pfnDecryptBeforeDecode);
  }
  return kCapsOk;
}

int32_t CMedia::SetVideoProcessInfo(const MEDIA_VIDEO_PROCESS_INFO* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "SetVideoProcessInfo error, pstProcessInfo is null");
    return kCapsFailed;
  }
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null.");
    return kCapsFailed;
  }
  return m_pVideo->SetVideoProcessInfo(info);
}

int32_t CMedia::SetVideoExtraInfo(const MEDIA_VIDEO_EXTRA_INFO* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "SetVideoExtraInfo error, pstVideoExtraInfo is null");
    return kCapsFailed;
  }
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null.");
    return kCapsFailed;
  }
  return m_pVideo->SetVideoExtraInfo(info);
}

int32_t CMedia::SetVideoPreview(const MEDIA_VIDEO_RENDER_INFO* info) {
  if (info == nullptr) {
    MEDIA_LOG(kLogError, "SetVideoPreview error, pstVideoRenderInfo is null");
    return kCapsFailed;
  }
  // A null record gives kCapsFailed, and only a missing video object gives kPreviewNoVideo. Past
  // both checks the answer is success, whatever the video object makes of the record.
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null.");
    return rtc_media_video_caps::kPreviewNoVideo;
  }
  m_pVideo->SetVideoPreview(info);
  return kCapsOk;
}

// Each object that exists gets the switch; a missing one is passed over without a log line. The
// value is not stored in the session, so an object created later does not receive it from here.
void CMedia::SetPaddingSwitch(uint32_t paddingSwitch) {
  if (m_pVideo != nullptr) {
    m_pVideo->SetPaddingSwitch(paddingSwitch);
  }
  if (m_pAux != nullptr) {
    m_pAux->SetPaddingSwitch(paddingSwitch);
  }
}

// Static and independent of any session, which is what lets MEDIA_SetVideoCaps apply the process
// resources before initialisation.
int32_t CMedia::MediaSetProcessResourceInfo(const void* info) {
  return CRTCVideo::SetGlobalProcessResourceInfo(info);
}

CRTCVideoCapture* CMedia::GetVideoCapture() const {
  return m_pVideo != nullptr ? m_pVideo->GetCapture() : nullptr;
}

// Without a video object the result is the error code kCapsFailed, not a count of 0.
int32_t CMedia::GetVideoUpStreamCount() const {
  return m_pVideo != nullptr ? static_cast<int32_t>(m_pVideo->GetUpStreamNum()) : kCapsFailed;
}

// ---- exports ----

extern "C" int32_t Media_EnableVideoMuteForceImage(uint32_t enable) {
  MEDIA_LOG(kLogInfo, "Media_EnableVideoMuteForceImage, enabled: %u", enable);
  return CRTCVideo::EnableVideoMuteForceImage(enable);
}

extern "C" int32_t Media_EnableVideoH264HW(uint32_t enable) {
  MEDIA_LOG(kLogInfo, "Media_EnableVideoH264HW, enabled: %d", static_cast<int32_t>(enable));
  return CRTCVideo::SetVideoH264Hardware(enable);
}

// The order is fixed: process resources, initialisation check, session look-up, answering parts,
// silent parts. The early exits come before any session part, so a failed look-up leaves the
// session's objects untouched.
extern "C" int32_t MEDIA_SetVideoCaps(MEDIA_VIDEO_CAPS* pstVideoCaps) {
  if (pstVideoCaps == nullptr) {
    MEDIA_LOG(kLogError, "Leave.pstVideoCaps is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  const MEDIA_VIDEO_CAPS& caps = *pstVideoCaps;
  const MediaVideoCapsTargets& t = *rtc_media_video_caps::g_targets.load();
  MEDIA_LOG(kLogInfo, "pstVideoCaps->uiParamMask 0x%x  0x%x", caps.uiParamMask,
            caps.stVideoProcess.uiParamMask);

  // The process resources are the process's, not the session's: they are
  // applied even before initialisation, and their answer stands in for the
  // session's when there is no session to apply the rest to.
  bool pendingRan = false;
  int32_t pending = kCapsOk;
  // Both masks have to ask: the inner resource bit does nothing without the outer process bit, and
  // the outer bit alone leads only to the session's videoProcessInfo.
  if ((caps.uiParamMask & MEDIA_VIDEO_CAPS_PROCESS_MASK) != 0 &&
      (caps.stVideoProcess.uiParamMask & MEDIA_VIDEO_PROCESS_RESOURCE_MASK) != 0) {
    pending = t.processResource(caps.stVideoProcess.aucRest);
    pendingRan = true;
    if (pending != 0) {
      MEDIA_LOG(kLogError, "%s failed, ret %d", "MediaSetProcessResourceInfo", pending);
    }
  }
  if (!MediaIsInitialized()) {
    MEDIA_LOG(kLogError, "Leave.Media has not init!");
    // If the resources answered 0 before initialisation, the caller gets 0 and no other part is
    // applied; without them the same call gets MEDIA_ERR_NOT_INIT. The flag is needed because
    // pending is 0 both when the resources succeeded and when they were not asked for.
    return pendingRan ? pending : MEDIA_ERR_NOT_INIT;
  }
  MEDIA_LOG(kLogInfo, "sessionId %u pstVideoCaps->uiParamMask 0x%x", caps.sessionId,
            caps.uiParamMask);
  CMediaHold media(caps.sessionId);
  if (!media) {
    MEDIA_LOG(kLogError, "Leave.SessionId(%d) invalid\n", static_cast<int32_t>(caps.sessionId));
    return pendingRan ? pending : kCapsFailed;
  }
  // When the resources ran, the process bit is set as well, so videoProcessInfo answers after them
  // and replaces pending: resources answering 5 and the session answering 0 give 0, with the 5
  // only in the log.
  const int32_t result = rtc_media_video_caps::ApplyAnsweringParts(media.get(), caps, t, pending);
  rtc_media_video_caps::ApplySilentParts(media.get(), caps, t);
  MEDIA_LOG(kLogInfo, "Leave");
  return result;
}
