// The plain functions the media layer registers with the video engine: the
// encoded-data callback of encoder channels, the engine message callback,
// the decoder-output hooks, the storage callback, the hardware-codec message
// and the watchdog's function-time report.
//
// Each one checks its user value, translates the engine's record into the
// media layer's record or event, and forwards it: to an up stream, to a
// receive track, to the video object's own event callback, or to the
// application through MediaVideoEventCallback. They run on the engine's
// threads and keep no state beyond the counters named at each function.
// The per-frame ones build their records on the stack and allocate nothing.
//
// The capture, encoded-output and payload hooks (rtc_video_hooks.cc) read
// the engine's hook record (RtcEngineHookFrame): an untrusted record whose
// pointers, sizes and lengths are checked before anything is handed on.
#ifndef MEDIA_VIDEO_RTC_VIDEO_ENGINE_CALLBACKS_H
#define MEDIA_VIDEO_RTC_VIDEO_ENGINE_CALLBACKS_H

#include <cstdint>

#include "media/session/oxe_video_table.h"

class CMedia;
class MediaDeliveryMark;
class CRTCVideo;
class CRTCVideoBase;
class CRTCVideoCapture;
class CRTCVideoDownStream;
class CRTCVideoUpStream;

// Events to the application (MediaVideoEventCallback).
constexpr uint32_t kRtcEventVideoErrReport = 1005;
constexpr uint32_t kRtcEventCaptureFail = 1012;
constexpr uint32_t kRtcEventHardEncoderError = 1019;
constexpr uint32_t kRtcEventBPType = 1022;
constexpr uint32_t kRtcEventBPDot = 1024;
constexpr uint32_t kRtcEventBPAbility = 1025;
constexpr uint32_t kRtcEventVideoReportWithArgs = 1026;
constexpr uint32_t kRtcEventFunctionTime = 1031;
constexpr uint32_t kRtcEventDecodeSuperFailed = 1033;
constexpr uint32_t kRtcEventCameraFirstFrame = 1035;
// Events through the video object's own event callback.
constexpr uint32_t kRtcEventDecodeSizeChange = 1000;
constexpr uint32_t kRtcEventStreamIdChange = 1013;
constexpr uint32_t kRtcEventRenderSizeChanged = 1014;
constexpr uint32_t kRtcEventRenderStart = 1015;

// Sizes of the records the events carry.
constexpr uint32_t kRtcVideoAlarmId = 504;
constexpr uint32_t kRtcFunctionTimeReportSize = 2328;
constexpr uint32_t kRtcStorageDataSize = 4096;

// ---- the engine's message payloads ----
struct RtcEngineCaptureFailMsg {
  int32_t iErrorCode;
  char acDeviceName[1024];
};
struct RtcEngineCameraChangedMsg {
  char acName[512];
  char acId[512];
};
// Decoded size: a first word, then the size.
struct RtcEngineSizeMsg {
  uint32_t uiWord;
  uint32_t uiWidth;
  uint32_t uiHeight;
};
// A received key frame: its RTP time stamp and size.
struct RtcEngineKeyFrameMsg {
  uint32_t uiTimeStamp;
  uint32_t uiWidth;
  uint32_t uiHeight;
};
// A render's size: width in the low 16 bits, height in the high 16 bits.
struct RtcEngineRenderSizeMsg {
  uint32_t uiPackedSize;
  OXE_V_HANDLE hRender;
};
// A report of the engine: key and message texts (terminated).
struct RtcEngineReportMsg {
  const char* pcKey;
  const char* pcMessage;
};
// The storage request: 0 read, 1 write.
constexpr uint32_t kRtcStorageRead = 0;
constexpr uint32_t kRtcStorageWrite = 1;
struct RtcStorageRequest {
  uint32_t uiType;
  char acData[kRtcStorageDataSize];
};

// ---- records handed on ----
// Event 1026: a report with arguments (5,152 bytes).
struct RtcVideoReportWithArgs {
  char acKey[32];
  char acMessage[5120];
};
static_assert(sizeof(RtcVideoReportWithArgs) == 5152, "the report record is 5152 bytes");

// What the application's decoder-output callbacks receive (80 bytes).
struct RtcVideoDecoderOutput {
  uint32_t enMediaType;  // 1 the session's video, 2 auxiliary
  uint32_t auiReserved[3];
  uint64_t aulFrame[4];  // the engine frame's first four 64-bit fields
  uint32_t uiSsrc;
  uint32_t auiTail[7];
};
static_assert(sizeof(RtcVideoDecoderOutput) == 80, "the decoder output record is 80 bytes");

