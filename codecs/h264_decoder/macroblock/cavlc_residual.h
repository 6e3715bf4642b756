// CAVLC residual of one macroblock: every residual_block_cavlc that the
// coded block pattern and the macroblock type call for, placed in the
// coefficient buffer in transposed scan order, AC and 8x8 coefficients
// dequantised on the fly, the DC transforms run, the neighbour counts and
// the coded-block mask kept.
#ifndef CODECS_H264_DECODER_MACROBLOCK_CAVLC_RESIDUAL_H
#define CODECS_H264_DECODER_MACROBLOCK_CAVLC_RESIDUAL_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// Longest level_prefix taken; a longer run of zeros is a bitstream error.
constexpr int32_t kMaxLevelPrefix = 32;

uint32_t cavlc_residual(QZ264D_Decoder* dec);
// One block: levels[0] is the highest-frequency coefficient; runs as the
// standard's run_before with the last entry the zeros left. nC -1 selects
// the chroma DC tables.
uint32_t residual_block_cavlc(QZ264D_Decoder* dec, int32_t nc, int32_t max_coeff, int32_t* levels,
                              int32_t* runs, int32_t* total_coeff);
// level_prefix; IQZ264D_ERR_BITSTREAM past kMaxLevelPrefix zeros.
uint32_t ce_LevelPrefix(QZ264D_Decoder* dec, BitReader* br, int32_t* level_prefix);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_MACROBLOCK_CAVLC_RESIDUAL_H
