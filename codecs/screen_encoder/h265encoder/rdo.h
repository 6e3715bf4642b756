// The residual-coding cores of the decisions: transform and quantise a
// transform block and rebuild its residual as a decoder would; code the
// luma blocks or the chroma of an intra CU into its reconstruction with the
// squared error.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_RDO_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_RDO_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// resi (N x N, stride N) holds the residual on entry; the quantised levels
// go to levels (dense). Answers the number of non-zero levels; when it is
// not 0, resi holds the reconstructed residual afterwards.
uint32_t TransformAndQuantizeTu(const CuContext* cu, int16_t* resi, int16_t* levels,
                                bool intraBlock, bool intraOffset, int32_t comp, int32_t size);
// Luma block (PU) pu of an intra CU, or (chroma) both chroma blocks.
void IntraRdo(CuContext* cu, int32_t pu, bool chroma);
// The inter and intra-block-copy cores come with the inter decisions.

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_RDO_H
