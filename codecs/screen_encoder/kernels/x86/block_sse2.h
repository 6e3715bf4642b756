// x86-64 sample-wise block kernels of the screen-content encoder (SSE2, the
// x86-64 baseline): the block copy, the residual (source minus prediction),
// the reconstruction (prediction plus residual, clipped) and the variance
// of a difference, which every rate decision runs on each of its blocks.
//
// Each does, bit for bit, what the plain kernel of its slot does, reading
// and writing only what the plain kernel reads and writes: widths of 4, 8,
// 16, 32 and 64 samples in whole vector steps, other widths through the
// plain kernel.
//
// Off x86 these names stand for the plain kernels.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_X86_BLOCK_SSE2_H
#define CODECS_SCREEN_ENCODER_KERNELS_X86_BLOCK_SSE2_H

#include <cstdint>

namespace qze {

void CopyPixelSse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                   int32_t height);
void SubPixelSse2(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride, int16_t* dst,
                  int32_t dstStride, int32_t width, int32_t height);
void AddPixelSse2(const uint8_t* pred, int32_t predStride, const int16_t* resi, int32_t resiStride, uint8_t* dst,
                  int32_t dstStride, int32_t width, int32_t height);
uint32_t CalVarianceSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                         uint32_t* sse, int32_t width, int32_t height);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_X86_BLOCK_SSE2_H
