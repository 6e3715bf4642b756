// CABAC residual of one macroblock (after mb_qp_delta): every
// residual_block_cabac that the coded block pattern and the macroblock
// type call for. Running out of data is not an error here: the engine's
// error flag stops the level loops and the slice ends after the macroblock.
#ifndef CODECS_H264_DECODER_CABAC_CABAC_RESIDUAL_H
#define CODECS_H264_DECODER_CABAC_CABAC_RESIDUAL_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// Always 0. Sets the coded mask, the counts of the cache and the DC
// coded_block_flag bits (6 to 8) of the macroblock's cbp word.
uint32_t cabac_residual(QZ264D_Decoder* dec, uint32_t cbp);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_CABAC_CABAC_RESIDUAL_H
