// The video engine's callbacks into the media layer (see the header).
#include "media/video/rtc_video_engine_callbacks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_callback.h"
#include "media/session/rtc_media_manager.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_codec_config.h"
#include "media/video/rtc_video_render.h"
#include "support/securec/securec.h"

namespace rtc_video_engine_callbacks {
namespace {

// Capture failures the application need not hear about.
constexpr int32_t kCaptureFailQuiet[] = {102, 104, 110};
// First word of the capture-failure event record, ahead of the error code and the device id.
constexpr uint32_t kCaptureFailKind = 3;
constexpr uint64_t kIdrLogEvery = 100;
// A render size travels as one word: the mask keeps the width and the shift brings down the
// height. For example 0x02D00500 gives 0x0500 = 1280 wide and 0x02D0 = 720 high.
constexpr uint32_t kSizeMask = 0xFFFF;
constexpr uint32_t kSizeShift = 16;
// Takes effect only when the open creates the file, and the process umask then clears bits from
// it; an existing file keeps its mode.
constexpr mode_t kStorageFileMode = 0755;
constexpr uint32_t kMediaTypeVideo = 1;
constexpr uint32_t kMediaTypeAux = 2;

// The engine carries the receive track as a 64-bit integer, and this turns it back into the
// pointer. A zero value becomes null, which the functions given the result test before using it.
CRTCVideoDownStream* AsTrack(uint64_t user) {
  return reinterpret_cast<CRTCVideoDownStream*>(static_cast<uintptr_t>(user));
}

// Copies a text into a fixed field, keeping it terminated; false when the
// text does not fit (the field then holds what fitted).
bool CopyText(char* field, size_t fieldSize, const char* text) {
  // A null text leaves the field untouched, so the caller has to pass a field that is already
  // zeroed if it is to read as empty.
  if (text == nullptr) {
    return false;
  }
  // The whole text is tried first, and the shortened copy is made only when that fails. With a
  // 32-byte field a text of 31 characters fits; one of 40 is cut to its first 31 plus the
  // terminator, and the result is false.
  if (strcpy_s(field, fieldSize, text) == EOK) {
    return true;
  }
  (void)strncpy_s(field, fieldSize, text, fieldSize - 1);
  return false;
}

void HandleCameraChanged(const void* payload) {
  MEDIA_LOG(kLogInfo, "OXE_V_MSG_CAMERA_CHANGED");
  const auto* msg = static_cast<const RtcEngineCameraChangedMsg*>(payload);
  // The precision limits the read to the 512 bytes of each field, so a name or id that fills its
  // field without a terminating zero is not read past its end.
  MEDIA_LOG(kLogInfo, "Capture Name:%.*s, ID:%.*s", static_cast<int>(sizeof(msg->acName)),
            msg->acName, static_cast<int>(sizeof(msg->acId)), msg->acId);
}

// Filters the failure twice, by error code and then by camera, before raising event 1012. The
// order keeps the name lookup away from codes that are dropped anyway.
void HandleCaptureFail(const void* payload) {
  const auto* msg = static_cast<const RtcEngineCaptureFailMsg*>(payload);
  MEDIA_LOG(kLogInfo, "OXE_V_MSG_CAPTURE_FAIL:%d", msg->iErrorCode);
  for (int32_t quiet : kCaptureFailQuiet) {
    if (msg->iErrorCode == quiet) {
      MEDIA_LOG(kLogInfo, "do nothing");
      return;
    }
  }
  // The device name need not be terminated by the engine.
  char name[sizeof(msg->acDeviceName) + 1] = {};
  // The buffer is one byte longer than the field and starts zeroed, so even a name using all 1024
  // bytes ends in a zero when it is looked up.
  memcpy(name, msg->acDeviceName, sizeof(msg->acDeviceName));
  // Record of three 32-bit words, 12 bytes in all: kind, error code, device id. The cast keeps the
  // bits of a negative code, so -1 travels as 4294967295 and reads as -1 again once cast back to
  // signed.
  uint32_t data[3] = {kCaptureFailKind, static_cast<uint32_t>(msg->iErrorCode),
                      CRTCVideoCapture::GetDeviceIDFromName(name)};
  // The engine keeps raising a camera's notices until the close the
  // application made has run on the media thread.
  if (MediaManager().CameraClosedByApplication(data[2])) {
    MEDIA_LOG(kLogInfo, "camera %u: its captures are closed", data[2]);
    return;
  }
  MediaVideoEventCallback(kRtcEventCaptureFail, 0, data, sizeof(data));
}

// The user value is the receive track. The size is passed on under the track's owner and ssrc; a
// missing owner is caught in ProcessDecodeSizeChange, not here.
void HandleDecodeSizeChanged(uint64_t user, const void* payload) {
  const auto* msg = static_cast<const RtcEngineSizeMsg*>(payload);
  MEDIA_LOG(kLogInfo, "RECV OXE_V_MSG_DECODE_SIZE_CHANGED:(%d x %d)",
            static_cast<int32_t>(msg->uiWidth), static_cast<int32_t>(msg->uiHeight));
  CRTCVideoDownStream* track = AsTrack(user);
  if (track == nullptr) {
    return;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_MSG_DECODE_SIZE_CHANGED:(%d x %d)",
            static_cast<int32_t>(msg->uiWidth), static_cast<int32_t>(msg->uiHeight));
  ProcessDecodeSizeChange(track->GetOwner(), track->GetSsrc(), msg->uiWidth, msg->uiHeight);
}

void HandleIdrRequest(uint64_t user) {
  CRTCVideoDownStream* track = AsTrack(user);
  if (track == nullptr) {
    return;
  }
  // The track sends its request first, whether or not it has an owner; the owner is needed only
  // for the count that ProcessIdrRequest keeps and logs.
  track->SendIdrRequest();
  ProcessIdrRequest(track->GetOwner());
}

// Looks up the stream id belonging to the key frame's time stamp and, when it differs from the
// track's present id, stores it and tells the owner. Width and height are taken from the same
// message further on.
void HandleRecvKeyFrame(uint64_t user, const void* payload) {
  CRTCVideoDownStream* track = AsTrack(user);
  if (track == nullptr) {
    return;
  }
  const auto* msg = static_cast<const RtcEngineKeyFrameMsg*>(payload);
  const uint64_t oldId = track->GetStreamId();
  const uint64_t newId = track->GetUserStreamID(msg->uiTimeStamp);
  MEDIA_LOG(kLogDebug, "oldStreamId(%llu) newStreamId(%llu) ssrc(%d)",
            static_cast<unsigned long long>(oldId), static_cast<unsigned long long>(newId),
            static_cast<int32_t>(track->GetSsrc()));
  // An id of 0 is never stored, so the track keeps the one it has. With a present id of 7, lookups
  // giving 0 or 7 end here and a lookup giving 9 goes on.
  if (newId == 0 || newId == oldId) {
    return;
  }
  // Stored before the owner is told, so code reached by the event already finds the new id in the
  // track, and a later key frame of the same stream raises no second event.
  track->SetStreamId(newId);
  MEDIA_LOG(kLogInfo,
            "OXE_V_MSG_RECV_KEY_FRAME streamId change frorm oldStreamId(%llu) to "
            "newStreamId(%llu), ssrc(%d)",
            static_cast<unsigned long long>(oldId), static_cast<unsigned long long>(newId),
            static_cast<int32_t>(track->GetSsrc()));
  ProcessStreamIdChange(track->GetOwner(), track->GetSsrc(), msg, newId);
}

// Shared by both report events. The key and message pointers must point into the record itself,
// because filling them is what completes the record that is sent at the end.
void SendReport(uint32_t eventId, const RtcEngineReportMsg* report, char* key, size_t keySize,
                char* message, size_t messageSize, void* record, uint32_t recordSize) {
  // A text that is missing or too long is logged but does not stop the report: the event still
  // goes out with an empty or shortened field.
  if (!CopyText(key, keySize, report->pcKey)) {
    MEDIA_LOG(kLogError, "strcpy_s msg key failed");
  }
  if (!CopyText(message, messageSize, report->pcMessage)) {
    MEDIA_LOG(kLogError, "strcpy_s msg info failed");
  }
  MediaVideoEventCallback(eventId, 0, record, recordSize);
}

// Common path of the two decoder-output hooks; the render flag chooses which of the owner's
// callbacks gets the frame. The track, its owner and the frame are all checked before the record
// is built, since each is read for it.
void HandDecodedFrame(void* user, const RtcEngineDecodedFrame* frame, bool render) {
  auto* track = static_cast<CRTCVideoDownStream*>(user);
  if (track == nullptr) {
    MEDIA_LOG(kLogError, "pVideoDownSreams is VOS_NULL_PTR");
    return;
  }
  CRTCVideoBase* owner = track->GetOwner();
  if (owner == nullptr) {
    MEDIA_LOG(kLogError, "pVideoBase is VOS_NULL_PTR");
    return;
  }
  if (frame == nullptr) {
    return;
  }
  // Zeroed first, so the reserved and tail words reach the application as 0 rather than as
  // leftover stack bytes.
  RtcVideoDecoderOutput record = {};
  record.enMediaType = owner->IsAuxObject() != 0 ? kMediaTypeAux : kMediaTypeVideo;
  // Copies 32 bytes, the four 64-bit fields, as they are. Any pointer among them is copied as a
  // value only; what it refers to is not duplicated.
  memcpy(record.aulFrame, frame->aulHead, sizeof(record.aulFrame));
  record.uiSsrc = track->GetSsrc();
  const RtcDecoderOutputFunc output =
      render ? owner->GetDecoderRenderOutput() : owner->GetDecoderOutput();
  if (!render) {
    // Counted per track on the plain output path only, and before the callback is tested, so the
    // log line appears once for the first frame even when no callback is set.
    const uint32_t count = track->AddDecoderOutputCount();
    if (count == 1) {
      MEDIA_LOG(kLogInfo,
                "m_pfnDecoderOutputCnt: %u, m_pfnDecoderOutput: (0x%u), enMediaType: %u, "
                "uiSsrc: %u",
                count, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(output)),
                record.enMediaType, record.uiSsrc);
    }
  }
  if (output != nullptr) {
    // The stream's close deletes the decoder, which waits for this call.
    MediaDeliverFromChannel(owner->StreamDeliveries(), output, owner->GetCallbackSessionId(),
                            &record);
  }
}

}  // namespace
}  // namespace rtc_video_engine_callbacks

