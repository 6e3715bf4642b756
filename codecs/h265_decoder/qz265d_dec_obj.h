// QZ265D_DecObj: everything one decoder handle owns. IQZ265D_Create
// allocates it, derives every buffer size from the caller's limits, takes
// all memory the decoder will use through the memory manager and fills the
// kernel table; decoding then works inside these buffers only. The object
// is used by one calling thread at a time.
#ifndef CODECS_H265_DECODER_QZ265D_DEC_OBJ_H
#define CODECS_H265_DECODER_QZ265D_DEC_OBJ_H

#include <cstdint>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/qz265d_bit_reader.h"
#include "codecs/h265_decoder/qz265d_ctu.h"
#include "codecs/h265_decoder/qz265d_dpb.h"
#include "codecs/h265_decoder/qz265d_kernel_table.h"
#include "codecs/h265_decoder/qz265d_mem_mgr.h"
#include "codecs/h265_decoder/qz265d_model_hooks.h"
#include "codecs/h265_decoder/qz265d_nal.h"
#include "codecs/h265_decoder/qz265d_param_sets.h"
#include "codecs/h265_decoder/qz265d_ref_pics.h"
#include "codecs/h265_decoder/qz265d_slice_flow.h"
#include "codecs/h265_decoder/qz265d_slice_header.h"

struct QZ265D_DecObj;

constexpr uint32_t kQz265dMagic = 0x11335577u;
constexpr int32_t kQz265dBufferAlignment = 64;
constexpr int32_t kQz265dPaletteBlocks = 64;
constexpr int32_t kQz265dPaletteBlockBytes = 12176;
// Picture plane margins: luma columns and rows, chroma columns and rows.
constexpr int32_t kQz265dLumaMarginX = 128;
constexpr int32_t kQz265dLumaMarginY = 80;
constexpr int32_t kQz265dChromaMarginX = 64;
constexpr int32_t kQz265dChromaMarginY = 40;
// Bytes of collocated motion kept per 16x16 block of every picture.
constexpr int32_t kQz265dColMotionBytes = 28;

// Decodes one CTU of the current slice segment (entropy decoding,
// reconstruction and in-loop filtering) and tells whether it ended the
// slice segment. Answers 0 or a slice data error code. Create installs
// DecodeCtuSerial (qz265d_ctu_pipeline.cc); tests may put a stand-in here.
typedef uint32_t (*QZ265D_DecodeCtuFxn)(QZ265D_DecObj* dec, int32_t ctbAddrTs,
                                         int32_t ctbAddrRs, int32_t* endOfSliceSegment);

// Per-picture work buffers, all zero-filled and 64-byte aligned
// (N = iRealWidth * iRealHeight, R = MaxDim / 16 CTB rows of 16).
struct QZ265D_WorkBuffers {
  uint8_t* motionField;  // 16 bytes per 4x4 luma block of the current picture
  uint32_t motionFieldBytes;
  uint8_t* depthMap;  // the seven per-picture maps, one byte per 4x4 block each
  uint8_t* skipMap;
  uint8_t* qpMap;
  uint8_t* intraModeMap;
  uint8_t* losslessMap;
  uint8_t* paletteMap;
  uint8_t* codedBlockMap;
  uint32_t mapBytes;
  uint32_t* motionIndexMap;  // one word per 4x4 block
  int32_t* rowMotionCount;   // motion-field entries written per CTB row
  int32_t rowCount;          // R
  uint8_t* savedBsHor;
  uint8_t* intraLineY;
  uint8_t* intraLineCb;
  uint8_t* intraLineCr;
  int8_t* ctuDeblockOffsets;
  uint8_t* saoParams;
  int32_t* ctuSliceAddr;
  uint8_t* ctuSliceLoopFilter;
  uint8_t* saoCopyPlanes;
};

// The per-slice state of the CTU layer that the slice flow sets up.
struct QZ265D_SliceState {
  int32_t newSlice;  // 1 unless the slice segment is dependent
  int32_t CtbLog2SizeY;
  int32_t CtbSizeY;
  int32_t MinCbLog2SizeY;
  int32_t Log2MinTrafoSize;
  int32_t chromaCtbWidth;
  int32_t chromaCtbHeight;
  int32_t QpY;
};

struct QZ265D_Parallel;

// The worker pool of thread type 1 (qz265d_parallel.cc).
struct QZ265D_PoolState {
  int32_t started;
  int32_t rowWorkers;
  int32_t errorFlag;
  uint32_t errorCode;      // the first failure of a row task
  int32_t nextSliceIndex;  // the unit the tile tasks reached
  int32_t incomplete;      // the access unit ended inside the picture
  uint32_t multiSlicePictures;  // pictures of several segments the row tasks took
  QZ265D_Parallel* workers;  // threads, decoding contexts and row records
};

