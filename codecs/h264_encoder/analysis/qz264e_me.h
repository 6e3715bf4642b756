// Motion search of the encoder: the motion-block record that describes one
// partition (source, prediction scratch, reference planes, limits, costs and
// result), the integer-sample search (a start point chosen among candidate
// vectors, then a small diamond) and the sub-sample search (one half-sample
// four-point pass and one quarter-sample step).
//
// Vectors are quarter samples, full-sample positions multiples of 4. Every
// cost is SAD plus the vector cost cost_x[mv.x] + cost_y[mv.y], read from two
// pointers into the QP's motion-vector cost table offset by minus the
// predictor, so the cost follows the difference from the predictor. P
// macroblock analysis searches its 16x16 block on the encoder's reference
// pictures; the pre-analysis searches 8x8 blocks of half-size pictures with
// the same start-point and diamond steps.
//
// The half-sample planes of a reference picture are filled where the search
// reads them (unless the picture's planes were filled whole for the slice
// threads): each fill recomputes the same values from the full samples.
#ifndef CODECS_H264_ENCODER_ANALYSIS_QZ264E_ME_H
#define CODECS_H264_ENCODER_ANALYSIS_QZ264E_ME_H

#include <cstdint>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

struct QZ264ENCODER;

namespace qz264e {

// Entries of a motion-vector limit array (QZ264E_MbAnalysis::aMvRange):
// raw, clipped and search-window minimum and maximum of x, then of y.
enum : int32_t {
  MVR_RAW_MIN = 0,
  MVR_RAW_MAX = 1,
  MVR_CLIP_MIN = 2,
  MVR_CLIP_MAX = 3,
  MVR_SEARCH_MIN = 4,
  MVR_SEARCH_MAX = 5,
  MVR_Y = 6,  // offset of the y limits
  MVR_COUNT = 12,
};

// Partition kinds and the nine motion blocks of a macroblock.
enum : int32_t {
  PART_KIND_16x16 = 0,
  PART_KIND_16x8 = 1,
  PART_KIND_8x16 = 2,
  PART_KIND_8x8 = 3,
  MOTION_BLOCK_16x16 = 0,
  MOTION_BLOCK_16x8 = 1,  // two
  MOTION_BLOCK_8x16 = 3,  // two
  MOTION_BLOCK_8x8 = 5,   // four
  MOTION_BLOCK_COUNT = 9,
};

// Most candidate start vectors of a search.
constexpr int32_t ME_MAX_CANDIDATES = 8;

typedef void (*AvgFxnPtr)(uint8_t* dst, int32_t dst_stride, const uint8_t* src1, int32_t src1_stride,
                          const uint8_t* src2, int32_t src2_stride, int32_t weight);
typedef void (*CopyFxnPtr)(uint8_t* dst, int32_t dst_stride, const uint8_t* src, int32_t src_stride, int32_t height);
typedef void (*McChromaFxnPtr)(uint8_t* dstu, uint8_t* dstv, int32_t dst_stride, const uint8_t* src,
                               int32_t src_stride, int32_t mvx, int32_t mvy, int32_t width, int32_t height);

struct QZ264E_MotionBlock {
  int32_t iPartKind;
  const uint8_t* pSrc;  // stride 16
  const uint8_t* pSrcCb;
  const uint8_t* pSrcCr;
  uint8_t* pRec;  // stride 32: scratch of averaged candidates, then the prediction
  uint8_t* pRecCb;
  uint8_t* pRecCr;
  int32_t iWidth;
  int32_t iHeight;
  int32_t iStride;        // of the reference luma planes
  int32_t iChromaStride;  // of the interleaved reference chroma plane
  int32_t iLumaOffset;    // the partition inside the macroblock, in the reference planes
  int32_t iChromaOffset;
  const int16_t* pMvRange;  // MVR_COUNT entries
  int32_t iCacheIdx;        // first motion-vector grid position of the partition
  PixelCmpFxnPtr pfSad;
  PixelCmpX3FxnPtr pfSadX3;
  PixelCmpX4FxnPtr pfSadX4;
  PixelCmpX4FxnPtr pfSelX4;  // the working four-candidate group
  PixelCmpFxnPtr pfSatd;
  PixelCmpFxnPtr pfSatdChroma;
  PixelCmpFxnPtr pfFpelCost;
  AvgFxnPtr pfAvg;
  AvgFxnPtr pfAvgChroma;
  McChromaFxnPtr pfMcChroma;
  CopyFxnPtr pfCopy;
  // The chosen reference at the partition's position: full, horizontal,
  // vertical and centre half-sample planes; its interleaved chroma.
  uint8_t* apRef[4];
  uint8_t* pRefChroma;
  // Whether the half-sample planes are complete (nothing to fill).
  int32_t bHalfPelFull;
  const uint16_t* pCostX;
  const uint16_t* pCostY;
  int16_t aMvp[2];
  int32_t iCost;    // distortion + vector cost (+ reference cost where stated)
  int32_t iMvCost;  // vector cost of the result
  int8_t iRef;
  int16_t aMv[2];
};

// Vector cost of (x, y) in block b.
inline int32_t MvCost(const QZ264E_MotionBlock& b, int32_t x, int32_t y) { return b.pCostX[x] + b.pCostY[y]; }

// Points the cost pointers at the table `centre` for predictor mvp.
inline void SetMvCost(QZ264E_MotionBlock* b, const uint16_t* centre, const int16_t mvp[2]) {
  b->aMvp[0] = mvp[0];
  b->aMvp[1] = mvp[1];
  b->pCostX = centre - mvp[0];
  b->pCostY = centre - mvp[1];
}

// Packed vectors of the candidate rows and the pre-analysis: x low, y high.
inline int32_t PackMv(int32_t x, int32_t y) {
  return static_cast<int32_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu));
}
inline int16_t MvX(int32_t packed) { return static_cast<int16_t>(packed & 0xFFFF); }
inline int16_t MvY(int32_t packed) { return static_cast<int16_t>(static_cast<uint32_t>(packed) >> 16); }

