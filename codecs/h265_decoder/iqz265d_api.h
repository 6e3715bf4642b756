/* The software H.265 decoder's whole outside face: create a decoder for one
 * incoming stream, hand it Annex B byte-stream data (NAL units behind
 * 00 00 01 or 00 00 00 01 start codes), receive at most one decoded picture
 * per call, delete it.
 *
 * Memory comes only from the caller's MallocFxn, all of it at Create, and
 * goes back through FreeFxn at Delete; diagnostics go only to the caller's
 * LogFxn (level 0 error, 1 warning, 2 information). One handle serves one
 * calling thread at a time: the interface takes no lock. GetVersion needs
 * no handle and may be called at any time.
 *
 * A caller that gives one complete access unit per call (parameter sets may
 * precede its slices in the same buffer) receives that access unit's
 * picture in the same call: the decoder keeps no reordering delay. */
#ifndef CODECS_H265_DECODER_IQZ265D_API_H
#define CODECS_H265_DECODER_IQZ265D_API_H

#include <stdint.h>

#include "codecs/h265_decoder/qz265d_result_codes.h"
#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* eThreadType */
enum {
  IH265D_SINGLE_THREAD = 0, /* everything on the caller's thread */
  IH265D_MULTI_THREAD = 1   /* access units collected, rows or tiles on the decoder's workers */
};

/* eOutputOrder; both give the same output rule, any other value becomes 1. */
enum {
  IH265D_DECODE_ORDER = 0,
  IH265D_DISPLAY_ORDER = 1
};

typedef void* (*IQZ265D_MallocFxn)(uint32_t uiUserData, uint32_t uiSize);
typedef void (*IQZ265D_FreeFxn)(uint32_t uiUserData, void* pBlock);
/* printf-style; every line the decoder writes ends with "\n". */
typedef void (*IQZ265D_LogFxn)(uint32_t uiUserData, uint32_t uiLevel, const char* pszFormat, ...);

/* Filled by the caller, read by IQZ265D_Create (which may rewrite
 * eOutputOrder). */
typedef struct IQZ265D_InitParam {
  uint32_t uiUserData; /* first argument of every MallocFxn, FreeFxn and LogFxn call */
  int32_t iMaxWidth;   /* largest picture width in luma samples, 8 to 16384 */
  int32_t iMaxHeight;  /* largest picture height, 8 to 16384 */
  int32_t iMaxRefNum;  /* reference pictures kept, 0 to 15 */
  int32_t iMaxVPSNum;  /* 1 to 16 */
  int32_t iMaxSPSNum;  /* 1 to 16 */
  int32_t iMaxPPSNum;  /* 1 to 64 */
  int32_t iBitDepth;   /* 8 or 10 (10 doubles the picture buffers; streams must be 8-bit) */
  int32_t iReserved;
  int32_t bSccEnable;   /* nonzero: screen-content tools may be used */
  uint32_t eThreadType; /* IH265D_SINGLE_THREAD or IH265D_MULTI_THREAD */
  uint32_t eOutputOrder;
  uint64_t pReserved;
  IQZ265D_MallocFxn MallocFxn;
  IQZ265D_FreeFxn FreeFxn;
  IQZ265D_LogFxn LogFxn;
} IQZ265D_InitParam;

typedef struct IQZ265D_InArgs {
  /* The input. With thread type 0 the emulation-prevention bytes of each
   * NAL unit are removed in place: the contents are not preserved. */
  uint8_t* pStream;
  uint32_t uiStreamLen; /* at most iRealWidth * iRealHeight * 3 / 2 bytes (8-bit) */
  uint64_t ulUserValue; /* returned with the picture this call starts */
  uint32_t uiReserved;  /* set to 0 by every call */
} IQZ265D_InArgs;

/* Colour volume and light level of the last SEI messages of those kinds. */
typedef struct IQZ265D_HdrInfo {
  uint32_t display_primaries_x[3];
  uint32_t display_primaries_y[3];
  uint32_t white_point_x;
  uint32_t white_point_y;
  uint32_t max_display_mastering_luminance;
  uint32_t min_display_mastering_luminance;
  uint32_t max_content_light_level;
  uint32_t max_pic_average_light_level;
} IQZ265D_HdrInfo;

/* Filled by IQZ265D_Decode. uiDecodeStatus is written by every call that
 * passes its argument checks and bRaslSkipped when it is 1; the other
 * fields only when a picture is output, so zero the record before a call. */
typedef struct IQZ265D_OutArgs {
  uint32_t uiUserData;
  uint64_t ulUserValue;   /* of the call that started the picture */
  uint32_t uiFrameType;   /* 0 for POC 0, else 0 all I, 1 some P, 2 some B */
  uint32_t uiDecodeStatus; /* 0 a picture is described below, 2 none */
  uint32_t uiWidth;        /* after the conformance window */
  uint32_t uiHeight;
  uint32_t uiYStride;
  uint32_t uiUVStride;
  uint32_t uiBitDepthY;
  uint32_t uiBitDepthC;
  IQZ265D_HdrInfo stHdrInfo;
  /* First sample of the conformance window in each plane; valid until the
   * decoder reuses the picture buffer (the next picture start at the
   * earliest). */
  uint8_t* pY;
  uint8_t* pU;
  uint8_t* pV;
  uint32_t uiPicBytes; /* VCL bytes with start codes since the previous picture started */
  uint32_t uiReserved1;
  uint32_t uiReserved2;
  uint32_t uiUserDataLen; /* SEI user data carried with the picture, at most 2048 */
  uint8_t* pUserData;
  uint64_t ulReserved3;
  uint32_t uiAspectRatioIdc;
  uint32_t uiSarWidth;
  uint32_t uiSarHeight;
  uint32_t uiNumUnitsInTick; /* of the active VPS */
  uint32_t uiTimeScale;
  uint32_t auiCuStatistics[18]; /* the picture's coding statistics */
  uint32_t bPicError;  /* a NAL unit before this picture failed its checks */
  uint32_t uiLayerId;  /* always 0 */
  int32_t iPoc;
  uint32_t bRaslSkipped; /* the call carried a coded picture but output nothing */
} IQZ265D_OutArgs;


typedef struct QZ265D_DecObj* IQZ265D_Handle;

/* Checks *pstInitParam, allocates every block the decoder will use and
 * stores the new handle in *phDecObj (only on success). */
RTC_EXPORT QZ264_ErrorCode IQZ265D_Create(IQZ265D_Handle* phDecObj,
                                          IQZ265D_InitParam* pstInitParam);

/* Decodes every NAL unit of the input buffer in order, then fills
 * *pstOutArgs with at most one picture. A failed call leaves the handle
 * usable; QZ265D_WARN_MISSING_REFERENCE is a success with a damaged
 * picture. */
RTC_EXPORT QZ264_ErrorCode IQZ265D_Decode(IQZ265D_Handle hDecObj, IQZ265D_InArgs* pstInArgs,
                                          IQZ265D_OutArgs* pstOutArgs);

/* Stops the decoder's workers, gives every block back and invalidates the
 * handle. */
RTC_EXPORT QZ264_ErrorCode IQZ265D_Delete(IQZ265D_Handle hDecObj);

/* Copies the 80-byte version record. */
RTC_EXPORT QZ264_ErrorCode IQZ265D_GetVersion(QZ264_VersionInfo* pstVersion);

#ifdef __cplusplus
}
#endif

#endif /* CODECS_H265_DECODER_IQZ265D_API_H */
