// The inter decisions of one CU of a P picture at one depth: the merge
// candidates rated by their prediction error plus their index, the skip
// candidate priced by its squared error and its bits, the AMVP predictor
// and the motion search (skipped when merge is already within a few
// lambdas), then the residual of the better of search and merge coded and
// priced against skip. The winner competes with the intra candidates of the
// same depth through the CTU's best-of-depth record.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_INTER_DECISION_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_INTER_DECISION_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// Runs the inter candidates of the 2Nx2N CU at (depth, zpos) of a P
// picture; answers 1 when the CU ended as an exact or fast skip, so that splitting
// it further cannot pay.
int32_t DoInterCurrentDepth(CtuEncodeContext* ctu, int32_t depth, int32_t zpos);

// Whether the skip prediction now in the CTU's scratch leaves a residual
// below the fast-skip thresholds of the CU's QP and depth, in every plane.
// scale widens the thresholds (1.3 outside the lowest temporal layer, and
// for a still candidate between two intra neighbours in a picture with few
// intra blocks; 1.0 otherwise).
bool PassesFastSkip(CtuEncodeContext* ctu, CuContext* cu, int32_t depth, float scale);
// The residual of a merge candidate's prediction per plane: energy without
// its mean (ac) and squared error (sse).
struct SkipResidual {
  uint32_t acY, sseY, acU, sseU, acV, sseV;
};
// After a failed fast skip of a CU of depth 1 to 3: whether the residual is
// small enough under relaxed thresholds (three times the luma ones, half the
// chroma ones; or chroma alone with little luma energy in 64x64 and 32x32
// CUs) that no intra mode needs to be tried for the CU.
bool SkipIntraVerdict(const SkipResidual& r, int32_t depth, uint32_t acThY, uint32_t dcY, uint32_t dcUV,
                      uint32_t acThUV);
// The threshold scale of the fast skip for the CU and its merge candidate's
// list-0 vector.
float FastSkipScale(const CtuEncodeContext* ctu, const CuContext* cu, int32_t candMv);

// Early motion-search skip: the merge cost is within T[depth] x 7.5
// square-root lambdas.
bool MergeGoodEnoughToSkipMe(uint32_t mergeCost, uint32_t sqrtLambda, int32_t depth);

// An 8x8 CU of a P picture whose left and above neighbours are both not
// inter (intra, palette, or outside the picture) goes straight to the intra
// trial, without merge, skip or motion search.
bool Depth3IntraShortcut(const CtuEncodeContext* ctu, int32_t zpos);

// Adds the CTU's coded 64x64 inter CUs with a residual to the encoder's
// statistics.
void CountInterCus(const CtuEncodeContext* ctu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_INTER_DECISION_H
