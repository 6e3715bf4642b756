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
bool PassesFastSkip(CtuEncodeContext* ctu, CuContext* cu, int32_t depth);

// Early motion-search skip: the merge cost is within T[depth] x 7.5
// square-root lambdas.
bool MergeGoodEnoughToSkipMe(uint32_t mergeCost, uint32_t sqrtLambda, int32_t depth);

// Adds the CTU's coded 64x64 inter CUs with a residual to the encoder's
// statistics.
void CountInterCus(const CtuEncodeContext* ctu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_INTER_DECISION_H
