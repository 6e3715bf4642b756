// Block copy and palette CUs in P pictures of the screen-content sets: which
// tools a P picture tries, the trial of a quadtree node, and the counts of
// such CUs actually coded.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SCC_IBC_INTER_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SCC_IBC_INTER_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

constexpr uint8_t kSccInterIbc = 1;
constexpr uint8_t kSccInterPalette = 2;

// The tools (kSccInterIbc, kSccInterPalette) the CUs of a P picture try; 0
// for intra pictures, whose own path tries both.
uint8_t SccInterToolsOfPicture(const FrameEncCtx* frame);

// The block-copy and palette trials of a P-picture node, after its inter
// modes: each becomes the node's best CU when it is cheaper. 1 when the
// node's search must end here (a cheap palette CU), else intra and the
// split follow.
int32_t DoCurrentDepthOfSccInter(CtuEncodeContext* ctu, int32_t depth, int32_t zpos);

// Adds the CTU's coded block-copy and palette CUs of a P picture, and its
// merged or skipped block-copy CUs of any picture, to the encoder's counters.
void CountSccInterCus(const CtuEncodeContext* ctu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SCC_IBC_INTER_H