namespace rvec = rtc_video_engine_callbacks;

// ---- the video base object's own events ----

uint32_t CRTCVideoBase::SendOwnEvent(uint32_t eventId, void* data, uint32_t length) {
  // Read once into a local, so the pointer tested for null is the one called even if the member is
  // changed meanwhile.
  const MediaEventFunc callback = m_pfnEventCb.load();
  if (callback == nullptr) {
    return 0;
  }
  // The event function is the layer's; the application's callback it leads
  // to hears nothing more of a closed stream, and the stream's close waits
  // for an event let through before it.
  MediaDeliveryScope delivery(&m_streamDeliveries);
  if (delivery.Delivers()) {
    // Runs while the delivery scope is still alive; the scope ends at the return, after the
    // callback has finished. Shortening its lifetime would let a closing stream stop waiting too
    // early.
    callback(eventId, m_uiCallbackSessionId.load(), data, length);
  }
  // The result says that a callback was set, not that it ran: 1 is also returned when the scope
  // refused the delivery.
  return 1;
}

// ---- encoded data ----

void VideoEncodedFrameCallback(uint64_t user, const EncodedDataCallbackRecord* record) {
  // The user value is the up stream here, not a receive track as in most engine messages, so it
  // has its own cast.
  auto* stream = reinterpret_cast<CRTCVideoUpStream*>(static_cast<uintptr_t>(user));
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "pVideoUpSreams is VOS_NULL_PTR");
    return;
  }
  stream->InputEncodedFrame(record);
}

