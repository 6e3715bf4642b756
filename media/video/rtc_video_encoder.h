// CRTCVideoEncoder: the media layer's hold on one encoder channel of the
// video engine.
//
// The up stream (rtc_video_up_stream.h) creates one per sending stream,
// describes the stream in an EncoderParams record and its VideoResolutionSet,
// and asks the wrapper to turn them into the engine's records (encoder,
// H.264 or H.265, adaptive resolution, pre-processing, CHR and quality mode)
// and to start, stop and delete the channel. Every value the layer puts into
// those records is decided here; the engine checks and applies them.
//
// The transport glue steers a running encoder through CRTCConnectionEncoder
// (key frames, long-term references, bit rate, frame dropping) from the
// transport's notification threads; everything else runs on the thread that
// opens, updates and closes the up stream ("rtc_m_v"). The wrapper holds no
// lock: the engine serialises access to its channel.
#ifndef MEDIA_VIDEO_RTC_VIDEO_ENCODER_H
#define MEDIA_VIDEO_RTC_VIDEO_ENCODER_H

#include <cstdint>

#include "media/video/rtc_video_codes.h"
#include "media/session/oxe_video_table.h"

class CRTCVideoUpStream;

// Result codes: rtc_video_codes.h.

// The codec type of a wrapper that has not chosen one yet.
constexpr int32_t kRtcEncoderCodecUnset = 2034;

// Encoding protocols of the stream.
constexpr uint32_t kRtcEncProtocolH264 = 0;
constexpr uint32_t kRtcEncProtocolH265 = 1;
constexpr uint32_t kRtcEncProtocolH265Screen = 2;

// Platform configuration items read by the encoder set-up: the raise of the
// maximum bit rate in percent for H.264 and for H.265 codec types.
constexpr uint32_t kCfgH264MaxBitrateRatio = 79;
constexpr uint32_t kCfgH265MaxBitrateRatio = 80;

// The highest bit rate a non-data stream starts with (kbit/s).
constexpr uint32_t kRtcEncoderStartBitrateCap = 3200;

// One resolution of a stream's resolution set (largest first in the set).
struct VideoResolution {
  uint16_t usHeight;
  uint16_t usWidth;
  uint16_t usMinFrameRate;
  uint16_t usMaxFrameRate;
  uint16_t usMaxBitRate;  // kbit/s
  uint16_t usMinBitRate;  // kbit/s
};

constexpr uint32_t kRtcMaxResolutionEntries = 16;

// The resolution set of one up stream, as the owner takes it from its SVC
// resolution table (232 bytes).
struct VideoResolutionSet {
  uint32_t uiLayerIndex;
  uint32_t uiEncodeType;  // 0 H.264, 1 H.265
  uint32_t uiSsrc;
  uint16_t usHeight;
  uint16_t usWidth;
  uint16_t usMaxBitRate;  // kbit/s; also the first transport bandwidth
  uint16_t usFrameRate;
  uint32_t uiNum;  // valid entries of astRes
  VideoResolution astRes[kRtcMaxResolutionEntries];
  uint64_t ulStreamId;
  uint32_t bEnableLtrf;
  uint32_t bForceUpdate;  // non-zero: the set counts as changed
};
static_assert(sizeof(VideoResolutionSet) == 232, "the resolution set is 232 bytes");

// What the up stream asks of the encoder channel.
struct EncoderParams {
  uint32_t uiWidth;
  uint32_t uiHeight;
  const VideoResolutionSet* pResSet;  // required
  float fFrameRate;
  uint32_t uiPayloadType;
  uint32_t uiKeyInterval;
  uint32_t emEncProtocol;  // 0 H.264, 1 H.265, 2 H.265 screen content
  uint32_t bHardEncoder;
  uint32_t bDataChannel;
  uint32_t uiScalePNum;
  uint32_t bMirrorY;
  uint32_t bVbr;
  uint32_t bSupportTexture;
  uint32_t uiExtParam;
  uint32_t bEnableLtrf;
};

// How the transport glue steers a running encoder. Called from the
// transport's notification threads.
class CRTCConnectionEncoder {
 public:
  virtual int32_t SendKeyFrame() = 0;
  // `info`: frame time stamp in the low 32 bits, round-trip time in the high.
  virtual int32_t SetLtrfInfo(uint64_t info, uint32_t useFlag) = 0;
  virtual int32_t SetEncBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) = 0;
  virtual int32_t DropFrame() = 0;
  virtual ~CRTCConnectionEncoder() = default;
};

