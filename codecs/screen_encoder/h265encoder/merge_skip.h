// Merge and skip for P pictures: the merge candidate list of a PU built as
// a decoder builds it (spatial A1, B1, B0, A0, B2 with their pruning, the
// collocated candidate, zero candidates), the rounding of candidates that
// refer to the picture being coded (their vectors are whole samples on both
// sides), and which candidates a CU may actually use: a block vector only
// in an intra-block-copy CU and only into the area a wavefront decoder has
// finished, a temporal vector only inside the padded reference.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_MERGE_SKIP_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_MERGE_SKIP_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// Resets a slot to "no motion": reference indices -1, POCs -1, vectors 0.
void InitMergeCand(MvField* cand);
// The merge list of the 2Nx2N CU (maxNumMergeCand entries of the slice);
// answers the count.
int32_t GetMergeCands(const CtuEncodeContext* ctu, const CuContext* cu, MvField* list);
// The list of GetMergeCands, then, for an intra-block-copy CU, the two low
// bits of both components of every candidate that refers to the picture
// being coded cleared.
int32_t BuildMergeCandList(const CtuEncodeContext* ctu, const CuContext* cu, bool ibcCu,
                           MvField* list);
void RoundMergeIBCMvCand(const CtuEncodeContext* ctu, MvField* list, int32_t count);
// Whether the integer block vector (bx, by) of the w x h block at picture
// position (x, y) points into the area already reconstructed, without
// overlapping the block, with a chroma interpolation margin for odd
// components, and within the rows a wavefront decoder has finished.
bool IsIBCMvValid(const CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t w, int32_t h,
                  int32_t bx, int32_t by, int32_t cuZIdx);
// Whether candidate i of the list may be used by the CU.
bool IsCandValid(const CtuEncodeContext* ctu, const CuContext* cu, bool ibcCu,
                 const MvField* list, int32_t i);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_MERGE_SKIP_H