// ---- engine messages ----

int32_t NotifyMsgProcCallback(uint64_t user, uint32_t msgType, void* payload) {
  // Dispatches in two stages: messages that need no payload first, then, past the null check,
  // those that read one. A new message that reads its payload belongs in the second switch. The
  // result is 0 in every case, including unknown types.
  MEDIA_LOG(kLogDebug, "uiUserID:%llu  msgType:%d", static_cast<unsigned long long>(user),
            static_cast<int32_t>(msgType));
  // Only logs. An IDR request without a payload is noted here and still handled below.
  if (payload == nullptr) {
    MEDIA_LOG(kLogInfo, "unknown:%d param(nullptr)", static_cast<int32_t>(msgType));
  }
  switch (msgType) {
    case OXE_V_MSG_CAMERA_FIRSTFRAME:
      MEDIA_LOG(kLogInfo, "OXE_V_MSG_CAMERA_FIRSTFRAME userId(%llu)",
                static_cast<unsigned long long>(user));
      // Here the user value is passed on as a number, cut to its low 32 bits, and is never turned
      // into a pointer.
      MediaVideoEventCallback(kRtcEventCameraFirstFrame, static_cast<uint32_t>(user), nullptr, 0);
      return 0;
    case OXE_V_MSG_IDR_REQUEST:
      rvec::HandleIdrRequest(user);
      return 0;
    case OXE_V_MSG_DECODE_SUPER_FAILED:
      MediaVideoEventCallback(kRtcEventDecodeSuperFailed, 0, nullptr, 0);
      return 0;
    default:
      break;
  }
  if (payload == nullptr) {
    // Every other message is read from its payload.
    return 0;
  }
  switch (msgType) {
    case OXE_V_MSG_CAMERA_CHANGED:
      rvec::HandleCameraChanged(payload);
      break;
    case OXE_V_MSG_CAPTURE_FAIL_V2:
      rvec::HandleCaptureFail(payload);
      break;
    case OXE_V_MSG_HARD_ENCODER_ERROR:
      // Hands on the engine's own payload without a copy, and only its first 4 bytes; the receiver
      // must take what it needs during the call.
      MediaVideoEventCallback(kRtcEventHardEncoderError, static_cast<uint32_t>(user), payload,
                              sizeof(uint32_t));
      break;
    case OXE_V_MSG_DECODE_SIZE_CHANGED:
      rvec::HandleDecodeSizeChanged(user, payload);
      break;
    case OXE_V_MSG_DECODE_PT_CHANGED: {
      // The payload of this message is a single byte, so no more than that is read; it widens to
      // 32 bits for the call.
      const uint8_t payloadType = *static_cast<const uint8_t*>(payload);
      MEDIA_LOG(kLogInfo, "OXE_V_MSG_DECODE_PT_CHANGED:%u", static_cast<uint32_t>(payloadType));
      ProcessDecodePTChange(rvec::AsTrack(user), payloadType);
      break;
    }
    case OXE_V_MSG_RECV_KEY_FRAME:
      rvec::HandleRecvKeyFrame(user, payload);
      break;
    case OXE_V_MSG_RENDER_SIZE_CHANGED:
      ProcessRenderStartMsg(user, static_cast<const RtcEngineRenderSizeMsg*>(payload));
      break;
    case OXE_V_MSG_BP_RESULT:
      ProcessBPResultCallback(payload);
      break;
    case OXE_V_MSG_AI_ABILITY:
      ProcessBPAbilityCallback(payload);
      break;
    case OXE_V_MSG_LOG_REPORT:
      ProcessVideoErrReport(static_cast<const RtcEngineReportMsg*>(payload));
      break;
    case OXE_V_MSG_LOG_REPORT_WITH_ARGS:
      ProcessVideoReportWithArgs(static_cast<const RtcEngineReportMsg*>(payload));
      break;
    default:
      MEDIA_LOG(kLogInfo, "unknown:%d", static_cast<int32_t>(msgType));
      break;
  }
  return 0;
}

