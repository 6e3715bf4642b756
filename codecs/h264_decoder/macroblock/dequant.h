// Dequantisation tables: the eight scaling matrices in force for a slice
// (from the active SPS and PPS, with the standard's fall-back rules) turned
// into per-QP tables, so that reconstruction scales each coefficient with
// one load and one multiplication: (level x entry + 32) >> 6.
//
// 4x4 entries are weight x normAdjust4x4 << (QP/6 + 2); 8x8 entries are
// weight x normAdjust8x8 << (QP/6). Lists: 0-2 intra Y, Cb, Cr; 3-5 inter
// Y, Cb, Cr (4x4); 6 intra Y, 7 inter Y (8x8). Positions in column order.
#ifndef CODECS_H264_DECODER_MACROBLOCK_DEQUANT_H
#define CODECS_H264_DECODER_MACROBLOCK_DEQUANT_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// Flat weights (16) for every list and every table built.
void init_dequant_tables(QZ264D_Decoder* dec);
// Derives the lists of the active SPS and PPS and rebuilds the tables that
// changed.
void assign_quant_params(QZ264D_Decoder* dec);
// Builds the six 4x4 tables from the decoder's weights.
void CalculateQuant4x4Param(DequantTables* dq);

// The row of list `list` at `qp` (16 entries for lists 0-5, 64 for 6-7).
inline const uint32_t* dequant_row(const DequantTables* dq, int32_t list, int32_t qp) {
  return dq->rows[list] + qp * (list < 6 ? 16 : 64);
}

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_MACROBLOCK_DEQUANT_H
