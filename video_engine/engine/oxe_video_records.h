// The records of the video engine's channel functions (encoder, decoder,
// capture and render channels): what callers fill and what the engine
// fills back, with the codec types and hook ids they name. The media
// layer's timed wrappers use the same definitions.
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_RECORDS_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_RECORDS_H

#include <cstdint>

#include "video_engine/engine/oxe_video_engine.h"

typedef int32_t OXE_V_CAMERA_TYPE;
typedef int32_t OXE_V_RENDER_MODE;
typedef void* (*OXE_V_GET_BUF_PTR_CALLBACK)(uint64_t user, void* request);
typedef struct tagOXE_V_INIT_PARAMS OXE_V_INIT_PARAMS;
typedef struct tagOXE_V_CAMERA_INFO OXE_V_CAMERA_INFO;
typedef struct tagOXE_V_CODEC_CAPABILITY OXE_V_CODEC_CAPABILITY;
typedef struct tagOXE_V_ENCODRCREATE_EX_PARAMS OXE_V_ENCODRCREATE_EX_PARAMS;
typedef struct tagOXE_V_ENC_PARAMS OXE_V_ENC_PARAMS;
typedef struct tagOXE_V_ARS_PARAMS OXE_V_ARS_PARAMS;
typedef struct tagOXE_V_H264_PARAMS OXE_V_H264_PARAMS;
typedef struct tagOXE_V_H265_PARAMS OXE_V_H265_PARAMS;
typedef struct tagOXE_V_PRE_PROCESS_PARAMS OXE_V_PRE_PROCESS_PARAMS;
typedef struct tagOXE_V_DEC_PARAMS OXE_V_DEC_PARAMS;
typedef struct tagOXE_V_POST_PROCESS_PARAMS OXE_V_POST_PROCESS_PARAMS;
typedef struct tagOXE_V_RENDERCREATE_EX_PARAMS OXE_V_RENDERCREATE_EX_PARAMS;
typedef struct tagOXE_V_RENDER_PARAMS OXE_V_RENDER_PARAMS;
typedef struct tagOXE_V_CAPTURE_PARAMS OXE_V_CAPTURE_PARAMS;
typedef struct tagOXE_V_EXTERNAL_FRAME OXE_V_EXTERNAL_FRAME;
typedef struct tagOXE_V_CAPABILITY OXE_V_CAPABILITY;
typedef struct tagOXE_V_CAPTURE_ENCODE_PARAMS OXE_V_CAPTURE_ENCODE_PARAMS;
typedef struct tagOXE_V_QM_PARAMS OXE_V_QM_PARAMS;
typedef struct tagOXE_V_ENC_STATISTICS OXE_V_ENC_STATISTICS;
typedef struct tagOXE_V_ENC_CHR_PARAMS OXE_V_ENC_CHR_PARAMS;
typedef struct tagOXE_V_IMAGE_FRAME OXE_V_IMAGE_FRAME;

