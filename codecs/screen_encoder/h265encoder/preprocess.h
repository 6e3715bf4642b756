// Picture change analysis. Before a picture is coded it is compared with the
// previous one block by block: which 16x16 blocks changed, the changed
// region, whether a moving window or video-like content is present, the
// texture measure of every 16x16 block, a vertical scroll, a scene change
// (which turns the picture into an IDR picture) and whether the picture is
// still enough to be skipped. Then the block classification runs
// (block_classification.h). The results steer the CU search, the CTU types
// and rate control.
//
// The interface stores the player-window and foreground-window inputs of
// every submitted frame first (BackupLastFramePreProcessingResult).
//
// All state lives in one PreProcessState built with the core encoder for the
// largest picture; the analysis runs on the thread that codes the picture
// and allocates nothing.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_PREPROCESS_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_PREPROCESS_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/system/qze_encoder.h"

namespace qze {

struct Qz265EncoderObject;

// Bits of the change word of a 16x16 block.
constexpr uint16_t kChangeUnchanged = 1;
constexpr uint16_t kChangeChanged = 2;
constexpr uint16_t kChangeMoving = 16;

constexpr int32_t kPreHistoryLen = 60;

// A rectangle: left, top, right, bottom.
enum RectSide : int32_t { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

struct PreProcessState {
  // window inputs, luma samples
  int32_t iPlayerWindowsIdx;
  uint32_t isForegroundWindowMoving;
  uint32_t prevForegroundWindowMoving;
  int32_t fgWindowMovingState;
  int32_t stPlayerWindow[4];
  int32_t stForegroundWindow[4];
  // change statistics
  double changedBlockRatio;
  double prevChangedBlockRatio;
  int32_t changedCount;
  int32_t changedInRegion;
  int32_t changedRegion[4];  // 16x16 units
  int32_t prevChangedRegion[4];
  int32_t regionHistory[4][4];
  int32_t regionSlot;
  int32_t regionArea;
  int32_t prevRegionArea;
  double regionDensity;
  double prevRegionDensity;
  int32_t stillRun;
  int32_t lowMotionRun;
  int32_t movingWindowFlag;
  int32_t densityTrendFlag;
  int32_t highMotionFlag;
  int32_t contentClass;
  int32_t prevContentClass;
  uint8_t windowUnchanged;
  int32_t textFrameCount;
  uint8_t sceneChangeFlag;
  int32_t sceneChangeCountdown;
  int32_t textureChangeFlag;
  float textureRatio;
  int32_t scrollFlag;
  double changedRatioHistory[kPreHistoryLen];
  double densityHistory[kPreHistoryLen];
  int32_t movingFlagHistory[kPreHistoryLen];
  int32_t scrollOffsetHistory[kPreHistoryLen];
  int32_t historyIndex;
  // still-picture skip
  int32_t stillCount;
  int32_t skipRun;
  int32_t skippedTotal;
  int32_t stillSkipEnable;
  uint8_t skipFrameFlag;
  // Whether this picture searches block copies within itself (the
  // picture's sccCurPicRefOn, cleared when that is not worth it).
  uint8_t curPicRefSearchOn;
  // classification
  int32_t frameSccType;
  int32_t sccRegionFlag;
  uint8_t reclassifiedRegion;
  int32_t classRegion[4];
  uint8_t reclassifyRing[4];
  // per picture
  uint32_t frameSad;
  uint64_t rawSad;  // sum of the unscaled block SADs
  uint32_t frameSadRing[5];
  int32_t frameSadIndex;
  uint64_t textureTotal;
  uint64_t prevTextureTotal;
  uint64_t textureInRegion;
  uint64_t prevTextureInRegion;
  int32_t complexityJumpCountdown;
  uint8_t sceneCutFlag;
  uint32_t picCount;
  int32_t cur;
  int32_t prev;
  int32_t prevWasIntra;
  // The previous picture began a large change (a scene cut).
  uint8_t prevWasSceneCut;
  // The previous picture's large change was its region moving (a scroll):
  // what it showed was there before.
  uint8_t prevChangeMoved;
  // geometry of the current picture
  int32_t width;
  int32_t height;
  int32_t blocksPerRow;
  int32_t blockRows;
  int32_t blockCount;
  int32_t ctuCols;
  int32_t ctuRows;
  // buffers (built for the largest picture)
  uint8_t* pcY[2];  // origins of the padded luma copies
  uint8_t* pcU[2];  // origins of the padded Cb copies
  int32_t pcStrideY;
  int32_t pcStrideC;
  uint8_t* lowres[2];  // origins of the half-resolution planes
  int32_t lowresStride;
  uint16_t* lowresCtuType;      // change words, raster order of 16x16 blocks
  uint16_t* lastLowresCtuType;  // those of the previous picture
  uint32_t* textureInfoCu16Buf;  // 16 per CTU, raster order inside the CTU
  uint32_t* prevTextureInfo;     // the previous measure of each block
  int32_t* isAtSearchLine[2];
  uint64_t* rowHashes;  // one per row of the largest picture (scene cuts)
  int32_t* lcuTypeArray;
  LcuTypeRecord* stLcuType;
  uint8_t* interLcu16RasterType;
  uint8_t* interLcu8RasterType;
  int32_t maxBlocks16;
  int32_t maxCtus;
};

// Builds the analysis buffers for the largest picture (at creation; 2 when
// memory runs out).
int32_t MallocForPreProcess(Qz265EncoderObject* enc);

// The window inputs of a submitted picture; 1 when isForegroundWindowMoving
// is above 1.
int32_t BackupLastFramePreProcessingResult(Qz265EncoderObject* enc, const QZE_InputFrame* input);
void ClipInputPlayerWindowPosParams(Qz265EncoderObject* enc, const QZE_InputFrame* input);
void ClipInputForegroundWindowParams(Qz265EncoderObject* enc, const QZE_InputFrame* input);
void AlignInputForegroundWindowPlayerWindow(Qz265EncoderObject* enc);

// The analysis of one picture; may turn it into an IDR picture or mark it
// skipped, and decides whether it searches block copies within itself
// (curPicRefSearchOn).
int32_t PreProcessingAndBlockClassificationToCurFrame(Qz265EncoderObject* enc, FrameEncCtx* frame);

// 1 when the changed region lies within 2 blocks, on all four sides, of one
// of the four remembered regions.
uint8_t JudgeMovingWindowUnchanged(const PreProcessState* st);

// The analysis state of the encoder owning a frame context.
PreProcessState* GetPreProcessState(const FrameEncCtx* frame);

// Index of the 16x16 block (bx, by) in the per-CTU maps (16 per CTU).
inline int32_t Cu16MapIndex(int32_t bx, int32_t by, int32_t ctuCols) {
  return ((by >> 2) * ctuCols + (bx >> 2)) * 16 + (by & 3) * 4 + (bx & 3);
}

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_PREPROCESS_H
