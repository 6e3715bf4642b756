// CAVLC macroblock layer (entropy_coding_mode_flag 0): one macroblock per
// call between mb_update and mb_save. Every failure returns
// IQZ264D_ERR_BITSTREAM after one log line; the slice is then abandoned.
#ifndef CODECS_H264_DECODER_MACROBLOCK_CAVLC_MB_H
#define CODECS_H264_DECODER_MACROBLOCK_CAVLC_MB_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

uint32_t cavlc_decode_mb(QZ264D_Decoder* dec);
// Intra macroblock with the I-slice mb_type numbering (0 to 25).
uint32_t decode_intra_mb_cavlc(QZ264D_Decoder* dec, int32_t t);
uint32_t cavlc_get_i4x4_pred_mode(QZ264D_Decoder* dec, BitReader* br);
uint32_t get_p16x16_ref_mvd(QZ264D_Decoder* dec, BitReader* br);
uint32_t get_p16x8_ref_mvd(QZ264D_Decoder* dec, BitReader* br);
uint32_t get_p8x16_ref_mvd(QZ264D_Decoder* dec, BitReader* br);
uint32_t cavlc_get_p8x8_ref_mvd(QZ264D_Decoder* dec, BitReader* br);
uint32_t decode_cbp(QZ264D_Decoder* dec);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_MACROBLOCK_CAVLC_MB_H
