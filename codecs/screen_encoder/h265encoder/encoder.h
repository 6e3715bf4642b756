// The core encoder: its create record, the object it builds once at creation
// (frame context with its slice, row, CTU and CU contexts, line and stream
// buffers, intra-block-copy hash tables, reference list, picture pools and
// queues), the per-picture entry H265E_Process with the reordering of a
// mini-GOP, the frame loop on the caller's thread, the header query and
// deletion. All memory comes from the encoder's memory manager and lives
// until the manager is released.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_ENCODER_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_ENCODER_H

#include <atomic>
#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/system/qze_encoder.h"

namespace qze {

struct PreProcessState;

struct H265E_CreateParams {
  uint32_t channelId;
  uint32_t bitDepth;
  uint32_t pixelFormat;
  uint32_t picMaxWidth;
  uint32_t picMaxHeight;
  uint32_t picWidth;
  uint32_t picHeight;
  uint32_t bframesNum;
  uint8_t enableRefBframe;
  uint32_t fixedWord;
  uint32_t bitRate;
  uint32_t peakBitRate;
  uint32_t fpsNum;
  uint32_t fpsDen;
  uint32_t vuiUnitsInTick;
  uint32_t vuiTimeScaleBase;
  uint8_t fixedQpOn;
  uint8_t fixedByte;
  uint8_t initQP;
  uint8_t qpLowLimit;
  uint8_t qpHighLimit;
  uint8_t altPFrameOn;
  uint32_t isHierarchical;
  uint32_t temporallayerNum;
  uint32_t maxLTRFrameNum;
  uint8_t enableAdaptiveLTR;
  uint8_t enableSceneCutIntra;
  uint8_t fixedBytes[2];
  uint8_t enableDeblock;
  int32_t betaOffset;
  int32_t tcOffset;
  uint8_t enableSaoLuma;
  uint8_t enableSaoChroma;
  uint32_t qualitySet;
  uint32_t profile;
  uint32_t frameThreadNum;
  uint32_t sliceNum;
  uint32_t wppThreadNum;
  PreAnalysisRateControlObject* parcHandle;
  QZE_MemoryManager* memoryManager;
  QZE_FrameQualityCallback frameQualityCallback;
  QZE_ReconFrameCallback reconFrameCallback;
  QZE_LogCallback logCallback;
};

// The core's input record, built from an analysed picture.
struct H265E_InputFrame {
  int32_t markLTR;
  int32_t useLTR;
  int32_t useLTRPoc;
  QZE_PicBuffer* picBuffer;
  int32_t frameType;  // pre-analysis type: 1 P, 2 B, 3 intra
  int64_t pts;
  int64_t dts;
  int32_t frameSeq;
  int32_t codingOrder;
  uint8_t isRefFrame;
  int32_t temporalDepth;
  uint8_t flush;
  uint32_t isForceIdr;
  uint32_t isHierarchical;
  uint32_t temporallayerNum;
};

// The core's output record for one coded picture.
struct H265E_OutputFrame {
  uint32_t frameType;
  uint32_t refPoc;
  uint32_t poc;
  uint8_t temporalId;
  uint32_t contentClass;
  QZE_PicBuffer* picBuffer;
  uint8_t* data;
  uint32_t dataLen;
};

typedef int32_t (*H265E_OutFunc)(uint32_t channelId, void* userData, H265E_OutputFrame* out);

struct Qz265EncoderObject {
  H265E_CreateParams params;
  // geometry: the largest picture and the current one
  int32_t maxCtuCols;
  int32_t maxCtuRows;
  int32_t maxCtuCount;
  int32_t unitCols;
  int32_t unitRows;
  int32_t unitCount;
  int32_t picWidth;
  int32_t picHeight;
  int32_t alignedWidth;
  int32_t alignedHeight;
  int32_t ctuCols;
  int32_t ctuRows;
  int32_t ctuCount;
  uint32_t chromaShiftX;
  uint32_t chromaShiftY;
  int32_t lumaStride;
  int32_t chromaStride;
  int32_t lumaRows;
  int32_t refLagRows;
  int32_t refLagPels;
  uint8_t wppOn;
  int32_t lastCraPoc;
  int32_t lastIdrPoc;
  int32_t lastMiniGopFrame;
  uint8_t craPending;
  int32_t craPoc;
  VpsRecord vps;
  SpsRecord sps;
  PpsRecord pps;
  SeiRecord sei;
  uint32_t rcMode;  // for the PPS's CU QP deltas
  ToolSwitches tools;
  RefFrameListContext refFrameList;
  FrameEncCtx* frameEncCtxArray;
  QZE_Queue* frameEncCtxQueue;
  QZE_BufferCtor* encFrameBufferCtor;
  QZE_BufferCtor* recFrameBufferCtor;
  QZE_Queue* inputFrameQueue;
  QZE_Queue* encFrameQueue;
  QZE_MemoryManager* memoryManager;
  PreAnalysisRateControlObject* parcHandle;
  void* userData;
  H265E_OutFunc callback;
  // window inputs of the last submitted picture
  uint32_t fgWindowMoving[2];
  int32_t playerWindowIdx;
  int32_t playerWindow[4];
  int32_t foregroundWindow[4];
  HeaderSyntaxBuffer* headerSyntax;  // scratch of the parameter-set writers
  // A picture failed: the decoder never got it, so the next picture is
  // coded as an IDR picture instead of referring to it.
  uint8_t recoverWithIdr;
  // Picture change analysis and block classification (preprocess.h).
  PreProcessState* preState;
  // Luma samples of the inter CU candidates evaluated since creation (a
  // 64x64 trial counts 4096, an 8x8 one 64): what the depth decisions
  // save shows here.
  std::atomic<uint64_t> interCuSamplesSearched{0};
  // CUs coded as block copy and as palette in P pictures since creation.
  std::atomic<uint64_t> ibcCusInInterPictures{0};
  std::atomic<uint64_t> paletteCusInInterPictures{0};
  // Block-copy CUs coded as merge or skip, in any picture, since creation.
  std::atomic<uint64_t> ibcMergedCus{0};
  // Palette CUs evaluated on a map taken from an enclosing palette CU, such
  // CUs written to the stream, and nodes whose search a cheap palette CU
  // ended, since creation.
  std::atomic<uint64_t> paletteMapReuses{0};
  std::atomic<uint64_t> paletteReusedMapCusCoded{0};
  std::atomic<uint64_t> paletteEarlyExits{0};
  // Fast-decision palette CUs refused for the error they left on a flat
  // 8x8 block.
  std::atomic<uint64_t> paletteFlatRefusals{0};
  // Merged PUs of block-copy CUs split into two PUs, since creation.
  std::atomic<uint64_t> ibcMergedPartitionPus{0};
  // 64x64 inter CUs coded with a residual (four 32x32 transform blocks)
  // since creation.
  std::atomic<uint64_t> interCus64WithResidual{0};
  // Inter-picture CUs whose intra trial was left out because their merge
  // residual was small, since creation.
  std::atomic<uint64_t> intraTrialsLeftOut{0};
  // 16x16 block-copy CUs over a flat 8x8 unit left unpriced in fast decision
  // mode (their vector kept as a start), since creation.
  std::atomic<uint64_t> ibcFlatUnitShortcuts{0};
};

int32_t H265E_Create(Qz265EncoderObject** handle, const H265E_CreateParams* params);
int32_t H265E_RegisterOutCallBack(Qz265EncoderObject* enc, void* userData, H265E_OutFunc func);
int32_t H265E_Process(Qz265EncoderObject* enc, const H265E_InputFrame* input);
int32_t H265E_GetHeader(Qz265EncoderObject* enc, QZE_OutData* out);
int32_t H265E_Delete(Qz265EncoderObject* enc);
// Applies the picture size of a control call (current size, its 8-aligned
// size, CTU columns, rows and count) and rebuilds the width-dependent tables.
void H265E_SetPictureSize(Qz265EncoderObject* enc, uint32_t width, uint32_t height);

// Allocation helpers on the encoder's memory manager (zero-filled); each
// logs "malloc %s failed!" with the name and answers null on failure.
void* EncAlloc(Qz265EncoderObject* enc, uint64_t size, const char* name);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_ENCODER_H