void ProcessDecodeSizeChange(CRTCVideoBase* video, uint32_t ssrc, uint32_t width,
                             uint32_t height) {
  if (video == nullptr) {
    MEDIA_LOG(kLogError, "ProcessDecodeSizeChange input is null %llu",
              static_cast<unsigned long long>(ssrc));
    return;
  }
  // SendOwnEvent would also drop the event without a callback; testing here first spares the log
  // line and the record.
  if (video->HasOwnEventCallback() == 0) {
    return;
  }
  MEDIA_LOG(kLogInfo, "FRAMESIZE_CHANGE_MSG(%d x %d ssrc:%u)", static_cast<int32_t>(width),
            static_cast<int32_t>(height), ssrc);
  // Three 32-bit words, 12 bytes: ssrc, width, height. The render size event uses the same layout.
  uint32_t data[3] = {ssrc, width, height};
  video->SendOwnEvent(kRtcEventDecodeSizeChange, data, sizeof(data));
}

void ProcessIdrRequest(CRTCVideoBase* video) {
  if (video == nullptr) {
    MEDIA_LOG(kLogError, "input is null %u", 0u);
    return;
  }
  const uint64_t count = video->AddIdrRequest();
  // Logs when the count is 1, 101, 201 and so on, so a stream that keeps asking for key frames
  // does not flood the log.
  if (count % rvec::kIdrLogEvery == 1) {
    MEDIA_LOG(kLogInfo, "NotifyFromOxe OXE_V_MSG_IDR_REQUEST:%d", static_cast<int32_t>(count));
  }
}

