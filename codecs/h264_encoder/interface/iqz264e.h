/* The software H.264 encoder's flat interface (IQZ264E_ functions).
 *
 * A caller creates one encoder per video stream with IQZ264E_Create from a
 * QZ264E_InitParam, which carries its allocation, release, log and stream
 * functions with an opaque user value handed back to each of them. It then
 * accepts encoding parameters with IQZ264E_Control (command
 * QZ264E_CTRL_SET; they take effect at the next picture), encodes one
 * planar YUV 4:2:0 picture per IQZ264E_Encode call and deletes the encoder
 * with IQZ264E_Delete. Every coded NAL unit (Annex B start code included)
 * reaches the stream function before IQZ264E_Encode returns; the picture's
 * summary comes back in QZ264E_OutArgs.
 *
 * Every function runs on the caller's thread; calls on one handle must not
 * overlap, different handles are independent. All memory comes from the
 * caller's MallocFxn and goes back through FreeFxn. IQZ264E_GetVersion and
 * IQZ264E_GetSpsPps need no handle.
 *
 * Result codes are in iqz264e_codes.h. */
#ifndef CODECS_H264_ENCODER_INTERFACE_IQZ264E_H
#define CODECS_H264_ENCODER_INTERFACE_IQZ264E_H

#include <stdint.h>

#include "codecs/common/qz_codec_types.h"
#include "codecs/h264_encoder/interface/iqz264e_codes.h"
#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* QZ264_ErrorCode: 0xF0CCKNNN, CC 01 the H.264 encoder. */

struct QZ264E_NalOut;

/* Caller functions. The user value is passed back as the first argument. */
typedef void* (*QZ264E_MallocFxn)(uint64_t pUserData, uint32_t size);
typedef void (*QZ264E_FreeFxn)(uint64_t pUserData, void* block);
/* printf-style, every message ends with a line feed; the levels below. The
 * encoder does not filter by level. */
typedef void (*QZ264E_LogFxn)(uint64_t pUserData, int32_t level, const char* format, ...);
/* One coded NAL unit; index is the slice band (0 to iThreadNum - 1, 0 for
 * parameter sets). The record and its bytes are valid during the call. */
typedef void (*QZ264E_StreamFxn)(uint64_t pUserData, int32_t index, struct QZ264E_NalOut* nal);

/* Log levels of QZ264E_LogFxn. */
enum {
  QZ264E_LOG_ERROR = 0,
  QZ264E_LOG_WARN = 1,
  QZ264E_LOG_INFO = 2,
  QZ264E_LOG_DEBUG = 3,
};

/* Commands of IQZ264E_Control. */
enum {
  QZ264E_CTRL_SET = 0, /* check and keep the record for the next picture */
  QZ264E_CTRL_GET = 1, /* read the current parameters back */
};

/* Picture types of QZ264E_OutArgs. */
enum {
  QZ264E_FRAME_P = 0,
  QZ264E_FRAME_IDR = 3,
};

typedef struct QZ264E_InitParam {
  uint64_t pUserData;
  int32_t iMaxWidth;  /* even, at least 64 */
  int32_t iMaxHeight; /* even, at least 64; at most 32400 macroblocks in all */
  int32_t iRefNum;    /* references a P picture uses: 1 or 2 */
  QZ264E_MallocFxn MallocFxn;
  QZ264E_FreeFxn FreeFxn;
  QZ264E_LogFxn LogFxn;
  QZ264E_StreamFxn StreamFxn;
  int32_t iThreadNum;          /* slice bands, 1 to 4 */
  int32_t iShortTermRefFrmCnt; /* at least 1 */
  int32_t iLongTermRefFrmCnt;  /* 0 switches long-term references off */
  int32_t iLongTermRefFrmInterval;
} QZ264E_InitParam;

typedef struct QZ264PreA_InitParam {
  uint64_t pUserData;
  int32_t iMaxWidth;
  int32_t iMaxHeight;
  QZ264E_MallocFxn MallocFxn;
  QZ264E_FreeFxn FreeFxn;
  QZ264E_LogFxn LogFxn;
  int32_t iReserved;
} QZ264PreA_InitParam;

