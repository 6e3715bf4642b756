// Macroblock analysis: the settings taken from the quality level whenever
// parameters are applied, the per-macroblock set-up (lambda, motion-vector
// limits, forced intra refresh), and the intra decisions: the luma
// partition (16x16, 8x8 or 4x4) with every block's prediction mode, and the
// chroma prediction mode.
//
// Distortion is the SAD of the source against a prediction, signalling cost
// lambda times a bit count. The 8x8 and 4x4 stages code each block as soon
// as its mode is chosen, so the next block predicts from final samples; the
// winner's reconstruction is kept for the macroblock coder, which then codes
// only the last block.
#ifndef CODECS_H264_ENCODER_ANALYSIS_QZ264E_ANALYSE_H
#define CODECS_H264_ENCODER_ANALYSIS_QZ264E_ANALYSE_H

#include <cstdint>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

struct QZ264ENCODER;

namespace qz264e {
struct MbCodingCache;
}  // namespace qz264e

namespace qz264e {

// Intra luma partitions (also the type codes I_4x4, I_8x8, I_16x16).
enum : int32_t {
  INTRA_PART_NONE = -1,
  INTRA_PART_4x4 = 0,
  INTRA_PART_8x8 = 1,
  INTRA_PART_16x16 = 2,
};

// Size classes of the intra block descriptors.
enum : int32_t {
  BLOCK_CLASS_16x16 = 0,
  BLOCK_CLASS_8x8 = 3,
  BLOCK_CLASS_4x4 = 6,
};

// Descriptor indices: the 16x16 block, the four 8x8 quadrants, the sixteen
// 4x4 blocks (the standard's block order), Cb and Cr.
enum : int32_t {
  INTRA_DESC_16x16 = 0,
  INTRA_DESC_8x8 = 1,
  INTRA_DESC_4x4 = 5,
  INTRA_DESC_CB = 21,
  INTRA_DESC_CR = 22,
  INTRA_DESC_COUNT = 23,
};

constexpr int32_t INTRA_COST_NONE = 2147483647;
// The bound of an I-slice macroblock: intra is never ruled out.
constexpr int32_t INTRA_BOUND_I_SLICE = (1 << 30) - 1;
constexpr int32_t MV_SEARCH_RANGE = 128;

// Columns of ANALYSE_LEVEL_TABLE that the analysis reads.
enum : int32_t {
  LEVEL_COL_DIAMOND_LIMIT = 0,
  LEVEL_COL_HPEL_PASSES = 3,
  LEVEL_COL_QPEL = 4,
  LEVEL_COL_INTRA4x4_I = 11,
  LEVEL_COL_WIDE4x4_P = 17,
  LEVEL_COLUMNS = 18,
};
extern const int32_t ANALYSE_LEVEL_TABLE[3][LEVEL_COLUMNS];
// ue(v) code lengths for v below 255.
extern const uint8_t BS_SIZE_UE_LESS255[255];

struct QZ264E_IntraBlock {
  int32_t iSizeClass;
  const uint8_t* pSrc;  // in the source macroblock (stride 16)
  uint8_t* pRec;        // in the reconstruction macroblock (stride 32)
  int32_t iWidth;
  int32_t iHeight;
  uint8_t ucModePos;    // intra-mode grid position of its first 4x4 block
  uint8_t ucNnzPos;     // non-zero grid position
  PixelCmpFxnPtr pfCost;
  int32_t iBestCost;
  uint8_t ucBestMode;
};

struct QZ264E_AnalysisSettings {
  int32_t aiLevel[LEVEL_COLUMNS];  // the quality level's row, desktop mode applied
  int32_t iSearchRange;
  int32_t bIntra8x8ISlice;
  int32_t bIntra8x8PSlice;
  int32_t bWide4x4PSlice;
  int32_t bDesktop;
};

// Per-macroblock analysis state.
struct QZ264E_MbAnalysis {
  int32_t iLambda;
  // Quarter samples: raw, clipped and search minimum and maximum of x, then
  // the same of y.
  int16_t aMvRange[12];
  int32_t bForceIntra;
  int32_t iCost16x16;
  int32_t iCost8x8;
  int32_t iCost4x4;
  int32_t iPartition;
  int32_t iChromaCost;
  int32_t iChromaMode;
};

}  // namespace qz264e

// Settings from the current parameters; 0 or the result of a failed copy.
int32_t QZ264E_InitAnalysis(QZ264ENCODER* enc);
// The intra block descriptors of the object's macroblock buffers.
void QZ264E_InitIntraBlock(QZ264ENCODER* enc);
// The P-slice descriptors (with inter analysis).
void QZ264E_InitInterBlock(QZ264ENCODER* enc);
// Decides the current macroblock (before QZ264E_EncodeMB).
void QZ264E_AnalyseMB(QZ264ENCODER* enc);
void QZ264E_AnalyseIMB(QZ264ENCODER* enc);
// Best intra luma cost under `bound` (INTRA_COST_NONE when intra is ruled
// out); leaves the partition, the modes and the saved reconstruction.
int32_t QZ264E_FastILumaAnalyse(QZ264ENCODER* enc, int32_t bound);
void QZ264E_FastIChromaAnalyse(QZ264ENCODER* enc);
// P macroblock decision: 1 inter (P_L0_16x16 or P_Skip), 0 intra.
int32_t QZ264E_AnalysePMB(QZ264ENCODER* enc);

namespace qz264e {
struct QZ264E_MotionBlock;
}  // namespace qz264e

// Motion-vector predictor of the whole macroblock for list-0 reference
// `ref`, from the neighbours in the cache (the standard's median rule).
void QZ264E_Get16x16MVP(const qz264e::MbCodingCache* cache, int32_t ref, int16_t mvp[2]);
// The predictor of a motion block's partition, written into the block (the
// encoder searches only the 16x16 partition).
void QZ264E_GetMVP(QZ264ENCODER* enc, int32_t ref, qz264e::QZ264E_MotionBlock* b);
// The predicted vector of P_Skip (the zero vector where the standard says).
void QZ264E_GetSkipMv(const qz264e::MbCodingCache* cache, int16_t mv[2]);
// Start candidates of the search on reference r; returns their count (2-8).
int32_t GetCandidateMvs(QZ264ENCODER* enc, const int16_t mvp[2], int32_t r, int16_t (*out)[2]);
// The P_Skip prediction (luma and chroma) in the reconstruction buffer.
void QZ264E_CopySkipRecData(QZ264ENCODER* enc);

#endif  // CODECS_H264_ENCODER_ANALYSIS_QZ264E_ANALYSE_H