// Turns the new payload type into a codec type through the track, then passes that to the
// session's TMMBR distribution for this ssrc. An unknown payload type, a missing owner, an
// auxiliary stream or a session that is not found each end it without an update.
void ProcessDecodePTChange(CRTCVideoDownStream* track, uint32_t payloadType) {
  if (track == nullptr) {
    MEDIA_LOG(kLogError, "Get pVideoDownStreams NULL");
    return;
  }
  const int32_t protocol = track->GetCodecTypeByPayloadType(payloadType);
  if (protocol == -1) {
    MEDIA_LOG(kLogError, "FindDecCodecTypeByPT error: %d", protocol);
    return;
  }
  MEDIA_LOG(kLogInfo, "ssrc: %u, protocal:%d", track->GetSsrc(), protocol);
  CRTCVideoBase* owner = track->GetOwner();
  if (owner == nullptr || owner->IsAuxObject() != 0) {
    MEDIA_LOG(kLogInfo, "Get pVideo NULL");
    return;
  }
  const uint32_t mediaId = owner->GetCallbackSessionId();
  // The session is looked up by id and may be gone, hence the null test. The hold is a local that
  // lasts to the end of the function, so it is released only after the update has returned.
  CMediaHold media(mediaId);
  if (media.get() == nullptr) {
    MEDIA_LOG(kLogError, "GetMediaObjectById: mediaId(%u) is nullptr", mediaId);
    return;
  }
  media.get()->UpdateDownStreamTmmbrDistribute(track->GetSsrc(), static_cast<uint32_t>(protocol));
}

void ProcessStreamIdChange(CRTCVideoBase* video, uint32_t ssrc, const RtcEngineKeyFrameMsg* msg,
                           uint64_t streamId) {
  if (video == nullptr || msg == nullptr) {
    MEDIA_LOG(kLogError, "ProcessStreamIdChange input is null %u", ssrc);
    return;
  }
  if (video->HasOwnEventCallback() == 0) {
    return;
  }
  MEDIA_LOG(kLogInfo, "ProcessStreamIdChange change(streamID:%llu, width:%d, height:%d, ssrc:%u)",
            static_cast<unsigned long long>(streamId), static_cast<int32_t>(msg->uiWidth),
            static_cast<int32_t>(msg->uiHeight), ssrc);
  // The ssrc is widened to 64 bits, which puts the stream id at offset 8, the width at 16 and the
  // height at 20 with no padding. The receiver depends on this layout, and the assertion guards
  // its total size.
  struct {
    uint64_t ssrc;
    uint64_t streamId;
    uint32_t width;
    uint32_t height;
  } data = {ssrc, streamId, msg->uiWidth, msg->uiHeight};
  static_assert(sizeof(data) == 24, "the stream id change carries 24 bytes");
  video->SendOwnEvent(kRtcEventStreamIdChange, &data, sizeof(data));
}

// ---- render messages ----

void ProcessRenderStartMsg(uint64_t user, const RtcEngineRenderSizeMsg* msg) {
  // What the user value points to depends on the render's type, so the type is looked up from the
  // handle before any cast: the video base object for a local render, the receive track for a
  // remote one. Swapping the casts would treat one class as the other.
  uint32_t type = 0;
  // The shortened handle serves the log lines only; the lookup uses the full handle.
  const uint32_t renderId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(msg->hRender));
  if (!CRTCVideoRender::FindRenderTypeByHandle(msg->hRender, &type)) {
    MEDIA_LOG(kLogInfo, "renderID:%d is invalid", static_cast<int32_t>(renderId));
    return;
  }
  if (type == kRtcRenderTypeLocal) {
    MEDIA_LOG(kLogInfo, "renderID:%d is local", static_cast<int32_t>(renderId));
    ProcessRenderStartNotify(reinterpret_cast<CRTCVideoBase*>(static_cast<uintptr_t>(user)),
                             msg->uiPackedSize);
  } else if (type == kRtcRenderTypeRemote) {
    // A type that is neither local nor remote falls through both tests and raises nothing.
    MEDIA_LOG(kLogInfo, "renderID:%d is remote", static_cast<int32_t>(renderId));
    ProcessRenderSizeChanged(rvec::AsTrack(user), &msg->uiPackedSize);
  }
}

