// In-loop filter kernels of the H.265 decoder for 8-bit samples: the
// deblocking of one 8-line edge unit (two segments of 4 lines) for luma and
// chroma, vertical and horizontal, the motion comparison of the boundary
// strength, and the sample adaptive offset of one CTU block (band and edge
// classes).
#ifndef CODECS_H265_DECODER_KERNELS_QZ265D_LOOP_FILTER_KERNELS_H
#define CODECS_H265_DECODER_KERNELS_QZ265D_LOOP_FILTER_KERNELS_H

#include <cstdint>

#include "codecs/h265_decoder/qz265d_motion.h"

// q0 addresses the Q-side sample next to the edge on the first line;
// segment k (lines 4k..4k+3) uses beta[k], tc[k], noP[k], noQ[k]; a nonzero
// no-flag keeps that side's samples unchanged.
typedef void (*DeblockLumaFxn)(uint8_t* q0, int32_t stride, const int32_t* beta, const int32_t* tc,
                               const int32_t* noP, const int32_t* noQ);
typedef void (*DeblockChromaFxn)(uint8_t* q0, int32_t stride, const int32_t* tc, const int32_t* noP,
                                 const int32_t* noQ);
// 1 when the motion of the two sides differs enough to filter.
typedef int32_t (*MvBoundaryStrengthFxn)(const PuMotion* q, const PuMotion* p);

// Per-CTU SAO parameters, 24 bytes per CTU (cIdx 0 luma, 1 Cb, 2 Cr).
struct SaoParams {
  // 0 not applied, 1 band, 2 edge; 3 and 4 once band or edge offset has
  // been applied (the CTU's deblocked samples are then in the copy planes).
  uint8_t SaoTypeIdx[3];
  uint8_t SaoEoClass[3];  // 0 horizontal, 1 vertical, 2 135 degrees, 3 45 degrees
  uint8_t SaoBandPosition[3];
  int8_t SaoOffsetVal[3][5];  // entry 0 is 0
};
static_assert(sizeof(SaoParams) == 24, "24 bytes per CTU");

enum {
  kQz265dSaoNotApplied = 0,
  kQz265dSaoBand = 1,
  kQz265dSaoEdge = 2,
  kQz265dSaoBandDone = 3,
  kQz265dSaoEdgeDone = 4
};

// Picture-edge flags of a SAO block.
enum { kQz265dSaoLeftEdge = 1, kQz265dSaoTopEdge = 2, kQz265dSaoRightEdge = 4, kQz265dSaoBottomEdge = 8 };

// Band offset in place.
typedef void (*SaoBandFxn)(uint8_t* plane, int32_t stride, const SaoParams* params, int32_t width, int32_t height,
                           int32_t cIdx);
// Edge offset: classifies the deblocked samples of src (a ring of one
// sample around the block readable) and writes dst. Samples whose class
// would look outside the picture (edge flags) are copied unchanged.
typedef void (*SaoEdgeFxn)(uint8_t* dst, const uint8_t* src, int32_t stride, const SaoParams* params,
                           int32_t edgeFlags, int32_t width, int32_t height, int32_t cIdx);

// Plain kernels.
void DeblockingFilterLumaVer(uint8_t* q0, int32_t stride, const int32_t* beta, const int32_t* tc, const int32_t* noP,
                             const int32_t* noQ);
void DeblockingFilterLumaHor(uint8_t* q0, int32_t stride, const int32_t* beta, const int32_t* tc, const int32_t* noP,
                             const int32_t* noQ);
void DeblockingFilterChromaVer(uint8_t* q0, int32_t stride, const int32_t* tc, const int32_t* noP,
                               const int32_t* noQ);
void DeblockingFilterChromaHor(uint8_t* q0, int32_t stride, const int32_t* tc, const int32_t* noP,
                               const int32_t* noQ);
int32_t MotionBoundaryStrength(const PuMotion* q, const PuMotion* p);
void SaoBandOffset(uint8_t* plane, int32_t stride, const SaoParams* params, int32_t width, int32_t height,
                   int32_t cIdx);
void SaoEdgeOffset(uint8_t* dst, const uint8_t* src, int32_t stride, const SaoParams* params, int32_t edgeFlags,
                   int32_t width, int32_t height, int32_t cIdx);

// NEON kernels. The deblocking ones give the plain kernels' samples for
// every input, the protection flags and per-segment beta included.
void DeblockingFilterLumaVerNeon(uint8_t* q0, int32_t stride, const int32_t* beta, const int32_t* tc,
                                 const int32_t* noP, const int32_t* noQ);
void DeblockingFilterLumaHorNeon(uint8_t* q0, int32_t stride, const int32_t* beta, const int32_t* tc,
                                 const int32_t* noP, const int32_t* noQ);
void DeblockingFilterChromaVerNeon(uint8_t* q0, int32_t stride, const int32_t* tc, const int32_t* noP,
                                   const int32_t* noQ);
void DeblockingFilterChromaHorNeon(uint8_t* q0, int32_t stride, const int32_t* tc, const int32_t* noP,
                                   const int32_t* noQ);
void SaoBandOffsetNeon(uint8_t* plane, int32_t stride, const SaoParams* params, int32_t width, int32_t height,
                       int32_t cIdx);
void SaoEdgeOffsetNeon(uint8_t* dst, const uint8_t* src, int32_t stride, const SaoParams* params, int32_t edgeFlags,
                       int32_t width, int32_t height, int32_t cIdx);

#endif  // CODECS_H265_DECODER_KERNELS_QZ265D_LOOP_FILTER_KERNELS_H