// The engine frame the decoder hooks hand over: the media layer copies its
// first four 64-bit fields.
struct RtcEngineDecodedFrame {
  uint64_t aulHead[4];
};

// ---- the engine's hook record ----
// What the engine hands to a data hook (capture pre-processing output,
// capture render, encoder output, decoder input): 64 bytes, filled by the
// engine. Texture pictures (format 400) carry no data pointer. The hook may
// shorten `uiLength`; it never exceeds `uiSize`, the bytes at `pData`.
struct RtcEngineHookFrame {
  uint32_t uiFormat;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiReserved;
  uint8_t* pData;
  uint32_t uiLength;
  uint32_t uiSize;
  uint64_t ulTexture;
  uint32_t uiTextureId;
  uint32_t uiReserved2;
  int64_t llTimeStamp;
  uint64_t ulReserved;
};
static_assert(sizeof(RtcEngineHookFrame) == 64, "the engine hook record is 64 bytes");
// The picture format of texture frames (no data pointer).
constexpr uint32_t kRtcHookFormatTexture = 400;

// ---- records handed to the application's frame callbacks ----
// A pre-processed camera frame (64 bytes). `uiReserved` is 1; the callback
// index tells the application which of its capture callbacks delivered it.
struct RtcVideoPreprocessOutput {
  uint32_t enMediaType;
  uint32_t uiReserved;
  uint32_t uiFormat;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiPad;
  uint64_t ulData;
  uint32_t uiLength;
  uint32_t uiRotation;  // 0, 90, 180 or 270 degrees
  int64_t llTimeStamp;
  uint32_t uiCallbackIndex;
  uint32_t auiTail[3];
};
static_assert(sizeof(RtcVideoPreprocessOutput) == 64, "the pre-processing record is 64 bytes");

// A rendered local frame (64 bytes).
struct RtcVideoRenderOutput {
  uint32_t enMediaType;
  uint32_t auiReserved[3];
  uint32_t uiFormat;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiPad;
  uint64_t ulData;
  uint32_t uiLength;
  uint32_t auiTail[5];
};
static_assert(sizeof(RtcVideoRenderOutput) == 64, "the render output record is 64 bytes");

// An encoded frame of the encoder fed by the application (64 bytes).
struct RtcVideoEncodeOutput {
  uint32_t enMediaType;
  uint32_t uiReserved;
  uint8_t* pData;
  uint32_t uiLength;
  uint32_t uiRtpTimeStamp;
  uint8_t ucPayloadType;
  uint8_t aucPad[3];
  uint32_t uiFrameType;  // 0 key frame
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiIsLtrf;
  uint32_t uiMarkLtrf;
  uint32_t uiUseLtrf;
  uint32_t uiPad;
  uint64_t ulCaptureTimeMs;
};
static_assert(sizeof(RtcVideoEncodeOutput) == 64, "the encoded output record is 64 bytes");

// The application's encoded-output function: the record is its only
// argument, valid during the call.
typedef int32_t (*RtcEncodeOutputFunc)(void* frame);

// The background dot record of event 1024 (1,080 bytes).
struct RtcVideoBPDotData {
  uint32_t bModeDot;
  uint32_t uiModeValue;
  char acModeText[513];
  uint8_t aucPad1[3];
  uint32_t uiModeType;
  uint32_t bModelDot;
  uint32_t uiPad2;
  uint32_t uiModelType;
  uint32_t uiPad3;
  uint64_t ulModelLoadTimeMs;
  uint64_t ulNowMs;
  char acModelPath[513];
  uint8_t aucPad4[3];
  uint32_t uiAbilityMask;
};
static_assert(sizeof(RtcVideoBPDotData) == 1080, "the background dot record is 1080 bytes");

// ---- the callbacks ----
// Encoded data of an up stream's encoder, on the encoder thread.
// The user value is the up stream the encoder feeds.
void VideoEncodedFrameCallback(uint64_t user, const EncodedDataCallbackRecord* record);
// The engine message callback (user value per message).
int32_t NotifyMsgProcCallback(uint64_t user, uint32_t msgType, void* payload);
// Message 304: marks the codec configuration for reloading.
int32_t VideoHardCodeCallBack(uint64_t user, uint32_t msgType, void* payload);
// The engine's storage file: read or write the request's data.
int32_t StorageDataCallback(void* user, uint32_t* request);
// Decoded frames of a receive track to the owner's callbacks.
int32_t VideoDecoderOutputCallback(void* track, void* ignored, const RtcEngineDecodedFrame* frame);
int32_t VideoDecoderRenderOutputCallback(void* track, void* ignored,
                                         const RtcEngineDecodedFrame* frame);