class CRTCVideoEncoder : public CRTCConnectionEncoder {
 public:
  // A new wrapper around a new engine channel for `streamId`, or null (the
  // failure is reported). Owned by the caller.
  static CRTCVideoEncoder* CreateEncoder(CRTCVideoUpStream* owner, uint64_t streamId);
  // Only logs: the owner deletes the engine channel first (Delete).
  ~CRTCVideoEncoder() override;
  CRTCVideoEncoder(const CRTCVideoEncoder&) = delete;
  CRTCVideoEncoder& operator=(const CRTCVideoEncoder&) = delete;

  // ---- set-up ("rtc_m_v") ----
  // The engine's result; the user value is kept only on success.
  int32_t RegisterEncoderDataCallBack(void* user, OXE_V_ENC_DATA_CALLBACK callback);
  int32_t DeregisterEncoderDataCallback();
  int32_t RegisterEncoderErrorCallback(uint64_t mediaUserId, OXE_V_MSG_CALLBACK callback);
  void SetIsExternalSend(uint32_t externalSend);
  // 0 or the engine's result; -1 without a resolution set (no engine call).
  int32_t SetEncoderParams(const EncoderParams& params);
  // The engine codec type for the protocol and the stored hardware flag.
  int32_t ChooseEncoderType(const EncoderParams& params) const;
  // `bitrate` raised by the configured ratio of the current codec type.
  void GetMaxEncodeBitrateByConfig(uint32_t* out, uint32_t bitrate) const;
  void GetMaxEncodeBitrateByConfig(uint16_t* out, uint16_t bitrate) const;
  int32_t SetChrParams();
  int32_t SetEncoder264Params(uint32_t peakRatio);
  int32_t SetEncoder265Params(uint32_t qualitySwitch);
  // Pushes a changed scale P number or LTR switch into the channel.
  int32_t UpdateEncoder264Params();
  int32_t SetPreProcessParams(uint32_t resizeMode);
  // The bounds over all entries of `resSet`; resolution control unless
  // `resolutionCtrlOff`.
  int32_t SetArsParams(const VideoResolutionSet& resSet, uint32_t resolutionCtrlOff);
  int32_t Start();
  int32_t Stop();
  // The engine's result; 0 when already deleted. The handle is forgotten.
  int32_t Delete();
  // Always 0; nothing without a record.
  int32_t GetSendStatisticInfo(OXE_V_ENC_STATISTICS* stat);

  // ---- CRTCConnectionEncoder (transport threads) ----
  int32_t SendKeyFrame() override;
  int32_t SetLtrfInfo(uint64_t info, uint32_t useFlag) override;
  int32_t SetEncBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) override;
  int32_t DropFrame() override;

  // ---- read access ----
  OXE_V_HANDLE GetHandle() const { return m_hEncoder; }
  uint32_t IsStarted() const { return m_bStarted; }
  uint32_t IsHardEncoder() const { return m_bHardEncoder; }
  uint32_t IsExternalSend() const { return m_bExternalSend; }
  uint32_t GetWidth() const { return m_uiWidth; }
  uint32_t GetHeight() const { return m_uiHeight; }
  uint32_t GetScalePNum() const { return m_uiScalePNum; }
  uint32_t GetEnableLtrf() const { return m_bEnableLtrf; }
  int32_t GetCodecType() const { return m_iCodecType; }
  void SetSsrc(uint32_t ssrc) { m_uiSsrc = ssrc; }

 private:
  CRTCVideoEncoder(OXE_V_HANDLE handle, CRTCVideoUpStream* owner);
  uint32_t MaxBitrateRatio() const;

  OXE_V_HANDLE m_hEncoder = nullptr;
  void* m_pDataUser = nullptr;
  uint32_t m_bStarted = 0;
  uint32_t m_bHardEncoder = 0;
  uint32_t m_bExternalSend = 0;
  uint32_t m_uiWidth = 0;
  uint32_t m_uiHeight = 0;
  uint32_t m_uiScalePNum = 0;
  uint32_t m_uiSsrc = 0;
  uint32_t m_bEnableLtrf = 0;
  [[maybe_unused]] CRTCVideoUpStream* m_pOwner = nullptr;
  int32_t m_iCodecType = kRtcEncoderCodecUnset;
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_ENCODER_H
