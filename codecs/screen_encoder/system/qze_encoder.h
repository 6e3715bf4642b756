/* The screen-content H.265 encoder's whole outside face: plain QZE_
 * functions over an opaque handle, plain records by pointer.
 *
 * Calling order: QZE_ParamDefault, the caller's own settings, QZE_Create,
 * QZE_RegisterEncodeDoneCallback, QZE_Control; then per picture
 * QZE_CopyInputData followed by QZE_ProcessV2 (or QZE_Process); QZE_Control
 * again whenever a setting changes; QZE_Flush before QZE_Delete when the last
 * pictures are wanted. Every coded picture comes back through the encode-done
 * callback on the submitting thread, before the submitting call returns.
 *
 * Results: 0 success, 1 failure, 2 memory exhausted (creation only); every
 * failure is also logged (the caller's log callback, else standard error).
 * One encoder is driven from one thread at a time. The kernel type and the
 * log threshold are process-wide: the last QZE_Create sets them.
 *
 * Input: 8-bit 4:2:0, H.265 Main profile (quality set 2) or the
 * screen-content extensions (quality sets 3 and 4), no B-frames, one frame
 * thread, one to four wavefront row threads. */
#ifndef CODECS_SCREEN_ENCODER_SYSTEM_QZE_ENCODER_H
#define CODECS_SCREEN_ENCODER_SYSTEM_QZE_ENCODER_H

#include <stdarg.h>
#include <stdint.h>

#include "codecs/common/qz_codec_types.h"
#include "codecs/screen_encoder/qze_callbacks.h"
#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { QZE_YUV420P = 0 };
enum { QZE_8BIT_DEPTH = 0 };
enum { QZE_H265E_PROFILE_MAIN = 0 };
enum { QZE_RC_CQP = 0, QZE_RC_CBR = 1, QZE_RC_CRF = 2 };
/* Speed and quality presets: 2 Main profile tools only; 3 and 4 add intra
 * block copy and palette coding (screen-content extensions), 4 is faster. */
enum QZE_H265E_QualitySet { QZE_QUALITY_SET_2 = 2, QZE_QUALITY_SET_3 = 3, QZE_QUALITY_SET_4 = 4 };

/* Output frame types. */
enum { QZE_FRAME_P = 1, QZE_FRAME_IDR = 3, QZE_FRAME_SKIPPED = 5 };

typedef QZ264_VersionInfo QZE_VersionInfo;

/* Called after each coded picture with its reconstruction (chroma stride is
 * half the luma stride). */
typedef void (*QZE_ReconFrameCallback)(const uint8_t* recY, const uint8_t* recU,
                                       const uint8_t* recV, uint32_t width, uint32_t height,
                                       int32_t lumaStride, int32_t poc);
/* Called after each coded picture with the source and the reconstruction;
 * the first argument is a scratch record whose contents the encoder ignores. */
typedef void (*QZE_FrameQualityCallback)(void* scratch, const uint8_t* srcY, const uint8_t* srcU,
                                         const uint8_t* srcV, const uint8_t* recY,
                                         const uint8_t* recU, const uint8_t* recV, uint32_t width,
                                         uint32_t height, int32_t srcLumaStride,
                                         int32_t recLumaStride, int32_t srcChromaStride,
                                         int32_t recChromaStride);

typedef struct QZE_RcParam {
  uint32_t rcMode; /* QZE_RC_CQP, QZE_RC_CBR or QZE_RC_CRF */
  uint8_t initQP;  /* 1..51 */
} QZE_RcParam;

typedef struct QZE_CreateParams {
  uint32_t channelId;   /* 0..65535; first argument of the callbacks */
  uint32_t pixelFormat; /* QZE_YUV420P only */
  uint32_t picMaxWidth; /* 80..4096, even; sizes every buffer */
  uint32_t picMaxHeight;
  uint32_t picWidth; /* 80..4096, even */
  uint32_t picHeight;
  uint32_t bitRate; /* kbit/s */
  uint32_t fpsNum;  /* 1..200000 */
  uint32_t fpsDen;  /* 1..1000; fpsNum / fpsDen at most 200 */
  uint32_t isHierarchical;
  uint32_t temporallayerNum; /* 2 or 3 with isHierarchical, else 0 */
  uint32_t maxLTRFrameNum;   /* 0..10 */
  uint32_t enableAdaptiveLTR;
  uint32_t enableSceneCutIntra;
  uint32_t disableSimd; /* non-zero selects the plain kernels */
  QZE_RcParam rcParam;
  uint32_t bitDepth; /* QZE_8BIT_DEPTH only */
  uint32_t intraPeriod; /* 0..160000 pictures */
  uint32_t bframesNum;  /* 0 only */
  uint8_t enableRefBframe;
  uint32_t frameThreadNum; /* 1 only */
  uint32_t wppThreadNum;   /* 1..4 */
  uint32_t screenMode;     /* not read */
  uint32_t qualitySet;     /* 2, 3 or 4 */
  uint32_t profile;        /* QZE_H265E_PROFILE_MAIN only */
  uint8_t enableSAO;
  uint32_t logLevel; /* 0..4 */
  QZE_FrameQualityCallback frameQualityCallback;
  QZE_ReconFrameCallback reconFrameCallback;
  QZE_MemAllocFunc memAlloc;
  QZE_MemFreeFunc memFree;
  QZE_LogCallback logCallback;
} QZE_CreateParams;

