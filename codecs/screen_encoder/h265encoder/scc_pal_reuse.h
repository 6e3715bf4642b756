// Palette CUs inside a palette CU: when the search has just derived the
// palette of a 32x32 (or 16x16) CU, the 16x16 and 8x8 CUs inside it try
// palette mode on a window of that CU's index map instead of clustering
// their own colours again; the window keeps the colours it uses, in order of
// first appearance, and the scan direction of the enclosing CU.
//
// The palette trial of a node also ends the node's search when it finds a
// cheap palette CU: few syntax bits and a small distortion leave nothing for
// the other modes or a split to win.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SCC_PAL_REUSE_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SCC_PAL_REUSE_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// Where a CU's map may come from: the last 16x16 or the last 32x32 palette
// CU (the index into CtuEncodeContext::lastPalSize).
constexpr int32_t kPalReuseNone = -1;
constexpr int32_t kPalReuseFrom32x32 = 1;
constexpr int32_t kPalReuseFrom16x16 = 2;

// A palette CU whose syntax takes fewer bits than palExitCount[depth] and
// whose distortion is below palExitDist[depth] ends the node's search.
extern const uint16_t kPalExitCount[4];
extern const uint32_t kPalExitDist[4];

// Forgets the palette CUs of the previous 32x32 node.
void ResetPalReuseMemory(CtuEncodeContext* ctu);

// Records a CU whose palette was just derived as the last of its depth.
void RecordLastPalCu(CtuEncodeContext* ctu, CuContext* cu);

// Answers the source a CU of depth 2 or 3 may take its map from
// (kPalReuseFrom16x16 or kPalReuseFrom32x32), or kPalReuseNone. A source
// qualifies only when its evaluation completed, its palette is not empty
// and the CU lies inside it.
int32_t JudgeLastCuPltAvail(const CtuEncodeContext* ctu, const CuContext* cu);

// Takes the CU's palette and map from the source named by srcIdx (as
// answered by JudgeLastCuPltAvail). Answers 0, or -1 when the source is gone
// or its window holds escapes only (the CU then derives its own palette).
int32_t MapPalIndexPerPixelFromLastCuOrCu32(CtuEncodeContext* ctu, CuContext* cu, int32_t srcIdx);

// Copies the n x n window at (offX, offY) of the source's map (in the
// source's map order, so transposed when the source is) into the CU's map
// and renumbers the indices in order of first appearance, taking their
// colours from the source's palette; escapes stay escapes. Sets the CU's
// palette size and scan direction. Answers the palette size.
int32_t DoMapPalIndexPerPixelFromLastCuOrCu32(CuContext* cu, const CuContext* src, int32_t offX, int32_t offY);

// 1 when `best`, the best CU of a node of `depth`, is a palette CU cheap
// enough to end the node's search.
int32_t PalExitReached(const CuContext* best, int32_t depth);

// The palette trial of a node: the CU of (depth, zpos) in palette mode,
// then 1 when the depth's best CU is a palette CU cheap enough to end the
// node's search, else 0.
int32_t CallDoPaletteMode(CtuEncodeContext* ctu, int32_t depth, int32_t zpos);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SCC_PAL_REUSE_H
