// Screen-content block classification: what kind of content each block of a
// picture holds (text and graphics, flat areas, natural or photographic
// detail), merged up to 16x16, 32x32 and CTU types, the picture's
// screen-content type, and the per-CTU type the CTU encoder reads before
// rate control (active, static, partial).
//
// Intra pictures are classified whole (16x16 blocks on the half-resolution
// picture with quality set 3, 8x8 blocks on the full picture with quality
// set 4); other pictures reclassify only the changed region found by the
// change analysis (preprocess.h), which runs first. Everything here runs on
// the thread that codes the picture, before its rows start; the results are
// read-only while the rows run.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_BLOCK_CLASSIFICATION_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_BLOCK_CLASSIFICATION_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

struct Qz265EncoderObject;

// Block types.
constexpr uint8_t kBlockTypeTexture = 0;  // many levels, no strong edges: photographic detail
constexpr uint8_t kBlockTypeNatural = 1;  // moderate levels in a moderate range
constexpr uint8_t kBlockTypeText = 5;     // few levels over a wide range: text, graphics
constexpr uint8_t kBlockTypeFlat = 7;     // one level, or a handful within a narrow range

// The picture's screen-content type.
constexpr int32_t kFrameSccNatural = 1;
constexpr int32_t kFrameSccScreen = 5;

// CTU types before rate control.
constexpr int32_t kCtuTypeActive = 1;   // must be searched fully
constexpr int32_t kCtuTypeStatic = 3;   // every 16x16 block unchanged
constexpr int32_t kCtuTypePartial = 4;  // not wholly static, or a partial CTU

// The luma statistics of one block.
struct BlockHistStat {
  uint16_t hist[256];
  uint8_t sortedColor[256];
  uint8_t sortedCount[256];
  uint8_t colorByLuma[256];
  int32_t numColors;
  int32_t majorColorNum;
  int32_t colorsAtLeast5;
  int32_t edgeCount;
  int32_t brightCount;
  int32_t flatCount;
  uint8_t fewColors;
  int32_t majorMaxLuma;
  int32_t majorMinLuma;
};

// The classification of one CTU; the per-size arrays are in z order.
struct LcuTypeRecord {
  uint8_t ctuType;
  uint8_t type32[4];
  uint8_t type16[16];
  uint8_t type8[64];
  uint8_t bgCount8[64];    // pixels of the most frequent level of each 8x8
  uint8_t edgeCount8[64];  // always 0: the full-resolution statistics count no edges
  uint16_t numColors16;    // of the last 16x16 block analysed in the CTU
  uint16_t numColors8;     // of the last 8x8 block analysed in the CTU
};

// Merges four child types into their parent's type.
uint8_t MergeBlockTypes(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// Statistics of an 8x8 block of the half-resolution picture (a 16x16 area).
void PreCuBlockHistAnalyzeQ3(const uint8_t* block, int32_t stride, BlockHistStat* stat);
// Statistics of an 8x8 block of the full-resolution picture (levels only).
void PreCuBlockHistAnalyzeQ4(const uint8_t* block, int32_t stride, BlockHistStat* stat);
// The type rules of a 16x16 block and of a full-resolution 8x8 block.
uint8_t PreBlockTypeDecision(const BlockHistStat* stat);
uint8_t PreBlockTypeDecisionQ4(const BlockHistStat* stat);
// Sum of the first four sortedCount entries (the levels that dominate).
int32_t TopFourCount(const BlockHistStat* stat);

// Classifies the picture (whole for intra pictures, the changed region for
// others) and sets its screen-content type.
void ClassifyBlocksByBlockHistAnalyze(Qz265EncoderObject* enc, FrameEncCtx* frame);
// The CTU types before rate control of every CTU of the picture.
void BlockTypeDecideDoAllCtu(Qz265EncoderObject* enc, FrameEncCtx* frame);
int32_t BlockTypeDecideBeforeRc(Qz265EncoderObject* enc, FrameEncCtx* frame, int32_t ctuAddr);

// The picture's screen-content type (kFrameSccScreen or kFrameSccNatural).
int32_t GetFrameSccType(const FrameEncCtx* frame);
// The classification record and the type before rate control of a CTU of the
// current picture (null / kCtuTypePartial when the analysis did not run).
const LcuTypeRecord* GetLcuTypeRecord(const FrameEncCtx* frame, int32_t ctuAddr);
int32_t GetCtuTypeBeforeRc(const FrameEncCtx* frame, int32_t ctuAddr);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_BLOCK_CLASSIFICATION_H
