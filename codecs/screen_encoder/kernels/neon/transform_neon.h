// NEON kernels of the screen encoder's residual arithmetic: the forward and
// inverse core transforms (DCT 4x4 to 32x32, the 4x4 DST of intra luma) and
// the flat and per-coefficient quantisers with their inverses. Each takes
// the arguments of its table slot and gives exactly the plain kernel's
// result; written with NEON intrinsics over support/simd/neon.h, they build
// and are checked on every processor (through SIMDe's emulation off ARM).
//
// The vector paths cover what the encoder passes (8-bit samples; scales,
// offsets and shifts in the ranges its quantisation step produces) and
// are exact there for every 16-bit input; outside those ranges, where
// 32-bit lanes would not hold the plain kernel's arithmetic, a kernel hands
// the call to the plain kernel of its slot.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_NEON_TRANSFORM_NEON_H
#define CODECS_SCREEN_ENCODER_KERNELS_NEON_TRANSFORM_NEON_H

#include <cstdint>

namespace qze {

// Source and destination may be the same block (the encoder transforms in
// place); strides count elements and are honoured.
void TrDct4x4Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                  int32_t bitDepth);
void TrDct8x8Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                  int32_t bitDepth);
void TrDct16x16Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                    int32_t bitDepth);
void TrDct32x32Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                    int32_t bitDepth);
void TrDst4x4Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                  int32_t bitDepth);
void InvTrDct4x4Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                     int32_t bitDepth);
void InvTrDct8x8Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                     int32_t bitDepth);
void InvTrDct16x16Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                       int32_t bitDepth);
void InvTrDct32x32Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                       int32_t bitDepth);
void InvTrDst4x4Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                     int32_t bitDepth);

// Levels (and remainders, and the scaling-list dequantiser's coefficients)
// are written contiguously, size elements a row; the non-zero count is
// added to *nonZero.
void QuantizeNeon(const int16_t* coef, int32_t coefStride, int16_t* level, int32_t scale,
                  int32_t offset, int32_t shift, uint32_t* nonZero, int32_t size);
void QuantizeScalingNeon(const int16_t* coef, int32_t coefStride, int16_t* level,
                         int32_t* remainder, const int16_t* scales, int32_t offset, int32_t shift,
                         uint32_t* nonZero, int32_t size);
void InvQuantizeNeon(const int16_t* level, int32_t levelStride, int16_t* coef, int32_t scale,
                     int32_t shift, int32_t size);
void InvQuantizeScalingNeon(const int16_t* level, int32_t levelStride, int16_t* coef,
                            const int16_t* scales, int32_t shift, int32_t size);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_NEON_TRANSFORM_NEON_H
