// The video engine's data hooks into the media layer: encoded frames of the
// encoder fed by the application, the capture's pre-processed and rendered
// frames, the payload encryption hooks around the encoder and decoder, the
// background-processing result messages and camera names (declared in
// rtc_video_engine_callbacks.h).
//
// Every hook reads an engine record that it does not trust: a null record, a
// missing data pointer, a zero picture size or a length beyond the record's
// buffer drops the frame. The per-frame hooks build their records on the
// stack and allocate nothing.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_callback.h"
#include "media/session/rtc_media_manager.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_bg_process.h"
#include "media/video/rtc_video_capture.h"
#include "media/video/rtc_video_down_stream.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

static_assert(offsetof(RtcVideoBPDotData, uiModeType) == 524, "mode type at 524");
static_assert(offsetof(RtcVideoBPDotData, bModelDot) == 528, "model flag at 528");
static_assert(offsetof(RtcVideoBPDotData, uiModelType) == 536, "model type at 536");
static_assert(offsetof(RtcVideoBPDotData, ulModelLoadTimeMs) == 544, "load time at 544");
static_assert(offsetof(RtcVideoBPDotData, ulNowMs) == 552, "current time at 552");
static_assert(offsetof(RtcVideoBPDotData, acModelPath) == 560, "model path at 560");
static_assert(offsetof(RtcVideoBPDotData, uiAbilityMask) == 1076, "ability mask at 1076");
static_assert(offsetof(RtcVideoEncodeOutput, ulCaptureTimeMs) == 56, "capture time at 56");