/* Run-time settings; one is required before the first picture. */
typedef struct ControlParams {
  uint32_t picWidth;  /* 80..picMaxWidth, even */
  uint32_t picHeight; /* 80..picMaxHeight, even */
  uint32_t bitRate;   /* 40..30000 kbit/s */
  uint32_t frameRateArg; /* 1..60 */
  uint32_t hierarchyRatioMode;
  uint8_t crf; /* 12..40 */
  uint8_t useOldIframeCrfMode;
  uint8_t adaptRcModeOn;
  uint8_t skipStaticFrameOn;
  uint8_t wppThreadAdaptOn;
} ControlParams;

typedef struct QZE_Window {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} QZE_Window;

typedef struct QZE_InputFrame {
  int32_t markLTR;
  int32_t useLTR;
  int32_t useLTRPoc;
  uint32_t isHierarchical;
  uint32_t temporallayerNum;
  uint32_t isForceIdr;
  int64_t pts;
  int64_t dts;
  int32_t strideY;
  int32_t strideU;
  int32_t strideV;
  uint32_t pixelSizeY; /* bytes available in each plane */
  uint32_t pixelSizeU;
  uint32_t pixelSizeV;
  const uint8_t* planeY;
  const uint8_t* planeU;
  const uint8_t* planeV;
  int32_t iPlayerWindowsIdx;
  QZE_Window stPlayerWindow;
  QZE_Window stForegroundWindow;
  uint32_t isForegroundWindowMoving;
} QZE_InputFrame;

typedef struct QZE_OutData {
  uint32_t dataLen;
  uint32_t bufLen;
  uint8_t* dataAddr; /* Annex B NAL units; valid until the callback returns */
} QZE_OutData;

typedef struct QZE_OutputFrame {
  uint32_t frameType; /* QZE_FRAME_IDR, QZE_FRAME_P or QZE_FRAME_SKIPPED */
  uint32_t reserved0;
  uint32_t refPoc;
  uint8_t reserved1;
  uint32_t poc; /* relative to the last IDR picture */
  uint8_t reserved2;
  uint8_t temporalId;
  uint8_t reserved3;
  uint32_t contentClass; /* 1 when the picture looked like video content */
  QZE_OutData outData;
} QZE_OutputFrame;

/* The input picture inside the encoder: three planes with 80-sample margins
 * sized for the largest picture. */
typedef struct QZE_PicBuffer {
  uint8_t* plane[3];
  uint64_t size[3];
  int32_t stride[3];
  uint8_t* origin[3];
} QZE_PicBuffer;

typedef int32_t (*QZE_EncodeDoneCallback)(uint32_t channelId, void* userHandle,
                                          QZE_OutputFrame* output);

typedef struct QZE_EncoderObject* QZE_Handle;

RTC_EXPORT int32_t QZE_ParamDefault(QZE_CreateParams* params);
RTC_EXPORT int32_t QZE_Create(QZE_Handle* handle, const QZE_CreateParams* params);
RTC_EXPORT int32_t QZE_RegisterEncodeDoneCallback(QZE_Handle handle, void* userHandle,
                                                  QZE_EncodeDoneCallback func);
RTC_EXPORT int32_t QZE_Control(QZE_Handle handle, const ControlParams* ctrlParam);
RTC_EXPORT int32_t QZE_CopyInputData(QZE_Handle handle, QZE_InputFrame* inputData,
                                     QZE_PicBuffer** picBuffer);
RTC_EXPORT int32_t QZE_ProcessV2(QZE_Handle handle, QZE_InputFrame* inputData,
                                 QZE_PicBuffer* picBuffer);
RTC_EXPORT int32_t QZE_Process(QZE_Handle handle, QZE_InputFrame* inputData);
RTC_EXPORT int32_t QZE_Flush(QZE_Handle handle);
RTC_EXPORT int32_t QZE_Delete(QZE_Handle* handle);
/* The VPS, SPS and PPS NAL units of the latest IDR picture (all-zero records
 * before the first picture); valid until the next picture is coded. */
RTC_EXPORT int32_t QZE_GetHeader(QZE_Handle handle, QZE_OutputFrame* outputData);
RTC_EXPORT int32_t QZE_GetVersion(QZE_VersionInfo* encoderVersion);

#ifdef __cplusplus
}
#endif

#endif /* CODECS_SCREEN_ENCODER_SYSTEM_QZE_ENCODER_H */
