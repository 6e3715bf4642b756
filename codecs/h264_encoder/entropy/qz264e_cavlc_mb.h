// The CAVLC macroblock writer: one coded macroblock of a P or I slice, from
// mb_type on, with Exp-Golomb codes and the standard's CAVLC residual
// coding, appended to the slice's bit writer. The syntax values are those of
// the CABAC writer (P_L0 16x16, 16x8, 8x16, P_8x8 with 8x8 sub-macroblocks,
// I_NxN, I_16x16, I_PCM, one reference index per macroblock); the slice
// loop writes the skip runs, the slice header and the trailing bits.
#ifndef CODECS_H264_ENCODER_ENTROPY_QZ264E_CAVLC_MB_H
#define CODECS_H264_ENCODER_ENTROPY_QZ264E_CAVLC_MB_H

#include <cstdint>

#include "codecs/h264_encoder/entropy/qz264e_bitwriter.h"
#include "codecs/h264_encoder/entropy/qz264e_mb_cache.h"

struct QZ264ENCODER;

namespace qz264e {

struct VlcCode {
  uint16_t value;
  uint8_t length;
};

// coeff_token by nC class (0-1, 2-3, 4-7, 8 and above, chroma DC), indexed
// 4 * TotalCoeff + TrailingOnes.
extern const VlcCode COEFF_TOKEN_TABLE[5][68];
// level_prefix n: n zeros and a one.
extern const VlcCode LEVEL_PREFIX_TABLE[32];
// total_zeros of 4x4 blocks by TotalCoeff - 1, and of chroma DC blocks.
extern const VlcCode TOTAL_ZEROS_TABLE[15][16];
extern const VlcCode TOTAL_ZEROS_DC_TABLE[3][4];
// run_before by min(zerosLeft, 7) - 1.
extern const VlcCode RUN_BEFORE_TABLE[7][15];
// coded_block_pattern (luma | chroma << 4) to its Exp-Golomb codeNum.
extern const uint8_t INTRA4x4_CBP_TO_GOLOMB_TABLE[48];
extern const uint8_t INTER_CBP_TO_GOLOMB_TABLE[48];
// nC 0..16 to its coeff_token class.
extern const uint8_t NC_CLASS_TABLE[17];

// Block numbers of QZ264E_CavlcWriteResidualBlock besides 0..23.
enum : int32_t {
  CAVLC_BLOCK_CHROMA_DC = -1,
  CAVLC_BLOCK_LUMA_DC = -2,
};

}  // namespace qz264e

// Writes the macroblock; no result. Codes that would come within 4 bytes of
// the buffer's end are dropped (the slice loop keeps slices well inside it).
void QZ264E_CavlcWriteMb(QZ264ENCODER* enc, qz264e::QZ264E_BitWriter* bs);

// The luma blocks by coded block pattern (8x8-transform blocks are first
// split into their four interleaved 4x4 blocks, overwriting the 4x4 stores
// and counts).
void QZ264E_CavlcWriteLumaResidual(QZ264ENCODER* enc, qz264e::QZ264E_BitWriter* bs);
// Chroma DC, then chroma AC when the chroma pattern is 2.
void QZ264E_CavlcWriteChromaResidual(QZ264ENCODER* enc, qz264e::QZ264E_BitWriter* bs);
// One block: block is CAVLC_BLOCK_CHROMA_DC, CAVLC_BLOCK_LUMA_DC or the
// block number (0-15 luma, 16-23 chroma AC); count the levels (4, 15, 16).
// The neighbours' counts come from the cache's non-zero grid.
void QZ264E_CavlcWriteResidualBlock(const qz264e::MbCodingCache* cache, qz264e::QZ264E_BitWriter* bs,
                                    int32_t block, const int16_t* levels, int32_t count);

#endif  // CODECS_H264_ENCODER_ENTROPY_QZ264E_CAVLC_MB_H