// Render records. The create record's first word is not read by the engine.
struct tagOXE_V_RENDERCREATE_EX_PARAMS {
  uint64_t ulReserved;
  uint64_t streamId;
};
struct tagOXE_V_RENDER_PARAMS {
  uint32_t eDisplayMode;
  uint32_t eRotateAngle;
  uint32_t bMirrorXAxis;
  uint32_t bMirrorYAxis;
  uint32_t uiFrameRate;
  uint32_t eKeepLastFrame;
  uint32_t renderDataType;
  uint32_t bDataChannel;
};
// The merged window's size and the merged picture's size.
struct OXE_V_RENDER_MERGE_PARAMS {
  uint32_t renderWidth;
  uint32_t renderHeight;
  uint32_t decWidth;
  uint32_t decHeight;
};
struct OXE_V_RENDER_ADDSTREAM_EX_PARAMS {
  uint32_t bMerge;
};
// Images handed to a render (formats: 100 I420, 200 32-bit, 300 encoded file).
struct tagOXE_V_IMAGE_FRAME {
  uint32_t eFormat;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiReserved;
  uint8_t* pcData;
  uint32_t uiDataLen;
};
constexpr uint32_t OXE_V_IMAGE_I420 = 100;
constexpr uint32_t OXE_V_IMAGE_ARGB = 200;  // 32 bits a pixel, B G R A in memory
constexpr uint32_t OXE_V_IMAGE_JPEG = 300;
// The render module's own statistics of one stream: the last picture's
// size, pictures drawn, and the gaps between pictures by length (count and
// total milliseconds of gaps of 201-600 ms, 601-1000 ms, over 1000 ms).
struct OXE_V_RENDER_CHR_STATISTICS {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint64_t ulRenderedFrames;
  uint64_t ulGapCount200;
  uint64_t ulGapCount600;
  uint64_t ulGapCount1000;
  uint64_t ulGapTotal200;
  uint64_t ulGapTotal600;
  uint64_t ulGapTotal1000;
  int32_t iAutoDisplayState;
};
// Render statistics: incoming frame rate and render time first, then the
// render module's block.
typedef struct tagOXE_V_RENDER_STATISTICS OXE_V_RENDER_STATISTICS;
struct tagOXE_V_RENDER_STATISTICS {
  uint32_t uiIncomingFrameRate;
  uint32_t uiIncomingRenderTime;
  OXE_V_RENDER_CHR_STATISTICS stChr;
};
// Extended render attributes; the value is one byte read as a switch.
constexpr uint32_t OXE_V_RENDER_NEED_REMAIN_FRAME = 100;
constexpr uint32_t OXE_V_RENDER_DEV_ORITATION = 101;

// The message types, the start-up, codec and algorithm records and the
// storage callback are the engine's own (oxe_video_engine.h). The background
// processing ability message is the engine's AI ability message.
constexpr uint32_t OXE_V_MSG_BP_ABILITY = OXE_V_MSG_AI_ABILITY;

// ---- Capture records and entries ----
// The engine's camera description: found by enumeration, given at creation.
struct tagOXE_V_CAMERA_INFO {
  char szCameraName[512];
  char szCameraID[1024];  // the camera's unique id; cameras are named by it
  int32_t iReserved;
  int32_t ePosition;
  int32_t eConnectType;
};
// One capture mode of a camera.
struct tagOXE_V_CAPABILITY {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiFrameRate;
  uint32_t eRawType;
};
struct tagOXE_V_CAPTURE_PARAMS {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiFrameRate;
  uint32_t eRotationType;  // degrees: 0, 90, 180 or 270
  uint32_t eCaptureSource;
  uint32_t originalRatioWidth;
  uint32_t originalRatioHeight;
  uint32_t disableAutoResume;
  uint32_t userRotation;
};
// A frame pushed into an external capture; the engine copies it.
struct tagOXE_V_EXTERNAL_FRAME {
  uint32_t eVideoFormat;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint8_t* pData;
  uint32_t uiDataLen;
  void* pTexture;
  uint32_t uiTextureId;
  uint32_t eRotation;
  void* pExtra;
  uint32_t uiExtra1;
  uint32_t uiExtra2;
};
typedef struct {
  int32_t bDenoise;
  int32_t bContrastEnhancement;
  int32_t bMultFrameDenoise;
  int32_t bFaceBeauty;
  float fBuffingLevel;
  float fComplexionAlpha;
  int32_t bBrighten;
  int32_t eBackgroundMode;
  char szBRImgDirectory[512];
  int32_t bAbnormalDetect;
  int32_t bQualityEvaluate;
} OXE_V_CAPTURE_PROCESS_PARAMS;
typedef struct {
  uint32_t uiCapOverTimeInterval;
} OXE_V_CAPTURE_CHR_PARAMS;
// What a camera that encodes by itself is asked for: up to four
// resolutions (the sixth word of each is passed on unread).
struct OXE_V_CAPTURE_ENCODE_RESOLUTION {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiMinFrameRate;
  uint32_t uiMaxFrameRate;
  uint32_t uiBitRate;
  uint32_t uiReserved;
};
struct tagOXE_V_CAPTURE_ENCODE_PARAMS {
  OXE_V_CAPTURE_ENCODE_RESOLUTION stEncodeResolution[4];
  int32_t eCaptureEncodeType;
  int32_t eCaptureCapabilityType;
};
// A camera channel's statistics: the camera's current raw type (interface
// code), the configured and the current size, then the capturer's block.
struct OXE_V_CAPTURE_CHR_BLOCK {
  uint16_t usAvgProcessTimeMs;
  uint16_t usMaxProcessTimeMs;
  uint32_t uiCaptureFrameRate;
  uint32_t uiOutputFrameRate;
  uint32_t uiCaptureDelayMs;
  uint32_t auiReserved[2];
  uint64_t ulOutCapFrames;
  uint64_t ulLongIntervalCount;
  uint32_t uiModuleFrameRate;
};
typedef struct {
  int32_t eRawType;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiFrameRate;
  uint32_t uiCurWidth;
  uint32_t uiCurHeight;
  OXE_V_CAPTURE_CHR_BLOCK stChr;
} OXE_V_CAPTURE_STATISTICS;
// The engine's external capture kind: a channel without a camera.
constexpr int32_t OXE_V_CAPTURE_EXTERNAL = 0;
constexpr uint32_t OXE_V_HOOK_CAPTURE_OUTPUT = 1;
// The capture hooks take the engine data-hook signature.
typedef OXE_V_DATA_HOOK_CALLBACK OXE_V_HOOK_CALLBACK;
// ---- encoder channel records ----

