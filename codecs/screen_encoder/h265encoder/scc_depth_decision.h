// Depth pruning of the CU quadtree search by content: at each node the
// search asks whether to try the node's own depth (doCurrent) and whether
// to try its split (splitWanted). In intra pictures of natural content (and
// in every intra picture of quality set 2) a linear SVM on the node's
// gradient statistics (PreAnalyseCtu) decides; in inter pictures the node
// keeps both and only records its screen-content type. Also the signed
// Exp-Golomb lengths the motion search charges for vector differences.
//
// Threads: runs on the CTU's row thread, on its own CTU context.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SCC_DEPTH_DECISION_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SCC_DEPTH_DECISION_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// The decision at a quadtree node (depth 0 = 64x64 .. 3 = 8x8, zpos its
// first 4x4 unit in z-order, inside: the node's last unit lies inside the
// picture). doCurrent and splitWanted start at 1; doCurrent is cleared
// for a node not inside the picture.
void GetBoundaryCurrentDepthAndSplitFlag(CtuEncodeContext* ctu, int32_t depth, int32_t zpos,
                                         bool inside, int32_t* doCurrent, int32_t* splitWanted);
// The SVM pre-selection of a node at depth 1, 2 or 3.
void PreSelDepthBySVM(CtuEncodeContext* ctu, int32_t depth, int32_t zpos, int32_t* doCurrent,
                      int32_t* splitWanted);
// The SVM score of a node (exposed for tests).
int64_t SvmDepthScore(const CtuEncodeContext* ctu, int32_t depth, int32_t zpos);
// The screen-content type of a node in an inter picture, into sccTypeMap.
void ZorderCuSccTypeFromCuIndex(CtuEncodeContext* ctu, int32_t depth, int32_t zpos, int32_t index);

// Length of the Exp-Golomb code of v: signed (se(v)) with flag 0, else one
// bit per halving. GetComponentBits answers from a table for flag 0 and
// -4096 <= v <= 4095.
uint32_t CalcBits(int32_t v, int32_t flag);
uint32_t GetComponentBits(int32_t v, int32_t flag);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SCC_DEPTH_DECISION_H
