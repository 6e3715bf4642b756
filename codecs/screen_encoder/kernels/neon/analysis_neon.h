// NEON analysis kernels of the screen-content encoder: the Hadamard SATD,
// the CTU gradient planes, the non-zero count of a coefficient block, the
// mean absolute deviation of a 16x16 block, the chroma skin test, the stable
// descending sorts of the block classification, the 2:1 down-sampling of
// the pre-analysis picture and the row and column gradient sums of 8x8
// blocks.
//
// Each kernel has the signature of its dispatch slot (pixel_kernel.h) and
// gives, bit for bit, the plain kernel's result; each reads and writes only
// what the plain kernel reads and writes (the gradient sums add to their
// entries as the plain kernels do).
#ifndef CODECS_SCREEN_ENCODER_KERNELS_NEON_ANALYSIS_NEON_H
#define CODECS_SCREEN_ENCODER_KERNELS_NEON_ANALYSIS_NEON_H

#include <cstdint>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

// 4x4 Hadamard tiles when the width or the height is below 5, else 8x8.
uint32_t CalSatdNeon(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                     int32_t width, int32_t height);
void CalcCtuSobelGradientNeon(SobelGradientArgs* args);
// Non-zero values among size x size contiguous coefficients.
uint32_t StatNonZeroNeon(const int16_t* block, int32_t size);
uint32_t GetCuMADI_neon(const uint8_t* block, int32_t stride);
uint32_t SkinDetection_neon(const uint8_t* first, int32_t stride, const uint8_t* second,
                            uint32_t* count);

// Stable sorts in descending order of 8-bit keys (an odd-even transposition
// sort: every exchange needs a strict inversion, so equal keys keep their
// order, as in the plain bubble sort). Up to 256 elements in vectors; more
// go through the scalar sort.
void BubbleSortNeon(uint8_t* keys, int32_t n);
void BubbleSort2AryNeon(uint8_t* keys, uint8_t* values, int32_t n);
// Counts sorted with their colours, then the third array by itself.
void BubbleSortToNewHistColorAndHistCountQ4Neon(uint8_t* values, uint8_t* colours,
                                                uint8_t* counts, int32_t n);

// outSize[0] x outSize[1] samples, each the rounded average of a 2x2
// square; writes exactly the output width of each row.
void FrameInitLowresCoreNewNeon(const uint8_t* src, uint8_t* dst, int32_t srcStride,
                                int32_t dstStride, const uint32_t* outSize);

uint32_t CalGradInHorDirForCu8x8Neon(const uint8_t* block, int32_t stride, int32_t firstCol,
                                     uint16_t* acc);
uint32_t CalGradInHorDirForCu1x8Neon(const uint8_t* row, int32_t unused);
uint32_t CalGradInVerDirForCu8x8Neon(const uint8_t* block, int32_t stride, int32_t edge,
                                     uint16_t* acc);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_NEON_ANALYSIS_NEON_H
