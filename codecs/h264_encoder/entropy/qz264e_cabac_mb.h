// The CABAC macroblock writer: one coded (not skipped) macroblock of a P or
// I slice, from mb_type on, with the standard's binarisations and context
// selections. The encoder's syntax is a subset: P_L0 16x16, 16x8 and 8x16,
// P_8x8 with four 8x8 sub-macroblocks, I_NxN with the 4x4 or 8x8
// transform, I_16x16 and I_PCM, and one reference index per macroblock.
//
// The writer reads the macroblock state, the cache, the per-macroblock
// information of the left and top neighbours, the analysis's partition
// records and the coefficient store of the encoder context (see
// qz264e_mb_cache.h); the per-macroblock write step has already turned
// I_8x8 into I_4x4 with the 8x8 transform flag and coded the skip flag.
#ifndef CODECS_H264_ENCODER_ENTROPY_QZ264E_CABAC_MB_H
#define CODECS_H264_ENCODER_ENTROPY_QZ264E_CABAC_MB_H

#include <cstdint>

#include "codecs/h264_encoder/entropy/qz264e_cabac.h"

struct QZ264ENCODER;

namespace qz264e {

// Context offsets of the residual syntax by ctxBlockCat (Intra 16x16 DC and
// AC, luma 4x4, chroma DC and AC, luma 8x8), and the increments by position.
extern const uint16_t SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[6];
extern const uint16_t LAST_COEFF_FLAG_OFFSET_TABLE[6];
extern const uint16_t COEFF_ABS_LEVEL_M1_OFFSET_TABLE[6];
extern const uint8_t SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE[64];
extern const uint8_t LAST_COEFF_FLAG_OFFSET_8x8_TABLE[64];
extern const uint8_t IDENTITY_TABLE[16];
// The level contexts as an eight-state machine over the levels coded so far.
extern const uint8_t COEFF_ABS_LEVEL1_CTX[8];
extern const uint8_t COEFF_ABS_LEVELGT1_CTX[8];
extern const uint8_t COEFF_ABS_LEVEL_TRANSITION[2][8];

// Block categories (ctxBlockCat).
enum : int32_t {
  CAT_LUMA_DC = 0,
  CAT_LUMA_AC = 1,
  CAT_LUMA_4x4 = 2,
  CAT_CHROMA_DC = 3,
  CAT_CHROMA_AC = 4,
  CAT_LUMA_8x8 = 5,
};

}  // namespace qz264e

// Writes the macroblock into the coder; no result. An I_PCM macroblock ends
// the arithmetic code, copies its samples and restarts the coder after them
// (nothing is written when fewer than 385 bytes remain).
void QZ264E_CabacWriteMB(QZ264ENCODER* enc, qz264e::CabacCoder* cb);

// The pieces of the macroblock, for the writer itself and its tests.
// Intra mb_type bins with the six context indices of the slice type.
void QZ264E_CabacWriteIntraMbType(QZ264ENCODER* enc, qz264e::CabacCoder* cb, const int32_t ctx[6]);
// The four luma bins of coded_block_pattern.
void QZ264E_CabacWriteCbpLuma(QZ264ENCODER* enc, qz264e::CabacCoder* cb);
// mvd_l0 of the partition at motion-vector grid position pos.
void QZ264E_CabacWriteMvd(QZ264ENCODER* enc, qz264e::CabacCoder* cb, int32_t pos);
// One residual block of category cat: block is its number in the non-zero
// grid (qz264e::SCAN), levels its count levels in scan order.
void QZ264E_CabacWriteResidualBlock(QZ264ENCODER* enc, qz264e::CabacCoder* cb, int32_t cat, int32_t block,
                                    const int16_t* levels, int32_t count);
// The chroma DC blocks, then the AC blocks when the chroma pattern is 2.
void QZ264E_CabacWriteChromaResidual(QZ264ENCODER* enc, qz264e::CabacCoder* cb);

#endif  // CODECS_H264_ENCODER_ENTROPY_QZ264E_CABAC_MB_H