// Encoded frames of the encoder fed by the application (user value: the
// video object) to the application's encoded-output function.
void VideoEncodeOutputCallback(uint64_t user, const EncodedDataCallbackRecord* record);
// The capture hooks of the video object (user value: the video object):
// pre-processed camera frames to this and another session's pre-processing
// callbacks, rendered local frames to the render-output callback. `frame`
// is a RtcEngineHookFrame. Always 0.
int32_t VideoPreprocessinOutputCallback(uint64_t user, uint64_t kind, void* frame);
int32_t VideoRenderOutputCallback(uint64_t user, uint64_t kind, void* frame);
// The payload hooks: the application decrypts a received frame before the
// decoder (user value: the receive track) or encrypts an encoded frame
// (user value: the video base object) in place. The length it leaves goes
// back into the engine's record when it fits the record's buffer. Always 0.
int32_t VideoDecryptBeforeDecoderCallback(uint64_t user, uint64_t kind, void* frame);
int32_t VideoEncryptAfterEncoderCallback(uint64_t user, uint64_t kind, void* frame);
// The camera name (terminated) of a registered camera's CRC id. 0, or -1
// when the camera is unknown or its name does not fit `nameSize`.
int32_t RtcVideoGetCameraNameById(uint32_t deviceId, char* name, uint32_t nameSize);
// The pre-processing output callback of another session's video object on
// the same camera as `capture`, and that session's id; null when none.
typedef int32_t (*RtcPreprocessOutputFunc)(uint32_t sessionId, void* frame);
RtcPreprocessOutputFunc GetAnotherPreProcessCallbackByCameraInfo(uint32_t mediaId,
                                                                 CRTCVideoCapture* capture,
                                                                 uint32_t* otherId);
// Another session found for a shared camera's picture: its callback and
// id, the mark of its capture's deliveries and the reference that keeps
// that session (and the mark) while the picture is delivered, released by
// the capture thread once the callback returned (either may be null).
struct RtcPreprocessOther {
  RtcPreprocessOutputFunc output = nullptr;
  uint32_t sessionId = 0;
  const MediaDeliveryMark* deliveries = nullptr;
  CMedia* held = nullptr;
};
// The most sessions besides the capture's own that one camera's pictures
// reach (one engine capture per camera, shared by every session on it).
constexpr uint32_t kRtcPreprocessMaxOthers = 15;
// Tests replace the session lookup behind both; null restores it. Fills at
// most `max` entries of `others`, one per other session on the camera, and
// answers how many.
typedef uint32_t (*RtcPreprocessLookupFunc)(uint32_t mediaId, CRTCVideoCapture* capture,
                                            RtcPreprocessOther* others, uint32_t max);
void RtcVideoSetPreprocessLookupForTesting(RtcPreprocessLookupFunc lookup);
// The watchdog's function-time report (2,328 bytes) as event 1031.
void ReportOXEfunctionTime(void* report);
// The network library's anti-loss type of ours: 0 -> 1, 1 -> 2, else 0.
uint32_t ConvertAntiTypeToLmr(uint32_t antiType);

// ---- what the message table calls ----
void ProcessDecodeSizeChange(CRTCVideoBase* video, uint32_t ssrc, uint32_t width,
                             uint32_t height);
void ProcessIdrRequest(CRTCVideoBase* video);
void ProcessDecodePTChange(CRTCVideoDownStream* track, uint32_t payloadType);
void ProcessStreamIdChange(CRTCVideoBase* video, uint32_t ssrc, const RtcEngineKeyFrameMsg* msg,
                           uint64_t streamId);
void ProcessRenderStartMsg(uint64_t user, const RtcEngineRenderSizeMsg* msg);
void ProcessRenderStartNotify(CRTCVideoBase* video, uint32_t packedSize);
void ProcessRenderSizeChanged(CRTCVideoDownStream* track, const uint32_t* packedSize);
void ProcessVideoErrReport(const RtcEngineReportMsg* report);
void ProcessVideoReportWithArgs(const RtcEngineReportMsg* report);
// Background-processing result {type} and ability {mask} messages.
void ProcessBPResultCallback(const void* payload);
void ProcessBPAbilityCallback(const void* payload);

#endif  // MEDIA_VIDEO_RTC_VIDEO_ENGINE_CALLBACKS_H