namespace rtc_video_hooks {
namespace {

#define BP_RESULT_LOG(level, ...)                                                        \
  DoLog("qel_background_process", (level), kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, \
        __VA_ARGS__)

constexpr uint32_t kMediaTypeVideo = 1;
constexpr uint32_t kMediaTypeAux = 2;
constexpr uint32_t kPreprocessReserved = 1;
constexpr uint32_t kOwnCallbackIndex = 0;
constexpr uint32_t kKeyFrame = 0;
// Dropped frames are logged on the first and then every this many.
constexpr uint32_t kDropLogEvery = 100;
// Background types: modes below 3, models 3 to 8; 7 and 8 change the mask.
constexpr uint32_t kBPModeTypeEnd = 3;
constexpr uint32_t kBPModelTypeLast = 8;
constexpr uint32_t kBPMaskTypeFirst = 7;

std::atomic<uint32_t> g_droppedFrames{0};

void NoteDroppedFrame(const char* hook) {
  const uint32_t dropped = g_droppedFrames.fetch_add(1) + 1;
  if (dropped % kDropLogEvery == 1) {
    MEDIA_LOG(kLogError, "%s: malformed engine frame dropped (%u so far)", hook, dropped);
  }
}

// The picture part of a hook record is usable: a size, and data that fits
// its buffer unless the picture is a texture.
bool IsPictureUsable(const RtcEngineHookFrame* frame) {
  if (frame == nullptr || frame->uiWidth == 0 || frame->uiHeight == 0) {
    return false;
  }
  if (frame->uiFormat == kRtcHookFormatTexture) {
    return true;
  }
  return frame->pData != nullptr && frame->uiLength != 0 &&
         (frame->uiSize == 0 || frame->uiLength <= frame->uiSize);
}

// Rotation in degrees of the capture's orientation (quarter turns 1 to 3).
uint32_t RotationDegrees(uint8_t orientation) {
  switch (orientation) {
    case 1:
      return 90;
    case 2:
      return 180;
    case 3:
      return 270;
    default:
      return 0;
  }
}

uint32_t LookupPreprocessInRegistry(uint32_t mediaId, CRTCVideoCapture* capture,
                                    RtcPreprocessOther* others, uint32_t max) {
  CMedia* found[kRtcPreprocessMaxOthers];
  const size_t count = GetOtherMediaObjectsByCameraInfo(
      mediaId, capture, found, max < kRtcPreprocessMaxOthers ? max : kRtcPreprocessMaxOthers);
  for (size_t i = 0; i < count; ++i) {
    // The reference keeps the other session's video object, and the mark of
    // its capture, until the picture has been delivered.
    RtcPreprocessOther& other = others[i];
    other = RtcPreprocessOther{};
    other.held = found[i];
    if (found[i]->m_pVideo != nullptr) {
      other.output = found[i]->m_pVideo->GetPreprocessingOutput();
      other.sessionId = found[i]->m_pVideo->GetSessionId();
      other.deliveries = &found[i]->m_pVideo->CaptureDeliveries();
    }
  }
  return static_cast<uint32_t>(count);
}

// Hands the picture to the other session found, unless it closed its
// capture; drops the reference that kept it.
void DeliverToOther(const RtcPreprocessOther& other, RtcVideoPreprocessOutput* record) {
  if (other.output != nullptr) {
    if (other.deliveries != nullptr) {
      MediaDeliver(*other.deliveries, other.output, other.sessionId, record);
    } else {
      MediaCallApplication(other.output, other.sessionId, record);
    }
  }
  if (other.held != nullptr) {
    ReleaseMediaObject(other.held);
  }
}

std::atomic<RtcPreprocessLookupFunc> g_preprocessLookup{LookupPreprocessInRegistry};

// Builds the payload record of a hook frame, lets the owner's hook rewrite
// the data in place and takes the new length back when it fits the buffer.
void RunPayloadHook(CRTCVideoBase* owner, RtcEngineHookFrame* frame, uint32_t ssrc, bool decrypt,
                    const char* hook) {
  if (frame->pData == nullptr || (frame->uiSize != 0 && frame->uiLength > frame->uiSize)) {
    NoteDroppedFrame(hook);
    return;
  }
  RtcVideoPayloadRequest request = {};
  request.uiMediaKind = owner->IsAuxObject() != 0 ? kMediaTypeAux : kMediaTypeVideo;
  request.uiMarker = MEDIA_VIDEO_PAYLOAD_FRAME;
  request.uiFormat = frame->uiFormat;
  request.uiWidth = frame->uiWidth;
  request.uiHeight = frame->uiHeight;
  request.pData = frame->pData;
  request.uiLength = frame->uiLength;
  request.uiBufferSize = frame->uiSize;
  request.uiSsrc = ssrc;
  if (decrypt) {
    owner->CallDecryptBeforeDecoder(&request);
  } else {
    owner->CallEncryptAfterEncoder(&request);
  }
  // The engine reads as many bytes as the length says: never more than its
  // buffer holds (or, with no buffer size given, than it handed over).
  const uint32_t limit = frame->uiSize != 0 ? frame->uiSize : frame->uiLength;
  if (request.uiLength > limit) {
    MEDIA_LOG(kLogError, "%s: length %u beyond the buffer (%u), kept %u", hook, request.uiLength,
              limit, frame->uiLength);
    return;
  }
  frame->uiLength = request.uiLength;
}

void FillModeDot(uint32_t type, RtcVideoBPDotData* dot) {
  dot->bModeDot = 1;
  dot->uiModeType = type;
  // No mode value or text is kept for the background mode in this layer:
  // both stay zero (an empty text).
  const errno_t ret = memset_s(dot->acModeText, sizeof(dot->acModeText), 0, sizeof(dot->acModeText));
  if (ret != EOK) {
    BP_RESULT_LOG(kLogError, "UpdateBackgroundProcessModeDotData secure func return err:%d",
                  static_cast<int32_t>(ret));
  }
}

void FillModelDot(uint32_t type, RtcVideoBPDotData* dot) {
  dot->bModelDot = 1;
  dot->uiModelType = type;
  dot->ulModelLoadTimeMs = GetBPLoadTimeMs();
  char path[kRtcKeptModelPathSize] = {};
  GetBPKeptModelPath(path, sizeof(path));
  const errno_t ret = strcpy_s(dot->acModelPath, sizeof(dot->acModelPath), path);
  if (ret != EOK) {
    BP_RESULT_LOG(kLogError, "UpdateBackgroundProcessMouldDotData secure func return err:%d",
                  static_cast<int32_t>(ret));
  }
}

}  // namespace
}  // namespace rtc_video_hooks

namespace rvh = rtc_video_hooks;

// ---- encoded frames of the encoder fed by the application ----

void VideoEncodeOutputCallback(uint64_t user, const EncodedDataCallbackRecord* record) {
  auto* video = reinterpret_cast<CRTCVideo*>(static_cast<uintptr_t>(user));
  if (video == nullptr) {
    MEDIA_LOG(kLogError, "pVirtualUpStream is VOS_NULL_PTR");
    return;
  }
  if (record == nullptr || record->pData == nullptr || record->uiLength == 0) {
    rvh::NoteDroppedFrame("VideoEncodeOutputCallback");
    return;
  }
  if (record->uiFrameType == rvh::kKeyFrame) {
    MEDIA_LOG(kLogError, "OXE_V_KEY_FRAME");
  }
  const RtcEncodeOutputFunc output = video->GetEncodeOutput();
  if (output == nullptr) {
    return;
  }
  RtcVideoEncodeOutput frame = {};
  frame.enMediaType = rvh::kMediaTypeVideo;
  frame.pData = record->pData;
  frame.uiLength = record->uiLength;
  frame.uiRtpTimeStamp = record->uiRtpTimeStamp;
  frame.ucPayloadType = static_cast<uint8_t>(record->iPayloadType & 0xFF);
  frame.uiFrameType = record->uiFrameType;
  frame.uiWidth = record->uiWidth;
  frame.uiHeight = record->uiHeight;
  frame.uiIsLtrf = record->bIsLtrf;
  frame.uiMarkLtrf = record->bMarkLtrf;
  frame.uiUseLtrf = record->bUseLtrf;
  frame.ulCaptureTimeMs = record->ulCaptureTimeMs;
  MediaDeliver(video->StreamDeliveries(), output, &frame);
}