/* One picture for the pre-analyser: 8-bit 4:2:0 planes, the Y plane read
 * with rows iMaxWidth bytes apart (U and V must be non-null and are not
 * read); isIdr 1 analyses the picture without a reference. */
typedef struct QZ264PreA_InArgs {
  const uint8_t* pucY;
  const uint8_t* pucU;
  const uint8_t* pucV;
  uint32_t isIdr;
} QZ264PreA_InArgs;

/* One coded NAL unit, rewritten for every unit. */
typedef struct QZ264E_NalOut {
  uint8_t* pucData; /* start code, header byte, payload with emulation prevention */
  int32_t iLength;
  int32_t iNalType;
  int32_t iNalRefIdc;
  uint64_t ullFrameCnt; /* pictures since the last full parameter change, before this one */
  uint32_t uiFirst;     /* parameter set, or a unit of a band's first slice */
  uint32_t uiLast;      /* parameter set, or a slice ending with the picture's last macroblock */
} QZ264E_NalOut;

typedef struct QZ264E_CtrlParam {
  int32_t iQuality;   /* 0 to 2 */
  int32_t iImgWidth;  /* even, at least 64 */
  int32_t iImgHeight; /* even, at least 64 */
  int32_t iImgStride; /* luma row pitch of the input, even, width to 3840; chroma half */
  int32_t iBitRate;    /* kbit/s, 10 to 30000 */
  int32_t iMaxBitRate; /* kbit/s, at least iBitRate */
  float fFrameRate;    /* 1 to 60 */
  int32_t iKeyInterval; /* pictures from one IDR picture to the next; 0 only the first */
  int32_t iSliceBytes;  /* slice payload size that starts a new slice; 0 none, else >= 100 */
  int32_t eProfile;     /* 66, 77 or 100 */
  int32_t eRcType;      /* 0, 1 (variable bit rate) or 2 */
  int32_t bCabac;       /* 0 with profile 66 */
  int32_t bDct8x8;      /* profile 100 only */
  int32_t iFmo;         /* not applied */
  int32_t iMIR;         /* intra-refresh period in pictures, 0 none */
  float fPeakRatio;     /* at least 1 */
  float fSkipThresh;    /* not applied */
  int32_t iHierarchical_flag;
  int32_t svc_extension_flag;
  int32_t temporallayer_num;
  int32_t iSmallPFrame_num;
  int32_t i3PpDiffRatioMode;
  int32_t iDesktopShare;
  int32_t iSkipMode; /* 1: no frame-level rate control */
  int32_t iMinQP;
  int32_t iMaxQP;
  int32_t isFastEncode; /* must be 0 */
  int32_t isAdaptQPmax;
  int32_t iFmeThresh;
  int32_t isEnhanceRegion;
} QZ264E_CtrlParam;

/* A region entry; the encoder only checks their count. */
typedef struct QZ264E_ROI {
  uint8_t aucReserved[64];
} QZ264E_ROI;

typedef struct QZ264E_InArgs {
  const uint8_t* pucY; /* rows iImgStride bytes apart */
  const uint8_t* pucU; /* rows iImgStride / 2 bytes apart */
  const uint8_t* pucV;
  uint32_t bForceIdr;
  uint32_t uiROINum; /* 0 to 5 */
  QZ264E_ROI astROI[5];
  uint32_t bCurFrmMarkLTR; /* keep this picture as a long-term reference */
  uint32_t bRefBaseLTRF;   /* predict this picture from a long-term reference */
  int32_t iLTRFIdxArray[32]; /* entry 0: that reference's POC, -1 none */
  int32_t iForceQP;          /* non-zero: the picture's QP */
} QZ264E_InArgs;

typedef struct QZ264E_OutArgs {
  uint64_t pUserData;
  int32_t eFrmType;  /* QZ264E_FRAME_IDR or QZ264E_FRAME_P */
  int32_t iFrmBytes; /* every NAL unit of the picture as delivered */
  int32_t iLTRFPoc;  /* the POC when marked long-term, else -1 */
  int32_t bIsMarkedLTR;
  int32_t bUsedLTRF;
  double dIntraRatio; /* pre-analysis measures */
  double dMotion;
  const uint8_t* pucRecY;  /* top-left luma sample of the reconstruction */
  const uint8_t* pucRecUV; /* top-left Cb/Cr pair of its interleaved chroma plane */
  int32_t iRecStrideY;
  int32_t iRecStrideUV;
  int32_t iNalRefIdc;
} QZ264E_OutArgs;

