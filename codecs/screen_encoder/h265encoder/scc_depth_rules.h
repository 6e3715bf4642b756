// Screen-content depth rules of intra pictures in the fastest quality set:
// before the quadtree search of a CTU, the pre-analysis' block types (text,
// natural, texture, flat) and the CTU's own gradients decide per 8x8, 16x16
// and 32x32 block whether the search keeps it whole or splits it, with one
// rule set for text pictures and one for image pictures; at each node the
// search then asks GetBoundaryCurrentDepthAndSplitFlagScc. Also the rough
// angle class of every 4x4 block that the image rules read.
//
// Threads: the CTU's row thread, on its own CTU context; the source picture
// and the picture's classification are only read.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SCC_DEPTH_RULES_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SCC_DEPTH_RULES_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// Angle classes of a 4x4 block from its quadrant differences.
constexpr int32_t kAngHorizontalOnly = 0;
constexpr int32_t kAngVerticalOnly = 1;
constexpr int32_t kAngDiagonalSame = 2;
constexpr int32_t kAngDiagonalOpposite = 3;
constexpr int32_t kAngFlat = 4;
constexpr int32_t kAngMoreHorizontal = 5;
constexpr int32_t kAngMoreVertical = 6;

// Split verdicts in SccDepthMaps.
constexpr uint8_t kSplitUndecided = 255;

// The class of one 4x4 block from the horizontal and vertical quadrant
// differences of the fast-angle kernel.
int32_t FastGetIntraRoughAng(int32_t hor, int32_t ver);
// angleClass of every 4x4 unit of the CTU's source.
void CalAngIndexFor32x32Block(CtuEncodeContext* ctu);

// The whole rule run of a CTU: the 8x8 gradient verdicts, then the text
// rules (screen-content pictures) or the image rules.
void SelCuDepth(CtuEncodeContext* ctu);
// split8Pre, activity8 and the edge marks (sccNodeFlag of 8x8 nodes).
void CalculateCtuLumaActivityInHorVerDir(CtuEncodeContext* ctu);
// The verdict of one 8x8 from its per-line gradients (each eight values,
// sorted here) and totals; topRow: the block lies on the picture's first
// row (its vertical gradients then cover seven lines).
uint8_t Cu8SplitFromGradients(uint16_t* hor, uint16_t* ver, bool topRow);
// The rule sets on the maps already filled; intraDirCost16 holds the
// texture measure of the CTU's 16x16 blocks in z-order.
void DecideCuTypeForImgFrame(CtuEncodeContext* ctu, const uint16_t* intraDirCost16);
void DecideCuTypeForTextFrame(CtuEncodeContext* ctu, const uint16_t* intraDirCost16);
// The texture measure of the CTU's 16x16 blocks, z-order (0 without one).
void IntraDirCostOfCtu(const CtuEncodeContext* ctu, uint16_t* out16);

// The node decision of a screen-content CTU in the screen-content sets:
// with the rules run (noRdoFlag) the maps decide; otherwise the node keeps
// both choices. Either way the node's type goes into sccTypeMap.
void GetBoundaryCurrentDepthAndSplitFlagScc(CtuEncodeContext* ctu, int32_t depth, int32_t zpos,
                                            bool inside, int32_t* doCurrent, int32_t* splitWanted);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SCC_DEPTH_RULES_H
