// The encoder object QZ264ENCODER behind an IQZ264E_HANDLE: one block per
// encoder (allocated through the caller's MallocFxn), plus one byte copy per
// extra slice band. Every internal part of the encoder works on it; the
// records of each part are declared beside that part and gathered here.
//
// The object holds pointers into itself (the macroblock state points at the
// object's macroblock buffers), so it is never moved; a clone is made by
// copying it and then re-pointing what belongs to the clone.
#ifndef CODECS_H264_ENCODER_INTERFACE_QZ264E_CONTEXT_H
#define CODECS_H264_ENCODER_INTERFACE_QZ264E_CONTEXT_H

#include <pthread.h>

#include <cstdint>

#include "codecs/h264_encoder/analysis/qz264e_analyse.h"
#include "codecs/h264_encoder/analysis/qz264e_me.h"
#include "codecs/h264_encoder/bitstream/qz264e_nal.h"
#include "codecs/h264_encoder/entropy/qz264e_bitwriter.h"
#include "codecs/h264_encoder/entropy/qz264e_cabac.h"
#include "codecs/h264_encoder/entropy/qz264e_mb_cache.h"
#include "codecs/h264_encoder/frame/qz264e_frame.h"
#include "codecs/h264_encoder/frame/qz264e_threadpool.h"
#include "codecs/h264_encoder/interface/iqz264e.h"
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/loopfilter/qz264e_loopfilter.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_quantizer.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_lowres.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_rc.h"

namespace qz264e {

// Handle state words.
enum : uint32_t {
  STATE_CREATED = 0x33CC44DDu,
  STATE_CONFIGURED = 0x55EE66FFu,
  STATE_ENCODED = 0x77008811u,
  STATE_DELETED = 0x11AA22BBu,
};

constexpr int32_t MM_MAX_BLOCKS = 1024;

// The memory manager: every block an object allocates, released together.
struct QZ264E_MM {
  uint64_t pUserData;
  int32_t bSuccess;  // 1 until an allocation fails; then it stays 0
  int32_t iCount;
  void* apBlock[MM_MAX_BLOCKS];
  QZ264E_MallocFxn MallocFxn;
  QZ264E_FreeFxn FreeFxn;
};

// The applied encoding parameters and what follows from them.
struct QZ264E_Params {
  QZ264E_CtrlParam stCtrl;     // as applied (iFmo kept as 0)
  int32_t iBitRate;            // bit/s
  int32_t iMaxBitRate;         // bit/s, at most ten times the bit rate
  int32_t iLevelIdc;
  int32_t iSliceSizeLimit;     // iSliceBytes, or no limit
  int32_t iIntraRefreshPeriod; // -1: none
  int32_t iIntraRefreshCounter;
  float fSkipThresh;
  double dPeakRatio;
  int32_t bLayerChange;        // the layer fields changed at the last application
  float fQpMin;
  float fQpMax;
  int32_t bExplicitQpLimits;
  int32_t bDct8x8;
};

}  // namespace qz264e

struct QZ264ENCODER {
  uint64_t pUserData;
  uint32_t uiCpuFlag;  // CPU-flags word, 0 after the kernel table fill
  int32_t iAlign;      // plane alignment in bytes, 16 after the fill
  uint32_t uiState;    // handle state word

  qz264e::KernelFxnTable stKernel;

  // Slice being coded, as the entropy writers see it.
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
  // Searched vectors (packed) of the current and the upper macroblock row:
  // [reference * mb_width + column].
  int32_t* pMvRowCur;
  int32_t* pMvRowPrev;
  qz264e::QZ264E_Analysis stAnalysis;
  alignas(16) int16_t aLevels[qz264e::LEVEL_STORE_SIZE];
  // Source samples of the macroblock (rows 16 bytes apart): luma, Cb, Cr.
  const uint8_t* pFenc[3];
  qz264e::QZ264E_MbBuffers stMbBuf;
  qz264e::QZ264E_MbAnalysis stMbAna;
  qz264e::QZ264E_IntraBlock astIntraBlock[qz264e::INTRA_DESC_COUNT];
  qz264e::QZ264E_MotionBlock astMotionBlock[qz264e::MOTION_BLOCK_COUNT];
  qz264e::QZ264E_AnalysisSettings stAnaSet;
  int32_t iMbInfoLength;  // records per row

  // Slice bands: the four thread objects (entry 0 the handle), this
  // object's index and its band of macroblock rows (end exclusive).
  QZ264ENCODER* apThread[qz264e::MAX_THREADS];
  int32_t iThreadIdx;
  int32_t iFirstRow;
  int32_t iEndRow;
  // The handle's worker pool (null with one thread), and each clone's
  // progress word with its lock.
  qz264e::QZ264E_ThreadPool* pPool;
  pthread_mutex_t stProgressMutex;
  pthread_cond_t stProgressCond;
  int32_t iProgress;
  int32_t bProgressReady;
  // Runs the clones' bands one after another on the caller's thread (the
  // same slicing as the pool, for comparisons).
  int32_t bSerialBands;
  // Rows of the whole-picture half-sample fill this thread object does.
  qz264e::QZ264E_DecFrame* pFillFrame;
  int32_t iFillFirst;
  int32_t iFillEnd;

  // Creation limits.
  int32_t iMaxWidth;
  int32_t iMaxHeight;
  int32_t iMaxWidthAligned;   // rounded up to the alignment
  int32_t iMaxHeightAligned;  // rounded up to 16
  int32_t iRefNum;
  int32_t iThreadNum;
  int32_t iShortTermRefFrmCnt;
  int32_t iLongTermRefFrmCnt;
  int32_t iLongTermRefFrmInterval;
  QZ264E_MallocFxn MallocFxn;
  QZ264E_FreeFxn FreeFxn;
  QZ264E_StreamFxn StreamFxn;
  QZ264E_LogFxn LogFxn;

  qz264e::QZ264E_Params stParam;
  QZ264E_CtrlParam stPending;
  int32_t bPending;

  qz264e::QZ264E_MM stMM;
  QZ264E_NalOut stNalOut;
  const QZ264E_InArgs* pInArgs;

  qz264e::QZ264E_QuantTables stQuant;
  qz264e::QZ264E_FrameGeom stGeom;
  qz264e::QZ264E_PicState stPic;
  qz264e::QZ264E_RefState stRef;
  qz264e::QZ264E_NalState stNal;
  qz264e::QZ264E_LoopFilterState stLoopFilter;
  qz264e::QZ264E_RcState stRc;
  qz264e::QZ264E_PreState stPre;
  qz264e::QZ264E_LowresCtx stLowres;
};

namespace qz264e {

// Memory manager (qz264e_api.cc).
void QZ264E_InitMM(QZ264ENCODER* enc);
// A zero-filled block of `size` bytes aligned to `align` (a power of two),
// or null; after a failure every call answers null without allocating.
void* QZ264E_MmMalloc(QZ264E_MM* mm, uint32_t size, uint32_t align);
void QZ264E_DestroyMM(QZ264ENCODER* enc);

// Messages through the caller's log function.
#define QZ264E_LOG(enc, level, ...) (enc)->LogFxn((enc)->pUserData, (level), __VA_ARGS__)

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_INTERFACE_QZ264E_CONTEXT_H