// Encoder codec types.
constexpr int32_t OXE_V_ENCODER_H264_SW = 1000;
constexpr int32_t OXE_V_ENCODER_H264_HW = 1001;
constexpr int32_t OXE_V_ENCODER_SVC_SW = 1020;
constexpr int32_t OXE_V_ENCODER_H265_SCC_SW = 1030;
constexpr int32_t OXE_V_ENCODER_H265_HW = 1031;
constexpr int32_t OXE_V_ENCODER_H265_SCC_AUTO = 1032;


// Creation record of an encoder channel: the stream it encodes for.
struct tagOXE_V_ENCODRCREATE_EX_PARAMS {
  uint64_t ulStreamId;
};

// One resolution level of the encoder: picture size and frame-rate range.
struct OXE_V_RESOLUTION_ARCH {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiMinFrameRate;
  uint32_t uiMaxFrameRate;
  uint32_t auiReserved[2];
};
constexpr uint32_t OXE_V_MAX_RESOLUTION_ARCH = 12;
constexpr uint32_t OXE_V_MAX_RESOLUTION_LEVEL = 11;

// The encoder channel's main parameters (94 words).
struct tagOXE_V_ENC_PARAMS {
  uint32_t eChannelMode;
  uint32_t bDataChannel;
  int32_t eCodecType;
  uint32_t eCodecDataType;
  uint32_t uiPayloadType;
  uint32_t uiEncQuality;
  uint32_t eEffectPriority;
  uint32_t uiResolutionLevel;
  OXE_V_RESOLUTION_ARCH stResolutionArch[OXE_V_MAX_RESOLUTION_ARCH];
  uint32_t uiKeyInterval;
  uint32_t uiWidth;
  uint32_t uiHeight;
  float fFrameRate;
  uint32_t eRCType;
  uint32_t uiBitRate;     // kbit/s
  uint32_t uiMaxBitRate;  // kbit/s
  uint32_t bMirrorY;
  uint32_t bExternalResample;
  uint32_t bExternalStreamCtrl;
  uint32_t uiReserved1;
  uint32_t bInternalBtrCtrl;
  uint32_t uiExtParam;  // passed through to the engine unchanged
  uint32_t bEncodeAdaptMode;
};
static_assert(sizeof(tagOXE_V_ENC_PARAMS) == 94 * 4, "the encoder record is 94 words");

