// Residual kernels of the H.265 decoder: dequantisation of a transform
// block's levels (flat or with scaling-list factors), the inverse DST and
// DCTs with the reconstruction into the picture, the transform-skip residual
// and the copy of PCM samples. All work on 8-bit samples; coefficient blocks
// are N x N signed 16-bit values in raster order with stride N.
//
// Every kernel is a pure function of its arguments and constant tables; the
// coefficient block is the kernels' scratch (its contents are undefined
// after a reconstruction). Strides are in bytes of the destination plane.
#ifndef CODECS_H265_DECODER_KERNELS_QZ265D_TRANSFORM_KERNELS_H
#define CODECS_H265_DECODER_KERNELS_QZ265D_TRANSFORM_KERNELS_H

#include <cstdint>

#include "codecs/h265_decoder/qz265d_constants.h"

// Scales the first `count` levels (raster order) with per-position factors
// ScalingFactor * levelScale[qP % 6] and 2^(qP / 6) (`per`).
typedef void (*DequantScalingListKernel)(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs);
// Scales the first `count` levels with levelScale[qP % 6] << (qP / 6).
typedef void (*DequantFlatKernel)(int32_t count, int32_t scale, int16_t* coeffs);
// Inverse transform of the block and addition to the prediction in place.
typedef void (*ItransReconKernel)(int32_t stride, int16_t* coeffs, uint8_t* dst);
// Transform-skip residual of an N x N block added to the prediction; the
// fourth argument is not read.
typedef void (*TransformSkipReconFxn)(int32_t stride, int16_t* coeffs, uint8_t* dst, int32_t unused, int32_t n);
// Copies a block of PCM samples (16-bit, stride = block width) into a plane.
typedef void (*PcmCopyFxn)(int32_t stride, const int16_t* src, uint8_t* dst);

enum {
  kQz265dItransDst4 = 0,
  kQz265dItransDct4 = 1,
  kQz265dItransDct8 = 2,
  kQz265dItransDct16 = 3,
  kQz265dItransDct32 = 4,
  kQz265dItransCount = 5
};

// The 32x32 inverse DCT matrix (row k is basis function k); the N-point
// matrix is rows k * 32 / N, columns 0..N-1.
extern const int8_t (&kQz265dDctMatrix)[32][32];
extern const int8_t kQz265dDstMatrix[4][4];

// Plain kernels.
void DequantScalingList4x4(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs);
void DequantScalingList8x8(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs);
void DequantScalingList16x16(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs);
void DequantScalingList32x32(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs);
void DequantFlat4x4(int32_t count, int32_t scale, int16_t* coeffs);
void DequantFlat8x8(int32_t count, int32_t scale, int16_t* coeffs);
void DequantFlat16x16(int32_t count, int32_t scale, int16_t* coeffs);
void DequantFlat32x32(int32_t count, int32_t scale, int16_t* coeffs);
void ItransReconDst4x4(int32_t stride, int16_t* coeffs, uint8_t* dst);
void ItransRecon4x4(int32_t stride, int16_t* coeffs, uint8_t* dst);
void ItransRecon8x8(int32_t stride, int16_t* coeffs, uint8_t* dst);
void ItransRecon16x16(int32_t stride, int16_t* coeffs, uint8_t* dst);
void ItransRecon32x32(int32_t stride, int16_t* coeffs, uint8_t* dst);
void TransformSkipRecon(int32_t stride, int16_t* coeffs, uint8_t* dst, int32_t unused, int32_t n);
void PcmCopy4x4(int32_t stride, const int16_t* src, uint8_t* dst);
void PcmCopy8x8(int32_t stride, const int16_t* src, uint8_t* dst);
void PcmCopy16x16(int32_t stride, const int16_t* src, uint8_t* dst);
void PcmCopy32x32(int32_t stride, const int16_t* src, uint8_t* dst);

// NEON kernels (support/simd/neon.h): identical results.
void DequantScalingList4x4Neon(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs);
void DequantScalingList8x8Neon(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs);
void DequantScalingList16x16Neon(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs);
void DequantScalingList32x32Neon(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs);
void DequantFlat4x4Neon(int32_t count, int32_t scale, int16_t* coeffs);
void DequantFlat8x8Neon(int32_t count, int32_t scale, int16_t* coeffs);
void DequantFlat16x16Neon(int32_t count, int32_t scale, int16_t* coeffs);
void DequantFlat32x32Neon(int32_t count, int32_t scale, int16_t* coeffs);
void ItransReconDst4x4Neon(int32_t stride, int16_t* coeffs, uint8_t* dst);
void ItransRecon4x4Neon(int32_t stride, int16_t* coeffs, uint8_t* dst);
void ItransRecon8x8Neon(int32_t stride, int16_t* coeffs, uint8_t* dst);
void ItransRecon16x16Neon(int32_t stride, int16_t* coeffs, uint8_t* dst);
void ItransRecon32x32Neon(int32_t stride, int16_t* coeffs, uint8_t* dst);
void TransformSkipReconNeon(int32_t stride, int16_t* coeffs, uint8_t* dst, int32_t unused, int32_t n);
void PcmCopy4x4Neon(int32_t stride, const int16_t* src, uint8_t* dst);
void PcmCopy8x8Neon(int32_t stride, const int16_t* src, uint8_t* dst);
void PcmCopy16x16Neon(int32_t stride, const int16_t* src, uint8_t* dst);
void PcmCopy32x32Neon(int32_t stride, const int16_t* src, uint8_t* dst);

#endif  // CODECS_H265_DECODER_KERNELS_QZ265D_TRANSFORM_KERNELS_H
