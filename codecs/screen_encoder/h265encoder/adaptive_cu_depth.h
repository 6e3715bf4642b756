// Adaptive CU depth of inter pictures: before the CU decision of a CTU, how
// well the CTU is predicted by its best merge vector (at 64x64 and in 8x8
// pieces) decides, per 4x4 unit, the smallest and largest CU depth the
// decision tries (ctu->minDepth, ctu->maxDepth) and whether it starts once
// at depth 0 or on each 32x32 quadrant (ctu->wholeCtuAtDepth0). A CTU
// already well predicted at 64x64 is coded in one piece.
//
// The caller (the inter CU decision) supplies the CTU's merge candidates
// of its 64x64 2Nx2N CU. Threads: the CTU's row thread; the reference
// pictures and the source are only read.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_ADAPTIVE_CU_DEPTH_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_ADAPTIVE_CU_DEPTH_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// The SADs of one decision.
struct AdaptDepthSads {
  int32_t sad8[64];   // 8x8 blocks at the best merge vector, z-order
  int32_t sad16[16];  // sums of four consecutive sad8
  int32_t sad32[4];   // sums of four consecutive sad16 (the quadrants)
  int32_t sad64;
  int32_t estimate8;  // sum over the 16x16 blocks of 4 x their best 8x8 SAD
};

// The whole decision from the merge candidates (count may be 0: the CTU
// keeps the full depth range and starts at depth 0).
void AdapthDepthDecide(CtuEncodeContext* ctu, const MvField* mergeCands, int32_t count);

// Best merge vector (list 0, integer samples, clamped so the 64x64 block
// stays inside the picture) by 64x64 SAD, then the 8x8 SADs at it. False
// when no candidate could be measured.
bool InitAdapthDepthCost(CtuEncodeContext* ctu, const MvField* mergeCands, int32_t count,
                         AdaptDepthSads* sads);
// Sums and the static test: -1 when the CTU is static (maps and flag set),
// else 0. pictureQ: the picture's fourth-root lambda (16.16); screenContent
// selects the stricter static threshold.
int32_t CalcCuCostInCtu(CtuEncodeContext* ctu, AdaptDepthSads* sads, uint32_t pictureQ,
                        bool screenContent);
// The rules; S is the CTU's square-root lambda (16.16).
void SelectDepth0ToDepth2(CtuEncodeContext* ctu, const AdaptDepthSads& sads, int32_t t1, uint32_t s);
void SelectDepth1ToDepth2(CtuEncodeContext* ctu, const int32_t* min16, const AdaptDepthSads& sads,
                          int32_t t1, uint32_t s);
void SelectDepth1ToDepth3(CtuEncodeContext* ctu, const AdaptDepthSads& sads, int32_t quadrant,
                          int32_t t2, uint32_t s);

// The horizontal and vertical activity of an 8x8 CU's source luma, for the
// block-copy searches. Records, per 4x4 unit of the CU, the vertical
// activity of its upper and lower four rows (8x4 PUs), the horizontal
// activity of the same halves (read by the 4x8 PUs) and the CU's whole
// activity, the smaller of its total vertical and horizontal activity,
// which it also answers (0: no change in one of the two directions).
int32_t CalcMiniHVLumaActivity(CtuEncodeContext* ctu, const CuContext* cu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_ADAPTIVE_CU_DEPTH_H