void ProcessRenderStartNotify(CRTCVideoBase* video, uint32_t packedSize) {
  if (video == nullptr) {
    MEDIA_LOG(kLogError, "pVideo is VOS_NULL_PTR");
    return;
  }
  const uint32_t width = packedSize & rvec::kSizeMask;
  const uint32_t height = packedSize >> rvec::kSizeShift;
  MEDIA_LOG(kLogInfo, "ProcessRenderStartNotify width:%d, height:%d", static_cast<int32_t>(width),
            static_cast<int32_t>(height));
  // The first word is 0 because a local render has no receive track to take an ssrc from; width
  // and height keep the positions they have in the other size events.
  uint32_t data[3] = {0, width, height};
  video->SendOwnEvent(kRtcEventRenderStart, data, sizeof(data));
}

void ProcessRenderSizeChanged(CRTCVideoDownStream* track, const uint32_t* packedSize) {
  if (packedSize == nullptr) {
    MEDIA_LOG(kLogError, "ProcessDecodeSizeChange input pParam is null");
    return;
  }
  // Both are tested before the size is unpacked, as the ssrc comes from the track and the event
  // goes out through its owner.
  if (track == nullptr || track->GetOwner() == nullptr) {
    MEDIA_LOG(kLogError, "ProcessDecodeSizeChange input is null %llu", 0ull);
    return;
  }
  const uint32_t width = *packedSize & rvec::kSizeMask;
  const uint32_t height = *packedSize >> rvec::kSizeShift;
  MEDIA_LOG(kLogInfo, "OXE_V_MSG_RENDER_SIZE_CHANGED(ssrc:%u):(%u x %u)", track->GetSsrc(), width,
            height);
  uint32_t data[3] = {track->GetSsrc(), width, height};
  track->GetOwner()->SendOwnEvent(kRtcEventRenderSizeChanged, data, sizeof(data));
}

// ---- reports ----

void ProcessVideoErrReport(const RtcEngineReportMsg* report) {
  // Zeroed because a null key or message leaves its field as it was; the alarm then carries an
  // empty text.
  RtcVideoAlarm alarm = {};
  alarm.uiAlarmId = kRtcVideoAlarmId;
  rvec::SendReport(kRtcEventVideoErrReport, report, alarm.acTypeDesc, sizeof(alarm.acTypeDesc),
                   alarm.acAlarmText, sizeof(alarm.acAlarmText), &alarm, sizeof(alarm));
}

void ProcessVideoReportWithArgs(const RtcEngineReportMsg* report) {
  // 5 KB: too large for an engine thread's stack budget to take lightly, and
  // reports are rare, so the record lives on the heap for the call.
  auto* record = new (std::nothrow) RtcVideoReportWithArgs();
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "mediaNew RtcVideoReportWithArgs failed");
    return;
  }
  rvec::SendReport(kRtcEventVideoReportWithArgs, report, record->acKey, sizeof(record->acKey),
                   record->acMessage, sizeof(record->acMessage), record, sizeof(*record));
  // Freed as soon as the event call returns, so code that handles the event must copy what it
  // wants to keep and not the pointer.
  delete record;
}

void ReportOXEfunctionTime(void* report) {
  MEDIA_LOG(kLogInfo, "ReportOXEfunctionTime Enter");
  // The length is fixed, so the caller's report must span at least 2,328 bytes; it is passed on
  // without a copy.
  MediaVideoEventCallback(kRtcEventFunctionTime, 0, report, kRtcFunctionTimeReportSize);
  MEDIA_LOG(kLogInfo, "ReportOXEfunctionTime Leave");
}

uint32_t ConvertAntiTypeToLmr(uint32_t antiType) {
  switch (antiType) {
    case 0:
      return 1;
    case 1:
      return 2;
    // The known types are moved up by one, which leaves 0 free to mean an unrecognised type: an
    // input of 2 gives 0, not 3.
    default:
      return 0;
  }
}

// ---- hardware codecs ----