// ---- capture hooks ----

int32_t VideoPreprocessinOutputCallback(uint64_t user, uint64_t, void* frame) {
  const auto* picture = static_cast<const RtcEngineHookFrame*>(frame);
  if (!rvh::IsPictureUsable(picture)) {
    return 0;
  }
  auto* video = reinterpret_cast<CRTCVideo*>(static_cast<uintptr_t>(user));
  if (video == nullptr) {
    MEDIA_LOG(kLogError, "pVideo is VOS_NULL_PTR");
    return 0;
  }
  CRTCVideoCapture* capture = video->GetCapture();
  if (capture == nullptr) {
    return 0;
  }
  RtcVideoPreprocessOutput record = {};
  record.enMediaType = rvh::kMediaTypeVideo;
  record.uiFormat = picture->uiFormat;
  record.uiWidth = picture->uiWidth;
  record.uiHeight = picture->uiHeight;
  record.ulData = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(picture->pData));
  record.uiLength = picture->uiLength;
  record.uiRotation = rvh::RotationDegrees(capture->GetCaptureRotation());
  record.llTimeStamp = picture->llTimeStamp;
  // The engine delivers a shared camera's frames to the session whose hook
  // it holds; that session hands them on to every other one on the camera.
  RtcPreprocessOther others[kRtcPreprocessMaxOthers];
  const uint32_t count = rvh::g_preprocessLookup.load()(video->GetSessionId(), capture, others,
                                                        kRtcPreprocessMaxOthers);
  for (uint32_t i = 0; i < count && i < kRtcPreprocessMaxOthers; ++i) {
    record.uiReserved = rvh::kPreprocessReserved;
    record.uiCallbackIndex = 0;
    rvh::DeliverToOther(others[i], &record);
  }
  record.uiReserved = rvh::kPreprocessReserved;
  record.uiCallbackIndex = rvh::kOwnCallbackIndex;
  video->HandleVideoPreprocessinOutputCallback(video->GetPreprocessingOutput(), &record);
  return 0;
}

int32_t VideoRenderOutputCallback(uint64_t user, uint64_t, void* frame) {
  auto* video = reinterpret_cast<CRTCVideo*>(static_cast<uintptr_t>(user));
  if (video == nullptr) {
    MEDIA_LOG(kLogError, "pVideo is VOS_NULL_PTR");
    return 0;
  }
  const auto* picture = static_cast<const RtcEngineHookFrame*>(frame);
  if (!rvh::IsPictureUsable(picture)) {
    rvh::NoteDroppedFrame("VideoRenderOutputCallback");
    return 0;
  }
  const CRTCVideo::FrameOutputFunc output = video->GetRenderOutput();
  if (output == nullptr) {
    return 0;
  }
  RtcVideoRenderOutput record = {};
  record.enMediaType = rvh::kMediaTypeVideo;
  record.uiFormat = picture->uiFormat;
  record.uiWidth = picture->uiWidth;
  record.uiHeight = picture->uiHeight;
  record.ulData = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(picture->pData));
  record.uiLength = picture->uiLength;
  MediaDeliver(video->CaptureDeliveries(), output, video->GetCallbackSessionId(), &record);
  return 0;
}

RtcPreprocessOutputFunc GetAnotherPreProcessCallbackByCameraInfo(uint32_t mediaId,
                                                                 CRTCVideoCapture* capture,
                                                                 uint32_t* otherId) {
  if (capture == nullptr || otherId == nullptr) {
    MEDIA_LOG(kLogError, "reqCameraInfo is null.");
    return nullptr;
  }
  RtcPreprocessOther others[kRtcPreprocessMaxOthers];
  const uint32_t count =
      rvh::LookupPreprocessInRegistry(mediaId, capture, others, kRtcPreprocessMaxOthers);
  // The first other session that still takes the pictures (one that closed
  // its capture gets none any more).
  RtcPreprocessOutputFunc output = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const RtcPreprocessOther& other = others[i];
    const bool delivers = other.deliveries == nullptr || other.deliveries->Delivers();
    if (output == nullptr && other.output != nullptr && delivers) {
      *otherId = other.sessionId;
      output = other.output;
    }
    if (other.held != nullptr) {
      ReleaseMediaObject(other.held);
    }
  }
  return output;
}

