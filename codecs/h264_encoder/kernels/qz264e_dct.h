// Residual transforms and zig-zag scans of the H.264 encoder: the plain
// kernels of the DctFxn and ZigzagFxn groups of KernelFxnTable.
//
// The forward transforms are the encoder's integer approximations (without
// scaling, which the quantiser applies); the inverse transforms are exactly
// the standard's, because the reconstruction must match a decoder's bit for
// bit. Coefficients are signed 16-bit and stored column by column: the
// coefficient of horizontal frequency u and vertical frequency v is element
// 4u + v of a 4x4 block (8u + v of an 8x8 block). Multi-block kernels take
// their 4x4 blocks in 8x8 order (the four blocks of the top-left quadrant,
// then top-right, bottom-left, bottom-right, each quadrant top-left,
// top-right, bottom-left, bottom-right). Pure functions; no state.
#ifndef CODECS_H264_ENCODER_KERNELS_QZ264E_DCT_H
#define CODECS_H264_ENCODER_KERNELS_QZ264E_DCT_H

#include <cstdint>

namespace qz264e {

// The frame zig-zag scans read from the column-by-column store: level k is
// coefficient ZIGZAG_4x4[k] (ZIGZAG_8x8[k]).
extern const uint8_t ZIGZAG_4x4[16];
extern const uint8_t ZIGZAG_8x8[64];

// Residual fenc - fdec, forward 4x4 transform.
void QZ264E_SubDct4x4K4(int16_t dct[16], const uint8_t* fenc, const uint8_t* fdec);
void QZ264E_SubDct8x8K4(int16_t dct[4][16], const uint8_t* fenc, const uint8_t* fdec);
void QZ264E_SubDct16x16K4(int16_t dct[16][16], const uint8_t* fenc, const uint8_t* fdec);
// Residual fenc - fdec, forward 8x8 transform.
void QZ264E_SubDct8x8K8(int16_t dct[64], const uint8_t* fenc, const uint8_t* fdec);
void QZ264E_SubDct16x16K8(int16_t dct[4][64], const uint8_t* fenc, const uint8_t* fdec);

// The standard's inverse 4x4 transform with (x + 32) >> 6, added to fdec and
// clipped to 0..255. The coefficient block is consumed: it is left holding
// the rounded residual in raster order (element 4y + x).
void QZ264E_AddIDct4x4K4(uint8_t* fdec, int16_t dct[16]);
void QZ264E_AddIDct8x8K4(uint8_t* fdec, int16_t dct[4][16]);
void QZ264E_AddIDct16x16K4(uint8_t* fdec, int16_t dct[16][16]);
// The standard's inverse 8x8 transform, added to fdec and clipped. The
// coefficient block is left holding the first (row) pass.
void QZ264E_AddIDct8x8K8(uint8_t* fdec, int16_t dct[64]);
void QZ264E_AddIDct16x16K8(uint8_t* fdec, int16_t dct[4][64]);

// 2x2 Hadamard of the chroma DCs (block order) in place: sum, top minus
// bottom, left minus right, diagonal.
void QZ264E_Dct2x2Dc(int16_t d[4]);
// Forward 4x4 Hadamard of the 16 luma DCs (raster block order in), halved
// with rounding, stored column by column.
void QZ264E_Dct4x4Dc(int16_t d[16]);
// Inverse 4x4 Hadamard (column-by-column in, raster block order out), no
// scaling.
void QZ264E_IDct4x4Dc(int16_t d[16]);
// DC-only reconstruction: (dc + 32) >> 6 added to every sample of each 4x4
// block, clipped. 16x16 takes its DCs in raster block order, 8x8 in block
// order.
void QZ264E_add16x16_idct_dc(uint8_t* fdec, int16_t dc[16]);
void QZ264E_add8x8_idct_dc(uint8_t* fdec, int16_t dc[4]);
// The sums of the four 4x4 residual blocks of an 8x8 area, 2x2 Hadamard.
void QZ264E_sub8x8_dct_dc(int16_t dc[4], const uint8_t* fenc, const uint8_t* fdec);

void QZ264E_ZigzagScan4x4Frame(int16_t level[16], const int16_t dct[16]);
void QZ264E_ZigzagScan4x4AcFrame(int16_t level[15], const int16_t dct[16]);
void QZ264E_ZigzagScan2x2DcFrame(int16_t level[4], const int16_t dc[4]);
void QZ264E_ZigzagScan8x8Frame(int16_t level[64], const int16_t dct[64]);

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_KERNELS_QZ264E_DCT_H
