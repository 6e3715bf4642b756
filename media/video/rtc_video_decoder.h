// One decoder channel of the video engine, as a receive track uses it.
//
// The track (rtc_video_down_stream.h) creates the wrapper when a remote
// stream opens, registers the channel's messages and data hooks with the
// media layer's callbacks, sets one engine parameter record per negotiated
// payload type, starts the channel and from then on hands it every complete
// received frame. The transport glue (rtc_video_trox_down_stream.h) calls
// InputData from the network layer's frame thread; everything else runs on
// the thread that opens and closes tracks ("rtc_m_v").
//
// Engine calls that may block (parameters, start, stop, delete) go through
// the timed _QEL wrappers; the others reach the engine table directly.
#ifndef MEDIA_VIDEO_RTC_VIDEO_DECODER_H
#define MEDIA_VIDEO_RTC_VIDEO_DECODER_H

#include <atomic>
#include <cstdint>

#include "media/video/rtc_video_codes.h"
#include "media/api/rtc_media_qel.h"
#include "media/session/oxe_video_table.h"

// Result codes: rtc_video_codes.h.
// ChooseCodecType answers.
constexpr int32_t kRtcDecoderCodecRefused = 0;
constexpr int32_t kRtcDecoderCodecChosen = 1;

// Protocols of the negotiated payload types.
constexpr uint16_t kRtcDecodeProtocolH264 = 0;
constexpr uint16_t kRtcDecodeProtocolH265 = 1;

// Output data formats of the decoded-picture hooks (999: none).
constexpr uint32_t kRtcDecoderFormatNone = 999;
constexpr uint32_t kRtcDecoderFormatI420 = 100;
constexpr uint32_t kRtcDecoderFormatRgba = 206;
constexpr uint32_t kRtcDecoderFormatBgra = 207;

// Frame-skip modes: 22 decodes every other non-key frame of engine type 1,
// 15 decodes none of them.
constexpr uint32_t kRtcDecoderDropHalf = 22;
constexpr uint32_t kRtcDecoderDropAll = 15;
constexpr uint32_t kRtcDecoderDroppableFrameType = 1;

// Where a stream sits in a combined render, as the track reads the
// eleven-word combine record (the render reads the same words as
// RtcVideoCombineInfo); the fourth to seventh words are the frame extension
// handed to the engine with each frame.
struct RtcVideoStreamPlace {
  uint32_t isCombine;
  uint32_t left;
  uint32_t top;
  uint32_t renderWidth;
  uint32_t renderHeight;
  uint32_t extWidth;
  uint32_t extHeight;
  uint32_t isMain;
  uint32_t combineCount;
  uint32_t decodeWidth;
  uint32_t reserved;
};
static_assert(sizeof(RtcVideoStreamPlace) == 44, "the combine record is 44 bytes");

// What the track negotiated, for SetBasicParams.
struct DecoderBasicParams {
  uint16_t usPtCount;
  const uint16_t* pusPts;
  const uint16_t* pusProtocols;  // kRtcDecodeProtocol* per payload type
  uint32_t uiMaxWidth;
  uint32_t uiMaxHeight;
  uint32_t uiSsrc;
  uint32_t bDataChannel;
};

// The media layer's callbacks for a decoder channel.
struct DecoderCallbackParams {
  uint32_t uiDecoderDataFormat;        // 999: no decoder-output hook
  uint32_t uiDecoderRenderDataFormat;  // 999: no render-output hook
  OXE_V_MSG_CALLBACK pfnMsgCallback;
  OXE_V_HOOK_CALLBACK pfnDecoderOutput;
  OXE_V_HOOK_CALLBACK pfnDecoderRenderOutput;
};

class CRTCVideoDecoder {
 public:
  // A started channel of the engine with {combine flag, stream id}, or null
  // (the failure reported to the video error ring). The caller owns it.
  static CRTCVideoDecoder* CreateDecoder(uint32_t isCombine, uint64_t streamId);
  // Does not touch the engine: Stop and Delete first.
  virtual ~CRTCVideoDecoder() = default;
  CRTCVideoDecoder(const CRTCVideoDecoder&) = delete;
  CRTCVideoDecoder& operator=(const CRTCVideoDecoder&) = delete;

  // Registers the channel's messages and hooks with `owner` (the track) as
  // user value; each failure is reported and the sequence goes on. 0.
  int32_t RegisterDecoderCallbacks(void* owner, const DecoderCallbackParams& params);
  // Clears the message callbacks and the decoder-output hook. 0.
  int32_t DeregisterDecoderCallbacks();
  // One engine parameter call per payload type. 0; -1 when the engine
  // refused one. A payload of unknown protocol stops the list with 0.
  int32_t SetBasicParams(const DecoderBasicParams* params);
  // Fills the codec type of payload `index`: 1 chosen, 0 refused.
  static int32_t ChooseCodecType(uint32_t index, const DecoderBasicParams* params,
                                 OXE_V_DEC_PARAMS* out);
  // The engine's result of starting the channel.
  int32_t Start();
  // 0 (also when not started); -1 when the engine refused (still started).
  int32_t Stop();
  // 0 (also when already deleted); -1 when the engine refused (handle kept).
  int32_t Delete();
  // One complete frame (network layer's frame thread). 0 when decoded or
  // skipped by the frame-skip mode; -1 when the engine refused it.
  int32_t InputData(OXE_V_DEC_INPUT_FRAME* frame);
  // Set before frames flow: read by InputData without a lock.
  void SetCombineInfo(const RtcVideoStreamPlace& info);
  void SetDropMode(uint32_t mode) { m_uiDropMode.store(mode, std::memory_order_relaxed); }
  int32_t EnableCaculateFreezeTime(bool on);
  // The engine's result; 0 without a record.
  int32_t GetRecvStatisticInfos(OxeDecChrStatistics* statistics);
  // The larger of the channel's maximum width and height; 0 on failure.
  uint32_t GetMaxWidthOrHeight();
  // Kept for callers that refresh the channel; the engine needs nothing.
  void RefreshDecoder() {}

  OXE_V_HANDLE GetHandle() const { return m_hDecoder; }
  uint32_t IsStarted() const { return m_bStarted; }
  uint64_t GetStartTime() const { return m_ulStartTime; }
  uint32_t GetDropMode() const { return m_uiDropMode.load(std::memory_order_relaxed); }
  const RtcVideoStreamPlace& GetCombineInfo() const { return m_stCombineInfo; }

 private:
  explicit CRTCVideoDecoder(OXE_V_HANDLE handle) : m_hDecoder(handle) {}
  int32_t RegisterDecoderOutputCallback(OXE_V_HOOK_CALLBACK hook, uint32_t dataFormat);
  int32_t RegisterDecoderRenderOutputCallback(OXE_V_HOOK_CALLBACK hook, uint32_t dataFormat);
  int32_t SetMsgCallback(uint32_t msgType, OXE_V_MSG_CALLBACK callback);

  OXE_V_HANDLE m_hDecoder = nullptr;
  void* m_pOwner = nullptr;
  uint32_t m_bStarted = 0;
  uint64_t m_ulStartTime = 0;
  // Updates of the track change these while frames flow: the frame thread
  // reads its own copies word by word (a frame may see an old place, never
  // a torn word).
  std::atomic<uint32_t> m_uiDropMode{0};
  uint32_t m_uiDropCount = 0;  // the frame thread's only
  RtcVideoStreamPlace m_stCombineInfo = {};
  std::atomic<uint32_t> m_uiFrameCombine{0};
  std::atomic<uint32_t> m_auiFrameExt[4] = {};
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_DECODER_H
