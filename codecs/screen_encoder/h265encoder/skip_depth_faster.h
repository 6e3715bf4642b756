// Depth pruning of the inter CU search below 16x16: a 16x16 CU whose best
// cost is already below a QP-indexed threshold is not split into 8x8 CUs
// (at QP 11 to 19 the threshold comes from a column chosen by the temporal
// layer count), and the costs of the 32x32 and 16x16 current-depth
// decisions are kept per CTU for the adaptive-depth statistics.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SKIP_DEPTH_FASTER_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SKIP_DEPTH_FASTER_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// The 16x16 threshold at picture height picHeight, CU QP qp, temporal layer
// count layers (0 without hierarchy), for a reference picture or not.
float Depth2SkipThreshold(const ToolSwitches& tools, int32_t picHeight, int32_t qp, uint32_t layers,
                          bool reference);

// Clears *split when the 16x16 CU at zpos (its best candidate already in
// bestCu[2]) is cheap enough to stay whole. No change when not enabled, when
// the CU is not wholly inside the picture or has no candidate.
void SkipDepthFaster(CtuEncodeContext* ctu, int32_t zpos, bool enable, bool outside, bool* split);

// Every entry "no cost" at the start of a CTU.
void ResetAdaptDepthCosts(CtuEncodeContext* ctu);
// Records the best current-depth cost of the 32x32 (depth 1) or 16x16
// (depth 2) CU at zpos for the adaptive-depth statistics, or "no cost" when
// the CU ended as a skip (impossible).
void SetAdaptDepthCost(CtuEncodeContext* ctu, int32_t depth, int32_t zpos, bool impossible);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SKIP_DEPTH_FASTER_H
