// Interface of the software H.264 encoder.
//
// A caller creates one encoder per video stream from a QZ264E_InitParam,
// which carries its allocation, log and stream callbacks with an opaque user
// value handed back to each of them. The pre-analyser, which measures motion
// ahead of encoding, has its own init record.
//
// This header also defines the encoder context QZ264ENCODER, the one block
// that holds a running encoder's state; the kernels, the kernel table and the
// entropy writers work on it. It grows as the rest of the encoder arrives: today
// it holds what the kernel table and the entropy writers use.
#ifndef CODECS_H264_ENCODER_INTERFACE_IQZ264E_H
#define CODECS_H264_ENCODER_INTERFACE_IQZ264E_H

#include <cstdint>

#include "codecs/h264_encoder/entropy/qz264e_bitwriter.h"
#include "codecs/h264_encoder/entropy/qz264e_cabac.h"
#include "codecs/h264_encoder/entropy/qz264e_mb_cache.h"
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

extern "C" {

struct QZ264E_NalOut;

typedef void* (*QZ264E_MallocFxn)(uint64_t pUserData, uint32_t size);
typedef void (*QZ264E_FreeFxn)(uint64_t pUserData, void* block);
// printf-style; level 0 for errors, 2 for information.
typedef void (*QZ264E_LogFxn)(uint64_t pUserData, int32_t level, const char* format, ...);
typedef void (*QZ264E_StreamFxn)(uint64_t pUserData, int32_t index, struct QZ264E_NalOut* nal);

// Log levels of QZ264E_LogFxn.
enum {
  QZ264E_LOG_ERROR = 0,
  QZ264E_LOG_INFO = 2,
};

typedef struct QZ264E_InitParam {
  uint64_t pUserData;
  int32_t iMaxWidth;
  int32_t iMaxHeight;
  int32_t iRefNum;
  QZ264E_MallocFxn MallocFxn;
  QZ264E_FreeFxn FreeFxn;
  QZ264E_LogFxn LogFxn;
  QZ264E_StreamFxn StreamFxn;
  int32_t iThreadNum;
  int32_t iShortTermRefFrmCnt;
  int32_t iLongTermRefFrmCnt;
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

}  // extern "C"

// The encoder (or pre-analyser) context. One block per encoder; slice
// threads work on byte copies of it.
struct QZ264ENCODER {
  uint64_t pUserData;
  uint32_t uiCpuFlag;  // CPU-flags word, 0 after the kernel table fill
  int32_t iAlign;      // plane alignment in bytes, 16 after the fill

  qz264e::KernelFxnTable stKernel;

  // Slice being coded.
  int32_t iSliceType;          // qz264e::SLICE_TYPE_P or SLICE_TYPE_I
  int32_t iNumRefIdxL0Active;  // active list-0 references
  int32_t bTransform8x8Mode;   // the picture's transform_8x8_mode_flag
  qz264e::CabacCoder stCabac;
  qz264e::QZ264E_BitWriter stBs;

  // Macroblock being coded.
  qz264e::QZ264E_MbState stMb;
  qz264e::MbCodingCache stCache;
  // Per-macroblock information of the current and the previous macroblock
  // row, indexed by column.
  qz264e::QZ264E_MbInfo* pMbInfoCur;
  qz264e::QZ264E_MbInfo* pMbInfoPrev;
  qz264e::QZ264E_Analysis stAnalysis;
  alignas(16) int16_t aLevels[qz264e::LEVEL_STORE_SIZE];
  // Source samples of the macroblock (rows 16 bytes apart): luma, Cb, Cr.
  const uint8_t* pFenc[3];
};

#endif  // CODECS_H264_ENCODER_INTERFACE_IQZ264E_H
