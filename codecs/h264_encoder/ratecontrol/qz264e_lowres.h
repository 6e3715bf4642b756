// Low-resolution frames and the frame cost: a half-size copy of a picture's
// luma plane (each sample the rounded mean of a 2x2 block, with a 32-sample
// replicated border), and for every 8x8 block of it an intra cost (the best
// of the DC, horizontal and vertical 8x8 predictions) and, against the
// previous picture's half-size plane, an inter cost from a small motion
// search. From them: the frame cost (the complexity rate control prices),
// the intra ratio (the share of interior blocks intra predicts more
// cheaply: scene changes and new content) and the motion measure (the mean
// vector length per block, scaled to a 352x288 picture).
//
// One 8x8 half-size block covers one 16x16 macroblock. The encoder keeps a
// half-size frame with every decoded-frame slot and leaves a cost per
// macroblock for rate control's row planning and each block's vector as a
// start candidate of the macroblock's motion search; the stand-alone
// pre-analyser keeps two frames and exchanges them per picture.
#ifndef CODECS_H264_ENCODER_RATECONTROL_QZ264E_LOWRES_H
#define CODECS_H264_ENCODER_RATECONTROL_QZ264E_LOWRES_H

#include <cstdint>

#include "codecs/h264_encoder/analysis/qz264e_me.h"
#include "codecs/h264_encoder/frame/qz264e_frame.h"
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_quantizer.h"

namespace qz264e {

constexpr int32_t LOWRES_BORDER = 32;
constexpr int32_t LOWRES_BLOCK = 8;
constexpr int32_t LOWRES_SEARCH_RANGE = 16;
// The cost table of QP 12 (lambda 1) prices the half-size vectors.
constexpr int32_t LOWRES_COST_QP = 12;
constexpr int32_t LOWRES_INTRA_NONE = 0x7FFFFFFF;

struct QZ264E_LowresCtx {
  int32_t iOrigin;  // stride * 32 + 32: the plane origin in its buffer
  int32_t iBlockSize;
  int32_t iWidth;  // of the half-size plane
  int32_t iHeight;
  int32_t iStride;
  int32_t iSearchRange;
  QZ264E_LowresFrame stCur;
  QZ264E_LowresFrame stRef;
  // The 8x8 block under analysis (stride 16) and its search.
  alignas(16) uint8_t aBlock[LOWRES_BLOCK * 16];
  QZ264E_MotionBlock stMe;
  int16_t aMvRange[MVR_COUNT];
  const uint16_t* apMvCost[QP_COUNT];
  int32_t iFrameCost;
  // The whole plane's shift against the reference (quarter samples of the
  // half-size plane), a start candidate of every block's search.
  int16_t aGlobalMv[2];
  // The same shift in full-size samples, where the full-size row and
  // column sums find it odd (bOddShift): the half-size plane cannot show
  // such a shift (a page scrolled by one line of 11 rows moves 5.5
  // half-size rows), so every block is then also compared at it, taken
  // from the current picture at the phase that the reference's half-size
  // plane matches.
  int16_t aGlobalShift[2];
  int32_t bOddShift;
  // Whether the last picture's whole-plane shift matched sharply, as on a
  // screen's content (and not a camera's): only then are the full-size
  // sums of the next picture taken and its odd shifts looked for.
  int32_t bScreenLike;
  // The current picture's full-size luma (for that resampling).
  const uint8_t* pLuma;
  int32_t iLumaStride;
  double dMotion;
  double dIntraRatio;
  int32_t* piMbCost;  // encoder: one cost per macroblock
  int64_t llCalls;    // pre-analyser: pictures analysed
};

}  // namespace qz264e

// Replicates the edge samples of a w x h plane 32 samples outwards.
void PlaneBorderExpand(uint8_t* origin, int32_t stride, int32_t width, int32_t height);
// Builds the current half-size plane from a luma plane and expands it.
void GetLowreFrame(const qz264e::KernelFxnTable* k, const uint8_t* luma, int32_t stride, qz264e::QZ264E_LowresCtx* ctx);
// Intra cost of the block at byte offset pos from the plane origin.
int32_t LowresIntraCost(qz264e::QZ264E_LowresCtx* ctx, const qz264e::KernelFxnTable* k, int32_t pos);
// Inter cost of block (c, r) against the reference plane; records its vector.
int32_t LowresInterCost(qz264e::QZ264E_LowresCtx* ctx, int32_t pos, int32_t c, int32_t r);
// The three results (and, in the encoder, the per-macroblock costs).
void FrameCost(qz264e::QZ264E_LowresCtx* ctx, const qz264e::KernelFxnTable* k, int32_t noRef);
void H264PreA_FrameCost(qz264e::QZ264E_LowresCtx* ctx, const qz264e::KernelFxnTable* k, int32_t noRef);
// Fills the context's fixed fields for a half-size plane of w x h.
void QZ264E_SetLowresCtx(qz264e::QZ264E_LowresCtx* ctx, const qz264e::KernelFxnTable* k,
                         const qz264e::QZ264E_QuantTables* quant, int32_t width, int32_t height);

#endif  // CODECS_H264_ENCODER_RATECONTROL_QZ264E_LOWRES_H
