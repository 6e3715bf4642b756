// Seams of the screen-content encoder that wait for the screen-content tools:
// the screen-content depth rules of intra pictures.
// Each answers here with the behaviour the rest of the encoder can rely on
// until its stage lands (see screen_encoder_pending.cc for what each does
// meanwhile).
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/system/qze_encoder.h"

namespace qze {

// Screen-content depth rules of intra pictures (angle classes, block-type
// split verdicts): every node keeps its depth and its split.
void CalAngIndexFor32x32Block(CtuEncodeContext* ctu);
void SelCuDepth(CtuEncodeContext* ctu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H