void RtcVideoSetPreprocessLookupForTesting(RtcPreprocessLookupFunc lookup) {
  rvh::g_preprocessLookup = lookup != nullptr ? lookup : rvh::LookupPreprocessInRegistry;
}

// ---- payload hooks around the encoder and decoder ----

int32_t VideoDecryptBeforeDecoderCallback(uint64_t user, uint64_t, void* frame) {
  auto* track = reinterpret_cast<CRTCVideoDownStream*>(static_cast<uintptr_t>(user));
  if (track == nullptr) {
    MEDIA_LOG(kLogError, "VideoDecryptBeforeDecoderCallback: the engine gave no receive track");
    return 0;
  }
  CRTCVideoBase* owner = track->GetOwner();
  if (owner == nullptr) {
    MEDIA_LOG(kLogError, "VideoDecryptBeforeDecoderCallback: the receive track has no owner");
    return 0;
  }
  if (frame == nullptr) {
    return 0;
  }
  rvh::RunPayloadHook(owner, static_cast<RtcEngineHookFrame*>(frame), track->GetSsrc(), true,
                      "VideoDecryptBeforeDecoderCallback");
  return 0;
}

int32_t VideoEncryptAfterEncoderCallback(uint64_t user, uint64_t, void* frame) {
  auto* owner = reinterpret_cast<CRTCVideoBase*>(static_cast<uintptr_t>(user));
  if (owner == nullptr || frame == nullptr) {
    return 0;
  }
  rvh::RunPayloadHook(owner, static_cast<RtcEngineHookFrame*>(frame), 0, false,
                      "VideoEncryptAfterEncoderCallback");
  return 0;
}

// ---- background-processing results ----

void ProcessBPResultCallback(const void* payload) {
  uint32_t type = 0;
  memcpy(&type, payload, sizeof(type));
  BP_RESULT_LOG(kLogInfo, "Handle ProcessBPResultCallback, eBgType: %d", static_cast<int32_t>(type));
  RtcVideoBPDotData dot = {};
  dot.ulNowMs = QARN_GetTimeMs();
  dot.uiAbilityMask = CRTCVideo::GetAbilityMask();
  if (type < rvh::kBPModeTypeEnd) {
    rvh::FillModeDot(type, &dot);
  } else if (type <= rvh::kBPModelTypeLast) {
    rvh::FillModelDot(type, &dot);
  }
  if (type >= rvh::kBPMaskTypeFirst && type <= rvh::kBPModelTypeLast) {
    const uint32_t current = GetBackgroundProcessAbilityMask();
    BP_RESULT_LOG(kLogInfo, "abilityMask change from %d", static_cast<int32_t>(current));
    uint32_t mask = CRTCVideo::GetAbilityMask() ^ current;
    BP_RESULT_LOG(kLogInfo, "abilityMask change to %d", static_cast<int32_t>(mask));
    SetBackgroundProcessAbilityMask(mask);
    MediaVideoEventCallback(kRtcEventBPAbility, 0, &mask, sizeof(mask));
  }
  MediaVideoEventCallback(kRtcEventBPType, 0, &type, sizeof(type));
  MediaVideoEventCallback(kRtcEventBPDot, 0, &dot, sizeof(dot));
}

void ProcessBPAbilityCallback(const void* payload) {
  uint32_t mask = 0;
  memcpy(&mask, payload, sizeof(mask));
  SetBackgroundProcessAbilityMask(mask);
  MediaVideoEventCallback(kRtcEventBPAbility, 0, &mask, sizeof(mask));
  BP_RESULT_LOG(kLogInfo, "Get abilityMask(%d)", static_cast<int32_t>(mask));
}

// ---- camera names ----

int32_t RtcVideoGetCameraNameById(uint32_t deviceId, char* name, uint32_t nameSize) {
  if (name == nullptr || nameSize == 0) {
    return kRtcVideoErr;
  }
  RtcCameraEntry entry;
  if (!CRTCVideoCapture::GetDeviceInfoById(deviceId, &entry)) {
    return kRtcVideoErr;
  }
  const size_t length = strnlen(entry.name, sizeof(entry.name));
  if (length >= nameSize || length >= sizeof(entry.name)) {
    MEDIA_LOG(kLogError, "GetCameraInfoByDeviceId illegal length!");
    return kRtcVideoErr;
  }
  memcpy(name, entry.name, length);
  name[length] = '\0';
  return kRtcVideoOk;
}
