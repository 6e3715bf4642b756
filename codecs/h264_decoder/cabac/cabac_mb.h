// CABAC macroblock layer (entropy_coding_mode_flag 1): mb_skip_flag,
// mb_type, sub_mb_type, prediction modes, transform size, ref_idx, mvd,
// coded_block_pattern and mb_qp_delta, then the residual and the
// reconstruction.
#ifndef CODECS_H264_DECODER_CABAC_CABAC_MB_H
#define CODECS_H264_DECODER_CABAC_CABAC_MB_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

uint32_t cabac_decode_mb(QZ264D_Decoder* dec);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_CABAC_CABAC_MB_H
