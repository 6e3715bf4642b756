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
#ifndef MEDIA_VIDEO_RTC_VIDEO_ENGINE_CALLBACKS_H
#define MEDIA_VIDEO_RTC_VIDEO_ENGINE_CALLBACKS_H

#include <cstdint>

#include "media/session/oxe_video_pending.h"

class CRTCVideoBase;
class CRTCVideoDownStream;
class CRTCVideoUpStream;

// Events to the application (MediaVideoEventCallback).
constexpr uint32_t kRtcEventVideoErrReport = 1005;
constexpr uint32_t kRtcEventCaptureFail = 1012;
constexpr uint32_t kRtcEventHardEncoderError = 1019;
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

#endif  // MEDIA_VIDEO_RTC_VIDEO_ENGINE_CALLBACKS_H