int32_t VideoHardCodeCallBack(uint64_t, uint32_t msgType, void* payload) {
  MEDIA_LOG(kLogInfo, "enter,eMsg:%d", static_cast<int32_t>(msgType));
  if (msgType != OXE_V_MSG_SUPPORT_HARD_CODEC) {
    MEDIA_LOG(kLogInfo, "VideoHardCodeCallBack , eMsg: unknown:%d", static_cast<int32_t>(msgType));
    return 0;
  }
  if (payload == nullptr) {
    MEDIA_LOG(kLogError, "VideoHardCodeCallBack pParam is nullptr");
    return 0;
  }
  // {engine codec type, support flag}
  uint32_t words[2] = {};
  // Reads 8 bytes from the payload. Copying them makes no assumption about how the engine aligned
  // it.
  memcpy(words, payload, sizeof(words));
  // The reload is marked whatever the support flag says; the flag itself is only logged.
  CRTCVideoCodecConfigSingleton::SetUpdateCodec();
  MEDIA_LOG(kLogInfo, "SetUpdateCodec enable:%d", static_cast<int32_t>(words[1]));
  return 0;
}

// ---- decoded frames ----

int32_t VideoDecoderOutputCallback(void* track, void*, const RtcEngineDecodedFrame* frame) {
  rvec::HandDecodedFrame(track, frame, false);
  return 0;
}

int32_t VideoDecoderRenderOutputCallback(void* track, void*, const RtcEngineDecodedFrame* frame) {
  rvec::HandDecodedFrame(track, frame, true);
  return 0;
}

// ---- the engine's storage file ----

int32_t StorageDataCallback(void*, uint32_t* request) {
  // Serves both directions through one request record: the type word selects, and the same data
  // field is the source of a write and the target of a read. Any other type is logged and refused.
  if (request == nullptr) {
    MEDIA_LOG(kLogError, "pStorageParams is null");
    return kRtcVideoErr;
  }
  const std::string path = CRTCVideo::GetStorageFilePath();
  if (path.empty()) {
    MEDIA_LOG(kLogError, "m_dataPath is empty");
    return kRtcVideoErr;
  }
  // The word pointer is the address of the record's first member, so the same address serves for
  // the whole request, with the data starting 4 bytes in.
  auto* storage = reinterpret_cast<RtcStorageRequest*>(request);
  if (storage->uiType == kRtcStorageWrite) {
    // Truncating on open means a shorter text leaves no tail of the previous one behind. It also
    // means the old contents are already gone if the write then fails.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, rvec::kStorageFileMode);
    if (fd < 0) {
      MEDIA_LOG(kLogError, "open file error! error: %d", errno);
      return kRtcVideoErr;
    }
    // The data ends at its terminating zero, or at the field's end when the
    // engine left it unterminated.
    const size_t length = strnlen(storage->acData, sizeof(storage->acData));
    const ssize_t written = write(fd, storage->acData, length);
    // A partial write counts as a failure too: 100 bytes written out of 300 gives the error
    // result.
    if (written < 0 || static_cast<size_t>(written) != length) {
      MEDIA_LOG(kLogError, "write file error! errno: %d", errno);
      close(fd);
      return kRtcVideoErr;
    }
    close(fd);
    return kRtcVideoOk;
  }
  if (storage->uiType == kRtcStorageRead) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
      MEDIA_LOG(kLogError, "open file error! error: %d", errno);
      return kRtcVideoErr;
    }
    // Cleared before reading, so the bytes past the end of a short file are zero and the text ends
    // where the file did. It comes after the open, so a file that cannot be opened leaves the
    // request's data as it was.
    const errno_t cleared = memset_s(storage->acData, sizeof(storage->acData), 0,
                                     sizeof(storage->acData));
    if (cleared != EOK) {
      MEDIA_LOG(kLogError, "memset failed! ret: %d", static_cast<int32_t>(cleared));
    }
    // One byte short of the field, so the data stays terminated.
    const ssize_t got = read(fd, storage->acData, sizeof(storage->acData) - 1);
    close(fd);
    // Reading 0 bytes is not an error: an empty file gives an empty text and the success result.
    if (got < 0) {
      MEDIA_LOG(kLogError, "read file error! errno: %d", errno);
      return kRtcVideoErr;
    }
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogError, "unknow type, type: %d", static_cast<int32_t>(storage->uiType));
  return kRtcVideoErr;
}
