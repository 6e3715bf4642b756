// The codec settings record that every encoder and decoder receives at
// initialisation. It is a plain value: stored by copying it whole. The
// codec list (codec_list.h) fills its defaults per list id; the encoder
// objects, the coding module and the codec database adjust it.
#ifndef VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODEC_H
#define VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODEC_H

#include <cstdint>

#include "video_engine/video_coding/video_codec_types.h"

namespace oxe_engine {

constexpr int kPayloadNameSize = 32;

// H.264 profiles of `eProfile`.
constexpr int32_t kH264ProfileBaseline = 66;
constexpr int32_t kH264ProfileMain = 77;
constexpr int32_t kH264ProfileHigh = 100;

// RTP payload types of the codec list's entries.
constexpr uint8_t kPayloadTypeH264 = 122;
constexpr uint8_t kPayloadTypeH265 = 123;

// `eEffectPriority` value selecting the smooth-motion preference.
constexpr int32_t kEffectPrioritySmooth = 2;
// `eContentMode` values of the H.264 wrapper.
constexpr int32_t kContentModeStaticPicture = 1;
constexpr int32_t kContentModeSvcRatio = 2;
// `eRcType` value of variable bit rate.
constexpr int32_t kRcTypeVbr = 1;
// `keyIntervalFrames` for H.265 encoder channels: no periodic key frame.
constexpr int32_t kKeyIntervalFramesNever = 2147483647;

struct VideoCodecH264 {
  int32_t eProfile;
  int32_t iKeyInterval;    // frames
  int32_t iSliceBytes;     // 0: no slice limit
  int8_t eQuality;
  int32_t iReservedSwitch; // copied to the encoder unchecked
  float fPeakRatio;        // default 3.0
  float fSecondRatio;      // default 3.0
  int32_t iRefNum;         // 0 means 1
  int32_t bCabac;
  int32_t bDct8x8;
  // 0: one layer; 1 to 3: the layer structures of the H.264 wrapper. The
  // coding module treats any non-zero value as multilayer coding.
  int32_t iTemporalLayerNum;
  int32_t bSvc;
  int32_t iMultilayerNum;
  int32_t bDesktopShare;
  int32_t bSkip;
  int32_t eRcType;
  int32_t iIntraRefresh;
  uint16_t usMaxWidth;
  uint16_t usMaxHeight;
  uint32_t bEncodeAdaptMode;
  int32_t iShortTermRefCount;
  int32_t iLongTermRefCount;
  int32_t iLongTermRefInterval;
  int32_t enableLtr;
};

struct VideoCodecH265 {
  int8_t eQuality;
  uint16_t usMaxWidth;
  uint16_t usMaxHeight;
  uint32_t uiWppThreadNum;
  uint32_t enableWppThreadAdaptOff;
  uint32_t uiQualityLevel;
  int32_t iHierarchical;
  uint32_t bTransformSkipOn;
  uint32_t bSkipStaticFrameOn;
  int32_t iTemporallayerNum;
  uint32_t enableSAO;
  int32_t enableAdaptiveLTR;
  uint32_t maxLTRFrameNum;
  uint32_t bPerceptualCoding;
};

union VideoCodecUnion {
  VideoCodecH264 H264;
  VideoCodecH265 H265;
};

// Value-initialise (`VideoCodec codec{};` or ClearVideoCodec) before use:
// every field not set explicitly must read 0.
struct VideoCodec {
  int32_t codecType;  // kVideoCodec*; kVideoCodecUnknown for none
  int32_t dataType;   // kVideoDataTypeStoredPicture for stored pictures
  int32_t bIsData;    // 1: screen-content stream
  char plName[kPayloadNameSize];  // NUL-terminated
  uint8_t plType;
  int32_t keyInterval;  // seconds
  uint16_t width;
  uint16_t height;
  uint32_t startBitrate;  // kbit/s
  uint32_t maxBitrate;
  uint32_t minBitrate;
  uint8_t maxFramerate;
  uint32_t frameRate;      // printed in settings logs only
  uint32_t targetBitrate;  // kbit/s
  int32_t keyIntervalFrames;
  VideoCodecUnion codecSpecific;
  int32_t eEffectPriority;
  int32_t bHardware;
  int32_t bUsing360p;
  int32_t eContentMode;
  int32_t eCodecVariant;
  uint32_t uiMaxHierarchicalLayer;
  int32_t bMirrorY;
  int32_t bExternalResample;
  int32_t bExternalStreamCtrl;
  uint32_t uiMaxRefNumData;  // H.265 decoder of data streams; 0 means 1
  uint64_t encStreamId;
  uint64_t uiDecoderUserId;
};

// Sets every byte of the record to zero (padding included, so records can
// be compared and hashed bytewise).
void ClearVideoCodec(VideoCodec* codec);

// Copies `name` into `plName`, cut to fit and always NUL-terminated.
// Answers true when the whole name fitted.
bool SetPayloadName(VideoCodec* codec, const char* name);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODEC_H