// Adaptive resolution and frame-rate control (bit rates in kbit/s).
struct tagOXE_V_ARS_PARAMS {
  uint32_t bCtrlResolution;
  uint32_t bMotiondetect;
  uint32_t bCtrlFrameRate;
  uint32_t uiMaxBitRate;
  uint32_t uiMinBitRate;
  uint32_t uiMaxFrameRate;
  uint32_t uiMinFrameRate;
};

constexpr uint32_t OXE_V_H264_BP = 66;
constexpr uint32_t OXE_V_H264_MP = 77;
constexpr uint32_t OXE_V_H264_HP = 100;

struct tagOXE_V_H264_PARAMS {
  uint32_t eProfile;
  uint32_t bCabac;
  uint32_t uiSliceBytes;
  uint32_t uiPeakRatio;
  uint32_t uiScalePNum;
  uint32_t bEnableEmptyFrame;
  int32_t iShortTermRefFrmCnt;
  int32_t iLongTermRefFrmCnt;
  int32_t iLongTermRefFrmInterval;
  uint32_t bEnableLtrf;
};

struct tagOXE_V_H265_PARAMS {
  uint32_t uiPeakRatio;
  uint32_t uiWppThreadNum;
  uint32_t eQualityLevel;
  int32_t iHierarchical;
  uint32_t bTransformSkipOn;
  uint32_t bSkipStaticFrameOn;
  int32_t iTemporallayerNum;
  uint32_t enableSAO;
  uint32_t enableAdaptiveLTR;
  int32_t maxLTRFrameNum;
  uint32_t enableWppThreadAdaptOff;
};

struct tagOXE_V_PRE_PROCESS_PARAMS {
  uint32_t bDenoise;
  uint32_t bColorEnhance;
  uint32_t eResizeMode;  // 0..5
};

// Over-time report intervals of the encoder.
struct tagOXE_V_ENC_CHR_PARAMS {
  uint32_t uiEncOverTimeInterval;
  uint32_t uiEncDelayOverTimeInterval;
};
typedef OXE_V_ENC_CHR_PARAMS OXE_V_CHR_PARAMS;

// Bit-rate range of one resolution level in quality mode (kbit/s).
struct OXE_V_QM_RATE {
  uint16_t uiMinQmRate;
  uint16_t uiMaxQmRate;
};
struct tagOXE_V_QM_PARAMS {
  uint16_t uiResolutionLevel;
  OXE_V_QM_RATE qmRateArch[OXE_V_MAX_RESOLUTION_LEVEL];
};
typedef OXE_V_QM_PARAMS OXE_V_QULITY_MODE_PARAMS;

// Encoder statistics (40 words, cleared by the engine first).
struct tagOXE_V_ENC_STATISTICS {
  uint32_t auiValue[40];
};

// A raw frame supplied by the application (raw type 100 is I420).
struct OXE_V_ENC_INPUT_FRAME {
  uint32_t uiRawType;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint8_t* pcData;
  uint32_t uiDataLen;
};

// One encoded frame, valid during the data callback only.
struct EncodedDataCallbackRecord {
  uint8_t* pData;
  uint32_t uiLength;
  uint32_t uiRtpTimeStamp;
  int32_t iPayloadType;   // its low byte is the RTP payload type
  uint32_t uiFrameType;   // 0 key frame, 1 to 3 the other kinds
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint8_t bIsLtrf;
  uint8_t bMarkLtrf;
  uint8_t bUseLtrf;
  uint64_t ulCaptureTimeMs;
};

