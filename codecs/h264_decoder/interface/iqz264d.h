/* The software H.264 decoder's flat interface (IQZ264D_ functions).
 *
 * A caller creates one decoder per video stream, hands it one NAL unit per
 * IQZ264D_Decode call and receives at most one decoded picture per call in a
 * QZ264D_OutArgs record. The decoder accepts Baseline, Main and High profile
 * streams restricted to progressive 4:2:0 8-bit pictures of I and P slices
 * (CAVLC or CABAC, 4x4 and 8x8 transforms, scaling matrices) and the SVC
 * prefix unit of base-layer streams. Output is low-delay: a completed
 * picture is returned by the call that completes it.
 *
 * Everything runs on the caller's thread; calls on one handle must not
 * overlap, different handles and the two stateless parsers may run on
 * different threads. All memory comes from the caller's MallocFxn and goes
 * back through FreeFxn; the decoder never writes into the caller's stream
 * buffer (emulation-prevention bytes are removed into a decoder-owned copy).
 *
 * Result codes are in iqz264d_codes.h. */
#ifndef CODECS_H264_DECODER_INTERFACE_IQZ264D_H
#define CODECS_H264_DECODER_INTERFACE_IQZ264D_H

#include <stdint.h>

#include "codecs/common/qz_codec_types.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* QZ264_ErrorCode: 0xF0CCKNNN, CC 01 the H.264 encoder, 02 the H.264 decoder. */

/* Caller functions. The user value of the init record is passed back as
 * their first argument. The log function gets a printf-style format that
 * ends in a line feed; level 0 error, 1 warning. */
typedef void* (*QZ264D_MallocFxn)(void* pUserData, uint32_t uiSize);
typedef void (*QZ264D_FreeFxn)(void* pUserData, void* pBlock);
typedef void (*QZ264D_LogFxn)(void* pUserData, int32_t iLevel, const char* pFormat, ...);

typedef struct QZ264D_InitParam {
  void* pUserData;
  int32_t iRsolutionInterval; /* at least 15; checked, not used */
  QZ264D_MallocFxn MallocFxn;
  QZ264D_FreeFxn FreeFxn;
  QZ264D_LogFxn LogFxn;
} QZ264D_InitParam;

typedef struct QZ264D_InArgs {
  const uint8_t* pStream;
  int32_t iStreamSize;
  /* 1: the buffer is exactly one NAL unit behind its start code; any other
   * value: the first unit is searched and the next start code must follow. */
  int32_t iSingleNalMode;
} QZ264D_InArgs;

/* Macroblock counters of the output picture, cleared after each output. */
typedef struct QZ264D_MbStat {
  int32_t iIntra4x4Blocks;  /* 16 per I_NxN macroblock with 4x4 transforms */
  int32_t iIntra8x8Blocks;  /* 4 per I_NxN macroblock with the 8x8 transform */
  int32_t iIntra16x16Mbs;
  int32_t iP16x16Parts;
  int32_t iP16x8Parts;      /* 2 per macroblock */
  int32_t iP8x16Parts;      /* 2 per macroblock */
  int32_t iP8x8Parts;       /* 4 per P_8x8 or P_8x8ref0 macroblock */
  int32_t iSkipMbs;
} QZ264D_MbStat;

typedef struct QZ264D_OutArgs {
  int32_t iBytesUsed;       /* start code + NAL unit handled */
  uint32_t uiNalType;
  void* pUserData;
  int32_t iProfileIdc;
  int32_t iLevelIdc;
  int32_t iNumRefFrames;
  int32_t iWidth;           /* after cropping */
  int32_t iHeight;
  int32_t iStride;          /* luma row pitch; chroma rows use half of it */
  QZ264D_MbStat stMbStat;
  int32_t iPicReady;        /* 1 when this call outputs a picture */
  uint8_t* pY;              /* top-left sample of the uncropped picture */
  uint8_t* pU;
  uint8_t* pV;
  int32_t iPoc;
  int32_t iFrameType;       /* 3 for IDR, SPS, PPS or an IDR prefix unit */
} QZ264D_OutArgs;

/* Stream properties read by IQZ264D_DecodeSpsPps; the caller zeroes it. */
typedef struct QZ264D_StreamInfo {
  int32_t iProfileIdc;
  int32_t iLevelIdc;
  int32_t iWidth;           /* after cropping */
  int32_t iHeight;          /* after cropping, doubled for field streams */
  int32_t iNumRefFrames;
  int32_t iEntropyCodingModeFlag;
  int32_t iTransform8x8ModeFlag;
  int32_t iScalingMatrixPresent;
  int32_t iPicWidthInMbs;
  int32_t iPicHeightInMapUnits;
  int32_t iLog2MaxFrameNumMinus4;
} QZ264D_StreamInfo;

typedef struct QZ264D_SliceInfo {
  uint32_t uiFirstMbInSlice;
  uint32_t uiFrameNum;
} QZ264D_SliceInfo;

typedef struct QZ264D_Decoder* IQZ264D_HANDLE;

/* Creates a decoder into *phDecoder. Releases everything on failure. */
RTC_EXPORT QZ264_ErrorCode IQZ264D_Create(IQZ264D_HANDLE* phDecoder,
                                          const QZ264D_InitParam* pstInitParam);
/* Decodes exactly one NAL unit of pstInArgs. The out record is overwritten;
 * its plane pointers stay valid until the next Decode or Delete call. */
RTC_EXPORT QZ264_ErrorCode IQZ264D_Decode(IQZ264D_HANDLE hDecoder,
                                          const QZ264D_InArgs* pstInArgs,
                                          QZ264D_OutArgs* pstOutArgs);
/* Releases every block of the decoder, then the decoder itself. */
RTC_EXPORT QZ264_ErrorCode IQZ264D_Delete(IQZ264D_HANDLE hDecoder);
RTC_EXPORT QZ264_ErrorCode IQZ264D_GetVersion(QZ264_VersionInfo* pstVersion);
/* Fills 32 entries with the picture order counts of the long-term reference
 * frames (-1 for none) and *piSeiValue with the last SEI unit's value. */
RTC_EXPORT QZ264_ErrorCode IQZ264D_GetLongIndex(IQZ264D_HANDLE hDecoder, int32_t aiLongPoc[32],
                                                int32_t* piSeiValue);

/* Stateless parsers; they never modify the caller's bytes and log with the
 * user value 0xAF001AB0. The SPS and PPS units carry their start codes. */
RTC_EXPORT QZ264_ErrorCode IQZ264D_DecodeSpsPps(const uint8_t* pSps, int32_t iSpsLen,
                                                const uint8_t* pPps, int32_t iPpsLen,
                                                QZ264D_StreamInfo* pstInfo, QZ264D_LogFxn LogFxn);
RTC_EXPORT QZ264_ErrorCode IQZ264D_DecodeSliceHeader(const uint8_t* pSlice, int32_t iLen,
                                                     int32_t iLog2MaxFrameNumMinus4,
                                                     QZ264D_SliceInfo* pstInfo,
                                                     QZ264D_LogFxn LogFxn);

#ifdef __cplusplus
}
#endif

#endif /* CODECS_H264_DECODER_INTERFACE_IQZ264D_H */
