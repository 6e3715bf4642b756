// Quantisation, dequantisation, decimation scores and coefficient search of
// the H.264 encoder: the plain kernels of the QuantFxn group of
// KernelFxnTable and the functions of the process-wide coeff_last table.
//
// Quantisation is a multiply-and-shift with a per-position rounding offset
// (the dead zone); the multipliers and offsets come from the quantiser
// set-up, which keeps every offset at or below 32768 / multiplier so that a
// zero coefficient stays zero. Dequantisation is exactly the standard's
// scaling, because the reconstruction must match a decoder's. All kernels
// work in place and keep no state.
#ifndef CODECS_H264_ENCODER_KERNELS_QZ264E_QUANT_H
#define CODECS_H264_ENCODER_KERNELS_QZ264E_QUANT_H

#include <cstdint>

namespace qz264e {

// Score contribution of a level of magnitude 1 preceded by a zero run of the
// index's length: 4x4 blocks (both names hold the same values) and 8x8.
extern const uint8_t decimate_table4[16];
extern const uint8_t QZ264E_decimate_table4[16];
extern const uint8_t QZ264E_decimate_table8[64];

// level = sign(c) * (((|c| + bias) * mf) >> 16); the result is non-zero when
// any level is.
int32_t QZ264E_Quant4x4(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16]);
int32_t QZ264E_Quant8x8(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]);
// Four consecutive 4x4 blocks; bit k is set when block k has a level.
int32_t QZ264E_Quant4x4x4(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]);
// One multiplier and offset for every value; 1 when any level is non-zero.
int32_t QZ264E_Quant4x4Dc(int16_t dct[16], int32_t mf, int32_t bias);
int32_t QZ264E_Quant2x2Dc(int16_t dct[4], int32_t mf, int32_t bias);

// The standard's scaling with the tables of the quantiser set-up (six rows,
// one per qp % 6, holding LevelScale with the flat weight).
void QZ264E_Dequant4x4(int16_t dct[16], const int32_t dequant_mf[6][16], int32_t qp);
void QZ264E_Dequant8x8(int16_t dct[64], const int32_t dequant_mf[6][64], int32_t qp);
// Intra 16x16 luma DCs after the inverse Hadamard, and chroma DCs after the
// inverse 2x2 transform; both use entry 0 of the row.
void QZ264E_Dequant4x4Dc(int16_t dct[16], const int32_t dequant_mf[6][16], int32_t qp);
void QZ264E_Dequant2x2Dc(int16_t dct[4], const int32_t dequant_mf[6][16], int32_t qp);

// Decimation scores of levels in scan order: 9 as soon as a level's
// magnitude exceeds 1, else the sum of the table entries of the zero runs
// before each level. 15 scores entries 1..15 of a 16-entry block (entry 0 is
// the separately coded DC), 16 entries 0..15, 64 entries 0..63.
int32_t DecimateScore15(const int16_t* levels);
int32_t DecimateScore16(const int16_t* levels);
int32_t DecimateScore64(const int16_t* levels);

// Lowers the chroma DC levels (dct2x2dc order) one step at a time, last
// first, while the decoder's reconstruction stays the same. dequant_mf is the
// chroma DC dequantisation factor shifted by qp / 6. Returns 1 when a non-zero
// level remains, 0 when none does or when the levels already reconstruct to
// zero (they are then left unchanged).
int32_t optimize_chroma_2x2_dc_c(int16_t dct[4], int32_t dequant_mf);

// Index of the last non-zero level, -1 when all are zero.
int32_t QZ264E_coeff_last4(const int16_t* levels);
int32_t QZ264E_coeff_last15(const int16_t* levels);
int32_t QZ264E_coeff_last16(const int16_t* levels);
int32_t QZ264E_coeff_last64(const int16_t* levels);

// Number of non-zero entries among n levels (0 when n <= 0).
int32_t QZ264E_GetNonZeroCount(const int16_t* levels, int32_t n);

// Fills a motion-vector cost table: centre[+k] = centre[-k] =
// trunc(L(k + 1) * lambda + add) for k = 1..8192, in single precision, where
// L(x) approximates 2 * log2(x) by table. centre[0] is the caller's.
void FloatLog2f_c(uint16_t* centre, int32_t lambda, float add);

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_KERNELS_QZ264E_QUANT_H