// The encoder's data callback: (user value, frame), on the encoding thread.
// A stop or deletion of the encoder made inside it (or anywhere) returns
// 0, and no encoded frame reaches the callback after it returned (a frame
// the encoder had queued is dropped); made inside it, the deletion
// completes on the engine's own thread once the callback returned (the
// encoding thread is joined there). See oxe_video_engine.h for the rule.
typedef void (*OXE_V_ENC_DATA_CALLBACK)(uint64_t user, const ::EncodedDataCallbackRecord* record);
// ---- Decoder channels: records and entries the receive tracks use ----
// Decoder parameters, one payload type per call (40 bytes).
struct tagOXE_V_DEC_PARAMS {
  uint32_t bDataChannel;
  uint32_t eCodecType;      // OXE_V_DECODER_*
  uint32_t eCodecDataType;  // 0 to 3
  uint32_t uiPayloadType;   // 1 to 127
  uint32_t uiMaxWidth;
  uint32_t uiMaxHeight;
  uint32_t uiLtrMaxNum;
  uint32_t uiReserved;
  void* sharedContext;
};
constexpr uint32_t OXE_V_DECODER_H264_SW = 2000;
constexpr uint32_t OXE_V_DECODER_H264_HW = 2001;
constexpr uint32_t OXE_V_DECODER_H265_SW = 2030;

// The create record of OXE_V_Decoder_Create_Ex.
struct OXE_V_DEC_CREATE_EX_PARAMS {
  uint32_t uiMergeEnable;
  uint32_t uiReserved;
  uint64_t ulStreamId;
};

// One encoded frame for a decoder channel (48 bytes). Frame types 0, 1, 2
// are the engine's key and two non-key kinds; 3 is "other". The bytes are
// decoded where they lie, not copied, and the decode may rewrite them: the
// H.265 decoder removes the emulation-prevention bytes of every NAL unit
// in place. When OXE_V_Decoder_InputData returns they no longer hold the
// frame as it was sent; a caller that gives one frame to a second channel
// (or again to the same one) keeps a copy of its own for that.
struct OXE_V_DEC_INPUT_FRAME {
  uint8_t* pcData;
  uint32_t uiLength;
  uint32_t uiTimeStamp;
  uint8_t ucFrameFlag;
  uint8_t aucPad[3];
  uint32_t uiFrameType;
  uint32_t auiUnread[4];
  uint64_t ulTimeValue;
};
static_assert(sizeof(OXE_V_DEC_INPUT_FRAME) == 48, "the decoder input frame is 48 bytes");

// The place of a stream inside a merged picture (left, top, width, height).
struct OXE_V_DEC_FRAME_EXT_INFO {
  uint32_t uiLeft;
  uint32_t uiTop;
  uint32_t uiWidth;
  uint32_t uiHeight;
};

// Decoder statistics (306 words; the engine clears it first).
constexpr uint32_t kOxeDecStatisticsWords = 306;
struct OxeDecChrStatistics {
  uint32_t uiMaxWidth;
  uint32_t uiMaxHeight;
  uint32_t uiDecodedWidth;
  uint32_t uiDecodedHeight;
  float fDecodedFrameRate;
  uint32_t uiVqaScore;
  uint32_t auiRest[kOxeDecStatisticsWords - 6];
};

// Data hooks of a decoder channel.
constexpr uint32_t OXE_V_HOOK_DECODER_OUTPUT = 5;
constexpr uint32_t OXE_V_HOOK_DECODER_OUTPUT_I420 = 13;
constexpr uint32_t OXE_V_HOOK_DECODER_OUTPUT_RGBA = 14;
constexpr uint32_t OXE_V_HOOK_DECODER_OUTPUT_BGRA = 16;

// Decoder post-processing switches (32 bytes); only sharpness, dering and
// the quality-assessment interval reach the decoder.
typedef struct tagOXE_V_POST_PROCESS_PARAMS {
  uint32_t bSuperResolution;
  uint32_t bSharpness;
  uint32_t bDeblocking;
  uint32_t bColorEnhance;
  uint32_t bDering;
  uint32_t vqaInterval;
  float superResolutionMultiple;
  float superResolutionSharpness;
} OXE_V_POST_PROCESS_PARAMS;

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_RECORDS_H
