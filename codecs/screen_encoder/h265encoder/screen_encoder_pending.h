// Seams of the screen-content encoder that wait for later stages. None is
// a function any more; what still does not run is listed in
// screen_encoder_pending.cc.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/system/qze_encoder.h"

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SCREEN_ENCODER_PENDING_H