// The luma sample block at quarter-sample vector (x, y) of block b: a
// pointer into one plane when the position is a full or half sample,
// otherwise the average of two planes written into b's prediction scratch
// (stride 32). *stride receives the row pitch of what is returned.
const uint8_t* QZ264E_FetchQpel(const QZ264E_MotionBlock* b, int32_t x, int32_t y, int32_t* stride);

}  // namespace qz264e

// Integer-sample stage: start point among `count` candidates, then the
// diamond with the encoder's step limit; leaves cost, vector cost and mv.
void QZ264E_MeSearch(QZ264ENCODER* enc, qz264e::QZ264E_MotionBlock* b, int32_t count, const int16_t (*cands)[2]);
// Start point: candidates rounded down to full samples, clamped to the
// search window, duplicates dropped; the strictly cheapest wins.
void GetMeStartPointQPel(qz264e::QZ264E_MotionBlock* b, int32_t count, const int16_t (*cands)[2], int32_t* best);
// Small diamond from b's mv and cost, at most `limit` moves.
void DiamondSearch(qz264e::QZ264E_MotionBlock* b, int32_t limit);
// Start point of the half-size search: candidates rounded to the nearest
// full sample inside the window; the first alone is costed without its
// vector cost (the caller presets cost and mv, see the pre-analysis).
void GetMeStartPointFPel(qz264e::QZ264E_MotionBlock* b, int32_t count, const int16_t (*cands)[2]);
// Sub-sample stage of a full-sample result.
void QZ264E_SubPelRefine(QZ264ENCODER* enc, qz264e::QZ264E_MotionBlock* b);
void HPelDiamondSearch_FQMC(QZ264ENCODER* enc, qz264e::QZ264E_MotionBlock* b, int32_t passes);
void QPelD4PointSearch(qz264e::QZ264E_MotionBlock* b);

#endif  // CODECS_H264_ENCODER_ANALYSIS_QZ264E_ME_H