/* What IQZ264E_GetSpsPps needs to write the parameter sets. */
typedef struct QZ264E_SpsPpsParam {
  int32_t iProfile;
  int32_t iLevel; /* checked against the levels of the standard; the sets carry 51 */
  int32_t iWidth;
  int32_t iHeight;
  int32_t iRefNum; /* 1 to 16 */
  int32_t bCabac;
  QZ264E_MallocFxn MallocFxn;
  QZ264E_FreeFxn FreeFxn;
  QZ264E_LogFxn LogFxn;
} QZ264E_SpsPpsParam;

/* Room IQZ264E_GetSpsPps needs in the caller's buffer. */
#define QZ264E_SPS_PPS_BUFFER_SIZE 256

typedef struct QZ264ENCODER* IQZ264E_HANDLE;

/* Creates an encoder into *phEncoder. Releases everything on failure. */
RTC_EXPORT QZ264_ErrorCode IQZ264E_Create(IQZ264E_HANDLE* phEncoder, const QZ264E_InitParam* pstInitParam);
/* Command QZ264E_CTRL_SET checks the record and keeps it for the next
 * picture; QZ264E_CTRL_GET fills it from the current parameters. */
RTC_EXPORT QZ264_ErrorCode IQZ264E_Control(IQZ264E_HANDLE hEncoder, int32_t iCmd, QZ264E_CtrlParam* pstCtrlParam);
/* Encodes one picture; its NAL units reach StreamFxn before the call
 * returns. The reconstruction pointers of the out record stay valid until
 * the next Encode, Control or Delete call. */
RTC_EXPORT QZ264_ErrorCode IQZ264E_Encode(IQZ264E_HANDLE hEncoder, const QZ264E_InArgs* pstInArgs,
                                          QZ264E_OutArgs* pstOutArgs);
/* Releases every block of the encoder, then the encoder itself. */
RTC_EXPORT QZ264_ErrorCode IQZ264E_Delete(IQZ264E_HANDLE hEncoder);
RTC_EXPORT QZ264_ErrorCode IQZ264E_GetVersion(QZ264_VersionInfo* pstVersion);
/* Fills 32 entries with the long-term indices held, -1 for the rest. */
RTC_EXPORT QZ264_ErrorCode IQZ264E_GetLongIndex(IQZ264E_HANDLE hEncoder, int32_t aiLongIndex[32]);
/* Writes the SPS and PPS NAL units the encoder would send for the record
 * into pucSpsPps (QZ264E_SPS_PPS_BUFFER_SIZE bytes) and their total length
 * into *piLength. Allocates only temporarily. */
RTC_EXPORT QZ264_ErrorCode IQZ264E_GetSpsPps(const QZ264E_SpsPpsParam* pstParam, uint8_t* pucSpsPps,
                                             int32_t* piLength);

/* The pre-analyser: a handle that measures camera pictures at one size
 * (the intra ratio, the share of blocks intra prediction codes more
 * cheaply than motion compensation from the previous picture, and the
 * motion measure, the mean vector length scaled to a 352x288 picture) for
 * the video engine's own decisions. Same caller functions as the encoder;
 * one caller thread at a time; no threads. A new size needs a new handle. */
typedef struct QZ264ENCODER* IQZ264PreA_HANDLE;

RTC_EXPORT QZ264_ErrorCode IQZ264PreA_Create(IQZ264PreA_HANDLE* phPreA, const QZ264PreA_InitParam* pstInitParam);
/* pdOut receives two doubles: the intra ratio and the motion measure. */
RTC_EXPORT QZ264_ErrorCode IQZ264_PreAnalyse(IQZ264PreA_HANDLE hPreA, const QZ264PreA_InArgs* pstInArgs,
                                             double* pdOut);
RTC_EXPORT QZ264_ErrorCode IQZ264PreA_Delete(IQZ264PreA_HANDLE hPreA);

#ifdef __cplusplus
}
#endif

#endif /* CODECS_H264_ENCODER_INTERFACE_IQZ264E_H */