struct QZ265D_DecObj {
  // Caller's values.
  uint32_t uiUserData;
  int32_t bufferAlignment;
  uint64_t ulUserValue;
  // Run mode.
  int32_t parallelDecode;  // may be cleared for the rest of the handle's life
  uint32_t poolSwitch;     // eThreadType as created
  uint32_t eOutputOrder;
  // Limits.
  int32_t maxPicWidth;   // MaxDim: both dimensions are checked against it
  int32_t maxPicHeight;  // MaxDim
  int32_t iMaxRefNum;
  int32_t iMaxVPSNum;
  int32_t iMaxSPSNum;
  int32_t iMaxPPSNum;
  int32_t iBitDepth;
  int32_t bSccEnable;
  int32_t iRealWidth;
  int32_t iRealHeight;
  int32_t bytesPerSample;
  uint64_t PlaneBytes;
  // Stream state.
  int32_t firstPicture;
  int32_t NoRaslOutputFlag;
  int32_t cvsCounter;
  int32_t curPicNalType;
  int32_t anyPicStarted;  // prevTid0Pic bookkeeping
  int32_t lastPicNalType;
  int32_t lastPicTemporalId;
  int32_t lastPicPoc;
  int32_t prevTid0Poc;
  // NAL unit state.
  QZ265D_NalHeader nalHeader;
  QZ265D_NalHeader lastVclNalHeader;
  int32_t lastNal;
  int32_t picCompleted;
  int32_t vclBytes;
  int32_t nalError[2];
  // Stream buffer.
  uint8_t* streamBuffer;
  uint32_t streamBufferSize;
  // Parameter sets.
  QZ265D_VPS* vpsStore;
  QZ265D_SPS* spsStore;
  QZ265D_SPS* spsScratch;  // a new SPS is parsed here before it replaces a stored one
  QZ265D_PPS* ppsStore;
  int32_t* tileColumnWidths;  // scratch of the tile layout being parsed
  int32_t* tileRowHeights;
  int32_t tileBdCapacity;     // entries of colBd/rowBd and the scratch arrays
  int32_t tileMapCapacity;    // entries of each PPS scan table
  QZ265D_VPS* curVps;
  QZ265D_SPS* curSps;
  QZ265D_PPS* curPps;
  QZ265D_SeiData* sei;
  // Slice segment.
  QZ265D_BitReader bitReader;
  QZ265D_SliceHeader sliceHeader;
  QZ265D_NalHeader savedNalHeader;
  int32_t independentHeaderValid;
  int32_t firstSliceSeen;
  int32_t firstSliceTemporalId;
  int32_t missingReference;
  uint32_t curMaxSubLayersMinus1;
  QZ265D_RpsLists rpsLists;
  QZ265D_RefPicList refPicList[2];
  QZ265D_LongTermEntries longTerm;
  // Geometry and progress.
  QZ265D_PicGeometry geometry;
  int32_t LcuCnt;
  int32_t picInProgress;  // a picture started and not yet finished
  // Pictures.
  QZ265D_Picture* pictures;  // slots, then the spare with bSccEnable
  int32_t numPictures;
  QZ265D_Picture* curPic;
  QZ265D_Picture* sparePic;
  // Work buffers and screen-content blocks.
  QZ265D_WorkBuffers work;
  uint8_t* paletteBlocks[kQz265dPaletteBlocks];
  // Slice data.
  QZ265D_DecodeCtuFxn DecodeCtu;
  const QZ265D_ModelHooks* modelHooks;  // null outside tests (qz265d_model_hooks.h)
  QZ265D_SliceState sliceState;
  CabacDecoder* cabac;
  uint8_t* wppCtxStore;  // contexts after the second CTB of a wavefront row
  QZ265D_DecCtx mainCtx;  // the caller's thread's decoding context
  // Memory, caller's functions, kernels.
  QZ265D_MemMgr mm;
  IQZ265D_MallocFxn MallocFxn;
  IQZ265D_FreeFxn FreeFxn;
  IQZ265D_LogFxn LogFxn;
  QZ265D_KernelTable kernels;
  // Access-unit collection (thread type 1).
  QZ265D_NalList nalList;
  uint32_t secondStreamBufferSize;
  // Worker pool.
  QZ265D_PoolState pool;
  // Handle check.
  uint32_t magic;
};

// Lets the compiler check every log format against its arguments.
inline void QZ265D_CheckFormat(const char*, ...) __attribute__((format(printf, 1, 2)));
inline void QZ265D_CheckFormat(const char*, ...) {}

// One call of the caller's log function per message.
#define QZ265D_LOG(dec, level, ...)                                 \
  do {                                                              \
    if (false) {                                                    \
      QZ265D_CheckFormat(__VA_ARGS__);                              \
    }                                                               \
    if ((dec)->LogFxn != nullptr) {                                 \
      (dec)->LogFxn((dec)->uiUserData, (level), __VA_ARGS__);       \
    }                                                               \
  } while (0)

enum { kQz265dLogError = 0, kQz265dLogWarning = 1, kQz265dLogInfo = 2, kQz265dLogDebug = 3 };

// Worker pool of thread type 1 (qz265d_parallel.cc): start answers 0 or -1,
// stop accepts a pool that never started.
int32_t QZ265D_StartWorkerPool(QZ265D_DecObj* dec);
void QZ265D_StopWorkerPool(QZ265D_DecObj* dec);
// One task per CTU row of a tile or of the picture; 0 or -1.
int32_t RunTileRows(QZ265D_DecObj* dec, int32_t widthInCtbs, int32_t heightInCtbs,
                    int32_t firstCtbAddrTs);
int32_t RunTileRowsMultiSlice(QZ265D_DecObj* dec, int32_t widthInCtbs, int32_t heightInCtbs,
                              int32_t firstCtbAddrTs);
int32_t RunWavefrontRows(QZ265D_DecObj* dec, int32_t ctuCount);
int32_t RunWavefrontRowsMultiSlice(QZ265D_DecObj* dec, int32_t ctuCount);

// Creation steps of the decoder object (qz265d_create.cc).
uint32_t QZ265D_CreateObject(QZ265D_DecObj** out, const IQZ265D_InitParam* param);
void QZ265D_DestroyObject(QZ265D_DecObj* dec);

#endif  // CODECS_H265_DECODER_QZ265D_DEC_OBJ_H
